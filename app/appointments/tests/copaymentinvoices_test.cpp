/*
 * Checks which invoice counts as the current co-payment invoice of a prescription. The rows carry
 * their links to a prescription or to a cancelled invoice as JSON in the notes.
 * stornoCancelledInvoiceIds gathers the cancelled ids from the whole list,
 * isLiveCoPaymentInvoiceOf takes that set to judge a single invoice, and invoiceForPrescription
 * picks one invoice from the list or gives an empty result.
 */
#include "model/DomainRules.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

Invoice copayInvoice(qint64 id, const QString& type, const QString& status, const QString& notes,
                const DateTime& createdAt, bool deleted = false) {
  Invoice row;
  row.id = id;
  row.type = type;
  row.status = status;
  row.notes = notes;
  row.createdAt = createdAt;
  row.deleted = deleted;
  return row;
}

QString coPaymentOf(qint64 prescriptionId) {
  return QStringLiteral(R"({"co_payment_prescription_id": %1})").arg(prescriptionId);
}

QString cancels(qint64 invoiceId) { return QStringLiteral(R"({"cancels_invoice_id": %1})").arg(invoiceId); }

TEST(CurrentCoPaymentInvoice, PrefersThePaidOneElseTheNewest) {
  const QList<Invoice> olderPaid{
      copayInvoice(1, QStringLiteral("co_payment"), QStringLiteral("paid"), coPaymentOf(7), at(2026, 1, 1)),
      copayInvoice(2, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(7), at(2026, 2, 1)),
      copayInvoice(3, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(8), at(2026, 3, 1)),
  };
  // Invoice 1 is older than invoice 2 but paid, so it wins. Invoice 3 is the newest of all but is
  // linked to prescription 8.
  EXPECT_EQ(invoiceForPrescription(olderPaid, 7)->id, 1);
  QList<Invoice> neitherPaid = olderPaid;
  neitherPaid[0].status = QStringLiteral("issued");
  EXPECT_EQ(invoiceForPrescription(neitherPaid, 7)->id, 2);
  EXPECT_FALSE(invoiceForPrescription(neitherPaid, 9));
}

TEST(CurrentCoPaymentInvoice, SkipsInvoicesCancelledByALiveStornoOnly) {
  const QList<Invoice> invoices{
      copayInvoice(1, QStringLiteral("co_payment"), QStringLiteral("paid"), coPaymentOf(7), at(2026, 1, 1)),
      copayInvoice(2, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(7), at(2026, 2, 1)),
      copayInvoice(10, QStringLiteral("storno"), QStringLiteral("issued"), cancels(1), at(2026, 3, 1)),
      copayInvoice(11, QStringLiteral("storno"), QStringLiteral("issued"), cancels(2), at(2026, 3, 1), /*deleted=*/true),
  };
  // Storno 11 is deleted, so invoice 2 stays live. Invoice 1 is paid and would win below if storno
  // 10 did not cancel it.
  EXPECT_EQ(stornoCancelledInvoiceIds(invoices), QSet<qint64>{1});
  EXPECT_EQ(invoiceForPrescription(invoices, 7)->id, 2);
}

TEST(CurrentCoPaymentInvoice, ReadsTypeAndStatusTrimmedInAnyCase) {
  const QList<Invoice> invoices{
      copayInvoice(1, QStringLiteral(" CO_PAYMENT "), QStringLiteral(" Paid"), coPaymentOf(7), at(2026, 1, 1)),
      copayInvoice(2, QStringLiteral("co_payment"), QStringLiteral("CANCELLED "), coPaymentOf(7), at(2026, 3, 1)),
      copayInvoice(3, QStringLiteral("Storno"), QStringLiteral("issued"), cancels(4), at(2026, 3, 1)),
      copayInvoice(4, QStringLiteral("co_payment"), QStringLiteral("issued"), coPaymentOf(7), at(2026, 4, 1)),
  };
  EXPECT_TRUE(invoiceIsPaid(invoices[0]));
  const QSet<qint64> cancelled = stornoCancelledInvoiceIds(invoices);
  EXPECT_TRUE(isLiveCoPaymentInvoiceOf(invoices[0], 7, cancelled));
  EXPECT_FALSE(isLiveCoPaymentInvoiceOf(invoices[1], 7, cancelled));
  // Invoice 4 falls out because the type "Storno" is recognised despite its capital letter. It
  // needs its own check: the paid invoice 1 would be picked over it below in either case.
  EXPECT_FALSE(isLiveCoPaymentInvoiceOf(invoices[3], 7, cancelled));
  EXPECT_EQ(invoiceForPrescription(invoices, 7)->id, 1);
}

}  // namespace
}  // namespace tolvane
