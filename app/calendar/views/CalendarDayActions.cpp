/*
 * Binds a day header's actions to the calendar page as a set of callbacks, then turns that set
 * into the finished header of one date. calendarDayActions fills the set; wireDayHeader reads it
 * for a day, leaves a header callback unset where its action is empty, and queries the store and
 * the cancelled map during the call. A header is thus a snapshot, to be built again when the
 * selection or the appointments change.
 */
#include "calendar/views/CalendarDayActions.h"

#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarDayPlan.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/views/CalendarDayDialogs.h"
#include "daylist/DayGroups.h"
#include "ui/Launch.h"

namespace tolvane {

DayHeader wireDayHeader(const CalendarDayActions& a, const DateTime& day, const std::optional<QSet<qint64>>& ids) {
  const DateTime now = a.now ? a.now() : DateTime::now();
  DayHeader h;
  h.date = calendarDay(day);
  h.isSelected = calendarDay(a.selectedDate) == h.date;
  if (a.dayLabelFor) h.noteText = a.dayLabelFor(h.date);
  if (a.editDayNote) h.onEditNote = [run = a.editDayNote, d = h.date] { run(d); };
  // The day's events as the store holds them (no list of their items made).
  QList<AppointmentEvent> ofDay;
  if (a.store) ofDay = a.store->eventsOnDay(calendarDayOf(h.date), false);
  // `ids` narrows the past and the cancelled appointments alike, so both counts cover the same
  // therapists.
  const PastPlanned past = pastPlannedOf(ofDay, ids, now);
  if (a.markDayCompleted && past.any)
    h.onMarkAllCompleted = [run = a.markDayCompleted, d = h.date] { run(d); };
  QList<shell::SharedAppointment> cancelled;
  if (a.cancelledByDay) {
    if (const auto byDay = a.cancelledByDay()) cancelled = cancelledAppointmentsOn(*byDay, h.date, ids);
  }
  h.cancelledCount = int(cancelled.size());
  // Captures the list just counted, so the dialog shows what the header's number stood for even
  // after the page's map has changed.
  if (a.showCancelled) h.onShowCancelled = [run = a.showCancelled, d = h.date, cancelled] { run(d, cancelled); };
  if (a.printDayPlan) h.onPrintDayPlan = [run = a.printDayPlan, d = h.date] { run(d); };
  h.pastPlannedCount = past.count;
  if (a.goToDate) h.selectDate = a.goToDate;
  return h;
}

CalendarDayActions calendarDayActions(CalendarViewModel& page, QPointer<QWidget> context) {
  // The callbacks can outlive the page: those that reach it test this pointer first and do
  // nothing, or return a neutral value, once it is gone.
  QPointer<CalendarViewModel> p(&page);
  CalendarDayActions a;
  a.selectedDate = page.state().selectedDate;
  a.goToDate = [p](const DateTime& d) {
    if (p) p->goToDate(d);
  };
  a.dayLabelFor = [p](const DateTime& d) -> std::optional<QString> {
    if (!p) return std::nullopt;
    return p->dayLabelFor(d);
  };
  a.editDayNote = [p](const DateTime& d) {
    if (p) p->dayPlan().editDayNote(d);
  };
  a.saveDayNote = [p](const DateTime& d, const QString& text) {
    if (p) ui::launch(p->dayPlan().saveDayNote(d, text), p);
  };
  a.markDayCompleted = [p](const DateTime& d) {
    if (p) ui::launch(p->dayPlan().markDayCompleted(d), p);
  };
  // Decided once per set, not at the click: a later change of this answer needs a new set.
  if (page.dayPlan().canPrintDayPlan()) {
    a.printDayPlan = [p](const DateTime& d) {
      if (p) ui::launch(p->dayPlan().printDayPlan(d), p);
    };
  }
  a.showCancelled = [context](const DateTime& d, const QList<shell::SharedAppointment>& items) {
    if (context) openCancelledAppointmentsDialog(context, items, d);
  };
  // Borrowed, not owned: wireDayHeader has to run while the page's notifiers exist.
  a.store = &page.notifiers().calendarEventStore;
  a.cancelledByDay = [p]() -> std::shared_ptr<const shell::AppointmentsByDay> {
    return p ? p->notifiers().cancelledAppointmentsByDay.state() : nullptr;
  };
  a.now = [p] { return p ? p->now() : DateTime::now(); };
  return a;
}

}  // namespace tolvane
