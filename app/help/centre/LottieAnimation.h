#pragma once
// A Lottie animation drawn in white (every fill and stroke), from a module of
// the program's own loaded at the first animation: the Lottie player
// (rlottie) is not linked into the program, whose every start would load it.
// UI thread only.

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <memory>

namespace tolvane::help {

class LottieAnimation {
 public:
  virtual ~LottieAnimation() = default;
  virtual int frameCount() const = 0;
  virtual double frameRate() const = 0;
  // Frame `frame` (0 … frameCount() - 1) into premultiplied ARGB32 pixels.
  virtual void render(int frame, quint32* pixels, int width, int height, qsizetype bytesPerLine) = 0;
};

// The animation of `json` in white; null when it cannot be read or the
// module is missing or of another build (the cause logged).
std::unique_ptr<LottieAnimation> loadWhiteLottieAnimation(const QByteArray& json);

// The module's one function, `tolvane_white_lottie(version, json, size)`: a
// new animation (the caller owns it), or null.
inline constexpr int kLottieModuleInterface = 1;
using LottieModuleEntry = LottieAnimation* (*)(int version, const char* json, std::size_t size);

}  // namespace tolvane::help
