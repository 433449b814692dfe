// The filming camera on Qt Multimedia, in the camera module
// (module/SystemCamera.cpp).
#include "capture/tabs/VideoCamera.h"
#include "capture/tabs/module/CameraStart.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <QVideoWidget>

#include <stdexcept>

namespace tolvane::capture {

namespace {

// Limits each wait for a change of state in stopRecording(), not the stop as a whole.
constexpr auto kStopWait = std::chrono::seconds(10);

struct ChosenFormat {
  QMediaFormat format;
  QString extension;
};

// VP8 in WebM: a software encoder every platform build of Qt Multimedia
// here carries (GStreamer's good plugins, FFmpeg's libvpx), and the program's
// player reads it. H.264 in MP4 where VP8 is missing.
ChosenFormat chosenFormat() {
  QMediaFormat webm(QMediaFormat::WebM);
  // Asks for encoding, as a platform may be able to play VP8 without being able to record it.
  if (webm.supportedVideoCodecs(QMediaFormat::Encode).contains(QMediaFormat::VideoCodec::VP8)) {
    webm.setVideoCodec(QMediaFormat::VideoCodec::VP8);
    return {webm, QStringLiteral("webm")};
  }
  QMediaFormat mp4(QMediaFormat::MPEG4);
  mp4.setVideoCodec(QMediaFormat::VideoCodec::H264);
  return {mp4, QStringLiteral("mp4")};
}

class SystemVideoCamera : public VideoCamera {
 public:
  explicit SystemVideoCamera(const QCameraDevice& device) : camera_(device) {
    session_.setCamera(&camera_);
    session_.setRecorder(&recorder_);
    // The practice's spoken explanation belongs to the exercise filmed.
    if (!QMediaDevices::defaultAudioInput().isNull()) {
      audio_ = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
      session_.setAudioInput(audio_.get());
    }
    // `onDuration` is looked up at each report, so the owner can set it after construction. The
    // connection ends with `recorder_`, a member, so `this` is valid whenever it fires.
    QObject::connect(&recorder_, &QMediaRecorder::durationChanged, &recorder_, [this](qint64 ms) {
      if (onDuration) onDuration(ms);
    });
  }
  // Ends the recording while the camera still delivers, then releases the device.
  ~SystemVideoCamera() override {
    recorder_.stop();
    camera_.stop();
  }

  QCoro::Task<void> open() override { co_await startCamera(camera_); }

  QWidget* createPreview(QWidget* parent) override {
    auto* view = new QVideoWidget(parent);
    view->setAspectRatioMode(Qt::KeepAspectRatio);
    session_.setVideoOutput(view);
    return view;
  }

  // Keeps path and extension in members, because stopRecording() needs them to name the result.
  // The format is chosen anew for each recording.
  void startRecording(const QString& folder) override {
    const ChosenFormat chosen = chosenFormat();
    // Also succeeds when the folder exists, as it does when the caller has made it.
    if (!QDir().mkpath(folder)) throw std::runtime_error("the recording folder could not be made");
    extension_ = chosen.extension;
    path_ = QDir(folder).filePath(QStringLiteral("video_%1.%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(extension_));
    recorder_.setMediaFormat(chosen.format);
    recorder_.setQuality(QMediaRecorder::NormalQuality);
    recorder_.setOutputLocation(QUrl::fromLocalFile(path_));
    recorder_.record();
    // record() throws nothing itself; a failure it notices at once is read from error() here and
    // turned into the promised exception.
    if (recorder_.error() != QMediaRecorder::NoError) throw std::runtime_error(recorder_.errorString().toStdString());
  }

  QCoro::Task<std::optional<VideoRecording>> stopRecording() override {
    // The recorder is a member and can be destroyed with this object during the wait. The loop
    // therefore goes through the pointer, and its condition checks it again after each wake-up.
    QPointer<QMediaRecorder> recorder(&recorder_);
    if (recorder_.recorderState() != QMediaRecorder::StoppedState) {
      recorder_.stop();
      // The file is complete once the muxer has written its index.
      while (recorder && recorder->recorderState() != QMediaRecorder::StoppedState) {
        const auto state = co_await qCoro(recorder.data(), &QMediaRecorder::recorderStateChanged, kStopWait);
        if (!state) break;
      }
    }
    // No recorder means that this object is gone too, so `path_` and `extension_` must not be
    // read.
    if (!recorder) co_return std::nullopt;
    const QUrl actual = recorder_.actualLocation();
    // The recorder may have written to another place than the one asked for; its own answer comes
    // first, and the requested path serves when that is empty or not a local file.
    const QString path = actual.isLocalFile() && !actual.toLocalFile().isEmpty() ? actual.toLocalFile() : path_;
    // Covers a stop without a start, where no path is known, and a file that is missing or has no
    // bytes: QFile gives size 0 for a missing file.
    if (path.isEmpty() || QFile(path).size() <= 0) co_return std::nullopt;
    co_return VideoRecording{path, extension_};
  }

 private:
  QCamera camera_;
  QMediaCaptureSession session_;
  QMediaRecorder recorder_;
  std::unique_ptr<QAudioInput> audio_;
  QString path_;
  QString extension_;
};

class SystemVideoCameraFacility : public VideoCameraFacility {
 public:
  QStringList listCameras() override {
    QStringList ids;
    for (const QCameraDevice& d : QMediaDevices::videoInputs()) ids.append(QString::fromLatin1(d.id()));
    return ids;
  }
  std::unique_ptr<VideoCamera> camera(const QString& id) override {
    // Searches the current devices, not the list handed out earlier, so an id can have become
    // unknown in the meantime.
    for (const QCameraDevice& d : QMediaDevices::videoInputs())
      if (QString::fromLatin1(d.id()) == id) return std::make_unique<SystemVideoCamera>(d);
    throw std::runtime_error("camera not listed");
  }
};

}  // namespace

// Hands out a raw pointer; the receiver has to take it over and delete it.
VideoCameraFacility* newSystemVideoCameraFacility() { return new SystemVideoCameraFacility; }

}  // namespace tolvane::capture
