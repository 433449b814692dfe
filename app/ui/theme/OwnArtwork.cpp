#include "ui/theme/OwnArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {

QString normalised(const QString& asset) {
  QString rel = asset;
  if (rel.startsWith(QStringLiteral("assets/"))) rel = rel.mid(7);
  return rel;
}

// A calm background: soft overlapping hills rising to the lower right corner
// (where the pages place their backgrounds), light grey with falling alpha.
QImage hills(int seed) {
  const QSize size(720, 480);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (int layer = 0; layer < 4; ++layer) {
    const double base = size.height() * (0.45 + 0.13 * layer);
    const double amplitude = 38.0 - 6 * layer;
    const double phase = 0.9 * seed + 1.7 * layer;
    QPainterPath path;
    path.moveTo(0, size.height());
    for (int x = 0; x <= size.width(); x += 8) {
      const double t = double(x) / size.width();
      const double y = base - t * (140 - 20 * layer) + amplitude * std::sin(phase + t * 5.2);
      path.lineTo(x, y);
    }
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    const int grey = 200 - 30 * layer;
    p.fillPath(path, QColor(grey, grey, grey, 70 + 40 * layer));
  }
  // A sun (or a lamp) above the hills, a ring for the second picture.
  const QPointF centre(size.width() * (0.62 + 0.1 * (seed % 2)), size.height() * 0.26);
  if (seed % 2 == 0) {
    p.setBrush(QColor(230, 230, 230, 150));
    p.drawEllipse(centre, 48, 48);
  } else {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(220, 220, 220, 160), 10));
    p.drawEllipse(centre, 54, 54);
  }
  // Fades in from the left edge, so the picture has no border where the
  // page's colour meets it.
  QLinearGradient fade(0, 0, size.width() * 0.55, 0);
  fade.setColorAt(0, QColor(0, 0, 0, 0));
  fade.setColorAt(1, QColor(0, 0, 0, 255));
  p.setPen(Qt::NoPen);
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  p.fillRect(image.rect(), fade);
  return image;
}

struct Drawn {
  const char* name;
  QImage (*draw)();
};

QImage officeBackground() { return hills(0); }
QImage therapistBackground() { return hills(1); }

constexpr Drawn drawn[] = {
    {"images/background/office.webp", &officeBackground},
    {"images/background/therapist_male.webp", &therapistBackground},
};

}  // namespace

void paintTolvaneMark(QPainter& p, const QRectF& box, const QColor& tile, const QColor& glyph) {
  // Drawn on a grid of 64 units.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  p.scale(box.width() / 64.0, box.height() / 64.0);
  p.setPen(Qt::NoPen);
  QPainterPath square;
  square.addRoundedRect(QRectF(1, 1, 62, 62), 15, 15);
  p.fillPath(square, tile);
  QPainterPath letter;
  letter.addRoundedRect(QRectF(13, 15, 24, 9), 4.5, 4.5);    // the left arm
  letter.addRoundedRect(QRectF(27.5, 15, 9, 35), 4.5, 4.5);  // the stem
  letter.addRect(QRectF(27.5, 15, 9, 9));                    // their joint, square
  QPainterPath leaf;                                          // the right arm
  leaf.moveTo(32, 24);
  leaf.cubicTo(35, 13, 43, 9.5, 52, 10);
  leaf.cubicTo(51.5, 19, 44, 25, 32, 24);
  p.fillPath(letter.united(leaf), glyph);
  // The leaf's vein in the tile's colour.
  p.setPen(QPen(tile, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(38, 20), QPointF(48, 13.5));
  p.restore();
}

QImage tolvaneMark(int side, qreal devicePixelRatio, const QColor& tile, const QColor& glyph) {
  const qreal ratio = std::max<qreal>(1, devicePixelRatio);
  const int pixels = int(std::ceil(side * ratio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    paintTolvaneMark(p, QRectF(0, 0, pixels, pixels), tile, glyph);
  }
  image.setDevicePixelRatio(ratio);
  return image;
}

QImage ownArtwork(const QString& asset) {
  const QString rel = normalised(asset);
  for (const Drawn& d : drawn)
    if (rel == QLatin1String(d.name)) return d.draw();
  // Any other background the pages may name gets a picture of its own kind.
  if (rel.startsWith(QStringLiteral("images/background/"))) return hills(int(qHash(rel) % 7));
  return {};
}

QStringList ownArtworkNames() {
  QStringList names;
  for (const Drawn& d : drawn) names << QString::fromLatin1(d.name);
  return names;
}

}  // namespace tolvane::ui
