/*
 * Checks the rules behind the patient-side flow without building a page: link marking, page
 * counters, the questions for salutation and PIN, the lock afterwards, and the life of a QR
 * session. Most rules are plain functions run over small tables of input and expected result, with
 * limits tried on both sides. The PIN offer also has a state, kept in a preference file, so its
 * test closes and reopens that file. Two helpers build the access and session values the rules
 * take.
 */
#include "questionnaires/flow/FlowRules.h"

#include "access/ActiveAccess.h"
#include "shell/PreferenceStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// A link without a query gets "?" and one with a query gets "&". A link that already carries the
// mark, whether as its first or a later parameter, comes back unchanged.
TEST(FlowRules, QrMarkingIsAppendedOnceWithTheRightJoin) {
  const struct {
    const char* url;
    const char* marked;
  } cases[] = {
      {"https://app.example.test/f/abc", "https://app.example.test/f/abc?src=qr"},
      {"https://app.example.test/?form_token=abc", "https://app.example.test/?form_token=abc&src=qr"},
      {"https://app.example.test/?form_token=abc&src=qr", "https://app.example.test/?form_token=abc&src=qr"},
      {"https://app.example.test/?src=qr", "https://app.example.test/?src=qr"},
  };
  for (const auto& c : cases) EXPECT_EQ(qrMarkedLink(QString::fromLatin1(c.url)), QString::fromLatin1(c.marked)) << c.url;
  // Marking the result again must change nothing, since a link may pass through the function
  // twice.
  const QString twice = qrMarkedLink(qrMarkedLink(QStringLiteral("https://a.test/x?t=1")));
  EXPECT_EQ(twice.count(QStringLiteral("src=qr")), 1);
}

TEST(FlowRules, PageCountersCountTheOverviewAndEveryStep) {
  // The first number is the pages before plus this one, the second adds the pages after: 1 + 1 = 2
  // and 2 + 2 = 4.
  EXPECT_EQ(flowStepTitle(1, 2, QStringLiteral("Eva Muster")), QStringLiteral("2/4  Eva Muster"));
  EXPECT_EQ(flowStepTitle(3, 0, QStringLiteral("Anamnese")), QStringLiteral("4/4  Anamnese"));
  const struct {
    bool documents;
    bool anamnese;
    int pages;
  } cases[] = {{false, false, 2}, {true, false, 3}, {false, true, 3}, {true, true, 4}};
  // Two pages exist in any case. Documents and the anamnesis add one each, so both together make
  // 4.
  for (const auto& c : cases) EXPECT_EQ(overviewPageCount(c.documents, c.anamnese), c.pages) << c.documents << c.anamnese;
}

