/*
 * Turns an appointment and the facts around it into the look of its status control. One chain of
 * cases sets glyph and label, a second, separate one sets the background, and the busy flag is
 * added last; whatever no case touches keeps the struct's default.
 */
#include "appointments/StatusCircleLook.h"

#include "appointments/AppointmentTileTexts.h"
#include "model/StoredEnums.h"

namespace tolvane {

StatusCircleLook statusCircleLook(const AppointmentWithDetails& item, const StatusCircleFacts& facts) {
  const Appointment& a = item.appointment;
  const bool patientDeleted = item.patient && item.patient->deleted;
  const bool outcome = a.status == QStringLiteral("didNotShowUp") || a.status == QStringLiteral("canceledLate");
  StatusCircleLook look;
  if (patientDeleted) {
    look.icon = 59694;
    look.iconColor = StatusCircleIconColor::white;
    look.label = QStringLiteral("Patient gelöscht");
  } else if (a.prescriptionId && facts.billedPrescriptionIds.contains(*a.prescriptionId)) {
    look.icon = 61294;
    look.label = QStringLiteral("Abgerechnet — das Rezept dieses Termins ist abgerechnet");
  } else if (a.status == QStringLiteral("completed")) {
    look.icon = 58984;
    look.label = facts.clickable ? QStringLiteral("Stattgefunden · Klicken für nicht stattgefunden")
                                 : QStringLiteral("Stattgefunden");
  } else if (outcome) {
    look.icon = 62822;
    look.iconColor = StatusCircleIconColor::white;
    look.label = label(appointmentStatusFromStored(a.status)) +
                 (facts.clickable ? QStringLiteral(" · Klicken für geplant") : QString());
  } else {
    // No glyph is set here, so `icon` stays empty for appointments without an outcome.
    look.label = (isPastWithoutStatus(a, facts.now) ? QStringLiteral("Status fehlt") : QStringLiteral("Geplant")) +
                 (facts.clickable ? QStringLiteral(" · Klicken für stattgefunden") : QString());
  }
  // Goes by the status and the deleted patient, not by the label chosen above: a billed
  // appointment that is still "planned" shows the billed glyph on the translucent background.
  if (patientDeleted || outcome) {
    look.background = StatusCircleBackground::error;
  } else if (a.status == QStringLiteral("planned")) {
    look.background = StatusCircleBackground::whiteTranslucent;
  }
  look.busy = a.id && facts.busyIds.contains(*a.id);
  return look;
}

}  // namespace tolvane
