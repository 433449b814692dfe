/*
 * Holds the rules and German texts for days of appointments: grouping them, finding planned ones
 * that are already over, picking cancelled ones and wording labels and dialogs. The functions keep
 * no state and take the current time or day as an argument, so the same input gives the same
 * answer. Days are local calendar days throughout, obtained through localDateOf() and
 * localMidnight(). The past-planned queries all end in one scan, which sees the different list
 * types through a small accessor.
 */
#include "daylist/DayGroups.h"

#include "calendarevents/CalendarEventStore.h"
#include "calendarevents/CalendarFormats.h"
#include "model/StoredEnums.h"
#include "ui/timegrid/TimeGridLayout.h"

namespace tolvane {

namespace {

QDate localDateOf(const DateTime& t) {
  const DateTime local = t.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

DateTime localMidnight(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }

// Qt numbers Monday 1 to Sunday 7, so a Thursday goes back 3 days and a Sunday 6.
QDate mondayOf(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

// The end must lie strictly before now: an appointment ending at this very moment does not count
// yet.
bool isPastPlanned(const Appointment& a, const DateTime& now) {
  return !a.deleted && !a.blocker && a.end.isBefore(now) &&
         appointmentStatusFromStored(a.status) == AppointmentStatus::planned;
}

}  // namespace

// Compares only with the last group, so the input must be in order of start; otherwise a day could
// appear twice. An appointment running past midnight stays under the day it starts.
QList<AppointmentDayGroup> groupAppointmentsByDay(const QList<Shared<AppointmentWithDetails>>& sorted) {
  QList<AppointmentDayGroup> groups;
  for (const Shared<AppointmentWithDetails>& item : sorted) {
    if (!item) continue;
    const QDate day = localDateOf(item->appointment->start);
    if (groups.isEmpty() || groups.last().date != day)
      groups.append({day, ui::isoWeekNumber(day), {}});
    groups.last().appointments.append(item);
  }
  return groups;
}

// Compares Mondays, not week numbers, because the same number returns each year: week 10 followed
// by week 10 of the next year still opens a new week. An index past the end gives false.
bool opensListWeek(const QList<AppointmentDayGroup>& groups, int index) {
  if (index <= 0) return true;
  if (index >= groups.size()) return false;
  return mondayOf(groups[index].date) != mondayOf(groups[index - 1].date);
}

QString listWeekHeaderText(int isoWeek) { return QStringLiteral("KW %1").arg(isoWeek); }

QString relativeDayLabel(const QDate& day, const QDate& today) {
  // Both dates are taken as UTC midnights, where each day has exactly 24 hours. Local midnights
  // across the change to summer time are 23 hours apart, and the division would turn tomorrow into
  // 0, "Heute".
  const qint64 dayMs = DateTime::utc(day.year(), day.month(), day.day()).millisecondsSinceEpoch();
  const qint64 todayMs = DateTime::utc(today.year(), today.month(), today.day()).millisecondsSinceEpoch();
  const qint64 n = (dayMs - todayMs) / (24LL * 3600 * 1000);
  if (n == 0) return QStringLiteral("Heute");
  if (n == 1) return QStringLiteral("Morgen");
  return QStringLiteral("in %1 Tagen").arg(n);
}

QString listDayHelpText(const DateTime& day, const QString& relativeLabel, int count) {
  return formatWeekdayDate(day) + QStringLiteral(" ist ") + relativeLabel.toLower() + QStringLiteral(": ") +
         appointmentCountText(count) +
         QStringLiteral(" der gewählten Therapeuten. Rechts stehen sie der Uhrzeit nach.");
}

QString emptyAppointmentListText(bool filterActive) {
  return filterActive ? QStringLiteral("Keine passenden Termine gefunden.")
                      : QStringLiteral("Keine anstehenden Termine.");
}

namespace {

template <class List, class ItemOf>
PastPlanned scanPastPlanned(const List& ofDay, const ItemOf& itemOf, const std::optional<QSet<qint64>>& ids,
                            const DateTime& now) {
  PastPlanned out;
  // No id set means every therapist counts; an empty set means none does. Only the latter allows
  // stopping early.
  const bool noneCounted = ids && ids->isEmpty();
  for (const auto& entry : ofDay) {
    const AppointmentWithDetails* item = itemOf(entry);
    if (!item || !isPastPlanned(item->appointment, now)) continue;
    // Set before the therapist check, so it covers the whole day: with past planned appointments
    // of therapists 4 and 7 and ids {7}, any is true and count is 1.
    out.any = true;
    if (noneCounted) break;  // nothing to count: the first one answers
    if (!ids || ids->contains(item->appointment->therapistId)) ++out.count;
  }
  return out;
}

}  // namespace

PastPlanned pastPlannedOf(const QList<Shared<AppointmentWithDetails>>& ofDay, const std::optional<QSet<qint64>>& ids,
                          const DateTime& now) {
  return scanPastPlanned(
      ofDay, [](const Shared<AppointmentWithDetails>& item) { return item.get(); }, ids, now);
}

PastPlanned pastPlannedOf(const QList<CalendarEvent<Shared<AppointmentWithDetails>>>& dayEvents,
                          const std::optional<QSet<qint64>>& ids, const DateTime& now) {
  return scanPastPlanned(
      dayEvents,
      [](const CalendarEvent<Shared<AppointmentWithDetails>>& event) -> const AppointmentWithDetails* {
        // An event without a payload becomes null, which the scan skips.
        return event.payload ? event.payload->get() : nullptr;
      },
      ids, now);
}

int pastPlannedCount(const QList<Shared<AppointmentWithDetails>>& ofDay, const std::optional<QSet<qint64>>& ids,
                     const DateTime& now) {
  return pastPlannedOf(ofDay, ids, now).count;
}

bool hasPastPlanned(const QList<Shared<AppointmentWithDetails>>& ofDay, const DateTime& now) {
  // Counting for no therapist: the first one answers.
  return pastPlannedOf(ofDay, QSet<qint64>{}, now).any;
}

bool isBulkCompletable(const AppointmentWithDetails& item, const DateTime& day, const QSet<qint64>& selectedIds,
                       const QSet<qint64>& invoicedPrescriptionIds, const DateTime& now) {
  const Appointment& a = item.appointment;
  // An empty selection matches no therapist, so nothing is completable then.
  if (!isPastPlanned(a, now) || !selectedIds.contains(a.therapistId)) return false;
  // An appointment without a prescription cannot be blocked by an invoice and passes this step.
  if (a.prescriptionId && invoicedPrescriptionIds.contains(*a.prescriptionId)) return false;
  const QDate d = localDateOf(day);
  // Both comparisons are strict, so the lower bound lies one second before midnight to let a start
  // at exactly 00:00 in. The upper bound is the next calendar day's midnight, not 24 hours later,
  // which also fits days with a clock change.
  const DateTime from = localMidnight(d).addSeconds(-1);
  const DateTime to = localMidnight(d.addDays(1));
  return a.start.isAfter(from) && a.start.isBefore(to);
}

QList<shell::SharedAppointment> cancelledAppointmentsOn(const shell::AppointmentsByDay& byDay, const DateTime& day,
                                                        const std::optional<QSet<qint64>>& ids) {
  // As in the scan above, an empty set selects nobody, while a missing one returns the day's list
  // unfiltered.
  if (ids && ids->isEmpty()) return {};
  // The map is looked up by local midnight, so any time within the day finds the same entry.
  const auto it = byDay.find(localMidnight(localDateOf(day)));
  if (it == byDay.end()) return {};
  if (!ids) return it->second;
  QList<shell::SharedAppointment> out;
  for (const shell::SharedAppointment& item : it->second)
    if (item && ids->contains(item->appointment->therapistId)) out.append(item);
  return out;
}

QString cancelledDialogTitle(const DateTime& day) {
  return QStringLiteral("Abgesagte Termine am ") + localDateOf(day).toString(QStringLiteral("dd.MM.yyyy"));
}

QString cancelledDialogMessage(int count) {
  if (count <= 0) return QStringLiteral("An diesem Tag wurde kein Termin abgesagt.");
  return QStringLiteral("%1 %2 abgesagt. Klick auf eine Zeile öffnet den Termin.")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("Termin") : QStringLiteral("Termine"));
}

CancelledRowTexts cancelledRowTexts(const AppointmentWithDetails& item) {
  CancelledRowTexts texts;
  const DateTime start = item.appointment->start.toLocal();
  // Pads to two digits: 9:05 becomes "09:05".
  texts.time = QStringLiteral("%1:%2").arg(start.hour(), 2, 10, QLatin1Char('0')).arg(start.minute(), 2, 10,
                                                                                     QLatin1Char('0'));
  // Trimming drops the joining space when one of the names is empty; without a patient the field
  // keeps its default.
  if (item.patient)
    texts.patient = (item.patient->firstName + QLatin1Char(' ') + item.patient->lastName).trimmed();
  QString therapist;
  if (item.therapist) therapist = (item.therapist->firstName + QLatin1Char(' ') + item.therapist->lastName).trimmed();
  texts.details = therapist + QStringLiteral(" · ") + label(appointmentStatusFromStored(item.appointment->status));
  const QString reason = item.appointment->statusReason.value_or(QString()).trimmed();
  // A reason of nothing but spaces is empty after trimming and adds no separator.
  if (!reason.isEmpty()) texts.details += QStringLiteral(" · ") + reason;
  return texts;
}

QString dayNoteDialogTitle(const DateTime& day) {
  return QStringLiteral("Tagesnotiz ") + localDateOf(day).toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace tolvane
