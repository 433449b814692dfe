#include "officedocuments/OfficeDocumentsRegistration.h"

#include "officedocuments/editor/PracticeDocumentEditor.h"
#include "officedocuments/viewer/PdfViewerPage.h"

namespace tolvane::officedocs {

void installOfficeDocumentsRegistrations() {
  ServiceLocator& locator = ServiceLocator::instance();
  registerPracticeDocumentEditorPage(locator);
  registerPdfViewerPage(locator);
}

}  // namespace tolvane::officedocs
