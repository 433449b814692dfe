// What the bank-transaction screens say about a booking: chargebacks,
// labels, colours, tooltips and explanations, the money texts, the masked
// IBAN and the sums of the invoice side.
#include "appointments/TextFolding.h"
#include "payments/BankTransactionRules.h"
#include "payments/screens/IncomingPayments.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// The plainest booking: unmatched, with no invoice link, name or purpose. All of them share id 1,
// so a test that puts several into one list gives the others their own ids where that matters.
BankTransaction ruleBooking(double euros, const char* status = "unmatched") {
  BankTransaction t;
  t.id = 1;
  t.officeId = 3;
  t.amount = euros;
  t.matchingStatus = QString::fromUtf8(status);
  return t;
}

// The link goes into matchedInvoiceId, which marks an assignment made by hand. The automatic link
// lives in invoiceId and is set by the tests that need it; the two lead to different texts and
// sums.
BankTransaction linked(double euros, qint64 invoiceId, const char* status = "amount_mismatch") {
  BankTransaction t = ruleBooking(euros, status);
  t.matchedInvoiceId = invoiceId;
  return t;
}

// Without a number the invoice has no stored public one, and the texts then show one made from the
// creation month and the id: id 7 created in March 2026 becomes R2603-00007.
Invoice invoiceOf(qint64 id, qint64 totalCents, const char* number = nullptr) {
  Invoice i;
  i.id = id;
  i.officeId = 3;
  i.totalCents = totalCents;
  i.status = QStringLiteral("issued");
  if (number) i.publicInvoiceNumber = QString::fromUtf8(number);
  i.createdAt = DateTime::local(2026, 3, 2);
  return i;
}

// Two things must hold: the amount is below zero, and the booking is either linked to an invoice
// or worded as a return. "Miete" with -10 euros is a chargeback through its link alone, while -850
// euros without link or such a word is an ordinary payment.
TEST(BankTransactionRules, ChargebacksAreNegativeAndLinkedOrNamedAsAReturn) {
  const struct {
    const char* name;
    double euros;
    bool linkedToInvoice;
    const char* bookingText;
    const char* purpose;
    bool chargeback;
  } cases[] = {
      {"zero is never one", 0.0, true, "Rücklastschrift", "", false},
      {"a credit", 50.0, false, "Retoure", "", false},
      {"negative and linked", -10.0, true, "", "Miete", true},
      {"purpose begins with the word", -10.0, false, "", "Rücklastschrift Rechnung R1", true},
      {"in capitals", -10.0, false, "RETOURE", "", true},
      {"booking text folded", -10.0, false, "Lastschriftrückgabe", "", true},
      {"two words", -10.0, false, "", "Rückgabe Lastschrift", true},
      {"not honoured", -3.0, false, "Nichteinlösung", "", true},
      {"a refund transfer", -3.0, false, "Rücküberweisung", "", true},
      {"an ordinary payment", -850.0, false, "Dauerauftrag", "Miete März", false},
  };
  for (const auto& c : cases) {
    BankTransaction t = ruleBooking(c.euros);
    // No invoice 9 exists here. The presence of the link is enough, and the invoice itself is not
    // needed for the decision.
    if (c.linkedToInvoice) t.invoiceId = 9;
    t.bookingText = QString::fromUtf8(c.bookingText);
    t.purpose = QString::fromUtf8(c.purpose);
    EXPECT_EQ(isChargeback(t), c.chargeback) << c.name;
  }
}

// All rows of the table are chargebacks by amount and purpose, so the status and the settled time
// alone decide. An empty status counts like "unmatched".
TEST(BankTransactionRules, AChargebackIsOpenUntilSettledMatchedOrOtherIncome) {
  const struct {
    const char* status;
    bool settled;
    bool open;
  } cases[] = {
      {"unmatched", false, true}, {"", false, true},          {"amount_mismatch", false, true},
      {"unmatched", true, false}, {"matched", false, false},  {"other_output", false, false},
  };
  for (const auto& c : cases) {
    BankTransaction t = ruleBooking(-20.0, c.status);
    t.purpose = QStringLiteral("Retoure");
    if (c.settled) t.settledAt = DateTime::local(2026, 3, 5);
    EXPECT_EQ(isOpenChargeback(t), c.open) << c.status << " settled=" << c.settled;
  }
  // A credit is no chargeback and therefore cannot be an open one, although its status is
  // "unmatched".
  EXPECT_FALSE(isOpenChargeback(ruleBooking(20.0)));
}

