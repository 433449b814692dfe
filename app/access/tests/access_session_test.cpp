// The access session over sequences of events: sessions, profile rows, the
// practice's lists, locks and the auto-lock timer.

#include "access/AccessSessionService.h"

#include "AccessTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tolvane::access {
namespace {

using testing::drainEvents;
using testing::profileRow;
using testing::therapistRow;

// Feeds an AccessSessionService from streams the test controls and compares the access value it
// holds after a sequence of events. The Harness owns the streams, the session and the demo flag;
// its helpers change one of them and then drain the event loop, because deliveries are queued and
// the service would otherwise not have seen the change. The tables build a new Harness for each
// case, so no state passes from one case to the next. A remembered session has to be set before
// start(), while a fresh sign-in comes after it. The later tests look at the published values, the
// timer, the questionnaire counter and the roles.
const QString kUuid = QStringLiteral("3f1c0e8a-0000-4000-8000-000000000001");

// The id must be the uuid whose profile stream the test feeds; with another one the rows from
// profile() would belong to somebody else.
AuthSession sessionOf(const QString& uuid) {
  AuthSession s;
  s.accessToken = QStringLiteral("t");
  s.user.id = uuid;
  return s;
}

// The service over streams the test feeds.
struct Harness {
  StreamController<QList<Therapist>> therapists;
  StreamController<QList<UserProfile>> users;
  StreamController<QList<Office>> offices;
  StreamController<AuthState> auth;
  // Empty means signed out. Filled before start() it plays the remembered session.
  std::optional<AuthSession> session;
  // One controller for each uuid, made by whichever side asks first, the service or the test.
  std::map<QString, std::shared_ptr<StreamController<std::optional<UserProfile>>>> profiles;
  bool demo = false;
  std::unique_ptr<AccessSessionService> service;
  // What the listener received, in order. The first entry is the value current at the time of
  // listening, not a change.
  std::vector<ActiveAccess> published;
  // Declared last and therefore destroyed first, so the listener is gone before the vector it
  // writes to and the service it listens to.
  Subscription sub;

  StreamController<std::optional<UserProfile>>& profileOf(const QString& uuid) {
    auto& c = profiles[uuid];
    // Latest replay lets a row added before the service listens still reach it.
    if (!c) c = std::make_shared<StreamController<std::optional<UserProfile>>>(Replay::Latest);
    return *c;
  }

