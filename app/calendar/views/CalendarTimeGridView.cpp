#include "calendar/views/CalendarTimeGridView.h"

#include "calendar/views/DayCanvasParts.h"

#include "scheduling/CalendarFormats.h"
#include "scheduling/TextLines.h"
#include "calendar/views/DayColumnPictures.h"
#include "scheduling/DayHeaderWidget.h"
#include "ui/drag/DragAutoScroll.h"
#include "ui/guide/FeatureHint.h"
#include "ui/guide/TolExplainRegion.h"
#include "ui/theme/Theme.h"
#include "scheduling/ViewText.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/TimeGridLayout.h"

#include "calendar/DragController.h"
#include "appointments/TimeFormats.h"
#include "scheduling/Availability.h"
#include "calendar/SlotPreview.h"
#include "appointments/TherapistSchedule.h"
#include "ui/drag/HoldRecognizer.h"
#include "model/DomainRules.h"
#include <QApplication>
#include <QChildEvent>
#include <QFontMetricsF>
#include <QTimer>
#include <QToolTip>
#include <QMouseEvent>
#include <QPaintEngine>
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
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// The kit's modifier test (ui/components/Components.h, whose card types
// clash with the shape painters this file draws with).
namespace tolvane::ui {
bool isControlOrMetaPressed();
}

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

using daycanvas::edgeOf;
using daycanvas::Jobs;
using daycanvas::localMidnight;
using daycanvas::resizedRect;
using daycanvas::runSideBySide;

namespace {

const QColor kNowLineRed{0xE5, 0x39, 0x35};

// The format the kept picture takes for a surface. The picture is opaque
// (white first, everything over it), so the 8-bit-per-channel formats with
// and without alpha hold and blend the same pixels (the raster engine draws
// text on them alike): one picture serves the window's backing store and an
// image rendered into, and turning from one to the other paints nothing
// again. Other 32-bit formats get a picture of their own.
QImage::Format layerFormatFor(QImage::Format surface) {
  switch (surface) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return QImage::Format_ARGB32_Premultiplied;
    default:
      return surface;
  }
}

// Copies `from` into `to` with its top-left pixel at `at`, pixel for pixel
// (both of one format, `from` lying wholly inside `to`).
void copyPixels(const QImage& from, QImage& to, const QPoint& at) {
  const qsizetype bytes = qsizetype(from.width()) * (from.depth() / 8);
  for (int y = 0; y < from.height(); ++y)
    std::memcpy(to.scanLine(at.y() + y) + qsizetype(at.x()) * (to.depth() / 8), from.constScanLine(y), size_t(bytes));
}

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
  const QList<qint64> groups = laneGroupOrder(shown, eventTherapists);
  const auto placed = ui::layoutTimeGridLanes(
      g.width, in.openingHour, g.pixelsPerMinute, entries, std::max(in.closingHour, in.openingHour + 1),
      laneOuterGap(g.windowWidth),
      [](const ui::TimeGridEntry<AppointmentPayload>& e) { return e.value->appointment->therapistId; }, groups);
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
    ti.highlighted = in.highlightedAppointmentId && item->appointment->id == in.highlightedAppointmentId;
    ti.wideWindow = g.windowWidth >= 700;
    ti.hasStatusTap = tile.statusTap && bool(in.onStatusTap);
    ti.hasRequestDecision = bool(in.onRequestDecision);
    if (in.notifiers) ti.busyIds = in.notifiers->appointmentBusyIds.state();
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
  setupPointer();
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
    work.emplace_back([&, k, day = days_.at(days[k])] { built[size_t(k)] = buildCalendarDayModel(in, day, g, at); });
  runSideBySide(work, Jobs::building);
  for (qsizetype k = 0; k < days.size(); ++k) {
    models_[days[k]] = std::move(built[size_t(k)]);
    ++builds_;
    ++buildsApart_;
  }
}

