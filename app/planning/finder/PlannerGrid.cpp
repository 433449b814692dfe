/*
 * Turns heights in a planner column into time slots, decides whether such a slot may be taken, and
 * computes and paints the coloured availability bands. A click and a drag both start from slotAt
 * and pass its slot through checks for appointments, holidays, blocked therapists and the column's
 * end. A click answers with a slot or a refusal text; a drag fills a preview the caller holds
 * between dragMove and dropOn. The bands from availabilityBands go to paintPlannerBands with the
 * same column, because a band names its therapist by position in that column's list.
 */
#include "planning/finder/PlannerGrid.h"

#include "ui/fields/TherapistChip.h"
#include "ui/theme/TherapistPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Must be 64 bits wide: as a 32-bit int the product would overflow from 36 minutes on, and a day
// has 86,400,000,000 microseconds.
constexpr qint64 kMinuteUs = 60LL * 1000 * 1000;

DateTime gridDayStart(const QDate& day) { return DateTime::local(day.year(), day.month(), day.day()); }

int startMinuteOf(const DateTime& time) { return time.hour() * 60 + time.minute(); }

// Ends are exclusive: an appointment from 9:00 to 10:00 does not overlap a slot that starts at
// 10:00, so blocks can follow each other without a gap.
bool overlaps(const DateTime& aStart, const DateTime& aEnd, const TimeRange& b) {
  return aStart.isBefore(b.end) && b.start.isBefore(aEnd);
}

// An event that names no therapist belongs to the lane's own therapist, which callers pass as
// index 0. One that names a therapist matches by id alone, so a therapist without an id never owns
// it.
bool isOwnEvent(const PlannerEvent& event, const Therapist& therapist, bool laneTherapist) {
  if (!event.payload) return laneTherapist;
  if (!event.payload->therapistId) return laneTherapist;
  return therapist.id && *event.payload->therapistId == *therapist.id;
}

bool hasType(const PlannerEvent& event, CalendarEntryType type) { return event.payload && event.payload->type == type; }

}  // namespace

// The lane's own therapist must stay first: the code below treats index 0 as the lane's therapist
// and uses the positions as therapistIndex of the bands. The list is never empty.
QList<Therapist> PlannerColumn::therapists() const {
  QList<Therapist> all{therapist};
  all.append(otherTherapists);
  return all;
}

// The minute of the day at the column's lower edge. With opening hour 7, 0.42 pixels per minute
// and a height of 277.2, it is 420 + 660 = 1080, or 18:00. Divides by pixelsPerMinute, so callers
// must know it is not zero; clickAt and dragMove do, since slotAt has succeeded before.
int PlannerColumn::lastMinute() const {
  return openingHour * 60 + static_cast<int>(std::lround(height / pixelsPerMinute));
}

// Snaps down to the step that contains y. At 0.42 pixels per minute, step 20 and opening hour 7, y
// = 100 is 238 minutes, so k = 11 and the slot starts at 220 + 420 = 640, which is 10:40.
std::optional<TimeRange> slotAt(const PlannerColumn& column, double y) {
  if (column.pixelsPerMinute <= 0 || column.slotStep <= 0) return std::nullopt;
  // Floor, not a cast alone: a cast rounds towards zero and would put a point just above the
  // column into the first slot instead of the one before opening.
  const auto k = static_cast<qint64>(std::floor(y / column.pixelsPerMinute / column.slotStep));
  const qint64 minute = k * column.slotStep + column.openingHour * 60LL;
  // Only the start has to lie within the day. The end may pass the column's end or midnight, which
  // slotFits checks separately.
  if (minute < 0 || minute >= 1440) return std::nullopt;
  const DateTime start = gridDayStart(column.day).addMicroseconds(minute * kMinuteUs);
  return TimeRange{start, start.addMicroseconds(column.duration * kMinuteUs)};
}

