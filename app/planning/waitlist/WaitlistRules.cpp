/*
 * Works out what the waitlist screen shows and asks, from the values passed in and without keeping
 * state. Order and status share one expiry test with the same day, so the rows labelled "Kein
 * Termin" are the ones sorted to the end. Patients and therapists may be unknown: the texts then
 * fall back to a general word or leave the part out.
 */
#include "planning/waitlist/WaitlistRules.h"

#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "ui/fields/TherapistChip.h"

#include <QStringList>

#include <algorithm>

namespace tolvane {

QList<WaitlistEntry> orderedWaitlistEntries(const QList<WaitlistEntry>& entries, const DateTime& today) {
  QList<WaitlistEntry> live;
  for (const WaitlistEntry& e : entries) {
    if (!e.deleted) live << e;
  }
  // Expiry outweighs urgency, and urgency outweighs age. A normal entry of 1 March, a "high" one
  // of 5 March and an expired "high" one of 1 February come out as 5 March, 1 March, 1 February.
  // The stable sort keeps the incoming order of equal entries.
  std::stable_sort(live.begin(), live.end(), [&today](const WaitlistEntry& a, const WaitlistEntry& b) {
    const bool aExpired = isWaitlistEntryExpired(a, today);
    const bool bExpired = isWaitlistEntryExpired(b, today);
    if (aExpired != bExpired) return !aExpired;
    const bool aHigh = a.urgency == QLatin1String("high");
    const bool bHigh = b.urgency == QLatin1String("high");
    if (aHigh != bHigh) return aHigh;
    return a.createdAt.isBefore(b.createdAt);
  });
  return live;
}

WaitlistEntryStatus waitlistEntryStatus(const WaitlistEntry& entry, const QSet<qint64>& matched,
                                        const DateTime& today) {
  // Expiry is tested first, so an expired entry never shows as free even when its id is in the
  // matched set.
  if (isWaitlistEntryExpired(entry, today)) return WaitlistEntryStatus::expired;
  if (entry.id && matched.contains(*entry.id)) return WaitlistEntryStatus::free;
  return WaitlistEntryStatus::waiting;
}

QString waitlistStatusLabel(WaitlistEntryStatus status) {
  switch (status) {
    case WaitlistEntryStatus::expired: return QStringLiteral("Kein Termin");
    case WaitlistEntryStatus::free: return QStringLiteral("Termin frei");
    case WaitlistEntryStatus::waiting: return QStringLiteral("Wartet");
  }
  return {};
}

QString waitlistStatusTooltip(WaitlistEntryStatus status) {
  switch (status) {
    case WaitlistEntryStatus::expired:
      return QStringLiteral("Der Gültigkeitszeitraum ist abgelaufen — Eintrag verlängern oder löschen.");
    case WaitlistEntryStatus::free: return QStringLiteral("Es gibt aktuell eine freie Lücke, die zur Verfügbarkeit passt.");
    case WaitlistEntryStatus::waiting: return QStringLiteral("Noch keine passende freie Lücke gefunden.");
  }
  return {};
}

QString waitlistPatientText(const WaitlistEntry& entry, const Patient* patient, bool lastNameFirst) {
  QString text = patient ? personNameInOrder(patient->firstName, patient->lastName, lastNameFirst)
                         : QStringLiteral("Patient");
  // The double spaces matter to the page, which turns them into non-breaking ones for rich text.
  if (entry.urgency == QLatin1String("high")) text += QStringLiteral("  •  Dringend");
  return text;
}

QString waitlistAvailabilityText(const WaitlistEntry& entry, const QList<Therapist>& therapists) {
  QStringList parts;
  if (!entry.availabilityText.trimmed().isEmpty()) parts << entry.availabilityText.trimmed();
  if (entry.preferredTherapistId) {
    for (const Therapist& t : therapists) {
      // An id that is not in the list adds nothing, so the text may be empty; the separator
      // appears only when both parts exist.
      if (t.id == entry.preferredTherapistId) {
        parts << QStringLiteral("bei ") + ui::therapistFullName(t);
        break;
      }
    }
  }
  return parts.join(QStringLiteral("  ·  "));
}

QString waitlistBookingQuestion(const Patient* patient, const WaitlistSlot& slot, const Therapist* therapist) {
  const DateTime start = slot.start.toLocal();
  // Full hours stand alone and minutes get two digits: 9:00 gives "9", 9:05 gives "9:05".
  const QString time = start.minute() != 0
                           ? QStringLiteral("%1:%2").arg(start.hour()).arg(start.minute(), 2, 10, QLatin1Char('0'))
                           : QString::number(start.hour());
  QString text = (patient ? patientFullName(*patient) : QStringLiteral("Der Patient")) +
                 QStringLiteral(" bekommt einen Termin am ") + formatDate(start) + QStringLiteral(" um ") + time +
                 QStringLiteral(" Uhr");
  if (therapist) text += QStringLiteral(" bei ") + ui::therapistFullName(*therapist);
  return text + QLatin1Char('.');
}

int finderWeeksForEntry(const WaitlistEntry& entry, const DateTime& today) {
  const DateTime day = today.dateOnly();
  const DateTime sunday = day.addDays(7 - day.weekday());
  // Today counts as the first day, hence the minus one. On a Wednesday (weekday 3) Sunday is 4
  // days ahead: 5 days of validity end on it and give 1, 6 days reach Monday and give 2.
  const DateTime probe = day.addDays(static_cast<int>(entry.durationDays) - 1);
  return probe.isAfter(sunday) ? 2 : 1;
}

}  // namespace tolvane
