/*
 * Sorts, counts and words a therapist's absences and decides who may change them, without keeping
 * state. One predicate separates requests from effective absences, and the permission check, the
 * year list, the chip, the delete question and the toast branch on it. Stored dates are turned
 * into local time before a year, day or weekday is read from them, while the duration and the chip
 * compare the points in time directly.
 */
#include "staff/AbsenceRules.h"

#include "calendarevents/CalendarFormats.h"

#include <algorithm>

namespace tolvane::staff {

// A missing status is read as an empty string, so such a row is an effective absence, as is one
// with a status other than "requested".
bool isAbsenceRequest(const TherapistAbsence& absence) { return absence.status.value_or(QString()) == kAbsenceRequested; }

// For a given actor and row, at most one of reject, withdraw and remove is allowed: the manager
// flag and the row's state exclude the others. Create ignores the row.
bool mayTakeAbsenceStep(const AbsenceActor& actor, AbsenceStep step, const TherapistAbsence& absence) {
  const bool request = isAbsenceRequest(absence);
  switch (step) {
    case AbsenceStep::create: return actor.canManageThisTherapist;
    case AbsenceStep::edit: return actor.canManageThisTherapist && (actor.manager || request);
    // Taking over does not ask for canManageThisTherapist; the manager right alone is enough.
    case AbsenceStep::takeOver: return actor.manager && request;
    case AbsenceStep::reject: return actor.manager && actor.canManageThisTherapist && request;
    case AbsenceStep::withdraw: return !actor.manager && actor.canManageThisTherapist && request;
    case AbsenceStep::remove: return actor.manager && actor.canManageThisTherapist && !request;
  }
  return false;
}

QList<TherapistAbsence> visibleAbsencesOfYear(const QList<TherapistAbsence>& absences, int year) {
  QList<TherapistAbsence> out;
  for (const TherapistAbsence& a : absences) {
    if (a.deleted) continue;
    // Overlap test on local years: an absence from 28.12.2023 to 05.01.2024 appears under 2023 and
    // under 2024.
    if (isAbsenceRequest(a) || (a.startDate.toLocal().year() <= year && a.endDate.toLocal().year() >= year)) out << a;
  }
  std::stable_sort(out.begin(), out.end(), [](const TherapistAbsence& a, const TherapistAbsence& b) {
    const bool ra = isAbsenceRequest(a), rb = isAbsenceRequest(b);
    if (ra != rb) return ra;
    // Equal starts compare as false both ways, so the stable sort leaves such rows in their
    // incoming order.
    return a.startDate.isAfter(b.startDate);
  });
  return out;
}

// Both end days count, and an end before the start gives 0. With Monday to Friday as working days,
// Friday 07.06.2024 to Monday 10.06.2024 gives 2.
int absenceWorkingDayCount(const TherapistAbsence& absence, const QSet<int>& workingWeekdays) {
  const DateTime first = absence.startDate.toLocal().dateOnly();
  const DateTime last = absence.endDate.toLocal().dateOnly();
  int count = 0;
  // Calendar days, so that a change of summer time does not skip or double one.
  for (DateTime d = first; !d.isAfter(last); d = d.addDays(1))
    if (workingWeekdays.contains(d.weekday() - 1)) ++count;
  return count;
}

QString absenceDurationText(const TherapistAbsence& absence) {
  constexpr qint64 kDayUs = 86'400'000'000LL;
  const qint64 span = absence.endDate.microsecondsSinceEpoch() - absence.startDate.microsecondsSinceEpoch();
  // Parts of a day are dropped before the 1 is added: 03.06. 00:00 to 07.06. 00:00 spans 4 days
  // and gives 5. A negative span is raised to 0, so n is at least 1.
  const int n = int(std::max<qint64>(span, 0) / kDayUs) + 1;
  if (n % 7 == 0) return n == 7 ? QStringLiteral("1 Woche") : QString::number(n / 7) + QStringLiteral(" Wochen");
  return n == 1 ? QStringLiteral("1 Tag") : QString::number(n) + QStringLiteral(" Tage");
}

QString absenceRowSubtitle(const TherapistAbsence& absence, const QSet<int>& workingWeekdays) {
  const DateTime start = absence.startDate.toLocal();
  const DateTime end = absence.endDate.toLocal();
  const int days = absenceWorkingDayCount(absence, workingWeekdays);
  return formatWeekdayShort(start) + QStringLiteral(", ") + formatDayMonth(start) + QStringLiteral(" – ") +
         formatWeekdayShort(end) + QStringLiteral(", ") + formatDayMonth(end) + QString::number(end.year()) +
         QStringLiteral(" · ") + QString::number(days) + (days == 1 ? QStringLiteral(" Arbeitstag") : QStringLiteral(" Arbeitstage"));
}

QString absenceDateRangeText(const TherapistAbsence& absence) {
  return formatDayMonth(absence.startDate.toLocal()) + QStringLiteral(" – ") + formatDayMonth(absence.endDate.toLocal());
}

AbsenceChip absenceStatusChip(const TherapistAbsence& absence, const DateTime& todayMidnight, bool offersTakeOver) {
  // Tested before the dates, so a request keeps this label even when its period is over.
  // offersTakeOver changes only the colour.
  if (isAbsenceRequest(absence))
    return {QStringLiteral("Beantragt"), offersTakeOver ? QColor(0xC34A36) : QColor(0x008EA8),
            QStringLiteral("Vom Therapeuten beantragt — blockiert die Planung erst, wenn Admin oder Empfang den Antrag "
                           "übernimmt.")};
  // An absence ending exactly at today's midnight is not before it and so is not yet past.
  if (absence.endDate.isBefore(todayMidnight))
    return {QStringLiteral("Vergangen"), QColor(0x318843), QStringLiteral("Die Abwesenheit ist abgeschlossen.")};
  if (absence.startDate.isAfter(todayMidnight))
    return {QStringLiteral("Geplant"), QColor(0x008EA8), QStringLiteral("Die Abwesenheit liegt in der Zukunft.")};
  return {QStringLiteral("Aktiv"), QColor(0xC34A36), QStringLiteral("Der Therapeut ist aktuell abwesend.")};
}

// requestMode matters only for requests; an effective absence gets the plain delete question
// either way. The confirm word also serves as the tooltip of the row's delete button.
AbsenceQuestion absenceDeleteQuestion(const TherapistAbsence& absence, bool requestMode) {
  if (!isAbsenceRequest(absence))
    return {QStringLiteral("Abwesenheit löschen"),
            QStringLiteral("Bist du sicher, dass du diese Abwesenheit löschen möchtest?"), QStringLiteral("Löschen")};
  if (requestMode)
    return {QStringLiteral("Antrag zurückziehen"), QStringLiteral("Soll der Abwesenheits-Antrag zurückgezogen werden?"),
            QStringLiteral("Zurückziehen")};
  return {QStringLiteral("Antrag ablehnen"), QStringLiteral("Soll der Abwesenheits-Antrag abgelehnt werden?"),
          QStringLiteral("Ablehnen")};
}

QString absenceDeletedText(const TherapistAbsence& absence, bool manager) {
  if (!isAbsenceRequest(absence)) return QStringLiteral("Abwesenheit gelöscht.");
  // The flag runs opposite to requestMode above: true means rejected, false means withdrawn.
  return manager ? QStringLiteral("Antrag abgelehnt.") : QStringLiteral("Antrag zurückgezogen.");
}

}  // namespace tolvane::staff
