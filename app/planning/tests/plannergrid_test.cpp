// The finder week view's decisions without a widget: slots under a point,
// busy and blocked slots, labels and refusals, drag previews, the bands
// painted into an image, resizing a confirmed block, tiles and the layout
// of the week sections.
#include "planning/finder/PlannerGrid.h"

#include "../../data/tests/ReadModelRows.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Tuesday 24 March 2026.
const QDate kDay(2026, 3, 24);
DateTime gridAt(int hour, int minute = 0) { return DateTime::local(2026, 3, 24, hour, minute); }
// Both ends lie on kDay, so a range built here compares equal to one the grid computes for
// plannerColumn().
TimeRange gridRange(int h1, int m1, int h2, int m2) { return {gridAt(h1, m1), gridAt(h2, m2)}; }

// Without a therapist the event carries an empty id. The tests below rely on such a blocked event
// counting against the column's own therapist.
PlannerEvent plannerEvent(CalendarEntryType type, TimeRange r, std::optional<qint64> therapist = std::nullopt) {
  PlannerEvent e;
  e.date = DateTime::local(2026, 3, 24);
  e.start = r.start;
  e.end = r.end;
  e.payload = PlannerEventInfo{therapist, type, std::nullopt};
  return e;
}

// 8:00 to 18:00 at one pixel per minute, 30-minute steps and slots.
PlannerColumn plannerColumn() {
  // The height of 600 is ten hours of 60 minutes at one pixel each, so y reads as minutes after
  // 8:00: y = 90 is 9:30. Tests that change the scale, the opening hour or the height lose this
  // reading.
  PlannerColumn c;
  c.day = kDay;
  c.pixelsPerMinute = 1;
  c.openingHour = 8;
  c.height = 600;
  c.width = 100;
  c.slotStep = 30;
  c.duration = 30;
  c.therapist = testing::therapistRow(1, QStringLiteral("Ina"));
  // Whatever range is asked about, the reason is an appointment, so a refusal with another text
  // must come from a different rule.
  c.blockReason = [](const TimeRange&) { return TherapistBlockReason::appointment; };
  return c;
}

TEST(PlannerGrid, TheSlotUnderAPointStartsOnTheGridLineAboveIt) {
  const PlannerColumn c = plannerColumn();
  EXPECT_EQ(slotAt(c, 0)->start, gridAt(8));
  // 59.9 is just before 9:00 and still belongs to the 8:30 line; slots round down, not to the
  // nearest line.
  EXPECT_EQ(slotAt(c, 59.9)->start, gridAt(8, 30));
  EXPECT_EQ(slotAt(c, 60)->end, gridAt(9, 30));
  // The limits here are those of the day, not of the opening hours: 8:00 is minute 480, so -481
  // falls on the day before, and 480 + 960 = 1440 is already the next day.
  EXPECT_FALSE(slotAt(c, -481));  // before midnight
  EXPECT_FALSE(slotAt(c, 960));   // 24:00
  // 480 minutes to the opening hour plus 600 pixels at one per minute give 1080, which is 18:00.
  EXPECT_EQ(c.lastMinute(), 18 * 60);
}

TEST(PlannerGrid, AClickPastTheColumnEndDoesNothingThoughTheSlotLooksFree) {
  PlannerColumn c = plannerColumn();
  c.duration = 60;
  const auto slot = slotAt(c, 590);  // 17:30, ends 18:30
  ASSERT_TRUE(slot);
  EXPECT_FALSE(isBlocked(c, *slot));
  // A click has three outcomes: a booked range, a refusal text, or neither. Here both stay empty,
  // so the click passes silently.
  const SlotClick click = clickAt(c, 590);
  EXPECT_FALSE(click.booked);
  EXPECT_FALSE(click.refusal);
  // 17:00 to 18:00 ends exactly on the column's end and is still booked; only a slot that runs
  // beyond it is dropped.
  EXPECT_EQ(clickAt(c, 540).booked, (TimeRange{gridAt(17), gridAt(18)}));
}

