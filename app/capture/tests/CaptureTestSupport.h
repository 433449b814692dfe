#pragma once
// What the capture screen tests share: a toast service that keeps what it
// was asked to show (with its kind), a camera whose steps can fail, and
// picture bytes.

#include "capture/tabs/Camera.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"
#include "ui/tests/support/Screenshots.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QImage>
#include <QLabel>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace tolvane::capture::testsupport {

using ShownToast = ::tolvane::testing::Shown;
// Without a second service, it keeps what it was asked to show.
using RecordingToasts = ::tolvane::testing::InfoForwardingToasts;

// pdfinfo's report on the PDF.
inline QString pdfInfo(const QByteArray& pdf) {
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("scan.pdf")));
  file.open(QIODevice::WriteOnly);
  file.write(pdf);
  file.close();
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {file.fileName()});
  info.waitForFinished(20000);
  return QString::fromUtf8(info.readAllStandardOutput());
}

inline QByteArray pictureBytes(int w = 320, int h = 240, const char* format = "PNG", QColor fill = Qt::white) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(fill);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return out;
}

// A camera with a scripted outcome per step; counts how many are open.
struct CameraScript {
  QStringList cameras{QStringLiteral("cam0")};
  bool listingFails = false;
  bool openFails = false;
  bool captureFails = false;
  QByteArray photo = pictureBytes(64, 48, "JPG");
  int alive = 0;
  int opened = 0;
};

class FakeCamera : public CameraDevice {
 public:
  explicit FakeCamera(CameraScript* script) : script_(script) { ++script_->alive; }
  ~FakeCamera() override { --script_->alive; }
  QCoro::Task<void> open() override {
    if (script_->openFails) throw std::runtime_error("device busy");
    ++script_->opened;
    co_return;
  }
  QWidget* createPreview(QWidget* parent) override { return new QLabel(QStringLiteral("preview"), parent); }
  QCoro::Task<QByteArray> takePicture() override {
    if (script_->captureFails) throw std::runtime_error("capture failed");
    co_return QByteArray(script_->photo);  // a copy: co_return moves from what it is given
  }

 private:
  CameraScript* script_;
};

class FakeCameraFacility : public CameraFacility {
 public:
  explicit FakeCameraFacility(CameraScript* script) : script_(script) {}
  QStringList listCameras() override {
    if (script_->listingFails) throw std::runtime_error("no camera service");
    return script_->cameras;
  }
  std::unique_ptr<CameraDevice> camera(const QString&) override { return std::make_unique<FakeCamera>(script_); }

 private:
  CameraScript* script_;
};

}  // namespace tolvane::capture::testsupport
