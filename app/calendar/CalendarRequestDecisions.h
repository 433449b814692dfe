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

class CalendarViewModel;

// The decision services of the page (its locator, clock and toasts).
booking::BookingDecisionServices calendarDecisionServices(CalendarViewModel& page);
// The page's busy set: the marks the tiles show while a status change runs.
booking::DecisionBusySet calendarBusySet(CalendarViewModel& page);

// What a tile's buttons call; does nothing once the page is gone.
std::function<void(const AppointmentWithDetails&, bool)> calendarRequestDecision(CalendarViewModel& page,
                                                                                 QPointer<QWidget> context);

}  // namespace tolvane
