#include "calendar/views/CalendarTimeGridView.h"

#include "calendar/CalendarFormats.h"
#include "calendar/views/DayHeaderWidget.h"
#include "ui/drag/DragAutoScroll.h"
#include "ui/theme/Theme.h"
#include "calendar/views/ViewText.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/TimeGridLayout.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvane {

namespace {

const QColor kNowLineRed{0xE5, 0x39, 0x35};

DateTime localMidnight(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }

// The 14-px strip of day separators just above the grid.
class DayTicks : public QWidget {
 public:
  DayTicks(double ruler, double columnWidth, int columns, QWidget* parent)
      : QWidget(parent), painter_{ruler, columnWidth, columns} {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    painter_.paint(p, QSizeF(size()));
  }

 private:
  ui::DaySeparatorPainter painter_;
};

}  // namespace

// ---------------------------------------------------------------- day model

CalendarDayModel buildCalendarDayModel(const CalendarViewInputs& in, const QDate& day,
                                       const CalendarColumnGeometry& g, const DateTime& now) {
  CalendarDayModel model;
  model.day = day;
  const DateTime date = localMidnight(day);

  QList<AppointmentWithDetails> ofDay;
  QList<Appointment> rows;
  if (in.store) {
    for (const AppointmentPayload& item : in.store->appointmentsOnDay(day)) {
      ofDay.append(*item);
      rows.append(item->appointment);
    }
  }

  SlotGridInputs grid;
  grid.date = date;
  grid.height = g.height;
  grid.width = g.width;
  grid.pixelsPerMinute = g.pixelsPerMinute;
  grid.openingHour = in.openingHour;
  grid.slotLength = in.slotLength;
  grid.previewMinutes = in.appointmentDurationMinutes;
  grid.appointments = ofDay;
  grid.schedules = in.schedules;
  grid.isHoliday = in.isHoliday && in.isHoliday(date);
  grid.neighbourIsHoliday = in.isHoliday;
  grid.weekendShown = in.weekendShown;
  grid.schedulingMode = in.schedulingMode;
  grid.showBreaksAsAbsence = in.showBreaksAsAbsence;
  grid.slotSettings = in.slotSettings;
  grid.brandColor = in.brandColor;
  grid.primaryColor = ui::appTheme().colors.primary;
  grid.now = now;
  model.slotGrid = std::make_shared<const DaySlotGridModel>(buildDaySlotGrid(grid));

  // Tiles: one lane group per shown therapist, ids ascending.
  QList<ui::TimeGridEntry<AppointmentPayload>> entries;
  QList<qint64> eventTherapists;
  if (in.store) {
    for (const AppointmentEvent& event : in.store->eventsOnDay(day)) {
      if (!event.payload || !*event.payload) continue;
      entries.append({*event.payload, event.start, event.end, event.title, event.description});
      eventTherapists.append((*event.payload)->appointment.therapistId);
    }
  }
  QList<qint64> shown;
  for (const TherapistWithDetails& s : in.schedules)
    if (s.therapist.id) shown.append(*s.therapist.id);
  const QList<qint64> groups = laneGroupOrder(shown, eventTherapists);
  const auto placed = ui::layoutTimeGridLanes(
      g.width, in.openingHour, g.pixelsPerMinute, entries, std::max(in.closingHour, in.openingHour + 1),
      laneOuterGap(g.windowWidth),
      [](const ui::TimeGridEntry<AppointmentPayload>& e) { return e.value->appointment.therapistId; }, groups);
  for (const auto& p : placed) {
    const AppointmentPayload& item = p.entry.value;
    CalendarDayTile tile;
    tile.item = item;
    tile.statusTap = tileHasStatusTap(item->appointment, now);
    tile.resize = tileResizeBounds(item->appointment, rows, in.slotLength, in.slotSettings);
    AppointmentTileInputs ti;
    ti.item = *item;
    ti.slot = QRectF(p.left, p.top, std::max(0.0, g.width - p.left - p.right), p.height);
    ti.now = now;
    ti.scope = in.insuranceScope;
    ti.viewerTherapistId = in.viewerTherapistId;
    ti.highlighted = in.highlightedAppointmentId && item->appointment.id == in.highlightedAppointmentId;
    ti.wideWindow = g.windowWidth >= 700;
    ti.hasStatusTap = tile.statusTap && bool(in.onStatusTap);
    tile.painter.model = buildAppointmentTile(ti);
    tile.painter.title = p.entry.title;
    model.tiles.append(std::move(tile));
  }
  return model;
}

// ---------------------------------------------------------------- canvas

