/*
 * Works out who can take over the appointments an absent therapist leaves behind, and words the
 * questions put to the user about it. The window is first filtered to appointments that still need
 * the therapist; planHandover then walks the affected ones in order and gives each to the first
 * colleague who fits, and appointmentsNotFitting tests a colleague chosen by hand against that
 * plan. Both build an Occupancy index limited to the time span in question and enter planned moves
 * into it, so that later checks count them. No state is kept between calls; the results are lists,
 * a plan and texts for the caller.
 */
#include "absences/AbsenceHandover.h"

#include "appointments/SpacingRules.h"
#include "appointments/TherapistSchedule.h"
#include "slotgrid/TherapistFilterChip.h"
#include "model/DomainRules.h"

#include <QSet>

#include <algorithm>

namespace tolvane {

namespace {

constexpr qint64 kUsPerDay = qint64(86400) * 1000 * 1000;

// The local calendar day of an instant as a number: equal for every moment
// of one day, one apart for neighbouring days.
qint64 dayNumber(const DateTime& t) {
  // Adding the UTC offset makes the division cut at local midnight instead of UTC midnight. For
  // example, 23:30 UTC at offset +1 h is 84,600 s + 3,600 s = 88,200 s, which falls in day 1, not
  // day 0.
  const DateTime local = t.toLocal();
  const qint64 us = local.microsecondsSinceEpoch() + qint64(local.utcOffsetSeconds()) * 1000000;
  // Integer division rounds towards zero, so times before 1970 need the correction to round down:
  // -1 µs gives day -1, where plain division would give 0 and merge two days.
  return us >= 0 ? us / kUsPerDay : (us - kUsPerDay + 1) / kUsPerDay;
}

// Both comparisons are strict, so ranges that only touch do not overlap: 09:00–10:00 and
// 10:00–11:00 can follow each other.
bool overlaps(const DateTime& aStart, const DateTime& aEnd, const DateTime& bStart, const DateTime& bEnd) {
  return aStart.isBefore(bEnd) && bStart.isBefore(aEnd);
}

// The span of time the questions are about: from the earliest start to the
// latest end of the appointments (empty for none).
struct Span {
  // An end before the start marks the span as empty.
  qint64 from = 0, to = -1;
  void cover(const Appointment& a) {
    const qint64 s = a.start.microsecondsSinceEpoch(), e = a.end.microsecondsSinceEpoch();
    // The first appointment replaces the bounds instead of widening them; otherwise the initial 0
    // would stay the minimum and the span would reach back to 1970.
    if (to < from) {
      from = s;
      to = e;
      return;
    }
    from = std::min(from, s);
    to = std::max(to, e);
  }
  // Uses the same strict comparison as overlaps, so what is left out of the index could not have
  // clashed with anything inside the span.
  bool meets(const Appointment& a) const {
    return a.start.microsecondsSinceEpoch() < to && from < a.end.microsecondsSinceEpoch();
  }
};

// The window's live appointments that meet the span, by therapist and by
// each day they touch; the ids in `skip` are left out (they are being
// handed over). Only the span is indexed: a look-up is always for a time
// inside it, and the rest of the window is passed over with one comparison.
class Occupancy {
 public:
  Occupancy(const AppointmentItems& window, const QSet<qint64>& skip, const Span& span) {
    for (const Shared<AppointmentWithDetails>& item : window) {
      const Appointment& a = item->appointment;
      // Deleted and cancelled appointments take up no time. Blockers are not filtered here, unlike
      // in futureAppointmentsOf, so they count as busy.
      if (!span.meets(a) || a.deleted || isCanceledStatus(a)) continue;
      // An appointment without an id cannot be named in skip and therefore stays in the index.
      if (a.id && skip.contains(*a.id)) continue;
      add(a.therapistId, a.start, a.end);
    }
  }

