#pragma once
// The calendar's day and week views on the UI kit's time-grid pager: the
// pager's parameters for the calendar (hours, minute height, ruler, header,
// week-number corner, day heads) and the page body that paints every day
// column of a page itself: the grid lines, each day's slot grid, the tiles
// laid out in one lane group per therapist, the ruler labels, the day
// separators and the current-time line. One body widget per page; each day
// keeps its slot-grid model and tile models until that day's notifier
// fires, which rebuilds that day and repaints its column only. The same
// view in its compact form is one week of the nine-weeks view. UI thread.

#include "calendar/SlotGridHelp.h"
#include "appointments/SpacingRules.h"
#include "tiles/AppointmentTilePainter.h"
#include "calendarevents/CalendarEvents.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/DragController.h"
#include "calendar/DropEvaluation.h"
#include "calendar/ResizeRules.h"
#include "calendar/SlotGridPainter.h"
#include "calendar/SlotPreview.h"
#include "calendar/views/CalendarGridMetrics.h"
#include "calendar/views/DayColumnPictures.h"
#include "daylist/DayHeaderRules.h"
#include "core/StateHolder.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/StoredEnums.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/TimeGridPainters.h"
#include "ui/timegrid/WeekTimeGrid.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QScrollArea;

namespace tolvane {
class GridKeyFilter;
}

namespace tolvane::ui {
class HoldRecognizer;
}

namespace tolvane::ui {
class NowLineOverlay;
}

