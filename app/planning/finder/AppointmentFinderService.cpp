/*
 * Turns one finder search into calendar entries: the patient's existing appointments, free time,
 * blocked time, proposals and confirmed slots. computeEntries runs the steps in a fixed order: it
 * collects the blocks, cuts them and the patient's appointments out of the availability, finds at
 * most one start per day in the rest and picks proposals from these week by week. Each step needs
 * the finished result of the one before. Nothing is kept between calls, and the current time comes
 * in as an argument. Ranges that only touch do not overlap, but mergeRanges joins them.
 */
#include "planning/finder/AppointmentFinderService.h"

#include "appointments/BusyRanges.h"
#include "appointments/TherapistSchedule.h"
#include "absences/HolidayService.h"
#include "model/EnumInfo.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace tolvane {

namespace {

constexpr qint64 kUsPerMinute = 60LL * 1000 * 1000;
// In spreadScore each full day of the smallest gap adds 0.7, without an upper bound, while
// evenness adds at most 0.3. Distance therefore usually decides, and evenness separates choices
// with similar smallest gaps.
constexpr double kMinGapWeight = 0.7;
constexpr double kEvenGapWeight = 0.3;
constexpr double kMinutesPerDay = 1440.0;
// In minutes squared: gaps with a variance of 10000, a standard deviation of 100 minutes, halve
// the evenness part from 0.3 to 0.15.
constexpr double kVarianceScale = 10000.0;

QDate civilDay(const DateTime& t) { return QDate(t.year(), t.month(), t.day()); }
DateTime midnightOf(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }
// The last millisecond still belongs to the day, so a piece ending here starts and ends on one
// date. Blocks of two successive days thus leave a gap of 1 ms before midnight; computeEntries
// drops such slivers from the free time.
DateTime endOfDay(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day(), 23, 59, 59, 999); }
DateTime atTime(const QDate& d, const TimeOfDay& t) {
  return DateTime::local(d.year(), d.month(), d.day(), t.hour, t.minute);
}
const DateTime& laterOf(const DateTime& a, const DateTime& b) { return a.isAfter(b) ? a : b; }
const DateTime& earlierOf(const DateTime& a, const DateTime& b) { return a.isBefore(b) ? a : b; }
DateTime plusMinutes(const DateTime& t, qint64 minutes) { return t.addMicroseconds(minutes * kUsPerMinute); }
qint64 wholeMinutes(const DateTime& from, const DateTime& to) {
  return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / kUsPerMinute;
}
bool overlapsWindow(const TimeRange& r, const TimeRange& window) {
  return r.start.isBefore(window.end) && window.start.isBefore(r.end);
}
bool byStart(const TimeRange& a, const TimeRange& b) { return a.start.isBefore(b.start); }

// The local Monday 00:00 of the range start's week.
qint64 weekKeyOf(const DateTime& t) {
  const QDate day = civilDay(t);
  // Qt counts Monday as 1, so a Wednesday (3) goes back two days. As a time value the key also
  // sorts the weeks chronologically in a std::map.
  return midnightOf(day.addDays(-(day.dayOfWeek() - 1))).microsecondsSinceEpoch();
}
// Whole weeks between the Mondays of two weeks, as UTC dates.
qint64 weeksBetween(const DateTime& from, const DateTime& to) {
  const qint64 us = startOfWeek(to).microsecondsSinceEpoch() - startOfWeek(from).microsecondsSinceEpoch();
  return us / (7LL * 24 * 3600 * 1000 * 1000);
}

// The day's blocks outside the windows: the whole day range without any.
void blockOutsideWindows(const QDate& d, const TimeRange& window, QList<TimeRange> windows, QList<TimeRange>& out) {
  const DateTime dayStart = laterOf(midnightOf(d), window.start);
  const DateTime nextMidnight = midnightOf(d.addDays(1));
  // A window that ends inside the day cuts the day there. If it ends exactly at this day's first
  // midnight, start and end coincide and no block results.
  const DateTime dayEnd = window.end.isBefore(nextMidnight) ? window.end : endOfDay(d);
  QList<TimeRange> kept;
  for (const TimeRange& w : windows) {
    if (dayStart.isBefore(w.end) && w.start.isBefore(dayEnd)) kept << w;
  }
  if (kept.isEmpty()) {
    if (dayStart.isBefore(dayEnd)) out << TimeRange{dayStart, dayEnd};
    return;
  }
  std::stable_sort(kept.begin(), kept.end(), byStart);
  // Blocks are the time before, between and after the sorted windows. Hours of 8-12 and 13-17 on a
  // fully covered day give 0-8, 12-13 and 17 to the day's last millisecond.
  if (dayStart.isBefore(kept.first().start)) out << TimeRange{dayStart, kept.first().start};
  for (qsizetype i = 1; i < kept.size(); ++i) {
    if (kept[i - 1].end.isBefore(kept[i].start)) out << TimeRange{kept[i - 1].end, kept[i].start};
  }
  if (kept.last().end.isBefore(dayEnd)) out << TimeRange{kept.last().end, dayEnd};
}

