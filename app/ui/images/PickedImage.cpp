/*
 * Turns a file chosen by the user into image bytes and shows a toast when that fails. The picking
 * coroutine starts on the UI thread, recognises a PDF by its content and sends it to the renderer
 * on a worker. The renderer reports a failure by log and empty result; the coroutine turns that
 * into the toast.
 */
#include "ui/images/PickedImage.h"

#include "core/Log.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Toast.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvane::ui {

std::optional<QByteArray> renderPickedPdfFirstPage(const QByteArray& pdf) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  // The document reads from `buffer`, which is declared first and so outlives it.
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: Fehler %1").arg(int(document.error())));
    return std::nullopt;
  }
  const QSizeF points = document.pagePointSize(0);
  // A point is 1/72 inch: an A4 page of 595 x 842 points becomes 1653 x 2339 pixels.
  const QSize pixels(qRound(points.width() * kPickedPdfDpi / 72.0), qRound(points.height() * kPickedPdfDpi / 72.0));
  if (pixels.isEmpty()) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: leere Seite"));
    return std::nullopt;
  }
  QImage image = document.render(0, pixels);
  if (!image.isNull() && image.hasAlphaChannel()) {
    // Pages without a background of their own read as white paper.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    painter.end();
    image = paper;
  }
  if (image.isNull()) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: kein Bild"));
    return std::nullopt;
  }
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG")) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: PNG"));
    return std::nullopt;
  }
  return png;
}

QCoro::Task<std::optional<QByteArray>> pickImageBytes(QPointer<QWidget> screen, std::shared_ptr<ToastService> toasts) {
  const std::optional<PickedFile> picked =
      pickFile(screen.data(), QStringLiteral("Dokument hochladen"),
               {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
  // The widget can be destroyed while the picker is open, so it is checked again here.
  if (!picked || !screen) co_return std::nullopt;
  if (picked->bytes.isEmpty()) {
    if (toasts) toasts->showError(screen, QString::fromUtf8(kPickedFileUnreadableText));
    co_return std::nullopt;
  }
  // The content decides, not the file's extension. Anything without the PDF mark goes back
  // undecoded, so the caller must expect bytes that are no picture.
  if (!(picked->bytes.size() >= 5 && picked->bytes.startsWith("%PDF-"))) co_return picked->bytes;
  const std::optional<QByteArray> png = co_await QtConcurrent::run(&renderPickedPdfFirstPage, picked->bytes);
  // Without a screen the result is dropped, even if the page was rendered.
  if (!screen) co_return std::nullopt;
  if (png && !png->isEmpty()) co_return png;
  if (toasts) toasts->showError(screen, QString::fromUtf8(kPickedPdfUnreadableText));
  co_return std::nullopt;
}

}  // namespace tolvane::ui
