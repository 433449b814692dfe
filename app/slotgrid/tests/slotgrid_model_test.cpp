/*
 * Runs buildDaySlotGrid on small hand-made days and compares its plain values, such as minute
 * ranges, rectangles, radii, labels and colours, with numbers worked out by hand. workingOn makes
 * a schedule, dayOf wraps schedules into inputs, and a test changes single fields before it
 * builds. The shared day starts at 08:00 with one pixel per minute, so a y is the minute of the
 * day minus 480. The colour helpers and the absence ranges are tested on their own before the
 * model.
 */
#include "slotgrid/SlotGridModel.h"

#include "appointments/tests/TestRows.h"
#include "slotgrid/TherapistFilterChip.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Wednesday 7 January 2026; its Monday is the 5th.
const DateTime kModelWednesday = at(2026, 1, 7);

// Hours are given as minutes of the day and the weekday counts from 0 for Monday, so 2 matches the
// Wednesday used in most cases.
TherapistWithDetails workingOn(qint64 id, int weekday, QList<std::pair<int, int>> hours, qint64 color = 2) {
  TherapistWithDetails s;
  s.therapist = therapist(id);
  s.therapist.color = color;
  // Splits minutes into hour and minute: 750 becomes hm(12, 30).
  for (const auto& [from, to] : hours) s.workingHours.append(weekly(weekday, hm(from / 60, from % 60), hm(to / 60, to % 60)));
  return s;
}

SlotGridInputs dayOf(const DateTime& date, QList<TherapistWithDetails> schedules) {
  SlotGridInputs in;
  in.date = date;
  in.width = 300;
  in.height = 600;
  in.pixelsPerMinute = 1;
  in.openingHour = 8;
  in.schedules = schedules;
  // Puts the present on the day before, so the day shown is not in the past; a meeting on a past
  // day is drawn fainter.
  in.now = date.addDays(-1);
  return in;
}

QList<MinuteRange> workingMinutes(const DaySlotGridModel& m) {
  QList<MinuteRange> out;
  for (const auto& b : m.working) out.append(b.minutes);
  return out;
}

