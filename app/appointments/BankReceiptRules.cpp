/*
 * Sorts bank bookings by amount, invoice link, wording and matching status into those that still
 * need work. The rules build on each other: the normalised status and the chargeback test feed the
 * open-chargeback test, which feeds the unassigned test that the count applies to each booking.
 * The count first prepares two lookup tables by invoice id, which only the overpayment case reads.
 */
#include "appointments/BankReceiptRules.h"

#include "appointments/TextFolding.h"
#include "model/InvoiceMoney.h"

namespace tolvane {

namespace {

const QString kMatched = QStringLiteral("matched");
const QString kMismatch = QStringLiteral("amount_mismatch");
const QString kOtherOutput = QStringLiteral("other_output");

// Words of a booking that returns money, as they read after folding.
const QStringList& chargebackKeywords() {
  static const QStringList words = {
      QStringLiteral("retoure"),           QStringLiteral("rueckbuchung"),          QStringLiteral("ruecklastschrift"),
      QStringLiteral("ruecklastschr"),     QStringLiteral("lastschriftrueckgabe"),  QStringLiteral("rueckgabe lastschrift"),
      QStringLiteral("rueckueberweisung"), QStringLiteral("nichteinloesung"),       QStringLiteral("chargeback"),
  };
  return words;
}

}  // namespace

QString matchingStatusOf(const BankTransaction& t) {
  const QString status = t.matchingStatus.trimmed().toLower();
  return status.isEmpty() ? QStringLiteral("unmatched") : status;
}

std::optional<qint64> linkedInvoiceId(const BankTransaction& t) { return bookingInvoiceId(t); }

bool isChargeback(const BankTransaction& t) {
  if (t.amount >= 0) return false;
  // A link to an invoice settles it without looking at the wording.
  if (t.matchedInvoiceId || t.invoiceId) return true;
  // The space lets a two-word entry match across both fields, as with "Rückgabe" in one and
  // "Lastschrift" in the other.
  const QString text = foldUmlauts(t.bookingText + QLatin1Char(' ') + t.purpose);
  for (const QString& word : chargebackKeywords())
    if (text.contains(word)) return true;
  return false;
}

bool isOpenChargeback(const BankTransaction& t) {
  if (!isChargeback(t) || t.settledAt) return false;
  const QString status = matchingStatusOf(t);
  return status != kMatched && status != kOtherOutput;
}

bool isUnassignedReceipt(const BankTransaction& t, const QHash<qint64, qint64>& totalsByInvoice,
                         const QHash<qint64, qint64>& receivedByInvoice) {
  if (t.deleted) return false;
  const QString status = matchingStatusOf(t);
  if (status == kMatched || status == kOtherOutput) return false;
  // Must stand before the amount check, which would drop every chargeback for its negative amount.
  if (isOpenChargeback(t)) return true;
  if (bookingCents(t.amount) <= 0) return false;
  if (status != kMismatch) return true;
  if (!t.matchedInvoiceId) return false;
  const auto total = totalsByInvoice.constFind(*t.matchedInvoiceId);
  const auto received = receivedByInvoice.constFind(*t.matchedInvoiceId);
  // Both lookups are checked before they are dereferenced. A total of 5000 cents with 6000
  // received is an overpayment and counts; 5000 or less received does not.
  return total != totalsByInvoice.constEnd() && received != receivedByInvoice.constEnd() && *total < *received;
}

int countUnassignedReceipts(const QList<BankTransaction>& transactions, const QList<Invoice>& invoices) {
  QHash<qint64, qint64> totals;
  for (const Invoice& i : invoices)
    if (i.id) totals.insert(*i.id, i.totalCents);
  // Summed once over the whole list, because one invoice may be paid by several bookings.
  const QHash<qint64, qint64> received = receivedCentsByInvoice(transactions);
  int n = 0;
  for (const BankTransaction& t : transactions)
    if (isUnassignedReceipt(t, totals, received)) ++n;
  return n;
}

}  // namespace tolvane
