/*
 * Fills a local test backend with the rows of a small physiotherapy practice and hands their ids
 * back to the tests. One seed names the existing office and adds a therapist, working hours and
 * treatments, with a patient and an appointment on request. The other adds a patient with a
 * prescription and links it to treatment ids the caller passes in, such as those from the first
 * seed. Rows are written parents first, because later rows carry the ids returned by earlier
 * inserts. Dates follow the current day, so the seeded data differs from run to run.
 */
#include "first_day_fixture.h"

#include "core/DateTime.h"
#include "core/Json.h"

#include <QTime>

#include <algorithm>

namespace tolvane::testing {

namespace {

// Both seeds use this patient. It doesn't look for an existing row, so a booked first day followed
// by seedReturningPatient requests the insert twice.
qint64 insertKarlMuster(backend::LocalBackend& b, qint64 office) {
  return b.insertRow(QStringLiteral("patient"), Json{{"office_id", office},
                                                     {"first_name", "Karl"},
                                                     {"last_name", "Muster"},
                                                     {"phone_number", "0301234567"},
                                                     {"street", "Lindenweg"},
                                                     {"house_number", "12"},
                                                     {"zip", "10781"},
                                                     {"city", "Schöneberg"},
                                                     {"birth_date", "1961-04-12"},
                                                     {"deleted", false}})
      .at("id")
      .get<qint64>();
}

}  // namespace

// The first seven strings repeat values from insertKarlMuster, with the birth date in ISO and in
// German notation. Change both places together. Anna Beispiel is not inserted by the seeds here.
QStringList journeyPatientData() {
  return {QStringLiteral("Karl"),      QStringLiteral("Muster"),   QStringLiteral("Lindenweg"),
          QStringLiteral("10781"),     QStringLiteral("Schöneberg"), QStringLiteral("1961-04-12"),
          QStringLiteral("12.04.1961"), QStringLiteral("Anna"),     QStringLiteral("Beispiel")};
}

// Hour and minute are read as local time, so the appointment lands at the hour that a local clock
// shows.
QString isoAt(const QDate& day, int hour, int minute) {
  return DateTime::local(day.year(), day.month(), day.day(), hour, minute).toIso8601String();
}

// Only builds the row; the caller inserts it. Start and end go in as given, without a check of
// their order.
Json plannedAppointmentRow(qint64 office, qint64 therapist, qint64 patient, const QString& start,
                           const QString& end) {
  return Json{{"office_id", office},      {"therapist_id", therapist}, {"patient_id", patient},
              {"start", start.toStdString()}, {"end", end.toStdString()}, {"status", "planned"},
              {"type", "physiotherapie"}, {"non_billable", false},     {"home_visit", false},
              {"blocker", false},         {"video_therapy", false},     {"deleted", false}};
}

// Without bookedAppointment, patientId and appointmentId are left as FirstDayPractice initialises
// them.
FirstDayPractice seedFirstDayPractice(backend::LocalBackendFixture& fx, bool bookedAppointment) {
  backend::LocalBackend& b = fx.backend();
  const qint64 office = fx.officeId();
  FirstDayPractice practice;
  b.updateRow(QStringLiteral("office"), office, Json{{"name", "Meine Praxis"}});
  // Must stay equal to first_name and last_name in the row below, since it is not read back from
  // it.
  practice.therapistName = QStringLiteral("Lea Sommer");
  practice.therapistId = b.insertRow(QStringLiteral("therapist"), Json{{"office_id", office},
                                                                       {"first_name", "Lea"},
                                                                       {"last_name", "Sommer"},
                                                                       {"color", 0},
                                                                       {"active", true},
                                                                       {"deleted", false},
                                                                       {"rotation_weeks", 1}})
                             .at("id")
                             .get<qint64>();
  // All seven weekdays get the same hours, so the therapist works on whichever day the appointment
  // falls. A single week_index of 0 is enough because rotation_weeks is 1.
  for (int weekday = 0; weekday < 7; ++weekday)
    b.insertRow(QStringLiteral("therapist_working_hours"), Json{{"office_id", office},
                                                                {"therapist_id", practice.therapistId},
                                                                {"weekday", weekday},
                                                                {"start_time", "08:00"},
                                                                {"end_time", "18:00"},
                                                                {"week_index", 0}});
  // The order is kept in treatmentIds: KG first, then MT.
  for (const auto& [name, shortName] : {std::pair{"Krankengymnastik", "KG"}, std::pair{"Manuelle Therapie", "MT"}})
    practice.treatmentIds << b.insertRow(QStringLiteral("treatment"), Json{{"office_id", office},
                                                                          {"name", name},
                                                                          {"short_name", shortName},
                                                                          {"duration", 30},
                                                                          {"price_cents", 2500},
                                                                          {"therapy_type", "physiotherapie"},
                                                                          {"deleted", false}})
                                 .at("id")
                                 .get<qint64>();
  if (!bookedAppointment) return practice;
  // The calendar hides weekends by default and opens at the current time:
  // the next working day (today from Monday to Friday), in the hour the
  // grid shows at the start (the current one, within working time).
  QDate day = QDate::currentDate();
  while (day.dayOfWeek() > 5) day = day.addDays(1);
  // The upper bound is 17 because the appointment lasts 30 minutes and work ends at 18:00. At
  // 06:40 it starts at 08:00, at 10:50 at 10:00, and at 21:15 at 17:00.
  const int hour = std::clamp(QTime::currentTime().hour(), 8, 17);
  practice.patientId = insertKarlMuster(b, office);
  practice.appointmentId = b.insertRow(QStringLiteral("appointment"),
                                       plannedAppointmentRow(office, practice.therapistId, practice.patientId,
                                                             isoAt(day, hour), isoAt(day, hour, 30)))
                               .at("id")
                               .get<qint64>();
  return practice;
}

// An empty treatmentIds list still gives a patient and a prescription, just without linked
// treatments.
ReturningPatient seedReturningPatient(backend::LocalBackendFixture& fx, const QList<qint64>& treatmentIds) {
  backend::LocalBackend& b = fx.backend();
  const qint64 office = fx.officeId();
  ReturningPatient patient;
  patient.patientId = insertKarlMuster(b, office);
  // Three days back keeps the prescription in the past; it is stored below as local midnight of
  // that day.
  patient.prescriptionDate = QDate::currentDate().addDays(-3);
  patient.prescriptionId = b.insertRow(QStringLiteral("prescription"),
                                       Json{{"office_id", office},
                                            {"patient_id", patient.patientId},
                                            {"date", isoAt(patient.prescriptionDate, 0).toStdString()},
                                            {"therapy_type", "physiotherapie"},
                                            {"number_of_appointments", 10},
                                            {"deleted", false}})
                               .at("id")
                               .get<qint64>();
  // The count matches number_of_appointments above. Two treatments give two rows of 10 each, not 5
  // and 5.
  for (const qint64 treatment : treatmentIds)
    b.insertRow(QStringLiteral("prescription_treatment"), Json{{"office_id", office},
                                                               {"prescription_id", patient.prescriptionId},
                                                               {"treatment_id", treatment},
                                                               {"count", 10}});
  return patient;
}

}  // namespace tolvane::testing
