/*
 * Turns a day's schedules, appointments and settings into plain geometry: rectangles, colours and
 * labels for the slot grid. buildDaySlotGrid sorts the schedules, lays out one column each, and
 * then adds hatched, working and buffer blocks, top band labels and meetings to one shared model.
 * The columns must be complete first, because the later steps read their edges and working blocks,
 * including those of neighbouring columns. Vertical positions are minutes since the opening hour
 * times the pixels per minute, and a column's right value is its distance from the grid's right
 * edge, not an x coordinate.
 */
#include "slotgrid/SlotGridModel.h"

#include "slotgrid/Availability.h"
#include "slotgrid/TherapistFilterChip.h"
#include "ui/theme/Theme.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr int kDayMinutes = 1440;
// Heights in the grid's drawing units, not minutes; labelLinesFor compares them with a block's
// clamped height.
constexpr double kLabelMinHeight = 28;
constexpr double kTwoLineHeight = 44;
constexpr double kTopBandHeight = 16;

QList<MinuteRange> windowsOfRows(const QList<TherapistWorkingHours>& rows) {
  QList<MinuteRange> out;
  for (const TherapistWorkingHours& row : rows) out.append({row.startTime.minutesOfDay(), row.endTime.minutesOfDay()});
  return out;
}

// The end is exclusive: 480–720 covers 719 but not 720. Callers asking about a block's last minute
// therefore pass its end minus one.
bool containsMinute(const QList<MinuteRange>& ranges, int minute) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [minute](const MinuteRange& r) { return r.start <= minute && minute < r.end; });
}

// The window minus every absence, in pieces.
QList<MinuteRange> subtract(const MinuteRange& window, const QList<MinuteRange>& cuts) {
  // Each cut is applied to the pieces left by the cuts before it, so overlapping or unsorted cuts
  // are fine. 480–1020 cut by 720–780 leaves 480–720 and 780–1020; a cut over the whole window
  // leaves an empty list.
  QList<MinuteRange> pieces{window};
  for (const MinuteRange& cut : cuts) {
    QList<MinuteRange> next;
    for (const MinuteRange& piece : pieces) {
      if (cut.end <= piece.start || cut.start >= piece.end) {
        next.append(piece);
        continue;
      }
      if (cut.start > piece.start) next.append({piece.start, cut.start});
      if (cut.end < piece.end) next.append({cut.end, piece.end});
    }
    pieces = next;
  }
  return pieces;
}

void sortByStart(QList<MinuteRange>& ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const MinuteRange& a, const MinuteRange& b) { return a.start < b.start; });
}

QList<MinuteRange> windowsFor(const TherapistWithDetails& schedule, const DateTime& date, SchedulingMode mode,
                              bool holiday) {
  // With fixed weekly hours a holiday uses the Sunday row (index 6) of that week; in roster mode
  // the holiday flag changes nothing here.
  if (mode == SchedulingMode::fixed && holiday) return windowsOfRows(weeklyHoursOn(schedule, date, 6));
  return workingWindowsOn(schedule, date, mode);
}

struct VerticalSpan {
  double top = 0;
  double height = 0;
};

// Offset of the start clamped into the day, the height clamped to what is left.
VerticalSpan clampedSpan(const MinuteRange& r, const SlotGridInputs& in) {
  // The bottom follows from the unclamped top, so that a block starting
  // before the opening hour does not run on past its end.
  const double limit = std::max(0.0, in.height);
  // With opening hour 8 and 2 pixels per minute, 450–540 has a raw top of -60 and a bottom of 120.
  // It is drawn from 0 with height 120; adding the full 180 to the clamped top would end it at
  // 180, an hour and a half after opening instead of at 540.
  const double rawTop = (r.start - in.openingHour * 60) * in.pixelsPerMinute;
  const double top = std::clamp(rawTop, 0.0, limit);
  const double bottom = std::clamp(rawTop + r.length() * in.pixelsPerMinute, 0.0, limit);
  return {top, std::max(0.0, bottom - top)};
}

// No label below 28, one line from 28 up to 44, and maxLines from 44 on.
int labelLinesFor(double height, int maxLines) {
  if (height < kLabelMinHeight) return 0;
  return height >= kTwoLineHeight ? maxLines : 1;
}

}  // namespace

