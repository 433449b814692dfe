/*
 * Turns a Theme value into what Qt draws with, and answers the widgets' questions about colours
 * and text styles. applyTheme stores the theme, then installs style, palette, font and a style
 * sheet joined from the rule builders below. The accessors do not read that palette: they go
 * through themeOf to the nearest ThemeScope, or else to the stored theme. A scope therefore
 * changes what the accessors answer, while the palette and sheet built here keep the colours of
 * the applied theme. The stored theme is the one piece of state that changes; the colour
 * arithmetic near the end keeps none.
 */
#include "ui/theme/Theme.h"

#include "ui/scopes/Scopes.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/KitStyle.h"

#include "model/FeatureEnums.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

// A QFont has no place for color and lineHeight, so they are lost here: whoever paints with the
// font has to take both from the TextStyle itself.
QFont TextStyle::font() const {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setStrikeOut(strikeOut);
  // Every property is set, a zero spacing too: one left unset is taken from
  // the widget's font when a painter draws with it (the application's font
  // has a letter spacing of its own) but not by QFontMetricsF, so the text
  // would come out wider than it was measured and be cut at its end.
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setWordSpacing(0);
  f.setStretch(QFont::Unstretched);
  f.setKerning(true);
  f.setCapitalization(QFont::MixedCase);
  f.setHintingPreference(QFont::PreferDefaultHinting);
  f.setStyleStrategy(QFont::PreferDefault);
  return f;
}

// The with... methods change a copy and return it, so they can be chained on a style inside a
// shared theme without altering that theme.
TextStyle TextStyle::withColor(const QColor& c) const {
  TextStyle s = *this;
  s.color = c;
  return s;
}
TextStyle TextStyle::withWeight(int w) const {
  TextStyle s = *this;
  s.weight = w;
  return s;
}
TextStyle TextStyle::withSize(int px) const {
  TextStyle s = *this;
  s.pixelSize = px;
  return s;
}

// The colour is copied into each style. Changing a theme's colours or fonts later does not reach
// its text, which has to be built again with this function.
TextTheme buildTextTheme(const FontFamilies& fonts, const QColor& color) {
  auto style = [&](const QString& family, int size, int weight, double spacing) {
    TextStyle s;
    s.family = family;
    s.pixelSize = size;
    s.weight = weight;
    s.color = color;
    s.letterSpacing = spacing;
    return s;
  };
  TextTheme t;
  t.displayLarge = style(fonts.display, 57, 400, -0.25);
  t.displayMedium = style(fonts.display, 45, 400, 0);
  t.displaySmall = style(fonts.display, 36, 400, 0);
  t.headlineLarge = style(fonts.headline, 32, 400, 0);
  t.headlineMedium = style(fonts.headline, 28, 400, 0);
  t.headlineSmall = style(fonts.headline, 24, 400, 0);
  t.titleLarge = style(fonts.headline, 22, 400, 0);
  t.titleMedium = style(fonts.headline, 16, 500, 0.15);
  t.titleSmall = style(fonts.headline, 14, 500, 0.1);
  t.bodyLarge = style(fonts.body, 16, 400, 0.5);
  t.bodyMedium = style(fonts.body, 14, 400, 0.25);
  t.bodySmall = style(fonts.body, 12, 400, 0.4);
  t.labelLarge = style(fonts.body, 14, 500, 0.1);
  t.labelMedium = style(fonts.body, 12, 500, 0.5);
  t.labelSmall = style(fonts.body, 11, 500, 0.5);
  return t;
}

const Theme& appTheme() {
  static const Theme theme = [] {
    Theme t;
    // A default-constructed Theme has its colours and fonts but plain TextStyle defaults with no
    // family. The text is built last because it is derived from the other two.
    t.text = buildTextTheme(t.fonts, t.colors.onSurface);
    return t;
  }();
  return theme;
}

