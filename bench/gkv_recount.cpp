// The finance page's recount of finished statutory prescriptions over a
// practice with 30,000 candidates: the list's signature, the pending ones
// and the billing tab's figures, with the candidate load itself given (its
// own benchmark is gkv_candidates). The line "GKV RECOUNT ms=… baseline_ms=…"
// sets one recount of an unchanged list beside a plain pass that copies the
// same candidates.
#include "BenchMain.h"
#include "billing/gkv/screens/GkvBundleRecount.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace tolvane;

constexpr int kCandidates = 30000;

const QList<GkvBillingCandidate>& candidates() {
  static const QList<GkvBillingCandidate> list = [] {
    QList<GkvBillingCandidate> out;
    out.reserve(kCandidates);
    for (int i = 1; i <= kCandidates; ++i) {
      GkvBillingCandidate c;
      c.prescription.id = i;
      c.prescription.date = DateTime::local(2025, 1, 1).addDays(i % 300);
      if (i % 7 == 0) c.prescription.gkvBundleHandedOverAt = DateTime::local(2025, 6, 1);
      Patient p;
      p.firstName = QStringLiteral("Vorname%1").arg(i);
      p.lastName = QStringLiteral("Nachname%1").arg(i);
      p.insuranceNumber = QStringLiteral("A%1").arg(100000000 + i);
      c.patient = p;
      c.payerName = QStringLiteral("Kasse %1").arg(i % 40);
      c.payerIk = QStringLiteral("10%1").arg(1000000 + i % 40);
      c.positions = {{QStringLiteral("X0501"), QStringLiteral("KG"),
                      {DateTime::local(2025, 2, 1), DateTime::local(2025, 2, 8)}, 2500, 250}};
      if (i % 5 == 0) c.issues = {{GkvIssueSeverity::error, QStringLiteral("x"), QStringLiteral("Fehler")}};
      c.coPaymentDueCents = 1500;
      out << c;
    }
    return out;
  }();
  return list;
}

QCoro::Task<QList<GkvBillingCandidate>> givenList() { co_return candidates(); }

GkvBundleRecount& recount() {
  static GkvBundleRecount* r = [] {
    GkvBundleRecount::Sources s;
    s.load = givenList;
    s.currentOffice = [] { return std::optional<Office>(Office{}); };
    s.startTimer = [](int, std::function<void()>) {};
    return new GkvBundleRecount(s);
  }();
  return *r;
}

qsizetype recountOnce() {
  QCoro::waitFor(recount().recountGkvPrescriptions());
  return recount().state().billableCount;
}

qsizetype plainPass() {
  QList<GkvBillingCandidate> copy;
  copy.reserve(candidates().size());
  for (const GkvBillingCandidate& c : candidates())
    if (!c.prescription.gkvBundleHandedOverAt) copy.append(c);
  return copy.size();
}

template <class F>
double bestMs(F f, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(f());
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
  }
  return best;
}

void BM_GkvRecount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(recountOnce());
}
BENCHMARK(BM_GkvRecount)->Unit(benchmark::kMillisecond);

void printFigures() {
  recountOnce();  // the first one takes the list in
  const double ms = bestMs(recountOnce, 5);
  const double baseline = bestMs(plainPass, 5);
  std::printf("GKV RECOUNT ms=%.1f baseline_ms=%.1f billable=%lld\n", ms, baseline,
              (long long)recount().state().billableCount);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printFigures); }
