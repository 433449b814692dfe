// The booking as it comes and goes: its registration installs the
// application's guarded booking without asking the backend anything or
// starting a timer; the guard's hold timer is its own child, runs only while
// a booking does, and is gone once the booking ends.

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "booking/BookSlot.h"
#include "booking/CalendarBooking.h"
#include "booking/SlotBookingGuard.h"
#include "ui/feedback/TextController.h"

#include "../../data/tests/RequestRecorder.h"
#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"

#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(BookingLifecycle, TheRegisteredGuardAsksNothingAndRunsNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  {
    ServiceLocator locator;
    locator.registerSingleton<BackendClient>(recorder.client());
    registerAppointmentBookingGuard(locator);
    ASSERT_TRUE(locator.isRegistered<AppointmentBookingGuard>());
    EXPECT_EQ(tolvane::testing::activeTimers(&SlotBookingGuard::instance()), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
}

// A booking that ends once `gate` changes (at once while `open` holds).
QCoro::Task<bool> bookingBehind(ui::TextController* gate, const bool* open) {
  if (!*open) co_await qCoro(gate, &ui::TextController::changed);
  co_return true;
}

TEST(BookingLifecycle, TheHoldTimerRunsOnlyWhileABookingDoes) {
  SlotBookingGuard guard;
  ui::TextController gate;
  bool open = false;
  std::function<QCoro::Task<bool>()> action = [&gate, &open] { return bookingBehind(&gate, &open); };
  EXPECT_EQ(tolvane::testing::activeTimers(&guard), QStringList());
  SlotBookingKey key{7, 3, DateTime::local(2026, 3, 4, 10, 0)};
  QCoro::Task<bool> booking = guard.run(key, QStringLiteral("lifecycle"), action);
  EXPECT_TRUE(guard.isBusy());
  EXPECT_EQ(tolvane::testing::activeTimers(&guard), QStringList{QStringLiteral("tolvane::SlotBookingGuard/slotBookingHold")});
  open = true;
  gate.setText(QStringLiteral("auf"));
  EXPECT_TRUE(tolvane::testing::await(std::move(booking)));
  tolvane::testing::drainPostedEvents();
  EXPECT_FALSE(guard.isBusy());
  EXPECT_EQ(tolvane::testing::activeTimers(&guard), QStringList());
}

}  // namespace
}  // namespace tolvane
