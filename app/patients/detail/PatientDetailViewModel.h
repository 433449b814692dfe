#pragma once
// The patient page's view model: the master-data form of a stored or a new
// patient (one text controller per text column, a focus target per input,
// the choices in PatientDetailState) and the patient's related data, kept
// current by the feeds while the page is open.
//
// Lifecycle: the constructor creates the inputs and fills the form, nothing
// more (no subscription, request or timer). `start()` (the page's first
// show, through `activate`) schedules the delayed first focus and opens the
// feeds in their fixed order: the eight patient watch steps (prescriptions,
// appointments, invoices, messages, complaints, referrals, records) with the
// therapists and the patient row between records and permissions, then
// access, the two address subscriptions, and the practice row last. A watch
// step without a patient id does nothing; the first save of a new patient
// calls `watchPatientFeeds()` again once the patient has an id.
//
// Every feed update reads the state current when it runs and publishes a
// copy with only its own fields replaced. Fields beside the state (the
// practice flags, media, the pending settings) notify the page themselves.
// Focus moves are requests on FocusTargets, made after the frame through
// the injected `afterFrame` (tests run them by hand). UI thread only.

#include "capture/InsuredPersonData.h"
#include "documents/PdfPrinting.h"
#include "mails/AppointmentMails.h"
#include "printouts/AppointmentOverviewOutput.h"
#include "mails/WaitingMailAddress.h"
#include "access/ActiveAccess.h"
#include "core/Json.h"
#include "core/Stream.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "data/client/HttpTransport.h"
#include "patients/detail/PatientDetailState.h"
#include "shell/PatientRecordViews.h"
#include "patients/detail/ProposalOperations.h"
#include "ui/BaseViewModel.h"
#include "ui/address/CityFill.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class AddressService;
class FirstNameSource;
class TextController;
}  // namespace tolvane::ui

namespace tolvane::db {
class AppDatabase;
class EditorDraftStore;
}  // namespace tolvane::db

namespace tolvane::patients {

class FocusTarget;

// The master-data form's edits not yet saved, kept on this device (one row
// per patient, and one for a new patient, by practice); the start-up's
// sign-out clean-up drops them all.
std::shared_ptr<db::EditorDraftStore> patientFormDrafts(std::weak_ptr<db::AppDatabase> database);

// The fourteen text columns of the form, in the form's order.
enum class PatientTextField {
  firstName,
  lastName,
  phoneNumber,
  email,
  zip,
  city,
  street,
  houseNumber,
  doctor,
  availability,
  insuranceCompany,
  insuranceNumber,
  insuredPerson,
  notes,
};
inline constexpr int kPatientTextFieldCount = 14;

// The inputs the view model can move the focus to.
enum class PatientFocus {
  firstName,
  lastName,
  birthDate,
  street,
  houseNumber,
  insuranceNumber,
  email,
  phoneNumber,
  zip,
  availability,
  doctor,
  insuranceCompany,
  notes,
};
inline constexpr int kPatientFocusCount = 13;

// What the page was opened with.
struct PatientDetailArgs {
  std::shared_ptr<const PatientWithDetails> patient;  // none: a new patient
  int initialTab = 0;
  std::optional<Json> prefilledScanData;  // recognised values (a JSON object)
  std::optional<QString> initialSearchName;
  bool focusPhone = false;
};

// The health card's data the form takes over.
using capture::InsuredPersonData;

class PatientDetailViewModel : public ui::BaseViewModel<PatientDetailState> {
  Q_OBJECT

 public:
  template <class T>
  using ByPatient = std::function<Stream<T>(qint64 patientId)>;

