/*
 * Works out where a prescription stands from its invoices, its booked units and its place among
 * the patient's other prescriptions, then turns that into label, colour and tooltip. Invoices are
 * asked first, then planning and finished appointments, and the booking rule for the current
 * prescription comes last, so a later stage is reached only when the earlier ones gave no answer.
 * The co-payment pill is decided separately from the row and the patient, and the team's
 * professions lead to the therapy types on offer. Nothing is stored between calls.
 */
#include "appointments/PrescriptionStatus.h"

#include "appointments/AppointmentLength.h"
#include "appointments/AppointmentTileTexts.h"
#include "appointments/BookingFollowUps.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane {

bool isFullyPlanned(const PrescriptionWithDetails& prescription) {
  // A missing count reads as 0 and so is never fully planned. With 6 prescribed, 5 booked units
  // give false, 6 or 7 give true.
  const qint64 prescribed = prescription.prescription->numberOfAppointments.value_or(0);
  return prescribed >= 1 && bookedUnitsOf(prescription) >= prescribed;
}

bool areAllAppointmentsDone(const PrescriptionWithDetails& prescription, const DateTime& now) {
  const QList<Appointment> active = countedAppointmentsOf(prescription);
  // std::all_of is true for an empty range, so without this line a prescription with no
  // appointments would count as done.
  if (active.isEmpty()) return false;
  // An appointment ending exactly at now is not done yet.
  return std::all_of(active.cbegin(), active.cend(), [&](const Appointment& a) { return a.end.isBefore(now); });
}

std::optional<PrescriptionStatus> derivePrescriptionStatus(const QList<PrescriptionWithDetails>& prescriptions,
                                                           const QList<Invoice>& invoices,
                                                           const PrescriptionWithDetails& prescription,
                                                           const DateTime& now) {
  const Prescription& row = prescription.prescription;
  const DateTime limit = prescriptionActivityLimit(now);
  // Without an id no invoice can be tied to the row, so the decision starts at the planning stage.
  if (row.id) {
    bool paid = false;
    bool recentIssued = false;
    bool oldIssued = false;
    // The loop gathers flags instead of returning at the first hit, so the order of the invoices
    // does not matter: an issued one followed by a paid one still gives settled.
    for (const Invoice& invoice : invoices) {
      if (invoice.prescriptionId != row.id || !invoice.isIssuedOrPaid()) continue;
      const QString status = invoice.status.trimmed().toLower();
      if (status == QLatin1String("paid")) {
        paid = true;
      } else if (status == QLatin1String("issued")) {
        (invoice.createdAt.isBefore(limit) ? oldIssued : recentIssued) = true;
      }
    }
    if (paid) return PrescriptionStatus::settled;
    // An issued invoice older than the limit next to a newer one gives awaitingPayment; closed
    // needs all issued ones to be old.
    if (recentIssued) return PrescriptionStatus::awaitingPayment;
    if (oldIssued) return PrescriptionStatus::closed;
  }

  const bool fullyPlanned = isFullyPlanned(prescription);
  const bool allDone = areAllAppointmentsDone(prescription, now);
  const bool closed = isPrescriptionClosed(prescription, now);
  // The manual flag replaces both planning tests but not the closed test, so a closed prescription
  // never becomes billable here.
  if (!closed && ((fullyPlanned && allDone) || row.manuallyBillable)) return PrescriptionStatus::billable;
  // A closed prescription with an appointment still to end is not caught here and falls through to
  // the checks below.
  if (closed && (countedAppointmentsOf(prescription).isEmpty() || allDone)) return PrescriptionStatus::closed;
  // This comes after the billing checks, so the placeholder can still be billable or closed, but
  // never current, openAppointments or future.
  if (isOrphanPrescription(row)) return std::nullopt;
  if (row.id) {
    // The whole list is passed because being current depends on the other prescriptions; the row
    // is then found by its id.
    for (const PrescriptionWithDetails& current : openPrescriptionsPerTherapyType(invoices, prescriptions, now)) {
      if (current.prescription->id == row.id) return PrescriptionStatus::current;
    }
  }
  return fullyPlanned ? PrescriptionStatus::openAppointments : PrescriptionStatus::future;
}

