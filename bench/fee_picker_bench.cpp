// Cost of one keystroke in the fee position picker: 2,422 generated GebüH
// and GOÄ positions (the size of the full catalogue), filtered by the query
// and the schedule chips and sorted GebüH first, then by code. The baseline
// in the same run copies the list once, the least any keystroke costs.
// Printed as one line per query and a summary:
//
//   FEEPICKER filter_ms=<worst keystroke> baseline_ms=<copy>
//
//   bench_fee_picker_bench [rounds]      (default 50 per keystroke)

#include "Goal.h"
#include "practice/catalogue/FeeCatalogue.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace tolvane::practice;

QList<HeilpraktikerCatalogEntry> generateCatalogue(int n) {
  const QStringList words{QStringLiteral("Beratung"), QStringLiteral("Untersuchung"), QStringLiteral("Injektion"),
                          QStringLiteral("Akupunktur"), QStringLiteral("Infusion"), QStringLiteral("Blutentnahme"),
                          QStringLiteral("Hausbesuch"), QStringLiteral("Neuraltherapie")};
  QList<HeilpraktikerCatalogEntry> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    HeilpraktikerCatalogEntry e;
    e.type = i % 3 == 0 ? kGebuehSchedule : kGoaeSchedule;
    e.code = i % 4 == 0 ? QStringLiteral("%1.%2").arg(i / 10).arg(i % 10) : QString::number(i);
    e.name = words[i % words.size()] + QStringLiteral(", Position ") + QString::number(i);
    if (i % 5 == 0) e.shortName = words[(i / 5) % words.size()].left(5);
    e.priceMinCents = 500 + i;
    e.priceMaxCents = 1500 + i;
    out << e;
  }
  // The file's order is not the shown one.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const QList<HeilpraktikerCatalogEntry> catalog = generateCatalogue(2422);
  const QString typed = QStringLiteral("akupunktur 1");
  volatile qsizetype sink = 0;

  QElapsedTimer t;
  t.start();
  for (int r = 0; r < rounds; ++r) {
    QList<HeilpraktikerCatalogEntry> copy = catalog;
    copy.detach();
    sink = sink + copy.size();
  }
  const double baselineMs = double(t.nsecsElapsed()) / 1e6 / rounds;

  double worstMs = 0;
  std::printf("%-16s %8s %10s\n", "query", "shown", "ms");
  for (int len = 0; len <= typed.size(); ++len) {
    const QString query = typed.left(len);
    qsizetype shown = 0;
    t.restart();
    for (int r = 0; r < rounds; ++r) {
      const QList<HeilpraktikerCatalogEntry> visible = visibleFeeEntries(catalog, query, {});
      shown = visible.size();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6 / rounds;
    worstMs = std::max(worstMs, ms);
    std::printf("%-16s %8lld %10.3f\n", qPrintable(QLatin1Char('"') + query + QLatin1Char('"')), (long long)shown, ms);
    sink = sink + shown;
  }
  std::printf("FEEPICKER filter_ms=%.3f baseline_ms=%.3f%s\n", worstMs, baselineMs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a keystroke under 16 ms of work"), worstMs < 16,
                                                 QStringLiteral("%1 ms").arg(worstMs, 0, 'f', 3))));
  return sink == -1;
}