// Looks at patient appointments only, whoever's they are: one of them makes the slot busy for the
// whole column.
bool isBusy(const PlannerColumn& column, const TimeRange& slot, const std::optional<TimeRange>& ignored) {
  for (const auto& event : column.events) {
    if (!hasType(event, CalendarEntryType::patientOld) && !hasType(event, CalendarEntryType::patientNew)) continue;
    // Lets a dragged block move onto part of its own old time: 10:00 to 11:00 can go to 10:20
    // without colliding with itself. The block is recognised by its start and end.
    if (ignored && event.start == ignored->start && event.end == ignored->end) continue;
    if (overlaps(event.start, event.end, slot)) return true;
  }
  return false;
}

// A column with several therapists is blocked only when each of them has a blocking event that
// overlaps the slot; the events may be different ones.
bool isTherapistBlocked(const PlannerColumn& column, const TimeRange& slot) {
  const auto therapists = column.therapists();
  for (int i = 0; i < therapists.size(); ++i) {
    bool blocked = false;
    for (const auto& event : column.events) {
      if (hasType(event, CalendarEntryType::therapistBlocked) && isOwnEvent(event, therapists[i], i == 0) &&
          overlaps(event.start, event.end, slot)) {
        blocked = true;
        break;
      }
    }
    // One free therapist is enough to keep the slot open, so the rest need no look.
    if (!blocked) return false;
  }
  return true;
}

bool isBlocked(const PlannerColumn& column, const TimeRange& slot) {
  return isBusy(column, slot) || isTherapistBlocked(column, slot) || column.isHoliday;
}

// Uses the column's duration, not the slot's end, and counts in minutes of the start day, so a
// slot that runs past midnight gives a value above 1440 rather than a small one.
bool slotFits(const PlannerColumn& column, const TimeRange& slot) {
  return startMinuteOf(slot.start) + column.duration <= column.lastMinute();
}

QString blockReasonLabel(TherapistBlockReason reason) {
  switch (reason) {
    case TherapistBlockReason::past: return QStringLiteral("Vergangen");
    case TherapistBlockReason::appointment: return QStringLiteral("Therapeut hat einen Termin");
    case TherapistBlockReason::absence: return QStringLiteral("Therapeut abwesend");
    case TherapistBlockReason::meeting: return QStringLiteral("Meeting");
    case TherapistBlockReason::noWorkingHours: return QStringLiteral("Keine Arbeitszeiten eingetragen");
    case TherapistBlockReason::outsideWorkingHours: return QStringLiteral("Außerhalb der Arbeitszeiten");
  }
  return {};
}

QString therapistNameForText(const Therapist& therapist) {
  const QString name = ui::therapistFullName(therapist);
  return name.isEmpty() ? QStringLiteral("den Therapeuten") : name;
}

QString blockReasonRefusal(TherapistBlockReason reason, const QString& therapistName) {
  const QString name = therapistName.isEmpty() ? QStringLiteral("den Therapeuten") : therapistName;
  switch (reason) {
    case TherapistBlockReason::past: return QStringLiteral("Diese Zeit liegt in der Vergangenheit.");
    case TherapistBlockReason::appointment: return QStringLiteral("Hier hat %1 schon einen Termin.").arg(name);
    case TherapistBlockReason::absence: return QStringLiteral("Hier ist %1 abwesend.").arg(name);
    case TherapistBlockReason::meeting: return QStringLiteral("Hier hat %1 ein Meeting.").arg(name);
    case TherapistBlockReason::noWorkingHours:
      return QStringLiteral("Für %1 sind noch keine Arbeitszeiten eingetragen. Sie stehen im Therapeuten-Profil "
                            "unter „Arbeitszeiten\".")
          .arg(name);
    case TherapistBlockReason::outsideWorkingHours:
      return QStringLiteral("Diese Zeit liegt außerhalb der Arbeitszeiten von %1.").arg(name);
  }
  return {};
}

