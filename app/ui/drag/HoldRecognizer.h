#pragma once
// The hold of a press for surfaces that paint their items themselves (a
// widget per item would let HoldToDrag wrap it): a touch press that rests
// for the hold time without moving further than the touch slop is a hold;
// the surface then starts its drag or opens its menu. A press that moves
// away first, or ends, is no hold. The surface feeds its own events in;
// nothing is taken from the event queue. UI thread only.
#include "ui/drag/TouchDragFeedback.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane::ui {

class HoldRecognizer : public QObject {
 public:
  // `onHeld` gets the press position once the hold time has passed.
  explicit HoldRecognizer(std::function<void(QPointF)> onHeld, std::chrono::milliseconds holdTime = kTouchHoldTime,
                          QObject* parent = nullptr);
  ~HoldRecognizer() override;

  void press(QPointF pos);
  // True while the press may still become a hold.
  bool move(QPointF pos);
  // Ends the press; true when it had become a hold.
  bool release();
  void cancel();

  bool pending() const { return downAt_.has_value(); }
  bool held() const { return held_; }
  const QTimer& holdTimer() const { return timer_; }

 private:
  QTimer timer_{this};
  std::function<void(QPointF)> onHeld_;
  std::optional<QPointF> downAt_;
  bool held_ = false;
};

}  // namespace tolvane::ui
