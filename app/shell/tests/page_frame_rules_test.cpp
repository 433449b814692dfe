// The page frame's sizes and decisions, without widgets: bar and header
// band heights, the tab selector, the body insets, the keyboard-collapsed
// rule, the scroll-to-end rule and the breadcrumb trail.

#include "shell/page/PageFrameRules.h"
#include "ui/ActiveViewTracker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::shell {
namespace {

// Checks the page frame's numbers and decisions as plain function calls, mostly through case
// tables with values on both sides of a limit. The sizes build on one another: the header band
// height and the action bar height are the kind of values handed to the body insets. The
// breadcrumb tests are the ones with state, an ActiveViewTracker whose section gives the root and
// whose entries, in the order they were registered, give the earlier steps.
TEST(PageFrameSizes, TheActionBarShrinksWhileCollapsed) {
  EXPECT_EQ(pageActionBarHeight(false), 80);
  EXPECT_EQ(pageActionBarHeight(true), 56);
}

TEST(PageFrameSizes, HeaderBandForEveryCombination) {
  struct Case {
    HeaderBandInput in;
    int band;
  };
  // The sums share one pattern: 88 without tabs or 72 with them, 24 more for a trailing element or
  // a tab selector, 32 in each case, and 26 for a shown trail. A page without tabs but with
  // trailing element and trail gets 88 + 24 + 32 + 26 = 170, and collapsing takes it down to 120.
  const Case cases[] = {
      {{.tabMode = false}, 88 + 32},
      {{.tabMode = false, .hasHeaderTrailing = true}, 112 + 32},
      {{.tabMode = false, .trailShown = true}, 88 + 32 + 26},
      {{.tabMode = false, .hasHeaderTrailing = true, .trailShown = true}, 112 + 32 + 26},
      {{.tabMode = true}, 72 + 32},
      {{.tabMode = true, .hasHeaderTrailing = true}, 96 + 32},
      {{.tabMode = true, .hasTabSelector = true}, 96 + 32},
      {{.tabMode = true, .trailShown = true}, 72 + 32 + 26},
      // Collapsed: trail and trailing element count as absent.
      {{.tabMode = false, .hasHeaderTrailing = true, .trailShown = true, .collapsed = true}, 88 + 32},
      {{.tabMode = true, .hasHeaderTrailing = true, .trailShown = true, .collapsed = true}, 72 + 32},
      // The selector is already left out by its own rule; if handed, it counts.
      {{.tabMode = true, .hasTabSelector = true, .collapsed = true}, 96 + 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tabs " << c.in.tabMode << " trailing " << c.in.hasHeaderTrailing
                                    << " selector " << c.in.hasTabSelector << " trail " << c.in.trailShown
                                    << " collapsed " << c.in.collapsed);
    EXPECT_EQ(pageHeaderBandHeight(c.in), c.band);
  }
}

TEST(PageFrameSizes, TabLabelsWidthCountsAtLeast24PerLabelPlus32) {
  EXPECT_DOUBLE_EQ(tabLabelsWidth(QList<double>{}), 0);
  EXPECT_DOUBLE_EQ(tabLabelsWidth(QList<double>{10}), 24 + 32);
  EXPECT_DOUBLE_EQ(tabLabelsWidth(QList<double>{24, 60.5}), 24 + 32 + 60.5 + 32);
  // The minimum applies to each label and not to the sum: 0 and 23.9 both count as 24, so the
  // total is 56 + 132 + 56 = 244.
  EXPECT_DOUBLE_EQ(tabLabelsWidth(QList<double>{0, 100, 23.9}), 56 + 132 + 56);
}

TEST(PageFrameSizes, TabSelectorRule) {
  struct Case {
    const char* name;
    // The first pair is the screen's size, which decides landscape; available is the room in the
    // frame, which decides compact.
    double w, h;
    int tabs;
    bool collapsed;
    double labels, available;
    TabSelectorPlan plan;
  };
  // The full form needs 160 + labels + 96. With labels of 400 that is 656, so 656 still fits with
  // a width of 160, and 655 turns compact with 655 * 0.4 = 262. A plan that is not shown still
  // carries a width, held at 0 where 800 - 2000 - 96 would be negative, and it stays not compact
  // even though those labels do not fit.
  const Case cases[] = {
      {"landscape, labels fit", 1200, 800, 3, false, 400, 1100, {true, false, 1100 - 400 - 96}},
      {"exactly fitting is not compact", 1200, 800, 2, false, 400, 656, {true, false, 160}},
      {"one point over is compact", 1200, 800, 2, false, 400, 655, {true, true, 655 * 0.4}},
      {"a narrow frame on a wide screen is compact", 1920, 1080, 3, false, 400, 300, {true, true, 300 * 0.4}},
      {"one tab: none", 1200, 800, 1, false, 100, 1100, {false, false, 1100 - 100 - 96}},
      {"portrait: none, never compact", 800, 1200, 4, false, 2000, 800, {false, false, 0}},
      {"square is not landscape", 800, 800, 4, false, 100, 800, {false, false, 604}},
      {"collapsed: none", 1200, 800, 3, true, 400, 1100, {false, false, 604}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = pageTabSelector(c.w, c.h, c.tabs, c.collapsed, c.labels, c.available);
    EXPECT_EQ(plan.shown, c.plan.shown);
    EXPECT_EQ(plan.compact, c.plan.compact);
    EXPECT_DOUBLE_EQ(plan.width, c.plan.width);
  }
}

TEST(PageFrameSizes, TabSelectorBesideATitleElement) {
  struct Case {
    const char* name;
    double title, labels, available;
    bool compact;
  };
  // Title and labels together may fill the available width: 580 + 700 = 1280 fits and 581 does
  // not. The plain rule is tested as well, and 160 + 1100 + 96 = 1356 is too wide even without a
  // title.
  const Case cases[] = {
      {"a narrow title element changes nothing", 100, 700, 1280, false},
      {"the labels fit exactly beside it", 580, 700, 1280, false},
      {"one point wider is compact", 581, 700, 1280, true},
      {"the plain rule still holds", 0, 1100, 1280, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = pageTabSelector(1600, 1000, 5, false, c.labels, c.available, c.title);
    EXPECT_TRUE(plan.shown);
    EXPECT_EQ(plan.compact, c.compact);
    // The title decides the form but does not reduce the width: the first two cases both get 1280
    // - 700 - 96 = 484.
    EXPECT_DOUBLE_EQ(plan.width, c.compact ? c.available * 0.4 : c.available - c.labels - 96);
  }
}

TEST(PageFrameSizes, BodyInsets) {
  // With the flag off, the bar height plus 16 becomes the fourth value: 80 gives 96 and 56 gives
  // 72. With the flag on, the 16s drop out and the bar height moves to the fifth value unchanged.
  EXPECT_EQ(pageBodyInsets(false, 120, 80), (BodyInsets{120, 16, 16, 96, 0}));
  EXPECT_EQ(pageBodyInsets(false, 104, 56), (BodyInsets{104, 16, 16, 72, 0}));
  EXPECT_EQ(pageBodyInsets(true, 146, 80), (BodyInsets{146, 0, 0, 0, 80}));
}

TEST(PageFrameKeyboard, CollapsedOnlyWithALargeKeyboardAndTheFocusInside) {
  struct Case {
    const char* name;
    QRectF keyboard;
    double viewHeight;
    bool focusInside;
    bool collapsed;
  };
  // What counts is the overlap with the view, not the keyboard's own height. A rectangle from 700
  // to 1000 covers 100 of a view 800 high, which is below the limit of 120, although it is 300
  // high itself.
  const Case cases[] = {
      {"desktop: no keyboard", QRectF(), 800, true, false},
      {"150 points, focus inside", QRectF(0, 650, 1000, 150), 800, true, true},
      {"exactly 120", QRectF(0, 680, 1000, 120), 800, true, true},
      {"119", QRectF(0, 681, 1000, 119), 800, true, false},
      {"150 points, focus in another frame", QRectF(0, 650, 1000, 150), 800, false, false},
      {"reaching past the view counts what covers it", QRectF(0, 700, 1000, 300), 800, true, false},
      {"zero height", QRectF(0, 800, 1000, 0), 800, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pageKeyboardCollapsed(c.keyboard, c.viewHeight, c.focusInside), c.collapsed);
  }
}

TEST(PageFrameScrollToEnd, VisibleUntilWithin24PointsOfTheEnd) {
  struct Case {
    double position, maximum;
    bool visible;
  };
  // The button shows while maximum - position is more than 24: 1000 - 975 = 25 shows it, 1000 -
  // 976 = 24 does not. A negative maximum gives no button.
  const Case cases[] = {{0, 0, false},     {0, 24, false},     {0, 25, true},  {975, 1000, true},
                        {976, 1000, false}, {1000, 1000, false}, {0, -5, false}, {500, 1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << " of " << c.maximum);
    EXPECT_EQ(scrollToEndVisible(c.position, c.maximum), c.visible);
  }
  EXPECT_EQ(scrollToEndPlacement(0), (ScrollToEndPlacement{16, 96}));
  // The extra 12 goes to the second value, 96 + 12 = 108; the first stays at 16.
  EXPECT_EQ(scrollToEndPlacement(12), (ScrollToEndPlacement{16, 108}));
}

// A missing trail and an empty one both come out as an empty list, so tests that care about the
// difference check the optional itself.
QStringList labels(const std::optional<QList<ui::BreadcrumbItem>>& trail) {
  QStringList out;
  if (trail)
    for (const auto& item : *trail) out << item.label;
  return out;
}

TEST(PageFrameBreadcrumbs, RootAndEarlierStepsThenTheOwnStep) {
  ui::ActiveViewTracker tracker;
  int rootTaps = 0, listReturns = 0;
  tracker.setCurrentSection(QStringLiteral("Patienten"));
  tracker.registerEntry({QStringLiteral("patient_selection"), QStringLiteral("Patientenliste"), [&] { ++listReturns; }});
  tracker.registerEntry({QStringLiteral("patient_42"), QStringLiteral("Anna Berg"), {}});

  // The key marks where the page stands: entries registered before patient_42 become the earlier
  // steps, and the page's own step is added from the title because no own label is given.
  const auto trail = pageBreadcrumbs(tracker, QStringLiteral("patient_42"), std::nullopt, QStringLiteral("Anna Berg"),
                                     [&] { ++rootTaps; });
  ASSERT_TRUE(trail);
  EXPECT_EQ(labels(trail), (QStringList{"Patienten", "Patientenliste", "Anna Berg"}));
  (*trail)[0].onTap();
  (*trail)[1].onTap();
  EXPECT_EQ(rootTaps, 1);
  EXPECT_EQ(listReturns, 1);
  EXPECT_FALSE((*trail)[2].onTap);  // the page's own step does nothing

  // The page's own label wins over the title.
  EXPECT_EQ(labels(pageBreadcrumbs(tracker, QStringLiteral("patient_42"), QStringLiteral("Akte"),
                                   QStringLiteral("Anna Berg"), {})),
            (QStringList{"Patienten", "Patientenliste", "Akte"}));
  // An empty own label adds no step.
  EXPECT_EQ(labels(pageBreadcrumbs(tracker, QStringLiteral("patient_42"), QString(), QStringLiteral("Anna Berg"), {})),
            (QStringList{"Patienten", "Patientenliste"}));
}

TEST(PageFrameBreadcrumbs, FewerThanTwoStepsGiveNoTrail) {
  ui::ActiveViewTracker tracker;
  tracker.registerEntry({QStringLiteral("patient_selection"), QStringLiteral("Patientenliste"), {}});
  tracker.registerEntry({QStringLiteral("patient_42"), QStringLiteral("Anna Berg"), {}});
  // No root: one earlier step only.
  EXPECT_FALSE(pageBreadcrumbs(tracker, QStringLiteral("patient_42"), {}, QStringLiteral("x"), {}));
  tracker.setCurrentSection(QStringLiteral("Patienten"));
  // The root alone (key of the first step, or a key not in the trail, or none).
  EXPECT_FALSE(pageBreadcrumbs(tracker, QStringLiteral("patient_selection"), {}, QStringLiteral("x"), {}));
  // An unknown key does not turn the registered entries into earlier steps.
  EXPECT_FALSE(pageBreadcrumbs(tracker, QStringLiteral("unknown"), {}, QStringLiteral("x"), {}));
  EXPECT_FALSE(pageBreadcrumbs(tracker, std::nullopt, {}, QStringLiteral("x"), {}));
  // An empty root label is no step.
  tracker.setCurrentSection(QString());
  EXPECT_FALSE(pageBreadcrumbs(tracker, QStringLiteral("patient_42"), {}, QStringLiteral("x"), {}));
}

}  // namespace
}  // namespace tolvane::shell
