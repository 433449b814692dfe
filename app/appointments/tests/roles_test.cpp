// The role keys, role tests, therapy kinds, scheduling mode and badge
// counters of a practice's professions.

#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::therapist;
using testrows::weekdaySchedule;
using Role = TherapistRole;
using Type = AppointmentType;

// Null roles and an empty text are both possible, so tests can tell an unset field from a blank
// one.
Therapist roleTherapist(std::optional<QString> roles) { return therapist(1, QStringLiteral("A"), QStringLiteral("B"), roles); }

// This reads one key and not a list, so "physiotherapist," with its comma is unknown. The
// underscore is required too: "sport-therapist" does not match.
TEST(TherapistRoles, RoleKeysAreTrimmedAndLowerCasedAndNothingElseMatches) {
  EXPECT_EQ(therapistRoleFromKey(QStringLiteral(" Physiotherapist ")), Role::physiotherapist);
  EXPECT_EQ(therapistRoleFromKey(QStringLiteral("SPORT_THERAPIST")), Role::sportTherapist);
  EXPECT_EQ(therapistRoleFromKey(QStringLiteral("heilpraktiker")), Role::heilpraktiker);
  for (const char* other : {"sport-therapist", "Physiotherapeut", "", "physiotherapist,"})
    EXPECT_EQ(therapistRoleFromKey(QString::fromUtf8(other)), std::nullopt) << other;
}

// Each piece between commas is read as a key of its own, and one that is empty or unknown is left
// out without spoiling the others. A text with no known key gives an empty list, just like null.
TEST(TherapistRoles, RoleListsKeepTheTextsOrderAndDropUnknownPieces) {
  EXPECT_EQ(parseTherapistRoles(QStringLiteral("physiotherapist,SPORT_THERAPIST, heilpraktiker")),
            (QList<Role>{Role::physiotherapist, Role::sportTherapist, Role::heilpraktiker}));
  EXPECT_TRUE(parseTherapistRoles(QStringLiteral(" , ,")).isEmpty());
  EXPECT_TRUE(parseTherapistRoles(QStringLiteral("Masseur")).isEmpty());
  EXPECT_TRUE(parseTherapistRoles(std::nullopt).isEmpty());
}

// Being only a sport therapist means having no other role, not having a single entry, so a
// repeated key must not change the answer.
TEST(TherapistRoles, RepeatedSportKeyIsOnlySportAndAMixedOneIsNot) {
  const Therapist twice = roleTherapist(QStringLiteral("sport_therapist,sport_therapist"));
  EXPECT_TRUE(isSportTherapist(twice));
  EXPECT_TRUE(isOnlySportTherapist(twice));
  const Therapist mixed = roleTherapist(QStringLiteral("sport_therapist,physiotherapist"));
  EXPECT_TRUE(isSportTherapist(mixed));
  EXPECT_TRUE(isPhysiotherapist(mixed));
  EXPECT_FALSE(isOnlySportTherapist(mixed));
  EXPECT_FALSE(isHeilpraktiker(mixed));
}

