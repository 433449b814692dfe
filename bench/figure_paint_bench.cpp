// Cost of one frame of the guide figure at 56 px (the overlay's size) and of
// its massage scene, against filling the same image once. The figure walks
// through a motion with confetti and a hand, the massage through the knead
// cycle with its ring, so every phase is paid for.
//
//   bench_figure_paint_bench [frames]       (default 1000 of each)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Goal.h"
#include "help/figure/TolFigurePainter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

using namespace tolvane::help;

struct FrameCost {
  double wall = 0;
  double cpu = 0;
};
FrameCost msPerFrame(int frames, const std::function<void(double t)>& frame) {
  frame(0);  // warm up (fonts, caches)
  QElapsedTimer timer;
  const std::clock_t cpu0 = std::clock();
  timer.start();
  for (int i = 0; i < frames; ++i) frame(double(i % 120) / 120);
  const double wall = double(timer.nsecsElapsed()) / 1e6 / frames;
  return {wall, double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC / frames};
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;

  QImage image(56, 56, QImage::Format_ARGB32_Premultiplied);
  const QSizeF size(image.size());
  auto paint = [&](const std::function<TolFigurePainter(double)>& make) {
    return msPerFrame(frames, [&](double t) {
      image.fill(Qt::transparent);
      QPainter p(&image);
      make(t).paint(p, size);
    });
  };

  const FrameCost fill = msPerFrame(frames, [&](double) { image.fill(Qt::transparent); });
  const FrameCost neutral = paint([](double t) {
    TolFigurePainter f;
    f.bob = 1.6 * t;
    f.talk = t;
    f.showDot = true;
    return f;
  });
  const FrameCost confetti = paint([](double t) {
    TolFigurePainter f;
    f.pose = motionPose(TolMotion::doneConfetti, t);
    return f;
  });
  const FrameCost wave = paint([](double t) {
    TolFigurePainter f;
    f.pose = motionPose(TolMotion::waveHand, t);
    return f;
  });
  const FrameCost massage = paint([](double t) {
    TolFigurePainter f;
    f.massage = TolMassageScene{TolMassageStyle::knead, true, t};
    return f;
  });

  auto row = [&](const char* name, const FrameCost& ms) {
    std::printf("%-40s %9.4f %9.4f   %6.1f × baseline (wall)\n", name, ms.wall, ms.cpu, ms.wall / std::max(fill.wall, 1e-9));
  };
  std::printf("%-40s %9s %9s\n", "guide figure, 56×56 (ms per frame)", "wall", "cpu");
  row("baseline: fill 56×56 once", fill);
  row("figure, neutral with dot", neutral);
  row("figure, doneConfetti", confetti);
  row("figure, waveHand", wave);
  row("massage scene, knead", massage);
  const double worst = std::max({neutral.wall, confetti.wall, wave.wall, massage.wall});
  std::printf("FIGURE PAINT frame_ms=%.4f baseline_ms=%.4f%s\n", worst, fill.wall,
              qPrintable(tolvane::bench::verdict(QStringLiteral("under 1 ms a frame"), worst < 1.0,
                                                 QStringLiteral("%1 ms").arg(worst, 0, 'f', 4))));
  return 0;
}
