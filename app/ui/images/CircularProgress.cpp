/*
 * Draws a three-quarter arc and turns it with a timer. Showing the widget starts the timer and
 * hiding it stops it, so a hidden indicator causes no repaints.
 */
#include "ui/images/CircularProgress.h"

#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace tolvane::ui {

CircularProgress::CircularProgress(int diameter, std::optional<QColor> color, qreal stroke, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(std::move(color)), stroke_(stroke), timer_(new QTimer(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_->setInterval(16);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Six degrees per 16 ms tick make a full turn in 60 ticks, a little under a second.
    angle_ = (angle_ + 6) % 360;
    update();
  });
}

QSize CircularProgress::sizeHint() const {
  const int d = diameter_ > 0 ? diameter_ : 36;
  return {d, d};
}

void CircularProgress::showEvent(QShowEvent*) {
  // Reduce motion is read on each show, so a change while visible takes effect at the next one.
  if (!reduceMotion()) timer_->start();
}

void CircularProgress::hideEvent(QHideEvent*) { timer_->stop(); }

void CircularProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int d = diameter_ > 0 ? std::min({diameter_, width(), height()}) : std::min({36, width(), height()});
  if (d <= 0) return;
  // Inset by half the stroke to keep the line inside the widget: d = 36 with stroke 4 gives a 32
  // square starting 2 in.
  const QRectF ring(QPointF((width() - d) / 2.0 + stroke_ / 2, (height() - d) / 2.0 + stroke_ / 2),
                    QSizeF(d - stroke_, d - stroke_));
  p.setPen(QPen(color_.value_or(primaryColor(this)), stroke_, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the minus sign makes the
  // arc turn clockwise.
  p.drawArc(ring, -angle_ * 16, 270 * 16);
}

}  // namespace tolvane::ui
