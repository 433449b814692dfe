/*
 * The payments area is described to the shell as a list of offers, each holding a function that
 * does its registration when it is run. Some put services into the locator; the others hand the
 * shell builders for pages, tabs, a section and export or assignment hooks, and those builders
 * create their widgets only when called. The services must therefore be registered before a
 * builder that fetches them runs. The create functions at the end return plain QWidget pointers,
 * so their callers need not know the concrete classes.
 */
#include "payments/PaymentsRegistration.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DataServices.h"
#include "data/services/BankAccountService.h"
#include "payments/exports/InvoicePageExports.h"
#include "payments/copay/CoPaymentSection.h"
#include "payments/copay/CoPaymentTasks.h"
#include "payments/import/BankImportButton.h"
#include "payments/screens/AssignPicker.h"
#include "payments/screens/BankApiDebugPage.h"
#include "payments/screens/BankApiLog.h"
#include "payments/screens/BankFetchStatus.h"
#include "payments/screens/BankTransactionDetailPage.h"
#include "payments/screens/IncomingPayments.h"
#include "payments/screens/IncomingPaymentsTab.h"
#include "shell/AreaRegistration.h"
#include "shell/PaymentAssignDialogs.h"
#include "shell/ServiceRegistration.h"
#include "appointmentviews/CoPaymentTaskActions.h"
#include "hooks/PrescriptionSections.h"
#include "shell/page/TabSlots.h"
#include "shell/scaffold/InvoicePaymentAssigning.h"
#include "shell/scaffold/InvoiceExports.h"
#include "shell/routing/RoutePages.h"

#include <QDesktopServices>

namespace tolvane::payments {
namespace {

// Fills the shell's slots of both runs over ServiceLocator::instance().
void registerInvoicePageExports(ServiceLocator& locator) {
  // The stored function refers to the locator and does not own it, so the locator must outlive the
  // registration. The last parameter is unnamed because this export passes no completion callback
  // on, unlike the one below.
  shell::registerInvoiceExporter(shell::InvoiceExportKind::datev, [&locator](QWidget* context, QList<Invoice> completed, std::function<void()>) {
    return exportCompletedAsDatev(&locator, context, std::move(completed));
  });
  // List and callback arrive by value and are moved on, so the export owns them and does not
  // depend on the caller's copies.
  shell::registerInvoiceExporter(shell::InvoiceExportKind::pdfZip, [&locator](QWidget* context, QList<Invoice> completed, std::function<void()> exported) {
    return exportCompletedAsPdfZip(&locator, context, std::move(completed), std::move(exported));
  });
}

// Registers the page of BankTransactionDetailRoute.
void registerBankTransactionDetailPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::BankTransactionDetailRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // The pointer is null when the route carries no arguments of this
                             // type. The page is still built then, with id 0 and no initial
                             // transaction.
                             const auto* args = r.route.argsAs<shell::BankTransactionDetailRouteArgs>();
                             const qint64 id = args ? args->bankTransactionId : 0;
                             std::shared_ptr<const BankTransaction> initial = args ? args->initialTransaction : nullptr;
                             ServiceLocator* l = &locator;
                             // Registered dialogs take precedence, which lets another
                             // implementation be put in their place. Without a registration the
                             // page gets an instance of its own, so it never receives an empty
                             // pointer.
                             std::shared_ptr<shell::PaymentAssignDialogs> dialogs =
                                 locator.isRegistered<shell::PaymentAssignDialogs>()
                                     ? locator.get<shell::PaymentAssignDialogs>()
                                     : std::make_shared<PaymentAssignDialogsImpl>();
                             return new BankTransactionDetailPage(
                                 [l, id, initial] {
                                   // The enclosing function captures its values by copy because it
                                   // can run after the route builder has returned, when references
                                   // to the builder's locals would dangle. Each call makes a new
                                   // view model from the same id and initial transaction.
                                   return std::make_unique<BankTransactionDetailViewModel>(
                                       *l, BankTransactionDetailSources::from(*l, id), id, initial);
                                 },
                                 dialogs, r.parent);
                           });
}