  // The streams and writes the page reads; each unset one stands for
  // "nothing arrives" (tests hand in controllers).
  struct Sources {
    ByPatient<PrescriptionItems> prescriptions;
    ByPatient<AppointmentItems> appointments;
    std::function<Stream<QList<Invoice>>()> invoices;
    std::function<Stream<QList<SentEmail>>()> sentEmails;
    ByPatient<QList<PainArea>> painAreas;
    ByPatient<QList<Examination>> examinations;
    std::function<Stream<QList<PatientReferral>>()> referrals;
    ByPatient<QList<PatientImage>> media;
    ByPatient<QList<PatientSignature>> signatures;
    ByPatient<QList<PatientSignature>> pendingQuestionnaires;
    ByPatient<QList<PatientSignature>> pendingComplaintProposals;
    std::function<Stream<QList<OfficeDocument>>()> officeDocuments;
    std::function<Stream<QList<AnamnesisForm>>()> anamnesisForms;
    std::function<Stream<QList<Therapist>>()> therapists;
    std::function<Stream<QList<Patient>>()> patients;
    std::function<Stream<RolePermissions>()> permissions;
    std::function<Stream<access::ActiveAccess>()> access;
    std::function<Stream<std::optional<Office>>()> office;
    // This page's address lookup; none: no locality or street suggestions.
    std::shared_ptr<ui::AddressService> address;
    // The first-name directory; none: no suggestions, no automatic title.
    std::shared_ptr<const ui::FirstNameSource> firstNames;
    // Writes columns of the patient row (EntityRepository::updateFields).
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updatePatientFields;
    // Adds complaint rows (EntityRepository::addAll: the stored rows; a
    // refusal is raised).
    std::function<QCoro::Task<QList<PainArea>>(QList<PainArea> rows)> addComplaints;
    // Writes columns of a signature row.
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateSignatureFields;
    // Writes columns of a referral row.
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateReferralFields;
    // The same patient write with headers on that one request (the
    // questionnaire's source of a taken-over field).
    std::function<QCoro::Task<bool>(qint64 id, Json fields, HeaderList headers)> updatePatientFieldsWithHeaders;
    // The profile picture stored (its address, none when it failed) and
    // removed (true when the row was written).
    std::function<QCoro::Task<std::optional<QString>>(qint64 officeId, qint64 patientId, QByteArray picture,
                                                      QString previousUrl)>
        uploadAvatar;
    std::function<QCoro::Task<bool>(qint64 officeId, qint64 patientId, QString currentUrl)> removeAvatar;
    // The master-data save: a new row (the stored row, none when refused),
    // the changed columns of a stored one (updatePatientFields above), the
    // local copy of an updated row and its reading, the practice's therapists as the device
    // holds them, the current practice's id, and the locality of a postal
    // code (none: unknown).
    std::function<QCoro::Task<std::optional<Patient>>(Patient row)> addPatient;
    std::function<void(const Patient& row)> storePatientLocally;
    std::function<std::optional<Patient>(qint64 id)> readPatientLocally;
    std::function<QList<Therapist>()> loadTherapists;
    std::function<std::optional<qint64>()> currentOfficeId;
    std::function<QCoro::Task<std::optional<QString>>(std::optional<Patient> stored, QString zip)> lookupLocality;
    // After the first save of a new patient: the prescription page with the
    // scan's prescription data (none: the quick prescription offer).
    std::function<void(std::shared_ptr<const PatientWithDetails> saved, std::optional<Json> prescriptionScan)>
        afterNewPatient;
    // After the first save of a patient the wizard handed over with the
    // appointment slot it was opened for: the booking of that slot goes on.
    std::function<void(std::shared_ptr<const PatientWithDetails> saved, DateTime start,
                       std::optional<qint64> therapistId)>
        bookHandedSlot;
    std::function<DateTime()> now;
    // Marks the patient row deleted (EntityRepository::softDelete).
    std::function<QCoro::Task<bool>(qint64 id)> softDeletePatient;
    // Where the form's unsaved edits are kept while it is edited, so that a
    // killed program loses nothing (none: not kept).
    std::shared_ptr<db::EditorDraftStore> drafts;
    // The anamnesis: new signature rows (EntityRepository::addAll: the
    // stored rows), their local copy, the practice's logo for the sheet,
    // and the print and the save of its PDF (unset: the platform's).
    std::function<QCoro::Task<QList<PatientSignature>>(QList<PatientSignature> rows)> addSignatures;
    std::function<void(const PatientSignature& row)> storeSignatureLocally;
    std::function<QCoro::Task<QByteArray>(QString logoUrl)> officeLogo;
    std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)>
        printPdf;
    std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> savePdf;
    // The appointment overview's paper, file, printer and filing, and the
    // e-mail with the patient's new appointments.
    std::optional<AppointmentOverviewOutputs> overviewOutputs;
    std::function<QCoro::Task<AppointmentMailResult>(qint64 patientId)> sendAppointmentsMail;
    // Files a printed paper among the patient's documents; true when filed.
    std::function<QCoro::Task<bool>(qint64 officeId, qint64 patientId, QByteArray pdf, QString title, QString note)>
        fileDocument;
    // Reading stored signature rows back: the table pulled from the
    // backend into the device, then the patient's rows on the device.
    std::function<QCoro::Task<bool>()> reloadSignatures;
    std::function<QList<PatientSignature>(qint64 patientId)> readSignatures;
    // Runs `task` after the next frame and `delayMs` more; unset: a
    // single-shot timer on the view model.
    std::function<void(int delayMs, std::function<void()> task)> afterFrame;
    // The mails still waiting for the patient, offered a corrected address
    // after a save (none: not offered).
    std::optional<mails::WaitingMailPorts> waitingMails;
    // The question whether unsaved edits may go ("Verwerfen": true);
    // unset: the kit's discard dialog on `context`.
    std::function<QCoro::Task<bool>(QPointer<QWidget> context)> confirmDiscard;
  };
  // The registered repositories, table access objects and services.
  static Sources sourcesFrom(ServiceLocator& locator);

