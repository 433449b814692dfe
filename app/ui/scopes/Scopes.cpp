/*
 * Answers where a widget sits by finding the nearest scope of one type on it or its ancestors,
 * with a default when there is none. The settings search works on plain values instead: query and
 * keywords pass through the same normalisation, then the query's tokens decide which sections and
 * tiles stay.
 */
#include "ui/scopes/Scopes.h"

#include <QRegularExpression>

namespace tolvane::ui {

Surface AppSurface(const QWidget* context) {
  if (const SurfaceCard* s = nearestScope<SurfaceCard>(context)) return s->value();
  return Surface::dark;
}

QString settingsSearchQuery(const QWidget* context) {
  if (const SettingsSearchScope* s = nearestScope<SettingsSearchScope>(context)) return s->value();
  return {};
}

QString normalizeSettingsText(const QString& text) {
  QString t = text.toLower();
  // Runs after toLower, so capital umlauts are covered, and before the character filter, which
  // would turn them into blanks. "Größe (50%)" becomes "groesse 50%".
  t.replace(QChar(0xE4), QStringLiteral("ae"));
  t.replace(QChar(0xF6), QStringLiteral("oe"));
  t.replace(QChar(0xFC), QStringLiteral("ue"));
  t.replace(QChar(0xDF), QStringLiteral("ss"));
  static const QRegularExpression other(QStringLiteral("[^a-z0-9%\u20AC]+"));
  t.replace(other, QStringLiteral(" "));
  return t.trimmed();
}

QStringList settingsSearchTokens(const QString& query) {
  return normalizeSettingsText(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool settingsTextMatches(const QString& query, const QStringList& texts) {
  const QStringList tokens = settingsSearchTokens(query);
  if (tokens.isEmpty()) return true;
  const QString haystack = normalizeSettingsText(texts.join(QLatin1Char(' ')));
  for (const QString& token : tokens) {
    // Tokens match as substrings in any order: "druck rech" matches the texts "Rechnung" and
    // "Drucker". Tokens hold no blank, so none can match across two joined texts.
    if (!haystack.contains(token)) return false;
  }
  return true;
}

bool settingsKeywordsMatch(const QString& query, const QStringList& keywords) {
  return settingsTextMatches(query, keywords);
}

QList<SettingsSection> filterSettingsBySearch(const QList<SettingsSection>& sections, const QString& query) {
  // A shortcut: the loop would keep every section too, since a query without tokens matches.
  if (normalizeSettingsText(query).isEmpty()) return sections;
  QList<SettingsSection> out;
  for (const SettingsSection& section : sections) {
    // The section must match all tokens by itself, and so must each tile below. A query with one
    // word found only in the section and another only in a tile keeps neither.
    if (settingsKeywordsMatch(query, section.keywords)) {
      out.append(section);
      continue;
    }
    // Works on a copy, so the caller's sections keep their tiles.
    SettingsSection kept = section;
    kept.tiles.clear();
    for (const SettingsTile& tile : section.tiles) {
      if (settingsKeywordsMatch(query, tile.keywords)) kept.tiles.append(tile);
    }
    if (!kept.tiles.isEmpty()) out.append(kept);
  }
  return out;
}

double topInsetOf(const QWidget* context) {
  if (const TopInsetScope* s = nearestScope<TopInsetScope>(context)) return s->value();
  return 0;
}

QMargins floatingHeaderListPadding(std::optional<bool> scopeValue, int bottomInset, int bottom) {
  // With bottom 8 and an inset of 34 the result is 42, or 8 when the scope says false.
  const bool withInset = scopeValue.value_or(true);
  return QMargins(0, 66, 0, bottom + (withInset ? bottomInset : 0));
}

QMargins floatingHeaderListPadding(const QWidget* context, int bottom) {
  std::optional<bool> value;
  // Stays empty without a scope, which the other overload treats as true.
  if (const FloatingHeaderPageScope* s = nearestScope<FloatingHeaderPageScope>(context)) value = s->value();
  return floatingHeaderListPadding(value, bottomInsetOf(context), bottom);
}

bool isInHideInScope(const QWidget* context) { return nearestScope<HideInScope>(context) != nullptr; }

PaperFormPalette paperFormPaletteOf(const QWidget* context) {
  if (const PaperFormPaletteScope* s = nearestScope<PaperFormPaletteScope>(context)) return s->value();
  return PaperFormPalette{};
}

std::optional<QString> paperFontOf(const QWidget* context) {
  if (const PaperFontScope* s = nearestScope<PaperFontScope>(context)) return s->value();
  return std::nullopt;
}

Theme outerThemeOf(const QWidget* context) {
  if (const OuterThemeScope* s = nearestScope<OuterThemeScope>(context)) return s->value();
  return themeOf(context);
}

bool isInPaperFormText(const QWidget* context) { return nearestScope<PaperFormTextScope>(context) != nullptr; }
std::optional<int> paperFormLabelMaxLines(const QWidget* context) {
  if (isInPaperFormText(context)) return 2;
  return std::nullopt;
}
bool isInPaperForm(const QWidget* context) { return nearestScope<PaperFormScope>(context) != nullptr; }
bool isInBorderlessFields(const QWidget* context) {
  return nearestScope<BorderlessFieldsScope>(context) != nullptr;
}

}  // namespace tolvane::ui
