// The wizard's record: the step sequence per start, which steps are
// visible, progress, content keys, copy-with and value equality.
#include "onboarding/OnboardingState.h"

#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

using S = OnboardingStep;

// The expected setup part, written out by hand so that a changed order shows up. The parameters
// say whether a step is present, the reverse of the hide flags: hideBankConnection = true
// corresponds to bank = false.
QList<S> setupSteps(bool bank, bool domain) {
  QList<S> steps{S::startMode, S::practice,   S::salutation,   S::billing, S::noShowFee, S::letterhead,
                 S::duration,  S::slotLength, S::calendarOptions, S::homeVisits, S::onlineBooking, S::team,
                 S::therapists, S::workingHours, S::import_, S::calendarImport, S::pin};
  if (bank) steps << S::bankConnect;
  if (domain) steps << S::domainConnect;
  steps << S::done;
  return steps;
}

struct SequenceCase {
  const char* name;
  SequenceFlags flags;
  QList<S> expected;
};

TEST(OnboardingSequence, IsBuiltFromThePagesFlagsAndThePublicConfiguration) {
  // The closing done step belongs to the setup part, so the sequences without setup end at
  // privacy.
  const QList<SequenceCase> cases = {
      {"privacy only", {.includePrivacy = true}, {S::privacy}},
      {"welcome and privacy", {.showWelcome = true, .includePrivacy = true}, {S::welcome, S::privacy}},
      {"full", {.showWelcome = true, .includePrivacy = true, .includeSetup = true},
       QList<S>{S::welcome, S::privacy} + setupSteps(true, true)},
      {"both public flags", {.includeSetup = true, .hideBankConnection = true, .hideEmailDomain = true},
       setupSteps(false, false)},
      {"no bank", {.includeSetup = true, .hideBankConnection = true}, setupSteps(false, true)},
  };
  for (const SequenceCase& c : cases) EXPECT_EQ(buildStepSequence(c.flags), c.expected) << c.name;
}

OnboardingState fullState() {
  OnboardingState s;
  s.steps = buildStepSequence({.showWelcome = true, .includePrivacy = true, .includeSetup = true});
  return s;
}

// Choosing the demo hides steps but does not rebuild the list: s.steps keeps the full sequence and
// visibleSteps filters it.
TEST(OnboardingSequence, DemoLeavesOnlyTheStartStepsAndDone) {
  OnboardingState s = fullState().copyWith({.startMode = StartMode::demo});
  EXPECT_EQ(visibleSteps(s, false), (QList<S>{S::welcome, S::privacy, S::startMode, S::done}));
  // With the second argument true, the start step is hidden as well.
  EXPECT_EQ(visibleSteps(s, true), (QList<S>{S::welcome, S::privacy, S::done}));
  // The start step is the third of four visible steps.
  s = s.copyWith({.currentIndex = 2});
  // Progress is the position among the visible steps divided by their number less one: position 2
  // of four steps gives 2/3.
  EXPECT_DOUBLE_EQ(stepProgress(s, false), 2.0 / 3.0);
}

TEST(OnboardingSequence, WorkingHoursNeedAMemberAndTheCalendarImportAnImportedPatient) {
  OnboardingState s = fullState();
  EXPECT_FALSE(isStepVisible(s, S::workingHours, false));
  EXPECT_FALSE(isStepVisible(s, S::calendarImport, false));
  s = s.copyWith({.therapists = QList<OnboardingTherapistDraft>{{.firstName = "Zuri"}}});
  EXPECT_TRUE(isStepVisible(s, S::workingHours, false));
  // A result alone is not enough. An import that brought in no patients keeps the calendar import
  // hidden, and the first imported patient shows it.
  s = s.copyWith({.importResult = PatientImportResult{.imported = 0}});
  EXPECT_FALSE(isStepVisible(s, S::calendarImport, false));
  s = s.copyWith({.importResult = PatientImportResult{.imported = 1}});
  EXPECT_TRUE(isStepVisible(s, S::calendarImport, false));
}

