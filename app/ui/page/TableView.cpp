#include "ui/page/TableView.h"

#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {
constexpr int kRowsMadeAtOnce = 40;
}  // namespace

TableView::TableView(TableViewParams params, QWidget* parent)
    : QWidget(parent),
      columns_(std::move(params.columns)),
      rows_(std::move(params.rows)),
      makeRow_(std::move(params.makeRow)),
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
  if (makeRow_ && rows_.isEmpty()) {
    rows_.resize(std::max(0, params.rowCount));
    made_.assign(size_t(rows_.size()), 0);
    // The first screen's rows at once, as a short list has them all.
    for (int r = 0; r < std::min(int(rows_.size()), kRowsMadeAtOnce); ++r) makeRow(r);
  } else {
    makeRow_ = nullptr;
    made_.assign(size_t(rows_.size()), 1);
    // Hidden until placed: a long list shows only the rows near the view.
    for (QList<QWidget*>& row : rows_) {
      while (row.size() < columns_.size()) row.append(nullptr);
      for (QWidget* w : row)
        if (w) {
          w->setParent(this);
          w->hide();
        }
    }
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
  if (row < 0 || row >= rows_.size()) return nullptr;
  if (!made_[size_t(row)]) makeRow(row);
  if (column < 0 || column >= rows_[row].size()) return nullptr;
  return rows_[row][column];
}

void TableView::makeRow(int row) const {
  QList<QWidget*> cells = makeRow_ ? makeRow_(row) : QList<QWidget*>();
  while (cells.size() < columns_.size()) cells.append(nullptr);
  auto* self = const_cast<TableView*>(this);
  for (QWidget* w : cells)
    if (w) {
      w->setParent(self);
      w->hide();
    }
  rows_[row] = std::move(cells);
  made_[size_t(row)] = 1;
  // Measured where it is needed; the other widths' heights of it are guesses.
  for (Measure& m : measures_)
    if (size_t(row) < m.rows.size()) m.rows[size_t(row)] = -1;
  topsWidth_ = -1;
}

QList<TableView::Span> TableView::spansAt(int width) const {
  QList<Span> spans(columns_.size());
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
  double x = 0;
  for (int c : shown) {
    const double w = columns_[c].width ? *columns_[c].width : (shares > 0 ? free * columns_[c].flex / shares : 0);
    spans[c] = {int(std::lround(x)), int(std::lround(x + w)) - int(std::lround(x)), true};
    x += w;
  }
  return spans;
}

namespace {

// A cell's own size: its hint, else its minimum, else the column's width and 40 high.
QSize ownSize(QWidget* widget, int columnWidth) {
  QSize s = widget->sizeHint();
  if (!s.isValid()) s = widget->minimumSize();
  if (s.width() <= 0) s.setWidth(std::min(columnWidth, widget->maximumWidth()));
  if (s.height() <= 0) s.setHeight(40);
  return s;
}

}  // namespace

int TableView::rowHeight(const QList<QWidget*>& cells, const QList<Span>& spans) const {
  int h = 0;
  for (int c = 0; c < spans.size(); ++c) {
    if (!spans[c].shown) continue;
    QWidget* w = c < cells.size() ? cells[c] : nullptr;
    if (!w) continue;
    const bool fixedColumn = columns_[c].width.has_value();
    const int inner = std::max(0, spans[c].width - (fixedColumn ? 0 : 2 * cellPadding_));
    h = std::max(h, w->hasHeightForWidth() ? w->heightForWidth(inner) : ownSize(w, spans[c].width).height());
  }
  return h + 2 * rowPadding_;
}

TableView::Measure TableView::measureAt(int width) const {
  if (makeRow_ && !rows_.isEmpty() && std::find(made_.begin(), made_.end(), 1) == made_.end()) makeRow(0);
  Measure m;
  m.width = width;
  const QList<Span> spans = spansAt(width);
  if (showHeader_ && std::any_of(headers_.begin(), headers_.end(), [](QWidget* w) { return w != nullptr; }))
    m.header = rowHeight(headers_, spans);
  m.rows.assign(size_t(rows_.size()), -1);
  qint64 sum = 0;
  int count = 0;
  for (int r = 0; r < rows_.size(); ++r) {
    if (!made_[size_t(r)]) continue;
    m.rows[size_t(r)] = rowHeight(rows_[r], spans);
    sum += m.rows[size_t(r)];
    ++count;
  }
  m.estimate = count ? int(sum / count) : 0;
  return m;
}

void TableView::dropMeasuresIfThemeChanged() const {
  const TextTheme& text = themeOf(this).text;
  if (measuredText_ && *measuredText_ == text) return;
  measuredText_ = text;
  measures_.clear();
  topsWidth_ = -1;
  ++themesSeen_;
}