void CalendarDayCanvas::invalidateDay(int index) {
  if (index < 0 || index >= models_.size()) return;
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
  auto mark = [&](const QRectF& r) { markLayerStale(r.translated(x, 0).toAlignedRect().intersected(span)); };
  if (before->slotGrid && after.slotGrid) {
    for (const QRectF& r : slotGridChangedAreas(*before->slotGrid, *after.slotGrid)) mark(r);
  } else if (before->slotGrid || after.slotGrid) {
    markLayerStale(span);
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
}

bool CalendarDayCanvas::takeInputs(std::shared_ptr<const CalendarViewInputs> inputs) {
  if (!inputs || inputs->store != inputs_->store || inputs->notifiers != inputs_->notifiers) return false;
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

void CalendarDayCanvas::invalidateAll() {
  for (auto& m : models_) m.reset();
  for (auto& m : shownBefore_) m.reset();
  markLayerStale(rect());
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
      if (it->painter.model.rect.contains(local) && !tileIgnoresPointer(*it)) return &*it;
  }
  return nullptr;
}

namespace {

constexpr double kResizeHandle = 7;
constexpr int kPendingResizeMs = 3000;

bool isPrimaryMouse(const QMouseEvent* event) {
  return event->buttons() == Qt::LeftButton && event->pointingDevice() &&
         event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
}

// Which handle of a tile lies under a point (none: the body).
std::optional<bool> handleAt(const CalendarDayTile& tile, const QPointF& local, bool resizable) {
  if (!resizable) return std::nullopt;
  const QRectF r = tile.painter.model.rect;
  if (tile.resize.canResizeTop && local.y() >= r.top() && local.y() < r.top() + kResizeHandle) return true;
  if (tile.resize.canResizeBottom && local.y() <= r.bottom() && local.y() > r.bottom() - kResizeHandle) return false;
  return std::nullopt;
}

}  // namespace

CalendarDayCanvas::TileShown CalendarDayCanvas::tileShown(const CalendarDayTile& tile,
                                                         const TileDragController* activeDrag) {
  TileShown shown;
  const std::optional<qint64> id = tile.item ? tile.item->appointment->id : std::nullopt;
  shown.dragged = id && activeDrag && activeDrag->item() && activeDrag->item()->appointment->id == id;
  // A tile that may share its time steps into the left half while a
  // parallel booking of its therapist is previewed over it.
  shown.narrowed = tile.item && inputs_->notifiers &&
                   tileNarrowing(tile.item->appointment, inputs_->notifiers->modifierHeld.state(),
                                 inputs_->notifiers->parallelSlotPreview.state())
                       .leftHalf;
  if (shown.narrowed) return shown;
  shown.resizing = id && press_ && press_->resizingTop && press_->item && press_->item->appointment->id == id;
  if (shown.resizing) {
    shown.edge = std::make_pair(*press_->resizingTop, press_->liveDelta);
  } else if (id && pending_ && pending_->id == *id) {
    // The saved row has arrived once the tile's times differ.
    if (tile.item->appointment->start == pending_->start && tile.item->appointment->end == pending_->end)
      shown.edge = std::make_pair(pending_->top, pending_->delta);
    else
      pending_.reset();
  }
  return shown;
}

void CalendarDayCanvas::paintTile(QPainter& p, const CalendarDayTile& tile, const QSizeF& column,
                                  const TileDragController* activeDrag) {
  const TileShown shown = tileShown(tile, activeDrag);
  if (shown.narrowed) {
    AppointmentTilePainter half = tile.painter;
    half.model.rect.setWidth(half.model.rect.width() / 2);
    if (shown.dragged) half.model.opacity = 0.3;
    half.paint(p, column);
    return;
  }
  if (shown.asModel()) {
    tile.painter.paint(p, column);
    return;
  }
  const auto& edge = shown.edge;
  AppointmentTilePainter look = tile.painter;
  if (shown.dragged) look.model.opacity = 0.3;
  if (edge) look.model.rect = resizedRect(look.model.rect, edge->first, edge->second, pixelsPerMinute_);
  look.paint(p, column);
  if (!shown.resizing) return;
  // The live label: the new times and length.
  const auto times = resizedTimes(edgeOf(*tile.item, press_->bounds, edge->first, inputs_->slotLength), edge->second);
  if (!times) return;
  const int minutes =
      int((times->second.microsecondsSinceEpoch() - times->first.microsecondsSinceEpoch()) / 60000000);
  const QString text = formatTime(times->first) + QStringLiteral(" – ") + formatTime(times->second) +
                       QLatin1Char('\n') + QString::number(minutes) + QStringLiteral(" Min.");
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor accent = ui::appTheme().colors.primary;
  accent.setAlpha(230);
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRoundedRect(look.model.rect, 16, 16);
  p.setPen(Qt::white);
  p.setFont(calendarViewFont(this, 11, 600));
  p.drawText(look.model.rect, Qt::AlignCenter, text);
  p.restore();
}

bool CalendarDayCanvas::columnIsLive(int index, const TileDragController* activeDrag) {
  if (!previewsOf(index).isEmpty()) return true;
  for (const CalendarDayTile& tile : dayModel(index).tiles)
    if (!tileShown(tile, activeDrag).asModel()) return true;
  return false;
}

QRect CalendarDayCanvas::columnSpan(int index) const {
  // A pixel more on either side: the column's edges are not whole pixels.
  const int x0 = int(std::floor(columnLeft(index))) - 1;
  const int x1 = int(std::ceil(columnLeft(index + 1))) + 1;
  return QRect(x0, 0, x1 - x0 + 1, height()).intersected(rect());
}

void CalendarDayCanvas::markLayerStale(const QRect& area) { layerStale_ += area.intersected(rect()); }

void CalendarDayCanvas::changeEvent(QEvent* event) {
  // The ruler's font and colours follow the widget's.
  const QEvent::Type t = event->type();
  // (The day columns' pictures do not follow them: their painters set the
  // fonts and colours of the day models.)
  if (t == QEvent::PaletteChange || t == QEvent::FontChange || t == QEvent::StyleChange) markLayerStale(rect());
  QWidget::changeEvent(event);
}

namespace {

// The lines and columns a canvas paints its days over.
struct DayGround {
  double ruler = 0;
  double columnWidth = 0;
  int days = 0;
  double pixelsPerMinute = 0;
  int rows = 1;
  int subLines = 0;
  QSizeF size;
};

// How one day shows in a paint: its model and previews, and a tile painter
// for tiles that show otherwise than their models (none: every tile shows
// as its model).
struct DayLook {
  const CalendarDayModel* model = nullptr;
  QList<SlotGridPreview> previews;
  std::function<bool(const CalendarDayTile&)> showsAsModel;
  std::function<void(QPainter&, const CalendarDayTile&, const QSizeF&)> paintTile;
};

// The white ground, the hour lines, the days that reach into `dirty` and
// the day separators; everything but the ruler. A day without a model is
// left out. Touches no widget, so that columns can be painted away from
// the UI thread.
void paintDays(QPainter& p, const QRect& dirty, const DayGround& g, const std::function<DayLook(int)>& lookOf) {
  p.fillRect(dirty, Qt::white);
  const ui::TimeGridPainter lines{g.ruler, g.columnWidth, g.days, g.pixelsPerMinute * 60, g.rows,
                                  QColor(0xEE, 0xEE, 0xEE), g.subLines};
  lines.paint(p, g.size);
  for (int i = 0; i < g.days; ++i) {
    const double x = g.ruler + i * g.columnWidth;
    if (x + g.columnWidth < dirty.left() || x > dirty.right() + 1) continue;
    const DayLook look = lookOf(i);
    if (!look.model) continue;
    p.save();
    p.translate(x, 0);
    const QSizeF column(g.columnWidth, g.size.height());
    // What lies outside the dirty part is left out (antialiased edges and
    // the highlight frame reach a pixel or two beyond a rectangle).
    const QRectF exposed = QRectF(dirty).translated(-x, 0).adjusted(-3, -3, 3, 3);
    DaySlotGridPainter grid{look.model->slotGrid, look.previews, Qt::white};
    grid.exposed = exposed;
    grid.paint(p, column);
    p.setClipRect(QRectF(QPointF(0, 0), column));
    for (const CalendarDayTile& tile : look.model->tiles) {
      const bool asModel = !look.showsAsModel || look.showsAsModel(tile);
      if (!tile.painter.model.rect.intersects(exposed) && asModel) continue;
      if (asModel || !look.paintTile) tile.painter.paint(p, column);
      else look.paintTile(p, tile, column);
    }
    p.restore();
  }
  if (g.days >= 2) ui::DaySeparatorPainter{g.ruler, g.columnWidth, g.days}.paint(p, g.size);
}

}  // namespace

void CalendarDayCanvas::paintContent(QPainter& p, const QRect& dirty) {
  const TileDragController* activeDrag = activeTileDrag(window());
  DayGround ground{ruler_, columnWidth_, int(days_.size()), pixelsPerMinute_, std::max(1, endHour_ - startHour_),
                   subLines_, QSizeF(size())};
  paintDays(p, dirty, ground, [&](int i) {
    DayLook look;
    look.model = &dayModel(i);
    look.previews = previewsOf(i);
    look.showsAsModel = [this, activeDrag](const CalendarDayTile& tile) {
      return tileShown(tile, activeDrag).asModel();
    };
    look.paintTile = [this, activeDrag](QPainter& painter, const CalendarDayTile& tile, const QSizeF& column) {
      paintTile(painter, tile, column, activeDrag);
    };
    return look;
  });
  // The ruler: white under the labels so that nothing shows through.
  if (dirty.left() < ruler_) {
    p.fillRect(QRectF(0, 0, ruler_, height()), Qt::white);
    const bool compact = inputs_->compact;
    const double side = hourLabelSideSpace(compact);
    p.setFont(calendarViewFont(this, compact ? 11 : 12, 500));
    p.setPen(ui::onPrimaryContainerOf(this));
    for (const RulerLabel& label : rulerLabels(startHour_, endHour_, pixelsPerMinute_, true)) {
      const QRectF box(side / 2, label.top, std::max(0.0, ruler_ - side), 20);
      drawTextLine(p, box, Qt::AlignRight | Qt::AlignTop, calendarHourLabel(label.hour, compact, windowWidth_));
    }
  }
}

void CalendarDayCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  // The layer is kept for raster surfaces of 32 bits; other surfaces and
  // fractional scales are painted directly.
  const QPaintEngine* engine = p.paintEngine();
  const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  const QImage* surface =
      engine && engine->type() == QPaintEngine::Raster && device && device->devType() == QInternal::Image
          ? static_cast<const QImage*>(device)
          : nullptr;
  // Copied pixel for pixel only at a whole scale without turning, and at whole pixels.
  const qreal dpr = surface ? surface->devicePixelRatio() : 1;
  const QTransform placed = p.deviceTransform();
  const bool pixelForPixel = dpr == std::round(dpr) && placed.m11() == dpr && placed.m22() == dpr &&
                             placed.m12() == 0 && placed.m21() == 0 && placed.dx() == std::round(placed.dx()) &&
                             placed.dy() == std::round(placed.dy());
  if (!surface || surface->depth() != 32 || !pixelForPixel || width() <= 0 || height() <= 0) {
    paintContent(p, event->rect());
    return;
  }
  const int scale = int(dpr);
  const QImage::Format format = layerFormatFor(surface->format());
  if (layerFormat_ != format || layerScale_ != dpr) {
    layerBands_.clear();
    layerFormat_ = format;
    layerScale_ = dpr;
    layerStale_ = QRegion(rect());
    liveColumns_ = QList<bool>(days_.size(), false);
    for (auto& m : shownBefore_) m.reset();
  }
  const QRect exposed = event->rect().intersected(rect());
  if (exposed.isEmpty()) return;
  const int firstBand = exposed.top() / kLayerBandHeight;
  const int lastBand = exposed.bottom() / kLayerBandHeight;
  // Bands far from what is shown are dropped; they are painted again when
  // they come back into view.
  const QRect shown = exposed | visibleRegion().boundingRect();
  const int keepFrom = shown.top() / kLayerBandHeight - 2;
  const int keepTo = shown.bottom() / kLayerBandHeight + 2;
  for (auto it = layerBands_.begin(); it != layerBands_.end();)
    it = it->first < keepFrom || it->first > keepTo ? layerBands_.erase(it) : std::next(it);
  for (int band = firstBand; band <= lastBand; ++band) {
    const QRect area = bandRect(band);
    QImage& image = layerBands_[band];
    if (image.size() == area.size() * scale) continue;
    image = QImage(area.size() * scale, layerFormat_);
    image.setDevicePixelRatio(dpr);
    markLayerStale(area);
  }
  // The days shown now whose models are to be built are built side by side.
  {
    QList<int> unbuilt;
    for (int i = 0; i < days_.size(); ++i)
      if (!models_[i] && columnSpan(i).intersects(exposed)) unbuilt.append(i);
    buildDayModelsApart(unbuilt);
  }
  const TileDragController* activeDrag = activeTileDrag(window());
  // Columns that showed more than their model at the last paint, or do now,
  // are painted anew.
  QList<bool> live(days_.size(), false);
  for (int i = 0; i < days_.size(); ++i) {
    const QRect span = columnSpan(i);
    if (!span.intersects(exposed)) {
      live[i] = liveColumns_.value(i);
      if (shownBefore_[i]) {
        shownBefore_[i].reset();
        markLayerStale(span);
      }
      continue;
    }
    markChangedParts(i);
    live[i] = columnIsLive(i, activeDrag);
    if (live[i] || liveColumns_.value(i)) markLayerStale(span);
  }
  const QRegion redo = layerStale_.intersected(exposed);
  // Columns are taken from and kept as whole pictures at a scale of one,
  // where a column's content covers whole pixels between its rounded edges.
  const bool pictures = scale == 1;
  QList<const std::map<int, DayColumnPictures::Rows>*> kept(days_.size(), nullptr);
  QList<bool> keptLooked(days_.size(), false);
  if (!redo.isEmpty()) {
    // What each band still needs after the kept pictures.
    std::map<int, QRegion> toPaint;
    for (int band = firstBand; band <= lastBand; ++band) {
      const QRect area = bandRect(band);
      QRegion inBand = redo.intersected(area);
      if (inBand.isEmpty()) continue;
      QImage& image = layerBands_[band];
      // A stale column whose model paints as one painted before on a canvas
      // like this one takes that picture's pixels.
      for (int i = 0; pictures && i < days_.size(); ++i) {
        const QRect strip = columnPixels(i).intersected(area);
        if (live[i] || strip.isEmpty() || !inBand.intersects(strip)) continue;
        if (!keptLooked[i]) {
          keptLooked[i] = true;
          kept[i] = DayColumnPictures::instance().find(columnGeometry(i), dayModel(i));
        }
        const DayColumnPictures::Rows* rows = nullptr;
        if (kept[i]) {
          const auto found = kept[i]->find(band);
          if (found != kept[i]->end()) rows = &found->second;
        }
        if (!rows) continue;
        const QRect keptRows(strip.left(), area.top() + rows->top, rows->pixels.width(), rows->pixels.height());
        if (rows->pixels.width() != strip.width() || !strip.contains(keptRows) ||
            rows->pixels.format() != image.format() || !inBand.intersects(keptRows))
          continue;
        copyPixels(rows->pixels, image, keptRows.topLeft() - area.topLeft());
        inBand -= keptRows;
        ++picturesTaken_;
      }
      if (!inBand.isEmpty()) toPaint[band] = inBand;
    }
    // The stale rows of quiet columns are painted side by side on worker
    // threads, every band of a column by one.
    if (pictures) paintColumnsApart(toPaint);
    for (auto& [band, inBand] : toPaint) {
      if (inBand.isEmpty()) continue;
      const QRect area = bandRect(band);
      QImage& image = layerBands_[band];
      // Part by part, so that the days between two changed places are left
      // alone; many small parts are painted as one.
      const QList<QRect> parts = inBand.rectCount() > 16 ? QList<QRect>{inBand.boundingRect()}
                                                         : QList<QRect>(inBand.begin(), inBand.end());
      for (const QRect& part : parts) {
        // The part bounds the painting as the exposed area bounds a widget's,
        // set before the painter begins: a painter's own clip (which the
        // painters replace here and there) stays inside it.
        const QRect device(QPoint(part.left(), part.top() - area.top()) * scale, part.size() * scale);
        image.paintEngine()->setSystemClip(QRegion(device));
        {
          QPainter lp(&image);
          lp.translate(0, -area.top());
          lp.setPen(QPen(palette().brush(foregroundRole()), 1));
          lp.setFont(font());
          paintContent(lp, part);
        }
        image.paintEngine()->setSystemClip(QRegion());
      }
    }
    layerStale_ -= redo;
    ++layerPaints_;
  }
  // The columns painted now and shown as their models are kept as
  // pictures: in each band, the rows of the column that are painted now.
  for (int i = 0; pictures && !redo.isEmpty() && i < days_.size(); ++i) {
    if (live[i]) continue;
    std::map<int, DayColumnPictures::Rows> fresh;
    for (int band = firstBand; band <= lastBand; ++band) {
      const QRect area = bandRect(band);
      const QRect strip = columnPixels(i).intersected(area);
      if (strip.isEmpty() || !redo.intersects(strip)) continue;
      const QRegion painted = QRegion(strip) - layerStale_;
      if (painted.rectCount() != 1) continue;
      const QRect rows = painted.boundingRect();
      if (rows.width() != strip.width()) continue;
      if (!keptLooked[i]) {
        keptLooked[i] = true;
        kept[i] = DayColumnPictures::instance().find(columnGeometry(i), dayModel(i));
      }
      if (kept[i]) {
        const auto found = kept[i]->find(band);
        if (found != kept[i]->end() && found->second.pixels.height() >= rows.height()) continue;
      }
      fresh[band] = DayColumnPictures::Rows{rows.top() - area.top(),
                                            layerBands_[band].copy(rows.translated(0, -area.top()))};
    }
    // Keeping may evict what an earlier column found.
    if (!fresh.empty()) {
      DayColumnPictures::instance().keep(columnGeometry(i), dayModel(i), std::move(fresh));
      std::fill(keptLooked.begin(), keptLooked.end(), false);
    }
  }
  // A live column stays stale: the next paint shows it as it is then.
  for (int i = 0; i < days_.size(); ++i)
    if (live[i]) markLayerStale(columnSpan(i));
  liveColumns_ = live;
  for (int band = firstBand; band <= lastBand; ++band) {
    const QRect area = bandRect(band);
    const QRect part = exposed.intersected(area);
    p.drawImage(QRectF(part), layerBands_[band],
                QRectF(QPointF(part.left(), part.top() - area.top()) * dpr, QSizeF(part.size()) * dpr));
  }
}

