// The §302 interchange of a large run: 2,000 prescriptions in two invoices,
// each with three service lines, one diagnosis and a collected co-payment.
// The line "GKV302 WRITE+VALIDATE ms=… baseline_ms=…" sets writing the
// interchange from its content and checking the finished text beside a
// plain copy of the same text character by character.
#include "BenchMain.h"
#include "billing/gkv302/Gkv302Messages.h"
#include "billing/gkv302/Gkv302Validator.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace tolvane;

// Sets both how many cases bigRun builds and the count printed beside the figures, so the two
// can't drift apart.
constexpr int kPrescriptions = 2000;

struct Run {
  Gkv302InterchangeHeader header;
  Gkv302PracticeInputs practice;
  QList<Gkv302Invoice> invoices;
};

// Every value is computed from the loop index, with no clock or random source, so each start of
// the program measures the same content.
Run bigRun() {
  Run run;
  run.practice.ik = QStringLiteral("123456789");
  run.practice.name = QStringLiteral("Praxis am See");
  run.practice.taxNumber = QStringLiteral("12/345/67890");
  run.practice.billingCode = QStringLiteral("22");
  run.practice.tariffCode = QStringLiteral("12345");
  run.header.practiceIk = run.practice.ik;
  run.header.recipientIk = QStringLiteral("109900001");
  run.header.costCarrierIk = QStringLiteral("101234567");
  run.header.created = DateTime::local(2025, 1, 31, 9, 30);
  run.header.transferNumber = 57;
  // The file name is derived from the practice's number and the creation time, so both have to be
  // set before this line.
  run.header.logicalFileName = gkvLogicalFileName(run.practice.ik, run.header.created);
  // Both invoices must exist before the loop, which picks one by index. Their numbers repeat the
  // transfer number 57 set above.
  run.invoices = {{QStringLiteral("101234567"), QStringLiteral("57-1"), {}},
                  {QStringLiteral("102345678"), QStringLiteral("57-2"), {}}};
  for (int i = 1; i <= kPrescriptions; ++i) {
    Gkv302Case c;
    c.receiptNumber = QString::number(i);
    // Zero-padded to nine digits after the letter: case 57 becomes A000000057.
    c.insuranceNumber = QStringLiteral("A%1").arg(i, 9, 10, QLatin1Char('0'));
    c.insuredStatus = i % 3 == 0 ? QStringLiteral("30000") : QStringLiteral("10000");
    c.lastName = QStringLiteral("Nachname%1").arg(i);
    c.firstName = QStringLiteral("Vorname");
    // The day stays within 1 to 28, so it exists in every month. Case 40 gives 13 May 1960.
    c.birthDate = DateTime::local(1960 + i % 40, 1 + i % 12, 1 + i % 28);
    c.streetLine = QStringLiteral("Weg %1").arg(i);
    c.zip = QStringLiteral("12345");
    c.city = QStringLiteral("Ort");
    c.prescriptionDate = DateTime::local(2025, 1, 2);
    c.coPaymentIndicator = 3;
    c.leadSymptomFlags = QStringLiteral("1000");
    c.diagnoses = {{QStringLiteral("M54.5"), std::nullopt}};
    for (int day = 0; day < 3; ++day) {
      // The service days are 6, 13 and 20 January, after the prescription date and before the
      // interchange's creation on the 31st.
      c.serviceLines << Gkv302ServiceLine{QStringLiteral("20501"), DateTime::local(2025, 1, 6 + 7 * day), 1, 2500, 250};
      // The totals grow with the lines, so they match them: three lines make 7500 cents gross and
      // 750 cents co-payment share. The fee of 1000 is kept apart.
      c.grossCents += 2500;
      c.coPaymentShareCents += 250;
    }
    c.prescriptionFeeCents = 1000;
    // Odd cases go to the second invoice and even ones to the first, 1,000 each.
    run.invoices[i % 2].cases << c;
  }
  return run;
}

// Built on first use and then shared, so only the first caller pays for building it.
const Run& theRun() {
  static const Run run = bigRun();
  return run;
}

const QString& theText() {
  static const QString text = [] {
    Gkv302MessageWriter writer;
    writeGkv302Interchange(writer, theRun().header, theRun().practice, theRun().invoices);
    return writer.text();
  }();
  return text;
}

// Any finding ends the program, so no time is reported for a text the validator objects to.
qsizetype writeAndValidate() {
  Gkv302MessageWriter writer;
  writeGkv302Interchange(writer, theRun().header, theRun().practice, theRun().invoices);
  const QStringList findings = validateGkv302File(writer.text());
  if (!findings.isEmpty()) {
    std::fprintf(stderr, "the written run does not pass: %s\n", qPrintable(findings.first()));
    std::abort();
  }
  return writer.text().size();
}

qsizetype writeOnly() {
  Gkv302MessageWriter writer;
  writeGkv302Interchange(writer, theRun().header, theRun().practice, theRun().invoices);
  return writer.text().size();
}

qsizetype validateOnly() { return validateGkv302File(theText()).size(); }

qsizetype copyText() {
  QString copy;
  // Reserving the full length first keeps regrowth of the buffer out of the baseline.
  copy.reserve(theText().size());
  for (const QChar c : theText()) copy += c;
  return copy.size();
}

// Keeping the smallest time also drops a first run that still had to build the shared run or text.
// With zero runs the starting value 1e300 would come back.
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

void BM_Gkv302WriteAndValidate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(writeAndValidate());
}
BENCHMARK(BM_Gkv302WriteAndValidate)->Unit(benchmark::kMillisecond);

void BM_Gkv302CopyText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(copyText());
}
BENCHMARK(BM_Gkv302CopyText)->Unit(benchmark::kMillisecond);

void printFigures() {
  const double ms = bestMs(writeAndValidate, 5);
  const double baseline = bestMs(copyText, 5);
  const double write = bestMs(writeOnly, 5);
  // Each figure is the best of its own five runs, so write and validate need not add up exactly to
  // the combined time. Only the combined one is judged against the goal.
  const double validate = bestMs(validateOnly, 5);
  std::printf("GKV302 WRITE+VALIDATE ms=%.1f baseline_ms=%.1f write_ms=%.1f validate_ms=%.1f prescriptions=%d "
              "characters=%lld%s\n",
              ms, baseline, write, validate, kPrescriptions, (long long)theText().size(),
              qPrintable(tolvane::bench::verdict(QStringLiteral("a run written and checked under 1 s"), ms < 1000,
                                                 QStringLiteral("%1 ms").arg(ms, 0, 'f', 1))));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printFigures); }