TableView::Measure& TableView::measureFor(int width) const {
  dropMeasuresIfThemeChanged();
  auto it = std::find_if(measures_.begin(), measures_.end(), [width](const Measure& m) { return m.width == width; });
  if (it == measures_.end()) {
    measures_.insert(measures_.begin(), measureAt(width));
    if (measures_.size() > 3) measures_.pop_back();
    it = measures_.begin();
  }
  // Rows made since (or re-measured): their heights at this width.
  const QList<Span> spans = spansAt(width);
  qint64 sum = 0;
  int count = 0;
  bool filled = false;
  for (int r = 0; r < rows_.size(); ++r) {
    if (!made_[size_t(r)]) continue;
    int& h = it->rows[size_t(r)];
    if (h < 0) {
      h = rowHeight(rows_[r], spans);
      filled = true;
    }
    sum += h;
    ++count;
  }
  if (filled) {
    it->estimate = count ? int(sum / count) : 0;
    if (width == topsWidth_) topsWidth_ = -1;
  }
  return *it;
}

void TableView::forgetOtherWidths(int width) const {
  measures_.erase(std::remove_if(measures_.begin(), measures_.end(), [width](const Measure& m) { return m.width != width; }),
                  measures_.end());
}

int TableView::heightOfRow(const Measure& m, int row) const {
  const int h = m.rows[size_t(row)];
  return h >= 0 ? h : m.estimate;
}

int TableView::totalOf(const Measure& m) const {
  int y = m.header > 0 ? m.header + 1 : 0;
  for (int r = 0; r < rows_.size(); ++r) y += heightOfRow(m, r) + (r > 0 ? 1 : 0);
  return y;
}

void TableView::recountTops() const {
  const Measure& m = measureFor(width());
  if (topsWidth_ == width() && tops_.size() == size_t(rows_.size()) + 1) return;
  tops_.resize(size_t(rows_.size()) + 1);
  int y = m.header > 0 ? m.header + 1 : 0;
  for (int r = 0; r < rows_.size(); ++r) {
    tops_[size_t(r)] = y;
    y += heightOfRow(m, r) + 1;
  }
  tops_[size_t(rows_.size())] = y;
  topsWidth_ = width();
}

void TableView::place(QWidget* widget, int column, int y, int height, bool fullWidth, const QList<Span>& spans) {
  if (!widget) return;
  const Span span = column < spans.size() ? spans[column] : Span{};
  if (widget->isHidden() == span.shown) widget->setVisible(span.shown);
  if (!span.shown) return;
  const bool fixedColumn = columns_[column].width.has_value();
  const int pad = fixedColumn ? 0 : cellPadding_;
  const int innerWidth = std::max(0, span.width - 2 * pad);
  const bool natural = fixedColumn && !fullWidth;
  const int wWidth = natural ? std::min(span.width, ownSize(widget, span.width).width()) : innerWidth;
  const int h = widget->hasHeightForWidth() ? widget->heightForWidth(wWidth) : ownSize(widget, span.width).height();
  const int wx = natural ? span.x + (span.width - wWidth) / 2 : span.x + pad;
  const QRect target(wx, y + (height - h) / 2, wWidth, h);
  if (widget->geometry() != target) widget->setGeometry(target);
}

void TableView::setRowShown(int row, bool shown) {
  if (row < 0 || row >= rows_.size()) return;
  for (QWidget* w : rows_[row])
    if (w && !shown && !w->isHidden()) w->hide();
}

QRect TableView::visibleBand() const {
  // The part of the table its ancestors leave in view, in its own
  // coordinates; half a screen more above and below is placed ahead of a
  // scroll.
  QRect r = rect();
  QPoint offset;
  const QWidget* w = this;
  while (!w->isWindow() && w->parentWidget()) {
    offset += w->pos();
    w = w->parentWidget();
    r &= w->rect().translated(-offset);
  }
  if (r.isEmpty()) return {};
  const int margin = std::max(r.height() / 2, 200);
  return r.adjusted(0, -margin, 0, margin);
}

