#pragma once
// The payments area's entries of the start-up: the bank transaction service
// (matching writes over the entity repository), the bank link service (the
// backend's bank functions, the bank's form opened in the desktop's
// browser), the assignment dialogs the invoice screens share, and the pages
// of a booking's detail and of the bank link's test answer. The widgets of
// the invoices page's incoming-payments and settings tabs are built by the
// functions below; the page reaches them through its slot, filled here.

#include "hooks/PrescriptionSections.h"
#include "model/Invoice.h"
#include "shell/AreaRegistration.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

// The area's entry of the start-up: its services, the prescription page's
// co-payment section, its pages, the invoices page's tabs and hooks.
shell::AreaRegistration paymentsArea();

// The bank link service over the registered BackendClient.
void registerBankAccountService(ServiceLocator& locator);

// ---- the widgets of the invoices page ----

// "Importieren" beside the fetch status.
QWidget* createBankImportButton(ServiceLocator& locator, QWidget* parent);
// The fetch status line of the practice's `bank_sync_state` values.
QWidget* createBankFetchStatusLine(std::optional<DateTime> lastFetchedAt, std::optional<DateTime> lastAttemptAt,
                                   std::optional<QString> lastError, QWidget* parent);
// The status filter: hidden while `visible` is false; a chip hands the new set on.
QWidget* createBankStatusFilterBar(bool visible, QSet<QString> selected, std::function<void(QSet<QString>)> onChange,
                                   std::function<void()> onClose, QWidget* parent);
// The list of incoming payments (already filtered and sorted by the tab).
QWidget* createIncomingPaymentsList(QList<BankTransaction> transactions, QString emptyText, QList<Invoice> invoices,
                                    QHash<qint64, qint64> receivedCents, QWidget* parent);
// The whole content of the incoming-payments tab (status line, import,
// filter and list), fed by the practice's bookings and invoices; for the
// page's tab slot "invoices.kontoeingaenge".
QWidget* createIncomingPaymentsTab(ServiceLocator& locator, QWidget* parent);
// "Transaktion zuweisen" from an invoice's page: the picker over the free
// bookings with the date check and the short-payment question; true when a
// booking was assigned.
QCoro::Task<bool> assignIncomingPaymentToInvoice(ServiceLocator* locator, QPointer<QWidget> context, Invoice invoice);
// The bank call log card of the settings tab; null unless the current
// access is an administrator's and the practice is known.
QWidget* createBankApiLogCard(ServiceLocator& locator, std::optional<qint64> officeId, QWidget* parent);
// The co-payment services (CoPaymentTaskActions) in the locator.
void registerCoPaymentTasks(ServiceLocator& locator);
// The prescription page's co-payment section over the registered tasks;
// null without them.
QWidget* createCoPaymentSection(ServiceLocator& locator, PrescriptionSectionHost host, QWidget* parent);

}  // namespace tolvane::payments
