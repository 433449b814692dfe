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
  void goTo(OnboardingViewModel& cubit, S step) {
    cubit.update({.currentIndex = int(cubit.state().steps.indexOf(step))});
  }
};

TEST_F(OnboardingViewModelTest, PresetOwnStartsAtThePracticeStepAndCannotGoBackFromIt) {
  auto cubit = bench.make({.presetStartMode = StartMode::own, .includeSetup = true});
  EXPECT_EQ(cubit->state().currentIndex, 1);
  EXPECT_EQ(cubit->currentStep(), S::practice);
  EXPECT_FALSE(cubit->canGoBack());
  cubit->back();
  EXPECT_EQ(cubit->currentStep(), S::practice);
}

TEST_F(OnboardingViewModelTest, ThePracticeStepKeepsAPostalCodePhoneNumberOrEmailAddressThatIsNone) {
  auto cubit = bench.make({.presetStartMode = StartMode::own, .includeSetup = true});
  ASSERT_EQ(cubit->currentStep(), S::practice);
  const std::optional<QString> badPostalCode = ui::postalCodeMessage(QStringLiteral("12AB"));
  ASSERT_TRUE(badPostalCode);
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
    cubit->field(F::postalCode).setText(QString::fromUtf8(c.postalCode));
    cubit->field(F::phone).setText(QString::fromUtf8(c.phone));
    cubit->field(F::email).setText(QString::fromUtf8(c.email));
    EXPECT_EQ(cubit->practiceFieldsMessage(), c.message) << c.postalCode << " " << c.phone << " " << c.email;
    cubit->next();
    EXPECT_EQ(cubit->currentStep(), S::practice) << c.postalCode << " " << c.phone << " " << c.email;
    cubit->skip();
    EXPECT_EQ(cubit->currentStep(), S::practice) << "skipped with " << c.postalCode << " " << c.phone;
  }
  cubit->field(F::postalCode).setText(QStringLiteral(" 10115 "));
  cubit->field(F::phone).setText(QStringLiteral("030 1234567"));
  cubit->field(F::email).setText(QStringLiteral("juergen@praxis.de"));
  EXPECT_EQ(cubit->practiceFieldsMessage(), std::nullopt);
  cubit->next();
  EXPECT_NE(cubit->currentStep(), S::practice);
  EXPECT_EQ(cubit->completionSnapshot().practice.phoneNumber, std::optional<QString>(QStringLiteral("030 1234567")));
  EXPECT_EQ(cubit->completionSnapshot().practice.zip, std::optional<QString>(QStringLiteral("10115")));
}

TEST_F(OnboardingViewModelTest, ThePrivacyStepIsNotReachableWithBack) {
  auto cubit = bench.make({.includePrivacy = true, .includeSetup = true});
  cubit->next();
  EXPECT_EQ(cubit->currentStep(), S::startMode);
  EXPECT_FALSE(cubit->canGoBack());
  cubit->update({.startMode = StartMode::own});
  cubit->next();
  EXPECT_EQ(cubit->currentStep(), S::practice);
  EXPECT_TRUE(cubit->canGoBack());
  cubit->back();
  EXPECT_EQ(cubit->currentStep(), S::startMode);
}

TEST_F(OnboardingViewModelTest, NextFromTheImportWithoutPatientsSkipsTheCalendarImport) {
  auto cubit = setupOnly();
  goTo(*cubit, S::import_);
  cubit->next();
  EXPECT_EQ(cubit->currentStep(), S::pin);
  EXPECT_EQ(cubit->skipLabel(), "Später einrichten");
}

TEST_F(OnboardingViewModelTest, NextOnTheLastStepFinishesOnce) {
  auto cubit = setupOnly();
  goTo(*cubit, S::done);
  cubit->next();
  cubit->next();
  cubit->finish();
  EXPECT_EQ(bench.finished, 1);
}

