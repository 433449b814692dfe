#pragma once
// Loads the application fonts of assets/fonts/ (Montserrat, Lexend,
// Newsreader, Material Symbols) with QFontDatabase::addApplicationFont.
// Roboto and Courier Prime are system fonts. Runs once per process.
#include <QStringList>

namespace tolvane::ui {

// The families loaded (empty when the folder is missing: one log line).
QStringList loadApplicationFonts();

}  // namespace tolvane::ui
