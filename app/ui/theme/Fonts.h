#pragma once
// Loads the application fonts of assets/fonts/ (Montserrat, Lexend,
// Newsreader, Material Symbols) with QFontDatabase::addApplicationFont.
// Roboto and Courier Prime are system fonts. Runs once per process.
#include <QStringList>

class QThreadPool;

namespace tolvane::ui {

// The families loaded (empty when the folder is missing: one log line).
// Waits for the loading startLoadingApplicationFonts began.
QStringList loadApplicationFonts();

// Begins loadApplicationFonts() on a thread of its own (once, after the
// application object exists), for a start that has other work without text
// to do meanwhile; nothing may measure or draw text before
// loadApplicationFonts() has returned.
void startLoadingApplicationFonts();

// Adds one font file as QFontDatabase::addApplicationFont does (its id, or
// -1). A WOFF2 file is added from its unpacked copy in the cache folder
// (unpacking it at every start cost more than the rest of the start); the
// first time, and after an unreadable copy, the copy is made at once, so the
// first start draws from the same faces as every later one.
int addFontFile(const QString& path);

// The one worker thread that makes the unpacked copies.
QThreadPool& fontUnpacking();

// The font files of the folder to add (names, in order). The packaged
// families come split by Unicode range ("montserrat-latin-500-normal",
// "montserrat-latin-ext-500-normal"): each part is a face of the same family,
// weight and style, and the font database keeps one of them for all text,
// which one depending on how the file was added (packed on the first start,
// unpacked after it), so a heading could come in the part without the basic
// letters and fall back to another font. Where the basic Latin part exists
// its extended sibling is left out; letters beyond it come from the system's
// fonts, the same on every start.
QStringList applicationFontFiles(const QStringList& names);

}  // namespace tolvane::ui
