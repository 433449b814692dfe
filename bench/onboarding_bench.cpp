// The imports at first start on a large practice: a CSV list of 5,000
// invented patients read, its columns mapped by their names and previewed,
// and a calendar file of 2,000 events matched against those patients. The
// baseline is splitting the same two files into lines.
// Prints "IMPORT SUMMARY csv_ms=… ics_ms=… baseline_ms=…".
#include "BenchMain.h"
#include "core/ImportTable.h"
#include "onboarding/CalendarImport.h"
#include "onboarding/PatientImport.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace tolvane;
using namespace tolvane::onboarding;

// Both counts are also checks: csvOnce expects exactly this many previewed patients and icsOnce
// this many future events, so the generated data and these numbers must change together.
constexpr int kPatients = 5000;
constexpr int kEvents = 2000;

const char* const kFirst[] = {"Zuri", "Kiru", "Lio", "Maru", "Pim", "Tasu", "Berta", "Ali", "Zoz", "Nadu"};
// The lengths of both arrays, 10 and 8, are written out as the modulus wherever they are indexed,
// so adding or removing a name means changing those places too.
const char* const kLast[] = {"Zaruzo", "Durudev", "Kadoru", "Temalo", "Virasu", "Oknada", "Belumi", "Rastovo"};

struct World {
  QByteArray csv;
  QByteArray ics;
  QList<Patient> patients;
  // A fixed clock earlier than every generated event, which keeps the future-event count
  // independent of the day the benchmark runs.
  DateTime now = DateTime::local(2026, 3, 11, 8, 0);
};

// The suffix makes each surname unique: 7 gives Rastovo0, 8 gives Zaruzo1, 4999 gives Rastovo624.
QString lastName(int i) { return QString::fromLatin1(kLast[i % 8]) + QString::number(i / 8); }

const World& world() {
  // Built once on the first call and then shared, however often the benchmark function is entered.
  static const World w = [] {
    World out;
    out.csv = "Anrede;Vorname;Nachname;Geburtsdatum;Straße;PLZ;Ort;Telefon;E-Mail;Krankenkasse;Versicherungsart\r\n";
    for (int i = 0; i < kPatients; ++i) {
      const QString first = QString::fromLatin1(kFirst[i % 10]);
      const QString last = lastName(i);
      // The three-string arg fills %1 to %3 in one pass, including their second use in the e-mail
      // address. Each later arg then fills the lowest marker left, so the order of the calls is
      // the order of the columns.
      out.csv += QStringLiteral("%1;%2;%3;%4.%5.%6;Am Markt %7;%8;Ulm;0170 %9;%2.%3@praxis.invalid;AOK;gesetzlich\r\n")
                     .arg(QString::fromLatin1(i % 2 ? "Herr" : "Frau"), first, last)
                     .arg(1 + i % 28)
                     .arg(1 + i % 12)
                     .arg(1940 + i % 60)
                     .arg(1 + i % 90)
                     .arg(89000 + i % 900)
                     .arg(1000000 + i)
                     .toUtf8();
      // Carries the same names as the CSV row of this index, because the calendar is matched
      // against this list and not against the preview.
      Patient p;
      p.id = i + 1;
      p.firstName = first;
      p.lastName = last;
      out.patients << p;
    }
    out.ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < kEvents; ++i) {
      // 7 and 5500 share no factor, so no patient comes up twice in 2,000 events. Event 715 gives
      // 5005 and becomes a team meeting, event 786 wraps to 2 and names Lio Kadoru0; 143 events
      // name nobody.
      const int patient = (i * 7) % (kPatients + 500);  // some titles name nobody
      const QString summary = patient < kPatients
                                  ? QStringLiteral("KG %1 %2").arg(QString::fromLatin1(kFirst[patient % 10]), lastName(patient))
                                  : QStringLiteral("Teambesprechung %1").arg(i);
      // Days stop at 28 and are padded to two digits: event 30 runs on 20260403 from 110000 to
      // 113000.
      const QString day = QStringLiteral("202604%1T").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
      const QString hour = QStringLiteral("%1").arg(8 + i % 9, 2, 10, QLatin1Char('0'));
      const QString start = day + hour + QStringLiteral("0000");
      const QString end = day + hour + QStringLiteral("3000");
      out.ics += QStringLiteral("BEGIN:VEVENT\r\nUID:%1@bench\r\nSUMMARY:%2\r\nDTSTART;TZID=Europe/Berlin:%3\r\n"
                                "DTEND;TZID=Europe/Berlin:%4\r\nEND:VEVENT\r\n")
                     .arg(QString::number(i), summary, start, end)
                     .toUtf8();
    }
    out.ics += "END:VCALENDAR\r\n";
    return out;
  }();
  return w;
}

double csvOnce(const World& w) {
  QElapsedTimer timer;
  timer.start();
  const std::optional<ImportTable> table = readImportTable(w.csv, QStringLiteral("patienten.csv"));
  const QMap<int, PatientImportField> mapping = mappingByColumn(table->headers, mapImportColumnsByHeader(table->headers));
  const PatientImportPreview preview = buildPatientImportPreview(mapping, 1, *table, w.now);
  // A wrong count is only reported on stderr; the run goes on and its time still counts.
  if (preview.patients.size() != kPatients) std::fprintf(stderr, "preview of %lld patients\n", qlonglong(preview.patients.size()));
  benchmark::DoNotOptimize(preview.patients.size());
  return double(timer.nsecsElapsed()) / 1e6;
}

double icsOnce(const World& w) {
  QElapsedTimer timer;
  timer.start();
  const CalendarMatchResult result = readCalendarFile(w.ics, w.patients, w.now);
  if (result.futureEvents() != kEvents) std::fprintf(stderr, "%d future events\n", result.futureEvents());
  benchmark::DoNotOptimize(result.matched.size());
  return double(timer.nsecsElapsed()) / 1e6;
}

double baselineOnce(const World& w) {
  QElapsedTimer timer;
  timer.start();
  qsizetype lines = 0;
  // Counts 17,006 pieces, among them the empty one after each file's last line break.
  for (const QByteArray* file : {&w.csv, &w.ics}) lines += QString::fromUtf8(*file).split(u'\n').size();
  benchmark::DoNotOptimize(lines);
  return double(timer.nsecsElapsed()) / 1e6;
}

void BM_ImportsAtFirstStart(benchmark::State& state) {
  // Fetched before the loop so that generating the files stays out of the timings.
  const World& w = world();
  double csv = 0, ics = 0, baseline = 0;
  int runs = 0;
  for (auto _ : state) {
    tolvane::bench::ProfiledSection profiled;
    csv += csvOnce(w);
    ics += icsOnce(w);
    baseline += baselineOnce(w);
    ++runs;
  }
  // Averages over this call's own runs; the goal is met only if both imports stay below 500 ms,
  // not their sum.
  std::printf("IMPORT SUMMARY csv_ms=%.3f ics_ms=%.3f baseline_ms=%.3f%s\n", csv / runs, ics / runs, baseline / runs,
              qPrintable(tolvane::bench::verdict(
                  QStringLiteral("the patients' CSV read, mapped and previewed and the calendar file matched, each under 500 ms"),
                  csv / runs < 500 && ics / runs < 500,
                  QStringLiteral("CSV %1 ms, calendar %2 ms").arg(csv / runs, 0, 'f', 1).arg(ics / runs, 0, 'f', 1))));
}
// The library's own figure covers all three steps together; only the summary line separates them.
BENCHMARK(BM_ImportsAtFirstStart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv); }
