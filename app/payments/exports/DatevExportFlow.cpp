/*
 * Exports the completed invoices not yet marked as exported, one file per calendar year, and marks
 * them afterwards. All rows are prepared first; then each year is built, saved and stamped before
 * the next one starts. The hooks isBusy, setBusy and now may be unset, the others are called
 * without a check.
 */
#include "payments/exports/DatevExportFlow.h"

#include "core/Log.h"
#include "core/Stream.h"

namespace tolvane::payments {

QCoro::Task<void> runDatevExport(QList<Invoice> completed, DatevExportHooks hooks) {
  // A second start during a running export ends silently.
  if (hooks.isBusy && hooks.isBusy()) co_return;
  QList<Invoice> candidates;
  for (const Invoice& invoice : completed)
    if (!invoice.deleted && !invoice.datevExportedAt) candidates << invoice;
  if (candidates.isEmpty()) {
    hooks.info(QStringLiteral("Alle abgeschlossenen Rechnungen sind bereits exportiert."));
    co_return;
  }
  // Set only once there is work; from here the code leaves the loop by `break`, not co_return, so
  // that the reset at the end is reached.
  if (hooks.setBusy) hooks.setBusy(true);
  try {
    QList<DatevInvoiceRow> rows;
    for (const Invoice& invoice : candidates) {
      QCoro::Task<DatevInvoiceRow> preparing = hooks.prepareRow(invoice);
      rows << co_await std::move(preparing);
    }
    const QList<DatevYearGroup> groups = DatevExportService::groupRowsByYear(rows);
    const DateTime now = hooks.now ? hooks.now() : DateTime::now();
    // One time for all files of this run, in UTC, while the file names use the local date.
    const Json stamp{{"datev_exported_at", toStd(now.toUtc().toIso8601String())}};
    const DatevExportService service;
    qint64 exported = 0;
    qint64 failures = 0;
    for (const DatevYearGroup& group : groups) {
      const bool several = groups.size() > 1;
      const QByteArray bytes = service.buildBookingBatch(group.rows, now);
      const QString title = several ? QStringLiteral("DATEV-Export %1 speichern").arg(group.year)
                                    : QStringLiteral("DATEV-Export speichern");
      const QString name =
          DatevExportService::bookingBatchFileName(now, several ? std::optional<int>(group.year) : std::nullopt);
      QCoro::Task<std::optional<QString>> saving = hooks.save(title, name, bytes);
      const std::optional<QString> path = co_await std::move(saving);
      // No path ends the run, but years saved before it stay saved and marked.
      if (!path) break;
      // Marked only after the save, so the invoices of a cancelled file are offered again next
      // time.
      for (const DatevInvoiceRow& row : group.rows) {
        bool stored = false;
        if (row.invoice.id) {
          QCoro::Task<bool> stamping = hooks.stamp(*row.invoice.id, stamp);
          stored = co_await std::move(stamping);
        }
        // An invoice without an id cannot be marked and counts as a failure.
        if (!stored) ++failures;
      }
      exported += group.rows.size();
    }
    // Cancelling the first file gives no message. Failed marks are reported ahead of a cancelled
    // run: 3 saved with 1 unmarked gives "1 von 3".
    if (exported > 0) {
      if (failures > 0)
        hooks.error(QStringLiteral("Export gespeichert, aber %1 von %2 Rechnungen konnten nicht als \"Exportiert\" "
                                   "markiert werden.")
                        .arg(failures)
                        .arg(exported),
                    nullptr);
      else if (exported == candidates.size())
        hooks.info(QStringLiteral("%1 Rechnungen als DATEV-Buchungsstapel exportiert.").arg(exported));
      else
        hooks.info(QStringLiteral("%1 von %2 Rechnungen exportiert (Export abgebrochen).")
                       .arg(exported)
                       .arg(candidates.size()));
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    log(QStringLiteral("❌ DATEV-Export fehlgeschlagen: ") + exceptionText(failure));
    hooks.error(QStringLiteral("DATEV-Export fehlgeschlagen."), failure);
  }
  if (hooks.setBusy) hooks.setBusy(false);
}

}  // namespace tolvane::payments