void CalendarDayCanvas::paintColumnsApart(std::map<int, QRegion>& stale) {
  // A column's pixels, between its edges rounded as the raster engine
  // rounds its clip, show only its own day over the canvas's lines, so each
  // is painted with its day alone, into a picture of its own per band, and
  // copied in. Only columns that show their models are (the pointer's
  // previews and a moved tile read the canvas's state), and not the ruler.
  const TileDragController* activeDrag = activeTileDrag(window());
  struct Piece {
    int band = 0;
    QRect area;  // the band on the canvas
    QRegion region;
    QRect bounds;
    int left = 0;  // the picture's left edge on the canvas
    QImage pixels;
  };
  struct Column {
    int day = 0;
    const CalendarDayModel* model = nullptr;
    std::vector<Piece> pieces;
  };
  std::vector<Column> columns;
  for (int i = 0; i < days_.size(); ++i) {
    Column column{i, nullptr, {}};
    bool reachesRuler = false;
    for (const auto& [band, inBand] : stale) {
      const QRect area = bandRect(band);
      const QRegion region = inBand.intersected(columnPixels(i).intersected(area));
      if (region.isEmpty()) continue;
      const QRect bounds = region.boundingRect();
      reachesRuler = reachesRuler || bounds.left() < ruler_;
      // A whole multiple of the hatching's tile from the canvas's left.
      const int left = bounds.left() / 64 * 64;
      column.pieces.push_back(Piece{band, area, region, bounds, left, QImage()});
    }
    if (column.pieces.empty() || reachesRuler || columnIsLive(i, activeDrag)) continue;
    column.model = &dayModel(i);
    columns.push_back(std::move(column));
  }
  if (columns.size() < 2) return;
  const DayGround ground{ruler_, columnWidth_, int(days_.size()), pixelsPerMinute_, std::max(1, endHour_ - startHour_),
                         subLines_, QSizeF(size())};
  const QPen pen(palette().brush(foregroundRole()), 1);
  const QFont widgetFont = font();
  const QImage::Format format = layerFormat_;
  const auto paintPiece = [&](const Column& column, Piece& piece) {
    piece.pixels = QImage(piece.bounds.right() + 1 - piece.left, piece.area.height(), format);
    piece.pixels.paintEngine()->setSystemClip(piece.region.translated(-piece.left, -piece.area.top()));
    {
      QPainter lp(&piece.pixels);
      lp.translate(-piece.left, -piece.area.top());
      lp.setPen(pen);
      lp.setFont(widgetFont);
      paintDays(lp, piece.bounds, ground, [&](int j) {
        DayLook look;
        if (j == column.day) look.model = column.model;
        return look;
      });
    }
    piece.pixels.paintEngine()->setSystemClip(QRegion());
  };
  std::vector<std::function<void()>> work;
  for (Column& column : columns)
    work.emplace_back([&paintPiece, &column] {
      for (Piece& piece : column.pieces) paintPiece(column, piece);
    });
  runSideBySide(work, Jobs::painting);
  for (const Column& column : columns) {
    for (const Piece& piece : column.pieces) {
      QImage& band = layerBands_[piece.band];
      for (const QRect& r : piece.region) {
        const QImage rows = piece.pixels.copy(r.translated(-piece.left, -piece.area.top()));
        copyPixels(rows, band, r.topLeft() - piece.area.topLeft());
      }
      stale[piece.band] -= piece.region;
      ++columnsPaintedApart_;
    }
  }
}