namespace tolvane {

// Everything a day or week view shows, from the calendar page's state.
struct CalendarViewInputs {
  AppointmentEventStore* store = nullptr;  // required
  DateTime selectedDate;
  int openingHour = 7;
  int closingHour = 18;
  int slotLength = 60;
  int appointmentDurationMinutes = 60;
  bool weekendShown = false;
  bool showBreaksAsAbsence = false;
  // The shown therapists' schedules, in the toolbar's order.
  QList<TherapistWithDetails> schedules;
  std::optional<qint64> highlightedAppointmentId;
  DateTime earliestDate;
  std::optional<DateTime> latestDate;
  bool compact = false;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  SlotSettings slotSettings;
  std::optional<QString> brandColor;
  std::optional<InsuranceScope> insuranceScope;
  std::optional<qint64> viewerTherapistId;
  // Prescriptions with an issued or paid invoice: their appointments' status
  // circles say so.
  QSet<qint64> billedPrescriptionIds;
  // Whether a day is a public holiday at the practice; none: no holidays.
  std::function<bool(const DateTime&)> isHoliday;
  // What `isHoliday` answers from: the service (kept alive by the function)
  // and the postal code. Unset with a function: it may answer anything.
  struct HolidaySource {
    const void* service = nullptr;
    std::optional<QString> zip;
    bool operator==(const HolidaySource&) const = default;
  };
  std::optional<HolidaySource> holidaySource;
  // The read model's items of `schedules`, in the same order: an item that
  // is the same object is the same schedule. Empty: the schedules are taken
  // as changed with every new inputs.
  QList<std::shared_ptr<const TherapistWithDetails>> scheduleItems;
  std::function<DateTime()> now;  // none: the system clock
  // The head of a day (the day actions' wiring); none: a head without actions.
  std::function<DayHeader(const DateTime&)> dayHeaderFor;
  // The pager turned to a page; its first day.
  std::function<void(const DateTime&)> onPageChanged;
  std::function<void(const AppointmentWithDetails&)> onOpen;
  std::function<void(const AppointmentWithDetails&)> onStatusTap;
  // The accept or decline button of an online request's tile (true: accept).
  std::function<void(const AppointmentWithDetails&, bool confirm)> onRequestDecision;
  // True while an appointment is dragged: the grid then scrolls at its edges.
  const StateHolder<bool>* dragging = nullptr;
  // ---- moving and resizing tiles ----
  // The calendar's shared values; none: tiles are neither dragged nor resized.
  CalendarNotifiers* notifiers = nullptr;
  // The picked-up appointment, whose tiles are drawn at 30 %.
  std::optional<qint64> heldAppointmentId;
  // A tile dropped on a landing place without refusal, or on a refused one.
  std::function<void(const AppointmentWithDetails&, const DateTime&, const Therapist&)> onMove;
  std::function<void(const QString& sentence, const std::optional<QString>& person)> onDropRefused;
  // A tile's drag has begun (the calendar shows every tile again for the drop).
  std::function<void()> onDragStart;
  // A click on an empty slot, or a press pulled open over several (its minutes).
  std::function<void(const DateTime&, const Therapist&, int minutes, bool withModifier)> onSlotAction;
  // A secondary click or a touch long press on an empty slot: the slot's
  // menu at a global point.
  std::function<void(const QPoint&, const DateTime&, const Therapist&)> onSlotMenu;
  // A right click on a tile: its menu at a global point over `host`.
  std::function<void(const AppointmentWithDetails&, const QPoint&, QWidget* host)> onTileMenu;
  // A tile edge released at new times.
  std::function<void(const AppointmentWithDetails&, const DateTime&, const DateTime&)> onResize;
  // The highlighted appointment's tile is shown: the horizontal position of
  // its centre in the window (the quick view takes it as its anchor).
  std::function<void(double windowX)> onHighlightedTileShown;
};

// One placed tile of a day column, in the column's coordinates.
struct CalendarDayTile {
  AppointmentPayload item;
  AppointmentTilePainter painter;
  TileResizeBounds resize;
  bool statusTap = false;
  QRectF slot;            // the place the lanes gave it
  TileClockFacts clock;   // what its look read from the clock
};

// What every tile of a day model was built with besides its item, its
// place and the clock: a tile of a model built before is kept where all of
// them are the same.
struct CalendarTileContext {
  std::optional<InsuranceScope> scope;
  std::optional<qint64> viewerTherapistId;
  std::optional<qint64> highlightedAppointmentId;
  std::optional<qint64> heldAppointmentId;
  bool wideWindow = true;
  bool statusTapWired = false;
  bool requestDecisionWired = false;
  QSet<qint64> busyIds;
  QSet<qint64> billedPrescriptionIds;
  bool operator==(const CalendarTileContext&) const = default;
};

// What one day column shows, built once per change of that day.
struct CalendarDayModel {
  QDate day;
  std::shared_ptr<const DaySlotGridModel> slotGrid;
  SlotGridInputs gridInputs;  // what the slot grid was built from (the previews' geometry)
  QList<CalendarDayTile> tiles;
  CalendarTileContext tileContext;
};

// The geometry a day model is built for.
struct CalendarColumnGeometry {
  double width = 0;
  double height = 0;
  double pixelsPerMinute = 1;
  double windowWidth = 1920;
};
// `previous`: a model of the same day built before, whose tiles are taken
// over where their item, place, title, context and clock facts are the
// same (an immutable item builds the same tile from the same inputs).
CalendarDayModel buildCalendarDayModel(const CalendarViewInputs& inputs, const QDate& day,
                                       const CalendarColumnGeometry& geometry, const DateTime& now,
                                       const CalendarDayModel* previous = nullptr);
// Whether two inputs over the same store build the same day models and
// the same ruler (at the same time): their every value the models read
// is equal, the schedules are the same items and the holidays come from
// the same source.
bool sameDayModelInputs(const CalendarViewInputs& a, const CalendarViewInputs& b);

// The painted part of a page under the header: hours down, days across.
class CalendarDayCanvas : public QWidget {
  Q_OBJECT
 public:
  CalendarDayCanvas(std::shared_ptr<const CalendarViewInputs> inputs, const ui::TimeGridBodyContext& context,
                    double windowWidth, QWidget* parent = nullptr);
  ~CalendarDayCanvas() override;

