#include "calendar/views/CalendarTimeGridView.h"

#include "calendar/views/DayCanvasParts.h"
#include "calendar/CalendarHelpDescriber.h"

#include "calendarevents/CalendarFormats.h"
#include "ui/text/TextLines.h"
#include "calendar/views/DayColumnPictures.h"
#include "daylist/DayHeaderWidget.h"
#include "ui/drag/DragAutoScroll.h"
#include "ui/guide/FeatureHint.h"
#include "ui/guide/TolExplainRegion.h"
#include "ui/theme/Theme.h"
#include "daylist/ViewText.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/TimeGridLayout.h"

#include "calendar/DragController.h"
#include "appointments/TimeFormats.h"
#include "slotgrid/Availability.h"
#include "calendar/SlotPreview.h"
#include "model/DomainRules.h"
#include <QChildEvent>
#include <QFontMetricsF>
#include <QTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace tolvane {

namespace daycanvas {

namespace {

// Jobs run side by side on the application's pool: a helper per job,
// each taking the next job left, and the UI thread, so that a busy pool
// cannot stall a frame. Painting jobs the UI thread takes only when no
// helper took them in time: it paints a column two to three times as
// slowly as a pool thread, because the raster engine hands the spans of
// its larger fills from the UI thread to the GUI pool and waits for them.
struct SideBySide {
  const std::vector<std::function<void()>>* work = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};
  QSemaphore done;
};

void runTakenJobs(SideBySide& s) {
  for (size_t i = s.next.fetch_add(1); i < s.count; i = s.next.fetch_add(1)) {
    (*s.work)[i]();
    s.done.release();
  }
}

// How long the UI thread leaves the jobs to the pool's threads: a job that
// a pool thread starts this late still ends before the UI thread would
// have painted it.
constexpr int kPoolPatienceMs = 16;

}  // namespace

void runSideBySide(const std::vector<std::function<void()>>& work, Jobs kind) {
  auto shared = std::make_shared<SideBySide>();
  shared->work = &work;
  shared->count = work.size();
  for (size_t i = 0; i < work.size(); ++i) QThreadPool::globalInstance()->start([shared] { runTakenJobs(*shared); });
  if (kind == Jobs::painting && shared->done.tryAcquire(int(work.size()), kPoolPatienceMs)) return;
  runTakenJobs(*shared);
  // A helper that starts after this finds no job left and touches none.
  shared->done.acquire(int(work.size()));
}

ResizeEdge edgeOf(const AppointmentWithDetails& item, const TileResizeBounds& bounds, bool top, int step) {
  ResizeEdge e;
  e.top = top;
  e.start = item.appointment->start;
  e.end = item.appointment->end;
  e.earliestStart = bounds.earliestStart;
  e.latestEnd = bounds.latestEnd;
  e.stepMinutes = step;
  return e;
}

QRectF resizedRect(QRectF r, bool top, int delta, double ppm) {
  if (top) r.setTop(r.top() + delta * ppm);
  else r.setBottom(r.bottom() + delta * ppm);
  return r;
}

}  // namespace daycanvas

using daycanvas::Jobs;
using daycanvas::localMidnight;
using daycanvas::runSideBySide;

