#pragma once
// The arithmetic of the calendar's day, week and nine-weeks grids: the
// height of a minute, the grid lines per hour, where the grid opens, the
// ruler's width and labels, the ruler's help band, the lane groups of the
// therapists and the resize bounds of a tile. Pure functions; the current
// time is passed in.

#include "appointments/SpacingRules.h"
#include "core/DateTime.h"
#include "model/Appointment.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

inline constexpr double kCalendarHeaderHeight = 104;
inline constexpr double kCalendarRulerWidth = 73;
inline constexpr double kCalendarCompactRulerWidth = 40;
inline constexpr double kMinPixelsPerMinute = 1.5;
inline constexpr double kHourLabelLift = 10;
inline constexpr double kDayTickHeight = 14;

// 60 / duration for a duration of 1 to 59 minutes, else 1.
double calendarZoomFactor(int appointmentDurationMinutes);
// (H − 104 − 1) / M, at least 1.5 (1.5 for a height that is not finite),
// times the zoom; M is the opened minutes, 60 when closing is not after
// opening.
double calendarPixelsPerMinute(double availableHeight, int openingHour, int closingHour,
                               int appointmentDurationMinutes);
// The day view's own sizing: its day header is 90 high, and the minute
// height is (H − 90) / M, at least 1.5 (1.5 for a height that is not
// finite), times the zoom.
inline constexpr double kDayViewHeaderHeight = 90;
double dayViewPixelsPerMinute(double availableHeight, int openingHour, int closingHour, int appointmentDurationMinutes);
// 60 / slot length for a slot of 1 to 29 minutes that divides 60, else 2.
int gridLinesPerHour(int slotLength);
// 0 without zoom or before opening; else one hour before now (never past
// closing), in pixels, never below 0.
double initialCalendarScroll(const DateTime& now, int openingHour, int closingHour, double pixelsPerMinute,
                             double zoom);
// 40 px when compact or narrower than 800 px, else 73 px.
double calendarRulerWidth(bool compact, double windowWidth);
// "HH" when compact or narrower than 800 px, else "HH:mm".
QString calendarHourLabel(int hour, bool compact, double windowWidth);
// 8 px when compact, else 16 px on either side of a ruler label.
double hourLabelSideSpace(bool compact);
// 0 px below 700 px, else 1 px between the therapists' lane groups.
double laneOuterGap(double windowWidth);

// The hours that get a ruler label and where each label's top sits: the
// first hour at 0, every other 10 px above its line.
struct RulerLabel {
  int hour = 0;
  double top = 0;
  bool operator==(const RulerLabel&) const = default;
};
QList<RulerLabel> rulerLabels(int startHour, int endHour, double pixelsPerMinute, bool showFirstHourLabel);

// The help band of the ruler at y (from the top of the grid).
struct RulerHelp {
  QString name;  // "Uhrzeit-Leiste"
  QString text;
  double top = 0;
  double bottom = 0;
  bool operator==(const RulerHelp&) const = default;
};
std::optional<RulerHelp> rulerHelpAt(double y, int startHour, double pixelsPerMinute);

// The day ticks above the grid: only when asked and with more than three days.
bool showsDayTicks(bool asked, int dayCount);

// "Kalenderwoche N: die Nummer der angezeigten Woche nach ISO (Woche beginnt am Montag)."
QString weekNumberCornerHelp(int week);

// The order of the therapists' lane groups: the shown therapist ids
// ascending; without any, the distinct ids of the day's appointments.
QList<qint64> laneGroupOrder(const QList<qint64>& shownTherapistIds, const QList<qint64>& appointmentTherapistIds);

// What a tile may be resized to.
struct TileResizeBounds {
  std::optional<DateTime> earliestStart;
  std::optional<DateTime> latestEnd;
  bool canResizeTop = true;
  bool canResizeBottom = true;
  bool operator==(const TileResizeBounds&) const = default;
};
// The neighbours are the same therapist's appointments of the day that are
// neither deleted nor cancelled; one that overlaps this one sets no limit.
// `latestEnd`: the earliest start of the following ones less their travel
// buffer (home visits) and this one's own; `earliestStart`: the latest end
// of the preceding ones plus their buffer and this one's. With the
// practice's gap grid (and an appointment that takes a buffer), a
// follower's buffered start is rounded down and a predecessor's buffered end
// rounded up to the grid, on the time of day. Never inside the appointment
// itself. An edge can move when the appointment is longer than one slot, or
// when its bound is absent or differs from the edge.
TileResizeBounds tileResizeBounds(const Appointment& appointment, const QList<Appointment>& sameDay,
                                  int slotLength, const SlotSettings& settings);

// The status circle acts only once the appointment has started.
bool tileHasStatusTap(const Appointment& appointment, const DateTime& now);

}  // namespace tolvane
