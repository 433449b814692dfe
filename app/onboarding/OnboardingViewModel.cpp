/*
 * Drives the first-start wizard: it builds the step list, collects the answers as copies of one
 * immutable state, and hands them over as a snapshot at the end. Services are reached through the
 * optional hooks in Sources, which sourcesFrom fills from the locator, so a step can find its hook
 * empty. Typed text lives in the field controllers, and only a few fields are mirrored into the
 * state. Navigation works on the visible steps, while currentIndex counts in the full list. The
 * practice starts once both the start mode and the privacy consent are settled, and finish ends
 * the run once. Work that suspends checks that the view model still exists before using it again.
 */
#include "onboarding/OnboardingViewModel.h"

#include "core/OwnedCoroutine.h"
#include "data/repositories/ChildRepositories.h"
#include "db/TableDaos.h"
#include "onboarding/demo/DemoPracticeSeeder.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/PublicConfigService.h"
#include "data/services/UsageEvents.h"
#include "data/sync/SyncManager.h"
#include "access/pin/UnlockPin.h"
#include "model/Money.h"
#include "model/Office.h"
#include "ui/fields/InputSyntax.h"
#include "onboarding/OnboardingFlags.h"
#include "onboarding/OnboardingRules.h"
#include "access/AccessSessionService.h"
#include "data/client/FunctionsClient.h"
#include "ui/feedback/ContactMenus.h"
#include "shell/ProcessState.h"
#include "ui/Launch.h"
#include "ui/address/AddressService.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/NameCompletion.h"
#include "ui/fields/PersonalDataRules.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace tolvane::onboarding {

namespace {

// Equals the upper limit in setTeamCount and has to change with it. submitTherapistForm treats
// this size as open-ended and does not move on by itself when it is reached.
constexpr int kLargestTeam = 5;

// Builds the step list and takes over a preset start mode. The startModeChosen flag is still false
// here; the constructor sets it and then moves off the hidden start-mode step.
OnboardingState initialState(const OnboardingOptions& options, const OnboardingViewModel::Sources& sources) {
  OnboardingState state;
  state.steps = buildStepSequence({.showWelcome = options.showWelcome,
                                   .includePrivacy = options.includePrivacy,
                                   .includeSetup = options.includeSetup,
                                   .hideBankConnection = sources.hideBankConnection,
                                   .hideEmailDomain = sources.hideEmailDomain});
  state.startMode = options.presetStartMode;
  return state;
}

Json officeBody(qint64 officeId, const char* key, const QString& value) {
  Json body = Json::object();
  body["office_id"] = officeId;
  body[key] = toStd(value);
  return body;
}

// The arguments are taken by value because a coroutine's reference parameters could dangle once it
// suspends.
QCoro::Task<Json> callFunction(QPointer<BackendClient> client, QString name, Json body) {
  const FunctionResponse response = co_await invokeEdgeFunction(client, std::move(name), std::move(body));
  co_return response.data.json;
}

// The bank's sign-in form must be a web address of its own: anything else
// (a file, a script, a plain http page) is never opened.
bool isSafeWebForm(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString trimmed(const ui::TextController& field) { return field.text().trimmed(); }

}  // namespace

// These texts are what storeStartModeOrStay passes on for storing, so changing one changes the
// stored value.
QString startModeText(StartMode mode) { return mode == StartMode::demo ? QStringLiteral("demo") : QStringLiteral("own"); }

// Each hook is set only when the services it needs are registered; otherwise it stays empty and
// the methods using it test for that or do without. Most hooks hold a weak_ptr or QPointer, so the
// wizard does not keep those services alive, and a hook called after its service has gone falls
// back to a harmless answer or throws.
OnboardingViewModel::Sources OnboardingViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources sources;
  if (locator.isRegistered<PublicConfigService>()) {
    const std::shared_ptr<PublicConfigService> config = locator.get<PublicConfigService>();
    sources.hideBankConnection = config->hideBankConnection();
    sources.hideEmailDomain = config->hideEmailDomain();
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> office = locator.get<OfficeService>();
    sources.currentOffice = [office]() -> std::optional<Office> {
      const auto service = office.lock();
      return service ? service->currentOffice() : std::nullopt;
    };
    sources.storeStartMode = [office](QString mode) -> QCoro::Task<void> {
      if (const auto service = office.lock()) return storeStartMode(*service, std::move(mode));
      // This lambda is not a coroutine itself and has to return a task. The inner one captures
      // nothing and is called at once, which gives a task that does nothing.
      return []() -> QCoro::Task<void> { co_return; }();
    };
  }
  std::weak_ptr<SyncManager> sync;
  if (locator.isRegistered<SyncManager>()) sync = locator.get<SyncManager>();
  // With no SyncManager the flag pointer is null and the wait ends at once. Otherwise it lasts at
  // most 60 seconds, and the caller is not told whether the load finished or the time ran out.
  sources.waitForInitialLoad = [sync]() -> QCoro::Task<void> {
    const auto manager = sync.lock();
    return waitUntilTrue(manager ? &manager->initialLoadFinished() : nullptr, std::chrono::seconds(60));
  };
  if (locator.isRegistered<TrackingService>()) {
    std::weak_ptr<TrackingService> tracking = locator.get<TrackingService>();
    sources.track = [tracking](QString event) {
      if (const auto service = tracking.lock()) ui::launch(service->track(std::move(event)), nullptr);
    };
  }
  if (locator.isRegistered<BackendClient>()) {
    QPointer<BackendClient> client = locator.get<BackendClient>().get();
    // A missing client counts as "not known to be signed out", so the answer is false and no
    // sign-in is offered.
    sources.hasNoSession = [client] { return client && !client->auth().currentSession().has_value(); };
  }
  if (locator.isRegistered<EntityRepository>() && locator.isRegistered<ChildTableRepository>() &&
      locator.isRegistered<JoinTableRepository>() && locator.isRegistered<OfficeService>() &&
      locator.isRegistered<BackendClient>() && locator.isRegistered<db::PainAreaDao>()) {
    // The locator is captured by address, so it has to outlive any call of this hook. The same
    // holds for runCompletion below.
    ServiceLocator* where = &locator;
    sources.seedDemoPractice = ownedCoroutine([where]() -> QCoro::Task<void> {
      // The seeder is held by the coroutine itself, so it stays alive for as long as its run is
      // suspended.
      auto seeder = std::make_shared<demo::DemoPracticeSeeder>(demo::demoSeederContextFrom(*where));
      co_await seeder->run();
    });
    std::weak_ptr<EntityRepository> entities = locator.get<EntityRepository>();
    sources.practiceHasOwnData = [entities] {
      const auto repo = entities.lock();
      return repo && demo::practiceHasOwnData(*repo);
    };
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> office = locator.get<OfficeService>();
    // Throws when the office service is gone. connectEmailDomain and connectBankAccount call this
    // inside their try blocks, so a missing office ends in their normal error text.
    sources.currentOfficeId = [office]() -> qint64 {
      const auto service = office.lock();
      if (!service) throw NoCurrentOfficeError();
      return service->currentOfficeId();
    };
  }
  if (locator.isRegistered<BackendClient>()) {
    QPointer<BackendClient> client = locator.get<BackendClient>().get();
    sources.connectEmailDomain = [client](qint64 officeId, QString domain) {
      return callFunction(client, QStringLiteral("connect_email_domain"), officeBody(officeId, "domain", domain));
    };
    sources.connectBankAccount = [client](qint64 officeId, QString callbackUrl) {
      return callFunction(client, QStringLiteral("connect_bank_account"),
                          officeBody(officeId, "callback_url", callbackUrl));
    };
  }
  sources.openUrl = [](const QUrl& url) {
    ui::openUrl(url);
    return true;
  };
  if (locator.isRegistered<access::AccessSessionService>()) {
    std::weak_ptr<access::AccessSessionService> access = locator.get<access::AccessSessionService>();
    // Gives the PIN length of the acting person's role, 6 for an administrator and 4 for others.
    // An empty result means the role is not known yet, and dropPinStepUnlessAsked then leaves the
    // PIN step in place.
    sources.requiredUnlockPinLength = [access]() -> std::optional<int> {
      const auto service = access.lock();
      if (!service) return std::nullopt;
      const access::ActiveAccess& current = service->current();
      // A signed-in account whose profile has not arrived has no known role.
      if (current.type == access::ActiveAccessType::none ||
          (current.type == access::ActiveAccessType::authenticatedUser && !current.profile))
        return std::nullopt;
      return access::roleOfAccess(current) == UserRole::admin ? 6 : 4;
    };
  }
  {
    ServiceLocator* where = &locator;
    sources.runCompletion = [where](OnboardingCompletionSnapshot snapshot) {
      // Launched with nullptr instead of a view model, because finish calls this after onFinished,
      // when the wizard's controller may already be gone.
      ui::launch(runOnboardingCompletion(completionContextFrom(*where), std::move(snapshot)), nullptr);
    };
  }
  if (locator.isRegistered<PrivacyConsentService>()) sources.privacy = locator.get<PrivacyConsentService>();
  if (locator.isRegistered<ui::FirstNameSource>()) sources.firstNames = locator.get<ui::FirstNameSource>();
  if (locator.isRegistered<ui::AddressService>()) sources.address = locator.get<ui::AddressService>();
  addImportSources(sources, locator);
  return sources;
}

