/*
 * Draws widgets into images whose pixels tests can read, writes such images to disk on request,
 * and pumps the event loop until a condition holds.
 */
#include "UiTestSupport.h"

#include "ui/theme/Motion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace tolvane::ui::testing {

QImage renderWidget(QWidget& w, const QColor& background) {
  if (w.layout()) w.layout()->activate();
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(background);
  QPainter p(&image);
  // DrawChildren alone leaves out the widget's own window background, so the fill above stays
  // visible wherever nothing is painted.
  w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
  p.end();
  return image;
}

void maybeSaveImage(const QImage& image, const QString& name) {
  if (qEnvironmentVariable("TOLVANE_SAVE_TEST_IMAGES") != QStringLiteral("1")) return;
  const QString dir = QStringLiteral(TOLVANE_TEST_IMAGE_DIR);
  QDir().mkpath(dir);
  image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool waitUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is asked before the clock, so one that already holds succeeds even with a limit
  // of 0.
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

int colorDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

ReducedMotion::ReducedMotion() { setReduceMotionOverride(true); }
// Sets the override to false, not to its earlier value: an inner scope that ends also ends the
// outer one's effect.
ReducedMotion::~ReducedMotion() { setReduceMotionOverride(false); }

}  // namespace tolvane::ui::testing
