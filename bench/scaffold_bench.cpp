// Frame time of the main scaffold: the page with its eight entries and
// badges, laid out and painted into an image at 1280×720 (side menu) and at
// 700×1000 (bottom bar with "Mehr"), each frame after a tab switch; the same
// sizes for an empty widget as the baseline. A switch should fit into one
// 60 Hz frame (16.7 ms).
//
//   bench_scaffold_bench [frames]       (default 200 of each)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Goal.h"
#include "core/ServiceLocator.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/MainScaffold.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <cstdio>

namespace {

using namespace tolvane;

class BenchAccess : public shell::ScaffoldAccessSource {
 public:
  UserRole role() const override { return UserRole::receptionist; }
  std::optional<RolePermissions> permissions() const override { return std::nullopt; }
  bool needsPinSetup() const override { return false; }
  bool isLocked() const override { return false; }
  QString pinPromptText() const override { return {}; }
  void lockNow(QWidget*) override {}
};

// Milliseconds per frame: a switch to the next tab (for the scaffold), then
// layout and paint into an image of the widget's size.
double frameTime(QWidget& widget, const QSize& size, int frames, shell::MainScaffoldPage* scaffold) {
  widget.resize(size);
  QCoreApplication::processEvents();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < frames; ++i) {
    if (scaffold) scaffold->setActiveIndex(i % int(scaffold->visibleItems().size()));
    if (widget.layout()) widget.layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.render(&image);
  }
  return double(timer.nsecsElapsed()) / 1e6 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::applyTheme(app);
  ui::setReduceMotionOverride(true);
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

  ServiceLocator::instance().registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  BenchAccess access;
  shell::setScaffoldAccessSource(&access);
  shell::mainNavBadges().emit(shell::MainNavBadges{
      {shell::MainNavItemType::calendar, ui::NavBadge{ui::MainNavBadgeTone::warning, 3, {}}},
      {shell::MainNavItemType::communication, ui::NavBadge{ui::MainNavBadgeTone::error, 2, {}}},
      {shell::MainNavItemType::office, ui::NavBadge{ui::MainNavBadgeTone::error, std::nullopt, {}}}});

  shell::MainScaffoldPage scaffold(ServiceLocator::instance(), shell::MainScaffold());
  scaffold.show();
  QWidget empty;
  empty.show();
  QCoreApplication::processEvents();

  std::printf("%-26s %12s %12s\n", "frame (ms)", "scaffold", "empty widget");
  double worst = 0;
  for (const QSize size : {QSize(1280, 720), QSize(700, 1000)}) {
    const double withScaffold = frameTime(scaffold, size, frames, &scaffold);
    worst = std::max(worst, withScaffold);
    const double baseline = frameTime(empty, size, frames, nullptr);
    std::printf("%4dx%-4d %-16s %12.3f %12.3f\n", size.width(), size.height(),
                size.width() > size.height() ? "side menu" : "bottom bar", withScaffold, baseline);
  }
  std::printf("one 60 Hz frame: 16.667 ms\n");
  std::printf("SCAFFOLD frame_ms=%.3f%s\n", worst,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a switch inside one 60 Hz frame (16.7 ms)"),
                                                 worst < 1000.0 / 60, QStringLiteral("%1 ms").arg(worst, 0, 'f', 3))));
  shell::setScaffoldAccessSource(nullptr);
  return 0;
}