// The base class is initialised before the members, so initialState still reads options and
// sources before the two moves below empty them.
OnboardingViewModel::OnboardingViewModel(ServiceLocator& locator, OnboardingOptions options, Sources sources)
    : ui::BaseViewModel<OnboardingState>(initialState(options, sources), locator.get<ui::ToastService>()),
      options_(std::move(options)),
      sources_(std::move(sources)) {
  // The controllers are created first, since the connections below need them, and are parented to
  // this object, which deletes them.
  for (auto*& field : fields_) field = new ui::TextController(QString(), this);
  dropPinStepUnlessAsked();
  // With a preset mode the question is already answered. The flag is set before visibleSteps is
  // asked, so the start-mode step is hidden from that list, and the position then moves to the
  // first step still shown.
  if (options_.presetStartMode) {
    emit(state().copyWith({.startModeChosen = true}));
    // The hidden start-mode step would otherwise be shown first.
    const QList<OnboardingStep> visible = visibleSteps();
    if (!visible.isEmpty()) emit(state().copyWith({.currentIndex = int(state().steps.indexOf(visible.first()))}));
  }
  // The primary button and the PIN message follow the typing in these
  // fields; the other fields' widgets follow their controllers themselves.
  for (Field f : {Field::pin, Field::pinRepeat, Field::noShowFee})
    connect(&field(f), &ui::TextController::changed, this, [this, f] { followText(f); });
  connect(&field(Field::memberFirstName), &ui::TextController::changed, this,
          [this] { updateFirstNameSuggestion(); });
}

OnboardingViewModel::~OnboardingViewModel() { dispose(); }

// The enum value is the array index, and the same number is the key in state().texts. Renumbering
// Field affects both.
ui::TextController& OnboardingViewModel::field(Field which) const { return *fields_[int(which)]; }

void OnboardingViewModel::followText(Field which) {
  // A controller also signals cursor moves; only a new text changes the state.
  const QString text = field(which).text();
  // The contains test matters for empty text: value() also returns an empty string for a missing
  // key, so comparing alone would never record a field whose first text is empty.
  if (state().texts.value(int(which)) == text && state().texts.contains(int(which))) return;
  QMap<int, QString> texts = state().texts;
  texts.insert(int(which), text);
  emit(state().copyWith({.texts = texts}));
}

// The lookups are connected before the office is loaded, so the street and postal code filled in
// from the stored practice reach the address service as well.
void OnboardingViewModel::onActivate() {
  watchAddressLookups();
  if (options_.includeSetup) ui::launch(loadExistingOffice(), this);
}

bool OnboardingViewModel::hasNoSession() const {
  try {
    return sources_.hasNoSession && sources_.hasNoSession();
  } catch (const std::exception&) {
    return false;  // cannot be told: no sign-in offer
  }
}

// ---- navigation ----