CalendarDayCanvas::CalendarDayCanvas(std::shared_ptr<const CalendarViewInputs> inputs,
                                     const ui::TimeGridBodyContext& context, double windowWidth, QWidget* parent)
    : QWidget(parent),
      inputs_(std::move(inputs)),
      days_(context.days),
      startHour_(context.params->startHour),
      endHour_(context.params->endHour),
      pixelsPerMinute_(context.params->pixelsPerMinute),
      ruler_(context.params->timeColumnWidth),
      columnWidth_(context.columnWidth),
      windowWidth_(windowWidth),
      subLines_(gridLinesPerHour(inputs_->slotLength)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  models_.resize(days_.size());
  setFixedSize(int(std::lround(context.width)), int(std::ceil(context.bodyHeight)));
  if (inputs_->store) {
    for (int i = 0; i < days_.size(); ++i) {
      connect(&inputs_->store->dayNotifier(days_[i]), &ui::DayChangeNotifier::changed, this,
              [this, i] { invalidateDay(i); });
    }
  }
  ui::NowLineOverlay::Params now;
  now.days = days_;
  now.startHour = startHour_;
  now.endHour = endHour_;
  now.pixelsPerMinute = pixelsPerMinute_;
  now.x = ruler_;
  now.color = context.params->nowLineColor.value_or(kNowLineRed);
  if (inputs_->now) now.clock = inputs_->now;
  nowLine_ = new ui::NowLineOverlay(std::move(now), this);
  nowLine_->setGeometry(rect());
}

DateTime CalendarDayCanvas::now() const { return inputs_->now ? inputs_->now() : DateTime::now(); }

double CalendarDayCanvas::columnLeft(int index) const { return ruler_ + index * columnWidth_; }

bool CalendarDayCanvas::isCached(int index) const {
  return index >= 0 && index < models_.size() && models_[index].has_value();
}

const CalendarDayModel& CalendarDayCanvas::dayModel(int index) {
  std::optional<CalendarDayModel>& slot = models_[index];
  if (!slot) {
    const CalendarColumnGeometry g{columnWidth_, double(height()), pixelsPerMinute_, windowWidth_};
    slot = buildCalendarDayModel(*inputs_, days_[index], g, now());
    ++builds_;
  }
  return *slot;
}

void CalendarDayCanvas::invalidateDay(int index) {
  if (index < 0 || index >= models_.size()) return;
  models_[index].reset();
  const int x0 = int(std::floor(columnLeft(index)));
  const int x1 = int(std::ceil(columnLeft(index + 1)));
  update(QRect(x0, 0, x1 - x0 + 1, height()));
}

void CalendarDayCanvas::invalidateAll() {
  for (auto& m : models_) m.reset();
  if (nowLine_) nowLine_->refresh();
  update();
}

const CalendarDayTile* CalendarDayCanvas::tileAt(const QPointF& point) {
  for (int i = 0; i < days_.size(); ++i) {
    const double x = columnLeft(i);
    if (point.x() < x || point.x() >= x + columnWidth_) continue;
    const CalendarDayModel& model = dayModel(i);
    const QPointF local = point - QPointF(x, 0);
    for (auto it = model.tiles.rbegin(); it != model.tiles.rend(); ++it)
      if (it->painter.model.rect.contains(local)) return &*it;
  }
  return nullptr;
}

void CalendarDayCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  p.fillRect(dirty, Qt::white);
  const int rows = std::max(1, endHour_ - startHour_);
  const ui::TimeGridPainter lines{ruler_, columnWidth_, int(days_.size()), pixelsPerMinute_ * 60, rows,
                                  QColor(0xEE, 0xEE, 0xEE), subLines_};
  lines.paint(p, QSizeF(size()));
  for (int i = 0; i < days_.size(); ++i) {
    const double x = columnLeft(i);
    if (x + columnWidth_ < dirty.left() || x > dirty.right() + 1) continue;
    const CalendarDayModel& model = dayModel(i);
    p.save();
    p.translate(x, 0);
    const QSizeF column(columnWidth_, height());
    DaySlotGridPainter{model.slotGrid, {}, Qt::white}.paint(p, column);
    p.setClipRect(QRectF(QPointF(0, 0), column));
    for (const CalendarDayTile& tile : model.tiles) tile.painter.paint(p, column);
    p.restore();
  }
  if (days_.size() >= 2) ui::DaySeparatorPainter{ruler_, columnWidth_, int(days_.size())}.paint(p, QSizeF(size()));
  // The ruler: white under the labels so that nothing shows through.
  if (dirty.left() < ruler_) {
    p.fillRect(QRectF(0, 0, ruler_, height()), Qt::white);
    const bool compact = inputs_->compact;
    const double side = hourLabelSideSpace(compact);
    p.setFont(calendarViewFont(this, compact ? 11 : 12, 500));
    p.setPen(ui::onPrimaryContainerOf(this));
    for (const RulerLabel& label : rulerLabels(startHour_, endHour_, pixelsPerMinute_, true)) {
      const QRectF box(side / 2, label.top, std::max(0.0, ruler_ - side), 20);
      p.drawText(box, Qt::AlignRight | Qt::AlignTop, calendarHourLabel(label.hour, compact, windowWidth_));
    }
  }
}