// Fields and pages use different pairs of colours. Base is the container and Text its on-colour,
// white and dark teal by default; taking onSurface for Text would give white on white. Window and
// WindowText are the surface pair.
QPalette Theme::palette() const {
  QPalette p;
  const QColor container = colors.primaryContainer.value_or(colors.primary);
  const QColor onContainer = colors.onPrimaryContainer.value_or(colors.onPrimary);
  p.setColor(QPalette::Window, colors.surface);
  p.setColor(QPalette::WindowText, colors.onSurface);
  p.setColor(QPalette::Base, container);
  p.setColor(QPalette::AlternateBase, colors.outlineVariant);
  p.setColor(QPalette::Text, onContainer);
  p.setColor(QPalette::PlaceholderText, withOpacity(onContainer, 0.6));
  p.setColor(QPalette::Button, colors.secondary);
  p.setColor(QPalette::ButtonText, colors.onSecondary);
  p.setColor(QPalette::BrightText, colors.onPrimary);
  p.setColor(QPalette::Highlight, colors.secondary);
  p.setColor(QPalette::HighlightedText, colors.onSecondary);
  p.setColor(QPalette::ToolTipBase, colors.primary);
  p.setColor(QPalette::ToolTipText, colors.onPrimary);
  p.setColor(QPalette::Link, colors.onPrimary);
  p.setColor(QPalette::Light, mixWithWhite(colors.primary, 0.3));
  p.setColor(QPalette::Midlight, mixWithWhite(colors.primary, 0.15));
  p.setColor(QPalette::Mid, colors.secondary);
  p.setColor(QPalette::Dark, mixWithBlack(colors.primary, 0.3));
  p.setColor(QPalette::Shadow, QColor(0, 0, 0));
  // setColor without a group writes the role for every group, so the disabled shades must come
  // after the calls above, which would otherwise overwrite them.
  p.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(colors.onSurface, 0.5));
  p.setColor(QPalette::Disabled, QPalette::Text, withOpacity(onContainer, 0.5));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, withOpacity(colors.onSecondary, 0.5));
  return p;
}

namespace {
// The colour's own alpha is dropped in favour of the fraction given: white with 0.35 becomes
// rgba(255,255,255,0.35). QString::arg writes the number with a decimal point in any locale, as a
// style sheet needs.
QString rgbaOf(const QColor& c, double alpha) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString plainButtonStyle(const ColorScheme& colors, const TextTheme& text) {
  // A plain push button (no kit button, not flat) gets the kit's filled
  // pill: the primary colour with its text colour reads on the pages' teal
  // and on a white card alike. Only the class itself: the kit's own buttons
  // derived from it paint themselves.
  const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb); };
  // Each arg call fills the lowest place numbers still open: the first takes %1 to %4, the pixel
  // size %5, the last %6 to %9. A new number therefore has to fit the order of the calls. The
  // order of the rules counts too: hover and pressed weigh the same, and a pressed button is
  // usually also under the pointer, so pressed must stand later to win.
  return QStringLiteral(
             ".QPushButton:!flat { background-color: %1; color: %2; border: 1px solid %3; border-radius: 18px; "
             "padding: 8px 20px; font-family: '%4'; font-size: %5px; font-weight: 500; }\n"
             ".QPushButton:!flat:hover { background-color: %6; }\n"
             ".QPushButton:!flat:pressed, .QPushButton:!flat:checked { background-color: %7; }\n"
             ".QPushButton:!flat:focus { border: 2px solid %2; }\n"
             ".QPushButton:!flat:disabled { background-color: %8; color: %9; }\n")
      .arg(hex(colors.primary), hex(colors.onPrimary), rgbaOf(colors.onPrimary, 0.35), text.labelLarge.family)
      .arg(text.labelLarge.pixelSize)
      .arg(hex(mixWithWhite(colors.primary, 0.12)), hex(mixWithBlack(colors.primary, 0.2)), rgbaOf(colors.primary, 0.55),
           rgbaOf(colors.onPrimary, 0.7));
}

