/*
 * Paints the finder's weeks, one section below the other, and turns mouse and touch input into
 * bookings, moves, length changes and removals. The view owns the inputs and lends every section a
 * pointer to them; a section derives its columns and tiles from these afresh for painting and for
 * hit testing, so both agree on the geometry. The still background goes into a picture cache
 * shared by all sections, while tiles, drag preview and hover are painted over it each time. A
 * drag belongs to the section where it was pressed, which passes it on to the section under the
 * pointer. Results leave through the callbacks in the inputs.
 */
#include "planning/finder/FinderWeekView.h"

#include "absences/HolidayService.h"
#include "ui/drag/HoldRecognizer.h"
#include "ui/fields/TherapistChip.h"
#include "ui/theme/Theme.h"

#include <QCache>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvane {

namespace {

constexpr double kGridTop = 8;
constexpr double kHeaderHeight = 42;
constexpr double kHourColumn = 50;
constexpr double kSide = 8;
// Pixels at the top and bottom of a selected time that grip its edge. Cursor and press must use
// the same value, or the cursor would promise another action than the press starts.
constexpr double kEdgeStrip = 7;
constexpr qint64 kMinuteUs = 60LL * 1000 * 1000;
constexpr double kCornerRadius = 32;
// The still parts of a week are kept in one picture per week, drawn strip
// by strip as the strips are first shown, never moved: the rasterizer's
// antialiasing is not exact under every shift, so a strip drawn elsewhere
// could differ from a fresh paint by a shade. What all weeks keep together
// is bounded (least recently shown first out).
constexpr int kStripHeight = 128;
// Counted in units of 1024 bytes, the same unit in which a picture's cost is worked out when it is
// inserted.
constexpr qsizetype kPictureBudgetKb = 64 * 1024;
// What a drawn item may reach beyond its box (antialiased edges, glyphs).
constexpr double kSpill = 4;

// The cache key of a section's picture. Raising the generation makes an outdated picture
// unreachable, even before its memory is given back.
struct StillId {
  quint64 section = 0;
  quint64 generation = 0;
  bool operator==(const StillId&) const = default;
};
// QCache finds this overload through the argument's namespace, so it has to stay beside the type.
size_t qHash(const StillId& id, size_t seed = 0) { return qHashMulti(seed, id.section, id.generation); }

// A strip whose flag is still false holds transparent pixels and must not be copied to the screen.
struct StillPicture {
  QImage image;
  QList<bool> drawn;  // per strip
};

// The cache owns the pictures and may delete any of them on an insert, so a pointer from it must
// not be kept beyond the paint that fetched it.
QCache<StillId, StillPicture>& stillPictures() {
  static QCache<StillId, StillPicture> cache(kPictureBudgetKb);
  return cache;
}

// Starts at 1 and is not reused, unlike a widget's address, which a later section could get again
// together with an old picture.
quint64 nextSectionSerial() {
  static quint64 serial = 0;
  return ++serial;
}

// The four corner squares of the rounded outline: there the outline cuts
// pixels partly, so they are drawn, never copied from a strip.
QRegion cornerSquares(const QRect& rect) {
  const int r = static_cast<int>(kCornerRadius);
  QRegion corners;
  corners += QRect(rect.left(), rect.top(), r, r);
  // QRect::right() is the last pixel inside, hence the + 1: in a rect 200 wide from 0 the right
  // square starts at 199 - 32 + 1 = 168 and covers 168 to 199.
  corners += QRect(rect.right() - r + 1, rect.top(), r, r);
  corners += QRect(rect.left(), rect.bottom() - r + 1, r, r);
  corners += QRect(rect.right() - r + 1, rect.bottom() - r + 1, r, r);
  // Cuts the squares back to the rect when it is smaller than a corner.
  return corners & rect;
}

// Tolerates the tiny rounding left behind by transform arithmetic.
bool isWhole(qreal value) { return std::abs(value - std::round(value)) < 1e-9; }

DateTime dayStart(const QDate& day) { return DateTime::local(day.year(), day.month(), day.day()); }

// Measured from local midnight of the given day, so 09:30 gives 570. A time on another day gives a
// value below 0 or beyond the day's length.
double minutesFromDayStart(const QDate& day, const DateTime& time) {
  return double(time.microsecondsSinceEpoch() - dayStart(day).microsecondsSinceEpoch()) / kMinuteUs;
}

// An event without a plan is kept for every lane, so that each lane knows of it; an event of a
// plan stays in that plan's lane.
bool keepsForLane(const PlannerEvent& event, const std::optional<qint64>& planKey) {
  return !event.payload || !event.payload->planKey || event.payload->planKey == planKey;
}

// True also guarantees a payload, which is why the tile painting and the pointer handlers read it
// without a check of their own.
bool isTileType(const PlannerEvent& event) {
  if (!event.payload) return false;
  const auto type = event.payload->type;
  return type == CalendarEntryType::patientOld || type == CalendarEntryType::patientNew ||
         type == CalendarEntryType::appointmentSuggestion;
}

const QLocale& germanLocale() {
  static const QLocale locale(QLocale::German);
  return locale;
}

QString shortWeekday(const QDate& day) {
  QString text = germanLocale().dayName(day.dayOfWeek(), QLocale::ShortFormat);
  // The short name may come with a dot, as in "Mo.", and is shown without it.
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

}  // namespace

StateHolder<bool>& plannerDragActive() {
  // Allocated once and not deleted, so the holder does not depend on the order in which statics
  // are destroyed at exit.
  static auto* holder = new StateHolder<bool>(false);
  return *holder;
}

QRectF finderWeekdayLabelBox(const QRectF& head) { return QRectF(head.left(), head.top(), head.width(), 16); }

// A circle 22 wide, centred in the head. It starts 17 below the top, one pixel under the 16 high
// weekday label, and ends at 39 of the header's 42.
QRectF finderDayCircle(const QRectF& head) { return QRectF(head.center().x() - 11, head.top() + 17, 22, 22); }

// ---- one week

FinderWeekSection::FinderWeekSection(int index, QDate monday, QWidget* parent)
    : QWidget(parent), index_(index), monday_(monday), serial_(nextSectionSerial()) {
  setObjectName(finderWeekKey(index));
  // Without tracking, Qt sends move events only while a button is down, and there would be no
  // hover.
  setMouseTracking(true);
  // A finger resting on a selected time starts its drag after the hold.
  hold_ = new ui::HoldRecognizer([this](QPointF) { startDrag(); }, ui::kTouchHoldTime, this);
}

// The cache outlives the section; without this the picture would occupy the shared budget until it
// is pushed out.
FinderWeekSection::~FinderWeekSection() { dropStillPictures(); }

void FinderWeekSection::setStillPicturesKept(bool kept) {
  if (keepStill_ == kept) return;
  keepStill_ = kept;
  dropStillPictures();
  update();
}

// The removal must come before the generation is raised, since the old key is needed to find the
// picture. The next paint then counts as a first one again and records its look anew.
void FinderWeekSection::dropStillPictures() {
  stillPictures().remove(StillId{serial_, generation_});
  ++generation_;
  shownOnce_ = false;
  stillLook_.reset();
}

// The picture has exactly the section's size, so it cannot serve another one.
void FinderWeekSection::resizeEvent(QResizeEvent*) { dropStillPictures(); }

// Colours and fonts are drawn into the picture, so a change of either makes it stale. The base
// class still has to see the event.
void FinderWeekSection::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange: dropStillPictures(); break;
    default: break;
  }
  QWidget::changeEvent(event);
}

