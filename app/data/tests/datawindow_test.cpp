// The process-wide data window and the data import monitor (against the
// real local backend).
#include "data/sync/DataWindow.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"

#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds (or a generous limit passes, which
// only keeps a broken test from hanging; nothing is asserted about time).
template <class F>
bool spinWindow(F done) {
  QDeadlineTimer limit(10s);
  while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The condition is asked once more after the loop, so a state reached in the last round of
  // events still counts even when the limit has just passed.
  return done();
}

// The coroutine reads `years` from the closure, not from its own frame, so the returned reader has
// to stay alive until its task has ended. The table of cases that holds the readers below outlives
// the await.
DataWindowSettingReader readerOf(std::optional<int> years) {
  return [years]() -> QCoro::Task<std::optional<int>> { co_return years; };
}

class DataWindowTest : public ::testing::Test {
 protected:
  // The destructor also runs after a failed ASSERT, so a window set by one test cannot leak into
  // the next one in the same process.
  ~DataWindowTest() override { resetDataWindow(); }
};

// The year is lowered and the time of day dropped. Where the resulting day does not exist, it
// rolls forward: 29 February 2024 less one year becomes 1 March 2023, while less four years it
// stays 29 February, since 2020 is a leap year. Zero, negative and absent years all mean no start.
TEST_F(DataWindowTest, CutoffGoesBackWholeYearsToLocalMidnight) {
  struct Case {
    std::optional<int> years;
    DateTime reference;
    std::optional<DateTime> start;
  };
  const Case cases[] = {
      {2, DateTime::local(2026, 5, 10, 15, 30), DateTime::local(2024, 5, 10)},
      {1, DateTime::local(2024, 2, 29, 8), DateTime::local(2023, 3, 1)},  // rolls over
      {4, DateTime::local(2024, 2, 29), DateTime::local(2020, 2, 29)},
      {10, DateTime::local(2025, 12, 31, 23, 59), DateTime::local(2015, 12, 31)},
      {0, DateTime::local(2026, 5, 10), std::nullopt},
      {-1, DateTime::local(2026, 5, 10), std::nullopt},
      {std::nullopt, DateTime::local(2026, 5, 10), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference.toIso8601String().toStdString());
    EXPECT_EQ(dataWindowCutoff(c.years, c.reference), c.start);
  }
  // A UTC reference is read in its own calendar fields; the start is local.
  EXPECT_EQ(dataWindowCutoff(1, DateTime::utc(2026, 1, 1, 23)), DateTime::local(2025, 1, 1));
}

TEST_F(DataWindowTest, SettingTheYears) {
  const DateTime now = DateTime::local(2026, 3, 15, 12);
  struct Case {
    std::optional<int> given, years;
    std::optional<DateTime> start;
  };
  for (const Case& c : {Case{3, 3, DateTime::local(2023, 3, 15)}, Case{1, 1, DateTime::local(2025, 3, 15)},
                        Case{0, std::nullopt, std::nullopt}, Case{-1, std::nullopt, std::nullopt},
                        Case{std::nullopt, std::nullopt, std::nullopt}}) {
    // Zero and negative years are not kept as given: they read back as no value, the same as an
    // unlimited window, so callers have one state to test for.
    setDataWindowYears(c.given, now);
    EXPECT_EQ(dataWindowYears(), c.years);
    EXPECT_EQ(dataWindowStart(), c.start);
  }
  resetDataWindow();
  EXPECT_EQ(dataWindowYears(), 2);
  ASSERT_TRUE(dataWindowStart());
  // No reference time is passed on a reset, so the exact day is left open. Cutting the start to
  // its date must change nothing, which means it lies at midnight.
  EXPECT_EQ(dataWindowStart()->dateOnly(), *dataWindowStart());
}