QRect CalendarDayCanvas::columnPixels(int index) const {
  // Each column's content is clipped to its rectangle, whose edges the
  // raster engine rounds to whole pixels.
  const int left = qRound(columnLeft(index));
  int right = qRound(columnLeft(index) + columnWidth_);
  if (index + 1 < days_.size()) right = std::min(right, qRound(columnLeft(index + 1)));
  return QRect(left, 0, std::max(0, right - left), height()).intersected(rect());
}

DayColumnGeometry CalendarDayCanvas::columnGeometry(int index) const {
  DayColumnGeometry g;
  g.day = days_[index];
  g.index = index;
  g.canvas = size();
  g.ruler = ruler_;
  g.columnWidth = columnWidth_;
  g.pixelsPerMinute = pixelsPerMinute_;
  g.days = int(days_.size());
  g.startHour = startHour_;
  g.endHour = endHour_;
  g.subLines = subLines_;
  g.format = layerFormat_;
  g.scale = layerScale_;
  return g;
}

QRect CalendarDayCanvas::bandRect(int band) const {
  const int top = band * kLayerBandHeight;
  return QRect(0, top, width(), std::max(0, std::min(kLayerBandHeight, height() - top)));
}

QList<int> CalendarDayCanvas::layerBands() const {
  QList<int> bands;
  for (const auto& entry : layerBands_) bands.append(entry.first);
  return bands;
}