TEST(PlannerGrid, AFixedModeHolidayIsLabelledAndRefusedWhateverElseBlocksIt) {
  PlannerColumn c = plannerColumn();
  c.isHoliday = true;
  // The whole day is blocked as well, so label and refusal would both speak of an appointment if
  // the holiday were not checked first.
  c.events = {plannerEvent(CalendarEntryType::therapistBlocked, gridRange(8, 0, 18, 0), 1)};
  EXPECT_EQ(availabilityLabel(c, gridRange(9, 0, 9, 30)), QStringLiteral("Feiertag"));
  EXPECT_EQ(clickAt(c, 60).refusal, QStringLiteral("An Feiertagen kann kein Termin angelegt werden."));
  EXPECT_TRUE(availabilityBands(c).isEmpty());
}

// First the lane has one therapist and the labels stay bare; once Olaf joins, the same slots get a
// name behind the dot.
TEST(PlannerGrid, LabelsNameTheTherapistOnlyWhenOthersShareTheLane) {
  PlannerColumn c = plannerColumn();
  c.events = {plannerEvent(CalendarEntryType::patientAvailable, gridRange(9, 0, 11, 0), 1)};
  EXPECT_EQ(availabilityLabel(c, gridRange(9, 0, 9, 30)), QStringLiteral("Patient verfügbar"));
  EXPECT_EQ(availabilityLabel(c, gridRange(12, 0, 12, 30)), QStringLiteral("Patient nicht verfügbar"));

  Therapist olaf = testing::therapistRow(2, QStringLiteral("Olaf"));
  c.otherTherapists = {olaf};
  c.events << plannerEvent(CalendarEntryType::therapistBlocked, gridRange(12, 0, 13, 0), 1);
  EXPECT_EQ(availabilityLabel(c, gridRange(9, 0, 9, 30)), QStringLiteral("Patient verfügbar · Ina Berg"));
  // Ina is blocked at noon, Olaf is not: Olaf would take it.
  EXPECT_EQ(availabilityLabel(c, gridRange(12, 0, 12, 30)), QStringLiteral("Patient nicht verfügbar · Olaf Berg"));
}

TEST(PlannerGrid, ASlotIsFreeWhileOneTherapistOfTheColumnIsFree) {
  PlannerColumn c = plannerColumn();
  c.otherTherapists = {testing::therapistRow(2, QStringLiteral("Olaf"))};
  // Only therapist 1 is blocked, so Olaf keeps the 9:00 slot free until the next event blocks him
  // from 9:00 to 10:00 too.
  c.events = {plannerEvent(CalendarEntryType::therapistBlocked, gridRange(8, 0, 12, 0), 1)};
  EXPECT_FALSE(isTherapistBlocked(c, gridRange(9, 0, 9, 30)));
  c.events << plannerEvent(CalendarEntryType::therapistBlocked, gridRange(9, 0, 10, 0), 2);
  EXPECT_TRUE(isTherapistBlocked(c, gridRange(9, 0, 9, 30)));
  EXPECT_EQ(availabilityLabel(c, gridRange(9, 0, 9, 30)), QStringLiteral("Therapeut hat einen Termin"));
}

TEST(PlannerGrid, RefusalsNameTheLaneTherapistOrDenTherapeuten) {
  PlannerColumn c = plannerColumn();
  // The event names no therapist, yet the refusal names Ina, the lane's own therapist.
  c.events = {plannerEvent(CalendarEntryType::therapistBlocked, gridRange(8, 0, 18, 0))};
  EXPECT_EQ(clickAt(c, 0).refusal, QStringLiteral("Hier hat Ina Berg schon einen Termin."));
  // Both names have to be empty before the general wording replaces the name.
  c.therapist.firstName.clear();
  c.therapist.lastName.clear();
  EXPECT_EQ(clickAt(c, 0).refusal, QStringLiteral("Hier hat den Therapeuten schon einen Termin."));

  struct Case {
    TherapistBlockReason reason;
    const char* text;
  };
  const Case cases[] = {
      {TherapistBlockReason::past, "Diese Zeit liegt in der Vergangenheit."},
      {TherapistBlockReason::absence, "Hier ist den Therapeuten abwesend."},
      {TherapistBlockReason::meeting, "Hier hat den Therapeuten ein Meeting."},
      {TherapistBlockReason::noWorkingHours,
       "Für den Therapeuten sind noch keine Arbeitszeiten eingetragen. Sie stehen im Therapeuten-Profil unter "
       "„Arbeitszeiten\"."},
      {TherapistBlockReason::outsideWorkingHours, "Diese Zeit liegt außerhalb der Arbeitszeiten von den Therapeuten."},
  };
  // The empty name selects the same general wording as a therapist without names, which is why it
  // appears in the expected texts.
  for (const Case& k : cases) EXPECT_EQ(blockReasonRefusal(k.reason, QString()), QString::fromUtf8(k.text));

  // y = 120 is 10:00. An existing appointment has its own refusal, which asks for a free time and
  // names nobody; the column's blockReason plays no part in the text.
  c.events = {plannerEvent(CalendarEntryType::patientOld, gridRange(10, 0, 11, 0))};
  EXPECT_EQ(clickAt(c, 120).refusal, QStringLiteral("Hier liegt bereits ein Termin — bitte eine freie Zeit wählen."));
}