void CalendarDayCanvas::mousePressEvent(QMouseEvent* event) {
  // A press on a tile is the tile's; elsewhere it goes on to the pager (a swipe).
  event->setAccepted(event->button() == Qt::LeftButton && tileAt(event->position()));
}

void CalendarDayCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const CalendarDayTile* tile = tileAt(event->position());
  if (!tile || !tile->item) return;
  const AppointmentPayload item = tile->item;
  // Inside the status circle's corner the status changes; elsewhere the tile opens.
  const QRectF r = tile->painter.model.rect;
  const int day = int((event->position().x() - ruler_) / std::max(1.0, columnWidth_));
  const QPointF local = event->position() - QPointF(columnLeft(day), 0);
  const bool onCircle = tile->painter.model.statusCircle && local.x() < r.left() + 24 && local.y() < r.top() + 24;
  if (onCircle && tile->statusTap && inputs_->onStatusTap) inputs_->onStatusTap(*item);
  else if (inputs_->onOpen) inputs_->onOpen(*item);
}

// ---------------------------------------------------------------- page body

CalendarPageBody::CalendarPageBody(std::shared_ptr<const CalendarViewInputs> inputs,
                                   const ui::TimeGridBodyContext& context, double windowWidth, QWidget* parent)
    : QWidget(parent), topInset_(context.headerRoom) {
  const bool dragWrap = inputs->dragging && context.verticalScroll;
  QWidget* host = this;
  if (dragWrap) {
    auto* inner = new QWidget;
    auto* wrap = new ui::DragAutoScroll(*context.verticalScroll, *inputs->dragging, topInset_, inner, this);
    scrollHost_ = wrap;
    host = inner;
  }
  scroll_ = new QScrollArea(host);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setWidgetResizable(false);
  canvas_ = new CalendarDayCanvas(std::move(inputs), context, windowWidth);
  scroll_->setWidget(canvas_);
  if (context.verticalScroll) context.verticalScroll->attach(scroll_->verticalScrollBar());

  if (showsDayTicks(true, int(context.days.size())))
    ticks_ = new DayTicks(context.params->timeColumnWidth, context.columnWidth, int(context.days.size()), this);

  if (context.headerRow) {
    header_ = frostedHeaderPanel(context.headerRow, this);
  }
  place();
}

void CalendarPageBody::resizeEvent(QResizeEvent*) { place(); }

void CalendarPageBody::paintEvent(QPaintEvent*) {
  // The divider under the header row.
  QPainter p(this);
  const int top = int(std::lround(topInset_));
  if (top > 0) p.fillRect(QRect(0, top - 1, width(), 1), ui::kTimeGridLineColor);
}

void CalendarPageBody::place() {
  const int w = width();
  const int h = height();
  const int top = int(std::lround(topInset_));
  if (scrollHost_) {
    scrollHost_->setGeometry(rect());
    scroll_->parentWidget()->setGeometry(0, 0, w, h);
  }
  scroll_->setGeometry(0, top, w, std::max(0, h - top));
  // The canvas is as wide as the page; a visible scroll bar lies over its right edge.
  if (header_) {
    header_->setGeometry(0, 0, w, std::max(0, top - 1));
    header_->raise();
  }
  if (ticks_) {
    ticks_->setGeometry(0, int(std::lround(topInset_ - kDayTickHeight)), w, int(kDayTickHeight));
    ticks_->raise();
  }
}

// ---------------------------------------------------------------- corner

WeekNumberCorner::WeekNumberCorner(const QDate& day, QWidget* parent)
    : QWidget(parent), week_(ui::isoWeekNumber(day)) {
  setToolTip(QString());
}

void WeekNumberCorner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(ui::onPrimaryContainerOf(this));
  const double w = width();
  QFont small = calendarViewFont(this, 11, 500);
  QFont big = calendarViewFont(this, 18, 600);
  // Scaled down to fit a narrow ruler.
  const double need = QFontMetricsF(big).horizontalAdvance(QString::number(week_)) + 4;
  if (need > w && w > 0) big.setPixelSize(std::max(8, int(18 * w / need)));
  const double mid = height() / 2.0;
  p.setFont(small);
  p.drawText(QRectF(0, mid - 24, w, 18), Qt::AlignCenter, QStringLiteral("KW"));
  p.setFont(big);
  p.drawText(QRectF(0, mid - 6, w, 26), Qt::AlignCenter, QString::number(week_));
}

