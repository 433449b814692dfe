/*
 * Checks what log() and logf() write and what a LogCapture collects while it lives. The tests of
 * real output redirect the process's stderr to a temporary file with stderrOf(); the others read
 * the captured lines.
 */
#include "core/Log.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace tolvane;

namespace {

// Runs `fn` with stderr sent to a file and returns what was written.
template <class F>
QByteArray stderrOf(F fn) {
  QTemporaryFile file;
  EXPECT_TRUE(file.open());
  // Text still buffered from before belongs to the old stderr and has to leave before the
  // descriptor is swapped.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(file.handle(), STDERR_FILENO);
  fn();
  // Flushed while the file is still in place; after the next dup2 the output would go to the real
  // stderr.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The duplicated descriptor shares its file position with the file, so the position is at the
  // end of the output and must go back to read it.
  file.seek(0);
  return file.readAll();
}

TEST(Log, WritesTheLineAsUtf8ToStderrAddingOnlyTheLineEnd) {
  const QByteArray out = stderrOf([] { log(QStringLiteral("✅ Synchronisation abgeschlossen (3 Tabellen) – Grüße")); });
  EXPECT_EQ(out, QByteArray("✅ Synchronisation abgeschlossen (3 Tabellen) – Grüße\n"));
}

TEST(Log, CaptureCollectsTheLinesAndKeepsStderrQuiet) {
  QStringList lines;
  const QByteArray out = stderrOf([&] {
    LogCapture capture;
    log(QStringLiteral("📦 Combining streams to build list 'appointments'."));
    log(QStringLiteral("⚠️ second"));
    // Copied out while the capture still exists, as it ends with the lambda.
    lines = capture.lines();
  });
  EXPECT_TRUE(out.isEmpty());
  EXPECT_EQ(lines, (QStringList{QStringLiteral("📦 Combining streams to build list 'appointments'."),
                                QStringLiteral("⚠️ second")}));
}

TEST(Log, CaptureWithPassThroughStillWrites) {
  const QByteArray out = stderrOf([] {
    LogCapture capture(true);
    log(QStringLiteral("🪟 window"));
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("🪟 window")});
  });
  EXPECT_EQ(out, QByteArray("🪟 window\n"));
}

TEST(Log, NestedCapturesBothSeeTheLinesOfTheirLifetime) {
  LogCapture outer;
  log("one");
  {
    LogCapture inner;
    log("two");
    EXPECT_EQ(inner.lines(), QStringList{"two"});
    EXPECT_TRUE(inner.contains("tw"));
    EXPECT_FALSE(inner.contains("one"));
  }
  log("three");
  // The outer capture also received "two", so an inner one adds a listener and does not take over.
  EXPECT_EQ(outer.lines(), (QStringList{"one", "two", "three"}));
  outer.clear();
  EXPECT_TRUE(outer.lines().isEmpty());
}

TEST(Log, LogfReplacesThePlaceholdersInOnePass) {
  LogCapture capture;
  logf(QStringLiteral("✅ Successfully combined list of %1 '%2' items in %3 ms."), 12, "appointments", qint64(7));
  // The first argument is itself "%2". Replacing one placeholder after another, as chained
  // QString::arg() calls do, would fill it again and give "true and true".
  logf(QStringLiteral("%1 and %2"), QStringLiteral("%2"), true);
  logf(QStringLiteral("%1 / %2"), 0.1, 50.0);
  logf(QStringLiteral("plain"));
  EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("✅ Successfully combined list of 12 'appointments' items in 7 ms."),
                                          QStringLiteral("%2 and true"), QStringLiteral("0.1 / 50"),
                                          QStringLiteral("plain")}));
}

}  // namespace