// Visits the window end's day too, even when the window stops at that day's midnight. Callbacks
// must therefore clip to the window or test for overlap themselves.
template <class F>
void forEachDay(const TimeRange& window, F&& f) {
  const QDate last = civilDay(window.end);
  for (QDate d = civilDay(window.start); d <= last; d = d.addDays(1)) f(d);
}

}  // namespace

QString toString(CalendarEntryType type) { return QStringLiteral("CalendarEntryType.") + enumName(type); }

QString toString(const TimeRange& range) {
  return QStringLiteral("TimeRange(start: %1, end: %2)").arg(range.start.toString(), range.end.toString());
}

QString CalendarEntry::toString() const {
  return QStringLiteral("CalendarEntry(type: %1, range: %2, therapist: %3)")
      .arg(tolvane::toString(type), tolvane::toString(range),
           therapist ? QString::number(*therapist) : QStringLiteral("null"));
}

// Rounds up to the next slot boundary, counted from the full hour. With 15-minute slots 10:07
// gives 10:15, 10:00 sharp stays, and 10:00:30 gives 10:15 because its slot has already begun. A
// length below 1 returns the time unchanged, which also keeps the modulo from dividing by zero.
DateTime AppointmentFinderService::nextGridTime(const DateTime& now, int slotLength) {
  if (slotLength < 1) return now;
  const DateTime t = DateTime::local(now.year(), now.month(), now.day(), now.hour(), now.minute());
  const int m = now.minute() % slotLength;
  if (m == 0) return t == now ? t : plusMinutes(t, slotLength);
  return plusMinutes(t, slotLength - m);
}

QList<TimeRange> AppointmentFinderService::mergeRanges(const QList<TimeRange>& ranges) {
  if (ranges.isEmpty()) return {};
  QList<TimeRange> sorted = ranges;
  std::stable_sort(sorted.begin(), sorted.end(), byStart);
  QList<TimeRange> out;
  TimeRange current = sorted.first();
  for (qsizetype i = 1; i < sorted.size(); ++i) {
    const TimeRange& next = sorted[i];
    // Touching ranges join as well: 8-10 and 10-12 become 8-12. The result is sorted with a real
    // gap between neighbours, which the binary search in subtractRanges relies on.
    if (!next.start.isAfter(current.end)) {
      if (next.end.isAfter(current.end)) current.end = next.end;
    } else {
      out << current;
      current = next;
    }
  }
  out << current;
  return out;
}

QList<TimeRange> AppointmentFinderService::subtractRanges(const QList<TimeRange>& minuend,
                                                          const QList<TimeRange>& subtrahend) {
  // Cutting the ranges one after the other leaves each range of the
  // minuend, in place, as its pieces in ascending order; that is what one
  // sweep over the merged cuts gives, without a pass over the whole result
  // per cut (the busy time of 120 weeks holds thousands of cuts).
  if (subtrahend.isEmpty()) return minuend;
  const QList<TimeRange> cuts = mergeRanges(subtrahend);
  QList<TimeRange> result;
  result.reserve(minuend.size() + 1);
  for (const TimeRange& r : minuend) {
    if (!r.start.isBefore(r.end)) {
      // An empty range goes only where a cut holds it strictly inside.
      const bool inside = std::any_of(cuts.begin(), cuts.end(), [&](const TimeRange& c) {
        return r.start.isBefore(c.end) && c.start.isBefore(r.end);
      });
      if (!inside) result << r;
      continue;
    }
    // The first cut that ends after the range starts (the cuts are sorted
    // and disjoint, so their ends ascend too).
    auto cut = std::upper_bound(cuts.begin(), cuts.end(), r.start,
                                [](const DateTime& t, const TimeRange& c) { return t.isBefore(c.end); });
    // The still uncut rest of the range starts here. For 8-12 with cuts 9-10 and 11-13 the loop
    // adds 8-9, moves to 10, adds 10-11 and moves to 13; that is past 12, so no tail follows.
    DateTime from = r.start;
    for (; cut != cuts.end() && cut->start.isBefore(r.end); ++cut) {
      if (from.isBefore(cut->start)) result << TimeRange{from, cut->start};
      if (cut->end.isAfter(from)) from = cut->end;
    }
    if (from.isBefore(r.end)) result << TimeRange{from, r.end};
  }
  return result;
}

