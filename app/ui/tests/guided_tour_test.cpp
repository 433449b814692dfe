// The guided tour's state (start, next, end) and its layer: the marked
// widgets in their order on screen, hidden ones left out.
#include "ui/feedback/GuidedTour.h"
#include "ui/guide/FeatureHint.h"
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

TEST(GuidedTourState, StartsAtTheFirstStepMovesOnAndEndsAfterTheLast) {
  const TourStep a{QStringLiteral("A"), QStringLiteral("erst")};
  const TourStep b{QStringLiteral("B"), QStringLiteral("dann")};
  GuidedTourState tour;
  // An empty list leaves the state idle, and next() on an idle tour must not start it.
  tour.start({});
  EXPECT_FALSE(tour.state().running()) << "no steps, no tour";
  tour.next();
  EXPECT_FALSE(tour.state().running());
  // The rows act on one tour in turn, so each begins in the state the row before it left. The
  // lambdas capture nothing, which lets them convert to plain function pointers.
  struct Step {
    void (*act)(GuidedTourState&);
    std::optional<int> current;
  };
  tour.start({a, b});
  EXPECT_EQ(tour.state().current, std::optional<int>(0));
  EXPECT_EQ(tour.state().shown(), std::optional<TourStep>(a));
  // From step 0 of two, next() gives 1, then no step, and a further next() stays at none. A
  // finished tour can be started again at 0, and end() stops it before its last step.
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
  // Marked in another order than they stand in the column, so the order of the targets cannot come
  // from the order of marking.
  markTourStep(second, {QStringLiteral("Zwei"), QStringLiteral("unten")});
  markTourStep(first, {QStringLiteral("Eins"), QStringLiteral("oben")});
  markTourStep(hidden, {QStringLiteral("Weg"), QString()});
  hidden->hide();
  window.show();
  // Shows the window's children and runs the layout; the positions compared below are not settled
  // before that.
  QApplication::processEvents();
  EXPECT_EQ(tourTargets(&window), (QList<QWidget*>{first, second}));
  EXPECT_EQ(GuidedTourOverlay::start(plain), nullptr) << "nothing marked under it";

  GuidedTourOverlay* tour = GuidedTourOverlay::start(&window);
  ASSERT_TRUE(tour);
  EXPECT_EQ(tour->geometry(), window.rect());
  EXPECT_EQ(tour->target(), first);
  // The widget is a direct child of the window and the layer fills the window from its origin, so
  // both rectangles are in the same coordinates.
  EXPECT_FALSE(tour->bubbleRect().intersects(QRect(first->pos(), first->size()))) << "the text beside the widget";
  // A release without a press is enough to move the tour on. The point lies in the window's
  // corner, away from the marked widget.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(tour, &release);
  EXPECT_EQ(tour->target(), second);
  EXPECT_EQ(tour->tour().state().shown()->text, QStringLiteral("unten"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(tour, &escape);
  // The state stops within the key event, while the layer itself is deleted later through posted
  // events.
  EXPECT_FALSE(tour->tour().state().running());
  // Plain processEvents() does not deliver deferred deletes posted outside a running event loop,
  // so they are sent explicitly. Several rounds catch a delete that is itself posted by an event
  // of an earlier round. The tour pointer dangles afterwards.
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(window.findChild<GuidedTourOverlay*>(), nullptr) << "the layer goes with the tour";
}

// A step below the visible part of a scroll area is scrolled into view
// when it is shown; while the tour stands it is the kit's top modal (the
// screens' shortcuts wait) and the one-time hint cards are held back.
TEST(GuidedTourOverlay, ScrollsAStepIntoViewAndHoldsShortcutsAndHintCardsBack) {
  QWidget window;
  window.resize(400, 300);
  auto* outer = new QVBoxLayout(&window);
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  outer->addWidget(area);
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  auto* top = new QWidget;
  auto* filler = new QWidget;
  auto* bottom = new QWidget;
  top->setFixedHeight(40);
  // The three rows need at least 40 + 900 + 40 = 980 px in a window 300 px high. Their fixed
  // heights keep the resizable scroll area from squeezing them to fit, so the bottom step starts
  // out of view.
  filler->setFixedHeight(900);
  bottom->setFixedHeight(40);
  for (QWidget* w : {top, filler, bottom}) rows->addWidget(w);
  area->setWidget(column);
  markTourStep(top, {QStringLiteral("Oben"), QStringLiteral("eins")});
  markTourStep(bottom, {QStringLiteral("Unten"), QStringLiteral("zwei")});
  window.show();
  QApplication::processEvents();
  // True only when the whole widget lies in the visible part; one cut off at the edge does not
  // count.
  const auto inViewport = [&](QWidget* w) {
    return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
  };
  ASSERT_FALSE(inViewport(bottom));
  // The hints object is shared by the whole process, so the count is compared with its value
  // before the tour and not with zero.
  const int suppressed = FeatureHints::instance().suppression();

  GuidedTourOverlay* tour = GuidedTourOverlay::start(&window);
  ASSERT_TRUE(tour);
  EXPECT_EQ(topModalWidget(), tour);
  EXPECT_EQ(FeatureHints::instance().suppression(), suppressed + 1);
  // Moves the state directly, without a click; the layer has to follow it and scroll.
  tour->tour().next();
  QApplication::processEvents();
  EXPECT_EQ(tour->target(), bottom);
  EXPECT_TRUE(inViewport(bottom));
  EXPECT_TRUE(tour->rect().contains(QRect(bottom->mapTo(&window, QPoint(0, 0)), bottom->size())));
  tour->tour().end();
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(window.findChild<GuidedTourOverlay*>(), nullptr);
  EXPECT_EQ(topModalWidget(), nullptr);
  // The hold on the hint cards must be given back exactly once, or they would stay held back after
  // the tour.
  EXPECT_EQ(FeatureHints::instance().suppression(), suppressed);
}

// The layer covers the part of the window it is started over, so that what
// stands above that part (a lock screen, a dialog) stays above the tour; a
// widget that does not hold the steps leaves the layer over the window.
TEST(GuidedTourOverlay, CoversThePartOfTheWindowItIsStartedOver) {
  QWidget window;
  window.resize(600, 400);
  auto* pages = new QWidget(&window);
  pages->setGeometry(0, 0, 600, 300);
  // Siblings stack in the order they are created, so this one lies over the pages.
  auto* above = new QWidget(&window);  // a layer over the pages
  above->setGeometry(0, 0, 600, 400);
  auto* step = new QWidget(pages);
  step->setGeometry(20, 20, 100, 40);
  markTourStep(step, {QStringLiteral("Eins"), QStringLiteral("hier")});
  auto* elsewhere = new QWidget(&window);
  window.show();
  QApplication::processEvents();

  GuidedTourOverlay* tour = GuidedTourOverlay::start(pages, pages);
  ASSERT_TRUE(tour);
  EXPECT_EQ(tour->parentWidget(), pages);
  EXPECT_EQ(tour->geometry(), pages->rect());
  // The point lies inside both the pages and the layer above them, and childAt() returns the
  // topmost child. As a child of the pages, the tour cannot rise over their sibling.
  EXPECT_EQ(window.childAt(300, 150), above) << "the layer above the pages stays above the tour";
  tour->tour().end();
  // The first layer is deleted before the second tour starts, so the two never stand over the
  // window together.
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  tour = GuidedTourOverlay::start(pages, elsewhere);
  ASSERT_TRUE(tour);
  EXPECT_EQ(tour->parentWidget(), &window);
  tour->tour().end();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tolvane::ui
