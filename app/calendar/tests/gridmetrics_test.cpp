/*
 * Checks the arithmetic that lays out the calendar grid, by comparing plain function results with
 * values worked out by hand; no widget is created. The vertical scale in pixels per minute comes
 * first, and the scroll offset, ruler labels and ruler help bands are then tested with such a
 * scale passed in. The second half covers how far an appointment tile may be stretched between its
 * neighbours, and when its status can be tapped. Each test builds its own input, so the order of
 * the tests does not matter.
 */
#include "calendar/views/CalendarGridMetrics.h"

#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvane {
namespace {

using namespace testrows;

// The scale is the height less 105 px, divided by the opened minutes, but at least 1.5, and then
// multiplied by 60 / duration for durations between 0 and 60. For 705 px and 8 to 18 that is 600 /
// 600 = 1.0, raised to 1.5, and 3.0 for 30 minutes. The zoom comes after the minimum: the NaN
// height still gives 1.5 · 4 = 6.0.
TEST(CalendarGridMetrics, MinuteHeight) {
  struct Case {
    double height;
    int opening, closing, duration;
    double expected;
  };
  const Case cases[] = {
      {705, 8, 18, 60, 1.5},                                          // 1.0 would result
      {705, 8, 18, 30, 3.0},                                          // zoomed twice
      {1305, 8, 18, 60, 2.0},                                         // (1305 − 105) / 600
      {std::numeric_limits<double>::infinity(), 8, 18, 60, 1.5},      // no height yet
      {std::numeric_limits<double>::quiet_NaN(), 8, 18, 15, 6.0},     // not a number
      {405, 10, 10, 60, 5.0},                                         // closing = opening: 60 minutes
      {405, 12, 10, 60, 5.0},                                         // closing before opening
      {1305, 8, 18, 0, 2.0},                                          // no zoom for 0
      {1305, 8, 18, 90, 2.0},                                         // nor for 60 and more
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(calendarPixelsPerMinute(c.height, c.opening, c.closing, c.duration), c.expected)
        << c.height << " " << c.opening << "-" << c.closing << " " << c.duration;
}

TEST(CalendarGridMetrics, GridLinesPerHour) {
  // A slot that divides the hour gives 60 / slot lines, such as 60 / 20 = 3. Lengths that don't
  // divide it (25, 7), zero and negative ones fall back to 2, and so does 60, which would
  // otherwise give a single line.
  const std::pair<int, int> cases[] = {{15, 4}, {20, 3}, {30, 2}, {25, 2}, {60, 2}, {10, 6}, {7, 2}, {0, 2}, {-5, 2}};
  for (const auto& [slot, lines] : cases) EXPECT_EQ(gridLinesPerHour(slot), lines) << slot;
}

TEST(CalendarGridMetrics, InitialScrollOpensOneHourBeforeNow) {
  const double zoom = calendarZoomFactor(30);
  EXPECT_DOUBLE_EQ(zoom, 2.0);
  // 11:30 with opening 8: (690 − 480 − 60) · 3 px.
  EXPECT_DOUBLE_EQ(initialCalendarScroll(at(2026, 3, 4, 11, 30), 8, 18, 3.0, zoom), 150 * 3.0);
  // Before opening and within the first hour: the top.
  EXPECT_DOUBLE_EQ(initialCalendarScroll(at(2026, 3, 4, 6, 0), 8, 18, 3.0, zoom), 0);
  // 08:45 is 525 minutes, and 525 − 480 − 60 = −15, so the offset has to be clamped to 0.
  EXPECT_DOUBLE_EQ(initialCalendarScroll(at(2026, 3, 4, 8, 45), 8, 18, 3.0, zoom), 0);
  // After closing: one hour before closing.
  EXPECT_DOUBLE_EQ(initialCalendarScroll(at(2026, 3, 4, 21, 0), 8, 18, 3.0, zoom), 540 * 3.0);
  // Without zoom the grid always opens at the top.
  EXPECT_DOUBLE_EQ(initialCalendarScroll(at(2026, 3, 4, 11, 30), 8, 18, 1.5, 1.0), 0);
}

TEST(CalendarGridMetrics, RulerAndLabels) {
  // The compact ruler of 40 px has two independent triggers: the flag, even at a width of 1920, or
  // a narrow width, even without the flag. The hour labels drop their minutes under the same two
  // conditions.
  EXPECT_EQ(calendarRulerWidth(false, 1920), 73);
  EXPECT_EQ(calendarRulerWidth(true, 1920), 40);
  EXPECT_EQ(calendarRulerWidth(false, 799), 40);
  EXPECT_EQ(calendarHourLabel(8, false, 1920), QStringLiteral("08:00"));
  EXPECT_EQ(calendarHourLabel(8, true, 1920), QStringLiteral("08"));
  EXPECT_EQ(calendarHourLabel(17, false, 640), QStringLiteral("17"));
  EXPECT_EQ(laneOuterGap(699), 0);
  EXPECT_EQ(laneOuterGap(700), 1);

  // 7 to 18: eleven hour rows, labels 7 … 17; 7 at the top, 8 ten pixels above its line.
  const QList<RulerLabel> labels = rulerLabels(7, 18, 1.5, true);
  // The closing hour gets no label of its own, so 7 to 18 yields 11 entries and not 12.
  ASSERT_EQ(labels.size(), 11);
  EXPECT_EQ(labels.first(), (RulerLabel{7, 0}));
  EXPECT_EQ(labels[1], (RulerLabel{8, 60 * 1.5 - 10}));
  EXPECT_EQ(labels.last().hour, 17);
  const QList<RulerLabel> withoutFirst = rulerLabels(7, 18, 1.5, false);
  ASSERT_EQ(withoutFirst.size(), 10);
  EXPECT_EQ(withoutFirst.first().hour, 8);
}

TEST(CalendarGridMetrics, RulerHelpBands) {
  // At 1.5 px per minute an hour is a band of 90 px. A y of 200 falls into band 200 / 90 = 2,
  // which is 9 to 10 o'clock and spans 180 to 270.
  const auto first = rulerHelpAt(0, 7, 1.5);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, QStringLiteral("Uhrzeit-Leiste"));
  EXPECT_TRUE(first->text.startsWith(QStringLiteral("Uhrzeit-Leiste: 7 bis 8 Uhr. Jede Zeile im Raster")));
  EXPECT_EQ(first->top, 0);
  EXPECT_EQ(first->bottom, 90);
  const auto third = rulerHelpAt(200, 7, 1.5);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->text.startsWith(QStringLiteral("Uhrzeit-Leiste: 9 bis 10 Uhr.")));
  EXPECT_EQ(third->top, 180);
  // 7 + 17 = 24: no target; nor above the grid or without a scale.
  EXPECT_FALSE(rulerHelpAt(17 * 90 + 1, 7, 1.5));
  // One pixel above the limit is still band 16, the hour from 23 to 24, and the last one with
  // help.
  EXPECT_TRUE(rulerHelpAt(17 * 90 - 1, 7, 1.5));
  EXPECT_FALSE(rulerHelpAt(-1, 0, 1.5));
  EXPECT_FALSE(rulerHelpAt(10, 7, 0));
}

