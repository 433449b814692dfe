#pragma once
// The camera behind a narrow face, so the camera tab can be tested with a
// fake one: list the cameras, open one (high resolution, no audio), show
// its live picture, take one photo as JPEG bytes, release it. The Qt
// Multimedia one stands behind `systemCameraFacility`, from a module of the
// program's own loaded at the first use (tabs/CameraModule.h). UI thread
// only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace tolvane::capture {

class CameraDevice {
 public:
  virtual ~CameraDevice() = default;  // releases the camera
  // Starts the camera; throws when it cannot be opened.
  virtual QCoro::Task<void> open() = 0;
  // The live picture, parented to `parent`.
  virtual QWidget* createPreview(QWidget* parent) = 0;
  // One photo, JPEG encoded; throws when the capture fails.
  virtual QCoro::Task<QByteArray> takePicture() = 0;
};

class CameraFacility {
 public:
  virtual ~CameraFacility() = default;
  // The cameras in the platform's order; may throw.
  virtual QStringList listCameras() = 0;
  // A camera not yet started.
  virtual std::unique_ptr<CameraDevice> camera(const QString& id) = 0;
};

// Qt Multimedia (GStreamer on Linux); without the module, one that lists
// no camera.
std::shared_ptr<CameraFacility> systemCameraFacility();

}  // namespace tolvane::capture
