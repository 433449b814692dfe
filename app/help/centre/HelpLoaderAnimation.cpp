#include "help/centre/HelpLoaderAnimation.h"

#include <QFile>
#include <QPainter>

#include <rlottie.h>

namespace tolvane::help {

HelpLoaderFrames::HelpLoaderFrames() {
  QFile file(QStringLiteral(":/help/animations/help_loader.json"));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray json = file.readAll();
  // The cache key must be empty: a keyed animation is shared, and the
  // colour overrides below would then reach every holder.
  animation_ = rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
  if (!animation_) return;
  animation_->setValue<rlottie::Property::FillColor>("**", rlottie::Color(1, 1, 1));
  animation_->setValue<rlottie::Property::StrokeColor>("**", rlottie::Color(1, 1, 1));
}

HelpLoaderFrames::~HelpLoaderFrames() = default;

int HelpLoaderFrames::frameCount() const { return animation_ ? int(animation_->totalFrame()) : 0; }
double HelpLoaderFrames::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

QImage HelpLoaderFrames::frame(int frame) {
  if (!animation_ || frameCount() <= 0) return {};
  QImage image(kHelpLoaderWidth, kHelpLoaderHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), size_t(image.width()), size_t(image.height()),
                           size_t(image.bytesPerLine()));
  animation_->renderSync(size_t(((frame % frameCount()) + frameCount()) % frameCount()), surface);
  return image;
}

HelpLoaderAnimation::HelpLoaderAnimation(bool reduceMotion, QWidget* parent) : QWidget(parent), still_(reduceMotion) {
  setFixedSize(kHelpLoaderWidth, kHelpLoaderHeight);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const double rate = frames_.frameRate();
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
