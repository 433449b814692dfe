// The lock gate's decisions: transitions with a fake router and a fake
// appointment list, the layer's life, the PIN flow with its attempts and
// the early check.

#include "access/AccessSessionService.h"
#include "access/lock/LockGateViewModel.h"

#include "LockTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

using testing::drainEvents;

// Wires a real session service to the gate and replaces the gate's surroundings with hooks that
// only count or collect. Most tests drive the service or the gate, let events run, then read both
// the gate's state and these counters.
class LockGateViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    field = new QLineEdit(&window);
    other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    // A widget reports hasFocus() only while its window is the active one, so without this line
    // the focus checks could not pass.
    QApplication::setActiveWindow(&window);

    // No source is set, so the state the tests start from is what publish() hands in. It is
    // published before the gate is built, and the gate therefore starts on an open session.
    AccessSessionService::Sources s;
    service = std::make_unique<AccessSessionService>(s);
    service->publish(testing::lockTestAccess());

    LockGateHooks hooks;
    hooks.popToFirstPage = [this] { ++pops; };
    // Dereferences the id, so an appointment handed to the fake list needs one.
    hooks.openAppointment = [this](const Appointment& ap) { opened << *ap.id; };
    // Reads the member when it is called, so a test can swap the list between two unlocks. It
    // finishes without waiting for anything.
    hooks.appointments = [this]() -> QCoro::Task<QList<Appointment>> { co_return appointments; };
    hooks.closeOpenMenus = [this] { ++menusClosed; };
    hooks.trackUnlocked = [this](const QString& role) { roles << role; };
    // The gate takes its time from this member. Moving `now` forward lets a cooldown run out, or
    // places appointments around the present, without real waiting.
    hooks.now = [this] { return now; };
    gate = std::make_unique<LockGateViewModel>(*service, nullptr, hooks);
    drainEvents();
  }
  // The widget has to hold the focus before the lock. Afterwards the focus is moved to `other`, so
  // a later field->hasFocus() proves a real restore and not merely that the focus never left.
  void lockWithFocusOn(QWidget* w) {
    w->setFocus();
    drainEvents();
    service->autoLock();
    drainEvents();
    other->setFocus();  // the lock layer takes the keys meanwhile
    drainEvents();
  }
  // Jumps to the end of the current run: the full duration when it plays forward, 0 when it plays
  // backward. Qt stops an animation that reaches its end this way, so whatever follows the end of
  // the animation happens without waiting for frames.
  void finishAnimation() {
    QVariantAnimation* a = gate->animation();
    a->setCurrentTime(a->direction() == QAbstractAnimation::Forward ? a->duration() : 0);
    drainEvents();
  }
  // Offsets are minutes from `now` and may be negative. With `now` at 10:00, appointment(1, -10,
  // 30) runs from 09:50 to 10:20.
  Appointment appointment(qint64 id, int startMinutes, int minutes) {
    Appointment a;
    a.id = id;
    a.therapistId = 5;
    a.start = now.addSeconds(startMinutes * 60);
    a.end = a.start.addSeconds(minutes * 60);
    return a;
  }
  // An unknown key yields a default record and so reads as 0. Tests that need the record to be
  // gone ask contains() instead.
  int failures(const QString& key) const { return gate->attempts().value(key).failedCount; }

  QWidget window;
  QLineEdit* field = nullptr;
  QLineEdit* other = nullptr;
  QString accountPin = testing::kLockTestAccountPin;
  std::unique_ptr<AccessSessionService> service;
  std::unique_ptr<LockGateViewModel> gate;
  DateTime now = DateTime::local(2026, 12, 17, 10, 0);
  QList<Appointment> appointments;
  int pops = 0;
  int menusClosed = 0;
  QList<qint64> opened;
  QStringList roles;
};

