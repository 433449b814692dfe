#pragma once
// The run of a DATEV export over the completed invoices the invoices page
// hands in: the invoices not exported yet become rows (the page knows each
// one's patient and dunning fee), one file per year is offered for saving,
// earliest year first, and the invoices of a saved file are stamped with one
// UTC time for the whole run, only after their file was saved. A cancelled
// dialog ends the run: later years are neither offered nor stamped.

#include "core/DateTime.h"
#include "core/Json.h"
#include "payments/exports/DatevExport.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane::payments {

struct DatevExportHooks {
  // The page's busy flag (isExportingDatev).
  std::function<bool()> isBusy;
  std::function<void(bool)> setBusy;
  // The invoice with its patient's name and its dunning fee (0 when unreadable).
  std::function<QCoro::Task<DatevInvoiceRow>(Invoice)> prepareRow;
  // The save dialog: writes the bytes to the chosen file; none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QString title, QString fileName, QByteArray bytes)> save;
  // One invoice's stamp: true when the backend stored it.
  std::function<QCoro::Task<bool>(qint64 invoiceId, Json fields)> stamp;
  std::function<void(QString)> info;
  std::function<void(QString, std::exception_ptr)> error;
  std::function<DateTime()> now;  // unset: the clock
};

// Runs the export of `completed` (the page's completed list, in its order).
QCoro::Task<void> runDatevExport(QList<Invoice> completed, DatevExportHooks hooks);

}  // namespace tolvane::payments
