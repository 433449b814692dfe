/*
 * Turns an appointment list into a scrolling view whose positions are computed rather than left to
 * a layout. rebuild() groups the appointments, numbers the rows straight through all days and
 * calls measure(), which gives each day a top and a height in content coordinates. relayout() then
 * maps the scroll offset to day and row ranges by binary search and has three lazy cell sets build
 * and place them. A scroll needs relayout() alone; new parameters go through rebuild(). groups_,
 * days_ and rowItems_ index into one another, so they must be refilled together before measure()
 * runs.
 */
#include "daylist/AppointmentListView.h"

#include "core/StoredCall.h"
#include "daylist/DayHeaderWidget.h"
#include "daylist/ViewText.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane {

namespace {

constexpr int kSideMargin = 20;
constexpr int kTrailingSpace = 96;
constexpr int kRowGap = 8;
constexpr int kColumnGap = 12;
constexpr int kWeekHeaderHeight = 32;
constexpr int kSeparatorSpace = 9;
constexpr int kDayBottomSpace = 8;
// As far as a key press or a wheel step scrolls.
constexpr int kScrollStep = 20;

// Converts to local time before taking the date: 23:30 UTC counts as the next day where the clock
// is an hour ahead.
QDate dateOf(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

int dayColumnWidth(bool narrow) { return narrow ? 64 : 88; }
int separatorSpace(bool separator) { return separator ? kSeparatorSpace : 0; }

// Opens its appointment on a click that lands on the row.
class RowClick : public QObject {
 public:
  RowClick(QWidget* row, std::function<void()> run) : QObject(row), run_(std::move(run)) {
    row->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      auto* w = static_cast<QWidget*>(watched);
      // Qt sends the release to the widget that took the press even if the pointer has since left
      // it, so the position is checked against the row's rectangle.
      if (w->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()) && run_) run_();
    }
    // The event is only observed; the row still gets to handle it.
    return false;
  }

 private:
  std::function<void()> run_;
};

template <typename T>
QList<T*> inOrder(const QHash<int, QWidget*>& built) {
  // A hash has no order, so sorting the indices is what yields top to bottom. The cast is
  // unchecked: T must be the type that the set's builder creates.
  QList<int> keys = built.keys();
  std::sort(keys.begin(), keys.end());
  QList<T*> out;
  for (int k : keys) out.append(static_cast<T*>(built.value(k)));
  return out;
}

}  // namespace

ListWeekHeader::ListWeekHeader(int isoWeek, QWidget* parent)
    : QWidget(parent), text_(listWeekHeaderText(isoWeek)) {
  setFixedHeight(kWeekHeaderHeight);
}

void ListWeekHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont font = calendarViewFont(this, 13, 600);
  p.setFont(font);
  const QColor ink = ui::onPrimaryContainerOf(this);
  p.setPen(ink);
  const double w = QFontMetricsF(font).horizontalAdvance(text_);
  p.drawText(QRectF(0, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
  // The line starts 12 pixels after the text: with a width of 800 and a text of 40 it runs from 52
  // for 748 pixels. The clamp keeps the length from going negative in a narrow widget.
  p.fillRect(QRectF(w + 12, height() / 2.0, std::max(0.0, width() - w - 12), 1), ui::withOpacity(ink, 0.25));
}

ListDayBlock::ListDayBlock(const AppointmentDayGroup& group, const AppointmentListParams& params, bool narrow,
                           bool separator, QWidget* parent)
    : QWidget(parent), separator_(separator) {
  const DateTime now = params.now ? params.now() : DateTime::now();
  const DateTime day = DateTime::local(group.date.year(), group.date.month(), group.date.day());
  relative_ = relativeDayLabel(group.date, dateOf(now));
  count_ = appointmentCountText(int(group.appointments.size()));
  help_ = listDayHelpText(day, relative_, int(group.appointments.size()));

  setFixedWidth(dayColumnWidth(narrow));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  DayHeader header;
  if (params.dayHeaderFor) header = params.dayHeaderFor(day);
  // Set after the callback, so the group's own day wins over a date the callback filled in.
  header.date = day;
  auto* head = new DayHeaderWidget(std::move(header), params.now);
  head->setFixedHeight(104);
  column->addWidget(head);
  // measure() takes the height of the first day's block for all of them, so this text must keep
  // the same number of lines on each day.
  auto* facts = new QLabel(relative_ + QLatin1Char('\n') + count_);
  facts->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  facts->setToolTip(help_);
  facts->setFont(calendarViewFont(this, 12, 500));
  column->addWidget(facts);
  column->addStretch(1);
}

AppointmentListView::AppointmentListView(AppointmentListParams params, QWidget* parent)
    : QAbstractScrollArea(parent), params_(std::move(params)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Window);
  verticalScrollBar()->setSingleStep(kScrollStep);
  rebuild();
}