TEST_F(OnboardingViewModelTest, SkipIsOfferedOnSetupStepsOnlyAndNotWhileBusy) {
  auto cubit = bench.make({.includePrivacy = true, .includeSetup = true});
  EXPECT_FALSE(cubit->canSkip());  // privacy
  goTo(*cubit, S::billing);
  EXPECT_TRUE(cubit->canSkip());
  cubit->update({.saving = true});
  EXPECT_FALSE(cubit->canSkip());
  EXPECT_FALSE(cubit->canGoBack());
  cubit->update({.saving = false, .importPhase = OnboardingImportPhase::importing});
  EXPECT_FALSE(cubit->canSkip());
  goTo(*cubit, S::workingHours);
  cubit->update({.importPhase = OnboardingImportPhase::idle});
  EXPECT_FALSE(cubit->canSkip());
  auto privacyOnly = bench.make({.includePrivacy = true});
  EXPECT_FALSE(privacyOnly->canSkip());
}

TEST_F(OnboardingViewModelTest, CanProceedFollowsTheStepsAnswers) {
  auto cubit = setupOnly();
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
    goTo(*cubit, c.step);
    EXPECT_FALSE(cubit->canProceed()) << stepText(c.step).toStdString();
    cubit->update(c.answer);
    EXPECT_TRUE(cubit->canProceed()) << stepText(c.step).toStdString();
  }
  goTo(*cubit, S::calendarOptions);
  cubit->update({.showWeekends = true, .roomManagement = false});
  EXPECT_FALSE(cubit->canProceed());
  cubit->update({.autoCompleteAppointments = false});
  EXPECT_TRUE(cubit->canProceed());
  for (S always : {S::practice, S::slotLength, S::therapists, S::import_, S::done}) {
    goTo(*cubit, always);
    EXPECT_TRUE(cubit->canProceed()) << stepText(always).toStdString();
  }
}

TEST_F(OnboardingViewModelTest, ThePinStepNeedsBothFieldsEmptyOrTheSameStrongSixDigits) {
  auto cubit = setupOnly();
  goTo(*cubit, S::pin);
  struct Case {
    const char* pin;
    const char* repeat;
    bool enabled;
  };
  const Case cases[] = {
      {"", "", true},           {"  ", "", true},           {"582914", "582914", true},
      {"123456", "123456", false},  // weak
      {"582914", "739164", false},  {"58291", "58291", false}, {"582914", "", false},
  };
  for (const Case& c : cases) {
    cubit->field(F::pin).setText(c.pin);
    cubit->field(F::pinRepeat).setText(c.repeat);
    EXPECT_EQ(cubit->canProceed(), c.enabled) << c.pin << " / " << c.repeat;
  }
}

TEST_F(OnboardingViewModelTest, TheNoShowFeeNeedsAnAmountOfAtLeastOneCent) {
  auto cubit = setupOnly();
  goTo(*cubit, S::noShowFee);
  EXPECT_FALSE(cubit->canProceed());  // not answered
  cubit->update({.noShowFeeEnabled = false});
  EXPECT_TRUE(cubit->canProceed());
  cubit->update({.noShowFeeEnabled = true});
  cubit->field(F::noShowFee).setText("0,50");
  EXPECT_EQ(cubit->noShowFeeCents(), 50);
  EXPECT_TRUE(cubit->canProceed());
  for (const char* bad : {"0", "abc", ""}) {
    cubit->field(F::noShowFee).setText(bad);
    EXPECT_EQ(cubit->noShowFeeCents(), std::nullopt) << bad;
    EXPECT_FALSE(cubit->canProceed()) << bad;
  }
}

TEST_F(OnboardingViewModelTest, ADuplicateMemberIsNotAddedButTheFormStillCountsUp) {
  auto cubit = setupOnly();
  goTo(*cubit, S::therapists);
  cubit->update({.team = TeamChoice::team, .teamCount = 5,
                 .therapists = QList<OnboardingTherapistDraft>{{.firstName = "zuri", .lastName = "zaruzo"}}});
  cubit->update({.formGender = GenderType::female});
  cubit->field(F::memberFirstName).setText(" Zuri ");
  cubit->field(F::memberLastName).setText("Zaruzo");
  cubit->submitTherapistForm();
  EXPECT_EQ(cubit->state().therapists.size(), 1);
  EXPECT_EQ(cubit->state().therapistIndex, 1);
  EXPECT_EQ(cubit->state().formGender, std::nullopt);
  EXPECT_TRUE(cubit->field(F::memberFirstName).text().isEmpty());
  EXPECT_EQ(cubit->currentStep(), S::therapists);
}

