/*
 * Lists what the billing area adds to the application: two route pages, the invoices page, the
 * services, the layout renderer, the logo warning and a clean-up of local data. billingArea() does
 * no registering itself; it returns offers whose callbacks do the work when they are run. The
 * service factories fetch the backend client from the locator at the first request, so the client
 * has to be there by then. The document service is given no renderer of its own, so the renderer
 * hook and the service entry do not depend on each other's order.
 */
#include "billing/BillingRegistration.h"

#include "billing/InvoiceDocumentService.h"
#include "billing/cancel/InvoiceCancellation.h"
#include "billing/detail/InvoiceDetailPage.h"
#include "billing/InvoiceNumberService.h"
#include "billing/editor/InvoiceEditorPage.h"
#include "billing/editor/InvoiceEditorUnsaved.h"
#include "billing/page/InvoicesPage.h"
#include "access/Logout.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "db/AppDatabase.h"
#include "documents/PdfLayoutContext.h"
#include "shell/AreaRegistration.h"
#include "ui/KitServices.h"
#include "ui/feedback/Toast.h"
#include "shell/routing/RoutePages.h"

#include <QApplication>

namespace tolvane {
namespace {

// The page factory keeps a reference to the locator, so the locator must outlive the registered
// route.
void registerInvoiceDetailPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::InvoiceDetailRoute::kName), [&locator](const shell::RoutePageRequest& r) -> QWidget* {
    shell::InvoiceDetailRouteArgs args;
    // A route opened without arguments of this type yields a page built from default arguments
    // instead of a null dereference. The arguments are copied because the route belongs to the
    // request.
    if (const auto* given = r.route.argsAs<shell::InvoiceDetailRouteArgs>()) args = *given;
    return new InvoiceDetailPage(locator, std::move(args), r.parent);
  });
}

// Registers the page of the invoice editor's route.
void registerInvoiceEditorPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::InvoiceEditorRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::InvoiceEditorRouteArgs>();
                             return new InvoiceEditorPage(locator,
                                                          args ? *args : shell::InvoiceEditorRouteArgs{}, r.parent);
                           });
}

}  // namespace

// The factories run after this function has returned, so they capture a pointer to the locator,
// which must outlive them.
void registerBillingServices(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  locator.registerLazySingleton<InvoiceDocumentService>([l] {
    // The renderer installed by then (the PDF layouts'), looked up at each rendering.
    return InvoiceDocumentService::overBackend(QPointer<BackendClient>(l->get<BackendClient>().get()), {});
  });
  // Forwards to the document service's own entry, so both types hand out one shared instance.
  locator.registerLazySingleton<InvoicePdfSource>(
      [l]() -> std::shared_ptr<InvoicePdfSource> { return l->get<InvoiceDocumentService>(); });
  locator.registerLazySingleton<InvoiceNumberService>(
      [l] { return std::make_shared<InvoiceNumberService>(QPointer<BackendClient>(l->get<BackendClient>().get())); });
  locator.registerLazySingleton<InvoiceCancellationService>([l] {
    const QPointer<BackendClient> client(l->get<BackendClient>().get());
    // The cancellation invoice's PDF is filed when the document service is there.
    return std::make_shared<InvoiceCancellationService>(
        client, InvoiceCancellationService::backendItems(client), [l](qint64 invoiceId) -> QCoro::Task<void> {
          // Looked up when a cancellation is filed, not when the service is built, so a locator
          // without the document service still cancels invoices.
          std::shared_ptr<InvoiceDocumentService> documents =
              l->isRegistered<InvoiceDocumentService>() ? l->get<InvoiceDocumentService>() : nullptr;
          // The inner coroutine takes the service and the id as parameters. They live in its own
          // frame and keep the service alive until filing ends, even if the outer closure is gone.
          return [](std::shared_ptr<InvoiceDocumentService> d, qint64 id) -> QCoro::Task<void> {
            if (!d) co_return;
            // The PDF itself is dropped here, but an exception from rendering or saving still
            // reaches whoever awaits the task.
            QCoro::Task<std::optional<InvoicePdfDocument>> filing = d->storeInvoicePdf(id);
            co_await std::move(filing);
          }(std::move(documents), invoiceId);
        });
  });
}

QString unreadableLogoWarningText() {
  return QStringLiteral(
      "Das Rechnungslogo konnte nicht gelesen werden; das Dokument wurde ohne Logo erstellt. Bitte unter "
      "„Praxis & Logo“ ein neues Logo hochladen.");
}

void installUnreadableLogoWarning() {
  // Papers are laid out on any thread; the toast goes up on the UI thread.
  documents::setUnreadableLogoNotice([] {
    // Without an application object there is no event loop to post to, so the notice is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [] {
          // The toast service is held weakly and locked when the queued call runs; if it has gone
          // by then, nothing is shown.
          const std::shared_ptr<ui::ToastService> toasts = ui::installedKitServices().toasts.lock();
          if (!toasts) return;
          // No window is active while another program is in front; the first visible top-level
          // window then carries the toast.
          QWidget* window = QApplication::activeWindow();
          for (QWidget* top : QApplication::topLevelWidgets())
            if (!window && top->isVisible()) window = top;
          toasts->showWarning(window, unreadableLogoWarningText());
        },
        Qt::QueuedConnection);
  });
}

shell::AreaRegistration billingArea() {
  using shell::OfferKind;
  // The offers below capture the process-wide locator by reference, which stays valid after this
  // function returns.
  ServiceLocator& locator = ServiceLocator::instance();
  return {QStringLiteral("billing"),
          {shell::offer(OfferKind::Hook, "unreadable logo warning", &installUnreadableLogoWarning),
           shell::offer(OfferKind::Page, "invoice detail", [&locator] { registerInvoiceDetailPage(locator); }),
           shell::offer(OfferKind::Hook, "invoice layout renderer",
                        [] {
                          // The renderer takes its inputs by value, so the coroutine owns them
                          // while it draws.
                          setInvoiceLayoutRenderer(
                              [](InvoicePdfInputs inputs, InvoiceLayoutChoice layout) -> QCoro::Task<QByteArray> {
                                co_return renderInvoiceDocument(inputs, layout);
                              });
                        }),
           shell::offer(OfferKind::Page, "invoice editor", [&locator] { registerInvoiceEditorPage(locator); }),
           // The invoice editor's unsaved positions on this device go with the local data.
           access::cleanupOffer("Datenbank",
                                [](ServiceLocator& l) {
                                  // With no database registered there are no local positions to
                                  // drop.
                                  if (l.isRegistered<db::AppDatabase>())
                                    InvoiceEditorUnsavedStore(l.get<db::AppDatabase>()).dropAll();
                                }),
           shell::serviceOffer<InvoicePdfSource>(79, shell::RegistrationKind::LazySingleton, &registerBillingServices),
           shell::offer(OfferKind::Page, "invoices", [&locator] { billing::registerInvoicesPage(locator); })}};
}

}  // namespace tolvane
