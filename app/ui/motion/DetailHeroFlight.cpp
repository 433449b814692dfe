/*
 * Paints the frames of a flight between a card and a detail page from pictures taken in the
 * constructor. Progress arrives through setProgress(), directly or from a followed animation, and
 * each paint derives a complete frame from it, so frames don't depend on earlier ones. Linear time
 * drives opacities and colour, while the animation's value drives rectangles and corners. After
 * construction the content and avatar widgets are no longer read here, only their stored sizes and
 * rectangles.
 */
#include "ui/motion/DetailHeroFlight.h"

#include "ui/layout/Layout.h"
#include "ui/motion/PaintEffects.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Motion.h"

#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

namespace {

// Not clamped: a t outside 0..1 carries the result past either end, so an overshooting animation
// value overshoots in geometry too.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

CornerRadii lerpRadii(const CornerRadii& a, const CornerRadii& b, double t) {
  return {lerp(a.topLeft, b.topLeft, t), lerp(a.topRight, b.topRight, t), lerp(a.bottomRight, b.bottomRight, t),
          lerp(a.bottomLeft, b.bottomLeft, t)};
}

QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
  return QRectF(lerp(a.left(), b.left(), t), lerp(a.top(), b.top(), t), lerp(a.width(), b.width(), t),
                lerp(a.height(), b.height(), t));
}

// The layer of logical size `source` drawn to cover `box` (top centre or
// centred), cut at the box.
void drawCover(QPainter& p, const QImage& layer, const QSizeF& source, const QRectF& box, bool topAligned,
               double opacity) {
  if (layer.isNull() || opacity <= 0 || source.isEmpty() || box.isEmpty()) return;
  // The larger ratio fills the box on both axes and leaves the excess to the clip. A 100 x 100
  // source in a 300 x 200 box scales by 3 to 300 x 300; centred, 50 is cut at the top and at the
  // bottom, top aligned, 100 at the bottom.
  const double scale = std::max(box.width() / source.width(), box.height() / source.height());
  const QSizeF fitted = source * scale;
  const double x = box.left() + (box.width() - fitted.width()) / 2;
  const double y = topAligned ? box.top() : box.top() + (box.height() - fitted.height()) / 2;
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  // Multiplied so that an opacity already set on the painter still counts.
  p.setOpacity(p.opacity() * opacity);
  p.drawImage(QRectF(QPointF(x, y), fitted), layer);
  p.restore();
}

void refreshHideInScopeChildren(QWidget* root) {
  QList<HideInScopeChild*> parts = root->findChildren<HideInScopeChild*>();
  // findChildren() doesn't return the root itself, which may be such a part too.
  if (auto* self = qobject_cast<HideInScopeChild*>(root)) parts.prepend(self);
  for (HideInScopeChild* part : parts) part->refresh();
}