QString prescriptionStatusLabel(std::optional<PrescriptionStatus> status) {
  if (!status) return {};
  switch (*status) {
    case PrescriptionStatus::current: return QStringLiteral("Aktiv");
    case PrescriptionStatus::openAppointments: return QStringLiteral("Offene Termine");
    case PrescriptionStatus::future: return QStringLiteral("Zukünftig");
    case PrescriptionStatus::billable: return QStringLiteral("Abrechenbar");
    case PrescriptionStatus::awaitingPayment: return QStringLiteral("Warten auf Geldeingang");
    case PrescriptionStatus::settled: return QStringLiteral("Abgerechnet");
    case PrescriptionStatus::closed: return QStringLiteral("Abgeschlossen");
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new status has no text.
  return {};
}

QColor statusGreen() { return kStateGreen; }
QColor statusRed() { return kStateRed; }
QColor statusNeutral() { return kStateBlue; }

StatusChipLook prescriptionStatusBadgeLook(PrescriptionStatus status, bool appointmentsToPlan) {
  StatusChipLook look;
  look.label = prescriptionStatusLabel(status);
  look.color = (status == PrescriptionStatus::billable || status == PrescriptionStatus::awaitingPayment)
                   ? statusNeutral()
                   : statusGreen();
  switch (status) {
    case PrescriptionStatus::current:
      look.tooltip = appointmentsToPlan
                         ? QStringLiteral("Das aktuelle Rezept des Patienten für diesen Rezepttyp — neue Termine "
                                          "werden diesem Rezept zugeordnet.")
                         : QStringLiteral("Das aktuelle Rezept des Patienten für diesen Rezepttyp.");
      break;
    case PrescriptionStatus::openAppointments:
      look.tooltip = QStringLiteral("Alle Termine sind verplant, einige liegen aber noch in der Zukunft — das "
                                    "Rezept ist deshalb nicht mehr aktiv.");
      break;
    case PrescriptionStatus::future:
      look.tooltip = QStringLiteral("Noch nicht aktiv — zuerst wird ein älteres Rezept desselben Typs fertig "
                                    "verplant. Danach rückt dieses Rezept nach. Im Rezept lässt es sich "
                                    "zusätzlich aktivieren.");
      break;
    case PrescriptionStatus::billable:
      look.tooltip = QStringLiteral("Alle Termine sind abgeschlossen — das Rezept kann abgerechnet werden.");
      break;
    case PrescriptionStatus::awaitingPayment:
      look.tooltip = QStringLiteral("Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet.");
      break;
    case PrescriptionStatus::settled:
      look.tooltip = QStringLiteral("Die Rechnung zu diesem Rezept wurde bezahlt.");
      break;
    case PrescriptionStatus::closed:
      look.tooltip = QStringLiteral("Abgeschlossen — für dieses Rezept wird nichts mehr abgerechnet und auf "
                                    "keinen Zahlungseingang mehr gewartet.");
      break;
  }
  return look;
}

std::optional<CoPaymentPillState> coPaymentPillStateOf(std::optional<bool> gkvEnabled, const Patient& patient,
                                                       const Prescription* prescription, bool hasAppointments) {
  // The null test must stay first, since the rest of the line dereferences the pointer.
  if (!prescription || !gkvEnabled.value_or(true) || prescription->deleted) return std::nullopt;
  if (isOrphanPrescription(*prescription)) return std::nullopt;
  if (!isStatutoryFormType(prescriptionFormTypeFromText(prescription->formType))) return std::nullopt;
  // Checked before the abort and the appointments, so a co-payment already collected stays paid
  // after the treatment is aborted.
  if (prescription->coPaymentCollectedAt) return CoPaymentPillState::paid;
  if (!prescription->treatmentAbortedAt && hasAppointments &&
      isCoPaymentDueOn(gkvEnabled, &patient, prescription)) {
    return CoPaymentPillState::open;
  }
  return std::nullopt;
}

StatusChipLook coPaymentPillStyle(CoPaymentPillState state) {
  if (state == CoPaymentPillState::paid) {
    return {QStringLiteral("Zuzahlung bezahlt"), statusGreen(),
            QStringLiteral("Rezeptgebühr und Zuzahlung sind kassiert."), StatusChipIcon::check};
  }
  return {QStringLiteral("Zuzahlung offen"), statusRed(),
          QStringLiteral("Rezeptgebühr und Zuzahlung sind noch nicht kassiert."), StatusChipIcon::warning};
}

TeamProfessions TeamProfessions::fromTherapists(const QList<Therapist>& therapists) {
  TeamProfessions professions;
  for (const Therapist& therapist : therapists) {
    if (!therapist.active || therapist.deleted) continue;
    // Flags are only ever switched on, so one therapist with two roles sets both and repeated
    // roles change nothing.
    for (const TherapistRole role : therapistRolesOf(therapist)) {
      switch (role) {
        case TherapistRole::physiotherapist: professions.physiotherapist = true; break;
        case TherapistRole::sportTherapist: professions.sportTherapist = true; break;
        case TherapistRole::heilpraktiker: professions.heilpraktiker = true; break;
      }
    }
  }
  return professions;
}

QList<AppointmentType> offeredTherapyTypes(const TeamProfessions& professions) {
  QList<AppointmentType> types;
  if (professions.physiotherapist) types.append(AppointmentType::physiotherapie);
  if (professions.sportTherapist) types.append(AppointmentType::sporttherapie);
  // A team with only a heilpraktiker reaches this line with an empty list, so the result holds at
  // least one type.
  if (types.isEmpty()) types.append(AppointmentType::physiotherapie);
  return types;
}

}  // namespace tolvane
