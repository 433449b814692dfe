#pragma once
// The decisions of the main scaffold, as pure functions tested without
// widgets: which areas a person sees, the key of the tab router, how many
// rows the side menu fits and what moves under "Mehr", the bottom bar's
// rule, the slot under a pointer, the badge of "Mehr", which slot is
// selected and from which side a new page slides in.

#include "model/StoredEnums.h"
#include "ui/components/Badges.h"
#include "ui/theme/Icons.h"

#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace tolvane::shell {

enum class MainNavItemType { calendar, patients, therapists, invoice, communication, statistics, leistungen, office, profile };
QString mainNavItemTypeName(MainNavItemType type);
inline size_t qHash(MainNavItemType type, size_t seed = 0) noexcept { return ::qHash(int(type), seed); }

struct MainNavItem {
  MainNavItemType type;
  QString label;
  ui::IconGlyph icon;
  bool mirroredInRtl = false;
  QString routeName;  // a child route of MainScaffold
  bool operator==(const MainNavItem&) const = default;
};

using MainNavBadges = QHash<MainNavItemType, ui::NavBadge>;

// The eight entries in menu order (the service catalogue has none: the
// practice page shows it).
const QList<MainNavItem>& mainNavMenu();

// The entries a person sees: calendar, patients, therapists and profile
// always; invoicing, statistics and practice with the back-office right;
// messages with the messages right. Without a permission set every role but
// the therapist has both rights.
QList<MainNavItem> visibleMainNavItems(UserRole role, const std::optional<RolePermissions>& permissions);

// "UserRole.<role>" and the visible entries' type names joined by "-"; a new
// key means a new tab router that starts on its first tab.
QString mainTabRouterKey(UserRole role, const QList<MainNavItem>& visible);

// The text scale the side menu is laid out under: the application font's
// size against its default, at most 1.3 (and not below 0).
double sideMenuTextScale(double fontPixelSize, double defaultPixelSize);

// Rows that fit into height H of the side menu, with s16 and s20 the sizes
// 16 and 20 under the text scale: floor((H − (165 + (s16 − 16)) −
// (top + bottom inset + 32)) / (90 + (s20 − 20))).
int sideMenuRowFit(double height, double textScale, double topInset, double bottomInset);

// How many entries a navigation shows, and whether a "Mehr" slot follows.
struct NavOverflow {
  int shown = 0;
  bool overflows = false;
  int slotCount() const { return shown + (overflows ? 1 : 0); }
  bool operator==(const NavOverflow&) const = default;
};
// The side menu: n entries and room for `fit` rows; when they do not all
// fit, fit − 1 entries (at least 1, at most n) and "Mehr".
NavOverflow sideMenuOverflow(int fit, int n);
// The bottom bar: narrower than 800 with more than five entries shows four
// and "Mehr"; otherwise all.
NavOverflow bottomBarOverflow(double width, int n);

// The slot under a pointer at x on a bar of width w with k slots:
// floor(x / w × k) clamped to 0 … k − 1; none for w ≤ 0 or k = 0.
std::optional<int> slotUnderPointer(double x, double width, int slots);

// What a chosen slot does: the "Mehr" slot (or any slot at or after the
// first hidden entry) opens the sheet and never activates a page itself.
struct SlotChoice {
  bool openMore = false;
  int activate = -1;  // the page position when not openMore
  bool operator==(const SlotChoice&) const = default;
};
SlotChoice chooseSlot(int slot, const NavOverflow& layout);

// The selected slot: the active page's, or "Mehr" when the page is hidden.
int selectedSlot(int activeIndex, const NavOverflow& layout);

// The badge of "Mehr" over the hidden entries: tone error, the sum of their
// counts (a badge without count counts 1); none when no hidden entry has one.
std::optional<ui::NavBadge> overflowBadge(const QList<MainNavItem>& hidden, const MainNavBadges& badges);

// +1 when the new index is greater than the last one, else −1.
int slideDirection(int lastIndex, int newIndex);

// Where the new page enters from during a switch: horizontal in portrait,
// vertical in landscape; +1 from the right or from below.
enum class SlideEdge { right, left, bottom, top };
SlideEdge slideEdge(int direction, bool portrait);

// The three areas whose pages get 32 of space above them.
int pageTopInset(MainNavItemType type);

}  // namespace tolvane::shell
