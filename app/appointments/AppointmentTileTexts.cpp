/*
 * Turns an appointment and a point in time, or a position within a prescription, into German
 * wording and a colour. Two predicates on planned appointments come first: label, tooltip and
 * colour ask them before they look at the status itself, so the three agree when given the same
 * `now`. The position texts build on each other, the help text quoting the short form and then the
 * tooltip. Nothing is kept between calls.
 */
#include "appointments/AppointmentTileTexts.h"

#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"

namespace tolvane {

// Shares its boundary with isRunning: an appointment from 10:00 to 10:30 runs from 10:00 on, is
// past after 10:30, and at exactly 10:30 is neither, so it shows as plainly planned.
bool isPastWithoutStatus(const Appointment& a, const DateTime& now) {
  return appointmentStatusFromName(a) == AppointmentStatus::planned && a.end.isBefore(now);
}

bool isRunning(const Appointment& a, const DateTime& now) {
  return appointmentStatusFromName(a) == AppointmentStatus::planned && !a.start.isAfter(now) && a.end.isAfter(now);
}

QString appointmentStateLabel(const Appointment& a, const DateTime& now) {
  // Both checks must come before the status label, because both states are still stored as planned
  // and would otherwise read as such.
  if (isPastWithoutStatus(a, now)) return QStringLiteral("Status fehlt");
  if (isRunning(a, now)) return QStringLiteral("Findet gerade statt");
  return label(appointmentStatusFromName(a));
}

QString AppointmentHintBadge::tooltipText(const Appointment& a, const DateTime& now) {
  if (isPastWithoutStatus(a, now)) {
    return QStringLiteral("Der Termin liegt in der Vergangenheit, hat aber noch keinen Status — bitte als "
                          "„Stattgefunden“ oder „Abgesagt“ markieren.");
  }
  if (isRunning(a, now)) return QStringLiteral("Der Termin läuft gerade.");
  // Planned arrives here only when the appointment has not begun or ends exactly at `now`; the
  // checks above took the rest.
  switch (appointmentStatusFromName(a)) {
    case AppointmentStatus::planned: return QStringLiteral("Der Termin ist geplant.");
    case AppointmentStatus::completed: return QStringLiteral("Der Termin hat stattgefunden.");
    case AppointmentStatus::canceledByOffice: return QStringLiteral("Der Termin wurde durch die Praxis abgesagt.");
    case AppointmentStatus::canceledByPatient: return QStringLiteral("Der Termin wurde durch den Patienten abgesagt.");
    case AppointmentStatus::canceledLate: return QStringLiteral("Der Termin wurde zu spät abgesagt.");
    case AppointmentStatus::didNotShowUp: return QStringLiteral("Der Patient ist nicht zum Termin erschienen.");
    case AppointmentStatus::requested: return QStringLiteral("Online-Terminanfrage – bitte bestätigen oder ablehnen.");
  }
  return QString();
}

QColor AppointmentHintBadge::color(const Appointment& a, const DateTime& now) {
  // Has to precede the switch, which would paint these planned appointments green.
  if (isPastWithoutStatus(a, now) || isRunning(a, now)) return kStateRed;
  switch (appointmentStatusFromName(a)) {
    case AppointmentStatus::planned:
    case AppointmentStatus::completed: return kStateGreen;
    case AppointmentStatus::canceledByOffice:
    case AppointmentStatus::canceledByPatient:
    case AppointmentStatus::canceledLate:
    case AppointmentStatus::didNotShowUp: return kStateBlue;
    case AppointmentStatus::requested: return kStateRed;
  }
  return kStateRed;
}

QString prescriptionPositionText(const UnitPosition& p) {
  const QString count = QLatin1Char('/') + QString::number(p.total);
  if (p.firstUnit == p.lastUnit) return QString::number(p.firstUnit) + count;
  // 0x2013 is the en dash: units 3 to 4 of 10 give "3–4/10".
  return QString::number(p.firstUnit) + QChar(0x2013) + QString::number(p.lastUnit) + count;
}

QString prescriptionPositionTooltip(const UnitPosition& p) {
  QString text = p.firstUnit == p.lastUnit
                     ? QString::number(p.firstUnit) + QLatin1Char('.')
                     : QString::number(p.firstUnit) + QStringLiteral(".–") + QString::number(p.lastUnit) + QLatin1Char('.');
  text += QStringLiteral(" von ") + QString::number(p.total) + QStringLiteral(" Terminen des Rezepts");
  if (p.prescriptionDate) text += QStringLiteral(" vom ") + formatDate(*p.prescriptionDate);
  // Ends without a full stop, since prescriptionPositionHelpText appends its own.
  return text;
}

QString prescriptionPositionHelpText(const UnitPosition& p) {
  return QStringLiteral("„") + prescriptionPositionText(p) + QStringLiteral("“: ") + prescriptionPositionTooltip(p) +
         QStringLiteral(". Die erste Zahl ist die Stelle dieses Termins, die zweite die verordnete Anzahl. Haben "
                        "alle Termine stattgefunden, wird das Rezept abrechenbar.");
}

QString statusCircleHelpText(const QString& label,
                             const std::function<std::optional<QString>(const QString&)>& explanationFor) {
  // Calling an empty std::function throws, so the default argument is tested first.
  if (explanationFor) {
    // An explanation replaces the label and brings its own punctuation; without one, the label is
    // used and gets a full stop.
    if (const std::optional<QString> explanation = explanationFor(label)) return QStringLiteral("Status-Kreis: ") + *explanation;
  }
  return QStringLiteral("Status-Kreis: ") + label + QLatin1Char('.');
}

}  // namespace tolvane
