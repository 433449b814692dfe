/*
 * Checks the decisions behind the main navigation and the global shortcuts as plain functions,
 * without creating a widget. Role and rights give the visible entries, and these give the key of
 * the tab router. Window measures give the number of rows or slots that fit, and from it comes a
 * NavOverflow: how many entries are shown and whether "Mehr" follows them. Slot choice, selection
 * and the overflow badge build on that split. A key event is first reduced to key and phase, and
 * is then asked separately whether it is swallowed and what it triggers.
 */
#include "shell/scaffold/GlobalShortcuts.h"
#include "shell/scaffold/MainNavigation.h"

#include "ui/theme/Theme.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// The set holds exactly the rights listed; the role adds none, which lets the tests set a role
// against rights that don't fit it.
RolePermissions withRights(UserRole role, std::initializer_list<OfficePermission> rights) {
  RolePermissions p{role, {}};
  for (OfficePermission r : rights) p.permissions.insert(r);
  return p;
}

QStringList labelsOf(const QList<MainNavItem>& items) {
  QStringList out;
  for (const MainNavItem& i : items) out.append(i.label);
  return out;
}

// No permission set (nullopt) and an empty one are different things. With nullopt the role
// decides, so the receptionist sees all eight entries; with noRights() the same role is left with
// the four that need no right.
TEST(MainNavigationTest, VisibleEntriesFollowRoleAndRights) {
  const QStringList all = {"Termine",   "Patienten", "Therapeuten", "Abrechnung",
                           "Nachrichten", "Statistik", "Praxis",      "Profil"};
  EXPECT_EQ(labelsOf(visibleMainNavItems(UserRole::therapist, std::nullopt)),
            (QStringList{"Termine", "Patienten", "Therapeuten", "Profil"}));
  EXPECT_EQ(labelsOf(visibleMainNavItems(UserRole::receptionist, std::nullopt)), all);
  EXPECT_EQ(labelsOf(visibleMainNavItems(UserRole::admin, std::nullopt)), all);
  // A permission set decides on its own, whatever the role.
  const RolePermissions messagesOnly = withRights(UserRole::therapist, {OfficePermission::messagesTab});
  EXPECT_EQ(labelsOf(visibleMainNavItems(UserRole::therapist, messagesOnly)),
            (QStringList{"Termine", "Patienten", "Therapeuten", "Nachrichten", "Profil"}));
  EXPECT_EQ(labelsOf(visibleMainNavItems(UserRole::receptionist, RolePermissions::noRights())),
            (QStringList{"Termine", "Patienten", "Therapeuten", "Profil"}));
}

TEST(MainNavigationTest, TheTabRouterKeyChangesWithTheVisibleSet) {
  const QString receptionist =
      mainTabRouterKey(UserRole::receptionist, visibleMainNavItems(UserRole::receptionist, std::nullopt));
  EXPECT_EQ(receptionist,
            QStringLiteral("UserRole.receptionist-calendar-patients-therapists-invoice-communication-statistics-"
                           "office-profile"));
  // The role stays the same, so just the list of entries in the key can make the two differ. That
  // difference is what makes the scaffold start a new router.
  const RolePermissions withoutBackOffice = withRights(UserRole::receptionist, {OfficePermission::messagesTab});
  EXPECT_NE(mainTabRouterKey(UserRole::receptionist, visibleMainNavItems(UserRole::receptionist, withoutBackOffice)),
            receptionist);
}

