/*
 * Shows the captured picture under the progress texts, with an optional flip button above both.
 * CapturedPicture keeps the decoded image and the mirror flag apart and combines them when it
 * paints, so a flip never changes the stored image. The button only calls the given callback;
 * whoever owns the view has to call setMirrored in answer.
 */
#include "capture/dialog/CaptureAnalysisView.h"

#include "capture/overlay/AnalysisProgressMessages.h"
#include "ui/buttons/Buttons.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::capture {

namespace {
constexpr ui::IconGlyph kFlipGlyph{0xE3E8};
}

void CapturedPicture::setPicture(const QByteArray& bytes) {
  // Bytes that cannot be decoded give a null image, which also replaces an earlier one; painting
  // then stops after the dark background.
  image_ = QImage::fromData(bytes);
  update();
}

void CapturedPicture::setMirrored(bool on) {
  mirrored_ = on;
  update();
}

void CapturedPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 32, 32);
  p.setClipPath(clip);
  p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
  if (image_.isNull()) return;
  const QImage shown = mirrored_ ? image_.mirrored(true, false) : image_;
  // Expanding fills the box and lets the longer direction overhang: a 400 x 300 picture in a 200 x
  // 200 box becomes about 267 x 200 and starts at x = -33, so both sides lose the same amount.
  const QSizeF cover = QSizeF(shown.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
  const QRectF target(QPointF((width() - cover.width()) / 2, (height() - cover.height()) / 2), cover);
  p.drawImage(target, shown);
}

CaptureAnalysisView::CaptureAnalysisView(QStringList messages, std::function<void()> onToggleMirror, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("capture_analysis"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  picture_ = new CapturedPicture(this);
  grid->addWidget(picture_, 0, 0);
  overlay_ = new AnalysisProgressMessages(std::move(messages), this);
  // Same grid cell as the picture, so the two overlap. Later children lie on top, which is why the
  // picture is created first and the flip button last.
  grid->addWidget(overlay_, 0, 0);
  // Without a callback mirror_ stays null, so callers of mirrorButton() must expect that.
  if (!onToggleMirror) return;
  ui::IconButtonParams flip;
  flip.icon = kFlipGlyph;
  flip.color = QColor(Qt::white);
  flip.fillColor = QColor(0, 0, 0, 115);
  flip.tooltip = QStringLiteral("Spiegeln");
  flip.onPressed = std::move(onToggleMirror);
  auto* button = new ui::IconActionButton(flip, this);
  button->setObjectName(QStringLiteral("capture_mirror"));
  mirror_ = button;
  // A layout of its own in the shared cell: the stretch below pushes the button to the top, the
  // alignment to the right.
  auto* corner = new QVBoxLayout;
  corner->setContentsMargins(0, 12, 12, 0);
  corner->addWidget(mirror_, 0, Qt::AlignRight);
  corner->addStretch(1);
  grid->addLayout(corner, 0, 0);
}

QStringList CaptureAnalysisView::messages() const { return overlay_->messages(); }
QString CaptureAnalysisView::message() const { return overlay_->message(); }

}  // namespace tolvane::capture
