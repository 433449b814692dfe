// The team steps' member form (photo, professions) and the working-hours
// step's week form: proposals, refused and accepted times, the rhythm, the
// free text, totals and labels.
#include "OnboardingTestSupport.h"
#include "onboarding/TeamHoursRules.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/feedback/TextController.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

using F = OnboardingViewModel::Field;

TimeWindow windowAt(int h1, int m1, int h2, int m2) { return TimeWindow{{h1, m1}, {h2, m2}}; }

// Encodes a small one-colour image in the named format. The buffer is not opened here because
// QImage::save opens a closed device for writing by itself.
QByteArray picture(const char* format) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  image.save(&buffer, format);
  return bytes;
}

// The file picker override is global to the process, so TearDown puts an empty function back after
// each test; otherwise a later test would still be handed the picture chosen here.
class TeamHoursTest : public ::testing::Test {
 protected:
  void SetUp() override { viewModel = bench.make({.includeSetup = true}); }
  void TearDown() override { ui::setImageFilePickerForTesting({}); }
  void pickImage(QByteArray bytes, QString extension) {
    // The lambda copies both values because the picker is called after pickImage has returned and
    // its parameters are gone.
    ui::setImageFilePickerForTesting([=](QWidget*) { return std::optional<ui::PickedImageFile>({bytes, extension}); });
  }
  testing::ViewModelBench bench;
  std::unique_ptr<OnboardingViewModel> viewModel;
};

// Follows the proposals as a day fills up. Each starts 30 minutes after the last end and lasts two
// hours: 12:00 gives 12:30 to 14:30, and so on. After 19:30 only 20:00 to 21:00 is left, so that
// window is cut to one hour. The next one goes before the first window, ending 30 minutes ahead of
// 08:00 and starting no earlier than 06:00.
TEST(TeamHoursRules, ProposesFreeTimesAfterTheLastWindowThenBeforeTheFirst) {
  QList<TimeWindow> day{windowAt(8, 0, 12, 0)};
  const QList<TimeWindow> expected{windowAt(12, 30, 14, 30), windowAt(15, 0, 17, 0), windowAt(17, 30, 19, 30), windowAt(20, 0, 21, 0),
                                   windowAt(6, 0, 7, 30)};
  for (const TimeWindow& next : expected) {
    const std::optional<TimeWindow> proposal = proposeFreeWindow(day);
    ASSERT_TRUE(proposal) << next.toString().toStdString();
    EXPECT_EQ(*proposal, next);
    // The accepted proposal has to join the day, since the next expected window is worked out from
    // it.
    day << *proposal;
  }
  EXPECT_EQ(proposeFreeWindow({}), windowAt(8, 0, 16, 0));
  // After 20:00 the pause would leave only 20:30 to 21:00, which is not offered, so the two hours
  // that end 30 minutes before 09:00 are taken instead.
  EXPECT_EQ(proposeFreeWindow({windowAt(9, 0, 20, 0)}), windowAt(6, 30, 8, 30));
  // With the pause added, neither side has any time left: the morning would have to end at 06:00
  // and the evening to start at 21:00.
  EXPECT_EQ(proposeFreeWindow({windowAt(6, 30, 20, 30)}), std::nullopt);
}

TEST(TeamHoursRules, TotalsLabelsAndMemberLines) {
  // 2250 minutes are 37 hours and a half, written with a decimal comma. A remainder of 15 minutes
  // is spelled out as minutes instead, and whole hours carry no fraction.
  EXPECT_EQ(formatHoursTotal(37 * 60 + 30), "37,5 Std");
  EXPECT_EQ(formatHoursTotal(4 * 60 + 15), "4 Std 15 Min");
  EXPECT_EQ(formatHoursTotal(0), "0 Std");
  EXPECT_EQ(formatHoursTotal(480), "8 Std");
  EXPECT_EQ(rotationWeekLabel(0), "Woche A");
  EXPECT_EQ(rotationWeekLabel(2), "Woche C");
  EXPECT_EQ(roleLabel(TherapistRole::sportTherapist, true), "Sporttherapeutin");
  // The detail line keeps the plain profession names even for a female member, unlike roleLabel
  // with its flag set. Without professions the whole line is empty, so the gender is not shown
  // alone.
  EXPECT_EQ(memberDetailLine(GenderType::female, {TherapistRole::physiotherapist, TherapistRole::heilpraktiker}),
            "Weiblich · Physiotherapeut, Heilpraktiker");
  EXPECT_EQ(memberDetailLine(GenderType::diverse, {}), "");
}

