#include "help/overlay/TolHintBubbleView.h"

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

}  // namespace

TolHintBubbleView::TolHintBubbleView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tol_hint_bubble"));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 10, 8);
  column->setSpacing(6);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("tol_hint_accept"));
  text_->setWordWrap(true);
  text_->setStyleSheet(QStringLiteral("color:white;"));
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(text_);
  action_ = bubbleButton(QString(), "tol_hint_accept_button", this);
  column->addWidget(action_, 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  mute_ = bubbleButton(QStringLiteral("Nicht mehr fragen"), "tol_hint_mute", this);
  dismiss_ = bubbleButton(QStringLiteral("Schließen"), "tol_hint_dismiss", this);
  row->addWidget(mute_);
  row->addWidget(dismiss_);
  column->addLayout(row);
  connect(action_, &QPushButton::clicked, this, [this] {
    if (actions_.accept) actions_.accept();
  });
  connect(mute_, &QPushButton::clicked, this, [this] {
    if (actions_.mute) actions_.mute();
  });
  connect(dismiss_, &QPushButton::clicked, this, [this] {
    if (actions_.dismiss) actions_.dismiss();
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

int TolHintBubbleView::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void TolHintBubbleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.fillPath(path, ui::themeOf(this).colors.primary);
}

void TolHintBubbleView::mouseReleaseEvent(QMouseEvent* event) {
  // The buttons take their own clicks; a tap on the card itself acts.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.accept)
    actions_.accept();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace tolvane::help
