#pragma once
// Material Symbols code points shared by the calendar screen's bars.

#include "ui/theme/Icons.h"

namespace tolvane::calendaricons {

inline constexpr ui::IconGlyph today{0xE935};    // calendar_today
inline constexpr ui::IconGlyph day{0xE8ED};      // view_day
inline constexpr ui::IconGlyph week{0xE8F3};     // view_week
inline constexpr ui::IconGlyph list{0xE896};     // list
inline constexpr ui::IconGlyph search{0xE8B6};   // search
inline constexpr ui::IconGlyph scanner{0xE5FA};  // document_scanner

}  // namespace tolvane::calendaricons
