/*
 * Builds the German sentences that describe an appointment tile and joins them with spaces.
 * appointmentTileDescription splits on the blocker flag: a blocked time gets a single sentence,
 * while a patient appointment gets an opening sentence and its status, followed by optional ones
 * for prescription position, home visit, note and open hints. Both kinds end with what the user
 * can do, taken from TileFacts, if there is anything. The current moment is passed in as `now`, so
 * the functions here do not read a clock themselves.
 */
#include "calendar/TileDescription.h"

#include "appointments/AppointmentTileTexts.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "appointments/AppointmentIndicators.h"
#include "calendarevents/CalendarFormats.h"
#include "model/DomainRules.h"

namespace tolvane {

namespace {

// Only the minutes are padded: hour 9 and minute 5 give "9:05".
QString hourMinute(const DateTime& time) {
  return QString::number(time.hour()) + QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// Joins one fragment per ability in a fixed order. With only canOpen and canDrag set the result is
// "Klick öffnet den Termin; Ziehen verschiebt ihn."; with nothing on offer it is empty and the
// caller leaves the sentence out.
QString usageSentence(const TileFacts& facts) {
  QStringList parts;
  if (facts.canOpen) parts.append(QStringLiteral("Klick öffnet den Termin"));
  if (facts.canQuickView) parts.append(QStringLiteral("Umschalt + Klick die Schnellansicht"));
  if (facts.canDrag) parts.append(QStringLiteral("Ziehen verschiebt ihn"));
  if (facts.resizableAtBottom) parts.append(QStringLiteral("die Unterkante ändert die Dauer"));
  if (!facts.menuLabels.isEmpty()) {
    parts.append(QStringLiteral("Rechtsklick: ") + facts.menuLabels.join(QStringLiteral(", ")));
  }
  return parts.isEmpty() ? QString() : parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString therapistName(const AppointmentWithDetails& item) {
  return item.therapist ? fullName(*item.therapist) : QString();
}

}  // namespace

QString formatClockTime(const DateTime& time) { return hourMinute(time) + QStringLiteral(" Uhr"); }

QString formatTimeRange(const DateTime& start, const DateTime& end) {
  return hourMinute(start) + QStringLiteral(" bis ") + formatClockTime(end);
}

// The order of the checks decides the answer. A request is described as one even when its time has
// passed, and the two checks against `now` come before the stored status, so "Status: geplant." is
// reached only when the appointment is neither running nor past without a status.
QString appointmentStatusSentence(const Appointment& appointment, const DateTime& now) {
  const AppointmentStatus status = appointmentStatusFromName(appointment);
  if (status == AppointmentStatus::requested) {
    return QStringLiteral(
        "Online-Anfrage des Patienten: belegt die Zeit, ist aber erst verbindlich, wenn die Praxis sie bestätigt.");
  }
  if (isPastWithoutStatus(appointment, now)) {
    return QStringLiteral("Der Termin liegt zurück und hat noch keinen Status — stattgefunden oder nicht?");
  }
  if (isRunning(appointment, now)) {
    return QStringLiteral("Findet gerade statt.");
  }
  switch (status) {
    case AppointmentStatus::planned: return QStringLiteral("Status: geplant.");
    case AppointmentStatus::completed: return QStringLiteral("Status: stattgefunden.");
    case AppointmentStatus::canceledByOffice: return QStringLiteral("Von der Praxis abgesagt.");
    case AppointmentStatus::canceledByPatient: return QStringLiteral("Vom Patienten abgesagt.");
    case AppointmentStatus::canceledLate:
      return QStringLiteral("Zu spät abgesagt — ein Ausfallhonorar kann fällig werden.");
    case AppointmentStatus::didNotShowUp:
      return QStringLiteral("Patient nicht erschienen — ein Ausfallhonorar kann fällig werden.");
    // Answered at the top of the function already; the case only keeps the switch complete.
    case AppointmentStatus::requested: break;
  }
  return QString();
}

QString appointmentTileDescription(const AppointmentWithDetails& item, const TileFacts& facts, const DateTime& now) {
  const Appointment& a = item.appointment;
  // A missing note and one made of blanks both become empty here, so the two branches below need a
  // single test to leave the note out.
  const QString note = a.note.value_or(QString()).trimmed();
  const QString when = formatWeekdayDate(a.start) + QStringLiteral(", ") + formatTimeRange(a.start, a.end);
  QStringList sentences;
  // For a blocked time the note serves as its label and goes in quotation marks inside the
  // sentence; status, treatments and hints are not mentioned.
  if (a.blocker) {
    QString sentence = QStringLiteral("Freier Termin");
    if (!note.isEmpty()) sentence += QStringLiteral(" „") + note + QStringLiteral("“");
    sentence += QStringLiteral(" bei ") + therapistName(item) + QStringLiteral(", ") + when +
                QStringLiteral(": Die Zeit ist ohne Patient geblockt (z. B. für Orga oder Pause) und nie abrechenbar.");
    sentences.append(sentence);
  } else {
    QStringList treatments;
    for (const Treatment& treatment : item.treatments) {
      const QString name = treatment.name.trimmed();
      // Blank names are dropped so that the joined list has no empty places; if none remain, the
      // colon before the list is left out too.
      if (!name.isEmpty()) treatments.append(name);
    }
    const QString patient = item.patient ? patientFullName(*item.patient) : QString();
    QString first = QStringLiteral("Termin von ") + patient + QStringLiteral(" bei ") + therapistName(item) +
                    QStringLiteral(", ") + when;
    if (!treatments.isEmpty()) first += QStringLiteral(": ") + treatments.join(QStringLiteral(", "));
    sentences.append(first + QLatin1Char('.'));
    sentences.append(appointmentStatusSentence(a, now));
    if (item.unitPosition) sentences.append(prescriptionPositionTooltip(*item.unitPosition) + QLatin1Char('.'));
    if (a.homeVisit) sentences.append(QStringLiteral("Findet als Hausbesuch beim Patienten statt."));
    if (!note.isEmpty()) sentences.append(QStringLiteral("Notiz: ") + note);
    QStringList open;
    for (const AppointmentIndicator& indicator : visibleAppointmentIndicators(item, now)) {
      // The note's text has its own sentence above, so its indicator is not repeated among the
      // open hints.
      if (indicator.kind != AppointmentIndicatorKind::note) open.append(indicatorLabels(indicator).shortLabel);
    }
    if (!open.isEmpty()) {
      sentences.append(QStringLiteral("Offen: ") + open.join(QStringLiteral(", ")) +
                       QStringLiteral(" — die Zahl oben rechts zählt diese Hinweise."));
    }
  }
  const QString usage = usageSentence(facts);
  if (!usage.isEmpty()) sentences.append(usage);
  return sentences.join(QLatin1Char(' '));
}

}  // namespace tolvane
