#pragma once
// The capture dialog of a patient's media: the camera and the scanner (no
// upload, no privacy notice), opened on the source the caller names. A
// photo goes to `onPhoto`; a scanned page, or several joined by "Fertig",
// goes to `onScan` as a PDF. Each callback closes the dialog first. Where
// the camera or the scanner is missing, the tab says so and offers the
// file pick the caller gives instead. UI thread only.

#include "capture/tabs/CaptureSourceTabs.h"

#include <QByteArray>
#include <QWidget>

#include <functional>

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane::capture {

struct MediaCaptureParams {
  CaptureSource source = CaptureSource::camera;
  std::function<void(QByteArray)> onPhoto;  // JPEG
  std::function<void(QByteArray)> onScan;   // PDF
  std::function<void()> pickPictureInstead;
  std::function<void()> pickDocumentInstead;
};

class MediaCaptureDialog : public QWidget {
  Q_OBJECT
 public:
  MediaCaptureDialog(MediaCaptureParams params, CaptureParts parts, QWidget* parent = nullptr);
  CaptureSourceTabs* tabs() const { return tabs_; }
  // The tabs' callbacks: a camera photo, a single scanned page (made into
  // a one-page PDF), a multi-page PDF.
  void takeImage(QByteArray bytes);
  void takePdf(QByteArray pdf);

 Q_SIGNALS:
  // The dialog is done with; its holder closes.
  void finished();

 private:
  MediaCaptureParams params_;
  CaptureSourceTabs* tabs_ = nullptr;
};

// Shows the dialog (closed by a click beside it); its body is the
// `MediaCaptureDialog`.
ui::AppDialog* openMediaCapture(QWidget* context, MediaCaptureParams params, CaptureParts parts);

}  // namespace tolvane::capture