TEST_F(LockGateViewModelTest, TheSamePersonGetsTheFocusBackOnceTheLayerIsGone) {
  lockWithFocusOn(field);
  EXPECT_TRUE(gate->overlayShown());
  EXPECT_EQ(menusClosed, 1);
  gate->selectAccount();
  ASSERT_TRUE(gate->pinRequest());
  // A full entry has six digits. The second length is for the early check, which tries an entry
  // once it has four.
  EXPECT_EQ(gate->pinRequest()->length, 6);
  EXPECT_EQ(gate->pinRequest()->shortLength, 4);
  gate->submitPin(accountPin);
  drainEvents();
  EXPECT_FALSE(gate->shownAccess().locked);
  EXPECT_TRUE(gate->overlayShown()) << "the layer stays until the unlock animation ended";
  // The access is already open here, but the focus has to wait until the layer is gone.
  EXPECT_FALSE(field->hasFocus());
  finishAnimation();
  EXPECT_FALSE(gate->overlayShown());
  EXPECT_TRUE(field->hasFocus());
  // The same person carries on where they were, so the router is not touched.
  EXPECT_EQ(pops, 0);
  EXPECT_EQ(roles, QStringList{"admin"});
}

TEST_F(LockGateViewModelTest, AnotherPersonReturnsToTheFirstPageWithoutTheFocus) {
  lockWithFocusOn(field);
  // The account locked the device and a local user opens it. What was on screen belonged to
  // someone else, hence the return to the first page and no restored focus.
  gate->selectLocalUser(service->current().localUsers.first());
  gate->submitPin(QStringLiteral("5930"));
  drainEvents();
  finishAnimation();
  EXPECT_EQ(pops, 1);
  EXPECT_FALSE(field->hasFocus());
  EXPECT_EQ(roles, QStringList{"receptionist"});
}

TEST_F(LockGateViewModelTest, ATherapistGetsTheRunningAppointmentElseOnlyTheFirstPage) {
  // The running appointment is placed second on purpose. Id 2 lasts from 10:20 to 10:50 and id 1
  // from 09:50 to 10:20, so only id 1 contains 10:00, and taking the first entry of the list would
  // fail.
  appointments = {appointment(2, 20, 30), appointment(1, -10, 30)};
  lockWithFocusOn(field);
  gate->selectTherapist(service->current().therapists.first());
  ASSERT_TRUE(gate->pinRequest());
  EXPECT_EQ(gate->pinRequest()->title, QStringLiteral("PIN von Tina Berg"));
  gate->submitPin(QStringLiteral("4821"));
  drainEvents();
  // Checked before finishAnimation(): the navigation is done while the layer still covers the
  // page.
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(opened, QList<qint64>{1});
  finishAnimation();
  EXPECT_FALSE(field->hasFocus());

  // Id 3 lasted from 09:30 to 10:00, and an appointment whose end equals `now` no longer counts as
  // running. `opened` collects over the whole test, so an unchanged {1} below means that nothing
  // more was opened, while `pops` still rises to 2.
  appointments = {appointment(3, -30, 30), appointment(4, 30, 30)};  // ends now, starts at +30
  service->autoLock();
  gate->selectTherapist(service->current().therapists.first());
  gate->submitPin(QStringLiteral("4821"));
  drainEvents();
  EXPECT_EQ(pops, 2);
  EXPECT_EQ(opened, QList<qint64>{1});
}

