#pragma once
// Loads the application fonts of assets/fonts/ (Montserrat, Lexend,
// Newsreader, Material Symbols) with QFontDatabase::addApplicationFont.
// Roboto and Courier Prime are system fonts. Runs once per process.
#include <QStringList>

namespace tolvane::ui {

// The families loaded (empty when the folder is missing: one log line).
QStringList loadApplicationFonts();

// Adds one font file as QFontDatabase::addApplicationFont does (its id, or
// -1). A WOFF2 file is added from an unpacked copy in the cache folder, made
// at its first use: unpacking it at every start cost more than the rest of
// the start. An unreadable copy is dropped and the file itself added.
int addFontFile(const QString& path);

}  // namespace tolvane::ui