  PatientDetailViewModel(PatientDetailArgs args, Sources sources, ServiceLocator& locator);
  ~PatientDetailViewModel() override;

  void dispose() override;

  // The page's first show: the delayed focus and the feeds. Once.
  void start();

  // ---- the form's inputs
  ui::TextController& controller(PatientTextField field) const;
  FocusTarget& focusTarget(PatientFocus target) const;
  QString text(PatientTextField field) const;

  // ---- holder fields beside the state
  int selectedTab() const { return state().selectedTab; }
  void setSelectedTab(int tab);
  const std::optional<Json>& prescriptionScanData() const { return prescriptionScanData_; }
  bool holdsHandedSlot() const { return handedSlot_.has_value(); }
  const Json& pendingSettings() const { return state().pendingSettings; }
  const QList<PatientImage>& patientMedia() const { return state().patientMedia; }
  bool mediaLoading() const { return mediaLoading_; }
  bool isTherapistAccess() const { return state().isTherapistAccess; }
  bool canDeleteRecords() const { return state().canDeleteRecords; }
  std::optional<Office> office() const { return state().office ? std::optional<Office>(*state().office) : std::nullopt; }
  bool gkvEnabled() const { return state().gkvEnabled; }
  bool privateInsuranceOffered() const { return state().privateInsuranceOffered; }
  const QString& titleGuessBasis() const { return titleGuessBasis_; }
  const QList<AnamnesisForm>& examinationFormTemplates() const { return state().examinationFormTemplates; }
  const Patient* storedPatient() const { return state().patient ? &state().patient->patient : nullptr; }
  std::optional<qint64> patientId() const;

  // ---- watch steps (each does nothing without a patient id)
  void watchPatientPrescriptions();
  void watchPatientAppointments();
  void watchPatientInvoices();
  void watchPatientMessages();
  void watchPatientComplaints();
  void watchPatientReferrals();
  void watchPatientRecords();
  void watchPatientRow();
  // The eight steps in their order (after the first save of a new patient).
  void watchPatientFeeds();
  // The first save of a new patient stored it: the page shows it and opens
  // the patient's feeds.
  void adoptSavedPatient(std::shared_ptr<const PatientWithDetails> saved);

  // ---- the form
  // Loads the stored patient into the inputs and the form's choices;
  // empties the pending settings.
  void fillFromPatient(const PatientWithDetails& patient);
  void setTitle(std::optional<TitleType> title);
  void setGender(std::optional<GenderType> gender);
  void setBirthDate(std::optional<DateTime> date);
  void setInsuranceType(std::optional<InsuranceType> type);
  void setBeihilfe(bool value);
  void setCoPaymentExempt(bool value);
  void setCoPaymentExemptUntil(std::optional<DateTime> date);
  void setSelectedTherapist(std::shared_ptr<const Therapist> therapist);
  void startEditWithTherapistPicker();
  // The therapist choice saw the request: publishes the state again without
  // it (nothing when it is not set), so one request opens the choice once.
  void republishState();
  // Edit mode with the missing-field marks on or off; focuses first_name.
  void startEditing(bool highlightMissingFields = false);
  void refreshInsurerSuggestions();
  void selectStreet(const ui::StreetSuggestion& street);
  void focusInsuranceNumber();
  void focusLastNameAfterFirstName();
  // The offered first-name completion goes into the first_name input.
  void acceptFirstNameSuggestion();
  bool admitsTherapist(const Therapist& therapist) const;
  // The health card's data into the form; the insurance type becomes law.
  void applyInsuredPersonData(const InsuredPersonData& card);
  // An identity or business card's recognised values into the form.
  void applyScannedPatientData(const Json& values) { prefillFromScan(values); }
  // While the health card is being read into the form.
  bool cardReading() const { return cardReading_; }
  void setCardReading(bool on) { cardReading_ = on; }