// Qt's own input controls that nothing else dresses (a line edit, a spin
// or date box, a combo box, a plain text edit; KitStyle marks them) get the
// kit's filled field: the container colour with its text colour, top
// corners rounded 4 and an underline that is always there, 1 wide in the
// secondary colour at rest and 2 wide in the primary colour with the focus.
QString plainFieldStyle(const ColorScheme& colors) {
  const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb); };
  const QColor container = colors.primaryContainer.value_or(colors.primary);
  const QColor ink = colors.onPrimaryContainer.value_or(colors.onPrimary);
  // Gives a selector on a dynamic property. Qt matches it when the widget is polished, so a mark
  // set after that shows only once the widget is polished again.
  const QString marked = QStringLiteral("[%1=\"true\"]").arg(QLatin1String(kKitFieldProperty));
  // The focus rule takes from the padding what it adds to the underline: 5 + 1 pixels at rest and
  // 4 + 2 with the focus, both 6, so the text does not move. The seven strings fill %1 to %7 in
  // one pass, which leaves %8 for the selector.
  return QStringLiteral(
             "*%8 { background-color: %1; color: %2; border: none; border-bottom: 1px solid %3; "
             "border-top-left-radius: 4px; border-top-right-radius: 4px; padding: 5px 8px 5px 8px; "
             "selection-background-color: %3; selection-color: %4; }\n"
             "*%8:focus { border-bottom: 2px solid %5; padding-bottom: 4px; }\n"
             "*%8:disabled { color: %6; border-bottom: 1px solid %7; }\n"
             "QComboBox%8::drop-down, QAbstractSpinBox%8::drop-down { border: none; width: 24px; "
             "subcontrol-origin: padding; subcontrol-position: center right; }\n")
      .arg(hex(container), hex(ink), hex(colors.secondary), hex(colors.onSecondary), hex(colors.primary),
           rgbaOf(ink, 0.5), rgbaOf(colors.secondary, 0.5))
      .arg(marked);
}

// The list a combo box opens is one of the kit's menus: the surface, a
// border, rows 36 high, the row under the pointer tinted.
QString comboListStyle(const ColorScheme& colors) {
  const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb); };
  // QComboBoxPrivateContainer is Qt's internal popup frame around the list. The border sits there
  // and the view inside has none, so there is one line around the menu and not two. The class is
  // not public API: if its name changes, the rule silently stops matching.
  return QStringLiteral(
             "QComboBoxPrivateContainer { background-color: %1; border: 1px solid %3; border-radius: 0; padding: 0; }\n"
             "QComboBox QAbstractItemView { background-color: %1; color: %2; "
             "border: none; padding: 6px; outline: 0; selection-background-color: %4; selection-color: %2; }\n"
             "QComboBox QAbstractItemView::item { min-height: 36px; padding: 0 12px; border-radius: 6px; }\n"
             "QComboBox QAbstractItemView::item:hover, QComboBox QAbstractItemView::item:selected "
             "{ background-color: %4; }\n")
      .arg(hex(colors.surface), hex(colors.onSurface), hex(colors.outlineVariant), rgbaOf(colors.onSurface, 0.18));
}

// A plain tab bar reads as the kit's page tabs: labels in on-primary in
// title-small, no tab shapes, the current tab underlined in on-secondary.
QString tabBarStyle(const ColorScheme& colors, const TextTheme& text) {
  const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb); };
  // The transparent 3 pixel border at rest reserves the room of the selected tab's underline, so
  // labels stay in place when the current tab changes. The size and weight are numbers and need
  // arg calls of their own, between the strings for %1 and %2 and those for %5 to %7.
  return QStringLiteral(
             "QTabWidget::pane { border: none; }\n"
             "QTabBar { qproperty-drawBase: 0; }\n"
             "QTabBar::tab { background: transparent; color: %1; border: none; border-bottom: 3px solid transparent; "
             "padding: 8px 12px 6px 12px; font-family: '%2'; font-size: %3px; font-weight: %4; }\n"
             "QTabBar::tab:hover { background-color: %5; border-top-left-radius: 6px; border-top-right-radius: 6px; }\n"
             "QTabBar::tab:selected { border-bottom: 3px solid %6; }\n"
             "QTabBar::tab:disabled { color: %7; }\n")
      .arg(hex(colors.onPrimary), text.titleSmall.family)
      .arg(text.titleSmall.pixelSize)
      .arg(text.titleSmall.weight)
      .arg(rgbaOf(colors.onPrimary, 0.08), hex(colors.onSecondary), rgbaOf(colors.onPrimary, 0.5));
}
}  // namespace