namespace {
bool fromTouch(const QMouseEvent* event) {
  const QPointingDevice* device = event->pointingDevice();
  return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}
// Null when the parent is not a FinderWeekView; the callers then do without the chip and the other
// weeks.
FinderWeekView* viewOf(const QWidget* section) { return qobject_cast<FinderWeekView*>(section->parentWidget()); }
}  // namespace

// Reached from the hold timer and from the mouse move. The guard covers a press that is already
// over and a drag that is already running, so the drag signal goes out once per drag.
void FinderWeekSection::startDrag() {
  if (!drag_ || drag_->active) return;
  drag_->active = true;
  plannerDragActive().emit(true);
  // Moves once on the spot, so that preview and chip appear without waiting for the next pointer
  // event.
  moveDrag(drag_->pointer, mapToGlobal(drag_->pointer));
}

// Needs a running drag. The pressed section keeps receiving the moves even when the pointer is
// over another week, so the global point decides which section is the target.
void FinderWeekSection::moveDrag(QPointF point, QPointF globalPoint) {
  drag_->pointer = point;
  const TimeRange dragged{drag_->tile.event.start, drag_->tile.event.end};
  FinderWeekView* view = viewOf(this);
  FinderWeekSection* target = view ? view->sectionAt(globalPoint) : (rect().contains(point.toPoint()) ? this : nullptr);
  // The section left behind must drop its preview, or two weeks would show a landing place at the
  // same time.
  if (dragTarget_ && dragTarget_ != target) dragTarget_->dragLeave();
  dragTarget_ = target;
  // The target gets the point in its own coordinates, while the grab offset is a mere distance and
  // needs no conversion.
  if (target) target->dragOver(target->mapFromGlobal(globalPoint), drag_->grabOffset, dragged);
  if (view) {
    // Subtracting the grab offset puts the chip's corner where the tile's corner would be, not at
    // the pointer.
    view->showDragChip(globalPoint - drag_->grabOffset, finderTherapistColor(drag_->tile.therapist),
                       tileTimeText(drag_->tile.event.start));
  }
  if (inputs_ && inputs_->onDragMoved) inputs_->onDragMoved(globalPoint.toPoint());
  updateCursor(point);
  update();
}

void FinderWeekSection::dragOver(QPointF point, QPointF grabOffset, const TimeRange& dragged) {
  if (!preview_) preview_ = Preview{};
  if (const auto hit = columnAt(point)) {
    // A preview worked out for one column means nothing in another, so it starts empty whenever
    // the column changes.
    if (preview_->column != hit->index) {
      preview_->column = hit->index;
      preview_->preview = {};
    }
    // Hands over the top left corner of the dragged block within the column: pointer y 300,
    // grabbed 10 below its top, column top at 50, gives 240.
    dragMove(hit->column, preview_->preview, point - grabOffset - hit->rect.topLeft(), dragged);
  } else {
    // Over the header or the hour strip the preview stays in place without a column. That keeps
    // the hover away, and a release there counts as outside.
    preview_->column.reset();
    preview_->preview = {};
  }
  update();
}

void FinderWeekSection::dragLeave() {
  preview_.reset();
  update();
}

// Clears the preview whatever the outcome, so the section is back at rest after the call. Nothing
// comes back when no column was under the pointer or when dropOn yields no move.
std::optional<SlotMove> FinderWeekSection::takeDrop() {
  const std::optional<Preview> held = preview_;
  preview_.reset();
  update();
  if (!held || !held->column) return std::nullopt;
  // Columns are rebuilt on each call, so the held index, not a stored column, leads back to the
  // right one.
  for (const ColumnHit& hit : columns()) {
    if (hit.index != *held->column) continue;
    DragPreview preview = held->preview;
    return dropOn(hit.column, preview);
  }
  return std::nullopt;
}

// The snapshot that decides whether a week is painted again. An input that changes the picture has
// to be copied in here, or the section keeps showing the old one. Functions such as the callbacks
// are not part of it.
FinderWeekSection::Content FinderWeekSection::contentOf(const FinderWeekInputs& in) const {
  Content c;
  if (in.store) {
    // Takes all seven days, weekend shown or not, and thus only this week's events: a booking in
    // another week leaves the snapshot equal.
    for (int d = 0; d < 7; ++d) c.events += in.store->eventsOnDay(monday_.addDays(d), false);
  }
  // Puts id and colour side by side, so a therapist's new colour counts as a change as well; -1
  // stands for a therapist without an id.
  const auto bandTherapist = [&c](const Therapist& t) { c.bandTherapists << t.id.value_or(-1) << t.color; };
  for (const FinderLane& lane : in.lanes) {
    c.lanePlans << lane.planKey;
    c.laneTherapists << lane.therapist.id;
    c.laneDurations << lane.duration;
    bandTherapist(lane.therapist);
    for (const Therapist& t : lane.otherTherapists) bandTherapist(t);
  }
  if (in.selectedTherapist) bandTherapist(*in.selectedTherapist);
  for (const Therapist& t : in.selectedTherapists) bandTherapist(t);
  if (in.selectedTherapist) c.selectedTherapist = in.selectedTherapist->id.value_or(0);
  for (const Therapist& t : in.selectedTherapists) c.selectedTherapists << t.id;
  for (const Therapist& t : in.therapists) c.therapistColours << t.id.value_or(0) << t.color;
  c.today = in.today;
  c.openingHour = in.openingHour;
  c.closingHour = in.closingHour;
  c.zoom = in.zoom;
  c.duration = in.duration;
  c.slotStep = in.slotStep;
  c.showWeekend = in.showWeekend;
  c.postcode = in.postcode;
  c.schedulingMode = in.schedulingMode;
  return c;
}

