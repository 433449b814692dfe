#pragma once
// The base of the calendar page's state holders by concern (the quick view
// and the openings, the moves, the slot actions, the status changes, the
// day plan, the absences): each holds its own state on the view-model base
// and serves the page of the calendar's view model, which composes them.
// What a part reads of the calendar (its state, the linked therapist, the
// office, the guards every action runs first, the other parts) it reads
// from that composer; it writes none of the calendar's state.
//
// A part's page is the composer's: its toasts after an await go out only
// while the calendar page lives. The composer disposes its parts with
// itself. UI thread only.

#include "core/DateTime.h"
#include "ui/BaseViewModel.h"

#include <memory>
#include <utility>

class QWidget;

namespace tolvane {

class CalendarViewModel;
class ServiceLocator;
class CalendarNotifiers;

// What the composer hands each part.
struct CalendarPartContext {
  CalendarViewModel& calendar;
  ServiceLocator& locator;
  std::shared_ptr<CalendarNotifiers> notifiers;
  std::shared_ptr<ui::ToastService> toasts;
};

// The composer's page and clock, for the parts' templates.
QWidget* calendarPageOf(const CalendarViewModel& calendar);
DateTime calendarNowOf(const CalendarViewModel& calendar);

template <class S>
class CalendarPart : public ui::BaseViewModel<S> {
 public:
  // The calendar page (the part's own context stays unset); null once gone.
  QWidget* page() const { return calendarPageOf(calendar_); }

 protected:
  CalendarPart(S initial, const CalendarPartContext& context)
      : ui::BaseViewModel<S>(std::move(initial), context.toasts),
        calendar_(context.calendar),
        locator_(&context.locator),
        notifiers_(context.notifiers) {}

  bool uiMounted() const { return page() != nullptr; }
  DateTime now() const { return calendarNowOf(calendar_); }

  CalendarViewModel& calendar_;
  ServiceLocator* locator_ = nullptr;
  std::shared_ptr<CalendarNotifiers> notifiers_;
};

}  // namespace tolvane
