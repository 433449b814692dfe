#pragma once
// The calendar practice of the calendar benchmark, in a local backend data
// folder generated once and kept between runs: the synchronisation
// benchmark's practice (SyncBenchFixture.h: patients, prescriptions and
// 200,000 appointments with their sensitive columns encrypted) with 20
// therapists, and on top of it what a calendar shows besides the tiles:
//  - weekly hours Monday to Friday 8–12 and 13–17 (a lunch gap); one
//    therapist on a two-week rotation who works mornings only in the
//    second week;
//  - absences: a whole day in the shown week for every fourth therapist, two
//    hours on one morning for another quarter, a week's holiday for each
//    therapist somewhere in the eight weeks around it;
//  - three weekly meetings;
//  - the office's slot length 30, breaks to the grid line on, home visits
//    on with 15 minutes travel;
//  - among the appointments: one in twenty a home visit, one in forty of the
//    future ones a free slot, one in fifty a late cancellation, one in forty
//    of the past ones a no-show (besides the generator's cancellations by
//    the patient).
// The shown week is the week of the generator's end of history (two days
// before generation), so it holds past and planned appointments; the
// benchmark's clock is its Wednesday at 10:00.

#include "SyncBenchFixture.h"

#include <QDate>

#include <algorithm>
#include <string>