// The block being dragged is also one of the column's events. Its own range is passed along so
// that it does not collide with itself.
TEST(PlannerGrid, ADraggedBlockOverItsOwnPlaceIsNotBusyAndDropsWithTheColumnsDuration) {
  PlannerColumn c = plannerColumn();
  c.duration = 45;
  // An hour long while the column's duration is 45 minutes, so the test can tell which of the two
  // lengths the drop uses.
  const TimeRange own = gridRange(10, 0, 11, 0);  // resized to an hour before
  c.events = {plannerEvent(CalendarEntryType::patientNew, own)};
  DragPreview held;
  EXPECT_TRUE(dragMove(c, held, QPointF(10, 120), own));
  EXPECT_EQ(held.start, gridAt(10));
  EXPECT_FALSE(held.invalid);
  // y = 125 is 10:05 and rounds down to 10:00 again. The return value says whether the preview
  // changed, so false spares a needless update.
  EXPECT_FALSE(dragMove(c, held, QPointF(12, 125), own));  // same slot: nothing new
  const auto move = dropOn(c, held);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->from, own);
  // The drop takes its start from the preview and its length from the column: 10:00 plus 45
  // minutes, not the block's former hour.
  EXPECT_EQ(move->to, (TimeRange{gridAt(10), gridAt(10, 45)}));
  // Dropping empties the held preview, so the next drag starts from nothing.
  EXPECT_EQ(held, DragPreview{});
}

TEST(PlannerGrid, ABlockCornerOutsideTheColumnKeepsTheLastPreview) {
  PlannerColumn c = plannerColumn();
  const TimeRange dragged = gridRange(15, 0, 15, 30);
  DragPreview held;
  ASSERT_TRUE(dragMove(c, held, QPointF(0, 60), dragged));  // 9:00, the left edge counts
  // One pixel left of the column, and below one pixel past its height of 600: both moves are
  // ignored and the preview stays at 9:00, which is where the drop then lands.
  EXPECT_FALSE(dragMove(c, held, QPointF(-1, 180), dragged));
  EXPECT_FALSE(dragMove(c, held, QPointF(50, 601), dragged));
  EXPECT_EQ(dropOn(c, held)->to.start, gridAt(9));

  c.events = {plannerEvent(CalendarEntryType::therapistBlocked, gridRange(9, 0, 10, 0))};
  // The preview was emptied by the drop, so 9:00 counts as a change again. An occupied slot is
  // still shown, marked invalid, and only the drop refuses it.
  ASSERT_TRUE(dragMove(c, held, QPointF(5, 60), dragged));
  EXPECT_TRUE(held.invalid);
  EXPECT_FALSE(dropOn(c, held));
}

// Index 0 is the lane's therapist and the others follow from 1; it is a position, not a
// therapist's id. Ina is free from 12:00, with patient time from 13:00 to 14:00 cut out as a
// marked band. Olaf is free from 10:00, but from 12:00 on the time already belongs to Ina, so only
// 10:00 to 12:00 is left for him.
TEST(PlannerGrid, BandsGiveEachRangeToTheFirstTherapistThatHasIt) {
  PlannerColumn c = plannerColumn();
  c.otherTherapists = {testing::therapistRow(2, QStringLiteral("Olaf"))};
  c.events = {plannerEvent(CalendarEntryType::therapistBlocked, gridRange(8, 0, 12, 0), 1),
              plannerEvent(CalendarEntryType::patientAvailable, gridRange(13, 0, 14, 0), 1),
              plannerEvent(CalendarEntryType::therapistBlocked, gridRange(8, 0, 10, 0), 2)};
  const auto bands = availabilityBands(c);
  QList<std::tuple<int, TimeRange, bool>> got;
  for (const auto& b : bands) got << std::tuple{b.therapistIndex, b.range, b.marked};
  // Free time runs to the last second of the day, not to 18:00, while no band is expected before
  // 8:00 although nobody is blocked then.
  const DateTime endOfDay = DateTime::local(2026, 3, 24, 23, 59, 59);
  const QList<std::tuple<int, TimeRange, bool>> want{
      {0, gridRange(12, 0, 13, 0), false},
      {0, {gridAt(14), endOfDay}, false},
      {0, gridRange(13, 0, 14, 0), true},
      {1, gridRange(10, 0, 12, 0), false},
  };
  // The order counts too: for each therapist the unmarked bands come before the marked ones.
  EXPECT_EQ(got, want);
}

