// How the figure's states come and go: built without a running timer, the
// speech bubble ending its utterance only once fully hidden, the hop-in's
// measuring after the first frame, and nothing touched after destruction;
// the avatar dialog's view model tells nobody once disposed.

#include "UiTestSupport.h"
#include "help/centre/AvatarCreator.h"
#include "help/figure/TolFigure.h"
#include "help/figure/TolHopIn.h"
#include "help/figure/TolSpeechBubble.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using ::tolvane::ui::testing::drainEvents;
using ::tolvane::ui::testing::ReducedMotion;

// The utterances the bubble ended, with their counted-as-shown flag.
struct Stops {
  QList<bool> shown;
  explicit Stops(TolFigureSignals& inputs) {
    QObject::connect(&inputs, &TolFigureSignals::utteranceStopped, [this](bool counted) { shown << counted; });
  }
};

struct FakeTime {
  qint64 now = 5000;
  TolTimeSource source() {
    return {[this] { return now; }, [](int) { return 0; }};
  }
};

TEST(FigureLifecycle, StatesBuildWithoutATimer) {
  FakeTime time;
  TolFigureSignals inputs;
  TolFigureParams still;
  still.animate = false;
  still.inputs = &inputs;
  still.follow = TolFollow::motion;
  TolFigure figure(still, nullptr, time.source());
  TolSpeechBubble bubble(&inputs, nullptr, time.source());
  QWidget window;
  TolHopIn hop(&window, [] { return std::optional<QPointF>(); }, nullptr, time.source());
  EXPECT_FALSE(figure.ticking());
  EXPECT_EQ(figure.clocksCreated(), 0);
  EXPECT_FALSE(bubble.ticking());
  EXPECT_FALSE(bubble.animationCreated());
  EXPECT_TRUE(bubble.ignoresPointer());
  EXPECT_FALSE(hop.ticking());
  EXPECT_FALSE(hop.animationCreated());
  EXPECT_FALSE(hop.measured());
}

TEST(FigureLifecycle, DestroyedFigureStopsListening) {
  FakeTime time;
  TolFigureSignals inputs;
  TolFigureParams p;
  p.inputs = &inputs;
  p.follow = TolFollow::all;
  auto figure = std::make_unique<TolFigure>(p, nullptr, time.source());
  ASSERT_TRUE(figure->nextBlinkAt().has_value());
  figure.reset();  // a blink was pending
  // A connection left behind would reach the freed figure (the sanitizer's find).
  inputs.requestMotion(TolMotion::salute);
  inputs.setPointer(QPointF(10, 10));
  drainEvents();
}

TEST(FigureLifecycle, ReplacedSignalsAreFollowedInstead) {
  FakeTime time;
  TolFigureSignals first, second;
  TolFigureParams p;
  p.inputs = &first;
  p.follow = TolFollow::motion;
  TolFigure figure(p, nullptr, time.source());
  p.inputs = &second;
  figure.setParams(p);
  first.requestMotion(TolMotion::salute);
  EXPECT_EQ(figure.currentPose(), TolPose{});
  second.requestMotion(TolMotion::salute);
  time.now += 975;  // half of 1.3 s × 1.5
  figure.tick();
  EXPECT_EQ(figure.currentPose(), motionPose(TolMotion::salute, 0.5));
}