OnboardingStep OnboardingViewModel::currentStep() const { return onboarding::currentStep(state()); }
QList<OnboardingStep> OnboardingViewModel::visibleSteps() const { return onboarding::visibleSteps(state(), state().startModeChosen); }
bool OnboardingViewModel::isStepVisible(OnboardingStep step) const {
  return onboarding::isStepVisible(state(), step, state().startModeChosen);
}
bool OnboardingViewModel::isLastStep() const { return onboarding::isLastStep(state(), state().startModeChosen); }
bool OnboardingViewModel::hasSeveralSteps() const { return visibleSteps().size() > 1; }
double OnboardingViewModel::progress() const { return stepProgress(state(), state().startModeChosen); }
QString OnboardingViewModel::progressLabel() const { return onboarding::progressLabel(state()); }

// The position counts in the full step list, not in the visible one. A step missing from the list
// would give -1, which currentStep reads as welcome.
void OnboardingViewModel::moveTo(OnboardingStep step) {
  emit(state().copyWith({.currentIndex = int(state().steps.indexOf(step))}));
}

// Runs in the constructor and again on each next(), because the role may become known only while
// the wizard is open. Nothing is removed while the length is unknown, when it is six, or while the
// PIN step itself is on screen.
void OnboardingViewModel::dropPinStepUnlessAsked() {
  // The wizard asks six digits, the length of an administrator's PIN: any
  // other acting person would type a PIN that is never stored, so they
  // choose theirs in the profile, at their role's length.
  if (!sources_.requiredUnlockPinLength || !state().steps.contains(OnboardingStep::pin)) return;
  const std::optional<int> length = sources_.requiredUnlockPinLength();
  const OnboardingStep shown = currentStep();
  if (!length || *length == 6 || shown == OnboardingStep::pin) return;
  QList<OnboardingStep> steps = state().steps;
  steps.removeAll(OnboardingStep::pin);
  // Removing an entry shifts the steps behind it, so the index is looked up again for the step on
  // screen. If that step stood at 9 with the PIN step at 7, it is now found at 8.
  emit(state().copyWith({.steps = steps, .currentIndex = int(steps.indexOf(shown))}));
}

// Gives the first problem only, in the order postal code, phone, e-mail; an empty result means
// that next() may leave the practice step.
std::optional<QString> OnboardingViewModel::practiceFieldsMessage() const {
  // The postal code stands on the practice's letterheads: five digits, as
  // in every form that takes one.
  if (auto message = ui::postalCodeMessage(field(Field::postalCode).text())) return message;
  if (auto message = ui::phoneSyntaxMessage(field(Field::phone).text())) return message;
  return ui::emailSyntaxMessage(field(Field::email).text());
}

// Moves to the next visible step or ends the wizard on the last one. On the practice step it
// returns without moving while practiceFieldsMessage has something to report. The PIN step is
// dropped before isLastStep is asked, because its removal can turn the current step into the last.
void OnboardingViewModel::next() {
  // The practice's postal code, phone number and e-mail address follow the
  // rule of every form: one that is none is not carried on.
  if (currentStep() == OnboardingStep::practice && practiceFieldsMessage()) return;
  dropPinStepUnlessAsked();
  if (isLastStep()) {
    finish();
    return;
  }
  const QList<OnboardingStep> visible = visibleSteps();
  if (visible.isEmpty()) return;
  const qsizetype position = visible.indexOf(currentStep());
  // A current step that is not visible has no neighbour, so the wizard goes to the first visible
  // one. The access one past the position relies on the isLastStep test above having ruled out the
  // end of the list.
  moveTo(position < 0 ? visible.first() : visible[position + 1]);
}

// Blocked while saving or importing. A step that is first or not visible, position 0 or -1, has
// nothing to go back to.
bool OnboardingViewModel::canGoBack() const {
  if (isBusy()) return false;
  const QList<OnboardingStep> visible = visibleSteps();
  const qsizetype position = visible.indexOf(currentStep());
  // No way back into the privacy text once it was accepted.
  return position > 0 && visible[position - 1] != OnboardingStep::privacy;
}

void OnboardingViewModel::back() {
  if (!canGoBack()) return;
  const QList<OnboardingStep> visible = visibleSteps();
  moveTo(visible[visible.indexOf(currentStep()) - 1]);
}

bool OnboardingViewModel::isBusy() const {
  return state().saving || state().importPhase == OnboardingImportPhase::importing;
}

// A run without setup has nothing to skip. The working-hours step is excluded because
// skipWorkingHours serves it and also clears the hours form.
bool OnboardingViewModel::canSkip() const {
  using S = OnboardingStep;
  if (!options_.includeSetup) return false;
  const S step = currentStep();
  if (step == S::welcome || step == S::privacy || step == S::done || step == S::workingHours) return false;
  return !isBusy();
}

void OnboardingViewModel::skip() {
  if (canSkip()) next();
}

QString OnboardingViewModel::skipLabel() const {
  return currentStep() == OnboardingStep::pin ? QStringLiteral("Später einrichten") : QStringLiteral("Überspringen");
}

// The privacy step comes before signing in: from an earlier step this jumps to it, and from there
// or later it ends the wizard. With privacy at index 1, a call at index 0 moves to 1 and the next
// call finishes. Without a privacy step indexOf gives -1, which each valid position passes, so the
// wizard finishes at once.
void OnboardingViewModel::leaveForSignIn() {
  const int privacy = int(state().steps.indexOf(OnboardingStep::privacy));
  if (state().currentIndex >= privacy) {
    finish();
    return;
  }
  emit(state().copyWith({.currentIndex = privacy}));
}

