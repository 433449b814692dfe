/*
 * Names the icon font glyphs the staff screens draw as compile-time constants, and maps a
 * therapist's stored role to one of the three profession glyphs.
 */
#pragma once
// The glyphs of the staff screens (Material Symbols code points).
#include "model/StoredEnums.h"
#include "ui/theme/Icons.h"

namespace tolvane::staff::icons {

inline constexpr ui::IconGlyph physiotherapy{0xE92C};
inline constexpr ui::IconGlyph sportTherapy{0xEB43};
inline constexpr ui::IconGlyph heilpraktiker{0xEB4C};
inline constexpr ui::IconGlyph add{0xE145};
inline constexpr ui::IconGlyph filter{0xE152};
inline constexpr ui::IconGlyph edit{0xE3C9};
inline constexpr ui::IconGlyph inactive{0xE14B};
inline constexpr ui::IconGlyph absence{0xE7F1};
inline constexpr ui::IconGlyph palette{0xE40A};
inline constexpr ui::IconGlyph room{0xE88A};
inline constexpr ui::IconGlyph admin{0xEF3D};
inline constexpr ui::IconGlyph link{0xE157};
inline constexpr ui::IconGlyph refresh{0xE5D5};
inline constexpr ui::IconGlyph linkOff{0xE16F};
inline constexpr ui::IconGlyph history{0xE889};
inline constexpr ui::IconGlyph photo{0xE3F4};

// The switch has no default label, so a compiler with enum warnings on can point out a role that
// was added without a glyph.
inline ui::IconGlyph roleIcon(TherapistRole role) {
  switch (role) {
    case TherapistRole::physiotherapist: return physiotherapy;
    case TherapistRole::sportTherapist: return sportTherapy;
    case TherapistRole::heilpraktiker: return heilpraktiker;
  }
  // Reached when the value matches no case, for example a number cast to the enum; the caller
  // still gets a drawable glyph.
  return physiotherapy;
}

}  // namespace tolvane::staff::icons
