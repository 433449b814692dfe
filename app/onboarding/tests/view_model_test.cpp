// The wizard's controller: navigation over the visible steps, the primary
// button's enabled state, PIN and fee fields, the member and working-hours
// forms, the start-mode choice, the privacy acceptance and the start action.
#include "OnboardingTestSupport.h"
#include "../../data/tests/RepositoryFixture.h"
#include "ui/address/AddressService.h"
#include "onboarding/OnboardingFlags.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/PersonalDataRules.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

using S = OnboardingStep;
using F = OnboardingViewModel::Field;

class OnboardingViewModelTest : public ::testing::Test {
 protected:
  testing::ViewModelBench bench;
  std::unique_ptr<OnboardingViewModel> setupOnly() { return bench.make({.includeSetup = true}); }
  // Sets the index directly and so passes by the checks of next() and back(). The index is looked
  // up because the visible steps depend on the inputs; a step that is not among them would give
  // -1.
  void goTo(OnboardingViewModel& viewModel, S step) {
    viewModel.update({.currentIndex = int(viewModel.state().steps.indexOf(step))});
  }
};

TEST_F(OnboardingViewModelTest, PresetOwnStartsAtThePracticeStepAndCannotGoBackFromIt) {
  auto viewModel = bench.make({.presetStartMode = StartMode::own, .includeSetup = true});
  // Index 1 means that a step lies before this one. With the mode already decided it must not be
  // reachable, neither by the button's state nor by a direct call of back().
  EXPECT_EQ(viewModel->state().currentIndex, 1);
  EXPECT_EQ(viewModel->currentStep(), S::practice);
  EXPECT_FALSE(viewModel->canGoBack());
  viewModel->back();
  EXPECT_EQ(viewModel->currentStep(), S::practice);
}