// Cuts each absence to the day, seen as the half-open range from its midnight to the next.
// Requested absences do not block, so they are skipped with the deleted ones. Ranges come back in
// the schedule's order and may overlap.
QList<AbsenceRange> absenceRangesOn(const TherapistWithDetails& schedule, const DateTime& date) {
  const DateTime dayStart = date.dateOnly();
  const DateTime nextDay = dayStart.addDays(1);
  QList<AbsenceRange> out;
  for (const TherapistAbsence& absence : schedule.absences) {
    if (absence.deleted || absence.status == QStringLiteral("requested")) continue;
    const DateTime end = absenceEffectiveEnd(absence);
    if (!absence.startDate.isBefore(nextDay) || !end.isAfter(dayStart)) continue;
    // An absence that began on an earlier day starts at 0, and one that lasts to the next midnight
    // or beyond ends at 1440.
    const int start = absence.startDate.isBefore(dayStart) ? 0 : minuteOfDay(absence.startDate);
    int endMinute = end.isBefore(nextDay) ? minuteOfDay(end) : kDayMinutes;
    // An end at 23:59 is minute 1439 and is raised to 1440, so that no one-minute strip of working
    // time is left at the end of the day.
    if (endMinute > 1438) endMinute = kDayMinutes;
    if (start >= endMinute) continue;
    out.append({start, absence.reason.trimmed(), endMinute});
  }
  return out;
}

QList<MinuteRange> absenceMinuteRangesOn(const TherapistWithDetails& schedule, const DateTime& date) {
  QList<MinuteRange> out;
  for (const AbsenceRange& r : absenceRangesOn(schedule, date)) out.append({r.start, r.end});
  return out;
}

// Up to three columns show the full name. From four on, the first letters of the trimmed names are
// used, so "Anna Berg" becomes "AB"; when both names are blank the result of fullName is the
// fallback.
QString topBandLabel(const Therapist& therapist, int columnCount) {
  if (columnCount <= 3) return fullName(therapist);
  const QString first = therapist.firstName.trimmed(), last = therapist.lastName.trimmed();
  QString initials;
  if (!first.isEmpty()) initials += first.front();
  if (!last.isEmpty()) initials += last.front();
  return initials.isEmpty() ? fullName(therapist) : initials.toUpper();
}

// Gives -1 when the therapist has no column; callers must check before indexing.
int DaySlotGridModel::columnOf(qint64 therapistId) const {
  for (int i = 0; i < columns.size(); ++i) {
    if (columns[i].therapistId == therapistId) return i;
  }
  return -1;
}

bool DaySlotGridModel::columnCovers(int column, int minute) const {
  if (column < 0 || column >= columns.size()) return false;
  return containsMinute(columns[column].workingBlocks, minute);
}

// Since right is an inset, width minus right is the column's right edge. At width 300 with three
// columns the edges are 100, 200 and 300, so x = 150 gives column 1. Points outside the width give
// -1, and the last column takes what rounding of the edges may leave over.
int DaySlotGridModel::columnAt(double x) const {
  if (columns.isEmpty() || x < 0 || x >= bounds.width()) return -1;
  for (int i = 0; i < columns.size(); ++i) {
    if (x < bounds.width() - columns[i].right) return i;
  }
  return int(columns.size()) - 1;
}

