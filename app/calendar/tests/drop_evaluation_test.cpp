#include "calendar/DropEvaluation.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Monday 2 March 2026; the grid opens at 07:00 with 2 px a minute and two
// columns of 100 px; slots of 30 minutes; no breaks or travel time.
DateTime dropOn(int h, int m = 0) { return at(2026, 3, 2, h, m); }
double dropY(int h, int m = 0) { return ((h - 7) * 60 + m) * 2.0; }

DropGrid gridWith(QList<Appointment> others = {}) {
  DropGrid g;
  g.day = SlotDay{dropOn(0), SchedulingMode::fixed, false};
  g.width = 200;
  g.pixelsPerMinute = 2;
  g.openingHour = 7;
  g.slotLength = 30;
  g.schedules = {weekdaySchedule(1), weekdaySchedule(2)};
  for (const Appointment& a : others) g.appointments.append(detailsOf(a));
  return g;
}

// A 30-minute appointment of therapist 1 and patient 200 at 15:00.
AppointmentWithDetails draggedItem() {
  return detailsOf(appointment(9, dropOn(15), dropOn(15, 30), QStringLiteral("planned"), 1, 200), QStringLiteral("Lena"),
                   QStringLiteral("Böhm"));
}

std::optional<DropEvaluation> dropAt(const DropGrid& g, double x, double y, double anchorX = 10) {
  DropGrid withItem = g;
  withItem.appointments.append(draggedItem());
  return evaluateDrop(withItem, QPointF(x, y), anchorX, draggedItem());
}

TEST(DropEvaluation, TheColumnUnderThePointerDecides) {
  // The tile's corner lies in the first column, the pointer in the second.
  const auto e = dropAt(gridWith(), 60, dropY(10), 50);
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->therapist);
  EXPECT_EQ(e->therapist->id, 2);
  EXPECT_EQ(e->start, dropOn(10));
  EXPECT_EQ(e->minutes, 30);
  EXPECT_FALSE(e->sentence);
  EXPECT_EQ(e->dragState, (CalendarDragState{false, 0.0}));

  DropGrid single = gridWith();
  single.schedules = {weekdaySchedule(2)};
  const auto one = dropAt(single, 0, dropY(10), 10);
  ASSERT_TRUE(one && one->therapist);
  EXPECT_EQ(one->therapist->id, 2);
}

TEST(DropEvaluation, NoLandingPlaceAboveTheDayOrFromMidnight) {
  DropGrid midnightOpen = gridWith();
  midnightOpen.openingHour = 0;
  EXPECT_FALSE(dropAt(midnightOpen, 10, -1));
  EXPECT_FALSE(dropAt(gridWith(), 10, dropY(24)));
  EXPECT_TRUE(dropAt(gridWith(), 10, dropY(23, 59)));
}

TEST(DropEvaluation, ExactTimeRoundsToWholeSecondsHalvesAwayFromZero) {
  const DropGrid g = gridWith();
  EXPECT_EQ(exactTimeAt(g, 1.0 / 120), dropOn(7).addSeconds(0));    // 0.25 s
  EXPECT_EQ(exactTimeAt(g, 1.0 / 60), dropOn(7).addSeconds(1));     // 0.5 s
  EXPECT_EQ(exactTimeAt(g, -1.0 / 60), dropOn(7).addSeconds(-1));   // −0.5 s
}

TEST(DropEvaluation, ANeighbourTenMinutesInIsAvoidedByTheEarlierStart) {
  // The tile's top at 10:05 lands on the slot 10:00, which ends 10 minutes
  // into the appointment at 10:20; 09:50 is free.
  const auto e = dropAt(gridWith({appointment(1, dropOn(10, 20), dropOn(10, 50))}), 10, dropY(10, 5));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->start, dropOn(9, 50));
  EXPECT_FALSE(e->sentence);
  EXPECT_FALSE(e->dragState.blocked);
  EXPECT_DOUBLE_EQ(e->dragState.snapOffset, -15 * 2.0);  // from 10:05 to 09:50
}

TEST(DropEvaluation, OnEqualDistanceTheLaterStartWins) {
  // A short free slot 10:14–10:16 blocks 10:00; 09:44 and 10:16 are both
  // 16 minutes from the tile's top at 10:00.
  Appointment shortSlot = appointment(1, dropOn(10, 14), dropOn(10, 16));
  shortSlot.blocker = true;
  const auto e = dropAt(gridWith({shortSlot}), 10, dropY(10));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->start, dropOn(10, 16));
  EXPECT_FALSE(e->sentence);
}

TEST(DropEvaluation, TheSearchNeverJumpsOverAnotherAppointment) {
  // 10:00 collides with 10:20–10:50; earlier,
  // 09:45–09:55 lies in the way (not a conflict of 10:00 itself), later the
  // conflict reaches 10:50.
  const auto e = dropAt(gridWith({appointment(1, dropOn(10, 20), dropOn(10, 50)), appointment(2, dropOn(9, 45), dropOn(9, 55))}), 10,
                        dropY(10, 5));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->start, dropOn(10));
  EXPECT_EQ(e->sentence, QStringLiteral("10:00 ist bei Anna Berg belegt."));
  EXPECT_TRUE(e->dragState.blocked);
  EXPECT_DOUBLE_EQ(e->dragState.snapOffset, 0.0);
}

