#include "model/BankLinkState.h"
#include "model/Invoice.h"
#include "model/InvoiceDisplay.h"
#include "model/Office.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvane {
namespace {

TEST(InvoiceDisplayNumber, PublicNumberElseMonthAndLastFourDigitsOfTheId) {
  struct Case {
    const char* name;
    std::optional<qint64> id;
    std::optional<QString> publicNumber;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"public number trimmed", 123, QStringLiteral("  R2503-7 "), "R2503-7"},
      {"blank public number", 123, QStringLiteral("   "), "R2503-00123"},
      {"no public number", 123, std::nullopt, "R2503-00123"},
      {"only the last four digits", 10001, std::nullopt, "R2503-00001"},
      {"negative id", -7, std::nullopt, "R2503-00007"},
      {"smallest id", std::numeric_limits<qint64>::min(), std::nullopt, "R2503-05808"},
      {"no id", std::nullopt, std::nullopt, "-"},
  };
  for (const Case& c : cases) {
    Invoice invoice;
    invoice.id = c.id;
    invoice.publicInvoiceNumber = c.publicNumber;
    invoice.createdAt = DateTime::local(2025, 3, 14, 9, 30);
    EXPECT_EQ(invoiceDisplayNumber(invoice), QString::fromUtf8(c.expected)) << c.name;
  }
}

TEST(BankLinkState, ConnectedOrPendingForLessThanTwoDays) {
  const DateTime now = DateTime::local(2026, 3, 10, 12, 0);
  struct Case {
    const char* name;
    QString status;
    std::optional<qint64> startedHoursAgo;
    bool connected;
    bool pending;
  };
  const std::vector<Case> cases = {
      {"connected", QStringLiteral("connected"), std::nullopt, true, false},
      {"pending 47 hours", QStringLiteral("pending"), 47, false, true},
      {"pending 49 hours", QStringLiteral("pending"), 49, false, false},
      {"pending without a start", QStringLiteral("pending"), std::nullopt, false, false},
      {"started in the future", QStringLiteral("pending"), -2, false, true},
      {"failed", QStringLiteral("error"), 1, false, false},
  };
  for (const Case& c : cases) {
    Office office;
    office.bankConnectionStatus = c.status;
    if (c.startedHoursAgo) office.bankConnectionStartedAt = now.addSeconds(-*c.startedHoursAgo * 3600);
    EXPECT_EQ(isBankConnected(&office), c.connected) << c.name;
    EXPECT_EQ(isBankConnectionPending(&office, now), c.pending) << c.name;
  }
  EXPECT_FALSE(isBankConnected(nullptr));
  EXPECT_FALSE(isBankConnectionPending(nullptr, now));
}

}  // namespace
}  // namespace tolvane