TEST(PlannerGrid, BandsArePaintedInTheTherapistsColourWithSquareCornersWhereTheyContinue) {
  PlannerColumn c = plannerColumn();
  c.therapist.color = 1;  // #007283
  c.events = {plannerEvent(CalendarEntryType::therapistBlocked, gridRange(8, 0, 9, 0), 1),
              plannerEvent(CalendarEntryType::patientAvailable, gridRange(9, 0, 10, 0), 1),
              plannerEvent(CalendarEntryType::therapistBlocked, gridRange(10, 0, 18, 0), 1)};
  QImage image(100, 600, QImage::Format_ARGB32_Premultiplied);
  // Each paint starts from a transparent image, so the alpha read afterwards is that of the bands
  // alone. The painter ends with the lambda, before any pixel is read.
  auto paint = [&](const BandNeighbours& neighbours) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintPlannerBands(painter, QRectF(0, 0, 100, 600), c, availabilityBands(c), neighbours);
  };
  paint({});
  EXPECT_EQ(image.pixelColor(50, 90).alpha(), 120);  // marked 9:00–10:00
  // At alpha 120 the green 114 is stored as about 54 and read back as roughly 115, hence the
  // tolerance.
  EXPECT_NEAR(image.pixelColor(50, 90).green(), 0x72, 2);  // premultiplied rounding
  EXPECT_EQ(image.pixelColor(50, 30).alpha(), 0);     // blocked: nothing
  EXPECT_EQ(image.pixelColor(0, 60).alpha(), 0);      // rounded corner
  // Continued into the next column at the same minute: square on that side.
  const QList<PlannerBand> next{{0, gridRange(9, 0, 10, 0), true}};
  // Only the next column is given, so the right side turns square while the left keeps its rounded
  // corner.
  paint({nullptr, &next, false, false});
  EXPECT_EQ(image.pixelColor(99, 60).alpha(), 120);
  EXPECT_EQ(image.pixelColor(0, 60).alpha(), 0);

  c.events = {plannerEvent(CalendarEntryType::therapistBlocked, gridRange(8, 0, 9, 0), 1)};
  // y = 300 is 13:00, free but without patient time, so the band is painted in the weaker,
  // unmarked strength.
  paint({nullptr, nullptr, true, true});
  EXPECT_EQ(image.pixelColor(50, 300).alpha(), 30);  // free at 30/255
}

// The hours reach the bottom of the week section, whose outline is rounded:
// the band is cut to the outline's corners whatever the painter is clipped
// to (nothing, a kept picture's strip, the outline itself), so a strip and a
// whole paint give the same pixels.
TEST(PlannerGrid, ABandThatReachesTheBottomKeepsTheSectionsRoundedCorner) {
  enum class Clip { none, strip, outline };
  for (const Clip clip : {Clip::none, Clip::strip, Clip::outline}) {
    SCOPED_TRACE(static_cast<int>(clip));
    PlannerColumn c = plannerColumn();
    c.therapist.color = 1;
    QImage image(100, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The painter lives in its own block so that it has finished before the pixels are checked.
      QPainter painter(&image);
      // The strip holds rows 512 to 599, the last 88 of the image, so nothing above it is painted
      // in this case.
      if (clip == Clip::strip) painter.setClipRect(QRect(0, 512, 100, 88));
      if (clip == Clip::outline) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, 100, 600), 32, 32);
        painter.setClipPath(outline);
      }
      // The column has no events, so its whole time is one unmarked band that runs past the bottom
      // edge. The outline passed last has to round it, since the clip does so in just one of the
      // three cases.
      paintPlannerBands(painter, QRectF(0, 0, 100, 600), c, availabilityBands(c), {nullptr, nullptr, true, true},
                        std::nullopt, BandOutline{QRectF(0, 0, 100, 600), 32});
    }
    EXPECT_EQ(image.pixelColor(1, 598).alpha(), 0);  // outside the rounded corners
    EXPECT_EQ(image.pixelColor(98, 598).alpha(), 0);
    // The corner's circle has its centre at (32, 568) and radius 32. This pixel lies 28 and 22
    // away, about 36 in all, so it is outside; (20, 590) lies 12 and 22 away, about 25, so it is
    // inside.
    EXPECT_EQ(image.pixelColor(4, 590).alpha(), 0);
    EXPECT_EQ(image.pixelColor(50, 598).alpha(), 30);  // the band itself reaches the bottom
    EXPECT_EQ(image.pixelColor(20, 590).alpha(), 30);  // inside the curve
    // Under the strip's clip these upper rows stay empty whatever the outline does, so they are
    // checked where nothing is clipped.
    if (clip == Clip::none) {
      EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);  // the top corners too
      EXPECT_EQ(image.pixelColor(50, 300).alpha(), 30);
    }
  }
}

