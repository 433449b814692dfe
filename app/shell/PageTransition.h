#pragma once
// The frame's page transition: the new page zooms in while it fades in.
// Under reduced motion it jumps to its end state. The frames are a pure
// function of the elapsed time, so the navigator and the tests read the
// same values; PageTransition drives them on the event loop's timer.
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <chrono>
#include <functional>

class QWidget;

namespace tolvane::shell {

inline constexpr std::chrono::milliseconds kPageTransitionDuration{300};
inline constexpr double kPageTransitionStartScale = 0.85;

struct PageTransitionFrame {
  double scale = 1.0;    // of the incoming page, about its centre
  double opacity = 1.0;  // of the incoming page
  bool finished = true;
  bool operator==(const PageTransitionFrame&) const = default;
};

// The frame `elapsed` after the start; the end state from the duration on,
// and at once under reduced motion.
PageTransitionFrame pageTransitionFrame(std::chrono::milliseconds elapsed, bool reduceMotion,
                                        std::chrono::milliseconds duration = kPageTransitionDuration);

// Runs the transition, handing each frame to `apply` (the navigator paints
// the incoming page with it); the last frame is always the end state.
class PageTransition : public QObject {
  Q_OBJECT
 public:
  using Apply = std::function<void(const PageTransitionFrame&)>;
  // Under the application's reduce-motion setting.
  explicit PageTransition(Apply apply, QObject* parent = nullptr);
  PageTransition(Apply apply, bool reduceMotion, QObject* parent = nullptr);
  void start();
  bool isRunning() const { return animation_.state() == QAbstractAnimation::Running; }

 private:
  Apply apply_;
  bool reduceMotion_;
  QVariantAnimation animation_;
};

}  // namespace tolvane::shell