TEST_F(OnboardingViewModelTest, TheMemberFormMovesOnForASoloPracticeAndAFullTeamOnly) {
  struct Case {
    TeamChoice team;
    int count;
    int membersBeforeMoving;  // 0: never moves on
  };
  for (const Case c : {Case{TeamChoice::solo, 2, 1}, Case{TeamChoice::team, 3, 3}, Case{TeamChoice::team, 5, 0}}) {
    auto cubit = setupOnly();
    goTo(*cubit, S::therapists);
    cubit->update({.team = c.team, .teamCount = c.count});
    for (int i = 1; i <= 6; ++i) {
      cubit->field(F::memberFirstName).setText(QStringLiteral("Vorname%1").arg(i));
      cubit->field(F::memberLastName).setText("Nachname");
      cubit->submitTherapistForm();
      const bool moved = cubit->currentStep() != S::therapists;
      EXPECT_EQ(moved, i == c.membersBeforeMoving) << int(c.team) << "/" << c.count << " member " << i;
      if (moved) break;
    }
    if (c.membersBeforeMoving) {
      EXPECT_EQ(cubit->currentStep(), S::workingHours);
    }
  }
}

TEST_F(OnboardingViewModelTest, SavingAnEmptyHoursFormForTheLastMemberRemovesItsEntryAndMovesOn) {
  auto cubit = setupOnly();
  QMap<int, OnboardingHoursDraft> saved;
  HoursByWeek earlier;
  earlier[0][1] = {TimeWindow{{8, 0}, {12, 0}}};
  saved.insert(2, OnboardingHoursDraft{1, earlier});
  cubit->update({.therapists = QList<OnboardingTherapistDraft>{{.id = 1, .firstName = "A"}, {.id = 2, .firstName = "B"}},
                 .hoursTherapistId = 2,
                 .hoursByTherapist = saved,
                 .formRotationWeeks = 2});
  goTo(*cubit, S::workingHours);
  cubit->saveHoursAndContinue();
  EXPECT_FALSE(cubit->state().hoursByTherapist.contains(2));
  EXPECT_EQ(cubit->state().formRotationWeeks, 1);
  EXPECT_EQ(cubit->currentStep(), S::import_);
}

TEST_F(OnboardingViewModelTest, HoursOfAMemberKeepOnlyTheWeeksOfItsRotation) {
  auto cubit = setupOnly();
  HoursByWeek form;
  form[0][0] = {TimeWindow{{8, 0}, {12, 0}}};
  form[1][0] = {TimeWindow{{9, 0}, {13, 0}}};
  cubit->update({.therapists = QList<OnboardingTherapistDraft>{{.id = 1, .firstName = "A"}, {.id = 2, .firstName = "B"}},
                 .formRotationWeeks = 1, .formHoursByWeek = form});
  goTo(*cubit, S::workingHours);
  cubit->saveHoursAndContinue();
  ASSERT_TRUE(cubit->state().hoursByTherapist.contains(1));
  EXPECT_EQ(cubit->state().hoursByTherapist[1].hoursByWeek.keys(), QList<int>{0});
  EXPECT_EQ(cubit->state().hoursTherapistId, 2);
  EXPECT_EQ(hoursTherapistPosition(cubit->state()), 1);
  EXPECT_EQ(cubit->currentStep(), S::workingHours);
}

TEST_F(OnboardingViewModelTest, CommittedMembersGetIdsThatAreNeverGivenTwice) {
  auto cubit = setupOnly();
  cubit->update({.team = TeamChoice::team, .teamCount = 5});
  goTo(*cubit, S::therapists);
  for (const char* name : {"Zuri", "Zoz", "Ilo"}) {
    cubit->field(F::memberFirstName).setText(name);
    cubit->field(F::memberLastName).setText("Durudev");
    cubit->submitTherapistForm();
  }
  cubit->removeTherapist(2);
  cubit->field(F::memberFirstName).setText("Ama");
  cubit->field(F::memberLastName).setText("Durudev");
  cubit->submitTherapistForm();
  QList<int> ids;
  for (const OnboardingTherapistDraft& m : cubit->state().therapists) ids << m.id;
  EXPECT_EQ(ids, (QList<int>{1, 2, 4}));
}

