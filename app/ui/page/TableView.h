#pragma once
// A simple table of widgets: columns that share the width by weight, fixed
// narrow columns (actions), columns shown only from a table width, a header
// row and thin dividers between the rows. The table lays its cells out
// itself, so its height follows its width. UI thread only.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct TableColumn {
  QString header;
  double flex = 1;                // width share, unless `width` is set
  std::optional<int> width;       // a fixed width
  int minTableWidth = 0;          // hidden while the table is narrower
  QWidget* headerWidget = nullptr;  // taken over; shown instead of the header text
};

struct TableViewParams {
  QList<TableColumn> columns;
  // One list of cells per row, one cell per column (null: empty); taken over.
  QList<QList<QWidget*>> rows;
  int cellPadding = 8;
  int rowPadding = 6;
  bool showHeader = true;
};

class TableView : public QWidget {
  Q_OBJECT
 public:
  explicit TableView(TableViewParams params, QWidget* parent = nullptr);

  // The columns shown at a table width, by index.
  static QList<int> visibleColumns(const QList<TableColumn>& columns, int tableWidth);
  QList<int> visibleColumns() const { return visibleColumns(columns_, width()); }
  int rowCount() const { return int(rows_.size()); }
  QWidget* cell(int row, int column) const;
  QWidget* headerCell(int column) const { return headers_.value(column); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  int arrange(int width, bool apply) const;
  QList<TableColumn> columns_;
  QList<QWidget*> headers_;
  QList<QList<QWidget*>> rows_;
  int cellPadding_;
  int rowPadding_;
  bool showHeader_;
  mutable QList<int> dividerYs_;
};

}  // namespace tolvane::ui
