// How the figure's states come and go: built without a running timer and
// nothing touched after destruction; the avatar dialog's view model tells
// nobody once disposed.

#include "UiTestSupport.h"
#include "help/centre/AvatarCreator.h"
#include "help/figure/TolFigure.h"

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using ::tolvane::ui::testing::drainEvents;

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
  EXPECT_FALSE(figure.ticking());
  EXPECT_EQ(figure.clocksCreated(), 0);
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
