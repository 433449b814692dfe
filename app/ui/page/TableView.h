#pragma once
// A simple table of widgets: columns that share the width by weight, fixed
// narrow columns (actions), columns shown only from a table width, a header
// row and thin dividers between the rows. The table lays its cells out
// itself, so its height follows its width. Rows are measured once per width
// and theme, and only the rows near the visible part of the table are placed
// and shown; a long list may leave its rows to be made when they first come
// near the view. UI thread only.

#include "ui/theme/Theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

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
  // Instead of `rows`: `rowCount` rows whose cells `makeRow` makes when the
  // row first comes near the view (taken over; the first 40 at once). Until
  // it is made a row counts as high as the average of the rows made.
  int rowCount = 0;
  std::function<QList<QWidget*>(int row)> makeRow;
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
  // The row's cell; a row not yet made is made.
  QWidget* cell(int row, int column) const;
  // Whether the row's cells have been made.
  bool isRowMade(int row) const { return row >= 0 && row < int(made_.size()) && made_[size_t(row)]; }
  // The rows placed and shown: first and one past the last.
  QPair<int, int> placedRows() const { return {placedFirst_, placedEnd_}; }
  QWidget* headerCell(int column) const { return headers_.value(column); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  struct Span {
    int x = 0;
    int width = 0;
    bool shown = false;
  };
  // The heights of one width: the header's and each row's (-1: a row not
  // made), with the estimate for the rows not made.
  struct Measure {
    int width = -1;
    int header = 0;
    std::vector<int> rows;
    int estimate = 0;
  };
  QList<Span> spansAt(int width) const;
  int rowHeight(const QList<QWidget*>& cells, const QList<Span>& spans) const;
  Measure measureAt(int width) const;
  int totalOf(const Measure& m) const;
  // The measure at a width, from the kept ones or measured now.
  Measure& measureFor(int width) const;
  void forgetOtherWidths(int width) const;
  void dropMeasuresIfThemeChanged() const;
  int heightOfRow(const Measure& m, int row) const;
  void recountTops() const;
  void makeRow(int row) const;
  void place(QWidget* widget, int column, int y, int height, bool fullWidth, const QList<Span>& spans);
  void setRowShown(int row, bool shown);
  QRect visibleBand() const;
  void arrange();
  void watchAncestors();

  QList<TableColumn> columns_;
  QList<QWidget*> headers_;
  mutable QList<QList<QWidget*>> rows_;
  mutable std::vector<char> made_;
  std::function<QList<QWidget*>(int row)> makeRow_;
  int cellPadding_;
  int rowPadding_;
  bool showHeader_;
  // The heights at the last few widths asked for (the current one first
  // after each arrangement) and the theme's text styles they were measured
  // in; the tops of the rows at the current width (one past the last: the
  // table's end plus its last divider).
  mutable std::vector<Measure> measures_;
  mutable std::optional<TextTheme> measuredText_;
  mutable std::vector<int> tops_;
  mutable int topsWidth_ = -1;
  int placedFirst_ = 0;
  int placedEnd_ = 0;
  // What the table's own paint (its dividers) was last arranged for: an
  // arrangement that leaves them in place does not paint the table again.
  std::vector<int> arrangedTops_;
  int arrangedWidth_ = -1;
  int arrangedHeader_ = -1;
  mutable int themesSeen_ = 0;  // one more at each new theme (its divider colour)
  int arrangedTheme_ = -1;
  QList<QPointer<QWidget>> watched_;
  bool arranging_ = false;
};

}  // namespace tolvane::ui
