// The shared screen wake lease: one switch on for overlapping holders, the
// state before the first lease restored after the last, failures ignored,
// and the desktop's lock without a session bus doing nothing.

#include "ui/ScreenWakeLease.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::ui {
namespace {

struct FakeLock : WakeLockPlatform {
  bool on = false;
  bool failing = false;
  QStringList calls;
  bool isOn() override {
    calls << QStringLiteral("read");
    if (failing) throw std::runtime_error("no lock");
    return on;
  }
  void setOn(bool value) override {
    calls << (value ? QStringLiteral("on") : QStringLiteral("off"));
    if (failing) throw std::runtime_error("no lock");
    on = value;
  }
};

TEST(ScreenWakeLeaseTest, HoldersShareOneLockAndTheFormerStateReturns) {
  struct Case {
    const char* what;
    bool onBefore;
    QStringList calls;
    bool onAfter;
  };
  const Case cases[] = {
      {"off before", false, {"read", "on", "off"}, false},
      {"already on", true, {"read", "on", "on"}, true},
  };
  for (const Case& c : cases) {
    auto owned = std::make_unique<FakeLock>();
    FakeLock* lock = owned.get();
    lock->on = c.onBefore;
    ScreenWakeLease lease(std::move(owned));
    lease.acquire();
    lease.acquire();
    EXPECT_TRUE(lock->on) << c.what;
    lease.release();
    EXPECT_TRUE(lock->on) << c.what << ": one holder is left";
    lease.release();
    lease.release();  // one too many changes nothing
    EXPECT_EQ(lease.holders(), 0) << c.what;
    EXPECT_EQ(lock->calls, c.calls) << c.what;
    EXPECT_EQ(lock->on, c.onAfter) << c.what;
  }
}

TEST(ScreenWakeLeaseTest, PlatformFailuresAreIgnored) {
  auto owned = std::make_unique<FakeLock>();
  owned->failing = true;
  ScreenWakeLease lease(std::move(owned));
  lease.acquire();
  EXPECT_EQ(lease.holders(), 1);
  lease.release();
  EXPECT_EQ(lease.holders(), 0);
}

TEST(ScreenWakeLeaseTest, TheDesktopLockWithoutASessionBusDoesNothing) {
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  auto lock = desktopWakeLock();
  lock->setOn(true);
  EXPECT_FALSE(lock->isOn());
  lock->setOn(false);
  EXPECT_FALSE(lock->isOn());
}

}  // namespace
}  // namespace tolvane::ui
