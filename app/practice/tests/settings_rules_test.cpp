// The pure rules of the practice settings: search, the revert of one
// operation's columns, option mappings, the badge and the arrangement.
#include "practice/settings/BillingBookingSections.h"
#include "practice/settings/PracticeSections.h"
#include "practice/settings/SettingsRows.h"
#include "practice/settings/SettingsRules.h"
#include "practice/settings/SettingsSections.h"
#include "ui/scopes/Scopes.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace tolvane::practice {
namespace {

// Query and text pass through the same normalisation, so "straße" finds "Strasse" and "STRASSE"
// finds "Straße". Tokens match as parts of words, which is why "termin" is found in "Terminen".
// The tokens need not sit in the same text: "hausbesuch fahrzeit" takes one from the description
// and the other from the title, but one token found nowhere, such as "gebühr", fails the whole
// query.
TEST(SettingsSearchTest, EveryTokenMustOccurInTitleOrDescriptionAfterTheOneNormalisation) {
  struct Case {
    const char* query;
    QStringList texts;
    bool matches;
  };
  // A hyphen separates words and is not dropped, so "online buchung" matches "Online-Buchung"
  // while "onlinebuchung" does not. The signs % and € count as searchable tokens. A query of
  // nothing but separators, such as " ,;- ", has no token that could fail and therefore matches.
  const Case cases[] = {
      {"pause termin", {"Pause nach Terminen", ""}, true},
      {"onlinebuchung", {"Online-Buchung", ""}, false},
      {"online buchung", {"Online-Buchung", ""}, true},
      {"STRASSE", {"Straße"}, true},
      {"straße", {"Strasse"}, true},
      {"fuer", {"Fahrzeit für Hausbesuche"}, true},
      {"für", {"fuer"}, true},
      {"%", {"Ausfallhonorar in %"}, true},
      {"%", {"Ausfallhonorar"}, false},
      {"€", {"Betrag in €"}, true},
      {"hausbesuch fahrzeit", {"Fahrzeit", "für Hausbesuche"}, true},
      {"hausbesuch gebühr", {"Fahrzeit", "für Hausbesuche"}, false},
      {" ,;- ", {"irgendwas"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::settingsTextMatches(QString::fromUtf8(c.query), c.texts), c.matches) << c.query;
  // The lone "&" acts as a separator and leaves no empty token behind, so two tokens come out, in
  // lower case and in the order typed.
  EXPECT_EQ(ui::settingsSearchTokens(QStringLiteral(" Kalender & Planung ")), (QStringList{"kalender", "planung"}));
  EXPECT_TRUE(ui::settingsSearchTokens(QStringLiteral("&!")).isEmpty());
}

TEST(SettingsSearchTest, ASectionStaysWholeWhenItsKeywordsMatchElseKeepsItsMatchingRowsInOrder) {
  // Only titles and row counts are compared below, so default values are enough to build the rows.
  const QList<SettingsRow> rows = calendarSettingsRows(CalendarSettingsValues{}, {});
  const auto titles = [](const QList<SettingsRow>& list) {
    QStringList out;
    for (const auto& r : list) out << r.title;
    return out;
  };
  const QStringList keywords = kCalendarSectionFrame.keywords;
  // This query hits no section keyword, so the filter falls through to the single rows and keeps
  // one.
  EXPECT_EQ(titles(filterSettingsBySearch(QStringLiteral("pause"), rows, keywords)), QStringList{"Pause nach Terminen"});
  // Here a keyword matches and the section keeps its full row count. A blank query, as on the next
  // line, filters nothing either.
  EXPECT_EQ(filterSettingsBySearch(QStringLiteral("termineinstellungen"), rows, keywords).size(), rows.size());
  EXPECT_EQ(filterSettingsBySearch(QStringLiteral("  "), rows, keywords).size(), rows.size());
  EXPECT_TRUE(filterSettingsBySearch(QStringLiteral("onlinebuchung"), rows, keywords).isEmpty());
  // "raster" is not in the title "Pause nach Terminen", so that row is kept through its
  // description. The two rows come out in the order in which they went in.
  EXPECT_EQ(titles(filterSettingsBySearch(QStringLiteral("raster"), rows, keywords)),
            (QStringList{"Terminraster", "Pause nach Terminen"}));
  // A section without rows stays empty, whatever its keywords say.
  EXPECT_EQ(filterSettingsBySearch(QStringLiteral("brand"), {}, kColourSectionFrame.keywords).size(), 0);
}

TEST(SettingsRulesTest, AFailedWriteRevertsOnlyTheColumnsItChanged) {
  Office before;
  before.id = 5;
  before.brandColor = QStringLiteral("#111111");
  Office current = before;
  current.brandColor = QStringLiteral("#222222");   // the failed change
  current.appointmentGapEnabled = true;             // a later change
  OfficeChanges own;
  // Setting the column in the change set marks it as written by the failed operation. Columns left
  // unset there must not be touched by the revert.
  own.brandColor.emplace(QStringLiteral("#222222"));
  // The result is built on the current row and takes only the marked columns from the earlier one.
  // Returning the earlier row as a whole would restore the colour too, but it would also lose the
  // gap setting that was switched on in the meantime.
  const Office reverted = withOwnChangesReverted(current, before, own);
  EXPECT_EQ(reverted.brandColor, QStringLiteral("#111111"));
  EXPECT_TRUE(reverted.appointmentGapEnabled);
}

TEST(SettingsRulesTest, OptionsMapToStoredValuesAndBack) {
  // A length outside the offered grid gives no option and is not rounded to a neighbour such as 30
  // or 60.
  EXPECT_EQ(slotLengthOf(45), std::nullopt);
  EXPECT_EQ(slotLengthOf(20), SlotLength::minutes20);
  EXPECT_EQ(slotLengthLabel(SlotLength::minutes15), QStringLiteral("15 min Terminraster"));
  EXPECT_EQ(printFormatOptionOf(std::nullopt), AppointmentPrintFormatOption::ask);
  EXPECT_EQ(printFormatOptionOf(QStringLiteral("a5")), AppointmentPrintFormatOption::a5);
  // An unknown stored format is treated like an unset one, so the user is asked instead of getting
  // a wrong paper size.
  EXPECT_EQ(printFormatOptionOf(QStringLiteral("letter")), AppointmentPrintFormatOption::ask);
  EXPECT_EQ(printFormatOptionLabel(AppointmentPrintFormatOption::ask), QStringLiteral("Beim Drucken fragen"));
  EXPECT_EQ(printFormatOptionLabel(AppointmentPrintFormatOption::a4),
            label(AppointmentPrintFormat::a4) + QStringLiteral(" (") + subtitle(AppointmentPrintFormat::a4) + QStringLiteral(")"));
  Office o;
  o.onlineBookingAutoConfirm = true;
  EXPECT_EQ(onlineBookingOptionOf(o), OnlineBookingOption::off);  // auto-confirm without booking
  o.onlineBookingEnabled = true;
  EXPECT_EQ(onlineBookingOptionOf(o), OnlineBookingOption::instant);
  // The stored mode is compared after trimming and without regard to case. It must still match as
  // a whole word: "rosters" below falls back to fixed.
  o.schedulingMode = QStringLiteral(" Roster ");
  EXPECT_EQ(schedulingModeOf(o), SchedulingMode::roster);
  o.schedulingMode = QStringLiteral("rosters");
  EXPECT_EQ(schedulingModeOf(o), SchedulingMode::fixed);
}

TEST(SettingsRulesTest, OpenConnectionsCountTheBankLinkAndTheSenderDomainUntilConnected) {
  Office o;
  o.bankConnectionStatus = QStringLiteral("pending");
  o.emailDomainStatus = QStringLiteral("connected");
  // The pending bank link counts as open and the connected domain does not, which gives 1. A null
  // office counts 0, so no badge number arises before there is an office to judge.
  EXPECT_EQ(openConnectionCount(&o), 1);
  EXPECT_EQ(openConnectionCount(nullptr), 0);
  // A default office has neither status set, and an unset status counts as open just like
  // "pending".
  const Office unconnected;
  EXPECT_EQ(openConnectionCount(&unconnected), 2);
  o.bankConnectionStatus = QStringLiteral("connected");
  EXPECT_EQ(openConnectionCount(&o), 0);
}

TEST(SettingsRulesTest, TwoColumnsFrom900PixelsOfTheShownSections) {
  using S = SettingsSectionId;
  // The input order differs from the expected one on purpose: calendar comes first here and last
  // in the result, so the arrangement follows its own fixed order.
  const QList<S> shown{S::calendar, S::colours, S::practicePatients, S::planning};
  // Below 900 the single column is the first list and the second stays empty. One pixel more moves
  // the last three sections to the right.
  EXPECT_EQ(arrangeSettingsSections(899, shown),
            (SettingsArrangement{{S::practicePatients, S::colours, S::planning, S::calendar}, {}}));
  EXPECT_EQ(arrangeSettingsSections(900, shown),
            (SettingsArrangement{{S::practicePatients}, {S::colours, S::planning, S::calendar}}));
  EXPECT_EQ(arrangeSettingsSections(1200, {S::calendar, S::colours, S::gkvBilling, S::onlineBooking, S::questionnairePin,
                                           S::practicePatients, S::planning}),
            (SettingsArrangement{{S::practicePatients, S::onlineBooking},
                                 {S::colours, S::planning, S::calendar, S::gkvBilling, S::questionnairePin}}));
  // The AI service's section closes the left column, or the one column.
  EXPECT_EQ(arrangeSettingsSections(1200, {S::aiService, S::calendar, S::practicePatients}),
            (SettingsArrangement{{S::practicePatients, S::aiService}, {S::calendar}}));
  EXPECT_EQ(arrangeSettingsSections(600, {S::aiService, S::calendar, S::practicePatients}),
            (SettingsArrangement{{S::practicePatients, S::calendar, S::aiService}, {}}));
}

TEST(SettingsRulesTest, TheSwatchShowsTheTypedElseTheStoredColourDarkenedForTheBrand) {
  const QColor primary(0x06, 0x67, 0x5F);
  // An unfinished entry such as "#12" shows no colour, and a blank entry, further down, counts as
  // nothing typed and uses the stored colour.
  EXPECT_EQ(swatchColour(QStringLiteral("#12"), std::nullopt, true, primary), QColor(Qt::transparent));
  EXPECT_EQ(swatchColour(QStringLiteral("#ffffff"), std::nullopt, false, primary), QColor(Qt::white));
  // Only the difference from white is checked, so the exact darkened shade may change without
  // breaking this test.
  EXPECT_NE(swatchColour(QStringLiteral("#ffffff"), std::nullopt, true, primary), QColor(Qt::white));
  EXPECT_EQ(swatchColour(QStringLiteral(" "), QStringLiteral("#0000FF"), false, primary), QColor(Qt::blue));
  EXPECT_EQ(swatchColour({}, std::nullopt, false, primary), QColor(Qt::transparent));
}

// The colours card cut both of its descriptions off ("Zu helle Farben
// werden …"): every row's description is shown whole in its column.
TEST(SettingsRowsTest, EveryDescriptionIsShownWhole) {
  ColourFields colours;
  PracticeAmountFields amounts;
  PlanningValues planning;
  planning.roomManagementEnabled = true;
  OnlineBookingValues booking;
  AiServiceDraft aiDraft;
  AiServiceStatus told;
  told.enabled = true;
  told.host = QStringLiteral("ki.praxis.example");
  // Copied after the host and the enabled flag are set, so the two AI cases differ in nothing but
  // whether the service can be set up here.
  AiServiceStatus settable = told;
  settable.settable = true;
  // A section's rows are checked only if they are listed here, so a new section needs its own
  // entry.
  const struct {
    const char* section;
    QList<SettingsRow> rows;
  } sections[] = {
      {"Farben", colourSettingsRows(colours, {})},
      {"Termineinstellungen", calendarSettingsRows(CalendarSettingsValues{}, {})},
      {"KI-Funktionen", aiServiceSettingsRows(told, aiDraft, {})},
      {"KI-Funktionen einrichten", aiServiceSettingsRows(settable, aiDraft, {})},
      {"Praxis & Patienten", practicePatientSettingsRows(PracticePatientValues{}, amounts, {})},
      {"Kalender & Planung", planningSettingsRows(planning, {})},
      {"GKV-Abrechnung", gkvBillingSettingsRows(GkvBillingValues{}, {})},
      {"Online-Buchung", onlineBookingGeneralRows(booking, {})},
      {"Buchungsgrenzen", onlineBookingLimitRows(booking, {})},
  };
  for (const auto& section : sections)
    for (const SettingsRow& row : section.rows) {
      // A row without a description has no text to compare and would otherwise trip the null check
      // below.
      if (row.description.isEmpty()) continue;
      // The row is built without a parent, so the pointer owns it and deletes it after the pass.
      // The label found inside is valid only that long.
      const std::unique_ptr<QWidget> built(buildSettingsRow(row));
      const auto* text = built->findChild<QLabel*>(QStringLiteral("settings-row-description"));
      ASSERT_NE(text, nullptr) << section.section << ": " << row.title.toStdString();
      // Whitespace is folded on both sides, so line breaks added for wrapping are accepted, while
      // a text shortened with "…" is not.
      EXPECT_EQ(text->text().simplified(), row.description.simplified())
          << section.section << ": " << row.title.toStdString();
    }
}

}  // namespace
}  // namespace tolvane::practice
