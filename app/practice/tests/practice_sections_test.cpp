// The practice and planning sections without a window: which rows stand
// for which values, what the amount fields read from typed text, the
// travel-time choice, that typing survives unrelated rebuilds, and the
// order and texts of the rooms.
#include "model/DomainRules.h"
#include "practice/rooms/RoomsViewModel.h"
#include "practice/rooms/RoomsPage.h"
#include "practice/settings/PracticeSections.h"
#include "practice/settings/SettingsRules.h"

#include <gtest/gtest.h>

namespace tolvane::practice {
namespace {

// Reduces rows to their titles in order, so that one list comparison catches a missing, an extra
// and a misplaced row.
QStringList rowTitles(const QList<SettingsRow>& rows) {
  QStringList out;
  for (const SettingsRow& r : rows) out << r.title;
  return out;
}

TEST(PracticeSettingsRulesTest, TravelTimeSelectsTheLargestChoiceNotAboveTheStoredMinutes) {
  // Stored minutes are rounded down to a choice, not to the nearest one: 59 gives 45 and 25 gives
  // 20. Values above the last choice stay at 60, and absent or negative ones count as 0.
  const std::pair<std::optional<qint64>, qint64> cases[] = {
      {std::nullopt, 0}, {0, 0}, {-3, 0}, {7, 0}, {10, 10}, {25, 20}, {30, 30}, {59, 45}, {90, 60},
  };
  // The -999 appears only in the failure message, where it marks the absent value.
  for (const auto& [stored, option] : cases) EXPECT_EQ(travelMinutesOptionOf(stored), option) << stored.value_or(-999);
  EXPECT_EQ(travelMinutesLabel(0), QStringLiteral("Keine Fahrzeit"));
  EXPECT_EQ(travelMinutesLabel(20), QStringLiteral("20 Minuten"));
}

TEST(PracticeSettingsRulesTest, TypedAmountsReadAsEurosOrPercentages) {
  // Amounts are kept in cents: "12,50 €" is 12 * 100 + 50 = 1250, and a bare "7" means whole
  // euros. Zero reads as no amount, just like text without a number.
  const std::pair<const char*, std::optional<qint64>> euros[] = {
      {"12,50 €", 1250}, {"0", std::nullopt}, {"0,00", std::nullopt}, {"kein Betrag", std::nullopt}, {"", std::nullopt}, {"7", 700},
  };
  for (const auto& [text, cents] : euros) EXPECT_EQ(euroCentsOf(QString::fromUtf8(text)), cents) << text;
  // Only whole percentages from 1 to 100 count. Decimals are cut off, so "12,9" gives 12, and 150
  // is dropped instead of being lowered to 100.
  const std::pair<const char*, std::optional<qint64>> percents[] = {
      {"15 %", 15}, {"12,9", 12}, {"150", std::nullopt}, {"0", std::nullopt}, {"100%", 100}, {"1", 1}, {"abc", std::nullopt},
      {" % 20 ", 20},
  };
  for (const auto& [text, percent] : percents) EXPECT_EQ(noShowPercentOf(QString::fromUtf8(text)), percent) << text;
}

TEST(PracticeSettingsRulesTest, AnAmountKeepsTheOtherTwoStoredValuesOfTheNoShowFee) {
  struct Case {
    const char* name;
    const char* text;
    NoShowFee stored;
    NoShowFee passed;
  };
  // The values are the fixed cents, the mode and the percentage. The mode picks which amount the
  // typed text replaces; the other one is carried over, so it is still there after a change of
  // mode. Text that gives no amount clears only the picked one: "150" empties the percentage and
  // leaves the 800 cents.
  const Case cases[] = {
      {"percent", "15 %", {800, QStringLiteral("percent"), 10}, {800, QStringLiteral("percent"), 15}},
      {"percent out of range", "150", {800, QStringLiteral("percent"), 10}, {800, QStringLiteral("percent"), std::nullopt}},
      {"euros", "12,50 €", {800, QStringLiteral("fixed"), 10}, {1250, QStringLiteral("fixed"), 10}},
      {"no amount", "", {800, QStringLiteral("fixed"), 10}, {std::nullopt, QStringLiteral("fixed"), 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(noShowFeeAfterAmount(QString::fromUtf8(c.text), c.stored), c.passed) << c.name;
  // The same stored fee shows 10 or 8,00 € depending on its mode. A zero amount shows as an empty
  // field, and the percentage does not step in for it.
  EXPECT_EQ(noShowAmountText({800, QStringLiteral("percent"), 10}), QStringLiteral("10"));
  EXPECT_EQ(noShowAmountText({800, QStringLiteral("fixed"), 10}), QStringLiteral("8,00 €"));
  EXPECT_EQ(noShowAmountText({0, QStringLiteral("fixed"), 10}), QString());
  EXPECT_EQ(homeVisitFeeText(0), QString());
  EXPECT_EQ(homeVisitFeeText(2500), QStringLiteral("25,00 €"));
}

TEST(PracticeSettingsRulesTest, TheRowsOfThePracticeSectionFollowTheirShownWhenRules) {
  // These nine rows appear with default values; the settings switched on below only add to them.
  const QStringList always{"Patienten-Anrede", "Hausbesuche",   "Ausfallhonorar", "Ausfälle auf der Rechnung", "Namen in Listen",
                           "Online-Buchung",   "Abrechnung",    "Briefversand",   "Rezept-Scan"};
  PracticeAmountFields fields;
  PracticePatientValues v;
  EXPECT_EQ(rowTitles(practicePatientSettingsRows(v, fields, {})), always);

  // Each of the three settings brings its dependent rows directly behind its own row: two for home
  // visits, one for the fee mode and one for the stationery, which makes 9 + 4 = 13.
  v.homeVisitsEnabled = true;
  v.noShowFee.mode = QStringLiteral("fixed");
  v.ownLetterStationery = true;
  EXPECT_EQ(rowTitles(practicePatientSettingsRows(v, fields, {})),
            (QStringList{"Patienten-Anrede", "Hausbesuche", "Hausbesuch-Pauschale", "Fahrzeit für Hausbesuche", "Ausfallhonorar",
                         "Ausfallhonorar in Euro oder Prozent", "Ausfälle auf der Rechnung", "Namen in Listen", "Online-Buchung",
                         "Abrechnung", "Briefversand", "Absenderzeile", "Rezept-Scan"}));

  // Booking on: the row stays while no online booking section shows the mode.
  v = {};
  v.onlineBooking = OnlineBookingOption::confirm;
  EXPECT_TRUE(rowTitles(practicePatientSettingsRows(v, fields, {})).contains(QStringLiteral("Online-Buchung")));
  // The last argument says that a separate section shows the booking mode. The row then goes away,
  // but only while booking is on.
  EXPECT_FALSE(rowTitles(practicePatientSettingsRows(v, fields, {}, true)).contains(QStringLiteral("Online-Buchung")));
  v.onlineBooking = OnlineBookingOption::off;
  // With booking off the row stays, whatever that argument says.
  EXPECT_TRUE(rowTitles(practicePatientSettingsRows(v, fields, {}, true)).contains(QStringLiteral("Online-Buchung")));
}

TEST(PracticeSettingsRulesTest, ThePracticeRowIsReadWithItsDefaults) {
  EXPECT_EQ(practicePatientValuesOf(nullptr), PracticePatientValues{});
  Office o;
  // A scope that is not known falls back to the flag, and false there means private only.
  o.insuranceScope = QStringLiteral("irgendwas");
  o.gkvEnabled = false;
  o.scanEngine = QStringLiteral("neural");
  o.patientSalutation = QStringLiteral("ask");
  const PracticePatientValues v = practicePatientValuesOf(&o);
  // The first check ties the reader to the shared mapping function; the second pins the result
  // itself, which the first would not notice changing.
  EXPECT_EQ(v.insuranceScope, insuranceScopeFromText(o.insuranceScope, o.gkvEnabled));
  EXPECT_EQ(v.insuranceScope, InsuranceScope::privateOnly);
  EXPECT_EQ(v.scanEngine, PrescriptionScanEngine::ai);
  EXPECT_EQ(v.salutation, SalutationPolicy::ask);
  EXPECT_FALSE(v.homeVisitsEnabled);

  // The office has no planning values yet, so this shows the defaults. It is a separate copy and
  // stays unchanged when the scheduling mode is set below.
  const PlanningValues empty = planningValuesOf(&o);
  EXPECT_FALSE(empty.showWeekends);
  EXPECT_FALSE(empty.workingTimeApprovalRequired);
  EXPECT_EQ(empty.schedulingMode, SchedulingMode::fixed);
  // Case and surrounding spaces are ignored, but the whole text has to match: "roster-weekly"
  // falls back to fixed.
  o.schedulingMode = QStringLiteral(" Roster ");
  EXPECT_EQ(planningValuesOf(&o).schedulingMode, SchedulingMode::roster);
  o.schedulingMode = QStringLiteral("roster-weekly");
  EXPECT_EQ(planningValuesOf(&o).schedulingMode, SchedulingMode::fixed);
  EXPECT_EQ(planningValuesOf(&o).schedulingMode, schedulingModeFromStored(o.schedulingMode));
  EXPECT_EQ(rowTitles(planningSettingsRows(empty, {})),
            (QStringList{"Wochenenden", "Pausen", "Stundenzettel", "Planungsart", "Raumverwaltung"}));
}

TEST(PracticeSettingsRulesTest, TypingInTheAmountFieldsSurvivesARebuildWithUnchangedAmounts) {
  PracticeAmountFields fields;
  PracticePatientValues v;
  v.homeVisitFeeCents = 2500;
  v.noShowFee = {800, QStringLiteral("fixed"), 10};
  // The first call fills the fields. Later calls write a text only when the stored values behind
  // it differ from those of the previous call.
  fields.follow(v);
  EXPECT_EQ(fields.fee.text(), QStringLiteral("25,00 €"));
  EXPECT_EQ(fields.noShowAmount.text(), QStringLiteral("8,00 €"));

  fields.fee.setText(QStringLiteral("30"));
  fields.noShowAmount.setText(QStringLiteral("9"));
  v.listNamesLastFirst = true;  // another setting changed
  // The values passed still hold 2500 cents and the same fee, so the typed texts must not be
  // overwritten, even though they differ from the stored amounts.
  fields.follow(v);
  EXPECT_EQ(fields.fee.text(), QStringLiteral("30"));
  EXPECT_EQ(fields.noShowAmount.text(), QStringLiteral("9"));

  // The two fields are compared separately. The new mode replaces the typed "9" with the
  // percentage 10, while the typed "30" stays because the home visit fee has not changed.
  v.noShowFee.mode = QStringLiteral("percent");  // the amount's own values changed
  fields.follow(v);
  EXPECT_EQ(fields.fee.text(), QStringLiteral("30"));
  EXPECT_EQ(fields.noShowAmount.text(), QStringLiteral("10"));
  // An amount that goes away is a change too, and it clears the typed text.
  v.homeVisitFeeCents = std::nullopt;
  fields.follow(v);
  EXPECT_EQ(fields.fee.text(), QString());
}

TEST(RoomRulesTest, RoomsAreOrderedByNameIgnoringCaseAndTheDeleteQuestionNamesTheRoom) {
  QList<Room> rooms;
  // A plain comparison by character code would put the lower-case "atelier" last, since capitals
  // come first there.
  for (const char* n : {"Kabine 2", "atelier", "Bewegungsbad"}) {
    Room r;
    r.name = QString::fromUtf8(n);
    rooms << r;
  }
  QStringList names;
  for (const Room& r : sortedRooms(rooms)) names << r.name;
  EXPECT_EQ(names, (QStringList{"atelier", "Bewegungsbad", "Kabine 2"}));
  EXPECT_EQ(RoomsState{sortedRooms(rooms)}.toString(), QStringLiteral("RoomsState(rooms: [atelier, Bewegungsbad, Kabine 2])"));
  // The name goes into the question as it is, in straight quotes, followed by the consequence for
  // existing appointments.
  EXPECT_EQ(deleteRoomQuestion(QStringLiteral("Kabine 2")),
            QStringLiteral("Möchtest du den Raum \"Kabine 2\" wirklich löschen?\nBestehende Termine verlieren ihre Raum-Zuweisung."));
}

}  // namespace
}  // namespace tolvane::practice
