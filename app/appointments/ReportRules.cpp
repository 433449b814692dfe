/*
 * Decides which appointments still lack a report and collects those that have one. The lists and
 * the count share their tests, so they agree on what a report is, and both lists come out in order
 * of start. The earliest held appointment and the therapist's name are found independently of
 * these.
 */
#include "appointments/ReportRules.h"

#include "appointments/AppointmentStatusRules.h"
#include "model/DomainRules.h"
#include "model/Staff.h"

#include <algorithm>

namespace tolvane {

namespace {

// A report of spaces only counts as none.
bool hasReportText(const Appointment& a) { return !a.report.value_or(QString()).trimmed().isEmpty(); }

void sortByStart(QList<AppointmentWithDetails>& list) {
  std::stable_sort(list.begin(), list.end(), [](const AppointmentWithDetails& x, const AppointmentWithDetails& y) {
    return x.appointment->start.compareInstant(y.appointment->start) < 0;
  });
}

}  // namespace

bool isReportMissing(const Appointment& appointment, const DateTime& now) {
  if (appointment.deleted || isCanceledStatus(appointment) || hasReportText(appointment)) return false;
  // A completed status is enough whatever the time; otherwise the appointment must be a planned
  // one that is past.
  return appointmentStatusFromName(appointment) == AppointmentStatus::completed ||
         isPastPlannedAppointment(appointment, now);
}

QList<AppointmentWithDetails> appointmentsMissingReport(const QList<AppointmentWithDetails>& appointments,
                                                        const DateTime& now) {
  QList<AppointmentWithDetails> out;
  for (const AppointmentWithDetails& a : appointments)
    if (isReportMissing(a.appointment, now)) out << a;
  sortByStart(out);
  return out;
}

int countAppointmentsMissingReport(const QList<Appointment>& appointments, const DateTime& now) {
  return int(std::count_if(appointments.begin(), appointments.end(),
                           [&now](const Appointment& a) { return isReportMissing(a, now); }));
}

QList<AppointmentWithDetails> appointmentsWithReport(const QList<AppointmentWithDetails>& appointments) {
  QList<AppointmentWithDetails> out;
  // Unlike the missing list, this one keeps a cancelled appointment if it has a report.
  for (const AppointmentWithDetails& a : appointments)
    if (!a.appointment->deleted && hasReportText(a.appointment)) out << a;
  sortByStart(out);
  return out;
}

std::optional<AppointmentWithDetails> earliestHeldAppointment(const QList<AppointmentWithDetails>& appointments,
                                                              const DateTime& now) {
  const AppointmentWithDetails* best = nullptr;
  for (const AppointmentWithDetails& a : appointments) {
    // A start exactly at now still counts as held.
    if (isCanceledStatus(a.appointment) || a.appointment->start.isAfter(now)) continue;
    // The strict comparison lets the first in the list win among equal starts.
    if (!best || a.appointment->start.isBefore(best->appointment->start)) best = &a;
  }
  if (!best) return std::nullopt;
  return *best;
}

QString reportTherapistName(const AppointmentWithDetails& appointment) {
  if (!appointment.therapist) return {};
  // Trimming removes the joining space when one of the names is empty.
  return (appointment.therapist->firstName + QLatin1Char(' ') + appointment.therapist->lastName).trimmed();
}

}  // namespace tolvane