TEST(BankTransactionRules, LabelsColoursAndTooltipsOfTheStatuses) {
  const Invoice inv = invoiceOf(7, 10000, "R2603-7");
  // Label, colour and summary are checked side by side for each booking, since a screen shows them
  // together and they must not contradict each other. The invoice may be null even when the
  // booking is linked; the summary then leaves the number out.
  const struct {
    const char* name;
    BankTransaction t;
    const Invoice* invoice;
    const char* label;
    QColor colour;
    const char* summary;
  } cases[] = {
      {"unmatched credit", [] {
         BankTransaction t = ruleBooking(50.0);
         t.purpose = QStringLiteral(" Rechnung 12 ");
         return t;
       }(), nullptr, "Keine Rechnung", paymentRed(), "Keine passende Rechnung gefunden.\nRechnung 12"},
      {"unmatched without purpose", ruleBooking(50.0), nullptr, "Keine Rechnung", paymentRed(),
       "Keine passende Rechnung gefunden"},
      {"linked by the backend", [] {
         BankTransaction t = ruleBooking(100.0, "matched");
         t.invoiceId = 7;
         return t;
       }(), &inv, "Zugeordnet", paymentGreen(), "Rechnung automatisch zugeordnet: R2603-7"},
      {"assigned by hand", linked(100.0, 7, "matched"), &inv, "Zugeordnet", paymentGreen(),
       "Rechnung zugeordnet: R2603-7"},
      {"assigned by hand, invoice unknown", linked(100.0, 8, "matched"), nullptr, "Zugeordnet", paymentGreen(),
       "Rechnung zugeordnet"},
      {"other income", ruleBooking(4.2, "other_output"), nullptr, "Sonstige Einnahme", paymentGreen(),
       "Als sonstige Einnahme markiert"},
      {"partial, invoice unknown", linked(40.0, 8), nullptr, "Teilzahlung", paymentTeal(),
       "Als Teilzahlung einer Rechnung zugeordnet.\nBetrag: 40,00 €"},
      {"open chargeback", linked(-20.0, 7, "matched"), &inv, "Rückbuchung", paymentRed(),
       "Rückbuchung über -20,00 € zur Rechnung R2603-7"},
      {"settled chargeback", [] {
         BankTransaction t = ruleBooking(-20.0);
         t.purpose = QStringLiteral("Retoure");
         t.settledAt = DateTime::local(2026, 3, 6);
         return t;
       }(), nullptr, "Rückbuchung", paymentGreen(), "Rückbuchung über -20,00 €"},
  };
  for (const auto& c : cases) {
    // The received sum is left open here, so a partial payment is judged by its own amount.
    const PaymentLabel label = bankTransactionPaymentLabel(c.t, c.invoice, std::nullopt);
    EXPECT_EQ(label.text, QString::fromUtf8(c.label)) << c.name;
    // The overpaid flag found with the label is handed on to the colour and the summary, which
    // keeps the three in step. For a chargeback the settled time matters: once it is set, the
    // colour is green even with the status still "unmatched".
    EXPECT_EQ(bankTransactionStatusColour(c.t, label.overpaid), c.colour) << c.name;
    // The source of the link shapes the sentence: invoiceId gives "automatisch zugeordnet",
    // matchedInvoiceId just "zugeordnet". The purpose is trimmed and goes on a second line, and
    // without one the first line also loses its full stop.
    EXPECT_EQ(bankTransactionSummary(c.t, c.invoice, label.overpaid), QString::fromUtf8(c.summary)) << c.name;
  }
}

TEST(BankTransactionRules, TwoCreditsOnOneInvoiceAreOverpaidUntilTheRefundThenPartial) {
  const Invoice inv = invoiceOf(7, 10000);
  QList<BankTransaction> rows{linked(60.0, 7), linked(60.0, 7)};
  rows[1].id = 2;
  QHash<qint64, qint64> received = receivedCentsByInvoice(rows);
  // 6000 + 6000 cents against a total of 10000. Neither credit is too large alone, so the
  // overpayment shows up only in the sum.
  EXPECT_EQ(received.value(7), 12000);
  for (const BankTransaction& t : rows) {
    const PaymentLabel label = bankTransactionPaymentLabel(t, &inv, received.value(7));
    // Both credits carry the label, not just the one that pushed the sum over the total.
    EXPECT_EQ(label, (PaymentLabel{QStringLiteral("Überzahlt"), true}));
    EXPECT_EQ(bankTransactionStatusColour(t, label.overpaid), paymentRed());
    // "Gezahlt" is the amount of this one booking, 60,00 €, and not the 120,00 € received
    // altogether.
    EXPECT_EQ(bankTransactionSummary(t, &inv, label.overpaid),
              QStringLiteral("Als Überzahlung der Rechnung R2603-00007 zugeordnet.\nGezahlt: 60,00 € · Erwartet: 100,00 €"));
  }
  EXPECT_DOUBLE_EQ(overpaidEuros(&inv, receivedCentsOf(7, rows)), 20.0);

  // The refund is linked to the same invoice and enters the sum with its sign: 12000 - 2000 =
  // 10000, which is no longer above the total.
  BankTransaction refund = linked(-20.0, 7, "matched");
  refund.id = 3;
  rows << refund;
  received = receivedCentsByInvoice(rows);
  EXPECT_EQ(received.value(7), 10000);
  // The refund itself is left out of the loop, because a negative linked booking is labelled as a
  // chargeback.
  for (const BankTransaction& t : rows.mid(0, 2)) {
    const PaymentLabel label = bankTransactionPaymentLabel(t, &inv, received.value(7));
    EXPECT_EQ(label, (PaymentLabel{QStringLiteral("Teilzahlung"), false}));
    EXPECT_EQ(bankTransactionStatusColour(t, label.overpaid), paymentTeal());
  }
  EXPECT_DOUBLE_EQ(overpaidEuros(&inv, receivedCentsOf(7, rows)), 0.0);
}

