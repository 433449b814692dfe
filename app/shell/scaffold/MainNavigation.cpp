/*
 * Turns role, permissions, sizes and indices into navigation decisions without touching a widget.
 * The menu table is filtered to the visible entries, and positions in that filtered list are the
 * indices the other functions work with. A row fit or a width becomes a NavOverflow, which
 * chooseSlot() and selectedSlot() read so that the slot after the shown entries stands for the
 * hidden ones. Apart from the menu table, built on first use, nothing is kept between calls.
 */
#include "shell/scaffold/MainNavigation.h"

#include <algorithm>
#include <cmath>

namespace tolvane::shell {

namespace {
constexpr int kBottomBarWideWidth = 800;
constexpr int kBottomBarMaxEntries = 5;
constexpr int kBottomBarShownWhenOverflowing = 4;
constexpr double kMaxSideMenuTextScale = 1.3;

// A permission set decides alone once it is present; the role counts only without one.
bool hasRight(UserRole role, const std::optional<RolePermissions>& permissions, OfficePermission right) {
  if (permissions) return permissions->can(right);
  return role != UserRole::therapist;
}
}  // namespace

QString mainNavItemTypeName(MainNavItemType type) {
  switch (type) {
    case MainNavItemType::calendar: return QStringLiteral("calendar");
    case MainNavItemType::patients: return QStringLiteral("patients");
    case MainNavItemType::therapists: return QStringLiteral("therapists");
    case MainNavItemType::invoice: return QStringLiteral("invoice");
    case MainNavItemType::communication: return QStringLiteral("communication");
    case MainNavItemType::statistics: return QStringLiteral("statistics");
    case MainNavItemType::leistungen: return QStringLiteral("leistungen");
    case MainNavItemType::office: return QStringLiteral("office");
    case MainNavItemType::profile: return QStringLiteral("profile");
  }
  return {};
}

const QList<MainNavItem>& mainNavMenu() {
  using ui::IconGlyph;
  using ui::IconStyle;
  // Static, so the returned reference stays valid; the order of this list becomes the order of
  // slots and tab positions.
  static const QList<MainNavItem> menu = {
      {MainNavItemType::calendar, QStringLiteral("Termine"), IconGlyph{60364, IconStyle::rounded}, false,
       QStringLiteral("CalendarRoute")},
      {MainNavItemType::patients, QStringLiteral("Patienten"), IconGlyph{59098, IconStyle::rounded}, false,
       QStringLiteral("PatientsRoute")},
      {MainNavItemType::therapists, QStringLiteral("Therapeuten"), IconGlyph{57630, IconStyle::rounded}, false,
       QStringLiteral("TherapistsRoute")},
      {MainNavItemType::invoice, QStringLiteral("Abrechnung"), IconGlyph{61294, IconStyle::outlined}, true,
       QStringLiteral("InvoiceRoute")},
      {MainNavItemType::communication, QStringLiteral("Nachrichten"), IconGlyph{57689, IconStyle::rounded}, false,
       QStringLiteral("CommunicationRoute")},
      {MainNavItemType::statistics, QStringLiteral("Statistik"), IconGlyph{57963, IconStyle::outlined}, false,
       QStringLiteral("StatisticsRoute")},
      {MainNavItemType::office, QStringLiteral("Praxis"), IconGlyph{58553, IconStyle::rounded}, false,
       QStringLiteral("OfficeRoute")},
      {MainNavItemType::profile, QStringLiteral("Profil"), IconGlyph{61651, IconStyle::rounded}, false,
       QStringLiteral("ProfileRoute")},
  };
  return menu;
}

QList<MainNavItem> visibleMainNavItems(UserRole role, const std::optional<RolePermissions>& permissions) {
  const bool backOffice = hasRight(role, permissions, OfficePermission::backofficeTabs);
  const bool messages = hasRight(role, permissions, OfficePermission::messagesTab);
  QList<MainNavItem> out;
  for (const MainNavItem& item : mainNavMenu()) {
    switch (item.type) {
      case MainNavItemType::invoice:
      case MainNavItemType::statistics:
      case MainNavItemType::office:
        if (backOffice) out.append(item);
        break;
      case MainNavItemType::communication:
        if (messages) out.append(item);
        break;
      default: out.append(item);
    }
  }
  return out;
}

// The role is part of the key, so a change of role gives a new key even when the visible entries
// stay the same.
QString mainTabRouterKey(UserRole role, const QList<MainNavItem>& visible) {
  QStringList parts{QStringLiteral("UserRole.") + storedName(role)};
  for (const MainNavItem& item : visible) parts.append(mainNavItemTypeName(item.type));
  return parts.join(QLatin1Char('-'));
}

double sideMenuTextScale(double fontPixelSize, double defaultPixelSize) {
  // The negated comparisons also catch NaN, which falls back to 1 like a size of 0 or below.
  if (!(defaultPixelSize > 0) || !(fontPixelSize > 0)) return 1.0;
  return std::min(fontPixelSize / defaultPixelSize, kMaxSideMenuTextScale);
}

// Height 800 at scale 1 without insets gives (800 − 165 − 32) / 90 = 6.7, so 6 rows. Heights below
// 197 give a negative count, which sideMenuOverflow() lifts to one entry.
int sideMenuRowFit(double height, double textScale, double topInset, double bottomInset) {
  const double s16 = 16 * textScale;
  const double s20 = 20 * textScale;
  const double rowHeight = 90 + (s20 - 20);
  return int(std::floor((height - (165 + (s16 - 16)) - (topInset + bottomInset + 32)) / rowHeight));
}

NavOverflow sideMenuOverflow(int fit, int n) {
  if (n <= 0) return {0, false};
  if (fit >= n) return {n, false};
  // One row goes to the overflow slot: room for 6 rows with 8 entries shows 5 of them. The return
  // for n ≤ 0 keeps the clamp's bounds in order.
  return {std::clamp(fit - 1, 1, n), true};
}

NavOverflow bottomBarOverflow(double width, int n) {
  if (width < kBottomBarWideWidth && n > kBottomBarMaxEntries) return {kBottomBarShownWhenOverflowing, true};
  return {std::max(n, 0), false};
}

std::optional<int> slotUnderPointer(double x, double width, int slots) {
  if (width <= 0 || slots <= 0) return std::nullopt;
  // On a bar 500 wide with 5 slots, x = 250 gives slot 2; x = 500 gives 5 and is clamped to 4.
  const int slot = int(std::floor(x / width * slots));
  return std::clamp(slot, 0, slots - 1);
}

SlotChoice chooseSlot(int slot, const NavOverflow& layout) {
  if (layout.overflows && slot >= layout.shown) return {true, -1};
  return {false, slot};
}

int selectedSlot(int activeIndex, const NavOverflow& layout) {
  // With 5 entries shown, active position 6 selects slot 5, the one that opens the hidden entries.
  if (layout.overflows && activeIndex >= layout.shown) return layout.shown;
  return activeIndex;
}

std::optional<ui::NavBadge> overflowBadge(const QList<MainNavItem>& hidden, const MainNavBadges& badges) {
  bool any = false;
  int count = 0;
  for (const MainNavItem& item : hidden) {
    const auto it = badges.constFind(item.type);
    if (it == badges.cend()) continue;
    any = true;
    // A hidden badge with count 3 and one without a count add up to 4. A count of 0 adds nothing
    // but still makes the badge appear.
    count += it->count.value_or(1);
  }
  if (!any) return std::nullopt;
  ui::NavBadge badge;
  badge.tone = ui::MainNavBadgeTone::error;
  badge.count = count;
  return badge;
}

int slideDirection(int lastIndex, int newIndex) { return newIndex > lastIndex ? 1 : -1; }

SlideEdge slideEdge(int direction, bool portrait) {
  if (portrait) return direction > 0 ? SlideEdge::right : SlideEdge::left;
  return direction > 0 ? SlideEdge::bottom : SlideEdge::top;
}

int pageTopInset(MainNavItemType type) {
  switch (type) {
    case MainNavItemType::calendar:
    case MainNavItemType::patients:
    case MainNavItemType::therapists: return 32;
    default: return 0;
  }
}

}  // namespace tolvane::shell
