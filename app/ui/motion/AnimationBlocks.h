#pragma once
// HopIn lets its child arrive at its place on an arc from a start point
// elsewhere on the screen (650 ms, up to 48 above the straight line), and
// fly back along it. BusyCaptions shows a working animation with a caption
// that changes every few seconds. Both honour reduce motion and take their
// time from an injectable clock.
#include "ui/theme/Theme.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

// Milliseconds since an arbitrary origin; tests inject their own.
using MotionClock = std::function<qint64()>;

// offset = start · (1 − e) + (0, −48 · sin(e · π)), e the ease-in-out
// cubic (0.645, 0.045, 0.355, 1.0) of t clamped to 0..1.
QPointF hopInOffset(const QPointF& startOffset, double t);

class HopIn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDurationMs = 650;
  static constexpr double kHopHeight = 48;

  // `originOf` answers the global start point, or none.
  HopIn(QWidget* child, std::function<std::optional<QPoint>()> originOf, QWidget* parent = nullptr);
  ~HopIn() override;

  // Returns the child along its arc to the start point; nothing when the
  // component is not shown, had no start point, or under reduce motion.
  void flyBack();
  void setClock(MotionClock clock);

  QWidget* child() const { return child_; }
  bool measured() const { return measured_; }
  double progress() const { return progress_; }
  QPointF startOffset() const { return startOffset_; }
  // The child's current offset from its place.
  QPointF offset() const { return hopInOffset(startOffset_, progress_); }
  bool running() const { return frames_.isActive(); }
  // Moves the clock on (tests call it after advancing their clock).
  void tick();

 Q_SIGNALS:
  void arrived();
  void flownBack();

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  void measure();
  void run(bool forward);
  void place();
  void dock();
  qint64 now() const;

  QPointer<QWidget> child_;
  std::function<std::optional<QPoint>()> originOf_;
  MotionClock clock_;
  QElapsedTimer elapsed_;
  QTimer frames_{this};
  QPointF startOffset_;
  double progress_ = 0;
  double runFrom_ = 0;
  bool forward_ = true;
  qint64 runStart_ = 0;
  bool measured_ = false;
  bool measureQueued_ = false;
};

// index = floor(elapsed / seconds per caption), clamped to the captions;
// -1 without captions.
int busyCaptionIndex(double elapsedSeconds, double secondsPerCaption, int count);

// The elapsed seconds since the component appeared, for its animation.
class ElapsedSeconds : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  double value() const { return value_; }
  void setValue(double v) {
    if (v == value_) return;
    value_ = v;
    Q_EMIT changed(v);
  }
 Q_SIGNALS:
  void changed(double seconds);

 private:
  double value_ = 0;
};

struct BusyCaptionsOptions {
  QColor textColor;
  QStringList captions;
  double secondsPerCaption = 4;
  // Builds the animation from the elapsed seconds and the animate flag.
  std::function<QWidget*(const ElapsedSeconds* elapsed, bool animate)> animation;
  std::optional<QSize> size;  // none: the animation fills the remaining height
  int gap = 16;
  std::optional<TextStyle> captionStyle;  // none: the theme's title-medium
};

class BusyCaptions : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCrossFadeMs = 380;

  explicit BusyCaptions(BusyCaptionsOptions options, QWidget* parent = nullptr);
  void setClock(MotionClock clock);

  const ElapsedSeconds* elapsed() const { return &elapsed_; }
  int captionIndex() const { return index_; }
  QString caption() const { return index_ >= 0 ? options_.captions[index_] : QString(); }
  QWidget* animationWidget() const { return animation_; }
  QWidget* captionWidget() const { return captionView_; }
  // Moves the clock on (tests call it after advancing their clock).
  void tick();

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  friend class BusyCaptionLine;
  qint64 now() const;

  BusyCaptionsOptions options_;
  MotionClock clock_;
  QElapsedTimer timer_;
  std::optional<qint64> origin_;
  ElapsedSeconds elapsed_;
  QTimer frames_{this};
  QWidget* animation_ = nullptr;
  QWidget* captionView_ = nullptr;
  int index_ = -1;
  int previousIndex_ = -1;
  qint64 changedAt_ = 0;  // clock of the last caption change
};

}  // namespace tolvane::ui