namespace {

// Only meaningful once the slot is known to be blocked: without a callback it still names a
// reason, outsideWorkingHours.
TherapistBlockReason reasonOf(const PlannerColumn& column, const TimeRange& slot) {
  return column.blockReason ? column.blockReason(slot) : TherapistBlockReason::outsideWorkingHours;
}

// A single event must cover the whole slot. For 10:00 to 11:00, two events that meet at 10:30 do
// not count together.
bool insideEventOf(const PlannerColumn& column, const TimeRange& slot, CalendarEntryType type) {
  return std::any_of(column.events.begin(), column.events.end(), [&](const PlannerEvent& event) {
    return hasType(event, type) && !event.start.isAfter(slot.start) && !event.end.isBefore(slot.end);
  });
}

// Empty for a column with one therapist. Otherwise it collects the offered and blocked ranges per
// therapist and appends the name of the one picked for the slot, or of the lane's own when none is
// picked.
QString therapistSuffix(const PlannerColumn& column, const TimeRange& slot) {
  if (column.otherTherapists.isEmpty()) return {};
  const auto therapists = column.therapists();
  RangesByTherapist available;
  RangesByTherapist blocked;
  for (int i = 0; i < therapists.size(); ++i) {
    // The ranges are keyed by id, so a therapist without one adds none.
    if (!therapists[i].id) continue;
    const qint64 id = *therapists[i].id;
    for (const auto& event : column.events) {
      if (!isOwnEvent(event, therapists[i], i == 0)) continue;
      if (hasType(event, CalendarEntryType::patientAvailable) ||
          hasType(event, CalendarEntryType::appointmentSuggestion)) {
        available[id].append(TimeRange{event.start, event.end});
      } else if (hasType(event, CalendarEntryType::therapistBlocked)) {
        blocked[id].append(TimeRange{event.start, event.end});
      }
    }
  }
  const auto chosen = pickTherapistForRange(slot, therapists, available, blocked);
  return QStringLiteral(" · ") + ui::therapistFullName(chosen ? *chosen : column.therapist);
}

}  // namespace

// The order decides which text wins when several apply: an appointment comes before a holiday, and
// a holiday before a blocked therapist. `ignored` affects the appointment check alone.
QString availabilityLabel(const PlannerColumn& column, const TimeRange& slot, const std::optional<TimeRange>& ignored) {
  if (isBusy(column, slot, ignored)) return QStringLiteral("Belegt");
  if (column.isHoliday) return QStringLiteral("Feiertag");
  if (isTherapistBlocked(column, slot)) return blockReasonLabel(reasonOf(column, slot));
  const bool available = insideEventOf(column, slot, CalendarEntryType::patientAvailable) ||
                         insideEventOf(column, slot, CalendarEntryType::appointmentSuggestion);
  return (available ? QStringLiteral("Patient verfügbar") : QStringLiteral("Patient nicht verfügbar")) +
         therapistSuffix(column, slot);
}

// Yields a slot, a refusal text, or neither when the point has no slot or a free slot does not
// fit.
SlotClick clickAt(const PlannerColumn& column, double y) {
  const auto slot = slotAt(column, y);
  if (!slot) return {};
  if (isBlocked(column, *slot)) {
    const QString label = availabilityLabel(column, *slot);
    // The case is told by the label's text, so "Belegt" and "Feiertag" here must stay equal to
    // what availabilityLabel returns. Otherwise an appointment or a holiday would be refused with
    // a therapist's reason.
    if (label == QLatin1String("Belegt")) {
      return {std::nullopt, QStringLiteral("Hier liegt bereits ein Termin — bitte eine freie Zeit wählen.")};
    }
    if (label == QLatin1String("Feiertag")) {
      return {std::nullopt, QStringLiteral("An Feiertagen kann kein Termin angelegt werden.")};
    }
    return {std::nullopt, blockReasonRefusal(reasonOf(column, *slot), ui::therapistFullName(column.therapist))};
  }
  // In a column that ends at 18:00, a 60-minute slot at 17:20 would need 18:20, so the click does
  // nothing and shows no text.
  if (!slotFits(column, *slot)) return {};
  return {*slot, std::nullopt};
}

// True only when the preview changed, so moves within the same step report nothing new. Outside
// the column `held` stays as it was; clearing it is up to the caller.
bool dragMove(const PlannerColumn& column, DragPreview& held, QPointF blockTopLeft, const TimeRange& dragged) {
  if (blockTopLeft.x() < 0 || blockTopLeft.x() > column.width || blockTopLeft.y() < 0 ||
      blockTopLeft.y() > column.height) {
    return false;
  }
  const auto slot = slotAt(column, blockTopLeft.y());
  if (!slot) return false;
  // Spells out the checks of isBlocked because that one has no way to ignore the dragged block. An
  // invalid slot is still previewed, marked so that dropOn refuses it.
  const bool invalid = isBusy(column, *slot, dragged) || isTherapistBlocked(column, *slot) || column.isHoliday ||
                       !slotFits(column, *slot);
  DragPreview next{slot->start, dragged, invalid};
  if (next == held) return false;
  held = next;
  return true;
}

