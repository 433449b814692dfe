/*
 * Turns a brand colour given as hex text into the colours of a mail preview. Text is parsed to an
 * Rgb of doubles, mixed in straight lines toward a dark or a white end, and written back as hex.
 * The contrast functions decide how far the brand is darkened first; some shades are then mixed
 * from that result, the others from the brand itself.
 */
#include "communication/preview/EmailPalette.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvane::communication {

namespace {

constexpr Rgb kDark{14, 22, 28};
constexpr Rgb kWhite{255, 255, 255};

}  // namespace

std::optional<Rgb> hexToRgb(const QString& text) {
  static const QRegularExpression six(QStringLiteral("^#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$"));
  const QRegularExpressionMatch m = six.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  return Rgb{double(m.captured(1).toInt(nullptr, 16)), double(m.captured(2).toInt(nullptr, 16)),
             double(m.captured(3).toInt(nullptr, 16))};
}

QString rgbToHex(const Rgb& rgb) {
  auto channel = [](double c) {
    // Rounds before clamping, so 254.6 becomes 255; the field below is zero-padded, so 10 gives
    // "0a".
    const int v = std::clamp(int(std::lround(c)), 0, 255);
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
  };
  return QLatin1Char('#') + channel(rgb.r) + channel(rgb.g) + channel(rgb.b);
}

Rgb mixRgb(const Rgb& a, const Rgb& b, double t) {
  return {a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t};
}

double relativeLuminance(double r, double g, double b) {
  auto linear = [](double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrastOnWhite(const QString& hex) {
  // Unreadable text counts as white, whose contrast on white is 1.05 / 1.05 = 1.
  const Rgb c = hexToRgb(hex).value_or(kWhite);
  const double l = relativeLuminance(c.r, c.g, c.b);
  const double white = relativeLuminance(255, 255, 255);
  return (std::max(l, white) + 0.05) / (std::min(l, white) + 0.05);
}

QColor colorFromHex(const QString& text, const QColor& fallback) {
  const std::optional<Rgb> rgb = hexToRgb(text);
  if (!rgb) return fallback;
  return QColor(int(rgb->r), int(rgb->g), int(rgb->b));
}

EmailPalette deriveEmailPalette(const QString& brandColor) {
  // value_or evaluates its argument even for a readable brand, so the default constant must itself
  // stay six hex digits.
  const Rgb brand = hexToRgb(brandColor).value_or(*hexToRgb(QString::fromLatin1(kDefaultEmailBrandColor)));
  QString primaryHex = rgbToHex(kDark);
  // Moves 5 % per step from the brand (step 0) to kDark (step 20) and keeps the first candidate
  // that passes. The test reads the rounded hex, the very value that is stored.
  for (int step = 0; step <= 20; ++step) {
    const QString candidate = rgbToHex(mixRgb(brand, kDark, step * 0.05));
    if (contrastOnWhite(candidate) >= 4.5) {
      primaryHex = candidate;
      break;
    }
  }
  const Rgb primary = *hexToRgb(primaryHex);
  EmailPalette p;
  p.primary = primaryHex;
  p.strong = rgbToHex(mixRgb(primary, kDark, 0.45));
  p.text = rgbToHex(mixRgb(brand, kDark, 0.82));
  p.muted = rgbToHex(mixRgb(mixRgb(brand, kDark, 0.55), kWhite, 0.25));
  p.headerLight = rgbToHex(mixRgb(primary, kWhite, 0.72));
  p.border = rgbToHex(mixRgb(brand, kWhite, 0.82));
  p.divider = rgbToHex(mixRgb(brand, kWhite, 0.89));
  p.soft = rgbToHex(mixRgb(brand, kWhite, 0.94));
  return p;
}

}  // namespace tolvane::communication
