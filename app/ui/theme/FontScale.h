#pragma once
// Scaling a font by a factor in the unit it was set in: the theme's text
// styles set pixel sizes, for which `pointSizeF()` is −1 (multiplying that
// asks Qt for a negative point size, which it refuses with a warning and
// ignores). UI thread or any, no state.
#include <QFont>

namespace tolvane::ui {

// `font` with its pixel size (when set) or its point size times `factor`,
// never below `minimumPixels` px (or the same number of points).
QFont scaledFont(QFont font, double factor, int minimumPixels = 1);

}  // namespace tolvane::ui