namespace {

const QColor kNowLineRed{0xE5, 0x39, 0x35};

// The 14-px strip of day separators just above the grid.
class DayTicks : public QWidget {
 public:
  DayTicks(double ruler, double columnWidth, int columns, QWidget* parent)
      : QWidget(parent), painter_{ruler, columnWidth, columns} {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColumns(double ruler, double columnWidth) {
    const ui::DaySeparatorPainter next{ruler, columnWidth, painter_.columns};
    if (!next.shouldRepaint(painter_)) return;
    painter_ = next;
    update();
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
                                       const CalendarColumnGeometry& g, const DateTime& now,
                                       const CalendarDayModel* previous) {
  CalendarDayModel model;
  model.day = day;
  const DateTime date = localMidnight(day);

  QList<AppointmentWithDetails> ofDay;
  // The day's rows by therapist: a tile's resize bounds look at its own
  // therapist's rows alone, so each tile reads those instead of the day's.
  QHash<qint64, QList<Appointment>> rowsOf;
  if (in.store) {
    for (const AppointmentPayload& item : in.store->appointmentsOnDay(day)) {
      ofDay.append(*item);
      rowsOf[item->appointment->therapistId].append(item->appointment);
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
  model.gridInputs = grid;

  // Tiles: one lane group per shown therapist, ids ascending.
  QList<ui::TimeGridEntry<AppointmentPayload>> entries;
  QList<qint64> eventTherapists;
  if (in.store) {
    for (const AppointmentEvent& event : in.store->eventsOnDay(day)) {
      if (!event.payload || !*event.payload) continue;
      entries.append({*event.payload, event.start, event.end, event.title, event.description});
      eventTherapists.append((*event.payload)->appointment->therapistId);
    }
  }
  QList<qint64> shown;
  for (const TherapistWithDetails& s : in.schedules)
    if (s.therapist.id) shown.append(*s.therapist.id);
  CalendarTileContext& context = model.tileContext;
  context.scope = in.insuranceScope;
  context.viewerTherapistId = in.viewerTherapistId;
  context.highlightedAppointmentId = in.highlightedAppointmentId;
  context.heldAppointmentId = in.heldAppointmentId;
  context.wideWindow = g.windowWidth >= 700;
  context.statusTapWired = bool(in.onStatusTap);
  context.requestDecisionWired = bool(in.onRequestDecision);
  if (in.notifiers) context.busyIds = in.notifiers->appointmentBusyIds.state();
  context.billedPrescriptionIds = in.billedPrescriptionIds;
  // The tiles of the model before, by item, where they were built alike.
  QHash<const AppointmentWithDetails*, const CalendarDayTile*> before;
  if (previous && previous->day == day && previous->tileContext == context) {
    before.reserve(previous->tiles.size());
    for (const CalendarDayTile& t : previous->tiles)
      if (t.item) before.insert(t.item.get(), &t);
  }
  const QList<qint64> groups = laneGroupOrder(shown, eventTherapists);
  const auto placed = ui::layoutTimeGridLanes(
      g.width, in.openingHour, g.pixelsPerMinute, entries, std::max(in.closingHour, in.openingHour + 1),
      laneOuterGap(g.windowWidth),
      [](const ui::TimeGridEntry<AppointmentPayload>& e) { return e.value->appointment->therapistId; }, groups);
  model.tiles.reserve(placed.size());
  for (const auto& p : placed) {
    const AppointmentPayload& item = p.entry.value;
    const QRectF slot(p.left, p.top, std::max(0.0, g.width - p.left - p.right), p.height);
    const TileClockFacts clock = tileClockFacts(item->appointment, now);
    // The resize bounds read the day's other appointments: made anew.
    const TileResizeBounds resize =
        tileResizeBounds(item->appointment, rowsOf.value(item->appointment->therapistId), in.slotLength, in.slotSettings);
    if (const CalendarDayTile* kept = before.value(item.get())) {
      if (kept->slot == slot && kept->clock == clock && kept->painter.title == p.entry.title) {
        model.tiles.append(*kept);
        model.tiles.last().resize = resize;
        continue;
      }
    }
    CalendarDayTile tile;
    tile.item = item;
    tile.slot = slot;
    tile.clock = clock;
    tile.statusTap = tileHasStatusTap(item->appointment, now);
    tile.resize = resize;
    AppointmentTileInputs ti;
    ti.item = *item;
    ti.slot = slot;
    ti.now = now;
    ti.scope = context.scope;
    ti.viewerTherapistId = context.viewerTherapistId;
    ti.highlighted = in.highlightedAppointmentId && item->appointment->id == in.highlightedAppointmentId;
    ti.wideWindow = context.wideWindow;
    ti.hasStatusTap = tile.statusTap && context.statusTapWired;
    ti.hasRequestDecision = context.requestDecisionWired;
    ti.busyIds = context.busyIds;
    ti.billedPrescriptionIds = context.billedPrescriptionIds;
    tile.painter.model = buildAppointmentTile(ti);
    // The picked-up appointment stays visible but faint where it was.
    if (in.heldAppointmentId && item->appointment->id == in.heldAppointmentId) tile.painter.model.opacity = 0.3;
    tile.painter.title = p.entry.title;
    model.tiles.append(std::move(tile));
  }
  return model;
}

bool sameDayModelInputs(const CalendarViewInputs& a, const CalendarViewInputs& b) {
  if (a.store != b.store || a.openingHour != b.openingHour || a.closingHour != b.closingHour ||
      a.slotLength != b.slotLength || a.appointmentDurationMinutes != b.appointmentDurationMinutes ||
      a.weekendShown != b.weekendShown || a.showBreaksAsAbsence != b.showBreaksAsAbsence ||
      a.highlightedAppointmentId != b.highlightedAppointmentId || a.compact != b.compact ||
      a.schedulingMode != b.schedulingMode || a.slotSettings != b.slotSettings || a.brandColor != b.brandColor ||
      a.insuranceScope != b.insuranceScope || a.viewerTherapistId != b.viewerTherapistId ||
      a.billedPrescriptionIds != b.billedPrescriptionIds ||
      a.heldAppointmentId != b.heldAppointmentId || bool(a.onStatusTap) != bool(b.onStatusTap) ||
      bool(a.onRequestDecision) != bool(b.onRequestDecision))
    return false;
  // The holidays: none on both sides, or the same service and postal code.
  if (bool(a.isHoliday) != bool(b.isHoliday)) return false;
  if (a.isHoliday && (!a.holidaySource || a.holidaySource != b.holidaySource)) return false;
  // The schedules: the same items of the read model, in the same order.
  if (a.schedules.size() != b.schedules.size()) return false;
  if (a.schedules.isEmpty()) return true;
  if (a.scheduleItems.size() != a.schedules.size() || b.scheduleItems.size() != b.schedules.size()) return false;
  for (qsizetype i = 0; i < a.scheduleItems.size(); ++i)
    if (!a.scheduleItems[i] || a.scheduleItems[i] != b.scheduleItems[i]) return false;
  return true;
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
  setMouseTracking(true);
  models_.resize(days_.size());
  shownBefore_.resize(days_.size());
  builtBefore_.resize(days_.size());
  setFixedSize(int(std::lround(context.width)), int(std::ceil(context.bodyHeight)));
  // Tiles and slots are painted, not controls: the guide figure dropped on
  // the grid asks what lies under it, and frames just that part.
  QPointer<CalendarDayCanvas> explained(this);
  ui::TolExplainRegion::attach(this, QStringLiteral("Kalender"), QString(),
                               [explained](QPoint point) -> std::optional<ui::TolExplainAnswer> {
                                 if (!explained) return std::nullopt;
                                 const std::optional<SlotGridHelp> help = explained->helpAt(QPointF(point));
                                 if (!help || help->text.trimmed().isEmpty()) return std::nullopt;
                                 return ui::TolExplainAnswer{help->text, help->title, help->rect.toAlignedRect()};
                               });
  if (inputs_->store) {
    for (int i = 0; i < days_.size(); ++i) {
      connect(&inputs_->store->dayNotifier(days_[i]), &ui::DayChangeNotifier::changed, this,
              [this, i] { invalidateDay(i); });
    }
  }
  nowLine_ = new ui::NowLineOverlay(nowLineParams(*context.params), this);
  nowLine_->setGeometry(rect());
  setupPointer();
  if (inputs_->highlightedAppointmentId) reportHighlightedTileSoon();
}

ui::NowLineOverlay::Params CalendarDayCanvas::nowLineParams(const ui::TimeGridParams& params) const {
  ui::NowLineOverlay::Params now;
  now.days = days_;
  now.startHour = startHour_;
  now.endHour = endHour_;
  now.pixelsPerMinute = pixelsPerMinute_;
  now.x = ruler_;
  now.color = params.nowLineColor.value_or(kNowLineRed);
  if (inputs_->now) now.clock = inputs_->now;
  return now;
}

bool CalendarDayCanvas::takeLayout(const ui::TimeGridBodyContext& context) {
  const ui::TimeGridParams& params = *context.params;
  if (context.days != days_ || int(std::lround(context.width)) != width()) return false;
  const int height = int(std::ceil(context.bodyHeight));
  if (params.startHour == startHour_ && params.endHour == endHour_ && params.pixelsPerMinute == pixelsPerMinute_ &&
      height == this->height() && params.timeColumnWidth == ruler_ && context.columnWidth == columnWidth_) {
    nowLine_->setParams(nowLineParams(params));
    return true;
  }
  // A press, a hover, a shown landing place or a resize being saved hold
  // places of the layout they began under: a canvas built anew starts
  // without them.
  if (press_ || slotPress_ || drop_ || pending_ || hoverDay_ >= 0) return false;
  startHour_ = params.startHour;
  endHour_ = params.endHour;
  pixelsPerMinute_ = params.pixelsPerMinute;
  ruler_ = params.timeColumnWidth;
  columnWidth_ = context.columnWidth;
  setFixedSize(width(), height);
  // Every day's tiles and grid stand elsewhere now: built and painted anew,
  // as on a canvas built for this layout.
  for (auto& m : models_) m.reset();
  for (auto& m : shownBefore_) m.reset();
  for (auto& m : builtBefore_) m.reset();
  layerBands_.clear();
  layerStale_ = QRegion(rect());
  liveColumns_ = QList<bool>(days_.size(), false);
  nowLine_->setGeometry(rect());
  nowLine_->setParams(nowLineParams(params));
  if (inputs_->highlightedAppointmentId) reportHighlightedTileSoon();
  update();
  return true;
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
    const std::optional<CalendarDayModel> before = std::exchange(builtBefore_[index], std::nullopt);
    slot = buildCalendarDayModel(*inputs_, days_[index], g, now(), before ? &*before : nullptr);
    ++builds_;
  }
  return *slot;
}

void CalendarDayCanvas::buildDayModelsApart(const QList<int>& days) {
  if (days.size() < 2) return;
  // The holidays' service keeps what it looked up: one build asks at a time.
  CalendarViewInputs in = *inputs_;
  if (in.isHoliday) {
    auto guard = std::make_shared<QMutex>();
    in.isHoliday = [guard, isHoliday = std::move(in.isHoliday)](const DateTime& day) {
      const QMutexLocker locked(guard.get());
      return isHoliday(day);
    };
  }
  const CalendarColumnGeometry g{columnWidth_, double(height()), pixelsPerMinute_, windowWidth_};
  const DateTime at = now();
  std::vector<std::optional<CalendarDayModel>> built(size_t(days.size()));
  std::vector<std::function<void()>> work;
  for (qsizetype k = 0; k < days.size(); ++k)
    work.emplace_back([&, k, day = days_.at(days[k])] {
      const std::optional<CalendarDayModel>& before = builtBefore_[days[k]];
      built[size_t(k)] = buildCalendarDayModel(in, day, g, at, before ? &*before : nullptr);
    });
  runSideBySide(work, Jobs::building);
  for (qsizetype k = 0; k < days.size(); ++k) {
    builtBefore_[days[k]].reset();
    models_[days[k]] = std::move(built[size_t(k)]);
    ++builds_;
    ++buildsApart_;
  }
}

void CalendarDayCanvas::invalidateDay(int index) {
  if (index < 0 || index >= models_.size()) return;
  // Its tiles are taken over by the next build where nothing they show changed.
  if (models_[index]) builtBefore_[index] = models_[index];
  // The layer still shows the model before the first change since its last paint.
  if (models_[index] && !shownBefore_[index] && !layerBands_.empty()) shownBefore_[index] = std::move(models_[index]);
  models_[index].reset();
  const QRect span = columnSpan(index);
  if (!shownBefore_[index]) markLayerStale(span);
  update(span);
}

namespace {
constexpr qsizetype kMostMarkedTiles = 24;
}  // namespace

void CalendarDayCanvas::markChangedParts(int index) {
  std::optional<CalendarDayModel> before = std::exchange(shownBefore_[index], std::nullopt);
  if (!before) return;
  const CalendarDayModel& after = dayModel(index);
  const double x = columnLeft(index);
  const QRect span = columnSpan(index);
  bool marked = false;
  auto mark = [&](const QRectF& r) {
    markLayerStale(r.translated(x, 0).toAlignedRect().intersected(span));
    marked = true;
  };
  if (before->slotGrid && after.slotGrid) {
    for (const QRectF& r : slotGridChangedAreas(*before->slotGrid, *after.slotGrid)) mark(r);
  } else if (before->slotGrid || after.slotGrid) {
    markLayerStale(span);
    return;
  }
  // The tiles: what lies between the runs painted alike at both ends.
  const auto& a = before->tiles;
  const auto& b = after.tiles;
  const auto same = [](const CalendarDayTile& u, const CalendarDayTile& v) {
    return u.painter.paintsSameAs(v.painter);
  };
  qsizetype head = 0;
  while (head < a.size() && head < b.size() && same(a[head], b[head])) ++head;
  qsizetype tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && same(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
    ++tail;
  // Many changed tiles (new lanes, a filter) make the whole column stale:
  // a region of hundreds of rectangles costs more to build than it saves.
  if ((a.size() - tail - head) + (b.size() - tail - head) > kMostMarkedTiles) {
    markLayerStale(span);
    return;
  }
  for (qsizetype i = head; i < a.size() - tail; ++i) mark(a[i].painter.model.rect.adjusted(-3, -3, 3, 3));
  for (qsizetype i = head; i < b.size() - tail; ++i) mark(b[i].painter.model.rect.adjusted(-3, -3, 3, 3));
  // A model built anew that paints as the one shown leaves the column as it
  // is, so no lookup of this frame finds its kept picture: the picture takes
  // the new model here, and the items of the list it replaced go.
  if (!marked) DayColumnPictures::instance().takeNewerModel(columnGeometry(index), after);
}

bool CalendarDayCanvas::takesInputsOf(const CalendarViewInputs& inputs) const {
  return inputs.store == inputs_->store && inputs.notifiers == inputs_->notifiers;
}

bool CalendarDayCanvas::takeInputs(std::shared_ptr<const CalendarViewInputs> inputs) {
  if (!inputs || !takesInputsOf(*inputs)) return false;
  if (inputs->highlightedAppointmentId && inputs->highlightedAppointmentId != inputs_->highlightedAppointmentId)
    reportHighlightedTileSoon();
  // Inputs that build the same day models leave the models and the picture
  // as they are (a switch of the view or any other state of the page that
  // the days do not show).
  if (sameDayModelInputs(*inputs, *inputs_)) {
    inputs_ = std::move(inputs);
    return true;
  }
  // The ruler and the hour lines follow these two.
  const bool rulerChanged = inputs->compact != inputs_->compact || inputs->slotLength != inputs_->slotLength;
  inputs_ = std::move(inputs);
  subLines_ = gridLinesPerHour(inputs_->slotLength);
  for (int i = 0; i < days_.size(); ++i) invalidateDay(i);
  if (rulerChanged) markLayerStale(rect());
  if (nowLine_) nowLine_->refresh();
  return true;
}

void CalendarDayCanvas::reportHighlightedTileSoon() {
  QPointer<CalendarDayCanvas> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible() || !self->window()) return;
    const std::optional<qint64> id = self->inputs_->highlightedAppointmentId;
    if (!id || !self->inputs_->onHighlightedTileShown) return;
    for (int i = 0; i < self->days_.size(); ++i) {
      for (const CalendarDayTile& tile : self->dayModel(i).tiles) {
        if (!tile.item || tile.item->appointment->id != id) continue;
        const QRectF& r = tile.painter.model.rect;
        const QPointF centre(self->columnLeft(i) + r.center().x(), r.center().y());
        const double x = self->mapTo(self->window(), centre.toPoint()).x();
        // A page of the pager that lies beside the shown one is not in sight.
        if (x < 0 || x > self->window()->width()) return;
        self->inputs_->onHighlightedTileShown(x);
        return;
      }
    }
  });
}

void CalendarDayCanvas::invalidateAll() {
  for (auto& m : models_) m.reset();
  for (auto& m : shownBefore_) m.reset();
  for (auto& m : builtBefore_) m.reset();
  markLayerStale(rect());
  if (nowLine_) nowLine_->refresh();
  update();
}

std::optional<SlotGridHelp> CalendarDayCanvas::helpAt(const QPointF& point) {
  // The time ruler left of the day columns: the hour under the point.
  if (point.x() >= 0 && point.x() < ruler_) {
    const std::optional<RulerHelp> hour = rulerHelpAt(point.y(), startHour_, pixelsPerMinute_);
    if (!hour) return std::nullopt;
    return SlotGridHelp{hour->name, hour->text, QRectF(0, hour->top, ruler_, hour->bottom - hour->top)};
  }
  for (int i = 0; i < days_.size(); ++i) {
    const double x = columnLeft(i);
    if (point.x() < x || point.x() >= x + columnWidth_) continue;
    const CalendarDayModel& model = dayModel(i);
    TileFacts facts;
    facts.canOpen = bool(inputs_->onOpen);
    facts.canDrag = bool(inputs_->onMove);
    facts.resizableAtBottom = bool(inputs_->onResize);
    QList<DescribedTile> tiles;
    for (const CalendarDayTile& tile : model.tiles)
      if (tile.item && !tileIgnoresPointer(tile)) tiles.append(DescribedTile{tile.painter.model, *tile.item, facts});
    std::optional<SlotGridHelp> help = DayHelpDescriber(model.gridInputs, std::move(tiles)).describeAt(point - QPointF(x, 0));
    if (help) help->rect.translate(x, 0);
    return help;
  }
  return std::nullopt;
}

const CalendarDayTile* CalendarDayCanvas::tileAt(const QPointF& point) {
  for (int i = 0; i < days_.size(); ++i) {
    const double x = columnLeft(i);
    if (point.x() < x || point.x() >= x + columnWidth_) continue;
    const CalendarDayModel& model = dayModel(i);
    const QPointF local = point - QPointF(x, 0);
    for (auto it = model.tiles.rbegin(); it != model.tiles.rend(); ++it)
      if (it->painter.model.rect.contains(local) && !tileIgnoresPointer(*it)) return &*it;
  }
  return nullptr;
}

// ---------------------------------------------------------------- page body

namespace {

// The page's scroll area with its vertical bar laid over the canvas's right
// edge instead of beside it: the canvas is as wide as the page (its columns
// line up with the header row above), so a bar taking its own strip would hide
// the last day's last pixels. The bar's track is transparent.
class OverlayBarScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange) overlayBar();
    return QScrollArea::event(e);
  }