// Ends the preview and turns it into a move. The block takes the column's duration, so a 45-minute
// block dropped in a 60-minute column becomes 60 minutes long, the length dragMove has checked.
std::optional<SlotMove> dropOn(const PlannerColumn& column, DragPreview& held) {
  const DragPreview taken = held;
  // Cleared before the checks, so a refused drop leaves no preview behind either.
  held = {};
  if (!taken.start || !taken.dragged || taken.invalid) return std::nullopt;
  return SlotMove{*taken.dragged, TimeRange{*taken.start, taken.start->addMicroseconds(column.duration * kMinuteUs)}};
}

// ---- bands

QList<PlannerBand> availabilityBands(const PlannerColumn& column) {
  QList<PlannerBand> bands;
  if (column.isHoliday) return bands;
  const DateTime start = gridDayStart(column.day);
  // Runs to the last second of the day whatever the closing hour; bandRect later cuts the bands to
  // the column's height.
  const TimeRange whole{start.addMicroseconds(column.openingHour * 60LL * kMinuteUs),
                        start.addSeconds(23 * 3600 + 59 * 60 + 59)};
  const auto therapists = column.therapists();
  // Time already given to earlier therapists. With opening hour 7, a first therapist blocked from
  // 12:00 to 13:00 and marked from 9:00 to 10:00 gets everything else as free bands; a second one
  // without events gets just 12:00 to 13:00. No time is painted for two therapists.
  QList<TimeRange> assigned;
  // The painting rule: the lane therapist also takes the events of
  // therapists that are not in the column.
  auto paintsFor = [&](const PlannerEvent& event, int index) {
    if (isOwnEvent(event, therapists[index], index == 0)) return true;
    if (index != 0 || !event.payload || !event.payload->therapistId) return false;
    // An event of another therapist in the column is left to that therapist's own pass. This wider
    // rule serves the bands only; isTherapistBlocked goes by isOwnEvent.
    return std::none_of(therapists.begin(), therapists.end(), [&](const Therapist& t) {
      return t.id && *t.id == *event.payload->therapistId;
    });
  };
  for (int i = 0; i < therapists.size(); ++i) {
    QList<TimeRange> blocked;
    QList<TimeRange> marked;
    for (const auto& event : column.events) {
      if (!event.payload || !paintsFor(event, i)) continue;
      switch (event.payload->type) {
        case CalendarEntryType::therapistBlocked: blocked.append({event.start, event.end}); break;
        case CalendarEntryType::patientAvailable:
        case CalendarEntryType::appointmentSuggestion:
        case CalendarEntryType::patientOld:
        case CalendarEntryType::patientNew: marked.append({event.start, event.end}); break;
        default: break;
      }
    }
    auto free = AppointmentFinderService::subtractRanges({whole}, blocked);
    free = AppointmentFinderService::subtractRanges(free, marked);
    free = AppointmentFinderService::subtractRanges(free, assigned);
    // Merged because the bands are translucent: overlapping events would otherwise show darker
    // where they meet. Blocked time is not taken out, so an appointment within it still gets its
    // band.
    marked = AppointmentFinderService::subtractRanges(AppointmentFinderService::mergeRanges(marked), assigned);
    for (const auto& range : free) bands.append({i, range, false});
    for (const auto& range : marked) bands.append({i, range, true});
    assigned.append(free);
    assigned.append(marked);
    assigned = AppointmentFinderService::mergeRanges(assigned);
  }
  return bands;
}

