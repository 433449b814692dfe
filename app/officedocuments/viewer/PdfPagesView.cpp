/*
 * Looks up the PDF view module's entry function once and calls it for every viewer, so a lookup
 * that found nothing is not repeated.
 */
#include "officedocuments/viewer/PdfPagesView.h"

#include "core/ProgramModule.h"

#include "PdfViewModuleLocation.h"

namespace tolvane::officedocs {

QWidget* createPdfPagesView(QWidget* parent, QPdfDocument* document) {
  static const auto entry = reinterpret_cast<PdfPagesViewEntry>(
      programModuleEntry(TOLVANE_PDFVIEW_MODULE_FILE, TOLVANE_PDFVIEW_MODULE_BUILD_PATH, "tolvane_pdf_pages_view"));
  return entry ? entry(kPdfPagesViewInterface, parent, document) : nullptr;
}

}  // namespace tolvane::officedocs
