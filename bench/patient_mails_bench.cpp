// The daily run of the automatic patient mails over one large practice:
// 20,000 patients and 200,000 appointments (10 per prescription, the last
// ones of many prescriptions at the dates that make their mails due), run
// by the local backend at a fixed morning. Prints the run's time, the rows
// it read and the mails it booked; a second run on the same day (every
// occasion taken) shows the cost of a day with nothing new.
//   bench_patient_mails_bench [patients, default 20000]
#include "LocalBackend.h"
#include "core/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

using namespace tolvane;
using namespace tolvane::backend;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int patients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20'000;
  const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  const QDateTime runAt(QDate(2026, 6, 15), QTime(6, 0), berlin);
  auto isoAt = [&](int days, int hour) {
    return QDateTime(runAt.date().addDays(days), QTime(hour, 0), berlin).toUTC().toString(Qt::ISODateWithMs).toStdString();
  };

  QTemporaryDir dir;
  LocalBackendOptions options;
  options.dataDir = dir.path();
  options.fastPasswordHashing = true;
  LocalBackend backend(options);
  backend.start();
  const PracticeAccount account =
      backend.createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
  const qint64 office = account.officeId;
  backend.updateRow("office", office,
                    Json{{"review_request_enabled", true}, {"recall_enabled", true},
                         {"open_appointments_reminder_enabled", true}});
  const qint64 therapist =
      backend.insertRow("therapist", Json{{"office_id", office}, {"first_name", "Tina"}})["id"].get<qint64>();

  QElapsedTimer seeding;
  seeding.start();
  constexpr int kBatch = 2000;
  for (int from = 0; from < patients; from += kBatch) {
    Json rows = Json::array();
    for (int i = from; i < std::min(patients, from + kBatch); ++i)
      rows.push_back(Json{{"office_id", office}, {"first_name", "enc1:bmFtZQ.eA"}, {"email", "enc1:YWRkcmVzcw.eA"},
                          {"insurance_type", "law"},
                          {"birth_date", QDate(1960 + i % 40, 1 + i % 12, 1 + i % 28).toString(Qt::ISODate).toStdString()},
                          {"deleted", false}});
    const Json stored = backend.insertRows("patient", rows);
    Json prescriptions = Json::array();
    for (const Json& p : stored)
      prescriptions.push_back(Json{{"office_id", office}, {"patient_id", p["id"]}, {"number_of_appointments", 10},
                                   {"insured_type", "law"}, {"deleted", false}});
    const Json rx = backend.insertRows("prescription", prescriptions);
    Json appointments = Json::array();
    for (size_t k = 0; k < rx.size(); ++k) {
      // Ten appointments a week apart, ending between 30 days back and 60 ahead.
      const int last = -30 + int((from + k) % 90);
      for (int n = 0; n < 10; ++n) {
        const int day = last - 7 * (9 - n);
        appointments.push_back(Json{{"office_id", office}, {"patient_id", rx[k]["patient_id"]},
                                    {"prescription_id", rx[k]["id"]}, {"therapist_id", therapist},
                                    {"start", isoAt(day, 9)}, {"end", isoAt(day, 10)},
                                    {"status", day < 0 ? "completed" : "planned"}, {"deleted", false}});
      }
    }
    backend.insertRows("appointment", appointments);
  }
  std::printf("seeded %d patients, %d appointments in %.1f s\n", patients, patients * 10,
              double(seeding.elapsed()) / 1000.0);

  for (const char* which : {"first run", "same day again"}) {
    const quint64 readBefore = backend.rowsRead();
    const size_t mailsBefore = backend.rows("sent_email").size();
    QElapsedTimer t;
    t.start();
    backend.runDailyJobs(runAt);
    const qint64 ms = t.elapsed();
    std::printf("%-15s %6lld ms, %9llu rows read, %5zu mails booked\n", which, static_cast<long long>(ms),
                static_cast<unsigned long long>(backend.rowsRead() - readBefore),
                backend.rows("sent_email").size() - mailsBefore);
  }
  backend.stop();
  return 0;
}
