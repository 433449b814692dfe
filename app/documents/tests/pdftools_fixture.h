#pragma once
// Looking at made PDFs in tests: pages rendered with Qt's PDF reader at
// 72 dpi (one pixel per point) to probe pixels at named points, and
// poppler's command-line tools run on a temporary copy. A test that needs a
// missing tool skips with PDF_TOOL_OR_SKIP, never passes silently.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace tolvane::documents::testing {

// Registers the fonts the documents name (Roboto in four cuts, Newsreader)
// from their files, as the application does at start. Empty when all were
// added, else what is missing.
QString registerDocumentFonts();

// Page `index` (from 0) as an image of one pixel per point; null when the
// bytes do not load.
QImage renderPageAt72Dpi(const QByteArray& pdf, int index);

// The text of every page, as Qt's PDF reader extracts it.
QStringList pdfPageTexts(const QByteArray& pdf);

// The path of a poppler tool, empty when it is not installed.
QString pdfTool(const QString& name);
// Runs `tool` with `arguments`, in which "{pdf}" stands for a temporary
// file holding `pdf`; its standard output.
QString runPdfTool(const QString& tool, const QStringList& arguments, const QByteArray& pdf);
// The page as pdftoppm renders it at 72 dpi (PNG); null on failure. With
// TOLVANE_SCREEN_IMAGE_DIR set the PNG is kept there as `keepAs`.
QImage pdftoppmPage(const QString& tool, const QByteArray& pdf, int pageNumber, const QString& keepAs = {});

// `pdf` sent through the application's print step to a printer the dialog
// chose as a PDF file; the file's bytes, empty when nothing was printed.
QByteArray printedToPdfFile(const QByteArray& pdf);
// Empty when `printed` carries the text (pdftotext -layout) and the page
// sizes (pdfinfo) of `laidOut` and has text at all; else what differs.
// Needs pdftotext and pdfinfo.
QString paperDifference(const QByteArray& laidOut, const QByteArray& printed);

}  // namespace tolvane::documents::testing

#define PDF_TOOL_OR_SKIP(variable, name)                                                                 \
  const QString variable = ::tolvane::documents::testing::pdfTool(QStringLiteral(name));               \
  if (variable.isEmpty()) GTEST_SKIP() << name << " missing: scripts/install-deps installs poppler-utils"
