// "Filmen": the recording control over a camera that films generated
// frames (encoded by ffmpeg into WebM, read back by ffprobe): the recording
// reaches the store with its type, the waiting file goes once stored, a
// failed store keeps the file and offers "Erneut versuchen", a recording
// ends by itself at the size the storage takes, and without a camera the
// control says so and offers the file pick.

#include "CaptureTestSupport.h"
#include "capture/tabs/VideoCaptureControl.h"
#include "core/tests/TaskWait.h"
#include "ui/buttons/Buttons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::capture {
namespace {

using tolvane::testing::await;

// Turns the event loop until the condition holds, for at most 2000 rounds, so a state that is
// never reached fails the caller's ASSERT instead of hanging the run.
bool until(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  // Asked once more, because the last round of events may have been the one that made it true.
  return done();
}

// `frames` generated pictures at 10 per second, 64 × 48, each a colour of its own.
QByteArray generatedFrames(int frames) {
  // Three bytes a pixel without any header, so a picture takes 64 × 48 × 3 = 9216 bytes. Red rises
  // and green falls by 12 a picture: with 20 pictures the last has red 228 and green 27, still
  // within a byte.
  QByteArray raw;
  for (int f = 0; f < frames; ++f)
    for (int p = 0; p < 64 * 48; ++p) raw.append(char(f * 12)).append(char(255 - f * 12)).append(char(p % 256));
  return raw;
}

// Shared by a test, the facility and its cameras: the test sets the cameras, frames and filler
// beforehand and reads back the folder, the open count and the current camera. The others hold
// bare pointers to it, so it must outlive them.
struct FilmScript {
  QStringList cameras{QStringLiteral("cam0")};
  int frames = 20;
  QByteArray filler;  // written into the folder when the recording starts
  QString folder;
  int open = 0;
  VideoCamera* current = nullptr;
};

// Ties its lifetime to the script: construction raises `open` and sets `current`, destruction
// undoes both. A test can thus tell whether the control has let go of its camera, and reach the
// live one to call its callbacks.
class GeneratedFramesCamera : public VideoCamera {
 public:
  explicit GeneratedFramesCamera(FilmScript* script) : script_(script) {
    ++script_->open;
    script_->current = this;
  }
  ~GeneratedFramesCamera() override {
    --script_->open;
    script_->current = nullptr;
  }
  QCoro::Task<void> open() override { co_return; }
  QWidget* createPreview(QWidget* parent) override { return new QLabel(QStringLiteral("preview"), parent); }
  void startRecording(const QString& folder) override {
    // Kept for stopRecording, which writes the video here, and for the test that checks the folder
    // is gone after storing.
    script_->folder = folder;
    // `part` is flushed and closed at the end of this block, so the filler has its full size on
    // disk when startRecording returns and the size can be measured at once.
    if (!script_->filler.isEmpty()) {
      QFile part(QDir(folder).filePath(QStringLiteral("recording.part")));
      part.open(QIODevice::WriteOnly);
      part.write(script_->filler);
    }
  }
  QCoro::Task<std::optional<VideoRecording>> stopRecording() override {
    // Without filler there is no such file; remove() then just returns false and the recording
    // goes on.
    QFile::remove(QDir(script_->folder).filePath(QStringLiteral("recording.part")));
    const QString path = QDir(script_->folder).filePath(QStringLiteral("video.webm"));
    QProcess ffmpeg;
    // Raw video on standard input says nothing about itself, so pixel format, size and rate given
    // here must match generatedFrames. A different size would cut the bytes into wrong pictures, a
    // different rate would change the length.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-s"), QStringLiteral("64x48"),
                  QStringLiteral("-r"), QStringLiteral("10"), QStringLiteral("-i"), QStringLiteral("-"),
                  QStringLiteral("-c:v"), QStringLiteral("libvpx"), QStringLiteral("-y"), path});
    ffmpeg.waitForStarted();
    ffmpeg.write(generatedFrames(script_->frames));
    // Ends ffmpeg's input; without this it would keep waiting for more pictures and not finish the
    // file.
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(60000);
    // A failed encoding is reported as no recording, so a caller does not get a path to a file
    // that is not there.
    if (ffmpeg.exitCode() != 0 || !QFile::exists(path)) co_return std::nullopt;
    co_return VideoRecording{path, QStringLiteral("webm")};
  }

 private:
  FilmScript* script_;
};