void AppointmentListView::setParams(AppointmentListParams params) {
  // Other rows start at the top; the same rows again (the page rendered for
  // a change that did not touch the list) stay where the reader is.
  const bool sameRows = params.appointments == params_.appointments && params.loaded == params_.loaded &&
                        params.filterActive == params_.filterActive;
  params_ = std::move(params);
  // Moving the bar scrolls at once, so a relayout() can run here while groups_ and days_ are still
  // the old ones. They hold their own appointments and do not read the list in params_.
  if (!sameRows) verticalScrollBar()->setValue(0);
  rebuild();
}

QList<ListWeekHeader*> AppointmentListView::weekHeaders() const { return inOrder<ListWeekHeader>(weeks_.built()); }
QList<ListDayBlock*> AppointmentListView::dayBlocks() const { return inOrder<ListDayBlock>(dayColumns_.built()); }
QList<QWidget*> AppointmentListView::rows() const { return inOrder<QWidget>(rowCells_.built()); }

Shared<AppointmentWithDetails> AppointmentListView::appointmentAt(const QPoint& viewportPos) const {
  // Searches built rows only. They are children of the viewport, so their geometry is already in
  // its coordinates; the gaps between rows and the day column give null.
  for (auto it = rowCells_.built().begin(); it != rowCells_.built().end(); ++it) {
    if (it.value()->geometry().contains(viewportPos)) return *rowItems_[size_t(it.key())];
  }
  return nullptr;
}

void AppointmentListView::resizeEvent(QResizeEvent*) {
  // The row builder and the day column depend on the narrow flag, so crossing 880 builds
  // everything anew: 900 to 870 does, 870 to 600 only moves the cells.
  if ((viewport()->width() < kListNarrowWidth) != narrow_) {
    rebuild();
  } else {
    relayout();
  }
}

void AppointmentListView::scrollContentsBy(int, int) {
  // The cells are placed afresh from the new offset instead of being shifted by the deltas. The
  // separator lines are painted on the viewport itself, hence the update that follows.
  relayout();
  viewport()->update();
}

void AppointmentListView::paintEvent(QPaintEvent*) {
  // The line above a day that shares its week with the day before.
  if (days_.empty()) return;
  QPainter p(viewport());
  const int offset = verticalScrollBar()->value();
  const int width = viewport()->width() - 2 * kSideMargin;
  const QColor line = ui::withOpacity(ui::onPrimaryContainerOf(this), 0.15);
  // Starts at 1 because the first day always opens a week and has no line. Tops ascend, so the
  // first one below the viewport ends the loop.
  for (size_t d = 1; d < days_.size(); ++d) {
    if (days_[d].opensWeek) continue;
    const int y = days_[d].top - offset;
    if (y >= viewport()->height()) break;
    if (y >= 0) p.fillRect(QRect(kSideMargin, y, width, 1), line);
  }
}

