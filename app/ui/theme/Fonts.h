#pragma once
// Loads the application fonts of assets/fonts/ (Montserrat, Lexend,
// Newsreader, Material Symbols) with QFontDatabase::addApplicationFont.
// Roboto and Courier Prime are system fonts. Runs once per process.
#include <QStringList>

class QThreadPool;

namespace tolvane::ui {

// The families loaded (empty when the folder is missing: one log line).
QStringList loadApplicationFonts();

// Adds one font file as QFontDatabase::addApplicationFont does (its id, or
// -1). A WOFF2 file is added from its unpacked copy in the cache folder
// (unpacking it at every start cost more than the rest of the start); the
// first time, and after an unreadable copy, the file itself is added and the
// copy is made on fontUnpacking().
int addFontFile(const QString& path);

// The one worker thread that makes the unpacked copies.
QThreadPool& fontUnpacking();

}  // namespace tolvane::ui
