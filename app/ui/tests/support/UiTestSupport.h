#pragma once
// Helpers of the kit's tests: renderings into QImage, saved as PNG under the
// build folder when TOLVANE_SAVE_TEST_IMAGES=1, and event pumping.
#include "core/tests/EventDrain.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;

namespace tolvane::ui::testing {

// The widget rendered at its current size (laid out first) on `background`.
QImage renderWidget(QWidget& w, const QColor& background = QColor(0x06, 0x67, 0x5F));
// Writes <build>/app/ui/test-images/<name>.png when TOLVANE_SAVE_TEST_IMAGES=1.
void maybeSaveImage(const QImage& image, const QString& name);
// A painter value's output at `size` on transparency (premultiplied ARGB,
// as the kit's layers are), saved as <name>.png when images are saved.
template <class Painter>
QImage renderPainter(const Painter& painter, QSize size, const QString& name = {}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  p.end();
  if (!name.isEmpty()) maybeSaveImage(image, name);
  return image;
}
// Runs queued events and deferred deletes until none is left.
inline void drainEvents() { ::tolvane::testing::drainPostedEvents(::tolvane::testing::Deletions::run); }
// Runs events until `done` holds; false when it did not within the limit
// (a generous bound against a hanging test, not a timing assertion).
bool waitUntil(const std::function<bool()>& done, int limitMs = 10000);
// Colour distance (sum of channel differences), for anti-aliased edges.
int colorDistance(const QColor& a, const QColor& b);

// Reduce motion on for the scope (the test main turns it off).
struct ReducedMotion {
  ReducedMotion();
  ~ReducedMotion();
  ReducedMotion(const ReducedMotion&) = delete;
  ReducedMotion& operator=(const ReducedMotion&) = delete;
};

}  // namespace tolvane::ui::testing