// A stored session's start: locked until the account's row is known, then
// that row's own lock. Without a PIN the layer goes at once (nothing was
// unlocked by anyone); with one it stays; a person's PIN while the row is
// still unknown opens the layer as every unlock does.
TEST_F(LockGateViewModelTest, AtAStartTheLayerGoesAtOnceOnlyWhenTheAccountsRowBringsNoPin) {
  struct Case {
    const char* name;
    bool rowHasPin;
    bool therapistUnlocksFirst;
    bool layerAfter;      // right after the change, before any animation frame
    bool animating;       // the opening runs
  };
  const Case cases[] = {
      {"row without PIN", false, false, false, false},
      {"row with PIN", true, false, true, false},
      {"therapist's PIN before the row", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveAccess starting = testing::lockTestAccess();
    starting.profile.reset();
    starting.type = ActiveAccessType::none;
    starting.userId.reset();
    starting.locked = true;
    // Published before the gate is built, so that the gate meets the locked state without a
    // profile at its construction, as at a program start.
    service->publish(starting);
    // Each case needs a new gate, because the behaviour at a start cannot be repeated on one that
    // has already seen an open session. This gate gets none of the fixture's hooks.
    gate = std::make_unique<LockGateViewModel>(*service, nullptr, LockGateHooks{});
    drainEvents();
    ASSERT_TRUE(gate->overlayShown());
    ActiveAccess next = starting;
    if (c.therapistUnlocksFirst) {
      next.type = ActiveAccessType::therapist;
      next.therapistId = 5;
    } else {
      next.profile = testing::lockTestAccess().profile;
      if (!c.rowHasPin) next.profile->unlockPinHash.reset();
      next.type = ActiveAccessType::authenticatedUser;
      next.userId = 1;
    }
    // Only the row with a PIN stays locked: its value is true && !false. The row without a PIN
    // gives false, and the therapist's case is false because that unlock has already happened.
    next.locked = c.rowHasPin && !c.therapistUnlocksFirst;
    service->publish(next);
    drainEvents();
    EXPECT_EQ(gate->overlayShown(), c.layerAfter);
    // Tells the two unlocked cases apart. Without a PIN the layer is gone and nothing runs; after
    // the therapist's PIN the layer is still there and its opening is under way.
    EXPECT_EQ(gate->animation()->state() == QAbstractAnimation::Running, c.animating);
    EXPECT_EQ(gate->shownAccess().locked, next.locked);
    if (c.animating) {
      finishAnimation();
      EXPECT_FALSE(gate->overlayShown());
    }
  }
}

// A publish can arrive while somebody is typing, so an update that leaves the device locked must
// not take the PIN entry away. Publishing current() again is such an update without any change of
// content.
TEST_F(LockGateViewModelTest, APinRequestGoesWithAChangeThatStaysUnlockedAndStaysWhileLocked) {
  service->autoLock();
  drainEvents();
  gate->selectAccount();
  ASSERT_TRUE(gate->pinRequest());
  service->publish(service->current());  // still locked
  drainEvents();
  EXPECT_TRUE(gate->pinRequest());
  gate->submitPin(accountPin);
  drainEvents();
  finishAnimation();
  gate->selectAccount();  // not offered while open, but a stale request must not survive
  ASSERT_TRUE(gate->pinRequest());
  service->publish(service->current());  // still unlocked
  drainEvents();
  EXPECT_FALSE(gate->pinRequest());
}

TEST_F(LockGateViewModelTest, LockingAgainDuringTheUnlockAnimationKeepsTheLayer) {
  service->autoLock();
  drainEvents();
  // Ends the closing run first, so that the next run is the unlock alone.
  finishAnimation();
  gate->selectAccount();
  gate->submitPin(accountPin);
  drainEvents();
  EXPECT_FALSE(gate->shownAccess().locked);
  EXPECT_TRUE(gate->overlayShown());
  service->autoLock();
  drainEvents();
  // The second lock came while the opening was still running. finishAnimation() reads the
  // direction afresh and so ends whichever run is now current; that end must not remove the layer,
  // because the access is locked again.
  finishAnimation();
  EXPECT_TRUE(gate->overlayShown());
  EXPECT_TRUE(gate->shownAccess().locked);
}

TEST_F(LockGateViewModelTest, TheSecondWrongPinStartsACooldownAndACorrectOneClearsTheRecord) {
  service->autoLock();
  drainEvents();
  gate->selectAccount();
  gate->submitPin(QStringLiteral("111111"));
  EXPECT_EQ(gate->pinRequest()->error, QStringLiteral("PIN ist nicht korrekt."));
  EXPECT_EQ(failures(QStringLiteral("authenticated_user")), 1);
  gate->submitPin(QStringLiteral("111112"));
  // The record is kept under a key for the person and not in the PIN request, which is why closing
  // the entry below does not end the cooldown.
  const LockAttemptInfo info = gate->attempts().value(QStringLiteral("authenticated_user"));
  EXPECT_EQ(info.failedCount, 2);
  ASSERT_TRUE(info.cooldownUntil);
  // The second failure at 10:00:00 blocks the account until 10:00:20. The clock is later moved by
  // 21 seconds, to 10:00:21, just past that limit.
  EXPECT_EQ(*info.cooldownUntil, now.addSeconds(20));
  gate->closePinEntry();
  gate->selectAccount();
  EXPECT_FALSE(gate->pinRequest()) << "the tile takes no tap while cooling down";
  now = now.addSeconds(21);
  gate->selectAccount();
  ASSERT_TRUE(gate->pinRequest());
  gate->submitPin(accountPin);
  // Checked without draining events: the record is cleared within submitPin() itself, before the
  // unlock is published.
  EXPECT_FALSE(gate->attempts().contains(QStringLiteral("authenticated_user")));
}

TEST_F(LockGateViewModelTest, TheEarlyCheckCountsAnAbandonedOrContinuedWrongPrefixOnce) {
  service->autoLock();
  drainEvents();
  const QString key = QStringLiteral("authenticated_user");
  // Abandoned: shortened below four digits.
  gate->selectAccount();
  // Four wrong digits may still be the start of a right six-digit PIN, so the check only reports
  // false. The failure is held back, with no count and no error text.
  EXPECT_FALSE(gate->submitShortPin(QStringLiteral("1357")));
  EXPECT_EQ(failures(key), 0);
  EXPECT_EQ(gate->pinRequest()->error, std::nullopt);
  // Typing on keeps the checked prefix 1357, so the entry is still undecided.
  gate->entryChanged(QStringLiteral("13579"));
  EXPECT_EQ(failures(key), 0);
  // Three digits are fewer than the checked prefix, so that attempt was given up and now counts.
  // Shortening further to 13 adds nothing, as the held failure has been used up.
  gate->entryChanged(QStringLiteral("135"));
  EXPECT_EQ(failures(key), 1);
  gate->entryChanged(QStringLiteral("13"));
  EXPECT_EQ(failures(key), 1);
  // Abandoned: the dialog is closed.
  EXPECT_FALSE(gate->submitShortPin(QStringLiteral("1357")));
  gate->closePinEntry();
  EXPECT_EQ(failures(key), 2);
  // That was the second failure, and selectAccount() opens no request during a cooldown. An hour
  // lets it pass, while the count stays at 2.
  now = now.addSeconds(3600);
  // Continued to a wrong full entry: once.
  gate->selectAccount();
  EXPECT_FALSE(gate->submitShortPin(QStringLiteral("1357")));
  // 135792 begins with the prefix that has just failed. Prefix and full entry are one attempt, so
  // the count goes from 2 to 3 and not to 4.
  gate->submitPin(QStringLiteral("135792"));
  EXPECT_EQ(failures(key), 3);
  now = now.addSeconds(3600);
  // A correct six-digit entry costs nothing, whatever its prefix gave.
  EXPECT_FALSE(gate->submitShortPin(QStringLiteral("5829")));
  // A right entry drops the held failure of its prefix along with the three counted ones: the
  // whole record goes.
  gate->submitPin(accountPin);
  EXPECT_FALSE(gate->attempts().contains(key));
}

TEST_F(LockGateViewModelTest, ACorrectEarlyCheckUnlocksAndClearsTheRecord) {
  // An administrator whose stored PIN has four digits.
  ActiveAccess a = service->current();
  // The stored salt is reused, so that hash and salt still belong together. A hash made with
  // another salt would not match the entry.
  a.profile->unlockPinHash = hashUnlockPin(QStringLiteral("4826"), *a.profile->unlockPinSalt);
  service->publish(a);
  service->autoLock();
  drainEvents();
  gate->selectAccount();
  gate->submitPin(QStringLiteral("111111"));
  ASSERT_EQ(failures(QStringLiteral("authenticated_user")), 1);
  // Here the four digits are the whole PIN, so the early check itself opens the device and no
  // longer entry is needed. The failure counted just before shows that this path clears the record
  // as well.
  EXPECT_TRUE(gate->submitShortPin(QStringLiteral("4826")));
  drainEvents();  // the access session publishes the unlock from the event loop
  EXPECT_FALSE(gate->shownAccess().locked);
  EXPECT_FALSE(gate->attempts().contains(QStringLiteral("authenticated_user")));
}

TEST_F(LockGateViewModelTest, MissingAndUncheckablePinsCountNothing) {
  service->autoLock();
  drainEvents();
  Therapist noPin = testing::therapistRow(6, false);
  gate->selectTherapist(noPin);
  gate->submitPin(QStringLiteral("4821"));
  EXPECT_EQ(gate->pinRequest()->error, QStringLiteral("Für diesen Therapeuten wurde noch kein PIN generiert."));
  Therapist noId = testing::therapistRow(7, false);
  // Without an id the therapist cannot be checked at all, which has its own message, different
  // from that for a missing PIN.
  noId.id.reset();
  gate->selectTherapist(noId);
  gate->submitPin(QStringLiteral("4821"));
  EXPECT_EQ(gate->pinRequest()->error, QStringLiteral("PIN konnte nicht geprüft werden."));
  // Neither case was a wrong guess, so neither leaves a record that could lead to a cooldown.
  EXPECT_TRUE(gate->attempts().isEmpty());
}

// What a wrong entry says: a person with a PIN (their own, or in the demo
// practice everybody's demo PIN) hears that it is wrong; only a person
// without any hears that none was made.
TEST(LockGatePinMessages, AWrongPinIsWrongAndOnlyAMissingOneIsMissing) {
  const QString missing = QStringLiteral("Für diesen Therapeuten wurde noch kein PIN generiert.");
  struct Case {
    bool demo;
    bool ownPin;
    QString entry;
    QString expectedError;  // empty: unlocked
  } cases[] = {
      {false, true, QStringLiteral("1357"), QStringLiteral("PIN ist nicht korrekt.")},
      {false, false, QStringLiteral("1357"), missing},
      {true, false, QStringLiteral("1357"), QStringLiteral("PIN ist nicht korrekt.")},
      {true, true, QStringLiteral("1357"), QStringLiteral("PIN ist nicht korrekt.")},
      {true, false, QStringLiteral("9364"), QString()},
  };
  for (const Case& c : cases) {
    AccessSessionService::Sources s;
    const bool demo = c.demo;
    // The flag is captured by value through a local copy, so the source does not depend on the
    // loop's case variable.
    s.isDemoPractice = [demo] { return demo; };
    // The default demo PINs apply. 9364 has to be one that opens a therapist, since the last case
    // unlocks with it.
    s.demoPins = [] { return DemoUnlockPins{}; };
    AccessSessionService service(s);
    service.publish(testing::lockTestAccess());
    LockGateHooks hooks;
    hooks.appointments = []() -> QCoro::Task<QList<Appointment>> { co_return QList<Appointment>{}; };
    LockGateViewModel gate(service, nullptr, hooks);
    drainEvents();
    service.autoLock();
    drainEvents();
    Therapist t = testing::therapistRow(6, false);
    if (c.ownPin) {
      // The salt comes first because the hash is computed from it. The person's PIN is then 4821,
      // so the entry 1357 is wrong for them.
      t.unlockPinSalt = QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==");
      t.unlockPinHash = hashUnlockPin(QStringLiteral("4821"), *t.unlockPinSalt);
    }
    gate.selectTherapist(t);
    // The PIN entry opens even for a therapist without a PIN; the message about the missing one
    // comes only after submitting.
    ASSERT_TRUE(gate.pinRequest().has_value());
    gate.submitPin(c.entry);
    drainEvents();
    // A request that is gone after an unlock and a request without an error both read as an empty
    // string, which is what the unlocking case expects.
    const QString shown = gate.pinRequest() ? gate.pinRequest()->error.value_or(QString()) : QString();
    EXPECT_EQ(shown, c.expectedError) << "demo=" << c.demo << " own PIN=" << c.ownPin << " " << c.entry.toStdString();
    // Ties message and state together: the device stays locked exactly in the cases that expect an
    // error.
    EXPECT_EQ(gate.shownAccess().locked, !c.expectedError.isEmpty()) << "demo=" << c.demo;
  }
}

}  // namespace
}  // namespace tolvane::access