namespace {

// Columns, their windows and blocks; answers each column's absences of the day.
QList<QList<AbsenceRange>> addColumns(DaySlotGridModel& model, const SlotGridInputs& in,
                                      const QList<TherapistWithDetails>& schedules) {
  const int n = int(schedules.size());
  // Guards the division when no therapist is shown.
  const double columnWidth = n > 0 ? in.width / n : 0;
  QList<QList<AbsenceRange>> absences;
  for (int i = 0; i < n; ++i) {
    const TherapistWithDetails& s = schedules[i];
    SlotGridColumn column;
    column.therapistId = s.therapist.id.value_or(0);
    column.color = therapistCalendarColor(s.therapist.color);
    column.left = i * columnWidth;
    column.right = in.width - (i + 1) * columnWidth;
    // The uncut windows are kept beside workingBlocks because the hatching needs to know where an
    // absence or break interrupts working time. Both lists are sorted by start, and the break
    // search in addHatchedBlocks depends on that.
    column.workingWindows = windowsFor(s, in.date, in.schedulingMode, in.isHoliday);
    sortByStart(column.workingWindows);
    const QList<AbsenceRange> dayAbsences = absenceRangesOn(s, in.date);
    QList<MinuteRange> cuts;
    for (const AbsenceRange& a : dayAbsences) cuts.append({a.start, a.end});
    for (const MinuteRange& w : column.workingWindows) column.workingBlocks += subtract(w, cuts);
    sortByStart(column.workingBlocks);
    // Appended once per column, so index i of the answer belongs to column i.
    absences.append(dayAbsences);
    model.columns.append(column);
  }
  return absences;
}

// Whether working time beside a column covers a minute. The first column's
// left neighbour is the previous day's last therapist, the last column's right
// neighbour the next day's first one.
struct NeighbourCover {
  // These are references, so the object must not outlive the build, and the model's columns must
  // all exist before the first question is asked.
  const DaySlotGridModel& model;
  const SlotGridInputs& in;
  const QList<TherapistWithDetails>& schedules;

