/*
 * Turns opening hours, durations and neighbouring appointments into the pixel sizes, labels and
 * time limits the calendar grids are laid out with. The minute height comes first: it includes the
 * zoom, and the scroll position, the ruler labels and the help band take it as input, so all of
 * them must be given the same value to line up. The resize bounds work on times alone and share
 * only the minute arithmetic.
 */
#include "calendar/views/CalendarGridMetrics.h"

#include "model/DomainRules.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

DateTime plusMinutes(const DateTime& t, int minutes) { return t.addSeconds(qint64(minutes) * 60); }

}  // namespace

// Short appointments stretch the grid: 20 minutes give 3, 45 give 1.33. Zero, negative values and
// an hour or more give 1, which also rules out a division by zero.
double calendarZoomFactor(int duration) { return duration >= 1 && duration <= 59 ? 60.0 / duration : 1.0; }

double calendarPixelsPerMinute(double availableHeight, int openingHour, int closingHour, int duration) {
  double perMinute = kMinPixelsPerMinute;
  if (std::isfinite(availableHeight)) {
    const int minutes = closingHour > openingHour ? (closingHour - openingHour) * 60 : 60;
    // The zoom comes after the minimum, so it always enlarges. A height of 1545 from 8 to 20 gives
    // (1545 − 105) / 720 = 2 px, and 30-minute appointments make that 4.
    perMinute = std::max(kMinPixelsPerMinute, (availableHeight - kCalendarHeaderHeight - 1) / minutes);
  }
  return perMinute * calendarZoomFactor(duration);
}

double dayViewPixelsPerMinute(double availableHeight, int openingHour, int closingHour, int duration) {
  double perMinute = kMinPixelsPerMinute;
  if (std::isfinite(availableHeight)) {
    // Same fallback to 60 minutes as in calendarPixelsPerMinute, so equal or reversed hours never
    // divide by zero or less.
    const int minutes = closingHour - openingHour >= 1 ? (closingHour - openingHour) * 60 : 60;
    perMinute = std::max(kMinPixelsPerMinute, (availableHeight - kDayViewHeaderHeight) / minutes);
  }
  return perMinute * calendarZoomFactor(duration);
}

int gridLinesPerHour(int slotLength) {
  // 15 gives 4 lines and 20 gives 3; 25 does not divide the hour and falls back to 2.
  if (slotLength >= 1 && slotLength <= 29 && 60 % slotLength == 0) return 60 / slotLength;
  return 2;
}

double initialCalendarScroll(const DateTime& now, int openingHour, int closingHour, double pixelsPerMinute,
                             double zoom) {
  if (zoom <= 1) return 0;
  const int n = now.hour() * 60 + now.minute();
  const int opening = openingHour * 60;
  const int closing = closingHour * 60;
  if (n < opening) return 0;
  // With hours 8 to 18, 14:30 gives 870 − 480 − 60 = 330 minutes, or 990 px at 3 px a minute.
  // After closing the position stays at 540 minutes. During the first open hour the result is zero
  // or negative and the grid opens at the top.
  const int minutes = std::min(closing, n) - opening - 60;
  return minutes > 0 ? minutes * pixelsPerMinute : 0;
}

double calendarRulerWidth(bool compact, double windowWidth) {
  // Same condition as in calendarHourLabel: the narrow ruler goes with the short label, so change
  // both together.
  return compact || windowWidth < 800 ? kCalendarCompactRulerWidth : kCalendarRulerWidth;
}

QString calendarHourLabel(int hour, bool compact, double windowWidth) {
  const QString hh = QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
  return compact || windowWidth < 800 ? hh : hh + QStringLiteral(":00");
}

double hourLabelSideSpace(bool compact) { return compact ? 8 : 16; }

double laneOuterGap(double windowWidth) { return windowWidth < 700 ? 0 : 1; }

QList<RulerLabel> rulerLabels(int startHour, int endHour, double pixelsPerMinute, bool showFirstHourLabel) {
  QList<RulerLabel> out;
  const double hourHeight = 60 * pixelsPerMinute;
  // `endHour` itself gets no label. From 8 at 1.5 px a minute, 9 sits at 90 − 10 = 80, while 8
  // stays at 0 because lifting it would put it above the grid.
  for (int h = showFirstHourLabel ? startHour : startHour + 1; h < endHour; ++h)
    out.append({h, h == startHour ? 0.0 : (h - startHour) * hourHeight - kHourLabelLift});
  return out;
}

std::optional<RulerHelp> rulerHelpAt(double y, int startHour, double pixelsPerMinute) {
  if (pixelsPerMinute <= 0) return std::nullopt;
  const double hourHeight = 60 * pixelsPerMinute;
  // floor rather than truncation, so a y above the grid counts as the hour before instead of the
  // first one. With 90 px an hour from 8, y 200 gives hour 10 and the band 180 to 270.
  const int e = int(std::floor(y / hourHeight));
  const int hour = startHour + e;
  if (hour < 0 || hour >= 24) return std::nullopt;
  RulerHelp help;
  help.name = QStringLiteral("Uhrzeit-Leiste");
  help.text = QStringLiteral("Uhrzeit-Leiste: %1 bis %2 Uhr. Jede Zeile im Raster daneben ist eine Stunde, die rote "
                             "Linie zeigt die aktuelle Uhrzeit. Welche Stunden der Kalender zeigt, steht unter "
                             "Praxis › Einstellungen › Kalender.")
                  .arg(hour)
                  .arg(hour + 1);
  help.top = e * hourHeight;
  help.bottom = (e + 1) * hourHeight;
  return help;
}

