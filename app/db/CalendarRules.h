#pragma once
// The calendar's day order and keyboard selection rules: which appointments
// the keyboard moves can select, in which order they stand, the appointment
// nearest to a time of day, and the refresh of the selected appointment
// from a fresher list. Pure functions; UI thread.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Staff.h"

#include <QList>

#include <optional>

namespace tolvane::db {

using VisibleTherapistIds = QList<std::optional<qint64>>;

// The ids of the therapist columns, in column order: those of the selected
// therapists, or of all therapists when none is selected.
VisibleTherapistIds visibleTherapistIds(const QList<Therapist>& selectedTherapists, const QList<Therapist>& therapists);

// Hour × 60 + minute, in the date-time's own zone.
int minuteOfDay(const DateTime& t);

// Takes part in the day order: no blocker, not soft-deleted, with a
// prescription.
bool takesPartInDayOrder(const AppointmentWithDetails& item);

// Earlier start first; on an equal start the further left column (a
// therapist without a visible column after all visible ones). Negative, zero
// or positive.
int compareInDayOrder(const AppointmentWithDetails& a, const AppointmentWithDetails& b,
                      const VisibleTherapistIds& visibleIds);

// The items that take part, in day order (items equal in both keys keep
// their order).
QList<AppointmentWithDetails> orderDayAppointments(const QList<AppointmentWithDetails>& items,
                                                   const VisibleTherapistIds& visibleIds);

// The item whose start's minute of day is nearest to `targetMinute` (the
// date is ignored); on a tie the one that stands first. Throws
// std::invalid_argument for an empty list.
const AppointmentWithDetails& nearestByTimeOfDay(const QList<AppointmentWithDetails>& items, int targetMinute);

// The selected item with the appointment of the same id from `appointments`
// (the first one), or the selected item itself when its appointment has no
// id or none has that id.
AppointmentWithDetails refreshSelectedAppointment(const AppointmentWithDetails& selected,
                                                  const QList<Appointment>& appointments);

}  // namespace tolvane::db
