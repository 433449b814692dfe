/*
 * Answers the questions that come up while an appointment is viewed from the calendar, working
 * only on the values passed in. The results are new values: routes, texts, lists and items are
 * copied out, so callers may keep them after the inputs change. Matching between appointments,
 * therapists and days goes by id, and where several entries could match, the first in list order
 * is taken.
 */
#include "appointmentviews/AppointmentOpening.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"

#include <QKeyEvent>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace tolvane {

namespace {

QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

bool startsBefore(const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); }

}  // namespace

QuickViewKeyAction quickViewKeyAction(const QEvent& event, bool calendarActive, bool modifierHeld,
                                      bool textFieldFocused) {
  if (event.type() != QEvent::KeyPress || !calendarActive) return QuickViewKeyAction::none;
  // The cast is valid only because the check above has already let nothing but key presses
  // through.
  switch (static_cast<const QKeyEvent&>(event).key()) {
    case Qt::Key_Escape: return QuickViewKeyAction::close;
    case Qt::Key_Return:
    case Qt::Key_Enter: return textFieldFocused ? QuickViewKeyAction::none : QuickViewKeyAction::openDetail;
    case Qt::Key_Up: return QuickViewKeyAction::stepUp;
    case Qt::Key_Down: return QuickViewKeyAction::stepDown;
    case Qt::Key_Left: return QuickViewKeyAction::stepLeft;
    case Qt::Key_Right: return QuickViewKeyAction::stepRight;
    // S is also a letter to type and part of shortcuts such as Ctrl+S, so it counts only when
    // pressed alone and outside a text field.
    case Qt::Key_S:
      return textFieldFocused || modifierHeld ? QuickViewKeyAction::none : QuickViewKeyAction::markCompleted;
    default: return QuickViewKeyAction::none;
  }
}

std::optional<QString> describeFinding(const Prescription* prescription) {
  if (!prescription) return std::nullopt;
  const QString diagnosis = trimmedOrEmpty(prescription->diagnosis);
  const QString code = trimmedOrEmpty(prescription->icd10Code);
  // Both texts are trimmed before this test, so a diagnosis of blanks counts as missing. With
  // diagnosis "Lumbago" and code "M54.5" the result is "Lumbago (ICD-10 M54.5)"; with the code
  // alone it is "ICD-10 M54.5".
  if (diagnosis.isEmpty() && code.isEmpty()) return std::nullopt;
  if (code.isEmpty()) return diagnosis;
  if (diagnosis.isEmpty()) return QStringLiteral("ICD-10 ") + code;
  return diagnosis + QStringLiteral(" (ICD-10 ") + code + QLatin1Char(')');
}

shell::ReportRoute reportRouteFor(const Appointment& appointment, const PrescriptionWithDetails* prescription) {
  // The route is keyed by the appointment's id, so an unsaved appointment is refused before
  // anything is read from it.
  if (!appointment.id) throw std::invalid_argument("Termin ohne id hat keinen Bericht.");
  shell::ReportRouteArgs args;
  args.appointmentId = *appointment.id;
  args.initialReport = appointment.report.value_or(QString());
  if (prescription) {
    // Points into the prescription's own list, which outlives the loop; the report text is copied
    // into the arguments below.
    const Appointment* previous = nullptr;
    for (const Appointment& other : prescription->appointments) {
      // The strict comparison also leaves out another appointment that starts at the very same
      // time.
      if (other.id == appointment.id || other.deleted || !other.start.isBefore(appointment.start)) continue;
      if (trimmedOrEmpty(other.report).isEmpty()) continue;
      // Keeps the latest start seen so far, so the list need not be sorted. For an appointment on
      // the 10th with reports on the 1st and 3rd and a blank one on the 5th, the 3rd wins. On
      // equal starts the earlier list entry stays.
      if (!previous || previous->start.isBefore(other.start)) previous = &other;
    }
    if (previous) args.previousReport = previous->report;
    args.prescriptionDate = prescription->prescription->date;
  }
  args.appointmentDate = appointment.start;
  args.finding = describeFinding(prescription ? prescription->prescription.get() : nullptr);
  args.appointmentStatus = appointmentStatusFromName(appointment);
  return shell::ReportRoute(std::move(args));
}

std::optional<QString> reportEditRefusal(bool prescriptionBilled) {
  if (!prescriptionBilled) return std::nullopt;
  return QStringLiteral("Das Rezept wurde bereits abgerechnet – der Bericht kann nicht mehr bearbeitet werden.");
}

