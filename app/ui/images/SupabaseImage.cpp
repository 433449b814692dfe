/*
 * Turns a stored address into a painted picture, an error view or a placeholder. setUrl filters
 * repeated addresses and hands over to start, which tries the sources in a fixed order: asset,
 * cache, backend load. Bytes from the cache or a finished load pass through applyBytes for
 * decoding, and each path ends in showPicture, showPlaceholder or showError. Those three set the
 * view state and the child widget together and then emit viewChanged; paintEvent only reads that
 * state.
 */
#include "ui/images/SupabaseImage.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "ui/images/CircularProgress.h"
#include "ui/images/StorageImageCache.h"
#include "ui/images/StoredImageRules.h"
#include "ui/theme/Assets.h"
#include "ui/theme/Theme.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvane::ui {

namespace {
constexpr IconGlyph kBrokenImage{0xE3AD};
}

QRectF fittedImageRect(const QSizeF& image, const QRectF& box, ImageFit fit) {
  // An empty picture or box would divide by zero or give a meaningless scale, so the box itself
  // comes back.
  if (image.isEmpty() || box.isEmpty()) return box;
  const qreal sx = box.width() / image.width();
  const qreal sy = box.height() / image.height();
  // The larger factor fills the box, the smaller one fits inside it. A 200x100 picture in a
  // 100x100 box has sx 0.5 and sy 1: cover scales by 1 and spans x from -50 to 150, contain scales
  // by 0.5 and gives 100x50 with 25 free above and below.
  const qreal scale = fit == ImageFit::cover ? std::max(sx, sy) : std::min(sx, sy);
  const QSizeF size = image * scale;
  return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void paintFittedImage(QPainter& p, const QImage& image, const QRectF& box, ImageFit fit, qreal radius) {
  // save and restore keep the clip and the render hints from leaking into the caller's later
  // drawing. The clip is needed even without a radius, because cover yields a rectangle that
  // reaches beyond the box.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  if (radius > 0) {
    clip.addRoundedRect(box, radius, radius);
  } else {
    clip.addRect(box);
  }
  p.setClipPath(clip);
  p.drawImage(fittedImageRect(image.size(), box, fit), image);
  p.restore();
}

SupabaseImage::SupabaseImage(SupabaseImageParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  // The size is fixed only when both sides are given; a single one merely feeds sizeHint, where a
  // missing side counts as 48.
  if (params_.width && params_.height) setFixedSize(*params_.width, *params_.height);
  setUrl(params_.url);
}

SupabaseImage::~SupabaseImage() = default;

QSize SupabaseImage::sizeHint() const { return {params_.width.value_or(48), params_.height.value_or(48)}; }

bool SupabaseImage::loadRunning() const { return load_ && !load_->done; }

void SupabaseImage::setUrl(std::optional<QString> url) {
  const QString next = url.value_or(QString());
  // started_ lets the very first call through even when the address is empty: url_ is empty at
  // that point too, and without the flag the constructor would never reach the error view.
  if (started_ && next == url_) return;
  url_ = next;
  started_ = true;
  start();
}

void SupabaseImage::start() {
  // applyLoad reads load_, not the sender. If an earlier load stayed connected, its finish would
  // run applyLoad against the new load, which may have no bytes yet, and show an error for it.
  if (load_) disconnect(load_.get(), nullptr, this, nullptr);
  load_.reset();
  StorageImageCache& cache = StorageImageCache::instance();
  if (url_.isEmpty()) {
    showError(QStringLiteral("empty url"));
    return;
  }
  if (url_.startsWith(QLatin1String("asset://"))) {
    // An asset path stays inside the assets folder.
    const QString relative = QDir::cleanPath(url_.mid(8));
    // cleanPath has already folded inner steps, so "icons/../../x.png" arrives as "../x.png" and
    // is refused by its start.
    const bool inside = !relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative);
    QImage asset = inside ? QImage(assetPath(relative)) : QImage();
    if (asset.isNull()) {
      showError(QStringLiteral("asset not found: ") + url_.mid(8));
    } else {
      showPicture(std::move(asset));
    }
    return;
  }
  if (auto bytes = cache.lookup(url_)) {
    applyBytes(*bytes, true);
    return;
  }
  // Data addresses are answered by the cache lookup above; one that gets this far had no usable
  // bytes there.
  if (url_.startsWith(QLatin1String("data:"))) {
    logf(QStringLiteral("🖼️ SupabaseImage load failed url=%1 error=%2"), url_, QStringLiteral("invalid data url"));
    showError(QStringLiteral("invalid data url"));
    return;
  }
  const QPointer<BackendClient> client = cache.client();
  const QUrl base = client ? client->settings().baseUrl : QUrl();
  // The object's address on the current backend: the row's own, unless it
  // was kept without host or under an earlier port of the embedded backend
  // (only its storage path is taken over).
  const QString address = storageAddressOnBackend(url_, base).value_or(url_);
  if (classifyImageAddress(address, base) != ImageAddressKind::storage) {
    logf(QStringLiteral("🖼️ SupabaseImage load failed url=%1 error=%2"), url_, QStringLiteral("address not allowed"));
    showError(QStringLiteral("address not allowed"));
    return;
  }
  // The cache may know the picture under the rewritten address only, so it is asked a second time
  // when the two differ.
  if (address != url_) {
    if (auto bytes = cache.lookup(address)) {
      applyBytes(*bytes, true);
      return;
    }
  }
  load_ = cache.load(address);
  // A load that is already done is applied directly, since a signal emitted before the connect
  // below would not reach this view.
  if (load_->done) {
    applyLoad();
    return;
  }
  // The previous picture stays until the new one replaces it.
  if (view_ != View::picture) showPlaceholder();
  connect(load_.get(), &PendingImageLoad::finished, this, &SupabaseImage::applyLoad);
}

