/*
 * Draws the pen icon into an image, makes a QCursor of it and keeps that cursor on a widget as
 * colour, screen or pixel ratio change. PenCursorBinding::apply is the centre: construction, a new
 * colour, the first show and screen signals all lead there, and it asks loadPenCursor for a
 * cursor. That function looks in a cache shared by the whole process before it renders, so it
 * belongs on the UI thread. When no pen can be made, the widget gets a cross cursor instead.
 */
#include "ui/drawing/PenCursor.h"

#include "core/Log.h"
#include "ui/theme/Icons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace tolvane::ui {

namespace {

constexpr double kLogicalSize = 32;
// The hot spot lies near the lower left corner of the 32-unit square, in the same logical units.
constexpr double kHotX = 2;
constexpr double kHotY = 29;

struct CursorKey {
  QRgb rgba;
  double ratio;
  bool operator==(const CursorKey&) const = default;
};
// Stands in the key's own namespace so that QHash finds it by argument-dependent lookup.
size_t qHash(const CursorKey& k, size_t seed = 0) { return qHashMulti(seed, k.rgba, k.ratio); }

// Made cursors live for the rest of the run (UI thread only).
QHash<CursorKey, QCursor>& cursorCache() {
  static QHash<CursorKey, QCursor> cache;
  return cache;
}

}  // namespace

// At ratio 1.5 the image is 48 pixels wide and the hot spot (3, 44), since 43.5 rounds up. These
// are device pixels.
PenCursorGeometry penCursorGeometry(double r) {
  PenCursorGeometry g;
  g.imageSize = int(std::floor(kLogicalSize * r));
  // std::lround rounds halves away from zero.
  g.hotSpot = QPoint(int(std::lround(kHotX * r)), int(std::lround(kHotY * r)));
  return g;
}

QImage renderPenCursorImage(const QColor& color, double r, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return QImage();
  };
  if (!std::isfinite(r) || r <= 0) return fail(QStringLiteral("ungültiges Pixelverhältnis %1").arg(r));
  if (!qGuiApp) return fail(QStringLiteral("keine grafische Oberfläche"));
  const PenCursorGeometry g = penCursorGeometry(r);
  const QFont font = iconFont(icons::pen.style, int(std::lround(kLogicalSize * r)));
  const QRawFont raw = QRawFont::fromFont(font);
  // Qt silently substitutes another font when the requested family is not available. Comparing the
  // resolved family and checking for the glyph keeps a foreign character or an empty box from
  // becoming the cursor.
  if (!raw.isValid() || raw.familyName() != iconFontFamily(icons::pen.style) ||
      !raw.supportsCharacter(uint(icons::pen.codePoint))) {
    return fail(QStringLiteral("Symbolschrift ohne Stift-Zeichen"));
  }
  QImage image(g.imageSize, g.imageSize, QImage::Format_ARGB32_Premultiplied);
  // Also reached when the size rounds down to 0, that is for ratios below 1/32.
  if (image.isNull()) return fail(QStringLiteral("kein Bildspeicher"));
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(color);
    // Laid out at the origin: the line's top at y = 0.
    p.drawText(QPointF(0, QFontMetricsF(font).ascent()), iconText(icons::pen));
  }
  // Set only after painting: the font is already scaled by r, and a ratio set earlier would make
  // the painter scale it a second time.
  image.setDevicePixelRatio(r);
  return image;
}