TEST_F(DataWindowTest, ApplyingTheSettingLogsTheWindow) {
  struct Case {
    const char* name;
    DataWindowSettingReader reader;
    std::optional<int> years;
    QStringList lines;  // with "%1" for the expected start date
  };
  const QString warn = QStringLiteral("⚠️ DataWindow: Einstellung nicht lesbar (Datenbank gesperrt) — Standard.");
  // The reader that throws at once contains no co_await or co_return, so it is an ordinary
  // function and throws from the call itself, before a task exists. The last reader fails inside a
  // running coroutine. Both must end in the warning and the default of two years.
  const Case cases[] = {
      {"unset", readerOf(std::nullopt), 2, {QStringLiteral("🪟 DataWindow: 2 Jahre, ab %1.")}},
      {"five years", readerOf(5), 5, {QStringLiteral("🪟 DataWindow: 5 Jahre, ab %1.")}},
      {"zero keeps everything", readerOf(0), std::nullopt, {}},
      {"negative keeps everything", readerOf(-1), std::nullopt, {}},
      {"reader throws at once",
       []() -> QCoro::Task<std::optional<int>> { throw std::runtime_error("Datenbank gesperrt"); },
       2,
       {warn, QStringLiteral("🪟 DataWindow: 2 Jahre, ab %1.")}},
      {"reader fails after waiting",
       []() -> QCoro::Task<std::optional<int>> {
         // The sleep suspends the coroutine, so the exception is raised after a resume from the
         // event loop and reaches the caller through the awaited task.
         co_await QCoro::sleepFor(1ms);
         throw std::runtime_error("Datenbank gesperrt");
       },
       2,
       {warn, QStringLiteral("🪟 DataWindow: 2 Jahre, ab %1.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seven is a value that no case expects, so a case cannot pass on what was set before. It is
    // set ahead of the capture, which keeps this call's own output out of the lines.
    setDataWindowYears(7);
    LogCapture capture;
    testing::await(applyDataWindowSetting(c.reader));
    EXPECT_EQ(dataWindowYears(), c.years);
    EXPECT_EQ(dataWindowStart().has_value(), c.years.has_value());
    QStringList expected;
    // The start date is filled in after the setting was applied. Lines with "%1" occur just in
    // cases with a year count, where a start exists to dereference; the warning has no marker, and
    // arg() on it would make Qt complain.
    for (const QString& l : c.lines)
      expected << (l.contains(QStringLiteral("%1")) ? l.arg(formatIsoDate(*dataWindowStart())) : l);
    // Only the window's own lines: work of earlier tests still ending in
    // the background (a table's index build) logs into the capture too.
    QStringList own;
    for (const QString& line : capture.lines())
      if (line.contains(QStringLiteral("DataWindow: "))) own << line;
    EXPECT_EQ(own, expected);
  }
}

// ---------------------------------------------------------------------------

struct WindowClock {
  DateTime now = DateTime::utc(2026, 2, 1, 12);
  std::function<DateTime()> fn() {
    // The function reads `now` through `this`, so a changed time is seen on the next call, and the
    // clock must neither move nor end before the monitor that uses it.
    return [this] { return now; };
  }
};

TEST(DataImportMonitorTest, FreshnessLimit) {
  WindowClock clock;
  // The limit is exclusive: with 600 s, a mark 599 s old is fresh and one exactly 600 s old is
  // not. No client is needed, as isFresh works on the given time and the clock alone.
  DataImportMonitor m(nullptr, {20s, 600s, clock.fn()});
  struct Case {
    std::optional<DateTime> since;
    bool fresh;
  };
  for (const Case& c : {Case{clock.now.addSeconds(-9 * 60), true}, Case{clock.now.addSeconds(-599), true},
                        Case{clock.now.addSeconds(-600), false}, Case{clock.now.addSeconds(-11 * 60), false},
                        Case{clock.now, true}, Case{std::nullopt, false}}) {
    EXPECT_EQ(m.isFresh(c.since), c.fresh) << (c.since ? c.since->toIso8601String().toStdString() : "none");
  }
}

TEST(DataImportMonitorTest, RenewedMarkNotifiesOnlyAtStartAndEnd) {
  DataImportMonitor m(nullptr);
  int notified = 0;
  QObject::connect(&m, &DataImportMonitor::runningChanged, [&] { ++notified; });
  LogCapture capture;
  const DateTime t0 = DateTime::utc(2026, 2, 1, 12);
  m.setRunningSince(t0);
  m.setRunningSince(t0);  // unchanged: nothing
  // A renewed mark replaces the stored time and is logged again, but running stays running, so no
  // signal follows.
  m.setRunningSince(t0.addSeconds(5));
  m.setRunningSince(t0.addSeconds(10));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(m.runningSince(), t0.addSeconds(10));
  m.setRunningSince(std::nullopt);
  m.setRunningSince(std::nullopt);
  EXPECT_EQ(notified, 2);
  EXPECT_FALSE(m.isImportRunning());
  const QString running = QStringLiteral("📥 Datenimport laeuft — Oberflaeche und Sync pausieren.");
  // Three starting lines belong to the three distinct marks (0, 5 and 10 s); the repeated first
  // mark and the second clearing log nothing.
  EXPECT_EQ(capture.lines(),
            (QStringList{running, running, running, QStringLiteral("📥 Datenimport beendet — Daten werden frisch geladen.")}));
}

class ImportMonitorBackendTest : public ::testing::Test {
 protected:
  ImportMonitorBackendTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), 30000ms}) {
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  }
  void setMark(const Json& value) {
    fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"import_running_since", value}});
  }
  static std::string isoUtc(const DateTime& t) { return t.toUtc().toIso8601String().toStdString(); }

  // The fixture stands before the client because the client is built from its address and key.
  // Members are destroyed in reverse, so the client goes first.
  backend::LocalBackendFixture fx;
  BackendClient client;
};

