/*
 * Shows tappable rows in a column with thin dividers and moves some of them to the end. A mouse
 * release on a row goes through tap() to its callback. The group derives a flag per row, turns the
 * flags into an index order and adopts the widgets in that order, which the dividers follow too.
 */
#include "ui/components/ActionRows.h"

#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::ui {

ActionRow::ActionRow(ActionRowParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 12, 0, 12);
  row->setSpacing(12);
  if (params_.icon) row->addWidget(new AppIcon(*params_.icon, 24, params_.color, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(new BodyText(params_.title, {}, this));
  if (!params_.subtitle.isEmpty()) texts->addWidget(new SmallText(params_.subtitle, {}, this));
  row->addLayout(texts, 1);
  if (params_.onTap) setCursor(Qt::PointingHandCursor);
}

void ActionRow::tap() {
  if (params_.onTap) params_.onTap();
}

void ActionRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

// An explicit placeLast wins, even false on a green row. Otherwise the colour decides, and as
// rgb() ignores alpha, a translucent success green counts too.
bool actionRowPlacedLast(const QColor& color, std::optional<bool> placeLast) {
  if (placeLast) return *placeLast;
  return color.rgb() == kSuccessGreen.rgb();
}

// Two passes keep the given order within both halves: false, true, false yields 0, 2, 1.
QList<int> actionRowOrder(const QList<bool>& placedLast) {
  QList<int> order;
  for (int i = 0; i < placedLast.size(); ++i) {
    if (!placedLast[i]) order.append(i);
  }
  for (int i = 0; i < placedLast.size(); ++i) {
    if (placedLast[i]) order.append(i);
  }
  return order;
}

ActionRowGroup::ActionRowGroup(QList<QWidget*> rows, bool onPrimarySurface, QWidget* parent)
    : QWidget(parent), onPrimarySurface_(onPrimarySurface) {
  QList<bool> last;
  for (QWidget* w : rows) {
    // A widget of another type gives null here and so stays among the first rows.
    const auto* action = qobject_cast<ActionRow*>(w);
    last.append(action && actionRowPlacedLast(action->params().color, action->params().placeLast));
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 4);
  column->setSpacing(0);
  for (int i : actionRowOrder(last)) {
    rows[i]->setParent(this);
    column->addWidget(rows[i]);
    shown_.append(rows[i]);
  }
}

QColor ActionRowGroup::dividerColor() const {
  return onPrimarySurface_ ? withOpacity(onPrimaryColor(this), 0.15) : withOpacity(onPrimaryContainerOf(this), 0.11);
}

void ActionRowGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Starting at 1 leaves the first row without a line: three rows get two.
  for (int i = 1; i < shown_.size(); ++i) {
    const QRect r = shown_[i]->geometry();
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), dividerColor());
  }
}

}  // namespace tolvane::ui