QImage renderWidget(QWidget* view, const QSize& size, double ratio) {
  // A visible widget with a size is left as it is, since resizing it would disturb what is on the
  // screen.
  if (!view->isVisible() || view->size().isEmpty()) view->resize(size);
  // A widget not yet shown may have a pending layout; activating it puts the children in place
  // before rendering.
  if (view->layout()) view->layout()->activate();
  // Allocated in device pixels but painted in logical ones: 100 x 50 at a ratio of 2 makes a 200 x
  // 100 image.
  QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage holds uninitialised memory, and rendering only the children leaves the gaps
  // between them untouched.
  image.fill(Qt::transparent);
  view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace

double heroInterval(double t, double a, double b) {
  static const QEasingCurve curve = cubicCurve(0.42, 0.0, 0.58, 1.0);
  // The ends must differ, as their distance is the divisor. For 0.2 to 0.7, t = 0.45 is halfway
  // and the symmetric curve also gives 0.5; before 0.2 the result is 0, after 0.7 it is 1.
  return curve.valueForProgress(std::clamp((t - a) / (b - a), 0.0, 1.0));
}

HeroFlightFrame heroFlightFrame(const DetailHeroFlightEnds& ends, bool hasCardLayer, bool hasAvatarLayers, double t,
                                double v) {
  HeroFlightFrame f;
  // The page end has square corners, so the rounding is gone when v reaches 1.
  f.clipRadii = lerpRadii(ends.cardCornerRadius, CornerRadii{}, v);
  const double toPage = heroInterval(t, 0.2, 0.7);
  f.fillColor = ends.cardColor ? lerpColor(*ends.cardColor, ends.pageColor, toPage) : ends.pageColor;
  // With a card layer the fill comes up while the card fades out.
  if (hasCardLayer) f.fillColor.setAlphaF(float(f.fillColor.alphaF() * heroInterval(t, 0, 0.4)));
  f.detailOpacity = toPage;
  // At t = 0.2 the card is at 0.5, and so is the factor on the fill's alpha, while the detail
  // content only starts to appear.
  f.cardOpacity = hasCardLayer ? 1 - heroInterval(t, 0, 0.4) : 0;
  f.avatar = hasAvatarLayers && ends.cardAvatar && ends.detailAvatar;
  if (f.avatar) {
    f.avatarRect = lerpRect(ends.cardAvatar->rect, ends.detailAvatar->rect, v);
    f.avatarRadii = lerpRadii(ends.cardAvatar->radii, ends.detailAvatar->radii, v);
    // The detail avatar, painted on top, is fully opaque by 0.7, just when the card's begins to
    // fade, so the background doesn't show through between them.
    f.cardAvatarOpacity = 1 - heroInterval(t, 0.7, 1.0);
    f.detailAvatarOpacity = heroInterval(t, 0.25, 0.7);
  }
  return f;
}

QImage grabHiddenInScope(QWidget* content, const QSize& size, double ratio) {
  // The null image returned here makes hasCardLayer() false for a card and lets drawCover() skip
  // the layer.
  if (!content || size.isEmpty()) return {};
  auto* scope = new HideInScope(content);
  // The parts are refreshed once with the scope in place, before rendering, and once after its
  // deletion; without the second pass the live content would keep the state taken on for the
  // picture.
  refreshHideInScopeChildren(content);
  QImage image = renderWidget(content, size, ratio);
  delete scope;
  refreshHideInScopeChildren(content);
  return image;
}

DetailHeroFlight::DetailHeroFlight(DetailHeroFlightEnds ends, QWidget* parent)
    : QWidget(parent), ends_(std::move(ends)) {
  setAttribute(Qt::WA_TranslucentBackground);
  const double ratio = devicePixelRatioF();
  // Rounded up so fractional sizes lose no edge: 99.2 becomes 100.
  auto pixels = [](const QSizeF& s) { return QSize(int(std::ceil(s.width())), int(std::ceil(s.height()))); };
  if (ends_.detailContent) detailLayer_ = grabHiddenInScope(ends_.detailContent, pixels(ends_.detailSize), ratio);
  if (ends_.cardSize && !ends_.cardSize->isEmpty()) {
    if (ends_.cardContent) {
      cardLayer_ = grabHiddenInScope(ends_.cardContent, pixels(*ends_.cardSize), ratio);
    } else if (!ends_.cardSnapshot.isNull()) {
      // The snapshot stretched over the card's box.
      cardLayer_ = QImage((*ends_.cardSize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      // Set before the painter opens, so that the target rectangle below is in logical units.
      cardLayer_.setDevicePixelRatio(ratio);
      cardLayer_.fill(Qt::transparent);
      QPainter p(&cardLayer_);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(QPointF(0, 0), *ends_.cardSize), ends_.cardSnapshot);
    }
  }
  // The moving avatar only with both avatar ends and real card content (a
  // snapshot carries its avatar inside).
  if (ends_.cardContent && ends_.cardAvatar && ends_.detailAvatar && ends_.cardAvatar->view &&
      ends_.detailAvatar->view) {
    cardAvatarLayer_ = renderWidget(ends_.cardAvatar->view, pixels(ends_.cardAvatar->rect.size()), ratio);
    detailAvatarLayer_ = renderWidget(ends_.detailAvatar->view, pixels(ends_.detailAvatar->rect.size()), ratio);
  }
}

void DetailHeroFlight::setProgress(double t, double v) {
  t_ = t;
  v_ = v;
  update();
}

void DetailHeroFlight::follow(QVariantAnimation* animation) {
  if (!animation) return;
  // The lambda holds the animation as a plain pointer, but runs only now and on that animation's
  // own signal; the connection ends with either object.
  auto read = [this, animation] {
    const double duration = animation->duration();
    // An animation without a duration counts as finished. Running backwards, its current time
    // falls, and the same frames are shown in reverse.
    const double t = duration > 0 ? std::clamp(animation->currentTime() / duration, 0.0, 1.0) : 1.0;
    setProgress(t, animation->currentValue().toDouble());
  };
  connect(animation, &QVariantAnimation::valueChanged, this, read);
  // Takes the current state at once, so the first paint doesn't wait for a change of value.
  read();
}

HeroFlightFrame DetailHeroFlight::frame() const {
  return heroFlightFrame(ends_, hasCardLayer(), hasAvatarLayers(), t_, v_);
}

void DetailHeroFlight::paintEvent(QPaintEvent*) {
  const HeroFlightFrame f = frame();
  const QRectF box = rect();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The rounded clip comes first, so the fill and the layers are all cut to the flight's shape.
  p.setClipPath(roundedRectPath(box, f.clipRadii));
  p.fillRect(box, f.fillColor);
  drawCover(p, detailLayer_, ends_.detailSize, box, true, f.detailOpacity);
  if (ends_.cardSize) drawCover(p, cardLayer_, *ends_.cardSize, box, true, f.cardOpacity);
  // f.avatar is set only when both avatar ends exist, which makes the dereferences below valid.
  if (f.avatar && !f.avatarRect.isEmpty()) {
    p.save();
    // Intersected with the outer clip, so the avatar can't paint outside the flight's rounded box.
    p.setClipPath(roundedRectPath(f.avatarRect, f.avatarRadii), Qt::IntersectClip);
    drawCover(p, cardAvatarLayer_, ends_.cardAvatar->rect.size(), f.avatarRect, false, f.cardAvatarOpacity);
    drawCover(p, detailAvatarLayer_, ends_.detailAvatar->rect.size(), f.avatarRect, false, f.detailAvatarOpacity);
    p.restore();
  }
}

}  // namespace tolvane::ui