void registerPaymentAssignDialogs(ServiceLocator& locator) {
  // Registered under the shell's interface, the type by which the detail page above looks the
  // dialogs up.
  locator.registerSingleton<shell::PaymentAssignDialogs>(std::make_shared<PaymentAssignDialogsImpl>());
}

void registerBankTransactionService(ServiceLocator& locator) {
  // The repository pointer is dereferenced at once, so EntityRepository has to be in the locator
  // before this runs.
  locator.registerSingleton<BankTransactionService>(
      std::make_shared<BankTransactionService>(*locator.get<EntityRepository>()));
}

}  // namespace

void registerBankAccountService(ServiceLocator& locator) {
  // The QPointer does not keep the client alive; it becomes null when the client is destroyed, so
  // the service never holds a dangling pointer.
  QPointer<BackendClient> client(locator.get<BackendClient>().get());
  // Opening a web address is passed in as a function, which keeps the desktop call out of the
  // service itself.
  locator.registerSingleton<BankAccountService>(std::make_shared<BankAccountService>(
      client, BankAccountService::CallFunction{}, [](const QUrl& url) { return QDesktopServices::openUrl(url); }));
}

void registerCoPaymentTasks(ServiceLocator& locator) {
  // The ports are taken from the locator here, at registration, so whatever CoPaymentPorts::from
  // looks up must be in place by then.
  auto tasks = std::make_shared<CoPaymentTasks>(std::make_shared<CoPaymentService>(CoPaymentPorts::from(locator)));
  // The object is stored under its interface type and shares ownership with the concrete pointer.
  // createCoPaymentSection later casts it back to CoPaymentTasks.
  locator.registerSingleton<CoPaymentTaskActions>(std::static_pointer_cast<CoPaymentTaskActions>(tasks));
}

QWidget* createCoPaymentSection(ServiceLocator& locator, PrescriptionSectionHost host, QWidget* parent) {
  // Testing first avoids asking the locator for a service that is not there. A null result means
  // that there is no section to show, and callers have to expect it.
  if (!locator.isRegistered<CoPaymentTaskActions>()) return nullptr;
  // The section needs the concrete class. If another implementation of the interface is
  // registered, the cast gives null and the section is left out.
  auto tasks = std::dynamic_pointer_cast<CoPaymentTasks>(locator.get<CoPaymentTaskActions>());
  if (!tasks) return nullptr;
  return new CoPaymentSection(std::move(host), std::move(tasks), parent);
}