TEST(TeamHoursRules, MemberPhotosKeepKnownTypesAndConvertTheRest) {
  const QByteArray png = picture("PNG");
  // A known type keeps its own extension, in lower case, and the line after shows that its bytes
  // pass through unchanged.
  EXPECT_EQ(memberPhotoFromFile(picture("JPEG"), "JPEG")->extension, "jpeg");
  EXPECT_EQ(memberPhotoFromFile(png, "png")->bytes, png);
  // A name the storage path must not take, and bytes that are not what the name says.
  for (const QString& extension : {QStringLiteral("png/../x"), QStringLiteral("bmp"), QStringLiteral(""),
                                   QStringLiteral("webp")}) {
    const std::optional<MemberPhoto> converted = memberPhotoFromFile(png, extension);
    ASSERT_TRUE(converted) << extension.toStdString();
    EXPECT_EQ(converted->extension, "jpg");
    EXPECT_FALSE(QImage::fromData(converted->bytes, "JPEG").isNull());
  }
  EXPECT_EQ(memberPhotoFromFile("kein Bild", "png"), std::nullopt);
  EXPECT_EQ(memberPhotoFromFile(QByteArray(kMaxMemberPhotoBytes + 1, 'x'), "png"), std::nullopt);
}

// Walks one form through photo, professions and submit. The picker answers at once, so the state
// can be read as soon as each task block has ended.
TEST_F(TeamHoursTest, TheMemberFormTakesItsPhotoProfessionsAndGender) {
  pickImage(picture("JPEG"), "JPEG");
  { auto task = viewModel->pickFormImageFile(); }
  EXPECT_EQ(viewModel->state().formImageExtension, "jpeg");
  ASSERT_TRUE(viewModel->state().formImageBytes);
  viewModel->clearFormImage();
  EXPECT_FALSE(viewModel->state().formImageBytes);
  EXPECT_EQ(viewModel->state().formImageExtension, "jpeg") << "a removed photo keeps its extension";
  pickImage("kaputt", "png");
  { auto task = viewModel->pickFormImageFile(); }
  EXPECT_FALSE(viewModel->state().formImageBytes);

  // The form starts with physiotherapist as its only profession, so one toggle empties the list.
  // The two toggles after it show that the list keeps the order of choosing.
  viewModel->toggleFormRole(TherapistRole::physiotherapist);
  EXPECT_TRUE(viewModel->state().formRoles.isEmpty()) << "no profession is allowed";
  viewModel->toggleFormRole(TherapistRole::heilpraktiker);
  viewModel->toggleFormRole(TherapistRole::physiotherapist);
  EXPECT_EQ(viewModel->state().formRoles, (QList<TherapistRole>{TherapistRole::heilpraktiker, TherapistRole::physiotherapist}));
  viewModel->setFormGender(GenderType::female);
  viewModel->setTeamChoice(TeamChoice::team);
  // Nine is cut to the highest team count of five.
  viewModel->setTeamCount(9);
  EXPECT_EQ(viewModel->state().teamCount, 5);
  viewModel->field(F::memberLastName).setText("Koch");
  viewModel->submitTherapistForm();
  ASSERT_EQ(viewModel->state().therapists.size(), 1);
  const OnboardingTherapistDraft& lena = viewModel->state().therapists[0];
  EXPECT_EQ(lena.firstName, "");
  // The photo was removed before submitting, so the draft carries no bytes although the extension
  // left over in the form comes along. A reader has to go by the bytes to know whether there is a
  // photo.
  EXPECT_EQ(lena.imageBytes, std::nullopt);
  EXPECT_EQ(lena.imageExtension, "jpeg");
  EXPECT_EQ(viewModel->state().formRoles, QList<TherapistRole>{TherapistRole::physiotherapist});
}

