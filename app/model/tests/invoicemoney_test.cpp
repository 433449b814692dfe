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

TEST(InvoiceMoney, MoneyReceivedIsOneRuleForTheListAndTheDetail) {
  // Invoice 1 of 100,00 €: the bookings, partial payments, refunds and rows
  // that never count; each case adds its rows to the list before it.
  struct Case {
    const char* what;
    QList<BankTransaction> rows;
    qint64 received;  // invoice 1, after this case's rows
  };
  const QList<Case> cases = {
      {"nothing booked", {}, 0},
      {"a partial payment by its match", {booking(60.0, 1)}, 6000},
      {"a row linked by invoice_id only is listed but brings nothing", {booking(40.0, std::nullopt, 1)}, 6000},
      {"the rest by its match", {booking(40.0, 1)}, 10000},
      {"one more cent, amount_mismatch counts", {booking(0.01, 1, std::nullopt, "amount_mismatch")}, 10001},
      {"its refund lowers the sum", {booking(-0.01, 1)}, 10000},
      {"deleted and other income never count",
       {booking(30.0, 1, std::nullopt, "matched", true), booking(15.0, 1, std::nullopt, " Other_Output ")}, 10000},
      {"the match decides over invoice_id", {booking(25.0, 2, 1)}, 10000},
      {"another invoice's booking", {booking(12.34, 3)}, 10000},
  };
  QList<BankTransaction> all;
  for (const Case& c : cases) {
    all += c.rows;
    EXPECT_EQ(receivedCentsByInvoice(all).value(1), c.received) << c.what;
    EXPECT_EQ(receivedCentsOf(1, all), c.received) << c.what;
  }
  const QHash<qint64, qint64> received = receivedCentsByInvoice(all);
  EXPECT_EQ(received.value(2), 2500);
  EXPECT_EQ(received.value(3), 1234);
  EXPECT_EQ(refundsByInvoice(all), (QHash<qint64, qint64>{{1, 1}}));
  EXPECT_TRUE(anyPaymentTowards(1, all));
  EXPECT_FALSE(anyPaymentTowards(4, all));
  EXPECT_FALSE(anyPaymentTowards(1, {booking(15.0, 1, std::nullopt, "other_output")}));
  EXPECT_EQ(receivedCentsOf(1, {}), 0);
}

TEST(InvoiceMoney, ACancellationOwesBackWhatBothInvoicesReceived) {
  Invoice storno;
  storno.id = 9;
  storno.type = QStringLiteral("storno");
  storno.notes = QStringLiteral(R"({"cancels_invoice_id":1})");
  // 80,00 € came in for invoice 1 (a plain link brings nothing); 30,00 € went back already.
  const QList<BankTransaction> rows = {booking(40.0, 1), booking(40.0, 1), booking(25.0, std::nullopt, 1), booking(-30.0, 9)};
  const std::optional<CancellationRefund> owed =
      cancellationRefundFigures(receivedCentsByInvoice(rows), storno, refundsByInvoice(rows));
  ASSERT_TRUE(owed);
  EXPECT_EQ(owed->stillHeldCents, 5000);
}

}  // namespace
}  // namespace tolvane
