#pragma once
// The header row of the data tables: one label per column, laid out by the
// same width rules as ListTableRow (fixed widths, weights, columns hidden
// below a window width), and sorting by a tap on a sortable column. The
// header keeps its own last sorted column and direction: the same column
// again flips the direction, another column starts descending. UI thread
// only.

#include "ui/theme/Icons.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvane::ui {

struct ListTableColumn {
  QString label;
  double flex = 1;
  std::optional<double> width;
  double minWindowWidth = 0;
  bool sortable = false;
  // Receives the new ascending flag.
  std::function<void(bool ascending)> onSort;
};

// The header's sort memory: no column and descending at first.
struct ListTableSortState {
  std::optional<int> column;
  bool ascending = false;
  // The direction a tap on `column` hands over (and remembers).
  bool tap(int column);
};

class ListTableHeader : public QWidget {
  Q_OBJECT
 public:
  explicit ListTableHeader(QList<ListTableColumn> columns, QWidget* parent = nullptr);
  const QList<ListTableColumn>& columns() const { return columns_; }
  const ListTableSortState& sortMemory() const { return memory_; }
  // A tap on the column's label: sortable columns hand the direction over.
  void tapColumn(int index);
  // The columns shown now and their label widgets.
  QList<int> visibleColumns() const { return visible_; }
  QWidget* columnWidget(int index) const;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void arrange();
  void refreshLabels();
  QList<ListTableColumn> columns_;
  QList<QLabel*> labels_;
  QList<int> visible_;
  ListTableSortState memory_;
};

}  // namespace tolvane::ui
