/*
 * Computes what a person worked on each day of a month from appointments, absences, holidays, the
 * first unlock and manual entries. The month builder groups appointments by local day, computes
 * each day and then lets a stored entry replace or reshape the result. All times are minutes since
 * midnight, held as ranges that include the start and exclude the end. The range helpers keep
 * overlapping times from being counted twice, and the day computation relies on their sorted,
 * merged output.
 */
#include "staff/worktime/WorkingTimeDays.h"

#include "appointments/TherapistSchedule.h"
#include "slotgrid/SlotGridModel.h"

#include <algorithm>

namespace tolvane::staff {

namespace {

constexpr int kDayMinutes = 1440;

// Whole minutes since the day's midnight, clamped to the day.
int minuteOn(const QDate& day, const DateTime& moment) {
  const DateTime midnight = DateTime::local(day.year(), day.month(), day.day());
  const qint64 us = moment.microsecondsSinceEpoch() - midnight.microsecondsSinceEpoch();
  // Rounds down below zero too: one microsecond before midnight gives -1, where plain division
  // would give 0. The clamp then holds moments of the day before at 0 and of the day after at
  // 1440.
  const qint64 minutes = us >= 0 ? us / 60'000'000LL : -((-us + 59'999'999LL) / 60'000'000LL);
  return int(std::clamp<qint64>(minutes, 0, kDayMinutes));
}

// Missed and late-cancelled appointments count like completed ones. Planned ones count as well, so
// today's figures include appointments still to come.
bool countsAsWorked(const Appointment& a) {
  switch (appointmentStatusFromStored(a.status)) {
    case AppointmentStatus::completed:
    case AppointmentStatus::planned:
    case AppointmentStatus::didNotShowUp:
    case AppointmentStatus::canceledLate: return true;
    default: return false;
  }
}

// An absence with another reason gives none, and computeWorkingTimeDay then credits nothing for
// it.
std::optional<WorkingTimeSource> sourceOfReason(AbsenceReason reason) {
  switch (reason) {
    case AbsenceReason::vacation: return WorkingTimeSource::vacation;
    case AbsenceReason::sickness: return WorkingTimeSource::sickness;
    case AbsenceReason::trainingPaid: return WorkingTimeSource::trainingPaid;
    default: return std::nullopt;
  }
}

QString daysClockOf(int minute) {
  return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Returns sorted ranges with a real gap between neighbours and drops empty or reversed ones.
// Touching ranges join: 480–540 and 540–600 become 480–600. Callers read first().start and
// last().end as the outer limits, which holds only in this form.
QList<MinuteRange> mergeRanges(QList<MinuteRange> ranges) {
  ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const MinuteRange& r) { return r.start >= r.end; }),
               ranges.end());
  std::stable_sort(ranges.begin(), ranges.end(), [](const MinuteRange& a, const MinuteRange& b) { return a.start < b.start; });
  QList<MinuteRange> out;
  for (const MinuteRange& r : ranges) {
    if (!out.isEmpty() && r.start <= out.last().end)
      out.last().end = std::max(out.last().end, r.end);
    else
      out << r;
  }
  return out;
}

QList<MinuteRange> intersectMerged(const QList<MinuteRange>& a, const QList<MinuteRange>& b) {
  return mergeRanges(intersectRanges(a, b));
}

// Merging first counts shared time once: 480–600 and 540–660 give 180 minutes, not 240.
int totalMinutes(const QList<MinuteRange>& ranges) {
  int sum = 0;
  for (const MinuteRange& r : mergeRanges(ranges)) sum += r.end - r.start;
  return sum;
}

// 480–720 and 780–1020 give the gap 720–780. Time before the first range and after the last is no
// gap.
QList<MinuteRange> plannedGaps(QList<MinuteRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(), [](const MinuteRange& a, const MinuteRange& b) { return a.start < b.start; });
  QList<MinuteRange> gaps;
  std::optional<int> reached;
  for (const MinuteRange& r : ranges) {
    if (reached && r.start > *reached) gaps << MinuteRange{*reached, r.start};
    // Keeps the furthest end so far, so a short range inside a longer one opens no false gap:
    // after 480–960 and 540–600 the next gap starts at 960, not 600.
    reached = reached ? std::max(*reached, r.end) : r.end;
  }
  return gaps;
}

