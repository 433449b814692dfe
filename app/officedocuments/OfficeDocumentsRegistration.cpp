#include "officedocuments/OfficeDocumentsRegistration.h"

#include "officedocuments/editor/PracticeDocumentEditor.h"
#include "officedocuments/viewer/PdfViewerPage.h"

namespace tolvane::officedocs {

void installOfficeDocumentsRegistrations() {
  registerPracticeDocumentEditorPage();
  registerPdfViewerPage();
}

}  // namespace tolvane::officedocs
