/*
 * Scales a copy of the font, trying its pixel size before its point size.
 */
#include "ui/theme/FontScale.h"

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

QFont scaledFont(QFont font, double factor, int minimumPixels) {
  if (font.pixelSize() > 0) {
    // Rounded before the minimum applies: 13 px times 0.5 gives 7.
    font.setPixelSize(std::max(minimumPixels, int(std::lround(font.pixelSize() * factor))));
  } else if (font.pointSizeF() > 0) {
    font.setPointSizeF(std::max(double(minimumPixels), font.pointSizeF() * factor));
  }
  return font;
}

}  // namespace tolvane::ui
