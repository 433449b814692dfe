#include "officedocuments/OfficeDocumentsRegistration.h"

#include "access/Logout.h"
#include "core/ServiceLocator.h"
#include "db/AppDatabase.h"
#include "db/EditorDraftStore.h"
#include "officedocuments/editor/PracticeDocumentEditor.h"
#include "officedocuments/viewer/PdfViewerPage.h"

namespace tolvane::officedocs {

void installOfficeDocumentsRegistrations() {
  ServiceLocator& locator = ServiceLocator::instance();
  registerPracticeDocumentEditorPage(locator);
  registerPdfViewerPage(locator);
  // The document editor's unsaved texts on this device go with the local data.
  access::addCleanupStepBody(QStringLiteral("Datenbank"), [](ServiceLocator& l) {
    if (l.isRegistered<db::AppDatabase>()) practiceDocumentDrafts(l.get<db::AppDatabase>())->dropAll();
  });
}

}  // namespace tolvane::officedocs
