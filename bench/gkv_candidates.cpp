// The billable statutory prescriptions of a large practice of the other
// benchmarks' size: 40,000 prescriptions of 20,000 patients, each with five
// completed appointments (200,000 in all), half of them held back by 400
// billing runs (one run in ten rejected, which gives its prescriptions
// back). The line "GKV CANDIDATES ms=…
// kept_ms=… baseline_ms=… check_ms=…" sets the whole candidate pass of a
// first recount and the pass of a later one (the candidates of the pass
// before kept, one prescription's appointment changed since) beside a plain
// pass that only copies the same prescriptions and beside the statutory
// check alone; the runs' exclusion is a set lookup, so the held-back half
// costs nothing per run. The goal (a recount under 50 ms) is judged on the
// first pass, the recount a user waits for when the invoices page first
// opens; the kept pass is printed beside it, but the program's later
// recounts take another path (the kept candidates of the billing service),
// which bench_gkv_recount times and judges.
#include "BenchMain.h"
#include "Goal.h"
#include "billing/gkv/GkvBillingService.h"
#include "billing/gkv/GkvDeductions.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace tolvane;

constexpr int kPrescriptions = 40000;
constexpr int kPatients = 20000;
constexpr int kAppointmentsEach = 5;
constexpr int kRuns = 400;
constexpr double kGoalMs = 50;

GkvCandidateInputs practice() {
  GkvCandidateInputs in;
  Treatment kg;
  kg.id = 1;
  kg.name = QStringLiteral("Krankengymnastik");
  kg.positionNumber = QStringLiteral("20501");
  kg.priceCents = 2500;
  in.treatments = {kg};
  GkvTariff tariff;
  tariff.positionNumber = QStringLiteral("20501");
  tariff.priceCents = 2600;
  in.tariffs = {tariff};
  HealthInsurer aok;
  aok.id = 1;
  aok.name = QStringLiteral("AOK");
  aok.ik = QStringLiteral("109519005");
  in.insurers = {aok};
  const DateTime first = DateTime::local(2025, 1, 6);
  for (int i = 1; i <= kPatients; ++i) {
    Patient p;
    p.id = i;
    p.officeId = 1;
    p.firstName = QStringLiteral("Vorname%1").arg(i);
    p.lastName = QStringLiteral("Nachname%1").arg(i);
    p.insurerId = 1;
    in.patients << p;
  }
  qint64 appointment = 0;
  for (int i = 1; i <= kPrescriptions; ++i) {
    Prescription p;
    p.id = i;
    p.officeId = 1;
    p.patientId = (i - 1) % kPatients + 1;
    p.insuredType = QStringLiteral("law");
    p.formType = QStringLiteral("statutory");
    p.coPaymentStatus = QStringLiteral("liable");
    p.numberOfAppointments = kAppointmentsEach;
    p.issueDate = first.addDays(i % 300);
    in.prescriptions << p;
    PrescriptionTreatment link;
    link.prescriptionId = i;
    link.treatmentId = 1;
    link.count = kAppointmentsEach;
    in.prescriptionTreatments << link;
    for (int k = 0; k < kAppointmentsEach; ++k) {
      Appointment a;
      a.id = ++appointment;
      a.officeId = 1;
      a.patientId = *p.patientId;
      a.prescriptionId = i;
      a.status = QStringLiteral("completed");
      a.start = first.addDays(i % 300 + 3 + k * 7);
      a.end = a.start.addSeconds(1800);
      in.appointments << a;
      AppointmentTreatment t;
      t.appointmentId = *a.id;
      t.treatmentId = 1;
      in.appointmentTreatments << t;
    }
  }
  // Runs of 50 prescriptions over the first half.
  for (int r = 0; r < kRuns; ++r) {
    GkvBillingRun run;
    run.id = r + 1;
    run.status = r % 10 == 0 ? QStringLiteral("rejected") : QStringLiteral("paid");
    for (int k = 1; k <= 50; ++k) run.prescriptionIds << QString::number(r * 50 + k);
    in.runs << run;
  }
  return in;
}