  const QList<QDate>& days() const { return days_; }
  double columnLeft(int index) const;
  double columnWidth() const { return columnWidth_; }
  // The day's model, built now when the cache is empty.
  const CalendarDayModel& dayModel(int index);
  bool isCached(int index) const;
  // Day models built since the canvas exists.
  int dayModelBuilds() const { return builds_; }
  // Of them, built side by side on worker threads.
  int dayModelsBuiltApart() const { return buildsApart_; }
  // Drops every day's model (the time-dependent looks after the refresh).
  void invalidateAll();
  // New inputs over the same store and shared values: every day is built
  // again, and the kept picture repainted where a day now looks different.
  // False when the canvas cannot take them (another store or shared values).
  bool takeInputs(std::shared_ptr<const CalendarViewInputs> inputs);
  // Whether inputs over these sources can be taken (the same store and
  // shared values).
  bool takesInputsOf(const CalendarViewInputs& inputs) const;
  // Another layout over the same days and width (the page's body height,
  // pixels per minute, first and last hour, ruler and column width): the
  // canvas takes its new size and paints every day anew. False while a
  // press, hover or drag holds places of the old layout, or where the days
  // or the width differ.
  bool takeLayout(const ui::TimeGridBodyContext& context);
  void invalidateDay(int index);
  // After the frame: hands `onHighlightedTileShown` the centre of the
  // highlighted appointment's tile, when this canvas shows it.
  void reportHighlightedTileSoon();
  // The tile under a point of the canvas.
  const CalendarDayTile* tileAt(const QPointF& point);
  // What the point explains to the guide figure dropped there: a tile's
  // part, the tile, or the free or closed time below (none off the days).
  std::optional<SlotGridHelp> helpAt(const QPointF& point);
  ui::NowLineOverlay* nowLine() const { return nowLine_; }
  // The drag of a tile (none until the first one starts).
  TileDragController* dragController() const { return drag_; }
  // Where a tile with its top-left corner at a global point would land,
  // the pointer `anchorX` right of that corner deciding day and column.
  std::optional<DropEvaluation> evaluateDropAt(const QPoint& tileTopLeft, double anchorX);
  // The scroll area moved: a shown landing place is looked at again.
  void reevaluateDrag();
  // The grid of one day for the landing search.
  DropGrid dropGridOf(int index) const;
  // Where `item` would land with its top-left corner at a global point;
  // none off this canvas's day columns.
  std::optional<DropEvaluation> evaluateDropOf(const AppointmentWithDetails& item, const QPoint& tileTopLeft,
                                               double anchorX);
  // The landing place a drag shows on this canvas (none: it left).
  void showDropCandidate(const std::optional<DropEvaluation>& candidate, const AppointmentWithDetails& item,
                         const QPoint& tileTopLeft, double anchorX);
  // The pointer state of the grid (hover, pull-open, modifier).
  const GridPointerState& pointerState() const { return pointer_; }
  int hoveredDay() const { return hoverDay_; }
  // The previews one day draws now, in drawing order.
  QList<SlotGridPreview> previewsOf(int index);
  // The pointer the grid shows now (from the hover, the pull-open and the drop).
  GridCursor gridCursor();
  // The hold that turns a touch press into a drag or the slot menu.
  ui::HoldRecognizer* holdRecognizer() const { return hold_; }
  // Paints the canvas's picture inside `dirty` straight onto `p`, without
  // the kept layer (what the layer is made of).
  void paintContent(QPainter& p, const QRect& dirty);
  // Times the kept layer was painted anew (a part of it or all).
  int layerPaints() const { return layerPaints_; }
  // Bands of day columns taken from the kept column pictures instead of
  // being painted (DayColumnPictures).
  int picturesTaken() const { return picturesTaken_; }
  // Column parts painted on worker threads, each with its day alone.
  int columnsPaintedApart() const { return columnsPaintedApart_; }
  // The bands of the kept layer that exist now, by their index from the top.
  QList<int> layerBands() const;
  // Whether a paint of any canvas of the program has shown an appointment's
  // tile on screen: a frame with appointments in it (the start-up
  // benchmark's first frame waits for one).
  static bool hasPaintedTiles();
  static constexpr int kLayerBandHeight = 256;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  DateTime now() const;
  // ---- hover, modifier, slot menu and touch (DayCanvasPointer.cpp) ----
  void setupPointer();
  void updateDay(int index);
  void applyCursor(const QPointF& point);
  void hoverAt(const QPointF& point);
  void clearHover();
  void publishPreview();
  void onModifierKey(int key, bool pressed);
  void onKeyboardLost();
  // The pointer state of one day with its appointments, for the preview rules.
  GridPointerState pointerStateOf(int day) const;
  std::shared_ptr<const TherapistWithDetails> scheduleShared(qint64 therapistId) const;
  // True when the menu was asked for.
  bool requestSlotMenu(const QPointF& point, const QPoint& global);
  // A touch press: on a tile a hold starts the drag, elsewhere a hold opens
  // the slot menu and a tap acts like a click.
  void startTouchPress(const QMouseEvent* event, const CalendarDayTile* tile);
  void holdElapsed(const QPointF& point);
  bool touchTap(const QPointF& point);
  // A tile that lets the pointer through to the grid while the modifier is held.
  bool tileIgnoresPointer(const CalendarDayTile& tile) const;
  GridPointerState pointer_;
  int hoverDay_ = -1;
  GridModifierKeys keys_;
  GridKeyFilter* keyFilter_ = nullptr;
  Subscription modifierChanges_;
  Subscription previewChanges_;
  // The landing place of a dragged tile over one of this canvas's days.
  struct DropShown {
    int day = 0;
    SlotGridDrop drop;
  };
  std::optional<DropShown> drop_;
  // The press under way is a touch (it drags or opens the menu only after the hold).
  bool touchPress_ = false;
  // A press on a tile was taken here, so its release is this canvas's.
  bool tilePressed_ = false;
  QObject* touchFilter_ = nullptr;
  ui::HoldRecognizer* hold_ = nullptr;
  int dayIndexAt(double x) const;
  void startDrag();
  // How a tile shows apart from its model: faint while dragged, in the
  // left half under a parallel preview, with a moved edge while resized or
  // while a resize is being saved.
  struct TileShown {
    bool dragged = false;
    bool narrowed = false;
    bool resizing = false;
    std::optional<std::pair<bool, int>> edge;  // top edge?, minutes moved
    bool asModel() const { return !dragged && !narrowed && !resizing && (!edge || edge->second == 0); }
  };
  TileShown tileShown(const CalendarDayTile& tile, const TileDragController* activeDrag);
  void paintTile(QPainter& p, const CalendarDayTile& tile, const QSizeF& column, const TileDragController* activeDrag);
  // A day column shows more than its model now (previews, a moved tile):
  // the layer holds it only until the next paint.
  bool columnIsLive(int index, const TileDragController* activeDrag);
  QRect columnSpan(int index) const;
  // Whether a built day model has a tile that reaches into `area`.
  bool showsTileIn(const QRect& area) const;
  void markLayerStale(const QRect& area);
  ui::NowLineOverlay::Params nowLineParams(const ui::TimeGridParams& params) const;
  // Builds the models of these days (none built yet) side by side on
  // worker threads, as `dayModel` builds each.
  void buildDayModelsApart(const QList<int>& days);
  // Paints the parts of `stale` (by band of the layer) that lie in columns
  // showing their models, side by side on worker threads (a job per
  // column), into the layer's bands, and takes them out of `stale`
  // (nothing for fewer than two columns).
  void paintColumnsApart(std::map<int, QRegion>& stale);
  // The layer's pictures by the steps of one paint: a new surface's format
  // or scale starts the layer afresh; the bands of `exposed` get their
  // pictures; the columns that show more than their models are found.
  void resetLayerFor(QImage::Format format, qreal scale);
  void prepareBands(const QRect& exposed, int firstBand, int lastBand, int scale);
  QList<bool> liveColumnsIn(const QRect& exposed);
  // The kept pictures of the columns (DayColumnPictures), looked up at most
  // once a column between two keeps.
  struct KeptLookup {
    QList<const std::map<int, DayColumnPictures::Rows>*> found;
    QList<bool> looked;
  };
  const std::map<int, DayColumnPictures::Rows>* keptPicturesOf(int index, KeptLookup& kept);
  // Repaints what of `redo` lies in the bands: from kept pictures where a
  // quiet column has one, else side by side or part by part.
  void repaintBands(const QRegion& redo, int firstBand, int lastBand, const QList<bool>& live, KeptLookup& kept,
                    int scale);
  // What a band of a quiet column still needs after its kept picture.
  QRegion takeKeptPixels(int band, QRegion inBand, const QList<bool>& live, KeptLookup& kept);
  // Keeps the quiet columns painted now as pictures, band by band.
  void keepPaintedColumns(const QRegion& redo, int firstBand, int lastBand, const QList<bool>& live,
                          KeptLookup& kept);