  // ---- change test, discard and leaving edit mode
  // A stored patient whose form differs from the row (the form side
  // trimmed, the stored side as stored), a new patient's form that differs
  // from what it opened with (empty, or what a scan or the wizard handed
  // over), or pending settings.
  bool masterDataDiffers() const;
  // In edit mode the master data; else the anamnesis answers being edited.
  bool hasUnsavedChanges() const;
  // The stored values back into the form, read view, "Änderungen verworfen.".
  void discardChanges();
  // The settings sheet closed without saving: its values go.
  void clearPendingFieldValues();
  // Escape or "Abbrechen": true when the page keeps the key. Without a
  // stored patient nothing happens; outside edit mode the page closes
  // (false); with changes the edit warning goes up; else the form is
  // refilled and edit mode left.
  bool requestLeaveEditMode();
  // The discard question of the edit warning closed.
  void clearEditWarning();
  // A programmatic tab switch (the save of a new patient selects 0).
  void selectTab(int index);
  std::optional<int> requestedTab() const { return state().requestedTab; }
  int tabBarGeneration() const { return state().tabBarGeneration; }

  // ---- saving
  // Outside edit mode: edit mode; in edit mode: the guarded save (the page
  // validates its form before).
  QCoro::Task<void> editOrSave();
  bool saving() const { return state().saving; }
  // One save at a time; further calls while one runs do nothing.
  QCoro::Task<void> saveGuarded();
  QCoro::Task<void> savePatient(bool retriedWithoutTherapist = false);
  // True when the therapist is gone from the practice and was dropped from
  // the form.
  bool dropVanishedTherapist(std::optional<qint64> therapistId);
  // The patient row the save writes: a new row, or the stored one with the
  // pending settings and the form's columns.
  // The form's values over `base` (the row the form was filled from; none
  // for a new patient).
  Patient patientFromForm(std::optional<qint64> therapistId, const std::optional<Patient>& base) const;
  std::optional<qint64> therapistToAssign() const;

  // After an avatar upload or removal: the shown patient with its image_url
  // (empty for none), the same therapist and next appointment; nothing
  // without a patient.
  void setPatientImageUrl(const QString& address);
  // The profile picture: stored and shown at once, or removed; each tells
  // its outcome by toast. Nothing without a stored patient.
  QCoro::Task<void> setAvatar(QByteArray picture);
  QCoro::Task<void> deleteAvatar();
  // The picture just set, shown before the stored one is loaded; empty
  // after a removal.
  const QByteArray& avatarBytes() const { return avatarBytes_; }
  bool avatarActionsOffered() const { return bool(sources_.uploadAvatar); }

  // ---- deletion
  // Soft-deletes the stored patient; nothing without an id. Reports by toast.
  QCoro::Task<void> deletePatient();
  void showWarning(const QString& text);
  void showInfo(const QString& text);
  void showErrorToast(const QString& text);

  // ---- settings sheet
  void setSettingValue(const QString& key, Json value);
  // The stored patient with the pending choices merged in; none without patient.
  std::shared_ptr<const PatientWithDetails> sheetPatient() const;
  bool hasSingleTherapist() const;
  // Writes exactly the pending map; true when nothing was to write.
  QCoro::Task<bool> savePatientSettings();
  // The sheet closed, whatever the way.
  void clearPendingSettings();

