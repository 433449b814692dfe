#pragma once
// Shows a stored picture by its address: an object of the practice's
// storage, an asset ("asset://<path>") or a data address. Storage pictures
// load through StorageImageCache; a remembered picture or a data address is
// drawn in the very first frame. While a load runs the placeholder shows
// (or the previous picture, until the new one replaces it); a failed load,
// an empty file, undecodable bytes and refused addresses show the error
// view. A stored address without host, or one kept under an earlier port of
// the embedded backend, is loaded by its storage path from the current
// backend (storageAddressOnBackend). The view owns only its reference to the load: when it goes, the
// load goes on and still fills the cache.

#include "ui/theme/Icons.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::ui {

class PendingImageLoad;

enum class ImageFit { cover, contain };

// The picture placed into `box` by `fit` (cover crops the centre).
QRectF fittedImageRect(const QSizeF& image, const QRectF& box, ImageFit fit);
// Draws `image` into `box` by `fit`, clipped to `radius` (anti-aliased) when above 0.
void paintFittedImage(QPainter& p, const QImage& image, const QRectF& box, ImageFit fit, qreal radius = 0);

struct SupabaseImageParams {
  std::optional<QString> url;
  std::optional<int> width;
  std::optional<int> height;
  ImageFit fit = ImageFit::cover;
  // Shown while the bytes are on their way; none: a centred spinner.
  std::function<QWidget*(QWidget* parent)> placeholder;
  // Replaces the error view when it returns a widget.
  std::function<QWidget*(QWidget* parent, const QString& error)> errorBuilder;
  std::optional<qreal> borderRadius;
  std::optional<IconGlyph> fallbackIcon;
  std::optional<QColor> fallbackColor;
};

class SupabaseImage : public QWidget {
  Q_OBJECT
 public:
  enum class View { placeholder, picture, error };

  explicit SupabaseImage(SupabaseImageParams params, QWidget* parent = nullptr);
  ~SupabaseImage() override;

  // A rebuild with an address: the same address keeps the running load.
  void setUrl(std::optional<QString> url);
  QString url() const { return url_; }

  View view() const { return view_; }
  QString error() const { return error_; }
  const QImage& picture() const { return picture_; }
  bool loadRunning() const;
  // The load the view waits for (none for assets, data and refused addresses).
  std::shared_ptr<PendingImageLoad> currentLoad() const { return load_; }
  // The custom placeholder or error widget while one is shown.
  QWidget* shownChild() const { return child_; }

  QSize sizeHint() const override;

 Q_SIGNALS:
  void viewChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void start();
  void applyBytes(const QByteArray& bytes, bool completed);
  void applyLoad();
  void showPicture(QImage image);
  void showPlaceholder();
  void showError(const QString& error);
  void setChild(QWidget* child);

  SupabaseImageParams params_;
  QString url_;
  bool started_ = false;
  std::shared_ptr<PendingImageLoad> load_;
  View view_ = View::placeholder;
  QString error_;
  QImage picture_;
  QWidget* child_ = nullptr;
};

}  // namespace tolvane::ui
