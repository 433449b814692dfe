/*
 * Sorts invoices into export periods and runs the export of one period. Grouping first settles a
 * payment date per invoice, from linked bank transactions, then from the invoice's notes, then
 * from its creation date. The run reads the PDFs in small chunks, packs them, offers the archive
 * for saving and stamps only the invoices whose PDF went in. Everything it needs from outside
 * comes through the hooks, and its exceptions are turned into a log line and a message.
 */
#include "payments/exports/PdfZipExport.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "payments/BankTransactionRules.h"
#include "payments/exports/InvoicePdfZip.h"

#include <map>
#include <vector>

namespace tolvane::payments {

namespace {

constexpr int kPdfsAtOnce = 4;

// The notes may be free text, so anything that is not a JSON object with this key as a string
// counts as no date. The caller then falls back to the creation date.
std::optional<DateTime> manualPaymentReceivedOn(const std::optional<QString>& notes) {
  if (!notes) return std::nullopt;
  const std::optional<Json> parsed = parseJsonText(*notes);
  if (!parsed || !parsed->is_object() || !parsed->contains("manual_payment_received_on")) return std::nullopt;
  const Json& v = (*parsed)["manual_payment_received_on"];
  if (!v.is_string()) return std::nullopt;
  return DateTime::tryParse(fromStd(v.get<std::string>()));
}

// The month is taken in local time, so a payment booked just after local midnight on the first
// counts for the new month even where UTC still shows the old one.
DateTime firstOfMonth(const DateTime& value) {
  const DateTime local = value.toLocal();
  return DateTime::local(local.year(), local.month(), 1);
}

}  // namespace

QHash<qint64, DateTime> paymentReceivedOnByInvoice(const QList<BankTransaction>& transactions,
                                                   const QList<Invoice>& invoices) {
  QHash<qint64, DateTime> paidOn;
  for (const BankTransaction& t : transactions) {
    const std::optional<qint64> id = linkedInvoiceId(t);
    if (!id) continue;
    const auto it = paidOn.find(*id);
    // Replaces only an older date: bookings on 3 March and 5 April leave 5 April, whatever their
    // order in the list.
    if (it == paidOn.end() || it->isBefore(t.bookingDate)) paidOn.insert(*id, t.bookingDate);
  }
  // Runs after the transactions, so a date noted by hand never overrides a booked one.
  for (const Invoice& invoice : invoices)
    if (invoice.id && !paidOn.contains(*invoice.id))
      if (const std::optional<DateTime> manual = manualPaymentReceivedOn(invoice.notes)) paidOn.insert(*invoice.id, *manual);
  return paidOn;
}

QList<PdfExportPeriod> buildPdfExportPeriods(const QList<Invoice>& invoices, const QList<BankTransaction>& transactions) {
  // Keeps only invoices that have an id and are not deleted; the unchecked `*i.id` further down
  // depends on it.
  QList<Invoice> base;
  for (const Invoice& i : invoices)
    if (!i.deleted && i.id) base << i;
  const QHash<qint64, DateTime> paidOn = paymentReceivedOnByInvoice(transactions, base);
  std::map<qint64, PdfExportPeriod> byMonth;  // by the month's instant
  PdfExportPeriod open;
  for (const Invoice& i : base) {
    const DateTime month = firstOfMonth(paidOn.value(*i.id, i.createdAt));
    // Creates the period at the first invoice of a month. The map sorts by instant, so walking it
    // backwards gives the newest month first.
    PdfExportPeriod& p = byMonth[month.microsecondsSinceEpoch()];
    p.month = month;
    p.invoices << i;
    // An invoice not yet exported stands in both its month and the open group. Two open ones in
    // March and an exported one in April give open (2), April (1), March (2).
    if (!i.pdfExportedAt) open.invoices << i;
  }
  QList<PdfExportPeriod> periods;
  if (!open.invoices.isEmpty()) periods << open;
  for (auto it = byMonth.rbegin(); it != byMonth.rend(); ++it) periods << it->second;
  return periods;
}

QCoro::Task<void> runPdfZipExport(PdfExportPeriod period, PdfZipExportHooks hooks) {
  // Nothing is awaited between this test and setBusy(true), so a second start on the same thread
  // cannot slip in between.
  if ((hooks.isBusy && hooks.isBusy()) || period.invoices.isEmpty() || !hooks.source) co_return;
  if (hooks.setBusy) hooks.setBusy(true);
  try {
    QList<qint64> included;
    QList<InvoicePdfDocument> pdfs;
    // Ten invoices are read as 4, 4 and 2; mid() shortens the last chunk by itself.
    for (qsizetype from = 0; from < period.invoices.size(); from += kPdfsAtOnce) {
      // The reads of a chunk run at once; their answers are taken in list order.
      std::vector<QCoro::Task<std::optional<InvoicePdfDocument>>> reads;
      const QList<Invoice> chunk = period.invoices.mid(from, kPdfsAtOnce);
      // An invoice without an id still gets a read, so `reads` and `chunk` keep the same length
      // and share their index.
      for (const Invoice& invoice : chunk) reads.push_back(hooks.source->invoicePdf(invoice.id.value_or(0), InvoicePdfOptions{}));
      for (qsizetype i = 0; i < chunk.size(); ++i) {
        const std::optional<InvoicePdfDocument> pdf = co_await std::move(reads[std::size_t(i)]);
        // Ids and PDFs are added together or not at all, so an invoice without a PDF is never
        // stamped as exported.
        if (!pdf || !chunk[i].id) continue;
        included << *chunk[i].id;
        pdfs << *pdf;
      }
    }
    if (pdfs.isEmpty()) {
      hooks.warning(QStringLiteral("Zu dieser Rechnung ist kein PDF hinterlegt. Übernommene Rechnungen stehen bei den "
                                   "Dokumenten des Patienten."));
    } else {
      // Taken once, so a file name made from the day and the stamps come from the same moment.
      const DateTime now = hooks.now ? hooks.now() : DateTime::now();
      const QByteArray bytes = buildInvoicePdfZip(pdfs);
      QCoro::Task<std::optional<QString>> saving = hooks.save(pdfZipFileName(period.month, now), bytes);
      const std::optional<QString> path = co_await std::move(saving);
      if (path) {
        int written = 0;
        // Has its own catch because the file is already saved by now. A failed request leaves
        // `written` at 0, and the user reads that the marking failed, not the export.
        try {
          QCoro::Task<int> stamping =
              hooks.stamp(included, Json{{"pdf_exported_at", toStd(now.toUtc().toIso8601String())}});
          written = co_await std::move(stamping);
        } catch (...) {
          log(QStringLiteral("⚠️ PDF-Export: Stempeln fehlgeschlagen: ") + exceptionText(std::current_exception()));
        }
        const qsizetype n = included.size();
        const QString word = n == 1 ? QStringLiteral("Rechnung") : QStringLiteral("Rechnungen");
        // With 5 archived invoices and 3 rows written, the message says 2 of 5 were not marked,
        // and the hint about the filter is not shown.
        if (n - written > 0) {
          hooks.error(QStringLiteral("Archiv gespeichert, aber %1 von %2 Rechnungen konnten nicht als \"Exportiert\" "
                                     "markiert werden.")
                          .arg(n - written)
                          .arg(n),
                      nullptr);
        } else {
          // Compares with the whole period: 5 PDFs out of 6 invoices report 1 as missing from the
          // archive.
          if (n == period.invoices.size())
            hooks.info(QStringLiteral("%1 %2 als ZIP gespeichert.").arg(n).arg(word));
          else
            hooks.info(QStringLiteral("%1 %2 als ZIP gespeichert. %3 ohne hinterlegtes PDF fehlen darin.")
                           .arg(n)
                           .arg(word)
                           .arg(period.invoices.size() - n));
          if (hooks.showExportedFilterHint) hooks.showExportedFilterHint();
        }
      }
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    log(QStringLiteral("❌ PDF-Export fehlgeschlagen: ") + exceptionText(failure));
    hooks.error(QStringLiteral("PDF-Export fehlgeschlagen."), failure);
  }
  // Success, a cancelled dialog and a handled failure all arrive here, which is why nothing in the
  // try block returns early.
  if (hooks.setBusy) hooks.setBusy(false);
}

}  // namespace tolvane::payments
