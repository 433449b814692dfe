// The periods of the invoice PDF export and its run: the month of payment,
// the PDFs four at a time, the stamps after saving, and the messages.
#include "core/tests/TaskWait.h"
#include "payments/exports/PdfZipExport.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

using tolvane::testing::await;

// Makes a paid invoice. The exported flag only decides whether pdfExportedAt is set; notes can
// carry the JSON that names a payment received by hand.
Invoice zipInvoice(qint64 id, DateTime created, bool exported = false, std::optional<QString> notes = std::nullopt) {
  Invoice i;
  i.id = id;
  i.publicInvoiceNumber = QStringLiteral("R-%1").arg(id);
  i.createdAt = created;
  i.status = QStringLiteral("paid");
  i.notes = std::move(notes);
  if (exported) i.pdfExportedAt = DateTime::utc(2025, 4, 1);
  return i;
}

// Links a booking to its invoice by matchedInvoiceId. Two bookings for one invoice get the same id
// here, which is fine as only link and date matter to these tests.
BankTransaction paid(qint64 invoiceId, DateTime booked) {
  BankTransaction t;
  t.id = invoiceId * 10;
  t.matchedInvoiceId = invoiceId;
  t.amount = 10;
  t.bookingDate = booked;
  return t;
}

TEST(PdfZipExport, InvoicesCountInTheMonthTheirPaymentCameIn) {
  const QList<Invoice> invoices = {
      zipInvoice(1, DateTime::local(2025, 2, 20)),  // paid by transfer in March
      zipInvoice(2, DateTime::local(2025, 2, 3), true),
      zipInvoice(3, DateTime::local(2025, 1, 9), false,
              QStringLiteral(R"({"manual_payment_received_on": "2025-03-04"})")),
  };
  QList<BankTransaction> transactions = {paid(1, DateTime::local(2025, 3, 2)), paid(1, DateTime::local(2025, 3, 10))};
  const QHash<qint64, DateTime> paidOn = paymentReceivedOnByInvoice(transactions, invoices);
  // Invoice 1 has bookings on 2 and 10 March; the later one counts.
  EXPECT_EQ(paidOn.value(1), DateTime::local(2025, 3, 10));
  // Invoice 3 has no booking: its date comes from the JSON in the notes.
  EXPECT_EQ(paidOn.value(3).toLocal().day(), 4);
  EXPECT_FALSE(paidOn.contains(2));

  const QList<PdfExportPeriod> periods = buildPdfExportPeriods(invoices, transactions);
  ASSERT_EQ(periods.size(), 3);
  // The period without a month stands first and gathers what was not exported yet; the months
  // follow, newest first.
  EXPECT_FALSE(periods[0].month);
  EXPECT_EQ(periods[0].invoices.size(), 2);  // 1 and 3: not exported yet
  EXPECT_EQ(periods[1].month, DateTime::local(2025, 3, 1));
  EXPECT_EQ(periods[1].invoices.size(), 2);
  EXPECT_EQ(periods[1].invoices[0].id, 1);
  // Invoice 2 has no payment date, so the month it was created in takes its place.
  EXPECT_EQ(periods[2].month, DateTime::local(2025, 2, 1));
  EXPECT_EQ(periods[2].invoices[0].id, 2);
  // All exported already: months only.
  EXPECT_EQ(buildPdfExportPeriods({zipInvoice(2, DateTime::local(2025, 2, 3), true)}, {}).size(), 1);
}

// Plays the PDF store with two different failures: withoutPdf answers with no document, unreadable
// throws. The id is noted before either, so asked also holds the failed requests.
class Source : public InvoicePdfSource {
 public:
  QSet<qint64> withoutPdf;
  QSet<qint64> unreadable;
  QList<qint64> asked;
  QCoro::Task<std::optional<InvoicePdfDocument>> invoicePdf(qint64 id, InvoicePdfOptions options) override {
    // The export has to take the PDFs as they are stored and never ask for new ones.
    EXPECT_EQ(options.regenerate, false);
    asked << id;
    if (unreadable.contains(id)) throw std::runtime_error("download failed");
    if (withoutPdf.contains(id)) co_return std::nullopt;
    co_return InvoicePdfDocument{QByteArray("%PDF-") + QByteArray::number(id), QStringLiteral("R-%1.pdf").arg(id)};
  }
  QCoro::Task<bool> hasStoredPdf(qint64 id) override { co_return !withoutPdf.contains(id); }
};

