/*
 * Holds the state of a patient's personal-data form and turns what was typed into a proposal that
 * is handed to a saver. The constructor fills the answers from the stored patient, keeps a
 * baseline proposal and subscribes to the office and address streams that are available. Setters
 * and stream callbacks share one pattern: copy the current state, change the copy, emit it whole.
 * Saving first runs the field rules, then passes the baseline and the current proposal to the
 * saver together. The save coroutines keep their own handle on the saver, because the form may
 * close while they wait.
 */
#include "questionnaires/personaldata/PatientQuestionnaireViewModel.h"

#include "questionnaires/flow/FlowServices.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "model/DomainRules.h"
#include "model/InsurerNames.h"
#include "ui/fields/NameCompletion.h"
#include "ui/fields/InputSyntax.h"
#include "ui/fields/PersonalDataRules.h"

namespace tolvane::questionnaires {

// Takes up a service only if it is registered; a source left empty switches its feature off, since
// the view model tests each of these before use.
PatientQuestionnaireViewModel::Sources PatientQuestionnaireViewModel::Sources::from(ServiceLocator& locator) {
  Sources s;
  // A fresh look-up per page: its streams belong to this form.
  if (locator.isRegistered<ui::AddressService>()) s.address = locator.get<ui::AddressService>();
  if (locator.isRegistered<ui::FirstNameSource>()) s.firstNames = locator.get<ui::FirstNameSource>();
  if (locator.isRegistered<OfficeService>()) {
    // Held weakly, so the stored function does not keep the office service alive. Once the service
    // is gone, the caller gets an empty stream and the insurance choices stay as they were.
    std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
    s.office = [weak] {
      if (auto o = weak.lock()) return o->watchOffice();
      return Stream<std::optional<Office>>::empty();
    };
  }
  s.patientScreen = patientScreenNoticeOf(locator);
  s.store = SubmissionStore::from(locator);
  return s;
}

// The saver reads sources_.store because the parameter has already been moved from, so sources_
// must stay declared before saver_. A null patient is allowed: the answers then start at their
// defaults and patientId() gives 0.
PatientQuestionnaireViewModel::PatientQuestionnaireViewModel(std::shared_ptr<const PatientWithDetails> patient,
                                                     Sources sources, std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(PatientQuestionnaireState{}, std::move(toast)),
      patient_(std::move(patient)),
      sources_(std::move(sources)),
      saver_(std::make_shared<MasterDataSaver>(sources_.store)) {
  // Pairs with the call with false in dispose(); screenOpen_ remembers that it is still owed.
  if (sources_.patientScreen) {
    sources_.patientScreen(true);
    screenOpen_ = true;
  }
  PatientQuestionnaireState start;
  if (patient_) start.answers = masterDataAnswersOf(patient_->patient);
  emit(std::move(start));
  // The baseline that saveProposal() later hands over beside the current answers. It has to be
  // built after the stored answers are in the state and before a stream or the patient can change
  // them.
  initial_ = buildProposal();
  if (sources_.office)
    listen<std::optional<Office>>(
        sources_.office(),
        [this](const std::optional<Office>& office) {
          PatientQuestionnaireState next = state();
          const std::optional<bool> gkv = office ? office->gkvEnabled : std::nullopt;
          // An office that is missing or says nothing about gkvEnabled counts as offering
          // statutory insurance; only an explicit false turns it off.
          next.statutoryAvailable = gkv.value_or(true);
          next.privateAvailable =
              insuranceScopeFromText(office ? office->insuranceScope : std::nullopt, gkv) != InsuranceScope::statutoryOnly;
          emit(std::move(next));
        },
        [](std::exception_ptr) {});
  if (sources_.address) {
    listen<QList<ui::PostalLocality>>(sources_.address->watchSuggestions(),
                                      [this](const QList<ui::PostalLocality>& found) {
                                        // A single hit fills the city only while that field is
                                        // empty. With a city already typed, the same hit is merely
                                        // listed as a suggestion, so typed text is not replaced
                                        // unasked.
                                        if (found.size() == 1 && state().answers.city.trimmed().isEmpty()) {
                                          selectLocality(found.first());
                                          return;
                                        }
                                        PatientQuestionnaireState next = state();
                                        next.localitySuggestions = found;
                                        emit(std::move(next));
                                      },
                                      [](std::exception_ptr) {});
    listen<QList<ui::StreetSuggestion>>(sources_.address->streetSuggestionStream(),
                                        [this](const QList<ui::StreetSuggestion>& found) {
                                          PatientQuestionnaireState next = state();
                                          next.streetSuggestions.clear();
                                          QSet<QString> names;
                                          // Keeps the first entry for each name, in the order
                                          // received: A, B, A becomes A, B. Picking a street uses
                                          // only its name, so repeats would look the same.
                                          for (const ui::StreetSuggestion& s : found)
                                            if (!names.contains(s.name)) {
                                              names.insert(s.name);
                                              next.streetSuggestions << s;
                                            }
                                          emit(std::move(next));
                                        },
                                        [](std::exception_ptr) {});
  }
}

// The qualified call names this class's own dispose(), as virtual dispatch reaches no further down
// during destruction. The flag keeps the screen notice from being sent twice if dispose() ran
// before.
PatientQuestionnaireViewModel::~PatientQuestionnaireViewModel() { PatientQuestionnaireViewModel::dispose(); }

void PatientQuestionnaireViewModel::dispose() {
  if (screenOpen_) {
    screenOpen_ = false;
    if (sources_.patientScreen) sources_.patientScreen(false);
  }
  BaseViewModel::dispose();
}

qint64 PatientQuestionnaireViewModel::patientId() const {
  return patient_ && patient_->patient.id ? *patient_->patient.id : 0;
}

// The change works on a copy that is emitted afterwards, so it must not emit itself: that newer
// state would be overwritten.
void PatientQuestionnaireViewModel::edit(const std::function<void(MasterDataAnswers&)>& change) {
  PatientQuestionnaireState next = state();
  change(next.answers);
  emit(std::move(next));
}

void PatientQuestionnaireViewModel::setFirstName(const QString& text) {
  PatientQuestionnaireState next = state();
  next.answers.firstName = text;
  next.firstNameSuggestion.reset();
  if (sources_.firstNames) {
    // The title narrows the completion to male or female names; without one of these two titles
    // both flags are false.
    const std::optional<TitleType> title = titleTypeFromStored(next.answers.title);
    next.firstNameSuggestion = ui::NameSuggestions(*sources_.firstNames)
                                   .completeWord(text.trimmed(), title == TitleType::herr, title == TitleType::frau);
  }
  emit(std::move(next));
}

void PatientQuestionnaireViewModel::acceptFirstNameSuggestion() {
  if (!state().firstNameSuggestion) return;
  PatientQuestionnaireState next = state();
  next.answers.firstName = *next.firstNameSuggestion;
  next.firstNameSuggestion.reset();
  emit(std::move(next));
}

void PatientQuestionnaireViewModel::guessTitleFromFirstName() {
  // Only fills gaps: a title already chosen ends the guess, and a gender already chosen is kept
  // even when a title is added.
  if (!sources_.firstNames || state().answers.title) return;
  const QString name = state().answers.firstName.trimmed();
  const std::optional<TitleType> title =
      titleForFirstName(sources_.firstNames->isMaleFirstName(name), sources_.firstNames->isFemaleFirstName(name));
  if (!title) return;
  PatientQuestionnaireState next = state();
  next.answers.title = storedName(*title);
  if (!next.answers.gender)
    next.answers.gender = storedName(*title == TitleType::herr ? GenderType::male : GenderType::female);
  emit(std::move(next));
}

// Text that cannot be parsed leaves the last valid date in the answers, while birthDateText keeps
// the raw input for refusal() to judge.
void PatientQuestionnaireViewModel::setBirthDateText(const QString& text) {
  PatientQuestionnaireState next = state();
  next.birthDateText = text;
  // An emptied date is no proposal (the birth date cannot be cleared this
  // way); a date that does not exist is refused on saving, never dropped.
  if (text.trimmed().isEmpty()) next.answers.birthDate = masterDataAnswersOf(patient_ ? patient_->patient : Patient{}).birthDate;
  else if (const std::optional<QDate> date = ui::parseBirthDate(text)) next.answers.birthDate = *date;
  emit(std::move(next));
}

std::optional<QString> PatientQuestionnaireViewModel::refusal() const {
  // What the patient typed is checked, with the rules of the practice's own
  // patient forms; what the record already holds and was left as it is
  // stays the practice's to mend.
  const PatientQuestionnaireState& s = state();
  const MasterDataAnswers stored = masterDataAnswersOf(patient_ ? patient_->patient : Patient{});
  // An untouched value becomes an empty string, as does one that was cleared. The last name
  // therefore has its own flag, so that emptying it still reaches its rule.
  const auto typed = [](const QString& now, const QString& before) {
    return now.trimmed() == before.trimmed() ? QString() : now;
  };
  const bool statutory = s.answers.insuranceType == QLatin1String("law");
  // Switching to "law" also puts an unchanged number under the check: a number stored with another
  // type is tested although nobody retyped it.
  const bool numberTyped = s.answers.insuranceNumber.trimmed() != stored.insuranceNumber.trimmed() ||
                           (statutory && stored.insuranceType != s.answers.insuranceType);
  const QDate today = sources_.today ? sources_.today() : QDate::currentDate();
  const bool lastNameTyped = s.answers.lastName.trimmed() != stored.lastName.trimmed();
  // The first message wins, so the order of this list decides which problem the patient sees
  // first.
  for (const std::optional<QString>& message :
       {lastNameTyped ? ui::lastNameMessage(s.answers.lastName) : std::nullopt,
        ui::birthDateMessage(s.birthDateText.value_or(QString()), today), ui::postalCodeMessage(typed(s.answers.zip, stored.zip)),
        ui::emailSyntaxMessage(typed(s.answers.email, stored.email)),
        ui::phoneSyntaxMessage(typed(s.answers.phone, stored.phone)),
        ui::insuranceNumberMessage(numberTyped ? s.answers.insuranceNumber : QString(), statutory)})
    if (message) return message;
  return std::nullopt;
}

// The state gets the code before the look-up does, because the suggestion callback builds on the
// current state. setStreet() keeps the same order.
void PatientQuestionnaireViewModel::setPostalCode(const QString& text) {
  edit([&text](MasterDataAnswers& a) { a.zip = text; });
  if (sources_.address) sources_.address->postalCodeInput().add(text);
}

void PatientQuestionnaireViewModel::selectLocality(const ui::PostalLocality& locality) {
  if (sources_.address) sources_.address->selectLocality(locality);
  PatientQuestionnaireState next = state();
  next.localitySuggestions.clear();
  next.answers.zip = locality.postalCode;
  next.answers.city = locality.name;
  emit(std::move(next));
}

void PatientQuestionnaireViewModel::setStreet(const QString& text) {
  edit([&text](MasterDataAnswers& a) { a.street = text; });
  if (sources_.address) sources_.address->streetQueryInput().add(text);
}

// Unlike setStreet(), this sends no query, so picking a street does not start another search.
void PatientQuestionnaireViewModel::selectStreet(const ui::StreetSuggestion& street) {
  PatientQuestionnaireState next = state();
  next.streetSuggestions.clear();
  next.answers.street = street.name;
  emit(std::move(next));
}

void PatientQuestionnaireViewModel::setInsuranceType(const std::optional<QString>& type) {
  edit([&type](MasterDataAnswers& a) { a.insuranceType = type; });
  // Has to follow the edit, as the suggestions are worked out from the type now in the state.
  updateInsurerSuggestions();
}

void PatientQuestionnaireViewModel::updateInsurerSuggestions() {
  PatientQuestionnaireState next = state();
  next.insuranceSuggestions = insurerNameSuggestions(next.answers.insuranceCompany.trimmed(),
                                                     insuranceTypeFromStored(next.answers.insuranceType));
  emit(std::move(next));
}

void PatientQuestionnaireViewModel::setReferral(const QString& name, const QString& phone, const QString& email) {
  PatientQuestionnaireState next = state();
  next.referralName = name;
  next.referralPhone = phone;
  next.referralEmail = email;
  emit(std::move(next));
}

QCoro::Task<std::optional<bool>> PatientQuestionnaireViewModel::saveProposal() {
  // The page says why before it gets here; answers the rules refuse are
  // never sent.
  if (refusal()) co_return std::nullopt;
  // This copy lives in the coroutine and keeps the saver alive across the wait; no member is
  // touched after the co_await.
  std::shared_ptr<MasterDataSaver> saver = saver_;
  QCoro::Task<std::optional<bool>> saving = saver->saveProposal(patientId(), initial_, buildProposal());
  co_return co_await std::move(saving);
}

QCoro::Task<void> PatientQuestionnaireViewModel::saveReferral() {
  std::shared_ptr<MasterDataSaver> saver = saver_;
  QPointer<PatientQuestionnaireViewModel> self(this);
  const PatientQuestionnaireState& s = state();
  QCoro::Task<bool> saving = saver->saveReferral(patientId(), s.referralName, s.referralPhone, s.referralEmail);
  const bool stored = co_await std::move(saving);
  // The fields are cleared only after a successful save, so a failed one leaves the text in place.
  // The QPointer turns null if the view model was deleted meanwhile; `s` must not be used here
  // either, since it refers into that object's state.
  if (stored && self) self->setReferral(QString(), QString(), QString());
}

}  // namespace tolvane::questionnaires
