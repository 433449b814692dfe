/*
 * Paints the scan as a rounded tile with a preview and opens it whole on a click. The constructor
 * picks one of three picture widgets from the params and stacks it with the zoom badge and an
 * empty click catcher in one grid cell. A mouse release on the catcher reaches eventFilter, which
 * queues open(). That method decides by the same isPdf() test as the constructor, and either
 * pushes a viewer route or hands shownImage() to a ZoomableImageView inside a dialog.
 */
#include "prescriptions/PrescriptionScanTile.h"

#include "capture/dialog/CaptureAnalysisView.h"
#include "core/Launch.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "ui/feedback/Dialog.h"
#include "ui/images/StoredPdfThumbnail.h"
#include "ui/images/SupabaseImage.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kScannerIcon{0xE329};
constexpr ui::IconGlyph kZoomIcon{0xE8FF};
constexpr ui::IconGlyph kAttachIcon{0xE226};
constexpr ui::IconGlyph kBrokenImageIcon{0xE3AD};

// Keeps its children in a 4:3 frame with curved corners.
class FourByThree : public QWidget {
 public:
  explicit FourByThree(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
  }
  // A widget with a layout answers from that layout by default, and the preview carries a grid.
  // The two overrides make the frame's own ratio count instead: a width of 400 gives a height of
  // 300.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 3 / 4; }
  QSize sizeHint() const override { return {320, 240}; }
};

// The pill "Vergrößern" in the primary colour.
class ZoomBadge : public QWidget {
 public:
  explicit ZoomBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(4);
    row->addWidget(new ui::AppIcon(kZoomIcon, 16, ui::onPrimaryColor(this), this));
    auto* text = new QLabel(QStringLiteral("Vergrößern"), this);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
    text->setPalette(pal);
    row->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::primaryColor(this));
    // A radius of half the height turns both ends into semicircles.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
};

}  // namespace

// Held bytes win even when the stored path names a PDF. The test is "contains", not "ends with",
// so "scan.PDF?x=1" counts too. A true result implies that storedPath has a value.
bool scanTileIsPdf(const std::optional<QString>& storedPath, const std::optional<QByteArray>& bytes) {
  if (bytes && !bytes->isEmpty()) return false;
  return storedPath.value_or(QString()).toLower().contains(QStringLiteral(".pdf"));
}

// ---- the zoom view

ZoomableImageView::ZoomableImageView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
  setMinimumSize(480, 360);
  setCursor(Qt::OpenHandCursor);
}

// The image's place at zoom 1, centred: 1600 x 1200 in a widget of 480 x 480 gives 480 x 360 at
// (0, 60). A null image gives an empty rectangle, which paintEvent takes as its cue for the icon.
QRectF ZoomableImageView::fitted() const {
  if (image_.isNull()) return {};
  const QSizeF fit = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return {QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit};
}

// offset_ is the distance of the image's centre from the widget's centre. With the anchor 100 px
// right of the centre, going from 1 to 2 makes the offset (0 - 100) * 2 + 100 = -100, and the
// point that lay at 100 is drawn at 200 - 100 = 100 again. At either limit nothing changes and no
// repaint is asked for.
void ZoomableImageView::zoomBy(double factor, QPointF anchor) {
  const double next = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
  if (next == zoom_) return;
  // The point under the anchor stays where it is.
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0);
  offset_ = (offset_ - (anchor - centre)) * (next / zoom_) + (anchor - centre);
  // Set only after the offset, which needs the old zoom for its ratio.
  zoom_ = next;
  // The clamp returns 1.0 itself at the lower limit, so the exact comparison holds. Dropping the
  // offset centres the fitted image again after a drag.
  if (zoom_ == 1.0) offset_ = QPointF();
  update();
}

void ZoomableImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF base = fitted();
  if (base.isEmpty()) {
    ui::paintIcon(p, QRectF(rect()), kBrokenImageIcon, 48, ui::onPrimaryColor(this));
    return;
  }
  const QPointF centre = QPointF(width() / 2.0, height() / 2.0);
  const QSizeF size = base.size() * zoom_;
  const QRectF target(centre + offset_ - QPointF(size.width() / 2, size.height() / 2), size);
  p.drawImage(target, image_);
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
  // A common wheel reports 120 for one notch, which zooms by 1.25. Finer devices send less: 60
  // gives half a step, about 1.12. A purely sideways turn gives 0 and leaves the zoom alone.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0) zoomBy(std::pow(1.25, steps), event->position());
  event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) { dragFrom_ = event->position(); }

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
  if (zoom_ <= 1.0) return;
  // Each move adds only the way since the last event, so dragFrom_ has to follow at once;
  // otherwise earlier movement would be added again.
  offset_ += event->position() - dragFrom_;
  dragFrom_ = event->position();
  update();
}