  // ---- the anamnesis
  // The card's edits, registered while it edits (the page's save button and
  // its unsaved-changes question cover them).
  shell::AnamnesisEditHolder& anamnesisEditHolder() const { return *anamnesisEdit_; }
  std::optional<PatientSignature> currentAnamnesis() const;
  // The menu "Senden / Drucken" with "Anamnesebogen": a current anamnesis
  // and no edit registered.
  bool offersAnamnesisSheet() const;
  // A new "anamnese" row of the practice; the toasts say how it went.
  QCoro::Task<bool> saveAnamnesis(Json answers);
  // Received anamneses, then the submissions with nothing left to take
  // over, marked "accepted" one by one; the first failure stops.
  QCoro::Task<void> acknowledgeSubmissions();
  // The submissions "Gesehen" would mark.
  QList<PatientSignature> settledSubmissions() const;
  bool hasSubmissionsToAcknowledge() const;
  // What "Angaben prüfen" and "Ansehen" bring into view.
  enum class RevealTarget { changeRequests, anamnesis };
  // The page's scroll to a target: false while the target is not built
  // (the view model then tries again after each of the next five frames).
  void setRevealer(std::function<bool(RevealTarget)> reveal) { revealer_ = std::move(reveal); }
  // "Angaben prüfen": from another tab than "Stammdaten" it first asks
  // about unsaved anamnesis edits (stops unless they may go) and switches
  // to "Stammdaten"; then the change requests come into view.
  QCoro::Task<void> reviewProposals();
  // "Ansehen": the tab "Anamnese" with the anamnesis in view.
  void showAnamnesis();
  // True at once without unsaved anamnesis edits; else only when the user
  // lets them go, which ends the card's editing.
  QCoro::Task<bool> confirmDiscardAnamnesisEdits();
  bool anamnesisPdfBusy() const { return state().anamnesisPdfBusy; }
  // The sheet and its file name; none while one is built or without data.
  // The caller clears the busy flag (clearAnamnesisPdfBusy) when done.
  QCoro::Task<std::optional<std::pair<QByteArray, QString>>> buildAnamnesisPdf();
  void clearAnamnesisPdfBusy();
  QCoro::Task<void> printAnamnesisPdf();
  QCoro::Task<bool> saveAnamnesisPdf();

  // ---- the appointment overview and the appointments e-mail
  // Print and save share one flag, the e-mail has its own; a second click
  // while one runs does nothing.
  bool overviewBusy() const { return state().overviewBusy; }
  bool appointmentsMailBusy() const { return state().appointmentsMailBusy; }
  QCoro::Task<void> printAppointmentOverview();
  QCoro::Task<void> saveAppointmentOverview();
  QCoro::Task<void> sendAppointmentsEmail();

  // ---- paper consent ("Zugestimmt markieren")
  // The declarations without a signature of their current version.
  QStringList openDeclarations() const;
  // One row per open declaration, added in one call. A shorter answer is
  // settled by reading the stored rows back: true once every declaration
  // counts as signed there (rows the backend kept are never sent twice).
  QCoro::Task<bool> storePaperConsentRows();
  // After the confirmation: the rows, "Zustimmung vermerkt." and the media
  // tab for the signed paper, or the error toast.
  QCoro::Task<bool> recordPaperConsent();

  // ---- what the patient proposed through the questionnaire
  // The pending questionnaire proposals that still differ from the stored
  // patient (none without one), in the state's order.
  QList<PatientSignature> effectiveQuestionnaireProposals() const;
  // The pending complaint proposals holding at least one complaint item.
  QList<PatientSignature> complaintProposalsWithItems() const;
  // True when the field is on the patient (the page then shows the merged row).
  QCoro::Task<bool> applyProposalField(PatientSignature proposal, QString key);
  QCoro::Task<void> setProposalReviewStatus(PatientSignature proposal, QSet<QString> takenOver);
  // The accepted items become complaints, then the proposal is decided
  // ("accepted", or "rejected" when none was accepted).
  QCoro::Task<void> acceptComplaintItems(PatientSignature proposal, QSet<int> accepted);
  // Every item of the proposal becomes a complaint.
  QCoro::Task<void> acceptComplaintProposal(PatientSignature proposal);
  QCoro::Task<void> rejectAllProposals();
  // The availability a patient gave in a questionnaire goes onto the stored
  // patient without review: the last non-blank one of the pending
  // proposals, when it differs from the stored one. Each proposal's
  // availability is taken over once in the page's life, so an availability
  // the practice changed later is not overwritten by the same proposal; a
  // failed write is tried again with the next list.
  QCoro::Task<void> adoptProposedAvailability(QList<PatientSignature> proposals);
  // Marks a person the patient recommended as contacted, or not any more
  // (only a stored referral); the card follows the referral stream.
  QCoro::Task<bool> toggleReferralContacted(PatientReferral referral);
  // Hands the stored patient the questionnaire ("Fragebogen" of the consent
  // card): the type of the assigned therapist's work ("physiotherapie"
  // without one) and the patient's open prescription of that type, if any.
  void createQuestionnaireLink(QPointer<QWidget> context);

