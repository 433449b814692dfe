/*
 * Holds the wizard's typed texts, prescription entries and current step in one view state, and
 * derives from it and the opening inputs which steps are shown. The constructor prefills that
 * state and computes a first step list; subscribe then attaches the therapist, treatment and
 * practice streams, whose arrivals refine it. The step list is stored, so recomputeSteps has to
 * run after entries are added or removed or the practice settings change. Each entry is tied to
 * its count text by an integer key, and moving between steps copies those texts back into the
 * entries.
 */
#include "patients/wizard/PatientWizardViewModel.h"

#include "appointments/AppointmentLength.h"
#include "appointments/PrescriptionStatus.h"
#include "appointments/TherapistRoles.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/Prescription.h"
#include "patients/wizard/WizardStepRules.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/NameCompletion.h"
#include "ui/fields/PersonalDataRules.h"

#include <QRegularExpression>
#include <QTimer>

namespace tolvane::patients {

namespace {

using Changes = PatientWizardState::Changes;

Changes stepsChange(QList<PatientWizardStep> steps, std::optional<PatientWizardStep> step) {
  Changes c;
  c.steps = std::move(steps);
  c.step = step;
  return c;
}

Changes entriesChange(QList<PatientWizardPrescription> entries) {
  Changes c;
  c.prescriptions = std::move(entries);
  return c;
}

}  // namespace

PatientWizardViewModel::PatientWizardViewModel(ServiceLocator& locator, PatientWizardInputs inputs,
                                               const ui::FirstNameSource& names,
                                               std::optional<ui::FunctionInvoker> addressLookup)
    : BaseViewModel(PatientWizardViewState{}, locator.get<ui::ToastService>()), locator_(locator), inputs_(std::move(inputs)), names_(names) {
  if (addressLookup) address_ = std::make_unique<ui::AddressService>(std::move(*addressLookup));
  const auto& patient = inputs_.patient;
  // True without a patient, without a stored insurance type, or with a text that cannot be read as
  // one. It describes the patient as opened: chooseInsuranceType leaves it alone.
  patientInsuranceTypeUnknown_ =
      !patient || !patient->patient.insuranceType || !insuranceTypeFromText(*patient->patient.insuranceType);
  Batch batch(*this);
  prefillFromPatient();
  prefillName();
  // Taken after both prefills, so that hasUnsavedInput does not count prefilled names and contact
  // data as typed.
  initialTexts_ = state().texts;
  cityFill_.start(text(WizardField::zip), text(WizardField::city));
  if (!inputs_.patient) suggestFirstName();
  if (address_) address_->selectLocality(std::nullopt);
  loadActivePrescriptions();
  // True without entries or if at least one entry lacks treatments. Picking treatments later does
  // not clear the flag, so the treatments step stays in the list while the user works on it.
  bool treatmentsStepNeeded = state().prescriptions.isEmpty();
  for (const PatientWizardPrescription& p : state().prescriptions)
    if (p.treatments().isEmpty()) treatmentsStepNeeded = true;
  set(&PatientWizardViewState::treatmentsStepNeeded, treatmentsStepNeeded);
  recomputeSteps();
  // Attached last, so that a suggestion meets a prefilled state and a computed step list.
  if (address_) {
    listen<QList<ui::PostalLocality>>(address_->watchSuggestions(),
                                      [this](const QList<ui::PostalLocality>& l) { onLocalities(l); });
    listen<QList<ui::StreetSuggestion>>(address_->streetSuggestionStream(),
                                        [this](const QList<ui::StreetSuggestion>& s) { onStreetSuggestions(s); });
  }
}

// Called here because this class's members are already destroyed when the base destructor runs,
// and the listeners use them.
PatientWizardViewModel::~PatientWizardViewModel() { dispose(); }

// Replaces only the PatientWizardState part of the view state. The fields that
// PatientWizardViewState adds keep their values, because next starts as a copy of the whole.
void PatientWizardViewModel::emitChanges(const PatientWizardState::Changes& changes) {
  PatientWizardViewState next = state();
  static_cast<PatientWizardState&>(next) = state().copyWith(changes);
  emit(std::move(next));
}

// The three streams may deliver in any order; each handler stores its own part and rederives what
// depends on it.
void PatientWizardViewModel::subscribe(EntityRepository& entities, const OfficeService& offices) {
  listen<QList<Therapist>>(entities.watchAll<Therapist>(), [this](const QList<Therapist>& t) { receiveTherapists(t); });
  listen<QList<Treatment>>(entities.watchAll<Treatment>(), [this](const QList<Treatment>& t) { onTreatments(t); });
  listen<std::optional<Office>>(offices.watchOffice(), [this](const std::optional<Office>& o) { onPracticeRow(o); });
}

// ---- prefill

void PatientWizardViewModel::prefillFromPatient() {
  if (!inputs_.patient) return;
  const Patient& p = inputs_.patient->patient;
  update([&p](PatientWizardViewState& next) {
    next.texts[WizardField::firstName] = p.firstName;
    next.texts[WizardField::lastName] = p.lastName;
    next.texts[WizardField::email] = p.email.value_or(QString());
    next.texts[WizardField::phone] = p.phoneNumber.value_or(QString());
    next.texts[WizardField::availability] = p.availability.value_or(QString());
  });
  Changes c;
  // An insurance text that cannot be read becomes no type at all, in line with
  // patientInsuranceTypeUnknown_.
  c.insuranceType = p.insuranceType ? insuranceTypeFromText(*p.insuranceType) : std::nullopt;
  emitChanges(c);
}

// Takes the last word as the surname and the rest as first names: "Anna Maria Huber" gives "Anna
// Maria" and "Huber". A single word fills only the surname. With an existing patient the name
// passed in is ignored.
void PatientWizardViewModel::prefillName() {
  if (inputs_.patient || !inputs_.initialName) return;
  const QString name = inputs_.initialName->trimmed();
  if (name.isEmpty()) return;
  QStringList words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  update([&words](PatientWizardViewState& next) {
    next.texts[WizardField::lastName] = words.takeLast();
    if (!words.isEmpty()) next.texts[WizardField::firstName] = words.join(QLatin1Char(' '));
  });
}

// Refreshes the completion and derives title and gender from the first name, all in one emit. Once
// the user has chosen a title or gender, only the completion is updated.
void PatientWizardViewModel::suggestFirstName() {
  const QString first = text(WizardField::firstName);
  ui::NameSuggestions suggestions(names_);
  PatientWizardViewState next = state();
  next.firstNameCompletion =
      suggestions.completeWord(first, next.title == TitleType::herr, next.title == TitleType::frau);
  if (!next.titleChosenByUser) {
    // The male list is asked first, so a name on both lists gets Herr. A name on neither clears
    // both values, which keeps a guess for an earlier text from lingering.
    if (names_.isMaleFirstName(first)) {
      next.title = TitleType::herr;
      next.gender = GenderType::male;
    } else if (names_.isFemaleFirstName(first)) {
      next.title = TitleType::frau;
      next.gender = GenderType::female;
    } else {
      next.title.reset();
      next.gender.reset();
    }
  }
  emit(std::move(next));
}

// Turns each active prescription into an entry with a fresh key; existingId keeps the link to the
// stored one. Without active prescriptions the list stays empty, and receiveTherapists adds the
// first entry.
void PatientWizardViewModel::loadActivePrescriptions() {
  if (inputs_.activePrescriptions.isEmpty()) return;
  QList<PatientWizardPrescription> entries;
  QMap<int, QString> counts = state().countFields;
  for (const PrescriptionWithDetails& rx : inputs_.activePrescriptions) {
    PatientWizardPrescription e;
    e.key = nextKey_++;
    // A missing number becomes "0". The same text goes into the count field and the entry, so both
    // agree from the start.
    const QString count = QString::number(rx.prescription->numberOfAppointments.value_or(0));
    counts[e.key] = count;
    e.existingId = rx.prescription->id;
    e.therapyType = therapyKindFromText(rx.prescription->therapyType);
    e.appointmentCount = count;
    e.treatmentList = rx.treatments;
    entries.append(e);
  }
  Batch batch(*this);
  set(&PatientWizardViewState::countFields, counts);
  emitChanges(entriesChange(entries));
}

// ---- queries

QList<PatientWizardStep> PatientWizardViewModel::computeSteps() const {
  const PatientWizardState& s = state();
  WizardStepInputs in;
  in.hasPatient = inputs_.patient.has_value();
  in.activePrescriptionsEmpty = inputs_.activePrescriptions.isEmpty();
  in.withoutPrescription = s.withoutPrescription;
  in.showsPrescriptions = showsPrescriptionsStep(s.withoutPrescription, s.prescriptions);
  // Uses in.showsPrescriptions, so that has to be set first.
  in.showsPrescriptionForm =
      showsPrescriptionFormStep(patientInsuranceTypeUnknown_, allowedFormTypes().size(), in.showsPrescriptions);
  in.treatmentsStepNeeded = state().treatmentsStepNeeded;
  in.hasPreselectedStart = inputs_.preSelectedStart.has_value();
  in.hasPreselectedTherapist = inputs_.preSelectedTherapistId.has_value();
  return visibleSteps(in);
}

// Falls back to a fresh computation while the state holds no list.
QList<PatientWizardStep> PatientWizardViewModel::steps() const {
  return state().steps.isEmpty() ? computeSteps() : state().steps;
}

// Gives -1 if the current step is not in the list, which canGoBack treats like the first step.
int PatientWizardViewModel::stepIndex() const { return static_cast<int>(steps().indexOf(state().step)); }

// With an empty list this is -1 + 1 == 0 and so true, which makes next() stop.
bool PatientWizardViewModel::isLastStep() const { return stepIndex() + 1 == steps().size(); }

bool PatientWizardViewModel::canGoBack() const { return !state().saving && stepIndex() > 0; }

bool PatientWizardViewModel::canSkipPrescription() const {
  const auto step = state().step;
  return !state().saving && (step == PatientWizardStep::noActivePrescription || step == PatientWizardStep::prescriptions);
}

QString PatientWizardViewModel::nextButtonLabel() const {
  return state().step == PatientWizardStep::noActivePrescription ? QStringLiteral("Neues Rezept erstellen")
                                                                 : QStringLiteral("Weiter");
}

// The outer trim removes the joining space if one part is blank: no first name and "Huber" give
// "Huber".
QString PatientWizardViewModel::typedFullName() const {
  return (text(WizardField::firstName).trimmed() + QLatin1Char(' ') + text(WizardField::lastName).trimmed())
      .trimmed();
}

// An explicit choice wins; otherwise the form type follows from the insurance. The prescription
// form step ignores this fallback and asks for an explicit choice.
std::optional<PrescriptionFormType> PatientWizardViewModel::chosenFormType() const {
  if (state().chosenFormType) return state().chosenFormType;
  return prescriptionFormTypeForInsurance(state().insuranceType);
}

// Physiotherapie stands in until therapists have arrived, or if the team offers no type.
AppointmentType PatientWizardViewModel::defaultTherapyType() const {
  return state().therapyTypes.isEmpty() ? AppointmentType::physiotherapie : state().therapyTypes.first();
}

// Empty if no therapist was preselected, if the therapist has no roles, or if they are not in the
// state's list. That list is empty before the first arrival and leaves out inactive and deleted
// therapists.
std::optional<AppointmentType> PatientWizardViewModel::preselectedTherapistType() const {
  if (!inputs_.preSelectedTherapistId) return std::nullopt;
  for (const Therapist& t : state().allTherapists()) {
    if (t.id != inputs_.preSelectedTherapistId) continue;
    const QList<TherapistRole> roles = therapistRolesOf(t);
    if (roles.isEmpty()) return std::nullopt;
    return appointmentTypeForRoles(roles);
  }
  return std::nullopt;
}

QList<PrescriptionFormType> PatientWizardViewModel::allowedFormTypes() const {
  // The namespace is needed: the unqualified name would find this member, which takes no
  // arguments.
  return patients::allowedFormTypes(state().gkvEnabled, state().insuranceTypes);
}

// No step counts as complete while saving, which also blocks canProceed and next().
bool PatientWizardViewModel::isStepComplete(PatientWizardStep step) const {
  if (state().saving) return false;
  switch (step) {
    case PatientWizardStep::name:
      return !text(WizardField::firstName).trimmed().isEmpty() && !text(WizardField::lastName).trimmed().isEmpty();
    case PatientWizardStep::contact:
      return isContactComplete(text(WizardField::email), text(WizardField::phone));
    case PatientWizardStep::prescriptionForm:
      return state().chosenFormType.has_value();
    case PatientWizardStep::prescriptions: {
      const auto& entries = state().prescriptions;
      if (entries.isEmpty()) return false;
      for (const PatientWizardPrescription& e : entries) {
        const auto field = state().countFields.constFind(e.key);
        // The field text wins over the entry's count, because the entry is brought up to date only
        // when the user moves.
        const QString count = field == state().countFields.cend() ? e.appointmentCount : *field;
        if (!isValidAppointmentCount(count)) return false;
      }
      return true;
    }
    case PatientWizardStep::noActivePrescription:
    case PatientWizardStep::treatments:
    case PatientWizardStep::therapists:
    case PatientWizardStep::availability:
      return true;
  }
  return true;
}

bool PatientWizardViewModel::canProceed() const { return isStepComplete(state().step); }

// ---- commands

void PatientWizardViewModel::moveTo(PatientWizardStep step) {
  Changes c;
  c.step = step;
  emitChanges(c);
}

// Moves one step back without checking the current step, so incomplete input does not hold the
// user there.
void PatientWizardViewModel::back() {
  if (!canGoBack()) return;
  Batch batch(*this);
  // From here on recomputeSteps keeps the current step, if it is still in the list, instead of
  // returning to the first.
  userNavigated_ = true;
  syncAppointmentCounts();
  const auto list = steps();
  const auto index = list.indexOf(state().step);
  if (index > 0) moveTo(list.at(index - 1));
}

// Nothing counts as unsaved once the creation is done or a patient was created. Otherwise a
// changed text, a birth date, a chosen title or gender, or one completed move is enough.
bool PatientWizardViewModel::hasUnsavedInput() const {
  if (creationDone_ || createdPatient_) return false;
  const auto differs = [this](WizardField field) {
    return state().texts.value(field).trimmed() != initialTexts_.value(field).trimmed();
  };
  // Both maps are walked, because a field may be present in only one of them; a missing one reads
  // as empty. Surrounding spaces are not a change.
  for (auto it = state().texts.cbegin(); it != state().texts.cend(); ++it)
    if (differs(it.key())) return true;
  for (auto it = initialTexts_.cbegin(); it != initialTexts_.cend(); ++it)
    if (differs(it.key())) return true;
  return userNavigated_ || state().birthDate.has_value() || state().titleChosenByUser;
}

// Returns the message to show, or nothing if the step may be left.
std::optional<QString> PatientWizardViewModel::personalDataRefusal() const {
  if (inputs_.patient) return std::nullopt;  // an existing patient's data is not typed here
  return ui::personalDataMessage({.lastName = text(WizardField::lastName),
                                  .zip = text(WizardField::zip),
                                  .email = text(WizardField::email),
                                  .phone = text(WizardField::phone),
                                  .insuranceNumber = text(WizardField::insuranceNumber),
                                  .statutory = state().insuranceType == InsuranceType::law});
}

// Does nothing on the last step or while the current step is incomplete.
void PatientWizardViewModel::next() {
  if (isLastStep() || !canProceed()) return;
  // The name step holds the address and insurance fields: they are checked
  // as it is left, with the message of the patient page.
  if (state().step == PatientWizardStep::name) {
    if (const std::optional<QString> refused = personalDataRefusal()) {
      toast().showWarning(page(), *refused);
      return;
    }
  }
  Batch batch(*this);
  userNavigated_ = true;
  // Done before the move, so that the entries carry the typed counts when the next step is shown.
  syncAppointmentCounts();
  const auto list = steps();
  const auto index = list.indexOf(state().step);
  if (index + 1 < list.size()) moveTo(list.at(index + 1));
}

// Marks the wizard as running without a prescription and jumps to the last step of the resulting
// list.
void PatientWizardViewModel::continueWithoutPrescription() {
  if (!canSkipPrescription()) return;
  Batch batch(*this);
  userNavigated_ = true;
  Changes c;
  c.withoutPrescription = true;
  emitChanges(c);
  // The steps must be rebuilt before the jump, since the old list may end differently;
  // recomputeSteps also picks a step of its own, which moveTo then overrides.
  recomputeSteps();
  if (!state().steps.isEmpty()) moveTo(state().steps.last());
}

// Rebuilds the stored list and picks the step to show. Until the user has moved, that is the first
// step, so late arrivals can still put a step in front. Afterwards the current step is kept as
// long as it is in the list.
void PatientWizardViewModel::recomputeSteps() {
  const QList<PatientWizardStep> list = computeSteps();
  if (list.isEmpty()) {
    emitChanges(stepsChange(list, std::nullopt));
    return;
  }
  PatientWizardStep target = userNavigated_ && list.contains(state().step) ? state().step : list.first();
  const auto formIndex = list.indexOf(PatientWizardStep::prescriptionForm);
  // Without a chosen form type the wizard may not stand behind the form step. If that step appears
  // at index 1 while the user is at index 3, they are taken back to index 1.
  if (formIndex >= 0 && !state().chosenFormType && list.indexOf(target) > formIndex) target = PatientWizardStep::prescriptionForm;
  emitChanges(stepsChange(list, target));
}

// Not a plain getter: a key without a field gets the default, "6" for law and "10" otherwise, and
// the state is changed by it.
QString PatientWizardViewModel::countFieldFor(int key) {
  const auto it = state().countFields.constFind(key);
  if (it != state().countFields.cend()) return *it;
  const QString count = state().insuranceType == InsuranceType::law ? QStringLiteral("6") : QStringLiteral("10");
  update([key, &count](PatientWizardViewState& next) { next.countFields.insert(key, count); });
  return count;
}

void PatientWizardViewModel::setCountText(int key, const QString& text) {
  update([key, &text](PatientWizardViewState& next) { next.countFields[key] = text; });
}

// Copies the trimmed field texts into the entries. An entry without a field receives the default
// through countFieldFor.
void PatientWizardViewModel::syncAppointmentCounts() {
  QList<PatientWizardPrescription> entries = state().prescriptions;
  for (PatientWizardPrescription& e : entries) e.appointmentCount = countFieldFor(e.key).trimmed();
  emitChanges(entriesChange(entries));
}

// Without a given type, takes the first offered one that no entry uses and that was not dropped by
// applyPreselectedTherapist. With two offered types and an entry for the first, the second is
// taken. If all are used, the default type is, so a type can occur twice.
void PatientWizardViewModel::addPrescription(std::optional<AppointmentType> type) {
  Batch batch(*this);
  QSet<AppointmentType> used = state().droppedTherapyTypes;
  for (const PatientWizardPrescription& e : state().prescriptions) used.insert(e.therapyType);
  if (!type) {
    for (const AppointmentType t : state().therapyTypes)
      if (!used.contains(t)) {
        type = t;
        break;
      }
  }
  PatientWizardPrescription entry;
  entry.key = nextKey_++;
  // Creates the count field before the entry is emitted, so the entry never appears without one.
  countFieldFor(entry.key);
  entry.therapyType = type.value_or(defaultTherapyType());
  entry.appointmentCount = QStringLiteral("10");
  entry.formType = chosenFormType();
  QList<PatientWizardPrescription> entries = state().prescriptions;
  entries.append(entry);
  emitChanges(entriesChange(entries));
  set(&PatientWizardViewState::treatmentsStepNeeded, true);
  recomputeSteps();
}

// Fits the entries to the preselected therapist's type, at most once. While that type is unknown
// the flag stays unset, and the next therapist arrival tries again.
void PatientWizardViewModel::applyPreselectedTherapist() {
  if (preselectedTypeApplied_) return;
  const auto type = preselectedTherapistType();
  if (!type) return;
  preselectedTypeApplied_ = true;
  Batch batch(*this);
  QList<PatientWizardPrescription> entries = state().prescriptions;
  bool someOther = false;
  for (const PatientWizardPrescription& e : entries) someOther = someOther || e.therapyType != *type;
  // Only with a preselected start are entries of other types dropped; without one they stay beside
  // the matching entry. If nothing matching is left, an entry of the wanted type is added below.
  if (inputs_.preSelectedStart && someOther) {
    QList<PatientWizardPrescription> kept;
    PatientWizardViewState next = state();
    for (const PatientWizardPrescription& e : entries) {
      if (e.therapyType == *type) {
        kept.append(e);
        continue;
      }
      next.countFields.remove(e.key);
      // Remembered so that addPrescription does not pick the type of a dropped existing
      // prescription by itself.
      if (e.existingId) next.droppedTherapyTypes.insert(e.therapyType);
    }
    // This copy still carries the old entries, so it must go out before the shortened list; the
    // other way round it would bring them back.
    emit(std::move(next));
    entries = kept;
    emitChanges(entriesChange(entries));
  }
  bool some = false;
  for (const PatientWizardPrescription& e : entries) some = some || e.therapyType == *type;
  if (some)
    recomputeSteps();
  else
    addPrescription(*type);
}

// ---- arrivals

void PatientWizardViewModel::receiveTherapists(const QList<Therapist>& therapists) {
  Batch batch(*this);
  therapistRows_ = therapists;
  QList<Therapist> active;
  for (const Therapist& t : therapists)
    if (t.active && !t.deleted) active.append(t);
  Changes c;
  c.allTherapists = active;
  c.therapyTypes = offeredTherapyTypes(TeamProfessions::fromTherapists(active));
  // Must precede the steps below, which read the therapists and offered therapy types from the
  // state.
  emitChanges(c);
  set(&PatientWizardViewState::therapistsArrived, true);
  if (!state().prescriptions.isEmpty()) {
    applyPreselectedTherapist();
  } else {
    const auto type = preselectedTherapistType();
    addPrescription(type);
    // Set only if the type was known, so that a therapist who appears in a later delivery is still
    // applied.
    if (type) preselectedTypeApplied_ = true;
  }
}

void PatientWizardViewModel::onTreatments(const QList<Treatment>& treatments) {
  QList<Treatment> live;
  for (const Treatment& t : treatments)
    if (!t.deleted) live.append(t);
  Changes c;
  c.allTreatments = live;
  emitChanges(c);
}

// A missing practice row or an unset gkvEnabled counts as enabled. The scope is read with the raw
// value, which still tells unset from true.
void PatientWizardViewModel::onPracticeRow(const std::optional<Office>& office) {
  Batch batch(*this);
  const std::optional<bool> rawGkv = office ? office->gkvEnabled : std::nullopt;
  const bool gkv = rawGkv.value_or(true);
  const InsuranceScope scope = insuranceScopeFromText(office ? office->insuranceScope : std::nullopt, rawGkv);
  Changes c;
  c.gkvEnabled = gkv;
  c.insuranceTypes = insuranceTypesFor(gkv, scope != InsuranceScope::statutoryOnly, state().insuranceType);
  emitChanges(c);
  set(&PatientWizardViewState::practiceRowArrived, true);
  // The allowed form types follow from the values just emitted, and they decide whether the form
  // step is shown.
  recomputeSteps();
}

// Takes the first locality; an empty result keeps the earlier one.
void PatientWizardViewModel::onLocalities(const QList<ui::PostalLocality>& localities) {
  if (localities.isEmpty()) return;
  const ui::PostalLocality first = localities.first();
  Batch batch(*this);
  set(&PatientWizardViewState::chosenLocality, first);
  if (address_) address_->selectLocality(first);
  const bool takeCity = cityFill_.mayFill();
  update([&first, takeCity](PatientWizardViewState& next) {
    // Written directly instead of through setText, so the postal code is not sent to the lookup
    // again.
    next.texts[WizardField::zip] = first.postalCode;
    if (takeCity) next.texts[WizardField::city] = first.name;
  });
  if (!takeCity) return;
  // Runs after the current event has been handled. With this as context the timer does not fire
  // once the object is destroyed, and isDisposed covers the time between disposal and destruction.
  QTimer::singleShot(0, this, [this] {
    if (focusStreet_ && !isDisposed()) focusStreet_();
  });
}

// Keeps the first suggestion for each street name, in the order delivered.
void PatientWizardViewModel::onStreetSuggestions(const QList<ui::StreetSuggestion>& streets) {
  QList<ui::StreetSuggestion> unique;
  QSet<QString> seen;
  for (const ui::StreetSuggestion& s : streets) {
    if (seen.contains(s.name)) continue;
    seen.insert(s.name);
    unique.append(s);
  }
  set(&PatientWizardViewState::streetSuggestions, unique);
}

// ---- fields

void PatientWizardViewModel::setText(WizardField field, const QString& value) {
  // Stops unchanged text here, so a field that writes back what it was given starts no new lookup.
  if (state().texts.value(field) == value) return;
  Batch batch(*this);
  // The text is stored first, because suggestFirstName reads it from the state.
  update([field, &value](PatientWizardViewState& next) { next.texts[field] = value; });
  switch (field) {
    case WizardField::firstName:
      suggestFirstName();
      break;
    case WizardField::zip:
      cityFill_.postalCodeChanged(value);
      if (address_) address_->postalCodeInput().add(value);
      break;
    case WizardField::city:
      cityFill_.cityChanged(value);
      break;
    case WizardField::street:
      if (address_) address_->streetQueryInput().add(value);
      break;
    case WizardField::treatmentSearch: {
      // The search text is kept a second time outside the texts map; selectableTreatments reads
      // that copy.
      Changes c;
      c.treatmentSearch = value;
      emitChanges(c);
      break;
    }
    default:
      break;
  }
}

// Choosing no title also counts as a choice and stops suggestFirstName from setting title and
// gender.
void PatientWizardViewModel::chooseTitle(std::optional<TitleType> title) {
  update([title](PatientWizardViewState& next) {
    next.titleChosenByUser = true;
    next.title = title;
  });
}

// Shares the flag with chooseTitle, so a chosen gender freezes the title too.
void PatientWizardViewModel::chooseGender(std::optional<GenderType> gender) {
  update([gender](PatientWizardViewState& next) {
    next.titleChosenByUser = true;
    next.gender = gender;
  });
}

void PatientWizardViewModel::chooseInsuranceType(std::optional<InsuranceType> type) {
  Changes c;
  c.insuranceType = type;
  emitChanges(c);
}

void PatientWizardViewModel::updateEntry(int key, const std::function<void(PatientWizardPrescription&)>& change) {
  QList<PatientWizardPrescription> entries = state().prescriptions;
  for (PatientWizardPrescription& e : entries) {
    if (e.key != key) continue;
    change(e);
    // Puts the key back in case the change replaced the whole entry; the count field is found by
    // it.
    e.key = key;
  }
  emitChanges(entriesChange(entries));
}

// Sets only the wizard's choice; setPrescriptionFormType also carries it into the entries and the
// insurance.
void PatientWizardViewModel::chooseFormType(std::optional<PrescriptionFormType> type) {
  set(&PatientWizardViewState::chosenFormType, type);
}

}  // namespace tolvane::patients
