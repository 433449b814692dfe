#pragma once
// The layout decisions of the page frame as pure functions: the action
// bar's compact mode, the tab selection's start, the section header's
// geometry and tab requests, the list table's column widths and initials, the
// floating footer's two limits. Widgets only apply what these answer.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::ui {

// Action bar ---------------------------------------------------------------

// 400 without a label on the first action, 500 with one but none on
// action D, 600 with both.
int actionBarCompactThreshold(bool firstActionLabelled, bool actionDLabelled);

// What the bar would need with labelled buttons. Label widths are measured
// in the title-medium style by the caller.
struct ActionBarMeasure {
  bool backShown = false;
  bool hasLeading = false;
  QList<double> actionLabelWidths;  // the set labels of A–D and the first action
  std::optional<double> shareLabelWidth;  // the share menu's current label; none without a menu
  bool shareSingleAction = false;
  std::optional<double> primaryLabelWidth;  // none without a primary action; 0 for an icon alone
};
double actionBarMeasuredWidth(const ActionBarMeasure& m);

// Compact below the threshold, or when the measured width exceeds the
// available one; an unbounded or undefined available width never counts.
bool actionBarCompact(double windowWidth, int threshold, double measuredWidth, double availableWidth);

// Tabs ---------------------------------------------------------------------

// initialIndex within 0 … tabCount − 1 (a count below 1 counts as 1).
int clampedTabIndex(int initialIndex, int tabCount);

// A request to open one tab of a page, held application-wide.
struct TabRequest {
  QString pageKey;
  QString tabKey;
  bool operator==(const TabRequest&) const = default;
};

// Page keys that stand for a tab of another page.
struct TabRequestAlias {
  QString alias;
  QString pageKey;
  QString tabKey;
};
const QList<TabRequestAlias>& tabRequestAliases();

// The tab a header with pageKey and tabKeys opens for the request: its index
// and whether the request named the page directly (only then the header
// clears it). None when the request is for another page or its tab key is
// not in the list.
struct ResolvedTabRequest {
  int index = 0;
  bool direct = false;
  bool operator==(const ResolvedTabRequest&) const = default;
};
std::optional<ResolvedTabRequest> resolveTabRequest(const TabRequest& request, const QString& pageKey,
                                                    const QStringList& tabKeys);

// The section header's form and heights.
struct SectionHeaderGeometry {
  bool hasTabs = false;
  bool segmented = false;
  int topInset = 0;      // a
  int tabArea = 0;       // d
  int belowTabs = 0;     // e
  int panelHeight = 0;   // a + d + e
  int bodyTop = 0;       // a + d, or a in the segmented form
  int headerOffset = 0;  // d in the segmented form, else 0
  bool operator==(const SectionHeaderGeometry&) const = default;
};
SectionHeaderGeometry sectionHeaderGeometry(bool compact, int tabCount, int topViewInset);

// Full-window dialog ---------------------------------------------------------

struct FullWindowDialogFrame {
  bool compact = false;
  int insetLeftRight = 0;
  int insetTopBottom = 0;
  double contentRadius = 0;  // the card itself is always rounded 44
  bool operator==(const FullWindowDialogFrame&) const = default;
};
// Compact below 1500 wide (a width that is not a number is not compact).
FullWindowDialogFrame fullWindowDialogFrame(double windowWidth);

// List table -----------------------------------------------------------------

// The width of a heading or a cell: a fixed width, or a share by flex with
// an optional minimum.
struct ColumnWidthSpec {
  std::optional<double> fixed;
  double flex = 1;
  double minWidth = 0;
  bool operator==(const ColumnWidthSpec&) const = default;
};
inline constexpr double kListTableGap = 8;
// One entry per spec: set only for the flexible specs raised to their
// minimum width (the first below its share at a time, in spec order); an
// infinite or undefined width, or no specs, give no entries.
QList<std::optional<double>> distributeColumnWidths(const QList<ColumnWidthSpec>& specs, double availableWidth);
// The pixel widths of the specs in the available width (gaps of 8 between
// cells): fixed specs their width, raised ones their minimum, the other
// flexible ones a share of the rest by round(flex × 100). Minimums are
// looked at only when some spec has one.
QList<double> placeColumnWidths(const QList<ColumnWidthSpec>& specs, double availableWidth);
// The indexes of the columns shown in a window of that width.
QList<int> visibleColumnIndexes(const QList<double>& minScreenWidths, double windowWidth);

// Two letters for an avatar: the first letters of the first two words, or
// the first two characters of one word; "??" when nothing usable is left.
QString avatarInitials(const QString& text);

// Floating footer -------------------------------------------------------------

// The next overflowing state of a floating-footer page from the card's
// measured height, the available height H and the bottom inset B; the gap
// between the two limits keeps the page from flickering.
bool floatingFooterOverflowing(bool overflowing, std::optional<double> cardHeight, double available,
                               double bottomInset, bool hasFooter);

}  // namespace tolvane::ui
