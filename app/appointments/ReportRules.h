#pragma once
// Which treatments of a prescription still lack their report, which carry
// one, and which appointment a first report belongs to. The prescription
// page, the appointment page and the reports list share these counts, so
// a badge and the list below it never disagree. Pure, with `now` passed in.

#include "core/DateTime.h"
#include "model/Appointment.h"

#include <QList>

#include <optional>

namespace tolvane {

// Took place (completed, or still planned though it has ended) and has no
// report beyond blanks; never a cancelled or deleted appointment.
bool isReportMissing(const Appointment& appointment, const DateTime& now);

// Those of `appointments` whose report is missing, by start ascending.
QList<AppointmentWithDetails> appointmentsMissingReport(const QList<AppointmentWithDetails>& appointments,
                                                        const DateTime& now);
int countAppointmentsMissingReport(const QList<Appointment>& appointments, const DateTime& now);
// Not deleted and a report beyond blanks, by start ascending.
QList<AppointmentWithDetails> appointmentsWithReport(const QList<AppointmentWithDetails>& appointments);
// The earliest appointment that is not cancelled and has started by `now`.
std::optional<AppointmentWithDetails> earliestHeldAppointment(const QList<AppointmentWithDetails>& appointments,
                                                              const DateTime& now);
// The therapist's first and last name, trimmed; empty without therapist.
QString reportTherapistName(const AppointmentWithDetails& appointment);

}  // namespace tolvane