TEST_F(OnboardingViewModelTest, RemovingAMemberDropsItsHoursAndKeepsTheOthers) {
  auto cubit = setupOnly();
  const auto hoursFrom = [](int startHour) {
    HoursByWeek week;
    week[0][0] = {TimeWindow{{startHour, 0}, {startHour + 4, 0}}};
    return OnboardingHoursDraft{1, week};
  };
  QMap<int, OnboardingHoursDraft> saved{{1, hoursFrom(7)}, {2, hoursFrom(8)}, {3, hoursFrom(9)}};
  cubit->update({.therapists = QList<OnboardingTherapistDraft>{{.id = 1, .firstName = "A"},
                                                               {.id = 2, .firstName = "B"},
                                                               {.id = 3, .firstName = "C"}},
                 .hoursTherapistId = 1,
                 .hoursByTherapist = saved});
  cubit->removeTherapist(0);
  const OnboardingState& s = cubit->state();
  EXPECT_EQ(s.hoursByTherapist.keys(), (QList<int>{2, 3}));
  EXPECT_EQ(s.hoursByTherapist[2], hoursFrom(8));
  EXPECT_EQ(s.hoursByTherapist[3], hoursFrom(9));
  // The hours step shows the member that took the removed one's place.
  EXPECT_EQ(hoursTherapist(s)->firstName, "B");
  cubit->removeTherapist(7);  // outside the list: nothing
  EXPECT_EQ(cubit->state().therapists.size(), 2);
}

TEST_F(OnboardingViewModelTest, TheFirstChoiceIsTrackedOnceAndTheStartModeStepLabelFollowsIt) {
  auto cubit = setupOnly();
  cubit->chooseStartMode(StartMode::demo);
  cubit->chooseStartMode(StartMode::own);
  EXPECT_EQ(bench.tracked, QStringList{"onboarding_started"});
  EXPECT_EQ(cubit->state().startMode, StartMode::own);
}

TEST_F(OnboardingViewModelTest, ChoosingOnTheWelcomeGoesToThePrivacyThenStartsAfterTheAcceptance) {
  QTemporaryDir dir;
  auto preferences = std::make_shared<shell::PreferenceStore>(dir.filePath("prefs.ini"));
  auto sources = bench.sources();
  sources.privacy = std::make_shared<PrivacyConsentService>(preferences);
  auto cubit = bench.make({.showWelcome = true, .includePrivacy = true, .includeSetup = true}, sources);
  QCoro::waitFor(cubit->chooseFromWelcome(StartMode::own));
  EXPECT_EQ(cubit->currentStep(), S::privacy);
  EXPECT_TRUE(bench.storedModes.isEmpty());
  QCoro::waitFor(cubit->acceptPrivacy());
  EXPECT_EQ(preferences->text(kPrivacyAcceptedKey), QString(kPrivacyVersion));
  EXPECT_EQ(bench.storedModes, QStringList{"own"});
  // The start-mode step stays hidden: on to the practice data.
  EXPECT_EQ(cubit->currentStep(), S::practice);
  EXPECT_FALSE(cubit->state().saving);
}

TEST_F(OnboardingViewModelTest, AFailedStartModeWriteShowsAnErrorAndTheWizardStays) {
  auto sources = bench.sources();
  sources.storeStartMode = [](QString) -> QCoro::Task<void> {
    throw std::runtime_error("offline");
    co_return;
  };
  bool seeded = false;
  sources.seedDemoPractice = [&seeded]() -> QCoro::Task<void> {
    seeded = true;
    co_return;
  };
  auto cubit = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  QCoro::waitFor(cubit->chooseFromWelcome(StartMode::demo));
  EXPECT_TRUE(bench.toasts->contains("Die Auswahl konnte nicht gespeichert werden."));
  EXPECT_FALSE(seeded);
  EXPECT_EQ(bench.finished, 0);
  EXPECT_EQ(cubit->currentStep(), S::welcome);
  EXPECT_FALSE(cubit->state().saving);
}