// Tells whether the step on screen has an answer. Most answers are optionals, so a chosen "no"
// counts as much as a "yes", and only an untouched question holds the step back. Steps not listed
// here can be left at any time.
bool OnboardingViewModel::canProceed() const {
  using S = OnboardingStep;
  const OnboardingState& s = state();
  switch (currentStep()) {
    case S::startMode: return s.startMode.has_value();
    case S::salutation: return s.salutationChosen;
    case S::billing: return s.billing.has_value();
    // An unanswered question equals neither false nor true, so it blocks. "Yes" additionally needs
    // an amount that noShowFeeCents can read.
    case S::noShowFee: return s.noShowFeeEnabled == false || (s.noShowFeeEnabled == true && noShowFeeCents());
    case S::letterhead: return s.ownLetterStationery.has_value();
    case S::duration: return s.durationPreset.has_value();
    // Tests whether all three questions are answered, not what the answers are: false, false and
    // true lets the person go on.
    case S::calendarOptions: return s.showWeekends && s.roomManagement && s.autoCompleteAppointments;
    case S::homeVisits: return s.homeVisits.has_value();
    case S::onlineBooking: return s.onlineBooking.has_value();
    case S::team: return s.team.has_value();
    // The PIN is optional, but not by halves: both fields empty passes, as does a valid repeated
    // PIN, while a single filled field blocks.
    case S::pin: return isPinEmpty() || isPinValid();
    default: return true;
  }
}

// ---- PIN and fee ----

bool OnboardingViewModel::isPinEmpty() const {
  return trimmed(field(Field::pin)).isEmpty() && trimmed(field(Field::pinRepeat)).isEmpty();
}

bool OnboardingViewModel::isPinValid() const {
  const QString pin = trimmed(field(Field::pin));
  // Both entries are trimmed before they are compared, so a stray space at either end does not
  // count as a difference. The length is fixed at six because dropPinStepUnlessAsked removes the
  // step for roles known to have another length.
  return access::isValidUnlockPin(pin, 6) && pin == trimmed(field(Field::pinRepeat));
}

std::optional<QString> OnboardingViewModel::pinError() const {
  return pinErrorFor(field(Field::pin).text(), field(Field::pinRepeat).text());
}

std::optional<qint64> OnboardingViewModel::noShowFeeCents() const { return noShowFeeFromText(field(Field::noShowFee).text()); }

// ---- the setting steps ----

void OnboardingViewModel::setSalutation(SalutationPolicy policy) {
  // The flag goes with the value because salutation has a default and cannot itself show whether
  // the question was answered.
  emit(state().copyWith({.salutation = policy, .salutationChosen = true}));
}
void OnboardingViewModel::setBilling(BillingChoice choice) { emit(state().copyWith({.billing = choice})); }
void OnboardingViewModel::setOwnLetterStationery(bool value) { emit(state().copyWith({.ownLetterStationery = value})); }
void OnboardingViewModel::setShowWeekends(bool value) { emit(state().copyWith({.showWeekends = value})); }
void OnboardingViewModel::setRoomManagement(bool value) { emit(state().copyWith({.roomManagement = value})); }
void OnboardingViewModel::setAutoCompleteAppointments(bool value) {
  emit(state().copyWith({.autoCompleteAppointments = value}));
}
void OnboardingViewModel::setDurationPreset(AppointmentDurationPreset preset) {
  emit(state().copyWith({.durationPreset = preset}));
}
void OnboardingViewModel::setSlotMinutes(int minutes) { emit(state().copyWith({.slotMinutes = minutes})); }
void OnboardingViewModel::setHomeVisits(bool value) { emit(state().copyWith({.homeVisits = value})); }
void OnboardingViewModel::setNoShowFeeEnabled(bool value) { emit(state().copyWith({.noShowFeeEnabled = value})); }
void OnboardingViewModel::setOnlineBooking(OnlineBookingChoice choice) { emit(state().copyWith({.onlineBooking = choice})); }
void OnboardingViewModel::setOnlineBookingMaxPerWeek(std::optional<int> value) {
  // Wrapped explicitly so that an empty value arrives as a given null and clears the limit; a
  // plain absent field would make copyWith keep the old one.
  emit(state().copyWith({.onlineBookingMaxPerWeek = Nullable<int>(std::in_place, value)}));
}
void OnboardingViewModel::setOnlineBookingMinGapDays(std::optional<int> value) {
  emit(state().copyWith({.onlineBookingMinGapDays = Nullable<int>(std::in_place, value)}));
}

// ---- sender address and bank link ----

std::optional<QString> OnboardingViewModel::suggestedSenderDomain() const {
  return onboarding::suggestedSenderDomain(field(Field::email).text(), field(Field::website).text());
}

// Fills only an empty field, so an address the person has typed is never replaced by the prefill.
void OnboardingViewModel::prefillSenderAddress() {
  if (!trimmed(field(Field::senderAddress)).isEmpty()) return;
  if (const std::optional<QString> own = senderAddressPrefill(field(Field::email).text()))
    field(Field::senderAddress).setText(*own);
}

void OnboardingViewModel::useSenderLocalPart(const QString& localPart) {
  const std::optional<QString> domain = suggestedSenderDomain();
  if (!domain) return;
  field(Field::senderAddress).setText(localPart + QLatin1Char('@') + *domain);
}

QCoro::Task<void> OnboardingViewModel::connectEmailDomain() {
  QString domain;
  // Checks the address and fills domain in the same call. A problem is shown at once, before
  // anything is sent or the connecting flag is set.
  if (const std::optional<QString> problem = senderAddressProblem(field(Field::senderAddress).text(), &domain)) {
    emit(state().copyWith({.domainError = *problem}));
    co_return;
  }
  // Kept before the call is awaited, because the person can edit the field meanwhile. The practice
  // e-mail then gets the address that was really submitted, in lower case.
  const QString address = trimmed(field(Field::senderAddress)).toLower();
  QPointer<OnboardingViewModel> self(this);
  emit(state().copyWith({.domainConnecting = true, .domainError = access::setNull<QString>}));
  try {
    // A missing hook is thrown on purpose, so that it takes the same way out as a failed call and
    // resets the connecting flag in the catch block.
    if (!sources_.currentOfficeId || !sources_.connectEmailDomain) throw std::runtime_error("no backend");
    const Json answer = co_await sources_.connectEmailDomain(sources_.currentOfficeId(), domain);
    if (!self || isDisposed()) co_return;
    // An answer without a dns_records array still counts as connected and gives an empty list,
    // which differs from the null that domainDnsRecords holds before a connection.
    QList<DnsRecord> records;
    if (answer.is_object() && answer.contains("dns_records") && answer["dns_records"].is_array()) {
      for (const Json& entry : answer["dns_records"]) {
        DnsRecord record;
        // Values that are not strings are kept as their JSON text, so a number 10 is stored as
        // "10". An entry that is not an object adds an empty record.
        if (entry.is_object())
          for (auto it = entry.begin(); it != entry.end(); ++it)
            record.insert(QString::fromStdString(it.key()),
                          it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump()));
        records << record;
      }
    }
    field(Field::email).setText(address);
    emit(state().copyWith({.domainConnecting = false, .domainConnected = true, .domainDnsRecords = records}));
  } catch (const std::exception& e) {
    // The failure can arrive after the wizard was closed, so the pointer is checked before the log
    // and the state are used.
    if (!self || isDisposed()) co_return;
    log(QStringLiteral("❌ Domain-Verbindung im Onboarding fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    emit(state().copyWith({.domainConnecting = false,
                           .domainError = QStringLiteral("Die Domain konnte nicht verbunden werden. Du kannst das "
                                                         "später unter Praxis → Rechnungsdaten nachholen.")}));
  }
}

