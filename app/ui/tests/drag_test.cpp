/*
 * Checks scrolling at the edges of a box during a drag, the haptic pulses of touch drags, and the
 * hold that must pass before a finger can drag. Mouse and touch input are both sent as mouse
 * events and differ in the pointing device they carry. Time never has to pass: hold timers are
 * fired by hand and scroll ticks are called directly. Haptics go to a recorder that is installed
 * for the whole process, so the touch fixture removes it again in TearDown.
 */
#include "UiTestSupport.h"
#include "core/StateHolder.h"
#include "ui/drag/DragAutoScroll.h"
#include "ui/drag/Haptics.h"
#include "ui/drag/SharedScroll.h"
#include "ui/drag/TouchDragFeedback.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

class RecordingHaptics : public Haptics {
 public:
  void pulse(HapticKind kind) override { pulses.append(kind); }
  QList<HapticKind> pulses;
};

const QPointingDevice& touchScreen() {
  // Events hold only a pointer to their device, so it is static and outlives them. The touch
  // screen type is what tells a finger from the mouse.
  static QPointingDevice device(QStringLiteral("test touch screen"), 4711, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
  return device;
}

// A press, move or release at `pos` of `target`, from the mouse or a finger.
void pointer(QWidget* target, QEvent::Type type, QPointF pos, bool touch) {
  const QPointingDevice* device = touch ? &touchScreen() : QPointingDevice::primaryPointingDevice();
  // As Qt does it, a move names no button as its cause, and a release lists none as still pressed.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, pos, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier, device);
  QApplication::sendEvent(target, &event);
}

void fire(const QTimer& timer) {
  ASSERT_TRUE(timer.isActive());
  // Emits timeout by name, since the signal is private and cannot be emitted from outside QTimer.
  // The failed ASSERT above leaves only this helper, and the calling test goes on.
  QMetaObject::invokeMethod(const_cast<QTimer*>(&timer), "timeout");
}

class DragScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content = new QWidget;
    content->setFixedSize(200, 1000);
    area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    controller.attach(area->verticalScrollBar());
    wrapper = std::make_unique<DragAutoScroll>(controller, dragging, 0, area);
    wrapper->resize(300, 400);
    wrapper->show();
    drainEvents();
  }
  // y is a height in the wrapper, mapped into the content. The pointer therefore stays at the same
  // place in the box however far the list has scrolled.
  void moveTo(double y) { pointer(content, QEvent::MouseMove, content->mapFrom(wrapper.get(), QPointF(150, y)), false); }

  SharedScrollController controller;
  StateHolder<bool> dragging{true};
  QWidget* content = nullptr;
  QScrollArea* area = nullptr;
  // Declared last and so destroyed first, while the controller and the drag flag it was built with
  // still exist.
  std::unique_ptr<DragAutoScroll> wrapper;
};

}  // namespace

