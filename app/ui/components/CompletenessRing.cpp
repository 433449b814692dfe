/*
 * Paints a progress ring whose arc moves to a new share while the text in its centre changes at
 * once. setShare() stores the goal in target_ and animates shown_ towards it; the arc's length
 * follows shown_, while the text, the check and the colours follow target_.
 */
#include "ui/components/CompletenessRing.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace tolvane::ui {

namespace {
const QColor kDone(49, 136, 67);
const QColor kOpen(255, 199, 95);
}  // namespace

CompletenessRing::CompletenessRing(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
  setFixedSize(kSize, kSize);
  animation_->setEasingCurve(curves::easeOutCubic());
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toDouble();
    update();
  });
}

void CompletenessRing::setShare(double share) {
  share = std::clamp(share, 0.0, 1.0);
  // The first call passes even for a share of 0, which equals the initial target_, so that first_
  // is cleared.
  if (!first_ && share == target_) return;
  target_ = share;
  animation_->stop();
  // The first share is shown without movement; a motion duration of 0 takes the same path.
  const int ms = first_ ? 0 : motionDuration(kDurationMs);
  first_ = false;
  if (ms == 0) {
    shown_ = share;
    update();
    return;
  }
  animation_->setDuration(ms);
  // Starting at shown_ lets a change in mid-movement go on from where the arc stands.
  animation_->setStartValue(shown_);
  animation_->setEndValue(share);
  animation_->start();
}

void CompletenessRing::setCountText(std::optional<QString> text) {
  countText_ = std::move(text);
  update();
}

void CompletenessRing::setOpenColor(std::optional<QColor> color) {
  openColor_ = color;
  update();
}

QString CompletenessRing::centreText() const {
  // The check wins over a count text once the share reaches 1.
  if (target_ >= 1.0) return iconText(icons::check);
  if (countText_) return *countText_;
  return QString::number(int(std::lround(target_ * 100))) + QLatin1Char('%');
}

void CompletenessRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(kStroke / 2.0, kStroke / 2.0, -kStroke / 2.0, -kStroke / 2.0);
  const bool complete = target_ >= 1.0;
  QPen track(withOpacity(onPrimaryColor(this), 0.2), kStroke);
  p.setPen(track);
  p.drawEllipse(box);
  QPen arc(complete ? kDone : openColor_.value_or(kOpen), kStroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc thus
  // starts at the top and runs clockwise: a share of 0.25 gives a span of -1440, a quarter turn.
  p.drawArc(box, 90 * 16, -int(std::lround(shown_ * 360 * 16)));
  if (complete) {
    p.setFont(iconFont(icons::check.style, 22));
    p.setPen(kDone);
  } else {
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(onPrimaryColor(this));
  }
  p.drawText(rect(), Qt::AlignCenter, centreText());
}

}  // namespace tolvane::ui
