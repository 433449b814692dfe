/*
 * A booking, its linked invoice and the sum received so far become labels, colours, sentences and
 * open amounts. The label, colour, summary and explanation all test for a chargeback before they
 * look at the matching status, so a chargeback is never described as an assigned receipt.
 * Overpayment is worked out in bankTransactionPaymentLabel, while the colour and the summary take
 * it as a parameter. The invoice functions at the end compare whole cents and go back to euros
 * only for their result.
 */
#include "payments/BankTransactionRules.h"

#include "model/InvoiceTexts.h"
#include "model/Money.h"

#include <cmath>

namespace tolvane::payments {

namespace {

// The status is compared with these strings exactly. A value that equals none of them ends in the
// last branch of each function, the one for a booking without an invoice.
const QString kMatched = QStringLiteral("matched");
const QString kMismatch = QStringLiteral("amount_mismatch");
const QString kOtherOutput = QStringLiteral("other_output");

}  // namespace

QColor paymentGreen() { return QColor(0x31, 0x88, 0x43); }
QColor paymentTeal() { return QColor(0x00, 0x8E, 0xA8); }
QColor paymentRed() { return QColor(0xC3, 0x4A, 0x36); }

qint64 euroToCents(double euros) { return bookingCents(euros); }

QString formatEuroAmount(double euros) { return formatEuroCents(euroToCents(euros)); }

QString maskIban(const QString& iban) {
  if (iban.size() < 8) return iban;
  // "ABCDEFGHIJ" becomes "ABCD****IJ". With exactly 8 characters mid(8) is empty and "ABCD****"
  // remains.
  return iban.left(4) + QStringLiteral("****") + iban.mid(8);
}

QString shownCounterparty(const BankTransaction& t) {
  const QString name = t.counterpartyName.value_or(QString()).trimmed();
  return name.isEmpty() ? QStringLiteral("Unbekannt") : name;
}

QString shownPurpose(const BankTransaction& t) {
  const QString purpose = t.purpose.trimmed();
  return purpose.isEmpty() ? QStringLiteral("-") : purpose;
}

QString bankTransactionStatusLabel(const BankTransaction& t) {
  if (isChargeback(t)) return QStringLiteral("Rückbuchung");
  const QString status = matchingStatusOf(t);
  if (status == kMatched) return QStringLiteral("Zugeordnet");
  if (status == kMismatch) return QStringLiteral("Teilzahlung");
  if (status == kOtherOutput) return QStringLiteral("Sonstige Einnahme");
  return QStringLiteral("Keine Rechnung");
}

PaymentLabel bankTransactionPaymentLabel(const BankTransaction& t, const Invoice* invoice,
                                         std::optional<qint64> receivedCents) {
  // Only a mismatch with a known invoice is split further; without the invoice there is no total
  // to compare with, and the plain status label stands.
  if (!isChargeback(t) && matchingStatusOf(t) == kMismatch && invoice) {
    // Without a received entry this booking's own amount stands in for the sum.
    const qint64 received = receivedCents.value_or(euroToCents(t.amount));
    if (invoice->totalCents < received) return {QStringLiteral("Überzahlt"), true};
    // For a total of 5000 cents, 6000 received has already returned as overpaid, 3000 gives
    // "Teilzahlung", and 0 or less falls through to "Zurücküberwiesen". A missing entry is not the
    // same as 0: it stays a part payment.
    if (!receivedCents || *receivedCents > 0) return {QStringLiteral("Teilzahlung"), false};
    return {QStringLiteral("Zurücküberwiesen"), false};
  }
  return {bankTransactionStatusLabel(t), false};
}

QColor bankTransactionStatusColour(const BankTransaction& t, bool overpaid) {
  // This comes first, so an overpaid booking is red whatever its status.
  if (overpaid) return paymentRed();
  // A chargeback turns green once it is marked as settled, since it then needs no more attention.
  if (isChargeback(t)) return t.settledAt ? paymentGreen() : paymentRed();
  const QString status = matchingStatusOf(t);
  if (status == kMatched || status == kOtherOutput) return paymentGreen();
  if (status == kMismatch) return paymentTeal();
  return paymentRed();
}

QString bankTransactionInvoiceNumber(const BankTransaction& t, const Invoice* invoice) {
  const QString number = t.matchedPublicInvoiceNumber.value_or(QString()).trimmed();
  if (!number.isEmpty()) return number;
  if (invoice) return invoiceDisplayNumber(*invoice);
  return QStringLiteral("-");
}

QString bankTransactionSummary(const BankTransaction& t, const Invoice* invoice, bool overpaid) {
  const QString number = bankTransactionInvoiceNumber(t, invoice);
  // The dash from bankTransactionInvoiceNumber means that no number is known; the sentences below
  // then leave the number out instead of printing the dash.
  const bool numbered = number != QLatin1String("-");
  const QString amount = formatEuroAmount(t.amount);
  if (isChargeback(t)) {
    QString text = QStringLiteral("Rückbuchung über ") + amount;
    if (numbered) text += QStringLiteral(" zur Rechnung ") + number;
    return text;
  }
  const QString status = matchingStatusOf(t);
  if (status == kMatched) {
    // Only a link the backend made is "automatic"; a booking the staff
    // assigned by hand carries no `invoice_id` and says so without the word.
    const QString head = t.invoiceId ? QStringLiteral("Rechnung automatisch zugeordnet")
                                     : QStringLiteral("Rechnung zugeordnet");
    return numbered ? head + QStringLiteral(": ") + number : head;
  }
  if (status == kMismatch) {
    const QString kind = overpaid ? QStringLiteral("Überzahlung") : QStringLiteral("Teilzahlung");
    const QString first = numbered ? QStringLiteral("Als ") + kind + QStringLiteral(" der Rechnung ") + number +
                                         QStringLiteral(" zugeordnet")
                                   : QStringLiteral("Als ") + kind + QStringLiteral(" einer Rechnung zugeordnet");
    // The paid figure is this booking's amount alone, not the sum received for the invoice. A
    // booking of 30.0 against a total of 5000 cents reads "Gezahlt: 30,00 € · Erwartet: 50,00 €".
    const QString second = invoice ? QStringLiteral("Gezahlt: ") + amount + QStringLiteral(" · Erwartet: ") +
                                         formatEuroCents(invoice->totalCents)
                                   : QStringLiteral("Betrag: ") + amount;
    return first + QStringLiteral(".\n") + second;
  }
  if (status == kOtherOutput) return QStringLiteral("Als sonstige Einnahme markiert");
  const QString purpose = shownPurpose(t);
  // shownPurpose gives a dash for an empty purpose, which would make a pointless second line in
  // the tooltip.
  if (purpose == QLatin1String("-")) return QStringLiteral("Keine passende Rechnung gefunden");
  return QStringLiteral("Keine passende Rechnung gefunden.\n") + purpose;
}

QString bankTransactionExplanation(const BankTransaction& t) {
  if (isChargeback(t)) {
    // The settled text must come before the general one, which asks the user to check the booking
    // and mark it as done.
    if (t.settledAt) return QStringLiteral("Diese Buchung nimmt Geld zurück. Sie wurde als erledigt markiert.");
    return QStringLiteral(
        "Diese Buchung nimmt Geld zurück — eine Rücklastschrift oder eine Rücküberweisung der Praxis. Die zugehörige "
        "Rechnung gilt womöglich noch als bezahlt oder bleibt offen. Bitte prüfen und, wenn geklärt, auf "
        "„Erledigt\" tippen.");
  }
  const QString status = matchingStatusOf(t);
  if (status == kMatched) return QStringLiteral("Dieser Kontoeingang wurde einer Rechnung zugeordnet.");
  if (status == kMismatch)
    return QStringLiteral(
        "Dieser Kontoeingang wurde als Teilzahlung einer Rechnung zugeordnet. Die Rechnung bleibt offen, bis der "
        "Restbetrag eingeht.");
  if (status == kOtherOutput)
    return QStringLiteral("Dieser Kontoeingang wurde als sonstige Einnahme markiert und keiner Rechnung zugeordnet.");
  return QStringLiteral(
      "Diesem Kontoeingang konnte noch keine Rechnung automatisch zugeordnet werden. Weise ihn manuell einer Rechnung "
      "zu oder markiere ihn als sonstige Einnahme.");
}


// The matches keep the order of the given list; the result is empty when no row is linked to the
// invoice.
QList<BankTransaction> transactionsOfInvoice(const QList<BankTransaction>& transactions, qint64 invoiceId) {
  QList<BankTransaction> linked;
  for (const BankTransaction& t : transactions)
    if (linkedInvoiceId(t) == invoiceId) linked << t;
  return linked;
}


qint64 invoiceTotalCentsOf(const Invoice* invoice) { return invoice ? invoice->totalCents : 0; }

bool isPartiallyPaid(const Invoice* invoice, qint64 paidCents) {
  // Trimming and lower case make " Cancelled " count as cancelled too.
  if (!invoice || invoice->status.trimmed().toLower() == QLatin1String("cancelled")) return false;
  // Both ends are excluded: for a total of 5000, the sums 1 to 4999 count as partial, while 0 and
  // 5000 do not.
  return paidCents > 0 && paidCents < invoice->totalCents;
}

bool isPartialAssignment(const Invoice* invoice, qint64 paidCents, const BankTransaction& t) {
  if (!invoice) return false;
  // paidCents must not contain this booking yet, or it would count twice. With a total of 5000 and
  // 2000 paid, a booking of 20.0 leaves 1000 open and is partial; one of 30.0 leaves nothing.
  return invoice->totalCents - (paidCents + euroToCents(t.amount)) > 0;
}

double missingAfterAssignment(const Invoice* invoice, qint64 paidCents, const BankTransaction& t) {
  // This is the same sum as in isPartialAssignment, so the two must change together: 5000 less
  // 2000 and 2000 leaves 1000 cents, returned as 10.0.
  const qint64 open = invoiceTotalCentsOf(invoice) - (paidCents + euroToCents(t.amount));
  return open > 0 ? double(open) / 100.0 : 0.0;
}

double overpaidEuros(const Invoice* invoice, qint64 paidCents) {
  if (!invoice) return 0.0;
  // 5250 paid on a total of 5000 gives 2.5; an exact or short payment gives 0.0.
  const qint64 over = paidCents - invoice->totalCents;
  return over > 0 ? double(over) / 100.0 : 0.0;
}

}  // namespace tolvane::payments
