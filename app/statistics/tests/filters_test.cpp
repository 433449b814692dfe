// The filter bar's cut-offs and bounds and the demographic measures over a
// small practice, with "now" fixed.

#include "statistics/StatisticsCharts.h"
#include "statistics/StatisticsFilters.h"

#include "model/DomainRules.h"
#include "model/Patient.h"

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// Checks the statistics filters and chart measures against a fixed clock, so that the expected
// figures can be worked out by hand. The first tests run tables of cases through the helpers for
// cut-offs, age bounds, full years and gender words. A fixture then builds five patients and six
// appointments with the two factory functions below, and its tests pass that one list to the
// measures under different filters. The last tests cover percent rounding and the spacing of the
// age chart's axes.
struct PatientSpec {
  qint64 id;
  const char* gender;
  std::optional<DateTime> birth;
  const char* email = nullptr;
  const char* firstName = "A";
  const char* lastName = "B";
};

// Gender and email are assigned only for a non-null pointer, so a patient without them keeps the
// defaults of Patient instead of an empty text.
Shared<Patient> patient(const PatientSpec& s) {
  auto p = std::make_shared<Patient>();
  p->id = s.id;
  if (s.gender) p->gender = QString::fromUtf8(s.gender);
  p->birthDate = s.birth;
  if (s.email) p->email = QString::fromUtf8(s.email);
  p->firstName = QString::fromUtf8(s.firstName);
  p->lastName = QString::fromUtf8(s.lastName);
  return p;
}

Shared<AppointmentWithDetails> appointment(qint64 id, Shared<Patient> p, const DateTime& start,
                                           std::optional<qint64> complaintId = std::nullopt) {
  auto a = std::make_shared<AppointmentWithDetails>();
  a->appointment.edit().id = id;
  a->appointment.edit().start = start;
  // The id has to be read before the next line moves p away, because a moved-from shared pointer
  // is empty.
  a->appointment.edit().patientId = p->id.value_or(0);
  a->patient = std::move(p);
  if (complaintId) {
    Complaint c;
    c.id = complaintId;
    a->complaint = c;
  }
  return a;
}

// The 31st has no counterpart in shorter months, and 15:30 shows whether a cut-off keeps the time
// of day.
const DateTime kNow = DateTime::local(2026, 5, 31, 15, 30);

