/*
 * Keeps the answers of one anamnesis while the patient fills them in. Choices sit in the state:
 * each change copies it, alters the copy and emits it. Typed texts stay outside, in text
 * controllers, and input() joins the two for the required check, the answers and the save.
 * descriptions_ runs parallel to the state's complaints, so both lists have to grow and shrink
 * together. The practice's form arrives through the forms stream and is settled once by
 * chooseForm().
 */
#include "questionnaires/anamnesis/PatientAnamneseViewModel.h"

#include "questionnaires/flow/FlowServices.h"
#include "appointments/AppointmentLength.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "ui/feedback/TextController.h"

#include <QTimer>

#include <cmath>

namespace tolvane::questionnaires {

namespace {

bool hasController(AnamnesisFieldType type) {
  return type == AnamnesisFieldType::text || type == AnamnesisFieldType::textarea ||
         type == AnamnesisFieldType::number;
}

}  // namespace

// The lambda holds the repository weakly and locks it on each call, so the view model does not
// keep it alive. With no repository registered, forms stays empty and the constructor skips
// listening.
PatientAnamneseViewModel::Sources PatientAnamneseViewModel::Sources::from(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.forms = [weak] {
      if (auto r = weak.lock()) return r->watchAll<AnamnesisForm>();
      return Stream<QList<AnamnesisForm>>::empty();
    };
  }
  s.patientScreen = patientScreenNoticeOf(locator);
  s.store = SubmissionStore::from(locator);
  return s;
}

