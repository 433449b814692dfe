// A therapist's roster: days and their shifts, the change signature, the
// day a new entry proposes, the day editor's result, the roster read from
// text, and the booked appointments a roster leaves out.

#include "appointments/availability/AvailabilityTextParser.h"
#include "staff/ShiftRoster.h"
#include "staff/ShiftSchedule.h"

#include <gtest/gtest.h>

namespace tolvane::staff {
namespace {

TimeWindow rosterShift(int sh, int sm, int eh, int em) { return TimeWindow{TimeOfDay{sh, sm}, TimeOfDay{eh, em}}; }

TherapistShift rosterRow(QDate day, TimeWindow w) {
  TherapistShift s;
  s.date = DateTime::local(day.year(), day.month(), day.day());
  s.startTime = w.start;
  s.endTime = w.end;
  return s;
}

TEST(ShiftRosterTest, RowsGroupByDayInStartOrderAndSignTheRoster) {
  const ShiftsPerDate roster = groupShiftsByDate(
      {rosterRow({2025, 6, 17}, rosterShift(13, 0, 18, 0)), rosterRow({2025, 6, 17}, rosterShift(8, 0, 12, 0)), rosterRow({2025, 6, 16}, rosterShift(9, 0, 12, 0))});
  ASSERT_EQ(roster.keys(), (QList<QDate>{{2025, 6, 16}, {2025, 6, 17}}));
  EXPECT_EQ(roster.value({2025, 6, 17}), (QList<TimeWindow>{rosterShift(8, 0, 12, 0), rosterShift(13, 0, 18, 0)}));
  ShiftsPerDate named = roster;
  named[QDate(2025, 6, 18)];  // a day named without times
  EXPECT_EQ(rosterSignature(named),
            QStringLiteral("2025-06-16T00:00:00.000=540-720;2025-06-17T00:00:00.000=480-720,780-1080;"
                           "2025-06-18T00:00:00.000="));
}

TEST(ShiftRosterTest, ANewEntryProposesTheDayAfterTheLastPlannedOne) {
  const QDate today(2025, 3, 26);  // a Wednesday before the change to summer time
  EXPECT_EQ(defaultNewShiftDate({}, today), QDate(2025, 3, 27));
  ShiftsPerDate roster;
  roster[QDate(2025, 3, 20)] = {rosterShift(8, 0, 12, 0)};  // past days play no part
  EXPECT_EQ(defaultNewShiftDate(roster, today), QDate(2025, 3, 27));
  roster[QDate(2025, 3, 29)] = {rosterShift(8, 0, 12, 0)};  // the Saturday before the clocks change
  EXPECT_EQ(defaultNewShiftDate(roster, today), QDate(2025, 3, 30));
}

TEST(ShiftRosterTest, TheDayEditorsResultMovesReplacesAndRemovesDays) {
  ShiftsPerDate roster;
  roster[QDate(2025, 6, 3)] = {rosterShift(8, 0, 12, 0)};
  roster[QDate(2025, 6, 5)] = {rosterShift(14, 0, 18, 0)};
  // The 3rd moved onto the 5th: the 5th holds exactly the editor's list.
  ShiftsPerDate moved = applyShiftDay(roster, {2025, 6, 5}, {rosterShift(9, 0, 10, 0), rosterShift(7, 0, 8, 0)}, QDate(2025, 6, 3));
  EXPECT_EQ(moved.keys(), QList<QDate>{QDate(2025, 6, 5)});
  EXPECT_EQ(moved.value({2025, 6, 5}), (QList<TimeWindow>{rosterShift(7, 0, 8, 0), rosterShift(9, 0, 10, 0)}));
  // An empty list removes the day.
  EXPECT_TRUE(applyShiftDay(moved, {2025, 6, 5}, {}, QDate(2025, 6, 5)).isEmpty());
}

TEST(ShiftRosterTest, DatedTextNamesDaysWithTheirShiftsAndDaysOff) {
  const AvailabilityTextParser parser;
  const QDate today(2025, 6, 17);
  const auto read = parser.parseDatedWindows(QStringLiteral("16.6. 8-12, 17.6. nachmittags, 18.6. frei"), today);
  ASSERT_EQ(read.keys(), (QList<QDate>{{2025, 6, 17}, {2025, 6, 18}, {2026, 6, 16}}));  // the 16th has passed
  EXPECT_EQ(read.value({2026, 6, 16}).size(), 1);
  EXPECT_EQ(read.value({2026, 6, 16})[0].start, (TimeOfDay{8, 0}));
  EXPECT_FALSE(read.value({2025, 6, 17}).isEmpty());
  EXPECT_TRUE(read.value({2025, 6, 18}).isEmpty());
  // A two-digit year; two ranges of one day without a comma; a comma splits off a piece without date.
  const auto more = parser.parseDatedWindows(QStringLiteral("3.7.25 8-12 14-18, 4.7. 8-10, 12-14"), today);
  EXPECT_EQ(more.value({2025, 7, 3}).size(), 2);
  EXPECT_EQ(more.value({2025, 7, 4}).size(), 1);
  // Impossible dates are skipped.
  EXPECT_TRUE(parser.parseDatedWindows(QStringLiteral("31.2. 8-12; 29.2.2025 8-12"), today).isEmpty());
}

TEST(ShiftRosterTest, AppointmentsOnDaysWithoutShiftsOrOutsideThemStandOut) {
  auto booked = [](qint64 id, DateTime start, DateTime end) {
    auto a = std::make_shared<AppointmentWithDetails>();
    a->appointment.edit().id = id;
    a->appointment.edit().therapistId = 7;
    a->appointment.edit().start = start;
    a->appointment.edit().end = end;
    return a;
  };
  const AppointmentItems appointments{booked(1, DateTime::local(2025, 6, 18, 9, 0), DateTime::local(2025, 6, 18, 10, 0)),
                                      booked(2, DateTime::local(2025, 6, 18, 11, 30), DateTime::local(2025, 6, 18, 12, 30)),
                                      booked(3, DateTime::local(2025, 6, 19, 9, 0), DateTime::local(2025, 6, 19, 10, 0))};
  ShiftsPerDate roster;
  roster[QDate(2025, 6, 18)] = {rosterShift(8, 0, 12, 0)};
  const QList<AppointmentWithDetails> out =
      appointmentsOutsideRoster(appointments, 7, roster, DateTime::local(2025, 6, 17, 12, 0));
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].appointment->id, 2);
  EXPECT_EQ(out[1].appointment->id, 3);  // no shift that day
}