TEST(ConfirmedBlock, ResizingStaysWithinOneStepAndTheOpeningAndClosingHours) {
  const TimeRange slot = gridRange(10, 0, 10, 30);
  // The bottom edge 100 px up at 2 px per minute: -50 → -45, limited to -15.
  EXPECT_EQ(resizeDelta(ResizeEdge::bottom, slot, -100, 2, 15, 8, 18, 0), -15);
  // 2000 px are 1000 minutes, far past closing; 10:30 to 18:00 leaves 450.
  EXPECT_EQ(resizeDelta(ResizeEdge::bottom, slot, 2000, 2, 15, 8, 18, 0), 450);  // to 18:00
  EXPECT_EQ(resizeDelta(ResizeEdge::top, slot, -2000, 2, 15, 8, 18, 0), -120);   // to 8:00
  // 100 px are 50 minutes, 45 in whole steps, but the half-hour slot must keep one step of 15, so
  // the top edge may move down by 15 at most.
  EXPECT_EQ(resizeDelta(ResizeEdge::top, slot, 100, 2, 15, 8, 18, 0), 15);
  // 14 px are 7 minutes, less than half a step, so the edge stays put.
  EXPECT_EQ(resizeDelta(ResizeEdge::top, slot, 14, 2, 15, 8, 18, 0), 0);
  // A slot shorter than one step at the opening hour: the limits cross.
  EXPECT_EQ(resizeDelta(ResizeEdge::top, gridRange(8, 0, 8, 10), 30, 2, 15, 8, 18, 5), 5);
  // Only the named edge moves; the other end keeps its time.
  EXPECT_EQ(resizedRange(ResizeEdge::top, slot, -120), (TimeRange{gridAt(8), gridAt(10, 30)}));
  EXPECT_EQ(resizedRange(ResizeEdge::bottom, slot, 0), slot);
}

TEST(FinderTiles, ColoursClampToThePaletteAndTimesShowTwoDigits) {
  Therapist t = testing::therapistRow(1, QStringLiteral("Ina"));
  t.color = 12;
  EXPECT_EQ(finderTherapistColor(t), QColor(0x9B5B8F));
  t.color = -3;
  // An index below the palette gives its first colour, the same one that is used when there is no
  // therapist.
  EXPECT_EQ(finderTherapistColor(t), QColor(0x4FA571));
  EXPECT_EQ(finderTherapistColor(std::nullopt), QColor(0x4FA571));
  EXPECT_EQ(tileTimeText(gridAt(9, 5)), QStringLiteral("09:05"));
  EXPECT_EQ(existingAppointmentTooltip(t), QStringLiteral("Bestehender Termin bei Ina Berg"));
  // A name of blanks counts as no name, so the text ends before "bei" instead of trailing off.
  t.firstName = QStringLiteral(" ");
  t.lastName.clear();
  EXPECT_EQ(existingAppointmentTooltip(t), QStringLiteral("Bestehender Termin"));
  EXPECT_EQ(existingAppointmentTooltip(std::nullopt), QStringLiteral("Bestehender Termin"));
}

