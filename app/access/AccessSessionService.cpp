/*
 * Keeps the current access up to date from table rows, the backend session and the auto-lock
 * timer. sourcesFrom gathers streams and callbacks from the locator, and the constructor
 * subscribes to them. Each handler copies current_, changes the copy and passes it to publish,
 * which stores it and sends it to the listeners. An auth event does not name the acting person by
 * itself: it subscribes to the account's profile row, and onProfile then decides who acts and
 * whether the device is locked. When the acting person's row disappears, control falls back to the
 * account, locked.
 */
#include "access/AccessSessionService.h"

#include "data/repositories/CurrentPracticeService.h"

#include "access/TherapistUnlockProof.h"
#include "access/lock/FirstUnlockRecorder.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/AuditActorService.h"
#include "db/TableDaos.h"

#include <algorithm>

namespace tolvane::access {

AccessSessionService::Sources AccessSessionService::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  // The table access objects' own streams: they outlive a reset of the
  // repositories' cached streams at sign-out.
  s.therapists = locator.get<db::TherapistDao>()->watchAll();
  s.users = locator.get<db::UserProfileDao>()->watchAll();
  s.offices = locator.get<db::OfficeDao>()->watchAll();
  // Held weakly so that the callbacks do not prolong the client's life; once it is gone, there is
  // no session.
  std::weak_ptr<BackendClient> client = locator.get<BackendClient>();
  s.authChanges = locator.get<BackendClient>()->auth().changes();
  s.currentSession = [client]() -> std::optional<AuthSession> {
    auto c = client.lock();
    return c ? c->auth().currentSession() : std::nullopt;
  };
  std::weak_ptr<db::UserProfileDao> profiles = locator.get<db::UserProfileDao>();
  s.profileByUuid = [profiles](const QString& uuid) {
    auto dao = profiles.lock();
    // With the table access object gone, the stream is empty and no row is reported.
    return dao ? dao->watchByUuid(uuid) : Stream<std::optional<UserProfile>>::empty();
  };
  // The PIN columns through the repository (registered after this
  // service: looked up at each write), the copy through its service.
  ServiceLocator* l = &locator;
  s.updateUserPinFields = [l](qint64 id, Json fields) -> QCoro::Task<bool> {
    return l->get<EntityRepository>()->updateFields<UserProfile>(id, std::move(fields));
  };
  s.updateTherapistPinFields = [l](qint64 id, Json fields) -> QCoro::Task<bool> {
    return l->get<EntityRepository>()->updateFields<Therapist>(id, std::move(fields));
  };
  s.storePinCopy = [l](UnlockPinOwner owner, qint64 id, const QString& pin) {
    storeUnlockPinCopyIfAvailable(l, owner, id, pin);
  };
  s.onTherapistUnlocked = [l](const Therapist& therapist) {
    // Looked up at each unlock; without a recorder the unlock is simply not recorded.
    if (l->isRegistered<FirstUnlockRecorder>()) l->get<FirstUnlockRecorder>()->recordUnlock(therapist);
  };
  // Both callbacks share this one object, so the drop ends the proof that the request started. It
  // lives as long as the callbacks do.
  auto proof = std::make_shared<TherapistUnlockProof>(QPointer<BackendClient>(locator.get<BackendClient>().get()));
  s.proveTherapistUnlock = [proof](qint64 therapistId, const QString& pin) { proof->request(therapistId, pin); };
  s.dropTherapistUnlockProof = [proof] { proof->drop(); };
  // The demo practice's flag follows the practice's start mode, which the
  // backend lets only an administrator set to "demo" before the set-up.
  s.isDemoPractice = [l] {
    // Answers false until the office service is registered, which may happen after this service is
    // built.
    return l->isRegistered<OfficeService>() && l->get<OfficeService>()->demoPracticeFlag().state();
  };
  return s;
}

AccessSessionService::AccessSessionService(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)) {
  // One start gives at most one lock; only a restart arms the timer again.
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { autoLock(); });
  // Seeds the replaying stream, so that a listener gets a value even before the first row arrives.
  changes_.add(current_);
  // An error in a source stream leaves the last known access in place.
  const auto ignore = [](std::exception_ptr) {};
  // The subscriptions capture `this`. lifetime_ is the last member declared and so the first
  // destroyed, before the state that the handlers use.
  lifetime_.push_back(sources_.therapists.listen([this](const QList<Therapist>& t) { onTherapists(t); }, ignore));
  lifetime_.push_back(sources_.users.listen([this](const QList<UserProfile>& u) { onUsers(u); }, ignore));
  lifetime_.push_back(sources_.offices.listen([this](const QList<Office>& o) { onOffices(o); }, ignore));
  lifetime_.push_back(sources_.authChanges.listen(
      [this](const AuthState& state) {
        // A refreshed token does not change who is signed in. Passing it on would renew the
        // profile subscription and clear freshSignIn_, so an account with a PIN could open locked
        // right after its sign-in.
        if (state.event == AuthChangeEvent::TokenRefreshed) return;
        onAuthState(state.session, state.event);
      },
      ignore));
  const std::optional<AuthSession> session =
      sources_.currentSession ? sources_.currentSession() : std::optional<AuthSession>();
  // Marked as initial, so the device is locked until the profile row answers.
  onAuthState(session, AuthChangeEvent::InitialSession, true);
}

