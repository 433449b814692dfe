#pragma once
// The page frame's numbers and decisions as free functions: sizes of the
// bar and the header band, the tab selector, the body insets, the
// keyboard-collapsed rule, the scroll-to-end button, the breadcrumb trail
// and the keyboard shortcuts. The frame widget only applies them.
#include "shell/page/PageFrameConfig.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/page/PageFrame.h"

#include <QRectF>

#include <functional>
#include <optional>

namespace tolvane::ui {
class ActiveViewTracker;
class PageTabController;
}  // namespace tolvane::ui

namespace tolvane::shell {

// 80, or 56 while the keyboard collapses the frame.
int pageActionBarHeight(bool collapsed);

struct HeaderBandInput {
  bool tabMode = false;
  bool hasHeaderTrailing = false;
  bool hasTabSelector = false;  // tab mode only
  bool trailShown = false;
  bool collapsed = false;  // trail and trailing element count as absent
};
// The height the body starts below.
int pageHeaderBandHeight(const HeaderBandInput& in);

// Per tab the larger of the label's width and 24, plus 32.
double tabLabelsWidth(const QList<double>& labelWidths);
// The same with the labels measured in the title-small style of `context`.
double tabLabelsWidth(const QList<PageTab>& tabs, const QWidget* context);

struct TabSelectorPlan {
  bool shown = false;
  bool compact = false;
  double width = 0;
  bool operator==(const TabSelectorPlan&) const = default;
};
// Shown on a landscape screen with at least two tabs, not collapsed;
// compact when 160 + L + 96 exceeds the available (frame) width, or when a
// title part wider than that (titleWidth: the header row's width before the
// selector, 0 for a plain title) leaves less than L beside it; 40 % of the
// available width when compact, else the available width − L − 96 (at
// least 0).
TabSelectorPlan pageTabSelector(double screenWidth, double screenHeight, int tabCount, bool collapsed,
                                double labelsWidth, double availableWidth, double titleWidth = 0);

struct BodyInsets {
  int top = 0;
  int left = 0;
  int right = 0;
  int bottom = 0;
  int extraBottomScreenInset = 0;  // full-width bodies keep scrolled content clear of the bar
  bool operator==(const BodyInsets&) const = default;
};
BodyInsets pageBodyInsets(bool fullWidthBody, int headerBand, int barHeight);

// The on-screen keyboard covers at least 120 points at the bottom of the
// view (the keyboard rectangle in the view's coordinates) and the focus
// lies inside this frame. An empty rectangle (desktops) never collapses.
bool pageKeyboardCollapsed(const QRectF& keyboardRect, double viewHeight, bool focusInThisFrame);

// The scroll range is positive and the position more than 24 points above
// its end.
bool scrollToEndVisible(double position, double maximum);

// The button's distance from the right and the bottom edges.
struct ScrollToEndPlacement {
  int right = 16;
  int bottom = 96;
  bool operator==(const ScrollToEndPlacement&) const = default;
};
ScrollToEndPlacement scrollToEndPlacement(int bottomInsetAbove40);

// The trail: the tracker's section label (tapping it runs onRoot), the
// steps before the page's key, then the page's own label; none with fewer
// than two steps.
std::optional<QList<ui::BreadcrumbItem>> pageBreadcrumbs(const ui::ActiveViewTracker& tracker,
                                                         const std::optional<QString>& breadcrumbKey,
                                                         const std::optional<QString>& breadcrumbLabel,
                                                         const QString& pageTitle, std::function<void()> onRoot);

QList<PageMenuEntry> pageMenuEntries(const PageMenu& menu);
// False exactly when the menu has an entry, no blocking text and is not
// disabled.
bool isPageMenuBlocked(const PageMenu& menu);
// Runs the callback of the first print-marked entry that has one, unless
// the menu is blocked.
void firstPrintEntryAction(const PageMenu& menu);

// Save → S, print → P, add → N; other icons give no key.
std::optional<int> actionKeyForIcon(const std::optional<ui::IconGlyph>& icon);

// The frame's bindings, in the order print, main action, digits; every
// binding has Control and Meta and fires in text fields. `tabController`
// answers the controller in scope at press time (null: digits are not
// handled).
QList<ui::ShortcutBinding> pageShortcuts(const PageFrameConfig& config,
                                         std::function<ui::PageTabController*()> tabController);

}  // namespace tolvane::shell
