#include "first_day_fixture.h"

#include "core/DateTime.h"
#include "core/Json.h"

#include <QTime>

#include <algorithm>

namespace tolvane::testing {

QString isoAt(const QDate& day, int hour, int minute) {
  return DateTime::local(day.year(), day.month(), day.day(), hour, minute).toIso8601String();
}

Json plannedAppointmentRow(qint64 office, qint64 therapist, qint64 patient, const QString& start,
                           const QString& end) {
  return Json{{"office_id", office},      {"therapist_id", therapist}, {"patient_id", patient},
              {"start", start.toStdString()}, {"end", end.toStdString()}, {"status", "planned"},
              {"type", "physiotherapie"}, {"non_billable", false},     {"home_visit", false},
              {"blocker", false},         {"video_therapy", false},     {"deleted", false}};
}

FirstDayPractice seedFirstDayPractice(backend::LocalBackendFixture& fx, bool bookedAppointment) {
  backend::LocalBackend& b = fx.backend();
  const qint64 office = fx.officeId();
  FirstDayPractice practice;
  b.updateRow(QStringLiteral("office"), office, Json{{"name", "Meine Praxis"}});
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
  for (int weekday = 0; weekday < 7; ++weekday)
    b.insertRow(QStringLiteral("therapist_working_hours"), Json{{"office_id", office},
                                                                {"therapist_id", practice.therapistId},
                                                                {"weekday", weekday},
                                                                {"start_time", "08:00"},
                                                                {"end_time", "18:00"},
                                                                {"week_index", 0}});
  for (const auto& [name, shortName] : {std::pair{"Krankengymnastik", "KG"}, std::pair{"Manuelle Therapie", "MT"}})
    b.insertRow(QStringLiteral("treatment"), Json{{"office_id", office},
                                                  {"name", name},
                                                  {"short_name", shortName},
                                                  {"duration", 30},
                                                  {"price_cents", 2500},
                                                  {"therapy_type", "physiotherapie"},
                                                  {"deleted", false}});
  if (!bookedAppointment) return practice;
  // The calendar hides weekends by default and opens at the current time:
  // the next working day (today from Monday to Friday), in the hour the
  // grid shows at the start (the current one, within working time).
  QDate day = QDate::currentDate();
  while (day.dayOfWeek() > 5) day = day.addDays(1);
  const int hour = std::clamp(QTime::currentTime().hour(), 8, 17);
  practice.patientId = b.insertRow(QStringLiteral("patient"), Json{{"office_id", office},
                                                                   {"first_name", "Karl"},
                                                                   {"last_name", "Muster"},
                                                                   {"phone", "0301234567"},
                                                                   {"deleted", false}})
                           .at("id")
                           .get<qint64>();
  practice.appointmentId = b.insertRow(QStringLiteral("appointment"),
                                       plannedAppointmentRow(office, practice.therapistId, practice.patientId,
                                                             isoAt(day, hour), isoAt(day, hour, 30)))
                               .at("id")
                               .get<qint64>();
  return practice;
}

}  // namespace tolvane::testing