AccessSessionService::~AccessSessionService() = default;

bool AccessSessionService::isDemoPractice() const { return sources_.isDemoPractice && sources_.isDemoPractice(); }

// Once the stream is closed, neither current_ nor the proof changes any more. Otherwise the proof
// is settled before the new value is stored and sent.
void AccessSessionService::publish(const ActiveAccess& access) {
  if (changes_.isClosed()) return;
  // The proof goes with the therapist's acting: locked, another access or another person.
  if (provenTherapist_ && (access.locked || access.type != ActiveAccessType::therapist ||
                           access.therapistId != provenTherapist_)) {
    // With therapist 7 proven, an access that is locked or names therapist 8 ends the proof.
    // Clearing the id means the drop is asked for once and not again with every later value.
    provenTherapist_.reset();
    if (sources_.dropTherapistUnlockProof) sources_.dropTherapistUnlockProof();
  }
  // The demo flag is asked for anew each time, so whatever flag the caller's value carries is
  // replaced.
  current_ = access.copyWith({.isDemoPractice = isDemoPractice()});
  changes_.add(current_);
}

// Each restart grants the full interval again, by default 300000 ms or five minutes.
void AccessSessionService::restartAutoLockTimer() {
  timer_.stop();
  timer_.start(sources_.autoLockAfter);
}

void AccessSessionService::cancelAutoLockTimer() { timer_.stop(); }

void AccessSessionService::autoLock() {
  const ActiveAccess& access = current_;
  // While a questionnaire is open and its PIN exists, the lock applies even without a profile or
  // when the device is already locked, because that PIN offers a way out. The other conditions
  // count only for the staff's lock.
  const bool questionnaireLock = access.questionnaireActive && access.hasPinAccess();
  if (!questionnaireLock) {
    // A person without a PIN would have no way to unlock.
    if (!access.profile || access.locked || access.needsPinSetup()) return;
  }
  cancelAutoLockTimer();
  // Sets both flags in one value, so no listener sees a lock without knowing which kind it is.
  publish(access.copyWith({.locked = true, .questionnaireLocked = questionnaireLock}));
}

void AccessSessionService::registerActivity() {
  if (!current_.locked && current_.profile) restartAutoLockTimer();
}

// Counts open screens, so closing one of two leaves the mode on: 0, 1, 2, then 1 is still active.
// A surplus close stays at 0.
void AccessSessionService::updateIfRegistered(bool entering) {
  const bool wasActive = questionnaireScreens_ > 0;
  questionnaireScreens_ = std::clamp(questionnaireScreens_ + (entering ? 1 : -1), 0, kMaxQuestionnaireScreens);
  const bool active = questionnaireScreens_ > 0;
  // The second comparison also publishes when the counter did not cross zero but the access holds
  // a different flag.
  if (active != wasActive || active != current_.questionnaireActive)
    publish(current_.copyWith({.questionnaireActive = active}));
}

// The stream replays its latest value, so the audit service, if there is one, gets the current
// person at once. A value that arrives while there is none is not applied.
void AccessSessionService::followWithAuditActor(std::function<AuditActorService*()> audit) {
  lifetime_.push_back(changes().listen(
      [audit = std::move(audit)](const ActiveAccess& access) {
        if (AuditActorService* target = audit ? audit() : nullptr) target->apply(auditActorOf(access));
      },
      [](std::exception_ptr) {}));
}

void AccessSessionService::onAuthState(const std::optional<AuthSession>& session, AuthChangeEvent event,
                                       bool initial) {
  // Ends the old subscription first, so that a late row of the previous account cannot be taken
  // for the new one.
  profileSub_ = Subscription();
  // A session with an empty user id counts as signed out. The therapist and user lists stay, only
  // the person and the lock are cleared.
  if (!session || session->user.id.isEmpty()) {
    freshSignIn_ = false;
    cancelAutoLockTimer();
    publish(current_.copyWith({.locked = false,
                               .profile = setNull<UserProfile>,
                               .type = ActiveAccessType::none,
                               .userId = setNull<qint64>,
                               .therapistId = setNull<qint64>,
                               .profilePending = false}));
    return;
  }
  // Remembered until the profile row arrives, where onProfile uses it up.
  freshSignIn_ = event == AuthChangeEvent::SignedIn;
  if (initial) {
    // Locked until the account's profile row is known.
    cancelAutoLockTimer();
    // Pending only if a row can be asked for at all; without profileByUuid the access would wait
    // for an answer that never comes.
    publish(current_.copyWith({.locked = true,
                               .type = ActiveAccessType::none,
                               .userId = setNull<qint64>,
                               .therapistId = setNull<qint64>,
                               .profilePending = bool(sources_.profileByUuid)}));
  }
  if (!sources_.profileByUuid) return;
  profileSub_ = sources_.profileByUuid(session->user.id)
                    .listen([this](const std::optional<UserProfile>& row) { onProfile(row); },
                            [](std::exception_ptr) {});
}

