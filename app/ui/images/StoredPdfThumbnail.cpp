/*
 * Shows the first page of a stored PDF in a widget, with a symbol until a picture is there. The
 * constructor and a change of address start a coroutine that tries the thumbnail cache, then
 * downloads the file, renders it on a worker and stores the PNG. The picture returns to the widget
 * together with the address it was loaded for, so that a late result cannot replace a newer one.
 * Cache and widget are touched on the UI thread, the renderer works on its own copy.
 */
#include "ui/images/StoredPdfThumbnail.h"

#include "data/client/StorageUrls.h"
#include "ui/images/StorageImageCache.h"
#include "ui/theme/Theme.h"

#include <QBuffer>
#include <QEventLoop>
#include <QTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cmath>

namespace tolvane::ui {

namespace {
constexpr IconGlyph kPdfSymbol{0xE415};
}  // namespace

std::optional<QByteArray> PdfThumbnailCache::lookup(const QString& address) const {
  auto it = png_.constFind(address);
  if (it == png_.constEnd()) return std::nullopt;
  return *it;
}

void PdfThumbnailCache::insert(const QString& address, QByteArray png) {
  // An address already present keeps its place in the queue and only gets new bytes. The 81st
  // address removes the first one inserted.
  if (!png_.contains(address)) order_.append(address);
  png_.insert(address, std::move(png));
  while (order_.size() > kCapacity) png_.remove(order_.takeFirst());
}

void PdfThumbnailCache::clear() {
  order_.clear();
  png_.clear();
}

PdfThumbnailCache& pdfThumbnailCache() {
  static PdfThumbnailCache cache;
  return cache;
}

std::optional<QByteArray> rasterPdfFirstPagePng(const QByteArray& pdf) { return rasterPdfFirstPagePngAt(pdf, 54); }

std::optional<QByteArray> rasterPdfFirstPagePngAt(const QByteArray& pdf, double dotsPerInch) {
  if (pdf.isEmpty()) return std::nullopt;
  QBuffer source;
  source.setData(pdf);
  source.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&source);
  if (document.status() == QPdfDocument::Status::Loading) {
    // A document that loads in steps: wait here, on the worker, with a bound.
    QEventLoop loop;
    // The loop ends as soon as loading has succeeded or failed.
    QObject::connect(&document, &QPdfDocument::statusChanged, &loop, [&loop](QPdfDocument::Status s) {
      if (s != QPdfDocument::Status::Loading) loop.quit();
    });
    // After ten seconds the loop ends anyway; a document still loading then fails the status check
    // below and gives no picture.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return std::nullopt;
  const QSizeF points = document.pagePointSize(0);
  // At 54 dpi an A4 page of 595 x 842 points becomes 446 x 632 pixels. The minimum of 1 keeps a
  // very narrow page from being rounded to an empty size.
  const QSize size(std::max(1, int(std::lround(points.width() * dotsPerInch / 72))),
                   std::max(1, int(std::lround(points.height() * dotsPerInch / 72))));
  const QImage page = document.render(0, size);
  if (page.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!page.save(&out, "PNG")) return std::nullopt;
  return png;
}

StoredPdfThumbnail::StoredPdfThumbnail(QString address, ImageFit fit, QWidget* parent)
    : QWidget(parent), address_(std::move(address)), fit_(fit) {
  loadPdfThumbnail(this);
}

void StoredPdfThumbnail::setAddress(const QString& address) {
  // The same address does not start a second load, not even after a failed one.
  if (address == address_) return;
  address_ = address;
  // Never the old picture under the new address.
  picture_ = QImage();
  update();
  Q_EMIT pictureChanged();
  loadPdfThumbnail(this);
}

void StoredPdfThumbnail::setPicture(const QString& address, const QByteArray& png) {
  // The address may have changed while the load ran; its picture is then dropped here, though the
  // cache still keeps it.
  if (address != address_) return;
  QImage image;
  // Bytes that do not decode leave the present picture or placeholder in place.
  if (!image.loadFromData(png, "PNG")) return;
  picture_ = std::move(image);
  update();
  Q_EMIT pictureChanged();
}

void StoredPdfThumbnail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (picture_.isNull()) {
    p.fillRect(rect(), withOpacity(primaryColor(this), 0.2));
    paintIcon(p, QRectF(rect()), kPdfSymbol, 48, onPrimaryColor(this));
    return;
  }
  // White lies under the page where its picture is transparent or does not fill the widget.
  p.fillRect(rect(), Qt::white);
  paintFittedImage(p, picture_, QRectF(rect()), fit_);
}

QCoro::Task<void> loadPdfThumbnail(QPointer<StoredPdfThumbnail> element) {
  if (!element) co_return;
  // Copied before the first wait, since by the end the element may be gone or show another
  // address.
  const QString address = element->address();
  // Queued, so that a load ending inside the constructor is still heard.
  auto finish = [&element] {
    // With the element gone there is nobody to tell. The queued call holds a QPointer of its own,
    // because the element can also vanish before the call is delivered.
    if (!element) return;
    QPointer<StoredPdfThumbnail> target = element;
    QMetaObject::invokeMethod(
        target.data(), [target] {
          if (target) Q_EMIT target->loadEnded();
        },
        Qt::QueuedConnection);
  };
  if (auto hit = pdfThumbnailCache().lookup(address)) {
    element->setPicture(address, *hit);
    finish();
    co_return;
  }
  // An address that names no storage object ends here without a request, and the placeholder
  // stays.
  if (!storageObjectOf(address)) {
    finish();
    co_return;
  }
  const std::optional<QByteArray> pdf =
      co_await downloadStorageObjectByUrl(StorageImageCache::instance().client(), address);
  if (!pdf) {
    finish();
    co_return;
  }
  const std::optional<QByteArray> png = co_await QtConcurrent::run(&rasterPdfFirstPagePng, *pdf);
  if (png) {
    // Stored even when the element is gone, so that the next view of this address needs no
    // download. A failed rendering stores nothing and can be tried again.
    pdfThumbnailCache().insert(address, *png);
    if (element) element->setPicture(address, *png);
  }
  // Each load reports its own end, also one whose address has been replaced: switching from A to B
  // during a load gives two signals.
  finish();
}

}  // namespace tolvane::ui