shell::AreaRegistration paymentsArea() {
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  // The functions below keep this reference and run after paymentsArea has returned. That works
  // because it names the shared instance and not a local object.
  ServiceLocator& locator = ServiceLocator::instance();
  // Building the list registers nothing yet. The service offers pass plain functions that receive
  // a locator, while the other offers take no argument and so capture the locator themselves.
  return {QStringLiteral("payments"),
          {shell::serviceOffer<BankTransactionService>(27, K::Singleton, &registerBankTransactionService),
           shell::serviceOffer<BankAccountService>(28, K::Singleton, &registerBankAccountService),
           shell::serviceOffer<shell::PaymentAssignDialogs>(28, K::Singleton, &registerPaymentAssignDialogs),
           shell::serviceOffer<CoPaymentTaskActions>(29, K::Singleton, &registerCoPaymentTasks),
           // The prescription page's co-payment section.
           shell::offer(OfferKind::Section, "co_payment",
                        [&locator] {
                          // Two steps are nested here: running the offer stores the inner function
                          // under the key, and that function builds a section for each host it is
                          // called with.
                          registerPrescriptionSection(QStringLiteral("co_payment"),
                                                      [&locator](PrescriptionSectionHost host, QWidget* parent) {
                                                        return createCoPaymentSection(locator, std::move(host), parent);
                                                      });
                        }),
           shell::offer(OfferKind::Page, "bank transaction detail",
                        [&locator] { registerBankTransactionDetailPage(locator); }),
           shell::offer(OfferKind::Page, "bank API test answer", [&locator] { registerBankApiDebugPage(locator); }),
           // The invoices page's "Kontoeingänge" tab.
           shell::offer(OfferKind::Tab, "invoices.kontoeingaenge",
                        [&locator] {
                          // The key matches the offer's name above; change both together.
                          shell::registerTabSlot(QStringLiteral("invoices.kontoeingaenge"), [&locator](QWidget* parent) {
                            return createIncomingPaymentsTab(locator, parent);
                          });
                        }),
           // The bank call log card under the invoices page's settings, for
           // the current practice.
           shell::offer(OfferKind::Tab, "invoices.bankApiLog",
                        [&locator] {
                          shell::registerTabSlot(QStringLiteral("invoices.bankApiLog"), [&locator](QWidget* parent) -> QWidget* {
                            // The practice is looked up each time the tab is built, not at
                            // registration, when none may be chosen yet. Without the service or a
                            // current practice the id stays empty and the card is still created.
                            std::optional<qint64> officeId;
                            if (locator.isRegistered<OfficeService>())
                              if (const std::optional<Office> office = locator.get<OfficeService>()->currentOffice())
                                officeId = office->id;
                            return createBankApiLogCard(locator, officeId, parent);
                          });
                        }),
           // The invoices page's "PDF-Export" and "Datev-Export".
           shell::offer(OfferKind::Hook, "invoice exports", [&locator] { registerInvoicePageExports(locator); }),
           // "Transaktion zuweisen" of the invoice detail: the picker of free
           // incoming payments.
           shell::offer(OfferKind::Hook, "invoice payment assigner", [&locator] {
             // The invoice is taken by value and moved on, so the picker works on its own copy
             // even if the detail page changes meanwhile.
             shell::registerInvoicePaymentAssigner([&locator](QWidget* context, Invoice invoice) {
               return assignIncomingPaymentToInvoice(&locator, context, std::move(invoice));
             });
           })}};
}

QWidget* createIncomingPaymentsTab(ServiceLocator& locator, QWidget* parent) {
  // The parent is handed to the widget, and under Qt's ownership rule it deletes its children;
  // with a null parent the caller has to delete the tab.
  return new IncomingPaymentsTab(locator, parent);
}

QWidget* createBankImportButton(ServiceLocator& locator, QWidget* parent) { return new BankImportButton(locator, parent); }

QWidget* createBankFetchStatusLine(std::optional<DateTime> lastFetchedAt, std::optional<DateTime> lastAttemptAt,
                                   std::optional<QString> lastError, QWidget* parent) {
  // The fields are filled by position. The first two have the same type, so swapping them would
  // still compile and show the wrong times.
  return new BankFetchStatusLine(BankFetchStatus{lastFetchedAt, lastAttemptAt, lastError}, parent);
}

QWidget* createBankStatusFilterBar(bool visible, QSet<QString> selected, std::function<void(QSet<QString>)> onChange,
                                   std::function<void()> onClose, QWidget* parent) {
  return new BankTransactionStatusFilterBar(visible, std::move(selected), std::move(onChange), std::move(onClose),
                                            parent);
}

QWidget* createIncomingPaymentsList(QList<BankTransaction> transactions, QString emptyText, QList<Invoice> invoices,
                                    QHash<qint64, qint64> receivedCents, QWidget* parent) {
  // These fields are filled by position too, so their order here must follow the struct. The
  // containers are moved in to spare copies of long lists.
  return new IncomingPaymentsList(
      IncomingPaymentsInput{std::move(transactions), std::move(emptyText), std::move(invoices), std::move(receivedCents)},
      parent);
}

}  // namespace tolvane::payments