void AccessSessionService::onProfile(const std::optional<UserProfile>& row) {
  // Read from the old access, to tell a changed row of the same account from a new account.
  const std::optional<qint64> previousId =
      current_.profile ? std::optional<qint64>(current_.profile->id) : std::nullopt;
  // Answered, with or without a row: every value from here on says who it is.
  ActiveAccess next = current_.copyWith({.profile = Nullable<UserProfile>(row), .profilePending = false});
  // No row means nobody acts; the lock flag is left as it was.
  if (!row) {
    cancelAutoLockTimer();
    publish(next.copyWith({.type = ActiveAccessType::none, .userId = setNull<qint64>, .therapistId = setNull<qint64>}));
    return;
  }
  bool pin = profileHasUnlockPin(*row);
  if (previousId == row->id && next.type != ActiveAccessType::none) {
    // The known account's row changed. A locked device stays locked even
    // when the row lost its PIN: a remote write must not open devices.
    if (next.type == ActiveAccessType::authenticatedUser && next.userId) next.userId = row->id;
    // A therapist or local user acting on the device stays the acting person when the account's
    // row changes.
    publish(next);
    if (!current_.locked) restartAutoLockTimer();
    return;
  }
  if (freshSignIn_) pin = false;  // a fresh sign-in opens unlocked
  freshSignIn_ = false;
  // A known PIN locks the device; an account without one opens unlocked, since it would have
  // nothing to unlock with.
  publish(next.copyWith({.locked = pin,
                         .type = ActiveAccessType::authenticatedUser,
                         .userId = Nullable<qint64>(row->id),
                         .therapistId = setNull<qint64>}));
  if (current_.locked) {
    cancelAutoLockTimer();
  } else {
    restartAutoLockTimer();
  }
}

// Changes only the value passed in, so the caller must publish it. It locks because the person who
// unlocked the device is no longer there.
void AccessSessionService::fallBackToAccount(ActiveAccess& next) {
  next.therapistId.reset();
  next.userId = next.profile ? std::optional<qint64>(next.profile->id) : std::nullopt;
  next.type = next.profile ? ActiveAccessType::authenticatedUser : ActiveAccessType::none;
  next.locked = true;
  cancelAutoLockTimer();
}

void AccessSessionService::onTherapists(const QList<Therapist>& therapists) {
  ActiveAccess next = current_.copyWith({.therapists = therapists});
  // The id is looked up in the new list: if therapist 7 acts and the new rows lack 7, the account
  // takes over. Publishing that also ends an open unlock proof, as the type is no longer
  // therapist.
  if (next.therapistId && next.type == ActiveAccessType::therapist && !next.selectedProfile())
    fallBackToAccount(next);
  publish(next);
}

void AccessSessionService::onUsers(const QList<UserProfile>& users) {
  QList<UserProfile> local;
  // Users without an e-mail address, or with only blanks in it, are the local ones. A local user
  // who gains an address leaves the list, and if that user is acting, the account takes over.
  for (const UserProfile& u : users)
    if (u.email.trimmed().isEmpty()) local.append(u);
  ActiveAccess next = current_.copyWith({.localUsers = local});
  if (next.type == ActiveAccessType::localUser && next.userId && !localUserOfAccess(next)) fallBackToAccount(next);
  publish(next);
}

void AccessSessionService::onOffices(const QList<Office>& offices) {
  // An empty list keeps the questionnaire PIN already known instead of clearing it.
  if (offices.isEmpty()) return;
  const Office& first = offices.first();
  publish(current_.copyWith({.questionnairePinHash = Nullable<QString>(first.questionnairePinHash),
                             .questionnairePinSalt = Nullable<QString>(first.questionnairePinSalt)}));
  // The questionnaire PIN was removed elsewhere while this device waits for
  // it: no PIN could ever leave that lock, so the staff's own lock takes over.
  if (current_.questionnaireLocked && !current_.hasPinAccess()) {
    // The counter is reset together with the flag; a screen that closes later then stays at 0 and
    // does not switch the mode on again.
    questionnaireScreens_ = 0;
    publish(current_.copyWith({.locked = true, .questionnaireActive = false, .questionnaireLocked = false}));
  }
}

// Names and e-mail are set only when known and otherwise keep the record's defaults. The role
// travels as its position in the enum, so reordering UserRole changes the value sent.
AuditActor auditActorOf(const ActiveAccess& access) {
  AuditActor actor;
  actor.therapistAccess = access.type == ActiveAccessType::therapist;
  if (const auto t = access.selectedProfile()) actor.selectedProfile = AuditActor::Person{t->firstName, t->lastName};
  if (access.profile && !access.profile->email.isEmpty()) actor.profileEmail = access.profile->email;
  actor.rolePosition = int(enumIndex(roleOfAccess(access)));
  return actor;
}

}  // namespace tolvane::access
