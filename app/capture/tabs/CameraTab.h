#pragma once
// The camera tab of the capture sources: the live picture of the first
// camera and a shutter button; the photo's JPEG bytes go to `onImage`. The
// camera opens at the tab's first show and is released with the tab. A
// failed capture shows "Kamera nicht verfügbar." in place instead of
// reaching the application's error surface. Where the owner offers a file
// instead, the no-camera text carries a button for it. UI thread only.

#include "capture/tabs/Camera.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace tolvane::capture {

inline constexpr const char* kNoCameraText = "Keine Kamera gefunden.";
inline constexpr const char* kCameraUnavailableText = "Kamera nicht verfügbar.";

// A page with the progress spinner in its middle, while a camera opens.
QWidget* makeSpinnerPage(QWidget* parent);

class CameraTab : public QWidget {
  Q_OBJECT
 public:
  CameraTab(std::shared_ptr<CameraFacility> cameras, std::function<void(QByteArray)> onImage,
            QWidget* parent = nullptr);
  ~CameraTab() override;

  // Offered under the no-camera text: a file from the device instead.
  void setPickInstead(QString label, std::function<void()> pick);
  QWidget* pickInsteadButton() const { return pickButton_; }

  const std::optional<QString>& cameraError() const { return cameraError_; }
  bool hasCamera() const { return camera_ != nullptr && opened_; }
  bool opening() const { return openingStarted_ && !opened_ && !cameraError_; }
  QWidget* shutterButton() const { return shutter_; }
  QLabel* errorLabel() const { return error_; }
  // The shutter's action.
  QCoro::Task<void> takePhoto();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QCoro::Task<void> openCamera();
  void showError(const QString& text);
  void showPreview();

  std::shared_ptr<CameraFacility> cameras_;
  std::function<void(QByteArray)> onImage_;
  std::unique_ptr<CameraDevice> camera_;
  std::optional<QString> cameraError_;
  bool openingStarted_ = false;
  bool opened_ = false;
  QStackedLayout* stack_ = nullptr;
  QWidget* spinnerPage_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QLabel* error_ = nullptr;
  QString pickLabel_;
  std::function<void()> pick_;
  QWidget* pickButton_ = nullptr;
  QWidget* previewPage_ = nullptr;
  QWidget* shutter_ = nullptr;
};

}  // namespace tolvane::capture