TEST(MainNavigationTest, SideMenuRowsAndOverflow) {
  // 165 + 32 of fixed parts, 90 per row at text scale 1.
  EXPECT_EQ(sideMenuRowFit(197 + 8 * 90, 1.0, 0, 0), 8);
  // One pixel short costs a whole row: 719 / 90 is rounded down to 7.
  EXPECT_EQ(sideMenuRowFit(197 + 8 * 90 - 1, 1.0, 0, 0), 7);
  // With 10 and 10 taken off, 700 of the 720 are left for rows, and 700 / 90 gives 7.
  EXPECT_EQ(sideMenuRowFit(197 + 8 * 90, 1.0, 10, 10), 7);
  // Larger text: the fixed part grows by s16 − 16, each row by s20 − 20.
  EXPECT_EQ(sideMenuRowFit(165 + 3.2 + 32 + 4 * 94, 1.2, 0, 0), 4);
  // Twice the base size gives 1.3 and not 2, so the scale is capped.
  EXPECT_DOUBLE_EQ(sideMenuTextScale(26, 13), 1.3);
  EXPECT_DOUBLE_EQ(sideMenuTextScale(13, 13), 1.0);

  struct Case {
    int fit, n;
    NavOverflow expected;
  };
  // "Mehr" takes up a row itself, so 6 rows for 8 entries show 5 and "Mehr". The result does not
  // go below one entry, even for a negative fit in a very low window.
  const QList<Case> cases = {
      {8, 8, {8, false}},   // exactly n rows: no "Mehr"
      {9, 8, {8, false}},
      {6, 8, {5, true}},    // fit − 1 entries and "Mehr"
      {0, 8, {1, true}},    // not a single row: one entry and "Mehr"
      {-3, 8, {1, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(sideMenuOverflow(c.fit, c.n), c.expected) << c.fit << " " << c.n;
}

TEST(MainNavigationTest, BottomBarRule) {
  // Below a width of 800 the bar has room for five slots. Six entries become four and "Mehr",
  // while five just fit; from 800 on, six are shown in full.
  EXPECT_EQ(bottomBarOverflow(799, 6), (NavOverflow{4, true}));
  EXPECT_EQ(bottomBarOverflow(800, 6), (NavOverflow{6, false}));
  EXPECT_EQ(bottomBarOverflow(799, 5), (NavOverflow{5, false}));
  EXPECT_TRUE(ui::screenOrientationOf(QSize(700, 700)) == ui::ScreenOrientation::portrait);
}

TEST(MainNavigationTest, SlotsSelectionAndTheMoreSlot) {
  // Five slots on 500 are 100 wide each, so 499.9 is still slot 4. Without a width or without
  // slots there is nothing to divide by, and the answer is nullopt.
  EXPECT_EQ(slotUnderPointer(0, 500, 5), 0);
  EXPECT_EQ(slotUnderPointer(499.9, 500, 5), 4);
  EXPECT_EQ(slotUnderPointer(650, 500, 5), 4);  // clamped
  EXPECT_EQ(slotUnderPointer(-5, 500, 5), 0);
  EXPECT_EQ(slotUnderPointer(10, 0, 5), std::nullopt);
  EXPECT_EQ(slotUnderPointer(10, 500, 0), std::nullopt);

  const NavOverflow bar{4, true};
  // With four entries shown, slots 0 to 3 are pages and slot 4 is "Mehr", which comes back with
  // index -1.
  EXPECT_EQ(chooseSlot(2, bar), (SlotChoice{false, 2}));
  EXPECT_EQ(chooseSlot(4, bar), (SlotChoice{true, -1}));  // "Mehr" never activates a page itself
  EXPECT_EQ(selectedSlot(6, bar), 4);                     // a hidden page selects "Mehr"
  EXPECT_EQ(selectedSlot(3, bar), 3);
  EXPECT_EQ(selectedSlot(6, NavOverflow{8, false}), 6);
}

TEST(MainNavigationTest, TheOverflowBadgeSumsTheHiddenBadges) {
  const QList<MainNavItem> menu = mainNavMenu();
  const QList<MainNavItem> hidden = menu.mid(4);
  MainNavBadges badges;
  badges.insert(MainNavItemType::communication, ui::NavBadge{ui::MainNavBadgeTone::warning, 2, std::nullopt});
  badges.insert(MainNavItemType::office, ui::NavBadge{ui::MainNavBadgeTone::success, std::nullopt, std::nullopt});
  badges.insert(MainNavItemType::calendar, ui::NavBadge{ui::MainNavBadgeTone::success, 5, std::nullopt});  // shown
  // The count is 2 from the messages plus 1 for the office badge, which has no number: 3. The
  // calendar's 5 stays out because its entry is shown. The tone is error although neither hidden
  // badge has it.
  const std::optional<ui::NavBadge> more = overflowBadge(hidden, badges);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->tone, ui::MainNavBadgeTone::error);
  EXPECT_EQ(more->count, 3);
  badges.remove(MainNavItemType::communication);
  badges.remove(MainNavItemType::office);
  EXPECT_EQ(overflowBadge(hidden, badges), std::nullopt);
}

TEST(MainNavigationTest, SlideDirectionAndInsets) {
  // Going to a higher index is 1, to a lower one -1. The flag then picks the axis: true gives
  // right or left, false bottom or top.
  EXPECT_EQ(slideDirection(1, 4), 1);
  EXPECT_EQ(slideDirection(4, 1), -1);
  EXPECT_EQ(slideEdge(slideDirection(1, 4), true), SlideEdge::right);
  EXPECT_EQ(slideEdge(slideDirection(1, 4), false), SlideEdge::bottom);
  EXPECT_EQ(slideEdge(slideDirection(4, 1), true), SlideEdge::left);
  EXPECT_EQ(slideEdge(slideDirection(4, 1), false), SlideEdge::top);
  EXPECT_EQ(pageTopInset(MainNavItemType::therapists), 32);
  EXPECT_EQ(pageTopInset(MainNavItemType::invoice), 0);
}

TEST(GlobalShortcutsTest, SwallowAndActTable) {
  using P = ShortcutKeyEvent::Phase;
  struct Case {
    const char* name;
    int key;
    P phase;
    bool suppressed, patientFacing;
    bool swallowed;
    std::optional<GlobalShortcut> acts;
  };
  // Suppression swallows press, repeat and release alike, so no half of a key stroke gets through.
  // In patient-facing mode Escape and F9 still act, and the other shortcut keys are swallowed. F12
  // passes even with both flags set.
  const QList<Case> cases = {
      {"suppressed F2 press", Qt::Key_F2, P::press, true, false, true, std::nullopt},
      {"suppressed F2 release", Qt::Key_F2, P::release, true, false, true, std::nullopt},
      {"patient-facing Escape", Qt::Key_Escape, P::press, false, true, false, GlobalShortcut::back},
      {"patient-facing F9", Qt::Key_F9, P::press, false, true, false, GlobalShortcut::lock},
      {"patient-facing F1 press", Qt::Key_F1, P::press, false, true, true, std::nullopt},
      {"patient-facing F6 repeat", Qt::Key_F6, P::repeat, false, true, true, std::nullopt},
      {"patient-facing F3 release", Qt::Key_F3, P::release, false, true, true, std::nullopt},
      {"patient-facing Escape repeat", Qt::Key_Escape, P::repeat, false, true, false, std::nullopt},
      {"Escape press", Qt::Key_Escape, P::press, false, false, false, GlobalShortcut::back},
      {"Escape repeat falls through", Qt::Key_Escape, P::repeat, false, false, false, std::nullopt},
      {"suppressed Escape repeat", Qt::Key_Escape, P::repeat, true, false, true, std::nullopt},
      {"F4", Qt::Key_F4, P::press, false, false, false, GlobalShortcut::calendarToday},
      {"F12 never", Qt::Key_F12, P::press, true, true, false, std::nullopt},
      {"F7 unmapped", Qt::Key_F7, P::press, false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const ShortcutKeyEvent e{c.key, c.phase};
    EXPECT_EQ(isGlobalShortcutSwallowed(e, c.suppressed, c.patientFacing), c.swallowed) << c.name;
    EXPECT_EQ(globalShortcutFor(e, c.suppressed, c.patientFacing), c.acts) << c.name;
  }
}

TEST(GlobalShortcutsTest, ModifiersPlayNoPartAndRepeatsAreSeen) {
  QKeyEvent shiftF5(QEvent::KeyPress, Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(globalShortcutFor(shortcutKeyEventOf(shiftF5), false, false), GlobalShortcut::patients);
  // Qt reports a held key as further KeyPress events, and the last argument, auto-repeat, is the
  // one thing that sets them apart. Without the repeat phase a held Escape would go back again and
  // again.
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
  EXPECT_EQ(shortcutKeyEventOf(held).phase, ShortcutKeyEvent::Phase::repeat);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
  EXPECT_EQ(shortcutKeyEventOf(up).phase, ShortcutKeyEvent::Phase::release);
  EXPECT_EQ(rootNavigatorObservers().size(), 1);
}

}  // namespace
}  // namespace tolvane::shell
