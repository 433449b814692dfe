#pragma once
// The camera that films, behind a narrow face so the recording control can
// be tested with generated frames: list the cameras, open one, show its
// live picture, record into a file of a given folder, stop and hand the
// finished file over. The Qt Multimedia one (QCamera, QMediaRecorder in a
// QMediaCaptureSession) stands behind `systemVideoCameraFacility`, from a
// module of the program's own loaded at the first use (tabs/CameraModule.h).
// UI thread only.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::capture {

// A finished recording: its file and the type the file holds.
struct VideoRecording {
  QString path;
  QString extension;  // "webm" or "mp4"
};

class VideoCamera {
 public:
  virtual ~VideoCamera() = default;  // stops a running recording, releases the camera
  // Starts the camera; throws when it cannot be opened.
  virtual QCoro::Task<void> open() = 0;
  // The live picture, parented to `parent`.
  virtual QWidget* createPreview(QWidget* parent) = 0;
  // Starts recording into a new file of `folder`; throws when it cannot.
  virtual void startRecording(const QString& folder) = 0;
  // Ends the recording once the file is complete; none when nothing was recorded.
  virtual QCoro::Task<std::optional<VideoRecording>> stopRecording() = 0;
  // The recording's length so far, in milliseconds, told while it runs.
  std::function<void(qint64)> onDuration;
};

class VideoCameraFacility {
 public:
  virtual ~VideoCameraFacility() = default;
  // The cameras in the platform's order; may throw.
  virtual QStringList listCameras() = 0;
  // A camera not yet started.
  virtual std::unique_ptr<VideoCamera> camera(const QString& id) = 0;
};

// Qt Multimedia: VP8 in WebM, H.264 in MP4 where the platform lacks VP8;
// without the module, one that lists no camera.
std::shared_ptr<VideoCameraFacility> systemVideoCameraFacility();

}  // namespace tolvane::capture
