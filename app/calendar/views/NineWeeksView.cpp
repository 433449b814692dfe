/*
 * Lays week columns side by side and keeps their vertical scrolling together. Construction and
 * later input changes take the same path: the calendar's inputs are cut to one schedule in compact
 * form, then copied per column and narrowed to that column's week. The sync object holds one
 * shared offset; a hook pass connects to controllers that have positions, and a column that
 * scrolls writes the offset and pushes it to the others. Hook passes are queued on the event loop
 * by construction, showing and horizontal scrolling, and do their work only while the view is
 * visible.
 */
#include "calendar/views/NineWeeksView.h"

#include "calendar/views/DayCanvasParts.h"

#include "calendarevents/CalendarFormats.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane {

using daycanvas::localMidnight;

namespace {

// Used by both the label and its help text, so the two name the same last day.
QDate lastShownDay(const QDate& monday, bool weekendShown) { return monday.addDays(weekendShown ? 6 : 4); }

// Reads the first attached scroll bar; with none attached the extent is 0, so a clamp against it
// yields 0.
double maxExtentOf(const ui::SharedScrollController& c) {
  const QList<QScrollBar*> bars = c.positions();
  return bars.isEmpty() ? 0.0 : double(bars.first()->maximum());
}

double offsetOf(const ui::SharedScrollController& c) { return c.offset(); }

}  // namespace

// dayOfWeek runs from 1 (Monday) to 7 (Sunday): a Monday moves by 0, a Wednesday by -2, a Sunday
// by -6.
QDate nineWeeksFirstMonday(const QDate& date) { return date.addDays(1 - date.dayOfWeek()); }

QDate nineWeeksColumnMonday(const QDate& firstMonday, int column) { return firstMonday.addDays(7 * column); }

QString nineWeeksLabel(const QDate& monday, bool weekendShown) {
  const QDate end = lastShownDay(monday, weekendShown);
  return QStringLiteral("%1.%2. – %3.%4.").arg(monday.day()).arg(monday.month()).arg(end.day()).arg(end.month());
}

QString nineWeeksLabelHelp(const QDate& monday, bool weekendShown) {
  return QStringLiteral("Woche vom ") + formatWeekdayDate(localMidnight(monday)) + QStringLiteral(" bis ") +
         formatWeekdayDate(localMidnight(lastShownDay(monday, weekendShown))) +
         QStringLiteral(". Die Ansicht „9 Wochen“ stellt mehrere Wochen eines Therapeuten nebeneinander — gut, um "
                        "Serien über längere Zeit zu planen.");
}

// ---------------------------------------------------------------- sync

NineWeeksScrollSync::NineWeeksScrollSync(QObject* parent) : QObject(parent) {}

// Only records the pointer; the signal is connected by the next hookPass. An index out of range is
// ignored.
void NineWeeksScrollSync::setColumn(int index, ui::SharedScrollController* controller) {
  if (index < 0 || index >= kNineWeeksColumns) return;
  columns_[index] = controller;
}

void NineWeeksScrollSync::jump(ui::SharedScrollController* c) {
  c->jumpTo(std::clamp(sharedOffset_, 0.0, maxExtentOf(*c)));
}

