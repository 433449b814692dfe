// The statutory plausibility check over the large practice of
// LargePractice.h (40,000 prescriptions, 200,000 appointments), all of them
// statutory and completed, and over the half of it. The pass indexes every
// input once, so the full practice takes about twice as long as the half:
// the line "GKV CHECK ms_full=… ms_half=… ratio=…" shows it.
#include "BenchMain.h"
#include "Goal.h"
#include "LargePractice.h"
#include "appointments/GkvCheck.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace tolvane;

struct CheckInputs {
  QList<AppointmentTreatment> appointmentTreatments;
  QList<Appointment> appointments;
  QList<HealthInsurer> insurers;
  QList<Patient> patients;
  QList<PrescriptionTreatment> prescriptionTreatments;
  QList<Prescription> prescriptions;
  QList<GkvTariff> tariffs;
  QList<Treatment> treatments;
};

// The practice's rows made billable: statutory insurance, completed
// appointments with one treatment each, a tariff and an insurer.
CheckInputs inputsOf(const bench::LargePracticeRows& rows, double share) {
  CheckInputs in;
  const qint64 prescriptions = qint64(rows.prescriptions.size() * share);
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
  for (Patient p : rows.patients.mid(0, qsizetype(rows.patients.size() * share))) {
    p.insurerId = 1;
    in.patients << p;
  }
  for (Prescription p : rows.prescriptions.mid(0, prescriptions)) {
    p.insuredType = QStringLiteral("law");
    p.coPaymentStatus = QStringLiteral("liable");
    p.issueDate = p.createdAt;
    p.numberOfAppointments = 1;
    in.prescriptions << p;
    PrescriptionTreatment link;
    link.prescriptionId = *p.id;
    link.treatmentId = 1;
    link.count = 6;
    in.prescriptionTreatments << link;
  }
  for (Appointment a : rows.appointments) {
    if (*a.prescriptionId > prescriptions) continue;
    a.status = QStringLiteral("completed");
    in.appointments << a;
    AppointmentTreatment link;
    link.appointmentId = *a.id;
    link.treatmentId = 1;
    in.appointmentTreatments << link;
  }
  return in;
}

qsizetype runCheck(const CheckInputs& in) {
  GkvCheckOptions options;
  options.now = DateTime::local(2030, 1, 1);
  return checkGkvPrescription({}, in.appointmentTreatments, in.appointments, in.insurers, in.patients,
                              in.prescriptionTreatments, in.prescriptions, in.tariffs, in.treatments, options)
      .size();
}

// The page faults of the process so far: a run whose memory went back to
// the system between runs pays for touching it again.
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Timed {
  double bestMs = 1e300;
  long faultsOfBest = 0;
};

Timed bestOf(const CheckInputs& in, int runs) {
  Timed timed;
  for (int i = 0; i < runs; ++i) {
    const long faults = minorFaults();
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(runCheck(in));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (ms < timed.bestMs) timed = {ms, minorFaults() - faults};
  }
  return timed;
}

const bench::LargePracticeRows& practice() {
  static const bench::LargePracticeRows rows = bench::largePracticeRows(DateTime::local(2023, 1, 2));
  return rows;
}

void BM_GkvCheckFull(benchmark::State& state) {
  const CheckInputs in = inputsOf(practice(), 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(runCheck(in));
}
BENCHMARK(BM_GkvCheckFull)->Unit(benchmark::kMillisecond);

void BM_GkvCheckHalf(benchmark::State& state) {
  const CheckInputs in = inputsOf(practice(), 0.5);
  for (auto _ : state) benchmark::DoNotOptimize(runCheck(in));
}
BENCHMARK(BM_GkvCheckHalf)->Unit(benchmark::kMillisecond);

void printRatio() {
  const CheckInputs full = inputsOf(practice(), 1.0);
  const CheckInputs half = inputsOf(practice(), 0.5);
  const Timed msFull = bestOf(full, 3);
  const Timed msHalf = bestOf(half, 3);
  // Twice the practice, about twice the time: the check grows linearly.
  const double ratio = msFull.bestMs / msHalf.bestMs;
  std::printf("GKV CHECK ms_full=%.1f ms_half=%.1f ratio=%.2f faults_full=%ld faults_half=%ld%s\n", msFull.bestMs,
              msHalf.bestMs, ratio, msFull.faultsOfBest, msHalf.faultsOfBest,
              qPrintable(bench::verdict(QStringLiteral("ratio at most 2.2 (linear)"), ratio <= 2.2)));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printRatio); }