  // A press on a tile: on a resize handle it resizes, elsewhere it may
  // become a drag.
  struct TilePress {
    AppointmentPayload item;
    int day = 0;
    QRectF rect;  // the tile in canvas coordinates
    QPointF at;
    AppointmentTilePainter look;
    TileResizeBounds bounds;
    std::optional<bool> resizingTop;  // set on a handle
    int liveDelta = 0;
  };
  std::optional<TilePress> press_;
  // The press became a drag: its release neither opens the tile nor drags again.
  bool pressDragged_ = false;
  // The drag this canvas started last; the window owns it.
  QPointer<TileDragController> drag_;
  // A committed resize's geometry, held until the saved row arrives (3 s at most).
  struct PendingResize {
    qint64 id = 0;
    DateTime start;
    DateTime end;
    bool top = false;
    int delta = 0;
  };
  std::optional<PendingResize> pending_;
  QTimer* pendingTimer_ = nullptr;
  // A press on an empty slot. The pager keeps the press for its swipe; the
  // canvas follows the pointer through an application filter until the
  // release and acts unless the pager swiped.
  struct SlotPress {
    DateTime start;
    Therapist therapist;
    int day = 0;
    QPoint at;  // global
    int defaultMinutes = 30;
    int minutes = 30;
    bool moved = false;
    bool withModifier = false;
  };
  std::optional<SlotPress> slotPress_;
  QObject* slotFilter_ = nullptr;
  void startSlotPress(const QMouseEvent* event);
  void followSlotPress(const QPoint& global);
  void finishSlotPress();
  // Minutes from `start` to the therapist's next obstacle of the day.
  int freeRoomAfter(int day, qint64 therapistId, const DateTime& start) const;

