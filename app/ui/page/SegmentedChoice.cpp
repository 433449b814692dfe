/*
 * Draws a row of exclusive segments on a rounded track with an indicator behind the selected one.
 * A tap goes from the SegmentButton through a callback to onChanged_ and changes nothing itself;
 * the caller answers with setSelectedIndex(). That recolours the segments at once and queues
 * measure(), which reads the laid-out geometry and places or slides the indicator. target_ is
 * where the indicator belongs, shown_ where it is drawn now, and while target_ is empty the
 * selected segment paints its own background.
 */
#include "ui/page/SegmentedChoice.h"

#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace tolvane::ui {

namespace {
constexpr int kSegmentHeight = 38;
constexpr int kIconSize = 19;
constexpr int kTrackPadding = 4;
// Half the track height, which makes the ends round: (38 + 2 * 4) / 2 = 23. It has to follow
// changes to the segment height or the padding.
constexpr double kTrackRadius = 23;
}  // namespace

SegmentButton::SegmentButton(SegmentOption option, bool iconsOnly, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent),
      option_(std::move(option)),
      iconsOnly_(iconsOnly),
      onTap_(std::move(onTap)),
      colorMove_(new QVariantAnimation(this)) {
  setCursor(Qt::PointingHandCursor);
  connect(colorMove_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shownColor_ = v.value<QColor>();
    update();
  });
  setFixedHeight(kSegmentHeight);
  if (!showsLabel() && option_.label) setToolTip(*option_.label);
}

void SegmentButton::setOption(SegmentOption option, bool iconsOnly) {
  option_ = std::move(option);
  iconsOnly_ = iconsOnly;
  setToolTip(!showsLabel() && option_.label ? *option_.label : QString());
  updateGeometry();
  update();
}

// Even with icons only, an option that has no icon keeps its label, as it would otherwise be
// blank.
bool SegmentButton::showsLabel() const { return option_.label && (!iconsOnly_ || !option_.icon); }

QFont SegmentButton::labelFont(int weight) const { return bodyMediumStyleOf(this).withWeight(weight).font(); }

// Measured at the selected weight whatever the current state, so selecting a segment does not
// shift its neighbours.
int SegmentButton::reservedLabelWidth() const {
  if (!showsLabel()) return 0;
  return int(std::ceil(QFontMetricsF(labelFont(600)).horizontalAdvance(*option_.label)));
}

// With an icon and a label 50 wide this gives 32 + 19 + 8 + 50 = 109; an icon alone gives 24 + 19
// = 43.
QSize SegmentButton::sizeHint() const {
  const bool label = showsLabel();
  int w = 2 * (label ? 16 : 12);
  if (option_.icon) w += kIconSize;
  if (option_.icon && label) w += 8;
  w += reservedLabelWidth();
  return {w, kSegmentHeight};
}

void SegmentButton::setSelected(bool selected, bool paintWhite) {
  if (selected_ == selected && paintWhite_ == paintWhite) return;
  // Taken before selected_ changes and the animation stops, since contentColor() depends on both.
  // A change in the middle of a move thus starts from the colour on screen.
  const QColor from = contentColor();
  const bool changed = selected_ != selected;
  selected_ = selected;
  paintWhite_ = paintWhite;
  colorMove_->stop();
  const int ms = motionDuration(SegmentedChoice::kMoveMs);
  // Hidden segments and zero durations take the new colour at once. So does a change of paintWhite
  // alone, which also ends a running move.
  if (changed && ms > 0 && isVisible()) {
    colorMove_->setDuration(ms);
    colorMove_->setStartValue(from);
    colorMove_->setEndValue(targetContentColor());
    colorMove_->start();
  } else {
    shownColor_.reset();
  }
  update();
}

QColor SegmentButton::targetContentColor() const {
  return selected_ ? primaryColor(this) : withOpacity(onPrimaryColor(this), 0.78);
}

QColor SegmentButton::contentColor() const {
  // The stored colour counts only while the move runs. Afterwards the colour is computed at each
  // paint.
  if (colorMove_->state() == QAbstractAnimation::Running && shownColor_) return *shownColor_;
  return targetContentColor();
}

void SegmentButton::tap() {
  if (onTap_) onTap_();
}

void SegmentButton::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing outside the segment drops the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void SegmentButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (paintWhite_) {
    p.setPen(Qt::NoPen);
    p.setBrush(onPrimaryColor(this));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
  const QColor color = contentColor();
  const bool label = showsLabel();
  // The same sum as sizeHint() without the side padding. At a width of 109 with 77 of content, the
  // icon starts at 16 and the label at 43.
  const int contentWidth = (option_.icon ? kIconSize : 0) + (option_.icon && label ? 8 : 0) + reservedLabelWidth();
  double x = (width() - contentWidth) / 2.0;
  if (option_.icon) {
    paintIcon(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *option_.icon, kIconSize, color);
    x += kIconSize + (label ? 8 : 0);
  }
  if (label) {
    p.setFont(labelFont(selected_ ? 600 : 400));
    p.setPen(color);
    p.drawText(QRectF(x, 0, reservedLabelWidth(), height()), Qt::AlignCenter | Qt::TextSingleLine, *option_.label);
  }
}