int CalendarDayCanvas::dayIndexAt(double x) const {
  if (columnWidth_ <= 0 || x < ruler_) return -1;
  const int index = int((x - ruler_) / columnWidth_);
  return index < days_.size() ? index : -1;
}

DropGrid CalendarDayCanvas::dropGridOf(int index) const {
  const CalendarViewInputs& in = *inputs_;
  DropGrid g;
  const QDate& day = days_[index];
  g.day = SlotDay{localMidnight(day), in.schedulingMode, in.isHoliday && in.isHoliday(localMidnight(day))};
  g.width = columnWidth_;
  g.pixelsPerMinute = pixelsPerMinute_;
  g.openingHour = startHour_;
  g.slotLength = in.slotLength;
  if (in.store)
    for (const AppointmentPayload& item : in.store->appointmentsOnDay(day))
      if (item) g.appointments.append(*item);
  g.schedules = orderedSchedules(in.schedules);
  g.settings = in.slotSettings;
  return g;
}

std::optional<DropEvaluation> CalendarDayCanvas::evaluateDropAt(const QPoint& tileTopLeft, double anchorX) {
  if (!drag_ || !drag_->item()) return std::nullopt;
  return evaluateDropOf(*drag_->item(), tileTopLeft, anchorX);
}

std::optional<DropEvaluation> CalendarDayCanvas::evaluateDropOf(const AppointmentWithDetails& item,
                                                                const QPoint& tileTopLeft, double anchorX) {
  const QPointF local = mapFromGlobal(QPointF(tileTopLeft));
  const QPointF pointer(local.x() + anchorX, local.y());
  if (!rect().contains(pointer.toPoint())) return std::nullopt;
  const int index = dayIndexAt(pointer.x());
  if (index < 0) return std::nullopt;
  const DropGrid grid = dropGridOf(index);
  return evaluateDrop(grid, QPointF(local.x() - columnLeft(index), local.y()), anchorX, item);
}

