#pragma once
// The finder's result weeks: one painted widget per week section, its day
// columns and plan lanes being regions of it; the bands, tiles, hover block
// and label bubble are painted from the planner store. The decisions are
// PlannerGrid's; the widgets only map pointer positions to them.
//
// The still parts of a week (its head, the hours and the bands) are kept
// in a picture of the section from its second paint on, drawn strip by
// strip as the strips are needed and dropped when the week's picture
// changes, so a hover, a drag or a scroll only copies them. A paint draws
// only what its exposed part needs.
//
// A confirmed block is dragged by an in-window controller (no QDrag): the
// chip keeps the grab offset, the columns read the block's top-left corner,
// and `plannerDragActive` is raised meanwhile. UI thread only.

#include "core/StateHolder.h"
#include "planning/finder/PlannerGrid.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QImage;
class QPainterPath;
class QPushButton;

namespace tolvane {

namespace ui {
class HoldRecognizer;
}

class HolidayService;

// True while a confirmed block is being dragged (the page's drop bar).
StateHolder<bool>& plannerDragActive();

// Within a day's head (the day's columns, the header's height): the box of
// the weekday and the circle of the day of the month.
QRectF finderWeekdayLabelBox(const QRectF& head);
QRectF finderDayCircle(const QRectF& head);

struct FinderLane {
  std::optional<qint64> planKey;
  Therapist therapist;
  QList<Therapist> otherTherapists;
  int duration = 60;
};

struct FinderWeekInputs {
  const PlannerEventStore* store = nullptr;
  QDate today;
  int openingHour = 7;
  int closingHour = 18;
  std::optional<Therapist> selectedTherapist;
  QList<Therapist> selectedTherapists;
  QList<Therapist> therapists;
  double zoom = 1.0;
  int duration = 60;
  int slotStep = 20;
  bool showWeekend = false;
  QList<FinderLane> lanes;  // two or more plans, else empty
  std::optional<QString> postcode;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  HolidayService* holidays = nullptr;
  std::function<TherapistBlockReason(std::optional<qint64> planKey, std::optional<qint64> therapistId,
                                     const TimeRange&)>
      blockReason;
  std::function<void(const TimeRange&, std::optional<qint64> planKey)> onSlotTap;
  std::function<void(const TimeRange&)> onRemoveSlot;
  std::function<void(const TimeRange& from, const TimeRange& to)> onSlotMoved;
  // A block released outside the week (over the drop bar): true when taken.
  std::function<bool(QPoint globalPos, const TimeRange&)> onDropOutside;
  // Where the pointer of a dragged block is (the drop bar marks the zone under it).
  std::function<void(QPoint globalPos)> onDragMoved;
  std::function<void(const QString&)> onRefusal;

  double scale() const { return finderWeekScale(zoom, duration); }
  double pixelsPerMinute() const { return 0.42 * scale(); }
};

class FinderWeekSection : public QWidget {
  Q_OBJECT
 public:
  FinderWeekSection(int index, QDate monday, QWidget* parent = nullptr);
  ~FinderWeekSection() override;
  void setInputs(const FinderWeekInputs* inputs);
  // Off: every paint draws the still parts afresh (what the kept pictures
  // must equal pixel for pixel). On by default.
  void setStillPicturesKept(bool kept);
  QDate monday() const { return monday_; }

  // The column under a point of the section, with the point in its frame.
  struct ColumnHit {
    PlannerColumn column;
    QRectF rect;
    int index = 0;
  };
  std::optional<ColumnHit> columnAt(QPointF point) const;
  QList<ColumnHit> columns() const;
  QRectF bodyRect() const;