TEST(CalendarGridMetrics, DayTicksAndCorner) {
  EXPECT_FALSE(showsDayTicks(true, 1));
  EXPECT_FALSE(showsDayTicks(true, 3));
  EXPECT_TRUE(showsDayTicks(true, 5));
  EXPECT_TRUE(showsDayTicks(true, 7));
  EXPECT_FALSE(showsDayTicks(false, 7));
  EXPECT_EQ(weekNumberCornerHelp(10),
            QStringLiteral("Kalenderwoche 10: die Nummer der angezeigten Woche nach ISO (Woche beginnt am Montag)."));
  // The second list counts only when the first is empty: here the 1 is ignored. Either way the ids
  // come out ascending, and the next check shows that duplicates are dropped.
  EXPECT_EQ(laneGroupOrder({5, 2, 9}, {1}), (QList<qint64>{2, 5, 9}));
  EXPECT_EQ(laneGroupOrder({}, {4, 1, 4}), (QList<qint64>{1, 4}));
}

TEST(CalendarGridMetrics, TileResizeBounds) {
  const DateTime day = at(2026, 3, 4);
  // Times are given in minutes after midnight, so 600 is 10:00. The therapist defaults to 1, which
  // puts an appointment in the same lane as the one being resized unless stated otherwise.
  auto appt = [&](qint64 id, int fromMin, int toMin, qint64 therapist = 1) {
    return appointment(id, day.addSeconds(fromMin * 60), day.addSeconds(toMin * 60), QStringLiteral("planned"),
                       therapist);
  };
  const Appointment self = appt(1, 600, 630);  // 10:00–10:30
  Appointment before = appt(2, 540, 570);      // 09:00–09:30, a home visit
  before.homeVisit = true;
  const Appointment after = appt(3, 660, 690);         // 11:00–11:30
  const Appointment otherTherapist = appt(4, 630, 660, 2);
  Appointment cancelled = appt(5, 630, 640);
  cancelled.status = QStringLiteral("canceledByPatient");
  SlotSettings settings;
  settings.travelMinutes = 15;

  // The list contains the resized appointment itself, which must not limit its own edges. The
  // other therapist's appointment and the cancelled one both start at 630; if either counted, the
  // latest end would be 10:30 and not 11:00.
  const TileResizeBounds b = tileResizeBounds(self, {self, before, after, otherTherapist, cancelled}, 30, settings);
  ASSERT_TRUE(b.earliestStart && b.latestEnd);
  EXPECT_TRUE(b.earliestStart->isAtSameMomentAs(day.addSeconds(585 * 60)));  // 09:30 + 15 min travel
  EXPECT_TRUE(b.latestEnd->isAtSameMomentAs(day.addSeconds(660 * 60)));
  EXPECT_TRUE(b.canResizeTop);
  EXPECT_TRUE(b.canResizeBottom);

  // A one-slot appointment wedged between two: neither edge moves.
  const Appointment left = appt(6, 570, 600);
  const Appointment right = appt(7, 630, 660);
  // The tile lasts exactly one slot of 30 minutes, so it cannot shrink, and neighbours ending at
  // 600 and starting at 630 leave it no room to grow. An edge is movable if either is possible,
  // which is why a slot of 15 minutes frees both below.
  const TileResizeBounds wedged = tileResizeBounds(self, {left, self, right}, 30, {});
  EXPECT_FALSE(wedged.canResizeTop);
  EXPECT_FALSE(wedged.canResizeBottom);
  // Longer than one slot: both edges may move (to shorten it).
  const TileResizeBounds longer = tileResizeBounds(self, {left, self, right}, 15, {});
  EXPECT_TRUE(longer.canResizeTop);
  EXPECT_TRUE(longer.canResizeBottom);
  // Alone: no bounds.
  EXPECT_EQ(tileResizeBounds(self, {self}, 30, {}), (TileResizeBounds{std::nullopt, std::nullopt, true, true}));
}