void CalendarDayCanvas::reevaluateDrag() {
  // The drag may have started on another page's canvas.
  if (TileDragController* active = activeTileDrag(window())) active->reevaluate();
}

void CalendarDayCanvas::startDrag() {
  if (!press_ || !inputs_->notifiers || !press_->item || !window()) return;
  if (activeTileDrag(window())) return;
  // The drag belongs to the window, not to this page: the pager may turn to
  // another day while it runs, and the canvas under the pointer is the target.
  const QRectF tile = press_->rect;
  const QPointF anchor = press_->at - tile.topLeft();
  const AppointmentPayload item = press_->item;
  const std::shared_ptr<const CalendarViewInputs> inputs = inputs_;
  auto shown = std::make_shared<QPointer<CalendarDayCanvas>>();
  auto controller = std::make_shared<QPointer<TileDragController>>();
  QPointer<QWidget> host(window());
  QPointer<CalendarDayCanvas> self(this);
  TileDragController::Hooks hooks;
  hooks.evaluate = [host, shown, anchor, item](const QPoint& topLeft, double anchorX) -> std::optional<DropEvaluation> {
    CalendarDayCanvas* target = host ? canvasUnder(*host, topLeft + anchor.toPoint()) : nullptr;
    std::optional<DropEvaluation> result;
    if (target) result = target->evaluateDropOf(*item, topLeft, anchorX);
    if (*shown && *shown != target) (*shown)->showDropCandidate(std::nullopt, *item, topLeft, anchorX);
    *shown = target;
    if (target) target->showDropCandidate(result, *item, topLeft, anchorX);
    return result;
  };
  hooks.move = [inputs](const AppointmentWithDetails& moved, const DateTime& start, const std::optional<Therapist>& t) {
    if (!inputs->onMove) return;
    Therapist target;
    if (t) target = *t;
    else if (moved.therapist) target = *moved.therapist;
    else target.id = moved.appointment->therapistId;
    inputs->onMove(moved, start, target);
  };
  hooks.refuse = [inputs](const QString& sentence, const std::optional<QString>& person) {
    if (inputs->onDropRefused) inputs->onDropRefused(sentence, person);
  };
  hooks.ended = [self, shown, controller, item] {
    if (*shown) (*shown)->showDropCandidate(std::nullopt, *item, {}, 0);
    if (self) self->update();
    if (*controller) (*controller)->deleteLater();
  };
  drag_ = new TileDragController(*inputs_->notifiers, std::move(hooks), window());
  *controller = drag_;
  const QRect global(mapToGlobal(tile.topLeft().toPoint()), tile.size().toSize());
  drag_->begin(press_->item, press_->look, QSizeF(columnWidth_, height()), global, anchor, window());
  press_.reset();
  pressDragged_ = true;
  clearHover();
  update();
}

void CalendarDayCanvas::mousePressEvent(QMouseEvent* event) {
  // A press on a tile is the tile's; elsewhere it goes on to the pager (a swipe).
  press_.reset();
  pressDragged_ = false;
  tilePressed_ = false;
  touchPress_ = ui::isTouchPointer(*event);
  hold_->cancel();
  if (event->button() == Qt::RightButton && !touchPress_) {
    const CalendarDayTile* tile = tileAt(event->position());
    if (tile && tile->item && inputs_->onTileMenu) {
      inputs_->onTileMenu(*tile->item, event->globalPosition().toPoint(), this);
      event->accept();
      return;
    }
    // The secondary button alone on an empty slot: its menu.
    if (!tile && event->buttons() == Qt::RightButton &&
        requestSlotMenu(event->position(), event->globalPosition().toPoint())) {
      event->accept();
      return;
    }
  }
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const CalendarDayTile* tile = tileAt(event->position());
  if (!tile) {
    clearHover();
    if (touchPress_) startTouchPress(event, nullptr);
    else startSlotPress(event);
    event->ignore();
    return;
  }
  tilePressed_ = true;
  if (touchPress_) startTouchPress(event, tile);
  const int day = dayIndexAt(event->position().x());
  TilePress p;
  p.item = tile->item;
  p.day = day;
  p.rect = tile->painter.model.rect.translated(columnLeft(day), 0);
  p.at = event->position();
  p.look = tile->painter;
  p.bounds = tile->resize;
  const bool resizable = inputs_->onResize && inputs_->notifiers && pixelsPerMinute_ > 0 && isPrimaryMouse(event);
  p.resizingTop = handleAt(*tile, event->position() - QPointF(columnLeft(day), 0), resizable);
  press_ = std::move(p);
  if (press_->resizingTop) QToolTip::hideText();
  event->accept();
}

namespace {

// Follows the pointer for a slot press the pager received.
class SlotPressFilter : public QObject {
 public:
  SlotPressFilter(std::function<void(const QPoint&)> moved, std::function<void()> released, QObject* parent)
      : QObject(parent), moved_(std::move(moved)), released_(std::move(released)) {
    qApp->installEventFilter(this);
  }
  ~SlotPressFilter() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) moved_(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    else if (event->type() == QEvent::MouseButtonRelease) QTimer::singleShot(0, parent(), released_);
    return false;
  }

