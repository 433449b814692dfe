#pragma once
// The scopes through which a component learns where it sits: surface kind,
// settings search, header heights, list padding, hero-flight hiding, the
// calendar's view data and the paper-like prescription form's palette, font,
// outer theme and markers. Each is attached to a carrier widget; the lookup
// answers the nearest scope's value or the default. UI thread only.
#include "model/FeatureEnums.h"
#include "ui/scopes/Scope.h"
#include "ui/theme/Theme.h"

#include <QMargins>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvane::ui {

// The application's one surface kind, named in the kit.
using tolvane::Surface;

class SurfaceCard : public ValueScope<Surface> {
 public:
  SurfaceCard(QWidget* carrier, Surface s) : ValueScope(carrier, s) {}
};
// The surface of the nearest SurfaceCard; dark without one.
Surface AppSurface(const QWidget* context);

// The practice settings' search query ("Einstellung suchen").
class SettingsSearchScope : public ValueScope<QString> {
 public:
  SettingsSearchScope(QWidget* carrier, QString query) : ValueScope(carrier, std::move(query)) {}
};
QString settingsSearchQuery(const QWidget* context);  // "" without a scope

// Lower case, ä ö ü ß as ae oe ue ss, every run of characters other than
// a-z, 0-9, % and € one space, trimmed.
QString normalizeSettingsText(const QString& text);
// The normalised query split at blanks; empty for a query of blanks or
// punctuation only.
QStringList settingsSearchTokens(const QString& query);
// Every token of the query occurs in the normalised, blank-joined texts. A
// query without tokens matches.
bool settingsTextMatches(const QString& query, const QStringList& texts);
// settingsTextMatches over a section's or tile's keywords.
bool settingsKeywordsMatch(const QString& query, const QStringList& keywords);

struct SettingsTile {
  QString id;
  QStringList keywords;
  bool operator==(const SettingsTile&) const = default;
};
struct SettingsSection {
  QString id;
  QStringList keywords;
  QList<SettingsTile> tiles;
  bool operator==(const SettingsSection&) const = default;
};
// A section whose own keywords match keeps all its tiles; otherwise only its
// matching tiles remain; a section left without tiles is dropped.
QList<SettingsSection> filterSettingsBySearch(const QList<SettingsSection>& sections, const QString& query);

// The height of a header bar lying over the content (the section tab
// header's floating switch); pages under it pad their content by it.
class TopInsetScope : public ValueScope<double> {
 public:
  TopInsetScope(QWidget* carrier, double height) : ValueScope(carrier, height) {}
};
double topInsetOf(const QWidget* context);  // 0

class FloatingHeaderPageScope : public ValueScope<bool> {
 public:
  FloatingHeaderPageScope(QWidget* carrier, bool includeBottomInset) : ValueScope(carrier, includeBottomInset) {}
};
// The padding of a list under a floating header bar: top 66, left and right
// 0, bottom = bottom + the bottom inset when the scope's value is true or
// there is no scope.
QMargins floatingHeaderListPadding(const QWidget* context, int bottom = 8);
QMargins floatingHeaderListPadding(std::optional<bool> scopeValue, int bottomInset, int bottom = 8);

class HideInScope : public MarkerScope {
 public:
  using MarkerScope::MarkerScope;
};
bool isInHideInScope(const QWidget* context);

// The eight colours of the paper-like prescription form, by role. A sheet
// may set its own through PaperFormPaletteScope; without one these apply.
struct PaperFormPalette {
  QColor frame{0x2F, 0x7F, 0xC1};      // borders, "Rp.", ticked boxes, primary chips
  QColor ink{0x14, 0x30, 0x4D};        // entered values
  QColor label{0x2B, 0x6C, 0xA6};      // labels, headings, header texts
  QColor grid{0xC6, 0xDB, 0xEF};       // ruling, light borders
  QColor fill{0xF3, 0xF8, 0xFD};       // header rows, pale backgrounds
  QColor alert{0xC3, 0x4A, 0x36};      // a missing required value
  QColor alertFill{0xFC, 0xEF, 0xED};  // background of a missing required value
  QColor hint{0x7D, 0x97, 0xB2};       // secondary texts, notes, "—"
  bool operator==(const PaperFormPalette&) const = default;
};
// Fixed for the form's life: a new palette never notifies.
class PaperFormPaletteScope : public ValueScope<PaperFormPalette> {
 public:
  PaperFormPaletteScope(QWidget* carrier, PaperFormPalette p) : ValueScope(carrier, p, NotifyRule::never) {}
};
PaperFormPalette paperFormPaletteOf(const QWidget* context);

class PaperFontScope : public ValueScope<QString> {
 public:
  PaperFontScope(QWidget* carrier, QString family) : ValueScope(carrier, std::move(family)) {}
};
std::optional<QString> paperFontOf(const QWidget* context);

// The theme of a subtree (the paper form applies its own inside).
class ThemeScope : public ValueScope<Theme> {
 public:
  ThemeScope(QWidget* carrier, Theme t) : ValueScope(carrier, std::move(t)) {}
};
// The application's theme from outside the paper form.
class OuterThemeScope : public ValueScope<Theme> {
 public:
  OuterThemeScope(QWidget* carrier, Theme t) : ValueScope(carrier, std::move(t)) {}
};
// The outer theme, or the current theme without a scope.
Theme outerThemeOf(const QWidget* context);

class PaperFormTextScope : public MarkerScope {
 public:
  using MarkerScope::MarkerScope;
};
bool isInPaperFormText(const QWidget* context);
// Labels inside the paper form: at most 2 lines with an ellipsis.
std::optional<int> paperFormLabelMaxLines(const QWidget* context);

class PaperFormScope : public MarkerScope {
 public:
  using MarkerScope::MarkerScope;
};
bool isInPaperForm(const QWidget* context);

class BorderlessFieldsScope : public MarkerScope {
 public:
  using MarkerScope::MarkerScope;
};
bool isInBorderlessFields(const QWidget* context);

}  // namespace tolvane::ui
