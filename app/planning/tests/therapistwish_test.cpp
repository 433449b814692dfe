// Therapist wishes in request texts, with the practice's Zuri Kurz, Zuri
// Lange and Ben Kurz.
#include "planning/TherapistWish.h"

#include "data/readmodels/PatientReadModels.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Only id, names and roles are filled; gender and the rest keep their defaults, which the gender
// case in FinderTherapists relies on. Names go through fromUtf8 so that umlauts survive.
Therapist wishTherapist(qint64 id, const char* first, const char* last, const char* roles = "physiotherapist") {
  Therapist t;
  t.id = id;
  t.firstName = QString::fromUtf8(first);
  t.lastName = QString::fromUtf8(last);
  t.roles = QString::fromLatin1(roles);
  return t;
}

// The overlap is deliberate input: "Zuri" fits ids 1 and 2, "Kurz" fits 1 and 3, while "Lange" and
// "Ben" fit one person each. Another member with one of these names changes the expected
// candidates below. Index and id differ by one, so kTeam[2] is id 3.
const QList<Therapist> kTeam = {wishTherapist(1, "Zuri", "Kurz"), wishTherapist(2, "Zuri", "Lange"), wishTherapist(3, "Ben", "Kurz")};

// Reduces therapists to ids in list order, so the comparisons check order as well. A therapist
// without an id shows up as 0, which no expected list contains.
QList<qint64> wishIds(const QList<Therapist>& list) {
  QList<qint64> out;
  for (const Therapist& t : list) out << t.id.value_or(0);
  return out;
}

// Either `named` or `candidates` is filled, not both. `ambiguous` holds the one mention that fits
// several people; "Zuri oder Ben" has three candidates but two mentions, so it stays empty there.
struct WishCase {
  const char* text;
  std::optional<qint64> named;
  QList<qint64> candidates;
  std::optional<QString> ambiguous;
  QString rest;
};

class TherapistWishTest : public ::testing::TestWithParam<WishCase> {};

TEST_P(TherapistWishTest, ReadsTheTherapist) {
  const WishCase& c = GetParam();
  const TherapistWish w = parseTherapistWish(QString::fromUtf8(c.text), kTeam);
  // Both sides are optionals, so "nobody named" compares as nullopt. The ids in kTeam are all set;
  // a named therapist without an id would look the same as no name at all.
  EXPECT_EQ(w.namedTherapist ? w.namedTherapist->id : std::nullopt, c.named) << c.text;
  EXPECT_EQ(wishIds(w.candidates), c.candidates) << c.text;
  EXPECT_EQ(w.ambiguousMention, c.ambiguous) << c.text;
  EXPECT_EQ(w.restText, c.rest) << c.text;
}

// Near misses mark the border of the name match. "Lanke" is one replaced letter away from "Lange"
// and names id 2; "Lnage" swaps two letters, which counts as two edits, so it names nobody and
// stays in the rest. "Kurt" stays too, although it is one letter from "Kurz". A blank text comes
// back with its blanks untouched.
INSTANTIATE_TEST_SUITE_P(
    Wishes, TherapistWishTest,
    ::testing::Values(WishCase{"Bei Frau Kurz Mo nachmittags", {}, {1, 3}, QStringLiteral("Kurz"), "Mo nachmittags"},
                      WishCase{"Zuri Kurz, montags", 1, {}, {}, "montags"},
                      WishCase{"bei Zuri", {}, {1, 2}, QStringLiteral("Zuri"), ""},
                      WishCase{"Zuri oder Ben", {}, {1, 2, 3}, {}, ""}, WishCase{"Lange", 2, {}, {}, ""},
                      WishCase{"Lanke", 2, {}, {}, ""}, WishCase{"Lnage", {}, {}, {}, "Lnage"},
                      WishCase{"Kurt", {}, {}, {}, "Kurt"}, WishCase{"Mo, Di und Fr", {}, {}, {}, "Mo, Di und Fr"},
                      WishCase{"Ben, Mi", 3, {}, {}, "Mi"}, WishCase{"  ", {}, {}, {}, "  "}));

// "Physio" and "KG" mean the same role, which is listed once. The joining "oder" and the leading
// "für" are cut together with the professions, so only the time wish is left for the next reader.
TEST(TherapistWishRoles, RunsOfProfessionsAreCutOnce) {
  TherapistWish w = parseTherapistWish(QStringLiteral("Physio oder KG nachmittags"), kTeam);
  EXPECT_EQ(w.roles, QList<TherapistRole>{TherapistRole::physiotherapist});
  EXPECT_EQ(w.restText, QStringLiteral("nachmittags"));
  w = parseTherapistWish(QStringLiteral("für Heilpraktiker"), kTeam);
  EXPECT_EQ(w.roles, QList<TherapistRole>{TherapistRole::heilpraktiker});
  EXPECT_EQ(w.restText, QString());
}