// Both values are compared without outer blanks and without regard to case. A patient's empty or
// "unbekannt" value counts as not chosen, and a practice without a policy does not ask.
TEST(FlowRules, SalutationIsAskedOnlyWhenThePracticeAsksAndThePatientHasNotChosen) {
  const struct {
    std::optional<QString> policy;
    std::optional<QString> patient;
    bool ask;
  } cases[] = {
      {QStringLiteral("ask"), std::nullopt, true},
      {QStringLiteral(" ASK "), QStringLiteral(""), true},
      {QStringLiteral("ask"), QStringLiteral("unbekannt"), true},
      {QStringLiteral("ask"), QStringLiteral(" Formal "), false},
      {QStringLiteral("ask"), QStringLiteral("informal"), false},
      {QStringLiteral("formal"), std::nullopt, false},
      {QStringLiteral("informal"), std::nullopt, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(needsSalutationChoice(c.policy, c.patient), c.ask)
        << c.policy.value_or(QStringLiteral("<none>")).toStdString() << " / "
        << c.patient.value_or(QStringLiteral("<none>")).toStdString();
}

// Builds a signed-in user with the given role. Hash and salt are set together, because the PIN
// rule needs both.
access::ActiveAccess accessAs(const char* role, bool practiceHasPin) {
  access::ActiveAccess a;
  a.type = access::ActiveAccessType::authenticatedUser;
  UserProfile profile;
  profile.role = QString::fromLatin1(role);
  a.profile = profile;
  if (practiceHasPin) {
    a.questionnairePinHash = QStringLiteral("hash");
    a.questionnairePinSalt = QStringLiteral("salt");
  }
  return a;
}

// All three conditions must hold: the role is admin, the practice has no PIN and the question was
// not asked before. Each further row breaks one of them.
TEST(FlowRules, PinIsOfferedOnceToAnAdministratorOfAPracticeWithoutOne) {
  const struct {
    const char* role;
    bool hasPin;
    bool asked;
    bool offer;
  } cases[] = {
      {"admin", false, false, true},   {"admin", false, true, false},       {"admin", true, false, false},
      {"therapist", false, false, false}, {"receptionist", false, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shouldOfferQuestionnairePin(accessAs(c.role, c.hasPin), c.asked), c.offer)
        << c.role << " pin=" << c.hasPin << " asked=" << c.asked;
  // Half a PIN (hash without salt) is no PIN.
  access::ActiveAccess half = accessAs("admin", false);
  half.questionnairePinHash = QStringLiteral("hash");
  EXPECT_TRUE(shouldOfferQuestionnairePin(half, false));
}

TEST(FlowRules, EachDeviceOffersThePinOnceAndRemembersItAcrossStarts) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("prefs.ini"));
  {
    shell::PreferenceStore prefs(file);
    // A receptionist's run does not use up the administrator's offer.
    EXPECT_FALSE(takeQuestionnairePinOffer(prefs, accessAs("receptionist", false)));
    // A refused offer leaves the key unwritten. Were it written here, the administrator's offer
    // below would be lost.
    EXPECT_FALSE(prefs.contains(QString::fromLatin1(kQuestionnairePinAskedKey)));
    // Taking the offer also records it, so the same call gives true once and false from then on.
    EXPECT_TRUE(takeQuestionnairePinOffer(prefs, accessAs("admin", false)));
    EXPECT_FALSE(takeQuestionnairePinOffer(prefs, accessAs("admin", false)));
    prefs.flush();
  }
  shell::PreferenceStore reopened(file);
  EXPECT_FALSE(takeQuestionnairePinOffer(reopened, accessAs("admin", false)));
}

TEST(FlowRules, TheDeviceIsHandedToAPatientOnlyWhenItLocksBehindAPinAfterwards) {
  // The practice's questionnaire PIN alone suffices.
  EXPECT_TRUE(deviceLocksAfterQuestionnaire(accessAs("receptionist", true)));
  // Without it the normal lock needs a signed-in person with an unlock PIN.
  access::ActiveAccess withoutPin = accessAs("admin", false);
  // Makes sure the case is the intended one: this person still lacks an unlock PIN, which is why
  // the device would not lock.
  ASSERT_TRUE(withoutPin.needsPinSetup());
  EXPECT_FALSE(deviceLocksAfterQuestionnaire(withoutPin));
  access::ActiveAccess demo = withoutPin;
  demo.isDemoPractice = true;  // the demo practice's lock needs no own PIN
  EXPECT_TRUE(deviceLocksAfterQuestionnaire(demo));
  // With no one signed in and no questionnaire PIN, there is nothing to lock behind.
  access::ActiveAccess nobody;
  EXPECT_FALSE(deviceLocksAfterQuestionnaire(nobody));
}

// The arguments are activation, heartbeat and scan, in that order. The first two share a type, so
// a swap would compile.
FormQrSession session(const DateTime& activated, const DateTime& heartbeat, std::optional<DateTime> scanned) {
  FormQrSession s;
  s.activatedAt = activated;
  s.heartbeatAt = heartbeat;
  s.scannedAt = scanned;
  return s;
}

// The limit itself is included: 90,000,000 microseconds are still live and one more is not. A
// heartbeat 5 seconds ahead of now, as from a clock running fast, counts as live.
TEST(FlowRules, SessionIsLiveForNinetySecondsAfterItsHeartbeat) {
  const DateTime now = DateTime::utc(2026, 3, 1, 10, 0, 0);
  const struct {
    qint64 heartbeatAgoUs;
    bool live;
  } cases[] = {{0, true}, {89'999'999, true}, {90'000'000, true}, {90'000'001, false}, {-5'000'000, true}};
  for (const auto& c : cases) {
    const DateTime beat = now.addMicroseconds(-c.heartbeatAgoUs);
    EXPECT_EQ(isLive(session(beat, beat, std::nullopt), now), c.live) << c.heartbeatAgoUs;
  }
}

// A scan at the very moment of activation counts, one second earlier does not.
TEST(FlowRules, OnlyAScanOfTheCurrentSessionCounts) {
  const DateTime activated = DateTime::utc(2026, 3, 1, 10, 0, 0);
  EXPECT_FALSE(isScanned(std::nullopt));
  EXPECT_FALSE(isScanned(session(activated, activated, std::nullopt)));
  EXPECT_FALSE(isScanned(session(activated, activated, activated.addSeconds(-1))));
  EXPECT_TRUE(isScanned(session(activated, activated, activated)));
  EXPECT_TRUE(isScanned(session(activated, activated, activated.addSeconds(30))));
}

}  // namespace
}  // namespace tolvane::questionnaires
