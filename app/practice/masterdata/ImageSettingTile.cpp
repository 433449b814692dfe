/*
 * Shows a picture tile in three layers: a tinted rounded background painted by the tile, the
 * picture above it, and an overlay with fade, caption and edit mark on top. Both children let
 * mouse events through, so a click reaches the tile and ends in tap. The corner radius of 16 is
 * repeated in each layer and has to stay equal.
 */
#include "practice/masterdata/ImageSettingTile.h"

#include "ui/images/SupabaseImage.h"
#include "ui/theme/Theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kTileEditIcon{0xE3C9};

// The fade, the caption and the edit mark over the picture; taps pass through.
class TileOverlay : public QWidget {
 public:
  TileOverlay(QString caption, QWidget* parent) : QWidget(parent), caption_(std::move(caption)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 16, 16);
    // Without the clip the fade would darken the square corners outside the rounded picture.
    p.setClipPath(clip);
    QLinearGradient fade(0, 0, 0, height());
    // Clear down to 55% of the height, then darkening to alpha 140 at the bottom edge; in a tile
    // 140 high the fade starts at 77.
    fade.setColorAt(0.55, QColor(0, 0, 0, 0));
    fade.setColorAt(1.0, QColor(0, 0, 0, int(255 * 0.55)));
    p.fillRect(rect(), fade);
    p.setPen(Qt::white);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignBottom, caption_);
    p.setFont(ui::iconFont(ui::IconStyle::outlined, 18));
    // The box ends 10 short of the right edge, the same distance as from the top.
    p.drawText(QRect(width() - 36, 10, 26, 26), Qt::AlignCenter, ui::iconText(kTileEditIcon));
  }

 private:
  QString caption_;
};

}  // namespace

ImageSettingTile::ImageSettingTile(ImageSettingTileParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("image-setting-tile"));
  setAccessibleName(params_.caption);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(120);
  ui::SupabaseImageParams ip;
  ip.url = params_.imageUrl;
  ip.fit = ui::ImageFit::cover;
  ip.borderRadius = 16;
  ip.fallbackIcon = params_.placeholderIcon;
  ip.fallbackColor = params_.color.value_or(ui::secondaryColor(this));
  image_ = new ui::SupabaseImage(ip, this);
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Created after the image, so it is stacked above it.
  overlay_ = new TileOverlay(params_.caption, this);
}

void ImageSettingTile::setImageUrl(std::optional<QString> url) {
  // Copied before the move in the next line, which may leave url without its text.
  params_.imageUrl = url;
  image_->setUrl(std::move(url));
}

void ImageSettingTile::tap() {
  if (params_.onTap) params_.onTap();
}

void ImageSettingTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor tint = params_.color.value_or(ui::secondaryColor(this));
  // Replaces whatever alpha the given colour had.
  tint.setAlpha(110);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}

void ImageSettingTile::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The children are in no layout, so their size follows the tile only through this handler.
  image_->setGeometry(rect());
  overlay_->setGeometry(rect());
  overlay_->raise();
}

void ImageSettingTile::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the tile cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

}  // namespace tolvane::practice
