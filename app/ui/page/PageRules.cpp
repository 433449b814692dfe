/*
 * Computes the numbers and choices behind page layouts from plain values, without touching a
 * widget: when an action bar goes compact, which tab a request opens, header and dialog measures,
 * column widths, initials and footer overflow. Results depend on the arguments alone; the only
 * lasting state is a constant alias table and two constant patterns. The functions are largely
 * independent, but placeColumnWidths builds on distributeColumnWidths, and the threshold and
 * measured width of the action bar are both inputs to actionBarCompact.
 */
#include "ui/page/PageRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

// The label of action D counts only when the first action is labelled too; otherwise the threshold
// stays 400.
int actionBarCompactThreshold(bool firstActionLabelled, bool actionDLabelled) {
  if (!firstActionLabelled) return 400;
  return actionDLabelled ? 600 : 500;
}

// Each labelled element adds its text width, a fixed extra and a gap of 8. With the back button,
// one action label of 100 and a primary label of 120 the sum is 32 + 44 + 174 + 194 + 16 + 8 =
// 468.
double actionBarMeasuredWidth(const ActionBarMeasure& m) {
  double width = 32;
  int elements = 0;
  if (m.backShown) width += 44;
  if (m.hasLeading) width += 208;
  for (double label : m.actionLabelWidths) {
    width += label + 74;
    ++elements;
  }
  if (m.shareLabelWidth) {
    width += *m.shareLabelWidth + (m.shareSingleAction ? 68 : 96);
    ++elements;
  }
  if (m.primaryLabelWidth) {
    width += *m.primaryLabelWidth + 74;
    ++elements;
  }
  width += 8.0 * elements;
  if (m.backShown) width += 8;
  return width;
}

// The window threshold wins even when the labels would fit. From the threshold upwards the
// measurement decides, and an infinite or NaN available width keeps the labels.
bool actionBarCompact(double windowWidth, int threshold, double measuredWidth, double availableWidth) {
  if (windowWidth < threshold) return true;
  if (!std::isfinite(availableWidth)) return false;
  return measuredWidth > availableWidth;
}

int clampedTabIndex(int initialIndex, int tabCount) {
  // The inner max keeps the upper bound at 0 or more, because std::clamp is undefined when the
  // bounds are reversed. Without tabs the result is 0.
  return std::clamp(initialIndex, 0, std::max(1, tabCount) - 1);
}

const QList<TabRequestAlias>& tabRequestAliases() {
  static const QList<TabRequestAlias> aliases = {
      {QStringLiteral("dokumente"), QStringLiteral("praxis"), QStringLiteral("dokumente")},
      {QStringLiteral("vertrag"), QStringLiteral("praxis"), QStringLiteral("vertrag")},
      {QStringLiteral("praxiseinstellungen"), QStringLiteral("praxis"), QStringLiteral("einstellungen")},
      {QStringLiteral("benutzer"), QStringLiteral("praxis"), QStringLiteral("benutzer")},
      {QStringLiteral("leistungen"), QStringLiteral("praxis"), QStringLiteral("leistungen")},
  };
  return aliases;
}

// A request for the page's own key is settled before the aliases, and an unknown tab then ends the
// search. On page "praxis", a request with page key "vertrag" yields the index of tab "vertrag",
// with false marking the alias route.
std::optional<ResolvedTabRequest> resolveTabRequest(const TabRequest& request, const QString& pageKey,
                                                    const QStringList& tabKeys) {
  if (pageKey.isEmpty()) return std::nullopt;
  if (request.pageKey == pageKey) {
    const int index = tabKeys.indexOf(request.tabKey);
    if (index < 0) return std::nullopt;
    return ResolvedTabRequest{index, true};
  }
  for (const TabRequestAlias& a : tabRequestAliases()) {
    if (a.alias != request.pageKey || a.pageKey != pageKey) continue;
    const int index = tabKeys.indexOf(a.tabKey);
    if (index < 0) return std::nullopt;
    return ResolvedTabRequest{index, false};
  }
  return std::nullopt;
}

// Wide with three tabs and an inset of 20, the top inset is 52, the panel 52 + 72 + 44 = 168 and
// the body starts at 124. Compact with the same tabs, the panel is 62 and the body starts at 0, so
// the header offset carries the 62 instead.
SectionHeaderGeometry sectionHeaderGeometry(bool compact, int tabCount, int topViewInset) {
  SectionHeaderGeometry g;
  g.hasTabs = tabCount >= 2;
  g.segmented = compact && g.hasTabs;
  g.topInset = compact ? 0 : topViewInset + 32;
  g.tabArea = !g.hasTabs ? 0 : g.segmented ? 62 : 72;
  g.belowTabs = g.segmented ? 0 : g.hasTabs ? 44 : 16;
  g.panelHeight = g.topInset + g.tabArea + g.belowTabs;
  g.bodyTop = g.segmented ? g.topInset : g.topInset + g.tabArea;
  g.headerOffset = g.segmented ? g.tabArea : 0;
  return g;
}

FullWindowDialogFrame fullWindowDialogFrame(double windowWidth) {
  const bool compact = !std::isnan(windowWidth) && windowWidth < 1500;
  if (compact) return {true, 16, 16, 0};
  return {false, 40, 24, 44};
}

