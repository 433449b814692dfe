// The Lottie player (rlottie) for the help chat's typing indicator: a module
// of its own, loaded at the first animation (help/centre/LottieAnimation.cpp),
// that uses only rlottie's and Qt's functions.
#include "help/centre/LottieAnimation.h"

#include <rlottie.h>

#include <string>

namespace tolvane::help {

namespace {

class RlottieAnimation final : public LottieAnimation {
 public:
  explicit RlottieAnimation(std::unique_ptr<rlottie::Animation> animation) : animation_(std::move(animation)) {
    animation_->setValue<rlottie::Property::FillColor>("**", rlottie::Color(1, 1, 1));
    animation_->setValue<rlottie::Property::StrokeColor>("**", rlottie::Color(1, 1, 1));
  }
  int frameCount() const override { return int(animation_->totalFrame()); }
  double frameRate() const override { return animation_->frameRate(); }
  void render(int frame, quint32* pixels, int width, int height, qsizetype bytesPerLine) override {
    rlottie::Surface surface(pixels, size_t(width), size_t(height), size_t(bytesPerLine));
    animation_->renderSync(size_t(frame), surface);
  }

 private:
  std::unique_ptr<rlottie::Animation> animation_;
};

}  // namespace

}  // namespace tolvane::help

extern "C" __attribute__((visibility("default"))) tolvane::help::LottieAnimation* tolvane_white_lottie(
    int version, const char* json, std::size_t size) {
  if (version != tolvane::help::kLottieModuleInterface) return nullptr;
  // The cache key must be empty: a keyed animation is shared, and the
  // colour overrides would then reach every holder.
  auto animation = rlottie::Animation::loadFromData(std::string(json, size), std::string(), std::string(), false);
  if (!animation) return nullptr;
  return new tolvane::help::RlottieAnimation(std::move(animation));
}
