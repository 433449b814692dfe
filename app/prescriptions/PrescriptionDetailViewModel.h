#pragma once
// The prescription editor's view model: everything the prescription page
// and the appointment detail's prescription tab show and edit. It owns the
// form's text fields (TextControllers), its plain values, the practice's
// reference data and the facts about the prescription's invoice, and it
// publishes one PrescriptionDetailState.
//
// Lifecycle: the constructor only fills (the state, and the form from the
// prescription or the patient); nothing is asked, no timer runs. `start()`
// at the page's first show opens the feeds, starts editing, requests the
// focus of "Anzahl Termine" and puts handed-in scan values into the form.
// Focus moves are published as requests (`focusRequested`), which the page
// applies after the frame; no widget lives here.
//
// Lost updates: while the form is busy (edit mode, a running save, a scan
// held) a newer version of the shown prescription waits in
// `pendingPrescription`, always the newest; discarding takes it over, and
// the save takes the columns the form does not edit from it.
//
// Log lines carry no personal values. UI thread only.

#include "appointments/PrescriptionStatus.h"
#include "mails/AppointmentMails.h"
#include "core/DateTime.h"
#include "core/Json.h"
#include "core/Result.h"
#include "model/Communication.h"
#include "model/FeatureEnums.h"
#include "model/GkvPayer.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "printouts/AppointmentOverviewOutput.h"
#include "printouts/TreatmentConfirmationOutput.h"
#include "prescriptionviews/PrescriptionDetailState.h"
#include "prescriptions/PrescriptionEditorState.h"
#include "hooks/PrescriptionTab.h"
#include "prescriptions/ScanDocuments.h"
#include "prescriptions/ScanReaders.h"
#include "ui/BaseViewModel.h"
#include "ui/address/CityFill.h"
#include "ui/feedback/Dialog.h"

#include <QByteArray>
#include <QDate>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tolvane {

class AppointmentRepository;
class AppointmentSelection;
class BackendClient;
class EntityRepository;
class GkvPayerCatalogService;
class JoinTableRepository;
class OfficeService;
class PrescriptionRepository;
class ServiceLocator;
struct PrescriptionCompleteness;
struct PrescriptionNotice;

namespace access {
class PermissionService;
}
namespace ui {
class FirstNameSource;
class TextController;
}  // namespace ui

// The text fields of the prescription form, each filled from and saved to
// one column.
enum class RxField {
  numberOfAppointments,  // "Anzahl Termine"
  insuranceCompany,
  insuranceNumber,  // the patient's
  diagnosis,
  firstName,
  lastName,
  patientZipCode,
  patientCity,
  patientStreet,
  patientHouseNumber,
  doctor,
  additionalDoctor,
  officePhone,
  officeFax,
  officeName,
  officeZipCode,
  officeCity,
  officeStreet,
  officeHouseNumber,
  doctorBsnr,
  doctorLanr,
  icd10Code,
  indicationKey,
  approvalMark,
  caseNumber,
  frequencyMin,
  frequencyMax,
  leadSymptomText,
  therapyGoals,
  personnelNumber,
};
inline constexpr int kRxFieldCount = int(RxField::personnelNumber) + 1;

// What the editor reads and watches; any of them may be missing (tests,
// the lifecycle check): a missing source feeds nothing.
class PrescriptionBackPagePdfService;