PatientAnamneseViewModel::PatientAnamneseViewModel(std::shared_ptr<const PatientWithDetails> patient,
                                           std::optional<QString> appointmentType,
                                           std::optional<qint64> prescriptionId, Sources sources,
                                           std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(PatientAnamneseState{}, std::move(toast)),
      patient_(std::move(patient)),
      prescriptionId_(prescriptionId),
      sources_(std::move(sources)),
      saver_(std::make_shared<AnamnesisSaver>(sources_.store)),
      medications_(new ui::TextController(QString(), this)),
      otherConditions_(new ui::TextController(QString(), this)),
      occupation_(new ui::TextController(QString(), this)),
      sport_(new ui::TextController(QString(), this)) {
  // A given appointment type wins. Otherwise it comes from the therapist's roles, and a missing
  // patient or therapist leaves that role list empty.
  if (appointmentType) {
    appointmentType_ = *appointmentType;
  } else {
    QList<TherapistRole> roles;
    if (patient_ && patient_->therapist) roles = therapistRolesOf(*patient_->therapist);
    appointmentType_ = storedName(appointmentTypeForRoles(roles));
  }
  if (sources_.patientScreen) {
    sources_.patientScreen(true);
    screenOpen_ = true;
  }
  addComplaint();
  if (sources_.forms)
    listen<QList<AnamnesisForm>>(
        sources_.forms(), [this](const QList<AnamnesisForm>& forms) { chooseForm(forms); },
        [](std::exception_ptr) {});  // without forms the built-in sections stay
}

PatientAnamneseViewModel::~PatientAnamneseViewModel() { PatientAnamneseViewModel::dispose(); }

void PatientAnamneseViewModel::dispose() {
  // Cleared before the call: dispose() can run twice, by hand and again from the destructor, and
  // the closing is to be reported once.
  if (screenOpen_) {
    screenOpen_ = false;
    if (sources_.patientScreen) sources_.patientScreen(false);
  }
  BaseViewModel::dispose();
}

bool PatientAnamneseViewModel::patientIsFemale() const {
  return patient_ && patient_->patient.gender && patient_->patient.gender->trimmed() == QLatin1String("female");
}

qint64 PatientAnamneseViewModel::patientId() const {
  return patient_ && patient_->patient.id ? *patient_->patient.id : 0;
}

QMap<QString, QPointer<ui::TextController>> PatientAnamneseViewModel::customTextControllers() const {
  QMap<QString, QPointer<ui::TextController>> out;
  for (auto it = customTexts_.cbegin(); it != customTexts_.cend(); ++it) out.insert(it.key(), it.value());
  return out;
}

// A list without a usable form, such as an empty first one, is passed over and the next is
// awaited. The first list with a form that is neither deleted nor an examination settles the
// matter, even when chooseAnamnesisForm() then finds none for this patient. Later lists are
// ignored, so the questions do not change under answers already given.
void PatientAnamneseViewModel::chooseForm(const QList<AnamnesisForm>& forms) {
  bool any = false;
  for (const AnamnesisForm& f : forms)
    any = any || (!f.deleted && anamnesisFormKindFromKey(f.formKind) != AnamnesisFormKind::examination);
  if (!any || formChosen_) return;
  formChosen_ = true;
  const std::optional<AnamnesisForm> form =
      chooseAnamnesisForm(forms, patient_ ? patient_->patient.anamnesisFormId : std::nullopt, appointmentType_);
  if (!form) return;
  const QList<AnamnesisField> fields = parseAnamnesisFields(form->fields);
  PatientAnamneseState next = state();
  // Controllers are made before the state goes out, so a listener that builds the new fields finds
  // them in customTextControllers(). A multiselect starts as an empty array rather than without a
  // value.
  for (const AnamnesisField& f : fields) {
    if (hasController(f.type)) customTexts_.insert(f.id, new ui::TextController(QString(), this));
    if (f.type == AnamnesisFieldType::multiselect) next.customValues.insert(f.id, Json::array());
  }
  next.customFields = fields;
  next.formName = form->name;
  next.showComplaints = form->showComplaints;
  emit(std::move(next));
}

void PatientAnamneseViewModel::addComplaint() {
  descriptions_ << new ui::TextController(QString(), this);
  PatientAnamneseState next = state();
  next.complaints << ComplaintEntry{};
  emit(std::move(next));
}

// The last complaint cannot be removed. Both lists drop the same index before the state goes out:
// of three complaints, removing index 1 moves the third to index 1 in each, text and choices still
// together.
void PatientAnamneseViewModel::removeComplaint(int index) {
  if (state().complaints.size() < 2 || index < 0 || index >= state().complaints.size()) return;
  ui::TextController* removed = descriptions_.takeAt(index);
  // The field bound to it may still be on screen until the next frame.
  QTimer::singleShot(0, removed, &QObject::deleteLater);
  PatientAnamneseState next = state();
  next.complaints.removeAt(index);
  emit(std::move(next));
}

void PatientAnamneseViewModel::withComplaint(int index, const std::function<void(ComplaintEntry&)>& change) {
  if (index < 0 || index >= state().complaints.size()) return;
  PatientAnamneseState next = state();
  change(next.complaints[index]);
  emit(std::move(next));
}

void PatientAnamneseViewModel::addBodyPoint(int index, std::optional<QPointF> point) {
  withComplaint(index, [&point](ComplaintEntry& c) { c.strokes << point; });
}

void PatientAnamneseViewModel::clearBodyMarking(int index) {
  withComplaint(index, [](ComplaintEntry& c) { c.strokes.clear(); });
}

void PatientAnamneseViewModel::setDuration(int index, const QString& duration) {
  withComplaint(index, [&duration](ComplaintEntry& c) { c.duration = duration; });
}

// Rounds to the nearest whole number and keeps it within 0 to 10: 6.5 becomes 7, 10.6 becomes 11
// and is cut to 10.
void PatientAnamneseViewModel::setPainLevel(int index, double level) {
  withComplaint(index, [level](ComplaintEntry& c) { c.painLevel = std::clamp(int(std::lround(level)), 0, 10); });
}

void PatientAnamneseViewModel::togglePainCharacter(int index, const QString& character) {
  withComplaint(index, [&character](ComplaintEntry& c) {
    if (!c.painCharacters.removeOne(character)) c.painCharacters << character;
  });
}

void PatientAnamneseViewModel::setOperated(int index, bool operated) {
  withComplaint(index, [operated](ComplaintEntry& c) { c.operated = operated; });
}

void PatientAnamneseViewModel::toggleCondition(const QString& condition) {
  PatientAnamneseState next = state();
  if (!next.conditions.removeOne(condition)) next.conditions << condition;
  emit(std::move(next));
}

void PatientAnamneseViewModel::setActivityLevel(const QString& level) {
  PatientAnamneseState next = state();
  next.activityLevel = level;
  emit(std::move(next));
}

void PatientAnamneseViewModel::setCustomValue(const QString& fieldId, Json value) {
  PatientAnamneseState next = state();
  next.customValues.insert(fieldId, std::move(value));
  emit(std::move(next));
}

// Builds a copy, so typing after this call does not reach a save already under way. value(i) gives
// null past the end of descriptions_, which becomes an empty description.
AnamnesisInput PatientAnamneseViewModel::input() const {
  const PatientAnamneseState& s = state();
  AnamnesisInput in;
  in.complaints = s.complaints;
  for (int i = 0; i < in.complaints.size(); ++i)
    in.complaints[i].description = descriptions_.value(i) ? descriptions_.value(i)->text() : QString();
  in.showComplaints = s.showComplaints;
  in.conditions = s.conditions;
  in.otherConditions = otherConditions_->text();
  in.medications = medications_->text();
  in.occupation = occupation_->text();
  in.sport = sport_->text();
  in.activityLevel = s.activityLevel;
  in.customFields = s.customFields;
  in.formName = s.formName;
  for (auto it = customTexts_.cbegin(); it != customTexts_.cend(); ++it) in.customTexts.insert(it.key(), it.value()->text());
  in.customValues = s.customValues;
  return in;
}

// The returned list keeps the order of missingRequiredAnswers(), which the set in the state loses.
// The set is replaced at each check and not by setCustomValue(), so a question answered meanwhile
// stays in it until the next check.
QStringList PatientAnamneseViewModel::checkRequiredFields() {
  const QStringList missing = missingRequiredAnswers(input());
  PatientAnamneseState next = state();
  next.missingCustomFieldIds = QSet<QString>(missing.begin(), missing.end());
  // The same missing answers draw nothing new; the page scrolls by the answer.
  emit(std::move(next));
  return missing;
}

// The local saver pointer lives in the coroutine and keeps the saver alive while it writes, even
// if the view model is deleted meanwhile. For the same reason the id, the input and the
// prescription are read before the wait, and no member is touched after it.
QCoro::Task<std::optional<AnamnesisSaver::Outcome>> PatientAnamneseViewModel::save() {
  if (saver_->isRunning()) co_return std::nullopt;
  std::shared_ptr<AnamnesisSaver> saver = saver_;
  QCoro::Task<AnamnesisSaver::Outcome> saving = saver->save(patientId(), input(), prescriptionId_);
  const AnamnesisSaver::Outcome outcome = co_await std::move(saving);
  co_return outcome;
}

}  // namespace tolvane::questionnaires
