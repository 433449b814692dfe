#pragma once
// What the lock layer paints besides its widgets: the blurred, darkened
// picture of the application behind it, and the layer's look while it
// comes and goes (opacity, scale and the radial opening of the unlock).
//
// The picture is grabbed once at locking and blurred on a copy scaled down
// so that the blur's reach is a few pixels; painting it stretched back is
// cheap, so nothing is blurred per frame.

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

namespace tolvane::access {

inline constexpr double kLockBlurSigma = 24;
inline constexpr double kLockScreenDim = 0.35;
inline constexpr double kQuestionnaireLockDim = 0.45;

// A Gaussian blur of `source` with the standard deviation `sigma` (in the
// source's pixels) in both directions, returned at a reduced size; paint it
// stretched over the source's rectangle.
QImage blurredLockBackdrop(const QImage& source, double sigma = kLockBlurSigma);

// The application behind `layer` (its parent's content without the layer),
// blurred. A null image when there is nothing to grab.
QImage grabLockBackdrop(QWidget* layer, double sigma = kLockBlurSigma);

// The blurred picture stretched over `target`, black at `dim` over it.
void paintLockBackdrop(QPainter& painter, const QRect& target, const QImage& blurred, double dim = kLockScreenDim);

// The lock layer at animation value t (1 = fully shown).
struct LockLayerLook {
  double opacity = 1;
  double scale = 1;
  // 0: no mask; above 0 the unlock's opening has this progress.
  double opening = 0;
};
// `locking`: the shown access is locked (the layer comes), else it goes.
LockLayerLook lockLayerLook(double t, bool locking);

// The unlock's radial mask at progress `opening` (0 … 1) applied to a layer
// image: transparent out to 0.28 and opaque from 0.78 of a radius that grows
// from 0.12 to 1.35 of the image's shorter side, centred.
void applyUnlockMask(QImage& layer, double opening);

}  // namespace tolvane::access
