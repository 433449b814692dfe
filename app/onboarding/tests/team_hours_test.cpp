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

QByteArray picture(const char* format) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  image.save(&buffer, format);
  return bytes;
}

class TeamHoursTest : public ::testing::Test {
 protected:
  void SetUp() override { cubit = bench.make({.includeSetup = true}); }
  void TearDown() override { ui::setImageFilePickerForTesting({}); }
  void pickImage(QByteArray bytes, QString extension) {
    ui::setImageFilePickerForTesting([=](QWidget*) { return std::optional<ui::PickedImageFile>({bytes, extension}); });
  }
  testing::ViewModelBench bench;
  std::unique_ptr<OnboardingViewModel> cubit;
};

TEST(TeamHoursRules, ProposesFreeTimesAfterTheLastWindowThenBeforeTheFirst) {
  QList<TimeWindow> day{windowAt(8, 0, 12, 0)};
  const QList<TimeWindow> expected{windowAt(12, 30, 14, 30), windowAt(15, 0, 17, 0), windowAt(17, 30, 19, 30), windowAt(20, 0, 21, 0),
                                   windowAt(6, 0, 7, 30)};
  for (const TimeWindow& next : expected) {
    const std::optional<TimeWindow> proposal = proposeFreeWindow(day);
    ASSERT_TRUE(proposal) << next.toString().toStdString();
    EXPECT_EQ(*proposal, next);
    day << *proposal;
  }
  EXPECT_EQ(proposeFreeWindow({}), windowAt(8, 0, 16, 0));
  EXPECT_EQ(proposeFreeWindow({windowAt(9, 0, 20, 0)}), windowAt(6, 30, 8, 30));
  EXPECT_EQ(proposeFreeWindow({windowAt(6, 30, 20, 30)}), std::nullopt);
}

TEST(TeamHoursRules, TotalsLabelsAndMemberLines) {
  EXPECT_EQ(formatHoursTotal(37 * 60 + 30), "37,5 Std");
  EXPECT_EQ(formatHoursTotal(4 * 60 + 15), "4 Std 15 Min");
  EXPECT_EQ(formatHoursTotal(0), "0 Std");
  EXPECT_EQ(formatHoursTotal(480), "8 Std");
  EXPECT_EQ(rotationWeekLabel(0), "Woche A");
  EXPECT_EQ(rotationWeekLabel(2), "Woche C");
  EXPECT_EQ(roleLabel(TherapistRole::sportTherapist, true), "Sporttherapeutin");
  EXPECT_EQ(memberDetailLine(GenderType::female, {TherapistRole::physiotherapist, TherapistRole::heilpraktiker}),
            "Weiblich · Physiotherapeut, Heilpraktiker");
  EXPECT_EQ(memberDetailLine(GenderType::diverse, {}), "");
}

