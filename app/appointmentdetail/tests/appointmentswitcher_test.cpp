/*
 * Checks how the switcher replaces one appointment's content by another: the lock after a step,
 * the direction the new content enters from and the case without motion. The lock's timer is
 * replaced by one that a test ends by hand through `endLock`, and the content is a plain label
 * whose builds are counted. The checks therefore do not depend on real time passing.
 */
#include "appointmentdetail/AppointmentSwitcher.h"
#include "ui/theme/Motion.h"

#include "appointments/tests/TestRows.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::appointment;
using testrows::at;
using testrows::detailsOf;

// Stores the callback in a slot owned by the fixture, because the switcher takes ownership of the
// timer itself. Calling the slot stands for the lock running out.
class ManualLockTimer final : public SwitchLockTimer {
 public:
  explicit ManualLockTimer(std::function<void()>* slot) : slot_(slot) {}
  void start(int ms, std::function<void()> done) override {
    lastMs = ms;
    *slot_ = std::move(done);
  }
  void cancel() override { *slot_ = nullptr; }
  int lastMs = 0;

 private:
  std::function<void()>* slot_;
};

// The id doubles as the day in May 2026, so it has to be a valid day: id 2 lies on 2 May from 9 to
// 10. Higher ids are later appointments.
AppointmentWithDetails shownItem(qint64 id) { return detailsOf(appointment(id, at(2026, 5, id, 9), at(2026, 5, id, 10))); }

struct SwitcherFixture : ::testing::Test {
  // Forces motion on, whatever the machine's setting is; the override is global, so it is taken
  // back after each test.
  void SetUp() override { ui::setReduceMotionOverride(false); }
  void TearDown() override { ui::setReduceMotionOverride(std::nullopt); }

  std::unique_ptr<AppointmentSwitcher> make(qint64 firstId) {
    auto timer = std::make_unique<ManualLockTimer>(&endLock);
    auto switcher = std::make_unique<AppointmentSwitcher>(
        shownItem(firstId),
        [this](const AppointmentWithDetails& item) {
          ++built;
          return new QLabel(QString::number(item.appointment->id.value_or(0)));
        },
        std::move(timer));
    // The fixed size gives the 400 pixel offsets the direction test expects.
    switcher->resize(400, 300);
    switcher->show();
    return switcher;
  }

  std::function<void()> endLock;
  int built = 0;
};

TEST_F(SwitcherFixture, ShowsTheFirstAppointmentUnderItsKey) {
  auto switcher = make(1);
  ASSERT_NE(switcher->currentContent(), nullptr);
  EXPECT_EQ(switcher->currentContent()->objectName(), QStringLiteral("appointment-detail-1"));
  EXPECT_EQ(switcher->currentContent()->geometry(), QRect(0, 0, 400, 300));
  EXPECT_TRUE(switcher->forward());
  EXPECT_FALSE(switcher->isSwitching());
}

TEST_F(SwitcherFixture, ASecondStepWithinTheLockIsIgnored) {
  auto switcher = make(1);
  EXPECT_TRUE(switcher->switchTo(shownItem(2), true));
  EXPECT_TRUE(switcher->isSwitching());
  EXPECT_FALSE(switcher->switchTo(shownItem(3), true));
  EXPECT_EQ(switcher->current().appointment->id, 2);
  EXPECT_EQ(switcher->currentContent()->objectName(), QStringLiteral("appointment-detail-2"));
  ASSERT_TRUE(endLock);
  endLock();
  EXPECT_FALSE(switcher->isSwitching());
  EXPECT_TRUE(switcher->switchTo(shownItem(3), true));
  EXPECT_EQ(switcher->current().appointment->id, 3);
  // Contents 1, 2 and 3 were built once each; the step refused during the lock built nothing, or
  // the count would be 4.
  EXPECT_EQ(built, 3);
}

TEST_F(SwitcherFixture, TheSameAppointmentIsIgnored) {
  auto switcher = make(1);
  EXPECT_FALSE(switcher->switchTo(shownItem(1), false));
  EXPECT_FALSE(switcher->isSwitching());
  // The call asked for backwards, yet the direction stays forward: an ignored step changes no
  // state.
  EXPECT_TRUE(switcher->forward());
  EXPECT_EQ(built, 1);
}

TEST_F(SwitcherFixture, ForwardEntersFromTheRightAndBackFromTheLeft) {
  auto switcher = make(2);
  ASSERT_TRUE(switcher->switchTo(shownItem(3), true));
  // No events have run since the step, so the content still stands at its starting place, one full
  // width to the right.
  EXPECT_EQ(switcher->currentContent()->x(), 400);
  endLock();
  ASSERT_TRUE(switcher->switchTo(shownItem(1), false));
  EXPECT_FALSE(switcher->forward());
  EXPECT_EQ(switcher->currentContent()->x(), -400);
  // The leaving and the entering content, the one before them is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(switcher->findChildren<QLabel*>().size(), 2);
}

TEST_F(SwitcherFixture, WithoutMotionTheNewContentTakesItsPlaceAtOnce) {
  ui::setReduceMotionOverride(true);
  auto switcher = make(1);
  ASSERT_TRUE(switcher->switchTo(shownItem(2), true));
  EXPECT_EQ(switcher->currentContent()->pos(), QPoint(0, 0));
  // The lock applies even when nothing moves.
  EXPECT_TRUE(switcher->isSwitching());
}

}  // namespace
}  // namespace tolvane
