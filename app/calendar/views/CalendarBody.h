#pragma once
// The calendar's main area for the screen: the day, week or nine-weeks
// view built from the calendar page's state, following every change of the
// page (new inputs to the view, the pager moved when the page selects
// another date). Registered as the screen's body factory.
// UI thread only.

#include "calendar/views/CalendarTimeGridView.h"

#include "core/Stream.h"

#include <QPointer>
#include <QWidget>

namespace tolvane {

class CalendarViewModel;
class NineWeeksView;
struct TileMenuActions;

// The view inputs of the page's current state: the selected therapists'
// schedules in the order of the therapist list, the six-month bound, the
// day headers with the page's day actions.
CalendarViewInputs calendarViewInputsFor(CalendarViewModel& page, QPointer<QWidget> dialogContext);
// The entries of a tile's menu on the page: copy, cut while the appointment
// may be moved, cancel, the status dialog, the report (not for free
// slots) and a free slot's label.
TileMenuActions calendarTileMenuActions(QPointer<CalendarViewModel> page, const AppointmentWithDetails& item);

class CalendarBodyView : public QWidget {
  Q_OBJECT
 public:
  CalendarBodyView(CalendarViewModel& page, CalendarViewMode mode, QWidget* parent = nullptr);
  ~CalendarBodyView() override;
  CalendarTimeGridView* timeGrid() const { return grid_; }
  QWidget* view() const { return view_; }
  // Shown again after it was hidden: takes the page's state it missed and
  // turns to the selected date.
  void setVisible(bool visible) override;

 private:
  void refresh();

  // The page disposes its view model before its child widgets go.
  QPointer<CalendarViewModel> page_;
  CalendarViewMode mode_;
  QWidget* view_ = nullptr;
  CalendarTimeGridView* grid_ = nullptr;
  NineWeeksView* nine_ = nullptr;
  QMetaObject::Connection changed_;
  Subscription held_;
  // The page changed while the body was hidden.
  bool stale_ = false;
};

// Makes CalendarBodyView the body of the calendar screen.
void registerCalendarBodyViews();

}  // namespace tolvane
