#pragma once
// The tile "Rezeptscan": the scanned paper prescription beside the form, so
// the typed values can be compared with the paper. A 4:3 picture (a PDF's
// first page, the bytes just captured, or the stored image) with the badge
// "Vergrößern"; a tap opens it whole: a PDF in the PDF viewer ("Rezept-Scan",
// with the page's send action), an image in a dialog that zooms up to four
// times. Under the picture: "Wird automatisch an die Rechnung angehängt".
// UI thread only.

#include "shell/routing/RouteObject.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {
class AppDialog;
}

namespace tolvane {

// No bytes held and the stored path, lower-cased, contains ".pdf".
bool scanTileIsPdf(const std::optional<QString>& storedPath, const std::optional<QByteArray>& bytes);

// The image fitted whole, zoomed by the wheel from 1 to 4 times and moved
// by dragging while zoomed.
class ZoomableImageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxZoom = 4.0;
  explicit ZoomableImageView(QImage image, QWidget* parent = nullptr);
  double zoom() const { return zoom_; }
  // Zooms by `factor` around `anchor` (widget coordinates), within 1 … 4.
  void zoomBy(double factor, QPointF anchor);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  QRectF fitted() const;
  QImage image_;
  double zoom_ = 1.0;
  QPointF offset_;
  QPointF dragFrom_;
};

ui::AppDialog* openScanImageDialog(QWidget* context, QImage image);

class PrescriptionScanTile : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    std::optional<QString> storedPath;   // the prescription's scan_image_url
    std::optional<QByteArray> bytes;     // captured in this editing; wins over the stored one
    std::function<void()> onSendEmail;   // the page's sendScanByEmail, for the PDF viewer
    bool highlighted = false;
    // Opens a route (the PDF viewer); unset: the context's navigator.
    std::function<void(shell::RouteObject)> pushRoute;
  };
  explicit PrescriptionScanTile(Params params, QWidget* parent = nullptr);

  bool isPdf() const { return scanTileIsPdf(params_.storedPath, params_.bytes); }
  // The tap: the PDF viewer or the image dialog.
  void open();
  QWidget* preview() const { return preview_; }
  // The picture the image dialog shows (null when none could be had).
  QImage shownImage() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Params params_;
  QWidget* preview_ = nullptr;
  QWidget* picture_ = nullptr;
};

}  // namespace tolvane
