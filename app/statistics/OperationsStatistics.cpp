/*
 * Computes the practice's operating figures from appointments, prescriptions, waitlist entries and
 * therapists: peak hours, use of prescriptions, waiting times, new patients, status counts and
 * therapist utilization. The functions keep no state; the current time is passed in wherever it
 * matters, so equal input gives equal results. Days, weeks and months follow the local calendar,
 * while durations are real elapsed time in whole minutes. Both utilization figures share one path:
 * absences are merged into sorted spans, subtracted from the working windows, and the rest is set
 * against the booked minutes. newPatientsPerMonth and newPatientsLast30Days work on a map like the
 * one firstAppointmentByPatientId builds.
 */
#include "statistics/OperationsStatistics.h"

#include "appointments/TherapistSchedule.h"
#include "model/DomainRules.h"
#include "model/InvoiceTexts.h"

#include <algorithm>
#include <cmath>

namespace tolvane::statistics {

namespace {

constexpr qint64 kUsPerMinute = 60LL * 1000000;

// Rounds down and gives 0 for a reversed span: 90 seconds are 1 minute.
qint64 wholeMinutes(const DateTime& from, const DateTime& to) {
  const qint64 us = to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch();
  return us > 0 ? us / kUsPerMinute : 0;
}

// Whole minutes of the overlap of [a, b) and [c, d), 0 when none.
qint64 overlapMinutes(const DateTime& a, const DateTime& b, const DateTime& c, const DateTime& d) {
  const DateTime s = a.isAfter(c) ? a : c;
  const DateTime e = b.isBefore(d) ? b : d;
  return wholeMinutes(s, e);
}

// An instant late in the evening UTC can belong to the next local day, so days are compared after
// this conversion.
QDate localDay(const DateTime& value) {
  const DateTime local = value.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

// Counts on DateTime::local carrying minutes past 59 into hours and days: 570 is 09:30, and
// peakHoursData passes 1440 for the next midnight.
DateTime atMinute(const QDate& day, int minute) { return DateTime::local(day.year(), day.month(), day.day(), 0, minute); }

// Counts months from year 0 so that stepping back crosses years: for February 2025 and back = 11
// the index is 24290, which is 2024 and month 3, March 2024.
DateTime monthStart(const DateTime& now, int back) {
  const DateTime local = now.toLocal();
  const int index = local.year() * 12 + (local.month() - 1) - back;
  return DateTime::local(index / 12, index % 12 + 1, 1);
}

}  // namespace

// Fills a grid of weekday (Monday = 0) by hour. An appointment from 09:30 to 10:30 adds 30 minutes
// and one count to each of the hours 9 and 10. It belongs to the day it starts on; what runs past
// midnight is not carried into the next day.
PeakHoursData peakHoursData(const AppointmentRefs& active, const std::optional<DateTime>& rangeStart) {
  int minutes[7][24] = {};
  int counts[7][24] = {};
  constexpr qint64 kUsPerHour = 60 * kUsPerMinute;
  constexpr qint64 kUsPerDay = 24 * kUsPerHour;
  for (const Shared<AppointmentWithDetails>& item : active) {
    const Appointment& a = item->appointment;
    // The start decides: an appointment that began before the range is left out whole, even if it
    // ends inside.
    if (rangeStart && a.start.isBefore(*rangeStart)) continue;
    const DateTime start = a.start.toLocal();
    const int offset = start.utcOffsetSeconds();
    if (offset == a.end.toLocal().utcOffsetSeconds()) {
      // No clock change between start and end: the wall clock runs with
      // real time, so the hours are plain arithmetic on the local time.
      const qint64 wallStart = a.start.microsecondsSinceEpoch() + qint64(offset) * 1000000;
      const qint64 wallEnd = a.end.microsecondsSinceEpoch() + qint64(offset) * 1000000;
      // Rounds down for times before 1970 too, where plain division would round toward zero and
      // pick the day after.
      const qint64 dayIndex = wallStart >= 0 ? wallStart / kUsPerDay : (wallStart - kUsPerDay + 1) / kUsPerDay;
      const qint64 midnight = dayIndex * kUsPerDay;
      // Day 0 gives 3, Thursday. The second modulo brings negative day numbers back into 0..6.
      const int d = int(((dayIndex + 3) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
      const int firstHour = int((wallStart - midnight) / kUsPerHour);
      // An end at exactly 10:00 yields hour 10 here; its overlap is 0 minutes, so the check in the
      // loop drops it.
      const int lastHour = int(std::clamp<qint64>((wallEnd - midnight) / kUsPerHour, 0, 23));
      for (int h = std::clamp(firstHour, 0, 23); h <= lastHour; ++h) {
        const qint64 s0 = std::max(wallStart, midnight + h * kUsPerHour);
        const qint64 e0 = std::min(wallEnd, midnight + (h + 1) * kUsPerHour);
        const qint64 m = e0 > s0 ? (e0 - s0) / kUsPerMinute : 0;
        if (m <= 0) continue;
        minutes[d][h] += int(m);
        counts[d][h] += 1;
      }
      continue;
    }
    // A clock change lies between start and end, so wall clock arithmetic would be off. Each
    // hour's bounds are turned into instants instead, and the overlap is measured in real time.
    const QDate day(start.year(), start.month(), start.day());
    const int d = start.weekday() - 1;
    // The end's hour counted from the start's day, so an end after midnight
    // still reaches the last hour of the day.
    const int lastHour = std::clamp(endMinuteFrom(start, a.end) / 60, 0, 23);
    for (int h = std::clamp(start.hour(), 0, 23); h <= lastHour; ++h) {
      const qint64 m = overlapMinutes(a.start, a.end, atMinute(day, h * 60), atMinute(day, (h + 1) * 60));
      if (m <= 0) continue;
      minutes[d][h] += int(m);
      counts[d][h] += 1;
    }
  }
  // -1 means that no hour is booked, as 0 is a valid hour.
  int minHour = -1;
  int maxHour = -1;
  bool saturday = false;
  bool sunday = false;
  for (int d = 0; d < 7; ++d)
    for (int h = 0; h < 24; ++h) {
      if (minutes[d][h] <= 0) continue;
      if (minHour < 0 || h < minHour) minHour = h;
      maxHour = std::max(maxHour, h);
      saturday = saturday || d == 5;
      sunday = sunday || d == 6;
    }
  PeakHoursData out;
  // The window from 7 to 20 is widened but not narrowed. Bookings in the hours 6 to 20 give
  // startHour 6 and endHour 21, the end being exclusive.
  out.startHour = minHour < 0 ? 7 : std::min(minHour, 7);
  out.endHour = maxHour < 0 ? 20 : std::max(maxHour + 1, 20);
  // Rows run from Monday without gaps, so a booked Sunday brings an empty Saturday along.
  out.dayCount = sunday ? 7 : saturday ? 6 : 5;
  for (int d = 0; d < out.dayCount; ++d) {
    QList<int> m;
    QList<int> c;
    for (int h = out.startHour; h < out.endHour; ++h) {
      m << minutes[d][h];
      c << counts[d][h];
      out.maxMinutes = std::max(out.maxMinutes, minutes[d][h]);
    }
    out.minutes << m;
    out.appointmentCounts << c;
  }
  return out;
}

// Sorts finished prescriptions by how far they were used. The units come from active, while all
// just tells whether a prescription has an appointment at all. Running ones are left out, since
// their use can still grow.
PrescriptionUtilizationSummary prescriptionUtilization(const AppointmentRefs& active, const AppointmentRefs& all,
                                                       const QList<Prescription>& prescriptions,
                                                       const std::optional<DateTime>& rangeStart, const DateTime& now) {
  QSet<qint64> withAppointments;
  for (const Shared<AppointmentWithDetails>& item : all)
    if (item->appointment->prescriptionId) withAppointments.insert(*item->appointment->prescriptionId);

  struct Use {
    qint64 booked = 0;
    int open = 0;
    std::optional<DateTime> lastEnd;
  };
  QHash<qint64, Use> uses;
  for (const Shared<AppointmentWithDetails>& item : active) {
    const Appointment& a = item->appointment;
    if (!a.prescriptionId) continue;
    Use& use = uses[*a.prescriptionId];
    const AppointmentStatus status = appointmentStatusFromName(a);
    const bool ended = a.end.isBefore(now);
    // A planned appointment whose end has passed counts as taken place. One that has ended with
    // any other status adds neither units nor an open appointment, but still moves lastEnd.
    if (status == AppointmentStatus::completed || (status == AppointmentStatus::planned && ended))
      use.booked += std::clamp<qint64>(a.units.value_or(1), 1, 4);
    else if (!ended)
      use.open += 1;
    if (!use.lastEnd || use.lastEnd->isBefore(a.end)) use.lastEnd = a.end;
  }

  // Local midnight of today, less 60 days: a prescription with nothing open and its last end
  // before this is no longer seen as running.
  const DateTime cutOff = DateTime::local(localDay(now).year(), localDay(now).month(), localDay(now).day()).addDays(-60);
  PrescriptionUtilizationSummary out;
  double percentSum = 0;
  for (const Prescription& p : prescriptions) {
    if (!p.id) continue;
    if (p.type && p.type->trimmed().toLower() == u"orphan") continue;
    const qint64 n = p.numberOfAppointments.value_or(0);
    if (n < 1) continue;
    const DateTime dated = p.date.value_or(p.createdAt);
    // The prescription's own date decides the range, not the dates of its appointments.
    if (rangeStart && dated.isBefore(*rangeStart)) continue;
    // value gives an empty Use for a prescription without active appointments and, unlike
    // operator[], adds no entry.
    const Use use = uses.value(*p.id);
    const DateTime lastEnd = use.lastEnd.value_or(dated);
    // Example: 4 of 6 units booked, nothing open and the last end 70 days ago counts as finished
    // and partly used at 66.7 percent. With an appointment still open it would be running, unless
    // it was closed or confirmed as ended.
    const bool running = use.booked < n && !p.billingClosedAt && !p.noMoreAppointmentsConfirmedAt &&
                         (use.open > 0 || !lastEnd.isBefore(cutOff));
    if (running) continue;
    // These leave before percentSum is touched. notUsed below is for prescriptions that have
    // appointments but no booked units.
    if (!withAppointments.contains(*p.id)) {
      ++out.withoutAppointments;
      continue;
    }
    if (use.booked >= n)
      ++out.fullyUsed;
    else if (use.booked == 0)
      ++out.notUsed;
    else
      ++out.partlyUsed;
    // Capped, so that 8 units on a prescription for 6 cannot lift the average above 100.
    percentSum += std::clamp(double(use.booked) * 100.0 / double(n), 0.0, 100.0);
  }
  out.averagePercent = out.finished() > 0 ? percentSum / out.finished() : 0;
  return out;
}

WaitlistSummary waitlistStatistics(const QList<WaitlistEntry>& entries, const DateTime& now) {
  const QDate today = localDay(now);
  WaitlistSummary out;
  qint64 daySum = 0;
  for (const WaitlistEntry& e : entries) {
    if (e.deleted) continue;
    // The day of creation counts as the first: 14 days from 1 March end on 14 March, and the entry
    // drops out on the 15th.
    const QDate lastDay = localDay(e.createdAt).addDays(e.durationDays - 1);
    if (lastDay < today) continue;
    ++out.waitingCount;
    if (e.urgency == u"high") ++out.urgentCount;
    // Full periods of 24 hours, not calendar days: 47 hours are 1 day. An entry created after now
    // adds 0.
    daySum += std::max<qint64>(0, wholeMinutes(e.createdAt, now) / (24 * 60));
  }
  if (out.waitingCount > 0) out.averageWaitingDays = int(std::lround(double(daySum) / out.waitingCount));
  return out;
}

// Keeps the earliest start per patient, in whatever order the appointments come. Pass them without
// a range limit, or a long-known patient would look new at the first appointment inside the range.
// Patient id 0 is taken as no patient.
QHash<qint64, DateTime> firstAppointmentByPatientId(const AppointmentRefs& active) {
  QHash<qint64, DateTime> first;
  for (const Shared<AppointmentWithDetails>& item : active) {
    const qint64 patient = item->appointment->patientId;
    if (patient == 0) continue;
    auto it = first.find(patient);
    if (it == first.end())
      first.insert(patient, item->appointment->start);
    else if (item->appointment->start.isBefore(*it))
      *it = item->appointment->start;
  }
  return first;
}

// Gives twelve months, oldest first and ending with the current one; months without new patients
// stay at 0. First appointments outside them, later months included, are not counted.
QList<MonthCount> newPatientsPerMonth(const QHash<qint64, DateTime>& firstAppointments, const DateTime& now) {
  QList<MonthCount> months;
  QHash<int, int> indexOfMonth;
  for (int back = 11; back >= 0; --back) {
    const DateTime m = monthStart(now, back);
    // The key must be built the same way in the lookup below; it maps a month straight to its
    // place in the list.
    indexOfMonth.insert(m.year() * 12 + m.month(), int(months.size()));
    months.append({0, QStringLiteral("%1/%2").arg(m.month(), 2, 10, QLatin1Char('0')).arg(m.year() % 100)});
  }
  for (const DateTime& start : firstAppointments) {
    const DateTime local = start.toLocal();
    const auto it = indexOfMonth.constFind(local.year() * 12 + local.month());
    if (it != indexOfMonth.cend()) ++months[*it].count;
  }
  return months;
}

int newPatientsLast30Days(const QHash<qint64, DateTime>& firstAppointments, const DateTime& now) {
  // Exactly 30 times 24 hours, not calendar days. A start right at this instant is out, one right
  // at now is in.
  const DateTime from = now.addSeconds(-30LL * 24 * 3600);
  int n = 0;
  for (const DateTime& start : firstAppointments)
    if (start.isAfter(from) && !start.isAfter(now)) ++n;
  return n;
}

QList<StatusCount> appointmentStatusCounts(const AppointmentRefs& all, const std::optional<DateTime>& rangeStart,
                                           const DateTime& now) {
  // Sets the order of the result and keeps statuses with no appointments as rows of 0. A status
  // missing here is counted nowhere.
  QList<StatusCount> out = {{0, AppointmentStatus::completed},
                            {0, AppointmentStatus::didNotShowUp},
                            {0, AppointmentStatus::canceledByOffice},
                            {0, AppointmentStatus::canceledByPatient},
                            {0, AppointmentStatus::canceledLate}};
  for (const Shared<AppointmentWithDetails>& item : all) {
    const Appointment& a = item->appointment;
    if (rangeStart && a.start.isBefore(*rangeStart)) continue;
    AppointmentStatus status = appointmentStatusFromName(a);
    if (status == AppointmentStatus::requested) continue;
    // A planned appointment that is over counts as completed; one still to end is skipped.
    // Cancellations count even when their date lies ahead.
    if (status == AppointmentStatus::planned) {
      if (!a.end.isBefore(now)) continue;
      status = AppointmentStatus::completed;
    }
    for (StatusCount& c : out)
      if (c.status == status) ++c.count;
  }
  return out;
}

namespace {

using Span = std::pair<qint64, qint64>;

// The blocking absences as merged, sorted spans of microseconds.
QList<Span> mergedAbsenceSpans(const QList<TherapistAbsence>& absences) {
  QList<Span> spans;
  for (const TherapistAbsence& absence : absences) {
    // A deleted absence or one still requested does not block time; one without a status does.
    if (absence.deleted || (absence.status && absence.status->trimmed().toLower() == u"requested")) continue;
    const qint64 from = absence.startDate.microsecondsSinceEpoch();
    const qint64 to = absenceEffectiveEnd(absence).microsecondsSinceEpoch();
    if (to > from) spans.append({from, to});
  }
  // Sorted by start, so each span can overlap only the last merged one.
  std::sort(spans.begin(), spans.end());
  QList<Span> merged;
  for (const Span& span : spans) {
    // Touching spans join as well, and max keeps a long span from being shortened by one inside
    // it: [0,10], [5,8], [10,12] become [0,12]. The result has rising starts and ends, which the
    // search in minutesWithin needs.
    if (!merged.isEmpty() && span.first <= merged.last().second)
      merged.last().second = std::max(merged.last().second, span.second);
    else
      merged.append(span);
  }
  return merged;
}

// Whole minutes of each merged span clipped to [s, e), summed.
qint64 minutesWithin(const QList<Span>& merged, qint64 s, qint64 e) {
  // Finds the first span that ends after s, skipping those wholly before the window. Without the
  // merge the ends might not rise and the search could miss spans.
  auto it = std::lower_bound(merged.cbegin(), merged.cend(), s,
                             [](const Span& span, qint64 at) { return span.second <= at; });
  qint64 total = 0;
  for (; it != merged.cend() && it->first < e; ++it) {
    const qint64 from = std::max(s, it->first);
    const qint64 to = std::min(e, it->second);
    // Rounded down per span, so two pieces of 90 seconds make 2 minutes, not 3.
    if (to > from) total += (to - from) / kUsPerMinute;
  }
  return total;
}

// The working minutes of one therapist on one day that fall within
// [from, to), less the blocking absences inside them.
qint64 availableMinutesOn(const TherapistWithDetails& t, const QList<Span>& absent, const QDate& day,
                          const DateTime& midnight, SchedulingMode mode, const DateTime& from, const DateTime& to) {
  qint64 sum = 0;
  for (const MinuteRange& window : workingWindowsOn(t, midnight, mode)) {
    const DateTime ws = atMinute(day, window.start);
    const DateTime we = atMinute(day, window.end);
    if (!we.isAfter(ws)) continue;
    const DateTime s = ws.isAfter(from) ? ws : from;
    const DateTime e = we.isBefore(to) ? we : to;
    if (!e.isAfter(s)) continue;
    const qint64 m = wholeMinutes(s, e);
    // A window from 08:00 to 12:00 with an absence from 10:00 to 11:00 gives 240 - 60 = 180. The
    // clamp holds a window's share between 0 and its own length.
    sum += std::clamp<qint64>(m - minutesWithin(absent, s.microsecondsSinceEpoch(), e.microsecondsSinceEpoch()), 0, m);
  }
  return sum;
}

}  // namespace

// Merges anew on each call. The utilization functions below merge once per therapist instead, as
// they ask for many days.
qint64 absenceMinutesWithin(const QList<TherapistAbsence>& absences, const DateTime& start, const DateTime& end) {
  return minutesWithin(mergedAbsenceSpans(absences), start.microsecondsSinceEpoch(), end.microsecondsSinceEpoch());
}

// Compares booked with available minutes over one shared period, from the range's start but at
// most twelve months back, up to now. Both sides are clipped to it, so a running appointment
// counts up to now.
QList<TherapistUtilization> therapistUtilizations(const QList<TherapistWithDetails>& therapists,
                                                  const AppointmentRefs& active, const QSet<QDate>& holidays,
                                                  SchedulingMode mode, const std::optional<DateTime>& rangeStart,
                                                  const DateTime& now) {
  const DateTime twelve = subtractMonths(now, 12);
  DateTime from = rangeStart.value_or(twelve);
  if (from.isBefore(twelve)) from = twelve;
  if (!now.isAfter(from)) return {};

  // The working days of the period, with their local midnights, once for
  // every therapist.
  QList<std::pair<QDate, DateTime>> days;
  // Starts at the midnight of from's day, which may lie before from; availableMinutesOn cuts off
  // the part outside. Holidays give no available minutes, but bookings on them still count below.
  for (QDate day = localDay(from);; day = day.addDays(1)) {
    const DateTime midnight = atMinute(day, 0);
    if (!midnight.isBefore(now)) break;
    if (!holidays.contains(day)) days.append({day, midnight});
  }
  QHash<qint64, qint64> available;
  for (const TherapistWithDetails& t : therapists) {
    if (!t.therapist.id) continue;
    qint64& sum = available[*t.therapist.id];
    const QList<Span> absent = mergedAbsenceSpans(t.absences);
    for (const auto& [day, midnight] : days) sum += availableMinutesOn(t, absent, day, midnight, mode, from, now);
  }

  QHash<qint64, qint64> booked;
  for (const Shared<AppointmentWithDetails>& item : active) {
    const Appointment& a = item->appointment;
    const qint64 m = overlapMinutes(a.start, a.end, from, now);
    if (m > 0) booked[a.therapistId] += m;
  }

  QList<TherapistUtilization> out;
  for (const TherapistWithDetails& t : therapists) {
    if (!t.therapist.id) continue;
    const qint64 minutes = available.value(*t.therapist.id, 0);
    // A therapist without available time in the period is left out, booked minutes included, as
    // there is nothing to divide by.
    if (minutes < 1) continue;
    out.append({t.therapist, booked.value(*t.therapist.id, 0), minutes});
  }
  // Highest utilization first; the stable sort keeps the given order among equals.
  std::stable_sort(out.begin(), out.end(), [](const TherapistUtilization& a, const TherapistUtilization& b) {
    return a.percent() > b.percent();
  });
  return out;
}

// Begins on the Monday of the week the range starts in, so the first point is a whole week: a
// start on a Thursday (dayOfWeek 4) goes back 3 days. Unlike therapistUtilizations it also reaches
// ahead of now, by 30 days or three months.
std::pair<DateTime, DateTime> weeklyUtilizationSpan(std::optional<StatisticsTimeRange> range, const DateTime& now) {
  const DateTime twelve = subtractMonths(now, 12);
  DateTime r = timeRangeCutOff(range, now).value_or(twelve);
  if (r.isBefore(twelve)) r = twelve;
  const QDate rDay = localDay(r);
  // Taken from the date, so the start may lie up to six days before the twelve-month limit.
  const DateTime first = atMinute(rDay.addDays(-(rDay.dayOfWeek() - 1)), 0);
  const QDate today = localDay(now);
  const DateTime end = range == StatisticsTimeRange::last30Days ? atMinute(today.addDays(30), 0)
                                                                : atMinute(localDay(subtractMonths(now, -3)), 0);
  return {first, end};
}

QList<WeeklyUtilizationPoint> weeklyUtilizationPoints(const QList<TherapistWithDetails>& therapists,
                                                      const AppointmentRefs& active, const QSet<QDate>& holidays,
                                                      SchedulingMode mode, std::optional<StatisticsTimeRange> range,
                                                      const DateTime& now) {
  const auto [first, end] = weeklyUtilizationSpan(range, now);
  // A first pass drops appointments outside the span, since the rest are walked again for each
  // week.
  QList<Shared<AppointmentWithDetails>> considered;
  for (const Shared<AppointmentWithDetails>& item : active)
    if (item->appointment->start.isBefore(end) && item->appointment->end.isAfter(first)) considered.append(item);
  // Holds pointers into therapists, which must stay unchanged while the list is in use.
  QList<std::pair<const TherapistWithDetails*, QList<Span>>> listed;
  for (const TherapistWithDetails& t : therapists) listed.append({&t, mergedAbsenceSpans(t.absences)});

  QList<WeeklyUtilizationPoint> points;
  // Steps by date and works out each midnight anew. Adding 7 times 24 hours would shift the week's
  // start by an hour after a clock change.
  for (QDate weekDay = localDay(first); !atMinute(weekDay, 0).isAfter(end); weekDay = weekDay.addDays(7)) {
    const DateTime w = atMinute(weekDay, 0);
    const DateTime nextWeek = atMinute(weekDay.addDays(7), 0);
    // The last week is cut at the span's end, for available and booked minutes alike.
    const DateTime e = nextWeek.isBefore(end) ? nextWeek : end;
    WeeklyUtilizationPoint point;
    point.weekStart = w;
    for (int j = 0; j < 7; ++j) {
      const QDate day = weekDay.addDays(j);
      const DateTime midnight = atMinute(day, 0);
      if (!midnight.isBefore(e)) break;
      if (holidays.contains(day)) continue;
      for (const auto& [t, absent] : listed)
        point.availableMinutes += availableMinutesOn(*t, absent, day, midnight, mode, first, e);
    }
    for (const Shared<AppointmentWithDetails>& item : considered) {
      // Clipped to the week, so an appointment across the week's edge is split between two points.
      const qint64 m = overlapMinutes(item->appointment->start, item->appointment->end, w, e);
      if (m > 0) point.bookedMinutes += m;
    }
    // Not capped: 300 booked of 240 available minutes give 125. A week without available time
    // shows 0 even if something is booked.
    point.percent = point.availableMinutes > 0 ? double(point.bookedMinutes) * 100.0 / double(point.availableMinutes) : 0;
    points.append(point);
  }
  // Without a limiting range, the weeks before the first booking are dropped. Empty weeks after it
  // stay, and if nothing is booked the list remains complete.
  if (!range || *range == StatisticsTimeRange::all) {
    const auto firstBooked = std::find_if(points.cbegin(), points.cend(),
                                          [](const WeeklyUtilizationPoint& p) { return p.bookedMinutes > 0; });
    if (firstBooked != points.cend()) points.erase(points.cbegin(), firstBooked);
  }
  return points;
}

}  // namespace tolvane::statistics