 private:
  std::function<void(const QPoint&)> moved_;
  std::function<void()> released_;
};

constexpr int kSwipeSlop = 8;

}  // namespace

int CalendarDayCanvas::freeRoomAfter(int day, qint64 therapistId, const DateTime& start) const {
  const CalendarViewInputs& in = *inputs_;
  const int from = minuteOfDay(start);
  int limit = 1440;
  if (in.store) {
    for (const AppointmentPayload& item : in.store->appointmentsOnDay(days_[day])) {
      if (!item) continue;
      const Appointment& a = item->appointment;
      if (a.therapistId != therapistId || a.deleted || isCanceledStatus(a) || !a.start.isAfter(start)) continue;
      DateTime obstacle = a.start;
      if (!a.blocker) {
        obstacle = paddedStartOf(a, in.slotSettings);
        if (in.slotSettings.breakGridMinutes > 0) obstacle = floorToGridLine(obstacle, in.slotSettings.breakGridMinutes);
      }
      limit = std::min(limit, minuteOfDay(obstacle));
    }
  }
  if (const TherapistWithDetails* schedule = scheduleOf(in.schedules, therapistId))
    for (const MinuteRange& m : meetingWindowsOn(*schedule, localMidnight(days_[day])))
      if (m.start > from && m.start < limit) limit = m.start;
  return limit - from;
}

void CalendarDayCanvas::startSlotPress(const QMouseEvent* event) {
  slotPress_.reset();
  if (!inputs_->onSlotAction || event->buttons() != Qt::LeftButton) return;
  const int day = dayIndexAt(event->position().x());
  if (day < 0) return;
  const DropGrid grid = dropGridOf(day);
  const std::optional<DateTime> start = dropSlotStartAt(grid, event->position().y());
  const TherapistWithDetails* therapist = dropTherapistAt(grid, event->position().x() - columnLeft(day));
  if (!start || !therapist) return;
  GridPointerState pointer;
  for (const AppointmentPayload& item : inputs_->store ? inputs_->store->appointmentsOnDay(days_[day])
                                                         : QList<AppointmentPayload>{})
    if (item) pointer.items.append(item);
  pointer.defaultAppointmentMinutes = inputs_->appointmentDurationMinutes;
  if (inputs_->notifiers) pointer.pickedForMoving = inputs_->notifiers->heldAppointment.state();
  pointer.modifierHeld = ui::isControlOrMetaPressed();
  // An occupied slot starts nothing unless it may be shared.
  if (!SlotPreview::isAllowedAt(pointer, *therapist, *start, grid.slotLength) &&
      SlotPreview::isOccupied(pointer, *therapist, *start, grid.slotLength))
    return;
  SlotPress press;
  press.start = *start;
  press.therapist = therapist->therapist;
  press.day = day;
  press.at = event->globalPosition().toPoint();
  press.defaultMinutes = SlotPreview::durationMinutes(pointer);
  press.minutes = press.defaultMinutes;
  press.withModifier = pointer.modifierHeld;
  slotPress_ = press;
  delete slotFilter_;
  QPointer<CalendarDayCanvas> self(this);
  slotFilter_ = new SlotPressFilter(
      [self](const QPoint& global) {
        if (self) self->followSlotPress(global);
      },
      [self] {
        if (self) self->finishSlotPress();
      },
      this);
}

void CalendarDayCanvas::followSlotPress(const QPoint& global) {
  if (!slotPress_) return;
  const QPoint d = global - slotPress_->at;
  if (std::abs(d.x()) > kSwipeSlop && std::abs(d.x()) > std::abs(d.y())) {
    // The pager swipes: no slot action.
    updateDay(slotPress_->day);
    slotPress_.reset();
    return;
  }
  slotPress_->withModifier = slotPress_->withModifier || ui::isControlOrMetaPressed();
  const int slot = std::max(1, inputs_->slotLength);
  const double y = mapFromGlobal(QPointF(global)).y();
  const int slotMinute = int(std::floor(y / pixelsPerMinute_ / slot)) * slot + startHour_ * 60;
  const int startMinute = minuteOfDay(slotPress_->start);
  const int room = std::max(slotPress_->defaultMinutes,
                            freeRoomAfter(slotPress_->day, slotPress_->therapist.id.value_or(0), slotPress_->start));
  const int length = std::clamp(slotMinute + slot - startMinute, slotPress_->defaultMinutes, room);
  const bool changed = length != slotPress_->minutes || (slotMinute != startMinute && !slotPress_->moved);
  if (slotMinute != startMinute) slotPress_->moved = true;
  slotPress_->minutes = length;
  // The pulled-open preview follows.
  if (changed) updateDay(slotPress_->day);
}

void CalendarDayCanvas::finishSlotPress() {
  if (slotFilter_) slotFilter_->deleteLater();
  slotFilter_ = nullptr;
  const std::optional<SlotPress> press = std::exchange(slotPress_, std::nullopt);
  if (press) updateDay(press->day);
  if (!press || !inputs_->onSlotAction) return;
  const int minutes = press->moved ? press->minutes : press->defaultMinutes;
  inputs_->onSlotAction(press->start, press->therapist, minutes, press->withModifier || ui::isControlOrMetaPressed());
}

void CalendarDayCanvas::startTouchPress(const QMouseEvent* event, const CalendarDayTile* tile) {
  hold_->press(event->position());
  if (tile) return;  // the tile's press: moves and release come here
  // An empty slot: the pager keeps the press for its swipe; the hold and
  // the tap follow the pointer through an application filter.
  delete touchFilter_;
  QPointer<CalendarDayCanvas> self(this);
  touchFilter_ = new SlotPressFilter(
      [self](const QPoint& global) {
        if (self) self->hold_->move(self->mapFromGlobal(QPointF(global)));
      },
      [self, at = event->position()] {
        if (!self) return;
        if (self->touchFilter_) self->touchFilter_->deleteLater();
        self->touchFilter_ = nullptr;
        const bool tap = self->hold_->pending() && !self->hold_->held();
        self->hold_->release();
        if (tap) self->touchTap(at);
      },
      this);
}

