/*
 * Gives icon code points names at compile time, so that widgets can pass a glyph as a constant,
 * and hands out the whole set as one list.
 */
#pragma once
// The glyphs of the form fields and choice components (Material Symbols).
#include "ui/theme/Icons.h"

namespace tolvane::ui::fieldicons {

inline constexpr IconGlyph info{0xE88E};
inline constexpr IconGlyph add{0xE145};
inline constexpr IconGlyph expandMore{0xE5CF};
inline constexpr IconGlyph calendar{0xE935};
inline constexpr IconGlyph check{0xE5CA};
inline constexpr IconGlyph close{0xE5CD};
inline constexpr IconGlyph visibility{0xE8F4};
inline constexpr IconGlyph visibilityOff{0xE8F5};
inline constexpr IconGlyph filter{0xE152};
inline constexpr IconGlyph search{0xE8B6};
inline constexpr IconGlyph history{0xE889};
inline constexpr IconGlyph arrowDropDown{0xE5C5};
inline constexpr IconGlyph keyboardArrowUp{0xE316};
inline constexpr IconGlyph keyboardArrowDown{0xE313};
inline constexpr IconGlyph keyboardHide{0xE31A};
// The treating-role mark of the therapist chip (soft-cornered).
inline constexpr IconGlyph treatingRole{0xE11E, IconStyle::rounded};

// The list is written by hand: a glyph added above must be added here too, or code that walks the
// set will miss it. The list is built anew on each call.
inline QList<IconGlyph> all() { return {info, add, expandMore, calendar, check, close, visibility, visibilityOff, filter, search, history, arrowDropDown, keyboardArrowUp, keyboardArrowDown, keyboardHide, treatingRole};
}

}  // namespace tolvane::ui::fieldicons
