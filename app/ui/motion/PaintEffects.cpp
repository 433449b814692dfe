#include "ui/motion/PaintEffects.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tolvane::ui {

namespace {

constexpr double kBlurLayerSigma = 2.5;

// Fixed-point weights summing to 1 << 16.
std::vector<std::uint32_t> gaussianKernel(double sigma) {
  const int radius = int(std::ceil(3 * sigma));
  std::vector<double> w(size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    w[size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
    sum += w[size_t(i + radius)];
  }
  std::vector<std::uint32_t> out(w.size());
  std::uint32_t total = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    out[i] = std::uint32_t(std::lround(w[i] / sum * 65536.0));
    total += out[i];
  }
  // Rounding leftovers go to the centre, so a flat area keeps its value.
  out[size_t(radius)] += 65536u - total;
  return out;
}

// The first pass keeps 8 more bits per channel than the image, so that a
// faint spread does not round away between the passes.
// At most 255 · 256 per channel.
struct Wide {
  std::uint16_t a = 0, r = 0, g = 0, b = 0;
};

void blurRows(const QRgb* src, Wide* dst, int w, int h, const std::vector<std::uint32_t>& kernel) {
  const int radius = int(kernel.size() / 2);
  for (int y = 0; y < h; ++y) {
    const QRgb* in = src + qsizetype(y) * w;
    Wide* out = dst + qsizetype(y) * w;
    for (int x = 0; x < w; ++x) {
      std::uint64_t a = 0, r = 0, g = 0, b = 0;
      const int to = std::min(w - 1, x + radius);
      for (int k = std::max(0, x - radius); k <= to; ++k) {
        const QRgb px = in[k];
        if (!px) continue;
        const std::uint64_t wgt = kernel[size_t(k - x + radius)];
        a += qAlpha(px) * wgt;
        r += qRed(px) * wgt;
        g += qGreen(px) * wgt;
        b += qBlue(px) * wgt;
      }
      out[x] = {std::uint16_t((a + 128) >> 8), std::uint16_t((r + 128) >> 8), std::uint16_t((g + 128) >> 8),
                std::uint16_t((b + 128) >> 8)};
    }
  }
}

// Row after row, so that the source is read along its lines.
void blurColumns(const Wide* src, QRgb* dst, int w, int h, const std::vector<std::uint32_t>& kernel) {
  const int radius = int(kernel.size() / 2);
  constexpr std::uint64_t half = std::uint64_t(1) << 23;
  // At most 255 · 256 · 65536, within 32 bits.
  struct Sum {
    std::uint32_t a, r, g, b;
  };
  static thread_local std::vector<Sum> sums;
  sums.resize(static_cast<size_t>(w));
  auto channel = [](std::uint32_t v) { return int(std::min<std::uint64_t>(255, (std::uint64_t(v) + half) >> 24)); };
  for (int y = 0; y < h; ++y) {
    std::fill(sums.begin(), sums.end(), Sum{0, 0, 0, 0});
    const int to = std::min(h - 1, y + radius);
    for (int k = std::max(0, y - radius); k <= to; ++k) {
      const std::uint32_t wgt = kernel[size_t(k - y + radius)];
      const Wide* row = src + qsizetype(k) * w;
      for (int x = 0; x < w; ++x) {
        if (!row[x].a) continue;
        sums[size_t(x)].a += row[x].a * wgt;
        sums[size_t(x)].r += row[x].r * wgt;
        sums[size_t(x)].g += row[x].g * wgt;
        sums[size_t(x)].b += row[x].b * wgt;
      }
    }
    QRgb* out = dst + qsizetype(y) * w;
    for (int x = 0; x < w; ++x) {
      const Sum& t = sums[size_t(x)];
      out[x] = qRgba(channel(t.r), channel(t.g), channel(t.b), channel(t.a));
    }
  }
}

}  // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

QImage gaussianBlur(const QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return image;
  QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = src.width();
  const int h = src.height();
  const std::vector<std::uint32_t> kernel = gaussianKernel(sigma);
  // Kept between calls: a frame blurs several layers, and fresh large
  // buffers would fault in their pages every time.
  static thread_local std::vector<QRgb> packed;
  static thread_local std::vector<Wide> rows;
  packed.resize(size_t(w) * size_t(h));
  rows.resize(packed.size());
  for (int y = 0; y < h; ++y) std::copy_n(reinterpret_cast<const QRgb*>(src.constScanLine(y)), w, packed.begin() + qsizetype(y) * w);
  blurRows(packed.data(), rows.data(), w, h, kernel);
  blurColumns(rows.data(), packed.data(), w, h, kernel);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(image.devicePixelRatio());
  for (int y = 0; y < h; ++y) std::copy_n(packed.begin() + qsizetype(y) * w, w, reinterpret_cast<QRgb*>(out.scanLine(y)));
  return out;
}

void paintBlurred(QPainter& p, const QRectF& bounds, double sigma, const std::function<void(QPainter&)>& draw) {
  if (sigma <= 0) {
    draw(p);
    return;
  }
  const double margin = std::ceil(3 * sigma);
  const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
  if (area.isEmpty()) return;
  const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // A blur wider than 2.5 pixels is made at the resolution where it is 2.5
  // pixels wide: what it smooths away no pixel would show, and the cost falls
  // with the square of the scale.
  const double scale = ratio * (sigma > kBlurLayerSigma ? kBlurLayerSigma / sigma : 1.0);
  const QSize pixels(std::max(1, int(std::ceil(area.width() * scale))), std::max(1, int(std::ceil(area.height() * scale))));
  QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    lp.scale(scale, scale);
    lp.translate(-area.topLeft());
    draw(lp);
  }
  const QImage blurred = gaussianBlur(layer, sigma * scale);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(area.topLeft(), QSizeF(pixels) / scale), blurred);
  p.restore();
}

double pathLength(const QPainterPath& path) {
  double total = 0;
  for (const QPolygonF& contour : path.toSubpathPolygons()) {
    for (qsizetype i = 1; i < contour.size(); ++i) total += QLineF(contour[i - 1], contour[i]).length();
  }
  return total;
}

PathPrefix pathPrefix(const QPainterPath& path, double length) {
  PathPrefix out;
  if (length <= 0) return out;
  double left = length;
  for (const QPolygonF& contour : path.toSubpathPolygons()) {
    if (contour.isEmpty()) continue;
    QPolygonF part{contour.front()};
    for (qsizetype i = 1; i < contour.size() && left > 0; ++i) {
      const QLineF seg(contour[i - 1], contour[i]);
      const double len = seg.length();
      if (len >= left) {
        part.append(seg.pointAt(left / len));
        left = 0;
      } else {
        part.append(contour[i]);
        left -= len;
      }
    }
    out.polylines.append(part);
    out.end = part.back();
    if (left <= 0) break;
  }
  return out;
}

}  // namespace tolvane::ui