TEST(OnboardingSequence, ProgressLabelAndContentKey) {
  OnboardingState s;
  s.steps = {S::privacy};
  // With a single step the divisor would be zero, so progress is set to full.
  EXPECT_DOUBLE_EQ(stepProgress(s, false), 1.0);  // one step only
  s = fullState();
  EXPECT_DOUBLE_EQ(stepProgress(s, false), 0.0);
  EXPECT_EQ(progressLabel(s), "Fortschritt");
  // currentIndex counts in the full list, hidden steps included, so it is looked up there and not
  // among the visible steps.
  const int therapists = int(s.steps.indexOf(S::therapists));
  s = s.copyWith({.currentIndex = therapists, .therapistIndex = 2, .hoursTherapistId = 4});
  // The key is made of the step name and two counters. The therapist index is the first of them,
  // and the id in hoursTherapistId does not show up on this step.
  EXPECT_EQ(contentKey(s), "onboarding-step-OnboardingStep.therapists-2-0");
  s = s.copyWith({.currentIndex = int(s.steps.indexOf(S::import_))});
  // therapistIndex is still 2 in the record, as copyWith kept it, but it enters the key only on
  // the step it belongs to.
  EXPECT_EQ(contentKey(s), "onboarding-step-OnboardingStep.import-0-0");
  s = s.copyWith({.currentIndex = int(s.steps.indexOf(S::done))});
  EXPECT_EQ(progressLabel(s), "Fertig");
  EXPECT_DOUBLE_EQ(stepProgress(s, false), 1.0);
}

TEST(OnboardingStateRecord, CopyWithTellsNotGivenFromClear) {
  const OnboardingState s = OnboardingState{}.copyWith({.officeId = 7, .startMode = StartMode::own, .slotMinutes = 15});
  EXPECT_EQ(s.copyWith({}).officeId, 7);
  // Clearing needs the explicit setNull marker. A plain std::nullopt in the patch means "not
  // given", which is why slotMinutes keeps its 15 below.
  EXPECT_EQ(s.copyWith({.officeId = access::setNull<qint64>}).officeId, std::nullopt);
  EXPECT_EQ(s.copyWith({.slotMinutes = std::nullopt}).slotMinutes, 15);
  EXPECT_EQ(s.startMode, StartMode::own);
}

TEST(OnboardingStateRecord, EqualityAndHashAreDeep) {
  OnboardingState a = fullState();
  OnboardingState b = fullState();
  HoursByWeek hours;
  hours[0][0] = {TimeWindow{{8, 0}, {12, 0}}};
  // Both records get their own byte array with the same content, so the comparison has to look at
  // the bytes and not at the buffer.
  a = a.copyWith({.formImageBytes = QByteArray("abc"), .formHoursByWeek = hours});
  b = b.copyWith({.formImageBytes = QByteArray("abc"), .formHoursByWeek = hours});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // A second window in the innermost list is the only difference, so equality has to reach down to
  // the single windows.
  hours[0][0] << TimeWindow{{13, 0}, {17, 0}};
  const OnboardingState c = b.copyWith({.formHoursByWeek = hours});
  EXPECT_NE(a, c);
  EXPECT_NE(a, b.copyWith({.formImageBytes = QByteArray("abd")}));
}

TEST(OnboardingStateRecord, TextFormListsTheFieldsInOrder) {
  OnboardingState s;
  s.steps = {S::privacy};
  const QString text = s.toString();
  // Unset values are written as null and enum values with their type name. The order of the fields
  // is part of the expected text.
  EXPECT_TRUE(text.startsWith("OnboardingState(steps: [OnboardingStep.privacy], currentIndex: 0, saving: false, "
                              "officeId: null, startMode: null, salutation: SalutationPolicy.informal"))
      << text.toStdString();
  // Only the start and the end are pinned, so a field appended after domainDnsRecords needs this
  // line changed.
  EXPECT_TRUE(text.endsWith(", domainError: null, domainDnsRecords: null)")) << text.toStdString();
}

TEST(OnboardingStateRecord, TypedTextsAreNamedNeverWrittenOut) {
  OnboardingState s;
  // One filled and one empty text: the form shows the key and whether something was typed, but not
  // the content.
  s.texts = {{11, QStringLiteral("482913")}, {12, QString()}};
  s.firstNameSuggestion = QStringLiteral("Marlene");
  const QString text = s.toString();
  EXPECT_TRUE(text.contains("texts: {11: <set>, 12: empty}")) << text.toStdString();
  EXPECT_TRUE(text.contains("firstNameSuggestion: <set>"));
  EXPECT_FALSE(text.contains("482913"));
  EXPECT_FALSE(text.contains("Marlene"));
  OnboardingState other = s;
  // Both records have the same text form here, yet they must differ: equality compares the typed
  // content that toString leaves out.
  other.texts[11] = QStringLiteral("482914");
  EXPECT_NE(s, other);
}

}  // namespace
}  // namespace tolvane::onboarding