QList<TimeRange> AppointmentFinderService::absenceBlocks(const TimeRange& window,
                                                         const QList<TherapistAbsence>& absences) {
  QList<TimeRange> out;
  for (const TherapistAbsence& a : absences) {
    // An absence that is only requested leaves the therapist bookable.
    if (a.deleted || a.status == QStringLiteral("requested")) continue;
    if (a.endDate.isBefore(window.start) || a.startDate.isAfter(window.end)) continue;
    DateTime from = laterOf(a.startDate, window.start);
    const DateTime limit = earlierOf(window.end, a.endDate);
    // One block per day, each pass jumping to the next midnight. Monday 12:00 to Wednesday 8:00
    // gives Monday from 12:00, all of Tuesday and Wednesday until 8:00.
    while (from.isBefore(limit)) {
      const QDate day = civilDay(from);
      out << TimeRange{from, earlierOf(endOfDay(day), limit)};
      from = midnightOf(day.addDays(1));
    }
  }
  return out;
}

QList<TimeRange> AppointmentFinderService::outsideHoursBlocks(const TimeRange& window,
                                                              const QList<TherapistWorkingHours>& hours,
                                                              const std::optional<DateTime>& rotationAnchor,
                                                              int rotationWeeks) {
  QList<TimeRange> out;
  forEachDay(window, [&](const QDate& d) {
    const int weekday = d.dayOfWeek() - 1;
    // The rotation week is looked up for each day, since a window can span several. Hours count
    // only if both weekday (0 is Monday) and week index match; a day without a match is blocked
    // whole.
    const int week = rotationWeekIndex(midnightOf(d), rotationAnchor, rotationWeeks);
    QList<TimeRange> windows;
    for (const TherapistWorkingHours& h : hours) {
      if (h.weekday == weekday && h.weekIndex == week) windows << TimeRange{atTime(d, h.startTime), atTime(d, h.endTime)};
    }
    blockOutsideWindows(d, window, windows, out);
  });
  return out;
}

QList<TimeRange> AppointmentFinderService::outsideShiftBlocks(const TimeRange& window,
                                                              const QList<TherapistShift>& shifts) {
  QHash<QDate, QList<TimeRange>> byDay;
  for (const TherapistShift& s : shifts) {
    const QDate d = civilDay(s.date);
    byDay[d] << TimeRange{atTime(d, s.startTime), atTime(d, s.endTime)};
  }
  QList<TimeRange> out;
  // A day without a shift gets an empty list and is blocked whole, so an empty roster leaves no
  // free time at all.
  forEachDay(window, [&](const QDate& d) { blockOutsideWindows(d, window, byDay.value(d), out); });
  return out;
}

QList<TimeRange> AppointmentFinderService::holidayBlocks(const TimeRange& window,
                                                         const std::optional<QString>& zip) const {
  QList<TimeRange> out;
  for (const QDate& h : holidays_->holidaysBetween(window.start, window.end, zip)) {
    const DateTime from = laterOf(midnightOf(h), window.start);
    const DateTime to = earlierOf(endOfDay(h), window.end);
    if (from.isBefore(to)) out << TimeRange{from, to};
  }
  return out;
}

QList<TimeRange> AppointmentFinderService::weekendBlocks(const TimeRange& window) {
  QList<TimeRange> out;
  forEachDay(window, [&](const QDate& d) {
    if (d.dayOfWeek() < 6) return;
    const DateTime from = laterOf(midnightOf(d), window.start);
    // Ends at the next midnight rather than at endOfDay, so Saturday and Sunday touch and
    // mergeRanges makes one block of them.
    const DateTime to = earlierOf(midnightOf(d.addDays(1)), window.end);
    if (from.isBefore(to)) out << TimeRange{from, to};
  });
  return out;
}

