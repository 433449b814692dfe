/*
 * Tests the slot booking guard, the remembered pending slot and the text shown once an appointment
 * is created. For the guard, the timers and the error reporter are driven by hand, and a booking
 * hangs until the test opens its gate. A QCoro task starts running as soon as it is called, so a
 * test can line up overlapping calls, open the gates in a chosen order and then wait for the
 * results. The pending slot outlives a single test, so its fixture clears it afterwards.
 */
#include "booking/BookingTexts.h"
#include "booking/PendingSlot.h"
#include "booking/SlotBookingGuard.h"

#include "core/Log.h"
#include "ui/ErrorReporter.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane {
namespace {

class ReporterStub : public ui::ErrorReporter {
 public:
  void captureMessage(const QString& message, ui::ReportLevel, const ui::ReportScope& scope) override {
    messages.append(message);
    scopes.append(scope);
    // Thrown after recording, so a failing report still leaves its message and scope behind.
    if (failing) throw std::runtime_error("reporting is down");
  }
  void captureException(const QString&, const QString&, const ui::ReportScope&) override {}
  QStringList messages;
  QList<ui::ReportScope> scopes;
  bool failing = false;
};

class GateSignal : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void opened();
};

// A booking that finishes when the test opens its gate.
struct Gate {
  GateSignal signal;
  bool value = true;
  bool fail = false;
  bool isOpen = false;
  int runs = 0;
  std::function<QCoro::Task<bool>()> action() {
    return [this]() -> QCoro::Task<bool> {
      ++runs;
      // A signal emitted while nobody waits is lost; the flag lets an action started after open()
      // go straight through. The body reaches the Gate through `this`, so the Gate must outlive
      // the task.
      if (!isOpen) co_await qCoro(&signal, &GateSignal::opened);
      if (fail) throw std::runtime_error("write failed");
      co_return value;
    };
  }
  void open() {
    isOpen = true;
    Q_EMIT signal.opened();
  }
};

// Timers the test fires by hand.
struct ManualTimers {
  QList<std::function<void()>> pending;
  int cancelled = 0;
  // Ignores the delay and queues the callback for the test to call. Cancelling only counts; the
  // callback stays in `pending`. Both lambdas point to this object, so it must stay in place.
  SlotBookingGuard::TimerStart start() {
    return [this](std::chrono::milliseconds, std::function<void()> fire) -> std::function<void()> {
      pending.append(std::move(fire));
      return [this] { ++cancelled; };
    };
  }
};

// Turns the outcome into a bool to wait for: true for a std::runtime_error, false for a normal end
// whatever its value. Other exception types pass through.
QCoro::Task<bool> throwsWriteError(QCoro::Task<bool> task) {
  try {
    co_await std::move(task);
  } catch (const std::runtime_error&) {
    co_return true;
  }
  co_return false;
}

// Members are destroyed in reverse order, so the timers and the reporter outlast the guard. The
// reporter lambda holds `this`, so a fixture must stay where it was built.
struct GuardFixture {
  ManualTimers timers;
  std::shared_ptr<ReporterStub> reporter = std::make_shared<ReporterStub>();
  SlotBookingGuard guard{timers.start(), [this] { return std::static_pointer_cast<ui::ErrorReporter>(reporter); }};
};

const SlotBookingKey kSlot{1, 2, DateTime::local(2026, 3, 2, 10, 0)};
const SlotBookingKey kOtherSlot{1, 2, DateTime::local(2026, 3, 2, 11, 0)};

TEST(SlotBookingGuard, SecondCallForTheSameSlotGetsTheFirstResultWithOneLogLineAndOneReport) {
  GuardFixture f;
  LogCapture logs;
  Gate first;
  first.value = true;
  Gate second;
  auto a = f.guard.run(kSlot, QStringLiteral("calendar_paste"), first.action());
  // The same instant in UTC is the same slot.
  auto b = f.guard.run(SlotBookingKey{1, 2, kSlot.start.toUtc()}, QStringLiteral("wizard"), second.action());
  first.open();
  EXPECT_TRUE(QCoro::waitFor(std::move(a)));
  EXPECT_TRUE(QCoro::waitFor(std::move(b)));
  EXPECT_EQ(second.runs, 0);
  EXPECT_EQ(logs.lines().count(QStringLiteral("⏭️ Zweite Slot-Buchung waehrend der laufenden unterdrueckt.")), 1);
  ASSERT_EQ(f.reporter->messages, QStringList{QStringLiteral("Doppelte Slot-Buchung unterdrueckt")});
  // The report names the call that started the booking, calendar_paste, not the suppressed one,
  // wizard.
  EXPECT_EQ(f.reporter->scopes.first().contexts.value(QStringLiteral("first_booking_call")).value(QStringLiteral("stack")),
            QStringLiteral("calendar_paste"));
  EXPECT_FALSE(f.guard.isBusy());
  EXPECT_EQ(f.timers.cancelled, 1);
}

TEST(SlotBookingGuard, ADifferentBookingWaitsForTheRunningOneAndThenRunsItself) {
  GuardFixture f;
  Gate first;
  first.value = true;
  Gate other;
  other.value = false;
  auto a = f.guard.run(kSlot, QStringLiteral("calendar_paste"), first.action());
  auto b = f.guard.run(kOtherSlot, QStringLiteral("finder"), other.action());
  EXPECT_EQ(other.runs, 0);
  // Opening this gate early must not start the action. Once the guard does call it, the open flag
  // lets it finish without a signal.
  other.open();
  EXPECT_EQ(other.runs, 0);  // still waiting for the first booking
  first.open();
  EXPECT_TRUE(QCoro::waitFor(std::move(a)));
  EXPECT_FALSE(QCoro::waitFor(std::move(b)));
  EXPECT_EQ(other.runs, 1);
  EXPECT_TRUE(f.reporter->messages.isEmpty());
}

