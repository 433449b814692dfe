#pragma once
// Colour texts of the practice (brand and background colours) and how a
// colour is made readable under white text. Pure functions.

#include <QColor>
#include <QString>

#include <optional>

namespace tolvane::ui {

// The trimmed text without any "#" read as AARRGGBB (6 characters get an
// opaque "FF" in front); none for any other length or non-hex text.
std::optional<QColor> colorFromHex(const QString& text);
// (L1 + 0.05) / (L2 + 0.05) on the UI kit's relative luminance, L1 the larger.
double contrastRatio(const QColor& a, const QColor& b);
// Lowers the HSL lightness by 0.02 per step until white text stands out on
// the colour at least as well as on `reference`; at most 60 steps, and never
// below a lightness of 0.02.
QColor darkenForWhiteText(const QColor& color, const QColor& reference);

}  // namespace tolvane::ui
