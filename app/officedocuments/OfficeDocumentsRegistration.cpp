#include "officedocuments/OfficeDocumentsRegistration.h"

#include "officedocuments/editor/PracticeDocumentEditor.h"

namespace tolvane::officedocs {

void installOfficeDocumentsRegistrations() { registerPracticeDocumentEditorPage(); }

}  // namespace tolvane::officedocs