TEST(TherapistRoles, SportTherapyMayShareTimeByTheTherapistsRoles) {
  struct Case {
    const char* roles;
    Type existing, other;
    bool shares;
  };
  // With both roles, time is shared only if both appointments are sport therapy. With sport
  // therapy as the sole role it is shared even beside physiotherapy. Without the sport role it is
  // not shared, even between two sport therapy appointments.
  const Case cases[] = {
      {"sport_therapist,physiotherapist", Type::sporttherapie, Type::sporttherapie, true},
      {"sport_therapist,physiotherapist", Type::physiotherapie, Type::sporttherapie, false},
      {"sport_therapist", Type::physiotherapie, Type::sporttherapie, true},
      {"physiotherapist", Type::sporttherapie, Type::sporttherapie, false},
      {"", Type::sporttherapie, Type::sporttherapie, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(treatsAsSportTherapist(c.existing, c.other, roleTherapist(QString::fromUtf8(c.roles))), c.shares) << c.roles;
}

// Physiotherapy is the fallback for null, empty and unknown texts. A text that merely starts with
// a known word, such as "heilpraktiker-sitzung", gets the fallback as well.
TEST(TherapistRoles, TherapyKindIsReadFromTheWholeTrimmedText) {
  EXPECT_EQ(therapyKindFromText(QStringLiteral(" Sporttherapie ")), Type::sporttherapie);
  EXPECT_EQ(therapyKindFromText(QStringLiteral("HEILPRAKTIKER")), Type::heilpraktiker);
  EXPECT_EQ(therapyKindFromText(QStringLiteral("heilpraktiker-sitzung")), Type::physiotherapie);
  EXPECT_EQ(therapyKindFromText(QString()), Type::physiotherapie);
  EXPECT_EQ(therapyKindFromText(std::nullopt), Type::physiotherapie);
}

TEST(TherapistRoles, RosterModeOnlyForTheWordRoster) {
  // Wraps the mode in an optional office, since schedulingModeOf must also cope with no office at
  // all.
  auto office = [](std::optional<QString> mode) {
    Office o;
    o.schedulingMode = mode;
    return std::optional<Office>(o);
  };
  EXPECT_EQ(schedulingModeOf(office(QStringLiteral(" ROSTER "))), SchedulingMode::roster);
  EXPECT_EQ(schedulingModeOf(office(QStringLiteral("rostered"))), SchedulingMode::fixed);
  EXPECT_EQ(schedulingModeOf(office(QString())), SchedulingMode::fixed);
  EXPECT_EQ(schedulingModeOf(office(std::nullopt)), SchedulingMode::fixed);
  EXPECT_EQ(schedulingModeOf(std::nullopt), SchedulingMode::fixed);
  // The model's reader agrees.
  EXPECT_EQ(schedulingModeFromStored(QStringLiteral(" Roster ")), SchedulingMode::roster);
  // Both readers have to compare the whole word; if one accepted a longer text, the same stored
  // value would mean two modes.
  EXPECT_EQ(schedulingModeFromStored(QStringLiteral("roster plan")), SchedulingMode::fixed);
}

TEST(TherapistRoles, TherapistsWithoutWorkingTimesCountOnlyActiveOnesUnderTheMode) {
  TherapistWithDetails inactiveWithout;
  inactiveWithout.therapist = therapist(1);
  inactiveWithout.therapist.active = false;
  TherapistWithDetails weeklyOnly = weekdaySchedule(2);
  TherapistWithDetails none;
  none.therapist = therapist(3);
  Office roster;
  roster.schedulingMode = QStringLiteral("roster");
  // Without an office the fixed mode applies, so weekly hours are enough and only the therapist
  // with id 3 is counted. The inactive one also has no hours but is skipped in both modes.
  EXPECT_EQ(countTherapistsWithoutWorkingTimes({inactiveWithout, weeklyOnly, none}, std::nullopt), 1);
  // In roster mode weekly hours do not count as working time.
  EXPECT_EQ(countTherapistsWithoutWorkingTimes({inactiveWithout, weeklyOnly, none}, roster), 2);
}

TEST(TherapistRoles, EmptySectionsCountOnlyForKindsTheTeamShows) {
  TeamProfessions physioOnly;
  physioOnly.physiotherapist = true;
  // The three flags tell whether the physiotherapy, sport and Heilpraktiker sections are empty or
  // filled, in that order. For a team with physiotherapy alone, the other two must not change the
  // count.
  for (bool sport : {false, true})
    for (bool hp : {false, true}) EXPECT_EQ(visibleTherapyKindCount(physioOnly, true, sport, hp), 0);
  EXPECT_EQ(visibleTherapyKindCount(physioOnly, false, false, false), 1);
  // Without any profession all three kinds are shown.
  EXPECT_EQ(visibleTherapyKindCount(TeamProfessions{}, false, false, false), 3);
  TeamProfessions hp;
  // Setting one profession ends the show-all default, so physiotherapy is hidden and just the
  // Heilpraktiker section is counted.
  hp.heilpraktiker = true;
  EXPECT_FALSE(hp.showsPhysiotherapy());
  EXPECT_EQ(visibleTherapyKindCount(hp, false, false, false), 1);
}

// The first argument says that the first load is done, the second that an onboarding save is
// running. Both must be right: a save holds the badges back even after loading.
TEST(TherapistRoles, BadgesWaitForTheFirstLoadAndAnOnboardingSave) {
  EXPECT_TRUE(openItemBadgesReady(true, false));
  EXPECT_FALSE(openItemBadgesReady(false, false));
  EXPECT_FALSE(openItemBadgesReady(true, true));
}

}  // namespace
}  // namespace tolvane