TEST(TherapistWishNames, StopWordsAndShortNamesNameNobodyUnlessASalutationAsksForALastName) {
  // "Mai" is the first name of id 1, the last name of id 2 and also a month, so the three texts
  // below can tell the rules apart.
  const QList<Therapist> team = {wishTherapist(1, "Mai", "Sommer"), wishTherapist(2, "Lea", "Mai"), wishTherapist(3, "Jo", "Brandt")};
  EXPECT_FALSE(parseTherapistWish(QStringLiteral("Mai"), team).namedTherapist);
  // The salutation lifts the stop word and looks at last names only: id 2 (Lea Mai) is found, id 1
  // (Mai Sommer) is not. The salutation is cut from the rest along with the name.
  const TherapistWish frau = parseTherapistWish(QStringLiteral("Frau Mai vormittags"), team);
  ASSERT_TRUE(frau.namedTherapist);
  EXPECT_EQ(frau.namedTherapist->id, 2);
  EXPECT_EQ(frau.restText, QStringLiteral("vormittags"));
  EXPECT_FALSE(parseTherapistWish(QStringLiteral("Jo"), team).namedTherapist);
  // An umlaut in the text matches its two-letter spelling in the stored name.
  EXPECT_EQ(parseTherapistWish(QStringLiteral("Müller"), {wishTherapist(4, "Anna", "Mueller")}).namedTherapist->id, 4);
}

// One mention fitting two people is quoted with its count, a single match shows the full name, and
// several mentions get a general request to choose.
TEST(TherapistWishHints, TextsForNamedAmbiguousAndSeveral) {
  EXPECT_EQ(therapistWishHint(parseTherapistWish(QStringLiteral("Bei Frau Kurz Mo nachmittags"), kTeam)),
            QStringLiteral("„Kurz“ passt auf zwei Therapeuten — bitte wählen"));
  EXPECT_EQ(therapistWishHint(parseTherapistWish(QStringLiteral("Zuri Kurz, montags"), kTeam)),
            QStringLiteral("Wunschtherapeut: Zuri Kurz"));
  EXPECT_EQ(therapistWishHint(parseTherapistWish(QStringLiteral("Zuri oder Ben"), kTeam)),
            QStringLiteral("Mehrere Therapeuten genannt — bitte wählen"));
  // A text that names nobody gives no hint at all, not an empty one.
  EXPECT_FALSE(therapistWishHint(parseTherapistWish(QStringLiteral("Mo 9-12"), kTeam)));
  EXPECT_EQ(roleLabel(TherapistRole::sportTherapist), QStringLiteral("Sporttherapeut"));
}

// One replaced, one missing and one extra letter pass. A swap of neighbours needs two replacements
// and "lan" lacks two letters, so both fail.
TEST(TherapistWishEdits, OneEditAtMost) {
  EXPECT_TRUE(withinOneEdit(QStringLiteral("lanke"), QStringLiteral("lange")));
  EXPECT_TRUE(withinOneEdit(QStringLiteral("lang"), QStringLiteral("lange")));
  EXPECT_TRUE(withinOneEdit(QStringLiteral("langee"), QStringLiteral("lange")));
  EXPECT_FALSE(withinOneEdit(QStringLiteral("lnage"), QStringLiteral("lange")));
  EXPECT_FALSE(withinOneEdit(QStringLiteral("lan"), QStringLiteral("lange")));
}

// The therapist must have an id, since `*t.id` is read for each pair of hours. An empty list gives
// a therapist without working hours, enough for tests that look at roles or gender only.
TherapistWithDetails schedule(const Therapist& t, QList<std::pair<TimeOfDay, TimeOfDay>> hours) {
  TherapistWithDetails s;
  s.therapist = t;
  for (const auto& [start, end] : hours) {
    TherapistWorkingHours h;
    h.therapistId = *t.id;
    h.startTime = start;
    h.endTime = end;
    s.workingHours << h;
  }
  return s;
}

