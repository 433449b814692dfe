// Cost of reading one recognised prescription page: the prescription text
// parser over a 120-line page (the labels, values and noise a scanned form
// gives), against the baseline of reading the same lines from the host's
// answer into line records. The target: under 20 ms of work per page.
//
//   bench_scan_parse_bench [rounds]   (default 20; the median is printed)

#include "Goal.h"
#include "scanreading/OcrText.h"
#include "scanreading/PrescriptionTextParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace tolvane::scanreading;

QVariantMap answer() {
  const QStringList form = {"Heilmittelverordnung Muster 13", "Krankenkasse bzw. Kostenträger AOK Musterland",
                            "Name, Vorname des Versicherten", "Beispiel, Erika", "geb. am 12.05.1961",
                            "Hauptstraße 1", "12345 Musterstadt", "Versicherten-Nr. A123456789 Status 1000000",
                            "Betriebsstätten-Nr. 123456789", "Arzt-Nr. 987654321", "Datum 10.06.2025",
                            "Heilmittel: Krankengymnastik 6", "6x Manuelle Therapie", "Therapie 2-3x pro Woche",
                            "Diagnose: Lumbalgie nach Sturz", "ICD-10: M54.5 G", "Diagnosegruppe: WS2",
                            "x zuzahlungspflichtig", "Dr. med. Hans Beispiel", "Facharzt für Orthopädie",
                            "Praxis am Markt", "Marktplatz 3", "54321 Beispielstadt", "Tel. 0123 456789"};
  QVariantList lines;
  for (int i = 0; i < 120; ++i) {
    const QString text = i < form.size() ? form[i] : QStringLiteral("Zeile %1 mit etwas Text O1.%2 x").arg(i).arg(i % 12);
    lines << QVariantMap{{"text", text},
                         {"left", 0.05 + (i % 3) * 0.3},
                         {"top", 0.01 + i * 0.008},
                         {"width", 0.28},
                         {"height", 0.007}};
  }
  return {{"lines", lines}};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const QVariantMap host = answer();
  const QDateTime now(QDate(2025, 6, 15), QTime(9, 0));
  (void)parsePrescriptionOcr(ocrResultFromAnswer(host), now);  // the patterns compile once, before timing
  std::vector<double> parseMs, baselineMs;
  for (int i = 0; i < rounds; ++i) {
    QElapsedTimer timer;
    timer.start();
    const OcrResult lines = ocrResultFromAnswer(host);
    baselineMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    const PrescriptionOcrResult result = parsePrescriptionOcr(lines, now);
    parseMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (!result.plausible) std::abort();
  }
  const double ms = median(parseMs);
  std::printf("SCAN PARSE ms=%.2f baseline_ms=%.3f%s\n", ms, median(baselineMs),
              qPrintable(tolvane::bench::verdict(QStringLiteral("under 20 ms a page"), ms < 20,
                                                 QStringLiteral("%1 ms").arg(ms, 0, 'f', 2))));
  return 0;
}
