// What one client can take of the server: sign-in limits that never lock
// everyone out, counters bounded in memory, request bodies refused before
// they are read, realtime channels and queues with bounds.
#include "RateLimits.h"
#include "backend_fixture.h"

#include <QTcpSocket>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

struct TestClock {
  qint64 ms = 1'760'000'000'000;
};

class LimitsTest : public BackendTest {
 protected:
  TestClock clock;
  void SetUp() override {
    BackendTest::SetUp();
    fx.backend().setAuthClock([this] { return clock.ms; });
  }
  HttpResult passwordGrant(const QString& email, const QString& pw) {
    return fx.request("POST", "/auth/v1/token?grant_type=password",
                      jsonText(Json{{"email", toStd(email)}, {"password", toStd(pw)}}).toUtf8());
  }
};

TEST_F(LimitsTest, ManyGrantsOfUnknownAddressesFromOneMachineLockNobodyOut) {
  // Every device of the machine shares the loopback address: it is no client key.
  for (int i = 0; i < 320; ++i) {
    const HttpResult r = passwordGrant(QStringLiteral("unbekannt-%1@praxis.test").arg(i), QStringLiteral("falsch"));
    ASSERT_EQ(r.status, 400) << i << " " << r.body.toStdString();
  }
  EXPECT_EQ(passwordGrant(fx.admin().email, fx.admin().password).status, 200);
}

TEST_F(LimitsTest, WrongPasswordsSlowTheAddressDownButTheOwnerGetsInAfterTheWait) {
  const QString email = fx.admin().email;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(passwordGrant(email, QStringLiteral("falsch")).status, 400);
  // The sixth try waits 2 s, the seventh 4 s: growing, never a lock.
  const HttpResult waiting = passwordGrant(email, fx.admin().password);
  EXPECT_EQ(waiting.status, 429);
  EXPECT_EQ(waiting.json()["error_code"], "over_request_rate_limit");
  clock.ms += 2'000;
  EXPECT_EQ(passwordGrant(email, QStringLiteral("falsch")).status, 400);
  clock.ms += 2'000;
  EXPECT_EQ(passwordGrant(email, fx.admin().password).status, 429);
  clock.ms += 2'000;
  EXPECT_EQ(passwordGrant(email, fx.admin().password).status, 200);
  // The success clears the count: a slip of the owner costs nothing.
  EXPECT_EQ(passwordGrant(email, QStringLiteral("falsch")).status, 400);
  EXPECT_EQ(passwordGrant(email, fx.admin().password).status, 200);
  // Other addresses never waited.
  EXPECT_NE(passwordGrant(QStringLiteral("andere@praxis.test"), QStringLiteral("x")).status, 429);
}

TEST_F(LimitsTest, AnAddressThatIsNoneIsRefusedBeforeItIsCounted) {
  const QString huge = QString(256 * 1024, QLatin1Char('a')) + QStringLiteral("@praxis.test");
  for (int i = 0; i < 20; ++i) {
    const HttpResult r = passwordGrant(huge + QString::number(i), QStringLiteral("x"));
    ASSERT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["error_code"], "invalid_credentials");
  }
  EXPECT_EQ(passwordGrant(fx.admin().email, fx.admin().password).status, 200);
}

TEST(RateCounterTest, KeysAreBoundedInNumberAndForgottenWithTheirWindow) {
  RateCounter counter(1000);
  const QString longKey(4096, QLatin1Char('k'));
  for (int i = 0; i < 5000; ++i) counter.add(longKey + QString::number(i), 1000 + i, 60'000);
  EXPECT_LE(counter.size(), 1000);
  // The newest keys are kept, the oldest went first.
  EXPECT_EQ(counter.count(longKey + QStringLiteral("4999"), 6000, 60'000), 1);
  EXPECT_EQ(counter.count(longKey + QStringLiteral("0"), 6000, 60'000), 0);
  // Past the window a key is gone.
  EXPECT_EQ(counter.count(longKey + QStringLiteral("4999"), 6000 + 60'000, 60'000), 0);

  FailureDelays delays(100);
  for (int i = 0; i < 1000; ++i) delays.fail(QString::number(i), 1000 + i, 300'000);
  EXPECT_LE(delays.size(), 100);
}

}  // namespace
