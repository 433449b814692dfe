/*
 * Shows the capture tabs in a panel and routes what they deliver by the source that is current. A
 * picture from the scanner is wrapped into a PDF and joins the path of the multi-page scans; any
 * other goes to the photo callback. Both paths emit finished() before calling back, and
 * openMediaCapture ties that signal to closing the surrounding dialog.
 */
#include "capture/dialog/MediaCaptureDialog.h"

#include "capture/tabs/ScanPdf.h"
#include "capture/tabs/ScannerTab.h"
#include "core/Log.h"
#include "shell/ViewLog.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::capture {

MediaCaptureDialog::MediaCaptureDialog(MediaCaptureParams params, CaptureParts parts, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("media_capture_dialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  QPointer<MediaCaptureDialog> self(this);
  CaptureSourceTabsParams tabs;
  tabs.onImage = [self](QByteArray bytes) {
    if (self) self->takeImage(std::move(bytes));
  };
  tabs.onPdf = [self](QByteArray pdf) {
    if (self) self->takePdf(std::move(pdf));
  };
  tabs.initialSource = params_.source;
  // The file pick closes the dialog first, as a capture does.
  const auto closingFirst = [self](std::function<void()> pick) -> std::function<void()> {
    // An empty pick stays an empty function instead of becoming a callable wrapper, so a test for
    // emptiness still tells whether the caller gave one.
    if (!pick) return {};
    return [self, pick] {
      if (!self) return;
      Q_EMIT self->finished();
      pick();
    };
  };
  tabs.pickPictureInstead = closingFirst(params_.pickPictureInstead);
  tabs.pickDocumentInstead = closingFirst(params_.pickDocumentInstead);
  tabs_ = new CaptureSourceTabs(std::move(tabs), std::move(parts), this);
  // A 4 : 3 frame.
  tabs_->setMinimumSize(608, 456);
  column->addWidget(tabs_);
  shell::noteRootView(this);
}

void MediaCaptureDialog::takeImage(QByteArray bytes) {
  if (tabs_->currentSource() == CaptureSource::scanner) {
    // A scanned page is a document of the record, as the scanner's PDF is.
    QByteArray pdf;
    // A failed build returns before finished() is emitted: the dialog stays open and onScan is not
    // called. The log line is written even where there is no toast service to show the error.
    try {
      pdf = buildScanPdf({bytes});
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Scan: PDF konnte nicht erstellt werden: ") + QString::fromUtf8(e.what()));
      if (ui::ToastService* toasts = ui::toastServiceOrNull())
        toasts->showError(this, QString::fromUtf8(kPdfFailedText));
      return;
    }
    takePdf(std::move(pdf));
    return;
  }
  // Copied to the stack because the slot on finished() closes the dialog; from the emit on,
  // nothing here reads a member, so it does not matter whether this object still exists. takePdf
  // keeps to the same order.
  const std::function<void(QByteArray)> onPhoto = params_.onPhoto;
  Q_EMIT finished();
  if (onPhoto) onPhoto(std::move(bytes));
}

void MediaCaptureDialog::takePdf(QByteArray pdf) {
  const std::function<void(QByteArray)> onScan = params_.onScan;
  Q_EMIT finished();
  if (onScan) onScan(std::move(pdf));
}

ui::AppDialog* openMediaCapture(QWidget* context, MediaCaptureParams params, CaptureParts parts) {
  auto* body = new MediaCaptureDialog(std::move(params), std::move(parts));
  ui::AppDialogParams p;
  p.kind = ui::DialogAlertKind::panel;
  p.width = 640;
  p.hideButtons = true;
  p.body = body;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(p));
  // Without a dialog there is nothing for finished() to close, and the caller gets null.
  if (dialog)
    QObject::connect(body, &MediaCaptureDialog::finished, dialog.data(), [dialog] {
      if (dialog) dialog->closeWith(true);
    });
  return dialog.data();
}

}  // namespace tolvane::capture