struct PrescriptionDetailSources {
  std::shared_ptr<EntityRepository> entities;
  std::shared_ptr<PrescriptionRepository> prescriptions;
  std::shared_ptr<AppointmentRepository> appointments;
  std::shared_ptr<OfficeService> office;
  std::shared_ptr<access::PermissionService> permissions;
  std::shared_ptr<ui::AddressService> address;
  std::shared_ptr<ui::FirstNameSource> firstNames;
  std::shared_ptr<GkvPayerCatalogService> payerCatalog;
  std::shared_ptr<BackendClient> client;  // storage uploads and downloads
  std::shared_ptr<JoinTableRepository> joins;  // treatment rows of prescriptions and appointments
  // Whether the acting person works in the administrator role.
  std::function<bool()> actingIsAdmin;
  // The local row of a prescription as it stands now (none: not local).
  std::function<std::optional<Prescription>(qint64 id)> localPrescription;
  // The sign corrections are made with (`changeEntrySign`); none: empty.
  std::function<QString()> actingSign;
  std::function<Stream<QList<BankTransaction>>()> bankTransactions;
  std::function<QList<InvoiceItem>(qint64 invoiceId)> invoiceItems;
  // Paid co-payment invoices onto their prescriptions (the co-payment
  // area's one body, CoPaymentTaskActions); none: nothing is recorded.
  std::function<QCoro::Task<QList<Prescription>>(QList<Invoice> invoices, QList<Prescription> prescriptions)>
      syncCoPayments;
  std::function<DateTime()> now;  // default DateTime::now
  // The locality of a postal code (the patients' geocoding); none: no lookup.
  std::function<QCoro::Task<std::optional<QString>>(QString zip)> localityOfZip;
  // The patient's overview of open appointments prepared by the backend as
  // an e-mail (the appointment page's); none: nothing is sent.
  std::function<QCoro::Task<AppointmentMailResult>(qint64 patientId)> sendOverviewMail;
  // The appointment overview's paper, file and printer (the standard ones
  // from the locator; empty: no overview is made).
  AppointmentOverviewOutputs overviewOutputs;
  // The treatment confirmation's file, printer, mail and logo (the
  // standard ones from the locator; the editor adds the filing).
  TreatmentConfirmationOutputs confirmationOutputs;
  // The back side's document; none: one without the billing runs' texts.
  std::shared_ptr<PrescriptionBackPagePdfService> backPage;

  // Everything that is registered in the locator.
  static PrescriptionDetailSources from(ServiceLocator& locator);
};

struct PrescriptionDetailArgs {
  PatientWithDetails patient;
  std::optional<PrescriptionWithDetails> prescriptionWithDetails;  // none: a new prescription
  std::optional<Json> prefilledScanData;                           // recognised scan values
  bool carryoverFromScan = false;
  bool startInEditMode = false;
};

// The message dialog the page shows on `missingSignatureDialogRequested`
// (one button, no cancel).
struct MissingSignatureDialogTexts {
  static QString title() { return QStringLiteral("Unterschrift fehlt"); }
  static QString text() {
    return QStringLiteral(
        "Auf dem Rezept ist keine Unterschrift des Arztes zu erkennen. Ohne Unterschrift ist die Verordnung nicht "
        "gültig — bitte beim Arzt nachfordern.");
  }
  static QString button() { return QStringLiteral("Verstanden"); }
};

// Whether the prescription may still be activated or deactivated.
struct ActivationState {
  bool canActivate = false;
  bool canDeactivate = false;
  bool operator==(const ActivationState&) const = default;
};

// A scan stored by a save: its path in the bucket "images" and the
// object's storage address (read with the session's rights, never public).
struct StoredScanImage {
  QString path;
  QString url;
  bool operator==(const StoredScanImage&) const = default;
};

// What deleting answered: deleted, or kept because of appointments (their
// number); every refusal is not deleted with 0.
struct PrescriptionDeleteResult {
  bool deleted = false;
  int remainingAppointments = 0;
  bool operator==(const PrescriptionDeleteResult&) const = default;
};

// A yes/no question the page asks (the question without treatments).
struct ConfirmationQuestion {
  QString title;
  QString message;
  QString confirmLabel;
  QString cancelLabel;
  bool destructive = false;
};
// The dialog that asks it. A destructive question is drawn in the warning
// colour, with the check mark on its button: none of these questions
// deletes anything (a deletion asks with its own dialog and the bin).
ui::AppDialogParams confirmationDialogParams(const ConfirmationQuestion& question);

class PrescriptionDetailViewModel;

