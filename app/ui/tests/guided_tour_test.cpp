// The guided tour's state (start, next, end) and its layer: the marked
// widgets in their order on screen, hidden ones left out.
#include "ui/feedback/GuidedTour.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

TEST(GuidedTourState, StartsAtTheFirstStepMovesOnAndEndsAfterTheLast) {
  const TourStep a{QStringLiteral("A"), QStringLiteral("erst")};
  const TourStep b{QStringLiteral("B"), QStringLiteral("dann")};
  GuidedTourState tour;
  tour.start({});
  EXPECT_FALSE(tour.state().running()) << "no steps, no tour";
  tour.next();
  EXPECT_FALSE(tour.state().running());
  struct Step {
    void (*act)(GuidedTourState&);
    std::optional<int> current;
  };
  tour.start({a, b});
  EXPECT_EQ(tour.state().current, std::optional<int>(0));
  EXPECT_EQ(tour.state().shown(), std::optional<TourStep>(a));
  const Step steps[] = {{[](GuidedTourState& t) { t.next(); }, 1},
                        {[](GuidedTourState& t) { t.next(); }, std::nullopt},
                        {[](GuidedTourState& t) { t.next(); }, std::nullopt},
                        {[](GuidedTourState& t) { t.start({TourStep{}, TourStep{}}); }, 0},
                        {[](GuidedTourState& t) { t.end(); }, std::nullopt}};
  for (const Step& s : steps) {
    s.act(tour);
    EXPECT_EQ(tour.state().current, s.current);
  }
  EXPECT_EQ(tour.state().shown(), std::nullopt);
}

TEST(GuidedTourOverlay, TakesTheShownMarkedWidgetsTopToBottom) {
  QWidget window;
  window.resize(600, 400);
  auto* column = new QVBoxLayout(&window);
  auto* first = new QWidget;
  auto* hidden = new QWidget;
  auto* second = new QWidget;
  auto* plain = new QWidget;
  for (QWidget* w : {first, hidden, plain, second}) {
    w->setMinimumHeight(40);
    column->addWidget(w);
  }
  markTourStep(second, {QStringLiteral("Zwei"), QStringLiteral("unten")});
  markTourStep(first, {QStringLiteral("Eins"), QStringLiteral("oben")});
  markTourStep(hidden, {QStringLiteral("Weg"), QString()});
  hidden->hide();
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(tourTargets(&window), (QList<QWidget*>{first, second}));
  EXPECT_EQ(GuidedTourOverlay::start(plain), nullptr) << "nothing marked under it";

  GuidedTourOverlay* tour = GuidedTourOverlay::start(&window);
  ASSERT_TRUE(tour);
  EXPECT_EQ(tour->geometry(), window.rect());
  EXPECT_EQ(tour->target(), first);
  EXPECT_FALSE(tour->bubbleRect().intersects(QRect(first->pos(), first->size()))) << "the text beside the widget";
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(tour, &release);
  EXPECT_EQ(tour->target(), second);
  EXPECT_EQ(tour->tour().state().shown()->text, QStringLiteral("unten"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(tour, &escape);
  EXPECT_FALSE(tour->tour().state().running());
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(window.findChild<GuidedTourOverlay*>(), nullptr) << "the layer goes with the tour";
}

}  // namespace
}  // namespace tolvane::ui