TEST(DragAutoScrollSpeedTest, ZonesAtBothEdges) {
  struct Case {
    const char* name;
    double y, height, inset, speed;
  };
  // The speed grows evenly over the last 56 px up to 14: at 28 px from an edge it is (1 - 28 / 56)
  // * 14 = 7, negative at the top. Beyond an edge it stays at 14. An inset moves the top zone
  // down, so 68 with an inset of 40 counts as 28. In a box of 100 both zones overlap, and at 50
  // the bottom one wins.
  const Case cases[] = {
      {"56 px above the bottom", 344, 400, 0, 0},
      {"28 px above the bottom", 372, 400, 0, 7},
      {"at the bottom edge", 400, 400, 0, 14},
      {"below the box", 450, 400, 0, 14},
      {"middle", 200, 400, 0, 0},
      {"28 px below the top", 28, 400, 0, -7},
      {"above the box", -20, 400, 0, -14},
      {"top zone starts below the inset", 68, 400, 40, -7},
      {"inside the inset", 20, 400, 40, -14},
      {"a low box: the bottom rule first", 50, 100, 0, (1 - 50.0 / 56) * 14},
      {"a low box near the top only", 40, 100, 0, -(1 - 40.0 / 56) * 14},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(dragAutoScrollSpeed(c.y, c.height, c.inset), c.speed) << c.name;
}

TEST_F(DragScrollTest, TicksWhileTheSpeedIsNotZeroAndStopsOnRelease) {
  QScrollBar* bar = area->verticalScrollBar();
  // 1000 px of content in a view of 400 leaves 600 to scroll; a frame around the area would change
  // that number.
  ASSERT_EQ(bar->maximum(), 600);
  moveTo(200);
  EXPECT_FALSE(wrapper->tickTimer().isActive());
  moveTo(372);
  EXPECT_DOUBLE_EQ(wrapper->speed(), 7);
  EXPECT_TRUE(wrapper->tickTimer().isActive());
  EXPECT_EQ(wrapper->tickTimer().interval(), 16);
  wrapper->tick();
  wrapper->tick();
  EXPECT_EQ(bar->value(), 14);
  moveTo(344);  // back out of the zone
  EXPECT_FALSE(wrapper->tickTimer().isActive());

  // At the end of the list the ticks change nothing.
  bar->setValue(595);
  moveTo(400);
  // At the bottom edge a tick moves 14 px, and 595 + 14 would be 609, so the bar stops at its
  // maximum.
  wrapper->tick();
  EXPECT_EQ(bar->value(), 600);
  wrapper->tick();
  EXPECT_EQ(bar->value(), 600);
  moveTo(0);
  // 50 ticks of 14 px make 700, more than the 600 px there are, so the list reaches the top and
  // stays there.
  for (int i = 0; i < 50; ++i) wrapper->tick();
  EXPECT_EQ(bar->value(), 0);

  pointer(content, QEvent::MouseButtonRelease, QPointF(150, 10), false);
  EXPECT_FALSE(wrapper->tickTimer().isActive());
  EXPECT_DOUBLE_EQ(wrapper->speed(), 0);
}

TEST_F(DragScrollTest, OnlyWhileDraggingAndEveryBoundBarFollows) {
  QScrollArea other;
  auto* otherContent = new QWidget;
  otherContent->setFixedSize(300, 1000);
  other.setWidget(otherContent);
  other.resize(300, 400);
  other.show();
  controller.attach(other.verticalScrollBar());
  drainEvents();
  moveTo(372);
  wrapper->tick();
  EXPECT_EQ(area->verticalScrollBar()->value(), 7);
  EXPECT_EQ(other.verticalScrollBar()->value(), 7);

  dragging.emit(false);
  drainEvents();
  EXPECT_FALSE(wrapper->tickTimer().isActive());
  // 390 lies inside the bottom zone, so here it is the drag flag alone that keeps the timer off.
  moveTo(390);
  EXPECT_FALSE(wrapper->tickTimer().isActive());
  dragging.emit(true);
  drainEvents();
  moveTo(390);
  EXPECT_TRUE(wrapper->tickTimer().isActive());
  dragging.emit(false);  // the flag is read on each tick, too
  wrapper->tick();
  EXPECT_FALSE(wrapper->tickTimer().isActive());
}

class TouchFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setHaptics(&recorded);
    feedback = std::make_unique<TouchDragFeedback>([this](QWidget* context, std::function<void()> started) {
      // The widget passes its builder a callback that reports the start of a drag. Keeping it lets
      // the tests announce a drag at any moment they choose.
      startDrag = std::move(started);
      auto* tile = new QWidget(context);
      tile->setFixedSize(200, 100);
      return tile;
    });
    feedback->resize(200, 100);
    feedback->show();
    drainEvents();
  }
  // The recorder is a member of the fixture, so the global pointer must let go of it before the
  // fixture is destroyed.
  void TearDown() override { setHaptics(nullptr); }

  RecordingHaptics recorded;
  std::function<void()> startDrag;
  std::unique_ptr<TouchDragFeedback> feedback;
};

TEST_F(TouchFeedbackTest, PulsesOncePerKindAndNeverForTheMouse) {
  QWidget* tile = feedback->child();
  // A mouse drag.
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, false);
  EXPECT_FALSE(feedback->holdTimer().isActive());
  pointer(tile, QEvent::MouseMove, {60, 10}, false);
  startDrag();
  pointer(tile, QEvent::MouseButtonRelease, {60, 10}, false);
  EXPECT_TRUE(recorded.pulses.isEmpty());

  // A touch held still: the long-press pulse; its drag then gives none.
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, true);
  EXPECT_EQ(feedback->holdTimer().interval(), 500);
  fire(feedback->holdTimer());
  EXPECT_EQ(recorded.pulses, QList<HapticKind>{HapticKind::mediumImpact});
  pointer(tile, QEvent::MouseMove, {60, 10}, true);
  startDrag();
  pointer(tile, QEvent::MouseButtonRelease, {60, 10}, true);
  EXPECT_EQ(recorded.pulses, QList<HapticKind>{kLongPressPulse});

  // A touch moved 19 px before the hold ends, then its drag: one drag pulse.
  recorded.pulses.clear();
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, true);
  pointer(tile, QEvent::MouseMove, {29, 10}, true);
  EXPECT_FALSE(feedback->holdTimer().isActive());
  startDrag();
  // The second report within the same touch must not give a second pulse.
  startDrag();
  pointer(tile, QEvent::MouseMove, {80, 10}, true);
  EXPECT_EQ(recorded.pulses, QList<HapticKind>{kDragStartPulse});
  pointer(tile, QEvent::MouseButtonRelease, {80, 10}, true);

  // Moved only 18 px: not a move yet, so a drag then gives no pulse.
  recorded.pulses.clear();
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, true);
  pointer(tile, QEvent::MouseMove, {28, 10}, true);
  startDrag();
  EXPECT_TRUE(recorded.pulses.isEmpty());
  EXPECT_TRUE(feedback->holdTimer().isActive());
  pointer(tile, QEvent::MouseButtonRelease, {28, 10}, true);
  // The release ends the hold, so no long-press pulse can follow once the finger is up.
  EXPECT_FALSE(feedback->holdTimer().isActive());
}