QList<TimeRange> AppointmentFinderService::meetingBlocks(const TimeRange& window,
                                                         const QList<TherapistMeeting>& meetings) {
  QList<TherapistMeeting> live;
  for (const TherapistMeeting& m : meetings) {
    if (!m.deleted) live << m;
  }
  QList<TimeRange> out;
  if (live.isEmpty()) return out;
  // A meeting repeats every week on its weekday, 0 being Monday. Its range is tested against the
  // window but not clipped, so one that crosses the window's edge keeps its full length.
  forEachDay(window, [&](const QDate& d) {
    const int weekday = d.dayOfWeek() - 1;
    for (const TherapistMeeting& m : live) {
      if (m.weekday != weekday) continue;
      const TimeRange r{atTime(d, m.startTime), atTime(d, m.endTime)};
      if (overlapsWindow(r, window)) out << r;
    }
  });
  return out;
}

// Gives each day the start of its earliest free window that is long enough: for 60 minutes and
// windows 9:00-9:30 and 10:00-12:00 that is 10:00. Days on which the patient already has an
// appointment or a confirmed slot give none, so proposals never double up on a day. A window
// counts for the day it starts on.
QList<DateTime> AppointmentFinderService::candidateStartsPerDay(std::optional<int> durationMinutes,
                                                                const QList<TimeRange>& confirmed,
                                                                const QList<Appointment>& patientAppointments,
                                                                const QList<TimeRange>& freeWindows,
                                                                const TimeRange& window) {
  QList<DateTime> out;
  if (!durationMinutes) return out;
  QSet<QDate> taken;
  for (const Appointment& a : patientAppointments) taken.insert(civilDay(a.start));
  for (const TimeRange& r : confirmed) taken.insert(civilDay(r.start));
  QHash<QDate, QList<TimeRange>> byDay;
  for (const TimeRange& w : freeWindows) byDay[civilDay(w.start)] << w;
  const qint64 needed = qint64(*durationMinutes) * kUsPerMinute;
  forEachDay(window, [&](const QDate& d) {
    if (taken.contains(d)) return;
    const auto found = byDay.constFind(d);
    if (found == byDay.constEnd()) return;
    QList<TimeRange> windows = *found;
    std::stable_sort(windows.begin(), windows.end(), byStart);
    for (const TimeRange& w : windows) {
      if (w.end.microsecondsSinceEpoch() - w.start.microsecondsSinceEpoch() >= needed) {
        out << w.start;
        return;
      }
    }
  });
  return out;
}

// Rates how well the starts are spread; higher is better, and the value can exceed 1. Monday,
// Wednesday and Friday at 9:00 have two gaps of 2880 minutes: 0.7 * 2 + 0.3 = 1.7. Monday, Tuesday
// and Friday have 1440 and 4320, which gives about 0.70. Fewer than two ranges have no gap and
// score a constant 1.
double AppointmentFinderService::spreadScore(const QList<TimeRange>& ranges) {
  if (ranges.size() < 2) return 1.0;
  QList<TimeRange> sorted = ranges;
  std::stable_sort(sorted.begin(), sorted.end(), byStart);
  QList<double> gaps;
  gaps.reserve(sorted.size() - 1);
  for (qsizetype i = 1; i < sorted.size(); ++i) gaps << double(wholeMinutes(sorted[i - 1].start, sorted[i].start));
  const double minGap = *std::min_element(gaps.begin(), gaps.end());
  double sum = 0;
  for (double g : gaps) sum += g;
  const double mean = sum / double(gaps.size());
  double squares = 0;
  for (double g : gaps) squares += (g - mean) * (g - mean);
  const double variance = squares / double(gaps.size());
  return kMinGapWeight * (minGap / kMinutesPerDay) + kEvenGapWeight / (1.0 + variance / kVarianceScale);
}

