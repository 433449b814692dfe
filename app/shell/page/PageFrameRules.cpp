/*
 * Turns plain inputs, such as sizes, flags, the page's config and its tracker's trail, into the
 * layout numbers, breadcrumb steps and key bindings of a page. Nothing is kept between calls, so
 * the same inputs give the same plan. The functions feed one another through their caller: the tab
 * selector plan says whether the header band needs room for the selector, and band height and bar
 * height go into the body insets. Shortcut bindings are the exception in timing: they copy menu
 * and main action when built and ask for the tab controller only on a key press.
 */
#include "shell/page/PageFrameRules.h"

#include "ui/ActiveViewTracker.h"
#include "ui/page/PageTabs.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace tolvane::shell {

int pageActionBarHeight(bool collapsed) { return collapsed ? 56 : 80; }

// Collapsing masks the trail and the trailing element here, but hasTabSelector is taken as given.
// Tab mode with a selector and a trail gives 96 + 32 + 26 = 154; a collapsed page without tabs
// gives 88 + 32 = 120.
int pageHeaderBandHeight(const HeaderBandInput& in) {
  const bool trailing = in.hasHeaderTrailing && !in.collapsed;
  const bool trail = in.trailShown && !in.collapsed;
  int band = 0;
  if (in.tabMode)
    band = (trailing || in.hasTabSelector) ? 96 : 72;
  else
    band = trailing ? 112 : 88;
  band += 32;
  if (trail) band += 26;
  return band;
}

double tabLabelsWidth(const QList<double>& labelWidths) {
  double sum = 0;
  // The floor of 24 applies per tab: labels 10 and 100 wide give (24 + 32) + (100 + 32) = 188.
  for (double w : labelWidths) sum += std::max(w, 24.0) + 32;
  return sum;
}

double tabLabelsWidth(const QList<PageTab>& tabs, const QWidget* context) {
  const QFontMetricsF metrics(ui::titleSmallStyleOf(context).font());
  QList<double> widths;
  widths.reserve(tabs.size());
  for (const auto& tab : tabs) widths << metrics.horizontalAdvance(tab.label);
  return tabLabelsWidth(widths);
}

// compact and width are filled in even when shown is false, so read shown first. With labels of
// 396 in 1000 the selector fits (652) and gets 1000 - 396 - 96 = 508; a titleWidth of 650 makes
// 1046, so it turns compact at 400.
TabSelectorPlan pageTabSelector(double screenWidth, double screenHeight, int tabCount, bool collapsed,
                                double labelsWidth, double availableWidth, double titleWidth) {
  const bool landscape = screenWidth > screenHeight;
  TabSelectorPlan plan;
  plan.shown = landscape && tabCount >= 2 && !collapsed;
  // Whether the labels fit is the frame's matter: a narrow window on a wide
  // screen has no more room than a narrow screen.
  // A title element (a patient's card with its chips) may be far wider than
  // the 160 a plain title takes: beside it the labels must still fit whole,
  // or the last tabs run past the window's edge.
  const bool fits = 160 + labelsWidth + 96 <= availableWidth && titleWidth + labelsWidth <= availableWidth;
  plan.compact = landscape && !fits;
  plan.width = plan.compact ? availableWidth * 0.4 : std::max(0.0, availableWidth - labelsWidth - 96);
  return plan;
}

BodyInsets pageBodyInsets(bool fullWidthBody, int headerBand, int barHeight) {
  BodyInsets insets;
  insets.top = headerBand;
  if (fullWidthBody) {
    // A full-width body runs to the bottom edge behind the bar, so the bar's height is passed on
    // separately and bottom stays 0.
    insets.extraBottomScreenInset = barHeight;
  } else {
    insets.left = insets.right = 16;
    insets.bottom = barHeight + 16;
  }
  return insets;
}

bool pageKeyboardCollapsed(const QRectF& keyboardRect, double viewHeight, bool focusInThisFrame) {
  if (!focusInThisFrame || keyboardRect.isEmpty() || !std::isfinite(viewHeight)) return false;
  // The overlap of keyboard and view, negative when the keyboard lies wholly below. In a view 800
  // high a keyboard from 500 to 900 covers 300 and collapses the frame; one starting at 700 covers
  // 100 and does not.
  const double covered = std::min(keyboardRect.bottom(), viewHeight) - std::max(keyboardRect.top(), 0.0);
  return covered >= 120;
}

// With a maximum of 500 the button shows at 475 and is gone at 476. A page that does not scroll
// has maximum 0 and never shows it.
bool scrollToEndVisible(double position, double maximum) { return maximum > 0 && maximum - position > 24; }

ScrollToEndPlacement scrollToEndPlacement(int bottomInsetAbove40) {
  // Only a positive excess lifts the button: 20 gives 116, a negative value stays at 96.
  return ScrollToEndPlacement{16, 96 + std::max(0, bottomInsetAbove40)};
}

