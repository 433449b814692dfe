#pragma once
// The calendar's side of an online request's decision: the tile's accept
// and decline buttons start booking/requests' decision with the page's
// busy set, its clock and its dialog context. UI thread only.

#include "booking/requests/BookingRequestDecisions.h"
#include "model/Appointment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {

class CalendarPage;

// The decision services of the page (its locator, clock and toasts).
booking::BookingDecisionServices calendarDecisionServices(CalendarPage& page);
// The page's busy set: the marks the tiles show while a status change runs.
booking::DecisionBusySet calendarBusySet(CalendarPage& page);

// What a tile's buttons call; does nothing once the page is gone.
std::function<void(const AppointmentWithDetails&, bool)> calendarRequestDecision(CalendarPage& page,
                                                                                 QPointer<QWidget> context);

}  // namespace tolvane