void SupabaseImage::applyLoad() {
  if (!load_) return;
  if (!load_->bytes) {
    logf(QStringLiteral("🖼️ SupabaseImage load failed url=%1 error=%2"), url_, load_->error);
    showError(load_->error);
    return;
  }
  applyBytes(*load_->bytes, true);
}

void SupabaseImage::applyBytes(const QByteArray& bytes, bool completed) {
  if (bytes.isEmpty()) {
    if (completed) {
      showError(QStringLiteral("empty image"));
    } else {
      showPlaceholder();
    }
    return;
  }
  QImage image;
  QString error;
  if (!decodeImage(bytes, &image, &error)) {
    logf(QStringLiteral("🖼️ SupabaseImage decode failed url=%1 error=%2"), url_, error);
    showError(error);
    return;
  }
  showPicture(std::move(image));
}

void SupabaseImage::showPicture(QImage image) {
  picture_ = std::move(image);
  error_.clear();
  view_ = View::picture;
  // Child widgets are drawn above their parent, so a spinner or error widget left in place would
  // cover the picture.
  setChild(nullptr);
  update();
  Q_EMIT viewChanged();
}

void SupabaseImage::showPlaceholder() {
  view_ = View::placeholder;
  error_.clear();
  picture_ = QImage();
  // A placeholder function that returns null leaves the view blank while loading, as paintEvent
  // draws nothing for this state.
  setChild(params_.placeholder ? params_.placeholder(this) : new CircularProgress(0, std::nullopt, 4, this));
  update();
  Q_EMIT viewChanged();
}

void SupabaseImage::showError(const QString& error) {
  view_ = View::error;
  error_ = error;
  picture_ = QImage();
  setChild(params_.errorBuilder ? params_.errorBuilder(this, error) : nullptr);
  update();
  Q_EMIT viewChanged();
}

void SupabaseImage::setChild(QWidget* child) {
  if (child_ == child) return;
  if (child_) {
    // deleteLater lets a child finish its own event handler if that handler led here; until the
    // event loop deletes it, hide keeps it off the screen.
    child_->hide();
    child_->deleteLater();
  }
  child_ = child;
  if (child_) {
    child_->setParent(this);
    child_->setGeometry(rect());
    child_->show();
  }
}

void SupabaseImage::resizeEvent(QResizeEvent*) {
  if (child_) child_->setGeometry(rect());
}

void SupabaseImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal radius = params_.borderRadius.value_or(0);
  const QRectF box = rect();
  if (view_ == View::picture) {
    paintFittedImage(p, picture_, box, params_.fit, radius);
    return;
  }
  // Only the error view without a custom widget is painted here; a placeholder or error widget
  // draws itself.
  if (view_ != View::error || child_) return;
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  // Half the shorter side, kept within 12 to 48: a 48x48 box gets 24, a 200x120 box would get 60
  // and is held at 48, a 16x16 box is raised from 8 to 12.
  const int iconSize = std::clamp(int(std::min(box.width(), box.height()) * 0.5), 12, 48);
  if (params_.fallbackIcon) {
    p.fillPath(clip, params_.fallbackColor.value_or(secondaryColor(this)));
    paintIcon(p, box, *params_.fallbackIcon, iconSize, onPrimaryColor(this));
  } else {
    p.fillPath(clip, QColor(0xE0, 0xE0, 0xE0));
    paintIcon(p, box, kBrokenImage, iconSize, QColor(0x75, 0x75, 0x75));
  }
}

}  // namespace tolvane::ui
