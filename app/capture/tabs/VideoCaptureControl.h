#pragma once
// The camera control that films and stores its recording itself: the live
// picture, "Aufnahme starten" / "Aufnahme beenden" with the running time,
// then the file handed to the owner's store. A recording stops by itself
// before it outgrows what the storage takes. Nothing recorded is lost: the
// file stays on the device until it is stored, a failed store says so and
// offers "Erneut versuchen". Without a camera the control says so and
// offers the owner's file pick. UI thread only.

#include "capture/tabs/VideoCamera.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace tolvane::capture {

// The storage takes objects up to 50 MB; a recording ends before.
inline constexpr qint64 kMaxVideoBytes = 48LL * 1024 * 1024;
inline constexpr const char* kVideoStoreFailedText = "Video konnte nicht hochgeladen werden.";
inline constexpr const char* kVideoTooLargeText = "Das Video ist größer als 50 MB und kann nicht gespeichert werden.";

// Stores the recording's bytes with its extension; true when stored.
using VideoStore = std::function<QCoro::Task<bool>(QByteArray bytes, QString extension)>;

class VideoCaptureControl : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { opening, noCamera, unavailable, ready, recording, storing, failed, stored };

  // `folder`: where recordings wait until they are stored.
  VideoCaptureControl(std::shared_ptr<VideoCameraFacility> cameras, VideoStore store, QString folder,
                      QWidget* parent = nullptr);
  ~VideoCaptureControl() override;

  // Offered under the no-camera text.
  void setPickInstead(QString label, std::function<void()> pick);

  Phase phase() const { return phase_; }
  QString statusText() const;
  const std::optional<VideoRecording>& pending() const { return pending_; }
  // The buttons' actions.
  void startRecording();
  QCoro::Task<void> stopRecording();
  QCoro::Task<void> retryStore();
  // The recording's size so far (checked at every length update).
  qint64 recordedBytes() const;

 Q_SIGNALS:
  // The recording is stored; the holder closes.
  void stored();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QCoro::Task<void> openCamera();
  QCoro::Task<void> store();
  void setPhase(Phase phase, QString text = {});
  void rebuildControls();
  void onDuration(qint64 ms);

  std::shared_ptr<VideoCameraFacility> cameras_;
  VideoStore store_;
  QString folder_;
  std::unique_ptr<VideoCamera> camera_;
  QString recordingFolder_;
  std::optional<VideoRecording> pending_;
  Phase phase_ = Phase::opening;
  QString status_;
  bool openingStarted_ = false;
  bool stopping_ = false;
  qint64 elapsedMs_ = 0;
  QString pickLabel_;
  std::function<void()> pick_;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* previewPage_ = nullptr;
  QWidget* messagePage_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* messageButtons_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QWidget* recordButtons_ = nullptr;
};

}  // namespace tolvane::capture
