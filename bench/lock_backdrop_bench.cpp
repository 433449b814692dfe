// The lock layer's backdrop: grabbing a 1920×1080 application window and
// blurring it (standard deviation 24 on a reduced copy), against grabbing
// alone as the baseline in the same run. Both happen once per locking, so
// together they should stay well inside one 60 Hz frame.
//
//   bench_lock_backdrop_bench [rounds]       (default 30)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Goal.h"
#include "access/lock/LockBackdrop.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

using namespace tolvane;

// A window full of ordinary controls, with an empty layer on top.
struct BenchWindow {
  QWidget window;
  QWidget* layer = nullptr;
  BenchWindow() {
    window.resize(1920, 1080);
    auto* grid = new QGridLayout(&window);
    for (int r = 0; r < 24; ++r)
      for (int c = 0; c < 6; ++c) {
        if ((r + c) % 2) grid->addWidget(new QLabel(QStringLiteral("Termin %1 · Behandlung %2").arg(r).arg(c)), r, c);
        else grid->addWidget(new QLineEdit(QStringLiteral("Patientin %1").arg(r * 6 + c)), r, c);
      }
    layer = new QWidget(&window);
    layer->setGeometry(window.rect());
    layer->hide();
    window.show();
    QCoreApplication::processEvents();
  }
};

QImage grabOnly(QWidget* layer) {
  QWidget* below = layer->parentWidget();
  QImage picture(below->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  below->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::applyTheme(app);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
  BenchWindow bench;

  QElapsedTimer timer;
  qint64 checksum = 0;
  timer.start();
  for (int i = 0; i < rounds; ++i) checksum += grabOnly(bench.layer).width();
  const double grab = double(timer.nsecsElapsed()) / 1e6 / rounds;
  timer.restart();
  for (int i = 0; i < rounds; ++i) checksum += access::grabLockBackdrop(bench.layer).width();
  const double grabAndBlur = double(timer.nsecsElapsed()) / 1e6 / rounds;
  const QImage picture = grabOnly(bench.layer);
  timer.restart();
  for (int i = 0; i < rounds; ++i) checksum += access::blurredLockBackdrop(picture).width();
  const double blurOnly = double(timer.nsecsElapsed()) / 1e6 / rounds;

  std::printf("%-34s %10s\n", "1920x1080, per locking (ms)", "time");
  std::printf("%-34s %10.3f\n", "grab (baseline)", grab);
  std::printf("%-34s %10.3f\n", "grab + blur", grabAndBlur);
  std::printf("%-34s %10.3f\n", "blur alone", blurOnly);
  std::printf("one 60 Hz frame: 16.667 ms (checksum %lld)\n", static_cast<long long>(checksum));
  std::printf("LOCK BACKDROP grab_and_blur_ms=%.3f grab_ms=%.3f%s\n", grabAndBlur, grab,
              qPrintable(tolvane::bench::verdict(QStringLiteral("grab + blur well inside one 60 Hz frame (16.7 ms)"),
                                                 grabAndBlur < 1000.0 / 60,
                                                 QStringLiteral("%1 ms").arg(grabAndBlur, 0, 'f', 3))));
  return 0;
}
