// The segmented choice: the indicator's measurement and first placement,
// the segments following the options, labels and taps.
#include "UiTestSupport.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// The last option has no icon on purpose: the icons-only test needs one that must fall back to its
// label.
QList<SegmentOption> modes() {
  return {{QStringLiteral("Tag"), icons::info}, {QStringLiteral("Woche"), icons::check}, {QStringLiteral("Monat"), {}}};
}

// The window owns the choice. The callback captures `this`, so a Shown must stay where it was
// built. Taps are only recorded and never passed back as a selection. No events are processed
// here, which lets a test look at the state before the first measurement.
struct Shown {
  QWidget window;
  SegmentedChoice* choice;
  QList<int> taps;
  explicit Shown(int selected, bool iconsOnly = false) {
    choice = new SegmentedChoice(modes(), selected, [this](int i) { taps.append(i); }, iconsOnly, false, &window);
    window.resize(600, 200);
    window.show();
  }
};

TEST(SegmentedChoiceTest, ASelectionOutsideTheOptionsShowsNothing) {
  // The valid indexes are 0 to 2, so these are the nearest values on either side.
  for (int selected : {-1, 3}) {
    Shown s(selected);
    drainEvents();
    EXPECT_FALSE(s.choice->indicatorRect());
    for (int i = 0; i < s.choice->segmentCount(); ++i) EXPECT_FALSE(s.choice->segment(i)->paintsSelection());
  }
}

TEST(SegmentedChoiceTest, TheFirstPlacementJumpsAndLaterMovesSlide) {
  setReduceMotionOverride(false);
  Shown s(0);
  // Before the measurement the selected segment is white itself.
  EXPECT_TRUE(s.choice->segment(0)->paintsSelection());
  EXPECT_FALSE(s.choice->indicatorRect());
  drainEvents();
  ASSERT_TRUE(s.choice->indicatorRect());
  EXPECT_EQ(*s.choice->indicatorRect(), QRectF(s.choice->segment(0)->geometry()));
  // indicatorRect is where the indicator belongs, shownIndicatorRect where it is drawn at the
  // moment. Equal values right after the first placement mean that it did not slide in.
  EXPECT_EQ(s.choice->shownIndicatorRect(), s.choice->indicatorRect());  // not animated
  EXPECT_NE(s.choice->indicatorAnimation()->state(), QAbstractAnimation::Running);
  // The indicator now shows the selection, so the segment stops painting its own white.
  EXPECT_FALSE(s.choice->segment(0)->paintsSelection());
  EXPECT_TRUE(s.choice->placedOnce());

  s.choice->setSelectedIndex(1);
  drainEvents();
  EXPECT_EQ(*s.choice->indicatorRect(), QRectF(s.choice->segment(1)->geometry()));
  EXPECT_EQ(s.choice->indicatorAnimation()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(s.choice->indicatorAnimation()->duration(), 260);
  EXPECT_NE(s.choice->shownIndicatorRect(), s.choice->indicatorRect());
  // Moves the animation to its end without waiting for the 260 ms to pass.
  s.choice->indicatorAnimation()->setCurrentTime(260);
  EXPECT_EQ(s.choice->shownIndicatorRect(), s.choice->indicatorRect());
  // The content colour moves to the primary colour as well.
  EXPECT_NE(s.choice->segment(1)->contentColor(), s.choice->segment(1)->targetContentColor());
}

TEST(SegmentedChoiceTest, SegmentsFollowTheOptions) {
  Shown s(2);
  drainEvents();
  QList<SegmentOption> more = modes();
  more.append({QStringLiteral("Jahr"), {}});
  // Index 3 exists only in the new list, so options and selection have to change in one call. The
  // segment count is right at once, while the indicator's place needs another pass of events.
  s.choice->setOptions(more, 3);
  EXPECT_EQ(s.choice->segmentCount(), 4);
  drainEvents();
  ASSERT_TRUE(s.choice->indicatorRect());
  EXPECT_EQ(*s.choice->indicatorRect(), QRectF(s.choice->segment(3)->geometry()));
  // Shrinking from four to two also moves the selection from 3 to 1, which is the last segment
  // left.
  s.choice->setOptions(modes().mid(0, 2), 1);
  EXPECT_EQ(s.choice->segmentCount(), 2);
  drainEvents();
  EXPECT_EQ(*s.choice->indicatorRect(), QRectF(s.choice->segment(1)->geometry()));
}

TEST(SegmentedChoiceTest, IconsOnlyKeepsTheLabelOfAnOptionWithoutIcon) {
  Shown s(0, true);
  // A hidden label moves to the tool tip; a segment that still shows its label gets none.
  EXPECT_FALSE(s.choice->segment(0)->showsLabel());
  EXPECT_EQ(s.choice->segment(0)->toolTip(), QStringLiteral("Tag"));
  EXPECT_TRUE(s.choice->segment(2)->showsLabel());
  EXPECT_TRUE(s.choice->segment(2)->toolTip().isEmpty());
}

TEST(SegmentedChoiceTest, ALabelReservesItsBoldWidthAndTapsReportEveryIndex) {
  Shown s(0);
  SegmentButton* month = s.choice->segment(2);
  const QFont bold = bodyMediumStyleOf(month).withWeight(600).font();
  // The width is that of the weight 600 text even while the segment is not selected, so selecting
  // it does not shift its neighbours. It is rounded up so the text fits: an advance of 41.2 would
  // reserve 42.
  EXPECT_EQ(month->reservedLabelWidth(), int(std::ceil(QFontMetricsF(bold).horizontalAdvance(QStringLiteral("Monat")))));
  const int before = month->sizeHint().width();
  month->setSelected(true, false);
  EXPECT_EQ(month->sizeHint().width(), before);
  EXPECT_EQ(month->targetContentColor(), QColor(0x06, 0x67, 0x5F));

  // A tap on the selected segment is reported too, hence the 0 in the list below.
  s.choice->segment(0)->tap();  // already selected
  s.choice->segment(2)->tap();
  EXPECT_EQ(s.taps, (QList<int>{0, 2}));
  EXPECT_EQ(s.choice->selectedIndex(), 0);  // the caller sets the selection
}

}  // namespace
