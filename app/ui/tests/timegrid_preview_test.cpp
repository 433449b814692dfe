/*
 * Checks the waitlist preview, which lays out the coming days as one or two week grids side by
 * side. The first test covers how many weeks a span of days needs, the preview's height and the
 * frames around the grids. The second feeds in time windows and checks where their boxes and the
 * now line land, first as geometry and then as pixels. Both hand in a fixed clock, so the expected
 * days do not move with the real date.
 */
#include "UiTestSupport.h"
#include "ui/theme/Theme.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/WaitlistWeekPreview.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// The day is used twice, as the leading QVariant and in both dates, so two windows on one day
// carry the same leading value.
TimeGridEntry<QVariant> previewWindow(int day, int fromHour, int fromMinute, int toHour, int toMinute) {
  return {QVariant(day), DateTime::local(2026, 1, day, fromHour, fromMinute), DateTime::local(2026, 1, day, toHour, toMinute),
          {}, {}};
}

// The qobject_cast yields null when the current page's body is of another class.
WaitlistPreviewBody* bodyOf(WeekTimeGrid* week) {
  return qobject_cast<WaitlistPreviewBody*>(week->page(week->currentPage())->body());
}

// Wednesday 14 January 2026, 10:00.
DateTime wednesdayTen() { return DateTime::local(2026, 1, 14, 10, 0); }

}  // namespace

TEST(WaitlistWeekPreviewTest, OneWeekOrTwoBySunday) {
  const QDate wednesday(2026, 1, 14);
  EXPECT_EQ(waitlistPreviewWeekCount(wednesday, 5), 1);  // through Sunday 18
  EXPECT_EQ(waitlistPreviewWeekCount(wednesday, 6), 2);  // Monday 19
  EXPECT_EQ(waitlistPreviewWeekCount(QDate(2026, 1, 18), 1), 1);
  EXPECT_EQ(waitlistPreviewWeekCount(QDate(2026, 1, 18), 2), 2);
  // 13 hours at 0.42 px a minute are 327.6, and 50 more make 377.6; the widget below comes out at
  // 378 whatever height resize asks for.
  EXPECT_DOUBLE_EQ(waitlistPreviewHeight(7, 20), 13 * 60 * 0.42 + 50);

  WaitlistWeekPreviewParams two;
  two.days = 10;
  two.clock = wednesdayTen;
  WaitlistWeekPreview preview(two);
  preview.resize(816, 400);
  preview.show();
  drainEvents();
  ASSERT_EQ(preview.weeks().size(), 2);
  EXPECT_EQ(preview.height(), 378);
  // 816 less the gap of 16 leaves 400 for each of the two frames. A grid lies 1 px inside its
  // frame, which gives 417, 1 and 398 by 376 for the second.
  EXPECT_EQ(preview.frameOf(0), QRectF(0, 0, 400, 378));
  EXPECT_EQ(preview.frameOf(1), QRectF(416, 0, 400, 378));
  EXPECT_EQ(preview.weeks()[1]->geometry(), QRect(417, 1, 398, 376));
  EXPECT_EQ(preview.weeks()[0]->currentPageDate(), QDate(2026, 1, 12));
  EXPECT_EQ(preview.weeks()[1]->currentPageDate(), QDate(2026, 1, 19));
  EXPECT_FALSE(preview.weeks()[0]->params().userPaging);
  const QImage image = renderWidget(preview);
  maybeSaveImage(image, QStringLiteral("waitlist_preview_two_weeks"));
  // Outside the rounded corner the card behind shows; the border is white.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(0x06, 0x67, 0x5F));
  EXPECT_EQ(image.pixelColor(200, 0), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(408, 200), QColor(0x06, 0x67, 0x5F));  // the gap

  WaitlistWeekPreviewParams one;
  one.days = 3;
  one.clock = wednesdayTen;
  EXPECT_EQ(WaitlistWeekPreview(one).weeks().size(), 1);
}