TEST(SlotBookingGuard, AnErrorReachesEveryCallerAndReleasesTheGuard) {
  GuardFixture f;
  f.reporter->failing = true;  // a failing report changes nothing
  Gate first;
  first.fail = true;
  auto a = throwsWriteError(f.guard.run(kSlot, QStringLiteral("a"), first.action()));
  Gate second;
  auto b = throwsWriteError(f.guard.run(kSlot, QStringLiteral("b"), second.action()));
  first.open();
  EXPECT_TRUE(QCoro::waitFor(std::move(a)));
  EXPECT_TRUE(QCoro::waitFor(std::move(b)));
  EXPECT_FALSE(f.guard.isBusy());
}

TEST(SlotBookingGuard, AfterThirtySecondsANewBookingRunsAndALateCompletionKeepsIt) {
  GuardFixture f;
  Gate hanging;
  auto a = f.guard.run(kSlot, QStringLiteral("a"), hanging.action());
  ASSERT_EQ(f.timers.pending.size(), 1);
  f.timers.pending.takeFirst()();  // 30 s passed
  EXPECT_FALSE(f.guard.isBusy());
  Gate next;
  auto b = f.guard.run(kSlot, QStringLiteral("b"), next.action());
  // Started at once: after the hold has expired, the hanging booking no longer blocks even its own
  // slot.
  EXPECT_EQ(next.runs, 1);
  hanging.open();
  EXPECT_TRUE(QCoro::waitFor(std::move(a)));
  EXPECT_TRUE(f.guard.isBusy());  // the late completion left the newer booking alone
  next.open();
  EXPECT_TRUE(QCoro::waitFor(std::move(b)));
  EXPECT_FALSE(f.guard.isBusy());
  EXPECT_TRUE(f.reporter->messages.isEmpty());
}

class PendingSlotTest : public ::testing::Test {
 protected:
  // A missing start clears the remembered slot, so nothing carries over into the next test.
  void TearDown() override { rememberPendingSlot(std::nullopt, std::nullopt); }
};

TEST_F(PendingSlotTest, RememberKeepsALengthOrTheHomeVisitFlagAndClearsOtherwise) {
  const DateTime start = DateTime::local(2026, 3, 2, 9, 0);
  struct Case {
    std::optional<int> minutes;
    std::optional<DateTime> start;
    bool homeVisit;
    PendingSlotRecord expected;
  };
  // Zero and negative minutes count as no length: 0 without the flag leaves nothing to keep, -5
  // with it keeps start and flag. Without a start, even 45 minutes and the flag are dropped.
  const Case cases[] = {
      {0, start, false, {}},
      {std::nullopt, start, true, {start, std::nullopt, true}},
      {45, start, false, {start, 45, false}},
      {45, std::nullopt, true, {}},
      {-5, start, true, {start, std::nullopt, true}},
  };
  for (const Case& c : cases) {
    // Each case starts from a full record, so an empty result proves clearing and not an untouched
    // default.
    rememberPendingSlot(45, start, true);
    rememberPendingSlot(c.minutes, c.start, c.homeVisit);
    EXPECT_EQ(peekPendingSlot(), c.expected);
  }
}

TEST_F(PendingSlotTest, EveryTakeClearsAndOnlyTheSameInstantGetsTheSlot) {
  const DateTime start = DateTime::local(2026, 3, 2, 9, 0);
  rememberPendingSlot(40, start, true);
  EXPECT_EQ(takePendingSlot(start.toUtc()), std::make_pair(true, std::optional<int>(40)));
  EXPECT_EQ(peekPendingSlot(), PendingSlotRecord{});

  rememberPendingSlot(40, start, true);
  // 60'000'000 microseconds are one minute: asking for 9:01 does not get the 9:00 slot, yet the
  // record is gone afterwards.
  EXPECT_EQ(takePendingSlot(start.addMicroseconds(60'000'000)), std::make_pair(false, std::optional<int>()));
  EXPECT_EQ(peekPendingSlot(), PendingSlotRecord{});

  rememberPendingSlot(40, start, false);
  EXPECT_EQ(takePendingSlotMinutes(std::nullopt), std::nullopt);
  EXPECT_EQ(takePendingSlotMinutes(start), std::nullopt);  // already taken
}

TEST(BookingToast, NamesThePrescriptionThenTheNotesThenTheHeldMail) {
  Prescription orphan;
  orphan.type = QStringLiteral("orphan");
  Prescription dated;
  dated.date = DateTime::local(2025, 12, 31, 23, 30);
  Prescription undated;
  struct Case {
    bool held;
    const Prescription* prescription;
    std::optional<QString> notes;
    QString expected;
  };
  // The orphan type replaces the prescription wording, a missing date drops only the `vom` part,
  // and empty notes add no blank line. The held mail's line comes last.
  const Case cases[] = {
      {false, &orphan, std::nullopt, QStringLiteral("Termin wurde erstellt (Termine ohne Rezept).")},
      {false, &undated, QString(), QStringLiteral("Termin wurde für das Rezept erstellt.")},
      {true, &dated, QStringLiteral("Hinweis zum Rezept: x"),
       QStringLiteral("Termin wurde für das Rezept vom 31.12.2025 erstellt.\nHinweis zum Rezept: x\n"
                      "E-Mail an den Patienten liegt unter Nachrichten › Freigabe bereit.")},
  };
  for (const Case& c : cases) EXPECT_EQ(appointmentCreatedToastText(c.held, *c.prescription, c.notes), c.expected);
}

}  // namespace
}  // namespace tolvane

#include "slotguard_test.moc"
