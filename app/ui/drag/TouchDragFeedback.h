#pragma once
// Touch drags of a draggable tile: `TouchDragFeedback` gives a haptic pulse
// when a touch becomes a long press or when a touch drag starts (at most one
// of each per gesture, none for a drag that follows a long press), and
// `HoldToDrag` starts a touch drag only after the pointer rested for the
// hold time while a mouse drag starts at once. Touch and mouse are told
// apart by the event's pointing device. Both watch the pointer events of
// their subtree without taking them. UI thread only.
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QPointerEvent;

namespace tolvane::ui {

inline constexpr std::chrono::milliseconds kTouchHoldTime{500};
// A touch that moved further than this is a drag or a swipe, not a hold.
inline constexpr double kTouchMoveSlop = 18;
// A mouse drag begins with the first move past this distance.
inline constexpr double kMouseDragSlop = 2;

bool isTouchPointer(const QPointerEvent& event);

// Watches presses, moves and releases of `owner`'s subtree and hands them on.
class SubtreePointerWatch : public QObject {
 public:
  enum class Phase { down, move, up, cancel };
  using Handler = std::function<void(Phase, const QPointerEvent&, QPointF ownerPos)>;
  SubtreePointerWatch(QWidget* owner, Handler handler);
  ~SubtreePointerWatch() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* owner_;
  Handler handler_;
  // An ignored event goes on to each ancestor as a copy: the same type,
  // time and place is the same event.
  struct Seen {
    int type = 0;
    quint64 timestamp = 0;
    QPointF global;
    bool operator==(const Seen&) const = default;
  };
  std::optional<Seen> lastSeen_;
  bool touchSequence_ = false;
};

class TouchDragFeedback : public QWidget {
  Q_OBJECT
 public:
  // The builder gets the wrapper (as parent) and the callback its drag
  // calls when it begins.
  using Builder = std::function<QWidget*(QWidget* context, std::function<void()> dragStarted)>;
  TouchDragFeedback(Builder builder, std::chrono::milliseconds holdTime = kTouchHoldTime, QWidget* parent = nullptr);
  ~TouchDragFeedback() override;

  QWidget* child() const { return child_; }
  const QTimer& holdTimer() const { return hold_; }
  void dragStarted();

 private:
  void handle(SubtreePointerWatch::Phase phase, const QPointerEvent& event, QPointF pos);
  void holdElapsed();
  void check();

  QTimer hold_{this};
  std::optional<QPointF> downAt_;
  bool touch_ = false;
  bool longPress_ = false;
  bool dragStarted_ = false;
  bool pulsed_ = false;
  bool moved_ = false;
  QWidget* child_ = nullptr;
  SubtreePointerWatch* watch_ = nullptr;
};

class HoldToDrag : public QWidget {
  Q_OBJECT
 public:
  // The builder gets the wrapper (as parent); `onDragStarted` is called
  // when a drag has started (after the hold for a touch), before the
  // `dragStarted` signal.
  using Builder = std::function<QWidget*(QWidget* context)>;
  HoldToDrag(Builder builder, std::function<void()> onDragStarted,
             std::chrono::milliseconds holdTime = kTouchHoldTime, QWidget* parent = nullptr);
  ~HoldToDrag() override;

  bool isDragging() const { return dragging_; }
  const QTimer& holdTimer() const { return hold_; }
  QWidget* child() const { return child_; }

 Q_SIGNALS:
  void dragStarted(QPointF pos);
  void dragMoved(QPointF pos);
  void dragEnded(QPointF pos);
  void dragCancelled();

 private:
  void handle(SubtreePointerWatch::Phase phase, const QPointerEvent& event, QPointF pos);
  void begin(QPointF pos);

  QTimer hold_{this};
  std::optional<QPointF> downAt_;
  QPointF lastPos_;
  bool touch_ = false;
  bool dragging_ = false;
  std::function<void()> onDragStarted_;
  QWidget* child_ = nullptr;
  SubtreePointerWatch* watch_ = nullptr;
};

}  // namespace tolvane::ui
