/*
 * Fills a screen's column with rows and the lines between them, and builds the scroll area or card
 * around such a column. next_ is the layout index for the next widget; it keeps new rows above
 * whatever the column already held, such as a closing stretch. A screen sets the column, then for
 * each new set calls clear() and after it add() per row, or showEmptyLine().
 */
#include "ui/page/ListTableRows.h"

#include "ui/cards/Cards.h"
#include "ui/text/TextComponents.h"
#include "ui/text/ThemedText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::ui {

ListTableRows::ListTableRows(QVBoxLayout* column, std::function<QWidget*()> divider)
    : column_(column), divider_(std::move(divider)) {}

void ListTableRows::setColumn(QVBoxLayout* column, std::function<QWidget*()> divider) {
  column_ = column;
  divider_ = std::move(divider);
}

// Needs a column that is set and already installed on a widget, which becomes the parent of the
// rows.
QWidget* ListTableRows::owner() const { return column_->parentWidget(); }

void ListTableRows::clear() {
  const auto drop = [](QWidget* w) {
    w->hide();
    w->deleteLater();
  };
  for (ListTableRow* r : rows_) drop(r);
  for (QWidget* d : dividers_) drop(d);
  if (empty_) drop(empty_);
  rows_.clear();
  dividers_.clear();
  empty_ = nullptr;
  // The hidden widgets keep their layout items until they are deleted, so the new set goes in
  // above them.
  next_ = 0;
}

ListTableRow* ListTableRows::add(ListTableRowParams params, const QString& objectName) {
  // The line goes before each row but the first: two rows take the indexes 0 and 2 with the line
  // at 1, and next_ ends at 3.
  if (!rows_.isEmpty() && divider_) {
    QWidget* line = divider_();
    column_->insertWidget(next_++, line);
    dividers_ << line;
  }
  auto* row = new ListTableRow(std::move(params), owner());
  row->setObjectName(objectName);
  column_->insertWidget(next_++, row);
  rows_ << row;
  return row;
}

QWidget* ListTableRows::showEmptyLine(IconGlyph icon, const QString& text, const QString& objectName) {
  if (empty_) {
    empty_->hide();
    empty_->deleteLater();
  }
  auto* w = new IconMessage(icon, text, std::nullopt, owner());
  w->setObjectName(objectName);
  column_->insertWidget(next_++, w);
  empty_ = w;
  return w;
}

QFrame* makeListTableDivider() {
  auto* divider = new QFrame();
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60); background: rgba(128,128,128,60);"));
  return divider;
}

QScrollArea* makeListTableScrollArea(QWidget* parent, QVBoxLayout*& rows) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new QWidget();
  rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // Takes up the spare height, so that a few rows stay at the top at their own height.
  rows->addStretch(1);
  // setWidget() turns autoFillBackground on for the box, so it can be switched off only
  // afterwards.
  scroll->setWidget(box);
  // The rows stand on the page's surface (the scroll area fills its widget otherwise).
  box->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

ListTableCard makeListTableCard(QList<ListTableColumn> columns, const QString& objectName) {
  auto* table = new QWidget;
  auto* tl = new QVBoxLayout(table);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(0);
  // Made without header params, so the header keeps the sort state in its own memory.
  tl->addWidget(new ListTableHeader(std::move(columns)));
  auto* rowsBox = new QWidget(table);
  ListTableCard out;
  out.rows = new QVBoxLayout(rowsBox);
  out.rows->setContentsMargins(0, 0, 0, 0);
  out.rows->setSpacing(0);
  tl->addWidget(rowsBox);
  AppCardParams card;
  card.padding = QMargins(8, 8, 8, 8);
  out.card = new AppCard(card, table);
  out.card->setObjectName(objectName);
  return out;
}

}  // namespace tolvane::ui