TEST(HoldToDragTest, TouchAfterTheHoldMouseAtOnce) {
  int started = 0;
  QList<QString> log;
  HoldToDrag hold([](QWidget* context) {
    auto* tile = new QWidget(context);
    tile->setFixedSize(200, 100);
    return tile;
  }, [&started] { ++started; });
  QObject::connect(&hold, &HoldToDrag::dragStarted, [&log](QPointF p) { log << QStringLiteral("start %1").arg(p.x()); });
  QObject::connect(&hold, &HoldToDrag::dragMoved, [&log](QPointF p) { log << QStringLiteral("move %1").arg(p.x()); });
  QObject::connect(&hold, &HoldToDrag::dragEnded, [&log](QPointF p) { log << QStringLiteral("end %1").arg(p.x()); });
  hold.resize(200, 100);
  hold.show();
  drainEvents();
  QWidget* tile = hold.child();

  // Touch: nothing until the hold time has passed.
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, true);
  pointer(tile, QEvent::MouseMove, {15, 10}, true);
  EXPECT_FALSE(hold.isDragging());
  EXPECT_EQ(hold.holdTimer().interval(), 500);
  fire(hold.holdTimer());
  EXPECT_TRUE(hold.isDragging());
  EXPECT_EQ(started, 1);
  pointer(tile, QEvent::MouseMove, {90, 10}, true);
  pointer(tile, QEvent::MouseButtonRelease, {90, 10}, true);
  // The drag starts from where the finger was when the hold ended, 15, and not from the press at
  // 10. The small move before that stays unreported.
  EXPECT_EQ(log, (QList<QString>{"start 15", "move 90", "end 90"}));

  // A touch that moves away before the hold is a swipe: no drag.
  log.clear();
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, true);
  pointer(tile, QEvent::MouseMove, {40, 10}, true);
  EXPECT_FALSE(hold.holdTimer().isActive());
  pointer(tile, QEvent::MouseMove, {80, 10}, true);
  pointer(tile, QEvent::MouseButtonRelease, {80, 10}, true);
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(started, 1);

  // Mouse: the first move starts the drag, with no hold; a click starts none.
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, false);
  EXPECT_FALSE(hold.holdTimer().isActive());
  pointer(tile, QEvent::MouseButtonRelease, {10, 10}, false);
  EXPECT_TRUE(log.isEmpty());
  pointer(tile, QEvent::MouseButtonPress, {10, 10}, false);
  pointer(tile, QEvent::MouseMove, {14, 10}, false);
  EXPECT_TRUE(hold.isDragging());
  EXPECT_EQ(started, 2);
  pointer(tile, QEvent::MouseButtonRelease, {14, 10}, false);
  // A mouse drag is reported from the press at 10, although the move to 14 is what started it;
  // that move follows as its own entry.
  EXPECT_EQ(log, (QList<QString>{"start 10", "move 14", "end 14"}));
}

TEST_F(TouchFeedbackTest, AHeldTileGivesTheLongPressPulseOnly) {
  HoldToDrag* hold = nullptr;
  // Nests the two widgets: the feedback wraps a HoldToDrag and gets its drag report through the
  // passed callback. One press starts a hold timer in each of them.
  TouchDragFeedback tile([&hold](QWidget* context, std::function<void()> started) {
    hold = new HoldToDrag([](QWidget* inner) {
      auto* face = new QWidget(inner);
      face->setFixedSize(120, 60);
      return face;
    }, std::move(started), kTouchHoldTime, context);
    return hold;
  });
  tile.resize(120, 60);
  tile.show();
  drainEvents();
  ASSERT_TRUE(hold);
  QWidget* face = hold->child();
  recorded.pulses.clear();
  pointer(face, QEvent::MouseButtonPress, {10, 10}, true);
  // The feedback's timer goes first, so its long-press pulse is already given when the inner hold
  // starts the drag. That drag then adds no pulse of its own.
  fire(tile.holdTimer());
  fire(hold->holdTimer());
  EXPECT_TRUE(hold->isDragging());
  pointer(face, QEvent::MouseMove, {70, 10}, true);
  pointer(face, QEvent::MouseButtonRelease, {70, 10}, true);
  EXPECT_EQ(recorded.pulses, QList<HapticKind>{kLongPressPulse});

  // The mouse drags the same tile at once and without a pulse.
  pointer(face, QEvent::MouseButtonPress, {10, 10}, false);
  pointer(face, QEvent::MouseMove, {40, 10}, false);
  EXPECT_TRUE(hold->isDragging());
  pointer(face, QEvent::MouseButtonRelease, {40, 10}, false);
  EXPECT_EQ(recorded.pulses, QList<HapticKind>{kLongPressPulse});
}
