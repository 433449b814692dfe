/*
 * Keeps one process-wide designer callback in a function-local static, empty until set; setting it
 * again replaces it, and readers get a reference.
 */
#include "ui/feedback/AvatarDesigner.h"

namespace tolvane::ui {

namespace {
AvatarDesigner& installedDesigner() {
  static AvatarDesigner designer;
  return designer;
}
}  // namespace

QString avatarAccentText(const QColor& color) { return color.name(QColor::HexRgb).toLower(); }

void setAvatarDesigner(AvatarDesigner designer) { installedDesigner() = std::move(designer); }
const AvatarDesigner& avatarDesigner() { return installedDesigner(); }

}  // namespace tolvane::ui
