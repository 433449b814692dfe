#pragma once
// Scrolls an area while an item is dragged near its top or bottom edge. The
// wrapper watches the pointer moves of its subtree without taking them, and
// steps every scroll bar bound to the controller once per 16 ms tick while
// the speed is not 0. UI thread only.
#include "core/StateHolder.h"
#include "core/Stream.h"
#include "ui/drag/SharedScroll.h"

#include <QTimer>
#include <QWidget>

namespace tolvane::ui {

inline constexpr double kAutoScrollZone = 56;
inline constexpr double kAutoScrollMaxStep = 14;
inline constexpr int kAutoScrollTickMs = 16;

// Pixels per tick at y in a box `height` high: positive downwards, the
// bottom zone first; distances below 0 count as 0.
double dragAutoScrollSpeed(double y, double height, double topInset);

class DragAutoScroll : public QWidget {
  Q_OBJECT
 public:
  // `child` fills the wrapper; `dragging` is true while an item is dragged.
  DragAutoScroll(SharedScrollController& controller, const StateHolder<bool>& dragging, double topInset,
                 QWidget* child, QWidget* parent = nullptr);
  ~DragAutoScroll() override;

  double speed() const { return speed_; }
  const QTimer& tickTimer() const { return timer_; }
  // One step (the timer's); public for the tests, which never wait.
  void tick();
  // The pointer at y (wrapper coordinates) of a drag move.
  void pointerMoved(double y);
  void stop();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SharedScrollController& controller_;
  const StateHolder<bool>& dragging_;
  double topInset_;
  double speed_ = 0;
  QTimer timer_{this};
  Subscription draggingChanges_;
};

}  // namespace tolvane::ui
