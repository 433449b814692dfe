#include "help/overlay/TolHintBubbleView.h"

#include "core/StoredCall.h"
#include "ui/components/AppTooltip.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::help {

double tolBubbleScale(double v) { return 0.7 + 0.3 * v; }
double tolBubbleOpacity(double v) { return std::clamp(v, 0.0, 1.0); }

namespace {

constexpr int kRoundIconPx = 15;
constexpr int kRoundIconPadding = 3;

QPushButton* bubbleButton(const QString& text, const char* key, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(key));
  b->setAccessibleName(text);
  b->setFlat(true);
  // A bubble that appears by itself must not pull the focus (or a Tab) out
  // of the field the user types in.
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;padding:4px 6px;font-weight:600;}"
                                  "QPushButton:hover{background:rgba(255,255,255,0.14);border-radius:8px;}"));
  return b;
}

// The two ways out: small round icon buttons (a 15 px icon inside 3 px of
// padding) whose label shows as their tooltip, so the bubble stays short.
QPushButton* roundIconButton(const QString& label, ui::IconGlyph icon, const char* key, QWidget* parent) {
  auto* b = new QPushButton(ui::iconText(icon), parent);
  b->setObjectName(QString::fromLatin1(key));
  b->setAccessibleName(label);
  const QFont font = ui::iconFont(icon.style, kRoundIconPx);
  b->setFont(font);
  const int edge = kRoundIconPx + 2 * kRoundIconPadding;
  b->setFixedSize(edge, edge);
  b->setFlat(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  // The bubble's style sheet sets its text font for everything in it: the
  // icon font is named here too, else the glyph is drawn in the text font.
  b->setStyleSheet(QStringLiteral("QPushButton{color:rgba(255,255,255,0.85);border:none;padding:%1px;"
                                  "font-family:'%3';font-size:%4px;}"
                                  "QPushButton:hover{background:rgba(255,255,255,0.14);border-radius:%2px;}")
                       .arg(kRoundIconPadding)
                       .arg(edge / 2)
                       .arg(font.family())
                       .arg(kRoundIconPx));
  ui::AppTooltip::attach(b, label);
  return b;
}

}  // namespace

TolHintBubbleView::TolHintBubbleView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tol_hint_bubble"));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  auto* outer = new QVBoxLayout(this);
  // Room for the card's shadow: the card lies on a primary surface too.
  outer->setContentsMargins(kShadow, kShadow - 2, kShadow, kShadow + 2);
  body_ = new QWidget(this);
  body_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  outer->addWidget(body_);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(14, 12, 10, 8);
  column->setSpacing(6);
  text_ = new QLabel(body_);
  text_->setObjectName(QStringLiteral("tol_hint_accept"));
  text_->setWordWrap(true);
  text_->setStyleSheet(QStringLiteral("color:white;"));
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(text_);
  action_ = bubbleButton(QString(), "tol_hint_accept_button", body_);
  column->addWidget(action_, 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  mute_ = roundIconButton(QStringLiteral("Nicht mehr fragen"), ui::icons::muteHint, "tol_hint_mute", body_);
  dismiss_ = roundIconButton(QStringLiteral("Schließen"), ui::icons::close, "tol_hint_dismiss", body_);
  row->addWidget(mute_);
  row->addWidget(dismiss_);
  column->addLayout(row);
  growth_.setStartValue(0.0);
  growth_.setEndValue(1.0);
  growth_.setDuration(kGrowMs);
  growth_.setEasingCurve(ui::curves::overshoot());
  connect(&growth_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&growth_, &QVariantAnimation::finished, this, [this] {
    picture_ = QPixmap();
    body_->show();
    update();
  });
  connect(action_, &QPushButton::clicked, this, [this] {
    callStored(actions_.accept);
  });
  connect(mute_, &QPushButton::clicked, this, [this] {
    callStored(actions_.mute);
  });
  connect(dismiss_, &QPushButton::clicked, this, [this] {
    callStored(actions_.dismiss);
  });
}

void TolHintBubbleView::setHint(const QString& text, const QString& actionLabel, Actions actions) {
  text_->setText(text);
  action_->setText(actionLabel);
  action_->setAccessibleName(actionLabel);
  action_->setVisible(!actionLabel.isEmpty());
  actions_ = std::move(actions);
}

QString TolHintBubbleView::text() const { return text_->text(); }

int TolHintBubbleView::heightForWidth(int width) const {
  // Measured by the card's body also while it grows in: the body is hidden
  // then (its picture is drawn instead), and a layout asked meanwhile would
  // otherwise leave the bubble without height once it has grown.
  const QMargins m = layout()->contentsMargins();
  return m.top() + m.bottom() + body_->layout()->totalHeightForWidth(width - m.left() - m.right());
}

void TolHintBubbleView::growIn(QPointF about) {
  growth_.stop();
  picture_ = QPixmap();
  body_->show();
  if (ui::reduceMotion() || size().isEmpty()) {
    update();
    return;
  }
  // The card with its pieces, drawn once and then scaled in.
  body_->setGeometry(rect());
  picture_ = grab();
  about_ = about;
  body_->hide();
  growth_.start();
}

void TolHintBubbleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!picture_.isNull() && growing()) {
    const double v = growth_.currentValue().toDouble();
    const double scale = tolBubbleScale(v);
    p.setOpacity(tolBubbleOpacity(v));
    p.translate(about_);
    p.scale(scale, scale);
    p.translate(-about_);
    p.drawPixmap(0, 0, picture_);
    return;
  }
  // A soft dark shadow, offset downwards, then the card on it.
  const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
  for (int i = kShadow; i >= 1; --i) {
    QPainterPath ring;
    ring.addRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), 14 + i, 14 + i);
    p.fillPath(ring, QColor(0, 0, 0, int(0.45 * 255 / (kShadow + 1) * (kShadow + 1 - i) / 2)));
  }
  QPainterPath path;
  path.addRoundedRect(card, 14, 14);
  p.fillPath(path, ui::themeOf(this).colors.primary);
  p.setPen(QPen(QColor(255, 255, 255, 46), 1));
  p.drawPath(path);
}

void TolHintBubbleView::mouseReleaseEvent(QMouseEvent* event) {
  // The buttons take their own clicks; a tap on the card itself acts. While
  // it grows in, its buttons are only a picture: a tap there acts on nothing.
  if (growing()) return QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.accept)
    callStored(actions_.accept);
  QWidget::mouseReleaseEvent(event);
}

}  // namespace tolvane::help
