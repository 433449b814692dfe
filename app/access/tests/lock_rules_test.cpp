// The lock's pure rules and the unlock operations of the access session.

#include "access/AccessSessionService.h"
#include "access/lock/FirstUnlockRecorder.h"
#include "access/lock/LockRules.h"

#include "AccessTestSupport.h"
#include "core/Log.h"
#include "data/client/BackendErrors.h"
#include "core/tests/TaskWait.h"

#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

using tolvane::testing::await;

// Rows are filled evenly rather than front to back: 5 tiles in 4 columns need two rows and become
// 3 and 2, not 4 and 1. Row sizes differ by at most one, and the longer rows come first, as 7
// tiles in 4 columns give 4 and 3.
TEST(LockRules, RowsAndColumnsOfTheLockScreen) {
  EXPECT_EQ(lockScreenRowSizes(5, 4), (QList<int>{3, 2}));
  EXPECT_EQ(lockScreenRowSizes(9, 4), (QList<int>{3, 3, 3}));
  EXPECT_EQ(lockScreenRowSizes(7, lockScreenColumns(900)), (QList<int>{4, 3}));
  EXPECT_EQ(lockScreenRowSizes(7, lockScreenColumns(500)), (QList<int>{2, 2, 2, 1}));
  EXPECT_EQ(lockScreenRowSizes(1, 4), (QList<int>{1}));
  // No tiles and no columns both give an empty list, not a row of size 0.
  EXPECT_TRUE(lockScreenRowSizes(0, 4).isEmpty());
  EXPECT_TRUE(lockScreenRowSizes(3, 0).isEmpty());
  // Each breakpoint is checked on both sides. 600 is the first width with three columns and 850
  // the first with four, which is why 500 above gave two columns and 900 gave four.
  EXPECT_EQ(lockScreenColumns(599), 2);
  EXPECT_EQ(lockScreenColumns(600), 3);
  EXPECT_EQ(lockScreenColumns(849), 3);
  EXPECT_EQ(lockScreenColumns(850), 4);
  // The aspect does not grow steadily with the width: it jumps to 1.0 at 480, falls back to 0.8 by
  // 600 and rises to 0.9 above 1000. Unlike 480, the width 1000 still belongs to the range below
  // it.
  EXPECT_DOUBLE_EQ(lockTileAspect(479), 0.8);
  EXPECT_DOUBLE_EQ(lockTileAspect(480), 1.0);
  EXPECT_DOUBLE_EQ(lockTileAspect(600), 0.8);
  EXPECT_DOUBLE_EQ(lockTileAspect(1000), 0.8);
  EXPECT_DOUBLE_EQ(lockTileAspect(1001), 0.9);
}

TEST(LockRules, TileStatusLines) {
  const DateTime now = DateTime::utc(2026, 12, 17, 10);
  // Without failures and without a wait the role label stands as the status line.
  EXPECT_EQ(lockTileStatus({}, QStringLiteral("Admin"), now).text, QStringLiteral("Admin"));
  EXPECT_EQ(lockTileStatus({1, std::nullopt}, QStringLiteral("Admin"), now).text, QStringLiteral("1 Fehlgeschlagener Login"));
  // The wait ended a second ago, so the line goes back to the number of failures instead of a
  // countdown.
  const auto three = lockTileStatus({3, now.addSeconds(-1)}, QStringLiteral("Admin"), now);
  EXPECT_EQ(three.text, QStringLiteral("3 Fehlgeschlagene Logins"));
  EXPECT_TRUE(three.failureBadge);
  // A started second counts in full: 19.5 s left reads as 20s. A wait still running therefore does
  // not show 0s.
  const auto cooling = lockTileStatus({2, now.addMilliseconds(19500)}, QStringLiteral("Admin"), now);
  EXPECT_EQ(cooling.text, QStringLiteral("Warte 20s"));
  EXPECT_TRUE(cooling.coolingDown);
  EXPECT_EQ(lockPinHint(4), QStringLiteral("Bitte 4-stelligen PIN eingeben."));
  EXPECT_EQ(lockPinHint(6), QStringLiteral("Bitte 6-stelligen PIN eingeben."));
}