// What one section of the paper-like form is built from: its part, the
// fields to mark, the values it shows and the editor's actions.
struct PrescriptionSectionInput {
  PrescriptionDetailsPart part = PrescriptionDetailsPart::all;
  QSet<PrescriptionRequiredField> markedFields;
  std::optional<CoPaymentPillState> coPaymentPill;  // sheetHeader with the pill shown
  PrescriptionDetailState state;
  const PrescriptionDetailViewModel* editor = nullptr;  // its text fields: editor->field(key)
  int numberOfAppointments = 0;                     // 0 when the field holds no number
  QList<AppointmentType> selectableTherapyTypes;
  bool showTherapyTypeChoice = false;
  int unitsPerAppointmentShown = 1;
  bool isPhysiotherapy = true;
  bool gkvEnabled = true;
  bool privateInsuranceOffered = true;
  bool isFollowUp = false;
  bool showsValidUntil = false;
  std::optional<DateTime> validUntilShown;
  bool validUntilMissing = true;

  std::function<void(std::optional<DateTime>)> setDate;
  std::function<void(std::optional<DateTime>)> setBirthDate;
  std::function<void(std::optional<DateTime>)> setAccidentDate;
  std::function<void(std::optional<DateTime>)> setValidUntil;
  std::function<void(std::optional<PrescriptionFormType>)> setFormType;
  std::function<void(std::optional<InsuranceType>)> setInsuranceType;
  std::function<void(std::optional<AppointmentType>)> setTherapyType;
  std::function<void(std::optional<qint64>)> setAccidentInsurer;
  std::function<void(std::optional<qint64>)> setUnitsPerAppointment;
  std::function<void(bool highlightMissing)> startEditing;
};

class PrescriptionDetailViewModel : public ui::BaseViewModel<PrescriptionEditorState>, public PrescriptionTabEditor {
  Q_OBJECT

 public:
  // Looks up the toast service in `locator`.
  PrescriptionDetailViewModel(ServiceLocator& locator, PrescriptionDetailSources sources, PrescriptionDetailArgs args);
  ~PrescriptionDetailViewModel() override;

  // At the page's first show: the feeds, then the after-frame steps.
  void start();
  void dispose() override;

  // ---- what the appointment page's "Rezept" tab reads ----
  ui::ViewModelBase& editorChanges() override { return *this; }
  const PrescriptionDetailState& editorState() const override { return state(); }
  QList<Invoice> editorInvoices() const override { return state().allInvoices; }
  QList<PrescriptionWithDetails> editorPatientPrescriptions() const override { return state().patientPrescriptions; }
  bool editorHasBilledInvoice() const override { return state().hasBilledInvoice; }
  bool editorSaving() const override { return state().isSaving; }
  bool editorScanLoading() const override { return state().scanLoading; }

  // State values that no action sets (what a feed, a scan or the page
  // would bring), changed through the same path and published when they
  // differ.
  void update(const std::function<void(PrescriptionEditorState&)>& change);

  ui::TextController& field(RxField key) const;
  QString text(RxField key) const;

  // ---- replaceable scan image operations ----
  // The stored scan: by path in the bucket "images", else by its storage
  // URL; any other URL is refused with "Keine Storage-URL: " and the URL.
  std::function<QCoro::Task<Result<QByteArray>>(std::optional<QString> url, std::optional<QString> path)>
      loadScanImage;
  // Through the save dialog "Rezeptscan speichern".
  std::function<QCoro::Task<bool>(QByteArray bytes, QString fileName, QString extension)> saveScanFile;
  // The PDF of the scan to the print step under the cleaned name.
  std::function<QCoro::Task<PdfPrintOutcome>(QByteArray bytes, QString documentName)> printScanAsPdf;
  // The print step `printScanAsPdf` hands the PDF to: the print dialog,
  // then the pages.
  std::function<QCoro::Task<PdfPrintOutcome>(QByteArray pdf, QString fileName)> printPdfBytes;
  // The practice's logo from its stored address for the printed back side
  // (empty bytes: none or not loadable).
  std::function<QCoro::Task<QByteArray>(QString logoUrl)> loadOfficeLogo;