// Reads the camera list from the script at each call, so a test may empty it before the control
// asks. camera() ignores the id and hands the caller a new camera to own.
class GeneratedFramesFacility : public VideoCameraFacility {
 public:
  explicit GeneratedFramesFacility(FilmScript* script) : script_(script) {}
  QStringList listCameras() override { return script_->cameras; }
  std::unique_ptr<VideoCamera> camera(const QString&) override {
    return std::make_unique<GeneratedFramesCamera>(script_);
  }

 private:
  FilmScript* script_;
};

// Writes the stored bytes to a file of its own and returns ffprobe's answer as key=value lines
// such as "codec_name=vp8", without section marks. It works on what the store received, not on the
// camera's file.
QString probe(const QByteArray& video, const QString& entries) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("probe.webm")));
  file.open(QIODevice::WriteOnly);
  file.write(video);
  // Flushes the bytes before ffprobe opens the file by name.
  file.close();
  QProcess p;
  p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                      entries, QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"),
                                      file.fileName()});
  p.waitForFinished(20000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class VideoCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test gets as far as starting a
    // missing program.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
      GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  }
  QTemporaryDir folder;
  // A fixture member outlives the controls, which are locals of the test bodies; the cameras'
  // pointers to it stay valid until those are destroyed.
  FilmScript script;
};

TEST_F(VideoCaptureTest, ARecordingReachesTheStoreAsWebmAndItsFileGoesOnceStored) {
  QList<std::pair<QByteArray, QString>> stored;
  VideoCaptureControl control(std::make_shared<GeneratedFramesFacility>(&script),
                              [&](QByteArray bytes, QString extension) -> QCoro::Task<bool> {
                                stored.append({bytes, extension});
                                co_return true;
                              },
                              folder.path());
  // Counts the signal, so that a second report for one recording would show up as 2.
  int done = 0;
  QObject::connect(&control, &VideoCaptureControl::stored, [&] { ++done; });
  control.show();
  ASSERT_TRUE(until([&] { return control.phase() == VideoCaptureControl::Phase::ready; }));
  control.startRecording();
  EXPECT_EQ(control.phase(), VideoCaptureControl::Phase::recording);
  await(control.stopRecording());
  ASSERT_EQ(control.phase(), VideoCaptureControl::Phase::stored);
  EXPECT_EQ(done, 1);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].second, QStringLiteral("webm"));
  const QString format = probe(stored[0].first, QStringLiteral("format=format_name,duration:stream=codec_name,width"));
  EXPECT_TRUE(format.contains(QStringLiteral("codec_name=vp8"))) << format.toStdString();
  EXPECT_TRUE(format.contains(QStringLiteral("width=64"))) << format.toStdString();
  EXPECT_TRUE(format.contains(QStringLiteral("webm"))) << format.toStdString();
  // 20 pictures at 10 per second last 2 seconds; the text stops after "2.0" and leaves the further
  // decimals open.
  EXPECT_TRUE(format.contains(QStringLiteral("duration=2.0"))) << format.toStdString();
  // Stored: nothing waits on the device any more, the camera is let go.
  EXPECT_FALSE(QDir(script.folder).exists());
  // The control is still in scope here, so the count is 0 because it destroyed the camera itself,
  // not because the test ended.
  EXPECT_EQ(script.open, 0);
}