TEST(WaitlistWeekPreviewTest, EntriesAtTheirLanePositionsAndTheNowLineOnToday) {
  WaitlistWeekPreviewParams params;
  params.days = 3;
  params.clock = wednesdayTen;
  params.color = QColor(0xC3, 0x4A, 0x36);
  // The two Friday windows overlap from 09:00 to 11:00, so they share the column of 100 as two
  // lanes of 50.
  params.entries = {previewWindow(15, 9, 0, 10, 0), previewWindow(16, 8, 0, 12, 0), previewWindow(16, 9, 0, 11, 0)};
  WaitlistWeekPreview preview(params);
  preview.resize(744, 400);  // grid 742 wide: columns of 100 beside the 42 time column
  preview.show();
  drainEvents();
  WaitlistPreviewBody* body = bodyOf(preview.weeks()[0]);
  ASSERT_TRUE(body);
  EXPECT_DOUBLE_EQ(body->hourAreaTop(), 41);
  // An hour is 25.2 px and the grid starts at 07:00, so 09:00 lies at 41 + 50.4 = 91.4.
  const double hour = 0.42 * 60;
  const QList<QRectF> expected = {
      QRectF(42 + 3 * 100, 41 + 2 * hour, 100, hour),                // Thursday 09:00-10:00
      QRectF(42 + 4 * 100, 41 + 1 * hour, 50, 4 * hour),             // Friday, first lane
      QRectF(42 + 4 * 100 + 50, 41 + 2 * hour, 50, 2 * hour),        // Friday, second lane
  };
  ASSERT_EQ(body->entryBoxes().size(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(body->entryBoxes()[i].x(), expected[i].x(), 1e-9) << i;
    EXPECT_NEAR(body->entryBoxes()[i].y(), expected[i].y(), 1e-9) << i;
    EXPECT_NEAR(body->entryBoxes()[i].width(), expected[i].width(), 1e-9) << i;
    EXPECT_NEAR(body->entryBoxes()[i].height(), expected[i].height(), 1e-9) << i;
  }
  const auto* now = qobject_cast<NowLineOverlay*>(body->nowLine());
  ASSERT_TRUE(now && now->painter());
  // This y counts from the top of the hour area: 10:00 is 180 minutes after 07:00, so 75.6. The
  // pixel check further down adds the 41 above that area and the 1 px border and reads row 117.
  EXPECT_DOUBLE_EQ(now->painter()->y, 3 * 60 * 0.42);
  EXPECT_DOUBLE_EQ(now->painter()->x, 42);

  const QImage image = renderWidget(preview);
  maybeSaveImage(image, QStringLiteral("waitlist_preview_one_week"));
  // The box at alpha 0.85 over the white container; its 1 px margin is not filled.
  const QPoint inBox = (expected[0].center() + QPointF(1, 1)).toPoint();
  // The box is in body coordinates, so its centre was moved by the 1 px border to fit the image.
  // Red blends to 0.85 * 195 + 0.15 * 255 = 204, next to the expected 203.
  const QColor box = image.pixelColor(inBox);
  EXPECT_LE(colorDistance(box, QColor(0xCB, 0x62, 0x50)), 6) << box.name().toStdString();
  // With the border the box spans image columns 343 to 442, so x 442 is its last pixel and belongs
  // to the margin.
  EXPECT_GE(image.pixelColor(QPoint(int(expected[0].right()), inBox.y())).red(), 0xF9);  // white or a sub-line
  // The now line crosses Friday's column at 10:00.
  const int nowRow = 1 + 41 + int(3 * 60 * 0.42);
  EXPECT_EQ(image.pixelColor(600, nowRow), QColor(0x06, 0x67, 0x5F));

  // A week without today has no line.
  WaitlistWeekPreviewParams later = params;
  later.days = 10;
  WaitlistWeekPreview two(later);
  two.resize(800, 400);
  two.show();
  drainEvents();
  const auto* nextWeek = qobject_cast<NowLineOverlay*>(bodyOf(two.weeks()[1])->nowLine());
  ASSERT_TRUE(nextWeek);
  EXPECT_FALSE(nextWeek->painter());
}