  // ---- creation and filling ----
  void fillFromPrescription(const PrescriptionWithDetails& details);
  void fillFromPatient();
  QString formFingerprint() const;
  bool isBusyEditing() const;
  // The newest stored version: the pending one, else the shown one.
  const PrescriptionWithDetails* latestStoredPrescription() const;
  // A version of the shown prescription arrived (by id).
  void followShownPrescription(const PrescriptionWithDetails& details);
  void discardChanges();
  void applyPendingPrescription();
  void resetFormFlag();
  // With changes: `editWarning`; without: the stored prescription back and
  // edit mode off. Nothing outside edit mode or for a new prescription.
  void requestLeaveEditMode();
  void cancelEditing() override { requestLeaveEditMode(); }
  bool hasUnsavedChanges() const;

  // ---- form setters ----
  void setDate(std::optional<DateTime> date);
  void setBirthDate(std::optional<DateTime> date);
  void setAccidentDate(std::optional<DateTime> date);
  void setValidUntil(std::optional<DateTime> date);
  void setInsuranceType(std::optional<InsuranceType> type);
  void setFormType(std::optional<PrescriptionFormType> formType);
  void applyDefaultNumberOfAppointments(std::optional<InsuranceType> previousType);
  void takeOverLastAccidentInsurer();
  bool isPhysiotherapy() const;
  std::optional<DateTime> approvalDateIfMarked() const;
  std::optional<QString> leadSymptomTextOrNull() const;
  std::optional<QString> normalizedLeadSymptoms() const;

  void setUnitsPerAppointment(std::optional<qint64> units);
  void setCoPaymentStatus(std::optional<QString> status);
  void setExtendedOutpatientPhysio(bool value);
  void setBvgSer(bool value);
  void setAccidentMark(std::optional<QString> mark);
  void setHomeVisit(bool value);
  void setTherapyReportRequested(bool value);
  void setLeadSymptoms(const QStringList& letters);
  void setUrgent(bool value);
  // The statutory markings the sheet chooses: the category's stored key
  // ("initial", "follow_up", "outside_regular_case", "blanko") and the
  // interruption letter ("T", "K", "F"); none clears.
  void setPrescriptionCategoryKey(std::optional<QString> key);
  void setInterruptionMark(std::optional<QString> letter);
  // "Genehmigt am": the calendar day at local midnight; none clears.
  void setApprovalDate(std::optional<DateTime> date);
  // The self-paid extra service (a treatment id); none also forgets the count.
  void setSelfPayExtra(std::optional<qint64> treatmentId);
  // How many of the extra; none for 1 or less.
  void setSelfPayExtraCount(std::optional<qint64> count);
  void setInsuredStatus(std::optional<GkvInsuredStatus> status);
  // The payer chosen by IK in the catalogue (none clears it); an empty
  // insurer name takes the payer's name.
  void setPayerIk(std::optional<QString> ik);
  // A picked street suggestion replaces the street of that address; the
  // house number of the same address gets the focus after the frame.
  void takeOverPatientStreet(const ui::StreetSuggestion& suggestion);
  void takeOverDoctorStreet(const ui::StreetSuggestion& suggestion);

  // ---- scans ----
  void prefillFromScan(const Json& scan);
  void applyScannedTreatments(const QList<ScannedTreatment>& treatments);
  // Asks the page to show "Unterschrift fehlt" when the signature is missing.
  void showMissingSignatureDialog(const Json& scan);
  void updateInsuranceSuggestions();

  // ---- feeds ----
  void watchTreatments();
  void watchAccidentInsurers();
  void watchPermissions();
  void watchAddressSuggestions();
  void loadStatutoryData();
  void watchPatientPrescriptions();
  void watchPrescriptionData(std::optional<qint64> prescriptionId);
  void watchInvoiceData(qint64 prescriptionId);
  void watchAppointments(qint64 prescriptionId);
  void watchPatientMedia();
  void watchTherapists();
  void watchOffice();
  void updateFirstNameSuggestion();
  std::optional<Invoice> invoiceOfPrescription() const;
  void recomputeBankPaidCents();
  void recomputeMessageFacts();
  static std::optional<qint64> lastAccidentInsurerIdOf(const QList<Prescription>& prescriptions);
  // The paid co-payment of the shown prescription's invoice onto the
  // prescription (`co_payment_collected_cents` / `_at`), once at a time.
  QCoro::Task<void> syncCoPaymentFromInvoice();
  // The invoice lists the feed handed over (the feed's handler).
  void onInvoices(const QList<Invoice>& invoices);
  void onTreatments(const QList<Treatment>& treatments);
  void onAccidentInsurers(const QList<AccidentInsurer>& insurers);
  void onOffice(const std::optional<Office>& office);
  void onPatientPrescriptions(const QList<PrescriptionWithDetails>& items);
  void onLocalities(const QList<ui::PostalLocality>& localities);

