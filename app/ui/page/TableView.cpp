#include "ui/page/TableView.h"

#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

TableView::TableView(TableViewParams params, QWidget* parent)
    : QWidget(parent),
      columns_(std::move(params.columns)),
      rows_(std::move(params.rows)),
      cellPadding_(params.cellPadding),
      rowPadding_(params.rowPadding),
      showHeader_(params.showHeader) {
  for (TableColumn& c : columns_) {
    QWidget* header = c.headerWidget;
    if (!header && showHeader_ && !c.header.isEmpty()) {
      TextOptions options;
      if (c.width) options.align = Qt::AlignHCenter;
      header = new SmallTitleText(c.header, options);
    }
    c.headerWidget = nullptr;
    if (header) header->setParent(this);
    headers_.append(header);
  }
  for (QList<QWidget*>& row : rows_) {
    while (row.size() < columns_.size()) row.append(nullptr);
    for (QWidget* w : row)
      if (w) w->setParent(this);
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QList<int> TableView::visibleColumns(const QList<TableColumn>& columns, int tableWidth) {
  QList<int> out;
  for (int i = 0; i < columns.size(); ++i)
    if (tableWidth >= columns[i].minTableWidth) out.append(i);
  return out;
}

QWidget* TableView::cell(int row, int column) const {
  if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_[row].size()) return nullptr;
  return rows_[row][column];
}

int TableView::arrange(int width, bool apply) const {
  const QList<int> shown = visibleColumns(columns_, width);
  // Fixed columns first, the rest by share.
  double fixed = 0, shares = 0;
  for (int c : shown) {
    if (columns_[c].width)
      fixed += *columns_[c].width;
    else
      shares += columns_[c].flex;
  }
  const double free = std::max(0.0, width - fixed);
  QHash<int, QPair<int, int>> spans;  // column -> x, width
  double x = 0;
  for (int c : shown) {
    const double w = columns_[c].width ? *columns_[c].width : (shares > 0 ? free * columns_[c].flex / shares : 0);
    spans.insert(c, {int(std::lround(x)), int(std::lround(x + w)) - int(std::lround(x))});
    x += w;
  }
  // A cell's own size: its hint, else its minimum, else the column's width and 40 high.
  const auto ownSize = [](QWidget* widget, int columnWidth) {
    QSize s = widget->sizeHint();
    if (!s.isValid()) s = widget->minimumSize();
    if (s.width() <= 0) s.setWidth(std::min(columnWidth, widget->maximumWidth()));
    if (s.height() <= 0) s.setHeight(40);
    return s;
  };
  const auto place = [&](QWidget* widget, int column, int y, int height, bool fullWidth) {
    if (!widget) return;
    const bool visible = spans.contains(column);
    if (apply) widget->setVisible(visible);
    if (!visible || !apply) return;
    const auto [cx, cw] = spans.value(column);
    const bool fixedColumn = columns_[column].width.has_value();
    const int pad = fixedColumn ? 0 : cellPadding_;
    const int innerWidth = std::max(0, cw - 2 * pad);
    const bool natural = fixedColumn && !fullWidth;
    const int wWidth = natural ? std::min(cw, ownSize(widget, cw).width()) : innerWidth;
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(wWidth) : ownSize(widget, cw).height();
    const int wx = natural ? cx + (cw - wWidth) / 2 : cx + pad;
    widget->setGeometry(wx, y + (height - h) / 2, wWidth, h);
  };
  const auto rowHeight = [&](const QList<QWidget*>& cells) {
    int h = 0;
    for (int c : shown) {
      QWidget* w = c < cells.size() ? cells[c] : nullptr;
      if (!w) continue;
      const auto [cx, cw] = spans.value(c);
      const bool fixedColumn = columns_[c].width.has_value();
      const int inner = std::max(0, cw - (fixedColumn ? 0 : 2 * cellPadding_));
      h = std::max(h, w->hasHeightForWidth() ? w->heightForWidth(inner) : ownSize(w, cw).height());
    }
    return h + 2 * rowPadding_;
  };
  int y = 0;
  if (apply) dividerYs_.clear();
  if (showHeader_ && std::any_of(headers_.begin(), headers_.end(), [](QWidget* w) { return w != nullptr; })) {
    const int h = rowHeight(headers_);
    for (int c = 0; c < headers_.size(); ++c) place(headers_[c], c, y, h, true);
    y += h;
    if (apply) dividerYs_.append(y);
    y += 1;
  }
  for (int r = 0; r < rows_.size(); ++r) {
    if (r > 0) {
      if (apply) dividerYs_.append(y);
      y += 1;
    }
    const int h = rowHeight(rows_[r]);
    for (int c = 0; c < rows_[r].size(); ++c) place(rows_[r][c], c, y, h, false);
    y += h;
  }
  return y;
}

int TableView::heightForWidth(int width) const { return arrange(width, false); }

QSize TableView::sizeHint() const { return QSize(600, heightForWidth(width() > 0 ? width() : 600)); }
QSize TableView::minimumSizeHint() const { return QSize(200, 0); }

void TableView::resizeEvent(QResizeEvent*) {
  arrange(width(), true);
  update();
}

void TableView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor line = onPrimaryColor(this);
  line.setAlpha(36);
  for (int y : dividerYs_) p.fillRect(QRect(0, y, width(), 1), line);
}

}  // namespace tolvane::ui
