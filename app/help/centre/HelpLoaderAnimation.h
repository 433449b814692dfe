#pragma once
// The typing indicator of the help chat: a few bouncing dots (the
// project's own animation, assets/animations/help_loader.json) drawn by
// the Lottie player into a 96 × 56 picture, every fill and stroke in
// white. Under reduced motion it shows one still frame. It runs its timer
// only while it is shown.
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace tolvane::help {

class LottieAnimation;

inline constexpr int kHelpLoaderWidth = 96;
inline constexpr int kHelpLoaderHeight = 56;

// The animation's frame `frame` (wrapped into its length) in white; a
// null picture when the animation cannot be read.
class HelpLoaderFrames {
 public:
  HelpLoaderFrames();
  ~HelpLoaderFrames();
  bool valid() const { return animation_ != nullptr; }
  int frameCount() const;
  double frameRate() const;
  QImage frame(int frame);

 private:
  std::unique_ptr<LottieAnimation> animation_;  // LottieAnimation.h
};

class HelpLoaderAnimation : public QWidget {
  Q_OBJECT
 public:
  explicit HelpLoaderAnimation(bool reduceMotion, QWidget* parent = nullptr);
  ~HelpLoaderAnimation() override;
  QSize sizeHint() const override { return {kHelpLoaderWidth, kHelpLoaderHeight}; }
  bool ticking() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  HelpLoaderFrames frames_;
  bool still_ = false;
  int frame_ = 0;
  QImage shown_;
  QTimer timer_;
};

}  // namespace tolvane::help