// ---------------------------------------------------------------- params

ui::TimeGridParams calendarTimeGridParams(std::shared_ptr<const CalendarViewInputs> inputs, int daysPerPage,
                                          double availableHeight, double windowWidth) {
  const CalendarViewInputs& in = *inputs;
  ui::TimeGridParams params;
  params.eventStore = in.store;
  params.daysPerPage = daysPerPage;
  // The day view pages through every day; the toolbar's steps skip a hidden weekend.
  params.showWeekends = daysPerPage == 1 ? true : in.weekendShown;
  params.initialDate = calendarDayOf(in.selectedDate);
  params.rangeStart = calendarDayOf(in.earliestDate);
  if (in.latestDate) params.rangeEnd = calendarDayOf(*in.latestDate);
  params.startHour = in.openingHour;
  params.endHour = std::max(in.closingHour, in.openingHour + 1);
  params.pixelsPerMinute =
      calendarPixelsPerMinute(availableHeight, in.openingHour, in.closingHour, in.appointmentDurationMinutes);
  params.timeColumnWidth = calendarRulerWidth(in.compact, windowWidth);
  params.headerHeight = kCalendarHeaderHeight;
  const double zoom = calendarZoomFactor(in.appointmentDurationMinutes);
  params.scale = zoom;
  params.initialScrollOffset =
      initialCalendarScroll(in.now ? in.now() : DateTime::now(), in.openingHour, in.closingHour,
                            params.pixelsPerMinute, zoom);
  params.nowLineColor = kNowLineRed;
  params.animationMs = 300;
  params.animationCurve = QEasingCurve(QEasingCurve::BezierSpline);
  params.animationCurve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  params.weekLabelBuilder = [](const QDate& day) -> QWidget* { return new WeekNumberCorner(day); };
  params.dayHeadBuilder = [inputs](const QDate& day) -> QWidget* {
    const DateTime date = localMidnight(day);
    DayHeader header;
    if (inputs->dayHeaderFor) header = inputs->dayHeaderFor(date);
    header.date = date;
    return new DayHeaderWidget(std::move(header), inputs->now);
  };
  if (in.onPageChanged) {
    params.onPageChanged = [inputs](const QDate& first) { inputs->onPageChanged(localMidnight(first)); };
  }
  params.bodyFactory = [inputs, windowWidth](const ui::TimeGridBodyContext& context) -> QWidget* {
    return new CalendarPageBody(inputs, context, windowWidth);
  };
  return params;
}

// ---------------------------------------------------------------- view

CalendarTimeGridView::CalendarTimeGridView(Span span, CalendarViewInputs inputs, QWidget* parent)
    : QWidget(parent), span_(span), inputs_(std::make_shared<const CalendarViewInputs>(std::move(inputs))) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new ui::WeekTimeGrid(calendarTimeGridParams(inputs_, span_ == Span::day ? 1 : 7,
                                                      std::numeric_limits<double>::infinity(), 1920),
                               this);
  layout->addWidget(grid_);
}

CalendarTimeGridView::~CalendarTimeGridView() = default;

void CalendarTimeGridView::setInputs(CalendarViewInputs inputs) {
  inputs_ = std::make_shared<const CalendarViewInputs>(std::move(inputs));
  rebuildParams();
}

void CalendarTimeGridView::rebuildParams() {
  const QWidget* w = window();
  const double windowWidth = w ? w->width() : width();
  builtForHeight_ = height();
  builtForWidth_ = windowWidth;
  grid_->setParams(calendarTimeGridParams(inputs_, span_ == Span::day ? 1 : 7, height(), windowWidth));
}

void CalendarTimeGridView::resizeEvent(QResizeEvent*) {
  const QWidget* w = window();
  const double windowWidth = w ? w->width() : width();
  if (height() != builtForHeight_ || windowWidth != builtForWidth_) rebuildParams();
}

void CalendarTimeGridView::goToDate(const DateTime& date, bool animate) {
  grid_->goToDate(calendarDayOf(date), animate);
}

CalendarPageBody* CalendarTimeGridView::currentBody() const {
  ui::TimeGridPage* page = grid_->page(grid_->currentPage());
  return page ? qobject_cast<CalendarPageBody*>(page->body()) : nullptr;
}

double CalendarTimeGridView::pixelsPerMinute() const { return grid_->params().pixelsPerMinute; }

void CalendarTimeGridView::refreshTimeDependent() {
  for (int index : grid_->builtPages()) {
    ui::TimeGridPage* page = grid_->page(index);
    if (auto* body = page ? qobject_cast<CalendarPageBody*>(page->body()) : nullptr) body->canvas()->invalidateAll();
  }
}

}  // namespace tolvane