// Day 1 is used for the limits between windows, day 2 for a day without room.
TEST_F(TeamHoursTest, TimesAreAddedChangedAndRefusedPerDay) {
  viewModel->toggleDay(0, 1);
  EXPECT_EQ(viewModel->dayWindows(0, 1), QList<TimeWindow>{windowAt(8, 0, 16, 0)});
  // The default window is shortened to 12:00 first, which makes the added one start at 12:30. An
  // end of 12:31 then overlaps it by a minute, while 12:30 only touches.
  viewModel->updateTimeWindow(0, 1, 0, windowAt(8, 0, 12, 0));
  EXPECT_TRUE(viewModel->addTimeWindow(0, 1));
  EXPECT_EQ(viewModel->dayWindows(0, 1), (QList<TimeWindow>{windowAt(8, 0, 12, 0), windowAt(12, 30, 14, 30)}));
  EXPECT_FALSE(viewModel->updateTimeWindow(0, 1, 0, windowAt(12, 0, 12, 0))) << "the end must lie after the start";
  EXPECT_FALSE(viewModel->updateTimeWindow(0, 1, 0, windowAt(8, 0, 12, 31))) << "reaches into the next window";
  EXPECT_TRUE(viewModel->updateTimeWindow(0, 1, 0, windowAt(8, 0, 12, 30))) << "touching is allowed";
  EXPECT_FALSE(viewModel->updateTimeWindow(0, 1, 5, windowAt(8, 0, 9, 0)));
  // Day 2 is still off, so there is no window 0 to change. If this call created one, the toggle
  // below would switch the day off instead of on.
  viewModel->updateTimeWindow(0, 2, 0, windowAt(6, 30, 20, 30));
  viewModel->toggleDay(0, 2);
  viewModel->updateTimeWindow(0, 2, 0, windowAt(6, 30, 20, 30));
  EXPECT_FALSE(viewModel->addTimeWindow(0, 2));
  viewModel->toggleDay(0, 1);
  EXPECT_TRUE(viewModel->dayWindows(0, 1).isEmpty()) << "switching off removes all windows";
  viewModel->removeTimeWindow(0, 2, 0);
  EXPECT_FALSE(viewModel->formHasAnyTimes());
}

TEST_F(TeamHoursTest, TheRhythmCopiesWeekAAndKeepsHiddenWeeks) {
  // Each day ends up with 4 hours plus 3.5 hours, so five days make 37.5. The first window is
  // shortened before the second is added, which needs the free afternoon.
  for (int day = 0; day < 5; ++day) {
    viewModel->toggleDay(0, day);
    viewModel->updateTimeWindow(0, day, 0, windowAt(8, 0, 12, 0));
    viewModel->addTimeWindow(0, day);
    viewModel->updateTimeWindow(0, day, 1, windowAt(13, 0, 16, 30));
  }
  EXPECT_EQ(formatHoursTotal(viewModel->weekTotalMinutes(0)), "37,5 Std");
  viewModel->setRotationWeeks(3);
  EXPECT_EQ(viewModel->dayWindows(1, 0), viewModel->dayWindows(0, 0));
  EXPECT_EQ(viewModel->dayWindows(2, 4), viewModel->dayWindows(0, 4));
  // Week C is edited before the rhythm shrinks, so that its return can be told from a fresh copy
  // of week A. Shrinking to one week also moves the selection back to week 0.
  viewModel->selectHoursWeek(2);
  viewModel->removeTimeWindow(2, 0, 0);
  viewModel->setRotationWeeks(1);
  EXPECT_EQ(viewModel->state().formTextTargetWeek, 0);
  viewModel->setRotationWeeks(3);
  EXPECT_EQ(viewModel->dayWindows(2, 0), QList<TimeWindow>{windowAt(13, 0, 16, 30)}) << "the hidden week kept its times";
}

TEST_F(TeamHoursTest, TheFreeTextReplacesTheShownWeekWhole) {
  viewModel->toggleDay(0, 5);
  viewModel->toggleDay(0, 0);
  EXPECT_TRUE(viewModel->showsWeekendRows());
  // Set after Saturday was switched on, so week B starts as a copy that includes Saturday, which
  // the free text for week A must leave alone.
  viewModel->setRotationWeeks(2);
  viewModel->field(F::hoursText).setText("Mo–Fr 9–12");
  viewModel->applyHoursText();
  for (int day = 0; day < 5; ++day) EXPECT_EQ(viewModel->dayWindows(0, day), QList<TimeWindow>{windowAt(9, 0, 12, 0)}) << day;
  EXPECT_TRUE(viewModel->dayWindows(0, 5).isEmpty()) << "Saturday is replaced too";
  EXPECT_EQ(viewModel->dayWindows(1, 5), QList<TimeWindow>{windowAt(8, 0, 16, 0)}) << "week B keeps its times";
  viewModel->field(F::hoursText).setText("irgendwann");
  // The whole map is copied so that an unreadable text can be shown to leave every week untouched,
  // not just the days it might name.
  const HoursByWeek before = viewModel->state().formHoursByWeek;
  viewModel->applyHoursText();
  EXPECT_EQ(viewModel->state().formHoursByWeek, before);
  // Hours no day has change nothing either (the week is not read as whole days).
  viewModel->field(F::hoursText).setText("Mo–Fr 25–30 Uhr");
  viewModel->applyHoursText();
  EXPECT_EQ(viewModel->state().formHoursByWeek, before);
}

}  // namespace
}  // namespace tolvane::onboarding
