// The master-data form's change test, discard and leaving edit mode.
#include "model/EnumInfo.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "ui/feedback/Toast.h"

namespace tolvane::patients {

namespace {

// The stored side as stored, an absent value as "".
bool differs(const std::optional<QString>& stored, const QString& typed) {
  // Blank input equals an absent value: stored nothing and typed "  " do not differ, nor do stored
  // "Ulm" and typed "Ulm ".
  return stored.value_or(QString()) != typed.trimmed();
}

// Brings a chosen enum value into the text form the patient record holds; no choice stays empty
// and so differs from a stored text.
template <class E>
std::optional<QString> nameOf(const std::optional<E>& value) {
  if (!value) return std::nullopt;
  return enumName(*value);
}

}  // namespace

// Compares the form with the stored patient or, for a new one, with newPatientBaseline_. With
// neither there is nothing to compare and the answer is false. A new form field has to be added
// here too, or leaving the page would drop its edits without asking.
bool PatientDetailViewModel::masterDataDiffers() const {
  const auto& s = state();
  if (!s.patient && !newPatientBaseline_) return false;
  const Patient& p = s.patient ? s.patient->patient : *newPatientBaseline_;
  const auto t = [this](PatientTextField f) { return text(f); };
  if (p.firstName != t(PatientTextField::firstName).trimmed()) return true;
  if (p.lastName != t(PatientTextField::lastName).trimmed()) return true;
  if (differs(p.email, t(PatientTextField::email))) return true;
  if (differs(p.phoneNumber, t(PatientTextField::phoneNumber))) return true;
  if (differs(p.street, t(PatientTextField::street))) return true;
  if (differs(p.houseNumber, t(PatientTextField::houseNumber))) return true;
  if (differs(p.zip, t(PatientTextField::zip))) return true;
  if (differs(p.city, t(PatientTextField::city))) return true;
  if (differs(p.doctor, t(PatientTextField::doctor))) return true;
  if (differs(p.notes, t(PatientTextField::notes))) return true;
  if (p.insuranceType != nameOf(s.insuranceType)) return true;
  if (differs(p.insuranceCompany, t(PatientTextField::insuranceCompany))) return true;
  if (differs(p.insuranceNumber, t(PatientTextField::insuranceNumber))) return true;
  if (p.beihilfe != s.beihilfe || p.coPaymentExempt != s.coPaymentExempt) return true;
  if (p.coPaymentExemptUntil != s.coPaymentExemptUntil) return true;
  if (differs(p.insuredPerson, t(PatientTextField::insuredPerson))) return true;
  if (differs(p.availability, t(PatientTextField::availability))) return true;
  if (p.birthDate != s.birthDate) return true;
  const std::optional<qint64> therapist = s.selectedTherapist ? s.selectedTherapist->id : std::nullopt;
  // A new patient's therapist is no typed value: the practice's only one is
  // chosen by itself once the therapists are in.
  if (s.patient && p.therapistId != therapist) return true;
  if (p.title != nameOf(s.title)) return true;
  if (p.gender != nameOf(s.gender)) return true;
  // Setting values not yet saved count as a change even when each field above agrees.
  return !state().pendingSettings.empty();
}

bool PatientDetailViewModel::hasUnsavedChanges() const {
  if (state().patientEditMode && masterDataDiffers()) return true;
  return anamnesisEditHolder().hasUnsavedChanges();
}

void PatientDetailViewModel::discardChanges() {
  // The anamnesis card's edits go as well.
  if (anamnesisEditHolder().editing()) anamnesisEditHolder().runDiscard();
  {
    // The batch holds the refill and the flag changes together. The copy from current() is taken
    // after fillFromPatient(), so publishing it cannot put back values from before the refill; the
    // message follows once the batch has ended.
    Batch batch(*this);
    if (state().patient) fillFromPatient(*state().patient);
    auto s = current();
    s.patientEditMode = false;
    s.highlightMissingFields = false;
    s.editWarning = false;
    publish(std::move(s));
  }
  toast().showInfo(page(), QStringLiteral("Änderungen verworfen."));
}

void PatientDetailViewModel::clearPendingFieldValues() {
  if (state().pendingSettings.empty()) return;
  update([](PatientDetailState& s) { s.pendingSettings = Json::object(); });
}

// True means the request was dealt with, and the page's handleEscape() passes that on; false says
// that a stored patient was not being edited. With changes, edit mode stays on and editWarning
// makes the page ask. Without them the form is still refilled, which removes differences such as
// typed blanks at the end.
bool PatientDetailViewModel::requestLeaveEditMode() {
  const auto& s = state();
  if (!s.patient) return true;
  if (!s.patientEditMode) return false;
  if (masterDataDiffers()) {
    auto next = current();
    next.editWarning = true;
    publish(std::move(next));
    return true;
  }
  Batch batch(*this);
  fillFromPatient(*s.patient);
  auto next = current();
  next.patientEditMode = false;
  next.highlightMissingFields = false;
  publish(std::move(next));
  return true;
}

void PatientDetailViewModel::clearEditWarning() {
  // Publishing nothing when no warning stands matters after a discard, which has already cleared
  // the flag before the dialog reports its end.
  if (!state().editWarning) return;
  auto next = current();
  next.editWarning = false;
  publish(std::move(next));
}

// Takes back a pending request for the therapist picker; without one, nothing is published.
void PatientDetailViewModel::republishState() {
  if (!state().therapistPickerRequested) return;
  auto next = current();
  next.therapistPickerRequested = false;
  publish(std::move(next));
}

void PatientDetailViewModel::setPatientImageUrl(const QString& address) {
  if (!state().patient) return;
  auto next = current();
  // The patient is copied and the pointer replaced, so holders of the earlier shared patient keep
  // an unchanged record.
  auto patient = std::make_shared<PatientWithDetails>(*next.patient);
  patient->patient.imageUrl = address;
  next.patient = std::move(patient);
  publish(std::move(next));
}

void PatientDetailViewModel::selectTab(int index) {
  update([index](PatientDetailState& s) {
    s.selectedTab = index;
    s.requestedTab = index;
    // Counts up even when the index is the same, so a repeated request still changes the state.
    ++s.tabBarGeneration;
  });
}

}  // namespace tolvane::patients
