/*
 * Tests the rules behind the calendar screen: layout thresholds, toolbar texts and width estimate,
 * the banner and panel shown around appointments, side panel counts, and the small month calendar.
 * The functions take widths, dates and flags as arguments, so no window is opened and the current
 * day is passed in. Expected German texts are compared literally, which means a change of wording
 * has to be made here as well.
 */
#include "calendar/CalendarScreenRules.h"

#include "core/SharedItems.h"
#include "model/Patient.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

DateTime ruleDay(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

TEST(CalendarScreenLayout, ThresholdsOfLayoutAndToolbar) {
  struct Case {
    double width;
    bool portrait;
    bool compact;
    bool phone;
  };
  // The widths sit on both sides of each limit: compact below 1250, phone below 600, with the
  // limit itself belonging to the larger layout. Portrait is compact even at 1600.
  for (const Case& c : {Case{1249, false, true, false}, Case{1250, false, false, false},
                        Case{1600, true, true, false}, Case{599, false, true, true}, Case{600, false, true, false}}) {
    EXPECT_EQ(isCompactCalendarLayout(c.width, c.portrait), c.compact) << c.width;
    EXPECT_EQ(isPhoneCalendarLayout(c.width), c.phone) << c.width;
  }
  EXPECT_TRUE(isToolbarCompact(899, true));
  EXPECT_FALSE(isToolbarCompact(900, true));
  // With false as the second argument the toolbar is compact whatever the 900 limit says, here at
  // 1400.
  EXPECT_TRUE(isToolbarCompact(1400, false));
  EXPECT_EQ(effectiveViewMode(CalendarViewMode::weeks, true), CalendarViewMode::week);
  EXPECT_EQ(effectiveViewMode(CalendarViewMode::weeks, false), CalendarViewMode::weeks);
}

TEST(CalendarScreenLayout, FitEstimateAddsTheConstantsToTheMeasuredWidths) {
  // Two options with icon and label, one with icon only.
  const QList<ToolbarOptionWidth> options = {{true, 20.2}, {true, 30.0}, {true, std::nullopt}};
  // Each option costs 8 + 51, and a label adds its width rounded up to a whole pixel: 20.2 becomes
  // 21. The option without a label adds nothing more, so the sum is 228.
  EXPECT_DOUBLE_EQ(segmentedChoiceWidth(options), 8 + 51 + 21 + 8 + 51 + 30 + 8 + 51);
  ToolbarMeasures m{40, 100, false, false, options};
  // Comes to 40 + 58 + 12 + 196 + 228 = 534. An exact fit still fits; one pixel less does not.
  const double desktop = 40 + 58 + 12 + 196 + segmentedChoiceWidth(options);
  EXPECT_DOUBLE_EQ(toolbarRequiredWidth(m), desktop);
  EXPECT_TRUE(toolbarFits(m, desktop));
  EXPECT_FALSE(toolbarFits(m, desktop - 1));
  m.hasSearchField = true;
  m.showsAiScanner = true;
  // Both flags are on, so this pins their joint effect: 762.8 in total. The 196.0 keeps the
  // division in floating point; with integers 196 * 9 / 5 would drop to 352.
  EXPECT_DOUBLE_EQ(toolbarRequiredWidth(m), 40 + 58 + 12 + (196.0 * 9 / 5 + 24) + 48 + segmentedChoiceWidth(options));
  // The period switcher's minimum counts where the label is shorter.
  m.hasSearchField = false;
  m.showsAiScanner = false;
  m.periodMinimumWidth = 380;
  EXPECT_DOUBLE_EQ(toolbarRequiredWidth(m), 40 + 58 + 12 + 380 + segmentedChoiceWidth(options));
  // Below the 196 the period part takes anyway, so the minimum changes nothing; 380 above replaced
  // it.
  m.periodMinimumWidth = 150;
  EXPECT_DOUBLE_EQ(toolbarRequiredWidth(m), desktop);
}

TEST(CalendarToolbar, TodayButtonLabelAndTargetDay) {
  const DateTime saturday = ruleDay(2026, 12, 19, 10);
  const DateTime sunday = ruleDay(2026, 12, 20, 10);
  const DateTime friday = ruleDay(2026, 12, 18, 10);
  // The label changes only when today falls on a weekend and weekends are hidden, as the next
  // three lines show by varying one condition at a time.
  EXPECT_EQ(todayButtonLabel(saturday, false), QStringLiteral("Wochenstart"));
  EXPECT_EQ(todayButtonLabel(sunday, false), QStringLiteral("Wochenstart"));
  EXPECT_EQ(todayButtonLabel(saturday, true), QStringLiteral("Heute"));
  EXPECT_EQ(todayButtonLabel(friday, false), QStringLiteral("Heute"));
  EXPECT_TRUE(todayButtonHelp(QStringLiteral("Heute")).startsWith(QStringLiteral("Springt im Kalender zum heutigen Tag")));
  EXPECT_TRUE(todayButtonHelp(QStringLiteral("Wochenstart")).startsWith(QStringLiteral("Springt zum Montag")));
  // On a Saturday with hidden weekends the target is the coming Monday.
  EXPECT_TRUE(showsTargetDay(ruleDay(2026, 12, 21), saturday, false));
  EXPECT_FALSE(showsTargetDay(ruleDay(2026, 12, 19), saturday, false));
  // The shown day is midnight and now is 10:00, so the comparison goes by day and not by time.
  EXPECT_TRUE(showsTargetDay(ruleDay(2026, 12, 19), saturday, true));
  EXPECT_TRUE(showsTargetDay(ruleDay(2026, 12, 18), friday, false));
}

TEST(CalendarToolbar, PeriodLabelTooltipsAndListCount) {
  // The list flag wins over view mode and date, neither of which appears in the text.
  EXPECT_EQ(periodLabel(true, CalendarViewMode::week, ruleDay(2026, 12, 17)), QStringLiteral("Alle künftigen Termine"));
  EXPECT_TRUE(periodLabelHelp(false, QStringLiteral("X")).startsWith(QStringLiteral("Angezeigter Zeitraum: X. ")));
  EXPECT_TRUE(periodLabelHelp(true, QStringLiteral("X")).startsWith(QStringLiteral("Die Liste „Alle Termine“")));
  struct Case {
    CalendarViewMode mode;
    const char* previous;
    const char* next;
  };
  for (const Case& c : {Case{CalendarViewMode::day, "Vorheriger Tag", "Nächster Tag"},
                        Case{CalendarViewMode::week, "Vorherige Woche", "Nächste Woche"},
                        Case{CalendarViewMode::weeks, "Vorherige 9 Wochen", "Nächste 9 Wochen"}}) {
    EXPECT_EQ(previousPeriodTooltip(c.mode), QString::fromUtf8(c.previous));
    EXPECT_EQ(nextPeriodTooltip(c.mode), QString::fromUtf8(c.next));
  }
  // An unknown count gives no text at all, while a known 0 is shown, in the plural.
  EXPECT_EQ(listedAppointmentCountText(std::nullopt), std::nullopt);
  EXPECT_EQ(listedAppointmentCountText(1), QStringLiteral("1 Termin"));
  EXPECT_EQ(listedAppointmentCountText(0), QStringLiteral("0 Termine"));
  EXPECT_EQ(listedAppointmentCountText(12), QStringLiteral("12 Termine"));
}

TEST(CalendarToolbar, ViewModeOptionsWithoutNineWeeksOnMobile) {
  const auto desktop = viewModeOptions(false);
  ASSERT_EQ(desktop.size(), 4);
  EXPECT_EQ(desktop[2].label, QStringLiteral("9 Wochen"));
  EXPECT_EQ(desktop[3].label, QStringLiteral("Alle Termine"));
  const auto mobile = viewModeOptions(true);
  // Asserted, not just expected, because the lines below index into the list and must not run on a
  // shorter one.
  ASSERT_EQ(mobile.size(), 3);
  for (const auto& option : mobile) EXPECT_NE(option.label, QStringLiteral("9 Wochen"));
  EXPECT_EQ(selectedViewModeOption(desktop, CalendarViewMode::weeks, false), 2);
  // The list flag overrides the week mode. The index belongs to the list passed in: without the
  // nine weeks, the same option moves from 3 to 2.
  EXPECT_EQ(selectedViewModeOption(desktop, CalendarViewMode::week, true), 3);
  EXPECT_EQ(selectedViewModeOption(mobile, CalendarViewMode::day, true), 2);
  EXPECT_EQ(selectedViewModeOption(mobile, CalendarViewMode::week, false), 1);
}

TEST(CalendarMoveAids, BannerTextAndQuickViewSide) {
  AppointmentWithDetails held;
  held.appointment.edit().start = ruleDay(2026, 12, 17, 9, 30);
  held.appointment.edit().blocker = true;
  EXPECT_EQ(moveBannerText(held),
            QStringLiteral("Freier Termin · 17.12.2026 09:30 wird verschoben — Zielzeit anklicken oder per Rechtsklick einfügen"));
  Patient patient;
  patient.firstName = QStringLiteral("Anna");
  patient.lastName = QStringLiteral("Böhm");
  // The blocker flag is cleared along with setting a patient, so the banner names the person
  // instead of a free appointment.
  held.appointment.edit().blocker = false;
  held.patient = std::make_shared<const Patient>(patient);
  EXPECT_TRUE(moveBannerText(held).startsWith(QStringLiteral("Anna Böhm · 17.12.2026 09:30 wird verschoben")));

  // Window 1600, area right of a 300 px sidebar: its middle lies at 950.
  EXPECT_TRUE(quickViewPanelAtLeft(1200, 1600, 1300));
  EXPECT_FALSE(quickViewPanelAtLeft(600, 1600, 1300));
  EXPECT_FALSE(quickViewPanelAtLeft(std::nullopt, 1600, 1300));
}

TEST(CalendarSidePanelRules, RequestsChipsAndWeekendToggle) {
  auto item = [](const char* status, bool deleted) {
    AppointmentWithDetails a;
    a.appointment.edit().status = QString::fromLatin1(status);
    a.appointment.edit().deleted = deleted;
    return std::make_shared<const AppointmentWithDetails>(a);
  };
  const SharedList<AppointmentWithDetails> items(
      QList<Shared<AppointmentWithDetails>>{item("requested", false), item("requested", true), item("planned", false)});
  // Of the three items one is deleted and one merely planned, so a single open request is left.
  EXPECT_EQ(requestedAppointmentCount(items), 1);
  EXPECT_FALSE(sidePanelShowsChips(1));
  EXPECT_TRUE(sidePanelShowsChips(2));
  EXPECT_TRUE(weekendToggleOffered(true, false));
  EXPECT_FALSE(weekendToggleOffered(true, true));
  EXPECT_FALSE(weekendToggleOffered(false, false));
}

TEST(MiniMonth, StripIndexClampedToItsFortyYears) {
  const auto strip = MonthStrip::startingAt(QDate(2026, 3, 15));
  EXPECT_EQ(strip.monthAt(0), QDate(2006, 1, 1));
  EXPECT_EQ(strip.monthAt(479), QDate(2045, 12, 1));
  // The strip starts in January twenty years earlier, so March 2026 is 20 * 12 + 2 = 242; the day
  // of the month plays no part. Dates outside the 480 months land on the nearest end, not on -1.
  EXPECT_EQ(strip.indexOf(QDate(2026, 3, 15)), 242);
  EXPECT_EQ(strip.indexOf(QDate(2005, 12, 31)), 0);
  EXPECT_EQ(strip.indexOf(QDate(2046, 1, 1)), 479);
}

TEST(MiniMonth, RowsColumnsAndLooks) {
  EXPECT_EQ(miniMonthRowCount(2027, 2), 4);  // the 1st a Monday, 28 days
  EXPECT_EQ(miniMonthRowCount(2026, 3), 6);  // the 1st a Sunday, 31 days
  // The grid starts on the Monday on or before the 1st. For March 2026 that puts 6 days ahead of
  // the 31, and 37 cells need 6 rows.
  EXPECT_EQ(miniMonthGridStart(2026, 3), QDate(2026, 2, 23));
  const auto rows = miniMonthRows(2026, 8, false);  // 1 August 2026 is a Saturday
  for (const auto& row : rows) EXPECT_EQ(row.size(), 5);
  // Without weekends this first row holds 27 to 31 July and no day of August, yet it is kept.
  EXPECT_EQ(rows.first().first(), QDate(2026, 7, 27));
  EXPECT_EQ(miniMonthRows(2026, 8, true).first().size(), 7);

  const QDate earliest(2026, 6, 17);
  EXPECT_EQ(miniMonthDayAlpha(QDate(2026, 7, 27), 2026, 8, earliest), 128);
  EXPECT_EQ(miniMonthDayAlpha(QDate(2026, 8, 3), 2026, 8, earliest), 255);
  // Being before the earliest day outweighs belonging to the shown month: 64 instead of 255. A day
  // of a neighbouring month that is still in range gets 128.
  EXPECT_EQ(miniMonthDayAlpha(QDate(2026, 6, 16), 2026, 6, earliest), 64);
  // Goes by month: June holds the earliest day, so nothing before it can be reached, though from
  // July one step back is possible.
  EXPECT_FALSE(miniMonthPreviousActive(QDate(2026, 6, 1), earliest));
  EXPECT_TRUE(miniMonthPreviousActive(QDate(2026, 7, 1), earliest));
  // A month before the earliest day opens the picker on that day; later ones pass unchanged.
  EXPECT_EQ(miniMonthPickerInitial(QDate(2026, 1, 1), earliest), earliest);
  EXPECT_EQ(miniMonthPickerInitial(QDate(2026, 9, 1), earliest), QDate(2026, 9, 1));
}

TEST(CalendarScreenRules, TheQuickViewTakesFortyPercentButNeverLessThanItsContentNeedsNorMoreThanTheArea) {
  EXPECT_EQ(quickViewPanelWidth(1190, 300), 476);  // 1600 × 1000
  EXPECT_EQ(quickViewPanelWidth(900, 420), 420);   // the content's words and buttons whole
  // The cap comes last: 40 % of 400 is 160, the content raises it to 420, and the area cuts it to
  // 400 - 16 = 384. An area of 0 gives 0, not -16.
  EXPECT_EQ(quickViewPanelWidth(400, 420), 384);   // the area less 8 on each side
  EXPECT_EQ(quickViewPanelWidth(0, 420), 0);
}

TEST(MiniMonth, HelpTexts) {
  // With all three flags set, the notes for today and for the chosen day appear side by side,
  // followed by the click hint. With none set, the text explains the greyed day and offers no
  // click.
  const QString both = miniMonthDayHelp(QDate(2026, 12, 17), true, true, true);
  EXPECT_TRUE(both.contains(QStringLiteral(" (heute, gefüllter Kreis)")));
  EXPECT_TRUE(both.contains(QStringLiteral(" — gerade gewählt (Ring)")));
  EXPECT_TRUE(both.endsWith(QStringLiteral(". Ein Klick springt im Kalender zu diesem Tag.")));
  EXPECT_TRUE(miniMonthDayHelp(QDate(2026, 1, 5), false, false, false)
                  .endsWith(QStringLiteral(" liegt vor dem Zeitraum, den der Kalender zeigt — deshalb ausgegraut.")));
  EXPECT_EQ(miniMonthWeekdayHelp(0),
            QStringLiteral("Spalte für Montag im Monatskalender. Ein Klick auf einen Tag darunter springt im Kalender dorthin."));
  EXPECT_TRUE(miniMonthWeekdayHelp(6).contains(QStringLiteral("Sonntag")));
}

TEST(MiniMonth, WeekdayHeadsAreTheAbbreviatedWeekdaysInUpperCase) {
  const QStringList heads{"MO.", "DI.", "MI.", "DO.", "FR.", "SA.", "SO."};
  // Column 0 is Monday, as in the weekday help; the streamed column tells which head failed.
  for (int column = 0; column < 7; ++column) EXPECT_EQ(miniMonthWeekdayHead(column), heads[column]) << column;
}

}  // namespace
}  // namespace tolvane