// Colours are written here as #AARRGGBB, unlike the #RRGGBB of the other builders, because two of
// them are translucent: white at 0.35 has alpha 89 and becomes #59ffffff. The six-digit form would
// make it opaque.
QString calendarStyleSheet(const ColorScheme& colors) {
  // The date picker of the frame: light texts on the primary colour, the
  // chosen day light with the primary colour as its text.
  const auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
  const QColor primary = colors.primary;
  const QColor light = colors.onPrimary;
  return QStringLiteral(
             "QCalendarWidget QWidget { alternate-background-color: %1; background-color: %1; color: %2; }"
             "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: %1; }"
             "QCalendarWidget QToolButton { color: %2; background: transparent; border: none; padding: 4px 8px; }"
             "QCalendarWidget QToolButton::menu-indicator { image: none; }"
             "QCalendarWidget QSpinBox { color: %2; background: transparent; border: none; "
             "selection-background-color: %3; }"
             "QCalendarWidget QAbstractItemView:enabled { color: %2; background-color: %1; border: none; "
             "selection-background-color: %2; selection-color: %1; }"
             "QCalendarWidget QAbstractItemView:disabled { color: %4; }")
      .arg(css(primary), css(light), css(withOpacity(light, 0.30)), css(withOpacity(light, 0.35)));
}

// The rule for the field arrows is not part of this result; applyTheme appends it. Setting this
// string alone on an application leaves that rule out.
QString Theme::styleSheet() const {
  // Only what the palette cannot say; components paint themselves.
  const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb); };
  // Menus and tooltips bring their own surface, border and corners: a plain
  // X server draws no shadow around a popup, and corners of a larger radius
  // would show the square window behind them.
  return QStringLiteral(
             "QToolTip { color: %1; background-color: %2; border: 1px solid %7; padding: 6px 12px 7px 12px; "
             "border-radius: 6px; font-family: '%3'; font-size: %4px; }\n"
             "QMenu { background-color: %5; color: %8; border: 1px solid %7; border-radius: 6px; padding: 6px; }\n"
             "QMenu::item { padding: 8px 16px; border-radius: 6px; background-color: transparent; }\n"
             "QMenu::item:selected { background-color: %9; }\n"
             "QMenu::separator { height: 1px; background: %7; margin: 4px 8px; }\n"
             "QScrollBar:vertical { width: 8px; background: transparent; }\n"
             "QScrollBar::handle:vertical { background: %6; border-radius: 4px; min-height: 24px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n")
             .arg(hex(colors.onPrimary), hex(colors.primary), text.bodyMedium.family)
             .arg(text.bodyMedium.pixelSize)
             .arg(hex(colors.surface), QStringLiteral("rgba(255,255,255,0.35)"), hex(colors.outlineVariant),
                  hex(colors.onSurface), QStringLiteral("rgba(255,255,255,0.18)")) +
         plainButtonStyle(colors, text) + plainFieldStyle(colors) + comboListStyle(colors) +
         tabBarStyle(colors, text) + calendarStyleSheet(colors) + QStringLiteral("\n");
}

namespace {
// Starts as a copy of appTheme(), so the accessors have an answer before any applyTheme. The
// object lives until the program ends and is overwritten in place: a reference from
// currentAppTheme() stays valid but shows the new values after the next applyTheme.
Theme& appliedTheme() {
  static Theme theme = appTheme();
  return theme;
}
}  // namespace

void applyTheme(QApplication& app, const Theme& theme) {
  loadApplicationFonts();
  // Stored before Qt is told anything, because the calls below can make widgets polish and repaint
  // at once, and code that then asks the accessors must get the new theme.
  appliedTheme() = theme;
  // The application takes ownership of the style. The palette is set after it, since switching
  // styles can reset the palette.
  app.setStyle(new KitStyle());
  app.setPalette(theme.palette());
  app.setFont(theme.text.bodyMedium.font());
  app.setStyleSheet(theme.styleSheet() + kitFieldArrowRule(theme.colors));
}