// Keeps the pointer without copying, so the caller's inputs must outlive the section or be
// replaced by null. The pointer is taken over before the early return, so even an unchanged week
// calls the current callbacks.
void FinderWeekSection::setInputs(const FinderWeekInputs* inputs) {
  inputs_ = inputs;
  // Only a week whose picture changes is painted again: a confirmed slot
  // touches a few days, not all the weeks.
  std::optional<Content> next = inputs ? std::optional<Content>(contentOf(*inputs)) : std::nullopt;
  changed_ = !content_ || !next || !(*content_ == *next);
  if (!changed_) return;
  // Holidays were looked up for one postcode and stay valid as long as it does.
  if (!content_ || !next || content_->postcode != next->postcode) holidays_.clear();
  content_ = std::move(next);
  // Bands and picture both derive from the content and have to go together, or new tiles would lie
  // over old availability.
  bands_.reset();
  dropStillPictures();
  paintDue_ = true;
  update();
}

// The area below the heads and right of the hours. Opening at 8, closing at 18 and 1.5 pixels per
// minute give 10 * 60 * 1.5 = 900 in height; a section 800 wide leaves 800 - 16 - 50 = 734. A very
// narrow section gives 0, not a negative width.
QRectF FinderWeekSection::bodyRect() const {
  if (!inputs_) return {};
  const double top = kGridTop + kHeaderHeight;
  const double height = (inputs_->closingHour - inputs_->openingHour) * 60 * inputs_->pixelsPerMinute();
  return QRectF(kSide + kHourColumn, top, std::max(0.0, width() - 2 * kSide - kHourColumn), height);
}

// Each day is looked up once and remembered, because the columns are rebuilt on every pointer
// move. In roster mode, or without a holiday service, no day counts as a holiday.
bool FinderWeekSection::holidayOn(const QDate& day) const {
  if (!inputs_ || inputs_->schedulingMode == SchedulingMode::roster || !inputs_->holidays) return false;
  // Year, month and day take separate decimal places, so two days cannot share a key.
  const int key = day.year() * 10000 + day.month() * 100 + day.day();
  auto it = holidays_.find(key);
  if (it == holidays_.end()) it = holidays_.insert(key, inputs_->holidays->isHoliday(dayStart(day), inputs_->postcode));
  return *it;
}

// One column per day and lane, all lanes of a day next to each other. With 3 lanes, day 2 and lane
// 1 get index 2 * 3 + 1 = 7; index % lanes leads back to the lane, which other methods rely on.
// Without lanes each day has one column for the selected therapists.
QList<FinderWeekSection::ColumnHit> FinderWeekSection::columns() const {
  QList<ColumnHit> out;
  if (!inputs_) return out;
  const int days = inputs_->showWeekend ? 7 : 5;
  // At least one lane, which also keeps the division below from dividing by zero.
  const int lanes = std::max<int>(1, static_cast<int>(inputs_->lanes.size()));
  const QRectF body = bodyRect();
  const double width = body.width() / (days * lanes);
  for (int d = 0; d < days; ++d) {
    const QDate day = monday_.addDays(d);
    const QList<PlannerEvent> events = inputs_->store ? inputs_->store->eventsOnDay(day, false) : QList<PlannerEvent>{};
    for (int l = 0; l < lanes; ++l) {
      ColumnHit hit;
      hit.index = d * lanes + l;
      hit.rect = QRectF(body.left() + hit.index * width, body.top(), width, body.height());
      PlannerColumn& c = hit.column;
      c.day = day;
      c.height = body.height();
      c.width = width;
      c.pixelsPerMinute = inputs_->pixelsPerMinute();
      c.openingHour = inputs_->openingHour;
      c.slotStep = inputs_->slotStep;
      c.isHoliday = holidayOn(day);
      std::optional<qint64> planKey;
      if (!inputs_->lanes.isEmpty()) {
        const FinderLane& lane = inputs_->lanes[l];
        planKey = lane.planKey;
        c.therapist = lane.therapist;
        c.otherTherapists = lane.otherTherapists;
        c.duration = lane.duration;
        for (const PlannerEvent& e : events) {
          if (keepsForLane(e, planKey)) c.events << e;
        }
      } else {
        if (inputs_->selectedTherapist) c.therapist = *inputs_->selectedTherapist;
        for (const Therapist& t : inputs_->selectedTherapists) {
          // The selected therapist is the column's main one and must not appear a second time
          // among the others.
          if (!inputs_->selectedTherapist || t.id != inputs_->selectedTherapist->id) c.otherTherapists << t;
        }
        c.duration = inputs_->duration;
        c.events = events;
      }
      const auto reason = inputs_->blockReason;
      const std::optional<qint64> therapistId = c.therapist.id;
      // Everything is captured by value, since the column is used after this loop's variables are
      // gone. If the inputs bring no block check, every range is reported as outside working
      // hours.
      c.blockReason = [reason, planKey, therapistId](const TimeRange& r) {
        return reason ? reason(planKey, therapistId, r) : TherapistBlockReason::outsideWorkingHours;
      };
      out << hit;
    }
  }
  return out;
}

std::optional<FinderWeekSection::ColumnHit> FinderWeekSection::columnAt(QPointF point) const {
  for (const ColumnHit& hit : columns()) {
    // The right edge belongs to the next column, so a point on a shared border has one owner; the
    // bottom edge is included.
    if (point.x() >= hit.rect.left() && point.x() < hit.rect.right() && point.y() >= hit.rect.top() &&
        point.y() <= hit.rect.bottom()) {
      return hit;
    }
  }
  return std::nullopt;
}

QList<FinderWeekSection::Tile> FinderWeekSection::tiles() const { return tilesOf(columns()); }

// Lays the events of the given columns out as boxes. Columns and inputs must come from the same
// state, as the lane is worked out from the column's index.
QList<FinderWeekSection::Tile> FinderWeekSection::tilesOf(const QList<ColumnHit>& columns) const {
  QList<Tile> out;
  if (!inputs_) return out;
  const int lanes = std::max<int>(1, static_cast<int>(inputs_->lanes.size()));
  for (const ColumnHit& hit : columns) {
    const std::optional<qint64> planKey =
        inputs_->lanes.isEmpty() ? std::nullopt : inputs_->lanes[hit.index % lanes].planKey;
    for (const PlannerEvent& e : hit.column.events) {
      if (!isTileType(e)) continue;
      // With lanes, an event of no plan shows in the first lane only.
      if (!inputs_->lanes.isEmpty() && (!e.payload->planKey) && hit.index % lanes != 0) continue;
      if (!inputs_->lanes.isEmpty() && e.payload->planKey && e.payload->planKey != planKey) continue;
      // Pixels below the opening hour: a start at 09:30 with opening at 8 and 1.5 pixels per
      // minute gives (570 - 480) * 1.5 = 135. A start before opening turns out negative and lies
      // above the body.
      const double top = (minutesFromDayStart(hit.column.day, e.start) - inputs_->openingHour * 60) *
                         hit.column.pixelsPerMinute;
      const double bottom = (minutesFromDayStart(hit.column.day, e.end) - inputs_->openingHour * 60) *
                            hit.column.pixelsPerMinute;
      Tile tile;
      tile.event = e;
      // A very short appointment still gets 4 pixels, so that it can be seen and hit.
      tile.rect = QRectF(hit.rect.left(), hit.rect.top() + top, hit.rect.width(), std::max(4.0, bottom - top));
      // The selected therapist is the fallback when the event names none or one that is not in the
      // list.
      tile.therapist = inputs_->selectedTherapist;
      if (e.payload->therapistId) {
        for (const Therapist& t : inputs_->therapists) {
          if (t.id == e.payload->therapistId) tile.therapist = t;
        }
      }
      out << tile;
    }
  }
  return out;
}