void CalendarDayCanvas::holdElapsed(const QPointF& point) {
  if (press_ && touchPress_) {
    // A held tile is picked up for dragging.
    startDrag();
    return;
  }
  // A long press on an empty slot asks for its menu; the release that ends
  // it is no tap (the follower sees the hold).
  requestSlotMenu(point, mapToGlobal(point).toPoint());
}

bool CalendarDayCanvas::touchTap(const QPointF& point) {
  if (!inputs_->onSlotAction) return false;
  const int day = dayIndexAt(point.x());
  if (day < 0) return false;
  const DropGrid grid = dropGridOf(day);
  const std::optional<DateTime> start = dropSlotStartAt(grid, point.y());
  const TherapistWithDetails* therapist = dropTherapistAt(grid, point.x() - columnLeft(day));
  if (!start || !therapist) return false;
  inputs_->onSlotAction(*start, therapist->therapist, SlotPreview::durationMinutes(pointerStateOf(day)),
                        ui::isControlOrMetaPressed());
  return true;
}

void CalendarDayCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ && drag_->active()) return;  // the controller follows the pointer
  if (!press_) {
    // Hovering: the slot's preview, and the resize cursor over a handle.
    if (event->buttons() == Qt::NoButton && !ui::isTouchPointer(*event)) hoverAt(event->position());
    const CalendarDayTile* tile = inputs_->onResize && inputs_->notifiers ? tileAt(event->position()) : nullptr;
    const int day = dayIndexAt(event->position().x());
    const bool onHandle =
        tile && day >= 0 && handleAt(*tile, event->position() - QPointF(columnLeft(day), 0), true).has_value();
    if (onHandle) setCursor(Qt::SizeVerCursor);
    else applyCursor(event->position());
    event->ignore();
    return;
  }
  if (touchPress_) {
    // A touch drags only after the hold; moving away first gives it up.
    if (!hold_->move(event->position()) && !hold_->held()) press_.reset();
    return;
  }
  if (press_->resizingTop) {
    const ResizeEdge edge = edgeOf(*press_->item, press_->bounds, *press_->resizingTop, inputs_->slotLength);
    const int delta = snappedResizeDelta(edge, event->position().y() - press_->at.y(), pixelsPerMinute_);
    if (delta != press_->liveDelta) {
      press_->liveDelta = delta;
      update();
    }
    return;
  }
  if ((event->position() - press_->at).manhattanLength() >= QApplication::startDragDistance()) startDrag();
}

void CalendarDayCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A slot's touch ends in its follower, which tells a tap from a hold.
  if (!touchFilter_) hold_->release();
  if (drag_ && drag_->active()) {
    press_.reset();
    tilePressed_ = false;
    drag_->release(event->globalPosition().toPoint());
    update();
    return;
  }
  // A release whose press another widget took (a drag that ended on this
  // page after its own page was turned away) acts on nothing here.
  if (!std::exchange(tilePressed_, false)) return;
  if (std::exchange(pressDragged_, false)) {
    update();  // a drag ended by Escape
    return;
  }
  const std::optional<TilePress> pressed = std::exchange(press_, std::nullopt);
  if (pressed && pressed->resizingTop) {
    update();
    const int delta = pressed->liveDelta;
    if (delta == 0 || !pressed->item) return;
    const ResizeEdge edge = edgeOf(*pressed->item, pressed->bounds, *pressed->resizingTop, inputs_->slotLength);
    const auto times = resizedTimes(edge, delta);
    if (!times) return;
    // The new geometry stays until the saved row arrives, 3 s at most.
    pending_ = PendingResize{pressed->item->appointment->id.value_or(0), edge.start, edge.end, edge.top, delta};
    if (!pendingTimer_) {
      pendingTimer_ = new QTimer(this);
      pendingTimer_->setSingleShot(true);
      connect(pendingTimer_, &QTimer::timeout, this, [this] {
        pending_.reset();
        update();
      });
    }
    pendingTimer_->start(kPendingResizeMs);
    if (inputs_->onResize) inputs_->onResize(*pressed->item, times->first, times->second);
    return;
  }
  const CalendarDayTile* tile = tileAt(event->position());
  if (!tile || !tile->item) return;
  const AppointmentPayload item = tile->item;
  // On the status circle the status changes; elsewhere the tile opens. The
  // circle is the body's button where the body placed it (bottom right on
  // the larger tiles, below the initials on the small ones).
  const int day = int((event->position().x() - ruler_) / std::max(1.0, columnWidth_));
  const QPointF local = event->position() - QPointF(columnLeft(day), 0);
  const TileCircleButton* button = tile->painter.model.buttonAt(local);
  const bool onCircle = button && button->key == QStringLiteral("status_circle");
  const bool accept = button && button->key == QStringLiteral("appointment_request_accept");
  const bool decline = button && button->key == QStringLiteral("appointment_request_decline");
  if ((accept || decline) && inputs_->onRequestDecision) {
    if (button->tappable) inputs_->onRequestDecision(*item, accept);
    return;
  }
  if (onCircle && tile->statusTap && inputs_->onStatusTap) inputs_->onStatusTap(*item);
  else if (inputs_->onOpen) inputs_->onOpen(*item);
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
      context.columnWidth != canvas_->columnWidth() || context.days != canvas_->days() ||
      int(std::lround(context.width)) != canvas_->width() || int(std::ceil(context.bodyHeight)) != canvas_->height() ||
      showsDayTicks(true, int(context.days.size())) != (ticks_ != nullptr))
    return false;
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
    return new CalendarPageBody(inputs, context, windowWidth);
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