  int count() const { return int(schedules.size()); }
  // Works from the schedules, since the model has columns for the shown day only. A holiday on the
  // neighbouring day, when the callback is set and reports one, counts as no cover, and so does an
  // absence at that minute.
  bool neighbourDayCovers(int offset, int minute) const {
    const int n = count();
    if (n == 0) return false;
    const DateTime day = in.date.dateOnly().addDays(offset);
    if (in.neighbourIsHoliday && in.neighbourIsHoliday(day)) return false;
    const TherapistWithDetails& s = offset < 0 ? schedules[n - 1] : schedules[0];
    if (containsMinute(absenceMinuteRangesOn(s, day), minute)) return false;
    return containsMinute(workingWindowsOn(s, day, in.schedulingMode), minute);
  }
  bool left(int column, int minute) const {
    if (column > 0) return model.columnCovers(column - 1, minute);
    // Before Monday there is no day to join, and the edge counts as covered. Blocks there get
    // square corners on that side.
    if (in.date.weekday() == 1) return true;
    return neighbourDayCovers(-1, minute);
  }
  bool right(int column, int minute) const {
    // The week's last shown day is Sunday or, without the weekend, Friday; its outer edge counts
    // as covered just like Monday's left one.
    const int lastWeekday = in.weekendShown ? 7 : 5;
    if (column < count() - 1) return model.columnCovers(column + 1, minute);
    if (in.date.weekday() == lastWeekday) return true;
    return neighbourDayCovers(1, minute);
  }
};

// Absences where they cut into working time, then the breaks.
void addHatchedBlocks(DaySlotGridModel& model, const SlotGridInputs& in, int i,
                      const QList<AbsenceRange>& absences) {
  const SlotGridColumn& column = model.columns[i];
  const QColor hatch = ui::withAlpha(column.color, 90);
  const QColor text = column.color.darker(130);
  QList<AbsenceRange> hatchedRanges;
  for (const AbsenceRange& a : absences) {
    // An absence is hatched once per window it meets: 600–900 over the windows 480–720 and
    // 780–1020 gives 600–720 and 780–900, and the time between them stays free of it.
    for (const MinuteRange& w : column.workingWindows) {
      const int s = std::max(a.start, w.start), e = std::min(a.end, w.end);
      if (s < e) hatchedRanges.append({s, a.label, e});
    }
  }
  if (in.showBreaksAsAbsence) {
    // The latest end so far, -1 before the first window. Taking the maximum keeps a short window
    // inside a longer one from producing a false break: 480–720, 500–600 and 780–1020 give just
    // the break 720–780. Absences are cut out of the break.
    int maxEnd = -1;
    QList<MinuteRange> cuts;
    for (const AbsenceRange& a : absences) cuts.append({a.start, a.end});
    for (const MinuteRange& w : column.workingWindows) {
      if (maxEnd >= 0 && w.start > maxEnd) {
        for (const MinuteRange& gap : subtract({maxEnd, w.start}, cuts))
          hatchedRanges.append({gap.start, QStringLiteral("Pause"), gap.end});
      }
      maxEnd = std::max(maxEnd, w.end);
    }
  }
  for (const AbsenceRange& r : hatchedRanges) {
    const VerticalSpan span = clampedSpan({r.start, r.end}, in);
    // Ranges entirely above or below the visible hours clamp to zero height and are dropped.
    if (span.height <= 0) continue;
    SlotGridHatchedBlock block;
    block.column = i;
    block.minutes = {r.start, r.end};
    block.rect = QRectF(column.left, span.top, in.width - column.left - column.right, span.height);
    block.label = r.label.isEmpty() ? QStringLiteral("Abwesend") : r.label;
    block.labelLines = labelLinesFor(span.height, 2);
    block.hatch = hatch;
    block.text = text;
    model.hatched.append(block);
  }
}

// Working blocks with their corners and the seams to covering neighbours.
void addWorkingBlocks(DaySlotGridModel& model, const SlotGridInputs& in, int i, const NeighbourCover& covers) {
  // Column i asks about its neighbours on both sides, so the working blocks of the whole grid must
  // be in place already.
  const int n = covers.count();
  const SlotGridColumn& column = model.columns[i];
  const QColor fill = ui::withAlpha(column.color, kWorkingFillAlpha);
  const QList<MinuteRange>& blocks = column.workingBlocks;
  for (const MinuteRange& b : blocks) {
    const VerticalSpan span = clampedSpan(b, in);
    if (span.height <= 0) continue;
    // Another block of the same column that ends where this one starts makes the two look
    // continuous, so the top corners stay square; next does the same for the bottom. The
    // inequality keeps a block from being compared with itself.
    const bool prev = std::any_of(blocks.begin(), blocks.end(),
                                  [&](const MinuteRange& o) { return !(o == b) && o.end == b.start; });
    const bool next = std::any_of(blocks.begin(), blocks.end(),
                                  [&](const MinuteRange& o) { return !(o == b) && o.start == b.end; });
    // The neighbour is asked at the first and the last minute, because each corner is decided on
    // its own: a neighbour working 480–600 beside a block of 480–720 squares the top corner on
    // that side and leaves the bottom one round.
    const bool ls = covers.left(i, b.start), le = covers.left(i, b.end - 1);
    const bool rs = covers.right(i, b.start), re = covers.right(i, b.end - 1);
    const double r = kWorkingCornerRadius;
    SlotGridWorkingBlock block;
    block.column = i;
    block.minutes = b;
    // The order is top left, top right, bottom right, bottom left.
    block.radii = {prev || ls ? 0 : r, prev || rs ? 0 : r, next || re ? 0 : r, next || le ? 0 : r};
    // Where a neighbour covers either end, the block grows by one unit to that side so that no gap
    // shows between the columns. The clamp stops this at the grid's outer edges.
    const double left = std::clamp(column.left - (ls || le ? 1 : 0), 0.0, in.width);
    const double right = std::clamp(column.right - (rs || re ? 1 : 0), 0.0, in.width);
    block.rect = QRectF(left, span.top, in.width - left - right, span.height);
    block.fill = fill;
    model.working.append(block);

    // Concave fillers where the neighbour's working time runs past this
    // block's top or bottom.
    const double bottom = span.top + span.height;
    const double leftEdge = column.left, rightEdge = in.width - column.right;
    // Fillers overlap the adjoining column by one unit as well, except at the outer edges, where
    // no column of this grid follows.
    const double overlapLeft = i > 0 ? 1 : 0, overlapRight = i < n - 1 ? 1 : 0;
    const auto addFiller = [&](SlotGridFiller::Corner corner, double x, double y, double w) {
      model.fillers.append({i, corner, QRectF(x, y, w, r), fill});
    };
    // A filler needs a free edge in this column and a neighbour that works on both sides of it.
    // For a block from 600 beside a neighbour from 480, minutes 600 and 599 are both covered, so a
    // filler of the corner radius's height sits directly above the block, inside this column.
    if (!prev && rs && covers.right(i, b.start - 1))
      addFiller(SlotGridFiller::topRight, rightEdge - r, span.top - r, r + overlapRight);
    if (!prev && ls && covers.left(i, b.start - 1))
      addFiller(SlotGridFiller::topLeft, leftEdge - overlapLeft, span.top - r, r + overlapLeft);
    if (!next && re && covers.right(i, b.end))
      addFiller(SlotGridFiller::bottomRight, rightEdge - r, bottom, r + overlapRight);
    if (!next && le && covers.left(i, b.end))
      addFiller(SlotGridFiller::bottomLeft, leftEdge - overlapLeft, bottom, r + overlapLeft);
  }
}

// Travel time around home visits and the break to the next grid line.
void addBufferBlocks(DaySlotGridModel& model, const SlotGridInputs& in) {
  const SlotSettings& settings = in.slotSettings;
  // Without a break grid and travel time there is nothing to add.
  if ((settings.breakGridMinutes <= 0 && settings.travelMinutes <= 0) || model.columns.isEmpty()) return;
  const DateTime dayStart = in.date.dateOnly();
  for (const AppointmentWithDetails& item : in.appointments) {
    const Appointment& a = item.appointment;
    const int column = model.columnOf(a.therapistId);
    // Appointments of therapists who are not shown have no column to draw in.
    if (column < 0) continue;
    const int buffer = travelBufferFor(a, settings);
    const auto minuteOf = [&](const DateTime& t) { return endMinuteFrom(dayStart, t); };
    struct Range {
      const char* key;
      const char* label;
      int start, end;
    };
    QList<Range> ranges;
    const int start = minuteOf(a.start), end = minuteOf(a.end);
    // With a buffer of 0 both travel ranges are empty and are dropped in the loop below.
    ranges.append({"travel_before", "Anfahrt", start - buffer, start});
    ranges.append({"travel_after", "Abfahrt", end, end + buffer});
    if (settings.breakGridMinutes > 0 && needsTravelBuffer(a)) {
      // The break starts after the travel time, not at the appointment's end: an end at 620 with a
      // buffer of 10 and the next grid line at 640 gives a break of 630–640. When the padded end
      // already lies on a line, there is no break.
      const DateTime padded = a.end.addSeconds(qint64(buffer) * 60);
      const DateTime line = ceilToGridLine(padded, settings.breakGridMinutes);
      if (line.isAfter(padded)) ranges.append({"gap", "Pause", end + buffer, minuteOf(line)});
    }
    const SlotGridColumn& c = model.columns[column];
    // The outermost columns are inset by one unit at the grid's edge; inner edges are used as they
    // are.
    const double left = c.left == 0 ? 1 : c.left, right = c.right == 0 ? 1 : c.right;
    for (const Range& r : ranges) {
      if (r.end <= r.start) continue;
      // As in clampedSpan, the bottom is derived from the unclamped top, so a buffer that begins
      // before opening keeps its true end.
      const double rawTop = (r.start - in.openingHour * 60) * in.pixelsPerMinute;
      const double top = std::clamp(rawTop, 0.0, std::max(0.0, in.height));
      const double bottom = std::clamp(rawTop + (r.end - r.start) * in.pixelsPerMinute, 0.0, std::max(0.0, in.height));
      if (bottom <= top) continue;
      SlotGridBufferBlock block;
      // The range's key is part of the id because one appointment can yield up to three blocks.
      block.id = QStringLiteral("appointment_") + QLatin1String(r.key) + QLatin1Char('_') +
                 QString::number(a.id.value_or(0));
      block.column = column;
      block.minutes = {r.start, r.end};
      block.rect = QRectF(left, top, in.width - left - right, bottom - top);
      block.label = QString::fromUtf8(r.label);
      block.labelLines = labelLinesFor(bottom - top, 2) > 0 ? 2 : 0;
      block.hatch = ui::withAlpha(c.color, 90);
      block.text = c.color.darker(130);
      model.buffers.append(block);
    }
  }
}

// Names or initials in the top band, left out where a tile starts there.
void addTopBandLabels(DaySlotGridModel& model, const SlotGridInputs& in, const QList<TherapistWithDetails>& schedules) {
  const int n = int(schedules.size());
  // A single column gets no label, and a scale of zero or less would break the division below.
  if (n < 2 || in.pixelsPerMinute <= 0) return;
  const int bandStart = in.openingHour * 60;
  // Converts the band's height to minutes, rounded up: at 1.5 pixels per minute, 16 becomes 11
  // minutes, so opening at 8 gives 480 to 491.
  const int bandEnd = bandStart + int(std::ceil(kTopBandHeight / in.pixelsPerMinute));
  const DateTime dayStart = in.date.dateOnly();
  for (int i = 0; i < n; ++i) {
    const bool covered = std::any_of(in.appointments.begin(), in.appointments.end(), [&](const auto& item) {
      const Appointment& a = item.appointment;
      if (a.deleted || a.therapistId != model.columns[i].therapistId) return false;
      // An appointment that ends exactly at the opening hour does not hide the label; one that
      // began earlier and runs into the band does.
      return endMinuteFrom(dayStart, a.start) < bandEnd && endMinuteFrom(dayStart, a.end) > bandStart;
    });
    if (covered) continue;
    const SlotGridColumn& c = model.columns[i];
    model.labels.append({i, QRectF(c.left, 0, in.width - c.left - c.right, kTopBandHeight),
                         topBandLabel(schedules[i].therapist, n), c.color});
  }
}

// Practice meetings across the whole day.
void addMeetings(DaySlotGridModel& model, const SlotGridInputs& in, const QList<TherapistWithDetails>& schedules) {
  const int weekday = in.date.weekday();
  std::optional<QColor> brand = in.brandColor ? colorFromHex(*in.brandColor) : std::nullopt;
  // The primary colour is used when no brand colour is set or its text gives no colour, and is
  // also handed to the darkening step.
  const QColor meetingColor = brand ? darkenForWhiteText(*brand, in.primaryColor) : in.primaryColor;
  QSet<qint64> seen;
  for (const TherapistWithDetails& s : schedules) {
    for (const TherapistMeeting& m : s.meetings) {
      const qint64 id = m.id.value_or(0);
      // The same meeting can be listed in several therapists' schedules but is drawn once across
      // the full width. Meetings without an id cannot be matched and are each drawn.
      if (m.id && seen.contains(id)) continue;
      if (m.id) seen.insert(id);
      if (m.deleted || m.weekday + 1 != weekday) continue;
      if (in.date.dateOnly().isBefore(m.createdAt.dateOnly())) continue;
      const MinuteRange minutes{m.startTime.minutesOfDay(), m.endTime.minutesOfDay()};
      const double height = minutes.length() * in.pixelsPerMinute;
      // Also drops meetings whose end is not after their start.
      if (height <= 0) continue;
      const double top = (minutes.start - in.openingHour * 60) * in.pixelsPerMinute;
      const DateTime endToday = in.date.dateOnly().addSeconds(qint64(minutes.end) * 60);
      // Past is judged by the meeting's end on the shown day, so a running meeting keeps its full
      // colour and a finished one is made translucent.
      const bool past = endToday.isBefore(in.now);
      const QString title = m.title.trimmed();
      model.meetings.append({id, minutes, QRectF(1, top, in.width - 2, height),
                             title.isEmpty() ? QStringLiteral("Meeting") : title,
                             past ? ui::withAlpha(meetingColor, 125) : meetingColor});
    }
  }
}

}  // namespace

DaySlotGridModel buildDaySlotGrid(const SlotGridInputs& in) {
  DaySlotGridModel model;
  model.bounds = QRectF(0, 0, std::max(0.0, in.width), std::max(0.0, in.height));
  const QList<TherapistWithDetails> schedules = orderedSchedules(in.schedules);
  const QList<QList<AbsenceRange>> absences = addColumns(model, in, schedules);
  // Holds references to the model and the local schedules, and so sees the columns that addColumns
  // has just filled.
  const NeighbourCover covers{model, in, schedules};
  // Sorted schedules, columns and absences share the index i.
  for (int i = 0; i < int(schedules.size()); ++i) {
    addHatchedBlocks(model, in, i, absences[i]);
    addWorkingBlocks(model, in, i, covers);
  }
  addBufferBlocks(model, in);
  addTopBandLabels(model, in, schedules);
  addMeetings(model, in, schedules);
  return model;
}

}  // namespace tolvane