// The 30-day range subtracts days and keeps the clock time: 31 May 15:30 gives 1 May 15:30. The
// month ranges go back by calendar months to midnight and stop at the last day of a shorter month,
// so three months before 31 May is 28 February in 2026 and 29 February in the leap year 2024.
TEST(StatisticsTimeRangeCutOff, UsesCalendarMonthsAndKeepsTheTimeForThirtyDays) {
  struct Case {
    StatisticsTimeRange range;
    DateTime now;
    std::optional<DateTime> cutOff;
  } cases[] = {
      {StatisticsTimeRange::all, kNow, std::nullopt},
      {StatisticsTimeRange::last30Days, kNow, DateTime::local(2026, 5, 1, 15, 30)},
      {StatisticsTimeRange::last3Months, kNow, DateTime::local(2026, 2, 28)},
      {StatisticsTimeRange::last3Months, DateTime::local(2024, 5, 31, 9), DateTime::local(2024, 2, 29)},
      {StatisticsTimeRange::last6Months, kNow, DateTime::local(2025, 11, 30)},
      {StatisticsTimeRange::last12Months, DateTime::local(2026, 1, 10, 8), DateTime::local(2025, 1, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(timeRangeLabel(c.range).toStdString() + " " + c.now.toString().toStdString());
    EXPECT_EQ(timeRangeCutOff(c.range, c.now), c.cutOff);
  }
  // No chosen range behaves like the range for all: there is no cut-off.
  EXPECT_EQ(timeRangeCutOff(std::nullopt, kNow), std::nullopt);
}

// The bounds are inclusive on both sides and follow the label, not the enumerator: age0to5 ends at
// 4, while age75to85 does include 85. The open-ended last group is capped at 120.
TEST(StatisticsAgeGroups, UpperEndsOfTheLastTwoGroupsAreIncluded) {
  struct Case {
    StatisticsAgeGroup group;
    const char* label;
    int from, to;
  } cases[] = {
      {StatisticsAgeGroup::age0to5, "0-4", 0, 4},      {StatisticsAgeGroup::age5to15, "5-14", 5, 14},
      {StatisticsAgeGroup::age65to75, "65-74", 65, 74}, {StatisticsAgeGroup::age75to85, "75-85", 75, 85},
      {StatisticsAgeGroup::age86plus, "86+", 86, 120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ageGroupLabel(c.group), QString::fromLatin1(c.label));
    EXPECT_EQ(ageGroupBounds(c.group), (std::pair{c.from, c.to}));
  }
  EXPECT_EQ(ageGroupBounds(StatisticsAgeGroup::all), std::nullopt);
  EXPECT_EQ(ageGroupLabel(std::nullopt), QStringLiteral("Alle"));
}

// A year counts from the birthday itself: on 31 May 2026 a birth on 31 May 1990 gives 36, one on 1
// June 1990 still 35. A birth in the future gives a negative age, not 0, which keeps such patients
// out of the group that starts at 0.
TEST(StatisticsAge, CountsFullYearsUpToTheBirthday) {
  struct Case {
    DateTime birth;
    int age;
  } cases[] = {
      {DateTime::local(1990, 5, 31), 36}, {DateTime::local(1990, 6, 1), 35}, {DateTime::local(1990, 4, 30), 36},
      {DateTime::local(2027, 1, 1), -1},  {DateTime::local(2026, 5, 31), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ageInFullYears(c.birth, kNow.dateOnly()), c.age) << c.birth.toString().toStdString();
}

// Surrounding blanks are ignored, and the umlaut in the upper-case word needs case folding beyond
// ASCII. Only whole words match, so a lone "m" stays unknown, as do null and missing texts.
TEST(StatisticsGenderText, ReadsEnglishAndGermanWordsInAnyCase) {
  struct Case {
    std::optional<QString> text;
    std::optional<StatisticsGender> gender;
  } cases[] = {
      {QStringLiteral(" Male "), StatisticsGender::male},     {QStringLiteral("MÄNNLICH"), StatisticsGender::male},
      {QStringLiteral("mann"), StatisticsGender::male},       {QStringLiteral("female"), StatisticsGender::female},
      {QStringLiteral("Weiblich"), StatisticsGender::female}, {QStringLiteral("frau"), StatisticsGender::female},
      {QStringLiteral("divers"), StatisticsGender::diverse},  {QStringLiteral("diverse"), StatisticsGender::diverse},
      {QStringLiteral("m"), std::nullopt},                    {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(statisticsGenderOfText(c.text), c.gender) << c.text.value_or("<none>").toStdString();
}

class StatisticsMeasures : public ::testing::Test {
 protected:
  // Anna (f, 30) twice, Bernd (m, 80) last year, Chris (divers, 86), Dora
  // without gender (4), Emil (m, born in the future).
  Shared<Patient> anna = patient({1, "female", DateTime::local(1996, 1, 2), "anna@example.org", "Anna", "Zett"});
  // The address is a single blank, which must count as no address in the email selection.
  Shared<Patient> bernd = patient({2, "male", DateTime::local(1946, 1, 1), " ", "Bernd", "Berg"});
  // Chris turns 86 exactly on the day of kNow, the lowest age of the last group.
  Shared<Patient> chris = patient({3, "divers", DateTime::local(1940, 5, 31), "c@example.org", "Chris", "Arm"});
  Shared<Patient> dora = patient({4, nullptr, DateTime::local(2022, 1, 1), "d@example.org", "Dora", "Arm"});
  Shared<Patient> emil = patient({5, "male", DateTime::local(2030, 1, 1)});
  // Members are initialised in the order of declaration, so this list must stay below the patients
  // it copies. Anna has two appointments with the same complaint id, which exposes double
  // counting, and Dora's appointment lies after kNow.
  AppointmentRefs active{
      appointment(10, anna, DateTime::local(2026, 5, 20, 9), 100),
      appointment(11, anna, DateTime::local(2026, 5, 21, 9), 100),
      appointment(12, bernd, DateTime::local(2025, 5, 1, 9), 101),
      appointment(13, chris, DateTime::local(2026, 3, 1, 9)),
      appointment(14, dora, DateTime::local(2026, 6, 10, 9), 102),
      appointment(15, emil, DateTime::local(2026, 5, 30, 9)),
  };
};

// The counts stand in the order male, female, diverse. Unfiltered, Bernd and Emil make 2, Anna
// counts 1 despite two appointments, and Chris 1; Dora has no gender and is skipped.
TEST_F(StatisticsMeasures, GenderCountsEachPatientOnceAndSkipsUnknownGenders) {
  EXPECT_EQ(genderPatientCounts(active, {}, kNow), (GenderCounts{2, 1, 1}));
  StatisticsFilters lastThreeMonths{std::nullopt, std::nullopt, StatisticsTimeRange::last3Months};
  // The cut-off is 28 February 2026, so Bernd's appointment of May 2025 drops out and only Emil is
  // left among the men.
  EXPECT_EQ(genderPatientCounts(active, lastThreeMonths, kNow), (GenderCounts{1, 1, 1}));
  StatisticsFilters female{std::nullopt, StatisticsGender::female, std::nullopt};
  // The expected colour is taken from a ring with a single female patient, so the test holds for
  // whatever colour that section has.
  EXPECT_EQ(genderRingSections(genderPatientCounts(active, female, kNow)),
            (QList<RingSection>{{QStringLiteral("Weiblich 100%"), 1, genderRingSections({0, 1, 0})[0].colour}}));
}

TEST_F(StatisticsMeasures, AgeFilterNeedsABirthDateWithinTheGroup) {
  StatisticsFilters oldest{StatisticsAgeGroup::age86plus, std::nullopt, std::nullopt};
  const AppointmentRefs kept = applyStatisticsFilters(active, oldest, kNow);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(kept[0]->appointment->id, 13);
  StatisticsFilters aged75to85{StatisticsAgeGroup::age75to85, std::nullopt, std::nullopt};
  EXPECT_EQ(applyStatisticsFilters(active, aged75to85, kNow).size(), 1);
}

// Without an age group the chart has ten fixed buckets. With one, it has a bar for each year
// between the inclusive bounds, even where nobody has that age.
TEST_F(StatisticsMeasures, AgeBarsUseFixedBucketsOrOneBarPerYearOfTheGroup) {
  const QList<AgeBar> all = ageDistributionBars(active, {}, kNow);
  ASSERT_EQ(all.size(), 10);
  EXPECT_EQ(all[0], (AgeBar{QStringLiteral("0-4"), 1}));
  EXPECT_EQ(all[3], (AgeBar{QStringLiteral("25-34"), 1}));
  EXPECT_EQ(all[8], (AgeBar{QStringLiteral("75-85"), 1}));
  EXPECT_EQ(all[9], (AgeBar{QStringLiteral("86+"), 1}));
  int total = 0;
  for (const AgeBar& b : all) total += b.count;
  EXPECT_EQ(total, 4) << "the patient born in the future counts in no bar";

  StatisticsFilters oldest{StatisticsAgeGroup::age86plus, std::nullopt, std::nullopt};
  const QList<AgeBar> years = ageDistributionBars(active, oldest, kNow);
  // 86 to 120 with both ends included makes 35 bars; in the same way 75 to 85 makes 11 and 0 to 4
  // makes 5.
  ASSERT_EQ(years.size(), 35);
  EXPECT_EQ(years.front(), (AgeBar{QStringLiteral("86"), 1}));
  EXPECT_EQ(years.back().label, QStringLiteral("120"));
  EXPECT_EQ(ageDistributionBars(active, {StatisticsAgeGroup::age75to85, {}, {}}, kNow).size(), 11);
  EXPECT_EQ(ageDistributionBars(active, {StatisticsAgeGroup::age0to5, {}, {}}, kNow).size(), 5);
}

// Names sort by the full name with the first name in front, so Anna Zett comes before Chris Arm.
// Anna appears once despite two appointments; Bernd's blank address and Emil's missing one leave
// them out.
TEST_F(StatisticsMeasures, EmailSelectionTakesPatientsWithAnAddressSortedByName) {
  const QList<Shared<Patient>> selected = directEmailSelection(active, {}, kNow);
  QStringList names;
  for (const Shared<Patient>& p : selected) names << patientFullName(*p);
  EXPECT_EQ(names, (QStringList{QStringLiteral("Anna Zett"), QStringLiteral("Chris Arm"), QStringLiteral("Dora Arm")}));
}

// Complaints 100, 101 and 102 give three areas: the shared id 100 counts once, and appointments
// without a complaint add nothing.
TEST_F(StatisticsMeasures, PainAreasAreTakenOncePerId) {
  EXPECT_EQ(filteredPainAreas(active, {}, kNow).size(), 3);
  StatisticsFilters lastMonth{std::nullopt, std::nullopt, StatisticsTimeRange::last30Days};
  // Complaint 101 is from 2025 and drops out. Complaint 102 stays although its appointment is on
  // 10 June, because the time range has a lower end only.
  EXPECT_EQ(filteredPainAreas(active, lastMonth, kNow).size(), 2);
}

// One of eight is 12.5 and becomes 13, one of 200 is 0.5 and becomes 1. A total of zero yields 0
// instead of a division by zero.
TEST(StatisticsPercent, RoundsHalvesAwayFromZeroAndDropsZeroSections) {
  EXPECT_EQ(roundedPercent(1, 8), 13);
  EXPECT_EQ(roundedPercent(1, 200), 1);
  EXPECT_EQ(roundedPercent(1, 300), 0);
  EXPECT_EQ(roundedPercent(3, 0), 0);
  // Of 300 patients, 149 are 49.67 percent and round to 50, while 1 is 0.33 percent and rounds to
  // 0. A section is dropped by its rounded percent, so one with a non-zero count can vanish.
  const QList<RingSection> sections = genderRingSections({150, 149, 1});
  ASSERT_EQ(sections.size(), 2);
  EXPECT_EQ(sections[0].title, QStringLiteral("Männlich 50%"));
  EXPECT_EQ(sections[1].title, QStringLiteral("Weiblich 50%"));
  EXPECT_TRUE(genderRingSections({}).isEmpty());
}

// The interval is 1, 2, 5 or 10 up to a maximum of 50. Above that, the cases match a fifth of the
// maximum rounded up: 51 / 5 = 10.2 gives 11, and 100 gives 20.
TEST(StatisticsAgeChartAxis, IntervalAndLabelStepFollowTheCountAndWidth) {
  struct Interval {
    int max, interval;
  } intervals[] = {{1, 1}, {5, 1}, {7, 2}, {10, 2}, {25, 5}, {26, 10}, {50, 10}, {51, 11}, {100, 20}};
  for (const Interval& c : intervals) EXPECT_EQ(ageAxisInterval(c.max), c.interval) << c.max;
  struct Step {
    int bars, width, step;
  } steps[] = {{35, 500, 4}, {10, 500, 1}, {1, 10, 1}, {35, 50, 1}, {35, 80, 35}, {11, 300, 3}};
  // The step does not simply grow as the chart narrows: 35 bars take step 4 at width 500 and 35 at
  // width 80, but 1 again at width 50.
  for (const Step& c : steps) EXPECT_EQ(ageLabelStep(c.bars, c.width), c.step) << c.bars << " " << c.width;
}

}  // namespace
}  // namespace tolvane::statistics
