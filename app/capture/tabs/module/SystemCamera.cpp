// The camera on Qt Multimedia: a module of its own, loaded at the first
// use of a camera (capture/tabs/CameraModule.cpp), that uses only Qt's
// functions.
#include "capture/tabs/CameraModule.h"
#include "capture/tabs/module/CameraStart.h"

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVideoWidget>

#include <stdexcept>

namespace tolvane::capture {

namespace {

constexpr auto kCameraStartTimeout = std::chrono::seconds(10);
constexpr auto kCameraShotTimeout = std::chrono::seconds(10);

class SystemCamera : public CameraDevice {
 public:
  explicit SystemCamera(const QCameraDevice& device) : camera_(device) {
    session_.setCamera(&camera_);
    // The session ties camera, still capture and preview together; without it the capture object
    // has no source.
    session_.setImageCapture(&capture_);
    capture_.setFileFormat(QImageCapture::JPEG);
    capture_.setQuality(QImageCapture::HighQuality);
  }
  ~SystemCamera() override { camera_.stop(); }

  QCoro::Task<void> open() override { co_await startCamera(camera_); }

  QWidget* createPreview(QWidget* parent) override {
    auto* view = new QVideoWidget(parent);
    view->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    session_.setVideoOutput(view);
    return view;
  }

  // Triggers one capture, waits for its image and returns it as JPEG bytes. Each way of getting no
  // usable picture ends in an exception, so the caller never receives empty bytes for a failed
  // shot.
  QCoro::Task<QByteArray> takePicture() override {
    if (!capture_.isReadyForCapture()) throw std::runtime_error("camera not ready");
    // `capture_` goes with this object, which can be destroyed during the wait; the QPointer then
    // turns null and no member is read.
    QPointer<QImageCapture> capture(&capture_);
    capture_.capture();
    const auto shot = co_await qCoro(&capture_, &QImageCapture::imageCaptured, kCameraShotTimeout);
    if (!capture || !shot) throw std::runtime_error("no picture taken");
    // The signal carries the capture's id and the image; index 1 is the image. `shot` is empty
    // when the timeout passed.
    const QImage image = std::get<1>(*shot);
    if (image.isNull()) throw std::runtime_error("empty picture");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 92)) throw std::runtime_error("picture not encoded");
    co_return bytes;
  }

 private:
  // Declared first and so destroyed last: session and capture are gone before the camera they
  // refer to.
  QCamera camera_;
  QMediaCaptureSession session_;
  QImageCapture capture_;
};

class SystemCameraFacility : public CameraFacility {
 public:
  QStringList listCameras() override {
    QStringList ids;
    for (const QCameraDevice& d : QMediaDevices::videoInputs()) ids.append(QString::fromLatin1(d.id()));
    return ids;
  }
  std::unique_ptr<CameraDevice> camera(const QString& id) override {
    // The devices are read anew, so a camera unplugged since listCameras() is not found and
    // throws. Both functions must turn the id into text the same way, or no comparison would
    // match.
    for (const QCameraDevice& d : QMediaDevices::videoInputs())
      if (QString::fromLatin1(d.id()) == id) return std::make_unique<SystemCamera>(d);
    throw std::runtime_error("camera not listed");
  }
};

}  // namespace

QCoro::Task<void> startCamera(QCamera& camera) {
  QPointer<QCamera> alive(&camera);
  camera.start();
  if (camera.error() != QCamera::NoError) throw std::runtime_error(camera.errorString().toStdString());
  // A camera that is active already has sent its signal; waiting for another would run into the
  // timeout.
  if (camera.isActive()) co_return;
  // An error while starting ends the wait as well (the camera stays
  // inactive), so a busy camera does not wait out the timeout.
  QMetaObject::Connection onError =
      QObject::connect(&camera, &QCamera::errorOccurred, &camera, [&camera] { Q_EMIT camera.activeChanged(false); });
  // Ends at the first activeChanged, whatever its value, or with an empty result after 10 s.
  // Whether the camera runs is asked of the camera itself below.
  const auto started = co_await qCoro(&camera, &QCamera::activeChanged, kCameraStartTimeout);
  // Must come before the disconnect and isActive(), since `camera` is a reference to an object
  // that may be gone.
  if (!alive) throw std::runtime_error("camera gone");
  QObject::disconnect(onError);
  if (!started || !camera.isActive())
    throw std::runtime_error(camera.errorString().isEmpty() ? "camera did not start" : camera.errorString().toStdString());
}

namespace {

class SystemCameras final : public CameraModule {
 public:
  CameraFacility* createCameraFacility() const override { return new SystemCameraFacility; }
  VideoCameraFacility* createVideoCameraFacility() const override { return newSystemVideoCameraFacility(); }
};

}  // namespace

}  // namespace tolvane::capture

// C linkage and default visibility keep the name plain and exported, so it can be looked up by
// name once the module is loaded.
extern "C" __attribute__((visibility("default"))) const tolvane::capture::CameraModule* tolvane_camera_module(
    int version) {
  // A caller built against another interface gets null before it can call through a table of
  // functions that does not match.
  if (version != tolvane::capture::kCameraModuleInterface) return nullptr;
  // Built at the first matching call and kept for later ones; the pointer is not the caller's to
  // delete.
  static const tolvane::capture::SystemCameras cameras;
  return &cameras;
}