  // A block dragged from any section of the view over this one: the
  // preview follows the block's top-left corner; a drop takes the column's
  // duration. `dragLeave` clears the preview, `takeDrop` ends it.
  void dragOver(QPointF point, QPointF grabOffset, const TimeRange& dragged);
  void dragLeave();
  std::optional<SlotMove> takeDrop();
  // The column and preview a drag shows here (for the tests).
  std::optional<int> previewColumn() const { return preview_ ? preview_->column : std::nullopt; }
  std::optional<DateTime> previewStart() const { return preview_ ? preview_->preview.start : std::nullopt; }
  // The hold that starts a touch drag.
  const ui::HoldRecognizer& hold() const { return *hold_; }
  // Whether the last new inputs changed what this week shows (only then it
  // asks to be painted again), and whether that paint is still due.
  bool changedByLastInputs() const { return changed_; }
  bool paintDue() const { return paintDue_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;

 private:
  struct Tile {
    PlannerEvent event;
    QRectF rect;
    std::optional<Therapist> therapist;
  };
  QList<Tile> tiles() const;
  QList<Tile> tilesOf(const QList<ColumnHit>& columns) const;
  // The still parts that meet `area`: the container, week head, hours,
  // bands and column lines. `bandsWithin` narrows the bands' own clip.
  void paintStill(QPainter& p, const QRectF& area, const QList<ColumnHit>& columns,
                  const std::optional<QRect>& bandsWithin) const;
  // The still parts of the exposed region from the kept picture; false when
  // the painter's device cannot take them unchanged (then they are drawn).
  bool paintStillFromPictures(QPainter& p, const QRegion& exposed, const QPainterPath& outline,
                              const QList<ColumnHit>& columns);
  void paintTiles(QPainter& p, const QList<ColumnHit>& columns);
  void paintSlotPreview(QPainter& p, const QList<ColumnHit>& columns);
  void paintHover(QPainter& p, const QList<ColumnHit>& columns);
  QRectF slotBlock(const ColumnHit& hit, const DateTime& start) const;
  void paintBubble(QPainter& p, const ColumnHit& hit, const QRectF& block, const QString& text);
  const QList<QList<PlannerBand>>& bandsOf(const QList<ColumnHit>& columns) const;
  void dropStillPictures();
  std::optional<Tile> tileAt(QPointF point) const;
  bool holidayOn(const QDate& day) const;
  void updateCursor(QPointF point);

  int index_;
  QDate monday_;
  const FinderWeekInputs* inputs_ = nullptr;
  mutable QHash<int, bool> holidays_;
  // Hover, drag and resize state of the section.
  std::optional<std::pair<int, DateTime>> hover_;  // column index, slot start
  struct Drag {
    Tile tile;
    QPointF grabOffset;
    QPointF pointer;
    bool active = false;
    bool touch = false;  // starts only after the hold
  };
  std::optional<Drag> drag_;
  void startDrag();
  void moveDrag(QPointF point, QPointF globalPoint);
  // The section the dragged block is over (this one included), or none.
  QPointer<FinderWeekSection> dragTarget_;
  struct Preview {
    std::optional<int> column;
    DragPreview preview;
  };
  std::optional<Preview> preview_;
  ui::HoldRecognizer* hold_ = nullptr;
  // What the week draws from its inputs, to tell a change.
  struct Content {
    QList<PlannerEvent> events;
    QList<std::optional<qint64>> lanePlans;
    QList<std::optional<qint64>> laneTherapists;
    QList<int> laneDurations;
    std::optional<qint64> selectedTherapist;
    QList<std::optional<qint64>> selectedTherapists;
    QList<qint64> therapistColours;  // id, colour, in pairs
    // The therapists the bands are coloured by: id, colour, in pairs, per
    // lane the lane's own followed by its others, then the selected ones.
    QList<qint64> bandTherapists;
    QDate today;
    int openingHour = 0;
    int closingHour = 0;
    double zoom = 1;
    int duration = 0;
    int slotStep = 0;
    bool showWeekend = false;
    std::optional<QString> postcode;
    SchedulingMode schedulingMode = SchedulingMode::fixed;
    bool operator==(const Content&) const = default;
  };
  Content contentOf(const FinderWeekInputs& inputs) const;
  std::optional<Content> content_;
  bool changed_ = true;
  bool paintDue_ = true;
  // The bands of the columns, computed once per content.
  mutable std::optional<QList<QList<PlannerBand>>> bands_;
  // What the kept picture was drawn for; another size, pixel ratio, colour
  // or font drops it.
  struct StillLook {
    QSize size;
    qreal ratio = 1;
    QList<QRgb> colours;
    QString font;
    int dpiX = 0;
    int dpiY = 0;
    bool operator==(const StillLook&) const = default;
  };
  std::optional<StillLook> stillLook_;
  bool keepStill_ = true;
  quint64 serial_ = 0;      // this section among the kept pictures
  quint64 generation_ = 0;  // bumped when its picture is dropped
  bool shownOnce_ = false;  // the current picture was drawn straight once
  struct Resize {
    Tile tile;
    ResizeEdge edge = ResizeEdge::bottom;
    double startY = 0;
    int delta = 0;
  };
  std::optional<Resize> resize_;
};

class FinderWeekView : public QWidget {
  Q_OBJECT
 public:
  explicit FinderWeekView(QWidget* parent = nullptr);
  // New inputs: the sections are kept where the weeks stay the same.
  void setInputs(FinderWeekInputs inputs, int weekCount, QDate today, std::function<void()> onLoadMoreWeeks);
  const QList<FinderWeekSection*>& sections() const { return sections_; }
  // The section under a global point, or null.
  FinderWeekSection* sectionAt(QPointF globalPoint) const;
  // The chip that follows the pointer during a drag, over every section.
  void showDragChip(QPointF globalTopLeft, const QColor& colour, const QString& text);
  void hideDragChip();
  QWidget* dragChip() const { return chip_; }
  QPushButton* loadMoreButton() const { return loadMore_; }
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();

  FinderWeekInputs inputs_;
  QList<FinderWeekSection*> sections_;
  QPushButton* loadMore_ = nullptr;
  QWidget* chip_ = nullptr;
  std::function<void()> onLoadMore_;
};

}  // namespace tolvane
