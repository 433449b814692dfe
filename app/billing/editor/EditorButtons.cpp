/*
 * Puts the shared look of the invoice sheet's icon buttons into one parameter set, so that callers
 * choose only glyph, tooltip, action and size.
 */
#include "billing/editor/EditorButtons.h"

#include "ui/theme/Theme.h"

namespace tolvane {

ui::IconActionButton* sheetIconButton(const QString& name, ui::IconGlyph icon, const QString& tooltip,
                                      std::function<void()> onPressed, QWidget* parent, int size) {
  ui::IconButtonParams p;
  p.icon = icon;
  p.onPressed = std::move(onPressed);
  p.color = ui::secondaryColor(parent);
  // The default size of 28 gets an 18 glyph.
  p.iconSize = size >= 36 ? 20 : 18;
  p.tooltip = tooltip;
  p.outlined = true;
  p.size = size;
  auto* button = new ui::IconActionButton(std::move(p), parent);
  button->setObjectName(name);
  return button;
}

}  // namespace tolvane
