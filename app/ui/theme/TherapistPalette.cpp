/*
 * Clamps the index before the lookup, so -3 reads entry 0 and 12 reads entry 9.
 */
#include "ui/theme/TherapistPalette.h"

#include <algorithm>

namespace tolvane::ui {

QColor therapistPaletteColor(int index, bool dark) {
  const auto i = std::size_t(std::clamp(index, 0, kTherapistPaletteSize - 1));
  return QColor(dark ? kTherapistDarkColorPalette[i] : kTherapistColorPalette[i]);
}

}  // namespace tolvane::ui