// Tiles are painted in list order, so the search from the back finds the one lying on top where
// two overlap.
std::optional<FinderWeekSection::Tile> FinderWeekSection::tileAt(QPointF point) const {
  const auto all = tiles();
  // Confirmed blocks and proposals lie above the patient's old appointments.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->rect.contains(point)) return *it;
  }
  return std::nullopt;
}

// Worked out once and kept until new content arrives. The argument is ignored while the cache is
// filled, so callers must pass the full list from columns(), not a part of it.
const QList<QList<PlannerBand>>& FinderWeekSection::bandsOf(const QList<ColumnHit>& columns) const {
  if (!bands_) {
    QList<QList<PlannerBand>> bands;
    bands.reserve(columns.size());
    for (const ColumnHit& hit : columns) bands << availabilityBands(hit.column);
    bands_ = std::move(bands);
  }
  return *bands_;
}

// Serves both the screen and the kept pictures, so it must not depend on hover, drag or any other
// passing state. The caller sets the clip; the area only saves work by skipping items. The order
// counts, as the bands lie over the hour lines.
void FinderWeekSection::paintStill(QPainter& p, const QRectF& area, const QList<ColumnHit>& cols,
                                   const std::optional<QRect>& bandsWithin) const {
  // Items whose box (with what antialiasing may add) misses the area are
  // left out; everything else is drawn in the same order as always.
  const auto meets = [&area](const QRectF& box) {
    return box.adjusted(-kSpill, -kSpill, kSpill, kSpill).intersects(area);
  };
  p.fillRect(rect(), ui::primaryContainerOf(this));
  const QRectF body = bodyRect();
  const int lanes = std::max<int>(1, static_cast<int>(inputs_->lanes.size()));
  const double ppm = inputs_->pixelsPerMinute();

  // Week label, day heads: the weekday and the week number in the theme's
  // secondary body style, the day of the month in its small title style.
  QFont small = font();
  small.setPointSizeF(8.5);
  QFont title = font();
  title.setPointSizeF(10);
  title.setBold(true);
  const ui::TextStyle secondaryBody = ui::themeSecondaryBodyStyle(this);
  const ui::TextStyle dayNumber = ui::smallTitleTextStyle(this);
  const QRectF labelBox(kSide, kGridTop, kHourColumn, kHeaderHeight / 2);
  // Month and week number are tested as one box, since they are drawn together or not at all.
  if (meets(labelBox.united(labelBox.translated(0, kHeaderHeight / 2)))) {
    p.setPen(ui::onPrimaryContainerOf(this));
    p.setFont(title);
    p.drawText(labelBox, Qt::AlignCenter, germanLocale().toString(monday_, QStringLiteral("MMM")));
    p.setFont(secondaryBody.font());
    p.setPen(secondaryBody.color);
    p.drawText(labelBox.translated(0, kHeaderHeight / 2), Qt::AlignCenter,
               QStringLiteral("KW %1").arg(monday_.weekNumber()));
  }
  const QDate today = inputs_->today;
  // Steps from day to day by taking each day's first lane; the head spans all lanes of that day.
  for (int i = 0; i < cols.size(); i += lanes) {
    const QDate day = cols[i].column.day;
    const QRectF head(cols[i].rect.left(), kGridTop, cols[i].rect.width() * lanes, kHeaderHeight);
    if (!meets(head)) continue;
    p.setFont(secondaryBody.font());
    p.setPen(secondaryBody.color);
    p.drawText(finderWeekdayLabelBox(head), Qt::AlignCenter, shortWeekday(day));
    const QRectF circle = finderDayCircle(head);
    p.setPen(Qt::NoPen);
    p.setBrush(day == today ? ui::primaryColor(this) : ui::onSecondaryColorOf(this));
    p.drawEllipse(circle);
    p.setFont(dayNumber.font());
    p.setPen(day == today ? ui::onSecondaryColorOf(this) : dayNumber.color);
    p.drawText(circle, Qt::AlignCenter, QString::number(day.day()));
  }

  // Hours.
  p.fillRect(QRectF(kSide, body.top(), body.right() - kSide, body.height()), QColor(0xF7, 0xF7, 0xF8));
  p.setFont(small);
  // The closing hour itself gets neither line nor label, as the body ends there.
  for (int h = inputs_->openingHour; h < inputs_->closingHour; ++h) {
    const double y = body.top() + (h - inputs_->openingHour) * 60 * ppm;
    const QRectF label(kSide + 6, y, kHourColumn - 18, 14);
    if (meets(QRectF(body.left(), y, body.width(), 0))) {
      p.setPen(QColor(0xE2, 0xE2, 0xE6));
      p.drawLine(QPointF(body.left(), y), QPointF(body.right(), y));
    }
    if (meets(label)) {
      p.setPen(QColor(0x55, 0x55, 0x5C));
      // Padded to two digits, so 8 reads "08:00".
      p.drawText(label, Qt::AlignRight | Qt::AlignTop, QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    }
  }

  // Bands per column, each column seeing its neighbours in the week.
  const QList<QList<PlannerBand>>& bands = bandsOf(cols);
  for (int i = 0; i < cols.size(); ++i) {
    if (!meets(cols[i].rect)) continue;
    BandNeighbours n;
    // The neighbours come from the full list even if they miss the area themselves, so a column
    // looks the same whichever strip is being drawn.
    n.previous = i > 0 ? &bands[i - 1] : nullptr;
    n.next = i + 1 < cols.size() ? &bands[i + 1] : nullptr;
    n.previousIsEdge = i == 0;
    n.nextIsEdge = i + 1 == cols.size();
    paintPlannerBands(p, cols[i].rect, cols[i].column, bands[i], n, bandsWithin, BandOutline{QRectF(rect()), kCornerRadius});
    p.setPen(QColor(0xE2, 0xE2, 0xE6));
    // The first column has no line on its left, where the hour strip ends.
    if (i > 0) p.drawLine(cols[i].rect.topLeft(), cols[i].rect.bottomLeft());
  }
}

// Returns false before it has put anything on the painter, so the caller can draw the still parts
// directly instead. With true they are complete and the painter's clip is as it was before.
bool FinderWeekSection::paintStillFromPictures(QPainter& p, const QRegion& exposed, const QPainterPath& outline,
                                               const QList<ColumnHit>& cols) {
  // The picture is copied 1:1 only onto whole device pixels.
  const qreal ratio = p.device()->devicePixelRatio();
  const QTransform t = p.deviceTransform();
  // A ratio of 1.5, a rotation, a fractional offset or unequal scales would make the copy resample
  // the picture, so those cases are refused here.
  if (!isWhole(ratio) || ratio < 1 || t.type() > QTransform::TxScale || !isWhole(t.dx()) || !isWhole(t.dy()) ||
      (t.m11() != 1 && t.m11() != ratio) || t.m22() != t.m11()) {
    return false;
  }
  const StillLook look{size(),
                       ratio,
                       {ui::primaryContainerOf(this).rgba(), ui::onPrimaryContainerOf(this).rgba(),
                        ui::primaryColor(this).rgba(), ui::onSecondaryColorOf(this).rgba()},
                       font().key() + ui::themeSecondaryBodyStyle(this).font().key() +
                           ui::smallTitleTextStyle(this).font().key(),
                       logicalDpiX(),
                       logicalDpiY()};
  // The look is compared on each paint, because colours, fonts or resolution may differ from those
  // in the picture without the content having changed.
  if (stillLook_ != look) {
    dropStillPictures();
    stillLook_ = look;
  }
  // Built after the comparison above, since dropping the pictures raises the generation.
  const StillId id{serial_, generation_};
  StillPicture* picture = stillPictures().object(id);
  if (!picture && !shownOnce_) {
    // The first paint of a new picture is drawn straight away, as cheap as
    // it gets; the picture is kept from the next paint on (a hover, a drag,
    // a scroll), which draws what it needs of it.
    shownOnce_ = true;
    return false;
  }
  if (!picture) {
    auto* made = new StillPicture;
    // Sized in device pixels: 800 by 900 at ratio 2 makes 1600 by 1800 with 4 bytes each, a cost
    // of 11250. Five such weeks fit the budget, a sixth pushes one out.
    made->image = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    made->image.setDevicePixelRatio(ratio);
    // Fonts are sized in points: the picture takes the section's resolution.
    made->image.setDotsPerMeterX(static_cast<int>(std::lround(logicalDpiX() / 0.0254)));
    made->image.setDotsPerMeterY(static_cast<int>(std::lround(logicalDpiY() / 0.0254)));
    made->image.fill(Qt::transparent);
    // Rounded up, so that a last partial strip has its own flag: a height of 900 gives (900 + 127)
    // / 128 = 8 strips.
    made->drawn = QList<bool>((height() + kStripHeight - 1) / kStripHeight, false);
    const qsizetype cost = std::max<qsizetype>(1, made->image.sizeInBytes() / 1024);
    // The cache takes ownership on the call and has already deleted the picture when it returns
    // false, so it must not be touched after that.
    if (!stillPictures().insert(id, made, cost)) return false;  // larger than all weeks may keep
    picture = stillPictures().object(id);
  }

  const QRegion corners = cornerSquares(rect());
  const QRegion inner = (exposed & rect()) - corners;
  if (!inner.isEmpty()) {
    // The strips the exposed part needs and the picture lacks, drawn in one
    // pass per run of neighbouring strips (each strip exactly once: the
    // bands are translucent).
    const QRect box = inner.boundingRect();
    const int last = box.bottom() / kStripHeight;
    std::optional<QPainter> draw;
    int runStart = -1;
    // Goes one step past the last strip, where nothing can be missing, so that a run still open
    // gets closed and drawn. If strips 2 to 4 are needed and 3 is there already, 2 and 4 are drawn
    // as two runs.
    for (int strip = box.top() / kStripHeight; strip <= last + 1; ++strip) {
      const QRect stripRect(0, strip * kStripHeight, width(), kStripHeight);
      // A strip number beyond the list counts as drawn, which keeps the write to the flags inside
      // its bounds.
      const bool missing = strip <= last && !picture->drawn.value(strip, true) && inner.intersects(stripRect);
      if (missing && runStart < 0) runStart = strip;
      // Goes on while a run grows or none is open; below this point a run has just ended at the
      // previous strip.
      if (missing || runStart < 0) continue;
      const QRect area = QRect(0, runStart * kStripHeight, width(), (strip - runStart) * kStripHeight) & rect();
      // Opened for the first missing strip only, so a paint that finds everything in the picture
      // needs no second painter.
      if (!draw) {
        draw.emplace(&picture->image);
        draw->setRenderHint(QPainter::Antialiasing, true);
      }
      // Saving and restoring removes this run's clip; otherwise the next run would be cut down to
      // the overlap of both.
      draw->save();
      draw->setClipPath(outline);
      draw->setClipRect(area, Qt::IntersectClip);
      paintStill(*draw, QRectF(area), cols, area);
      draw->restore();
      for (int drawn = runStart; drawn < strip; ++drawn) picture->drawn[drawn] = true;
      runStart = -1;
    }
    // Ends the painter on the picture before the picture is read as a source below.
    draw.reset();
    // Away from the corners every kept pixel is opaque: a plain copy.
    p.save();
    // Replaces the pixels on the screen without blending them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : inner) {
      // The target is in logical units and the source in device pixels: at ratio 2 the rect at 10,
      // 20 of 100 by 50 is read from 20, 40 with 200 by 100.
      p.drawImage(r.topLeft(), picture->image, QRect(r.topLeft() * ratio, r.size() * ratio));
    }
    p.restore();
  }
  // The corners under the rounded outline are drawn as they always are.
  for (const QRect& corner : corners & exposed) {
    p.save();
    p.setClipPath(outline);
    p.setClipRect(corner, Qt::IntersectClip);
    paintStill(p, QRectF(corner), cols, corner);
    p.restore();
  }
  return true;
}

