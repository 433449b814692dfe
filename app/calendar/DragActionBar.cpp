/*
 * Slides a bar with two drop zones over the top edge of its parent and fades the zone under the
 * pointer to its own colour. The drag flag drives it: each change sets the active state, which
 * decides the target position, whether the bar takes mouse events and whether a point can hit a
 * zone. Hit-testing, highlighting and dropping are separate calls made from outside, and the
 * highlight is cleared when the bar goes inactive or a drop is handled.
 */
#include "calendar/DragActionBar.h"

#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVariantAnimation>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kDismissIcon{0xE5CD};  // close
constexpr ui::IconGlyph kCancelIcon{0xE646};   // event_busy
constexpr int kSlideMs = 250;
constexpr int kFadeMs = 150;

// Mixes all four channels, alpha included: t = 0 gives a, t = 1 gives b. From alpha 175 to 230 at
// t = 0.5 this is 202.5, rounded to 203.
QColor blend(const QColor& a, const QColor& b, double t) {
  const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

}  // namespace

DragDropZone::DragDropZone(QString label, ui::IconGlyph icon, QColor hoverColor, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      icon_(icon),
      hoverColor_(ui::withAlpha(hoverColor, 230)),
      fade_(new QVariantAnimation(this)) {
  setFixedHeight(kHeight);
  setObjectName(label_);
  fade_->setDuration(kFadeMs);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    mix_ = v.toDouble();
    update();
  });
}

void DragDropZone::setHovered(bool hovered) {
  if (hovered == hovered_) return;
  hovered_ = hovered;
  fade_->stop();
  fade_->setDuration(ui::motionDuration(kFadeMs));
  // Starts from the mix reached so far, so a pointer leaving halfway through a fade turns it back
  // without a jump. With a duration of 0 the end value is set directly below.
  fade_->setStartValue(mix_);
  fade_->setEndValue(hovered ? 1.0 : 0.0);
  if (fade_->duration() == 0) {
    mix_ = hovered ? 1.0 : 0.0;
    update();
  } else {
    fade_->start();
  }
}

QColor DragDropZone::background() const { return blend(QColor(0, 0, 0, 175), hoverColor_, mix_); }

void DragDropZone::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), background());
  ui::TextStyle style;
  style.pixelSize = 15;
  style.weight = 600;
  const QFont font = style.font();
  const double textWidth = QFontMetricsF(font).horizontalAdvance(label_);
  const double gap = 8, iconSize = 22;
  // Centres icon, gap and label as one block: at width 200 with a label 70 wide, the icon starts
  // at 50 and the text at 80.
  const double left = (width() - iconSize - gap - textWidth) / 2;
  ui::paintIcon(p, QRectF(left, (height() - iconSize) / 2, iconSize, iconSize), icon_, int(iconSize), Qt::white);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(left + iconSize + gap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

DragActionBar::DragActionBar(StateHolder<bool>& tileDragActive,
                             std::function<void(const shell::SharedAppointment&)> onCancelAppointment, QWidget* parent)
    : QWidget(parent), onCancelAppointment_(std::move(onCancelAppointment)), slide_(new QPropertyAnimation(this, "pos", this)) {
  setObjectName(QStringLiteral("DragActionBar"));
  setFixedHeight(DragDropZone::kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  dismiss_ = new DragDropZone(QStringLiteral("Abbrechen"), kDismissIcon, ui::primaryColor(parent), this);
  cancel_ = new DragDropZone(QStringLiteral("Absagen"), kCancelIcon, ui::errorColor(parent), this);
  row->addWidget(dismiss_, 1);
  row->addWidget(cancel_, 1);
  slide_->setEasingCurve(ui::curves::easeOutCubic());
  if (parent) parent->installEventFilter(this);
  // Takes the current value before the first placement, so a bar created during a drag is in view
  // at once, without a slide.
  active_ = tileDragActive.state();
  place(false);
  dragging_ = tileDragActive.changes().listen([self = QPointer<DragActionBar>(this)](bool on) {
    if (self) self->setActive(on);
  });
}

DragActionBar::~DragActionBar() = default;

DragDropZone* DragActionBar::zone(DragZone z) const { return z == DragZone::dismiss ? dismiss_ : cancel_; }

void DragActionBar::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active) hover(std::nullopt);
  place(true);
}

// In view at the top edge, or just above it; only in view does it take the pointer.
void DragActionBar::place(bool animate) {
  setAttribute(Qt::WA_TransparentForMouseEvents, !active_);
  if (parentWidget()) resize(parentWidget()->width(), height());
  const QPoint target(0, active_ ? 0 : -height());
  raise();
  show();
  // A slide still running would go on overwriting the position after the direct move below.
  slide_->stop();
  const int ms = animate ? ui::motionDuration(kSlideMs) : 0;
  if (ms == 0) {
    move(target);
    return;
  }
  slide_->setDuration(ms);
  // Starting at the present position lets a bar reversed in mid-slide turn round where it is.
  slide_->setStartValue(pos());
  slide_->setEndValue(target);
  slide_->start();
}

bool DragActionBar::eventFilter(QObject* watched, QEvent* event) {
  // Follows the width alone; the vertical position belongs to the slide.
  if (watched == parentWidget() && event->type() == QEvent::Resize) resize(parentWidget()->width(), height());
  return QWidget::eventFilter(watched, event);
}

std::optional<DragZone> DragActionBar::zoneAt(const QPoint& globalPos) const {
  // The flag turns false as the slide out begins, so a bar still partly visible no longer hits.
  if (!active_) return std::nullopt;
  for (DragZone z : {DragZone::dismiss, DragZone::cancelAppointment}) {
    const DragDropZone* w = zone(z);
    if (w->rect().contains(w->mapFromGlobal(globalPos))) return z;
  }
  return std::nullopt;
}

void DragActionBar::hover(std::optional<DragZone> z) {
  // An empty optional equals neither value, so none clears both zones.
  dismiss_->setHovered(z == DragZone::dismiss);
  cancel_->setHovered(z == DragZone::cancelAppointment);
}

bool DragActionBar::drop(const QPoint& globalPos, const shell::SharedAppointment& item) {
  const std::optional<DragZone> z = zoneAt(globalPos);
  hover(std::nullopt);
  if (!z) return false;
  // "Abbrechen" takes the appointment and leaves it where it was.
  if (*z == DragZone::cancelAppointment && item && onCancelAppointment_) onCancelAppointment_(item);
  // Either zone counts as having taken the drop, even when the item is null or no callback is set.
  return true;
}

}  // namespace tolvane