ui::AppDialog* openScanImageDialog(QWidget* context, QImage image) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Rezeptscan");
  params.kind = ui::DialogAlertKind::panel;
  params.width = 900;
  // A null image is let through, and the view then paints the broken image icon.
  params.body = new ZoomableImageView(std::move(image));
  params.confirmLabel = QStringLiteral("Schließen");
  params.showConfirm = true;
  return ui::AppDialog::open(context, std::move(params));
}

// ---- the tile

PrescriptionScanTile::PrescriptionScanTile(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("prescription_scan_tile"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new ui::AppIcon(kScannerIcon, 20, ui::onPrimaryColor(this), this));
  auto* title = new QLabel(QStringLiteral("Rezeptscan"), this);
  QFont f = title->font();
  f.setBold(true);
  f.setPixelSize(16);
  title->setFont(f);
  QPalette light = title->palette();
  light.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
  title->setPalette(light);
  head->addWidget(title, 1);
  column->addLayout(head);

  preview_ = new FourByThree(this);
  preview_->setObjectName(QStringLiteral("prescription_scan_preview"));
  auto* grid = new QGridLayout(preview_);
  grid->setContentsMargins(0, 0, 0, 0);
  if (isPdf()) {
    // The dereference relies on isPdf(), which is true only when a path is there.
    picture_ = new ui::StoredPdfThumbnail(*params_.storedPath, ui::ImageFit::cover, preview_);
  } else if (params_.bytes && !params_.bytes->isEmpty()) {
    auto* picture = new capture::CapturedPicture(preview_);
    picture->setPicture(*params_.bytes);
    picture_ = picture;
  } else {
    // Also reached with neither bytes nor a path; the url is then unset.
    ui::SupabaseImageParams image;
    image.url = params_.storedPath;
    image.fit = ui::ImageFit::cover;
    image.borderRadius = 16;
    image.fallbackIcon = kBrokenImageIcon;
    picture_ = new ui::SupabaseImage(image, preview_);
  }
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  grid->addWidget(picture_, 0, 0);
  auto* corner = new QVBoxLayout;
  corner->setContentsMargins(0, 0, 8, 8);
  // The stretch pushes the badge down and the alignment pushes it right, into the lower corner of
  // the shared cell.
  corner->addStretch(1);
  corner->addWidget(new ZoomBadge(preview_), 0, Qt::AlignRight);
  grid->addLayout(corner, 0, 0);
  column->addWidget(preview_);

  auto* note = new QHBoxLayout;
  note->setSpacing(6);
  QColor faint = ui::onPrimaryColor(this);
  faint.setAlphaF(0.8f);
  note->addWidget(new ui::AppIcon(kAttachIcon, 14, faint, this));
  auto* text = new QLabel(QStringLiteral("Wird automatisch an die Rechnung angehängt"), this);
  QFont small = text->font();
  small.setPixelSize(12);
  text->setFont(small);
  QPalette pal = text->palette();
  pal.setColor(QPalette::WindowText, faint);
  text->setPalette(pal);
  note->addWidget(text, 1);
  column->addLayout(note);

  // A click anywhere on the preview opens the scan whole.
  auto* tap = new QWidget(preview_);
  // eventFilter recognises the catcher by this name, so the two strings must stay equal. Being the
  // last child created, the catcher lies above the picture and the badge.
  tap->setObjectName(QStringLiteral("prescription_scan_tap"));
  tap->setCursor(Qt::PointingHandCursor);
  grid->addWidget(tap, 0, 0);
  tap->installEventFilter(this);
}

// Held bytes are decoded anew on each call, and undecodable ones give a null image. The cast fails
// for the PDF thumbnail, which ends in the null image too.
QImage PrescriptionScanTile::shownImage() const {
  if (params_.bytes && !params_.bytes->isEmpty()) return QImage::fromData(*params_.bytes);
  if (auto* stored = qobject_cast<ui::SupabaseImage*>(picture_)) return stored->picture();
  return {};
}

void PrescriptionScanTile::open() {
  if (isPdf()) {
    shell::PdfViewerRouteArgs args;
    args.url = params_.storedPath;
    args.title = QStringLiteral("Rezept-Scan");
    args.onSendEmail = params_.onSendEmail;
    shell::PdfViewerRoute route(std::move(args));
    // The callback goes before the navigator. With neither of them the click has no effect.
    if (params_.pushRoute) {
      params_.pushRoute(std::move(route));
    } else if (shell::Navigator* navigator = shell::navigatorOf(this)) {
      launch(navigator->push(std::move(route)), navigator);
    }
    return;
  }
  openScanImageDialog(this, shownImage());
}

bool PrescriptionScanTile::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"prescription_scan_tap") {
    // After the event: the viewer or the dialog opens outside the handler.
    QMetaObject::invokeMethod(this, [this] { open(); }, Qt::QueuedConnection);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PrescriptionScanTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(params_.highlighted ? QPen(ui::tertiaryColorOf(this), 2) : Qt::NoPen);
  p.setBrush(ui::primaryColor(this));
  // The 2 px pen is centred on the outline, so the rectangle shrinks by 1 px on each side to keep
  // the border from being cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 24, 24);
}

}  // namespace tolvane