// Asks the backend for the bank's web form and opens it. bankConnectStarted is set only after the
// address has passed the checks, and it means that the form was opened, not that the bank is
// linked. Each failure, from a missing hook to an unusable address, ends in the same message, with
// its cause in the log.
QCoro::Task<void> OnboardingViewModel::connectBankAccount() {
  QPointer<OnboardingViewModel> self(this);
  emit(state().copyWith({.bankConnectError = access::setNull<QString>}));
  try {
    if (!sources_.currentOfficeId || !sources_.connectBankAccount) throw std::runtime_error("no backend");
    // A desktop installation has no web address of its own: the bank sends
    // the person back through the application's link scheme.
    const Json answer = co_await sources_.connectBankAccount(sources_.currentOfficeId(),
                                                             QStringLiteral("de.velmor.praxis://"));
    if (!self || isDisposed()) co_return;
    QString address;
    if (answer.is_object() && answer.contains("webform_url") && answer["webform_url"].is_string())
      address = QString::fromStdString(answer["webform_url"].get<std::string>());
    if (address.isEmpty()) throw std::runtime_error("Keine WebForm-URL erhalten.");
    // Strict parsing makes a malformed address invalid instead of repairing it, so isSafeWebForm
    // below then rejects it.
    const QUrl url(address, QUrl::StrictMode);
    if (!isSafeWebForm(url)) throw std::runtime_error("Die WebForm-URL ist keine https-Adresse.");
    if (sources_.openUrl) sources_.openUrl(url);
    emit(state().copyWith({.bankConnectStarted = true}));
  } catch (const std::exception& e) {
    if (!self || isDisposed()) co_return;
    log(QStringLiteral("❌ Bank-Verbindung im Onboarding fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    emit(state().copyWith({.bankConnectError = QStringLiteral("Die Bank-Verbindung konnte nicht gestartet werden. Du "
                                                              "kannst sie später unter Praxis → Rechnungsdaten "
                                                              "nachholen.")}));
  }
}

void OnboardingViewModel::selectStreetSuggestion(const QString& label) {
  for (const ui::StreetSuggestion& s : state().streetSuggestions) {
    if (s.name != label) continue;
    // Copied first, because s refers into the state's own list, which the emit below replaces. For
    // the same reason the loop is left right after that.
    const QString name = s.name;
    Batch batch(*this);
    houseNumberFocusRequested_ = true;
    field(Field::street).setText(name);
    emit(state().copyWith({.streetSuggestions = QList<ui::StreetSuggestion>()}));
    return;
  }
}

// Answers true once per selected street: reading the request also clears it, so a later refresh of
// the page does not move the focus again.
bool OnboardingViewModel::takeHouseNumberFocusRequest() { return std::exchange(houseNumberFocusRequested_, false); }

// ---- the snapshot ----

OnboardingCompletionSnapshot OnboardingViewModel::completionSnapshot() const {
  // Text that is empty or only spaces becomes an absent value, so the snapshot can tell "not
  // filled in" from a real entry.
  const auto text = [this](Field f) -> std::optional<QString> {
    const QString value = trimmed(field(f));
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
  };
  const OnboardingState& s = state();
  OnboardingCompletionSnapshot snap;
  snap.practice = PracticeDataFields{text(Field::practiceName), text(Field::street), text(Field::houseNumber),
                                     text(Field::postalCode),   text(Field::city),   text(Field::phone),
                                     text(Field::email),        text(Field::website)};
  // The state always holds some salutation, either the default or the one loaded from the
  // practice; it is passed on only when the person chose it here.
  if (s.salutationChosen) snap.salutation = s.salutation;
  snap.billing = s.billing;
  snap.durationPreset = s.durationPreset;
  snap.slotMinutes = s.slotMinutes;
  snap.therapists = s.therapists;
  snap.hoursByTherapist = s.hoursByTherapist;
  // Only a PIN the step could show: a person whose PIN step was left out
  // stores nothing here.
  if (state().steps.contains(OnboardingStep::pin) && isPinValid()) snap.pin = trimmed(field(Field::pin));
  snap.noShowFeeEnabled = s.noShowFeeEnabled;
  snap.noShowFeeCents = noShowFeeCents();
  snap.ownLetterStationery = s.ownLetterStationery;
  snap.showWeekends = s.showWeekends;
  snap.roomManagement = s.roomManagement;
  snap.autoCompleteAppointments = s.autoCompleteAppointments;
  snap.homeVisits = s.homeVisits;
  snap.onlineBooking = s.onlineBooking;
  snap.onlineBookingMaxPerWeek = s.onlineBookingMaxPerWeek;
  snap.onlineBookingMinGapDays = s.onlineBookingMinGapDays;
  snap.calendarMatched = s.calendarMatched;
  snap.calendarTherapistOptionIndex = s.calendarTherapistOptionIndex;
  snap.calendarTherapistIds = existingTherapistIds_;
  snap.startMode = s.startMode;
  return snap;
}

// ---- forms ----

void OnboardingViewModel::update(const OnboardingStateChanges& changes) { emit(state().copyWith(changes)); }

