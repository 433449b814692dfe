#pragma once
// The guide figure as a control: follows the requests of its signals, runs
// the seven clocks (idle loop, motion, wink, massage, drag cycle, drag blend,
// offline), blinks, dozes, follows the pointer with its eyes and hands every
// frame to the painter. One timer drives everything and runs only while a
// clock runs or a blink or the doze is due.
#include "help/figure/TolClock.h"
#include "help/figure/TolFigurePainter.h"
#include "help/figure/TolFigureSignals.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace tolvane::help {

// Which of the signals a figure follows; a signal not followed is absent.
enum class TolFollow : unsigned {
  none = 0,
  pointer = 1u << 0,
  activity = 1u << 1,
  motion = 1u << 2,
  wink = 1u << 3,
  massage = 1u << 4,
  drag = 1u << 5,
  offline = 1u << 6,
  all = 0x7F,
};
constexpr TolFollow operator|(TolFollow a, TolFollow b) { return TolFollow(unsigned(a) | unsigned(b)); }
constexpr bool follows(TolFollow set, TolFollow one) { return (unsigned(set) & unsigned(one)) != 0; }

struct TolFigureParams {
  double size = 56;
  TolMood mood = TolMood::idle;
  bool showDot = false;
  bool animate = true;
  std::optional<QPointF> lookOverride;
  TolFigureSignals* inputs = nullptr;
  TolFollow follow = TolFollow::none;
  bool followMood = false;  // take the mood from the inputs
};

class TolFigure : public QWidget {
  Q_OBJECT
 public:
  explicit TolFigure(TolFigureParams params, QWidget* parent = nullptr, TolTimeSource time = TolTimeSource::system());
  ~TolFigure() override;

  // Replaces the inputs (the overlay rebuilds its figure's parameters).
  void setParams(TolFigureParams params);
  const TolFigureParams& params() const { return params_; }
  void setMood(TolMood mood);

  // The system's reduce-motion setting is read again, then the idle rules run.
  void refreshSurroundings();

  bool figureAnimates() const { return params_.animate && !reduced_; }
  TolPose currentPose() const;
  TolFigurePainter frame() const;

  // Advances clocks and due timers to the time source's present (the timer
  // calls it; tests call it after moving their time source).
  void tick();

  // For tests and the overlay.
  double blinkValue() const { return blink_; }
  QPointF gaze() const { return gaze_; }
  bool awake() const { return awake_; }
  std::optional<qint64> nextBlinkAt() const { return blinkAt_; }
  bool dozeTimerPending() const { return dozeAt_.has_value(); }
  bool ticking() const { return ticker_ && ticker_->isActive(); }
  int clocksCreated() const;
  bool idleLoopRunning() const;
  int framesPainted() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  enum Clock { idleLoop, motionClock, winkClock, massageClock, dragCycle, dragBlend, offlineClock, clockCount };
  TolClock& clock(Clock which);
  const TolClock* peek(Clock which) const;
  double clockValue(Clock which) const;
  bool clockRunning(Clock which) const;

  void subscribe();
  void unsubscribe();
  void runIdleRules(qint64 now);
  void scheduleBlink(qint64 now);
  void cancelBlink();
  void onPointer();
  void onActivity();
  void onMotion();
  void onWink();
  void onMassage();
  void onDrag();
  void onOffline();
  void advanceClocks(qint64 now);
  void afterChange();  // repaint when a frame source moved, then the timer
  void reschedule(qint64 now);

  TolFigureParams params_;
  TolTimeSource time_;
  QPointer<TolFigureSignals> source_;
  std::array<std::unique_ptr<TolClock>, clockCount> clocks_;
  QTimer* ticker_ = nullptr;  // created on first need

  std::optional<TolMotion> motion_;
  std::optional<TolMassageRequest> massage_;
  std::optional<TolDragStyle> dragStyle_;  // the last style received
  bool dragHeld_ = false;
  double blink_ = 0;
  QPointF gaze_;
  std::optional<qint64> blinkAt_;
  bool blinkClosing_ = false;
  std::optional<qint64> dozeAt_;
  bool awake_ = true;
  bool reduced_ = false;
  std::array<double, 10> lastSources_{};  // the nine frame sources (gaze as x and y)
  int painted_ = 0;
};

}  // namespace tolvane::help