void AppointmentListView::rebuild() {
  weeks_.clear();
  dayColumns_.clear();
  rowCells_.clear();
  delete empty_;
  empty_ = nullptr;
  emptyText_.clear();
  progress_ = false;
  // Must be set before measure() and relayout(), which build rows and day blocks with it.
  narrow_ = viewport()->width() < kListNarrowWidth;
  groups_ = groupAppointmentsByDay(params_.appointments);
  days_.clear();
  rowItems_.clear();
  // Also taken when the list holds nothing but null entries, as grouping skips those.
  if (groups_.isEmpty()) {
    empty_ = new QWidget(viewport());
    auto* column = new QVBoxLayout(empty_);
    // The bottom margin lifts the centred content: in a viewport 600 high its middle lies at 252,
    // not 300.
    column->setContentsMargins(kSideMargin, 0, kSideMargin, kTrailingSpace);
    column->addStretch(1);
    if (!params_.loaded) {
      progress_ = true;
      auto* bar = new QProgressBar;
      // An empty range makes the bar a busy indicator without a percentage.
      bar->setRange(0, 0);
      bar->setTextVisible(false);
      bar->setMaximumWidth(200);
      column->addWidget(bar, 0, Qt::AlignCenter);
    } else {
      emptyText_ = emptyAppointmentListText(params_.filterActive);
      auto* label = new QLabel(emptyText_);
      label->setAlignment(Qt::AlignCenter);
      column->addWidget(label, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    empty_->show();
  } else {
    days_.reserve(size_t(groups_.size()));
    for (int g = 0; g < groups_.size(); ++g) {
      Day day;
      // Row indices run on across days: days of 3, 2 and 4 rows start at 0, 3 and 5.
      day.firstRow = int(rowItems_.size());
      day.rowCount = int(groups_[g].appointments.size());
      day.opensWeek = opensListWeek(groups_, g);
      // rowItems_ keeps addresses of elements inside groups_, so groups_ must not change until
      // rowItems_ is filled again. as_const keeps the loop from detaching the list.
      for (const Shared<AppointmentWithDetails>& item : std::as_const(groups_[g].appointments))
        rowItems_.push_back(&item);
      days_.push_back(day);
    }
    measure();
  }
  relayout();
}

// Rows and day columns are of one height each: one of each is built to
// learn it, polished as it will be shown.
void AppointmentListView::measure() {
  // Stays 0 when the builder returns no row, and relayout() then shows no rows. Needs at least one
  // group, since row 0 and group 0 serve as samples.
  rowHeight_ = 0;
  if (QWidget* probe = buildRow(0, viewport())) {
    probe->ensurePolished();
    rowHeight_ = probe->sizeHint().height();
    delete probe;
  }
  {
    ListDayBlock probe(groups_[0], params_, narrow_, false, viewport());
    probe.ensurePolished();
    dayColumnHeight_ = probe.sizeHint().height();
  }
  int y = 0;
  for (Day& day : days_) {
    // The week header lies above the day's top and is not part of its height.
    if (day.opensWeek) y += kWeekHeaderHeight;
    day.top = y;
    // With rows of 60, three rows take 3 * 60 + 2 * 8 = 196. Beside a day column of 160, a day
    // that does not open a week is then 9 + 196 + 8 = 213 high.
    const int rows = day.rowCount * rowHeight_ + std::max(0, day.rowCount - 1) * kRowGap;
    day.height = separatorSpace(!day.opensWeek) + std::max(dayColumnHeight_, rows) + kDayBottomSpace;
    y += day.height;
  }
  contentHeight_ = y + kTrailingSpace;
}

QWidget* AppointmentListView::buildRow(int index, QWidget* parent) {
  const Shared<AppointmentWithDetails>& item = *rowItems_[size_t(index)];
  QWidget* row = callStored(params_.rowBuilder, item, narrow_);
  if (!row) return nullptr;
  row->setParent(parent);
  // The row owns the click filter. The closure copies the callback and the item's handle, so it
  // does not depend on rowItems_ after a rebuild.
  if (params_.onOpen) new RowClick(row, [open = params_.onOpen, item] { open(*item); });
  return row;
}

int AppointmentListView::dayOfRow(int index) const {
  // Finds the first day starting after the row and steps back one: with starts 0, 3 and 5, row 4
  // belongs to day 1. Groups are never empty, so the starts strictly ascend.
  const auto it = std::upper_bound(days_.begin(), days_.end(), index,
                                   [](int i, const Day& day) { return i < day.firstRow; });
  return int(it - days_.begin()) - 1;
}

int AppointmentListView::rowTop(int index) const {
  const Day& day = days_[size_t(dayOfRow(index))];
  return day.top + separatorSpace(!day.opensWeek) + (index - day.firstRow) * (rowHeight_ + kRowGap);
}

void AppointmentListView::relayout() {
  const int viewWidth = viewport()->width();
  const int viewHeight = viewport()->height();
  if (empty_) {
    verticalScrollBar()->setRange(0, 0);
    empty_->setGeometry(0, 0, viewWidth, viewHeight);
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  // Shrinking the range can clamp the value, so the offset is read only afterwards.
  bar->setRange(0, std::max(0, contentHeight_ - viewHeight));
  bar->setPageStep(viewHeight);
  const int offset = bar->value();
  const int bottom = offset + viewHeight;
  const int left = kSideMargin;
  const int width = viewWidth - 2 * kSideMargin;
  const int columnWidth = dayColumnWidth(narrow_);

  // The days whose block reaches into sight.
  const auto firstDay = std::partition_point(days_.begin(), days_.end(),
                                             [&](const Day& d) { return d.top + d.height <= offset; });
  // A day counts as soon as its week header shows: with a top of 632 the header begins at 600, so
  // a bottom edge of 610 already includes it.
  const auto endDay = std::partition_point(firstDay, days_.end(), [&](const Day& d) {
    return d.top - (d.opensWeek ? kWeekHeaderHeight : 0) < bottom;
  });
  const int first = int(firstDay - days_.begin());
  // Inclusive, and less than first when only the trailing space is in sight.
  const int last = int(endDay - days_.begin()) - 1;
  weeks_.showRange(
      first, last, viewport(),
      [&](int g, QWidget* parent) -> QWidget* {
        return days_[size_t(g)].opensWeek ? new ListWeekHeader(groups_[g].isoWeek, parent) : nullptr;
      },
      [&](int g, QWidget* cell) {
        cell->setGeometry(left, days_[size_t(g)].top - kWeekHeaderHeight - offset, width, kWeekHeaderHeight);
      });
  dayColumns_.showRange(
      first, last, viewport(),
      [&](int g, QWidget* parent) -> QWidget* {
        return new ListDayBlock(groups_[g], params_, narrow_, !days_[size_t(g)].opensWeek, parent);
      },
      [&](int g, QWidget* cell) {
        const Day& d = days_[size_t(g)];
        cell->setGeometry(left, d.top + separatorSpace(!d.opensWeek) - offset, columnWidth, dayColumnHeight_);
      });

  // The rows in sight, found by their place in the content.
  int firstRow = 0;
  int endRow = 0;
  if (rowHeight_ > 0 && first <= last) {
    // Rows at 32, 100 and 168, each 60 high, with offset 95 and bottom 165: row 0 ends at 92 and
    // is out, row 2 starts too low, so only row 1 is built.
    const auto below = [&](int i) { return rowTop(i) + rowHeight_ <= offset; };
    const int hi = days_[size_t(last)].firstRow + days_[size_t(last)].rowCount;
    int a = days_[size_t(first)].firstRow;
    int b = hi;
    while (a < b) {
      const int mid = a + (b - a) / 2;
      if (below(mid)) a = mid + 1; else b = mid;
    }
    firstRow = a;
    a = firstRow;
    b = hi;
    while (a < b) {
      const int mid = a + (b - a) / 2;
      if (rowTop(mid) < bottom) a = mid + 1; else b = mid;
    }
    endRow = a;
  }
  const int rowLeft = left + columnWidth + kColumnGap;
  // A viewport of 1000 leaves 960 between the margins and 860 for the row, after 88 for the column
  // and 12 for the gap.
  const int rowWidth = std::max(0, width - columnWidth - kColumnGap);
  rowCells_.showRange(
      firstRow, endRow - 1, viewport(), [this](int i, QWidget* parent) { return buildRow(i, parent); },
      [&](int i, QWidget* cell) { cell->setGeometry(rowLeft, rowTop(i) - offset, rowWidth, rowHeight_); });
}

}  // namespace tolvane
