// Saving the prescription form: the row, its treatment rows and the scan.
//
// The columns the form does not edit (co-payment, activation, billing
// closed, logs, attempts …) are taken from the newest version known at the
// save: the local row as it stands now, else the pending version when one
// waits, else the shown one. The version shown when editing began may be
// older; writing it back would undo another device's change.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "appointments/AppointmentLength.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/Stream.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "prescriptions/PrescriptionCorrections.h"
#include "prescriptions/PrescriptionEditorRules.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/NamedToast.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/PersonalDataRules.h"

#include <QPointer>

namespace tolvane {

namespace {

std::optional<QString> trimmedOrNone(const QString& text) {
  const QString t = text.trimmed();
  return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> personnelNumberOf(const QString& text) {
  QString compact;
  compact.reserve(text.size());
  for (const QChar c : text)
    if (!c.isSpace()) compact.append(c);
  return trimmedOrNone(compact.toUpper());
}

// The treatment rows' extra columns for the prescription's links.
JoinTableRepository::ExtraFields linkFieldsOf(const QHash<qint64, Json>& rows) {
  JoinTableRepository::ExtraFields extra;
  for (auto it = rows.cbegin(); it != rows.cend(); ++it) extra.insert(it.key(), it.value());
  return extra;
}

}  // namespace

ui::AppDialogParams confirmationDialogParams(const ConfirmationQuestion& question) {
  ui::AppDialogParams params;
  params.title = question.title;
  params.message = question.message;
  params.confirmLabel = question.confirmLabel;
  params.cancelLabel = question.cancelLabel;
  params.destructive = question.destructive;
  params.confirmIcon = ui::icons::check;
  return params;
}

void PrescriptionDetailViewModel::installDefaultConfirmation() {
  askConfirmation = ownedCoroutine([this](ConfirmationQuestion question) -> QCoro::Task<bool> {
    QPointer<QWidget> context(page());
    if (!context) co_return true;  // nobody to ask: the page is gone
    const std::optional<bool> answer = co_await ui::showAppDialog(context, confirmationDialogParams(question));
    co_return answer.value_or(false);
  });
}

std::optional<Prescription> PrescriptionDetailViewModel::newestStoredRow() const {
  // The local row first: the feed reads it, so a held version is never
  // newer, and one that arrived out of order may be older.
  const Prescription* shown = shownPrescription();
  if (!shown) return std::nullopt;
  if (shown->id && sources_.localPrescription) {
    if (std::optional<Prescription> local = sources_.localPrescription(*shown->id)) return local;
  }
  if (state().pendingPrescription) return state().pendingPrescription->prescription;
  return *shown;
}

QCoro::Task<bool> PrescriptionDetailViewModel::save() {
  if (state().isSaving) co_return false;
  if (shownPrescription() && blockIfBilled()) co_return false;
  QPointer<PrescriptionDetailViewModel> self(this);
  const bool mayGoOn = co_await confirmSaveWithoutTreatments();
  if (!self || !mayGoOn) co_return false;
  set(&PrescriptionEditorState::isSaving, true);
  bool written = false;
  std::exception_ptr failure;
  try {
    written = co_await writePrescription();
    if (self && written) {
      set(&PrescriptionEditorState::pendingPrescription, {});
      co_await checkScannedInsuranceNumber();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    set(&PrescriptionEditorState::isSaving, false);
  }
  if (failure) std::rethrow_exception(failure);
  co_return written;
}

QCoro::Task<bool> PrescriptionDetailViewModel::confirmSaveWithoutTreatments() {
  const auto& s = state();
  if (s.prescription || !s.selectedTreatments.isEmpty()) co_return true;
  if (s.insuranceType == InsuranceType::law || s.formType == PrescriptionFormType::bundeswehr) co_return true;
  if (!askConfirmation) co_return true;
  ConfirmationQuestion question;
  question.title = QStringLiteral("Keine Behandlungen gewählt");
  question.message = QStringLiteral(
      "Ohne gewählte Behandlungen bekommt der Patient keine Honorarvereinbarung zum Unterschreiben — auch nicht über "
      "den per E-Mail verschickten Fragebogen. Trotzdem speichern?");
  question.confirmLabel = QStringLiteral("Trotzdem speichern");
  question.cancelLabel = QStringLiteral("Zurück");
  co_return co_await askConfirmation(std::move(question));
}

Prescription PrescriptionDetailViewModel::buildPrescription(const Prescription* stored, qint64 officeId,
                                                        const std::optional<StoredScanImage>& newScan) const {
  const auto& s = state();
  // Every column the form does not edit keeps the stored value.
  Prescription p = stored ? *stored : Prescription{};
  if (!stored) {
    p = Prescription{};
    p.createdAt = now();
  }
  const auto typed = [this](RxField key) { return std::optional<QString>(text(key)); };
  p.officeId = officeId;
  p.patientId = s.patient->patient.id;
  p.date = s.date;
  p.numberOfAppointments = wholeNumberOfText(text(RxField::numberOfAppointments));
  p.insuredType = s.insuranceType ? std::optional<QString>(storedName(*s.insuranceType)) : std::nullopt;
  p.insuranceCompany = typed(RxField::insuranceCompany);
  p.diagnosis = typed(RxField::diagnosis);
  p.firstName = typed(RxField::firstName);
  p.lastName = typed(RxField::lastName);
  p.birthDate = s.birthDate;
  p.patientZipCode = typed(RxField::patientZipCode);
  p.patientCity = typed(RxField::patientCity);
  p.patientStreet = typed(RxField::patientStreet);
  p.patientHouseNumber = typed(RxField::patientHouseNumber);
  p.doctor = typed(RxField::doctor);
  p.additionalDoctor = typed(RxField::additionalDoctor);
  p.officePhone = typed(RxField::officePhone);
  p.officeFax = typed(RxField::officeFax);
  p.officeName = typed(RxField::officeName);
  p.officeZipCode = typed(RxField::officeZipCode);
  p.officeCity = typed(RxField::officeCity);
  p.officeStreet = typed(RxField::officeStreet);
  p.officeHouseNumber = typed(RxField::officeHouseNumber);
  p.doctorBsnr = trimmedOrNone(text(RxField::doctorBsnr));
  p.doctorLanr = trimmedOrNone(text(RxField::doctorLanr));
  p.icd10Code = trimmedOrNone(text(RxField::icd10Code));
  p.indicationKey = trimmedOrNone(text(RxField::indicationKey));
  p.approvalMark = trimmedOrNone(text(RxField::approvalMark));
  p.caseNumber = trimmedOrNone(text(RxField::caseNumber));
  p.frequencyPerWeekMin = wholeNumberOfText(text(RxField::frequencyMin));
  p.frequencyPerWeekMax = wholeNumberOfText(text(RxField::frequencyMax));
  p.formType = s.formType ? std::optional<QString>(storedName(*s.formType)) : std::nullopt;
  p.therapyType = s.therapyType ? std::optional<QString>(storedName(*s.therapyType)) : std::nullopt;
  p.accidentDate = s.accidentDate;
  p.validUntil = s.validUntil;
  p.accidentInsurerId =
      s.insuranceType == InsuranceType::professionalAssociation ? s.accidentInsurerId : std::nullopt;
  p.prescriptionCategory = prescriptionCategoryKey();
  p.coPaymentStatus = coPaymentStatusKey();
  p.urgent = state().urgent;
  p.interruptionMark = state().interruptionMark;
  p.therapyReportRequested = state().therapyReportRequested;
  p.homeVisit = state().homeVisit;
  p.accidentMark = state().accidentMark;
  p.bvgSer = state().bvgSer;
  p.selfPayTreatmentId = state().selfPayTreatmentId;
  p.selfPayCount = state().selfPayCount;
  p.extendedOutpatientPhysio = s.formType == PrescriptionFormType::bundeswehr && state().extendedOutpatientPhysio;
  const bool physiotherapy = !s.therapyType || *s.therapyType == AppointmentType::physiotherapie;
  if (!physiotherapy)
    p.unitsPerAppointment.reset();
  else if (state().unitsPerAppointment)
    p.unitsPerAppointment = state().unitsPerAppointment;
  p.leadSymptoms = normalizedLeadSymptoms();
  p.leadSymptomText = leadSymptomTextOrNull();
  p.approvalDate = approvalDateIfMarked();
  p.therapyGoals = trimmedOrNone(text(RxField::therapyGoals));
  p.personnelNumber = personnelNumberOf(text(RxField::personnelNumber));
  if (newScan) {
    p.scanImagePath = newScan->path;
    p.scanImageUrl = newScan->url;
  }
  return p;
}

Prescription PrescriptionDetailViewModel::appendAutomaticCorrections(Prescription built, const Prescription& stored) const {
  const PrescriptionWithDetails* storedDetails = latestStoredPrescription();
  CorrectionSide before{&stored, storedDetails ? treatmentListText(storedDetails->treatments, storedDetails->treatmentCounts)
                                               : QString()};
  CorrectionSide after{&built, treatmentListText(state().selectedTreatments, state().selectedTreatmentCounts)};
  const QString by = sources_.actingSign ? sources_.actingSign() : QString();
  const QList<PrescriptionCorrection> added = automaticCorrections(before, after, now(), by);
  if (added.isEmpty()) return built;
  PrescriptionChangeLog log = PrescriptionChangeLog::read(stored.correctionLog);
  if (!log.writable()) {
    // A log this build cannot read stays as stored; the save's entries are not added.
    logf(QStringLiteral("❌ Correction log of prescription %1 is not a list; corrections not added"), stored.id.value_or(0));
    built.correctionLog = stored.correctionLog;
    return built;
  }
  for (const PrescriptionCorrection& c : added) log.append(c);
  built.correctionLog = log.encode();
  return built;
}

// Steps 1.–3. of the save: the number of appointments is 1 or more, and a
// statutory insurance number typed here passes the patient page's check
// (it goes to the patient and into the billing file; the patient's stored
// number, left as it is, is the patient page's). False with the toast.
bool PrescriptionDetailViewModel::countAndNumberAccepted() {
  const std::optional<qint64> count = wholeNumberOfText(text(RxField::numberOfAppointments));
  if (!count || *count < 1) {
    toast().showPermissionDenied(page(), QStringLiteral("Bitte Anzahl Termine angeben."));
    return false;
  }
  const QString typedNumber = text(RxField::insuranceNumber).trimmed();
  const bool numberTyped =
      state().patient && typedNumber != state().patient->patient.insuranceNumber.value_or(QString()).trimmed();
  if (const std::optional<QString> refused =
          ui::insuranceNumberMessage(numberTyped ? typedNumber : QString(), state().insuranceType == InsuranceType::law)) {
    toast().showWarning(page(), *refused);
    return false;
  }
  return true;
}

// The written row with the form's treatments shows as the prescription,
// out of edit mode.
void PrescriptionDetailViewModel::showWritten(PrescriptionWithDetails details, const Prescription& written) {
  details.prescription = written;
  details.treatments = state().selectedTreatments;
  details.treatmentCounts = state().selectedTreatmentCounts;
  details.remedyRoles = state().remedyRoles;
  PrescriptionDetailState::Changes c;
  c.prescription = std::make_shared<const PrescriptionWithDetails>(std::move(details));
  c.prescriptionEditMode = false;
  c.showScanCarryoverBanner = false;
  emitChanges(c);
}

void PrescriptionDetailViewModel::toastWritten(bool added) {
  if (added)
    ui::showToastNamingPerson(toast(), page(), ui::NamedToastKind::info,
                              QStringLiteral("Rezept erfolgreich gespeichert für Patient: %1"),
                              patientFullName(state().patient->patient));
  else
    toast().showInfo(page(), QStringLiteral("Rezept erfolgreich aktualisiert."));
}

// Whether this device's copy of `row` names the scan at `path`.
bool PrescriptionDetailViewModel::localRowNamesScan(const Prescription& row, const QString& path) const {
  const std::optional<Prescription> now =
      row.id && sources_.localPrescription ? sources_.localPrescription(*row.id) : std::nullopt;
  return now && !path.isEmpty() && now->scanImagePath == path;
}

QList<qint64> PrescriptionDetailViewModel::selectedTreatmentIds() const {
  QList<qint64> ids;
  for (const auto& t : state().selectedTreatments)
    if (t.id) ids << *t.id;
  return ids;
}

// The form takes the columns the added row was given, and watches the row.
void PrescriptionDetailViewModel::followAddedRow(const Prescription& added) {
  set(&PrescriptionEditorState::prescriptionCategory, added.prescriptionCategory);
  set(&PrescriptionEditorState::coPaymentStatus, added.coPaymentStatus);
  watchPrescriptionData(added.id);
}

QCoro::Task<bool> PrescriptionDetailViewModel::writePrescription() {
  QPointer<PrescriptionDetailViewModel> self(this);
  std::shared_ptr<EntityRepository> entities = sources_.entities;
  std::shared_ptr<JoinTableRepository> joins = sources_.joins;

  // 1.–3. The count follows the treatments, then it must be a number of 1 or more.
  followTreatmentCounts();
  const QList<qint64> treatmentIds = selectedTreatmentIds();
  if (!countAndNumberAccepted()) co_return false;
  if (!entities || !sources_.office) {
    toast().showError(page(), ui::withOfflineReason(QStringLiteral("Fehler beim Speichern des Rezepts")));
    co_return false;
  }

  // 4.–6. The office, the scan shown so far, a newly held scan stored first.
  const qint64 officeId = sources_.office->currentOfficeId();
  const std::optional<Prescription> stored = newestStoredRow();
  const std::optional<QString> olderScanPath = stored ? stored->scanImagePath : std::nullopt;
  std::optional<StoredScanImage> newScan;
  if (state().scanImageBytes) {
    const qint64 patientId = state().patient->patient.id.value_or(0);
    newScan = co_await uploadScanImage(officeId, patientId);
    if (!self) co_return false;
    if (!newScan) {
      toast().showError(page(), QStringLiteral("Rezeptbild konnte nicht gespeichert werden"));
      co_return false;
    }
  }

  // 7.–8. The row; a stored one changed without a new scan records its
  // corrections.
  Prescription row = buildPrescription(stored ? &*stored : nullptr, officeId, newScan);
  if (stored && !newScan) row = appendAutomaticCorrections(std::move(row), *stored);
  const QString newScanPath = newScan ? newScan->path : QString();

  bool rowWritten = false;
  std::exception_ptr failure;
  try {
    Prescription written = row;
    if (!stored) {
      // 9. A new prescription.
      const std::optional<Prescription> added = co_await entities->add(row);
      if (!self) co_return false;
      if (!added || !added->id) {
        co_await deleteStoredScan(newScanPath);
        if (self) toast().showError(page(), ui::withOfflineReason(QStringLiteral("Fehler beim Speichern des Rezepts")));
        co_return false;
      }
      rowWritten = true;
      written = *added;
      followAddedRow(written);
      if (joins)
        co_await joins->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(*written.id, treatmentIds,
                                                                                         linkFieldsOf(treatmentLinkRows()));
      if (!self) co_return true;
      showWritten(PrescriptionWithDetails{}, written);
    } else {
      // 10. A stored prescription.
      const bool updated = co_await entities->update(row);
      if (!self) co_return false;
      if (!updated) {
        // The update also answers false when the row was written but read
        // back differently: the new scan goes only when the row does not
        // name it. The form stays in edit mode with what was typed.
        if (!localRowNamesScan(row, newScanPath)) co_await deleteStoredScan(newScanPath);
        if (self) toast().showError(page(), ui::withOfflineReason(QStringLiteral("Fehler beim Speichern des Rezepts")));
        co_return false;
      }
      rowWritten = true;
      // Echoes read before this write come while the children are written.
      noteOwnWrite(*row.id, row.toJson());
      const bool wasPhysiotherapy = isPhysiotherapyPrescription(&*stored);
      if (joins)
        co_await joins->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(*row.id, treatmentIds,
                                                                                         linkFieldsOf(treatmentLinkRows()));
      if (!self) co_return true;
      co_await syncTreatmentsToAppointments(treatmentIds);
      if (!self) co_return true;
      if (wasPhysiotherapy && !isPhysiotherapyPrescription(&row)) {
        co_await collapseDoubleAppointments();
        if (!self) co_return true;
      }
      showWritten(state().pendingPrescription ? *state().pendingPrescription : *state().prescription, row);
    }

    // 11.–13. The replaced scan goes, the held one is forgotten.
    if (newScan && olderScanPath && !olderScanPath->isEmpty() && *olderScanPath != newScanPath)
      co_await deleteStoredScan(*olderScanPath);
    if (!self) co_return true;
    set(&PrescriptionEditorState::scanImageBytes, {});
    toastWritten(!stored);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  logf(QStringLiteral("❌ Saving the prescription failed: %1"), exceptionText(failure));
  if (!rowWritten && self) co_await deleteStoredScan(newScanPath);
  if (self) toast().showError(page(), ui::withOfflineReason(QStringLiteral("Fehler beim Speichern des Rezepts."), failure), failure);
  co_return false;
}

}  // namespace tolvane
