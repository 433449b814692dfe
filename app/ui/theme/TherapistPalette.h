#pragma once
// The ten identifying colours of therapists and their ten darker variants,
// addressed by the index a therapist row stores in `color`. The kit's
// chips, the calendar and the staff screens all read these two lists; each
// keeps its own rule for an index outside 0 … 9.

#include <QColor>
#include <QtGlobal>

#include <array>

namespace tolvane::ui {

inline constexpr int kTherapistPaletteSize = 10;
inline constexpr std::array<QRgb, kTherapistPaletteSize> kTherapistColorPalette = {
    0x4FA571, 0x007283, 0x007AA4, 0x577DBA, 0x967CBE, 0xC97A83, 0xE0A23C, 0xE07A5E, 0x5D6BC0, 0x9B5B8F};
inline constexpr std::array<QRgb, kTherapistPaletteSize> kTherapistDarkColorPalette = {
    0x40845A, 0x005B69, 0x006283, 0x466495, 0x786398, 0xB64C58, 0xB8822C, 0xBA5C43, 0x4A55A0, 0x7D4673};

// The palette entry at `index` (0 … 9, not checked further than a clamp).
QColor therapistPaletteColor(int index, bool dark = false);

}  // namespace tolvane::ui