  // ---- edit entry, billed lock and derived values ----
  void startEditing(bool highlightMissing = false);
  bool blockIfBilled(std::optional<QString> message = std::nullopt);
  bool hasScan() const;
  bool isStatutoryPrescription() const;
  bool appliesStatutoryDefaults() const;
  std::optional<QString> coPaymentStatusKey() const;
  std::optional<QString> prescriptionCategoryKey() const;
  PrescriptionCompleteness currentCompleteness() const;
  // The fields of the current form whose entry is not filled (all of them,
  // required or not).
  QSet<PrescriptionRequiredField> missingFieldsOfDraft() const;
  // The input of one paper-form section. Fields are marked only outside
  // `all` and while the page highlights missing fields.
  PrescriptionSectionInput sectionInput(PrescriptionDetailsPart part, bool showsCoPaymentPill = false);
  QList<PrescriptionNotice> prescriptionNotices() const override;

  // ---- page values and treatment roles ----
  bool isCoPaymentCollectible() const override;
  QList<AppointmentType> selectableTherapyTypes() const;
  bool showTherapyTypeChoice() const;
  QList<PrescriptionWithDetails> otherPrescriptionsOfPatient() const;
  int unitsPerAppointmentOfDraft() const;
  int unitsPerAppointmentShown() const;
  std::optional<PrescriptionStatus> shownPrescriptionStatus() const;
  ActivationState activationState() const;
  bool wouldStayCurrentWithoutActivation() const;
  std::optional<QDate> overdueValidityEnd() const;
  std::optional<DateTime> validUntilShown() const;
  bool showsValidUntil() const;
  bool showsRemedyRoles() const;
  RemedyRole remedyRoleOfTreatment(const Treatment& treatment) const;
  std::optional<QString> remedyRoleLabel(const Treatment& treatment) const;
  std::optional<CoPaymentPillState> headerCoPaymentPill() const;
  void toggleRemedyRole(const Treatment& treatment);
  void setTreatmentCount(qint64 treatmentId, qint64 count);
  void setSelectedTreatments(const QList<Treatment>& treatments);
  void setTherapyType(std::optional<AppointmentType> type);
  void setAccidentInsurer(std::optional<qint64> id);
  void focusLastNameField(const QString& ignored = {});
  // The number field follows the treatments' highest count where it should.
  void followTreatmentCounts();
  // Treatment id → {"count", "remedy_role"} of each selected treatment.
  QHash<qint64, Json> treatmentLinkRows() const;
  // How many times `wouldStayCurrentWithoutActivation` computed afresh.
  int activationComputations() const { return activationComputations_; }

  // ---- saving ----
  // The form into the prescription row with its treatment rows, the scan
  // stored first, then the patient's insurance values; true when written.
  QCoro::Task<bool> save() override;
  // False only when the question without treatments was declined.
  QCoro::Task<bool> confirmSaveWithoutTreatments();
  QCoro::Task<bool> writePrescription();
  // The row the form describes. The columns the form does not edit come
  // from `stored` (the newest known version; none for a new prescription).
  Prescription buildPrescription(const Prescription* stored, qint64 officeId,
                                 const std::optional<StoredScanImage>& newScan) const;
  // `built` with the changes against `stored` appended to its correction
  // log, made now with the acting person's sign; unchanged when the form
  // type is not statutory or nothing tracked changed.
  Prescription appendAutomaticCorrections(Prescription built, const Prescription& stored) const;
  // The question the page asks; the default asks with the page's dialog
  // and answers yes while no page is shown.
  std::function<QCoro::Task<bool>(ConfirmationQuestion)> askConfirmation;

