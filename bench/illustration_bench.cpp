// Cost of one frame of the animated working illustrations against one 60 Hz
// frame (16.7 ms): the page being read, the scanner with three active
// pulses, and the portrait being sketched, each at 600 × 400, animated and
// as the still frame shown under reduce motion. Baseline in the same run:
// filling the same image once. Animated frames walk through their cycle
// (one frame every 1/60 s), so every phase is paid for.
//
//   bench_illustration_bench [frames]       (default 300 of each)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Goal.h"
#include "ui/motion/Illustrations.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

using namespace tolvane::ui;

// Milliseconds per frame, on the wall clock and in CPU time of the process
// (which a loaded machine inflates less); `frame` gets the clock second of
// the frame.
struct FrameCost {
  double wall = 0;
  double cpu = 0;
};
FrameCost msPerFrame(int frames, const std::function<void(double seconds)>& frame) {
  frame(0);  // warm up (caches, fonts, gradients)
  QElapsedTimer timer;
  const std::clock_t cpu0 = std::clock();
  timer.start();
  for (int i = 0; i < frames; ++i) frame(i / 60.0);
  const double wall = double(timer.nsecsElapsed()) / 1e6 / frames;
  return {wall, double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC / frames};
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 300;

  QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
  const QSizeF size(image.size());
  const QColor ink(0x05, 0x5D, 0x55);
  const QColor primary(0x06, 0x67, 0x5F);
  const QColor secondary(0x08, 0x81, 0x77);

  const FrameCost fill = msPerFrame(frames, [&](double) { image.fill(Qt::transparent); });
  auto paint = [&](const auto& makePainter) {
    return msPerFrame(frames, [&](double t) {
      image.fill(Qt::transparent);
      QPainter p(&image);
      makePainter(t).paint(p, size);
    });
  };

  const FrameCost reading = paint([&](double t) { return DocumentReadingPainter{t, ink, true}; });
  const FrameCost readingStill = paint([&](double t) { return DocumentReadingPainter{t, ink, false}; });
  // Three pulses that are always between 0.2 and 1.0 s old.
  auto scannerAt = [&](double t, bool animate) {
    const double base = std::floor(t) - 0.2;
    auto pulses = std::make_shared<const QList<ScanPulse>>(QList<ScanPulse>{
        {QRectF(0.08, 0.15, 0.4, 0.12), base}, {QRectF(0.5, 0.4, 0.35, 0.1), base}, {QRectF(0.1, 0.7, 0.6, 0.15), base}});
    return ScannerBackdropPainter{t, pulses, primary, secondary, animate};
  };
  const FrameCost scanner = paint([&](double t) { return scannerAt(t, true); });
  const FrameCost scannerStill = paint([&](double t) { return scannerAt(t, false); });
  const FrameCost avatar = paint([&](double t) { return AvatarSketchPainter{t, ink, true}; });
  const FrameCost avatarStill = paint([&](double t) { return AvatarSketchPainter{t, ink, false}; });

  const double budget = 1000.0 / 60;
  auto row = [&](const char* name, const FrameCost& ms) {
    std::printf("%-46s %9.3f %9.3f   %5.1f %% of a frame (wall)\n", name, ms.wall, ms.cpu, 100 * ms.wall / budget);
  };
  std::printf("%-46s %9s %9s\n", "working illustrations, 600×400 (ms per frame)", "wall", "cpu");
  row("baseline: fill 600×400 once", fill);
  row("DocumentReadingPainter animated", reading);
  row("DocumentReadingPainter still", readingStill);
  row("ScannerBackdropPainter animated, 3 pulses", scanner);
  row("ScannerBackdropPainter still", scannerStill);
  row("AvatarSketchPainter animated", avatar);
  row("AvatarSketchPainter still", avatarStill);
  std::printf("%-46s %9.3f\n", "one 60 Hz frame", budget);
  const double worst = std::max({reading.wall, readingStill.wall, scanner.wall, scannerStill.wall, avatar.wall, avatarStill.wall});
  std::printf("ILLUSTRATIONS frame_ms=%.3f baseline_ms=%.3f%s\n", worst, fill.wall,
              qPrintable(tolvane::bench::verdict(QStringLiteral("each frame, animated or still, under one 60 Hz frame (16.7 ms)"),
                                                 worst < budget, QStringLiteral("%1 ms").arg(worst, 0, 'f', 3))));
  return 0;
}