 protected:
  void onActivate() override { start(); }

 private:
  void runAfterFrame(int delayMs, std::function<void()> task);
  void revealAfterFrame(RevealTarget target, int retriesLeft);
  PatientDetailState current() const { return state(); }
  void publish(PatientDetailState next);
  // Several fields of the state changed at once (published when it differs).
  void update(const std::function<void(PatientDetailState&)>& change) {
    PatientDetailState next = state();
    change(next);
    emit(std::move(next));
  }
  void attachInputListeners();
  void onLocalities(const QList<ui::PostalLocality>& localities);
  void onStreets(const QList<ui::StreetSuggestion>& streets);
  void onFirstNameChanged();
  void onFirstNameFocusLost();
  void onPatientRows(const QList<Patient>& rows);
  void onTherapists(const QList<Therapist>& therapists);
  void onOffice(const std::optional<Office>& office);
  void prefillFromScan(const Json& values);
  void recomputeAppointmentsWithoutPrescription();
  void showError(const QString& text);
  template <class T>
  void follow(const std::function<Stream<T>()>& source, std::function<void(const T&)> onData,
              std::optional<QString> errorToast, bool ignoreErrors = false);

  ProposalSources proposalSources();
  ProposalOperations& proposals();
  std::optional<Patient> storedPatientValue() const;

  // ---- the kept edits (PatientFormDraft.cpp)
  // The form's values by column: the texts, the choices and the therapist.
  Json formValues() const;
  void applyFormValues(const Json& values);
  std::optional<QString> draftKeyFor(std::optional<qint64> patientId) const;
  // Keeps what the form changes against the values it was filled with while
  // it is edited and differs from the stored patient; else drops the kept row.
  void keepDraft();
  // At the page's start: the edits a killed program left are taken back
  // into the form, in edit mode, and the page says so.
  void restoreDraft();
  void dropDraft(std::optional<qint64> patientId);

  Sources sources_;
  std::function<bool(RevealTarget)> revealer_;
  ui::CityFill cityFill_;
  std::unique_ptr<shell::AnamnesisEditHolder> anamnesisEdit_ = std::make_unique<shell::AnamnesisEditHolder>();
  QCoro::Task<void> outputAppointmentOverview(bool forDownload);
  std::unique_ptr<ProposalOperations> proposals_;
  std::array<std::unique_ptr<ui::TextController>, kPatientTextFieldCount> inputs_;
  std::array<std::unique_ptr<FocusTarget>, kPatientFocusCount> focus_;
  bool focusPhone_ = false;
  bool started_ = false;
  std::optional<Json> prescriptionScanData_;
  // The slot the new-patient wizard was opened for, when it handed over.
  std::optional<std::pair<DateTime, std::optional<qint64>>> handedSlot_;
  // A new patient's form as it opened: what is typed on top of it is unsaved.
  std::optional<Patient> newPatientBaseline_;
  bool mediaLoading_ = false;
  QByteArray avatarBytes_;
  bool cardReading_ = false;
  QString titleGuessBasis_;
  // The row the form's inputs were last filled from: a save writes only the
  // columns the user changed against it.
  std::optional<Patient> formBase_;
  // The form's values as last filled from a row (or as a new patient's form
  // opened), the kept text last written, and whether this page may take
  // kept edits back (not when it was handed values to show).
  Json draftBase_ = Json::object();
  QString keptDraft_;
  bool fillingForm_ = false;
  bool mayRestoreDraft_ = true;
  QSet<QString> adoptedAvailabilities_;  // "<proposal id>:<text>"
  bool adoptingAvailability_ = false;
};

}  // namespace tolvane::patients