  std::shared_ptr<const CalendarViewInputs> inputs_;
  QList<QDate> days_;
  int startHour_;
  int endHour_;
  double pixelsPerMinute_;
  double ruler_;
  double columnWidth_;
  double windowWidth_;
  int subLines_;
  QList<std::optional<CalendarDayModel>> models_;
  // The last model of each day changed since its build: the next build
  // takes over its tiles that show the same (none after invalidateAll,
  // which builds every tile anew).
  QList<std::optional<CalendarDayModel>> builtBefore_;
  int builds_ = 0;
  // The painted picture kept between frames, in bands of the canvas's width
  // and `kLayerBandHeight` pixels, made as they are first shown and dropped
  // once far out of view: a frame copies the exposed part and paints anew
  // only what a changed day, a live column, a new look or a new band made
  // stale. The bands take the surface's format (one 8-bit format for the
  // surfaces with and without alpha), so that texts come out as they would
  // straight on it.
  std::map<int, QImage> layerBands_;
  QImage::Format layerFormat_ = QImage::Format_Invalid;
  qreal layerScale_ = 0;
  QRegion layerStale_;
  QRect bandRect(int band) const;
  // The whole pixels of a column's content, and what else they depend on.
  QRect columnPixels(int index) const;
  DayColumnGeometry columnGeometry(int index) const;
  // The model the layer shows of a day whose notifier fired since: the
  // next paint repaints only where the rebuilt model looks different.
  QList<std::optional<CalendarDayModel>> shownBefore_;
  void markChangedParts(int index);
  QList<bool> liveColumns_;
  int layerPaints_ = 0;
  int picturesTaken_ = 0;
  int columnsPaintedApart_ = 0;
  int buildsApart_ = 0;
  ui::NowLineOverlay* nowLine_ = nullptr;
};

// The tile drag running in a window, or none.
TileDragController* activeTileDrag(QWidget* window);
// The day canvas of a window under a global point (across inside every
// enclosing widget, so a page slid out of its pager is not under it), or none.
CalendarDayCanvas* canvasUnder(QWidget& window, const QPoint& global);

// The page body the pager's factory builds: the frosted header with the
// kit's header row, the day ticks, and the vertical scroll area with the canvas.
class CalendarPageBody : public QWidget {
  Q_OBJECT
 public:
  CalendarPageBody(std::shared_ptr<const CalendarViewInputs> inputs, const ui::TimeGridBodyContext& context,
                   double windowWidth, QWidget* parent = nullptr);