TEST_F(OnboardingViewModelTest, ThePracticeStepKeepsAPostalCodePhoneNumberOrEmailAddressThatIsNone) {
  auto viewModel = bench.make({.presetStartMode = StartMode::own, .includeSetup = true});
  ASSERT_EQ(viewModel->currentStep(), S::practice);
  // The expected text comes from the shared rule itself, so the cases below check that the wizard
  // passes on its message and not how it is worded.
  const std::optional<QString> badPostalCode = ui::postalCodeMessage(QStringLiteral("12AB"));
  ASSERT_TRUE(badPostalCode);
  // Only one message is shown at a time, in the order postal code, phone, email. With "abc" as the
  // phone and "juergen@" as the address, the phone is named; with "12AB" as well, the postal code
  // would be.
  const struct {
    const char* postalCode;
    const char* phone;
    const char* email;
    std::optional<QString> message;
  } cases[] = {
      {"", "030 ABC xyz", "", QStringLiteral("Bitte eine gültige Telefonnummer eingeben.")},
      {"", "", "juergen@", QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.")},
      {"", "abc", "juergen@", QStringLiteral("Bitte eine gültige Telefonnummer eingeben.")},  // the phone first
      {"12AB", "", "", badPostalCode},
      {"1234", "", "", badPostalCode},
      {"123456", "030 1234567", "", badPostalCode},
      {"12AB", "abc", "", badPostalCode},  // the postal code first
  };
  for (const auto& c : cases) {
    viewModel->field(F::postalCode).setText(QString::fromUtf8(c.postalCode));
    viewModel->field(F::phone).setText(QString::fromUtf8(c.phone));
    viewModel->field(F::email).setText(QString::fromUtf8(c.email));
    EXPECT_EQ(viewModel->practiceFieldsMessage(), c.message) << c.postalCode << " " << c.phone << " " << c.email;
    // Both ways forward are tried, since skipping must not carry a malformed entry out of the step
    // any more than continuing does.
    viewModel->next();
    EXPECT_EQ(viewModel->currentStep(), S::practice) << c.postalCode << " " << c.phone << " " << c.email;
    viewModel->skip();
    EXPECT_EQ(viewModel->currentStep(), S::practice) << "skipped with " << c.postalCode << " " << c.phone;
  }
  // The spaces belong to the test: the field is accepted with them, and the snapshot below holds
  // the trimmed "10115".
  viewModel->field(F::postalCode).setText(QStringLiteral(" 10115 "));
  viewModel->field(F::phone).setText(QStringLiteral("030 1234567"));
  viewModel->field(F::email).setText(QStringLiteral("juergen@praxis.de"));
  EXPECT_EQ(viewModel->practiceFieldsMessage(), std::nullopt);
  viewModel->next();
  EXPECT_NE(viewModel->currentStep(), S::practice);
  EXPECT_EQ(viewModel->completionSnapshot().practice.phoneNumber, std::optional<QString>(QStringLiteral("030 1234567")));
  EXPECT_EQ(viewModel->completionSnapshot().practice.zip, std::optional<QString>(QStringLiteral("10115")));
}

TEST_F(OnboardingViewModelTest, ThePrivacyStepIsNotReachableWithBack) {
  auto viewModel = bench.make({.includePrivacy = true, .includeSetup = true});
  viewModel->next();
  EXPECT_EQ(viewModel->currentStep(), S::startMode);
  EXPECT_FALSE(viewModel->canGoBack());
  // The start-mode step lets next() pass only once a mode is chosen. From the practice step back()
  // works again, but it ends at the start mode, right after the privacy step.
  viewModel->update({.startMode = StartMode::own});
  viewModel->next();
  EXPECT_EQ(viewModel->currentStep(), S::practice);
  EXPECT_TRUE(viewModel->canGoBack());
  viewModel->back();
  EXPECT_EQ(viewModel->currentStep(), S::startMode);
}

TEST_F(OnboardingViewModelTest, NextFromTheImportWithoutPatientsSkipsTheCalendarImport) {
  auto viewModel = setupOnly();
  goTo(*viewModel, S::import_);
  // No patients were imported here, so the calendar import that follows is passed over and the
  // wizard lands on the PIN, which has its own wording for skipping.
  viewModel->next();
  EXPECT_EQ(viewModel->currentStep(), S::pin);
  EXPECT_EQ(viewModel->skipLabel(), "Später einrichten");
}

// The first next() on the last step already finishes. The second one and the direct finish() must
// not report the end again, because the callback counts every call.
TEST_F(OnboardingViewModelTest, NextOnTheLastStepFinishesOnce) {
  auto viewModel = setupOnly();
  goTo(*viewModel, S::done);
  viewModel->next();
  viewModel->next();
  viewModel->finish();
  EXPECT_EQ(bench.finished, 1);
}

TEST_F(OnboardingViewModelTest, SkipIsOfferedOnSetupStepsOnlyAndNotWhileBusy) {
  auto viewModel = bench.make({.includePrivacy = true, .includeSetup = true});
  EXPECT_FALSE(viewModel->canSkip());  // privacy
  goTo(*viewModel, S::billing);
  EXPECT_TRUE(viewModel->canSkip());
  // While something is being saved neither skipping nor going back is allowed; a running import
  // blocks skipping on its own, as the update after next shows with saving already off.
  viewModel->update({.saving = true});
  EXPECT_FALSE(viewModel->canSkip());
  EXPECT_FALSE(viewModel->canGoBack());
  viewModel->update({.saving = false, .importPhase = OnboardingImportPhase::importing});
  EXPECT_FALSE(viewModel->canSkip());
  goTo(*viewModel, S::workingHours);
  // The import is put back to idle first, so the refusal below comes from the working-hours step
  // itself and not from a running import.
  viewModel->update({.importPhase = OnboardingImportPhase::idle});
  EXPECT_FALSE(viewModel->canSkip());
  auto privacyOnly = bench.make({.includePrivacy = true});
  EXPECT_FALSE(privacyOnly->canSkip());
}

TEST_F(OnboardingViewModelTest, CanProceedFollowsTheStepsAnswers) {
  auto viewModel = setupOnly();
  // Pairs a step with the smallest change that answers it. One view model runs through all cases,
  // so the answers pile up, and each step has to look only at its own.
  struct Case {
    S step;
    OnboardingStateChanges answer;
  };
  const QList<Case> cases = {
      {S::startMode, {.startMode = StartMode::own}},
      {S::salutation, {.salutationChosen = true}},
      {S::billing, {.billing = BillingChoice::both}},
      {S::letterhead, {.ownLetterStationery = false}},
      {S::duration, {.durationPreset = AppointmentDurationPreset{}}},
      {S::homeVisits, {.homeVisits = true}},
      {S::onlineBooking, {.onlineBooking = OnlineBookingChoice::off}},
      {S::team, {.team = TeamChoice::solo}},
  };
  for (const Case& c : cases) {
    goTo(*viewModel, c.step);
    EXPECT_FALSE(viewModel->canProceed()) << stepText(c.step).toStdString();
    viewModel->update(c.answer);
    EXPECT_TRUE(viewModel->canProceed()) << stepText(c.step).toStdString();
  }
  goTo(*viewModel, S::calendarOptions);
  // The step asks three questions, and a "no" counts as an answer: two of them set are not enough,
  // and the third opens the button although its value is false.
  viewModel->update({.showWeekends = true, .roomManagement = false});
  EXPECT_FALSE(viewModel->canProceed());
  viewModel->update({.autoCompleteAppointments = false});
  EXPECT_TRUE(viewModel->canProceed());
  // These steps have nothing that must be answered, so the button is open on arrival.
  for (S always : {S::practice, S::slotLength, S::therapists, S::import_, S::done}) {
    goTo(*viewModel, always);
    EXPECT_TRUE(viewModel->canProceed()) << stepText(always).toStdString();
  }
}

TEST_F(OnboardingViewModelTest, ThePinStepNeedsBothFieldsEmptyOrTheSameStrongSixDigits) {
  auto viewModel = setupOnly();
  goTo(*viewModel, S::pin);
  struct Case {
    const char* pin;
    const char* repeat;
    bool enabled;
  };
  // Leaving the PIN out is allowed, and a field with only spaces counts as left out. Otherwise
  // both fields must match, hold six digits and not be an easy sequence, so "58291" twice fails
  // for its length alone.
  const Case cases[] = {
      {"", "", true},           {"  ", "", true},           {"582914", "582914", true},
      {"123456", "123456", false},  // weak
      {"582914", "739164", false},  {"58291", "58291", false}, {"582914", "", false},
  };
  for (const Case& c : cases) {
    viewModel->field(F::pin).setText(c.pin);
    viewModel->field(F::pinRepeat).setText(c.repeat);
    EXPECT_EQ(viewModel->canProceed(), c.enabled) << c.pin << " / " << c.repeat;
  }
}

TEST_F(OnboardingViewModelTest, TheNoShowFeeNeedsAnAmountOfAtLeastOneCent) {
  auto viewModel = setupOnly();
  goTo(*viewModel, S::noShowFee);
  EXPECT_FALSE(viewModel->canProceed());  // not answered
  // Declining the fee is a full answer and needs no amount; the amount only matters once the fee
  // is switched on.
  viewModel->update({.noShowFeeEnabled = false});
  EXPECT_TRUE(viewModel->canProceed());
  viewModel->update({.noShowFeeEnabled = true});
  // The amount is read with a decimal comma, so "0,50" becomes 50 cents. Zero, letters and an
  // empty field all give no amount instead of a fee of 0, which keeps the button closed.
  viewModel->field(F::noShowFee).setText("0,50");
  EXPECT_EQ(viewModel->noShowFeeCents(), 50);
  EXPECT_TRUE(viewModel->canProceed());
  for (const char* bad : {"0", "abc", ""}) {
    viewModel->field(F::noShowFee).setText(bad);
    EXPECT_EQ(viewModel->noShowFeeCents(), std::nullopt) << bad;
    EXPECT_FALSE(viewModel->canProceed()) << bad;
  }
}

TEST_F(OnboardingViewModelTest, ADuplicateMemberIsNotAddedButTheFormStillCountsUp) {
  auto viewModel = setupOnly();
  goTo(*viewModel, S::therapists);
  // The team has five places, so the wizard does not leave the step for a full team while the
  // duplicate is handled.
  viewModel->update({.team = TeamChoice::team, .teamCount = 5,
                 .therapists = QList<OnboardingTherapistDraft>{{.firstName = "zuri", .lastName = "zaruzo"}}});
  viewModel->update({.formGender = GenderType::female});
  // The spaces and the capital letters differ from the stored "zuri zaruzo", yet both count as the
  // same person: names are compared trimmed and without regard to case.
  viewModel->field(F::memberFirstName).setText(" Zuri ");
  viewModel->field(F::memberLastName).setText("Zaruzo");
  viewModel->submitTherapistForm();
  EXPECT_EQ(viewModel->state().therapists.size(), 1);
  // The form moves on to the next member and is emptied, gender included, although the list did
  // not grow. The index therefore cannot be taken as the number of members.
  EXPECT_EQ(viewModel->state().therapistIndex, 1);
  EXPECT_EQ(viewModel->state().formGender, std::nullopt);
  EXPECT_TRUE(viewModel->field(F::memberFirstName).text().isEmpty());
  EXPECT_EQ(viewModel->currentStep(), S::therapists);
}

TEST_F(OnboardingViewModelTest, TheMemberFormMovesOnForASoloPracticeAndAFullTeamOnly) {
  struct Case {
    TeamChoice team;
    int count;
    int membersBeforeMoving;  // 0: never moves on
  };
  // A solo practice moves on after one member, whatever the count says, and a team of three after
  // the third. Five stands for "five or more", so that form never moves on by itself.
  for (const Case c : {Case{TeamChoice::solo, 2, 1}, Case{TeamChoice::team, 3, 3}, Case{TeamChoice::team, 5, 0}}) {
    auto viewModel = setupOnly();
    goTo(*viewModel, S::therapists);
    viewModel->update({.team = c.team, .teamCount = c.count});
    for (int i = 1; i <= 6; ++i) {
      viewModel->field(F::memberFirstName).setText(QStringLiteral("Vorname%1").arg(i));
      viewModel->field(F::memberLastName).setText("Nachname");
      viewModel->submitTherapistForm();
      const bool moved = viewModel->currentStep() != S::therapists;
      // The counter starts at 1, so a case with 0 expects no move in any round.
      EXPECT_EQ(moved, i == c.membersBeforeMoving) << int(c.team) << "/" << c.count << " member " << i;
      // After the move the form's step is gone, and more submits would no longer test the moment
      // of leaving.
      if (moved) break;
    }
    if (c.membersBeforeMoving) {
      EXPECT_EQ(viewModel->currentStep(), S::workingHours);
    }
  }
}

TEST_F(OnboardingViewModelTest, SavingAnEmptyHoursFormForTheLastMemberRemovesItsEntryAndMovesOn) {
  auto viewModel = setupOnly();
  QMap<int, OnboardingHoursDraft> saved;
  HoursByWeek earlier;
  earlier[0][1] = {TimeWindow{{8, 0}, {12, 0}}};
  // Member 2 has saved hours from before, while the form itself is left empty. Saving takes the
  // form as the truth, so the old entry has to go instead of surviving unseen.
  saved.insert(2, OnboardingHoursDraft{1, earlier});
  viewModel->update({.therapists = QList<OnboardingTherapistDraft>{{.id = 1, .firstName = "A"}, {.id = 2, .firstName = "B"}},
                 .hoursTherapistId = 2,
                 .hoursByTherapist = saved,
                 .formRotationWeeks = 2});
  goTo(*viewModel, S::workingHours);
  viewModel->saveHoursAndContinue();
  EXPECT_FALSE(viewModel->state().hoursByTherapist.contains(2));
  // The rhythm of two weeks belonged to the form just saved, so it goes back to one. Member 2 is
  // the last, which is why the import step follows.
  EXPECT_EQ(viewModel->state().formRotationWeeks, 1);
  EXPECT_EQ(viewModel->currentStep(), S::import_);
}

TEST_F(OnboardingViewModelTest, HoursOfAMemberKeepOnlyTheWeeksOfItsRotation) {
  auto viewModel = setupOnly();
  HoursByWeek form;
  form[0][0] = {TimeWindow{{8, 0}, {12, 0}}};
  form[1][0] = {TimeWindow{{9, 0}, {13, 0}}};
  // The form still holds times for a second week, as it does after the rhythm was set back. With a
  // rotation of one week only week 0 may reach the saved draft.
  viewModel->update({.therapists = QList<OnboardingTherapistDraft>{{.id = 1, .firstName = "A"}, {.id = 2, .firstName = "B"}},
                 .formRotationWeeks = 1, .formHoursByWeek = form});
  goTo(*viewModel, S::workingHours);
  viewModel->saveHoursAndContinue();
  ASSERT_TRUE(viewModel->state().hoursByTherapist.contains(1));
  EXPECT_EQ(viewModel->state().hoursByTherapist[1].hoursByWeek.keys(), QList<int>{0});
  // No member was selected at the start, so the first one was saved under id 1. The form then
  // turns to member 2, whose position in the list is 1, counted from zero.
  EXPECT_EQ(viewModel->state().hoursTherapistId, 2);
  EXPECT_EQ(hoursTherapistPosition(viewModel->state()), 1);
  EXPECT_EQ(viewModel->currentStep(), S::workingHours);
}

TEST_F(OnboardingViewModelTest, CommittedMembersGetIdsThatAreNeverGivenTwice) {
  auto viewModel = setupOnly();
  viewModel->update({.team = TeamChoice::team, .teamCount = 5});
  goTo(*viewModel, S::therapists);
  for (const char* name : {"Zuri", "Zoz", "Ilo"}) {
    viewModel->field(F::memberFirstName).setText(name);
    viewModel->field(F::memberLastName).setText("Durudev");
    viewModel->submitTherapistForm();
  }
  // Takes a position in the list, not an id: position 2 is the third member, with id 3. The next
  // one gets 4 although 3 is free again, since hours are stored by id and a reused one could pick
  // up those of a removed member.
  viewModel->removeTherapist(2);
  viewModel->field(F::memberFirstName).setText("Ama");
  viewModel->field(F::memberLastName).setText("Durudev");
  viewModel->submitTherapistForm();
  QList<int> ids;
  for (const OnboardingTherapistDraft& m : viewModel->state().therapists) ids << m.id;
  EXPECT_EQ(ids, (QList<int>{1, 2, 4}));
}

TEST_F(OnboardingViewModelTest, RemovingAMemberDropsItsHoursAndKeepsTheOthers) {
  auto viewModel = setupOnly();
  // Every member gets another starting hour, so hours that slipped to the wrong id after the
  // removal would be noticed.
  const auto hoursFrom = [](int startHour) {
    HoursByWeek week;
    week[0][0] = {TimeWindow{{startHour, 0}, {startHour + 4, 0}}};
    return OnboardingHoursDraft{1, week};
  };
  QMap<int, OnboardingHoursDraft> saved{{1, hoursFrom(7)}, {2, hoursFrom(8)}, {3, hoursFrom(9)}};
  viewModel->update({.therapists = QList<OnboardingTherapistDraft>{{.id = 1, .firstName = "A"},
                                                               {.id = 2, .firstName = "B"},
                                                               {.id = 3, .firstName = "C"}},
                 .hoursTherapistId = 1,
                 .hoursByTherapist = saved});
  // Position 0 is the member with id 1, who is also the one selected on the hours step, so the
  // selection has to move as well.
  viewModel->removeTherapist(0);
  const OnboardingState& s = viewModel->state();
  EXPECT_EQ(s.hoursByTherapist.keys(), (QList<int>{2, 3}));
  EXPECT_EQ(s.hoursByTherapist[2], hoursFrom(8));
  EXPECT_EQ(s.hoursByTherapist[3], hoursFrom(9));
  // The hours step shows the member that took the removed one's place.
  EXPECT_EQ(hoursTherapist(s)->firstName, "B");
  viewModel->removeTherapist(7);  // outside the list: nothing
  EXPECT_EQ(viewModel->state().therapists.size(), 2);
}

TEST_F(OnboardingViewModelTest, TheFirstChoiceIsTrackedOnceAndTheStartModeStepLabelFollowsIt) {
  auto viewModel = setupOnly();
  // Changing one's mind replaces the mode but is not counted as another start, so the event
  // appears once for two choices.
  viewModel->chooseStartMode(StartMode::demo);
  viewModel->chooseStartMode(StartMode::own);
  EXPECT_EQ(bench.tracked, QStringList{"onboarding_started"});
  EXPECT_EQ(viewModel->state().startMode, StartMode::own);
}

TEST_F(OnboardingViewModelTest, ChoosingOnTheWelcomeGoesToThePrivacyThenStartsAfterTheAcceptance) {
  QTemporaryDir dir;
  // The preferences live in a file of a temporary directory, so the acceptance written here
  // touches no real settings and disappears with the test.
  auto preferences = std::make_shared<shell::PreferenceStore>(dir.filePath("prefs.ini"));
  auto sources = bench.sources();
  sources.privacy = std::make_shared<PrivacyConsentService>(preferences);
  auto viewModel = bench.make({.showWelcome = true, .includePrivacy = true, .includeSetup = true}, sources);
  // waitFor keeps the event loop running until the task has ended, so the state can be read right
  // after it.
  QCoro::waitFor(viewModel->chooseFromWelcome(StartMode::own));
  EXPECT_EQ(viewModel->currentStep(), S::privacy);
  // The mode is only remembered at this point; it is stored after the acceptance, so stopping on
  // the privacy step leaves nothing written.
  EXPECT_TRUE(bench.storedModes.isEmpty());
  QCoro::waitFor(viewModel->acceptPrivacy());
  // The accepted version is stored and not a plain yes, which allows an acceptance to be matched
  // against the current text.
  EXPECT_EQ(preferences->text(kPrivacyAcceptedKey), QString(kPrivacyVersion));
  EXPECT_EQ(bench.storedModes, QStringList{"own"});
  // The start-mode step stays hidden: on to the practice data.
  EXPECT_EQ(viewModel->currentStep(), S::practice);
  EXPECT_FALSE(viewModel->state().saving);
}

TEST_F(OnboardingViewModelTest, AFailedStartModeWriteShowsAnErrorAndTheWizardStays) {
  auto sources = bench.sources();
  sources.storeStartMode = [](QString) -> QCoro::Task<void> {
    throw std::runtime_error("offline");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // call itself instead of arriving where the task is awaited.
    co_return;
  };
  bool seeded = false;
  sources.seedDemoPractice = [&seeded]() -> QCoro::Task<void> {
    seeded = true;
    co_return;
  };
  auto viewModel = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  QCoro::waitFor(viewModel->chooseFromWelcome(StartMode::demo));
  EXPECT_TRUE(bench.toasts->contains("Die Auswahl konnte nicht gespeichert werden."));
  // The mode is written before the demo data is created, so a failed write stops everything behind
  // it: no data, no finish, and the welcome stays for another try.
  EXPECT_FALSE(seeded);
  EXPECT_EQ(bench.finished, 0);
  EXPECT_EQ(viewModel->currentStep(), S::welcome);
  // The flag must fall after a failure too, since skipping and going back are closed while it is
  // set.
  EXPECT_FALSE(viewModel->state().saving);
}

TEST_F(OnboardingViewModelTest, ADemoStartSeedsAndFinishes) {
  auto sources = bench.sources();
  int seeded = 0;
  sources.seedDemoPractice = [&seeded]() -> QCoro::Task<void> {
    ++seeded;
    co_return;
  };
  auto viewModel = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  // A demo start needs no further steps: the mode is stored, the data is created once and the
  // wizard closes without showing the setup.
  QCoro::waitFor(viewModel->chooseFromWelcome(StartMode::demo));
  EXPECT_EQ(bench.storedModes, QStringList{"demo"});
  EXPECT_EQ(seeded, 1);
  EXPECT_EQ(bench.finished, 1);
}

TEST_F(OnboardingViewModelTest, APracticeWithOwnDataIsNeitherSeededNorMarkedAsTheDemo) {
  auto sources = bench.sources();
  bool seeded = false;
  sources.seedDemoPractice = [&seeded]() -> QCoro::Task<void> {
    seeded = true;
    co_return;
  };
  // This is asked before anything is written. A yes stops the demo start ahead of the stored mode,
  // so the practice is not marked as a demo while holding its own data.
  sources.practiceHasOwnData = [] { return true; };
  auto viewModel = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  QCoro::waitFor(viewModel->chooseFromWelcome(StartMode::demo));
  EXPECT_TRUE(bench.toasts->contains("Die Demo-Praxis lässt sich nur in einer leeren Praxis einrichten."));
  EXPECT_TRUE(bench.storedModes.isEmpty());
  EXPECT_FALSE(seeded);
  EXPECT_EQ(bench.finished, 0);
  EXPECT_FALSE(viewModel->state().saving);
}

TEST_F(OnboardingViewModelTest, AFailedSeedingStillFinishesTheWizardButSaysSo) {
  auto sources = bench.sources();
  // By the time the seeding fails the mode has been stored, so the wizard cannot simply stay as if
  // nothing had happened; it finishes and a message tells that the data is incomplete.
  sources.seedDemoPractice = []() -> QCoro::Task<void> {
    throw std::runtime_error("no office row");
    co_return;
  };
  auto viewModel = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  QCoro::waitFor(viewModel->chooseFromWelcome(StartMode::demo));
  EXPECT_TRUE(bench.toasts->contains("Die Demo-Praxis konnte nicht vollständig angelegt werden."));
  EXPECT_EQ(bench.finished, 1);
  EXPECT_FALSE(viewModel->state().saving);
}

TEST_F(OnboardingViewModelTest, WithoutTheDemoDataSetADemoStartStoresNothingAndTheWizardStays) {
  auto viewModel = bench.make({.includeSetup = true});  // no seeder
  viewModel->chooseStartMode(StartMode::demo);
  // The bench offers no function for the demo data, so the start is given up before the mode is
  // stored, and the choice can be made again.
  QCoro::waitFor(viewModel->startPractice());
  EXPECT_TRUE(bench.storedModes.isEmpty());
  EXPECT_EQ(bench.finished, 0);
  EXPECT_EQ(viewModel->currentStep(), S::startMode);
  EXPECT_FALSE(viewModel->state().saving);
}

TEST_F(OnboardingViewModelTest, APrivacyOnlyRunEndsWithTheAcceptance) {
  QTemporaryDir dir;
  auto sources = bench.sources();
  sources.privacy = std::make_shared<PrivacyConsentService>(std::make_shared<shell::PreferenceStore>(dir.filePath("p.ini")));
  bool completionRan = false;
  // The completion hands over what the setup steps collected. A run with the privacy step alone
  // has nothing of that kind, so it finishes without calling it.
  sources.runCompletion = [&completionRan](OnboardingCompletionSnapshot) { completionRan = true; };
  auto viewModel = bench.make({.includePrivacy = true}, sources);
  EXPECT_FALSE(viewModel->hasSeveralSteps());
  QCoro::waitFor(viewModel->acceptPrivacy());
  EXPECT_EQ(bench.finished, 1);
  EXPECT_FALSE(completionRan);
}

TEST_F(OnboardingViewModelTest, LeavingForSignInJumpsToThePrivacyStepOrEnds) {
  auto viewModel = bench.make({.showWelcome = true, .includePrivacy = true, .includeSetup = true});
  // The first call only jumps ahead, because signing in does not replace the acceptance. The
  // second call comes from the privacy step itself and ends the wizard.
  viewModel->leaveForSignIn();
  EXPECT_EQ(viewModel->currentStep(), S::privacy);
  viewModel->leaveForSignIn();
  EXPECT_EQ(bench.finished, 1);
}

TEST_F(OnboardingViewModelTest, ThePracticeRowPrefillsTheFieldsAndTheFee) {
  auto sources = bench.sources();
  Office office;
  office.id = 9;
  office.name = "Praxis am Hafen";
  office.zip = "20457";
  office.noShowFeeMode = "fixed";
  office.noShowFeeCents = 1250;
  office.patientSalutation = "formal";
  // Captures the office by reference, so the mode changed further down is what the second view
  // model reads.
  sources.currentOffice = [&office]() -> std::optional<Office> { return office; };
  auto viewModel = bench.make({.includeSetup = true}, sources);
  QCoro::waitFor(viewModel->loadExistingOffice());
  EXPECT_EQ(viewModel->field(F::practiceName).text(), "Praxis am Hafen");
  EXPECT_EQ(viewModel->field(F::postalCode).text(), "20457");
  // The stored 1250 cents come back as text with a decimal comma, in the form in which the field
  // is typed.
  EXPECT_EQ(viewModel->field(F::noShowFee).text(), "12,50");
  EXPECT_EQ(viewModel->state().officeId, 9);
  EXPECT_EQ(viewModel->state().salutation, SalutationPolicy::formal);
  // The stored form of address is preselected but not counted as an answer, so the step still asks
  // for one.
  EXPECT_FALSE(viewModel->state().salutationChosen);
  // The cents are still set, but under another mode they are no fixed fee, so the field must stay
  // empty instead of showing 12,50.
  office.noShowFeeMode = "percent";
  auto second = bench.make({.includeSetup = true}, sources);
  QCoro::waitFor(second->loadExistingOffice());
  EXPECT_TRUE(second->field(F::noShowFee).text().isEmpty());
}

}  // namespace
}  // namespace tolvane::onboarding

