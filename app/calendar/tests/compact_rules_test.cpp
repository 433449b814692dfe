/*
 * Checks the plain functions that decide what the compact calendar shows: the chip row, the
 * phone's title and actions, the lit mode toggle, and whether a flick closes the month. They are
 * called with values alone and no widget, so a failure points at a rule and not at a layout. Rules
 * with several inputs run as tables, one row per combination.
 */
#include "calendar/CalendarCompactRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(CalendarCompactRules, ChipRowOnPhonesAlwaysOnTabletsAfterTheToggle) {
  struct Case {
    int therapists;
    bool phone;
    bool toggled;
    bool shown;
  };
  // With one therapist the row stays hidden even when toggled on. With two, a phone shows it
  // untoggled, while a tablet waits for the toggle.
  for (const Case& c : {Case{1, true, true, false}, Case{1, false, true, false}, Case{2, true, false, true},
                        Case{2, false, false, false}, Case{3, false, true, true}, Case{0, true, false, false}}) {
    EXPECT_EQ(compactChipRowShown(c.therapists, c.phone, c.toggled), c.shown)
        << c.therapists << " " << c.phone << " " << c.toggled;
  }
  EXPECT_FALSE(tabletChipToggleOffered(1));
  EXPECT_TRUE(tabletChipToggleOffered(2));
  EXPECT_EQ(compactChipRowGap(true), 16);
  EXPECT_EQ(compactChipRowGap(false), 8);
}

TEST(CalendarCompactRules, PhoneTitleByMode) {
  const DateTime wednesday = DateTime::local(2026, 12, 16, 10);
  struct Case {
    bool list;
    CalendarViewMode mode;
    QString title;
    bool fitted;
  };
  // The list flag wins over the mode: the first row passes day mode and still expects the list's
  // title. Only the single date counts as fitted.
  for (const Case& c : {Case{true, CalendarViewMode::day, QStringLiteral("Alle künftigen Termine"), false},
                        Case{false, CalendarViewMode::day, QStringLiteral("16.12.2026"), true},
                        Case{false, CalendarViewMode::week, QStringLiteral("Dezember 2026"), false},
                        Case{false, CalendarViewMode::weeks, QStringLiteral("Dezember 2026 - Februar 2027"), false}}) {
    EXPECT_EQ(phoneTopBarTitle(c.list, c.mode, wednesday), c.title);
    EXPECT_EQ(phoneTitleFitted(c.list, c.mode), c.fitted) << c.title.toStdString();
  }
}

TEST(CalendarCompactRules, PhoneActionsAndLitToggle) {
  EXPECT_TRUE(phoneTodayActionShown(false, false));
  EXPECT_FALSE(phoneTodayActionShown(false, true));
  EXPECT_FALSE(phoneTodayActionShown(true, false));
  EXPECT_EQ(litPhoneModeToggle(true, CalendarViewMode::day), PhoneModeToggle::all);
  EXPECT_EQ(litPhoneModeToggle(false, CalendarViewMode::day), PhoneModeToggle::day);
  EXPECT_EQ(litPhoneModeToggle(false, CalendarViewMode::week), PhoneModeToggle::week);
  // The phone has no toggle for this mode, so none may be lit.
  EXPECT_EQ(litPhoneModeToggle(false, CalendarViewMode::weeks), std::nullopt);
  EXPECT_EQ(phoneModeToggleLabel(PhoneModeToggle::all), QStringLiteral("Alle Termine"));
  EXPECT_TRUE(phoneSearchOpensAtStart(QStringLiteral("Böhm")));
  EXPECT_FALSE(phoneSearchOpensAtStart(QString()));
  EXPECT_TRUE(phoneSearchCloseShown(QString()));
  EXPECT_FALSE(phoneSearchCloseShown(QStringLiteral("B")));
}

TEST(CalendarCompactRules, OnlyAFastUpwardFlickClosesTheMonth) {
  struct Case {
    double fromY, toY;
    qint64 fromMs, toMs;
    bool closes;
  };
  // Speed is distance over time: 20 px in 100 ms is 200 px/s and stays open, 21 px is 210 px/s and
  // closes. Equal timestamps must count as no flick, since there is no time to divide by.
  for (const Case& c : {Case{300, 200, 1000, 1100, true},    // 1000 px/s up
                        Case{300, 200, 1000, 2000, false},   // 100 px/s up: a slow drag
                        Case{300, 280, 1000, 1100, false},   // exactly 200 px/s
                        Case{300, 279, 1000, 1100, true},    // just above
                        Case{200, 300, 1000, 1100, false},   // downwards
                        Case{300, 200, 1000, 1000, false}}) {  // no time passed
    EXPECT_EQ(closesMonthPanel(verticalSpeed(c.fromY, c.fromMs, c.toY, c.toMs)), c.closes)
        << c.fromY << "→" << c.toY << " in " << (c.toMs - c.fromMs) << " ms";
  }
}

}  // namespace
}  // namespace tolvane