TEST_F(OnboardingViewModelTest, ADemoStartSeedsAndFinishes) {
  auto sources = bench.sources();
  int seeded = 0;
  sources.seedDemoPractice = [&seeded]() -> QCoro::Task<void> {
    ++seeded;
    co_return;
  };
  auto cubit = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  QCoro::waitFor(cubit->chooseFromWelcome(StartMode::demo));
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
  sources.practiceHasOwnData = [] { return true; };
  auto cubit = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  QCoro::waitFor(cubit->chooseFromWelcome(StartMode::demo));
  EXPECT_TRUE(bench.toasts->contains("Die Demo-Praxis lässt sich nur in einer leeren Praxis einrichten."));
  EXPECT_TRUE(bench.storedModes.isEmpty());
  EXPECT_FALSE(seeded);
  EXPECT_EQ(bench.finished, 0);
  EXPECT_FALSE(cubit->state().saving);
}

TEST_F(OnboardingViewModelTest, AFailedSeedingStillFinishesTheWizardButSaysSo) {
  auto sources = bench.sources();
  sources.seedDemoPractice = []() -> QCoro::Task<void> {
    throw std::runtime_error("no office row");
    co_return;
  };
  auto cubit = bench.make({.showWelcome = true, .includeSetup = true}, sources);
  QCoro::waitFor(cubit->chooseFromWelcome(StartMode::demo));
  EXPECT_TRUE(bench.toasts->contains("Die Demo-Praxis konnte nicht vollständig angelegt werden."));
  EXPECT_EQ(bench.finished, 1);
  EXPECT_FALSE(cubit->state().saving);
}

TEST_F(OnboardingViewModelTest, WithoutTheDemoDataSetADemoStartStoresNothingAndTheWizardStays) {
  auto cubit = bench.make({.includeSetup = true});  // no seeder
  cubit->chooseStartMode(StartMode::demo);
  QCoro::waitFor(cubit->startPractice());
  EXPECT_TRUE(bench.storedModes.isEmpty());
  EXPECT_EQ(bench.finished, 0);
  EXPECT_EQ(cubit->currentStep(), S::startMode);
  EXPECT_FALSE(cubit->state().saving);
}

TEST_F(OnboardingViewModelTest, APrivacyOnlyRunEndsWithTheAcceptance) {
  QTemporaryDir dir;
  auto sources = bench.sources();
  sources.privacy = std::make_shared<PrivacyConsentService>(std::make_shared<shell::PreferenceStore>(dir.filePath("p.ini")));
  bool completionRan = false;
  sources.runCompletion = [&completionRan](OnboardingCompletionSnapshot) { completionRan = true; };
  auto cubit = bench.make({.includePrivacy = true}, sources);
  EXPECT_FALSE(cubit->hasSeveralSteps());
  QCoro::waitFor(cubit->acceptPrivacy());
  EXPECT_EQ(bench.finished, 1);
  EXPECT_FALSE(completionRan);
}

TEST_F(OnboardingViewModelTest, LeavingForSignInJumpsToThePrivacyStepOrEnds) {
  auto cubit = bench.make({.showWelcome = true, .includePrivacy = true, .includeSetup = true});
  cubit->leaveForSignIn();
  EXPECT_EQ(cubit->currentStep(), S::privacy);
  cubit->leaveForSignIn();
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
  sources.currentOffice = [&office]() -> std::optional<Office> { return office; };
  auto cubit = bench.make({.includeSetup = true}, sources);
  QCoro::waitFor(cubit->loadExistingOffice());
  EXPECT_EQ(cubit->field(F::practiceName).text(), "Praxis am Hafen");
  EXPECT_EQ(cubit->field(F::postalCode).text(), "20457");
  EXPECT_EQ(cubit->field(F::noShowFee).text(), "12,50");
  EXPECT_EQ(cubit->state().officeId, 9);
  EXPECT_EQ(cubit->state().salutation, SalutationPolicy::formal);
  EXPECT_FALSE(cubit->state().salutationChosen);
  office.noShowFeeMode = "percent";
  auto second = bench.make({.includeSetup = true}, sources);
  QCoro::waitFor(second->loadExistingOffice());
  EXPECT_TRUE(second->field(F::noShowFee).text().isEmpty());
}

}  // namespace
}  // namespace tolvane::onboarding