// The sum for the invoice comes before the amount of the booking. Zero and no entry are different:
// 0 received means the money went back, whereas without an entry the booking's own amount is set
// against the total, 12000 over 10000 being too much. Exactly the total is not overpaid.
TEST(BankTransactionRules, PaymentLabelOfAPartialCreditByWhatTheInvoiceReceived) {
  const Invoice inv = invoiceOf(7, 10000);
  const struct {
    const char* name;
    std::optional<qint64> received;
    double euros;
    const char* label;
  } cases[] = {
      {"paid back in full", 0, 60.0, "Zurücküberwiesen"},
      {"more paid back than received", -500, 60.0, "Zurücküberwiesen"},
      {"no entry: its own amount decides", std::nullopt, 120.0, "Überzahlt"},
      {"no entry, below the total", std::nullopt, 60.0, "Teilzahlung"},
      {"exactly the total counts as partial", 10000, 100.0, "Teilzahlung"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bankTransactionPaymentLabel(linked(c.euros, 7), &inv, c.received).text, QString::fromUtf8(c.label))
        << c.name;
}

// Invoice 4 gets 1999 - 200 = 1799 cents. Left out are the 30 euros linked by the backend alone,
// the deleted booking and the one marked as other income, although the last two carry a link made
// by hand.
TEST(BankTransactionRules, ReceivedCentsCountOnlyLiveManualLinksAndRoundEachAmountOnce) {
  // Each amount becomes whole cents before it is added, so fractions cannot build up over many
  // bookings. 0.125 euros is 12.5 cents and counts as 13.
  QList<BankTransaction> rows{linked(19.99, 4), linked(-2.0, 4), linked(0.125, 5)};
  BankTransaction byBackendOnly = ruleBooking(30.0, "matched");
  byBackendOnly.invoiceId = 4;
  BankTransaction deleted = linked(10.0, 4);
  deleted.deleted = true;
  rows << byBackendOnly << deleted << linked(7.0, 4, "other_output");
  const QHash<qint64, qint64> received = receivedCentsByInvoice(rows);
  EXPECT_EQ(received.value(4), 1799);
  EXPECT_EQ(received.value(5), 13);  // half away from zero
}

TEST(BankTransactionRules, AnAssignmentLeavingHalfACentOrLessOpenIsNoPartialOne) {
  const Invoice inv = invoiceOf(7, 10000);
  const qint64 paid = 6000;
  // 60 euros are paid, so 39.996 leaves 0.004 open, less than half a cent, and counts as complete.
  // 39.99 leaves a full cent and is partial.
  EXPECT_FALSE(isPartialAssignment(&inv, paid, ruleBooking(39.996)));
  EXPECT_DOUBLE_EQ(missingAfterAssignment(&inv, paid, ruleBooking(39.996)), 0.0);
  EXPECT_TRUE(isPartialAssignment(&inv, paid, ruleBooking(39.99)));
  EXPECT_DOUBLE_EQ(missingAfterAssignment(&inv, paid, ruleBooking(39.99)), 0.01);
  // Paying 80 euros on an open 40 gives 0 and not -40; the missing amount does not go below zero.
  EXPECT_DOUBLE_EQ(missingAfterAssignment(&inv, paid, ruleBooking(80.0)), 0.0);
  // Without an invoice there is no total to fall short of, so the answer is no.
  EXPECT_FALSE(isPartialAssignment(nullptr, paid, ruleBooking(1.0)));

  EXPECT_TRUE(isPartiallyPaid(&inv, 6000));
  EXPECT_FALSE(isPartiallyPaid(&inv, 0));
  // 99.996 euros round to 10000 cents, the whole total, so nothing is left to pay. Nothing
  // received at all is not partly paid either.
  EXPECT_FALSE(isPartiallyPaid(&inv, euroToCents(99.996)));
  Invoice cancelled = inv;
  // The status is trimmed and compared without regard to case; a cancelled invoice is not reported
  // as partly paid, whatever it received.
  cancelled.status = QStringLiteral(" Cancelled ");
  EXPECT_FALSE(isPartiallyPaid(&cancelled, 6000));
}

TEST(BankTransactionRules, TextsShownForABooking) {
  // The four characters after the country code and check digits are replaced by four stars, so the
  // length stays the same. Eight characters are the shortest text that is masked; seven stay as
  // they are.
  const struct {
    const char* iban;
    const char* masked;
  } ibans[] = {
      {"DE02120300000000202051", "DE02****00000000202051"},
      {"DE021203", "DE02****"},
      {"DE02120", "DE02120"},
      {"", ""},
  };
  for (const auto& c : ibans) EXPECT_EQ(maskIban(QString::fromUtf8(c.iban)), QString::fromUtf8(c.masked)) << c.iban;
  EXPECT_EQ(maskIban(QStringLiteral("DE02120300000000202051")).size(), 22);

  BankTransaction t = ruleBooking(1234.565);
  EXPECT_EQ(formatEuroAmount(t.amount), QStringLiteral("1.234,57 €"));
  EXPECT_EQ(shownCounterparty(t), QStringLiteral("Unbekannt"));
  t.counterpartyName = QStringLiteral("  Erika Muster ");
  EXPECT_EQ(shownCounterparty(t), QStringLiteral("Erika Muster"));
  EXPECT_EQ(shownPurpose(t), QStringLiteral("-"));

  // Folding lowers the case and writes umlauts and ß as two letters, which is what lets "RETOURE"
  // and "Rücklastschrift" be compared as plain words.
  const struct {
    const char* text;
    const char* folded;
  } folds[] = {{"Rücklastschrift", "ruecklastschrift"}, {"ÄÖÜ", "aeoeue"}, {"Straße", "strasse"}, {"RETOURE", "retoure"}};
  for (const auto& c : folds) EXPECT_EQ(foldUmlauts(QString::fromUtf8(c.text)), QString::fromUtf8(c.folded)) << c.text;
}

TEST(BankTransactionRules, TheLinkedInvoiceByIdElseByItsNumberAndTheExplanations) {
  // Invoice 8 has no stored number, so the lookup below has to find it by the number made from its
  // month and id.
  const QList<Invoice> invoices{invoiceOf(7, 10000, "R2603-7"), invoiceOf(8, 5000)};
  // The list's lookup, as the incoming payments' rows use it.
  const QHash<qint64, qint64> received;
  const IncomingPaymentLookup lookup(invoices, received);
  BankTransaction t = ruleBooking(50.0, "matched");
  t.matchedPublicInvoiceNumber = QStringLiteral(" R2603-00008 ");
  // The result is dereferenced on the next line, so a null has to stop the test here. The spaces
  // around the number in the booking do not prevent the match.
  ASSERT_NE(lookup.linked(t), nullptr);
  EXPECT_EQ(lookup.linked(t)->id, 8);
  t.invoiceId = 7;
  // The booking now names two invoices, 7 by id and 8 by number, and the id wins.
  EXPECT_EQ(lookup.linked(t)->id, 7);
  // The number shown still comes from the booking itself, trimmed, even though the linked invoice
  // is the other one.
  EXPECT_EQ(bankTransactionInvoiceNumber(t, lookup.linked(t)), QStringLiteral("R2603-00008"));
  EXPECT_EQ(lookup.linked(ruleBooking(1.0)), nullptr);

  EXPECT_EQ(bankTransactionExplanation(ruleBooking(5.0, "matched")),
            QStringLiteral("Dieser Kontoeingang wurde einer Rechnung zugeordnet."));
  // An empty status is explained like an unmatched booking rather than leaving the text empty.
  EXPECT_TRUE(bankTransactionExplanation(ruleBooking(5.0, "")).startsWith(QStringLiteral("Diesem Kontoeingang konnte")));
  BankTransaction settled = ruleBooking(-5.0);
  settled.purpose = QStringLiteral("Retoure");
  settled.settledAt = DateTime::local(2026, 3, 1);
  // The settled sentence is added to the explanation of the chargeback and does not replace it.
  // With no link, no invoice is mentioned.
  EXPECT_EQ(bankTransactionExplanation(settled),
            QStringLiteral("Diese Buchung nimmt Geld zurück. Sie wurde als erledigt markiert."));
}

}  // namespace
}  // namespace tolvane::payments
