#pragma once
// The application's one light theme: colour roles, text styles and font
// families, and what Qt needs of it (the palette and the application style
// sheet that `applyTheme` installs with the Fusion style). Components read
// the theme through the accessors below, passing the widget they live in, so
// that a `ThemeScope` further up (the paper-like prescription form's)
// answers for its subtree. The values the theme leaves open are kept here
// too (icon tile sizes, badge tones). UI thread only.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSize>
#include <QString>

#include <optional>

class QApplication;
class QWidget;

namespace tolvane::ui {

struct ColorScheme {
  QColor primary{0x06, 0x67, 0x5F};
  QColor onPrimary{0xFF, 0xFF, 0xFF};
  // Container roles may be unset: the accessors fall back to primary and
  // on-primary.
  std::optional<QColor> primaryContainer = QColor(0xFF, 0xFF, 0xFF);
  std::optional<QColor> onPrimaryContainer = QColor(0x05, 0x5D, 0x55);
  QColor secondary{0x08, 0x81, 0x77};
  QColor onSecondary{0xFF, 0xFF, 0xFF};
  // Left open by the frame's colour table; the warm yellow of the scheme's
  // remaining colours reads well on the teal page (birthday cake, info icon).
  QColor tertiary{0xFF, 0xC7, 0x5F};
  QColor onTertiary{0x00, 0x00, 0x00};
  QColor error{0xC3, 0x4A, 0x36};
  QColor onError{0xFF, 0xFF, 0xFF};
  QColor surface{0x06, 0x67, 0x5F};
  QColor onSurface{0xFF, 0xFF, 0xFF};
  QColor outline{0x88, 0x88, 0x88};
  QColor outlineVariant{0xDD, 0xDD, 0xDD};
  bool operator==(const ColorScheme&) const = default;
};

// A text style in logical pixels.
struct TextStyle {
  QString family;
  int pixelSize = 14;
  int weight = 400;  // CSS weight: 400 regular, 500 medium, 700 bold
  QColor color{0xFF, 0xFF, 0xFF};
  double letterSpacing = 0;          // pixels
  std::optional<double> lineHeight;  // factor of the size; none: the font's own
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;

  QFont font() const;
  TextStyle withColor(const QColor& c) const;
  TextStyle withWeight(int w) const;
  TextStyle withSize(int px) const;
  bool operator==(const TextStyle&) const = default;
};

// Material 3's default type scale.
struct TextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
  bool operator==(const TextTheme&) const = default;
};

struct FontFamilies {
  // Advent Pro has no package here: the display styles use Montserrat.
  QString display = QStringLiteral("Montserrat");
  QString headline = QStringLiteral("Montserrat");
  QString body = QStringLiteral("Roboto");
  QString mono = QStringLiteral("Courier Prime");
  QString paper = QStringLiteral("Lexend");
  QString serif = QStringLiteral("Newsreader");
  QString iconsOutlined = QStringLiteral("Material Symbols Outlined");
  QString iconsRounded = QStringLiteral("Material Symbols Rounded");
  bool operator==(const FontFamilies&) const = default;
};

struct Theme {
  ColorScheme colors;
  FontFamilies fonts;
  TextTheme text;

  QPalette palette() const;
  QString styleSheet() const;
  bool operator==(const Theme&) const = default;
};

// The date picker's calendar in the scheme's colours (the application
// style sheet's rules for every QCalendarWidget).
QString calendarStyleSheet(const ColorScheme& colors);

// The application theme (built once).
const Theme& appTheme();
TextTheme buildTextTheme(const FontFamilies& fonts, const QColor& color);

// The kit's style (Fusion beneath, see KitStyle), the palette, the style
// sheet and the body font; loads the
// application fonts first. The theme becomes the one the accessors answer
// outside any ThemeScope.
void applyTheme(QApplication& app, const Theme& theme = appTheme());
// The theme applied last (appTheme() before any applyTheme).
const Theme& currentAppTheme();

// The theme for a widget: the nearest ThemeScope above it, else the
// application's. A null widget gets the application's.
const Theme& themeOf(const QWidget* context);

// Colour accessors.
QColor primaryColor(const QWidget* context);
QColor onPrimaryColor(const QWidget* context);
QColor errorColor(const QWidget* context);
QColor secondaryColor(const QWidget* context);
QColor onSecondaryColorOf(const QWidget* context);
QColor tertiaryColorOf(const QWidget* context);
QColor primaryContainerOf(const QWidget* context);
QColor onPrimaryContainerOf(const QWidget* context);
// On-primary at 18 %.
QColor onPrimaryTint(const QWidget* context);

// Text style accessors.
TextStyle themeTitleStyle(const QWidget* context);         // title-large
TextStyle titleMediumStyleOf(const QWidget* context);
TextStyle titleSmallStyleOf(const QWidget* context);
TextStyle bodyMediumStyleOf(const QWidget* context);
TextStyle themeSmallBodyStyle(const QWidget* context);     // body-small
TextStyle secondarySmallTextStyle(const QWidget* context); // body-small in on-secondary
TextStyle themeSecondaryBodyStyle(const QWidget* context); // body-small in on-primary-container
TextStyle smallTitleTextStyle(const QWidget* context);     // title-small in on-primary-container
TextStyle displayMediumStyle(const QWidget* context);
TextStyle displaySmallStyleOf(const QWidget* context);

// Screen metrics. "The screen" is the application window (read again on
// every resize), not the monitor; system insets are 0 on the desktop.
enum class ScreenOrientation { landscape, portrait };
ScreenOrientation screenOrientationOf(const QSize& size);  // a square is portrait
QSize windowSizeOf(const QWidget* context);
bool isPortrait(const QWidget* context);
bool isNarrowerThan(const QWidget* context, int width);
bool isWiderThan(const QWidget* context, int width);
int bottomInsetOf(const QWidget* context);  // always 0 on the desktop
int bottomInsetAbove40(int bottomInset);
int bottomInsetAbove40(const QWidget* context);

// Colour arithmetic.
// Relative luminance (sRGB channels linearised with the 0.03928 threshold).
double relativeLuminance(const QColor& c);
// Light when (L + 0.05)^2 > 0.15.
bool isLightColor(const QColor& c);
// Every channel interpolated linearly toward white by `t` (0..1); alpha kept.
QColor mixWithWhite(const QColor& c, double t);
QColor mixWithBlack(const QColor& c, double t);
// The colour at `fraction` opacity (0..1).
QColor withOpacity(const QColor& c, double fraction);
// The colour with alpha `alpha` (0..255).
QColor withAlpha(const QColor& c, int alpha);

// The icon tile's sizes: side, icon, corner radius and the size of a letter
// shown in place of the icon, one set per size.
enum class IconTileSize { xs, s, m, l };
struct IconTileMetrics {
  int edge, icon, radius, letter;
  bool operator==(const IconTileMetrics&) const = default;
};
IconTileMetrics iconTileMetrics(IconTileSize size);

enum class MainNavBadgeTone { error, success, warning, medium };
inline const QColor kSuccessGreen{0x31, 0x88, 0x43};
inline const QColor kBadgeTeal{0x00, 0x8E, 0xA8};
// success #318843, error and warning the theme's error colour, medium #008EA8.
QColor badgeToneColor(const QWidget* context, MainNavBadgeTone tone);

}  // namespace tolvane::ui