TEST(TeamHoursRules, MemberPhotosKeepKnownTypesAndConvertTheRest) {
  const QByteArray png = picture("PNG");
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

TEST_F(TeamHoursTest, TheMemberFormTakesItsPhotoProfessionsAndGender) {
  pickImage(picture("JPEG"), "JPEG");
  { auto task = cubit->pickFormImageFile(); }
  EXPECT_EQ(cubit->state().formImageExtension, "jpeg");
  ASSERT_TRUE(cubit->state().formImageBytes);
  cubit->clearFormImage();
  EXPECT_FALSE(cubit->state().formImageBytes);
  EXPECT_EQ(cubit->state().formImageExtension, "jpeg") << "a removed photo keeps its extension";
  pickImage("kaputt", "png");
  { auto task = cubit->pickFormImageFile(); }
  EXPECT_FALSE(cubit->state().formImageBytes);

  cubit->toggleFormRole(TherapistRole::physiotherapist);
  EXPECT_TRUE(cubit->state().formRoles.isEmpty()) << "no profession is allowed";
  cubit->toggleFormRole(TherapistRole::heilpraktiker);
  cubit->toggleFormRole(TherapistRole::physiotherapist);
  EXPECT_EQ(cubit->state().formRoles, (QList<TherapistRole>{TherapistRole::heilpraktiker, TherapistRole::physiotherapist}));
  cubit->setFormGender(GenderType::female);
  cubit->setTeamChoice(TeamChoice::team);
  cubit->setTeamCount(9);
  EXPECT_EQ(cubit->state().teamCount, 5);
  cubit->field(F::memberLastName).setText("Koch");
  cubit->submitTherapistForm();
  ASSERT_EQ(cubit->state().therapists.size(), 1);
  const OnboardingTherapistDraft& lena = cubit->state().therapists[0];
  EXPECT_EQ(lena.firstName, "");
  EXPECT_EQ(lena.imageBytes, std::nullopt);
  EXPECT_EQ(lena.imageExtension, "jpeg");
  EXPECT_EQ(cubit->state().formRoles, QList<TherapistRole>{TherapistRole::physiotherapist});
}

TEST_F(TeamHoursTest, TimesAreAddedChangedAndRefusedPerDay) {
  cubit->toggleDay(0, 1);
  EXPECT_EQ(cubit->dayWindows(0, 1), QList<TimeWindow>{windowAt(8, 0, 16, 0)});
  cubit->updateTimeWindow(0, 1, 0, windowAt(8, 0, 12, 0));
  EXPECT_TRUE(cubit->addTimeWindow(0, 1));
  EXPECT_EQ(cubit->dayWindows(0, 1), (QList<TimeWindow>{windowAt(8, 0, 12, 0), windowAt(12, 30, 14, 30)}));
  EXPECT_FALSE(cubit->updateTimeWindow(0, 1, 0, windowAt(12, 0, 12, 0))) << "the end must lie after the start";
  EXPECT_FALSE(cubit->updateTimeWindow(0, 1, 0, windowAt(8, 0, 12, 31))) << "reaches into the next window";
  EXPECT_TRUE(cubit->updateTimeWindow(0, 1, 0, windowAt(8, 0, 12, 30))) << "touching is allowed";
  EXPECT_FALSE(cubit->updateTimeWindow(0, 1, 5, windowAt(8, 0, 9, 0)));
  cubit->updateTimeWindow(0, 2, 0, windowAt(6, 30, 20, 30));
  cubit->toggleDay(0, 2);
  cubit->updateTimeWindow(0, 2, 0, windowAt(6, 30, 20, 30));
  EXPECT_FALSE(cubit->addTimeWindow(0, 2));
  cubit->toggleDay(0, 1);
  EXPECT_TRUE(cubit->dayWindows(0, 1).isEmpty()) << "switching off removes all windows";
  cubit->removeTimeWindow(0, 2, 0);
  EXPECT_FALSE(cubit->formHasAnyTimes());
}

TEST_F(TeamHoursTest, TheRhythmCopiesWeekAAndKeepsHiddenWeeks) {
  for (int day = 0; day < 5; ++day) {
    cubit->toggleDay(0, day);
    cubit->updateTimeWindow(0, day, 0, windowAt(8, 0, 12, 0));
    cubit->addTimeWindow(0, day);
    cubit->updateTimeWindow(0, day, 1, windowAt(13, 0, 16, 30));
  }
  EXPECT_EQ(formatHoursTotal(cubit->weekTotalMinutes(0)), "37,5 Std");
  cubit->setRotationWeeks(3);
  EXPECT_EQ(cubit->dayWindows(1, 0), cubit->dayWindows(0, 0));
  EXPECT_EQ(cubit->dayWindows(2, 4), cubit->dayWindows(0, 4));
  cubit->selectHoursWeek(2);
  cubit->removeTimeWindow(2, 0, 0);
  cubit->setRotationWeeks(1);
  EXPECT_EQ(cubit->state().formTextTargetWeek, 0);
  cubit->setRotationWeeks(3);
  EXPECT_EQ(cubit->dayWindows(2, 0), QList<TimeWindow>{windowAt(13, 0, 16, 30)}) << "the hidden week kept its times";
}

TEST_F(TeamHoursTest, TheFreeTextReplacesTheShownWeekWhole) {
  cubit->toggleDay(0, 5);
  cubit->toggleDay(0, 0);
  EXPECT_TRUE(cubit->showsWeekendRows());
  cubit->setRotationWeeks(2);
  cubit->field(F::hoursText).setText("Mo–Fr 9–12");
  cubit->applyHoursText();
  for (int day = 0; day < 5; ++day) EXPECT_EQ(cubit->dayWindows(0, day), QList<TimeWindow>{windowAt(9, 0, 12, 0)}) << day;
  EXPECT_TRUE(cubit->dayWindows(0, 5).isEmpty()) << "Saturday is replaced too";
  EXPECT_EQ(cubit->dayWindows(1, 5), QList<TimeWindow>{windowAt(8, 0, 16, 0)}) << "week B keeps its times";
  cubit->field(F::hoursText).setText("irgendwann");
  const HoursByWeek before = cubit->state().formHoursByWeek;
  cubit->applyHoursText();
  EXPECT_EQ(cubit->state().formHoursByWeek, before);
  // Hours no day has change nothing either (the week is not read as whole days).
  cubit->field(F::hoursText).setText("Mo–Fr 25–30 Uhr");
  cubit->applyHoursText();
  EXPECT_EQ(cubit->state().formHoursByWeek, before);
}

}  // namespace
}  // namespace tolvane::onboarding