  // Call it once the starting state is set. The final drain delivers the first value, so published
  // is filled when the first step runs.
  void start() {
    AccessSessionService::Sources s;
    s.therapists = therapists.stream();
    s.users = users.stream();
    s.offices = offices.stream();
    s.authChanges = auth.stream();
    // Reads the member at the time of the call instead of copying it, so signIn() and signOut()
    // change what the service sees. The demo flag works the same way.
    s.currentSession = [this] { return session; };
    s.profileByUuid = [this](const QString& uuid) { return profileOf(uuid).stream(); };
    s.isDemoPractice = [this] { return demo; };
    service = std::make_unique<AccessSessionService>(s);
    sub = service->changes().listen([this](const ActiveAccess& a) { published.push_back(a); });
    drainEvents();
  }
  void signIn(AuthChangeEvent event = AuthChangeEvent::SignedIn) {
    // The session is set before the event goes out, so that a service asking for the current
    // session while handling the event finds the same one.
    session = sessionOf(kUuid);
    auth.add(AuthState{event, session});
    drainEvents();
  }
  void signOut() {
    session.reset();
    auth.add(AuthState{AuthChangeEvent::SignedOut, std::nullopt});
    drainEvents();
  }
  // A nullopt is an answer without a row, which is different from no answer at all: it ends the
  // pending state but leaves the device locked.
  void profile(std::optional<UserProfile> row) {
    profileOf(kUuid).add(std::move(row));
    drainEvents();
  }
  const ActiveAccess& now() const { return service->current(); }
};

using Step = std::function<void(Harness&)>;

// In the tables the timer runs exactly where somebody is signed in and unlocked; a locked or
// signed-out device has it stopped.
struct Expect {
  ActiveAccessType type;
  bool locked;
  std::optional<qint64> userId;
  std::optional<qint64> therapistId;
  bool timerRunning;
};

// The steps run in order after start(), and only the state after the last one is compared.
struct SequenceCase {
  const char* name;
  bool rememberedSession;  // a session exists before the service starts
  std::vector<Step> steps;
  Expect expect;
};

// Id 7 is the account's row id and returns as the expected userId. The steps hold no state of
// their own, so cases can share and repeat them.
const Step kProfileWithPin = [](Harness& h) { h.profile(profileRow(7, kUuid, true)); };
const Step kProfileWithoutPin = [](Harness& h) { h.profile(profileRow(7, kUuid, false)); };
const Step kNoProfileYet = [](Harness& h) { h.profile(std::nullopt); };
const Step kFreshSignIn = [](Harness& h) { h.signIn(); };
// Calls the timer's work directly. No drain is needed, since the end state is read from the
// service and not from the listener.
const Step kAutoLock = [](Harness& h) { h.service->autoLock(); };
const Step kActAsTherapist5 = [](Harness& h) {
  // The therapist has to be in the list before being published as the acting person, because a
  // person missing from the list is dropped, as the case of the vanished therapist shows.
  h.therapists.add({therapistRow(5)});
  drainEvents();
  // The userId is cleared explicitly; leaving it out would keep the account's 7.
  h.service->publish(h.now().copyWith(
      {.locked = false, .type = ActiveAccessType::therapist, .userId = setNull<qint64>, .therapistId = qint64(5)}));
};
const Step kActAsLocalUser9 = [](Harness& h) {
  // The blank e-mail is what makes row 9 a local user; row 7 stays in the list with its own
  // address.
  h.users.add({profileRow(7, kUuid, true), profileRow(9, QStringLiteral("u9"), true, QStringLiteral("  "))});
  drainEvents();
  h.service->publish(h.now().copyWith({.locked = false, .type = ActiveAccessType::localUser, .userId = qint64(9)}));
};

TEST(AccessSession, EventSequences) {
  using T = ActiveAccessType;
  // How the session began decides the lock: the same row with a PIN opens locked after a
  // remembered session (third case) and unlocked after a fresh sign-in (fifth case).
  const std::vector<SequenceCase> cases = {
      {"remembered session: locked with type none until the profile is read", true, {}, {T::none, true, {}, {}, false}},
      {"remembered session: an empty profile answer leaves it locked", true, {kNoProfileYet}, {T::none, true, {}, {}, false}},
      {"remembered session, account with PIN: opens locked", true, {kProfileWithPin},
       {T::authenticatedUser, true, 7, {}, false}},
      {"remembered session, account without PIN: opens unlocked", true, {kProfileWithoutPin},
       {T::authenticatedUser, false, 7, {}, true}},
      {"fresh sign-in opens unlocked although the account has a PIN", false, {kFreshSignIn, kProfileWithPin},
       {T::authenticatedUser, false, 7, {}, true}},
      {"fresh sign-in with the profile row arriving late", false,
       {kFreshSignIn, kNoProfileYet, kNoProfileYet, kProfileWithPin}, {T::authenticatedUser, false, 7, {}, true}},
      {"a vanished therapist falls back to the account, locked", false,
       {kFreshSignIn, kProfileWithPin, kActAsTherapist5,
        [](Harness& h) {
          // The new list holds only therapist 6, so the acting therapist 5 is gone and the access
          // returns to account 7.
          h.therapists.add({therapistRow(6)});
          drainEvents();
        }},
       {T::authenticatedUser, true, 7, {}, false}},
      {"a local user given an e-mail falls back to the account, locked", false,
       {kFreshSignIn, kProfileWithPin, kActAsLocalUser9,
        [](Harness& h) {
          // Row 9 is still listed; its e-mail alone, from blank to a real address, ends its time
          // as a local user.
          h.users.add({profileRow(7, kUuid, true), profileRow(9, QStringLiteral("u9"), true, QStringLiteral("n@x.de"))});
          drainEvents();
        }},
       {T::authenticatedUser, true, 7, {}, false}},
      {"removing the account's PIN keeps a locked device locked", true, {kProfileWithPin, kProfileWithoutPin},
       {T::authenticatedUser, true, 7, {}, false}},
      {"the account's row changing while unlocked keeps it open and restarts the timer", false,
       {kFreshSignIn, kProfileWithPin, kProfileWithPin}, {T::authenticatedUser, false, 7, {}, true}},
      {"auto-lock with a PIN locks and stops the timer", false, {kFreshSignIn, kProfileWithPin, kAutoLock},
       {T::authenticatedUser, true, 7, {}, false}},
      {"auto-lock does nothing while the person has no PIN", false, {kFreshSignIn, kProfileWithoutPin, kAutoLock},
       {T::authenticatedUser, false, 7, {}, true}},
      {"auto-lock does nothing while signed out", false, {kAutoLock}, {T::none, false, {}, {}, false}},
      {"sign-out clears the person and opens the device", true,
       {kProfileWithPin, [](Harness& h) { h.signOut(); }}, {T::none, false, {}, {}, false}},
      {"signing in again after a sign-out opens unlocked", true,
       {kProfileWithPin, [](Harness& h) { h.signOut(); }, kFreshSignIn, kProfileWithPin},
       {T::authenticatedUser, false, 7, {}, true}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // Must come before start(), or the service would begin signed out.
    if (c.rememberedSession) h.session = sessionOf(kUuid);
    h.start();
    for (const Step& step : c.steps) step(h);
    const ActiveAccess& a = h.now();
    EXPECT_EQ(a.type, c.expect.type) << activeAccessTypeName(a.type).toStdString();
    EXPECT_EQ(a.locked, c.expect.locked);
    EXPECT_EQ(a.userId, c.expect.userId);
    EXPECT_EQ(a.therapistId, c.expect.therapistId);
    EXPECT_EQ(h.service->isAutoLockTimerRunning(), c.expect.timerRunning);
  }
}

// Each published value says whether the remembered session's profile row
// is still unanswered, so that a listener handed values late (deliveries are
// queued) reads it as it was then, not as the service stands now.
TEST(AccessSession, EveryValueUntilTheProfileAnswersSaysItIsPending) {
  struct Case {
    const char* name;
    bool rememberedSession;
    std::vector<Step> steps;
    bool pendingAtTheEnd;
  };
  const std::vector<Case> cases = {
      {"remembered session before its answer", true, {}, true},
      {"the practice's lists before the answer keep it pending", true,
       {[](Harness& h) {
         h.therapists.add({therapistRow(5)});
         drainEvents();
       }},
       true},
      {"an answer without a row ends it", true, {kNoProfileYet}, false},
      {"the row ends it", true, {kProfileWithPin}, false},
      {"a sign-out ends it", true, {[](Harness& h) { h.signOut(); }}, false},
      {"a fresh sign-in never waits", false, {kFreshSignIn}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    if (c.rememberedSession) h.session = sessionOf(kUuid);
    h.start();
    for (const Step& step : c.steps) step(h);
    EXPECT_EQ(h.now().profilePending, c.pendingAtTheEnd);
    // Without a published value the loop below would pass without checking anything.
    ASSERT_FALSE(h.published.empty());
    // Pending only ever while locked with nobody known, and once ended it stays ended.
    bool ended = false;
    // Iterates by reference because the address of each value is compared with that of the first
    // one; a copy would never match.
    for (const ActiveAccess& a : h.published) {
      if (a.profilePending) {
        EXPECT_TRUE(a.locked);
        EXPECT_FALSE(a.profile.has_value());
        EXPECT_FALSE(ended);
      } else if (c.rememberedSession && &a != &h.published.front()) {
        // The first value does not count as the end, so one published before the waiting began is
        // accepted. From here on a pending value fails the test.
        ended = true;
      }
    }
  }
}

TEST(AccessSession, AutoLockOfALockedDeviceChangesNothing) {
  Harness h;
  h.session = sessionOf(kUuid);
  h.start();
  kProfileWithPin(h);
  // Taken after the step has drained, so that no late delivery is counted as an effect of the
  // auto-lock.
  const std::size_t before = h.published.size();
  h.service->autoLock();
  drainEvents();
  EXPECT_EQ(h.published.size(), before);
}

TEST(AccessSession, TheTimerLocksAfterItsDurationAndActivityRestartsIt) {
  Harness h;
  h.start();
  kFreshSignIn(h);
  kProfileWithPin(h);
  // Makes the stopped timer at the end meaningful: it was running before the lock.
  ASSERT_TRUE(h.service->isAutoLockTimerRunning());
  h.service->registerActivity();
  EXPECT_TRUE(h.service->isAutoLockTimerRunning());
  // The timer's own work, run now instead of after five minutes.
  QMetaObject::invokeMethod(h.service.get(), [&] { h.service->autoLock(); });
  drainEvents();
  EXPECT_TRUE(h.now().locked);
  h.service->registerActivity();  // locked: no restart
  EXPECT_FALSE(h.service->isAutoLockTimerRunning());
}

TEST(AccessSession, QuestionnaireLockNeedsTheQuestionnairePinAndWorksWithoutProfile) {
  Harness h;
  h.start();
  // Nobody signs in during this test, so the questionnaire is the only thing that could lock the
  // device.
  h.service->updateIfRegistered(true);
  EXPECT_TRUE(h.now().questionnaireActive);
  h.service->autoLock();  // no questionnaire PIN, no profile: an ordinary lock that does nothing
  EXPECT_FALSE(h.now().locked);

  Office office;
  office.questionnairePinHash = QStringLiteral("qh");
  office.questionnairePinSalt = QStringLiteral("qs");
  // The questionnaire PIN belongs to the practice and arrives with its row, so it counts only
  // after the drain.
  h.offices.add({office});
  drainEvents();
  EXPECT_TRUE(h.now().hasPinAccess());
  h.service->autoLock();
  EXPECT_TRUE(h.now().locked);
  EXPECT_TRUE(h.now().questionnaireLocked);

  // Closes the one open screen, taking the count from 1 to 0.
  h.service->updateIfRegistered(false);
  EXPECT_FALSE(h.now().questionnaireActive);
  for (int i = 0; i < 3; ++i) h.service->updateIfRegistered(false);  // never below 0
  EXPECT_EQ(h.service->questionnaireScreens(), 0);
  // Counting from 0, the first 99 calls reach the limit and the other 21 leave it there.
  for (int i = 0; i < 120; ++i) h.service->updateIfRegistered(true);  // never above 99
  EXPECT_EQ(h.service->questionnaireScreens(), AccessSessionService::kMaxQuestionnaireScreens);
}

TEST(AccessSession, EveryPublishedValueCarriesTheDemoFlagOfThatMoment) {
  Harness h;
  h.demo = true;
  h.start();
  h.therapists.add({therapistRow(1)});  // only a list changes
  drainEvents();
  // Changed after the therapists' value was delivered; the next value, caused by the users' list,
  // is the first to carry the new flag.
  h.demo = false;
  h.users.add({});
  drainEvents();
  // The value on listening and one for each of the two lists. It also protects the index of the
  // last but one below.
  ASSERT_GE(h.published.size(), 3u);
  EXPECT_TRUE(h.published[h.published.size() - 2].isDemoPractice);
  EXPECT_FALSE(h.published.back().isDemoPractice);
}

TEST(AccessSession, ANewListenerGetsTheCurrentValueFirst) {
  Harness h;
  h.session = sessionOf(kUuid);
  h.start();
  kProfileWithPin(h);
  std::vector<ActiveAccess> got;
  Subscription late = h.service->changes().listen([&](const ActiveAccess& a) { got.push_back(a); });
  drainEvents();
  // Exactly one value: the locked account now, without the pending value that came before it.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, ActiveAccessType::authenticatedUser);
  EXPECT_TRUE(got[0].locked);
}

TEST(AccessSession, CopyWithKeepsAbsentFieldsAndClearsGivenNulls) {
  ActiveAccess a;
  a.userId = 4;
  a.therapistId = 5;
  a.questionnairePinHash = QStringLiteral("h");
  const ActiveAccess kept = a.copyWith({.locked = true});
  EXPECT_EQ(kept.userId, 4);
  EXPECT_EQ(kept.therapistId, 5);
  EXPECT_EQ(kept.questionnairePinHash, QStringLiteral("h"));
  // A given null clears its field, while therapistId is not named and keeps its 5.
  const ActiveAccess cleared = a.copyWith({.userId = setNull<qint64>, .questionnairePinHash = setNull<QString>});
  EXPECT_EQ(cleared.userId, std::nullopt);
  EXPECT_EQ(cleared.therapistId, 5);
  EXPECT_EQ(cleared.questionnairePinHash, std::nullopt);
}

TEST(AccessSession, RoleTexts) {
  struct Case {
    std::optional<QString> text;
    UserRole role;
  };
  // Case and surrounding blanks are ignored. Empty, unknown and absent texts get the least
  // privileged role, so a mistyped role gains no rights.
  const Case cases[] = {{QStringLiteral("Receptionist "), UserRole::receptionist},
                        {QStringLiteral(" ADMIN"), UserRole::admin},
                        {QStringLiteral("therapist"), UserRole::therapist},
                        {QStringLiteral(""), kLeastPrivilegedRole},
                        {QStringLiteral("chef"), kLeastPrivilegedRole},
                        {std::nullopt, kLeastPrivilegedRole}};
  for (const Case& c : cases) EXPECT_EQ(userRoleFromText(c.text), c.role) << c.text.value_or("(none)").toStdString();
}

TEST(AccessSession, RoleOfAccessAndActor) {
  ActiveAccess a;
  a.profile = profileRow(7, kUuid, true, QStringLiteral("a@praxis.de"), QStringLiteral("receptionist"));
  a.type = ActiveAccessType::authenticatedUser;
  a.userId = 7;
  EXPECT_EQ(roleOfAccess(a), UserRole::receptionist);
  a.type = ActiveAccessType::therapist;
  // The role follows from the access type alone, so an id without a row still gives therapist.
  a.therapistId = 99;  // not among the therapists
  EXPECT_EQ(roleOfAccess(a), UserRole::therapist);
  EXPECT_EQ(currentActor(a)->id, 7);  // a therapist acts under the account's profile
  a.type = ActiveAccessType::localUser;
  a.userId = 9;  // not (or no longer) a local user
  EXPECT_EQ(roleOfAccess(a), UserRole::receptionist);
  EXPECT_EQ(currentActor(a), std::nullopt);
  // With row 9 listed, role and actor both come from that row: admin, although the account itself
  // is a receptionist.
  a.localUsers = {profileRow(9, QStringLiteral("u9"), false, QString(), QStringLiteral("admin"))};
  EXPECT_EQ(roleOfAccess(a), UserRole::admin);
  EXPECT_EQ(currentActor(a)->id, 9);
}

}  // namespace
}  // namespace tolvane::access
