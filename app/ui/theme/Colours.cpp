/*
 * Reads hex colour texts and darkens a colour step by step until its contrast with white reaches
 * that of a reference colour.
 */
#include "ui/theme/Colours.h"

#include "ui/theme/Theme.h"

#include <algorithm>

namespace tolvane::ui {

std::optional<QColor> colorFromHex(const QString& text) {
  QString hex = text.trimmed();
  hex.remove(QLatin1Char('#'));
  if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
  if (hex.size() != 8) return std::nullopt;
  bool ok = false;
  const uint value = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // fromRgba keeps the alpha byte, which QColor's QRgb constructor would ignore.
  return QColor::fromRgba(QRgb(value));
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // The order of the arguments does not matter, and 0.05 keeps the divisor above zero for black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor darkenForWhiteText(const QColor& color, const QColor& reference) {
  const QColor white(Qt::white);
  const double target = contrastRatio(reference, white);
  QColor c = color;
  // A colour that already reaches the target comes back unchanged.
  for (int step = 0; step < 60 && contrastRatio(c, white) < target; ++step) {
    const double lightness = c.lightnessF();
    if (lightness <= 0.02) break;
    const double next = std::clamp(lightness - 0.02, 0.0, 1.0);
    c = QColor::fromHslF(c.hslHueF(), c.hslSaturationF(), next, c.alphaF());
  }
  return c;
}

}  // namespace tolvane::ui
