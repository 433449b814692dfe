/*
 * Describes this area to the shell as a list of offers: two pages and one cleanup step. Running a
 * page offer registers a factory under the route's name, and the shell's later request runs that
 * factory to build the widget. Dependencies are therefore looked up when a page opens, not when it
 * is registered.
 */
#include "officedocuments/OfficeDocumentsRegistration.h"

#include "access/Logout.h"
#include "core/ServiceLocator.h"
#include "shell/AreaRegistration.h"
#include "db/AppDatabase.h"
#include "db/EditorDraftStore.h"
#include "officedocuments/editor/PracticeDocumentEditor.h"
#include "officedocuments/viewer/PdfViewerPage.h"
#include "shell/routing/RoutePages.h"

namespace tolvane::officedocs {
namespace {

void registerPracticeDocumentEditorPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PracticeDocumentEditorRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::PracticeDocumentEditorRouteArgs>();
                             // A request whose arguments are not of this route's type gets no page
                             // instead of a dereferenced null pointer.
                             if (!args) return nullptr;
                             return new PracticeDocumentEditorPage(
                                 *args, PracticeDocumentEditorDependencies::from(locator), r.parent);
                           });
}

void registerPdfViewerPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::PdfViewerRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // The pointer is only borrowed from the request, so the page is given
                             // the arguments themselves.
                             const auto* args = r.route.argsAs<shell::PdfViewerRouteArgs>();
                             if (!args) return nullptr;
                             return new PdfViewerPage(*args, PdfViewerDependencies::from(locator),
                                                      r.parent);
                           });
}

}  // namespace

shell::AreaRegistration officeDocumentsArea() {
  using shell::OfferKind;
  // The page offers and their factories capture this by reference, which works because it is the
  // shared instance and not a local object.
  ServiceLocator& locator = ServiceLocator::instance();
  return {QStringLiteral("officedocuments"),
          {shell::offer(OfferKind::Page, "practice document editor",
                        [&locator] { registerPracticeDocumentEditorPage(locator); }),
           shell::offer(OfferKind::Page, "PDF viewer", [&locator] { registerPdfViewerPage(locator); }),
           // The document editor's unsaved texts on this device go with the local data.
           access::cleanupOffer("Datenbank", [](ServiceLocator& l) {
             // Without a registered database there are no drafts to reach, so the step does
             // nothing. It uses the locator it is handed, not the captured one.
             if (l.isRegistered<db::AppDatabase>()) practiceDocumentDrafts(l.get<db::AppDatabase>())->dropAll();
           })}};
}

}  // namespace tolvane::officedocs
