// The wizard's writes: the patient, then per entry its prescription and
// treatment links, strictly one after another.
#include "patients/wizard/PatientWizardViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/Prescription.h"
#include "patients/wizard/WizardStepRules.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolHint.h"

#include <QPointer>

#include <stdexcept>

namespace tolvane::patients {

namespace {

constexpr const char* kPatientNotAdded = "Patient konnte nicht angelegt werden.";
constexpr const char* kPatientNotUpdated = "Die Angaben am Patienten konnten nicht gespeichert werden.";
constexpr const char* kPrescriptionNotAdded = "Rezept konnte nicht erstellt werden.";
constexpr const char* kCreationFailed = "Erstellen fehlgeschlagen. Bitte erneut versuchen.";

// Therapists without an id are left out, so the list can be shorter than the entry's own and can
// even be empty.
QList<qint64> therapistIdsOf(const PatientWizardPrescription& entry) {
  QList<qint64> ids;
  for (const Therapist& t : entry.therapists)
    if (t.id) ids.append(*t.id);
  return ids;
}

}  // namespace

void PatientWizardViewModel::setSaving(bool saving) {
  PatientWizardState::Changes c;
  c.saving = saving;
  emitChanges(c);
}

// Builds the row from the current state and stores nothing. First and last name are only trimmed,
// so an empty name would stay an empty text; the optional texts go through trimToNull and may end
// up unset. Title, gender and insurance type are set only if one was chosen.
Patient PatientWizardViewModel::newPatientRow(qint64 officeId) const {
  Patient p;
  p.firstName = text(WizardField::firstName).trimmed();
  p.lastName = text(WizardField::lastName).trimmed();
  p.officeId = officeId;
  if (state().title) p.title = storedName(*state().title);
  if (state().gender) p.gender = storedName(*state().gender);
  p.birthDate = state().birthDate;
  p.street = trimToNull(text(WizardField::street));
  p.houseNumber = trimToNull(text(WizardField::houseNumber));
  p.zip = trimToNull(text(WizardField::zip));
  p.city = trimToNull(text(WizardField::city));
  p.email = trimToNull(text(WizardField::email));
  p.phoneNumber = trimToNull(text(WizardField::phone));
  p.availability = trimToNull(text(WizardField::availability));
  p.insuranceCompany = trimToNull(text(WizardField::insurer));
  p.insuranceNumber = trimToNull(text(WizardField::insuranceNumber));
  if (state().insuranceType) p.insuranceType = insuranceTypeToText(*state().insuranceType);
  // runCreation asks the same helper on the same rows when it fills the patient's details, so the
  // id stored here and the therapist object shown there belong together.
  if (const auto only = onlyTherapistOrNull(therapistRows_)) p.therapistId = only->id;
  // now_ is the injected clock; without one the real time is used.
  p.createdAt = now_ ? now_() : DateTime::now();
  return p;
}

// Returns true once the writes are through, and at once when called again after that. A call
// during a running save gets false and starts nothing. The personal data is checked only while no
// patient is stored, so a retry after a failed prescription write is not held up by it. Exceptions
// from the writes end here as a log line, a toast and false; the caller does not see them.
QCoro::Task<bool> PatientWizardViewModel::createPatientWithPrescriptions() {
  if (state().saving) co_return false;
  if (creationDone_) co_return true;
  if (!createdPatient_) {
    if (const std::optional<QString> refused = personalDataRefusal()) {
      toast().showWarning(page(), *refused);
      co_return false;
    }
  }
  {
    // The block ends the batch before the first co_await below, so that it does not stay open
    // while the writes are suspended.
    Batch batch(*this);
    recomputeSteps();
    setSaving(true);
  }
  // The view model can be destroyed while runCreation is suspended. After the co_await no member
  // may be touched until self has been checked.
  QPointer<PatientWizardViewModel> self(this);
  bool result = false;
  std::exception_ptr failure;
  try {
    result = co_await runCreation();
  } catch (...) {
    // Only kept here: the toast and the state change need a living view model, and that is checked
    // after the handler.
    failure = std::current_exception();
  }
  if (!self) co_return result;
  if (failure) {
    log(QStringLiteral("❌ Patienten-Assistent: ") + exceptionText(failure));
    toast().showError(page(), QString::fromUtf8(kCreationFailed), failure);
    result = false;
  }
  setSaving(false);
  co_return result;
}

// Works in stages that leave their mark in members: createdPatient_ after the patient,
// storedEntries_ for each prescription added, creationDone_ at the end. If an exception breaks the
// run off, the next call goes on from these marks instead of adding the same rows twice. Each
// co_await is followed by a check of self before members are used again.
QCoro::Task<bool> PatientWizardViewModel::runCreation() {
  QPointer<PatientWizardViewModel> self(this);
  auto entities = locator_.get<EntityRepository>();
  const qint64 officeId = locator_.get<OfficeService>()->currentOfficeId();

  // The patient: the given one, the one an earlier finish stored, or a new row.
  if (inputs_.patient) {
    const Patient& stored = inputs_.patient->patient;
    const auto typed = trimToNull(text(WizardField::availability));
    const auto before = trimToNull(stored.availability.value_or(QString()));
    Json changed = Json::object();
    // Only a difference is sent: with "Mo" stored and "Mo, Di" typed the new text goes into the
    // object, with "Mo" typed again nothing does. A cleared field is sent as a default-constructed
    // Json rather than left out, because leaving it out would keep the old text.
    if (typed != before) changed["availability"] = typed ? Json(typed->toStdString()) : Json();
    if (!stored.insuranceType && state().insuranceType)
      changed["insurance_type"] = insuranceTypeToText(*state().insuranceType).toStdString();
    if (!changed.empty() && stored.id) {
      const bool updated = co_await entities->updateFields<Patient>(*stored.id, changed);
      if (!self) co_return false;
      // A refused update is reported but does not end the run: the prescriptions are still stored
      // for this patient.
      if (!updated) toast().showError(page(), QString::fromUtf8(kPatientNotUpdated), {});
    }
    createdPatient_ = inputs_.patient;
  } else if (!createdPatient_) {
    const std::optional<Patient> added = co_await entities->add(newPatientRow(officeId));
    if (!self) co_return false;
    if (!added) {
      toast().showError(page(), QString::fromUtf8(kPatientNotAdded), {});
      co_return false;
    }
    PatientWithDetails created;
    created.patient = *added;
    // The therapist object is attached only if the stored row really came back with a therapist
    // id.
    if (const auto only = onlyTherapistOrNull(therapistRows_); only && added->therapistId)
      created.therapist = std::make_shared<const Therapist>(*only);
    // Set before any prescription is written. From here on a retry skips both the check of the
    // personal data and the insert above.
    createdPatient_ = created;
  }

  // creationDone_ stays unset on this way out. A second call comes through here again, but adds no
  // second patient, and it can still store prescriptions if the state asks for them by then.
  if (state().withoutPrescription) co_return true;

  // Results of a broken-off attempt are dropped and collected anew by the loop. storedEntries_
  // must not be cleared with them: it is what keeps storeEntry from adding a prescription again.
  createdPrescriptions_.clear();
  firstCreated_.reset();
  therapistsByPrescription_.clear();
  int typed = 0;
  // A copy: the state the list lives in is replaced while an entry is stored.
  const QList<PatientWizardPrescription> entries = state().prescriptions;
  for (const PatientWizardPrescription& entry : entries) {
    if (entry.existingId) {
      // The entry is passed by reference into a coroutine. It belongs to the local copy of the
      // list, which lives in this coroutine's frame until the awaited call is done.
      co_await updateExistingEntry(entry);
    } else {
      ++typed;
      co_await storeEntry(entry, createdPatient_->patient, officeId);
    }
    if (!self) co_return false;
  }
  creationDone_ = true;
  if (typed > 0 && locator_.isRegistered<ui::TolHintService>()) {
    // One use is recorded per new entry, none for entries with an existingId: two new ones and one
    // existing give typed = 2 and two records.
    const auto hints = locator_.get<ui::TolHintService>();
    for (int i = 0; i < typed; ++i) hints->recordFeatureUse(QStringLiteral("prescription_typed"));
  }
  co_return true;
}

QCoro::Task<void> PatientWizardViewModel::storeEntry(const PatientWizardPrescription& entry, const Patient& patient,
                                                     qint64 officeId) {
  QPointer<PatientWizardViewModel> self(this);
  const std::optional<int> count = parseAppointmentCount(entry.appointmentCount);
  PrescriptionWithDetails details;
  // A hit means that an earlier attempt added this prescription and then broke off. The stored row
  // is taken as it is and only the treatments are linked again.
  if (const auto earlier = storedEntries_.constFind(entry.key); earlier != storedEntries_.cend()) {
    details.prescription = earlier->prescription;
  } else {
    // The entry's own form wins, then the default in the state, then the one derived from the
    // insurance type. If none of them gives a form, formType stays unset.
    std::optional<PrescriptionFormType> form = entry.formType;
    if (!form) form = state().defaultFormType;
    if (!form) form = prescriptionFormTypeForInsurance(state().insuranceType);
    Prescription rx;
    rx.createdAt = now_ ? now_() : DateTime::now();
    rx.patientId = patient.id;
    rx.officeId = officeId;
    if (count) rx.numberOfAppointments = *count;
    rx.therapyType = storedName(entry.therapyType);
    if (form) rx.formType = storedName(*form);
    // The wizard asks no units; a value brought in later is held to 1..4 by
    // the prescription's own form.
    if (rx.isStatutoryForm(patient)) {
      rx.prescriptionCategory = gkvPrescriptionCategoryOf(form);
      rx.coPaymentStatus = coPaymentStatusOf(patient);
    }
    const std::optional<Prescription> added = co_await locator_.get<EntityRepository>()->add(rx);
    if (!self) co_return;
    if (!added) {
      toast().showError(page(), QString::fromUtf8(kPrescriptionNotAdded), {});
      co_return;
    }
    details.prescription = *added;
    // Must stay ahead of the next co_await: if linking the treatments throws before the row is
    // remembered, a retry would add the prescription a second time.
    storedEntries_.insert(entry.key, details);
  }
  co_await storeEntryTreatments(details.prescription, entry, count);
  if (!self) co_return;
  details.treatments = entry.treatments();
  for (const Treatment& t : entry.treatments())
    if (t.id) details.treatmentCounts.insert(*t.id, count.value_or(1));
  createdPrescriptions_.append(details);
  if (!firstCreated_) firstCreated_ = details;
  if (details.prescription->id && !entry.therapists.isEmpty())
    therapistsByPrescription_.insert(*details.prescription->id, therapistIdsOf(entry));
}

// Changes a prescription that is already stored; existingId must be set, it is read unchecked. The
// exception thrown below is caught in createPatientWithPrescriptions and reaches the user as a
// toast.
QCoro::Task<void> PatientWizardViewModel::updateExistingEntry(const PatientWizardPrescription& entry) {
  const qint64 id = *entry.existingId;
  const std::optional<int> count = parseAppointmentCount(entry.appointmentCount);
  QPointer<PatientWizardViewModel> self(this);
  std::optional<PrescriptionWithDetails> found;
  for (const PrescriptionWithDetails& rx : inputs_.activePrescriptions)
    if (rx.prescription->id == id) found = rx;
  // Existing links are left alone: a prescription that came with treatments is not linked again,
  // one that came without gets those of the entry. An entry without treatments skips the block,
  // even if its id is unknown.
  if ((!found || found->treatments.isEmpty()) && !entry.treatments().isEmpty()) {
    if (!found) throw std::runtime_error("Rezept " + std::to_string(id) + " ist kein aktives Rezept des Patienten");
    co_await storeEntryTreatments(found->prescription, entry, count);
    if (!self) co_return;
  }
  // A missing number or 0 changes nothing. With 6 stored, a typed 6 writes nothing and a typed 10
  // writes 10; for an id that was not found there is nothing to compare with, so the number is
  // written.
  if (count && *count > 0 && (!found || found->prescription->numberOfAppointments != *count)) {
    Json fields = Json::object();
    fields["number_of_appointments"] = *count;
    co_await locator_.get<EntityRepository>()->updateFields<Prescription>(id, fields);
    if (!self) co_return;
  }
  if (found) {
    PrescriptionWithDetails copy = *found;
    copy.treatments = entry.treatments();
    createdPrescriptions_.append(copy);
    if (!firstCreated_) firstCreated_ = copy;
  }
  if (!entry.therapists.isEmpty()) therapistsByPrescription_.insert(id, therapistIdsOf(entry));
}

QCoro::Task<void> PatientWizardViewModel::storeEntryTreatments(const Prescription& stored,
                                                               const PatientWizardPrescription& entry,
                                                               std::optional<int> count) {
  if (!stored.id || entry.treatments().isEmpty()) co_return;
  QList<qint64> ids;
  JoinTableRepository::ExtraFields extra;
  // Each linked treatment gets the same count, at least 1: no number or 0 gives 1, while 6 gives
  // 6.
  const int linkCount = std::max(1, count.value_or(1));
  for (const Treatment& t : entry.treatments()) {
    if (!t.id) continue;
    ids.append(*t.id);
    Json fields = Json::object();
    fields["count"] = linkCount;
    extra.insert(*t.id, fields);
  }
  co_await locator_.get<JoinTableRepository>()->syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
      *stored.id, ids, extra);
}

}  // namespace tolvane::patients
