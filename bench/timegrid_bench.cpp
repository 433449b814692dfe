// Cost of the time grid's arithmetic and painters against one 60 Hz frame:
// the lane layout of a busy week (7 day columns of 60 entries over 8
// therapist sub-columns) and one paint each of the grid lines, the day
// separators and the now line on a 1,600 × 1,200 page. Baseline in the same
// run: filling the same image once.
//
//   bench_timegrid_bench [rounds]       (default 200 of each)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Goal.h"
#include "ui/timegrid/TimeGridLayout.h"
#include "ui/timegrid/TimeGridPainters.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using namespace tolvane;
using namespace tolvane::ui;

// Microseconds per round of `work`.
double microseconds(int rounds, const std::function<void()>& work) {
  work();  // warm up
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < rounds; ++i) work();
  return double(timer.nsecsElapsed()) / 1e3 / rounds;
}

// 60 entries a day between 7:00 and 20:00, 15 to 90 minutes long, over 8
// therapists: plenty of overlaps in every sub-column.
QList<QList<TimeGridEntry<int>>> busyWeek() {
  std::mt19937 random(4711);
  std::uniform_int_distribution<int> startSlot(0, 12 * 4 - 1), length(1, 6), therapist(0, 7);
  QList<QList<TimeGridEntry<int>>> week;
  for (int day = 0; day < 7; ++day) {
    QList<TimeGridEntry<int>> entries;
    for (int i = 0; i < 60; ++i) {
      const DateTime start = DateTime::local(2026, 1, 19 + day, 7).addSeconds(qint64(startSlot(random)) * 15 * 60);
      entries.append({therapist(random), start, start.addSeconds(qint64(length(random)) * 15 * 60), {}, {}});
    }
    week.append(entries);
  }
  return week;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

  const QList<QList<TimeGridEntry<int>>> week = busyWeek();
  const QList<int> therapists{0, 1, 2, 3, 4, 5, 6, 7};
  const double columnWidth = (1600.0 - 56) / 7;
  qsizetype placed = 0;
  const double lanes = microseconds(rounds, [&] {
    placed = 0;
    for (const auto& day : week)
      placed += layoutTimeGridLanes(columnWidth, 7, 1.5, day, 20, 2.0,
                                    [](const TimeGridEntry<int>& e) { return e.value; }, therapists)
                    .size();
  });

  QImage image(1600, 1200, QImage::Format_ARGB32_Premultiplied);
  const QSizeF size(image.size());
  const double fill = microseconds(rounds, [&] { image.fill(Qt::white); });
  const TimeGridPainter grid{56, columnWidth, 7, 90, 13, QColor(0xF9, 0xF9, 0xF9), 4};
  const DaySeparatorPainter separators{56, columnWidth, 7};
  const NowLinePainter now{612, 56, QColor(0x06, 0x67, 0x5F)};
  auto paintOnce = [&](const auto& painter) {
    return microseconds(rounds, [&] {
      QPainter p(&image);
      painter.paint(p, size);
    });
  };
  const double gridUs = paintOnce(grid);
  const double separatorUs = paintOnce(separators);
  const double nowUs = paintOnce(now);

  std::printf("%-44s %12s\n", "time grid (µs per round)", "µs");
  std::printf("%-44s %12.1f   (%lld entries placed)\n", "lanes: 7 days × 60 entries, 8 sub-columns", lanes,
              static_cast<long long>(placed));
  std::printf("%-44s %12.1f\n", "baseline: fill 1600×1200 once", fill);
  std::printf("%-44s %12.1f\n", "TimeGridPainter 1600×1200", gridUs);
  std::printf("%-44s %12.1f\n", "DaySeparatorPainter 1600×1200", separatorUs);
  std::printf("%-44s %12.1f\n", "NowLinePainter 1600×1200", nowUs);
  std::printf("%-44s %12.1f\n", "one 60 Hz frame", 16'667.0);
  // A painted week: the lanes placed and the three painters on top of each other.
  const double weekUs = lanes + gridUs + separatorUs + nowUs;
  std::printf("TIMEGRID week_us=%.1f baseline_us=%.1f%s\n", weekUs, fill,
              qPrintable(tolvane::bench::verdict(QStringLiteral("the lanes and the grid's painters inside one 60 Hz frame"),
                                                 weekUs < 16'667.0, QStringLiteral("%1 µs").arg(weekUs, 0, 'f', 1))));
  return 0;
}
