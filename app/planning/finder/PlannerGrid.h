#pragma once
// The decisions of the finder's week view, apart from any widget: the slot
// under a point of a day column, whether a slot is busy or blocked and why,
// the one-line availability label, what a click or a dropped block does,
// the availability bands, the resizing of a confirmed block, the tiles'
// colours and texts, and the layout of the week sections.
//
// A day column is a value (`PlannerColumn`); the painted week widget only
// maps pointer positions to it. Times are local.

#include "planning/finder/FinderPlanning.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QRectF>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QPainter;

namespace tolvane {

// One lane of one day, as the week view hands it to its slot grid.
struct PlannerColumn {
  QDate day;
  double height = 0;
  double width = 0;
  double pixelsPerMinute = 0.42;
  int openingHour = 7;
  int slotStep = 20;
  int duration = 60;
  Therapist therapist;                // the lane's therapist
  QList<Therapist> otherTherapists;   // further therapists the lane may use
  QList<PlannerEvent> events;         // the day's events of this lane's plan
  bool isHoliday = false;             // fixed mode only; roster mode passes false
  // Why the lane therapist is blocked in a range (the finder's reasons).
  std::function<TherapistBlockReason(const TimeRange&)> blockReason;

  // The lane therapist followed by the others.
  QList<Therapist> therapists() const;
  // The column's last minute of the day (opening hour plus its height).
  int lastMinute() const;
};

// The slot starting on the grid line at or above `y`; none outside the day.
std::optional<TimeRange> slotAt(const PlannerColumn& column, double y);
// A patient appointment or a confirmed slot overlaps it; an event equal to
// `ignored` does not count (the dragged block's own place).
bool isBusy(const PlannerColumn& column, const TimeRange& slot, const std::optional<TimeRange>& ignored = {});
// Every therapist of the column has one of its own blocked events there.
bool isTherapistBlocked(const PlannerColumn& column, const TimeRange& slot);
bool isBlocked(const PlannerColumn& column, const TimeRange& slot);
// The slot ends by the column's last minute.
bool slotFits(const PlannerColumn& column, const TimeRange& slot);
// "Belegt", "Feiertag", the reason's label, or "Patient (nicht) verfügbar"
// with " · " and the therapist that would take it when others are there.
QString availabilityLabel(const PlannerColumn& column, const TimeRange& slot,
                          const std::optional<TimeRange>& ignored = {});
QString blockReasonLabel(TherapistBlockReason reason);
// The refusal of a click; an empty name reads "den Therapeuten".
QString blockReasonRefusal(TherapistBlockReason reason, const QString& therapistName);

struct SlotClick {
  std::optional<TimeRange> booked;   // onSlotTap with this range
  std::optional<QString> refusal;    // shown as a refusal toast
};
SlotClick clickAt(const PlannerColumn& column, double y);

// The preview a dragged block keeps over a column.
struct DragPreview {
  std::optional<DateTime> start;
  std::optional<TimeRange> dragged;
  bool invalid = false;
  bool operator==(const DragPreview&) const = default;
};
// One drag move with the block's top-left corner in column coordinates.
// Outside the column, or off the day, the held preview stays. True when
// the preview changed.
bool dragMove(const PlannerColumn& column, DragPreview& held, QPointF blockTopLeft, const TimeRange& dragged);
struct SlotMove {
  TimeRange from;
  TimeRange to;
};
// The drop of the held preview: the move to the column's duration, none for
// an invalid or missing preview. The preview is cleared.
std::optional<SlotMove> dropOn(const PlannerColumn& column, DragPreview& held);

// ---- availability bands

struct PlannerBand {
  int therapistIndex = 0;  // into PlannerColumn::therapists()
  TimeRange range;
  bool marked = false;     // patient time (120/255) rather than free time (30/255)
};
// Per therapist in column order: free and marked time, each range given to
// the first therapist that has it. None on a holiday.
QList<PlannerBand> availabilityBands(const PlannerColumn& column);

struct BandNeighbours {
  const QList<PlannerBand>* previous = nullptr;  // the column to the left; null: square outer edge
  const QList<PlannerBand>* next = nullptr;
  bool previousIsEdge = false;  // the week's first column: square corners
  bool nextIsEdge = false;
};
// The rounded rectangle the bands stay inside (the week section's outline).
struct BandOutline {
  QRectF rect;
  double radius = 0;
};
// Paints the bands of one column into `rect` (the column's rectangle),
// clipped to it and, when given, to `within` as well. A band that reaches
// into a rounded corner of `outline` is cut to the corner's curve, so the
// corner stays round however the painter is clipped (a kept picture's
// strip or a partly exposed section paints the same pixels as a whole one).
void paintPlannerBands(QPainter& painter, const QRectF& rect, const PlannerColumn& column,
                       const QList<PlannerBand>& bands, const BandNeighbours& neighbours,
                       const std::optional<QRect>& within = std::nullopt,
                       const std::optional<BandOutline>& outline = std::nullopt);

// ---- confirmed block

enum class ResizeEdge { top, bottom };
// The limited change of a resize for a pointer offset in pixels; `current`
// when the limits cross.
int resizeDelta(ResizeEdge edge, const TimeRange& range, double dragOffset, double pixelsPerMinute, int slotStep,
                int openingHour, int closingHour, int current);
TimeRange resizedRange(ResizeEdge edge, const TimeRange& range, int deltaMinutes);

// ---- tiles

// The palette colour at the therapist's index clamped to 0 … 9; the first
// without a therapist.
QColor finderTherapistColor(const std::optional<Therapist>& therapist);
// "Bestehender Termin bei …", or "Bestehender Termin" without a name.
QString existingAppointmentTooltip(const std::optional<Therapist>& therapist);
// "HH:mm".
QString tileTimeText(const DateTime& time);
// The tile's time as wide as `width` lets it stand whole in the font:
// "08:30", else "8:30", else nothing (never a cut "08:3"). A `prefix`
// ("+ ") is kept while the time fits with it, else dropped first.
QString fittedTileTime(const DateTime& time, const QFont& font, double width, const QString& prefix = QString());
// The lane therapist's name in texts: "den Therapeuten" when empty.
QString therapistNameForText(const Therapist& therapist);

// ---- week sections

// zoom × (60 / duration for 1 … 59 minutes, else 1), at least 0.9.
double finderWeekScale(double zoom, int duration);
double finderWeekWidth(double zoom, bool showWeekend);
int finderWeekColumns(double availableWidth, double weekWidth);
// The rectangles of the week sections, flowing left to right, 16 px apart.
QList<QRectF> finderWeekSectionRects(double availableWidth, int weekCount, double zoom, int duration,
                                     bool showWeekend, int openingHour, int closingHour);
// "finder_week_<i>".
QString finderWeekKey(int index);

}  // namespace tolvane