// Greedy: each round adds the candidate that scores best together with the week's fixed ranges and
// the earlier picks. With nothing fixed, candidates Monday to Friday at 9:00 and k = 3, the first
// round is a tie and takes Monday, then Friday is farthest, then Wednesday splits the gap evenly.
// The result is in this order of choice, not by date.
QList<TimeRange> AppointmentFinderService::pickSpreadSlots(const QList<TimeRange>& weekRanges,
                                                           const QList<TimeRange>& candidates, int k) {
  QList<TimeRange> fixed;
  for (const TimeRange& r : weekRanges) {
    if (!candidates.contains(r)) fixed << r;
  }
  QList<TimeRange> chosen;
  QList<TimeRange> pool = candidates;
  while (chosen.size() < k && !pool.isEmpty()) {
    qsizetype best = -1;
    double bestScore = -1.0;
    for (qsizetype i = 0; i < pool.size(); ++i) {
      QList<TimeRange> trial = fixed + chosen;
      trial << pool[i];
      const double score = spreadScore(trial);
      // A NaN compares false, so it never wins; ties keep the earlier one.
      if (score > bestScore) {
        best = i;
        bestScore = score;
      }
    }
    if (best < 0) best = 0;  // every score NaN: the earliest, as a tie would
    chosen << pool[best];
    pool.removeAt(best);
  }
  return chosen;
}

QList<TimeRange> AppointmentFinderService::pickWeeklySuggestions(int remaining, const QList<TimeRange>& confirmed,
                                                                 const QList<TimeRange>& patientRanges,
                                                                 const QList<TimeRange>& candidates,
                                                                 std::optional<int> perWeekCount, int weekInterval) {
  if (remaining <= 0) return {};
  if (!perWeekCount) return candidates.mid(0, remaining);

  struct Week {
    int existingCount = 0;
    QList<TimeRange> existing;
    QList<TimeRange> candidates;
  };
  std::map<qint64, Week> weeks;
  // Existing appointments and confirmed slots both use up a week's quota.
  for (const QList<TimeRange>* list : {&patientRanges, &confirmed}) {
    for (const TimeRange& r : *list) {
      Week& w = weeks[weekKeyOf(r.start)];
      ++w.existingCount;
      w.existing << r;
    }
  }
  for (const TimeRange& c : candidates) weeks[weekKeyOf(c.start)].candidates << c;

  std::optional<qint64> anchor;
  // With an interval of two or more weeks the rhythm starts at the earliest week that already
  // holds an appointment or confirmed slot, otherwise at the first week with a candidate.
  if (weekInterval >= 2) {
    for (const auto& [key, w] : weeks) {
      if (!w.existing.isEmpty()) {
        anchor = key;
        break;
      }
    }
    if (!anchor) {
      for (const auto& [key, w] : weeks) {
        if (!w.candidates.isEmpty()) {
          anchor = key;
          break;
        }
      }
    }
  }

  QList<TimeRange> out;
  for (const auto& [key, w] : weeks) {
    if (w.candidates.isEmpty()) continue;
    if (anchor) {
      const qint64 distance = weeksBetween(DateTime::fromMicrosecondsSinceEpoch(*anchor),
                                           DateTime::fromMicrosecondsSinceEpoch(key));
      // Weeks before the anchor have a negative distance. The added interval brings the remainder
      // into 0 to weekInterval - 1: every two weeks, -4 gives 0 and is used, -3 gives 1 and is
      // skipped.
      if (((distance % weekInterval) + weekInterval) % weekInterval != 0) continue;
    }
    const int quota = *perWeekCount - w.existingCount;
    if (quota < 1) continue;
    if (quota >= w.candidates.size()) {
      out << w.candidates;
      continue;
    }
    QList<TimeRange> all = w.existing + w.candidates;
    std::stable_sort(all.begin(), all.end(), byStart);
    out << pickSpreadSlots(all, w.candidates, quota);
  }
  // Weeks come in date order, so the earliest are filled first. Where pickSpreadSlots chose, the
  // cut drops the last picks, not the latest days: Monday, Friday, Wednesday cut to two keeps
  // Monday and Friday.
  return out.mid(0, remaining);
}

// Cuts each entry into pieces that stay within one day. One that ends exactly at midnight gets no
// piece on the following day, and an empty one disappears.
QList<CalendarEntry> AppointmentFinderService::splitAtMidnight(const QList<CalendarEntry>& entries) {
  QList<CalendarEntry> out;
  out.reserve(entries.size());
  for (const CalendarEntry& e : entries) {
    DateTime from = e.range.start;
    while (from.isBefore(e.range.end)) {
      const QDate day = civilDay(from);
      out << CalendarEntry{e.type, TimeRange{from, earlierOf(e.range.end, endOfDay(day))}, e.therapist, std::nullopt};
      from = midnightOf(day.addDays(1));
    }
  }
  return out;
}