// Adds the member in the form and prepares it for the next one. Two empty names mean that nobody
// else is to be added, so the wizard moves on. One name is enough for a member.
void OnboardingViewModel::submitTherapistForm() {
  const QString first = trimmed(field(Field::memberFirstName));
  const QString last = trimmed(field(Field::memberLastName));
  if (first.isEmpty() && last.isEmpty()) {
    next();
    return;
  }
  Batch batch(*this);
  QList<OnboardingTherapistDraft> members = state().therapists;
  // Names are compared without regard to case. A repeated name is not added, yet the form is still
  // cleared and counted on as if it had been.
  const bool duplicate = std::any_of(members.cbegin(), members.cend(), [&](const OnboardingTherapistDraft& m) {
    return m.firstName.toLower() == first.toLower() && m.lastName.toLower() == last.toLower();
  });
  if (!duplicate) {
    // The highest id given so far is remembered outside the list. With members 1 and 2, removing 2
    // and adding another gives 3, so hours stored for the removed member can never reach the new
    // one.
    lastTherapistId_ = nextTherapistDraftId(members, lastTherapistId_);
    members << OnboardingTherapistDraft{.id = lastTherapistId_,
                                        .firstName = first,
                                        .lastName = last,
                                        .gender = state().formGender,
                                        .roles = state().formRoles,
                                        .imageBytes = state().formImageBytes,
                                        .imageExtension = state().formImageExtension};
    emit(state().copyWith({.therapists = members}));
  }
  field(Field::memberFirstName).clear();
  field(Field::memberLastName).clear();
  // therapistIndex counts submitted forms, not members. It is part of contentKey, so each
  // submission gives the step a new key even when the list did not change.
  emit(state().copyWith({.therapistIndex = state().therapistIndex + 1,
                         .formGender = access::setNull<GenderType>,
                         .formRoles = QList<TherapistRole>{TherapistRole::physiotherapist},
                         .formImageBytes = access::setNull<QByteArray>,
                         .formImageExtension = QStringLiteral("png")}));
  // Read again after the emits, so that the list below includes the member just added.
  const OnboardingState& s = state();
  // Someone working alone moves on after the first member, and a team once the announced number is
  // reached: with teamCount 3 the third member does it. A team count of 5 stays on the form until
  // it is submitted empty.
  if (s.team == TeamChoice::solo && !s.therapists.isEmpty()) {
    next();
  } else if (s.team == TeamChoice::team && s.teamCount != kLargestTeam && s.therapists.size() >= s.teamCount) {
    next();
  }
}

// Copies the form, leaving out weeks at or above the limit when one is given: limit 2 keeps weeks
// 0 and 1. The edit methods copy without a limit and so preserve the weeks hidden by a shorter
// rotation.
HoursByWeek OnboardingViewModel::copyFormHoursByWeek(std::optional<int> onlyWeeksBelow) const {
  HoursByWeek copy;
  for (auto week = state().formHoursByWeek.cbegin(); week != state().formHoursByWeek.cend(); ++week) {
    if (onlyWeeksBelow && week.key() >= *onlyWeeksBelow) continue;
    QMap<int, QList<TimeWindow>> days;
    for (auto day = week->cbegin(); day != week->cend(); ++day) days.insert(day.key(), QList<TimeWindow>(*day));
    copy.insert(week.key(), days);
  }
  return copy;
}

void OnboardingViewModel::resetHoursForm() {
  field(Field::hoursText).clear();
  emit(state().copyWith({.formRotationWeeks = 1, .formTextTargetWeek = 0, .formHoursByWeek = HoursByWeek{}}));
}

// Drops a member together with the stored hours, which are keyed by id, so the hours of the other
// members stay with them. A position outside the list is ignored.
void OnboardingViewModel::removeTherapist(int position) {
  const OnboardingState& s = state();
  if (position < 0 || position >= s.therapists.size()) return;
  QList<OnboardingTherapistDraft> members = s.therapists;
  const int id = members.takeAt(position).id;
  QMap<int, OnboardingHoursDraft> hours = s.hoursByTherapist;
  hours.remove(id);
  // The hours step goes on with the member now standing at that place.
  int shown = s.hoursTherapistId;
  // Needed only when the shown member is the one removed. From ids 1, 2, 3, removing 2 at position
  // 1 shows 3, which moved up; removing 3 at position 2 is limited to position 1 and shows 2. An
  // empty list gives 0, which names nobody.
  if (shown == id) shown = members.isEmpty() ? 0 : members[std::min<qsizetype>(position, members.size() - 1)].id;
  emit(s.copyWith({.therapists = members, .hoursTherapistId = shown, .hoursByTherapist = hours}));
}

// Stores the form for the member shown, then goes to the next member or, after the last, to the
// next step. Without members the position is 0 and the last index -1, so this counts as last:
// nothing is stored and the wizard goes on.
void OnboardingViewModel::saveHoursAndContinue() {
  Batch batch(*this);
  const std::optional<OnboardingTherapistDraft> member = hoursTherapist(state());
  const int position = hoursTherapistPosition(state());
  const bool last = position >= state().therapists.size() - 1;
  if (member) {
    // Only the weeks inside the chosen rotation are stored; higher ones left in the form from a
    // longer rotation are cut here.
    const OnboardingHoursDraft entry{state().formRotationWeeks, copyFormHoursByWeek(state().formRotationWeeks)};
    QMap<int, OnboardingHoursDraft> hours = state().hoursByTherapist;
    // An entry without any window is removed rather than stored, which keeps the rule that a
    // member without hours has no entry, and also clears hours saved earlier.
    if (entry.isEmpty()) hours.remove(member->id);
    else hours.insert(member->id, entry);
    const int shown = last ? member->id : state().therapists[position + 1].id;
    emit(state().copyWith({.hoursTherapistId = shown, .hoursByTherapist = hours}));
  }
  // Done after the entry was taken from the form, so that the next member starts with an empty
  // one.
  resetHoursForm();
  if (last) next();
}

// Leaves the whole step, not only the current member. What is in the form is discarded, while
// hours already stored for members are kept.
void OnboardingViewModel::skipWorkingHours() {
  Batch batch(*this);
  resetHoursForm();
  next();
}