void TableView::arrange() {
  if (arranging_) return;
  arranging_ = true;
  const int w = width();
  const int heightBefore = totalOf(measureFor(w));
  const QList<Span> spans = spansAt(w);
  int first = 0, end = 0;
  const QRect band = visibleBand();
  // Rows made on the way may turn out higher or lower than the estimate:
  // the band is looked up again until no new row is made in it.
  for (int pass = 0; pass < 8; ++pass) {
    recountTops();
    const Measure& m = measureFor(w);
    const int n = int(rows_.size());
    if (band.isEmpty()) {
      first = end = 0;
      break;
    }
    // The first row whose bottom reaches the band, the first that starts below it.
    first = int(std::upper_bound(tops_.begin() + 1, tops_.end(), band.top()) - (tops_.begin() + 1));
    end = int(std::lower_bound(tops_.begin(), tops_.begin() + n, band.bottom() + 1) - tops_.begin());
    first = std::clamp(first, 0, n);
    end = std::clamp(end, first, n);
    bool madeAny = false;
    for (int r = first; r < end; ++r)
      if (!made_[size_t(r)]) {
        makeRow(r);
        madeAny = true;
      }
    (void)m;
    if (!madeAny) break;
    forgetOtherWidths(w);
  }
  const Measure& m = measureFor(w);
  recountTops();
  if (m.header > 0)
    for (int c = 0; c < headers_.size(); ++c) place(headers_[c], c, 0, m.header, true, spans);
  for (int r = placedFirst_; r < placedEnd_; ++r)
    if (r < first || r >= end) setRowShown(r, false);
  for (int r = first; r < end; ++r)
    for (int c = 0; c < rows_[r].size(); ++c) place(rows_[r][c], c, tops_[size_t(r)], heightOfRow(m, r), false, spans);
  placedFirst_ = first;
  placedEnd_ = end;
  arranging_ = false;
  // Rows made or measured anew changed the table's height: its layout asks again.
  if (totalOf(m) != heightBefore) updateGeometry();
  // The cells repaint where they were moved, shown or hidden; the table
  // itself paints its dividers, which move with the rows' tops. A cell
  // shown asks its table to arrange again, and that arrangement, changing
  // nothing, painted the whole table a second time.
  if (w != arrangedWidth_ || m.header != arrangedHeader_ || themesSeen_ != arrangedTheme_ ||
      tops_ != arrangedTops_) {
    arrangedWidth_ = w;
    arrangedHeader_ = m.header;
    arrangedTheme_ = themesSeen_;
    arrangedTops_ = tops_;
    update();
  }
}

int TableView::heightForWidth(int width) const { return totalOf(measureFor(width)); }

QSize TableView::sizeHint() const {
  // A table not yet placed has a new widget's width, which no layout gives
  // it: its hint is its height at the hint's own width.
  const bool placed = testAttribute(Qt::WA_Resized) && width() > 0;
  return QSize(600, heightForWidth(placed ? width() : 600));
}
QSize TableView::minimumSizeHint() const { return QSize(200, 0); }

bool TableView::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest && !arranging_) {
    // A placed cell's size may have changed: its row is measured again.
    Measure& m = measureFor(width());
    const QList<Span> spans = spansAt(width());
    bool changed = false;
    for (int r = placedFirst_; r < placedEnd_ && r < rows_.size(); ++r) {
      if (!made_[size_t(r)]) continue;
      const int h = rowHeight(rows_[r], spans);
      if (h != m.rows[size_t(r)]) {
        m.rows[size_t(r)] = h;
        changed = true;
      }
    }
    if (changed) {
      forgetOtherWidths(width());
      topsWidth_ = -1;
      updateGeometry();
    }
    arrange();
  } else if (e->type() == QEvent::ParentChange) {
    watchAncestors();
  }
  return QWidget::event(e);
}

void TableView::watchAncestors() {
  for (const QPointer<QWidget>& w : watched_)
    if (w) w->removeEventFilter(this);
  watched_.clear();
  for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
  }
}

bool TableView::eventFilter(QObject* watched, QEvent* event) {
  // An ancestor moved or resized (a scroll, a viewport that grew): other rows
  // may be in view. A hidden table is arranged when it is shown.
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched != this && isVisible()) arrange();
  return QWidget::eventFilter(watched, event);
}

void TableView::resizeEvent(QResizeEvent*) { arrange(); }

void TableView::showEvent(QShowEvent*) {
  watchAncestors();
  arrange();
}

void TableView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  QColor line = onPrimaryColor(this);
  line.setAlpha(36);
  const Measure& m = measureFor(width());
  recountTops();
  if (m.header > 0) p.fillRect(QRect(0, m.header, width(), 1), line);
  // The dividers above the rows in the painted part.
  const QRect area = e->rect();
  const int n = int(rows_.size());
  const int from = int(std::lower_bound(tops_.begin(), tops_.begin() + n, area.top()) - tops_.begin());
  for (int r = std::max(1, from); r < n && tops_[size_t(r)] - 1 <= area.bottom(); ++r)
    p.fillRect(QRect(0, tops_[size_t(r)] - 1, width(), 1), line);
}

}  // namespace tolvane::ui
