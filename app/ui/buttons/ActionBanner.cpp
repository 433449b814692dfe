/*
 * Paints a tappable bar from one parameter struct and runs its handler. Both the constructor and
 * setParams() go through applyParams(), which brings cursor, accessible name and spinner timer in
 * line with the struct; painting reads the struct afresh each time. The timer only advances angle_
 * and requests a repaint.
 */
#include "ui/buttons/ActionBanner.h"

#include "core/StoredCall.h"
#include "core/Stream.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace tolvane::ui {

namespace {
constexpr int kIconSize = 20;
constexpr int kSpinnerSize = 16;
constexpr int kGap = 8;
constexpr QMargins kPadding{16, 12, 16, 12};
}  // namespace

ActionBanner::ActionBanner(ActionBannerParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), spin_(new QTimer(this)) {
  // 12 degrees every 16 ms make 30 ticks, or about half a second, for a full turn.
  spin_->setInterval(16);
  connect(spin_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 12) % 360;
    update();
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  applyParams();
}

void ActionBanner::setParams(ActionBannerParams params) {
  params_ = std::move(params);
  applyParams();
  updateGeometry();
  update();
}

void ActionBanner::applyParams() {
  setCursor(params_.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setAccessibleName(params_.text);
  // The ring turns only while busy and motion is allowed; a still ring still
  // says that something is running.
  if (params_.busy && !reduceMotion()) spin_->start();
  else spin_->stop();
}

QColor ActionBanner::background() const { return params_.color.value_or(primaryColor(this)); }

QSize ActionBanner::sizeHint() const {
  const QFontMetrics fm(themeOf(this).text.titleMedium.font());
  // Reckons with the icon's width even while busy, so the hint does not change when the smaller
  // spinner replaces the icon.
  const int w = kPadding.left() + kPadding.right() + kIconSize + kGap + fm.horizontalAdvance(params_.text);
  return {w, kPadding.top() + kPadding.bottom() + std::max(fm.height(), kIconSize)};
}

// Leaves room for the icon alone; paintEvent() elides the text down to nothing if need be.
QSize ActionBanner::minimumSizeHint() const {
  return {kPadding.left() + kPadding.right() + kIconSize, sizeHint().height()};
}

void ActionBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), background());
  const QColor fg = onPrimaryColor(this);
  const QFont font = themeOf(this).text.titleMedium.font();
  const QFontMetrics fm(font);
  const QRect content = rect().marginsRemoved(kPadding);
  const int lead = params_.busy ? kSpinnerSize : kIconSize;
  // The text may shrink: it is elided to what is left beside the icon.
  const int textAvail = std::max(0, content.width() - lead - kGap);
  const QString text = fm.elidedText(params_.text, Qt::ElideRight, textAvail);
  const int total = lead + kGap + fm.horizontalAdvance(text);
  // Centres icon and text as one block; when they do not fit, the block starts at the left padding
  // instead of moving out of it.
  int x = content.left() + std::max(0, (content.width() - total) / 2);
  const int cy = content.center().y();
  if (params_.busy) {
    // Drawn one pixel inside the 16-pixel square, so the 2-pixel pen does not spill over its edge.
    const QRectF ring(x + 1, cy - kSpinnerSize / 2.0 + 1, kSpinnerSize - 2, kSpinnerSize - 2);
    p.setPen(QPen(fg, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated angle makes the
    // ring turn clockwise, and the span of 270 leaves a quarter open.
    p.drawArc(ring, -angle_ * 16, 270 * 16);
  } else {
    paintIcon(p, QRectF(x, content.top(), kIconSize, content.height()), params_.icon, kIconSize, fg);
  }
  x += lead + kGap;
  p.setFont(font);
  p.setPen(fg);
  p.drawText(QRect(x, content.top(), content.right() + 1 - x, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
             text);
}

void ActionBanner::tap() {
  if (!params_.onTap) return;
  try {
    callStored(params_.onTap);
  } catch (...) {
    reportUncaughtError(std::current_exception());
  }
}

void ActionBanner::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the bar cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

}  // namespace tolvane::ui
