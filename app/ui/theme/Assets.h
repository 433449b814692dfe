#pragma once
// Where the application's assets (fonts, images, data files) are found:
// TOLVANE_ASSETS_DIR when set, else an "assets" folder beside the
// executable, else the source tree's assets/ that the build was made from.
#include <QString>

namespace tolvane::ui {

QString assetsDir();
// "legal/terms.json" or "assets/legal/terms.json" → a full path.
QString assetPath(const QString& relative);

}  // namespace tolvane::ui
