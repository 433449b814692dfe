/*
 * Lays out a proposed change as three groups, caption, values and buttons, in an outer box whose
 * direction depends on the width. The constructor lets oldValueMissing() decide how the old value
 * looks and starts in one row; a resize then calls arrange() only when the threshold is crossed.
 * The buttons look up their callbacks in params_ when pressed, so an unset one makes the press do
 * nothing.
 */
#include "ui/cards/ValueChangeTile.h"

#include "ui/buttons/Buttons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace tolvane::ui {

namespace {

QLabel* pillLabel(const QString& text, const QString& tooltip, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setToolTip(tooltip);
  l->setContentsMargins(10, 3, 10, 3);
  l->setStyleSheet(QStringLiteral("QLabel { border-radius: 11px; background: rgba(255,255,255,40); }"));
  return l;
}

}  // namespace

// Trimming comes first, so blanks alone or a dash with spaces around it count as missing. Only the
// en dash is meant: a plain hyphen is shown as a value.
bool ValueChangeTile::oldValueMissing(const QString& value) {
  const QString t = value.trimmed();
  return t.isEmpty() || t == QStringLiteral("–");
}

ValueChangeTile::ValueChangeTile(ValueChangeTileParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_TranslucentBackground);
  outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  outer_->setContentsMargins(12, 10, 8, 10);
  outer_->setSpacing(8);

  auto* icon = new QLabel(iconText(params_.icon), this);
  icon->setFont(iconFont(params_.icon.style, 20));
  auto* label = new QLabel(params_.label, this);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);

  if (oldValueMissing(params_.oldValue)) {
    old_ = new QLabel(QStringLiteral("nicht hinterlegt"), this);
    QFont italic = old_->font();
    italic.setItalic(true);
    old_->setFont(italic);
  } else {
    old_ = pillLabel(params_.oldValue, QStringLiteral("Bisheriger Wert in den Stammdaten"), this);
  }
  auto* arrow = new QLabel(iconText(icons::arrowForward), this);
  arrow->setFont(iconFont(icons::arrowForward.style, 16));
  new_ = pillLabel(params_.newValue, params_.newValueTooltip, this);
  QFont strong = new_->font();
  strong.setBold(true);
  new_->setFont(strong);

  IconButtonParams acceptParams;
  acceptParams.icon = icons::check;
  acceptParams.onPressed = [this] {
    if (params_.onAccept) params_.onAccept();
  };
  acceptParams.tooltip = QStringLiteral("Übernehmen");
  acceptParams.size = 32;
  acceptParams.iconSize = 18;
  accept_ = new IconActionButton(acceptParams, this);
  // Copied for the two sizes. Icon, action and tooltip must all be replaced below, or the decline
  // button would keep those of accepting.
  IconButtonParams declineParams = acceptParams;
  declineParams.icon = icons::close;
  declineParams.onPressed = [this] {
    if (params_.onDecline) params_.onDecline();
  };
  declineParams.tooltip = QStringLiteral("Ablehnen");
  decline_ = new IconActionButton(declineParams, this);

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(icon);
  head->addWidget(label);
  auto* values = new QHBoxLayout;
  values->setSpacing(6);
  values->addWidget(old_);
  values->addWidget(arrow);
  values->addWidget(new_);
  values->addStretch(1);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(2);
  actions->addWidget(accept_);
  actions->addWidget(decline_);
  outer_->addLayout(head);
  // The values alone stretch, which keeps the buttons at the right edge in one row.
  outer_->addLayout(values, 1);
  outer_->addLayout(actions);
  arrange(true);
}

void ValueChangeTile::arrange(bool oneRow) {
  oneRow_ = oneRow;
  outer_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void ValueChangeTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tile's own width decides, not the window's: 520 gives one row, 519 stacks the three
  // groups.
  const bool oneRow = event->size().width() >= kOneRowFrom;
  if (oneRow != oneRow_) arrange(oneRow);
}

void ValueChangeTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = onPrimaryColor(this);
  fill.setAlphaF(0.07);
  QPainterPath path;
  // The half-pixel inset keeps the smoothed edge inside the widget.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.fillPath(path, fill);
}

}  // namespace tolvane::ui