// The same rule as for the other scale, with 90 px taken off the height instead of 105: (1410 −
// 90) / 660 = 2.0, then doubled for 30 minutes.
TEST(CalendarGridMetrics, TheDayViewSizesItsGridBelowANinetyHighHeader) {
  const struct {
    double height;
    int opening, closing, duration;
    double expected;
  } cases[] = {
      {750, 7, 18, 60, 1.5},   // 660 / 660 is below 1.5
      {1410, 7, 18, 60, 2.0},  // 1320 / 660
      {1410, 7, 18, 30, 4.0},  // a 30-minute appointment doubles it
      {std::numeric_limits<double>::infinity(), 7, 18, 60, 1.5},
      {330, 9, 9, 60, 4.0},    // no opened hour: 60 minutes
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(dayViewPixelsPerMinute(c.height, c.opening, c.closing, c.duration), c.expected) << c.height;
  // Zoomed, the day opens one hour before the current time.
  const double perMinute = dayViewPixelsPerMinute(1410, 7, 18, 30);
  EXPECT_DOUBLE_EQ(initialCalendarScroll(at(2026, 3, 4, 11, 0), 7, 18, perMinute, calendarZoomFactor(30)),
                   (11 * 60 - 7 * 60 - 60) * perMinute);
}

TEST(CalendarGridMetrics, ResizeLimitsKeepTheTravelBuffersOfHomeVisits) {
  const DateTime day = at(2026, 3, 4);
  auto appt = [&](qint64 id, int fromMin, int toMin, bool homeVisit) {
    Appointment a = appointment(id, day.addSeconds(fromMin * 60), day.addSeconds(toMin * 60), QStringLiteral("planned"), 1);
    a.homeVisit = homeVisit;
    return a;
  };
  SlotSettings travel;
  travel.travelMinutes = 20;  // the appointment gap is off: no grid
  const Appointment visit = appt(1, 600, 630, true);  // 10:00–10:30, a home visit
  // The latest end is the follower's start less the buffers of both sides. A practice appointment
  // costs only the visit's own 20 minutes, 720 − 20 = 700; a second home visit adds its own,
  // giving 680. In the last case 640 − 40 = 600 lies before the visit's present end, so the limit
  // stays at 630 and does not force the visit to shrink.
  const struct {
    const char* what;
    Appointment next;
    int latestEndMinute;
  } cases[] = {
      {"followed by an appointment in the practice", appt(2, 720, 750, false), 700},
      {"followed by another home visit", appt(3, 720, 750, true), 680},
      {"the follower's buffers reach into the visit", appt(4, 640, 670, true), 630},
  };
  for (const auto& c : cases) {
    const TileResizeBounds b = tileResizeBounds(visit, {visit, c.next}, 30, travel);
    ASSERT_TRUE(b.latestEnd) << c.what;
    EXPECT_TRUE(b.latestEnd->isAtSameMomentAs(day.addSeconds(c.latestEndMinute * 60))) << c.what;
  }
  // With the gap grid of 30 minutes, a predecessor's buffered end is rounded
  // up to the grid and the own buffer added: 09:05 + 20 → 09:30, + 20.
  SlotSettings grid = travel;
  grid.breakGridMinutes = 30;
  const Appointment before = appt(5, 480, 545, true);
  const TileResizeBounds rounded = tileResizeBounds(visit, {before, visit}, 30, grid);
  ASSERT_TRUE(rounded.earliestStart);
  EXPECT_TRUE(rounded.earliestStart->isAtSameMomentAs(day.addSeconds(590 * 60)));
  // An appointment that overlaps sets no limit; a cancelled one neither.
  Appointment cancelled = appt(6, 660, 690, false);
  cancelled.status = QStringLiteral("canceledByOffice");
  // The first neighbour runs from 615 to 645, across the visit's end at 630, so it lies on neither
  // side and gives no limit.
  const TileResizeBounds free = tileResizeBounds(visit, {visit, appt(7, 615, 645, false), cancelled}, 30, travel);
  EXPECT_EQ(free, (TileResizeBounds{std::nullopt, std::nullopt, true, true}));
}

TEST(CalendarGridMetrics, StatusTapOnlyOnceStarted) {
  const DateTime now = at(2026, 3, 4, 10, 0);
  // The start decides, not the end: the second appointment began a minute ago, still has half an
  // hour to run and can already be tapped.
  EXPECT_FALSE(tileHasStatusTap(appointment(1, now.addSeconds(600), now.addSeconds(2400)), now));
  EXPECT_TRUE(tileHasStatusTap(appointment(1, now.addSeconds(-60), now.addSeconds(1800)), now));
}

}  // namespace
}  // namespace tolvane