void OnboardingViewModel::resetPatientImport() {
  emit(state().copyWith({.importPhase = OnboardingImportPhase::idle,
                         .importFileName = access::setNull<QString>,
                         .importHeaders = QStringList{},
                         .importRows = QList<QStringList>{},
                         .importMapping = QMap<int, PatientImportField>{},
                         .mappingLoading = false,
                         .aiMappingUsed = false,
                         .importError = access::setNull<QString>,
                         .importResult = access::setNull<PatientImportResult>}));
}

// The therapist option chosen for the calendar is not reset, so it still applies to the next file.
void OnboardingViewModel::resetCalendarImport() {
  emit(state().copyWith({.calendarLoading = false,
                         .calendarFileName = access::setNull<QString>,
                         .calendarMatched = QList<MatchedCalendarEvent>{},
                         .calendarSkipped = 0,
                         .calendarError = access::setNull<QString>}));
}

// ---- practice row, first names, addresses ----

QCoro::Task<void> OnboardingViewModel::loadExistingOffice() {
  if (!options_.includeSetup || !sources_.currentOffice) co_return;
  QPointer<OnboardingViewModel> self(this);
  const std::optional<Office> office = sources_.currentOffice();
  if (!self || isDisposed() || !office) co_return;
  // A missing value empties the field, so no earlier text stays beside the loaded data.
  const auto put = [this](Field f, const std::optional<QString>& value) { field(f).setText(value.value_or(QString())); };
  Batch batch(*this);
  put(Field::practiceName, office->name);
  put(Field::street, office->street);
  put(Field::houseNumber, office->houseNumber);
  put(Field::postalCode, office->zip);
  put(Field::city, office->city);
  put(Field::phone, office->phoneNumber);
  put(Field::email, office->email);
  put(Field::website, office->website);
  // Only a fixed fee with an amount is shown. The cents are padded to two digits: 2550 gives
  // "25,50" and 1205 gives "12,05". The question whether a fee is charged stays unanswered.
  if (office->noShowFeeMode == QLatin1String("fixed") && office->noShowFeeCents) {
    const qint64 cents = *office->noShowFeeCents;
    field(Field::noShowFee).setText(QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
  }
  // salutationChosen is deliberately not touched: the stored form of address is shown as the
  // current one, but the step still waits for a choice.
  emit(state().copyWith({.officeId = office->id, .salutation = salutationPolicyFromStored(office->patientSalutation)}));
}

// Runs on each change of the first-name field. Without a name source the suggestion is simply
// cleared.
void OnboardingViewModel::updateFirstNameSuggestion() {
  std::optional<QString> suggestion;
  if (sources_.firstNames)
    suggestion = ui::NameSuggestions(*sources_.firstNames).completeWord(field(Field::memberFirstName).text(), false, false);
  emit(state().copyWith({.firstNameSuggestion = suggestion}));
}

const QList<ui::StreetSuggestion>& OnboardingViewModel::streetSuggestions() const { return state().streetSuggestions; }

void OnboardingViewModel::watchAddressLookups() {
  // The flag keeps a second activation from connecting everything again, which would send each
  // typed text to the address service twice.
  if (!sources_.address || addressWatched_ || isDisposed()) return;
  addressWatched_ = true;
  ui::AddressService* address = sources_.address.get();
  connect(&field(Field::postalCode), &ui::TextController::changed, this,
          [this, address] { address->postalCodeInput().add(field(Field::postalCode).text()); });
  connect(&field(Field::street), &ui::TextController::changed, this,
          [this, address] { address->streetQueryInput().add(field(Field::street).text()); });
  listen<QList<ui::PostalLocality>>(address->watchSuggestions(), [this, address](const QList<ui::PostalLocality>& found) {
    // Completes the city only when the match is unique and the field is empty. With several
    // localities the choice is left to the person, and a city already typed or loaded is not
    // overwritten.
    if (found.size() == 1 && trimmed(field(Field::city)).isEmpty()) {
      address->selectLocality(found.first());
      field(Field::postalCode).setText(found.first().postalCode);
      field(Field::city).setText(found.first().name);
    }
  });
  listen<QList<ui::StreetSuggestion>>(address->streetSuggestionStream(),
                                      [this](const QList<ui::StreetSuggestion>& found) {
                                        QList<ui::StreetSuggestion> unique;
                                        // Keeps the first suggestion for each street name.
                                        // selectStreetSuggestion finds an entry by its name alone,
                                        // so a second one with the same name could not be reached.
                                        QSet<QString> seen;
                                        for (const ui::StreetSuggestion& s : found) {
                                          if (seen.contains(s.name)) continue;
                                          seen.insert(s.name);
                                          unique << s;
                                        }
                                        emit(state().copyWith({.streetSuggestions = unique}));
                                      });
}

// ---- start mode, privacy, start, end ----

void OnboardingViewModel::chooseStartMode(StartMode mode) {
  // The start is tracked with the first choice only; changing between demo and own practice does
  // not count again.
  if (!startedTracked_) {
    startedTracked_ = true;
    if (sources_.track) sources_.track(QStringLiteral("onboarding_started"));
  }
  emit(state().copyWith({.startMode = mode}));
}

// The choice on the welcome page settles the start mode. If the privacy step is not visible, the
// practice starts right away; otherwise next() leads on, and acceptPrivacy starts the practice
// later because startModeChosen is set.
QCoro::Task<void> OnboardingViewModel::chooseFromWelcome(StartMode mode) {
  chooseStartMode(mode);
  emit(state().copyWith({.startModeChosen = true}));
  if (!visibleSteps().contains(OnboardingStep::privacy)) {
    co_await startPractice();
    co_return;
  }
  next();
}

QCoro::Task<void> OnboardingViewModel::acceptPrivacy() {
  // The saving flag also serves as a lock, so a second click while consent or start is running
  // does nothing.
  if (state().saving) co_return;
  QPointer<OnboardingViewModel> self(this);
  emit(state().copyWith({.saving = true}));
  try {
    if (!sources_.privacy) throw std::runtime_error("no privacy consent service");
    sources_.privacy->acceptCurrentVersion();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Datenschutz-Zustimmung fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    toast().showError(page(), QStringLiteral("Die Zustimmung konnte nicht gespeichert werden."),
                      std::current_exception());
    emit(state().copyWith({.saving = false}));
    co_return;
  }
  // Reset before going on: startPractice sets the flag again for its own work, and the plain
  // next() needs the buttons free.
  emit(state().copyWith({.saving = false}));
  if (state().startModeChosen) {
    co_await startPractice();
    co_return;
  }
  next();
}

// Carries out the chosen start mode. The demo takes its own path, which ends the wizard; an own
// practice is stored first, then the first load is awaited, and the wizard moves to the next step.
// With no mode chosen nothing is stored, but the load is still awaited.
QCoro::Task<void> OnboardingViewModel::startPractice() {
  QPointer<OnboardingViewModel> self(this);
  const std::optional<StartMode> mode = state().startMode;
  // Without the demo data set nothing may look like a demo was set up: the
  // practice is not marked as one and the wizard stays.
  if (mode == StartMode::demo && !demoAvailable()) {
    log(QStringLiteral("⚠️ Die Demo-Praxis ist in dieser Version noch nicht verfügbar."));
    co_return;
  }
  emit(state().copyWith({.saving = true}));
  if (mode == StartMode::demo) {
    co_await startDemo();
    co_return;
  }
  // Awaited: a refused "own" must not pass silently.
  if (mode && !co_await storeStartModeOrStay(*mode)) co_return;
  if (!self) co_return;
  if (sources_.waitForInitialLoad) co_await sources_.waitForInitialLoad();
  if (!self || isDisposed()) co_return;
  Batch batch(*this);
  emit(state().copyWith({.saving = false}));
  next();
}

// True means that the caller may go on. False covers two cases: storing failed, in which case the
// error was shown and saving reset here, or the view model is gone. Callers therefore just return
// on false. Without a storage hook there is nothing to do and the answer is true.
QCoro::Task<bool> OnboardingViewModel::storeStartModeOrStay(StartMode mode) {
  if (!sources_.storeStartMode) co_return true;
  QPointer<OnboardingViewModel> self(this);
  try {
    co_await sources_.storeStartMode(startModeText(mode));
  } catch (const std::exception& e) {
    if (!self) co_return false;
    log(QStringLiteral("❌ Start mode not stored: ") + QString::fromUtf8(e.what()));
    toast().showError(page(), QStringLiteral("Die Auswahl konnte nicht gespeichert werden."), std::current_exception());
    emit(state().copyWith({.saving = false}));
    co_return false;
  }
  co_return static_cast<bool>(self);
}

// Sets up the demo in a fixed order: wait for the data, refuse a practice that is not empty, store
// the demo mark, write the rows, finish. Since the wait has a time limit, it ends even if the load
// never completes.
QCoro::Task<void> OnboardingViewModel::startDemo() {
  QPointer<OnboardingViewModel> self(this);
  // The practice's data must be fully here before it can be told empty.
  if (sources_.waitForInitialLoad) co_await sources_.waitForInitialLoad();
  if (!self || isDisposed()) co_return;
  // Leaving the demo deletes everything: a practice with data of its own
  // is never filled with demo rows nor marked as the demo.
  if (sources_.practiceHasOwnData && sources_.practiceHasOwnData()) {
    log(QStringLiteral("⚠️ Demo-Praxis abgelehnt: die Praxis hat bereits eigene Daten."));
    toast().showError(page(), QStringLiteral("Die Demo-Praxis lässt sich nur in einer leeren Praxis einrichten."),
                      nullptr);
    emit(state().copyWith({.saving = false}));
    co_return;
  }
  // While the rows are written the gate keeps this page (the new
  // therapists would otherwise rebuild it under the running action).
  OnboardingSavingHold saving;
  // Marked first: demo rows without the mark would stay for good.
  if (!co_await storeStartModeOrStay(StartMode::demo) || !self) co_return;
  // A failed seeding is reported but still ends the wizard, because the practice already carries
  // the demo mark by then and some rows may have been written.
  bool complete = true;
  try {
    co_await sources_.seedDemoPractice();
  } catch (const std::exception& e) {
    complete = false;
    log(QStringLiteral("⚠️ Demo-Daten konnten nicht angelegt werden: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (!complete)
    toast().showError(page(), QStringLiteral("Die Demo-Praxis konnte nicht vollständig angelegt werden."), nullptr);
  emit(state().copyWith({.saving = false}));
  finish();
}

void OnboardingViewModel::finish() {
  // The flag is never taken back, so a second click or a late call cannot report the end or start
  // the completion twice.
  if (state().finishing) return;
  emit(state().copyWith({.finishing = true}));
  // Without setup there are no answers to store, so only the callback runs.
  if (!options_.includeSetup) {
    if (options_.onFinished) options_.onFinished();
    return;
  }
  OnboardingCompletionSnapshot snapshot = completionSnapshot();
  // Both the snapshot and the function are local copies, taken before onFinished, because sources_
  // goes away with this object if the callback drops it.
  const std::function<void(OnboardingCompletionSnapshot)> run = sources_.runCompletion;
  // The gate may drop this controller in the callback: nothing of it is used after.
  if (options_.onFinished) options_.onFinished();
  if (run) run(std::move(snapshot));
}

// ---- waiting for the first load ----

QCoro::Task<void> waitUntilTrue(StateHolder<bool>* finished, std::chrono::milliseconds limit) {
  if (!finished || finished->state()) co_return;
  // One timer ends the wait: at the limit, or at once when the flag turns true.
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  QTimer* raw = timer.get();
  // Declared after the timer, so it is destroyed before it, and the listener's raw pointer does
  // not outlive the timer. Starting a running timer again with 0 replaces the remaining time, so
  // the wait ends on the next pass of the event loop.
  Subscription subscription = finished->changes().listen([raw](const bool& value) {
    if (value) raw->start(0);
  });
  timer->start(limit);
  // The timer's own awaiter: awaiting its private-signal `timeout` through
  // the generic signal awaiter binds a reference to a null argument.
  auto fired = qCoro(raw).waitForTimeout();  // named: GCC 12 frees co_await temporaries twice
  co_await std::move(fired);
}

}  // namespace tolvane::onboarding
