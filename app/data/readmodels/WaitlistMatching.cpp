/*
 * Finds the earliest free slot for waitlist entries by treating each day as a list of minute
 * ranges and cutting away what is blocked. Both public searches check the rules, file the blocking
 * appointments by therapist and day, and hand over to nextSlotIndexed. That drops hopeless
 * entries, picks candidate therapists and the needed length, then walks the days. For each day and
 * therapist it collects the working, absence, meeting and occupied ranges, and firstFreeStart
 * reduces them to one start minute. Nothing is kept between calls; the index lives for one search.
 */
#include "data/readmodels/WaitlistMatching.h"

#include "model/DomainRules.h"

#include <algorithm>
#include <stdexcept>

namespace tolvane {

namespace {

// Also the exclusive end of a day's ranges: a time on a later day is clamped to this value, one
// past the last minute 1439.
constexpr int kMinutesPerDay = 1440;
// Today and the 13 days after it.
constexpr int kDaysLooked = 14;

// 0 = Monday .. 6 = Sunday.
int weekdayIndex(const DateTime& day) { return day.toLocal().weekday() - 1; }

MinuteRange rangeOf(const TimeOfDay& start, const TimeOfDay& end) {
  return MinuteRange{start.minutesOfDay(), end.minutesOfDay()};
}

// Calling an empty std::function throws only once it is reached, and most entries leave the search
// early. Checking up front makes a missing rule show on every call, even with an empty waitlist.
void requireRules(const WaitlistMatchRules& rules) {
  if (!rules.availabilityOf || !rules.acceptsTherapist || !rules.openPrescriptionOf || !rules.isPublicHoliday ||
      !rules.workingRangesOn || !rules.absenceRangesOn || !rules.meetingsOf || !rules.occupiedTimesOf) {
    throw std::logic_error("waitlist match: a rule is missing");
  }
}

}  // namespace

// ---------------------------------------------------------------- Ranges

QList<MinuteRange> intersectRanges(const QList<MinuteRange>& a, const QList<MinuteRange>& b) {
  QList<MinuteRange> out;
  for (const MinuteRange& x : a) {
    for (const MinuteRange& y : b) {
      // The later start and the earlier end bound the overlap: 480–720 with 600–780 gives 600–720.
      // Ranges that only touch, such as 480–720 and 720–780, give an empty 720–720, which is
      // dropped.
      const MinuteRange overlap{std::max(x.start, y.start), std::min(x.end, y.end)};
      if (overlap.end > overlap.start) out.append(overlap);
    }
  }
  return out;
}

QList<MinuteRange> subtractRanges(const QList<MinuteRange>& free, const QList<MinuteRange>& blocked) {
  QList<MinuteRange> current = free;
  for (const MinuteRange& block : blocked) {
    // An empty block would otherwise split a free range in two at its point.
    if (block.end <= block.start) continue;
    QList<MinuteRange> next;
    next.reserve(current.size() + 1);
    // Each block works on the pieces the earlier blocks left. Free 480–720 with block 540–600
    // becomes 480–540 and 600–720; a block covering a whole range passes neither test below, so
    // that range disappears.
    for (const MinuteRange& range : current) {
      const bool overlaps = block.end > range.start && block.start < range.end;
      if (!overlaps) {
        next.append(range);
        continue;
      }
      if (block.start > range.start) next.append(MinuteRange{range.start, block.start});
      if (block.end < range.end) next.append(MinuteRange{block.end, range.end});
    }
    current = next;
  }
  return current;
}

// Clamping lets a time span over midnight be cut to either day: 23:30 to 00:30 becomes 1410–1440
// on the first day and 0–30 on the second.
int minuteOfDayClamped(const DateTime& time, const DateTime& day) {
  if (time.isBefore(day)) return 0;
  if (!time.isBefore(day.addDays(1))) return kMinutesPerDay;
  const DateTime local = time.toLocal();
  return local.hour() * 60 + local.minute();
}

// The input need not be sorted, since every range is compared. Each range is measured alone;
// adjoining ranges are not joined to reach the needed length.
std::optional<int> firstFittingStart(const QList<MinuteRange>& free, int neededMinutes) {
  std::optional<int> best;
  for (const MinuteRange& range : free) {
    if (range.length() < neededMinutes) continue;
    if (!best || range.start < *best) best = range.start;
  }
  return best;
}

// ---------------------------------------------------------------- Entries

DateTime waitlistEntryLastDay(const WaitlistEntry& entry) {
  // The creation day counts as the first day, so a duration of 1 ends on that same day and 14 ends
  // 13 days later.
  const qint64 offset = entry.durationDays - 1;
  // Durations far beyond any real entry are held to a span addDays can take.
  const int days = static_cast<int>(std::clamp<qint64>(offset, -1000000, 1000000));
  return entry.createdAt.toLocal().dateOnly().addDays(days);
}

bool isWaitlistEntryExpired(const WaitlistEntry& entry, const DateTime& today) {
  // The comparison is strict, so the entry still counts on its last day.
  return waitlistEntryLastDay(entry).isBefore(today);
}

// ---------------------------------------------------------------- Availability

bool hasUpcomingAvailability(const PatientAvailability& availability, const DateTime& today) {
  // Weekly windows recur, so one always lies ahead. Whether it comes before the entry expires is
  // left to the day walk.
  if (!availability.weekly.isEmpty()) return true;
  return std::any_of(availability.dated.cbegin(), availability.dated.cend(),
                     [&](const DatedAvailabilityWindow& w) { return !w.date.toLocal().dateOnly().isBefore(today); });
}

QList<MinuteRange> availabilityRangesOn(const PatientAvailability& availability, const DateTime& day) {
  const DateTime date = day.toLocal().dateOnly();
  const int weekday = weekdayIndex(date);
  // A weekly and a dated window may overlap here and are not merged. The search only takes the
  // earliest start, so a doubled range does not change its result.
  QList<MinuteRange> out;
  for (const WeeklyAvailabilityWindow& w : availability.weekly) {
    if (w.weekday == weekday) out.append(rangeOf(w.start, w.end));
  }
  for (const DatedAvailabilityWindow& w : availability.dated) {
    if (w.date.toLocal().dateOnly() == date) out.append(rangeOf(w.start, w.end));
  }
  return out;
}

// ---------------------------------------------------------------- Length

int neededAppointmentMinutes(int defaultAppointmentMinutes, const std::optional<OpenPrescriptionShare>& prescription) {
  const qint64 remaining = prescription ? prescription->remainingCount : 0;
  qint64 units = std::clamp<qint64>(prescription ? prescription->unitsPerAppointment : 1, 1, 4);
  // With 2 units per appointment, 1 remaining and a default of 30 minutes, this gives 30 minutes
  // instead of 60. Zero remaining must not cap: it would make the needed length 0, and every free
  // range would fit.
  if (remaining > 0) units = std::min(units, remaining);
  return static_cast<int>(defaultAppointmentMinutes * units);
}

// ---------------------------------------------------------------- Therapist day

QList<MinuteRange> meetingRangesOn(const QList<TherapistMeeting>& meetings, int weekday) {
  QList<MinuteRange> out;
  for (const TherapistMeeting& m : meetings) {
    if (!m.deleted && m.weekday == weekday) out.append(rangeOf(m.startTime, m.endTime));
  }
  return out;
}

QList<Appointment> blockingAppointmentsOn(const QList<Appointment>& appointments, qint64 therapistId,
                                          const DateTime& day) {
  const DateTime nextDay = day.addDays(1);
  QList<Appointment> out;
  for (const Appointment& a : appointments) {
    if (a.therapistId != therapistId || a.deleted || isCanceledStatus(a)) continue;
    // Overlapping the day, so that one running over midnight blocks both days.
    if (a.start.isBefore(nextDay) && a.end.isAfter(day)) out.append(a);
  }
  return out;
}

QList<MinuteRange> occupiedRangesOn(const QList<OccupiedTime>& occupied, const DateTime& day) {
  QList<MinuteRange> out;
  out.reserve(occupied.size());
  for (const OccupiedTime& t : occupied) {
    // A time wholly outside the day becomes 0–0 or 1440–1440, an empty block that subtractRanges
    // skips.
    out.append(MinuteRange{minuteOfDayClamped(t.start, day), minuteOfDayClamped(t.end, day)});
  }
  return out;
}

std::optional<int> firstFreeStart(const TherapistDay& day, const QList<MinuteRange>& patientRanges,
                                  int neededMinutes, int earliestStart) {
  if (day.working.isEmpty()) return std::nullopt;
  const QList<MinuteRange> free = intersectRanges(day.working, patientRanges);
  if (free.isEmpty()) return std::nullopt;

  QList<MinuteRange> blocked = day.absences;
  // At 10:15 this blocks 0–615, so a free range 540–720 shrinks to 615–720 and the remaining
  // length is what gets measured.
  if (earliestStart > 0) blocked.append(MinuteRange{0, earliestStart});
  blocked.append(day.meetings);
  blocked.append(day.occupied);
  return firstFittingStart(subtractRanges(free, blocked), neededMinutes);
}

// ---------------------------------------------------------------- Match

namespace {

// The blocking appointments by therapist and day (local midnight, in ms),
// built once per search: the same lists, in the same order, that
// blockingAppointmentsOn gives for each therapist and day.
using BlockingIndex = QHash<qint64, QHash<qint64, QList<Appointment>>>;

BlockingIndex blockingIndexOf(const QList<Appointment>& appointments) {
  BlockingIndex index;
  for (const Appointment& a : appointments) {
    if (a.deleted || isCanceledStatus(a)) continue;
    DateTime day = a.start.toLocal().dateOnly();
    // A day that the appointment overlaps; one over midnight files on both.
    for (int guard = 0; guard < 366 && day.isBefore(a.end); ++guard, day = day.addDays(1)) {
      if (a.start.isBefore(day.addDays(1)) && a.end.isAfter(day)) {
        index[a.therapistId][day.millisecondsSinceEpoch()].append(a);
      }
    }
  }
  return index;
}

std::optional<WaitlistSlot> nextSlotIndexed(const WaitlistEntry& entry, const QList<Therapist>& therapists,
                                            const QList<Patient>& patients, const BlockingIndex& blocking,
                                            const DateTime& now, const WaitlistMatchRules& rules);

}  // namespace

QList<const Therapist*> fittingTherapists(const WaitlistEntry& entry, const QList<Therapist>& therapists,
                                          const Patient* patient, const WaitlistMatchRules& rules) {
  QList<const Therapist*> out;
  for (const Therapist& t : therapists) {
    if (!t.active) continue;
    // A therapist without an id never equals a set preference and is left out too.
    if (entry.preferredTherapistId && t.id != entry.preferredTherapistId) continue;
    if (patient && !rules.acceptsTherapist(*patient, t)) continue;
    out.append(&t);
  }
  return out;
}

std::optional<WaitlistSlot> nextWaitlistSlot(const WaitlistEntry& entry, const QList<Therapist>& therapists,
                                             const QList<Patient>& patients, const QList<Appointment>& appointments,
                                             const DateTime& now, const WaitlistMatchRules& rules) {
  requireRules(rules);
  // Builds the whole index for a single entry; for many entries matchWaitlist shares one.
  return nextSlotIndexed(entry, therapists, patients, blockingIndexOf(appointments), now, rules);
}

namespace {

std::optional<WaitlistSlot> nextSlotIndexed(const WaitlistEntry& entry, const QList<Therapist>& therapists,
                                            const QList<Patient>& patients, const BlockingIndex& blocking,
                                            const DateTime& now, const WaitlistMatchRules& rules) {
  const DateTime localNow = now.toLocal();
  const DateTime today = localNow.dateOnly();
  const int currentMinute = localNow.hour() * 60 + localNow.minute();
  if (!entry.id || entry.deleted) return std::nullopt;
  if (isWaitlistEntryExpired(entry, today)) return std::nullopt;

  const PatientAvailability availability = rules.availabilityOf(entry);
  if (!hasUpcomingAvailability(availability, today)) return std::nullopt;

  const auto patientIt = std::find_if(patients.cbegin(), patients.cend(),
                                      [&](const Patient& p) { return p.id == entry.patientId; });
  // Stays null for an unknown patient, in which case fittingTherapists skips the gender rule
  // instead of rejecting everyone.
  const Patient* patient = patientIt != patients.cend() ? &*patientIt : nullptr;

  const QList<const Therapist*> candidates = fittingTherapists(entry, therapists, patient, rules);
  if (candidates.isEmpty()) return std::nullopt;

  // An open physiotherapy prescription decides the length first; one of another type counts only
  // when there is none.
  std::optional<OpenPrescriptionShare> prescription =
      rules.openPrescriptionOf(entry.patientId, AppointmentType::physiotherapie);
  if (!prescription) prescription = rules.openPrescriptionOf(entry.patientId, std::nullopt);
  const int needed = neededAppointmentMinutes(rules.defaultAppointmentMinutes, prescription);

  const DateTime lastDay = waitlistEntryLastDay(entry);
  for (int k = 0; k < kDaysLooked; ++k) {
    const DateTime day = today.addDays(k);
    // Later days lie past the last valid day as well, so the walk ends here, while a holiday only
    // skips its own day.
    if (lastDay.isBefore(day)) break;
    if (rules.isPublicHoliday(day)) continue;
    const QList<MinuteRange> patientRanges = availabilityRangesOn(availability, day);
    if (patientRanges.isEmpty()) continue;

    const int weekday = weekdayIndex(day);
    const int earliest = k == 0 ? currentMinute : 0;
    // Reset for each day, so the day outranks the therapist: 17:00 today with one wins over 08:00
    // tomorrow with another.
    std::optional<WaitlistSlot> best;
    int bestMinute = 0;
    for (const Therapist* therapist : candidates) {
      TherapistDay schedule;
      schedule.working = rules.workingRangesOn(*therapist, day);
      if (schedule.working.isEmpty()) continue;
      schedule.absences = rules.absenceRangesOn(*therapist, day);
      schedule.meetings = meetingRangesOn(rules.meetingsOf(*therapist), weekday);
      if (therapist->id) {
        const auto byDay = blocking.constFind(*therapist->id);
        if (byDay != blocking.cend()) {
          // The key matches only because both sides use local midnights made with dateOnly and
          // addDays. Keep the two in step when changing either.
          const auto busy = byDay->constFind(day.millisecondsSinceEpoch());
          if (busy != byDay->cend()) schedule.occupied = occupiedRangesOn(rules.occupiedTimesOf(*busy), day);
        }
      }
      const std::optional<int> start = firstFreeStart(schedule, patientRanges, needed, earliest);
      // The strict comparison keeps the therapist listed first when starts are equal.
      if (start && (!best || *start < bestMinute)) {
        best = WaitlistSlot{therapist->id.value_or(0), day.addSeconds(qint64(*start) * 60)};
        bestMinute = *start;
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}

}  // namespace

QSet<qint64> matchWaitlist(const QList<WaitlistEntry>& entries, const QList<Therapist>& therapists,
                           const QList<Patient>& patients, const QList<Appointment>& appointments,
                           const DateTime& now, const WaitlistMatchRules& rules) {
  requireRules(rules);
  const BlockingIndex blocking = blockingIndexOf(appointments);
  QSet<qint64> matched;
  for (const WaitlistEntry& entry : entries) {
    // A found slot implies an id, since nextSlotIndexed returns none without one, so the
    // dereference holds. Matches do not reserve their slot: two entries may both count on the same
    // gap.
    if (nextSlotIndexed(entry, therapists, patients, blocking, now, rules)) matched.insert(*entry.id);
  }
  return matched;
}

}  // namespace tolvane
