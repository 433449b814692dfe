#pragma once
// What other areas put into the calendar's pages without knowing them,
// registered at start-up by the area that owns the part.

#include "core/DateTime.h"
#include "model/Staff.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

namespace tolvane {

class CalendarNotifiers;
struct AppointmentWithDetails;
struct DayHeader;

namespace ui {
class ToastService;
class ViewModelBase;
}  // namespace ui

// The banner the calendar's side panel shows below its month while the
// practice is the demo practice; registered by the area that owns the demo.
using CalendarDemoBannerFactory = std::function<QWidget*(QWidget* parent)>;
void registerCalendarDemoBanner(CalendarDemoBannerFactory factory);
// The registered banner; empty: none.
const CalendarDemoBannerFactory& calendarDemoBanner();

// What the body of the calendar's list mode ("Alle Termine") reads of the
// calendar page around it. The calendar page is one.
class CalendarListHost {
 public:
  virtual ~CalendarListHost() = default;
  // Sends `changed` after each change of the page's state.
  virtual ui::ViewModelBase& listChanges() = 0;
  // The therapists chosen in the calendar and its search text.
  virtual QList<Therapist> listTherapists() const = 0;
  virtual QString listFilterText() const = 0;
  virtual DateTime listNow() const = 0;
  virtual CalendarNotifiers& listNotifiers() const = 0;
  virtual ui::ToastService& listToasts() const = 0;
  // A listed appointment clicked: the calendar opens it as a tile's tap does.
  virtual void listOpenAppointment(const AppointmentWithDetails& item) = 0;
  // The head of a day of the list with the calendar's day actions, counting
  // the chosen therapists' appointments (every therapist's without a choice).
  virtual DayHeader listDayHeader(const DateTime& day) = 0;
  // What the help assistant says of a listed appointment: the calendar's
  // own description of it. Empty: the row explains nothing.
  virtual QString listDescribeAppointment(const AppointmentWithDetails&) const { return QString(); }
};

struct CalendarListBodyRequest {
  CalendarListHost& host;
  QWidget* parent = nullptr;
};
using CalendarListBodyFactory = std::function<QWidget*(const CalendarListBodyRequest&)>;
// The body of the list mode, registered by the area that owns it; none:
// the calendar shows the not-built page.
void registerCalendarListBodyFactory(CalendarListBodyFactory factory);
const CalendarListBodyFactory& calendarListBodyFactory();

}  // namespace tolvane