SegmentedChoice::SegmentedChoice(QList<SegmentOption> options, int selectedIndex, std::function<void(int)> onChanged,
                                 bool iconsOnly, bool onPrimarySurface, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      selected_(selectedIndex),
      onChanged_(std::move(onChanged)),
      iconsOnly_(iconsOnly),
      onPrimarySurface_(onPrimarySurface),
      row_(new QHBoxLayout(this)),
      move_(new QVariantAnimation(this)) {
  row_->setContentsMargins(kTrackPadding, kTrackPadding, kTrackPadding, kTrackPadding);
  row_->setSpacing(2);
  // Ties the widget's size to the layout's hint, so it resizes itself when segments come, go or
  // change width. That resize queues a new measurement.
  row_->setSizeConstraint(QLayout::SetFixedSize);
  move_->setEasingCurve(curves::easeOutCubic());
  connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shown_ = v.toRectF();
    update();
  });
  syncSegments();
}

void SegmentedChoice::setOptions(QList<SegmentOption> options, int selectedIndex) {
  options_ = std::move(options);
  selected_ = selectedIndex;
  syncSegments();
}

void SegmentedChoice::setSelectedIndex(int index) {
  if (index == selected_) return;
  selected_ = index;
  refreshSelection();
  scheduleMeasure();
}

void SegmentedChoice::syncSegments() {
  // The segments follow the options in place: added at the end or the last
  // ones dropped (later, as the tap that rebuilds may come from one of them).
  while (segments_.size() > options_.size()) {
    SegmentButton* last = segments_.takeLast();
    row_->removeWidget(last);
    last->hide();
    last->deleteLater();
  }
  for (int i = 0; i < options_.size(); ++i) {
    if (i < segments_.size()) {
      segments_[i]->setOption(options_[i], iconsOnly_);
      continue;
    }
    // The captured index stays right because segments are added and removed only at the end of the
    // list. onChanged_ is looked up at the time of the tap.
    auto* s = new SegmentButton(options_[i], iconsOnly_, [this, i] {
      if (onChanged_) onChanged_(i);
    });
    s->setObjectName(QStringLiteral("segment-%1").arg(i));
    row_->addWidget(s);
    segments_.append(s);
  }
  if (selected_ < 0 || selected_ >= segments_.size()) target_.reset();
  refreshSelection();
  scheduleMeasure();
}

// Runs again from measure() when the target changes: once the indicator has a place, the segment
// must stop painting its own background.
void SegmentedChoice::refreshSelection() {
  const bool measured = target_.has_value();
  for (int i = 0; i < segments_.size(); ++i) segments_[i]->setSelected(i == selected_, i == selected_ && !measured);
}

void SegmentedChoice::scheduleMeasure() {
  // Requests made before the timer fires share one measurement, so setOptions() followed by a
  // resize measures once.
  if (measureQueued_) return;
  measureQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    measureQueued_ = false;
    measure();
  });
}

void SegmentedChoice::measure() {
  std::optional<QRectF> rect;
  if (selected_ >= 0 && selected_ < segments_.size()) {
    SegmentButton* s = segments_[selected_];
    // Carries out a pending layout now; otherwise the geometry read below could still be the old
    // one.
    if (layout()) layout()->activate();
    if (s->width() > 0 && s->height() > 0) rect = QRectF(s->geometry());
  }
  // Compared with the target and not with shown_, so measuring again during a slide to the same
  // place leaves the slide running.
  if (rect != target_) {
    target_ = rect;
    move_->stop();
    if (!rect) {
      shown_.reset();
    } else if (!placedOnce_ || !shown_ || motionDuration(kMoveMs) == 0) {
      shown_ = rect;  // the first placement is never animated
    } else {
      move_->setDuration(motionDuration(kMoveMs));
      // Starts from where the indicator is drawn, so a new choice during a slide continues without
      // a jump. If segment 0 is 100 wide at x 4, segment 1 lies at 4 + 100 + 2 = 106.
      move_->setStartValue(*shown_);
      move_->setEndValue(*rect);
      move_->start();
    }
    refreshSelection();
    update();
  }
  // The flag turns true one timer turn later, so a measurement made before then still places the
  // indicator without a slide.
  if (!placedOnce_ && target_) {
    QTimer::singleShot(0, this, [this] {
      if (target_) placedOnce_ = true;
    });
  }
}

void SegmentedChoice::resizeEvent(QResizeEvent*) { scheduleMeasure(); }

void SegmentedChoice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF track(rect());
  if (onPrimarySurface_) {
    p.setBrush(primaryColor(this));
    p.drawRoundedRect(track, kTrackRadius, kTrackRadius);
  }
  // An alpha of 56 from 0.22 * 255 + 0.5 darkens whatever lies below: the primary coat if one was
  // painted, else the parent's surface. The segments are children and paint over the indicator.
  p.setBrush(QColor(0, 0, 0, int(0.22 * 255 + 0.5)));
  p.drawRoundedRect(track, kTrackRadius, kTrackRadius);
  if (shown_) {
    p.setBrush(onPrimaryColor(this));
    p.drawRoundedRect(*shown_, shown_->height() / 2, shown_->height() / 2);
  }
}

}  // namespace tolvane::ui
