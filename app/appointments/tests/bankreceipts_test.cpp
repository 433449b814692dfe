// Which bank bookings still wait for an assignment: open chargebacks,
// incoming money without an invoice, and overpayments among the
// mismatched amounts.
#include "appointments/BankReceiptRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

BankTransaction booking(double amount, const char* status, std::optional<qint64> invoice = std::nullopt) {
  BankTransaction t;
  t.id = 1;
  t.amount = amount;
  t.matchingStatus = QString::fromLatin1(status);
  t.matchedInvoiceId = invoice;
  return t;
}

TEST(BankReceipts, TellsWhichBookingsWaitForAnAssignment) {
  struct Case {
    const char* name;
    BankTransaction t;
    bool unassigned;
  };
  BankTransaction returned = booking(-40, "unmatched");
  returned.purpose = QStringLiteral("RÜCKLASTSCHRIFT Lastschrift 4711");
  BankTransaction settledReturn = returned;
  settledReturn.settledAt = DateTime::utc(2025, 3, 1, 9, 0);
  BankTransaction deleted = booking(50, "unmatched");
  deleted.deleted = true;
  const Case cases[] = {
      {"incoming, unmatched", booking(50, "unmatched"), true},
      {"incoming, empty status reads unmatched", booking(50, ""), true},
      {"matched", booking(50, "matched", 7), false},
      {"other income", booking(50, " Other_Output "), false},
      {"deleted", deleted, false},
      {"partial payment", booking(20, "amount_mismatch", 7), false},
      {"overpayment", booking(120, "amount_mismatch", 8), true},
      {"mismatch without invoice", booking(20, "amount_mismatch"), false},
      {"a debit without return words or invoice", booking(-30, "unmatched"), false},
      {"a return named in the purpose", returned, true},
      {"a settled return", settledReturn, false},
      {"a debit linked to an invoice", booking(-30, "unmatched", 7), true},
      {"a matched return", booking(-30, "matched", 7), false},
  };
  // Invoice 7 has 100,00 € with 20,00 € in; invoice 8 has 100,00 € with 120,00 € in.
  const QHash<qint64, qint64> totals{{7, 10000}, {8, 10000}};
  const QHash<qint64, qint64> received{{7, 2000}, {8, 12000}};
  for (const Case& c : cases) EXPECT_EQ(isUnassignedReceipt(c.t, totals, received), c.unassigned) << c.name;
}

TEST(BankReceipts, CountsWithTheInvoicesTotalsAndTheBookingsMoney) {
  Invoice invoice;
  invoice.id = 7;
  invoice.totalCents = 10000;
  // 120,00 € came in for a 100,00 € invoice: an overpayment to look at; a
  // second unmatched receipt; a matched payment of another invoice.
  const QList<BankTransaction> bookings{booking(120, "amount_mismatch", 7), booking(15, "unmatched"),
                                        booking(30, "matched", 9)};
  EXPECT_EQ(countUnassignedReceipts(bookings, {invoice}), 2);
  EXPECT_EQ(countUnassignedReceipts(bookings, {}), 1) << "an invoice not at hand has no known total";
}

}  // namespace
}  // namespace tolvane