bool showsDayTicks(bool asked, int dayCount) { return asked && dayCount > 3; }

QString weekNumberCornerHelp(int week) {
  return QStringLiteral("Kalenderwoche %1: die Nummer der angezeigten Woche nach ISO (Woche beginnt am Montag).")
      .arg(week);
}

QList<qint64> laneGroupOrder(const QList<qint64>& shown, const QList<qint64>& appointmentTherapists) {
  QList<qint64> ids = shown.isEmpty() ? appointmentTherapists : shown;
  // Sorting has to come first, since unique drops only adjacent duplicates: 7, 3, 7 becomes 3, 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

namespace {

// `t` moved to a multiple of `grid` minutes of its time of day (minutes
// since midnight with their fractions), down or up.
DateTime roundedToGrid(const DateTime& t, int grid, bool up) {
  // Seconds and microseconds count too, so 10:05:30 rounds up to 10:10 on a grid of 5 and not to
  // 10:05. `grid` must be at least 1; the callers check that.
  const double minutes = t.hour() * 60 + t.minute() + t.second() / 60.0 + (t.microsecondsSinceEpoch() % 1000000) / 6e7;
  const double steps = minutes / grid;
  const double target = (up ? std::ceil(steps) : std::floor(steps)) * grid;
  return t.addMicroseconds(std::llround((target - minutes) * 60e6));
}

}  // namespace

TileResizeBounds tileResizeBounds(const Appointment& a, const QList<Appointment>& sameDay, int slotLength,
                                  const SlotSettings& settings) {
  TileResizeBounds bounds;
  const int g = settings.breakGridMinutes;
  const bool gridMode = g >= 1 && needsTravelBuffer(a);
  const int own = travelBufferFor(a, settings);
  for (const Appointment& x : sameDay) {
    if (x.therapistId != a.therapistId || x.deleted || isCanceledStatus(x)) continue;
    // Skips the appointment itself. Without an id nothing is skipped here, but an entry with the
    // same times overlaps and so sets no limit.
    if (a.id && x.id == a.id) continue;
    const int travel = travelBufferFor(x, settings);
    if (x.end.isAfter(a.start) && !x.start.isBefore(a.end)) {  // follows
      DateTime limit = x.start;
      if (gridMode) {
        // A follower at 11:00 with 15 minutes of travel on a grid of 10 gives 10:45, rounded down
        // to 10:40; an own buffer of 10 then makes it 10:30. Rounding comes before the own buffer,
        // so the result need not lie on the grid.
        if (needsTravelBuffer(x)) limit = roundedToGrid(plusMinutes(x.start, -travel), g, false);
        limit = plusMinutes(limit, -own);
      } else {
        limit = plusMinutes(x.start, -travel - own);
      }
      if (!bounds.latestEnd || limit.isBefore(*bounds.latestEnd)) bounds.latestEnd = limit;
    } else if (!x.end.isAfter(a.start)) {  // precedes
      // Mirror case: a predecessor ending at 9:00 with 15 minutes of travel gives 9:15, rounded up
      // to 9:20, and an own buffer of 10 makes it 9:30.
      DateTime limit = plusMinutes(x.end, travel);
      if (g > 0 && needsTravelBuffer(x)) limit = roundedToGrid(limit, g, true);
      limit = plusMinutes(limit, own);
      if (!bounds.earliestStart || limit.isAfter(*bounds.earliestStart)) bounds.earliestStart = limit;
    }
    // An appointment that overlaps this one sets no limit.
  }
  // Neighbours may already be closer than their buffers ask. A limit of 9:30 for a start of 9:20
  // becomes 9:20, so the present times always stay within the bounds.
  if (bounds.earliestStart && bounds.earliestStart->isAfter(a.start)) bounds.earliestStart = a.start;
  if (bounds.latestEnd && bounds.latestEnd->isBefore(a.end)) bounds.latestEnd = a.end;
  const bool longerThanSlot = (a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) >
                              qint64(slotLength) * 60 * 1000000;
  // Beyond one slot an edge can still move inwards even when its bound leaves no room outwards. At
  // exactly one slot it needs room outwards.
  bounds.canResizeTop = longerThanSlot || !bounds.earliestStart || !bounds.earliestStart->isAtSameMomentAs(a.start);
  bounds.canResizeBottom = longerThanSlot || !bounds.latestEnd || !bounds.latestEnd->isAtSameMomentAs(a.end);
  return bounds;
}

// Strictly before: an appointment starting at this very moment does not count yet.
bool tileHasStatusTap(const Appointment& appointment, const DateTime& now) { return appointment.start.isBefore(now); }

}  // namespace tolvane