// Sets an entry only for flexible columns that must be raised to their minimum; fixed and freely
// sharing columns stay empty. If 300 remains for two columns of equal flex and the first needs
// 200, its share of 150 is too small, so it gets 200 and leaves 100.
QList<std::optional<double>> distributeColumnWidths(const QList<ColumnWidthSpec>& specs, double availableWidth) {
  QList<std::optional<double>> entries(specs.size());
  if (specs.isEmpty() || !std::isfinite(availableWidth)) return entries;
  double remaining = availableWidth - kListTableGap * double(specs.size() - 1);
  QList<int> flexible;
  for (int i = 0; i < specs.size(); ++i) {
    if (specs[i].fixed) remaining -= *specs[i].fixed;
    else flexible.append(i);
  }
  // Flex counts in whole hundredths, so a flex below 0.005 weighs nothing.
  const auto weight = [&](int i) { return double(std::lround(specs[i].flex * 100)); };
  while (!flexible.isEmpty()) {
    double sum = 0;
    for (int i : flexible) sum += weight(i);
    // Guards the division below against a zero sum.
    if (sum < 1) break;
    int raised = -1;
    for (int i : flexible) {
      const double minWidth = specs[i].minWidth;
      if (minWidth > 0 && weight(i) * remaining / sum < minWidth) {
        raised = i;
        break;
      }
    }
    // Raising one column shrinks the others' shares, so the search restarts until no column falls
    // short. Each pass removes one column, which ends the loop.
    if (raised < 0) break;
    entries[raised] = specs[raised].minWidth;
    remaining -= specs[raised].minWidth;
    flexible.removeOne(raised);
  }
  return entries;
}

QList<double> placeColumnWidths(const QList<ColumnWidthSpec>& specs, double availableWidth) {
  const bool anyMinimum =
      std::any_of(specs.begin(), specs.end(), [](const ColumnWidthSpec& s) { return !s.fixed && s.minWidth > 0; });
  const QList<std::optional<double>> entries =
      anyMinimum ? distributeColumnWidths(specs, availableWidth) : QList<std::optional<double>>(specs.size());
  QList<double> widths(specs.size(), 0.0);
  double rest = availableWidth - kListTableGap * double(std::max<qsizetype>(0, specs.size() - 1));
  double weights = 0;
  for (int i = 0; i < specs.size(); ++i) {
    if (specs[i].fixed) rest -= *specs[i].fixed;
    else if (entries[i]) rest -= *entries[i];
    else weights += double(std::lround(specs[i].flex * 100));
  }
  // When fixed and raised columns already exceed the space, the sharing columns get 0 and the
  // total may be wider than availableWidth.
  rest = std::max(0.0, rest);
  for (int i = 0; i < specs.size(); ++i) {
    if (specs[i].fixed) widths[i] = *specs[i].fixed;
    else if (entries[i]) widths[i] = *entries[i];
    else if (weights > 0) widths[i] = rest * double(std::lround(specs[i].flex * 100)) / weights;
  }
  return widths;
}

QList<int> visibleColumnIndexes(const QList<double>& minScreenWidths, double windowWidth) {
  QList<int> out;
  for (int i = 0; i < minScreenWidths.size(); ++i) {
    // A column whose minimum equals the window width is still shown.
    if (minScreenWidths[i] <= windowWidth) out.append(i);
  }
  return out;
}

namespace {
// Upper case letter by letter, so ß stays one character.
QString upperEach(const QString& s) {
  QString out;
  for (QChar c : s) out.append(c.toUpper());
  return out;
}
}  // namespace

QString avatarInitials(const QString& text) {
  QString kept = text.trimmed();
  if (kept.isEmpty()) return QStringLiteral("??");
  // Each run of other characters becomes one space, so "Müller-Lüdenscheidt"
  // keeps two words.
  static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9ÄÖÜäöüß ]+"));
  kept = kept.replace(others, QStringLiteral(" ")).trimmed();
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList words = kept.split(spaces, Qt::SkipEmptyParts);
  if (words.size() >= 2) return upperEach(words[0].left(1) + words[1].left(1));
  const QString word = words.isEmpty() ? QString(kept).remove(QLatin1Char(' ')) : words[0];
  if (word.size() >= 2) return upperEach(word.left(2));
  if (word.size() == 1) return upperEach(word + word);
  return QStringLiteral("??");
}

// Uses two limits so that a height hovering near one of them does not flip the state back and
// forth. With 800 available, no inset and a footer, overflow starts at 783.5 and ends only below
// 688. An unknown card height or a non-finite space keeps the current state.
bool floatingFooterOverflowing(bool overflowing, std::optional<double> cardHeight, double available,
                               double bottomInset, bool hasFooter) {
  if (!cardHeight || !std::isfinite(available)) return overflowing;
  const double limit = available - bottomInset - 16;
  if (!overflowing) return *cardHeight >= limit - 0.5;
  const double back = limit - (hasFooter ? 96 : 1);
  return !(*cardHeight < back);
}

}  // namespace tolvane::ui