// A narrow lane shows a shorter time or none, never a time cut inside its
// digits ("08:3"): whatever is chosen fits its tile whole.
TEST(FinderTiles, TheTileTimeGivesWayWholeInNarrowLanes) {
  QFont font;
  font.setPointSizeF(9);
  const QFontMetricsF m(font);
  const DateTime t = gridAt(8, 30);
  // The widths are measured with the font under test, so the cases hold on machines with other
  // fonts. A text needs its advance plus 2 px: at exactly that width it is shown, half a pixel
  // less moves on to the next shorter form.
  const double full = m.horizontalAdvance(QStringLiteral("08:30")) + 2;
  const double shortForm = m.horizontalAdvance(QStringLiteral("8:30")) + 2;
  const double plus = m.horizontalAdvance(QStringLiteral("+ 08:30")) + 2;
  const struct {
    double width;
    QString prefix;
    QString shown;
  } cases[] = {
      {200, QString(), QStringLiteral("08:30")},
      {full, QString(), QStringLiteral("08:30")},
      {full - 0.5, QString(), QStringLiteral("8:30")},
      {shortForm, QString(), QStringLiteral("8:30")},
      {shortForm - 0.5, QString(), QString()},
      {4, QString(), QString()},
      {plus, QStringLiteral("+ "), QStringLiteral("+ 08:30")},
      {full, QStringLiteral("+ "), QStringLiteral("08:30")},  // the prefix goes first
  };
  for (const auto& c : cases) {
    const QString shown = fittedTileTime(t, font, c.width, c.prefix);
    EXPECT_EQ(shown, c.shown) << c.width;
    // Where nothing fits, the text is empty and its advance 0, so this holds in the narrowest tile
    // too.
    EXPECT_LE(m.horizontalAdvance(shown), c.width) << c.width;
  }
  // The short form drops only a leading zero of the hour; the minutes keep both digits.
  EXPECT_EQ(fittedTileTime(gridAt(14, 5), font, 200), QStringLiteral("14:05"));
}

TEST(FinderWeeks, ScaleFollowsZoomAndShortDurationsWithAFloor) {
  struct Case {
    double zoom;
    int duration;
    double scale;
  };
  // The zoom is multiplied by 60 / duration for durations under an hour: 0.75 * 60 / 45 = 1.0.
  // Longer ones do not shrink it, so 90 minutes at zoom 1 stay at 1.0. The floor is 0.9, which
  // lifts 0.75 at 60 minutes, and a duration of 0 leaves the zoom as it is instead of dividing by
  // it.
  const Case cases[] = {{1.0, 30, 2.0}, {1.0, 90, 1.0}, {0.75, 45, 1.0}, {0.75, 60, 0.9}, {1.25, 0, 1.25}};
  for (const Case& k : cases) EXPECT_DOUBLE_EQ(finderWeekScale(k.zoom, k.duration), k.scale) << k.duration;
  EXPECT_DOUBLE_EQ(finderWeekWidth(1.0, true), 476);
}

TEST(FinderWeeks, TwentySectionsInThreeColumnsFormSevenRows) {
  const auto rects = finderWeekSectionRects(1100, 20, 1.0, 60, false, 8, 18);
  // Has to stop the test when it fails, since the lines below index up to 19.
  ASSERT_EQ(rects.size(), 20);
  // Three columns leave two gaps of 16 px: (1100 - 32) / 3 = 356.
  const double width = (1100 - 2 * 16) / 3.0;
  EXPECT_DOUBLE_EQ(rects[0].width(), width);
  // Ten opening hours at 25 px each plus 53 px give 303, the height used for the row distance
  // below.
  EXPECT_DOUBLE_EQ(rects[0].height(), 10 * 25 + 53);
  // Index 19 lies in row 19 / 3 = 6, counted from 0, and in column 1, so its top is 6 * 319 =
  // 1914.
  EXPECT_DOUBLE_EQ(rects[19].top(), 6 * (303 + 16));
  EXPECT_DOUBLE_EQ(rects[19].left(), width + 16);  // the last row holds two
  EXPECT_DOUBLE_EQ(rects[18].top(), rects[19].top());
  // Even when the space is narrower than a single week, one column remains.
  EXPECT_EQ(finderWeekColumns(200, 340), 1);
  EXPECT_EQ(finderWeekKey(19), QStringLiteral("finder_week_19"));
}

}  // namespace
}  // namespace tolvane
