/*
 * Plays the busy animation: `HelpLoaderFrames` renders single frames from a bundled Lottie file,
 * and the widget's timer steps through them. Each tick renders one frame into `shown_`, and
 * painting just draws that image. If the file cannot be opened, the frames are null images and
 * nothing is drawn.
 */
#include "help/centre/HelpLoaderAnimation.h"

#include "help/centre/LottieAnimation.h"

#include <QFile>
#include <QPainter>

namespace tolvane::help {

HelpLoaderFrames::HelpLoaderFrames() {
  QFile file(QStringLiteral(":/help/animations/help_loader.json"));
  if (!file.open(QIODevice::ReadOnly)) return;
  // Every fill and stroke in white; each holder has its own.
  animation_ = loadWhiteLottieAnimation(file.readAll());
}

HelpLoaderFrames::~HelpLoaderFrames() = default;

int HelpLoaderFrames::frameCount() const { return animation_ ? animation_->frameCount() : 0; }
double HelpLoaderFrames::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

QImage HelpLoaderFrames::frame(int frame) {
  if (!animation_ || frameCount() <= 0) return {};
  QImage image(kHelpLoaderWidth, kHelpLoaderHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Wraps the number into the valid range, negative ones included: with 60 frames, 61 gives 1 and
  // -1 gives 59.
  animation_->render(((frame % frameCount()) + frameCount()) % frameCount(), reinterpret_cast<quint32*>(image.bits()),
                     image.width(), image.height(), image.bytesPerLine());
  return image;
}

HelpLoaderAnimation::HelpLoaderAnimation(bool reduceMotion, QWidget* parent) : QWidget(parent), still_(reduceMotion) {
  setFixedSize(kHelpLoaderWidth, kHelpLoaderHeight);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const double rate = frames_.frameRate();
  // The fraction is cut off, so 60 frames a second give 16 ms; without a rate it is 33 ms.
  timer_.setInterval(rate > 0 ? int(1000.0 / rate) : 33);
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++frame_;
    shown_ = frames_.frame(frame_);
    update();
  });
  // The still frame: the dots at mid-bounce read as "waiting".
  frame_ = still_ ? frames_.frameCount() / 4 : 0;
  shown_ = frames_.frame(frame_);
}

HelpLoaderAnimation::~HelpLoaderAnimation() = default;

// `frame_` survives hiding, so the animation goes on where it stopped. A still one never starts
// the timer.
void HelpLoaderAnimation::showEvent(QShowEvent*) {
  if (!still_ && frames_.valid()) timer_.start();
}

void HelpLoaderAnimation::hideEvent(QHideEvent*) { timer_.stop(); }

void HelpLoaderAnimation::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter p(this);
  p.drawImage(QPoint(0, 0), shown_);
}

}  // namespace tolvane::help