void FinderWeekSection::paintEvent(QPaintEvent* event) {
  // Cleared at the start, so a change that arrives after this paint marks the section as due
  // again.
  paintDue_ = false;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  // Without inputs there is no geometry to work with, so only the rounded background is drawn.
  if (!inputs_) {
    p.setClipPath(clip);
    p.fillRect(rect(), ui::primaryContainerOf(this));
    return;
  }
  const auto cols = columns();
  // The second test is also the drawing itself; the fallback runs when pictures are switched off
  // or could not be used.
  if (!keepStill_ || !paintStillFromPictures(p, event->region(), clip, cols)) {
    p.setClipPath(clip);
    paintStill(p, QRectF(event->rect()), cols, std::nullopt);
  }
  p.setClipPath(clip);

  paintTiles(p, cols);
  // The preview and hover bubbles may reach into the rounded corners and must not be cut off
  // there.
  p.setClipping(false);
  paintSlotPreview(p, cols);
  paintHover(p, cols);
}

// The confirmed, proposed and existing appointments of the section, the one
// being resized at its new length and the dragged one faded.
void FinderWeekSection::paintTiles(QPainter& p, const QList<ColumnHit>& cols) {
  const double ppm = inputs_->pixelsPerMinute();
  QFont small = font();
  small.setPointSizeF(8.5);
  for (const Tile& tile : tilesOf(cols)) {
    const QColor colour = finderTherapistColor(tile.therapist);
    // One pixel of air on each side keeps neighbouring tiles apart.
    const QRectF r = tile.rect.adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    switch (tile.event.payload->type) {
      case CalendarEntryType::patientOld: {
        QColor fill = colour;
        fill.setAlpha(160);
        p.setBrush(fill);
        p.drawRoundedRect(r, 8, 8);
        p.setPen(Qt::white);
        p.setFont(small);
        // The word gives way whole to the mark alone in a narrow lane.
        const QString existing = QStringLiteral("✓ bestehend");
        p.drawText(r, Qt::AlignCenter,
                   QFontMetricsF(small).horizontalAdvance(existing) + 2 <= r.width() ? existing : QStringLiteral("✓"));
        break;
      }
      case CalendarEntryType::appointmentSuggestion: {
        p.setBrush(Qt::white);
        p.setPen(QPen(colour, 2));
        p.drawRoundedRect(r, 8, 8);
        p.setFont(small);
        p.drawText(r, Qt::AlignCenter, fittedTileTime(tile.event.start, small, r.width(), QStringLiteral("+ ")));
        break;
      }
      case CalendarEntryType::patientNew: {
        QRectF shown = r;
        DateTime start = tile.event.start;
        // Tiles are built anew for each paint, so the one being resized is recognised by its start
        // and end.
        if (resize_ && resize_->tile.event.start == tile.event.start && resize_->tile.event.end == tile.event.end) {
          // The delta is in minutes: 15 at 1.5 pixels per minute moves the edge by 22.5. Only what
          // is shown changes; the stored event stays as it is until the release.
          const double dy = resize_->delta * ppm;
          if (resize_->edge == ResizeEdge::bottom) {
            shown.setBottom(shown.bottom() + dy);
          } else {
            shown.setTop(shown.top() + dy);
            // Dragging the top edge changes the start, so the time on the tile has to follow; the
            // bottom edge leaves it alone.
            start = start.addMicroseconds(resize_->delta * kMinuteUs);
          }
        }
        const bool dragged = drag_ && drag_->active && drag_->tile.event.start == tile.event.start &&
                             drag_->tile.event.end == tile.event.end;
        QColor fill = colour;
        // The original stays faintly visible in its old place as long as the drag runs.
        if (dragged) fill.setAlphaF(0.3);
        p.setBrush(fill);
        p.drawRoundedRect(shown, 8, 8);
        p.setPen(Qt::white);
        QFont label = font();
        label.setPointSizeF(9);
        p.setFont(label);
        p.drawText(shown, Qt::AlignCenter, fittedTileTime(start, label, shown.width()));
        break;
      }
      default: break;
    }
  }

}