TEST(SpeechBubble, DismissedWhileOpeningEndsTheUtteranceOnlyWhenHidden) {
  FakeTime time;
  TolFigureSignals inputs;
  Stops stopped(inputs);
  {
    TolSpeechBubble bubble(&inputs, nullptr, time.source());
    EXPECT_EQ(inputs.mountedBubbles(), 1);
    inputs.startUtterance();
    EXPECT_TRUE(bubble.ignoresPointer());
    time.now += 130;
    bubble.tick();
    EXPECT_NEAR(bubble.progress(), 0.5, 1e-9);
    inputs.setClosing(true);
    EXPECT_EQ(stopped.shown.size(), 0);
    drainEvents();  // the close runs after the frame
    EXPECT_EQ(stopped.shown.size(), 0);
    EXPECT_TRUE(bubble.ignoresPointer());
    time.now += 279;  // 0.5 of the 560 ms way back is 280 ms
    bubble.tick();
    EXPECT_EQ(stopped.shown.size(), 0);
    EXPECT_GT(bubble.progress(), 0);
    time.now += 1;
    bubble.tick();
    ASSERT_EQ(stopped.shown.size(), 1);
    EXPECT_TRUE(stopped.shown.first());  // counted as shown

    // A full appearance lets the pointer in.
    inputs.startUtterance();
    time.now += 260;
    bubble.tick();
    EXPECT_FALSE(bubble.ignoresPointer());
  }
  EXPECT_EQ(inputs.mountedBubbles(), 0);
  inputs.bubbleUnmounted();
  EXPECT_EQ(inputs.mountedBubbles(), 0);  // never below 0
}

TEST(SpeechBubble, HiddenOrReducedEndsAtOnce) {
  FakeTime time;
  TolFigureSignals inputs;
  Stops stopped(inputs);
  TolSpeechBubble bubble(&inputs, nullptr, time.source());
  inputs.setClosing(true);  // never shown
  drainEvents();
  EXPECT_EQ(stopped.shown.size(), 1);

  ReducedMotion reduced;
  int pointerChanges = 0;
  QObject::connect(&bubble, &TolSpeechBubble::ignoresPointerChanged, [&] { ++pointerChanges; });
  inputs.startUtterance();
  EXPECT_EQ(bubble.progress(), 1);
  EXPECT_FALSE(bubble.ignoresPointer());
  EXPECT_EQ(pointerChanges, 1);
  inputs.setClosing(true);
  drainEvents();
  EXPECT_EQ(stopped.shown.size(), 2);
}

TEST(HopIn, MeasuresAfterTheFirstFrame) {
  FakeTime time;
  QWidget window;
  window.resize(400, 300);
  auto* figure = new QWidget(&window);
  figure->setGeometry(300, 200, 56, 56);
  TolHopIn hop(figure, [] { return std::optional<QPointF>(QPointF(40, 50)); }, nullptr, time.source());
  hop.startAfterFrame();
  EXPECT_FALSE(hop.measured());
  drainEvents();
  EXPECT_TRUE(hop.measured());
  EXPECT_EQ(hop.startOffset(), QPointF(-260, -150));
  time.now += 325;
  hop.tick();
  EXPECT_NEAR(hop.progress(), 0.5, 1e-9);

  TolHopIn noTarget(figure, [] { return std::optional<QPointF>(); }, nullptr, time.source());
  noTarget.startAfterFrame();
  drainEvents();
  EXPECT_TRUE(noTarget.measured());
  EXPECT_EQ(noTarget.progress(), 1);

  // Gone before its first frame: the queued measuring finds nothing to do.
  auto gone = std::make_unique<TolHopIn>(figure, [] { return std::optional<QPointF>(QPointF()); }, nullptr, time.source());
  gone->startAfterFrame();
  gone.reset();
  drainEvents();
}

// The dialog closed while a drawing ran: the picture that comes later
// changes the state, and nobody is told.
TEST(AvatarCreatorLifecycle, ADisposedViewModelTellsNobodyOfALateDrawing) {
  AvatarCreatorViewModel model(QStringLiteral("#0b6e4f"), [](QString, QString) -> QCoro::Task<std::optional<QByteArray>> {
    co_return QByteArray("png");
  });
  int told = 0;
  QObject::connect(&model, &AvatarCreatorViewModel::changed, [&told] { ++told; });
  QCoro::waitFor(model.create(QStringLiteral("Brille")));
  EXPECT_EQ(told, 2);  // busy, then the picture
  model.dispose();
  QCoro::waitFor(model.create(QStringLiteral("Bart")));
  EXPECT_EQ(told, 2);
  EXPECT_EQ(model.image(), QByteArray("png"));
  EXPECT_FALSE(model.busy());
}

}  // namespace
}  // namespace tolvane::help
