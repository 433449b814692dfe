#pragma once
// The ZIP of invoice PDFs for the tax adviser: one deflated entry per PDF in
// list order, mode 0644, no folders, each entry named by its file name made
// safe (no path separators, no "..", no control characters) and unique in
// the archive.

#include "core/DateTime.h"
#include "data/services/InvoicePdfSource.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::payments {

// The name, or when `used` holds it already base + "_2" + extension, "_3",
// … (split at the last "." unless that dot is the first character); the
// name taken is added to `used`.
QString uniqueZipEntryName(const QString& name, QSet<QString>& used);
// A file name from the backend as an entry name: "/", "\", control
// characters and the other characters no file name may hold become "-",
// dot runs one dot (sanitizeFileName); empty gives "rechnung.pdf".
QString safeZipEntryName(const QString& name);
// The archive of the PDFs (entry names safe and unique); throws
// std::runtime_error when it cannot be written.
QByteArray buildInvoicePdfZip(const QList<InvoicePdfDocument>& pdfs);
// "rechnungen_YYYY-MM.zip" for a month (its first day), else
// "rechnungen_YYYY-MM-DD.zip" of `now`.
QString pdfZipFileName(const std::optional<DateTime>& month, const DateTime& now);
// "Alle noch nicht exportierten (n)" or "<Monat> <Jahr> (n)".
QString pdfExportPeriodLabel(const std::optional<DateTime>& month, qsizetype invoiceCount);

}  // namespace tolvane::payments