QString formatMinutesAsHours(int minutes) {
  // The sign is set apart because -30 / 60 is 0 and would lose it. -95 becomes 1:35 behind a minus
  // sign.
  const int a = std::abs(minutes);
  return (minutes < 0 ? QString(QChar(0x2212)) : QString()) +
         QStringLiteral("%1:%2").arg(a / 60).arg(a % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> unlockDescription(const WorkingTimeDay& day) {
  // A day from asAbsenceEntryDay can still carry an unlock minute, so the manual flag must be
  // checked as well.
  if (!day.unlockMinute || day.isManual) return std::nullopt;
  QString out = QStringLiteral("Beginn ab PIN-Anmeldung ") + daysClockOf(*day.unlockMinute);
  if (day.appointmentSpanStart) out += QStringLiteral(", erster Termin ") + daysClockOf(*day.appointmentSpanStart);
  return out;
}

// Joins the credited absence with the span of the appointments and takes the break off once. The
// plan is filled in first, so that each early return still carries it.
WorkingTimeDay computeWorkingTimeDay(const QList<Appointment>& appointments, const QDate& date,
                                     const TherapistWithDetails& therapist, const std::optional<DateTime>& firstUnlock,
                                     bool holiday, const WorkingTimeInputs& inputs) {
  const DateTime midnight = DateTime::local(date.year(), date.month(), date.day());
  const qint64 therapistId = therapist.therapist.id.value_or(0);
  WorkingTimeDay day;
  day.date = date;
  const QList<MinuteRange> planned = mergeRanges(workingWindowsOn(therapist, midnight, inputs.mode));
  day.plannedMinutes = totalMinutes(planned);
  if (!planned.isEmpty()) {
    day.plannedStartMinute = planned.first().start;
    day.plannedEndMinute = planned.last().end;
  }
  if (const std::optional<DateTime>& created = therapist.therapist.createdAt) {
    const DateTime local = created->toLocal();
    day.beforeTherapist = date < QDate(local.year(), local.month(), local.day());
  }
  day.isHoliday = holiday;
  // Future days show only their plan: neither appointments nor absences are credited ahead of
  // time.
  if (date > inputs.today) return day;
  day.isProvisional = date == inputs.today;

  // Absences: a holiday covers the plan (also before the day the therapist
  // was entered in the program: a practice starting on 2 January still
  // credits New Year's Day to its staff); else vacation, sickness and paid
  // training cover what they share with it.
  QList<MinuteRange> absent;
  std::optional<WorkingTimeSource> absenceSource;
  if (holiday) {
    // The whole plan is credited and stored absences are not looked at. Without a plan the holiday
    // credits nothing and names no source.
    absent = planned;
    if (!planned.isEmpty()) absenceSource = WorkingTimeSource::holiday;
  } else {
    for (const AbsenceRange& r : absenceRangesOn(therapist, midnight)) {
      const std::optional<WorkingTimeSource> source = sourceOfReason(absenceReasonFromStored(r.label));
      if (!source) continue;
      // Only time shared with the plan counts: an all-day absence over 480–720 and 780–1020
      // credits 480 minutes and leaves the midday gap out.
      const QList<MinuteRange> covered = intersectMerged({MinuteRange{r.start, r.end}}, planned);
      if (covered.isEmpty()) continue;
      absent = mergeRanges(absent + covered);
      // When several absences cover the day, the first one that touches the plan names the source,
      // while the minutes of all are merged.
      if (!absenceSource) absenceSource = source;
    }
  }

  QList<MinuteRange> intervals;
  for (const Appointment& a : appointments) {
    if (a.deleted || a.blocker || a.therapistId != therapistId || !countsAsWorked(a)) continue;
    const DateTime start = a.start.toLocal();
    // An appointment belongs to the local day it starts on. If it runs past midnight, minuteOn
    // cuts its end at 1440.
    if (QDate(start.year(), start.month(), start.day()) != date) continue;
    const int buffer = travelBufferFor(a, inputs.slots);
    // The travel buffer widens both sides: 09:00 to 10:00 with a buffer of 15 counts as 525–615.
    intervals << MinuteRange{minuteOn(date, start.addSeconds(-qint64(buffer) * 60)),
                             minuteOn(date, a.end.toLocal().addSeconds(qint64(buffer) * 60))};
  }
  // A meeting is added only when it shares no time with the plan. Holidays and days without a plan
  // add none.
  if (!planned.isEmpty() && !holiday)
    for (const MinuteRange& m : meetingWindowsOn(therapist, midnight))
      if (intersectRanges({m}, planned).isEmpty()) intervals << m;

  const QList<MinuteRange> merged = mergeRanges(intervals);
  std::optional<MinuteRange> span;
  if (!merged.isEmpty()) {
    // One span from the first start to the last end, so idle time between appointments counts:
    // 480–540 and 900–960 give 480–960.
    span = MinuteRange{merged.first().start, merged.last().end};
    // Stored before the unlock can move the start, so the day keeps the appointments' own times
    // apart from the counted ones.
    day.appointmentSpanStart = span->start;
    day.appointmentSpanEnd = span->end;
    if (firstUnlock) {
      const int unlock = minuteOn(date, firstUnlock->toLocal());
      // An unlock can only bring the start forward; a later one changes nothing. Without a span it
      // is ignored, so signing in alone makes no working day.
      if (unlock < span->start) {
        span->start = unlock;
        day.unlockMinute = unlock;
      }
    }
  }
  // Past this point there is a span or an absence, which is what makes first() and last() on the
  // counted ranges valid below.
  if (!span && absent.isEmpty()) return day;

  int breakMinutes = 0;
  if (span) {
    const int length = span->end - span->start;
    // A span of exactly 360 minutes has no break. Above that it is at least 30, above 540 at least
    // 45, and more if the plan's gaps inside the span are longer: 480–1020 with a planned gap
    // 720–780 gives 60.
    if (length > 360)
      breakMinutes = std::max(totalMinutes(intersectMerged(plannedGaps(planned), {*span})), length > 540 ? 45 : 30);
  }
  QList<MinuteRange> counted = absent;
  if (span) counted << *span;
  // Overlap of absence and work counts once. Absence 480–720 with appointments 780–960 gives 240 +
  // 180 = 420 minutes, though the day runs from 480 to 960.
  counted = mergeRanges(counted);
  day.startMinute = counted.first().start;
  day.endMinute = counted.last().end;
  day.breakMinutes = breakMinutes;
  day.workedMinutes = std::max(totalMinutes(counted) - breakMinutes, 0);
  // Appointments win over an absence on the same day.
  day.source = span ? WorkingTimeSource::appointments : absenceSource.value_or(WorkingTimeSource::none);
  return day;
}

WorkingTimeDay emptyWorkingTimeDay(const QDate& date, const QDate& today) {
  WorkingTimeDay day;
  day.date = date;
  day.isProvisional = date == today;
  return day;
}

// Starts from a fresh day and takes over only the plan and the appointment span, so computed
// breaks, worked minutes and the unlock do not leak into the entry.
WorkingTimeDay applyManualEntry(const WorkingTimeDay& computed, const WorkingTimeEntry& entry) {
  WorkingTimeDay day;
  day.date = computed.date;
  day.isProvisional = computed.isProvisional;
  day.plannedMinutes = computed.plannedMinutes;
  day.plannedStartMinute = computed.plannedStartMinute;
  day.plannedEndMinute = computed.plannedEndMinute;
  day.appointmentSpanStart = computed.appointmentSpanStart;
  day.appointmentSpanEnd = computed.appointmentSpanEnd;
  day.isManual = true;
  const std::optional<int> s = entry.startTime ? std::optional<int>(entry.startTime->minutesOfDay()) : std::nullopt;
  const std::optional<int> e = entry.endTime ? std::optional<int>(entry.endTime->minutesOfDay()) : std::nullopt;
  // A missing time, or an end not after the start, counts as no times at all.
  const bool times = s && e && *s < *e;
  const WorkingTimeKind kind = workingTimeKindFromStored(entry.kind);
  if (kind == WorkingTimeKind::vacation || kind == WorkingTimeKind::sickness) {
    day.source = kind == WorkingTimeKind::vacation ? WorkingTimeSource::vacation : WorkingTimeSource::sickness;
    if (times) {
      day.startMinute = s;
      day.endMinute = e;
      // The entry's break is not taken off here; without usable times the planned minutes are
      // credited instead.
      day.workedMinutes = *e - *s;
    } else {
      day.startMinute = computed.plannedStartMinute;
      day.endMinute = computed.plannedEndMinute;
      day.workedMinutes = computed.plannedMinutes;
    }
    return day;
  }
  day.source = WorkingTimeSource::manual;
  // A day off, or work without usable times, stays at zero minutes but is still marked manual. 540
  // to 1020 with a break of 30 gives 450.
  if (kind == WorkingTimeKind::work && times) {
    day.startMinute = s;
    day.endMinute = e;
    day.breakMinutes = int(entry.breakMinutes);
    day.workedMinutes = std::max(*e - *s - int(entry.breakMinutes), 0);
  }
  return day;
}

// Changes only the label and the flag. The times and minutes stay as computed, even where
// appointments supplied them.
WorkingTimeDay asAbsenceEntryDay(const WorkingTimeDay& computed, WorkingTimeKind kind) {
  WorkingTimeDay day = computed;
  day.source = kind == WorkingTimeKind::vacation ? WorkingTimeSource::vacation : WorkingTimeSource::sickness;
  day.isManual = true;
  return day;
}

QList<WorkingTimeDay> buildMonthDays(const QDate& month, const std::optional<TherapistWithDetails>& therapist,
                                     const QList<Appointment>& appointments,
                                     const QMap<QDate, WorkingTimeEntry>& entriesByDay,
                                     const QMap<QDate, DateTime>& unlocksByDay, const QSet<QDate>& holidays,
                                     const WorkingTimeInputs& inputs) {
  QHash<QDate, QList<Appointment>> byDay;
  for (const Appointment& a : appointments) {
    const DateTime s = a.start.toLocal();
    byDay[QDate(s.year(), s.month(), s.day())] << a;
  }
  const QDate first(month.year(), month.month(), 1);
  QList<WorkingTimeDay> days;
  // Starts at the first whatever day the month argument holds, and ends when adding a day leaves
  // the month.
  for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
    const std::optional<DateTime> unlock =
        unlocksByDay.contains(d) ? std::optional<DateTime>(unlocksByDay.value(d)) : std::nullopt;
    const bool holiday = holidays.contains(d);
    WorkingTimeDay computed = therapist ? computeWorkingTimeDay(byDay.value(d), d, *therapist, unlock, holiday, inputs)
                                        : emptyWorkingTimeDay(d, inputs.today);
    computed.isHoliday = holiday;
    const auto entry = entriesByDay.find(d);
    if (entry == entriesByDay.end()) {
      days << computed;
      continue;
    }
    const WorkingTimeKind kind = workingTimeKindFromStored(entry->kind);
    // With a therapist, vacation and sickness go through the full computation, so appointments on
    // that day still count beside the absence. Other entries, and those without a therapist,
    // replace the computed day.
    if (therapist && (kind == WorkingTimeKind::vacation || kind == WorkingTimeKind::sickness)) {
      // The entry counts as an absence of this day, for this computation only.
      TherapistWithDetails withAbsence = *therapist;
      TherapistAbsence a;
      a.therapistId = therapist->therapist.id.value_or(0);
      a.officeId = therapist->therapist.officeId;
      a.createdAt = entry->createdAt;
      // computeWorkingTimeDay reads reasons from their stored text, so the kind is turned back
      // into that text here.
      a.reason = kind == WorkingTimeKind::vacation ? QStringLiteral("Urlaub") : QStringLiteral("Krankheit");
      const bool times = entry->startTime && entry->endTime &&
                         entry->startTime->minutesOfDay() < entry->endTime->minutesOfDay();
      a.startDate = times ? DateTime::local(d.year(), d.month(), d.day(), entry->startTime->hour, entry->startTime->minute)
                          : DateTime::local(d.year(), d.month(), d.day());
      // Without usable times the absence runs to 23:59, and the computation cuts it down to the
      // plan.
      a.endDate = times ? DateTime::local(d.year(), d.month(), d.day(), entry->endTime->hour, entry->endTime->minute)
                        : DateTime::local(d.year(), d.month(), d.day(), 23, 59);
      withAbsence.absences << a;
      days << asAbsenceEntryDay(computeWorkingTimeDay(byDay.value(d), d, withAbsence, unlock, holiday, inputs), kind);
    } else {
      days << applyManualEntry(computed, *entry);
    }
  }
  return days;
}

}  // namespace tolvane::staff
