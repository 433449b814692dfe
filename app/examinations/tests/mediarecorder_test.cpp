// A real recording through the machine's audio input, read back with
// ffprobe: AAC at 16 kHz, one channel, in the private folder. Machines
// without an input device (build servers) skip it and say so.

#include "examinations/recording/ExaminationRecorder.h"

#include "core/tests/TaskWait.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using tolvane::testing::await;

// Takes one recorder through its whole order, from permission and start over three seconds of
// event loop to stopAndRead, then lets ffprobe report the file's codec, rate and channels, and
// cancels only when the file has been checked.
TEST(MediaRecorder, AFewSecondsRecordAsAacSixteenKilohertzMono) {
  if (QMediaDevices::audioInputs().isEmpty()) GTEST_SKIP() << "this machine has no audio input to record from";
  if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) GTEST_SKIP() << "ffprobe is not installed";
  QTemporaryDir dir;
  std::unique_ptr<ExaminationRecorder> recorder = makeMediaRecorder(dir.path());
  int levels = 0;
  // Set before start, so the first levels are counted as well.
  recorder->onLevel = [&](double) { ++levels; };
  ASSERT_TRUE(await(recorder->hasPermission()));
  await(recorder->start());
  QElapsedTimer t;
  // The wait runs the event loop instead of sleeping, so that queued signals are delivered
  // meanwhile. One pass blocks for at most 50 ms, so the loop ends soon after the three seconds.
  t.start();
  while (t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  const std::optional<ExaminationRecording> recording = await(recorder->stopAndRead());
  // Stops the test on an empty result, since the recording is dereferenced below.
  ASSERT_TRUE(recording);
  EXPECT_GT(levels, 5);
  EXPECT_EQ(recording->mimeType, QStringLiteral("audio/mp4"));
  EXPECT_EQ(QFileInfo(recording->path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
  QProcess probe;
  // Without section wrappers ffprobe prints plain key=value lines, so the checks can look for them
  // in any order.
  probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                          QStringLiteral("stream=codec_name,sample_rate,channels"), QStringLiteral("-of"),
                                          QStringLiteral("default=noprint_wrappers=1"), recording->path});
  // If ffprobe fails or needs more than 20 seconds, its output lacks the entries and the checks
  // below fail.
  probe.waitForFinished(20000);
  const QString info = QString::fromUtf8(probe.readAllStandardOutput());
  EXPECT_TRUE(info.contains(QStringLiteral("codec_name=aac"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("sample_rate=16000"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("channels=1"))) << info.toStdString();
  recorder->cancel();
}

}  // namespace
}  // namespace tolvane::examinations