TEST(SlotGridColours, ColorFromHexReadsSixAndEightDigits) {
  struct Case {
    const char* text;
    std::optional<QRgb> rgba;
  };
  // Eight digits put the alpha first: 80FF0000 is red with alpha 0x80. Leading hashes, even two,
  // and outer blanks are dropped; other lengths and non-hex letters give no colour.
  const Case cases[] = {
      {"#06675F", qRgba(0x06, 0x67, 0x5F, 0xFF)},
      {"  80FF0000 ", qRgba(0xFF, 0x00, 0x00, 0x80)},
      {"##123456", qRgba(0x12, 0x34, 0x56, 0xFF)},
      {"", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#GG0000", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto color = colorFromHex(QString::fromLatin1(c.text));
    // Must hold before the values are compared, since both optionals are dereferenced below.
    ASSERT_EQ(color.has_value(), c.rgba.has_value()) << c.text;
    if (color) {
      EXPECT_EQ(color->rgba(), *c.rgba) << c.text;
    }
  }
}

TEST(SlotGridColours, ContrastRatioUsesTheKitLuminance) {
  // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21. Swapping the
  // two colours must not change it.
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
  const QColor grey(0x80, 0x80, 0x80);
  // The 1.05 is white's luminance of 1 plus the same 0.05 that is added to the grey below the
  // line.
  EXPECT_NEAR(contrastRatio(grey, Qt::white), 1.05 / (ui::relativeLuminance(grey) + 0.05), 1e-9);
}

TEST(SlotGridColours, DarkenForContrastStopsAtTheReferenceContrast) {
  const QColor primary(0x06, 0x67, 0x5F);
  // The reference's own contrast with white is the goal, so a colour that already reaches it has
  // to come back untouched.
  const double target = contrastRatio(primary, Qt::white);
  struct Case {
    QColor color;
    bool changes;
  };
  const Case cases[] = {
      {QColor(0xFF, 0xD0, 0x40), true},   // light yellow gets darker
      {QColor(0x10, 0x20, 0x30), false},  // already darker than the reference
      {QColor(Qt::white), true},
  };
  for (const Case& c : cases) {
    const QColor out = darkenForWhiteText(c.color, primary);
    // QColor's comparison includes the colour spec, so an unchanged colour must also come back in
    // the spec it had and not as an HSL copy.
    EXPECT_EQ(out != c.color, c.changes) << c.color.name().toStdString();
    if (c.changes) {
      // Either it reached the target, or it ran out of the 60 steps.
      const bool reached = contrastRatio(out, Qt::white) >= target;
      const bool exhausted = out.lightnessF() <= c.color.lightnessF() - 60 * 0.02 + 1e-3;
      EXPECT_TRUE(reached || exhausted) << c.color.name().toStdString();
      // One step less would not have been enough.
      const QColor lighter = QColor::fromHslF(out.hslHueF(), out.hslSaturationF(), out.lightnessF() + 0.02);
      if (reached && !exhausted) {
        // The lighter colour is rebuilt from HSL values, so the comparison allows a margin of 0.05
        // over the target.
        EXPECT_LT(contrastRatio(lighter, Qt::white), target + 0.05);
      }
    }
  }
  // Black cannot get darker; the loop stops at once.
  EXPECT_EQ(darkenForWhiteText(QColor(Qt::black), QColor(Qt::black)), QColor(Qt::black));
}

TEST(SlotGridAbsences, RangesAreCutToTheDay) {
  struct Case {
    const char* name;
    TherapistAbsence absence;
    QList<AbsenceRange> ranges;
  };
  // A reason of blanks must come out as an empty label. The word "Abwesend" is put in later, by
  // the hatched block and not by the range.
  TherapistAbsence unlabelled = absence(at(2026, 1, 7, 10), at(2026, 1, 7, 11));
  unlabelled.reason = QStringLiteral("  ");
  // The braces follow AbsenceRange's field order: start, label, end. Minutes are cut to the day:
  // from 18:00 the day before until 09:00 leaves 0 to 540, and an end at 23:59 counts as 1440.
  const Case cases[] = {
      {"inside", absence(at(2026, 1, 7, 10), at(2026, 1, 7, 11)), {{600, "Urlaub", 660}}},
      {"unlabelled", unlabelled, {{600, "", 660}}},
      {"whole day ending 00:00", absence(at(2026, 1, 7), at(2026, 1, 7)), {{0, "Urlaub", 1440}}},
      {"over several days", absence(at(2026, 1, 5), at(2026, 1, 9, 12)), {{0, "Urlaub", 1440}}},
      {"ends 23:59", absence(at(2026, 1, 7, 14), at(2026, 1, 7, 23, 59)), {{840, "Urlaub", 1440}}},
      {"from the day before", absence(at(2026, 1, 6, 18), at(2026, 1, 7, 9)), {{0, "Urlaub", 540}}},
      {"other day", absence(at(2026, 1, 8, 8), at(2026, 1, 8, 9)), {}},
      {"requested", absence(at(2026, 1, 7, 10), at(2026, 1, 7, 11), QStringLiteral("requested")), {}},
      {"deleted", absence(at(2026, 1, 7, 10), at(2026, 1, 7, 11), {}, true), {}},
  };
  for (const Case& c : cases) {
    // Neither working hours nor a therapist are set: the ranges depend on the absences and the
    // date alone.
    TherapistWithDetails s;
    s.absences = {c.absence};
    EXPECT_EQ(absenceRangesOn(s, kModelWednesday), c.ranges) << c.name;
  }
}

TEST(SlotGridModel, WorkingBlocksAreWindowsMinusAbsences) {
  struct Case {
    const char* name;
    QList<std::pair<int, int>> hours;
    QList<TherapistAbsence> absences;
    QList<MinuteRange> working;
    QList<MinuteRange> hatched;
  };
  // Windows that touch at 720 stay two blocks. An absence from 10:00 to 11:00 cuts 480–720 into
  // 480–600 and 660–720 and is hatched in between. Hatching is confined to working time: an
  // absence that touches a window or lies outside it gives none, and a whole-day absence gives one
  // block per window.
  const Case cases[] = {
      {"no window", {}, {}, {}, {}},
      {"two windows", {{480, 720}, {720, 960}}, {}, {{480, 720}, {720, 960}}, {}},
      {"absence splits", {{480, 720}}, {absence(at(2026, 1, 7, 10), at(2026, 1, 7, 11))}, {{480, 600}, {660, 720}}, {{600, 660}}},
      {"absence touching", {{480, 720}}, {absence(at(2026, 1, 7, 12), at(2026, 1, 7, 13))}, {{480, 720}}, {}},
      {"absence outside working time", {{480, 720}}, {absence(at(2026, 1, 7, 14), at(2026, 1, 7, 15))}, {{480, 720}}, {}},
      {"whole day", {{480, 720}, {780, 960}}, {absence(at(2026, 1, 7), at(2026, 1, 7))}, {}, {{480, 720}, {780, 960}}},
  };
  for (const Case& c : cases) {
    TherapistWithDetails s = workingOn(1, 2, c.hours);
    s.absences = c.absences;
    const DaySlotGridModel m = buildDaySlotGrid(dayOf(kModelWednesday, {s}));
    EXPECT_EQ(workingMinutes(m), c.working) << c.name;
    QList<MinuteRange> hatched;
    for (const auto& h : m.hatched) hatched.append(h.minutes);
    EXPECT_EQ(hatched, c.hatched) << c.name;
  }
}

TEST(SlotGridModel, HatchedBlocksCarryTheirLabelFromTwentyEightPixels) {
  TherapistWithDetails s = workingOn(1, 2, {{480, 960}});
  TherapistAbsence unlabelled = absence(at(2026, 1, 7, 9), at(2026, 1, 7, 9, 20));
  unlabelled.reason.clear();
  s.absences = {absence(at(2026, 1, 7, 10), at(2026, 1, 7, 11)), unlabelled,
                absence(at(2026, 1, 7, 12), at(2026, 1, 7, 12, 30))};
  SlotGridInputs in = dayOf(kModelWednesday, {s});
  const DaySlotGridModel m = buildDaySlotGrid(in);
  // The blocks follow the order of the absence list, not the time of day: index 0 starts at 10:00
  // and index 1 at 09:00.
  ASSERT_EQ(m.hatched.size(), 3);
  EXPECT_EQ(m.hatched[0].label, QStringLiteral("Urlaub"));
  EXPECT_EQ(m.hatched[0].labelLines, 2);  // 60 px
  EXPECT_EQ(m.hatched[1].label, QStringLiteral("Abwesend"));
  EXPECT_EQ(m.hatched[1].labelLines, 0);  // 20 px
  EXPECT_EQ(m.hatched[2].labelLines, 1);  // 30 px
  // 10:00 is minute 600, so y is 600 − 480 = 120. Hatching takes the full column width, unlike the
  // travel and gap blocks with their 1-px inset.
  EXPECT_EQ(m.hatched[0].rect, QRectF(0, 120, 300, 60));
}

TEST(SlotGridModel, BreaksAreHatchedOnlyWhenShownAsAbsence) {
  TherapistWithDetails s = workingOn(1, 2, {{480, 720}, {780, 960}});
  SlotGridInputs in = dayOf(kModelWednesday, {s});
  EXPECT_TRUE(buildDaySlotGrid(in).hatched.isEmpty());
  in.showBreaksAsAbsence = true;
  const DaySlotGridModel m = buildDaySlotGrid(in);
  // One block, for the hour between the windows: the time before the first and after the last
  // window is no break.
  ASSERT_EQ(m.hatched.size(), 1);
  EXPECT_EQ(m.hatched[0].minutes, (MinuteRange{720, 780}));
  EXPECT_EQ(m.hatched[0].label, QStringLiteral("Pause"));
}

// The two blocks meet at 720, so the lower corners of the first and the upper corners of the
// second are square in each case. The outer edges of the week are square as well: the left one on
// Monday, the right one on Friday, or on Sunday once the weekend is shown. With the weekend shown,
// Friday is an inner day and its right side is round again.
TEST(SlotGridModel, CornersAreSquareWhereBlocksOrNeighboursMeet) {
  const double r = kWorkingCornerRadius;
  struct Case {
    const char* name;
    DateTime date;
    bool weekendShown;
    QList<ui::CornerRadii> radii;  // topLeft, topRight, bottomRight, bottomLeft
  };
  // One therapist, working only on the day shown: neighbours of other days
  // cover nothing, except on the outer edges of the week.
  const Case cases[] = {
      {"midweek", kModelWednesday, false, {{r, r, 0, 0}, {0, 0, r, r}}},
      {"monday", at(2026, 1, 5), false, {{0, r, 0, 0}, {0, 0, r, 0}}},
      {"friday", at(2026, 1, 9), false, {{r, 0, 0, 0}, {0, 0, 0, r}}},
      {"friday with weekend", at(2026, 1, 9), true, {{r, r, 0, 0}, {0, 0, r, r}}},
      {"sunday with weekend", at(2026, 1, 11), true, {{r, 0, 0, 0}, {0, 0, 0, r}}},
  };
  for (const Case& c : cases) {
    // weekday() counts from 1 for Monday while the rows count from 0, hence the − 1.
    const TherapistWithDetails s = workingOn(1, c.date.weekday() - 1, {{480, 720}, {720, 960}});
    SlotGridInputs in = dayOf(c.date, {s});
    in.weekendShown = c.weekendShown;
    const DaySlotGridModel m = buildDaySlotGrid(in);
    // Guards the indexing below, which reads two blocks.
    ASSERT_EQ(m.working.size(), 2) << c.name;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(m.working[i].radii, c.radii[i]) << c.name << " block " << i;
  }
}

TEST(SlotGridModel, AdjacentColumnsWidenIntoEachOtherAndGetFillers) {
  // Therapist 1 works 08–12, therapist 2 07–16: 1's block meets 2's on the
  // right, and 2's working time continues above and below it.
  const TherapistWithDetails a = workingOn(1, 2, {{480, 720}});
  // Starts an hour before the opening hour, at minute 420. That would be y = −60, so the rectangle
  // has to be cut to 0 without moving its lower edge at 960 − 480 = 480.
  const TherapistWithDetails b = workingOn(2, 2, {{420, 960}});
  SlotGridInputs in = dayOf(kModelWednesday, {b, a});  // sorted by id regardless of order
  const DaySlotGridModel m = buildDaySlotGrid(in);
  ASSERT_EQ(m.columns.size(), 2);
  EXPECT_EQ(m.columns[0].therapistId, 1);
  // Therapist 1, although passed second: the columns are sorted by id, and the blocks follow the
  // columns.
  const SlotGridWorkingBlock& first = m.working[0];
  EXPECT_EQ(first.column, 0);
  // Round on the left, where the same therapists do not work on the neighbouring day, and square
  // on the right, where therapist 2 works through the whole block.
  EXPECT_EQ(first.radii, (ui::CornerRadii{kWorkingCornerRadius, 0, 0, kWorkingCornerRadius}));
  // Half of the 300 px is 150, plus the 1 px of widening; 720 − 480 gives the height of 240.
  // Therapist 2's block still starts at 150, as column 0 covers just a part of its hours.
  EXPECT_EQ(first.rect, QRectF(0, 0, 151, 240));  // 1 px into column 1
  QList<SlotGridFiller::Corner> corners;
  // Fillers of column 1 are left out, so the comparison holds just the two corners beside
  // therapist 1's block, top before bottom.
  for (const auto& f : m.fillers) {
    if (f.column == 0) corners.append(f.corner);
  }
  EXPECT_EQ(corners, (QList<SlotGridFiller::Corner>{SlotGridFiller::topRight, SlotGridFiller::bottomRight}));
  // Therapist 2 starts before the opening hour: cut at the top, still ending at 16:00.
  EXPECT_EQ(m.working[1].rect, QRectF(150, 0, 150, 480));
  // Minute 900 is 15:00, inside 07:00–16:00 but after 12:00. Column 2 does not exist, and the
  // answer is then false instead of an index error.
  EXPECT_TRUE(m.columnCovers(1, 900));
  EXPECT_FALSE(m.columnCovers(0, 900));
  EXPECT_FALSE(m.columnCovers(2, 500));
}

TEST(SlotGridModel, TopBandShowsNamesInitialsOrNothing) {
  // Four columns are one more than the limit for full names, so the band shows initials.
  QList<TherapistWithDetails> four;
  for (int id = 1; id <= 4; ++id) four.append(workingOn(id, 2, {{480, 960}}));
  // A leading blank and a missing last name: the initial is taken after trimming, put in upper
  // case and left alone.
  four[1].therapist.firstName = QStringLiteral(" ulla");
  four[1].therapist.lastName = QStringLiteral("");
  SlotGridInputs in = dayOf(kModelWednesday, four);
  // A tile of therapist 3 at the opening hour hides that column's label.
  in.appointments = {detailsOf(appointment(9, at(2026, 1, 7, 8, 5), at(2026, 1, 7, 8, 30), QStringLiteral("planned"), 3))};
  const DaySlotGridModel m = buildDaySlotGrid(in);
  QStringList texts;
  for (const auto& l : m.labels) texts.append(l.text);
  // Three labels for four columns, as column 3 lost its label to the tile. That tile starts at
  // 08:05, so it need not begin exactly at the opening hour to hide the label.
  EXPECT_EQ(texts, (QStringList{"AB", "U", "AB"}));
  EXPECT_EQ(topBandLabel(therapist(1), 3), QStringLiteral("Anna Berg"));
  EXPECT_EQ(topBandLabel(therapist(1, QString(), QString()), 4), QString());
  // A day with a single column gets no label at all.
  EXPECT_TRUE(buildDaySlotGrid(dayOf(kModelWednesday, {four[0]})).labels.isEmpty());
}

TEST(SlotGridModel, TravelAndGapBlocksAroundAHomeVisit) {
  const TherapistWithDetails s = workingOn(1, 2, {{480, 960}});
  SlotGridInputs in = dayOf(kModelWednesday, {s});
  in.slotSettings = SlotSettings{30, 30};
  // The visit covers minutes 495 to 545. Travel takes the 30 minutes on both sides, 465–495 and
  // 545–575, and the gap begins where the return travel ends, not at the end of the visit.
  Appointment visit = appointment(7, at(2026, 1, 7, 8, 15), at(2026, 1, 7, 9, 5));
  visit.homeVisit = true;
  Appointment plain = appointment(8, at(2026, 1, 7, 11), at(2026, 1, 7, 11, 50));
  Appointment blocker = appointment(9, at(2026, 1, 7, 13), at(2026, 1, 7, 13, 10));
  // A blocker must get neither travel nor gap: none of the expected ids ends in 9.
  blocker.blocker = true;
  in.appointments = {detailsOf(visit), detailsOf(plain), detailsOf(blocker)};
  const DaySlotGridModel m = buildDaySlotGrid(in);
  struct Expect {
    const char* id;
    MinuteRange minutes;
    QRectF rect;
    int lines;
  };
  // y is the start minute minus 480: 545 gives 65. The first travel block would start at −15, so
  // 15 of its 30 px remain and it loses its label. All four are inset by 1 px on both sides, hence
  // x = 1 and width 298.
  const Expect expected[] = {
      {"appointment_travel_before_7", {465, 495}, QRectF(1, 0, 298, 15), 0},  // cut at the top
      {"appointment_travel_after_7", {545, 575}, QRectF(1, 65, 298, 30), 2},
      {"appointment_gap_7", {575, 600}, QRectF(1, 95, 298, 25), 0},  // no text below 28 px
      {"appointment_gap_8", {710, 720}, QRectF(1, 230, 298, 10), 0},
  };
  // Has to stop the test on a wrong count, because the loop runs over the model's blocks and
  // indexes expected with the same number.
  ASSERT_EQ(m.buffers.size(), std::size(expected));
  for (int i = 0; i < m.buffers.size(); ++i) {
    EXPECT_EQ(m.buffers[i].id, QString::fromLatin1(expected[i].id));
    EXPECT_EQ(m.buffers[i].minutes, expected[i].minutes) << expected[i].id;
    EXPECT_EQ(m.buffers[i].rect, expected[i].rect) << expected[i].id;
    EXPECT_EQ(m.buffers[i].labelLines, expected[i].lines) << expected[i].id;
  }
  // With default settings even the home visit gets no travel block.
  in.slotSettings = SlotSettings{};
  EXPECT_TRUE(buildDaySlotGrid(in).buffers.isEmpty());
}

TEST(SlotGridModel, MeetingsFromTheirCreationDayInTheBrandColour) {
  TherapistWithDetails a = workingOn(1, 0, {{480, 960}});
  // Set for Mondays and created on Wednesday 7 January, with a blank title that must turn into
  // "Meeting".
  TherapistMeeting team = meeting(QStringLiteral(" "), 0, hm(12), hm(13), at(2026, 1, 7, 15));
  team.id = 5;
  a.meetings = {team};
  TherapistWithDetails b = workingOn(2, 0, {{480, 960}});
  // Both schedules hold the meeting with the same id, and it must be drawn once across the day,
  // not once per column.
  b.meetings = {team};  // every schedule carries the practice's meetings
  struct Case {
    DateTime date;
    int count;
  };
  // The 5th is a Monday before the creation day, the 12th the first Monday after it, and the 13th
  // a Tuesday.
  const Case cases[] = {{at(2026, 1, 5), 0}, {at(2026, 1, 12), 1}, {at(2026, 1, 13), 0}};
  for (const Case& c : cases) {
    SlotGridInputs in = dayOf(c.date, {a, b});
    in.brandColor = QStringLiteral("#FFD040");
    in.now = c.date;
    const DaySlotGridModel m = buildDaySlotGrid(in);
    ASSERT_EQ(m.meetings.size(), c.count) << c.date.toString().toStdString();
    if (c.count == 0) continue;
    EXPECT_EQ(m.meetings[0].title, QStringLiteral("Meeting"));
    // Noon is minute 720, so y is 240, and an hour is 60 px high. The width spans both columns,
    // less 1 px at each side.
    EXPECT_EQ(m.meetings[0].rect, QRectF(1, 240, 298, 60));
    EXPECT_EQ(m.meetings[0].fill, darkenForWhiteText(QColor(0xFF, 0xD0, 0x40), in.primaryColor));
    // Makes sure the darkening really changed this light yellow; otherwise the comparison above
    // would also pass with the brand colour left as it is.
    EXPECT_NE(m.meetings[0].fill, QColor(0xFF, 0xD0, 0x40));
    // Moving the present one day on puts the meeting in the past, which lowers the alpha of its
    // fill to 125.
    in.now = c.date.addDays(1);
    EXPECT_EQ(buildDaySlotGrid(in).meetings[0].fill.alpha(), 125);
  }
}

TEST(SlotGridModel, ColourIndexOutsideThePaletteIsClamped) {
  const DaySlotGridModel m = buildDaySlotGrid(dayOf(kModelWednesday, {workingOn(1, 2, {{480, 960}}, 14)}));
  // Index 14 lies outside the palette and must give the same colour as 9. rgb() ignores the alpha,
  // which is why the translucent fill is checked separately below.
  EXPECT_EQ(m.working[0].fill.rgb(), therapistCalendarColor(9).rgb());
  EXPECT_EQ(m.working[0].fill.alpha(), kWorkingFillAlpha);
}

}  // namespace
}  // namespace tolvane
