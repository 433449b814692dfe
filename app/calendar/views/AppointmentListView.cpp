/*
 * Builds a scrolling column of appointments grouped by day, and builds it anew when the parameters
 * change or the width crosses kListNarrowWidth. rebuild() groups the appointments and stacks week
 * headers and day blocks, or shows a progress bar or a text when there are no groups. A day block
 * gets its rows from the row builder and gives them a click filter that leads to onOpen. Pointers
 * from weekHeaders(), dayBlocks() and rows() hold until the next rebuild.
 */
#include "calendar/views/AppointmentListView.h"

#include "calendar/views/DayHeaderWidget.h"
#include "ui/theme/Theme.h"
#include "calendar/views/ViewText.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr int kSideMargin = 20;
constexpr int kTrailingSpace = 96;
constexpr int kRowGap = 8;

// Converts to local time before taking the date, since the day depends on the zone: 23:30 UTC is
// already the next day at UTC+1.
QDate dateOf(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

// Opens its appointment on a click that lands on the row.
class RowClick : public QObject {
 public:
  // The row is the filter's parent, so Qt deletes the filter with it and no one has to keep the
  // pointer. The row must not be null.
  RowClick(QWidget* row, std::function<void()> run) : QObject(row), run_(std::move(run)) {
    row->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      auto* w = static_cast<QWidget*>(watched);
      // Qt sends the release to the widget that took the press, even when the pointer has left it.
      // The rect test drops such a click.
      if (w->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()) && run_) run_();
    }
    // False passes the event on, so the row still handles its own mouse events.
    return false;
  }

 private:
  std::function<void()> run_;
};

}  // namespace

ListWeekHeader::ListWeekHeader(int isoWeek, QWidget* parent)
    : QWidget(parent), text_(listWeekHeaderText(isoWeek)) {
  setFixedHeight(32);
}

void ListWeekHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont font = calendarViewFont(this, 13, 600);
  p.setFont(font);
  const QColor ink = ui::onPrimaryContainerOf(this);
  p.setPen(ink);
  const double w = QFontMetricsF(font).horizontalAdvance(text_);
  p.drawText(QRectF(0, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
  // The line starts 12 pixels after the text: at width 300 with a text of 60 it starts at 72 and
  // is 228 long. The max keeps the length from going negative in a narrow widget.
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

  auto* row = new QHBoxLayout(this);
  // With a separator, the top margin of 9 is the one-pixel line that paintEvent draws plus a gap
  // of 8.
  row->setContentsMargins(0, separator ? 9 : 0, 0, 8);
  row->setSpacing(12);
  auto* left = new QWidget;
  left->setFixedWidth(narrow ? 64 : 88);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(6);
  DayHeader header;
  if (params.dayHeaderFor) header = params.dayHeaderFor(day);
  // Set after the callback, so the group's day wins over a date the callback filled in, and a
  // default header has a date too.
  header.date = day;
  auto* head = new DayHeaderWidget(std::move(header), params.now);
  head->setFixedHeight(104);
  leftColumn->addWidget(head);
  auto* facts = new QLabel(relative_ + QLatin1Char('\n') + count_);
  facts->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  facts->setToolTip(help_);
  facts->setFont(calendarViewFont(this, 12, 500));
  leftColumn->addWidget(facts);
  leftColumn->addStretch(1);
  row->addWidget(left, 0, Qt::AlignTop);

  auto* right = new QVBoxLayout;
  right->setSpacing(kRowGap);
  for (const Shared<AppointmentWithDetails>& item : group.appointments) {
    QWidget* w = params.rowBuilder ? params.rowBuilder(item) : nullptr;
    // Without a builder, or when it returns null, the appointment gets no row; the count on the
    // left comes from the group, not from rows_.
    if (!w) continue;
    // The filter keeps its own copies of the callback and the item, so it does not depend on
    // params, which is a reference.
    if (params.onOpen) new RowClick(w, [open = params.onOpen, item] { open(*item); });
    rows_.append(w);
    right->addWidget(w);
  }
  right->addStretch(1);
  row->addLayout(right, 1);
}

void ListDayBlock::paintEvent(QPaintEvent*) {
  if (!separator_) return;
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 1), ui::withOpacity(ui::onPrimaryContainerOf(this), 0.15));
}

AppointmentListView::AppointmentListView(AppointmentListParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), scroll_(new QScrollArea(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(scroll_);
  // Before layout the widget has Qt's small default width, so this first build is normally narrow;
  // resizeEvent corrects it.
  rebuild();
}

void AppointmentListView::setParams(AppointmentListParams params) {
  params_ = std::move(params);
  rebuild();
}

void AppointmentListView::resizeEvent(QResizeEvent*) {
  // Rebuilds just when the threshold is crossed: 879 is narrow and 880 is wide, while going from
  // 900 to 1000 changes nothing here.
  if ((width() < kListNarrowWidth) != builtNarrow_) rebuild();
}

void AppointmentListView::rebuild() {
  // These lists point into the old content, which is deleted at the end, so they are emptied
  // before the new widgets are added.
  weekHeaders_.clear();
  dayBlocks_.clear();
  emptyText_.clear();
  progress_ = false;
  builtNarrow_ = width() < kListNarrowWidth;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kSideMargin, 0, kSideMargin, kTrailingSpace);
  column->setSpacing(0);
  const QList<AppointmentDayGroup> groups = groupAppointmentsByDay(params_.appointments);
  if (groups.isEmpty()) {
    column->addStretch(1);
    if (!params_.loaded) {
      progress_ = true;
      auto* bar = new QProgressBar;
      // An empty range makes Qt show a busy indicator instead of a percentage.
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
  } else {
    for (int i = 0; i < groups.size(); ++i) {
      const bool opens = opensListWeek(groups, i);
      if (opens) {
        auto* header = new ListWeekHeader(groups[i].isoWeek);
        weekHeaders_.append(header);
        column->addWidget(header);
      }
      // A block right below a week header gets no separator, as the header already divides it from
      // the day above.
      auto* block = new ListDayBlock(groups[i], params_, builtNarrow_, !opens);
      dayBlocks_.append(block);
      column->addWidget(block);
    }
    column->addStretch(1);
  }
  // takeWidget() hands over the old content, so it is deleted here with its blocks and rows. On
  // the first build it returns null, which delete ignores.
  delete scroll_->takeWidget();
  scroll_->setWidget(content);
}

}  // namespace tolvane
