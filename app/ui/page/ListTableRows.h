#pragma once
// The rows of a list table in a column the screen owns. A new set replaces
// the old one: the old rows leave the layout at once and are deleted later,
// since the tap of one of them may be what asked for the new set. Between
// two rows stands an optional line, and a list without rows can show one
// line in their place. Also the two parts the scrolling tables and the
// carded tables build around such a column. UI thread only.

#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/theme/Icons.h"

#include <QList>
#include <QString>

#include <functional>

class QFrame;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tolvane::ui {

class AppCard;

class ListTableRows {
 public:
  // `column` receives the rows from its top, before whatever it holds below
  // them (a closing stretch, for example). `divider` makes the line between
  // two rows; unset: none.
  explicit ListTableRows(QVBoxLayout* column, std::function<QWidget*()> divider = {});
  // For a screen that builds its column after its members: set it before the first add.
  ListTableRows() = default;
  void setColumn(QVBoxLayout* column, std::function<QWidget*()> divider = {});

  // Hides the rows, lines and empty line now and deletes them later.
  void clear();
  // Below the rows added since the last clear, with its object name.
  ListTableRow* add(ListTableRowParams params, const QString& objectName);
  // The message of an empty list: the icon at 32 above the centred text
  // (an IconMessage).
  QWidget* showEmptyLine(IconGlyph icon, const QString& text, const QString& objectName);

  const QList<ListTableRow*>& rows() const { return rows_; }
  int dividerCount() const { return int(dividers_.size()); }
  QWidget* emptyLine() const { return empty_; }

 private:
  QWidget* owner() const;
  QVBoxLayout* column_ = nullptr;
  std::function<QWidget*()> divider_;
  QList<ListTableRow*> rows_;
  QList<QWidget*> dividers_;
  QWidget* empty_ = nullptr;
  int next_ = 0;
};

// The thin grey line between two rows on the page's surface.
QFrame* makeListTableDivider();

// A scroll area without frame or horizontal bar whose rows stand on the
// page's own surface; `rows` receives its column, which ends in a stretch.
QScrollArea* makeListTableScrollArea(QWidget* parent, QVBoxLayout*& rows);

// A card (padding 8) holding the header over a column for the rows.
struct ListTableCard {
  AppCard* card = nullptr;
  QVBoxLayout* rows = nullptr;
};
ListTableCard makeListTableCard(QList<ListTableColumn> columns, const QString& objectName);

}  // namespace tolvane::ui
