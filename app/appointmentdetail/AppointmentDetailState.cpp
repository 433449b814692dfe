/*
 * Decides which row counts as the current appointment, whether its prescription is invoiced, and
 * how the record is written as text. The live row wins over the opened one in shown(), and
 * currentPrescriptionId() and prescriptionBilled() build on that, so a row that moves to another
 * prescription changes all three answers together. Equality goes to records::stateEqual over
 * fields(), while the text form is a separate listing kept by hand.
 */
#include "appointmentdetail/AppointmentDetailState.h"

#include "model/TextForm.h"

namespace tolvane::appointmentdetail {

namespace {

// An entity without an id still prints its wrapper, so "Invoice(id: null)" is an invoice with no
// id and a bare "null" is no invoice.
QString idText(const std::optional<qint64>& id) { return id ? QString::number(*id) : QStringLiteral("null"); }

template <class T>
QString entityText(const char* name, const Shared<T>& value) {
  if (!value) return QStringLiteral("null");
  return QStringLiteral("%1(id: %2)").arg(QLatin1String(name), idText(value->id));
}

// Lists are written by length alone: three rooms give "[3]", an empty list "[0]". Two unequal
// states can therefore print the same text.
QString countText(qsizetype n) { return QStringLiteral("[%1]").arg(n); }

}  // namespace

// The reference points into this state's shared rows, so a caller that suspends or publishes a new
// state in between has to copy the appointment first, as the view model's writes do.
const Appointment& AppointmentDetailState::shown() const {
  if (observedAppointment) return *observedAppointment;
  // Static because a reference to it is returned: a local would be gone when the caller reads it.
  static const Appointment none;
  return appointment ? appointment->appointment.value() : none;
}

bool AppointmentDetailState::prescriptionBilled() const {
  // No prescription means not billed. With invoiced ids {3, 7} an appointment on prescription 7
  // gives true, one on 5 gives false.
  const auto id = currentPrescriptionId();
  return id && invoicedPrescriptionIds.contains(*id);
}

bool AppointmentDetailState::operator==(const AppointmentDetailState& other) const {
  return records::stateEqual(*this, other);
}

// The entries follow the order of fields() in the header. A field added there takes part in
// equality at once but shows up here only when it is added by hand.
QString AppointmentDetailState::toString() const {
  return records::TextForm("AppointmentDetailState")
      .raw("appointment", appointment ? QStringLiteral("AppointmentWithDetails(appointment: Appointment(id: %1))")
                                            .arg(idText(appointment->appointment->id))
                                      : QStringLiteral("null"))
      .raw("observedAppointment", entityText("Appointment", observedAppointment))
      .raw("prescription", prescription ? QStringLiteral("PrescriptionWithDetails(prescription: Prescription(id: %1))")
                                              .arg(idText(prescription->prescription->id))
                                        : QStringLiteral("null"))
      .raw("patientWithDetails", patientWithDetails
                                     ? QStringLiteral("PatientWithDetails(patient: Patient(id: %1))")
                                           .arg(idText(patientWithDetails->patient.id))
                                     : QStringLiteral("null"))
      .raw("complaints", countText(complaints.size()))
      .raw("patientImages", countText(patientImages.size()))
      .add("isImagesLoading", isImagesLoading)
      .raw("signatures", countText(signatures.size()))
      .raw("officeDocuments", countText(officeDocuments.size()))
      .raw("availableTreatments", countText(availableTreatments.size()))
      .raw("rooms", countText(rooms.size()))
      .add("roomManagementEnabled", roomManagementEnabled)
      .add("homeVisitsEnabled", homeVisitsEnabled)
      .raw("office", entityText("Office", office))
      .raw("therapists", countText(therapists.size()))
      .add("singleTherapistMode", singleTherapistMode)
      .raw("invoicedPrescriptionIds", countText(invoicedPrescriptionIds.size()))
      .raw("noShowInvoice", entityText("Invoice", noShowInvoice))
      .raw("patientPrescriptions", countText(patientPrescriptions.size()))
      .raw("patientAppointments", countText(patientAppointments.size()))
      .raw("activeTreatmentIds", countText(activeTreatmentIds.size()))
      .raw("prescriptionAppointments", countText(prescriptionAppointments.size()))
      .raw("todayAppointments", countText(todayAppointments.size()))
      .raw("nextPatientAppointment",
           nextPatientAppointment ? QStringLiteral("Appointment(id: %1)").arg(idText(nextPatientAppointment->appointment->id))
                                  : QStringLiteral("null"))
      .add("selectedTabIndex", selectedTabIndex)
      .add("bookingDecisionBusy", bookingDecisionBusy)
      .raw("heilpraktikerItems", countText(heilpraktikerItems.size()))
      .raw("serviceBlocks", countText(serviceBlocks.size()))
      .add("isUploadingImage", isUploadingImage)
      .add("bulkBusy", bulkBusy)
      .raw("examinationForms", countText(examinationForms.size()))
      .raw("examinations", countText(examinations.size()))
      .add("overviewOutputBusy", overviewOutputBusy)
      .add("appointmentsMailBusy", appointmentsMailBusy)
      .add("confirmationOutputBusy", confirmationOutputBusy)
      .add("reportText", reportText)
      .raw("editor", editor.toString())
      .done();
}

// Nested into the page state's text as its last entry; it lists the same nine fields as fields()
// of this struct.
QString AttachedEditorView::toString() const {
  return records::TextForm("AttachedEditorView")
      .add("attached", attached)
      .add("deadlineNotices", deadlineNotices)
      .add("coPaymentOpen", coPaymentOpen)
      .add("editing", editing)
      .add("saving", saving)
      .add("hasScan", hasScan)
      .add("scanLoading", scanLoading)
      .add("selectedAppointments", selectedAppointments)
      .add("bulkMoveOffered", bulkMoveOffered)
      .done();
}

}  // namespace tolvane::appointmentdetail