TEST(FinderTherapists, VisibleHoursFollowTheSelectedTherapists) {
  const QList<TherapistWithDetails> schedules = {
      schedule(kTeam[0], {{{8, 0}, {12, 30}}, {{14, 0}, {17, 15}}}), schedule(kTeam[2], {{{7, 0}, {18, 0}}})};
  // Therapist 1 works 8:00 to 12:30 and 14:00 to 17:15. The midday gap does not matter, and the
  // end is rounded up to the next full hour, 18.
  VisibleHours h = fitHoursToTherapists({schedules, true, {1}, SchedulingMode::fixed});
  EXPECT_EQ(h.openingHour, 8);
  EXPECT_EQ(h.closingHour, 18);
  // An empty selection means everyone, so therapist 3 pulls the opening down to 7.
  h = fitHoursToTherapists({schedules, true, {}, SchedulingMode::fixed});
  EXPECT_EQ(h.openingHour, 7);
  EXPECT_EQ(h.closingHour, 18);
  // A selection that matches no schedule gives a message and no hours, so the caller has nothing
  // to apply.
  h = fitHoursToTherapists({schedules, true, {99}, SchedulingMode::fixed});
  EXPECT_EQ(h.toast, VisibleHours::Toast::permissionDenied);
  EXPECT_EQ(h.toastText, QStringLiteral("Keinen passenden Therapeuten gefunden."));
  EXPECT_FALSE(h.openingHour);
  // With no schedules the second field decides: true gives a message, false stays silent.
  h = fitHoursToTherapists({{}, true, {}, SchedulingMode::fixed});
  EXPECT_EQ(h.toastText, QStringLiteral("Keine Therapeuten gefunden."));
  EXPECT_EQ(fitHoursToTherapists({{}, false, {}, SchedulingMode::fixed}).toast, VisibleHours::Toast::none);
}

TEST(FinderTherapists, TheTypeOrTheWishedProfessionNarrowsTheOffer) {
  const Therapist sport = wishTherapist(4, "Ole", "Sprint", "sport_therapist");
  const QList<TherapistWithDetails> schedules = {schedule(kTeam[0], {}), schedule(kTeam[1], {}), schedule(sport, {})};
  // Only id 4 has the sport role. The earlier pick, id 1, is no longer on offer, and the one
  // therapist left takes its place.
  TherapistChoice c = restrictTherapistChoices({schedules, AppointmentType::sporttherapie, {}, {}, false, {kTeam[0]}});
  EXPECT_EQ(wishIds(c.therapists), (QList<qint64>{4}));
  EXPECT_EQ(wishIds(c.selectedTherapists), (QList<qint64>{4}));
  // A pick that is still on offer survives the narrowing.
  c = restrictTherapistChoices({schedules, {}, {}, {TherapistRole::physiotherapist}, false, {kTeam[1]}});
  EXPECT_EQ(wishIds(c.therapists), (QList<qint64>{1, 2}));
  EXPECT_EQ(c.selectedTherapist->id, 2);
  // Nobody here is a Heilpraktiker. A wished profession without a match is dropped instead of
  // leaving an empty list, so all three remain.
  c = restrictTherapistChoices({schedules, {}, {}, {TherapistRole::heilpraktiker}, false, {}});
  EXPECT_EQ(wishIds(c.therapists), (QList<qint64>{1, 2, 4}));
  Patient wantsWoman;
  wantsWoman.preferredTherapistGender = QStringLiteral("female");
  Therapist man = kTeam[1];
  man.gender = QStringLiteral("male");
  // The gender wish removes the therapist marked male but keeps id 1, whose gender is not set; the
  // removed pick is replaced by id 1.
  c = restrictTherapistChoices({{schedule(kTeam[0], {}), schedule(man, {})}, {}, wantsWoman, {}, false, {man}});
  EXPECT_EQ(wishIds(c.therapists), (QList<qint64>{1}));
  EXPECT_EQ(wishIds(c.selectedTherapists), (QList<qint64>{1}));
}

TEST(WaitlistTherapist, ANamedTherapistIsPickedAndReleasedButNeverOneTheUserChose) {
  WaitlistTherapistState state;
  auto u = onWaitlistAvailabilityTextChanged(QStringLiteral("Zuri Kurz montags"), kTeam, false, false, state);
  EXPECT_EQ(u.state.selectedId, 1);
  EXPECT_TRUE(u.selectionChanged);
  EXPECT_TRUE(u.hintChanged);
  // The state from the previous call is passed back in, and it carries that the selection came
  // from the text. With the name gone, the selection is released.
  u = onWaitlistAvailabilityTextChanged(QStringLiteral("montags"), kTeam, false, false, u.state);
  EXPECT_FALSE(u.state.selectedId);
  EXPECT_TRUE(u.needsRebuild());
  // Only the id is set here, with no trace of a text match, so it counts as the user's choice and
  // the text may neither release nor replace it.
  WaitlistTherapistState chosen;
  chosen.selectedId = 3;
  u = onWaitlistAvailabilityTextChanged(QStringLiteral("montags"), kTeam, false, false, chosen);
  EXPECT_EQ(u.state.selectedId, 3);
  EXPECT_FALSE(u.needsRebuild());
  // The name in the text still changes the hint, even though the selection stays with id 3.
  u = onWaitlistAvailabilityTextChanged(QStringLiteral("Zuri Kurz"), kTeam, true, false, chosen);
  EXPECT_EQ(u.state.selectedId, 3);
  EXPECT_TRUE(u.hintChanged);
}

}  // namespace
}  // namespace tolvane
