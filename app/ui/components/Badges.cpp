/*
 * Paints count badges and status dots, and lays one of them over a child widget. badgeMarkFor()
 * turns a badge's tone, count and message into a plain description, from which BadgedIcon builds
 * its mark and, for a message, a tooltip. sizeHint() and place() of BadgedIcon share the same
 * offset and must stay in step, or the mark is clipped.
 */
#include "ui/components/Badges.h"

#include "ui/components/AppTooltip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tolvane::ui {

QString countBadgeText(int count) { return count < 100 ? QString::number(count) : QStringLiteral("99+"); }

CountBadge::CountBadge(int count, QColor fill, std::optional<QColor> ring, bool compact, QWidget* parent)
    : QWidget(parent), count_(count), fill_(fill), ring_(ring), compact_(compact) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The size is fixed from the text and theme font at construction; "99+" needs more width than
  // the minimum.
  setFixedSize(sizeHint());
}

// Hides QWidget::font(), so measuring and painting use the same bold theme font.
QFont CountBadge::font() const {
  TextStyle s = themeOf(this).text.bodySmall;
  s.pixelSize = compact_ ? 9 : 11;
  s.weight = 700;
  s.letterSpacing = 0;
  return s.font();
}

QSize CountBadge::sizeHint() const {
  const QFontMetrics fm(font());
  const int textW = fm.horizontalAdvance(text());
  if (compact_) return {std::max(16, textW + 8), 16};
  return {std::max(18, textW + 12), std::max(18, fm.height() + 4)};
}

void CountBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF box = rect();
  if (ring_) {
    // Half the pen's 1.5 width on each side, so that the ring is not cut off at the widget's edge.
    box.adjust(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(*ring_, 1.5));
  } else {
    p.setPen(Qt::NoPen);
  }
  p.setBrush(fill_);
  p.drawRoundedRect(box, 10, 10);
  p.setFont(font());
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, text());
}

StatusDot::StatusDot(QColor fill, std::optional<QColor> ring, QWidget* parent)
    : QWidget(parent), fill_(fill), ring_(ring) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
}

QSize StatusDot::sizeHint() const { return ring_ ? QSize(12, 12) : QSize(8, 8); }

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (ring_) {
    p.setPen(Qt::NoPen);
    p.setBrush(*ring_);
    p.drawEllipse(QRectF(0, 0, 12, 12));
    // The ring is what remains visible of the larger disc: (12 - 8) / 2 = 2 on each side.
    p.setBrush(fill_);
    p.drawEllipse(QRectF(2, 2, 8, 8));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    p.drawEllipse(QRectF(0, 0, 8, 8));
  }
}

BadgeMark badgeMarkFor(const QWidget* context, const NavBadge& badge, std::optional<QColor> ring) {
  BadgeMark m;
  m.fill = badgeToneColor(context, badge.tone);
  // A ring passed in takes precedence over the light green one that the success tone gets by
  // itself.
  if (ring) {
    m.ring = ring;
  } else if (badge.tone == MainNavBadgeTone::success) {
    m.ring = mixWithWhite(kSuccessGreen, 0.35);
  }
  // No count, zero and negative counts become a dot. BadgedIcon relies on this when it reads the
  // count of a mark that is not a dot.
  m.dot = !badge.count || *badge.count < 1;
  m.offset = m.dot ? QPoint(2, -2) : QPoint(8, -6);
  m.tooltip = badge.message && !badge.message->isEmpty();
  return m;
}

BadgedIcon::BadgedIcon(std::optional<NavBadge> badge, QWidget* child, std::optional<QColor> ring, QWidget* parent)
    : QWidget(parent), child_(child) {
  setAttribute(Qt::WA_TranslucentBackground);
  if (child_) child_->setParent(this);
  if (badge) {
    const BadgeMark m = badgeMarkFor(this, *badge, ring);
    if (m.dot) {
      mark_ = new StatusDot(m.fill, m.ring, this);
    } else {
      mark_ = new CountBadge(*badge->count, m.fill, m.ring, false, this);
    }
    offset_ = m.offset;
    if (m.tooltip) {
      TooltipOptions o;
      o.background = m.fill;
      AppTooltip::attach(this, *badge->message, o);
    }
  }
  place();
}

// Qt clips children to their parent: the box grows by the mark's offset
// above and to the right, so the mark can stand out of the child.
QSize BadgedIcon::sizeHint() const {
  if (child_) {
    const QSize c = child_->sizeHint();
    // The y offset is negative, so subtracting it adds height. A child of 24 × 24 with a count,
    // offset (8, -6), asks for 32 × 30.
    return mark_ ? QSize(c.width() + offset_.x(), c.height() - offset_.y()) : c;
  }
  if (mark_) return mark_->sizeHint();
  return {0, 0};
}

void BadgedIcon::resizeEvent(QResizeEvent*) { place(); }

void BadgedIcon::place() {
  // Without a child nothing is reserved and the mark sits at the origin.
  const int top = mark_ && child_ ? -offset_.y() : 0;
  const int right = mark_ && child_ ? offset_.x() : 0;
  if (child_) child_->setGeometry(QRect(0, top, std::max(0, width() - right), std::max(0, height() - top)));
  if (mark_) {
    const QSize ms = mark_->sizeHint();
    if (child_) {
      const QRect c = child_->geometry();
      // The mark's own top-right corner goes here, so a wider count grows to the left over the
      // child. In the 32 × 30 case the child lies at (0, 6) and this point is (32, 0).
      const QPoint topRight(c.right() + 1 + offset_.x(), c.top() + offset_.y());
      mark_->setGeometry(QRect(QPoint(topRight.x() - ms.width(), topRight.y()), ms));
    } else {
      mark_->setGeometry(QRect(QPoint(0, 0), ms));
    }
    mark_->raise();
  }
}

}  // namespace tolvane::ui
