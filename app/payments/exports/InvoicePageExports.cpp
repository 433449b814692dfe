/*
 * Connects the two exports of completed invoices to the services of the running app. Each function
 * looks up what it needs in the locator, packs dialogs, repository writes and toasts into a hooks
 * struct, and awaits the flow that does the work. The PDF export also builds the periods and asks
 * for one before its flow starts, while the DATEV export goes straight to its flow. The hooks
 * capture shared pointers and a guarded widget pointer by value, so what they use does not hang on
 * the caller's variables.
 */
#include "payments/exports/InvoicePageExports.h"

#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/InvoicePdfSource.h"
#include "model/InvoiceDunningStep.h"
#include "model/Patient.h"
#include "payments/exports/DatevExportFlow.h"
#include "payments/exports/ExportDialogs.h"
#include "payments/exports/PdfZipExport.h"
#include "shell/scaffold/InvoiceExports.h"
#include "ui/feedback/Toast.h"

#include <QHash>

#include <memory>

namespace tolvane::payments {

namespace {

// The prepareRow hook has to answer with a task, though the row is ready at once. Taking the row
// by value places it in this coroutine's own frame, so nothing refers back to the lambda that
// built it.
QCoro::Task<DatevInvoiceRow> readyRow(DatevInvoiceRow row) { co_return row; }

// Null when no toast service is registered; the hooks test for that, and the runs then go on
// without messages.
std::shared_ptr<ui::ToastService> toastsOf(ServiceLocator* locator) {
  return locator->isRegistered<ui::ToastService>() ? locator->get<ui::ToastService>() : nullptr;
}

// Empty parts are dropped before joining, so " Anna " with an empty last name gives "Anna",
// without a space at either end.
QString fullName(const Patient& p) {
  QStringList parts;
  for (const QString& part : {p.firstName.trimmed(), p.lastName.trimmed()})
    if (!part.isEmpty()) parts << part;
  return parts.join(u' ');
}

}  // namespace

QCoro::Task<void> exportCompletedAsDatev(ServiceLocator* locator, QPointer<QWidget> context, QList<Invoice> completed) {
  if (!locator->isRegistered<EntityRepository>()) co_return;
  std::shared_ptr<EntityRepository> entities = locator->get<EntityRepository>();
  std::shared_ptr<ui::ToastService> toasts = toastsOf(locator);
  // The names and fees once for the whole run, not once per invoice.
  auto names = std::make_shared<QHash<qint64, QString>>();
  // Patients without an id are skipped, as no invoice could be matched to them. An invoice whose
  // patient is not in the hash later gets an empty name.
  for (const Patient& p : entities->getAll<Patient>())
    if (p.id) names->insert(*p.id, fullName(p));
  auto steps = std::make_shared<QList<InvoiceDunningStep>>(entities->getAll<InvoiceDunningStep>());

  DatevExportHooks h;
  h.prepareRow = [names, steps](Invoice invoice) {
    DatevInvoiceRow row;
    row.patientName = names->value(invoice.patientId);
    // Id and patient id are read before the invoice is moved into the row; an invoice without an
    // id has no steps to look up and carries a fee of 0.
    row.dunningFeeCents = invoice.id ? dunningFeeCentsOf(*steps, *invoice.id) : 0;
    row.invoice = std::move(invoice);
    return readyRow(std::move(row));
  };
  h.save = [context](QString title, QString fileName, QByteArray bytes) {
    return saveDatevBatchWithDialog(context, std::move(title), std::move(fileName), std::move(bytes));
  };
  h.stamp = [entities](qint64 invoiceId, Json fields) {
    return entities->updateFields<Invoice>(invoiceId, std::move(fields));
  };
  h.info = [context, toasts](QString text) { if (toasts) toasts->showInfo(context.data(), text); };
  h.error = [context, toasts](QString text, std::exception_ptr cause) {
    if (toasts) toasts->showError(context.data(), text, cause);
  };
  QCoro::Task<void> running = runDatevExport(std::move(completed), std::move(h));
  co_await std::move(running);
}

QCoro::Task<void> exportCompletedAsPdfZip(ServiceLocator* locator, QPointer<QWidget> context,
                                          QList<Invoice> completed, std::function<void()> exported) {
  std::shared_ptr<ui::ToastService> toasts = toastsOf(locator);
  // Captures by reference because it is called only from within this coroutine, unlike the hooks
  // below, which are handed on.
  const auto nothingToExport = [&] {
    if (toasts) toasts->showInfo(context.data(), QStringLiteral("Es gibt noch keine abgeschlossenen Rechnungen zum Export."));
  };
  if (completed.isEmpty()) {
    nothingToExport();
    co_return;
  }
  if (!locator->isRegistered<EntityRepository>() || !locator->isRegistered<InvoicePdfSource>()) {
    if (toasts) toasts->showError(context.data(), QStringLiteral("Die Rechnungs-PDFs sind nicht verfügbar."), nullptr);
    co_return;
  }
  std::shared_ptr<EntityRepository> entities = locator->get<EntityRepository>();
  std::shared_ptr<InvoicePdfSource> source = locator->get<InvoicePdfSource>();
  const QList<PdfExportPeriod> periods = buildPdfExportPeriods(completed, entities->getAll<BankTransaction>());
  // Can be empty although `completed` is not: buildPdfExportPeriods leaves out deleted invoices
  // and those without an id.
  if (periods.isEmpty()) {
    nothingToExport();
    co_return;
  }
  QCoro::Task<std::optional<PdfExportPeriod>> choosing = choosePdfExportPeriod(context, periods);
  const std::optional<PdfExportPeriod> period = co_await std::move(choosing);
  if (!period) co_return;

  // isBusy, setBusy and now stay unset here; the run tests each of them and falls back to the
  // clock for the time.
  PdfZipExportHooks h;
  h.source = source.get();
  h.save = [context](QString fileName, QByteArray bytes) {
    return saveInvoiceZipWithDialog(context, std::move(fileName), std::move(bytes));
  };
  // One update for the whole list. Its result is the number of rows written, which the run
  // compares with the number of archived invoices to find those left unmarked.
  h.stamp = [entities](QList<qint64> ids, Json fields) {
    return entities->updateFieldsForIds<Invoice>(std::move(ids), std::move(fields));
  };
  h.info = [context, toasts](QString text) { if (toasts) toasts->showInfo(context.data(), text); };
  h.warning = [context, toasts](QString text) { if (toasts) toasts->showWarning(context.data(), text); };
  h.error = [context, toasts](QString text, std::exception_ptr cause) {
    if (toasts) toasts->showError(context.data(), text, cause);
  };
  // May be empty, which the run checks. It is called only when no archived invoice was left
  // without its stamp.
  h.showExportedFilterHint = std::move(exported);
  // `source` lives in this frame until the run has ended.
  QCoro::Task<void> running = runPdfZipExport(*period, std::move(h));
  co_await std::move(running);
}

}  // namespace tolvane::payments