TEST(DropEvaluation, AvailabilityAndDoubleBookingsAreNeverCorrected) {
  TherapistWithDetails meetingDay = weekdaySchedule(1);
  meetingDay.meetings = {meeting(QStringLiteral("Teamrunde"), 0, hm(10, 20), hm(10, 40), at(2026, 1, 1))};
  TherapistWithDetails away = weekdaySchedule(1);
  away.absences = {absence(dropOn(10, 20), dropOn(12))};
  struct Case {
    const char* what;
    DropGrid grid;
    double y;
    QString sentence;
  };
  DropGrid withMeeting = gridWith();
  withMeeting.schedules[0] = meetingDay;
  DropGrid withAbsence = gridWith();
  withAbsence.schedules[0] = away;
  DropGrid holiday = gridWith();
  holiday.day.isHoliday = true;
  // The same patient at 10:10 with the other therapist.
  const DropGrid doubleBooked = gridWith({appointment(3, dropOn(10, 10), dropOn(10, 40), QStringLiteral("planned"), 2, 200)});
  const Case cases[] = {
      {"a meeting", withMeeting, dropY(10, 5), QStringLiteral("Um 10:00 ist das Meeting „Teamrunde\".")},
      {"an absence", withAbsence, dropY(10, 5), QStringLiteral("Anna Berg ist um 10:00 abwesend.")},
      {"outside working time", gridWith(), dropY(7, 5), QStringLiteral("Außerhalb der Arbeitszeit von Anna Berg.")},
      {"a holiday", holiday, dropY(10, 5), QStringLiteral("Feiertag — außerhalb der Arbeitszeit von Anna Berg.")},
      {"the patient elsewhere", doubleBooked, dropY(10, 5), QStringLiteral("Lena Böhm hat um 10:10 bereits einen Termin.")},
  };
  for (const Case& c : cases) {
    const auto e = dropAt(c.grid, 10, c.y);
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e->shownSentence(), c.sentence) << c.what;
    // The patient's name is the screen's only: the sentence, which the log
    // gets, holds a place for it.
    EXPECT_FALSE(e->sentence->contains(QStringLiteral("Lena"))) << c.what;
    EXPECT_TRUE(e->dragState.blocked) << c.what;
    EXPECT_DOUBLE_EQ(e->dragState.snapOffset, 0.0) << c.what;
  }
}

TEST(DropEvaluation, TheSecondHalfOfABlockedSlotTakesTheNextSlotUnchanged) {
  // 10:00–10:30 is taken; the tile's top at 10:20 takes 10:30.
  const auto free = dropAt(gridWith({appointment(1, dropOn(10), dropOn(10, 30))}), 10, dropY(10, 20));
  ASSERT_TRUE(free);
  EXPECT_EQ(free->start, dropOn(10, 30));
  EXPECT_FALSE(free->sentence);
  // Also when 10:30 is taken too (09:20–09:40 keeps the first slot's
  // search from finding an earlier start).
  const auto taken = dropAt(gridWith({appointment(1, dropOn(10), dropOn(10, 30)), appointment(2, dropOn(10, 30), dropOn(11)),
                                  appointment(3, dropOn(9, 20), dropOn(9, 40))}),
                            10, dropY(10, 20));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->start, dropOn(10, 30));
  EXPECT_EQ(taken->sentence, QStringLiteral("10:30 ist bei Anna Berg belegt."));
  EXPECT_TRUE(taken->dragState.blocked);
  EXPECT_DOUBLE_EQ(taken->dragState.snapOffset, 10 * 2.0);
  // A start the search finds for the first slot comes before the next slot.
  const auto corrected = dropAt(gridWith({appointment(1, dropOn(10), dropOn(10, 30)), appointment(2, dropOn(10, 30), dropOn(11))}), 10,
                                dropY(10, 20));
  ASSERT_TRUE(corrected);
  EXPECT_EQ(corrected->start, dropOn(9, 30));
  EXPECT_FALSE(corrected->sentence);
}

TEST(DropEvaluation, SpacingSentences) {
  SlotSettings settings;
  settings.breakGridMinutes = 30;
  const Appointment b = appointment(1, dropOn(10), dropOn(10, 20));
  EXPECT_EQ(spacingSentence(dropOn(10, 20), dropOn(10, 50), b, false, settings, QStringLiteral("Anna Berg")),
            QStringLiteral("Pause nach dem Termin um 10:00."));
  EXPECT_EQ(spacingSentence(dropOn(9, 30), dropOn(10, 0), appointment(1, dropOn(10), dropOn(10, 30)), false, settings, QStringLiteral("X")),
            QStringLiteral("Vor dem Termin um 10:00 fehlt die Pause."));
  SlotSettings travel;
  travel.travelMinutes = 15;
  Appointment visit = appointment(1, dropOn(10), dropOn(10, 30));
  visit.homeVisit = true;
  EXPECT_EQ(spacingSentence(dropOn(10, 30), dropOn(11), visit, true, travel, QStringLiteral("X")),
            QStringLiteral("Fahrzeit beim Hausbesuch um 10:00."));
  EXPECT_EQ(spacingSentence(dropOn(10, 10), dropOn(10, 40), visit, false, travel, QStringLiteral("Anna Berg")),
            QStringLiteral("10:10 ist bei Anna Berg belegt."));
}

}  // namespace
}  // namespace tolvane
