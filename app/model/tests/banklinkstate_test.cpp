/*
 * Checks the two questions asked of an office's bank link: whether it is connected, which depends
 * on the status word alone, and whether it is pending, which also depends on the start time. The
 * current time is passed in, so the results do not depend on the clock.
 */
#include "model/BankLinkState.h"
#include "model/Office.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(BankLinkState, ConnectedOrPendingForLessThanTwoDays) {
  const DateTime now = DateTime::local(2026, 3, 10, 12, 0);
  struct Case {
    const char* name;
    QString status;
    // Hours before now; a negative number lies in the future, and no value leaves the start unset.
    std::optional<qint64> startedHoursAgo;
    bool connected;
    bool pending;
  };
  const std::vector<Case> cases = {
      {"connected", QStringLiteral("connected"), std::nullopt, true, false},
      {"another spelling is no link (the backend writes the one word)", QStringLiteral(" Connected "), std::nullopt, false, false},
      {"pending 47 hours", QStringLiteral("pending"), 47, false, true},
      {"pending 49 hours", QStringLiteral("pending"), 49, false, false},
      {"pending without a start", QStringLiteral("pending"), std::nullopt, false, false},
      {"started in the future", QStringLiteral("pending"), -2, false, true},
      {"failed", QStringLiteral("error"), 1, false, false},
  };
  for (const Case& c : cases) {
    Office office;
    office.bankConnectionStatus = c.status;
    // 47 hours become now minus 169200 seconds, which is still pending; 49 hours lie past the
    // limit.
    if (c.startedHoursAgo) office.bankConnectionStartedAt = now.addSeconds(-*c.startedHoursAgo * 3600);
    EXPECT_EQ(isBankConnected(&office), c.connected) << c.name;
    EXPECT_EQ(isBankConnectionPending(&office, now), c.pending) << c.name;
  }
  EXPECT_FALSE(isBankConnected(nullptr));
  EXPECT_FALSE(isBankConnectionPending(nullptr, now));
}

}  // namespace
}  // namespace tolvane