QRectF FinderWeekSection::slotBlock(const ColumnHit& hit, const DateTime& start) const {
  const double ppm = inputs_->pixelsPerMinute();
  const double top = (minutesFromDayStart(hit.column.day, start) - inputs_->openingHour * 60) * ppm;
  return QRectF(hit.rect.left(), hit.rect.top() + top, hit.rect.width(), hit.column.duration * ppm - 2);
}

// The label bubble under a slot block.
void FinderWeekSection::paintBubble(QPainter& p, const ColumnHit& hit, const QRectF& block, const QString& text) {
  QFont f = font();
  f.setPointSizeF(8.5);
  const QFontMetricsF m(f);
  const double w = m.horizontalAdvance(text) + 16;
  // Centred on the column and as wide as its text, so it may reach over neighbouring columns.
  const QRectF pill(hit.rect.center().x() - w / 2, block.bottom() + 4, w, m.height() + 6);
  p.setPen(Qt::NoPen);
  // The colour depends on how the text begins. If the wording of the availability label changes,
  // this prefix has to change with it, or the bubble turns grey.
  p.setBrush(text.startsWith(QStringLiteral("Patient verfügbar")) ? finderTherapistColor(hit.column.therapist)
                                                                   : QColor(0x3A, 0x3A, 0x40));
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  p.setPen(Qt::white);
  p.setFont(f);
  p.drawText(pill, Qt::AlignCenter, text);
}

// The drag preview: the block where the time would land, greyed where it may not.
void FinderWeekSection::paintSlotPreview(QPainter& p, const QList<ColumnHit>& cols) {
  // The pointer may be over a column without a start having been found; then nothing is drawn.
  if (preview_ && preview_->column && preview_->preview.start) {
    const DragPreview& shown = preview_->preview;
    for (const ColumnHit& hit : cols) {
      if (hit.index != *preview_->column) continue;
      const QRectF block = slotBlock(hit, *shown.start);
      const QColor colour = finderTherapistColor(hit.column.therapist);
      p.setBrush(shown.invalid ? QColor(0x9A, 0x9A, 0xA0, 60) : colour);
      p.setPen(QPen(shown.invalid ? ui::errorColor(this) : colour, 2));
      p.drawRoundedRect(block, 8, 8);
      p.setPen(Qt::white);
      QFont f = font();
      f.setPointSizeF(9);
      f.setBold(true);
      p.setFont(f);
      p.drawText(block, Qt::AlignCenter, fittedTileTime(*shown.start, f, block.width()));
      // The checked range takes the length of the column under the pointer, the same length as the
      // block that is shown.
      const TimeRange slot{*shown.start, shown.start->addMicroseconds(hit.column.duration * kMinuteUs)};
      paintBubble(p, hit, block, availabilityLabel(hit.column, slot, shown.dragged));
    }
  }
}

// The hover block with its plus and its bubble, unless a drag, a resize or a
// preview shows.
void FinderWeekSection::paintHover(QPainter& p, const QList<ColumnHit>& cols) {
  if (drag_ && drag_->active) {
    // The chip under the pointer is the view's, above every section.
  } else if (hover_ && !resize_ && !preview_) {
    for (const ColumnHit& hit : cols) {
      if (hit.index != hover_->first) continue;
      const TimeRange slot{hover_->second, hover_->second.addMicroseconds(hit.column.duration * kMinuteUs)};
      const QRectF block = slotBlock(hit, hover_->second);
      // A blocked slot is greyed and gets no plus, but its bubble still tells the reason.
      const bool blocked = isBlocked(hit.column, slot);
      QColor colour = blocked ? QColor(0x9A, 0x9A, 0xA0) : finderTherapistColor(hit.column.therapist);
      QColor fill = colour;
      fill.setAlpha(50);
      p.setBrush(fill);
      p.setPen(QPen(colour, 1));
      p.drawRoundedRect(block, 8, 8);
      if (!blocked) {
        p.setPen(QPen(colour, 2));
        const QPointF c = block.center();
        p.drawLine(c - QPointF(6, 0), c + QPointF(6, 0));
        p.drawLine(c - QPointF(0, 6), c + QPointF(0, 6));
      }
      paintBubble(p, hit, block, availabilityLabel(hit.column, slot));
    }
  }
}

