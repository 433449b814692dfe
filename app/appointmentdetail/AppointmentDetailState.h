#pragma once
// The record the appointment page draws: the appointment as it was opened
// and as its live row stands, its prescription, patient and the patient's
// records, the practice's rooms, treatments and switches, and the facts
// the page decides from (billed prescriptions, the no-show invoice, the
// patient's and the prescription's appointments, today's list of the
// signed-in therapist). Immutable; AppointmentDetailViewModel publishes a
// changed copy. Entities are shared values compared by identity, lists of
// them as well (model/RecordEquality.h).

#include "appointmentdetail/DetailTabLists.h"
#include "core/SharedItems.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::appointmentdetail {

// What the page shows of the prescription tab's editor while one is
// attached: the editor is another screen's view model, so its facts are
// copied here whenever it changes.
struct AttachedEditorView {
  bool attached = false;
  int deadlineNotices = 0;        // the prescription's notices above "info"
  bool coPaymentOpen = false;     // collectible and nothing collected yet
  bool editing = false;           // the prescription form is in edit mode
  bool saving = false;
  std::optional<bool> hasScan;    // none without an edited prescription
  bool scanLoading = false;
  int selectedAppointments = 0;   // the selection of the appointment list
  bool bulkMoveOffered = false;   // "Auf anderes Rezept" for the selection
  auto fields() const {
    return std::tie(attached, deadlineNotices, coPaymentOpen, editing, saving, hasScan, scanLoading,
                    selectedAppointments, bulkMoveOffered);
  }
  TOLVANE_STATE_RECORD(AttachedEditorView)
  QString toString() const;
};

struct AppointmentDetailState {
  Shared<AppointmentWithDetails> appointment;
  // The live row; none before it arrived or after it left the local table.
  Shared<Appointment> observedAppointment;
  Shared<PrescriptionWithDetails> prescription;
  Shared<PatientWithDetails> patientWithDetails;
  QList<PainArea> complaints;
  QList<PatientImage> patientImages;  // not documents
  bool isImagesLoading = false;
  QList<PatientSignature> signatures;
  QList<OfficeDocument> officeDocuments;
  QList<Treatment> availableTreatments;
  QList<Room> rooms;  // by name, case-insensitive
  bool roomManagementEnabled = false;
  bool homeVisitsEnabled = false;
  Shared<Office> office;
  QList<Therapist> therapists;
  bool singleTherapistMode = false;
  QSet<qint64> invoicedPrescriptionIds;
  Shared<Invoice> noShowInvoice;
  PrescriptionItems patientPrescriptions;
  AppointmentItems patientAppointments;
  QSet<qint64> activeTreatmentIds;
  AppointmentItems prescriptionAppointments;
  QList<Shared<AppointmentWithDetails>> todayAppointments;
  Shared<AppointmentWithDetails> nextPatientAppointment;
  int selectedTabIndex = 0;
  bool bookingDecisionBusy = false;
  // Heilpraktiker appointments: the fee positions and the practice's blocks.
  QList<HeilpraktikerPosition> heilpraktikerItems;
  QList<HeilpraktikerServiceBlock> serviceBlocks;
  bool isUploadingImage = false;
  // A bulk write over the prescription's selected appointments runs.
  bool bulkBusy = false;
  // The practice's active examination forms and this appointment's examinations.
  QList<AnamnesisForm> examinationForms;
  QList<Examination> examinations;
  // The page's documents at work: the appointment overview printed or
  // saved, the overview sent to the patient, a treatment confirmation made.
  bool overviewOutputBusy = false;
  bool appointmentsMailBusy = false;
  bool confirmationOutputBusy = false;
  // The report's text as the page has it: the stored one, or what was typed.
  QString reportText;
  AttachedEditorView editor;

  // The appointment as the screen sees it: the live row, else the opened one.
  const Appointment& shown() const;
  std::optional<qint64> currentPrescriptionId() const { return shown().prescriptionId; }
  bool prescriptionBilled() const;

  auto fields() const {
    return std::tie(appointment, observedAppointment, prescription, patientWithDetails, complaints, patientImages,
                    isImagesLoading, signatures, officeDocuments, availableTreatments, rooms, roomManagementEnabled,
                    homeVisitsEnabled, office, therapists, singleTherapistMode, invoicedPrescriptionIds,
                    noShowInvoice, patientPrescriptions, patientAppointments, activeTreatmentIds,
                    prescriptionAppointments, todayAppointments, nextPatientAppointment, selectedTabIndex,
                    bookingDecisionBusy, heilpraktikerItems, serviceBlocks, isUploadingImage, bulkBusy,
                    examinationForms, examinations, overviewOutputBusy, appointmentsMailBusy,
                    confirmationOutputBusy, reportText, editor);
  }
  bool operator==(const AppointmentDetailState& other) const;
  // "AppointmentDetailState(appointment: …, …)": entities by id only.
  QString toString() const;
};

}  // namespace tolvane::appointmentdetail