TEST(LockRules, IdentityKeysAndTheUnlockEventsRole) {
  ActiveAccess a;
  EXPECT_EQ(accessIdentityKey(a), std::nullopt);
  a.type = ActiveAccessType::authenticatedUser;
  // The type alone is not enough; without the matching id there is still no key.
  EXPECT_EQ(accessIdentityKey(a), std::nullopt);
  a.userId = 3;
  EXPECT_EQ(accessIdentityKey(a), QStringLiteral("account_3"));
  // The same number 3 under another type gives another key, so an account and a local user with
  // equal ids are kept apart.
  a.type = ActiveAccessType::localUser;
  EXPECT_EQ(accessIdentityKey(a), QStringLiteral("local_user_3"));
  a.type = ActiveAccessType::therapist;
  // userId is still 3 here, yet the key takes the therapist's own id: the type decides which id
  // counts.
  a.therapistId = 8;
  EXPECT_EQ(accessIdentityKey(a), QStringLiteral("therapist_8"));
  EXPECT_EQ(unlockedEventRole(a), QStringLiteral("therapist"));
  // The account's own role, not "admin" for every account unlock.
  ActiveAccess account;
  account.profile = testing::profileRow(1, QStringLiteral("u"), true, QStringLiteral("e@x"), QStringLiteral("receptionist"));
  account.type = ActiveAccessType::authenticatedUser;
  account.userId = 1;
  EXPECT_EQ(unlockedEventRole(account), QStringLiteral("receptionist"));
}

// The end is derived from the start, so a case is described by its offset from now and its length.
// The defaults make an appointment that counts; a case changes only what should rule it out.
Appointment appointment(qint64 id, qint64 therapist, const DateTime& start, int minutes,
                        const QString& status = QStringLiteral("planned"), bool deleted = false) {
  Appointment a;
  a.id = id;
  a.therapistId = therapist;
  a.start = start;
  a.end = start.addSeconds(minutes * 60);
  a.status = status;
  a.deleted = deleted;
  return a;
}

TEST(LockRules, TheTherapistsCurrentAppointment) {
  const DateTime now = DateTime::local(2026, 12, 17, 10, 0);
  // Reduces the result to its id, so one comparison covers both a hit and no appointment at all.
  const auto pick = [&](const QList<Appointment>& list) {
    const auto a = currentAppointmentOfTherapist(list, 5, now);
    return a ? a->id : std::optional<qint64>();
  };
  // Around 10:00 this one runs from 9:50 to 10:20 and the next from 10:20 to 10:50. The running
  // one stands second in the list below, so list order cannot be what picks it.
  const Appointment running = appointment(1, 5, now.addSeconds(-10 * 60), 30);
  const Appointment soon = appointment(2, 5, now.addSeconds(20 * 60), 30);
  EXPECT_EQ(pick({soon, running}), 1) << "running beats starting in 20 minutes";
  EXPECT_EQ(pick({soon}), 2);
  // 9:30 to 10:00: the end is exclusive, so at 10:00 the appointment is over.
  EXPECT_EQ(pick({appointment(3, 5, now.addSeconds(-30 * 60), 30)}), std::nullopt) << "ends exactly now";
  // The look ahead is exclusive as well: a start at 10:20 is picked above, one at 10:30 is not.
  EXPECT_EQ(pick({appointment(4, 5, now.addSeconds(30 * 60), 30)}), std::nullopt) << "starts exactly at +30 min";
  // This and the cases below start exactly now, so their time would qualify them. Only the status,
  // the deleted flag or the other therapist rules them out.
  EXPECT_EQ(pick({appointment(5, 5, now, 30, QStringLiteral("canceledLate"))}), std::nullopt);
  EXPECT_EQ(pick({appointment(6, 5, now, 30, QStringLiteral("canceledByPatient"))}), std::nullopt);
  EXPECT_EQ(pick({appointment(7, 5, now, 30, QStringLiteral("planned"), true)}), std::nullopt);
  EXPECT_EQ(pick({appointment(8, 6, now, 30)}), std::nullopt);
}

