#include "shell/info/Spinner.h"

#include "ui/theme/Theme.h"

#include <QPainter>

namespace tolvane::shell {

Spinner::Spinner(int size, double stroke, std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent), stroke_(stroke), colour_(colour) {
  setFixedSize(size, size);
  startTimer(40);
}

void Spinner::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + 12) % 360;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour_.value_or(ui::onPrimaryColor(this)), stroke_, Qt::SolidLine, Qt::RoundCap));
  const double inset = stroke_;
  p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

}  // namespace tolvane::shell