QString prescriptionSummaryLine(const AppointmentWithDetails&, const PrescriptionWithDetails& prescription) {
  QStringList parts;
  const Prescription& rx = prescription.prescription;
  if (rx.date) parts.append(QStringLiteral("Rezept vom ") + formatDate(rx.date->toLocal()));
  parts.append(label(appointmentTypeFromStored(rx.therapyType)));
  // A missing count is treated like 0 and drops the last part, so the line never reads "2 von 0
  // Terminen".
  const qint64 prescribed = rx.numberOfAppointments.value_or(0);
  if (prescribed > 0)
    parts.append(QString::number(bookedUnitsOf(prescription)) + QStringLiteral(" von ") + QString::number(prescribed) +
                 QStringLiteral(" Terminen"));
  return parts.join(QStringLiteral(" · "));
}

QList<Appointment> prescriptionListRows(const PrescriptionWithDetails& prescription) {
  QList<Appointment> rows;
  for (const Appointment& a : prescription.appointments)
    if (!a.deleted) rows.append(a);
  // Stable, so appointments with the same start keep their stored order and rows do not swap
  // places between refreshes.
  std::stable_sort(rows.begin(), rows.end(), startsBefore);
  return rows;
}

std::optional<Therapist> prescriptionRowTherapist(const Appointment& row, const AppointmentWithDetails& viewed,
                                                  const QList<Therapist>& therapists) {
  for (const Therapist& t : therapists)
    if (t.id == row.therapistId) return t;
  // The ids must match here, so a row never carries the name of a therapist who does not hold it.
  // prescriptionRowItem is looser and keeps the viewed therapist when no entry matches.
  if (viewed.therapist && viewed.therapist->id == row.therapistId) return *viewed.therapist;
  return std::nullopt;
}

AppointmentWithDetails prescriptionRowItem(const Appointment& row, const AppointmentWithDetails& viewed,
                                           const QList<Therapist>& therapists) {
  AppointmentWithDetails item;
  item.appointment = row;
  // Starts with the viewed item's therapist as the fallback; the loop replaces it with a separate
  // copy when the list knows the row's id, so the item does not depend on the list's lifetime.
  item.therapist = viewed.therapist;
  for (const Therapist& t : therapists)
    if (t.id == row.therapistId) {
      item.therapist = std::make_shared<const Therapist>(t);
      break;
    }
  item.patient = viewed.patient;
  item.treatments = viewed.treatments;
  item.anamnesisDue = viewed.anamnesisDue;
  item.consentMissing = viewed.consentMissing;
  item.prescriptionIncomplete = viewed.prescriptionIncomplete;
  // The prescription's values but not its labels, which only the first
  // appointment of the prescription shows.
  item.prescription = viewed.prescription;
  item.coPaymentDue = viewed.coPaymentDue;
  return item;
}

std::optional<QString> doubleAppointmentTooltip(const Appointment& appointment) {
  // A missing value counts as one unit and gives no badge. 2 units read as 2 in the text, 6 units
  // read as 4.
  const qint64 units = appointment.units.value_or(1);
  if (units <= 1) return std::nullopt;
  return QStringLiteral("Dieser Termin verbraucht ") + QString::number(std::min<qint64>(units, 4)) +
         QStringLiteral(" Behandlungseinheiten des Rezepts.");
}

QList<Therapist> therapistsForNames(const QList<Therapist>& all, const QList<Therapist>& scheduled) {
  QList<Therapist> merged;
  for (const Therapist& t : all) {
    // For all = A, B and scheduled = B', C this loop yields A, B' and the next one appends C.
    // Names therefore keep their order when a schedule brings a newer copy.
    const auto fresh = std::find_if(scheduled.cbegin(), scheduled.cend(), [&](const Therapist& s) { return s.id == t.id; });
    merged.append(fresh != scheduled.cend() ? *fresh : t);
  }
  for (const Therapist& s : scheduled)
    if (std::none_of(all.cbegin(), all.cend(), [&](const Therapist& t) { return t.id == s.id; })) merged.append(s);
  return merged;
}

AppointmentWithDetails currentAppointmentOfDay(const AppointmentWithDetails& item,
                                               const QList<std::shared_ptr<const AppointmentWithDetails>>& day) {
  // Without this return, an item without id would match the first appointment of the day that has
  // none either, since two empty optionals compare equal.
  if (!item.appointment->id) return item;
  for (const auto& other : day)
    if (other && other->appointment->id == item.appointment->id) return *other;
  return item;
}

}  // namespace tolvane