 private:
  void overlayBar() {
    setViewportMargins(0, 0, -verticalScrollBar()->sizeHint().width(), 0);
    viewport()->lower();
  }
};

}  // namespace

CalendarPageBody::CalendarPageBody(std::shared_ptr<const CalendarViewInputs> inputs,
                                   const ui::TimeGridBodyContext& context, double windowWidth, QWidget* parent)
    : QWidget(parent), topInset_(context.headerRoom), windowWidth_(windowWidth) {
  const bool dragWrap = inputs->dragging && context.verticalScroll;
  dragWrap_ = dragWrap;
  QWidget* host = this;
  if (dragWrap) {
    auto* inner = new QWidget;
    auto* wrap = new ui::DragAutoScroll(*context.verticalScroll, *inputs->dragging, topInset_, inner, this);
    scrollHost_ = wrap;
    host = inner;
  }
  scroll_ = new OverlayBarScrollArea(host);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setWidgetResizable(false);
  canvas_ = new CalendarDayCanvas(std::move(inputs), context, windowWidth);
  scroll_->setWidget(canvas_);
  if (context.verticalScroll) context.verticalScroll->attach(scroll_->verticalScrollBar());
  // Scrolling under a resting pointer moves the landing place.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, canvas_, [c = canvas_] { c->reevaluateDrag(); });

  if (showsDayTicks(true, int(context.days.size())))
    ticks_ = new DayTicks(context.params->timeColumnWidth, context.columnWidth, int(context.days.size()), this);

  if (context.headerRow) {
    header_ = frostedHeaderPanel(context.headerRow, this);
  }
  place();
}