  // ---- after a save ----
  // The held scan, compressed, under the patient; none when nothing was stored.
  QCoro::Task<std::optional<StoredScanImage>> uploadScanImage(qint64 officeId, qint64 patientId);
  // Never fails; an empty path does nothing.
  QCoro::Task<void> deleteStoredScan(QString path);
  QCoro::Task<void> checkScannedInsuranceNumber();
  QCoro::Task<void> copyInsuranceFieldsToPatient();
  QCoro::Task<void> syncTreatmentsToAppointments(QList<qint64> treatmentIds);
  QCoro::Task<void> collapseDoubleAppointments();

  // ---- documentation and corrections (columns of the shown prescription) ----
  // The shown prescription replaced by `prescription`, all else unchanged.
  void replaceShownPrescription(const Prescription& prescription);
  QCoro::Task<void> setVideoTherapyExcluded(bool excluded);
  // The abort at 12:00 local time of `day`, with the reason trimmed.
  QCoro::Task<bool> recordTreatmentAbort(QDate day, QString reason);
  QCoro::Task<void> undoTreatmentAbort();
  // The entry named by `key` removed or flagged in the log the page shows;
  // nothing when the log no longer holds it; an error toast when the
  // stored log cannot be read (it is then never overwritten).
  QCoro::Task<void> removeCorrection(PrescriptionCorrectionKey key);
  QCoro::Task<void> setCorrectionConsulted(PrescriptionCorrectionKey key, bool consulted);
  QCoro::Task<void> saveCorrectionLog(PrescriptionChangeLog log);
  // The back side's documentation of the treatments given, printed as
  // "Rueckseite_Verordnung.pdf" and, once handed over, filed among the
  // patient's documents; without a completed appointment only the notice.
  QCoro::Task<void> printBackSide();
  // No day clears the entry of that kind (the note goes with it).
  QCoro::Task<void> saveDoctorConsult(DoctorConsultKind kind, std::optional<QDate> day, std::optional<QString> note);

  // ---- values of the prescription taken over into the patient ----
  // Keys: first_name, last_name, birth_date, street, house_number, zip,
  // city, insurance_type, insurance_company. Every given key counts as
  // settled afterwards, also one the prescription holds no value for.
  QCoro::Task<void> applyPrescriptionFieldsToPatient(QStringList keys);
  QCoro::Task<void> applyPrescriptionFieldToPatient(QString key);
  // The keys appended to the prescription's settled differences.
  QCoro::Task<void> dismissPatientDiffKeys(QStringList keys);
  // The locality ("location") of a five-digit postal code; none: no lookup
  // (the patient write then carries no location).
  std::function<QCoro::Task<std::optional<QString>>(QString zip)> lookupLocality;

  // ---- deleting ----
  // May delete, and delete with the appointments: the delete right, not
  // billed, acting as administrator.
  bool isAdminDeleter() const;
  QCoro::Task<PrescriptionDeleteResult> deletePrescriptionAction(bool withAppointments);

  // ---- activation, follow-up, reopening ----
  QCoro::Task<void> setAdditionallyActive(std::optional<DateTime> at);
  QCoro::Task<void> setFollowUp(bool followUp);
  bool canReopenBilling() const;
  QCoro::Task<bool> reopenBilling();