void NineWeeksScrollSync::hookPass() {
  for (auto it = hooked_.begin(); it != hooked_.end();) {
    // A destroyed controller has turned its QPointer null, so its key matches no column. The test
    // of alive then comes first below, which keeps the dangling key from being dereferenced.
    const bool alive = std::any_of(columns_.begin(), columns_.end(), [&](const auto& c) { return c == it->first; });
    if (!alive || !it->first->hasPositions()) {
      if (alive) disconnect(it->second);
      it = hooked_.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = 0; i < kNineWeeksColumns; ++i) {
    ui::SharedScrollController* c = columns_[i];
    // A controller already in the map is skipped, since a second connection would run
    // columnScrolled twice for one change.
    if (!c || !c->hasPositions() || hooked_.count(c)) continue;
    hooked_[c] = connect(c, &ui::SharedScrollController::offsetChanged, this, [this, i] { columnScrolled(i); });
    if (std::abs(offsetOf(*c) - sharedOffset_) > 0.5) {
      // The connection above is already live, so without the flag a change caused by this jump
      // would count as a scroll by the user and could overwrite the shared offset with this
      // column's clamped one.
      syncing_ = true;
      jump(c);
      syncing_ = false;
    }
  }
}

void NineWeeksScrollSync::columnScrolled(int index) {
  if (syncing_) return;
  ui::SharedScrollController* source = columns_[index];
  if (!source || !source->hasPositions()) return;
  syncing_ = true;
  // The shared offset follows the source before the others move, and a column hooked later starts
  // from it.
  sharedOffset_ = offsetOf(*source);
  for (int j = 0; j < kNineWeeksColumns; ++j) {
    ui::SharedScrollController* c = columns_[j];
    if (j == index || !c || !c->hasPositions()) continue;
    // Each column is clamped to its own extent: at a shared offset of 900, a column whose maximum
    // is 600 goes to 600 while the shared offset stays 900.
    if (std::abs(offsetOf(*c) - sharedOffset_) > 0.5) c->jumpTo(std::clamp(sharedOffset_, 0.0, maxExtentOf(*c)));
  }
  syncing_ = false;
}

// ---------------------------------------------------------------- view

namespace {

// What all columns share: one therapist, the first of the selection (none
// leaves the columns empty), in the compact week form.
CalendarViewInputs nineWeeksInputs(CalendarViewInputs inputs) {
  if (inputs.schedules.size() > 1) inputs.schedules = {inputs.schedules.first()};
  inputs.compact = true;
  return inputs;
}

// Column i's week, from its Monday to its Sunday.
CalendarViewInputs nineWeeksColumnInputs(const CalendarViewInputs& inputs, const QDate& monday) {
  CalendarViewInputs week = inputs;
  week.selectedDate = localMidnight(monday);
  week.earliestDate = localMidnight(monday);
  // Midnight at the start of Sunday, whether or not the weekend is shown.
  week.latestDate = localMidnight(monday.addDays(6));
  // The copy carries the calendar's page callback; emptied here, a column that turns to its week
  // cannot reach the calendar through it.
  week.onPageChanged = {};
  return week;
}

}  // namespace

NineWeeksView::NineWeeksView(CalendarViewInputs inputs, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  row_ = new QScrollArea(this);
  row_->setFrameShape(QFrame::NoFrame);
  row_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  row_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip takes the viewport's height, while the fixed cell widths (9 · 518 = 4662 px) keep it
  // from shrinking to the viewport's width, so the row scrolls sideways.
  row_->setWidgetResizable(true);
  const QColor primary = ui::primaryColor(this);
  row_->horizontalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:horizontal { height: 10px; background: %1; border-radius: 6px; }"
                     "QScrollBar::handle:horizontal { background: %2; border-radius: 6px; min-width: 24px; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; }")
          .arg(ui::withOpacity(primary, 0.15).name(QColor::HexArgb), primary.name()));
  outer->addWidget(row_);

  auto* strip = new QWidget;
  auto* columns = new QHBoxLayout(strip);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);

  inputs = nineWeeksInputs(std::move(inputs));
  const QDate first = nineWeeksFirstMonday(calendarDayOf(inputs.selectedDate));
  for (int i = 0; i < kNineWeeksColumns; ++i) {
    const QDate monday = nineWeeksColumnMonday(first, i);
    auto* cell = new QWidget;
    cell->setFixedWidth(kNineWeeksColumnWidth);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Appended in column order; setInputs relies on this when it overwrites labels_[i].
    labels_.append(nineWeeksLabel(monday, inputs.weekendShown));
    auto* label = new QLabel(labels_.last());
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(nineWeeksLabelHelp(monday, inputs.weekendShown));
    label->setFixedHeight(28);
    stack->addWidget(label);
    labelWidgets_[i] = label;
    auto* view = new CalendarTimeGridView(CalendarTimeGridView::Span::week, nineWeeksColumnInputs(inputs, monday));
    stack->addWidget(view, 1);
    columns_[i] = view;
    sync_.setColumn(i, &view->grid()->verticalScroll());
    columns->addWidget(cell);
  }
  row_->setWidget(strip);
  connect(row_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleHookPass(); });
  scheduleHookPass();
}

// Reuses the column widgets and their controllers, so the scroll hooks stay as they are.
void NineWeeksView::setInputs(CalendarViewInputs inputs) {
  inputs = nineWeeksInputs(std::move(inputs));
  const QDate first = nineWeeksFirstMonday(calendarDayOf(inputs.selectedDate));
  for (int i = 0; i < kNineWeeksColumns; ++i) {
    const QDate monday = nineWeeksColumnMonday(first, i);
    labels_[i] = nineWeeksLabel(monday, inputs.weekendShown);
    labelWidgets_[i]->setText(labels_[i]);
    labelWidgets_[i]->setToolTip(nineWeeksLabelHelp(monday, inputs.weekendShown));
    CalendarTimeGridView* view = columns_[i];
    // Compared before the new inputs are handed over, as those carry the new Monday. Going from
    // Wednesday to Friday of one week turns no column; going a week ahead turns all nine.
    const bool moved = calendarDayOf(view->inputs().selectedDate) != monday;
    view->setInputs(nineWeeksColumnInputs(inputs, monday));
    // Another nine weeks: each column turns to its new week.
    if (moved) view->goToDate(localMidnight(monday), false);
  }
}

void NineWeeksView::refreshTimeDependent() {
  for (CalendarTimeGridView* view : columns_) view->refreshTimeDependent();
}

// An index out of range gives an empty string.
QString NineWeeksView::weekLabel(int index) const { return labels_.value(index); }

void NineWeeksView::showEvent(QShowEvent*) { scheduleHookPass(); }

void NineWeeksView::scheduleHookPass() {
  // Requests made before the queued pass runs collapse into that one pass.
  if (hookPassQueued_) return;
  hookPassQueued_ = true;
  QPointer<NineWeeksView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // Cleared before the visibility test, so a pass that finds the view hidden does not block the
    // one queued when it is shown.
    self->hookPassQueued_ = false;
    if (self->isVisible()) self->sync_.hookPass();
  });
}

}  // namespace tolvane
