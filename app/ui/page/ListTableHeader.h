#pragma once
// The heading line of the list tables: sortable column headings laid out by
// the same width rules as ListTableRow (fixed widths, weights, minimum
// widths, columns left out below a window width), a select-all checkbox
// column, an empty heading over a column of row buttons, and a count pill
// after a label. Sorting stays with the screen: the header keeps the sort
// state (its own, or the one the screen hands in) and reports a click. UI
// thread only.

#include "ui/page/PageRules.h"
#include "ui/theme/Icons.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct ListTableColumn {
  QString label;
  double flex = 1;
  std::optional<double> fixedWidth;
  double minWidth = 0;
  double minScreenWidth = 0;  // left out while the window is narrower
  bool iconColumn = false;      // an empty 40-wide heading over row buttons
  bool checkboxColumn = false;  // a 40-wide select-all checkbox
  std::optional<bool> checkboxValue;  // none: undecided (tristate only)
  std::function<void(std::optional<bool>)> onCheckboxChanged;
  bool checkboxTristate = false;
  std::optional<QColor> checkboxColor, checkColor;
  bool sortable = false;
  std::function<void(bool ascending)> onSort;  // told after each click
  bool defaultAscending = false;  // the direction when the column becomes the sort column
  std::optional<int> count;       // shown in a pill when 1 or more
  std::optional<QString> countTooltip;
  int maxLines = 1;
};

// A checkbox heading or an icon heading is 40 wide; else the column's fixed
// width, or a share by flex with its minimum.
ColumnWidthSpec columnWidthSpec(const ListTableColumn& column);

// The header's own sort memory: no column and descending at first.
struct ListTableSortState {
  std::optional<int> column;
  bool ascending = false;
  // A click on a sortable column: the same column flips the direction,
  // another starts at defaultAscending. Answers (and remembers) the new one.
  bool tap(int column, bool defaultAscending = false);
  bool operator==(const ListTableSortState&) const = default;
};

struct ListTableHeaderParams {
  bool plainStyle = false;  // near-black labels and arrows
  std::optional<QColor> labelColor;
  std::optional<QColor> dividerColor;
  bool dense = false;
  // A tinted panel 58 high behind the headings (the primary colour darkened
  // 10 %, nearly opaque); drawn fully transparent with plainStyle or
  // transparentPanel, so the header keeps its height either way.
  bool frosted = false;
  bool transparentPanel = false;
  double horizontalPadding = 16;  // the rows' outer and inner padding together
  // The sorted column when the screen controls it (with sortAscending).
  std::optional<int> sortColumn;
  bool sortAscending = false;
};

class ListTableHeaderCell;
class FrostedPanel;
struct FrostedPanelParams;

// The panel behind a frosted header's headings.
FrostedPanelParams listTableHeaderPanel(const ListTableHeaderParams& params);
inline constexpr int kListTableHeaderPanelHeight = 58;

class ListTableHeader : public QWidget {
  Q_OBJECT
 public:
  explicit ListTableHeader(QList<ListTableColumn> columns, QWidget* parent = nullptr);
  ListTableHeader(QList<ListTableColumn> columns, ListTableHeaderParams params, QWidget* parent = nullptr);
  const QList<ListTableColumn>& columns() const { return columns_; }
  const ListTableSortState& sortMemory() const { return memory_; }
  // The sort column and direction shown now: the screen's, else the memory's.
  ListTableSortState currentSort() const;
  // A click on the column's heading: sortable columns hand the direction over.
  void tapColumn(int index);
  // The columns shown now (indexes into columns()) and their widgets.
  QList<int> visibleColumns() const { return visible_; }
  QWidget* columnWidget(int index) const;
  // The tinted panel behind the headings; none unless frosted.
  FrostedPanel* panel() const { return panel_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void arrange();
  void refreshCells();
  int topGap() const;
  int bottomGap() const;
  QList<ListTableColumn> columns_;
  ListTableHeaderParams params_;
  QList<QWidget*> cells_;
  FrostedPanel* panel_ = nullptr;
  QList<int> visible_;
  ListTableSortState memory_;
};

}  // namespace tolvane::ui