// Holds a service with a locked access: the account has one PIN, therapist 5 another and therapist
// 6 none. The callbacks write into the lists below, so a test can see what the service told the
// outside and in which order.
class UnlockOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { make(false); }
  void make(bool demo) {
    AccessSessionService::Sources s;
    // Captured by value, because the parameter is gone by the time the service asks.
    s.isDemoPractice = [demo] { return demo; };
    s.onTherapistUnlocked = [this](const Therapist& t) { unlockedTherapists << *t.id; };
    s.proveTherapistUnlock = [this](qint64 id, const QString& pin) { proofs << QStringLiteral("%1:%2").arg(id).arg(pin); };
    // Goes into the same list as the proofs, so the order between a proof and its end can be
    // compared.
    s.dropTherapistUnlockProof = [this] { proofs << QStringLiteral("dropped"); };
    service = std::make_unique<AccessSessionService>(s);
    ActiveAccess a;
    a.locked = true;
    UserProfile profile = testing::profileRow(1, QStringLiteral("u"), false, QStringLiteral("e@x"), QStringLiteral("admin"));
    profile.unlockPinSalt = salt;
    // The hash has to be made with the very salt stored beside it, or the right PIN would not
    // match.
    profile.unlockPinHash = hashUnlockPin(QStringLiteral("582946"), salt);
    a.profile = profile;
    a.type = ActiveAccessType::authenticatedUser;
    a.userId = 1;
    Therapist t = testing::therapistRow(5, false);
    t.unlockPinSalt = salt;
    t.unlockPinHash = hashUnlockPin(QStringLiteral("4821"), salt);
    a.therapists = {t, testing::therapistRow(6, false)};
    service->publish(a);
  }
  const QString salt = QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==");
  std::unique_ptr<AccessSessionService> service;
  QList<qint64> unlockedTherapists;
  QStringList proofs;  // what the server was asked to prove, and its ends
};

TEST_F(UnlockOperationsTest, OnlyASuccessPublishesTheUnlockedAccess) {
  using R = PinVerificationResult;
  // One digit off the account's PIN.
  EXPECT_EQ(service->unlockAsAccount(QStringLiteral("582947")), R::invalidPin);
  EXPECT_TRUE(service->current().locked);
  // Therapist 6 has no PIN stored, which is told apart from a wrong one, even though the digits
  // are those of therapist 5.
  EXPECT_EQ(service->unlockAsTherapist(service->current().therapists[1], QStringLiteral("4821")), R::missingPin);
  // An empty therapist is unavailable rather than missing a PIN.
  EXPECT_EQ(service->unlockAsTherapist(Therapist{}, QStringLiteral("4821")), R::unavailable);
  EXPECT_TRUE(service->current().locked);
  EXPECT_TRUE(unlockedTherapists.isEmpty());

  EXPECT_EQ(service->unlockAsTherapist(service->current().therapists[0], QStringLiteral("4821")), R::success);
  EXPECT_FALSE(service->current().locked);
  EXPECT_EQ(service->current().type, ActiveAccessType::therapist);
  EXPECT_EQ(service->current().therapistId, 5);
  // The identity changes as a whole: the account's id is cleared when a therapist unlocks, and the
  // therapist's id when the account does further down.
  EXPECT_EQ(service->current().userId, std::nullopt);
  EXPECT_TRUE(service->isAutoLockTimerRunning());
  EXPECT_EQ(unlockedTherapists, QList<qint64>{5});
  // Only the verified PIN is shown to the server, and the proof ends with the lock.
  EXPECT_EQ(proofs, QStringList{QStringLiteral("5:4821")});

  // Called directly instead of waiting for the timer that the unlock started.
  service->autoLock();
  EXPECT_EQ(proofs, (QStringList{QStringLiteral("5:4821"), QStringLiteral("dropped")}));
  EXPECT_EQ(service->unlockAsAccount(QStringLiteral("582946")), R::success);
  EXPECT_EQ(service->current().type, ActiveAccessType::authenticatedUser);
  EXPECT_EQ(service->current().userId, 1);
  EXPECT_EQ(service->current().therapistId, std::nullopt);
}