// Records what a run does through its hooks. The hooks hold this, so a ZipRun must stay in place
// until its run has been awaited.
struct ZipRun {
  Source source;
  QStringList saved;
  bool cancel = false;
  QList<QList<qint64>> stamped;
  int written = -1;  // -1: all
  QStringList messages;
  QList<bool> busy;
  int hints = 0;
  PdfZipExportHooks hooks() {
    PdfZipExportHooks h;
    // The list of setBusy calls is the state as well: its last value counts, and an empty list
    // means idle.
    h.isBusy = [this] { return !busy.isEmpty() && busy.last(); };
    h.setBusy = [this](bool b) { busy << b; };
    h.source = &source;
    // No path means the user cancelled; the name is noted in either case.
    h.save = [this](QString name, QByteArray) -> QCoro::Task<std::optional<QString>> {
      saved << name;
      if (cancel) co_return std::nullopt;
      co_return QStringLiteral("/tmp/") + name;
    };
    h.stamp = [this](QList<qint64> ids, Json fields) -> QCoro::Task<int> {
      // The stamp is the fixed clock's 15:00 local time, written in UTC.
      EXPECT_EQ(fields, (Json{{"pdf_exported_at", toStd(DateTime::local(2025, 4, 7, 15).toUtc().toIso8601String())}}));
      stamped << ids;
      // Returns how many invoices were stamped; fewer than asked for makes the run report an
      // error.
      co_return written < 0 ? int(ids.size()) : written;
    };
    h.info = [this](QString t) { messages << QStringLiteral("info: ") + t; };
    h.warning = [this](QString t) { messages << QStringLiteral("warning: ") + t; };
    h.error = [this](QString t, std::exception_ptr) { messages << QStringLiteral("error: ") + t; };
    h.showExportedFilterHint = [this] { ++hints; };
    h.now = [] { return DateTime::local(2025, 4, 7, 15); };
    return h;
  }
};

// Invoices 1 to count, each created on the March day of its number, so count may not exceed 31.
PdfExportPeriod period(int count, std::optional<DateTime> month = DateTime::local(2025, 3, 1)) {
  PdfExportPeriod p;
  p.month = month;
  for (int i = 1; i <= count; ++i) p.invoices << zipInvoice(i, DateTime::local(2025, 3, i));
  return p;
}

TEST(PdfZipExport, TheIncludedInvoicesAreStampedAfterSavingAndTheMissingOnesCounted) {
  ZipRun run;
  run.source.withoutPdf = {2, 5};
  await(runPdfZipExport(period(5), run.hooks()));
  EXPECT_EQ(run.source.asked, (QList<qint64>{1, 2, 3, 4, 5}));
  EXPECT_EQ(run.saved, (QStringList{QStringLiteral("rechnungen_2025-03.zip")}));
  // Of five invoices 2 and 5 have no PDF, so only the three in the archive are stamped.
  EXPECT_EQ(run.stamped, (QList<QList<qint64>>{{1, 3, 4}}));
  EXPECT_EQ(run.messages,
            (QStringList{QStringLiteral("info: 3 Rechnungen als ZIP gespeichert. 2 ohne hinterlegtes PDF fehlen darin.")}));
  EXPECT_EQ(run.hints, 1);
  // Busy is set once and released once, also in the cancelled and failed runs below.
  EXPECT_EQ(run.busy, (QList<bool>{true, false}));

  ZipRun one;
  await(runPdfZipExport(period(1, std::nullopt), one.hooks()));
  // Without a month the file is named after today's date from the clock.
  EXPECT_EQ(one.saved, (QStringList{QStringLiteral("rechnungen_2025-04-07.zip")}));
  EXPECT_EQ(one.messages, (QStringList{QStringLiteral("info: 1 Rechnung als ZIP gespeichert.")}));
}

TEST(PdfZipExport, CancelledSavedWithFailedStampsNoPdfAtAllAndAnUnreadablePdf) {
  ZipRun cancelled;
  cancelled.cancel = true;
  await(runPdfZipExport(period(2), cancelled.hooks()));
  // No file was saved, so nothing may be marked as exported.
  EXPECT_TRUE(cancelled.stamped.isEmpty());
  EXPECT_TRUE(cancelled.messages.isEmpty());
  EXPECT_EQ(cancelled.busy, (QList<bool>{true, false}));

  ZipRun stamps;
  // One of three stamps is written: the archive stays, the message counts the other two, and the
  // hint is not shown.
  stamps.written = 1;
  await(runPdfZipExport(period(3), stamps.hooks()));
  EXPECT_EQ(stamps.messages, (QStringList{QStringLiteral(
                                 "error: Archiv gespeichert, aber 2 von 3 Rechnungen konnten nicht als \"Exportiert\" "
                                 "markiert werden.")}));
  EXPECT_EQ(stamps.hints, 0);

  ZipRun none;
  none.source.withoutPdf = {1, 2};
  await(runPdfZipExport(period(2), none.hooks()));
  // With no PDF at all, the user is not even asked where to save.
  EXPECT_TRUE(none.saved.isEmpty());
  EXPECT_EQ(none.messages, (QStringList{QStringLiteral("warning: Zu dieser Rechnung ist kein PDF hinterlegt. "
                                                       "Übernommene Rechnungen stehen bei den Dokumenten des Patienten.")}));

  // A stored PDF that cannot be read: no archive with a gap.
  ZipRun unreadable;
  // Invoice 6 of 9 lies beyond the first four. Unlike a missing PDF, which is only counted, one
  // that throws ends the run before saving.
  unreadable.source.unreadable = {6};
  await(runPdfZipExport(period(9), unreadable.hooks()));
  EXPECT_TRUE(unreadable.saved.isEmpty());
  EXPECT_TRUE(unreadable.stamped.isEmpty());
  EXPECT_EQ(unreadable.messages, (QStringList{QStringLiteral("error: PDF-Export fehlgeschlagen.")}));
  EXPECT_EQ(unreadable.busy, (QList<bool>{true, false}));
}

}  // namespace
}  // namespace tolvane::payments
