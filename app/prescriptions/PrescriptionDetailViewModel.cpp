/*
 * Builds the prescription editor's state from a stored prescription or from the patient alone,
 * opens its feeds on first activation and turns form input into new states. Texts live in the
 * field controllers, while dates, flags and choices live in the state, so filling, comparing and
 * resetting the form must cover both. A change copies the current state, alters the copy and emits
 * it; a copy held across another emit would undo that emit. While the form is busy, a newer stored
 * version is parked as pending, and discarding brings it in before edit mode ends. Defaults such
 * as the number of appointments and the accident insurer are only put into new prescriptions and
 * give way to what the user entered.
 */
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "appointmentviews/CoPaymentTaskActions.h"

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "appointments/GkvDeadlines.h"
#include "appointments/TherapistRoles.h"
#include "mails/AppointmentMails.h"
#include "core/Log.h"
#include "data/readmodels/PatientReadModels.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/DataServices.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "model/TextForm.h"
#include "prescriptions/GkvPayerCatalogService.h"
#include "prescriptions/PrescriptionCorrections.h"
#include "prescriptions/form/page/BackSideDocumentation.h"
#include "prescriptions/PrescriptionEditorRules.h"
#include "prescriptions/PrescriptionFormRules.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/NameCompletion.h"

namespace tolvane {

namespace {

// Checks the registration first, so an absent service becomes a null pointer and the editor can
// run without that source.
template <class T>
std::shared_ptr<T> registered(ServiceLocator& locator) {
  return locator.isRegistered<T>() ? locator.get<T>() : nullptr;
}

// A new prescription opens in edit mode, and so does a stored one that receives values from a
// scan. The carryover banner needs all three: the carryover flag, a stored prescription and scan
// data. With scan data but no stored prescription the banner stays off and newFromScan is set
// instead.
PrescriptionEditorState initialStateOf(const PrescriptionDetailArgs& args) {
  PrescriptionEditorState s;
  s.patient = std::make_shared<const PatientWithDetails>(args.patient);
  if (args.prescriptionWithDetails)
    s.prescription = std::make_shared<const PrescriptionWithDetails>(*args.prescriptionWithDetails);
  s.prescriptionEditMode = !args.prescriptionWithDetails || args.carryoverFromScan;
  s.showScanCarryoverBanner =
      args.carryoverFromScan && args.prescriptionWithDetails.has_value() && args.prefilledScanData.has_value();
  s.newFromScan = !args.prescriptionWithDetails && args.prefilledScanData.has_value();
  return s;
}

// No number becomes an empty text rather than "0", so an unset column shows as an empty field.
QString numberText(const std::optional<qint64>& n) { return n ? QString::number(*n) : QString(); }

}  // namespace

// Sources whose service is not registered stay null or hold an empty function, which callers must
// test before use. Several lambdas keep the locator's address, so the locator has to outlive the
// returned sources and copies of them.
PrescriptionDetailSources PrescriptionDetailSources::from(ServiceLocator& locator) {
  PrescriptionDetailSources s;
  s.entities = registered<EntityRepository>(locator);
  s.prescriptions = registered<PrescriptionRepository>(locator);
  s.backPage = registered<PrescriptionBackPagePdfService>(locator);
  s.appointments = registered<AppointmentRepository>(locator);
  s.office = registered<OfficeService>(locator);
  s.permissions = registered<access::PermissionService>(locator);
  s.address = registered<ui::AddressService>(locator);
  s.firstNames = registered<ui::FirstNameSource>(locator);
  s.payerCatalog = registered<GkvPayerCatalogService>(locator);
  s.client = registered<BackendClient>(locator);
  s.joins = registered<JoinTableRepository>(locator);
  // The lambdas hold the session service and ask for the current access at each call, so a change
  // of the acting person takes effect without rebuilding the sources.
  if (auto session = registered<access::AccessSessionService>(locator)) {
    s.actingIsAdmin = [session] { return access::roleOfAccess(session->current()) == UserRole::admin; };
    s.actingSign = [session] { return changeEntrySign(session->current()); };
  }
  if (auto dao = registered<db::PrescriptionDao>(locator)) {
    // Queries the table on every call instead of keeping a row, so the answer reflects the local
    // data at that moment; an id without a local row gives none.
    s.localPrescription = [dao](qint64 id) -> std::optional<Prescription> {
      const QList<Prescription> rows = dao->findByIds({id});
      if (rows.isEmpty()) return std::nullopt;
      return rows.first();
    };
  }
  if (auto patients = registered<PatientRepository>(locator)) {
    s.localityOfZip = [patients](QString zip) { return patients->geocodeZip(std::move(zip)); };
  }
  {
    ServiceLocator* l = &locator;
    s.sendOverviewMail = [l](qint64 patientId) { return sendAppointmentOverviewMail(*l, patientId); };
    // The overview outputs must be complete before the confirmation outputs below, which copy
    // printPdf and loadLogo from them. Copied earlier, those two would be empty.
    s.overviewOutputs = AppointmentOverviewOutputs::standard();
    s.overviewOutputs.keepPaperFormat = paperFormatKeeper(locator);
    s.overviewOutputs.loadLogo = paperLogoLoader(locator);
    s.confirmationOutputs.savePdf = AppointmentOverviewOutputs::pdfSaver(QStringLiteral("Behandlungsbestätigung speichern"));
    s.confirmationOutputs.printPdf = s.overviewOutputs.printPdf;
    s.confirmationOutputs.loadLogo = s.overviewOutputs.loadLogo;
  }
  // The lambdas work through the locator and not through the repository itself; its presence only
  // decides whether bank transactions and invoice items are offered at all.
  if (s.entities) {
    ServiceLocator* l = &locator;
    s.bankTransactions = [l] { return BankTransactionService::watchAll(*l); };
    s.invoiceItems = [l](qint64 invoiceId) { return fetchChildRows<InvoiceItem>(*l, invoiceId); };
  }
  if (auto coPayments = registered<CoPaymentTaskActions>(locator)) {
    s.syncCoPayments = [coPayments](QList<Invoice> invoices, QList<Prescription> prescriptions) {
      return coPayments->syncPrescriptionCoPayments(std::move(invoices), std::move(prescriptions));
    };
  }
  return s;
}

// The base class is initialised before the members, so initialStateOf still reads the full args
// before args_ takes them by move. The rest of the body may only use sources_ and args_, since
// both parameters are moved from by then.
PrescriptionDetailViewModel::PrescriptionDetailViewModel(ServiceLocator& locator, PrescriptionDetailSources sources,
                                                 PrescriptionDetailArgs args)
    : BaseViewModel(initialStateOf(args), locator.get<ui::ToastService>()), sources_(std::move(sources)), args_(std::move(args)) {
  // The controllers have to exist before the fill at the end of the constructor, because field()
  // dereferences the array entry without a check.
  for (auto& f : fields_) f = new ui::TextController(QString(), this);
  installDefaultScanOperations();
  installDefaultConfirmation();
  lookupLocality = sources_.localityOfZip;
  // Without a backend client the function stays empty, which marks that no change mails can be
  // started. The lambda keeps the locator's address, so the locator must outlive this object.
  if (sources_.client) {
    ServiceLocator* l = &locator;
    startAppointmentChangeMails = [l] { triggerAppointmentChangeEmails(*l); };
  }
  if (args_.prescriptionWithDetails)
    fillFromPrescription(*args_.prescriptionWithDetails);
  else
    fillFromPatient();
}

PrescriptionDetailViewModel::~PrescriptionDetailViewModel() = default;

void PrescriptionDetailViewModel::dispose() { ViewModelBase::dispose(); }

// An injected clock takes precedence over the system time, which lets time-dependent rules run
// against a fixed moment.
DateTime PrescriptionDetailViewModel::now() const { return sources_.now ? sources_.now() : DateTime::now(); }

// The enum value is the array index, so the enumerators must stay contiguous from 0, and
// kRxFieldCount must follow the last one.
ui::TextController& PrescriptionDetailViewModel::field(RxField key) const { return *fields_[std::size_t(key)]; }
QString PrescriptionDetailViewModel::text(RxField key) const { return field(key).text(); }
void PrescriptionDetailViewModel::setText(RxField key, const QString& value) { field(key).setText(value); }

// Replaces only the PrescriptionDetailState part of the editor state through the base reference;
// the fields that PrescriptionEditorState adds keep their values from the copy. Use update() or
// set() for those added fields.
void PrescriptionDetailViewModel::emitChanges(const PrescriptionDetailState::Changes& changes) {
  PrescriptionEditorState next = state();
  static_cast<PrescriptionDetailState&>(next) = state().copyWith(changes);
  emit(std::move(next));
}

// The callback works on a copy that is emitted after it returns. If the callback itself emitted
// through this object, the final emit would overwrite that with the older copy.
void PrescriptionDetailViewModel::update(const std::function<void(PrescriptionEditorState&)>& change) {
  PrescriptionEditorState next = state();
  change(next);
  emit(std::move(next));
}

void PrescriptionDetailViewModel::setWarningDialogOpen(bool open) { set(&PrescriptionEditorState::warningDialogOpen, open); }

void PrescriptionDetailViewModel::requestFocus(RxField key) { Q_EMIT focusRequested(key); }

// The pointer refers to an object owned by the state, so it must not be kept across an emit that
// replaces the shown prescription. It is null for a new prescription.
const Prescription* PrescriptionDetailViewModel::shownPrescription() const {
  return state().prescription ? state().prescription->prescription.get() : nullptr;
}

// ---- lifecycle

void PrescriptionDetailViewModel::start() { activate(); }

// The flag makes a repeated activation harmless: feeds are opened and scan values filled in once.
// Field listeners are connected after the constructor's fill but before the scan prefill, so the
// scanned texts reach them. The after-frame steps come last, when the feeds have been requested.
void PrescriptionDetailViewModel::onActivate() {
  if (started_) return;
  started_ = true;
  watchAddressSuggestions();
  watchPermissions();
  loadStatutoryData();
  watchAccidentInsurers();
  // A new prescription has no id, so none is passed here and the feed function has to cope with
  // that.
  watchPrescriptionData(shownPrescription() ? shownPrescription()->id : std::nullopt);
  watchPatientPrescriptions();
  watchTherapists();
  watchOffice();
  connectFieldListeners();
  watchTreatments();
  runAfterFrameSteps();
}

// Edit mode is entered before the scan values are put in. Scan data handed over with a stored
// prescription is used only if the carryover flag is set; without the flag it is ignored here and
// the missing signature is not asked about either.
void PrescriptionDetailViewModel::runAfterFrameSteps() {
  if (args_.startInEditMode) startEditing();
  const bool isNew = !args_.prescriptionWithDetails;
  if (isNew) requestFocus(RxField::numberOfAppointments);
  if (args_.prefilledScanData && (isNew || args_.carryoverFromScan)) {
    prefillFromScan(*args_.prefilledScanData);
    showMissingSignatureDialog(*args_.prefilledScanData);
  }
}

// ---- filling

void PrescriptionDetailViewModel::fillPatientInsuranceFields() {
  // Insurance number, insured status and payer IK come from the patient even when a stored
  // prescription is shown, because fillFromPrescription calls this too.
  const Patient& patient = state().patient->patient;
  setText(RxField::insuranceNumber, patient.insuranceNumber.value_or(QString()));
  // Copied only after setText, so anything published in reaction to the new text is kept and not
  // overwritten by an older copy.
  PrescriptionEditorState next = state();
  next.insuredStatus = parseInsuredStatus(patient.insuredStatus ? Json(patient.insuredStatus->toStdString()) : Json());
  next.insurerIk = patient.insurerIk;
  emit(std::move(next));
}

// Writes the form from a stored version in three emits with the texts in between. The details can
// be the very object the state owns, as when pending changes are applied, so nothing in here may
// replace state().prescription while they are still being read. The held scan image is dropped at
// the end, so a caller that wants to keep it must not refill.
void PrescriptionDetailViewModel::fillFromPrescription(const PrescriptionWithDetails& details) {
  Batch batch(*this);
  // Taken by value: the fallback yields a separate row for display, and the stored prescription
  // itself stays unchanged.
  const Prescription p = state().patient ? withPatientFallback(details.prescription, state().patient->patient)
                                         : *details.prescription;
  fillPatientInsuranceFields();
  PrescriptionDetailState::Changes first;
  first.date = p.date;
  first.birthDate = p.birthDate;
  first.insuranceType = insuranceTypeOfPrescription(p);
  first.selectedTreatments = details.treatments;
  first.selectedTreatmentCounts = treatmentCountsWithInitialConsultation(details.treatments, details.treatmentCounts);
  emitChanges(first);

  setText(RxField::numberOfAppointments, numberText(p.numberOfAppointments));
  setText(RxField::insuranceCompany, p.insuranceCompany.value_or(QString()));
  setText(RxField::diagnosis, p.diagnosis.value_or(QString()));
  setText(RxField::firstName, p.firstName.value_or(QString()));
  setText(RxField::lastName, p.lastName.value_or(QString()));
  setText(RxField::patientZipCode, p.patientZipCode.value_or(QString()));
  setText(RxField::patientCity, p.patientCity.value_or(QString()));
  setText(RxField::patientStreet, p.patientStreet.value_or(QString()));
  setText(RxField::patientHouseNumber, p.patientHouseNumber.value_or(QString()));
  setText(RxField::doctor, p.doctor.value_or(QString()));
  setText(RxField::additionalDoctor, p.additionalDoctor.value_or(QString()));
  setText(RxField::officePhone, p.officePhone.value_or(QString()));
  setText(RxField::officeFax, p.officeFax.value_or(QString()));
  setText(RxField::officeName, p.officeName.value_or(QString()));
  setText(RxField::officeZipCode, p.officeZipCode.value_or(QString()));
  setText(RxField::officeCity, p.officeCity.value_or(QString()));
  setText(RxField::officeStreet, p.officeStreet.value_or(QString()));
  setText(RxField::officeHouseNumber, p.officeHouseNumber.value_or(QString()));
  setText(RxField::doctorBsnr, p.doctorBsnr.value_or(QString()));
  setText(RxField::doctorLanr, p.doctorLanr.value_or(QString()));
  setText(RxField::icd10Code, p.icd10Code.value_or(QString()));
  setText(RxField::indicationKey, p.indicationKey.value_or(QString()));
  setText(RxField::approvalMark, p.approvalMark.value_or(QString()));
  setText(RxField::caseNumber, p.caseNumber.value_or(QString()));
  setText(RxField::frequencyMin, numberText(p.frequencyPerWeekMin));
  setText(RxField::frequencyMax, numberText(p.frequencyPerWeekMax));
  setText(RxField::leadSymptomText, p.leadSymptomText.value_or(QString()));
  setText(RxField::therapyGoals, p.therapyGoals.value_or(QString()));
  setText(RxField::personnelNumber, p.personnelNumber.value_or(QString()));
  // The copy must start here, after the first emit and the texts. Taken at the top of the method,
  // it would put the old dates, insurance type and treatments back when emitted.
  PrescriptionEditorState next = state();
  // Treatments that come from storage do not count as chosen by the user, so the mark is reset
  // with each refill.
  next.treatmentsTouched = false;
  next.prescriptionCategory = p.prescriptionCategory;
  next.coPaymentStatus = p.coPaymentStatus;
  next.urgent = p.urgent;
  next.interruptionMark = p.interruptionMark;
  // Normalised first and then split into letters, the same path setLeadSymptoms takes, so stored
  // and chosen symptoms have one form and compare equal.
  next.leadSymptoms = leadSymptomLetters(normalizeLeadSymptoms(p.leadSymptoms));
  next.therapyReportRequested = p.therapyReportRequested;
  next.homeVisit = p.homeVisit;
  next.approvalDate = p.approvalDate;
  next.accidentMark = p.accidentMark;
  next.bvgSer = p.bvgSer;
  next.extendedOutpatientPhysio = p.extendedOutpatientPhysio;
  next.remedyRoles = details.remedyRoles;
  next.selfPayTreatmentId = p.selfPayTreatmentId;
  next.selfPayCount = p.selfPayCount;
  next.unitsPerAppointment = p.unitsPerAppointment;
  emit(std::move(next));

  // These values go out after the full copy above has been emitted; sent before it, they would be
  // overwritten by that copy.
  PrescriptionDetailState::Changes second;
  second.formType = prescriptionFormTypeFromText(p.formType);
  second.therapyType = therapyKindFromText(p.therapyType);
  second.accidentDate = p.accidentDate;
  second.validUntil = p.validUntil;
  second.accidentInsurerId = p.accidentInsurerId;
  emitChanges(second);
  set(&PrescriptionEditorState::scanImageBytes, {});
}

// Fills a new prescription from the patient's master data. The fingerprint is recorded as the very
// last step, so the prefilled values and the default number of appointments belong to the starting
// point and do not count as user changes.
void PrescriptionDetailViewModel::fillFromPatient() {
  Batch batch(*this);
  const PatientWithDetails& details = *state().patient;
  const Patient& patient = details.patient;
  fillPatientInsuranceFields();
  setText(RxField::firstName, patient.firstName);
  setText(RxField::lastName, patient.lastName);
  setText(RxField::patientZipCode, patient.zip.value_or(QString()));
  setText(RxField::patientCity, patient.city.value_or(QString()));
  setText(RxField::patientStreet, patient.street.value_or(QString()));
  setText(RxField::patientHouseNumber, patient.houseNumber.value_or(QString()));
  setText(RxField::insuranceCompany, patient.insuranceCompany.value_or(QString()));
  PrescriptionDetailState::Changes c;
  c.birthDate = patient.birthDate;
  // The patient's therapist decides the therapy type through their roles; a patient without one
  // starts with physiotherapie.
  c.therapyType = details.therapist ? appointmentTypeForRoles(therapistRolesOf(*details.therapist))
                                    : AppointmentType::physiotherapie;
  emitChanges(c);
  // There is no earlier insurance type to compare with, so none is passed; the field is still
  // empty at this point and takes the default for the current type.
  applyDefaultNumberOfAppointments(std::nullopt);
  set(&PrescriptionEditorState::scanImageBytes, {});
  set(&PrescriptionEditorState::initialFormFingerprint, formFingerprint());
}

// Joins the compared form values into one text, so two moments can be compared by a plain string
// test. The order of the parts is fixed and must be the same for both sides; a fingerprint is
// meant for comparison within a running editor, not for storage.
QString PrescriptionDetailViewModel::formFingerprint() const {
  // Holds the text fields except leadSymptomText, which is added further down in trimmed form, so
  // blanks around it make no difference.
  static constexpr RxField kOrder[] = {
      RxField::numberOfAppointments, RxField::insuranceCompany, RxField::diagnosis,       RxField::firstName,
      RxField::lastName,             RxField::patientZipCode,   RxField::patientCity,     RxField::patientStreet,
      RxField::patientHouseNumber,   RxField::doctor,           RxField::additionalDoctor, RxField::officePhone,
      RxField::officeFax,            RxField::officeName,       RxField::officeZipCode,   RxField::officeCity,
      RxField::officeStreet,         RxField::officeHouseNumber, RxField::doctorBsnr,     RxField::doctorLanr,
      RxField::icd10Code,            RxField::indicationKey,    RxField::approvalMark,    RxField::caseNumber,
      RxField::therapyGoals,         RxField::personnelNumber,  RxField::frequencyMin,    RxField::frequencyMax,
      RxField::insuranceNumber};
  QStringList parts;
  for (RxField f : kOrder) parts << text(f);
  const auto& s = state();
  const auto opt = [](const auto& v) { return records::valueText(v); };
  // Derived values are used where the raw state would mislead: an approval date without an
  // approval mark counts as none, and lead symptoms enter in normalised form.
  parts << opt(state().insuredStatus) << opt(state().insurerIk) << opt(s.date) << opt(s.birthDate) << opt(s.formType)
        << opt(s.insuranceType) << opt(s.accidentDate) << opt(s.validUntil) << opt(state().prescriptionCategory)
        << opt(state().coPaymentStatus) << opt(state().urgent) << opt(state().interruptionMark) << opt(normalizedLeadSymptoms())
        << opt(leadSymptomTextOrNull()) << opt(state().therapyReportRequested) << opt(state().homeVisit)
        << opt(approvalDateIfMarked()) << opt(state().accidentMark) << opt(state().bvgSer) << opt(state().extendedOutpatientPhysio);
  QStringList roles;
  for (auto it = state().remedyRoles.cbegin(); it != state().remedyRoles.cend(); ++it)
    roles << QString::number(it.key()) + QLatin1Char('=') + it.value();
  // Sorting removes the influence of the map's iteration order. It is a text sort: counts of 2 for
  // treatment 7 and 6 for treatment 12 give "12=6,7=2".
  roles.sort();
  parts << roles.join(QLatin1Char(',')) << opt(state().unitsPerAppointment);
  QStringList ids;
  // The treatment ids are left in selection order, so choosing the same treatments in another
  // order gives a different fingerprint.
  for (const auto& t : s.selectedTreatments) ids << opt(t.id);
  parts << ids.join(QLatin1Char(','));
  QStringList counts;
  for (auto it = s.selectedTreatmentCounts.cbegin(); it != s.selectedTreatmentCounts.cend(); ++it)
    counts << QString::number(it.key()) + QLatin1Char('=') + QString::number(it.value());
  counts.sort();
  // Only whether a scan is held is recorded, not its bytes, so swapping one held image for another
  // leaves the fingerprint as it is.
  parts << counts.join(QLatin1Char(',')) << opt(state().scanImageBytes.has_value());
  return parts.join(QLatin1Char('|'));
}

// Any one of the three is enough to hold back incoming versions: a refill at such a moment would
// overwrite typed text, disturb a running save or drop the held scan.
bool PrescriptionDetailViewModel::isBusyEditing() const {
  return state().prescriptionEditMode || state().isSaving || state().scanImageBytes.has_value();
}

// The result is owned by the state and valid only until the next emit that replaces it; null means
// that no version is stored yet.
const PrescriptionWithDetails* PrescriptionDetailViewModel::latestStoredPrescription() const {
  if (state().pendingPrescription) return &*state().pendingPrescription;
  return state().prescription.get();
}

void PrescriptionDetailViewModel::followShownPrescription(const PrescriptionWithDetails& details) {
  // A further version arriving while busy replaces the waiting one, so there is never a queue,
  // just the latest.
  if (isBusyEditing()) {
    set(&PrescriptionEditorState::pendingPrescription, std::make_shared<const PrescriptionWithDetails>(details));
    return;
  }
  Batch batch(*this);
  set(&PrescriptionEditorState::pendingPrescription, {});
  // The shown prescription is replaced before the form is filled from the same details, so state
  // and fields describe the same version.
  PrescriptionDetailState::Changes c;
  c.prescription = std::make_shared<const PrescriptionWithDetails>(details);
  emitChanges(c);
  fillFromPrescription(details);
}

// Refills the form even when nothing is pending, which is what resets typed values to the stored
// ones. A new prescription has nothing to go back to, so its fields stay as they are.
void PrescriptionDetailViewModel::applyPendingPrescription() {
  Batch batch(*this);
  if (state().pendingPrescription) {
    PrescriptionDetailState::Changes c;
    // The change set takes its own share of the pending version first, because the next step
    // clears it from the state and could otherwise release it.
    c.prescription = state().pendingPrescription;
    set(&PrescriptionEditorState::pendingPrescription, {});
    emitChanges(c);
  }
  if (state().prescription) fillFromPrescription(*state().prescription);
}

void PrescriptionDetailViewModel::discardChanges() {
  Batch batch(*this);
  set(&PrescriptionEditorState::scannedInsuranceNumber, {});
  set(&PrescriptionEditorState::scanImageBytes, {});
  // Applies the pending version directly: edit mode is still on here, so followShownPrescription
  // would only park it again.
  applyPendingPrescription();
  set(&PrescriptionEditorState::highlightMissingFields, false);
  PrescriptionDetailState::Changes c;
  c.prescriptionEditMode = false;
  c.editWarning = false;
  emitChanges(c);
  toast().showInfo(page(), QStringLiteral("Änderungen verworfen"));
}

void PrescriptionDetailViewModel::resetFormFlag() {
  PrescriptionDetailState::Changes c;
  c.editWarning = false;
  emitChanges(c);
}

// Leaving with unsaved changes only raises editWarning and stays in edit mode; the decision then
// rests with the page, which continues through discardChanges or clears the warning with
// resetFormFlag.
void PrescriptionDetailViewModel::requestLeaveEditMode() {
  if (!state().prescriptionEditMode || !state().prescription) return;
  if (hasUnsavedChanges()) {
    PrescriptionDetailState::Changes c;
    c.editWarning = true;
    emitChanges(c);
    return;
  }
  Batch batch(*this);
  fillFromPrescription(*state().prescription);
  PrescriptionDetailState::Changes c;
  c.prescriptionEditMode = false;
  emitChanges(c);
}

// ---- form setters

void PrescriptionDetailViewModel::setDate(std::optional<DateTime> date) {
  PrescriptionDetailState::Changes c;
  c.date = date;
  emitChanges(c);
}

void PrescriptionDetailViewModel::setBirthDate(std::optional<DateTime> date) {
  PrescriptionDetailState::Changes c;
  c.birthDate = date;
  emitChanges(c);
}

void PrescriptionDetailViewModel::setAccidentDate(std::optional<DateTime> date) {
  PrescriptionDetailState::Changes c;
  c.accidentDate = date;
  emitChanges(c);
}

void PrescriptionDetailViewModel::setValidUntil(std::optional<DateTime> date) {
  // The end of validity that follows from form type and issue date is not stored as an entry of
  // its own. If the rule gives 28 March, picking 28 March stores none, while picking 29 March
  // stores that day. The shown prescription's issue date goes before the date in the form.
  const Prescription* shown = shownPrescription();
  const std::optional<DateTime> issue = shown && shown->issueDate ? shown->issueDate : state().date;
  const std::optional<QDate> implied = fixedValidityEnd(state().formType, calendarDayOf(issue));
  const std::optional<QDate> day = calendarDayOf(date);
  PrescriptionDetailState::Changes c;
  // Both optionals must hold a day before they are compared; for a form type without a fixed end,
  // the picked day is kept as it is.
  if (day && implied && *day == *implied)
    c.validUntil = std::optional<DateTime>();
  else
    c.validUntil = day ? std::optional<DateTime>(DateTime::local(day->year(), day->month(), day->day())) : std::nullopt;
  emitChanges(c);
}

void PrescriptionDetailViewModel::setInsuranceType(std::optional<InsuranceType> type) {
  Batch batch(*this);
  // Remembered before the emit, because the default number of appointments can only be recognised
  // as untouched by comparing it with the default of the old type.
  const std::optional<InsuranceType> before = state().insuranceType;
  PrescriptionDetailState::Changes c;
  c.insuranceType = type;
  emitChanges(c);
  log(QStringLiteral("Insurance type changed to ") + (type ? enumName(*type) : QStringLiteral("null")));
  if (!state().prescription) applyDefaultNumberOfAppointments(before);
  takeOverLastAccidentInsurer();
  updateInsuranceSuggestions();
}

void PrescriptionDetailViewModel::setFormType(std::optional<PrescriptionFormType> formType) {
  Batch batch(*this);
  const std::optional<InsuranceType> before = state().insuranceType;
  const std::optional<InsuranceType> oldImplied = insuranceTypeForFormType(state().formType);
  const std::optional<InsuranceType> newImplied = insuranceTypeForFormType(formType);
  // A form type that implies an insurance type sets it. Changing to one that implies none clears
  // the type only if it still equals what the old form implied; a type chosen differently by the
  // user survives the change.
  std::optional<InsuranceType> insurance = before;
  if (newImplied)
    insurance = newImplied;
  else if (oldImplied && oldImplied == before)
    insurance.reset();
  PrescriptionDetailState::Changes c;
  c.formType = formType;
  c.insuranceType = insurance;
  emitChanges(c);
  if (!state().prescription) applyDefaultNumberOfAppointments(before);
  takeOverLastAccidentInsurer();
}

// Replaces the number only while it is still a default. If the old type's default were 6, a field
// showing 6 or nothing would take the new default, while 8 would stay. Once the user has typed a
// number, nothing is replaced, even if it equals the default.
void PrescriptionDetailViewModel::applyDefaultNumberOfAppointments(std::optional<InsuranceType> previousType) {
  if (numberOfAppointmentsTouched_) return;
  const QString current = text(RxField::numberOfAppointments);
  if (!current.isEmpty() && current != defaultNumberOfAppointments(previousType)) return;
  setText(RxField::numberOfAppointments, defaultNumberOfAppointments(state().insuranceType));
}

// Proposes the insurer last used, for a new prescription under professionalAssociation with none
// selected yet. A choice by the user ends the proposals.
void PrescriptionDetailViewModel::takeOverLastAccidentInsurer() {
  const auto& s = state();
  if (s.prescription || accidentInsurerChosenByUser_) return;
  if (s.insuranceType != InsuranceType::professionalAssociation || s.accidentInsurerId) return;
  if (!s.lastAccidentInsurerId) return;
  // The id is taken only if the loaded list still holds it undeleted. With the list not yet loaded
  // nothing happens, so the call has to be repeated once insurers arrive.
  for (const auto& insurer : s.accidentInsurers) {
    if (!insurer.deleted && insurer.id == s.lastAccidentInsurerId) {
      PrescriptionDetailState::Changes c;
      c.accidentInsurerId = insurer.id;
      emitChanges(c);
      return;
    }
  }
}

bool PrescriptionDetailViewModel::isPhysiotherapy() const { return rxform::isPhysiotherapy(state()); }

// Hides the date without clearing it: if the mark is typed again, the date kept in the state
// counts again.
std::optional<DateTime> PrescriptionDetailViewModel::approvalDateIfMarked() const {
  return text(RxField::approvalMark).trimmed().isEmpty() ? std::nullopt : state().approvalDate;
}

// A text of blanks only counts as no entry, and the returned text is trimmed.
std::optional<QString> PrescriptionDetailViewModel::leadSymptomTextOrNull() const {
  const QString t = text(RxField::leadSymptomText).trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> PrescriptionDetailViewModel::normalizedLeadSymptoms() const {
  return normalizeLeadSymptoms(state().leadSymptoms.join(QString()));
}

void PrescriptionDetailViewModel::setUnitsPerAppointment(std::optional<qint64> units) {
  // None is ignored, so this setter can change the units but not clear them; an unchanged value
  // causes no emit.
  if (!units || units == state().unitsPerAppointment) return;
  set(&PrescriptionEditorState::unitsPerAppointment, units);
}

void PrescriptionDetailViewModel::setCoPaymentStatus(std::optional<QString> status) {
  set(&PrescriptionEditorState::coPaymentStatus, std::move(status));
}

void PrescriptionDetailViewModel::setExtendedOutpatientPhysio(bool value) {
  set(&PrescriptionEditorState::extendedOutpatientPhysio, value);
}

void PrescriptionDetailViewModel::setBvgSer(bool value) {
  set(&PrescriptionEditorState::bvgSer, value);
}

void PrescriptionDetailViewModel::setAccidentMark(std::optional<QString> mark) {
  set(&PrescriptionEditorState::accidentMark, normalizeAccidentMark(mark));
}

void PrescriptionDetailViewModel::setHomeVisit(bool value) {
  set(&PrescriptionEditorState::homeVisit, value);
}

void PrescriptionDetailViewModel::setTherapyReportRequested(bool value) {
  set(&PrescriptionEditorState::therapyReportRequested, value);
}

// Joins the letters to one text, normalises it and splits it again, so the order or form in which
// the page hands them over does not decide what is held.
void PrescriptionDetailViewModel::setLeadSymptoms(const QStringList& letters) {
  set(&PrescriptionEditorState::leadSymptoms, leadSymptomLetters(normalizeLeadSymptoms(letters.join(QString()))));
}

void PrescriptionDetailViewModel::setUrgent(bool value) {
  set(&PrescriptionEditorState::urgent, value);
}

void PrescriptionDetailViewModel::setPrescriptionCategoryKey(std::optional<QString> key) {
  set(&PrescriptionEditorState::prescriptionCategory, std::move(key));
}

void PrescriptionDetailViewModel::setInterruptionMark(std::optional<QString> letter) {
  set(&PrescriptionEditorState::interruptionMark, std::move(letter));
}

void PrescriptionDetailViewModel::setApprovalDate(std::optional<DateTime> date) {
  // Reduced to the calendar day, so two picks of the same day at different times give the same
  // value and do not look like a change.
  const std::optional<QDate> day = calendarDayOf(date);
  set(&PrescriptionEditorState::approvalDate,
      day ? std::optional<DateTime>(DateTime::local(day->year(), day->month(), day->day())) : std::nullopt);
}

void PrescriptionDetailViewModel::setSelfPayExtra(std::optional<qint64> treatmentId) {
  Batch batch(*this);
  set(&PrescriptionEditorState::selfPayTreatmentId, treatmentId);
  // A count without its treatment would have no meaning and could attach itself to the next
  // treatment chosen.
  if (!treatmentId) set(&PrescriptionEditorState::selfPayCount, std::nullopt);
}

// A single extra is the normal case and is held as none: 3 stays 3, while 1, 0 and negative
// numbers become none.
void PrescriptionDetailViewModel::setSelfPayExtraCount(std::optional<qint64> count) {
  set(&PrescriptionEditorState::selfPayCount, count && *count > 1 ? count : std::nullopt);
}

void PrescriptionDetailViewModel::setInsuredStatus(std::optional<GkvInsuredStatus> status) {
  set(&PrescriptionEditorState::insuredStatus, status);
}

void PrescriptionDetailViewModel::setPayerIk(std::optional<QString> ik) {
  Batch batch(*this);
  // A blank IK is treated like none, so clearing the field removes the payer instead of storing an
  // empty one.
  if (ik && ik->trimmed().isEmpty()) ik.reset();
  // An insurer name already entered is never replaced. The lookup has to come before the IK is
  // moved into the state, and without a loaded catalogue only the IK is set.
  if (ik && text(RxField::insuranceCompany).trimmed().isEmpty() && state().payerCatalog)
    if (const auto name = state().payerCatalog->payerNameOf(ik)) setText(RxField::insuranceCompany, *name);
  set(&PrescriptionEditorState::insurerIk, std::move(ik));
}

// Sets only the street name and then asks for the focus on the house number, which the suggestion
// does not fill in.
void PrescriptionDetailViewModel::takeOverPatientStreet(const ui::StreetSuggestion& suggestion) {
  setText(RxField::patientStreet, suggestion.name);
  requestFocus(RxField::patientHouseNumber);
}

void PrescriptionDetailViewModel::takeOverDoctorStreet(const ui::StreetSuggestion& suggestion) {
  setText(RxField::officeStreet, suggestion.name);
  requestFocus(RxField::officeHouseNumber);
}

}  // namespace tolvane
