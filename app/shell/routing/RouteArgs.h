#pragma once
// The argument records of the routes that take input, one per route, named
// after the route with the suffix `Args`. Every record is an immutable
// aggregate: callers give the fields they need by name
// (`PatientDetailRouteArgs{.initialTab = 2}`) and the rest keep their
// defaults. `key` is an optional element identity handed on to the page
// (none in every call of the application).
//
// Entities and read models are held as shared immutable values and compare
// by identity, lists of them by shared data (model/RecordEquality.h);
// callbacks take no part in equality. Fields whose type belongs to the
// screen that owns the route and is not fixed yet (what an examination is
// recorded for, an availability preset, …) are JSON or text until that
// screen narrows them.
//
// `toString()` gives the diagnostic text form
// "Name{key: null, field: value, …}" with the fields in declaration order;
// an absent value reads "null", an entity "Patient(id: 5)" (no personal
// data goes into the text).

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Appointment.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/RecordEquality.h"
#include "model/StoredEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
struct PrescriptionWithDetails;
struct Therapist;
struct TherapistWithDetails;
struct Treatment;
struct HeilpraktikerServiceBlock;
struct Invoice;
struct Office;
struct BankTransaction;
}  // namespace tolvane

namespace tolvane::shell {

using RouteKey = std::optional<QString>;

// A JSON value as a record field: equal by value, hashed by its text.
struct JsonField {
  Json value;
  JsonField() = default;
  JsonField(Json v) : value(std::move(v)) {}  // NOLINT: implicit on purpose
  bool operator==(const JsonField& other) const { return value == other.value; }
  std::size_t hash() const;
};

template <class T>
using SharedValue = std::shared_ptr<const T>;

// ---------------------------------------------------------------------------
// Records the route builds by default when it is matched without one

struct LoginRouteArgs {
  RouteKey key;
  std::optional<QString> initialEmail;
  auto fields() const { return std::tie(key, initialEmail); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(LoginRouteArgs)
};

struct InviteAcceptedRouteArgs {
  RouteKey key;
  std::optional<QString> email;
  auto fields() const { return std::tie(key, email); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(InviteAcceptedRouteArgs)
};

struct PatientDetailRouteArgs {
  RouteKey key;
  SharedValue<PatientWithDetails> patientWithDetails;  // none: a new patient
  int initialTab = 0;
  bool prescriptionsOnly = false;  // no caller sets it
  std::optional<JsonField> prefilledScanData;  // recognised scan data (an object)
  std::optional<QString> initialSearchName;
  bool focusPhone = false;
  auto fields() const {
    return std::tie(key, patientWithDetails, initialTab, prescriptionsOnly, prefilledScanData, initialSearchName,
                    focusPhone);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientDetailRouteArgs)
};

struct PatientWizardRouteArgs {
  RouteKey key;
  std::optional<QString> initialName;
  SharedValue<Patient> patient;  // none: a new patient
  std::optional<QList<Prescription>> activePrescriptions;
  std::optional<DateTime> preSelectedStart;
  std::optional<qint64> preSelectedTherapistId;
  auto fields() const {
    return std::tie(key, initialName, patient, activePrescriptions, preSelectedStart, preSelectedTherapistId);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientWizardRouteArgs)
};

struct PatientSelectionRouteArgs {
  RouteKey key;
  std::optional<DateTime> preSelectedDateTime;
  std::optional<qint64> preSelectedTherapistId;
  std::optional<int> preSelectedDurationMinutes;
  bool forManualInvoice = false;
  bool forWaitlist = false;
  auto fields() const {
    return std::tie(key, preSelectedDateTime, preSelectedTherapistId, preSelectedDurationMinutes, forManualInvoice,
                    forWaitlist);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientSelectionRouteArgs)
};

struct WaitlistEntryRouteArgs {
  RouteKey key;
  std::optional<qint64> patientId;
  std::optional<qint64> entryId;  // an existing entry
  auto fields() const { return std::tie(key, patientId, entryId); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(WaitlistEntryRouteArgs)
};

struct AddOrUpdateTreatmentRouteArgs {
  RouteKey key;
  SharedValue<Treatment> treatment;  // none: a new treatment
  std::optional<QString> therapyType;  // stored key of a new treatment's therapy type
  auto fields() const { return std::tie(key, treatment, therapyType); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(AddOrUpdateTreatmentRouteArgs)
};

struct AnamnesisFormEditorRouteArgs {
  RouteKey key;
  SharedValue<AnamnesisForm> form;  // none: a new form
  AnamnesisFormKind formKind = AnamnesisFormKind::anamnesis;
  auto fields() const { return std::tie(key, form, formKind); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(AnamnesisFormEditorRouteArgs)
};

struct ServiceBlockEditorRouteArgs {
  RouteKey key;
  SharedValue<HeilpraktikerServiceBlock> block;  // none: a new block
  auto fields() const { return std::tie(key, block); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(ServiceBlockEditorRouteArgs)
};

struct InvoiceEditorRouteArgs {
  RouteKey key;
  std::optional<qint64> prescriptionId;
  std::optional<qint64> manualPatientId;
  std::optional<qint64> noShowAppointmentId;
  std::optional<qint64> coPaymentPrescriptionId;
  std::optional<qint64> coPaymentAmountCents;
  auto fields() const {
    return std::tie(key, prescriptionId, manualPatientId, noShowAppointmentId, coPaymentPrescriptionId,
                    coPaymentAmountCents);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(InvoiceEditorRouteArgs)
};

struct OfficeDetailRouteArgs {
  RouteKey key;
  SharedValue<Office> office;
  std::optional<QString> focusField;
  auto fields() const { return std::tie(key, office, focusField); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(OfficeDetailRouteArgs)
};

// ---------------------------------------------------------------------------
// Records the route cannot open without

struct LicenseRouteArgs {
  RouteKey key;
  QString name;         // the package
  QStringList licenses; // its licence texts
  auto fields() const { return std::tie(key, name, licenses); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(LicenseRouteArgs)
};

struct ComplaintsRouteArgs {
  RouteKey key;
  qint64 patientId = 0;
  auto fields() const { return std::tie(key, patientId); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(ComplaintsRouteArgs)
};

struct CreateComplaintRouteArgs {
  RouteKey key;
  qint64 patientId = 0;
  auto fields() const { return std::tie(key, patientId); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(CreateComplaintRouteArgs)
};

struct PatientImageViewerRouteArgs {
  RouteKey key;
  qint64 patientId = 0;
  int initialIndex = 0;
  QList<PatientImage> initialImages;
  auto fields() const { return std::tie(key, patientId, initialIndex, initialImages); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientImageViewerRouteArgs)
};

// This record declares `key` second.
struct AppointmentDetailRouteArgs {
  SharedValue<AppointmentWithDetails> appointment;
  RouteKey key;
  auto fields() const { return std::tie(appointment, key); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(AppointmentDetailRouteArgs)
};

struct ReportRouteArgs {
  RouteKey key;
  qint64 appointmentId = 0;
  std::optional<QString> initialReport;
  std::optional<QString> previousReport;
  std::optional<DateTime> prescriptionDate;
  DateTime appointmentDate;
  std::optional<QString> finding;
  AppointmentStatus appointmentStatus = AppointmentStatus::planned;
  auto fields() const {
    return std::tie(key, appointmentId, initialReport, previousReport, prescriptionDate, appointmentDate, finding,
                    appointmentStatus);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(ReportRouteArgs)
};

struct TherapyReportRouteArgs {
  RouteKey key;
  SharedValue<Patient> patient;
  SharedValue<Prescription> prescription;
  QList<Appointment> appointments;
  auto fields() const { return std::tie(key, patient, prescription, appointments); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(TherapyReportRouteArgs)
};

struct ExaminationRecordingRouteArgs {
  RouteKey key;
  SharedValue<AnamnesisForm> form;  // the examination form template
  JsonField target;                      // what the examination is recorded for
  std::optional<JsonField> initialTexts;
  std::optional<JsonField> initialValues;
  auto fields() const { return std::tie(key, form, target, initialTexts, initialValues); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(ExaminationRecordingRouteArgs)
};

struct ExaminationReviewRouteArgs {
  RouteKey key;
  JsonField fields_ = Json::array();  // the form's fields (`fields` in the text form)
  QString formName;
  JsonField target;
  qint64 formId = 0;
  std::optional<JsonField> aiValues;
  QString unassigned;
  QString transcript;
  std::optional<JsonField> usage;  // the AI usage record
  SharedValue<Examination> existing;
  std::optional<JsonField> manualValues;
  std::optional<JsonField> manualTexts;
  auto fields() const {
    return std::tie(key, fields_, formName, target, formId, aiValues, unassigned, transcript, usage, existing,
                    manualValues, manualTexts);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(ExaminationReviewRouteArgs)
};

struct EmailTemplateDetailRouteArgs {
  RouteKey key;
  QString title;
  QString defaultText;
  auto fields() const { return std::tie(key, title, defaultText); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(EmailTemplateDetailRouteArgs)
};

struct AddAppointmentFinderRouteArgs {
  SharedValue<Patient> selectedPatient;
  SharedValue<Prescription> selectedPrescription;  // may be none
  RouteKey key;
  std::optional<DateTime> preSelectedStart;
  std::optional<qint64> preSelectedTherapistId;
  std::optional<JsonField> initialAvailability;
  bool prescriptionStepSkipped = false;
  bool prescriptionJustCreated = false;
  std::optional<int> initialShowWeeks;
  bool autoConfirmFirstSuggestion = false;
  std::optional<JsonField> initialTherapistsByPrescription;
  std::optional<qint64> waitlistEntryId;
  auto fields() const {
    return std::tie(selectedPatient, selectedPrescription, key, preSelectedStart, preSelectedTherapistId,
                    initialAvailability, prescriptionStepSkipped, prescriptionJustCreated, initialShowWeeks,
                    autoConfirmFirstSuggestion, initialTherapistsByPrescription, waitlistEntryId);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(AddAppointmentFinderRouteArgs)
};

struct PrescriptionDetailRouteArgs {
  RouteKey key;
  SharedValue<PatientWithDetails> patient;
  SharedValue<PrescriptionWithDetails> prescriptionWithDetails;  // none: a new prescription
  std::optional<JsonField> prefilledScanData;
  bool carryoverFromScan = false;
  bool showAppointmentsWithoutPrescriptionFallback = false;
  std::optional<DateTime> fallbackPreSelectedStart;
  std::optional<qint64> fallbackPreSelectedTherapistId;
  std::optional<int> fallbackPreSelectedDurationMinutes;  // no caller sets it
  std::optional<QString> fallbackInitialAvailability;
  std::optional<int> fallbackWaitlistWeeks;
  std::optional<qint64> fallbackWaitlistEntryId;
  bool startInEditMode = false;
  auto fields() const {
    return std::tie(key, patient, prescriptionWithDetails, prefilledScanData, carryoverFromScan,
                    showAppointmentsWithoutPrescriptionFallback, fallbackPreSelectedStart,
                    fallbackPreSelectedTherapistId, fallbackPreSelectedDurationMinutes, fallbackInitialAvailability,
                    fallbackWaitlistWeeks, fallbackWaitlistEntryId, startInEditMode);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PrescriptionDetailRouteArgs)
};

struct TherapistDetailRouteArgs {
  RouteKey key;
  SharedValue<TherapistWithDetails> therapist;
  QList<SharedValue<TherapistWithDetails>> existingTherapists;
  int initialTab = 0;
  auto fields() const { return std::tie(key, therapist, existingTherapists, initialTab); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(TherapistDetailRouteArgs)
};

struct ShiftScheduleRouteArgs {
  RouteKey key;
  SharedValue<Therapist> therapist;
  auto fields() const { return std::tie(key, therapist); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(ShiftScheduleRouteArgs)
};

struct PracticeDocumentEditorRouteArgs {
  RouteKey key;
  QString docType;  // stored key of the document type
  std::optional<QString> initialText;
  auto fields() const { return std::tie(key, docType, initialText); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PracticeDocumentEditorRouteArgs)
};

struct BankTransactionDetailRouteArgs {
  RouteKey key;
  qint64 bankTransactionId = 0;
  SharedValue<BankTransaction> initialTransaction;
  auto fields() const { return std::tie(key, bankTransactionId, initialTransaction); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(BankTransactionDetailRouteArgs)
};

struct InvoiceDetailRouteArgs {
  RouteKey key;
  qint64 invoiceId = 0;
  bool readOnly = false;
  SharedValue<Invoice> initialInvoice;
  auto fields() const { return std::tie(key, invoiceId, readOnly, initialInvoice); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(InvoiceDetailRouteArgs)
};

struct PatientFormOverviewRouteArgs {
  RouteKey key;
  SharedValue<PatientWithDetails> patientWithDetails;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  bool needsAnamnese = true;
  auto fields() const { return std::tie(key, patientWithDetails, appointmentType, prescriptionId, needsAnamnese); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientFormOverviewRouteArgs)
};

struct PatientQuestionnaireRouteArgs {
  RouteKey key;
  SharedValue<PatientWithDetails> patientWithDetails;
  int pageOffset = 0;
  int pagesAfter = 0;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  auto fields() const {
    return std::tie(key, patientWithDetails, pageOffset, pagesAfter, appointmentType, prescriptionId);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientQuestionnaireRouteArgs)
};

struct PatientAnamneseRouteArgs {
  RouteKey key;
  SharedValue<PatientWithDetails> patientWithDetails;
  int pageOffset = 0;
  int pagesAfter = 0;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  auto fields() const {
    return std::tie(key, patientWithDetails, pageOffset, pagesAfter, appointmentType, prescriptionId);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientAnamneseRouteArgs)
};

struct PatientDocumentsRouteArgs {
  RouteKey key;
  qint64 patientId = 0;
  SharedValue<PatientWithDetails> patientWithDetails;
  int pageOffset = 1;  // always 1 on this route
  int pagesAfter = 0;
  std::optional<QString> appointmentType;
  std::optional<qint64> prescriptionId;
  auto fields() const {
    return std::tie(key, patientId, patientWithDetails, pageOffset, pagesAfter, appointmentType, prescriptionId);
  }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PatientDocumentsRouteArgs)
};

struct PdfViewerRouteArgs {
  RouteKey key;
  std::optional<QString> url;  // none when the bytes come from loadBytes
  QString title;
  std::function<void(QString newName)> onRename;
  std::function<void()> onDelete;
  std::function<QCoro::Task<QByteArray>()> loadBytes;
  std::function<void()> onSendEmail;
  std::optional<QString> sendDisabledReason;  // no caller sets it
  auto fields() const { return std::tie(key, url, title, sendDisabledReason); }
  QString toString() const;
  TOLVANE_ROUTE_ARGS(PdfViewerRouteArgs)
};

}  // namespace tolvane::shell
