#include "ui/page/PageRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

int actionBarCompactThreshold(bool firstActionLabelled, bool actionDLabelled) {
  if (!firstActionLabelled) return 400;
  return actionDLabelled ? 600 : 500;
}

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

bool actionBarCompact(double windowWidth, int threshold, double measuredWidth, double availableWidth) {
  if (windowWidth < threshold) return true;
  if (!std::isfinite(availableWidth)) return false;
  return measuredWidth > availableWidth;
}

int clampedTabIndex(int initialIndex, int tabCount) {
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

QList<CellPlan> dataTableCellPlans(const QList<ColumnWidthSpec>& rules, double available) {
  QList<CellPlan> plans;
  plans.reserve(rules.size());
  bool anyMin = false;
  for (const ColumnWidthSpec& r : rules) {
    CellPlan p;
    if (r.fixedWidth) p.width = *r.fixedWidth;
    else p.weight = int(std::lround(r.flex * 100));
    if (!r.fixedWidth && r.minWidth > 0) anyMin = true;
    plans.append(p);
  }
  if (!anyMin || !std::isfinite(available)) return plans;

  double w = available - kListTableGap * std::max<qsizetype>(0, rules.size() - 1);
  for (const CellPlan& p : plans) {
    if (p.width) w -= *p.width;
  }
  QList<int> flexible;
  for (int i = 0; i < plans.size(); ++i) {
    if (!plans[i].width) flexible.append(i);
  }
  while (!flexible.isEmpty()) {
    double sum = 0;
    for (int i : flexible) sum += plans[i].weight;
    if (sum < 1) break;
    int found = -1;
    for (int i : flexible) {
      const double minWidth = rules[i].minWidth;
      if (minWidth > 0 && minWidth > plans[i].weight * w / sum) {
        found = i;
        break;
      }
    }
    if (found < 0) break;
    plans[found].width = rules[found].minWidth;
    plans[found].weight = 0;
    w -= rules[found].minWidth;
    flexible.removeOne(found);
  }
  return plans;
}

QList<double> distributeCellWidths(const QList<CellPlan>& plans, double available) {
  QList<double> widths(plans.size(), 0.0);
  double rest = available - kListTableGap * std::max<qsizetype>(0, plans.size() - 1);
  double weights = 0;
  for (const CellPlan& p : plans) {
    if (p.width) rest -= *p.width;
    else weights += p.weight;
  }
  rest = std::max(0.0, rest);
  for (int i = 0; i < plans.size(); ++i) {
    if (plans[i].width) widths[i] = *plans[i].width;
    else if (weights > 0) widths[i] = rest * plans[i].weight / weights;
  }
  return widths;
}

QList<int> visibleCellIndexes(const QList<double>& minWindowWidths, double windowWidth) {
  QList<int> out;
  for (int i = 0; i < minWindowWidths.size(); ++i) {
    if (minWindowWidths[i] <= windowWidth) out.append(i);
  }
  return out;
}

namespace {
bool keptInInitials(QChar c) {
  const char16_t u = c.unicode();
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ') return true;
  return QStringView(u"ÄÖÜäöüß").contains(c);
}
// Upper case letter by letter, so ß stays one character.
QString upperEach(const QString& s) {
  QString out;
  for (QChar c : s) out.append(c.toUpper());
  return out;
}
}  // namespace

QString avatarInitials(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("??");
  QString kept;
  for (QChar c : trimmed) {
    if (keptInInitials(c)) kept.append(c);
  }
  kept = kept.trimmed();
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList words = kept.split(spaces, Qt::SkipEmptyParts);
  if (words.size() >= 2) return upperEach(words[0].left(1) + words[1].left(1));
  const QString word = words.isEmpty() ? QString(kept).remove(QLatin1Char(' ')) : words[0];
  if (word.size() >= 2) return upperEach(word.left(2));
  if (word.size() == 1) return upperEach(word + word);
  return QStringLiteral("??");
}

bool floatingFooterOverflowing(bool overflowing, std::optional<double> cardHeight, double available,
                               double bottomInset, bool hasFooter) {
  if (!cardHeight || !std::isfinite(available)) return overflowing;
  const double limit = available - bottomInset - 16;
  if (!overflowing) return *cardHeight >= limit - 0.5;
  const double back = limit - (hasFooter ? 96 : 1);
  return !(*cardHeight < back);
}

}  // namespace tolvane::ui
