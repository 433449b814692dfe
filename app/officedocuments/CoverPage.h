#pragma once
// The frame of a page that opens over the page it came from (the document
// editor, the PDF viewer), and the white sheet a document is shown on.

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tolvane::officedocs {

// Covers the page it came from whole, on the colour the kit's outline buttons
// are made for; answers the page's column.
QVBoxLayout* coverOnPrimary(QWidget* page);
// The page's title on that colour: white and half-bold.
QLabel* coverTitle(const QString& text, QWidget* page);
// A document's white sheet with 20 around its column; answers the column.
QVBoxLayout* whiteSheetColumn(QWidget* sheet, int spacing);

}  // namespace tolvane::officedocs