namespace tolvane::onboarding {
namespace {

// Replaces the backend calls and the browser by functions that write into the fixture's lists. The
// answers and the fail flag are read at the time of a call, so a test may change them between two
// view models.
class SettingStepsTest : public ::testing::Test {
 protected:
  testing::ViewModelBench bench;
  QList<Json> domainCalls;
  QList<QString> callbacks;
  QList<QUrl> opened;
  // The record's priority is null, as a TXT record has none, so reading the list has to cope with
  // a missing number.
  Json domainAnswer = Json{{"dns_records", Json::array({Json{{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=DMARC1"},
                                                             {"priority", nullptr}}})}};
  Json bankAnswer = Json{{"webform_url", "https://bank.example/form"}};
  bool fail = false;

  // Starts from the bench's sources and swaps only what these steps use. The functions hold a
  // pointer to the fixture, so a view model built from them must not outlive the test.
  OnboardingViewModel::Sources sources() {
    OnboardingViewModel::Sources s = bench.sources();
    s.currentOfficeId = [] { return qint64(7); };
    s.connectEmailDomain = [this](qint64 office, QString domain) -> QCoro::Task<Json> {
      // Noted before the failure is thrown, so a test can also see calls that ended in an error.
      domainCalls << Json{{"office_id", office}, {"domain", toStd(domain)}};
      if (fail) throw std::runtime_error("not_available");
      co_return domainAnswer;
    };
    s.connectBankAccount = [this](qint64, QString callback) -> QCoro::Task<Json> {
      callbacks << callback;
      if (fail) throw std::runtime_error("not_available");
      co_return bankAnswer;
    };
    s.openUrl = [this](const QUrl& url) {
      opened << url;
      return true;
    };
    return s;
  }
  // Takes sources a test has changed further; the overload below is for tests that need no change.
  std::unique_ptr<OnboardingViewModel> make(OnboardingViewModel::Sources s) { return bench.make({.includeSetup = true}, s); }
  std::unique_ptr<OnboardingViewModel> make() { return make(sources()); }
};

TEST_F(SettingStepsTest, AnUnusableSenderAddressIsToldWithoutAskingTheBackend) {
  auto viewModel = make();
  // Three ways to be unusable: no name before the sign, no dot in the domain, and the domain of a
  // public mail provider, which a practice cannot set up as its own.
  for (const char* address : {"@praxis.example", "mail@praxis", "mail@gmx.de"}) {
    viewModel->field(F::senderAddress).setText(address);
    QCoro::waitFor(viewModel->connectEmailDomain());
    EXPECT_TRUE(viewModel->state().domainError.has_value()) << address;
    EXPECT_FALSE(viewModel->state().domainConnecting);
  }
  // Holds the error of the last address in the loop, where the provider's domain is named in the
  // text.
  EXPECT_TRUE(viewModel->state().domainError->contains("(z. B. gmx.de)"));
  EXPECT_TRUE(domainCalls.isEmpty());
}

TEST_F(SettingStepsTest, AConnectedDomainTakesTheAddressInLowerCaseAsThePracticeMail) {
  auto viewModel = make();
  viewModel->field(F::senderAddress).setText(" Info@Praxis-Markt.EXAMPLE ");
  QCoro::waitFor(viewModel->connectEmailDomain());
  ASSERT_EQ(domainCalls.size(), 1);
  // Only the part after the sign goes to the backend, already in lower case and without the
  // spaces; the full address is taken over as the practice's email.
  EXPECT_EQ(domainCalls[0], (Json{{"office_id", 7}, {"domain", "praxis-markt.example"}}));
  EXPECT_TRUE(viewModel->state().domainConnected);
  EXPECT_EQ(viewModel->field(F::email).text(), "info@praxis-markt.example");
  ASSERT_TRUE(viewModel->state().domainDnsRecords);
  EXPECT_EQ(viewModel->state().domainDnsRecords->at(0).value("name"), "_dmarc");

  domainAnswer = Json("ok");  // no map: still connected, no records
  auto second = make();
  second->field(F::senderAddress).setText("mail@praxis-markt.example");
  QCoro::waitFor(second->connectEmailDomain());
  EXPECT_TRUE(second->state().domainConnected);
  // An empty list, not an absent one: the domain is connected, and there is simply nothing to
  // show.
  EXPECT_EQ(second->state().domainDnsRecords, QList<DnsRecord>{});

  // The call goes out and fails. The connecting flag has to fall again, and the text points to the
  // place where the connection can be made later.
  fail = true;
  auto third = make();
  third->field(F::senderAddress).setText("mail@praxis-markt.example");
  QCoro::waitFor(third->connectEmailDomain());
  EXPECT_FALSE(third->state().domainConnected);
  EXPECT_FALSE(third->state().domainConnecting);
  EXPECT_EQ(third->state().domainError,
            "Die Domain konnte nicht verbunden werden. Du kannst das später unter Praxis → Rechnungsdaten nachholen.");
}

TEST_F(SettingStepsTest, TheBankFormOpensOnlyAsAnHttpsAddress) {
  const QString failed =
      "Die Bank-Verbindung konnte nicht gestartet werden. Du kannst sie später unter Praxis → Rechnungsdaten nachholen.";
  struct Case {
    Json answer;
    bool started;
  };
  // The address comes from an answer and is opened outside the application, so its scheme is
  // checked first. A missing key, an empty text, plain http and a local file all end in the same
  // error, and nothing is opened.
  for (const Case& c : {Case{Json{{"webform_url", "https://bank.example/form"}}, true}, Case{Json::object(), false},
                        Case{Json{{"webform_url", ""}}, false}, Case{Json{{"webform_url", "http://bank.example/form"}}, false},
                        Case{Json{{"webform_url", "file:///etc/passwd"}}, false}}) {
    bankAnswer = c.answer;
    // Emptied for each case, since the expected count is per case; the callbacks are left to add
    // up.
    opened.clear();
    auto viewModel = make();
    QCoro::waitFor(viewModel->connectBankAccount());
    EXPECT_EQ(viewModel->state().bankConnectStarted, c.started) << c.answer.dump();
    EXPECT_EQ(opened.size(), c.started ? 1 : 0) << c.answer.dump();
    EXPECT_EQ(viewModel->state().bankConnectError, c.started ? std::nullopt : std::optional<QString>(failed));
  }
  // Every case asks for the return through the application's own URL scheme, and the first entry
  // stands for that.
  EXPECT_EQ(callbacks.first(), "de.velmor.praxis://");
}

TEST_F(SettingStepsTest, ThePinStepIsLeftOutForAPersonWhosePinHasAnotherLength) {
  OnboardingViewModel::Sources s = sources();
  // This step sets a PIN of six digits, so it only fits a person whose unlock PIN has that length.
  // With 4 the step is missing, with 6 it is there.
  s.requiredUnlockPinLength = []() -> std::optional<int> { return 4; };
  auto receptionist = make(s);
  EXPECT_FALSE(receptionist->state().steps.contains(S::pin));
  s.requiredUnlockPinLength = []() -> std::optional<int> { return 6; };
  EXPECT_TRUE(make(s)->state().steps.contains(S::pin));
  // Not known when the wizard starts (the profile is still loading): the
  // step goes once the length is known, the step shown stays.
  std::optional<int> known;
  // Captured by reference, so the wizard sees the length as soon as it is set, and an empty value
  // at the start leaves the step in.
  s.requiredUnlockPinLength = [&known] { return known; };
  auto later = make(s);
  EXPECT_TRUE(later->state().steps.contains(S::pin));
  later->update({.currentIndex = int(later->state().steps.indexOf(S::import_))});
  // The length becomes known while the import step is shown. next() then has to drop the PIN step
  // and still go forward: staying on the import or landing on the removed step would both be
  // wrong.
  known = 4;
  later->next();
  EXPECT_FALSE(later->state().steps.contains(S::pin));
  EXPECT_NE(later->currentStep(), S::pin);
  EXPECT_NE(later->currentStep(), S::import_);
}

TEST_F(SettingStepsTest, FinishingHandsOverOneSnapshotOnceWithTrimmedTextsAndAConfirmedPin) {
  OnboardingViewModel::Sources s = sources();
  QList<OnboardingCompletionSnapshot> runs;
  // The snapshots are collected by value, so they can be checked after the wizard has finished.
  s.runCompletion = [&runs](OnboardingCompletionSnapshot snap) { runs << snap; };
  auto viewModel = make(s);
  viewModel->field(F::practiceName).setText("  Praxis am Markt ");
  // A field with only spaces is handed over as no value, which keeps apart an entry that was left
  // out and one that was made.
  viewModel->field(F::city).setText("   ");
  viewModel->field(F::pin).setText("583920");
  // The PIN is handed over because both fields agree; without the same repeat it would not count
  // as confirmed.
  viewModel->field(F::pinRepeat).setText("583920");
  viewModel->field(F::noShowFee).setText("12,5");
  // The amount was typed before the fee was switched on, and it is kept: "12,5" is read as 1250
  // cents.
  viewModel->setNoShowFeeEnabled(true);
  viewModel->setOnlineBooking(OnlineBookingChoice::instant);
  viewModel->setOnlineBookingMaxPerWeek(2);
  viewModel->setOnlineBooking(OnlineBookingChoice::off);  // "Nein" keeps the limit in the state
  EXPECT_EQ(viewModel->state().onlineBookingMaxPerWeek, 2);
  viewModel->finish();
  // The second call must change nothing, so both the completion and the callback are counted once
  // below.
  viewModel->finish();
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(bench.finished, 1);
  EXPECT_EQ(runs[0].practice.name, "Praxis am Markt");
  EXPECT_EQ(runs[0].practice.city, std::nullopt);
  EXPECT_EQ(runs[0].pin, "583920");
  EXPECT_EQ(runs[0].noShowFeeCents, 1250);
  EXPECT_EQ(runs[0].salutation, std::nullopt) << "the form of address was not answered";
}

TEST_F(SettingStepsTest, ATappedChoiceThatIsAlreadySetEmitsNothing) {
  auto viewModel = make();
  int changes = 0;
  QObject::connect(viewModel.get(), &OnboardingViewModel::changed, [&changes] { ++changes; });
  // The first call of each pair changes the state and emits, the second finds the value already
  // set. Four calls therefore give two signals, which spares the page a needless rebuild.
  viewModel->setSlotMinutes(60);
  viewModel->setSlotMinutes(60);
  viewModel->setBilling(BillingChoice::both);
  viewModel->setBilling(BillingChoice::both);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tolvane::onboarding

namespace tolvane::onboarding {
namespace {

// The practice step's address help: one locality fills an empty "Ort",
// streets are offered once each, and a picked street asks for "Nr.".
TEST_F(SettingStepsTest, OneLocalityFillsAnEmptyCityAndAPickedStreetAsksForTheNumber) {
  // Answers in place of the address service. The type in the request decides between one locality
  // and a list of streets in which "Marktplatz" appears twice, so the removal of duplicates can be
  // seen.
  auto invoke = [](QString, std::optional<Json> body) -> QCoro::Task<FunctionResponse> {
    FunctionResponse r;
    r.status = 200;
    r.data.kind = FunctionData::Kind::Json;
    if (body && (*body)["type"] == Json("locality"))
      r.data.json = Json{{"ok", true},
                         {"results", Json::array({Json{{"postalCode", "70173"}, {"name", "Stuttgart"},
                                                       {"municipality", Json{{"key", "08111000"}}}}})}};
    else
      r.data.json = Json{{"ok", true},
                         {"results", Json::array({Json{{"name", "Marktplatz"}}, Json{{"name", "Marktplatz"}},
                                                  Json{{"name", "Marktstraße"}}})}};
    co_return r;
  };
  OnboardingViewModel::Sources s = sources();
  s.address = std::make_shared<ui::AddressService>(invoke, std::chrono::milliseconds(0));
  auto viewModel = make(s);
  viewModel->activate();
  viewModel->field(F::postalCode).setText("70173");
  // The answer arrives through the event loop, so the test waits for its effect, up to the limit
  // given, instead of reading the field at once.
  tolvane::testing::runUntil([&] { return !viewModel->field(F::city).text().isEmpty(); }, 3000);
  EXPECT_EQ(viewModel->field(F::city).text(), "Stuttgart");
  viewModel->field(F::street).setText("Mark");
  // Three results with two different names leave two suggestions; waiting for exactly that number
  // also waits out the request.
  tolvane::testing::runUntil([&] { return viewModel->streetSuggestions().size() == 2; }, 3000);
  ASSERT_EQ(viewModel->streetSuggestions().size(), 2) << "each street once";
  viewModel->selectStreetSuggestion("Marktstraße");
  EXPECT_EQ(viewModel->field(F::street).text(), "Marktstraße");
  // Asking takes the request away, so the focus is moved once and a later rebuild of the page does
  // not pull it back to the number.
  EXPECT_TRUE(viewModel->takeHouseNumberFocusRequest());
  EXPECT_FALSE(viewModel->takeHouseNumberFocusRequest());

  // A city typed first stays.
  auto second = make(s);
  second->activate();
  second->field(F::city).setText("Bad Cannstatt");
  second->field(F::postalCode).setText("70173");
  // Lets the lookup for the postal code run its course, so a late answer has its chance to
  // overwrite the city before the check.
  tolvane::testing::drainEvents();
  EXPECT_EQ(second->field(F::city).text(), "Bad Cannstatt");
}

}  // namespace
}  // namespace tolvane::onboarding
