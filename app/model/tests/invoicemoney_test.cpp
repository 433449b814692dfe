#include "model/InvoiceMoney.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvane {
namespace {

BankTransaction booking(double euros, std::optional<qint64> matched, std::optional<qint64> linked = std::nullopt,
                        const char* status = "matched", bool deleted = false) {
  BankTransaction t;
  t.amount = euros;
  t.matchedInvoiceId = matched;
  t.invoiceId = linked;
  t.matchingStatus = QString::fromLatin1(status);
  t.deleted = deleted;
  return t;
}

TEST(InvoiceMoney, OneBookingsCentsRoundHalfAwayFromZero) {
  const struct {
    double euros;
    qint64 cents;
  } cases[] = {{99.996, 10000}, {0.004, 0}, {0.125, 13}, {-0.125, -13}, {-20.0, -2000},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(bookingCents(c.euros), c.cents) << c.euros;
}

TEST(InvoiceMoney, TheReceivedCentsPerInvoiceCountOnlyMatchedLivePayments) {
  const QList<BankTransaction> rows = {
      booking(60.0, 1),
      booking(60.0, 1, std::nullopt, "amount_mismatch"),
      booking(-20.0, 1),                                  // a refund lowers the sum
      booking(30.0, 1, std::nullopt, "matched", true),    // deleted
      booking(15.0, 1, std::nullopt, " Other_Output "),   // other income
      booking(40.0, std::nullopt, 2),                     // linked only by invoice_id
      booking(12.34, 3),
  };
  const QHash<qint64, qint64> received = receivedCentsByInvoice(rows);
  EXPECT_EQ(received.value(1), 10000);
  EXPECT_FALSE(received.contains(2));
  EXPECT_EQ(received.value(3), 1234);
  // An invoice's own list sums every live payment, however it was linked.
  EXPECT_EQ(linkedPaymentsCents({rows[0], rows[2], rows[3], rows[4], rows[5]}), 8000);
  EXPECT_EQ(linkedPaymentsCents({}), 0);
}

}  // namespace
}  // namespace tolvane