std::optional<QCursor> loadPenCursor(const QColor& color, double r) {
  const CursorKey key{color.rgba(), r};
  // Only successes are cached. A failed combination is rendered and logged again on each call,
  // which PenCursorBinding avoids with its own list of failed colours.
  if (auto it = cursorCache().constFind(key); it != cursorCache().constEnd()) return *it;
  QString error;
  const QImage image = renderPenCursorImage(color, r, &error);
  if (image.isNull()) {
    log(QStringLiteral("⚠️ Stift-Cursor nicht verfuegbar: ") + error);
    return std::nullopt;
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(r);
  if (pixmap.isNull()) {
    log(QStringLiteral("⚠️ Stift-Cursor nicht verfuegbar: ") + QStringLiteral("kein Zeigerbild"));
    return std::nullopt;
  }
  // QCursor takes the hot spot in the pixmap's logical coordinates and
  // scales it by the pixmap's ratio.
  const QPoint hot = penCursorGeometry(r).hotSpot;
  // Dividing by r leads back to logical units: at ratio 1.5, (3, 44) becomes (2, 29).
  const QCursor cursor(pixmap, int(std::lround(hot.x() / r)), int(std::lround(hot.y() / r)));
  cursorCache().insert(key, cursor);
  return cursor;
}

// The widget is also the QObject parent, so the binding is destroyed along with it.
PenCursorBinding::PenCursorBinding(QWidget* widget, const QColor& color)
    : QObject(widget), widget_(widget), color_(color) {
  if (widget_) widget_->installEventFilter(this);
  apply();
}

void PenCursorBinding::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  apply();
}

void PenCursorBinding::apply() {
  if (!widget_) return;
  watchScreen();
  std::optional<QCursor> cursor;
  // A failure is remembered by colour alone, so that colour keeps the cross in this binding even
  // at another pixel ratio.
  if (!failed_.contains(color_.rgba())) {
    cursor = loadPenCursor(color_, widget_->devicePixelRatioF());
    if (!cursor) failed_.append(color_.rgba());
  }
  showsPen_ = cursor.has_value();
  widget_->setCursor(cursor ? *cursor : QCursor(Qt::CrossCursor));
}

void PenCursorBinding::watchScreen() {
  QWindow* window = widget_ ? widget_->window()->windowHandle() : nullptr;
  if (!window) return;
  if (!windowWatched_) {
    windowWatched_ = true;
    connect(window, &QWindow::screenChanged, this, [this] { apply(); });
  }
  if (window->screen() != screen_) {
    // Must run before screen_ is replaced; otherwise DPI changes on the screen just left would
    // keep triggering apply.
    if (screen_) disconnect(screen_, nullptr, this, nullptr);
    screen_ = window->screen();
    // A ratio change on the same screen comes with a new logical DPI.
    if (screen_) connect(screen_, &QScreen::logicalDotsPerInchChanged, this, [this] { apply(); });
  }
}

bool PenCursorBinding::eventFilter(QObject* watched, QEvent* event) {
  // The window handle exists only once the window is shown.
  if (watched == widget_ && event->type() == QEvent::Show && !windowWatched_) apply();
  // The event is only observed and goes on to the widget as usual.
  return QObject::eventFilter(watched, event);
}

std::optional<QCursor> createPenCursor(const QColor& color, double devicePixelRatio) {
  return loadPenCursor(color, devicePixelRatio);
}

QMap<FormDrawingPen, QCursor> preparePenCursors(const QColor& normalColor, const QColor& painColor,
                                                double devicePixelRatio, const PenCursorFactory& create) {
  QMap<FormDrawingPen, QCursor> cursors;
  const std::pair<FormDrawingPen, QColor> pens[] = {{FormDrawingPen::normal, normalColor},
                                                    {FormDrawingPen::pain, painColor}};
  for (const auto& [pen, color] : pens) {
    // A pen whose cursor cannot be made is left out of the map; cursorForPen relies on that to
    // detect it.
    if (std::optional<QCursor> cursor = create(color, devicePixelRatio)) cursors.insert(pen, *cursor);
  }
  return cursors;
}

std::optional<QCursor> cursorForPen(const QMap<FormDrawingPen, QCursor>& cursors, FormDrawingPen pen) {
  if (auto it = cursors.find(pen); it != cursors.end()) return *it;
  // A missing pain cursor falls back to the normal pen's; without that one too, the caller gets
  // none.
  if (auto it = cursors.find(FormDrawingPen::normal); it != cursors.end()) return *it;
  return std::nullopt;
}

}  // namespace tolvane::ui
