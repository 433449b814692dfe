/*
 * Drives the lock model of the questionnaire PIN with a counted check function and a clock the
 * test moves by hand, so no test waits. Wrong PINs go into an attempt store kept in a temporary
 * preferences file, and the model reads its cool-down from there. One test follows a full course
 * of wrong, blocked and right entries; the other makes sure that results which say nothing about
 * the PIN leave the store empty.
 */
#include "questionnaires/flow/QuestionnairePinLock.h"

#include "questionnaires/flow/QuestionnairePin.h"

#include "shell/PreferenceStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

using access::PinVerificationResult;

// The order of the members matters: the store is built on the preferences and these on the
// directory, and the model comes last because its lambdas use the counter and the clock.
class QuestionnairePinLockTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  shell::PreferenceStore preferences{dir.filePath(QStringLiteral("prefs.ini"))};
  access::LockAttemptStore attempts{preferences};
  DateTime clock = DateTime::utc(2026, 3, 1, 10, 0, 0);
  int checks = 0;
  QuestionnairePinLockModel model{[this](const QString& pin) {
                                    ++checks;
                                    return pin == QLatin1String("4711") ? PinVerificationResult::success
                                                                        : PinVerificationResult::invalidPin;
                                  },
                                  attempts, [this] { return clock; }};
};

TEST_F(QuestionnairePinLockTest, WrongPinsCoolDownAsTheStaffLockAndTheRightOneClearsTheCount) {
  EXPECT_EQ(model.submit(QStringLiteral("1234")), PinVerificationResult::invalidPin);
  EXPECT_EQ(model.errorText(), QStringLiteral("PIN ist nicht korrekt."));
  EXPECT_FALSE(model.isCoolingDown());
  EXPECT_EQ(model.submit(QStringLiteral("1235")), PinVerificationResult::invalidPin);
  // The first wrong PIN costs no wait; the second, at 10:00:00, starts one of 20 seconds. Five
  // seconds later 15 are left, and at 10:00:20 the next entry is checked again.
  ASSERT_TRUE(model.isCoolingDown());

  // While cooling down not even the right PIN is tried.
  clock = clock.addSeconds(5);
  // An empty optional means the entry was not checked at all, which the unchanged counter
  // confirms.
  EXPECT_EQ(model.submit(QStringLiteral("4711")), std::nullopt);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(model.errorText(), QStringLiteral("Zu viele falsche Versuche. Bitte 15 s warten."));

  // The count survives a new lock view (a restart of the program too).
  QuestionnairePinLockModel again([](const QString&) { return PinVerificationResult::success; }, attempts,
                                  [this] { return clock; });
  EXPECT_TRUE(again.isCoolingDown());

  clock = clock.addSeconds(15);
  EXPECT_EQ(model.submit(QStringLiteral("1236")), PinVerificationResult::invalidPin);
  // Three and not four: the entry made during the cool-down was not counted.
  EXPECT_EQ(attempts.load().value(QString::fromLatin1(kQuestionnairePinAttemptKey)).failedCount, 3);
  // Long enough to outlast the wait that follows the third wrong PIN.
  clock = clock.addSeconds(40);
  EXPECT_EQ(model.submit(QStringLiteral("4711")), PinVerificationResult::success);
  EXPECT_EQ(model.errorText(), std::nullopt);
  // Success removes the whole entry instead of setting its count to zero.
  EXPECT_FALSE(attempts.load().contains(QString::fromLatin1(kQuestionnairePinAttemptKey)));
}

TEST_F(QuestionnairePinLockTest, ResultsOtherThanAWrongPinAreShownButNotCounted) {
  for (const PinVerificationResult r :
       {PinVerificationResult::missingPin, PinVerificationResult::unavailable, PinVerificationResult::forbidden}) {
    // Each result gets a new model on the same store, so a single counted one would still be found
    // after the loop.
    QuestionnairePinLockModel m([r](const QString&) { return r; }, attempts, [this] { return clock; });
    EXPECT_EQ(m.submit(QStringLiteral("1234")), r);
    EXPECT_EQ(m.errorText(), questionnairePinErrorText(r));
  }
  EXPECT_TRUE(attempts.load().isEmpty());
}

}  // namespace
}  // namespace tolvane::questionnaires