  // ---- set billable and cancel future appointments ----
  bool hasAnyAppointments() const;
  // Not cancelled, starting after now; none once the prescription is billed.
  QList<Appointment> futureAppointments() const;
  // "Abrechenbar setzen" is offered: a prescription neither billed nor
  // already billable by hand, with appointments none of which is under way,
  // fewer given than prescribed or some still to come (which setting it
  // cancels); the placeholder of appointments without prescription only once
  // all of them are over.
  bool canSetBillableManually() const;
  // The page action "Abrechenbar setzen" with its questions.
  QCoro::Task<void> requestSetBillable();
  QCoro::Task<void> confirmSetBillable();
  // The page action "Termine absagen" with its question.
  QCoro::Task<void> requestCancelFutureAppointments() override;
  // True when every future appointment was cancelled.
  QCoro::Task<bool> cancelFutureAppointments();
  QCoro::Task<void> markBillable();
  // Marks billable only when every cancellation succeeded.
  QCoro::Task<void> cancelFutureAndMarkBillable();
  // The notice the page shows (panel "Abrechnen noch nicht möglich"); none
  // until a page listens.
  std::function<void(QString title, QString body)> showNotice;
  // Starts the backend's change mails of cancelled or deleted appointments;
  // none: no mails are started (and no toast promises one).
  std::function<void()> startAppointmentChangeMails;
  // The appointment page cancels with the same steps but reports in its own
  // words: its change mails wait for release under "Nachrichten".
  bool cancelsForAppointmentPage = false;

  DateTime now() const;

  // ---- the page ----
  // The page's section ("Übersicht" 0 … "Weitere Rezepte" 4); survives rebuilds.
  int selectedSection() const { return state().selectedSection; }
  void selectSection(int index);
  // The multi-selection of appointments; created on first use.
  AppointmentSelection& appointmentSelection() override;
  // The state's appointments followed by the cancelled ones.
  QList<Shared<AppointmentWithDetails>> allAppointments() const override;
  // Nothing when the id is absent or the prescription is billed.
  void toggleAppointmentSelection(const AppointmentWithDetails& item);
  // Every id selected: none; else all of them.
  void toggleAllAppointmentsSelection();
  // Badges of "Übersicht" and "Termine".
  int patientDataDifferenceCount() const;
  int overviewAttentionCount() const;
  int appointmentsAttentionCount() const;
  // The page's mark that the discard question of `editWarning` is open.
  void setWarningDialogOpen(bool open);

  // The values card stays while it fades and collapses (950 ms).
  static constexpr int kValuesCardClosingMs = 950;
  // Runs `task` `delayMs` later; unset: a single-shot timer of the editor.
  std::function<void(int delayMs, std::function<void()> task)> runLater;
  void recheckPatientDifferences();

  // ---- the stored scan ----
  // Ends a scan operation: clears `scanLoading`.
  void finishScanAction();
  // The stored scan's bytes (loading stays set; the caller ends it), or none.
  QCoro::Task<std::optional<QByteArray>> loadScanBytes();
  QCoro::Task<void> printScan() override;
  QCoro::Task<bool> saveScanAsPdf() override;
  // The prescription's appointment overview: to the patient as the
  // backend's e-mail, or on paper, as the appointment page does; nothing
  // while the same output runs.
  QCoro::Task<void> sendAppointmentOverview();
  QCoro::Task<void> printAppointmentOverview();
  QCoro::Task<void> downloadAppointmentOverview();
  // The completed appointments a treatment confirmation may list, by start.
  QList<AppointmentWithDetails> confirmationCandidates() const;
  // The treatment confirmation of the picked appointments printed, saved
  // or mailed as the appointment page does; nothing while one runs.
  QCoro::Task<void> outputTreatmentConfirmation(TreatmentConfirmationOutput output,
                                                QList<AppointmentWithDetails> picked);
  // An image of the prescription taken over without recognition: held for
  // the save, which stores it.
  void takeOverScanImage(QByteArray bytes);
  // The stored scan to the patient by e-mail, held for release in the
  // practice's message review; nothing while another scan operation runs.
  // A held mail opens in the message review when the communication area
  // has registered it, else the toast says where it waits.
  QCoro::Task<void> sendScanByEmail() override;

 Q_SIGNALS:
  // The page moves the focus to the field after the frame.
  void focusRequested(RxField field);
  // The page shows the message dialog "Unterschrift fehlt".
  void missingSignatureDialogRequested();

 protected:
  void onActivate() override;