namespace tolvane::bench {

// Raise when the calendar rows change: a cache of another version is
// generated again.
constexpr int kCalendarPracticeVersion = 1;
constexpr int kCalendarTherapists = 20;

inline const QString kColleagueEmail = QStringLiteral("empfang@bench-praxis.test");
inline const QString kColleaguePassword = QStringLiteral("bench-empfang-123");

struct CalendarPractice {
  QString dataDir;  // the cached backend data folder (never changed by a run)
  qint64 officeId = 0;
  PracticeSize size;
  QDate monday;  // the shown week
};

// The synchronisation benchmark's practice with the calendar's 20
// therapists; TOLVANE_BENCH_SCALE shrinks it for trial runs.
inline PracticeSize calendarPracticeSize() {
  PracticeSize size = PracticeSize::fromEnvironment();
  size.therapists = kCalendarTherapists;
  return size;
}

namespace detail {

inline QString isoAt(const QDate& day, int hour, int minute = 0) {
  return DateTime::local(day.year(), day.month(), day.day(), hour, minute).toIso8601String();
}

// The calendar's rows, written through the service as the practice's own
// rows would be (the server in-process on the folder, stopped afterwards).
inline void addCalendarRows(const QString& dataDir, qint64 officeId, const QDate& monday) {
  backend::LocalBackendOptions options;
  options.dataDir = dataDir;
  options.fastPasswordHashing = true;
  backend::LocalBackend server(options);
  server.start();
  const QString created = DateTime::local(monday.year() - 1, monday.month(), 1).toIso8601String();
  auto insert = [&](const QString& table, Json row) {
    row["office_id"] = officeId;
    if (!row.contains("created_at")) row["created_at"] = toStd(created);
    return server.insertRow(table, FieldCipher::instance().encryptRow(table, row));
  };

  server.updateRow(QStringLiteral("office"), officeId,
                   FieldCipher::instance().encryptRow(QStringLiteral("office"),
                                                      Json{{"appointment_slot_length", 30},
                                                           {"appointment_gap_enabled", true},
                                                           {"home_visits_enabled", true},
                                                           {"home_visit_travel_minutes", 15}}));

  QList<qint64> therapists;
  for (const Json& row : server.rows(QStringLiteral("therapist")))
    if (row.value("office_id", Json()) == Json(officeId)) therapists << row.at("id").get<qint64>();
  std::sort(therapists.begin(), therapists.end());
  if (therapists.size() != kCalendarTherapists)
    throw std::runtime_error("the generated practice has " + std::to_string(therapists.size()) + " therapists");

  // The seventh therapist alternates weeks; the anchor is a Monday, so the
  // shown week is week 0 of the rotation.
  const qint64 rotating = therapists[6];
  server.updateRow(QStringLiteral("therapist"), rotating,
                   Json{{"rotation_weeks", 2},
                        {"rotation_anchor_date", toStd(monday.addDays(-28).toString(Qt::ISODate))}});
  for (qint64 therapist : therapists) {
    const int weeks = therapist == rotating ? 2 : 1;
    for (int week = 0; week < weeks; ++week)
      for (int weekday = 0; weekday < 5; ++weekday) {
        Json hours{{"therapist_id", therapist}, {"weekday", weekday}, {"week_index", week}};
        hours["start_time"] = "08:00";
        hours["end_time"] = "12:00";
        insert(QStringLiteral("therapist_working_hours"), hours);
        if (therapist == rotating && week == 1) continue;
        hours["start_time"] = "13:00";
        hours["end_time"] = "17:00";
        insert(QStringLiteral("therapist_working_hours"), hours);
      }
  }

  const QStringList reasons{QStringLiteral("Urlaub"), QStringLiteral("Krankheit"), QStringLiteral("Fortbildung")};
  for (int i = 0; i < therapists.size(); ++i) {
    auto absence = [&](const QString& start, const QString& end, const QString& reason) {
      insert(QStringLiteral("therapist_absence"), Json{{"therapist_id", therapists[i]},
                                                       {"start_date", toStd(start)},
                                                       {"end_date", toStd(end)},
                                                       {"reason", toStd(reason)},
                                                       {"deleted", false}});
    };
    const QDate day = monday.addDays((i / 4) % 5);
    if (i % 4 == 0) absence(isoAt(day, 0), isoAt(day, 23, 59), reasons[1]);
    if (i % 4 == 1) absence(isoAt(day, 9), isoAt(day, 11), reasons[2]);
    // A week's holiday in one of the four weeks before or after the shown one.
    const int offset = (i % 8) < 4 ? (i % 8) - 4 : (i % 8) - 3;
    const QDate holiday = monday.addDays(7 * offset);
    absence(isoAt(holiday, 0), isoAt(holiday.addDays(4), 23, 59), reasons[0]);
  }

  const struct {
    int weekday;
    const char* start;
    const char* end;
    const char* title;
  } meetings[] = {{0, "08:00", "08:30", "Teambesprechung"},
                  {2, "13:00", "13:30", "Fallbesprechung"},
                  {4, "16:30", "17:00", "Qualitätszirkel"}};
  // The backend keeps a meeting under the therapist who holds it; the
  // schedules give every therapist all of the practice's meetings.
  for (const auto& m : meetings)
    insert(QStringLiteral("therapist_meetings"), Json{{"therapist_id", therapists.first()},
                                                      {"title", m.title},
                                                      {"weekday", m.weekday},
                                                      {"start_time", m.start},
                                                      {"end_time", m.end},
                                                      {"deleted", false}});
  server.stop();
}

// The appointments' kinds, set on the stored rows directly with the server
// stopped (as the change times are): one statement each instead of tens of
// thousands of service writes. The statements are constants.
inline void markAppointmentKinds(const QString& dataDir) {
  backend::SqlDb db;
  db.open(dataDir + QStringLiteral("/backend.sqlite"));
  {
    backend::SqlTransaction tx(db);
    db.exec("UPDATE r_appointment SET data = json_set(data, '$.home_visit', json('true')) WHERE id % 20 = 3");
    db.exec("UPDATE r_appointment SET data = json_set(data, '$.blocker', json('true'), '$.non_billable', "
            "json('true'), '$.patient_id', NULL, '$.prescription_id', NULL, '$.home_visit', json('false'), "
            "'$.note', NULL) WHERE id % 40 = 11 AND data ->> '$.status' = 'planned'");
    db.exec("UPDATE r_appointment SET data = json_set(data, '$.status', 'canceledLate') "
            "WHERE id % 50 = 17 AND data ->> '$.status' IN ('planned', 'completed')");
    db.exec("UPDATE r_appointment SET data = json_set(data, '$.status', 'didNotShowUp') "
            "WHERE id % 40 = 23 AND data ->> '$.status' = 'completed'");
    tx.commit();
  }
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  db.close();
}

}  // namespace detail

// The cached calendar practice, generated when missing under
// `cacheRoot`/<size key>; a folder without its calendar marker (an
// interrupted generation) is generated again from the start.
inline CalendarPractice cachedCalendarPractice(const QString& cacheRoot) {
  CalendarPractice out;
  out.size = calendarPracticeSize();
  const QString dir = QDir(cacheRoot).filePath(out.size.key());
  const QString marker = dir + QStringLiteral("/calendar-complete");
  {
    QFile existing(marker);
    if (existing.open(QIODevice::ReadOnly)) {
      const QList<QByteArray> fields = existing.readAll().trimmed().split(' ');
      if (fields.size() == 3 && fields[0].toInt() == kCalendarPracticeVersion) {
        out.dataDir = dir;
        out.officeId = fields[1].toLongLong();
        out.monday = QDate::fromString(QString::fromLatin1(fields[2]), Qt::ISODate);
        if (out.officeId > 0 && out.monday.isValid()) {
          std::fprintf(stderr, "calendar bench: using the generated practice in %s\n", qPrintable(dir));
          return out;
        }
      }
    }
  }
  QDir(dir).removeRecursively();
  const GeneratedPractice base = cachedPractice(cacheRoot, out.size);
  out.dataDir = base.dataDir;
  out.officeId = base.officeId;
  // The generator's history ends two days before now.
  const QDate historyEnd = QDate::currentDate().addDays(-2);
  out.monday = historyEnd.addDays(1 - historyEnd.dayOfWeek());
  std::fprintf(stderr, "calendar bench: adding the calendar's rows (week of %s) ...\n",
               qPrintable(out.monday.toString(Qt::ISODate)));
  detail::addCalendarRows(out.dataDir, out.officeId, out.monday);
  detail::markAppointmentKinds(out.dataDir);
  // The rows written now end the history too.
  detail::applyChangeTimes(out.dataDir, {}, backend::nowMicros() - 2LL * 86400LL * 1000000LL);
  QFile f(marker);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write " + marker.toStdString());
  f.write(QStringLiteral("%1 %2 %3").arg(kCalendarPracticeVersion).arg(out.officeId).arg(out.monday.toString(Qt::ISODate)).toLatin1());
  return out;
}

}  // namespace tolvane::bench
