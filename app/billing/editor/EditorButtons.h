#pragma once
// The small buttons on the invoice sheet (change the address, remove or add
// a date, enter a count, edit or remove a position): the kit's outlined
// icon buttons in the secondary colour, which reads on the white paper.
#include "ui/buttons/Buttons.h"

#include <functional>

namespace tolvane {

namespace editoricons {
inline constexpr ui::IconGlyph edit{0xE3C9};
inline constexpr ui::IconGlyph add{0xE145};
inline constexpr ui::IconGlyph count{0xE9EF};  // "tag": a number instead of dates
}  // namespace editoricons

ui::IconActionButton* sheetIconButton(const QString& name, ui::IconGlyph icon, const QString& tooltip,
                                      std::function<void()> onPressed, QWidget* parent, int size = 28);

}  // namespace tolvane