  CalendarDayCanvas* canvas() const { return canvas_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // New inputs for the same days and widths, under the same or other
  // hours; false: the body is to be built anew.
  bool takeInputs(std::shared_ptr<const CalendarViewInputs> inputs, const ui::TimeGridBodyContext& context,
                  double windowWidth);
  double topInset() const { return topInset_; }
  bool hasDayTicks() const { return ticks_ != nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  double topInset_;
  double windowWidth_;
  bool dragWrap_ = false;
  QWidget* header_ = nullptr;
  QWidget* ticks_ = nullptr;
  QWidget* scrollHost_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  CalendarDayCanvas* canvas_ = nullptr;
};

// The pager's parameters for the calendar; `availableHeight` is the view's.
ui::TimeGridParams calendarTimeGridParams(std::shared_ptr<const CalendarViewInputs> inputs, int daysPerPage,
                                          double availableHeight, double windowWidth);

// "KW" over the ISO week number of the shown week.
class WeekNumberCorner : public QWidget {
  Q_OBJECT
 public:
  explicit WeekNumberCorner(const QDate& day, QWidget* parent = nullptr);
  int week() const { return week_; }
  QString helpText() const { return weekNumberCornerHelp(week_); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int week_;
};

// The day view (one day a page) or the week view (seven, without the
// weekend when it is hidden) of the calendar.
class CalendarTimeGridView : public QWidget {
  Q_OBJECT
 public:
  enum class Span { day, week };
  CalendarTimeGridView(Span span, CalendarViewInputs inputs, QWidget* parent = nullptr);
  ~CalendarTimeGridView() override;

  Span span() const { return span_; }
  const CalendarViewInputs& inputs() const { return *inputs_; }
  void setInputs(CalendarViewInputs inputs);
  // To the page of the date (the calendar page's view handle).
  void goToDate(const DateTime& date, bool animate = true);
  // The time-dependent looks of the visible days (past tiles, now line).
  void refreshTimeDependent();

  ui::WeekTimeGrid* grid() const { return grid_; }
  CalendarPageBody* currentBody() const;
  // Pixels per minute of the current layout.
  double pixelsPerMinute() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Watches the pager's pages: one that appears or slides under a resting
  // pointer while a tile is dragged takes the landing search at once.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildParams();
  void recheckDragSoon();

  Span span_;
  std::shared_ptr<const CalendarViewInputs> inputs_;
  ui::WeekTimeGrid* grid_ = nullptr;
  double builtForHeight_ = -1;
  double builtForWidth_ = -1;
  bool dragRecheckPosted_ = false;
};

}  // namespace tolvane