const Theme& currentAppTheme() { return appliedTheme(); }

const Theme& themeOf(const QWidget* context) {
  // The scope is looked up on every call and not remembered here, so a widget moved under another
  // scope gets that scope's theme the next time it asks.
  if (const ThemeScope* scope = nearestScope<ThemeScope>(context)) return scope->value();
  return currentAppTheme();
}

QColor primaryColor(const QWidget* c) { return themeOf(c).colors.primary; }
QColor onPrimaryColor(const QWidget* c) { return themeOf(c).colors.onPrimary; }
QColor errorColor(const QWidget* c) { return themeOf(c).colors.error; }
QColor secondaryColor(const QWidget* c) { return themeOf(c).colors.secondary; }
QColor onSecondaryColorOf(const QWidget* c) { return themeOf(c).colors.onSecondary; }
QColor tertiaryColorOf(const QWidget* c) { return themeOf(c).colors.tertiary; }
// With the container role unset this gives primary, and onPrimaryContainerOf falls back to
// onPrimary on its own. A scheme should set both or neither, or the two colours may come from
// different pairs.
QColor primaryContainerOf(const QWidget* c) {
  const ColorScheme& s = themeOf(c).colors;
  return s.primaryContainer.value_or(s.primary);
}
QColor onPrimaryContainerOf(const QWidget* c) {
  const ColorScheme& s = themeOf(c).colors;
  return s.onPrimaryContainer.value_or(s.onPrimary);
}
QColor onPrimaryTint(const QWidget* c) { return withOpacity(onPrimaryColor(c), 0.18); }

// These styles bring the colour stored in them when the text theme was built, not one looked up in
// the scheme now. The variants with withColor replace it with a current role.
TextStyle themeTitleStyle(const QWidget* c) { return themeOf(c).text.titleLarge; }
TextStyle titleMediumStyleOf(const QWidget* c) { return themeOf(c).text.titleMedium; }
TextStyle titleSmallStyleOf(const QWidget* c) { return themeOf(c).text.titleSmall; }
TextStyle bodyMediumStyleOf(const QWidget* c) { return themeOf(c).text.bodyMedium; }
TextStyle themeSmallBodyStyle(const QWidget* c) { return themeOf(c).text.bodySmall; }
TextStyle secondarySmallTextStyle(const QWidget* c) {
  return themeOf(c).text.bodySmall.withColor(onSecondaryColorOf(c));
}
TextStyle themeSecondaryBodyStyle(const QWidget* c) {
  return themeOf(c).text.bodySmall.withColor(onPrimaryContainerOf(c));
}
TextStyle smallTitleTextStyle(const QWidget* c) {
  return themeOf(c).text.titleSmall.withColor(onPrimaryContainerOf(c));
}
TextStyle displayMediumStyle(const QWidget* c) { return themeOf(c).text.displayMedium; }
TextStyle displaySmallStyleOf(const QWidget* c) { return themeOf(c).text.displaySmall; }

ScreenOrientation screenOrientationOf(const QSize& size) {
  return size.width() > size.height() ? ScreenOrientation::landscape : ScreenOrientation::portrait;
}

// Without a widget the result is a default QSize, which is -1 by -1. A null context therefore
// counts as portrait, as narrower than any width from 0 up, and never as wider than one.
QSize windowSizeOf(const QWidget* context) {
  if (!context) return {};
  return context->window()->size();
}
bool isPortrait(const QWidget* c) { return screenOrientationOf(windowSizeOf(c)) == ScreenOrientation::portrait; }
// Both comparisons are strict: at a width of exactly 600, a window is neither narrower nor wider
// than 600.
bool isNarrowerThan(const QWidget* c, int width) { return windowSizeOf(c).width() < width; }
bool isWiderThan(const QWidget* c, int width) { return windowSizeOf(c).width() > width; }
int bottomInsetOf(const QWidget*) { return 0; }
// A threshold, not a subtraction: 40 gives 0, while 41 gives the full 41.
int bottomInsetAbove40(int inset) { return inset > 40 ? inset : 0; }
int bottomInsetAbove40(const QWidget* c) { return bottomInsetAbove40(bottomInsetOf(c)); }