TEST_F(UnlockOperationsTest, TheQuestionnairePinLeavesTheDeviceLockedForAPersonalPin) {
  // No questionnaire is active yet, so there is nothing to unlock, whatever the digits are.
  EXPECT_EQ(service->unlockWithQuestionnairePin(QStringLiteral("4821")), PinVerificationResult::unavailable);
  // Works on a copy and publishes it, so the lock and the therapists from the fixture stay as they
  // were.
  ActiveAccess a = service->current();
  a.questionnaireActive = true;
  a.questionnaireLocked = true;
  a.questionnairePinSalt = salt;
  a.questionnairePinHash = hashUnlockPin(QStringLiteral("7391"), salt);
  service->publish(a);
  service->updateIfRegistered(true);
  EXPECT_EQ(service->unlockWithQuestionnairePin(QStringLiteral("7392")), PinVerificationResult::invalidPin);
  EXPECT_EQ(service->unlockWithQuestionnairePin(QStringLiteral("7391")), PinVerificationResult::success);
  // The device lock and the questionnaire lock are separate flags. The questionnaire PIN clears
  // only its own, and somebody still has to unlock the device.
  EXPECT_TRUE(service->current().locked);
  EXPECT_FALSE(service->current().questionnaireLocked);
  EXPECT_FALSE(service->current().questionnaireActive);
  EXPECT_EQ(service->questionnaireScreens(), 0);
}

TEST(FirstUnlockRecorderTest, OneCallPerDayAndRunWithRetryAfterANetworkFailure) {
  DateTime now = DateTime::local(2026, 12, 17, 8, 5);
  QList<qint64> calls;
  QList<std::exception_ptr> reported;
  std::exception_ptr nextFailure;
  FirstUnlockRecorder::Options options;
  // Reads the variable by reference, so assigning now below moves the recorder to another day.
  options.now = [&now] { return now; };
  options.send = [&](qint64 id) -> QCoro::Task<void> {
    // The call is noted before a failure is thrown, so the counts below include failed attempts.
    calls << id;
    // The exchange empties the slot, so a prepared failure strikes once and the following attempt
    // succeeds.
    if (auto f = std::exchange(nextFailure, nullptr)) std::rethrow_exception(f);
    co_return;
  };
  options.report = [&](std::exception_ptr e) { reported << e; };
  // The client pointer is empty; the calls go through the send option instead.
  auto recorder = std::make_shared<FirstUnlockRecorder>(std::weak_ptr<BackendClient>(), options);
  Therapist t = testing::therapistRow(5);
  t.officeId = 3;
  LogCapture logs;

  // Two unlocks on one day with no event processing in between still make a single call.
  recorder->recordUnlock(t);
  recorder->recordUnlock(t);
  testing::drainEvents();
  EXPECT_EQ(calls, QList<qint64>{5});
  // The key is built from office, therapist and local day, so a new day gives a new key and
  // another call.
  EXPECT_TRUE(recorder->hasRecorded(QStringLiteral("3:5:2026-12-17")));

  // Next day: the network fails; not reported, retried at the next unlock.
  now = DateTime::local(2026, 12, 18, 7, 0);
  nextFailure = std::make_exception_ptr(NetworkException(NetworkException::Kind::ConnectionRefused, QStringLiteral("Connection refused")));
  recorder->recordUnlock(t);
  testing::drainEvents();
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ Erste Anmeldung nicht gespeichert: ")));
  // The day stays unrecorded after the failure, and that is what lets the next unlock try again.
  EXPECT_FALSE(recorder->hasRecorded(QStringLiteral("3:5:2026-12-18")));
  EXPECT_TRUE(reported.isEmpty());
  recorder->recordUnlock(t);
  testing::drainEvents();
  // One call on the first day, then the failed one and its retry on the second.
  EXPECT_EQ(calls.size(), 3);
  EXPECT_TRUE(recorder->hasRecorded(QStringLiteral("3:5:2026-12-18")));

  // A missing procedure is not retried; any other refusal is reported.
  now = DateTime::local(2026, 12, 19, 7, 0);
  nextFailure = std::make_exception_ptr(PostgrestException(404, QStringLiteral("PGRST202"), QStringLiteral("missing")));
  recorder->recordUnlock(t);
  recorder->recordUnlock(t);
  testing::drainEvents();
  // Two unlocks added just one call to the three before, so the second did not try again.
  EXPECT_EQ(calls.size(), 4);
  EXPECT_TRUE(reported.isEmpty());
  now = DateTime::local(2026, 12, 20, 7, 0);
  nextFailure = std::make_exception_ptr(PostgrestException(403, QStringLiteral("42501"), QStringLiteral("denied")));
  recorder->recordUnlock(t);
  testing::drainEvents();
  // The single entry is this refusal; the two earlier failures left the list empty.
  EXPECT_EQ(reported.size(), 1);
}

}  // namespace
}  // namespace tolvane::access
