#pragma once
// The colours of a practice e-mail's preview, derived from its brand
// colour so that any colour the practice chooses gives legible text: the
// header colour darkened toward #0e161c until white text on it has a
// contrast of at least 4.5 (WCAG 2.0), the rest mixed from it.

#include <QColor>
#include <QString>

#include <optional>

namespace tolvane::communication {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

struct EmailPalette {
  QString primary, strong, text, muted, headerLight, border, divider, soft;  // "#rrggbb"
  bool operator==(const EmailPalette&) const = default;
};

// The colour a preview falls back to for a brand colour it cannot read.
inline constexpr const char* kDefaultEmailBrandColor = "#235b53";

// "#rrggbb" (or without "#"): the three bytes; none for any other text.
std::optional<Rgb> hexToRgb(const QString& text);
QString rgbToHex(const Rgb& rgb);
Rgb mixRgb(const Rgb& a, const Rgb& b, double t);
double relativeLuminance(double r, double g, double b);
double contrastOnWhite(const QString& hex);
// The colour of "#rrggbb"; `fallback` for a text of three digits, a name or
// anything else that is not six hex digits.
QColor colorFromHex(const QString& text, const QColor& fallback);
// The palette of a brand colour; one that is not six hex digits gives the
// palette of kDefaultEmailBrandColor.
EmailPalette deriveEmailPalette(const QString& brandColor);

}  // namespace tolvane::communication