std::optional<QList<ui::BreadcrumbItem>> pageBreadcrumbs(const ui::ActiveViewTracker& tracker,
                                                         const std::optional<QString>& breadcrumbKey,
                                                         const std::optional<QString>& breadcrumbLabel,
                                                         const QString& pageTitle, std::function<void()> onRoot) {
  QList<ui::BreadcrumbItem> steps;
  const auto& root = tracker.currentSection();
  if (root && !root->isEmpty()) steps << ui::BreadcrumbItem{*root, std::move(onRoot)};
  if (breadcrumbKey) {
    const auto& entries = tracker.entries();
    const auto own = std::find_if(entries.cbegin(), entries.cend(),
                                  [&](const ui::ViewTrailEntry& e) { return e.key == *breadcrumbKey; });
    // A key the tracker does not hold adds no steps; without this check the loop would take the
    // whole trail as ancestors.
    if (own != entries.cend())
      for (auto it = entries.cbegin(); it != own; ++it) steps << ui::BreadcrumbItem{it->label, it->onReturn};
  }
  // Counted before the page's own label joins, so a section alone gives no trail, while a section
  // and one earlier view give three steps.
  if (steps.size() < 2) return std::nullopt;
  const QString ownLabel = breadcrumbLabel.value_or(pageTitle);
  // The last step has no callback, as it is the page already open.
  if (!ownLabel.isEmpty()) steps << ui::BreadcrumbItem{ownLabel, {}};
  return steps;
}

QList<PageMenuEntry> pageMenuEntries(const PageMenu& menu) {
  QList<PageMenuEntry> all;
  for (const auto& section : menu.sections) all << section.entries;
  return all;
}

// A menu whose document is still being made counts as blocked too, as does one whose sections are
// all empty.
bool isPageMenuBlocked(const PageMenu& menu) {
  return pageMenuEntries(menu).isEmpty() || menu.blockingText.has_value() || menu.disabled || menu.busy;
}

void firstPrintEntryAction(const PageMenu& menu) {
  if (isPageMenuBlocked(menu)) return;
  for (const auto& entry : pageMenuEntries(menu)) {
    // A marked entry without a callback is passed over, so a later marked one can still run.
    if (entry.printMark && entry.onPressed) {
      entry.onPressed();
      return;
    }
  }
}

std::optional<int> actionKeyForIcon(const std::optional<ui::IconGlyph>& icon) {
  if (!icon) return std::nullopt;
  // By code point: the rounded variant of a glyph means the same action.
  if (icon->codePoint == ui::icons::save.codePoint) return Qt::Key_S;
  if (icon->codePoint == ui::icons::print.codePoint) return Qt::Key_P;
  if (icon->codePoint == pageicons::add.codePoint) return Qt::Key_N;
  return std::nullopt;
}

QList<ui::ShortcutBinding> pageShortcuts(const PageFrameConfig& config,
                                         std::function<ui::PageTabController*()> tabController) {
  QList<ui::ShortcutBinding> bindings;
  const bool selecting = config.selectionActions.has_value();
  const auto mainKey = actionKeyForIcon(config.primaryIcon);
  // When the main action itself prints, it owns the P key and the menu's print entry gets no
  // binding, which keeps the key from being bound twice. During a selection both are dropped, but
  // the tab digits stay.
  if (config.pageMenu && !selecting && mainKey != Qt::Key_P) {
    const auto entries = pageMenuEntries(*config.pageMenu);
    const bool hasPrint = std::any_of(entries.cbegin(), entries.cend(), [](const PageMenuEntry& e) { return e.printMark; });
    if (hasPrint) {
      bindings << ui::ShortcutBinding{ui::primaryModifierActivators(Qt::Key_P),
                                      [menu = *config.pageMenu] {
                                        firstPrintEntryAction(menu);
                                        // A blocked menu still reports the key as handled,
                                        // although nothing runs.
                                        return true;
                                      },
                                      true};
    }
  }
  if (mainKey && !selecting) {
    // Callback and blocked state are copied here, so a change to either needs new bindings.
    bindings << ui::ShortcutBinding{ui::primaryModifierActivators(*mainKey),
                                    [onPrimary = config.onPrimary, blocked = config.primaryBlockedReason.has_value()] {
                                      if (onPrimary && !blocked) onPrimary();
                                      return true;
                                    },
                                    true};
  }
  if (config.tabMode()) {
    // Digit keys end at 9; further tabs get no shortcut.
    const int count = std::min<int>(9, int(config.pageTabs.size()));
    for (int i = 1; i <= count; ++i) {
      bindings << ui::ShortcutBinding{ui::primaryModifierActivators(Qt::Key_0 + i),
                                      [tabController, i] {
                                        ui::PageTabController* controller = tabController ? tabController() : nullptr;
                                        if (!controller) return false;
                                        // Digits count from 1 and tabs from 0: key 3 opens index
                                        // 2.
                                        controller->animateTo(i - 1);
                                        return true;
                                      },
                                      true};
    }
  }
  return bindings;
}

}  // namespace tolvane::shell
