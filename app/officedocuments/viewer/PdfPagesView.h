#pragma once
// The pages of a PDF on screen, every page under the other and fitted to
// the width: Qt's PDF view, from a module of the program's own loaded at
// the first viewer (Qt's PDF widgets are not linked into the program, whose
// every start would load them). UI thread only.

class QPdfDocument;
class QWidget;

namespace tolvane::officedocs {

// A view of `document`'s pages, parented to `parent`, without frame or
// margins; null when the module is missing or of another build (the cause
// logged).
QWidget* createPdfPagesView(QWidget* parent, QPdfDocument* document);

// The module's one function, `tolvane_pdf_pages_view(version, parent,
// document)`: the view when `version` is the interface it was built with,
// else null.
inline constexpr int kPdfPagesViewInterface = 1;
using PdfPagesViewEntry = QWidget* (*)(int version, QWidget* parent, QPdfDocument* document);

}  // namespace tolvane::officedocs