TEST_F(ImportMonitorBackendTest, RefreshReadsTheMarkOfThePractice) {
  const DateTime now = DateTime::now();
  struct Case {
    const char* name;
    Json mark;
    bool running;
  };
  // The ages lie a minute to either side of the default limit, which leaves room for a slow run.
  // The second mark swaps the trailing "Z" for "+00:00", the same instant in another notation. An
  // unreadable mark counts as no import.
  const Case cases[] = {
      {"one minute old", isoUtc(now.addSeconds(-60)), true},
      {"nine minutes old, with offset", now.addSeconds(-9 * 60).toUtc().toIso8601String().chopped(1).toStdString() + "+00:00",
       true},
      {"eleven minutes old", isoUtc(now.addSeconds(-11 * 60)), false},
      {"cleared", nullptr, false},
      {"unparsable", "kaputt", false},
  };
  DataImportMonitor m(&client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setMark(c.mark);
    EXPECT_EQ(testing::await(m.refreshFromBackend(fx.officeId())), c.running);
    EXPECT_EQ(m.isImportRunning(), c.running);
  }
  setMark(isoUtc(now.addSeconds(-30)));
  testing::await(m.refreshFromBackend(fx.officeId()));
  ASSERT_TRUE(m.runningSince());
  EXPECT_TRUE(m.runningSince()->isUtc());

  // A practice without a visible row reads as no import.
  EXPECT_FALSE(testing::await(m.refreshFromBackend(fx.officeId() + 1000)));
}

TEST_F(ImportMonitorBackendTest, AFailedReadKeepsTheState) {
  DataImportMonitor m(&client);
  setMark(isoUtc(DateTime::now().addSeconds(-30)));
  ASSERT_TRUE(testing::await(m.refreshFromBackend(fx.officeId())));
  int notified = 0;
  // Connected after the first refresh, so the start of the import is not counted.
  QObject::connect(&m, &DataImportMonitor::runningChanged, [&] { ++notified; });

  // The backend now says that no import runs. If the state still reads as running after the failed
  // refresh, it was kept and not read anew.
  setMark(nullptr);
  fx.addFault(backend::FaultRule{QStringLiteral("/rest/v1/office"), QStringLiteral("GET"), 0, 503});
  LogCapture capture;
  EXPECT_TRUE(testing::await(m.refreshFromBackend(fx.officeId())));
  EXPECT_TRUE(m.isImportRunning());
  EXPECT_EQ(notified, 0);
  ASSERT_EQ(capture.lines().size(), 1);
  EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("⚠️ Import-Status nicht abrufbar: ")));

  fx.clearFaults();
  // The same cleared mark is read this time, so the state flips and the one signal arrives late
  // instead of getting lost.
  EXPECT_FALSE(testing::await(m.refreshFromBackend(fx.officeId())));
  EXPECT_EQ(notified, 1);
}

TEST_F(ImportMonitorBackendTest, WatchRefreshesPeriodically) {
  DataImportMonitor m(&client, {5ms, 600s, {}});
  int notified = 0;
  QObject::connect(&m, &DataImportMonitor::runningChanged, [&] { ++notified; });
  m.watch(fx.officeId());
  EXPECT_TRUE(m.isWatching());
  EXPECT_EQ(m.watchedOfficeId(), fx.officeId());
  m.watch(fx.officeId());  // the same practice again: nothing changes

  // The mark appears and disappears on the backend; the timer notices both.
  setMark(isoUtc(DateTime::now()));
  ASSERT_TRUE(spinWindow([&] { return m.isImportRunning(); }));
  setMark(nullptr);
  ASSERT_TRUE(spinWindow([&] { return !m.isImportRunning(); }));
  // At least the start and the end (answers of overlapping refreshes may
  // arrive out of order and flip the state once more).
  EXPECT_GE(notified, 2);

  // Another practice replaces the watched one.
  m.watch(fx.officeId() + 1000);
  EXPECT_EQ(m.watchedOfficeId(), fx.officeId() + 1000);
  EXPECT_TRUE(m.isWatching());

  // Stopping comes before the wait below: with the timer still running, new refreshes could start
  // while the count is expected to reach zero.
  m.stop();
  EXPECT_FALSE(m.isWatching());
  EXPECT_EQ(m.watchedOfficeId(), std::nullopt);
  // Refreshes on their way end before the backend goes away.
  EXPECT_TRUE(spinWindow([&] { return m.refreshesInFlight() == 0; }));
}

}  // namespace
}  // namespace tolvane