 private:
  void emitChanges(const PrescriptionDetailState::Changes& changes);
  // The steps of `writePrescription`.
  QList<qint64> selectedTreatmentIds() const;
  bool countAndNumberAccepted();
  void followAddedRow(const Prescription& added);
  void showWritten(PrescriptionWithDetails details, const Prescription& written);
  void toastWritten(bool added);
  bool localRowNamesScan(const Prescription& row, const QString& path) const;
  // The steps of `prefillFromScan`; a scanned text fills its field unless
  // it is empty.
  void fillFromScan(const Json& scan, const char* key, RxField target);
  void prefillPersonTexts(const Json& scan);
  void prefillCodesAndFlags(const Json& scan);
  // One field of the state set to `value` (published when it differs).
  template <class T>
  void set(T PrescriptionEditorState::*field, std::type_identity_t<T> value) {
    PrescriptionEditorState next = state();
    next.*field = std::move(value);
    emit(std::move(next));
  }
  void installDefaultScanOperations();
  void installDefaultConfirmation();
  QCoro::Task<void> outputAppointmentOverview(bool forDownload);
  std::optional<Prescription> newestStoredRow() const;
  // The columns of the shown prescription written with `updateFields`; on
  // success the shown prescription carries them (`apply`), else the error
  // toast `failure`. False without a stored prescription.
  QCoro::Task<bool> writeShownColumns(Json fields, std::function<Prescription(Prescription)> apply, QString failure);
  QCoro::Task<void> writePrescriptionValuesToPatient(Json update, QStringList keys, QString failureLog);
  // Whether `echo`, a row of the local table's feed, was read before the
  // page's last column write: its written columns differ from the local row
  // as it stands now. A newer echo follows; showing this one would put an
  // older value (a correction log) back for a moment, and an action taken
  // then would write it.
  bool echoPredatesOwnWrite(const Prescription& echo);
  // Remembers the columns of a write of the prescription (`fields`' keys).
  void noteOwnWrite(qint64 prescriptionId, const Json& fields);
  void requestFocus(RxField key);
  void fillPatientInsuranceFields();
  void setText(RxField key, const QString& value);
  void connectFieldListeners();
  void runAfterFrameSteps();
  void applyPendingScannedTreatments();
  void recomputeInvoiceFacts();
  const Prescription* shownPrescription() const;
  std::optional<PrescriptionWithDetails> freshShownPrescription() const;

  PrescriptionDetailSources sources_;
  PrescriptionDetailArgs args_;
  // The form's text fields live outside the state: they are the widgets'
  // own objects (text, cursor and selection), bound directly by the page.
  std::array<ui::TextController*, kRxFieldCount> fields_{};
  bool started_ = false;
  bool mediaWatched_ = false;
  bool fieldListenersConnected_ = false;
  std::optional<qint64> invoicePrescriptionId_;
  // Bookkeeping no page reads, so it stays out of the state (a change of it
  // is no reason to repaint): whether the user typed the number of
  // appointments or chose the accident insurer, which side the running
  // address lookup fills, and which prescription's feeds are open.
  bool numberOfAppointmentsTouched_ = false;
  bool accidentInsurerChosenByUser_ = false;
  bool addressLookupForPatient_ = true;
  // The patient's and the issuing practice's city: typed ones are never filled.
  ui::CityFill patientCityFill_;
  ui::CityFill officeCityFill_;
  ui::CityFill& cityFill(bool patientSide) { return patientSide ? patientCityFill_ : officeCityFill_; }
  std::optional<qint64> watchedPrescriptionId_;
  // The memoised answer of wouldStayCurrentWithoutActivation.
  struct ActivationMemo {
    qint64 prescriptionId = 0;
    QList<PrescriptionWithDetails> prescriptions;
    QList<Invoice> invoices;
    bool answer = false;
  };
  mutable std::optional<ActivationMemo> activationMemo_;
  mutable int activationComputations_ = 0;
  AppointmentSelection* selection_ = nullptr;
  int valuesCardGeneration_ = 0;
  // The columns of the page's last write of the prescription, kept to tell
  // echoes read before it (`echoPredatesOwnWrite`).
  struct OwnColumnWrite {
    qint64 prescriptionId = 0;
    QStringList columns;
  };
  std::optional<OwnColumnWrite> ownWrite_;
};

}  // namespace tolvane