bool CalendarPageBody::takeInputs(std::shared_ptr<const CalendarViewInputs> inputs,
                                  const ui::TimeGridBodyContext& context, double windowWidth) {
  const bool dragWrap = inputs->dragging && context.verticalScroll;
  if (windowWidth != windowWidth_ || dragWrap != dragWrap_ || context.headerRoom != topInset_ ||
      context.days != canvas_->days() || int(std::lround(context.width)) != canvas_->width() ||
      showsDayTicks(true, int(context.days.size())) != (ticks_ != nullptr))
    return false;
  // Other hours or another ruler (the compact layout, the schedules and the
  // practice's row come after the first build) keep the body and its
  // canvas, which takes the new layout.
  if (!canvas_->takesInputsOf(*inputs) || !canvas_->takeLayout(context)) return false;
  if (ticks_) static_cast<DayTicks*>(ticks_)->setColumns(context.params->timeColumnWidth, context.columnWidth);
  return canvas_->takeInputs(std::move(inputs));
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
  // The canvas is as wide as the page; a visible scroll bar lies over its right edge
  // (OverlayBarScrollArea).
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
  // Painted, so it explains itself to the guide figure through a region.
  ui::TolExplainRegion::attach(this, QStringLiteral("Kalenderwoche"), helpText());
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
// The day head explains itself to the guide figure ("Tageskopf") and
// carries the one-time hint that it sets every appointment of the day at
// once; the hint shows on the head of the day the calendar offers it for.
namespace {
class DayHeadGuideLinks : public QObject {
 public:
  using QObject::QObject;
  Subscription offer;
};
}  // namespace

static void attachDayHeadGuide(DayHeaderWidget* head, CalendarNotifiers* notifiers) {
  QPointer<DayHeaderWidget> guard(head);
  ui::TolExplainRegion::attach(head, QStringLiteral("Tageskopf"), head->helpText(),
                               [guard](QPoint) -> std::optional<ui::TolExplainAnswer> {
                                 if (!guard) return std::nullopt;
                                 return ui::TolExplainAnswer{guard->helpText(), QStringLiteral("Tageskopf"), std::nullopt};
                               });
  if (!notifiers) return;
  ui::FeatureHintSetup setup;
  setup.id = QStringLiteral("day_head_bulk_status");
  setup.title = QStringLiteral("Alle auf einmal");
  setup.text = QStringLiteral("Klicke auf den Tageskopf: Dort kannst du den Status für alle Termine an diesem Tag auf "
                             "einmal setzen — statt Termin für Termin.");
  setup.side = ui::HintBubbleSide::belowTarget;
  setup.markSeenOnShow = true;
  setup.onAcknowledged = [notifiers] { notifiers->bulkCompletionOfferDay.emit(std::nullopt); };
  const auto offered = [guard, notifiers] {
    return guard && showsBulkStatusHint(guard->header().date, notifiers->bulkCompletionOfferDay.state());
  };
  ui::FeatureHint* hint = ui::FeatureHint::attach(head, std::move(setup), offered());
  auto* links = new DayHeadGuideLinks(head);
  links->offer = notifiers->bulkCompletionOfferDay.changes().listen(
      [hint = QPointer<ui::FeatureHint>(hint), offered](const std::optional<QDate>&) {
        if (hint) hint->setEnabled(offered());
      });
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
  const bool dayView = daysPerPage == 1;
  params.pixelsPerMinute =
      dayView ? dayViewPixelsPerMinute(availableHeight, in.openingHour, in.closingHour, in.appointmentDurationMinutes)
              : calendarPixelsPerMinute(availableHeight, in.openingHour, in.closingHour, in.appointmentDurationMinutes);
  params.timeColumnWidth = calendarRulerWidth(in.compact, windowWidth);
  params.headerHeight = dayView ? kDayViewHeaderHeight : kCalendarHeaderHeight;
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
  const auto headerOf = [inputs](const QDate& day) {
    const DateTime date = localMidnight(day);
    DayHeader header;
    if (inputs->dayHeaderFor) header = inputs->dayHeaderFor(date);
    header.date = date;
    return header;
  };
  params.dayHeadBuilder = [inputs, headerOf](const QDate& day) -> QWidget* {
    auto* head = new DayHeaderWidget(headerOf(day), inputs->now);
    attachDayHeadGuide(head, inputs->notifiers);
    return head;
  };
  // A head shown for the day takes its new header in place.
  params.dayHeadUpdater = [inputs, headerOf](QWidget* shown, const QDate& day) {
    auto* head = qobject_cast<DayHeaderWidget*>(shown);
    return head && head->takeHeader(headerOf(day), inputs->now);
  };
  if (in.onPageChanged) {
    params.onPageChanged = [inputs](const QDate& first) { inputs->onPageChanged(localMidnight(first)); };
  }
  params.bodyFactory = [inputs, windowWidth](const ui::TimeGridBodyContext& context) -> QWidget* {
    return new CalendarPageBody(inputs, context, windowWidth, context.page);
  };
  // New inputs (a filter, a selection, another state of the page) keep the
  // pages and their canvases when they lay them out alike.
  params.bodyUpdater = [inputs, windowWidth](QWidget* body, const ui::TimeGridBodyContext& context) {
    auto* page = qobject_cast<CalendarPageBody*>(body);
    return page && page->takeInputs(inputs, context, windowWidth);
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
  grid_->installEventFilter(this);
  for (QWidget* page : grid_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) page->installEventFilter(this);
}

CalendarTimeGridView::~CalendarTimeGridView() = default;

bool CalendarTimeGridView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_) {
    if (event->type() == QEvent::ChildAdded)
      if (auto* page = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) page->installEventFilter(this);
  } else if (event->type() == QEvent::Move || event->type() == QEvent::Show) {
    // The pager turned (keys, wheel, a date jump) or the pages were rebuilt
    // for a new state while the pointer rests: the place under it is
    // another day's now.
    recheckDragSoon();
  }
  return QWidget::eventFilter(watched, event);
}

void CalendarTimeGridView::recheckDragSoon() {
  if (dragRecheckPosted_ || !activeTileDrag(window())) return;
  dragRecheckPosted_ = true;
  // After the pages' layout pass, once per event round however many pages moved.
  QTimer::singleShot(0, this, [self = QPointer<CalendarTimeGridView>(this)] {
    if (!self) return;
    self->dragRecheckPosted_ = false;
    if (TileDragController* drag = activeTileDrag(self->window())) drag->reevaluate();
  });
}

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
