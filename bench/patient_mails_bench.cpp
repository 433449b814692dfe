// The daily run of the automatic patient mails over one large practice:
// 20,000 patients and 200,000 appointments (10 per prescription, the last
// ones of many prescriptions at the dates that make their mails due), run
// by the local backend at a fixed morning as its schedule runs it (in
// slices), while a client of the practice reads and writes one row after
// the other. Prints the run's time, the longest time the server's thread
// was held (between two ticks of a 1 ms timer), the rows it read,
// the mails it booked, and the client's requests answered meanwhile with
// the longest wait for one; a second run on the same day (every occasion
// taken) shows the cost of a day with nothing new. --all-at-once runs the
// jobs in one go instead (the server answers nothing until the end). The
// rows read are those of the server's own engine: in slices the
// practice's facts are read on a reader's thread and not counted.
//   bench_patient_mails_bench [patients, default 20000] [--all-at-once]
#include "Goal.h"
#include "core/Json.h"
#include "server/LocalBackend.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTimeZone>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace tolvane;
using namespace tolvane::backend;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int patients = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20'000;
  const bool allAtOnce = argc > 2 && std::strcmp(argv[2], "--all-at-once") == 0;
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

  const QString base = backend.baseUrl();
  const QString anon = backend.anonKey();
  const Json signedIn =
      httpRequest(base, anon, "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                  jsonText(Json{{"email", toStd(account.email)}, {"password", toStd(account.password)}}).toUtf8())
          .json();
  const QString token = fromStd(signedIn.value("access_token", std::string()));
  const QString patch = QStringLiteral("/rest/v1/therapist?id=eq.%1").arg(therapist);

  for (const char* which : {"first run", "same day again"}) {
    const quint64 readBefore = backend.rowsRead();
    const size_t mailsBefore = backend.rows("sent_email").size();
    // The practice's client: a read, then a write, one after the other.
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, failed{0};
    std::atomic<qint64> longestWait{0};
    std::unique_ptr<QThread> client(QThread::create([&] {
      for (int n = 0; !stop; ++n) {
        QElapsedTimer wait;
        wait.start();
        const HttpResult r = n % 2 == 0 ? httpRequest(base, anon, "GET", QStringLiteral("/rest/v1/therapist?select=id"), {}, token)
                                        : httpRequest(base, anon, "PATCH", patch, R"({"first_name":"Tina"})", token);
        const qint64 ms = wait.elapsed();
        if (r.status / 100 == 2) ++answered;
        else ++failed;
        if (ms > longestWait) longestWait = ms;
      }
    }));
    client->start();
    QElapsedTimer t;
    t.start();
    qint64 longestHold = 0;
    if (allAtOnce) {
      backend.runDailyJobs(runAt);
      longestHold = t.elapsed();
    } else {
      QEventLoop loop;
      QElapsedTimer sinceTick;
      sinceTick.start();
      QTimer tick;
      QObject::connect(&tick, &QTimer::timeout, &loop, [&] { longestHold = std::max(longestHold, sinceTick.restart()); });
      tick.start(1);
      QObject::connect(&backend, &LocalBackend::dailyJobsStepped, &loop, [&](bool finished) {
        if (finished) loop.quit();
      });
      backend.beginDailyJobs(runAt);
      if (backend.dailyJobsRunning()) loop.exec();
      longestHold = std::max(longestHold, sinceTick.elapsed());
    }
    const qint64 ms = t.elapsed();
    stop = true;
    // The client's last request is answered by the event loop.
    while (!client->wait(10)) QCoreApplication::processEvents();
    std::printf("%-15s %6lld ms (server held at most %5lld ms), %9llu rows read, %5zu mails booked; "
                "client: %4d answered, %d failed, longest wait %5lld ms\n",
                which, static_cast<long long>(ms), static_cast<long long>(longestHold),
                static_cast<unsigned long long>(backend.rowsRead() - readBefore),
                backend.rows("sent_email").size() - mailsBefore, answered.load(), failed.load(),
                static_cast<long long>(longestWait.load()));
    std::printf("PATIENT MAILS %s ms=%lld held_ms=%lld longest_wait_ms=%lld failed=%d%s\n", which,
                static_cast<long long>(ms), static_cast<long long>(longestHold),
                static_cast<long long>(longestWait.load()), failed.load(),
                qPrintable(tolvane::bench::verdict(
                    QStringLiteral("the server's thread held at most 100 ms at a time, no request waiting over 1 s"),
                    longestHold <= 100 && longestWait.load() <= 1000 && failed.load() == 0,
                    QStringLiteral("held %1 ms, waited %2 ms, %3 failed")
                        .arg(longestHold)
                        .arg(longestWait.load())
                        .arg(failed.load()))));
  }
  backend.stop();
  return 0;
}