namespace tolvane::onboarding {
namespace {

class SettingStepsTest : public ::testing::Test {
 protected:
  testing::ViewModelBench bench;
  QList<Json> domainCalls;
  QList<QString> callbacks;
  QList<QUrl> opened;
  Json domainAnswer = Json{{"dns_records", Json::array({Json{{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=DMARC1"},
                                                             {"priority", nullptr}}})}};
  Json bankAnswer = Json{{"webform_url", "https://bank.example/form"}};
  bool fail = false;

  OnboardingViewModel::Sources sources() {
    OnboardingViewModel::Sources s = bench.sources();
    s.currentOfficeId = [] { return qint64(7); };
    s.connectEmailDomain = [this](qint64 office, QString domain) -> QCoro::Task<Json> {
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
  std::unique_ptr<OnboardingViewModel> make(OnboardingViewModel::Sources s) { return bench.make({.includeSetup = true}, s); }
  std::unique_ptr<OnboardingViewModel> make() { return make(sources()); }
};

TEST_F(SettingStepsTest, AnUnusableSenderAddressIsToldWithoutAskingTheBackend) {
  auto cubit = make();
  for (const char* address : {"@praxis.example", "mail@praxis", "mail@gmx.de"}) {
    cubit->field(F::senderAddress).setText(address);
    QCoro::waitFor(cubit->connectEmailDomain());
    EXPECT_TRUE(cubit->state().domainError.has_value()) << address;
    EXPECT_FALSE(cubit->state().domainConnecting);
  }
  EXPECT_TRUE(cubit->state().domainError->contains("(z. B. gmx.de)"));
  EXPECT_TRUE(domainCalls.isEmpty());
}

TEST_F(SettingStepsTest, AConnectedDomainTakesTheAddressInLowerCaseAsThePracticeMail) {
  auto cubit = make();
  cubit->field(F::senderAddress).setText(" Info@Praxis-Markt.EXAMPLE ");
  QCoro::waitFor(cubit->connectEmailDomain());
  ASSERT_EQ(domainCalls.size(), 1);
  EXPECT_EQ(domainCalls[0], (Json{{"office_id", 7}, {"domain", "praxis-markt.example"}}));
  EXPECT_TRUE(cubit->state().domainConnected);
  EXPECT_EQ(cubit->field(F::email).text(), "info@praxis-markt.example");
  ASSERT_TRUE(cubit->state().domainDnsRecords);
  EXPECT_EQ(cubit->state().domainDnsRecords->at(0).value("name"), "_dmarc");

  domainAnswer = Json("ok");  // no map: still connected, no records
  auto second = make();
  second->field(F::senderAddress).setText("mail@praxis-markt.example");
  QCoro::waitFor(second->connectEmailDomain());
  EXPECT_TRUE(second->state().domainConnected);
  EXPECT_EQ(second->state().domainDnsRecords, QList<DnsRecord>{});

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
  for (const Case& c : {Case{Json{{"webform_url", "https://bank.example/form"}}, true}, Case{Json::object(), false},
                        Case{Json{{"webform_url", ""}}, false}, Case{Json{{"webform_url", "http://bank.example/form"}}, false},
                        Case{Json{{"webform_url", "file:///etc/passwd"}}, false}}) {
    bankAnswer = c.answer;
    opened.clear();
    auto cubit = make();
    QCoro::waitFor(cubit->connectBankAccount());
    EXPECT_EQ(cubit->state().bankConnectStarted, c.started) << c.answer.dump();
    EXPECT_EQ(opened.size(), c.started ? 1 : 0) << c.answer.dump();
    EXPECT_EQ(cubit->state().bankConnectError, c.started ? std::nullopt : std::optional<QString>(failed));
  }
  EXPECT_EQ(callbacks.first(), "de.velmor.praxis://");
}

TEST_F(SettingStepsTest, ThePinStepIsLeftOutForAPersonWhosePinHasAnotherLength) {
  OnboardingViewModel::Sources s = sources();
  s.requiredUnlockPinLength = []() -> std::optional<int> { return 4; };
  auto receptionist = make(s);
  EXPECT_FALSE(receptionist->state().steps.contains(S::pin));
  s.requiredUnlockPinLength = []() -> std::optional<int> { return 6; };
  EXPECT_TRUE(make(s)->state().steps.contains(S::pin));
  // Not known when the wizard starts (the profile is still loading): the
  // step goes once the length is known, the step shown stays.
  std::optional<int> known;
  s.requiredUnlockPinLength = [&known] { return known; };
  auto later = make(s);
  EXPECT_TRUE(later->state().steps.contains(S::pin));
  later->update({.currentIndex = int(later->state().steps.indexOf(S::import_))});
  known = 4;
  later->next();
  EXPECT_FALSE(later->state().steps.contains(S::pin));
  EXPECT_NE(later->currentStep(), S::pin);
  EXPECT_NE(later->currentStep(), S::import_);
}

TEST_F(SettingStepsTest, FinishingHandsOverOneSnapshotOnceWithTrimmedTextsAndAConfirmedPin) {
  OnboardingViewModel::Sources s = sources();
  QList<OnboardingCompletionSnapshot> runs;
  s.runCompletion = [&runs](OnboardingCompletionSnapshot snap) { runs << snap; };
  auto cubit = make(s);
  cubit->field(F::practiceName).setText("  Praxis am Markt ");
  cubit->field(F::city).setText("   ");
  cubit->field(F::pin).setText("583920");
  cubit->field(F::pinRepeat).setText("583920");
  cubit->field(F::noShowFee).setText("12,5");
  cubit->setNoShowFeeEnabled(true);
  cubit->setOnlineBooking(OnlineBookingChoice::instant);
  cubit->setOnlineBookingMaxPerWeek(2);
  cubit->setOnlineBooking(OnlineBookingChoice::off);  // "Nein" keeps the limit in the state
  EXPECT_EQ(cubit->state().onlineBookingMaxPerWeek, 2);
  cubit->finish();
  cubit->finish();
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(bench.finished, 1);
  EXPECT_EQ(runs[0].practice.name, "Praxis am Markt");
  EXPECT_EQ(runs[0].practice.city, std::nullopt);
  EXPECT_EQ(runs[0].pin, "583920");
  EXPECT_EQ(runs[0].noShowFeeCents, 1250);
  EXPECT_EQ(runs[0].salutation, std::nullopt) << "the form of address was not answered";
}

TEST_F(SettingStepsTest, ATappedChoiceThatIsAlreadySetEmitsNothing) {
  auto cubit = make();
  int changes = 0;
  QObject::connect(cubit.get(), &OnboardingViewModel::changed, [&changes] { ++changes; });
  cubit->setSlotMinutes(60);
  cubit->setSlotMinutes(60);
  cubit->setBilling(BillingChoice::both);
  cubit->setBilling(BillingChoice::both);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tolvane::onboarding

namespace tolvane::onboarding {
namespace {

// The practice step's address help: one locality fills an empty "Ort",
// streets are offered once each, and a picked street asks for "Nr.".
TEST_F(SettingStepsTest, OneLocalityFillsAnEmptyCityAndAPickedStreetAsksForTheNumber) {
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
  auto cubit = make(s);
  cubit->activate();
  cubit->field(F::postalCode).setText("70173");
  tolvane::testing::runUntil([&] { return !cubit->field(F::city).text().isEmpty(); }, 3000);
  EXPECT_EQ(cubit->field(F::city).text(), "Stuttgart");
  cubit->field(F::street).setText("Mark");
  tolvane::testing::runUntil([&] { return cubit->streetSuggestions().size() == 2; }, 3000);
  ASSERT_EQ(cubit->streetSuggestions().size(), 2) << "each street once";
  cubit->selectStreetSuggestion("Marktstraße");
  EXPECT_EQ(cubit->field(F::street).text(), "Marktstraße");
  EXPECT_TRUE(cubit->takeHouseNumberFocusRequest());
  EXPECT_FALSE(cubit->takeHouseNumberFocusRequest());

  // A city typed first stays.
  auto second = make(s);
  second->activate();
  second->field(F::city).setText("Bad Cannstatt");
  second->field(F::postalCode).setText("70173");
  tolvane::testing::drainEvents();
  EXPECT_EQ(second->field(F::city).text(), "Bad Cannstatt");
}

}  // namespace
}  // namespace tolvane::onboarding