GkvCandidateInputs& inputs() {
  static GkvCandidateInputs in = practice();
  return in;
}

// A later recount: the memo holds the pass before, and since then one
// candidate's first appointment moved by a day (to and fro, a different
// prescription each time).
qsizetype keptPass(GkvCandidateInputs& in) {
  static GkvCandidateMemo memo;
  static int round = 0;
  static const bool primed = [&] {
    billableCandidates(in, {}, GkvPayerIndex::empty(), DateTime::local(2026, 1, 1), &memo);
    return true;
  }();
  (void)primed;
  const int prescription = kPrescriptions - (round % 1000);
  Appointment& moved = in.appointments[(prescription - 1) * kAppointmentsEach];
  moved.start = moved.start.addDays(round / 1000 % 2 == 0 ? 1 : -1);
  moved.end = moved.start.addSeconds(1800);
  ++round;
  return billableCandidates(in, {}, GkvPayerIndex::empty(), DateTime::local(2026, 1, 1), &memo).size();
}

qsizetype candidates(GkvCandidateInputs& in) {
  return billableCandidates(in, {}, GkvPayerIndex::empty(), DateTime::local(2026, 1, 1)).size();
}

// The statutory check alone, the runs' prescriptions set aside beforehand.
qsizetype checkOnly(GkvCandidateInputs& in) {
  static const QSet<qint64> held = prescriptionsInOpenRuns(in.runs);
  GkvCheckOptions options;
  options.now = DateTime::local(2026, 1, 1);
  options.payerIndex = &GkvPayerIndex::empty();
  return checkGkvPrescription(held, in.appointmentTreatments, in.appointments, in.insurers, in.patients,
                              in.prescriptionTreatments, in.prescriptions, in.tariffs, in.treatments, options)
      .size();
}

qsizetype plainPass(GkvCandidateInputs& in) {
  QList<Prescription> copy;
  copy.reserve(in.prescriptions.size());
  for (const Prescription& p : in.prescriptions)
    if (p.insuredType == QLatin1String("law")) copy.append(p);
  return copy.size();
}

template <class F>
double bestMs(F f, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(f(inputs()));
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
  }
  return best;
}

void BM_GkvCandidates(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(candidates(inputs()));
}
BENCHMARK(BM_GkvCandidates)->Unit(benchmark::kMillisecond);

void BM_GkvCandidatesKept(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(keptPass(inputs()));
}
BENCHMARK(BM_GkvCandidatesKept)->Unit(benchmark::kMillisecond);

void BM_GkvCandidatesPlainPass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainPass(inputs()));
}
BENCHMARK(BM_GkvCandidatesPlainPass)->Unit(benchmark::kMillisecond);

void printFigures() {
  const qsizetype found = candidates(inputs());
  const double ms = bestMs(candidates, 5);
  const double kept = bestMs(keptPass, 5);
  const double baseline = bestMs(plainPass, 5);
  const double check = bestMs(checkOnly, 5);
  auto missed = [baseline, check](double figure) {
    return QStringLiteral("%1 ms, %2 ms over; the statutory check alone %3 ms, a plain copy %4 ms")
        .arg(figure, 0, 'f', 1)
        .arg(figure - kGoalMs, 0, 'f', 1)
        .arg(check, 0, 'f', 1)
        .arg(baseline, 0, 'f', 1);
  };
  std::printf("GKV CANDIDATES ms=%.1f kept_ms=%.1f baseline_ms=%.1f check_ms=%.1f candidates=%lld;%s;%s\n", ms, kept,
              baseline, check, (long long)found,
              qPrintable(bench::verdict(QStringLiteral("first pass under 50 ms"), ms < kGoalMs, missed(ms))),
              // The program's later recounts keep their candidates by the rows
              // written since (the billing service's kept candidates), not in
              // this memo: that path and its goal are gkv_recount's.
              " goal recount with the candidates kept under 50 ms: not judged here (the program's later recount is "
              "bench_gkv_recount's)");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printFigures); }