namespace {

struct BandRect {
  QRectF rect;
  double startMinute = 0;
  double endMinute = 0;
};

// Cuts the range to the column and gives nothing when no height is left. The minutes stay uncut,
// as the joins between bands are judged by them: at opening hour 7 and 0.42 pixels per minute,
// 6:00 to 9:00 is drawn from 0 to 50.4, but startMinute stays 360.
std::optional<BandRect> bandRect(const QRectF& columnRect, const PlannerColumn& column, const TimeRange& range) {
  const DateTime start = gridDayStart(column.day);
  const double startMinute = double(range.start.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / kMinuteUs;
  const double endMinute = double(range.end.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / kMinuteUs;
  double top = (startMinute - column.openingHour * 60) * column.pixelsPerMinute;
  double bottom = (endMinute - column.openingHour * 60) * column.pixelsPerMinute;
  top = std::clamp(top, 0.0, columnRect.height());
  bottom = std::clamp(bottom, 0.0, columnRect.height());
  if (bottom - top <= 0) return std::nullopt;
  return BandRect{QRectF(columnRect.left(), columnRect.top() + top, columnRect.width(), bottom - top), startMinute,
                  endMinute};
}

// Both ends count, so a neighbour's band that only touches the minute also squares the corner. No
// neighbour means no join.
bool continuesAt(const QList<PlannerBand>* bands, const PlannerColumn& column, double minute) {
  if (!bands) return false;
  const DateTime start = gridDayStart(column.day);
  for (const auto& band : *bands) {
    const double s = double(band.range.start.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / kMinuteUs;
    const double e = double(band.range.end.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / kMinuteUs;
    if (s <= minute && minute <= e) return true;
  }
  return false;
}

}  // namespace

void paintPlannerBands(QPainter& painter, const QRectF& rect, const PlannerColumn& column,
                       const QList<PlannerBand>& bands, const BandNeighbours& neighbours,
                       const std::optional<QRect>& within, const std::optional<BandOutline>& outline) {
  constexpr double kRadius = 8;
  constexpr double kSecond = 1.0 / 60.0;
  const auto therapists = column.therapists();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  // Replaces any clip the caller has set until the restore below, so a rounded clip would not hold
  // here; the container's curve comes from `outline` instead.
  painter.setClipRect(rect);
  if (within) painter.setClipRect(*within, Qt::IntersectClip);
  // A band that misses `within` (with its antialiased edge) adds nothing.
  const std::optional<QRectF> reach =
      within ? std::optional<QRectF>(QRectF(*within).adjusted(-2, -2, 2, 2)) : std::nullopt;
  // The outline's corner squares: a band that meets one is cut to the curve.
  QList<QRectF> corners;
  QPainterPath rounded;
  if (outline && outline->radius > 0) {
    const QRectF& o = outline->rect;
    const double d = outline->radius;
    corners = {QRectF(o.left(), o.top(), d, d), QRectF(o.right() - d, o.top(), d, d),
               QRectF(o.left(), o.bottom() - d, d, d), QRectF(o.right() - d, o.bottom() - d, d, d)};
    rounded.addRoundedRect(o, d, d);
  }
  const auto inCorner = [&corners](const QRectF& b) {
    return std::any_of(corners.begin(), corners.end(), [&b](const QRectF& c) { return c.intersects(b); });
  };
  for (const auto& band : bands) {
    const auto r = bandRect(rect, column, band.range);
    if (!r || (reach && !r->rect.intersects(*reach))) continue;
    // A band continues where another band of this column meets it, or where
    // a neighbouring column has a band at the same minute.
    bool above = false;
    bool below = false;
    for (const auto& other : bands) {
      if (&other == &band) continue;
      const auto o = bandRect(rect, column, other.range);
      if (!o) continue;
      // Minutes are doubles, so bands within a second of each other count as meeting. A join
      // within the column squares both corners on that side, a neighbouring column only the corner
      // next to it.
      if (std::abs(o->endMinute - r->startMinute) <= kSecond) above = true;
      if (std::abs(o->startMinute - r->endMinute) <= kSecond) below = true;
    }
    auto square = [&](const QList<PlannerBand>* side, bool edge, double minute) {
      return edge || continuesAt(side, column, minute);
    };
    QColor colour = finderTherapistColor(therapists.value(band.therapistIndex));
    // Marked time is painted at about 47 % opacity, free time at about 12 %.
    colour.setAlpha(band.marked ? 120 : 30);
    const double rTopLeft =
        (above || square(neighbours.previous, neighbours.previousIsEdge, r->startMinute)) ? 0 : kRadius;
    const double rTopRight = (above || square(neighbours.next, neighbours.nextIsEdge, r->startMinute)) ? 0 : kRadius;
    const double rBottomLeft =
        (below || square(neighbours.previous, neighbours.previousIsEdge, r->endMinute)) ? 0 : kRadius;
    const double rBottomRight = (below || square(neighbours.next, neighbours.nextIsEdge, r->endMinute)) ? 0 : kRadius;
    const QRectF b = r->rect;
    const bool cut = inCorner(b);
    if (rTopLeft == 0 && rTopRight == 0 && rBottomLeft == 0 && rBottomRight == 0) {
      if (!cut) {
        painter.fillRect(b, colour);  // square: no path to fill
      } else {
        QPainterPath square;
        square.addRect(b);
        // Intersecting paths costs more than a plain fill, so only bands that meet a corner square
        // go this way.
        painter.fillPath(square.intersected(rounded), colour);
      }
      continue;
    }
    QPainterPath path;
    // Clockwise from the top left. A corner with radius 0 needs no case of its own: its line
    // already ends in the corner and the curve shrinks to that point.
    path.moveTo(b.left() + rTopLeft, b.top());
    path.lineTo(b.right() - rTopRight, b.top());
    path.quadTo(b.right(), b.top(), b.right(), b.top() + rTopRight);
    path.lineTo(b.right(), b.bottom() - rBottomRight);
    path.quadTo(b.right(), b.bottom(), b.right() - rBottomRight, b.bottom());
    path.lineTo(b.left() + rBottomLeft, b.bottom());
    path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - rBottomLeft);
    path.lineTo(b.left(), b.top() + rTopLeft);
    path.quadTo(b.left(), b.top(), b.left() + rTopLeft, b.top());
    path.closeSubpath();
    painter.fillPath(cut ? path.intersected(rounded) : path, colour);
  }
  painter.restore();
}

// ---- confirmed block

int resizeDelta(ResizeEdge edge, const TimeRange& range, double dragOffset, double pixelsPerMinute, int slotStep,
                int openingHour, int closingHour, int current) {
  if (pixelsPerMinute <= 0 || slotStep <= 0) return current;
  // Rounds to the nearest whole step: 30 pixels at 0.42 per minute are 71.4 minutes, with step 20
  // that is 3.57 steps, so 80 minutes.
  const int candidate = slotStep * static_cast<int>(std::lround(dragOffset / pixelsPerMinute / slotStep));
  const int length = static_cast<int>((range.end.microsecondsSinceEpoch() - range.start.microsecondsSinceEpoch()) /
                                      kMinuteUs);
  const DateTime day = range.start.dateOnly();
  int low = 0;
  int high = 0;
  // The limits keep at least one step of length and the moved edge within opening hours. For 10:00
  // to 11:00, step 20 and closing at 18:00, the lower edge may move from -40 to 420 minutes.
  if (edge == ResizeEdge::bottom) {
    low = slotStep - length;
    const DateTime closing = day.addMicroseconds(closingHour * 60LL * kMinuteUs);
    high = static_cast<int>((closing.microsecondsSinceEpoch() - range.end.microsecondsSinceEpoch()) / kMinuteUs);
  } else {
    const DateTime opening = day.addMicroseconds(openingHour * 60LL * kMinuteUs);
    low = static_cast<int>((opening.microsecondsSinceEpoch() - range.start.microsecondsSinceEpoch()) / kMinuteUs);
    high = length - slotStep;
  }
  // A block that ends well after closing can leave no valid range; std::clamp is undefined for low
  // above high, so the current delta is kept.
  if (low > high) return current;
  // A limit need not be a multiple of the step: a block that ends at 17:50 can grow by 10 minutes
  // to reach 18:00.
  return std::clamp(candidate, low, high);
}

// A positive delta lengthens the block at its lower edge but shortens it at its upper one: 10:00
// to 11:00 with 20 becomes 10:00 to 11:20 or 10:20 to 11:00.
TimeRange resizedRange(ResizeEdge edge, const TimeRange& range, int deltaMinutes) {
  if (deltaMinutes == 0) return range;
  if (edge == ResizeEdge::bottom) return {range.start, range.end.addMicroseconds(deltaMinutes * kMinuteUs)};
  return {range.start.addMicroseconds(deltaMinutes * kMinuteUs), range.end};
}

// ---- tiles

QColor finderTherapistColor(const std::optional<Therapist>& therapist) {
  // A colour number outside the palette takes the nearest end, so the lookup stays within the
  // array; no therapist gives the first colour.
  const qint64 index = therapist ? std::clamp<qint64>(therapist->color, 0, ui::kTherapistPaletteSize - 1) : 0;
  return QColor(ui::kTherapistColorPalette[static_cast<std::size_t>(index)]);
}

QString existingAppointmentTooltip(const std::optional<Therapist>& therapist) {
  const QString name = therapist ? ui::therapistFullName(*therapist) : QString();
  return name.isEmpty() ? QStringLiteral("Bestehender Termin") : QStringLiteral("Bestehender Termin bei ") + name;
}

QString tileTimeText(const DateTime& time) {
  return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString fittedTileTime(const DateTime& time, const QFont& font, double width, const QString& prefix) {
  const QFontMetricsF metrics(font);
  const QString full = tileTimeText(time);
  const QString shortForm = QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute(), 2, 10, QLatin1Char('0'));
  // Tried from longest to shortest, so the prefix is given up before the time: for 9:05 with a
  // prefix, then "09:05", then "9:05". An empty result means that not even the shortest fits.
  QStringList candidates;
  if (!prefix.isEmpty()) candidates << prefix + full << prefix + shortForm;
  candidates << full << shortForm;
  // Two pixels to spare: the drawn text may reach a little past its advance.
  for (const QString& c : candidates)
    if (metrics.horizontalAdvance(c) + 2 <= width) return c;
  return QString();
}

// ---- week sections

double finderWeekScale(double zoom, int duration) {
  // Shorter appointments stretch the grid so that one stays as tall as an hour: 20 minutes give
  // factor 3, and 20 × 3 equals 60 × 1. From 60 minutes on the factor is 1, and the scale never
  // falls below 0.9.
  const double factor = (duration >= 1 && duration <= 59) ? 60.0 / duration : 1.0;
  return std::max(0.9, zoom * factor);
}

// The weekend widens the week by two fifths, so a day's share stays the same: 340 / 5 and 476 / 7
// are both 68.
double finderWeekWidth(double zoom, bool showWeekend) { return showWeekend ? 340 * zoom * 7 / 5 : 340 * zoom; }

// The gaps between sections are not counted, so a section can come out a little narrower than
// weekWidth: 680 pixels give two columns of 332.
int finderWeekColumns(double availableWidth, double weekWidth) {
  if (weekWidth <= 0) return 1;
  return std::max(1, static_cast<int>(std::floor(availableWidth / weekWidth)));
}

QList<QRectF> finderWeekSectionRects(double availableWidth, int weekCount, double zoom, int duration,
                                     bool showWeekend, int openingHour, int closingHour) {
  constexpr double kGap = 16;
  const int columns = finderWeekColumns(availableWidth, finderWeekWidth(zoom, showWeekend));
  const double width = (availableWidth - (columns - 1) * kGap) / columns;
  // Only the hours grow with the scale; the 53 pixels are fixed. From 7 to 18 at scale 1 this is
  // 275 + 53 = 328.
  const double height = (closingHour - openingHour) * 25 * finderWeekScale(zoom, duration) + 53;
  QList<QRectF> rects;
  for (int i = 0; i < weekCount; ++i) {
    const int row = i / columns;
    const int col = i % columns;
    // Fills row by row. With 1000 pixels and zoom 1 there are two columns of 492, so at a height
    // of 328 index 3 lands at x = 508, y = 344.
    rects.append(QRectF(col * (width + kGap), row * (height + kGap), width, height));
  }
  return rects;
}

QString finderWeekKey(int index) { return QStringLiteral("finder_week_%1").arg(index); }

}  // namespace tolvane
