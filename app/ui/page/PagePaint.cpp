#include "ui/page/PagePaint.h"

#include <QPainter>

namespace tolvane::ui {

// The picture scaled into the area (never enlarged), multiplied with the
// tint colour.
QImage tintedPicture(const QImage& image, const QSize& area, const QColor& tint) {
  if (image.isNull() || area.isEmpty()) return {};
  const QSize s = image.size().scaled(area, Qt::KeepAspectRatio).boundedTo(image.size());
  const QImage scaled = image.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage tinted = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter t(&tinted);
    t.setCompositionMode(QPainter::CompositionMode_Multiply);
    t.fillRect(tinted.rect(), tint);
    t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    t.drawImage(0, 0, scaled);
  }
  return tinted;
}

}  // namespace tolvane::ui