// What a planned slot's block offers under the pointer.
constexpr const char* kProposedSlotTip = "Ziehen zum Verschieben · Kante ziehen: Dauer ändern · Klick zum Entfernen";
constexpr const char* kSuggestionTip = "Vorgeschlagenen Termin übernehmen";

// A running gesture decides before the tile under the pointer does, so the cursor does not flicker
// while a drag or resize passes over other tiles.
void FinderWeekSection::updateCursor(QPointF point) {
  if (!inputs_) return;
  if (drag_ && drag_->active) {
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (resize_) {
    setCursor(Qt::SizeVerCursor);
    return;
  }
  const auto tile = tileAt(point);
  const std::optional<CalendarEntryType> type =
      tile ? std::optional<CalendarEntryType>(tile->event.payload->type) : std::nullopt;
  if (type == CalendarEntryType::patientNew) {
    const bool edge = point.y() - tile->rect.top() < kEdgeStrip || tile->rect.bottom() - point.y() < kEdgeStrip;
    setCursor(edge ? Qt::SizeVerCursor : Qt::OpenHandCursor);
    setToolTip(QString::fromUtf8(kProposedSlotTip));
    return;
  }
  // An existing appointment names its therapist; a proposal says what a
  // click on it does.
  if (type == CalendarEntryType::patientOld)
    setToolTip(existingAppointmentTooltip(tile->therapist));
  else if (type == CalendarEntryType::appointmentSuggestion)
    setToolTip(QString::fromUtf8(kSuggestionTip));
  else
    setToolTip(QString());
  // With neither a selected therapist nor a lane a click would book nothing, and the cursor says
  // so.
  const bool none = !inputs_->selectedTherapist && inputs_->lanes.isEmpty();
  setCursor(none ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
}

void FinderWeekSection::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (!inputs_) return;
  if (resize_) {
    const TimeRange range{resize_->tile.event.start, resize_->tile.event.end};
    // Passes the whole distance since the press, not the step since the last move, so rounding to
    // the slot step does not add up over many events.
    const int delta = resizeDelta(resize_->edge, range, pos.y() - resize_->startY, inputs_->pixelsPerMinute(),
                                  inputs_->slotStep, inputs_->openingHour, inputs_->closingHour, resize_->delta);
    // Small movements within the same step cause no repaint.
    if (delta != resize_->delta) {
      resize_->delta = delta;
      update();
    }
    return;
  }
  if (drag_) {
    if (drag_->touch && !drag_->active) {
      // Moved before the hold ended: a swipe, not a drag.
      if (!hold_->move(pos)) drag_.reset();
      return;
    }
    // Corner plus grab offset is the point of the press. Up to 4 pixels of jitter still count as a
    // click, which on release asks to remove the time.
    if (!drag_->active && (pos - (drag_->tile.rect.topLeft() + drag_->grabOffset)).manhattanLength() > 4) {
      drag_->pointer = pos;
      startDrag();
      return;
    }
    if (drag_->active) moveDrag(pos, event->globalPosition());
    return;
  }
  std::optional<std::pair<int, DateTime>> next;
  // Hover shows only where a click could book for somebody.
  if (inputs_->selectedTherapist || !inputs_->lanes.isEmpty()) {
    if (const auto hit = columnAt(pos)) {
      if (const auto slot = slotAt(hit->column, pos.y() - hit->rect.top())) next = std::pair{hit->index, slot->start};
    }
  }
  // The hover holds column and slot start, so moving within one slot repaints nothing.
  if (next != hover_) {
    hover_ = next;
    update();
  }
  updateCursor(pos);
}

void FinderWeekSection::mousePressEvent(QMouseEvent* event) {
  if (!inputs_ || event->button() != Qt::LeftButton) return;
  const QPointF pos = event->position();
  if (const auto tile = tileAt(pos)) {
    const TimeRange range{tile->event.start, tile->event.end};
    switch (tile->event.payload->type) {
      case CalendarEntryType::appointmentSuggestion:
        // A proposal is taken over on the press itself; no gesture starts, so the release that
        // follows does nothing.
        if (inputs_->onSlotTap) inputs_->onSlotTap(range, tile->event.payload->planKey);
        return;
      case CalendarEntryType::patientNew: {
        // The top strip is tested first, so on a tile less than 14 high, where both strips
        // overlap, the top edge wins.
        if (pos.y() - tile->rect.top() < kEdgeStrip) {
          resize_ = Resize{*tile, ResizeEdge::top, pos.y(), 0};
        } else if (tile->rect.bottom() - pos.y() < kEdgeStrip) {
          resize_ = Resize{*tile, ResizeEdge::bottom, pos.y(), 0};
        } else {
          // Not yet a drag: a move or, on touch, the hold makes it active, and a release before
          // that counts as a click.
          drag_ = Drag{*tile, pos - tile->rect.topLeft(), pos, false, fromTouch(event)};
          if (drag_->touch) hold_->press(pos);
        }
        return;
      }
      // An existing appointment swallows the click, so nothing is booked underneath it.
      default: return;
    }
  }
  if (!inputs_->selectedTherapist && inputs_->lanes.isEmpty()) return;
  const auto hit = columnAt(pos);
  if (!hit) return;
  const SlotClick click = clickAt(hit->column, pos.y() - hit->rect.top());
  // Refusal and booking are tested separately, since one click may carry either of them.
  if (click.refusal && inputs_->onRefusal) inputs_->onRefusal(*click.refusal);
  if (click.booked && inputs_->onSlotTap) {
    const int lanes = std::max<int>(1, static_cast<int>(inputs_->lanes.size()));
    // The lane clicked in decides which plan the new time belongs to; without lanes there is no
    // plan.
    const std::optional<qint64> planKey =
        inputs_->lanes.isEmpty() ? std::nullopt : inputs_->lanes[hit->index % lanes].planKey;
    inputs_->onSlotTap(*click.booked, planKey);
  }
}

void FinderWeekSection::mouseReleaseEvent(QMouseEvent* event) {
  if (!inputs_) return;
  if (resize_) {
    // The gesture is copied and cleared before any callback runs, so a callback that leads back
    // into this section finds no resize in progress.
    const Resize done = *resize_;
    resize_.reset();
    update();
    const TimeRange range{done.tile.event.start, done.tile.event.end};
    if (done.delta != 0) {
      const TimeRange moved = resizedRange(done.edge, range, done.delta);
      // Drops a range that the resize has made empty or turned around.
      if (moved.start.isBefore(moved.end) && inputs_->onSlotMoved) inputs_->onSlotMoved(range, moved);
    }
    return;
  }
  if (!drag_) return;
  Drag done = *drag_;
  drag_.reset();
  if (done.touch) hold_->release();
  update();
  const TimeRange range{done.tile.event.start, done.tile.event.end};
  // A press that never became a drag is a click on a selected time and asks for its removal.
  if (!done.active) {
    if (inputs_->onRemoveSlot) inputs_->onRemoveSlot(range);
    return;
  }
  // The counterpart of the signal in startDrag; without it watchers would believe that the drag is
  // still running.
  plannerDragActive().emit(false);
  if (FinderWeekView* view = viewOf(this)) view->hideDragChip();
  // Guards against the target being deleted in the meantime, since the pointer then turns null.
  const QPointer<FinderWeekSection> target = dragTarget_;
  dragTarget_ = nullptr;
  // A release over a column ends here even if it gives no move, so an impossible landing place
  // leaves the time where it was and is not reported as a drop outside.
  if (target && target->previewColumn()) {
    if (const auto move = target->takeDrop(); move && inputs_->onSlotMoved) inputs_->onSlotMoved(move->from, move->to);
    return;
  }
  // Also covers a release over the heads or the hours of a week, whose preview has to be cleared
  // here.
  if (target) target->dragLeave();
  if (inputs_->onDropOutside) inputs_->onDropOutside(event->globalPosition().toPoint(), range);
}

void FinderWeekSection::leaveEvent(QEvent*) {
  if (hover_) {
    hover_.reset();
    update();
  }
}

// ---- the weeks

FinderWeekView::FinderWeekView(QWidget* parent) : QWidget(parent) {
  loadMore_ = new QPushButton(QStringLiteral("Weitere Wochen laden"), this);
  loadMore_->setObjectName(QStringLiteral("finder_load_more"));
  connect(loadMore_, &QPushButton::clicked, this, [this] {
    if (onLoadMore_) onLoadMore_();
  });
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts ask heightForWidth only when the size policy announces it.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FinderWeekView::setInputs(FinderWeekInputs inputs, int weekCount, QDate today,
                               std::function<void()> onLoadMoreWeeks) {
  // Overwrites the member in place, so the address the sections already hold stays valid.
  inputs_ = std::move(inputs);
  onLoadMore_ = std::move(onLoadMoreWeeks);
  // Qt counts Monday as 1, so a Wednesday, 3, goes back 1 - 3 = -2 days; a Sunday, 7, goes back 6.
  const QDate monday = today.addDays(1 - today.dayOfWeek());
  while (sections_.size() > weekCount) delete sections_.takeLast();
  for (int i = 0; i < sections_.size(); ++i) {
    // A section is tied to its Monday for life, so once the current week has moved on it is
    // replaced instead of being changed.
    if (sections_[i]->monday() != monday.addDays(7 * i)) {
      delete sections_[i];
      sections_[i] = new FinderWeekSection(i, monday.addDays(7 * i), this);
      sections_[i]->show();
    }
  }
  while (sections_.size() < weekCount) {
    auto* section = new FinderWeekSection(static_cast<int>(sections_.size()), monday.addDays(7 * sections_.size()), this);
    section->show();
    sections_ << section;
  }
  // Every section gets the pointer, new ones included; each decides for itself whether it has to
  // repaint.
  for (FinderWeekSection* section : sections_) section->setInputs(&inputs_);
  loadMore_->setVisible(static_cast<bool>(onLoadMore_));
  place();
  updateGeometry();
}

namespace {
// The chip that follows the pointer while a selected time is dragged.
class DragChip : public QWidget {
 public:
  explicit DragChip(QWidget* parent) : QWidget(parent) {
    // Lying right under the pointer, the chip would otherwise catch the mouse events meant for the
    // weeks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("finder_drag_chip"));
    resize(80, 32);
  }
  void set(const QColor& colour, const QString& text) {
    colour_ = colour;
    text_ = text;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    fill.setAlpha(230);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QColor colour_;
  QString text_;
};
}  // namespace

// Null in a gap between two weeks or outside the view, which the drag treats as no target.
FinderWeekSection* FinderWeekView::sectionAt(QPointF globalPoint) const {
  for (FinderWeekSection* section : sections_) {
    if (section->rect().contains(section->mapFromGlobal(globalPoint).toPoint())) return section;
  }
  return nullptr;
}

void FinderWeekView::showDragChip(QPointF globalTopLeft, const QColor& colour, const QString& text) {
  // Created on the first drag and reused afterwards; as a child of the view it is deleted with it.
  if (!chip_) chip_ = new DragChip(this);
  static_cast<DragChip*>(chip_)->set(colour, text);
  chip_->move(mapFromGlobal(globalTopLeft).toPoint());
  chip_->show();
  // Sections created later lie above older children, so the chip is raised on every move.
  chip_->raise();
}

void FinderWeekView::hideDragChip() {
  if (chip_) chip_->hide();
}

int FinderWeekView::heightForWidth(int width) const {
  // Takes the same arguments as place(), apart from the width given; if the two drifted apart, the
  // sections would no longer fit the height reported here.
  const auto rects = finderWeekSectionRects(width, static_cast<int>(sections_.size()), inputs_.zoom, inputs_.duration,
                                            inputs_.showWeekend, inputs_.openingHour, inputs_.closingHour);
  const double bottom = rects.isEmpty() ? 0 : rects.last().bottom();
  // The button adds its height and 16 above and below: 30 high, it adds 62. Without a callback it
  // is hidden and takes no room.
  return static_cast<int>(std::ceil(bottom)) + (onLoadMore_ ? 16 + loadMore_->sizeHint().height() + 16 : 0);
}

void FinderWeekView::resizeEvent(QResizeEvent*) { place(); }

void FinderWeekView::place() {
  const auto rects = finderWeekSectionRects(width(), static_cast<int>(sections_.size()), inputs_.zoom, inputs_.duration,
                                            inputs_.showWeekend, inputs_.openingHour, inputs_.closingHour);
  // Both limits are checked, so neither a missing rect nor a missing section is accessed.
  for (int i = 0; i < sections_.size() && i < rects.size(); ++i) sections_[i]->setGeometry(rects[i].toRect());
  const double bottom = rects.isEmpty() ? 0 : rects.last().bottom();
  const QSize hint = loadMore_->sizeHint();
  loadMore_->setGeometry((width() - hint.width()) / 2, static_cast<int>(bottom) + 16, hint.width(), hint.height());
  // The minimum depends on the width alone, so the resize it may cause comes back to the same
  // value and the sequence ends.
  setMinimumHeight(heightForWidth(width()));
}

}  // namespace tolvane