TEST(ShiftRosterTest, TheCardCountsShiftRowsFromToday) {
  const QDate today(2025, 6, 17);
  const QList<TherapistShift> rows{rosterRow(today, rosterShift(8, 0, 12, 0)), rosterRow(today, rosterShift(13, 0, 16, 0)),
                                   rosterRow(today.addDays(-1), rosterShift(8, 0, 12, 0))};
  EXPECT_EQ(upcomingShiftsText(upcomingShiftCount(rows, today)), QStringLiteral("2 kommende Schichten"));
  EXPECT_EQ(upcomingShiftsText(1), QStringLiteral("1 kommende Schicht"));
  EXPECT_EQ(upcomingShiftsText(0), QStringLiteral("Kein Dienstplan hinterlegt"));
}

TEST(ShiftDayEditorTest, TimesCoupleTouchingShiftsAddAndOverlapsAreRefused) {
  ShiftDayEditorParams p;
  p.date = QDate(2025, 6, 16);
  p.windows = {rosterShift(8, 0, 12, 0)};
  p.otherDates[QDate(2025, 6, 20)] = {rosterShift(10, 0, 11, 0)};
  p.today = QDate(2025, 6, 1);
  ShiftDayEditor editor(p);
  editor.pickStart({12, 0});
  editor.pickEnd({14, 0});
  EXPECT_TRUE(editor.addShift());
  editor.pickStart({11, 0});
  editor.pickEnd({13, 0});
  EXPECT_FALSE(editor.addShift());
  EXPECT_EQ(editor.windows(), (QList<TimeWindow>{rosterShift(8, 0, 12, 0), rosterShift(12, 0, 14, 0)}));
  // An end before the start moves the start along: nothing can be added.
  editor.pickStart({8, 0});
  editor.pickEnd({7, 0});
  EXPECT_EQ(editor.start(), (TimeOfDay{7, 0}));
  EXPECT_FALSE(editor.canAdd());
  // Copying another day replaces the list.
  editor.copyFrom(QDate(2025, 6, 20));
  EXPECT_EQ(editor.windows(), QList<TimeWindow>{rosterShift(10, 0, 11, 0)});
}

}  // namespace
}  // namespace tolvane::staff