namespace {
// Undoes the sRGB gamma of one channel in 0..1, since luminance may only be summed from linear
// light: 0.5 becomes about 0.214.
double linearChannel(double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
}  // namespace

// The weights add up to 1, so black gives 0 and white 1. Alpha plays no part: a translucent colour
// is judged as if it were opaque.
double relativeLuminance(const QColor& c) {
  return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF()) +
         0.0722 * linearChannel(c.blueF());
}

// The limit lies at a luminance of about 0.337. The default primary #06675F has about 0.106, and
// 0.156 squared is 0.024, so it counts as dark; white gives 1.05 squared, about 1.10, and is
// light.
bool isLightColor(const QColor& c) {
  const double l = relativeLuminance(c) + 0.05;
  return l * l > 0.15;
}

namespace {
// Rounds to the nearest step: #06675F mixed 0.3 toward white gives 81, 149, 143, that is #51958F.
// `t` is not clamped, so callers must keep it within 0..1; beyond that a channel can leave 0..255,
// which makes the QColor invalid.
QColor mixToward(const QColor& c, const QColor& to, double t) {
  auto ch = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
  return QColor(ch(c.red(), to.red()), ch(c.green(), to.green()), ch(c.blue(), to.blue()), c.alpha());
}
}  // namespace

QColor mixWithWhite(const QColor& c, double t) { return mixToward(c, QColor(255, 255, 255), t); }
QColor mixWithBlack(const QColor& c, double t) { return mixToward(c, QColor(0, 0, 0), t); }

// Values out of range are clamped, so 300 becomes 255; QColor accepts no alpha beyond 0..255.
QColor withAlpha(const QColor& c, int alpha) {
  QColor r = c;
  r.setAlpha(std::clamp(alpha, 0, 255));
  return r;
}

// Replaces the alpha and does not multiply it: a half transparent colour at fraction 1 comes out
// opaque. 0.5 gives 127.5, rounded to 128.
QColor withOpacity(const QColor& c, double fraction) {
  QColor r = c;
  r.setAlpha(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 255)));
  return r;
}

// The sizes are those the application's icon tiles have everywhere (the
// model's table of them); the kit only names them.
IconTileMetrics iconTileMetrics(IconTileSize size) {
  // The kit and the model each have an IconTileSize. Inside this namespace the bare name means the
  // kit's, so the model's is written in full. The starting value `s` remains for a number that is
  // none of the enumerators.
  tolvane::IconTileSize named = tolvane::IconTileSize::s;
  switch (size) {
    case IconTileSize::xs: named = tolvane::IconTileSize::xs; break;
    case IconTileSize::s: named = tolvane::IconTileSize::s; break;
    case IconTileSize::m: named = tolvane::IconTileSize::m; break;
    case IconTileSize::l: named = tolvane::IconTileSize::l; break;
  }
  const tolvane::IconTileMetrics m = tolvane::iconTileMetrics(named);
  // The casts cut off a fraction and do not round.
  return {int(m.side), int(m.iconSize), int(m.cornerRadius), int(m.textSize)};
}

// Success and medium are fixed colours and ignore any ThemeScope; error and warning look the same
// and follow the theme of `context`.
QColor badgeToneColor(const QWidget* context, MainNavBadgeTone tone) {
  switch (tone) {
    case MainNavBadgeTone::success: return kSuccessGreen;
    case MainNavBadgeTone::medium: return kBadgeTeal;
    case MainNavBadgeTone::error:
    case MainNavBadgeTone::warning: return errorColor(context);
  }
  // Reached only by a value outside the enumerators. With no default in the switch, the compiler
  // can warn when a new tone is left out.
  return errorColor(context);
}

}  // namespace tolvane::ui