  void add(qint64 therapistId, const DateTime& start, const DateTime& end) {
    const qint64 first = dayNumber(start);
    // The maximum files an entry under its start day even if its end lies earlier.
    const qint64 last = std::max(first, dayNumber(end));
    auto& days = byTherapist_[therapistId];
    // An entry from 23:00 to 01:00 is filed under both days, because busy reads a single day's
    // bucket. No entry goes into more than seven buckets, which bounds the loop.
    for (qint64 d = first; d <= last && d - first < 7; ++d) days[d].append(Range{start, end});
  }

  // Looks in the bucket of the day on which start falls; a therapist or day without entries is
  // free.
  bool busy(qint64 therapistId, const DateTime& start, const DateTime& end) const {
    const auto t = byTherapist_.constFind(therapistId);
    if (t == byTherapist_.constEnd()) return false;
    const auto d = t->constFind(dayNumber(start));
    if (d == t->constEnd()) return false;
    for (const Range& r : *d) {
      if (overlaps(start, end, r.start, r.end)) return true;
    }
    return false;
  }

 private:
  struct Range {
    DateTime start, end;
  };
  // Therapist id, then day number, then the ranges touching that day.
  QHash<qint64, QHash<qint64, QList<Range>>> byTherapist_;
};

// Working window, absences and meetings (the shared free-time rule without
// appointments), then the indexed appointments.
bool freeFor(const TherapistWithDetails& schedule, const Appointment& a, const Occupancy& occupancy,
             SchedulingMode mode) {
  // The schedule rule gets an empty list so that appointments count through occupancy alone, which
  // can leave out ids that are moving and already holds planned moves.
  static const QList<Appointment> kNoAppointments;
  if (!isTherapistFreeAt(schedule, a.start, a.end, kNoAppointments, mode)) return false;
  // The id is read without a check: callers pass a candidate accepted by isColleague or a
  // therapist found by comparing its id.
  return !occupancy.busy(*schedule.therapist.id, a.start, a.end);
}

bool isColleague(const Therapist& t, qint64 absentId) { return t.active && !t.deleted && t.id && *t.id != absentId; }

// A treatment without an id is skipped, and an empty list is satisfied by everyone. If 3 and 5 are
// wanted and the candidate offers 5 and 7, the search for 3 fails and the answer is false.
bool offersAll(const TherapistWithDetails& candidate, const QList<Treatment>& treatments) {
  for (const Treatment& wanted : treatments) {
    if (!wanted.id) continue;
    bool found = false;
    for (const Treatment& offered : candidate.treatments) {
      if (offered.id == wanted.id) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// A patient's wish for a female, male or diverse therapist; no wish, an
// empty text or one that names no gender asks for nobody in particular.
bool matchesPreferredGender(const TherapistWithDetails& candidate, const AppointmentWithDetails& item) {
  if (!item.patient) return true;
  const std::optional<GenderType> wanted = parseGenderType(item.patient->preferredTherapistGender);
  if (!wanted || *wanted == GenderType::notSpecified) return true;
  // Once there is a wish, a candidate whose own gender text gives no match is turned down.
  return parseGenderType(candidate.therapist.gender) == wanted;
}

QString plural(int n, const char* one, const char* many) {
  return n == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many);
}

QSet<qint64> idsOf(const QList<AppointmentWithDetails>& items) {
  QSet<qint64> ids;
  for (const AppointmentWithDetails& item : items) {
    if (item.appointment->id) ids.insert(*item.appointment->id);
  }
  return ids;
}

}  // namespace

DateTime handoverPeriodEnd(const DateTime& end) {
  // An end on the 10th at 00:00 becomes the 11th at 00:00 less one second, so the 10th at
  // 23:59:59. Seconds are not looked at, so 00:00:30 is treated the same way.
  if (end.hour() == 0 && end.minute() == 0) return end.dateOnly().addDays(1).addSeconds(-1);
  return end;
}

QList<AppointmentWithDetails> futureAppointmentsOf(const AppointmentItems& window, qint64 therapistId,
                                                   const DateTime& now) {
  QList<AppointmentWithDetails> out;
  for (const Shared<AppointmentWithDetails>& item : window) {
    const Appointment& a = item->appointment;
    if (a.therapistId != therapistId || a.deleted || a.blocker || isCanceledStatus(a)) continue;
    // An appointment already under way still counts, because its end is compared, not its start;
    // one ending exactly at now does not.
    if (!a.end.isAfter(now)) continue;
    out.append(*item);
  }
  return out;
}

QList<AppointmentWithDetails> appointmentsInPeriod(const AppointmentItems& window, qint64 therapistId,
                                                   const DateTime& start, const DateTime& end, const DateTime& now) {
  const DateTime periodEnd = handoverPeriodEnd(end);
  QList<AppointmentWithDetails> out;
  for (const AppointmentWithDetails& item : futureAppointmentsOf(window, therapistId, now)) {
    // Overlap is enough: for an absence from 10:00, an appointment from 09:30 to 10:15 is
    // included, while one ending at 10:00 is not.
    if (item.appointment->start.isBefore(periodEnd) && item.appointment->end.isAfter(start)) out.append(item);
  }
  return out;
}

QList<Therapist> handoverCandidates(const TherapistItems& therapists, qint64 absentId) {
  QList<Therapist> out;
  for (const Shared<TherapistWithDetails>& t : therapists) {
    // Roles, treatments and free time are not tested here; they restrict only the automatic plan.
    if (isColleague(t->therapist, absentId)) out.append(t->therapist);
  }
  return out;
}

HandoverPlan planHandover(const QList<AppointmentWithDetails>& affected, qint64 absentId,
                          const TherapistItems& therapists, const AppointmentItems& window,
                          SchedulingMode mode) {
  HandoverPlan plan;
  // Stays empty when the absent therapist is not in the list or has no roles, and the role filter
  // below is then skipped.
  QList<TherapistRole> roles;
  for (const Shared<TherapistWithDetails>& t : therapists) {
    if (t->therapist.id == absentId) roles = therapistRolesOf(t->therapist);
  }
  // These pointers refer to items owned by therapists and are used only during this call; the plan
  // receives copies.
  QList<const TherapistWithDetails*> candidates;
  for (const Shared<TherapistWithDetails>& t : therapists) {
    if (!isColleague(t->therapist, absentId)) continue;
    if (!roles.isEmpty()) {
      const QList<TherapistRole> own = therapistRolesOf(t->therapist);
      bool shared = false;
      for (TherapistRole r : roles) shared = shared || own.contains(r);
      if (!shared) continue;
    }
    candidates.append(t.get());
  }
  Span span;
  for (const AppointmentWithDetails& item : affected) span.cover(item.appointment);
  // Nothing needs skipping: appointments filed under the absent therapist block no candidate,
  // since isColleague excludes that id.
  Occupancy occupancy(window, {}, span);
  for (const AppointmentWithDetails& item : affected) {
    const Appointment& a = item.appointment;
    const TherapistWithDetails* target = nullptr;
    // Targets are stored by appointment id, so an appointment without one goes straight to
    // unassigned.
    if (a.id) {
      for (const TherapistWithDetails* c : candidates) {
        if (!offersAll(*c, item.treatments) || !matchesPreferredGender(*c, item)) continue;
        if (!freeFor(*c, a, occupancy, mode)) continue;
        target = c;
        break;
      }
    }
    if (target) {
      plan.assigned.append(item);
      plan.targets.insert(*a.id, target->therapist);
      // Marks the target as busy for the rest of the loop. With two appointments at 09:00 and
      // colleagues A and B both free, the first goes to A and the second to B. Earlier choices are
      // not revisited.
      occupancy.add(*target->therapist.id, a.start, a.end);
    } else {
      plan.unassigned.append(item);
    }
  }
  return plan;
}

QList<AppointmentWithDetails> appointmentsNotFitting(const QList<AppointmentWithDetails>& appointments,
                                                     qint64 chosenId, const HandoverPlan& plan,
                                                     const TherapistItems& therapists,
                                                     const AppointmentItems& window, SchedulingMode mode) {
  QList<AppointmentWithDetails> out;
  if (appointments.isEmpty()) return out;
  const TherapistWithDetails* chosen = nullptr;
  for (const Shared<TherapistWithDetails>& t : therapists) {
    if (t->therapist.id == chosenId) chosen = t.get();
  }
  if (!chosen) return out;
  QSet<qint64> moving = idsOf(appointments);
  // Everything on the move is left out at its old place; the loop below enters the planned ones
  // again under their new therapist.
  moving.unite(idsOf(plan.assigned));
  Span span;
  for (const AppointmentWithDetails& item : appointments) span.cover(item.appointment);
  Occupancy occupancy(window, moving, span);
  for (const AppointmentWithDetails& item : plan.assigned) {
    // Reading the id unchecked relies on planHandover, which puts only appointments with an id
    // into assigned.
    const auto target = plan.targets.constFind(*item.appointment->id);
    if (target != plan.targets.constEnd() && target->id)
      occupancy.add(*target->id, item.appointment->start, item.appointment->end);
  }
  for (const AppointmentWithDetails& item : appointments) {
    // An appointment that fits is not added to the index, so two given ones at the same time can
    // both pass.
    if (!freeFor(*chosen, item.appointment, occupancy, mode)) out.append(item);
  }
  return out;
}

QString handoverChoiceText(const Therapist& absent, const HandoverPlan& plan) {
  const int a = int(plan.assigned.size());
  const int u = int(plan.unassigned.size());
  const int total = a + u;
  QStringList lines;
  lines << fullName(absent) + QStringLiteral(" hat ") + QString::number(total) + QStringLiteral(" zukünftige ") +
               plural(total, "Termin", "Termine") + QStringLiteral(" in diesem Zeitraum.");
  // A group of zero gets no line. With 3 assigned and 1 unassigned the text speaks of 4 "Termine",
  // then "3 können", then "1 kann".
  if (a >= 1)
    lines << QString::number(a) + QLatin1Char(' ') + plural(a, "kann", "können") +
                 QStringLiteral(" automatisch an Therapeuten mit gleicher Rolle übertragen werden.");
  if (u >= 1)
    lines << QString::number(u) + QLatin1Char(' ') + plural(u, "kann", "können") +
                 QStringLiteral(" nicht automatisch übertragen werden (kein freier Therapeut mit gleicher Rolle) — "
                                "du wählst anschließend, wer ") +
                 plural(u, "ihn", "sie") + QStringLiteral(" übernimmt.");
  lines << QStringLiteral("Mit „Ignorieren“ wird die Änderung trotzdem gespeichert und die Termine bleiben unverändert.");
  return lines.join(QStringLiteral("\n\n"));
}

QString handoverTransferLabel(const HandoverPlan& plan) {
  return plan.assigned.isEmpty() ? QStringLiteral("An andere übergeben") : QStringLiteral("An andere übertragen");
}

QString transferTherapistText(const Therapist& absent, int count) {
  return QStringLiteral("Für ") + QString::number(count) + QLatin1Char(' ') + plural(count, "Termin", "Termine") +
         QStringLiteral(" gibt es keinen freien Therapeuten mit gleicher Rolle wie ") + fullName(absent) +
         QStringLiteral(". Bitte wähle, wer die Termine übernimmt.");
}

QString handoverMisfitText(const Therapist& chosen, int misfits, int handedOver) {
  const QString ending = QStringLiteral(
      " außerhalb der Arbeitszeit, in einer Abwesenheit, in einem Meeting oder auf einem bestehenden Termin. "
      "Trotzdem übergeben?");
  // A single misfit gets its own sentence without the total; otherwise both numbers appear, as in
  // "2 von 5 Terminen".
  if (misfits == 1) return QStringLiteral("Ein Termin liegt bei ") + fullName(chosen) + ending;
  return QString::number(misfits) + QStringLiteral(" von ") + QString::number(handedOver) +
         QStringLiteral(" Terminen liegen bei ") + fullName(chosen) + ending;
}

}  // namespace tolvane
