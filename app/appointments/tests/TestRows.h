/*
 * Builds model rows in memory so that a test spells out only the values its case turns on. The
 * builders return plain values and save nothing; the larger ones are put together from the
 * smaller, as a schedule is from a therapist and its weekly rows. Fields a builder does not set
 * keep the model's own defaults.
 */
#pragma once
// Small row builders for the rule tests: local times, a therapist with its
// schedule rows, and appointments.

#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Appointment.h"

#include <QString>
#include <memory>
#include <optional>

namespace tolvane::testrows {

// Parts left out are zero, so at(2026, 5, 4) is local midnight at the start of that day.
inline DateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return DateTime::local(y, m, d, h, mi, s); }

inline TimeOfDay hm(int h, int m = 0) { return TimeOfDay{h, m}; }

// `weekday` counts from 0 for Monday, as weekdaySchedule passes it, unlike QDate's 1 to 7.
inline TherapistWorkingHours weekly(int weekday, TimeOfDay start, TimeOfDay end, int weekIndex = 0) {
  TherapistWorkingHours row;
  row.weekday = weekday;
  row.startTime = start;
  row.endTime = end;
  row.weekIndex = weekIndex;
  return row;
}

inline TherapistShift shift(const DateTime& date, TimeOfDay start, TimeOfDay end) {
  TherapistShift row;
  row.date = date;
  row.startTime = start;
  row.endTime = end;
  return row;
}

// Without a `status` the field stays unset, which is not the same as an empty text.
inline TherapistAbsence absence(const DateTime& start, const DateTime& end, std::optional<QString> status = {},
                                bool deleted = false) {
  TherapistAbsence row;
  row.startDate = start;
  row.endDate = end;
  row.reason = QStringLiteral("Urlaub");
  row.status = status;
  row.deleted = deleted;
  return row;
}

// `createdAt` defaults to a fixed day and not to the current time, so results do not depend on
// when a test runs.
inline TherapistMeeting meeting(const QString& title, int weekday, TimeOfDay start, TimeOfDay end,
                                const DateTime& createdAt = DateTime::local(2020, 1, 1), bool deleted = false) {
  TherapistMeeting row;
  row.title = title;
  row.weekday = weekday;
  row.startTime = start;
  row.endTime = end;
  row.createdAt = createdAt;
  row.deleted = deleted;
  return row;
}

inline Therapist therapist(qint64 id, const QString& first = QStringLiteral("Anna"),
                           const QString& last = QStringLiteral("Berg"), std::optional<QString> roles = {}) {
  Therapist row;
  row.id = id;
  row.firstName = first;
  row.lastName = last;
  row.roles = roles;
  return row;
}

// A therapist working Monday to Friday 08:00–17:00 (week index 0).
inline TherapistWithDetails weekdaySchedule(qint64 id) {
  TherapistWithDetails schedule;
  schedule.therapist = therapist(id);
  // Weekdays 0 to 4 get one row each; Saturday and Sunday have none at all, not an empty one.
  for (int weekday = 0; weekday < 5; ++weekday) schedule.workingHours.append(weekly(weekday, hm(8), hm(17)));
  return schedule;
}

// Sets no prescription and no flags; tests add those afterwards. Two appointments built with the
// defaults share therapist 1 and patient 100.
inline Appointment appointment(qint64 id, const DateTime& start, const DateTime& end,
                               const QString& status = QStringLiteral("planned"), qint64 therapistId = 1,
                               qint64 patientId = 100) {
  Appointment row;
  row.id = id;
  row.start = start;
  row.end = end;
  row.status = status;
  row.therapistId = therapistId;
  row.patientId = patientId;
  return row;
}

// Patient and therapist take their ids from the appointment, so the joined rows agree with it. The
// therapist is called Anna Berg whatever the id.
inline AppointmentWithDetails detailsOf(const Appointment& appointment, const QString& patientFirst = QStringLiteral("Lena"),
                                        const QString& patientLast = QStringLiteral("Böhm")) {
  AppointmentWithDetails item;
  item.appointment = appointment;
  auto patient = std::make_shared<Patient>();
  patient->id = appointment.patientId;
  patient->firstName = patientFirst;
  patient->lastName = patientLast;
  item.patient = patient;
  auto t = std::make_shared<Therapist>(therapist(appointment.therapistId));
  item.therapist = t;
  return item;
}

}  // namespace tolvane::testrows
