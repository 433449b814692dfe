/*
 * Turns a click on a tile's button into a launched booking decision, building its services and
 * busy set from the page at that moment; the callbacks hold the page through a QPointer, since
 * they may be called after it is destroyed.
 */
#include "calendar/CalendarRequestDecisions.h"

#include "calendar/CalendarViewModel.h"
#include "core/ServiceLocator.h"
#include "calendarevents/CalendarNotifiers.h"
#include "ui/Launch.h"

namespace tolvane {

booking::BookingDecisionServices calendarDecisionServices(CalendarViewModel& page) {
  // A page without its own locator falls back to the application-wide instance.
  ServiceLocator& locator = page.serviceLocator() ? *page.serviceLocator() : ServiceLocator::instance();
  booking::BookingDecisionServices services = booking::BookingDecisionServices::from(locator);
  QPointer<CalendarViewModel> guarded(&page);
  // Replaces the clock set by `from`, so the decision shares the page's time; once the page is
  // gone, the system time answers.
  services.now = [guarded] { return guarded ? guarded->now() : DateTime::now(); };
  return services;
}

booking::DecisionBusySet calendarBusySet(CalendarViewModel& page) {
  QPointer<CalendarViewModel> guarded(&page);
  booking::DecisionBusySet busy;
  // Without the page no id counts as busy, and add and remove do nothing.
  busy.contains = [guarded](qint64 id) {
    return guarded && guarded->notifiers().appointmentBusyIds.state().contains(id);
  };
  busy.add = [guarded](qint64 id) {
    if (guarded) guarded->markAppointmentsBusy({id});
  };
  busy.remove = [guarded](qint64 id) {
    if (guarded) guarded->clearAppointmentsBusy({id});
  };
  return busy;
}

std::function<void(const AppointmentWithDetails&, bool)> calendarRequestDecision(CalendarViewModel& page,
                                                                                 QPointer<QWidget> context) {
  QPointer<CalendarViewModel> guarded(&page);
  return [guarded, context](const AppointmentWithDetails& item, bool confirm) {
    // Must come before the launch, whose arguments dereference the page.
    if (!guarded) return;
    ui::launch(booking::decideBookingRequest(calendarDecisionServices(*guarded), booking::DecisionPlace::calendar,
                                             calendarBusySet(*guarded), context,
                                             item.appointment, confirm),
               guarded);
  };
}

}  // namespace tolvane
