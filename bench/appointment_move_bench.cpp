// How long the local backend takes to answer a moved appointment at a large
// practice's size: 20 therapists with 10,000 appointments each (200,000
// rows), 2,000 patients, and one user `PATCH` that moves an appointment of
// a busy therapist and patient to a free time and back, so that both
// overlap rules run on every write. The server runs on this thread, on the
// embedded file, as the tests run it.
//
// Usage: bench_appointment_move_bench [moves, default 60]
// TOLVANE_BENCH_SCALE scales the appointments per therapist (0.05 for a
// trial). The last line is `MOVE SUMMARY move_ms=<median> p95_ms=… rows=…`.
#include "Goal.h"
#include "core/Json.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

constexpr int kTherapists = 20;
constexpr int kPatients = 2000;
constexpr int kSlotsPerDay = 16;  // 30-minute slots from 8:00

QString slotText(int day, int slot, int minutes) {
  const QDateTime base(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
  return base.addDays(day).addSecs(qint64(slot) * 30 * 60 + qint64(minutes) * 60).toString(Qt::ISODateWithMs);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int moves = argc > 1 ? std::max(2, atoi(argv[1])) : 60;
  const double scale = qEnvironmentVariableIsSet("TOLVANE_BENCH_SCALE")
                           ? qEnvironmentVariable("TOLVANE_BENCH_SCALE").toDouble()
                           : 1.0;
  const int perTherapist = std::max(kSlotsPerDay, int(10'000 * scale));

  LocalBackendFixture fx;
  QElapsedTimer seed;
  seed.start();
  std::vector<qint64> therapists;
  for (int t = 0; t < kTherapists; ++t)
    therapists.push_back(fx.backend()
                             .insertRow("therapist", Json{{"office_id", fx.officeId()},
                                                          {"first_name", toStd(QStringLiteral("T%1").arg(t))},
                                                          {"roles", "physiotherapist"}})["id"]
                             .get<qint64>());
  std::vector<qint64> patients;
  for (int p = 0; p < kPatients; ++p)
    patients.push_back(fx.backend()
                           .insertRow("patient", Json{{"office_id", fx.officeId()},
                                                      {"first_name", "P"},
                                                      {"last_name", toStd(QString::number(p))}})["id"]
                           .get<qint64>());
  qint64 moved = 0;
  for (int t = 0; t < kTherapists; ++t) {
    for (int i = 0; i < perTherapist; ++i) {
      const int day = i / kSlotsPerDay;
      const int slot = i % kSlotsPerDay;
      // Each therapist's slot goes to another patient, so that no patient
      // is booked twice at one time.
      const qint64 patient = patients[size_t((i * kTherapists + t) % kPatients)];
      const Json row{{"office_id", fx.officeId()}, {"therapist_id", therapists[size_t(t)]},
                     {"patient_id", patient},      {"start", toStd(slotText(day, slot, 0))},
                     {"end", toStd(slotText(day, slot, 30))}, {"status", "planned"},
                     {"type", "physiotherapie"},   {"deleted", false},
                     {"blocker", false}};
      const qint64 id = fx.backend().insertRow("appointment", row)["id"].get<qint64>();
      if (t == 0 && i == perTherapist / 2) moved = id;
    }
  }
  std::fprintf(stderr, "seeded %d appointments in %.1f s\n", kTherapists * perTherapist,
               double(seed.elapsed()) / 1000.0);

  const QString token = fx.signIn(fx.admin());
  const int days = perTherapist / kSlotsPerDay + 1;
  std::vector<double> ms;
  int refused = 0;
  for (int m = 0; m < moves; ++m) {
    // Out to an evening after the therapist's last day, then back home.
    const bool out = m % 2 == 0;
    const int day = out ? days + m : (perTherapist / 2) / kSlotsPerDay;
    const int slot = out ? 20 : (perTherapist / 2) % kSlotsPerDay;
    const Json fields{{"start", toStd(slotText(day, slot, 0))}, {"end", toStd(slotText(day, slot, 30))}};
    QElapsedTimer timer;
    timer.start();
    const HttpResult r = fx.request("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(moved),
                                    QByteArray::fromStdString(fields.dump()), token,
                                    {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}});
    ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (r.status / 100 != 2) ++refused;
  }
  const double median = percentile(ms, 0.5);
  std::printf("move answered: median %.2f ms, p95 %.2f ms, min %.2f, max %.2f (%d moves, %d refused)\n", median,
              percentile(ms, 0.95), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
              moves, refused);
  const double p95 = percentile(ms, 0.95);
  std::printf("MOVE SUMMARY move_ms=%.2f p95_ms=%.2f rows=%d refused=%d%s\n", median, p95, kTherapists * perTherapist,
              refused,
              qPrintable(tolvane::bench::verdict(
                  QStringLiteral("a move answered under 50 ms (median), under 100 ms at the 95th percentile"),
                  median < 50 && p95 < 100 && refused == 0,
                  QStringLiteral("median %1 ms, 95th percentile %2 ms, %3 refused").arg(median, 0, 'f', 2).arg(p95, 0, 'f', 2).arg(refused))));
  return refused ? 1 : 0;
}