QList<CalendarEntry> AppointmentFinderService::computeEntries(const FinderSearch& s, const DateTime& now) const {
  const TimeRange& window = s.window;
  QList<TimeRange> confirmed;
  confirmed.reserve(s.confirmed.size());
  for (const ConfirmedRange& c : s.confirmed) confirmed << c.range;
  // Joined first, so that 9:00-9:30 and 9:30-10:00 can hold a 60-minute appointment.
  const QList<TimeRange> availability = mergeRanges(s.availability);
  // Only confirmed slots reduce the wanted number: 6 wanted and 2 confirmed leave 4. Without a
  // wanted number nothing is proposed.
  const int remaining = std::max(0, s.wantedCount.value_or(0) - int(s.confirmed.size()));
  QList<TimeRange> patientRanges;
  patientRanges.reserve(s.patientAppointments.size());
  for (const Appointment& a : s.patientAppointments) patientRanges << TimeRange{a.start, a.end};

  QList<TimeRange> blocked;
  for (const TimeRange& r : s.otherBusy) {
    if (overlapsWindow(r, window)) blocked << r;
  }
  blocked << absenceBlocks(window, s.absences);
  // In roster mode the shifts alone decide, so a shift on a public holiday stays bookable;
  // holidays block only beside regular working hours.
  if (s.schedulingMode == SchedulingMode::roster) {
    blocked << outsideShiftBlocks(window, s.shifts);
  } else {
    blocked << outsideHoursBlocks(window, s.workingHours, s.rotationAnchor, s.rotationWeeks);
    blocked << holidayBlocks(window, s.practiceZip);
  }
  if (!s.includeWeekends) blocked << weekendBlocks(window);
  const DateTime grid = nextGridTime(now, s.slotLength);
  // Blocks what has passed, up to the next bookable slot boundary. A window that starts later
  // needs no such block.
  if (grid.isAfter(window.start)) blocked << TimeRange{window.start, grid};
  blocked << meetingBlocks(window, s.meetings);
  // The patient's own appointments are cut out of the blocks, or they would also show as blocked
  // wherever they overlap the therapist's busy time.
  blocked = subtractRanges(mergeRanges(blocked), patientRanges);

  QList<TimeRange> free;
  for (const TimeRange& r : subtractRanges(subtractRanges(availability, patientRanges), blocked)) {
    // Whole minutes round down to 0 for the 1 ms gaps between day blocks, so a fully absent week
    // leaves no free slivers at midnight.
    if (overlapsWindow(r, window) && wholeMinutes(r.start, r.end) > 0) free << r;
  }

  QList<TimeRange> candidates;
  for (const DateTime& start :
       candidateStartsPerDay(s.durationMinutes, confirmed, s.patientAppointments, free, window)) {
    candidates << TimeRange{start, plusMinutes(start, s.durationMinutes.value_or(0))};
  }
  const QList<TimeRange> suggestions =
      pickWeeklySuggestions(remaining, confirmed, patientRanges, candidates, s.perWeekCount, s.weekInterval);

  QList<CalendarEntry> entries;
  for (const Appointment& a : s.patientAppointments) {
    if (window.start.isBefore(a.end) && a.start.isBefore(window.end)) {
      entries << CalendarEntry{CalendarEntryType::patientOld, TimeRange{a.start, a.end}, a.therapistId, std::nullopt};
    }
  }
  // Proposals and confirmed slots are taken out only for display; the candidates above were
  // searched in the full free time.
  for (const TimeRange& r : subtractRanges(subtractRanges(free, suggestions), confirmed)) {
    entries << CalendarEntry{CalendarEntryType::patientAvailable, r, std::nullopt, std::nullopt};
  }
  for (const TimeRange& r : blocked) {
    entries << CalendarEntry{CalendarEntryType::therapistBlocked, r, std::nullopt, std::nullopt};
  }
  for (const TimeRange& r : suggestions) {
    entries << CalendarEntry{CalendarEntryType::appointmentSuggestion, r, std::nullopt, std::nullopt};
  }
  for (const ConfirmedRange& c : s.confirmed) {
    entries << CalendarEntry{CalendarEntryType::patientNew, c.range, c.therapistId, std::nullopt};
  }
  return splitAtMidnight(entries);
}

}  // namespace tolvane