TEST_F(VideoCaptureTest, AFailedStoreKeepsTheFileAndTheRetryStoresIt) {
  int tries = 0;
  // The first call compares 1 > 1 and refuses, the second 2 > 1 and accepts, so exactly one retry
  // is needed.
  VideoCaptureControl control(std::make_shared<GeneratedFramesFacility>(&script),
                              [&](QByteArray, QString) -> QCoro::Task<bool> { co_return ++tries > 1; },
                              folder.path());
  control.show();
  ASSERT_TRUE(until([&] { return control.phase() == VideoCaptureControl::Phase::ready; }));
  control.startRecording();
  await(control.stopRecording());
  ASSERT_EQ(control.phase(), VideoCaptureControl::Phase::failed);
  EXPECT_EQ(control.statusText(), QString::fromUtf8(kVideoStoreFailedText));
  ASSERT_TRUE(control.pending().has_value());
  // Copied before the retry, because the last check needs the path after the recording has been
  // stored.
  const QString waiting = control.pending()->path;
  EXPECT_TRUE(QFile::exists(waiting));
  ASSERT_NE(control.findChild<QWidget*>(QStringLiteral("capture_video_retry")), nullptr);
  await(control.retryStore());
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(control.phase(), VideoCaptureControl::Phase::stored);
  EXPECT_FALSE(QFile::exists(waiting));
}

TEST_F(VideoCaptureTest, ARecordingEndsByItselfAtTheSizeTheStorageTakes) {
  // The filler alone makes up the full size allowed, so the limit is met without filming that
  // much. What gets stored is still the short encoded video, as stopRecording removes the filler
  // first.
  script.filler = QByteArray(int(kMaxVideoBytes), '\0');
  int storedCount = 0;
  VideoCaptureControl control(std::make_shared<GeneratedFramesFacility>(&script),
                              [&](QByteArray, QString) -> QCoro::Task<bool> {
                                ++storedCount;
                                co_return true;
                              },
                              folder.path());
  control.show();
  ASSERT_TRUE(until([&] { return control.phase() == VideoCaptureControl::Phase::ready; }));
  control.startRecording();
  EXPECT_EQ(control.recordedBytes(), kMaxVideoBytes);
  // The camera tells the length, as the recorder does; at the limit the control stops.
  ASSERT_NE(script.current, nullptr);
  ASSERT_TRUE(script.current->onDuration);
  script.current->onDuration(61000);
  // The test calls no stopRecording and so has no task to await; it turns the event loop until the
  // control has stopped and stored by itself.
  ASSERT_TRUE(until([&] { return control.phase() == VideoCaptureControl::Phase::stored; }));
  EXPECT_EQ(storedCount, 1);
}

TEST_F(VideoCaptureTest, WithoutACameraItSaysSoAndOffersTheFilePick) {
  // Must happen before the control is shown, so that it finds an empty list when it looks for a
  // camera.
  script.cameras.clear();
  int picks = 0;
  VideoCaptureControl control(std::make_shared<GeneratedFramesFacility>(&script),
                              [](QByteArray, QString) -> QCoro::Task<bool> { co_return true; }, folder.path());
  control.setPickInstead(QStringLiteral("Video vom Gerät wählen"), [&] { ++picks; });
  control.show();
  ASSERT_TRUE(until([&] { return control.phase() == VideoCaptureControl::Phase::noCamera; }));
  EXPECT_EQ(control.statusText(), QStringLiteral("Keine Kamera gefunden."));
  // Looked up by object name as a plain widget and then cast; a missing widget and one of another
  // type both give null, which the ASSERT catches.
  auto* pick = qobject_cast<ui::AppButton*>(control.findChild<QWidget*>(QStringLiteral("capture_video_pick_instead")));
  ASSERT_NE(pick, nullptr);
  pick->click();
  // Waits through the event loop, so it does not matter whether the click runs the callback at
  // once or in a later turn.
  ASSERT_TRUE(until([&] { return picks == 1; }));
  tolvane::testing::keepScreenshot(control, "video_capture_no_camera");
}

}  // namespace
}  // namespace tolvane::capture
