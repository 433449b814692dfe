/*
 * Pins down which reason blockReasonFor gives for a slot, which check wins when several could
 * apply, and the German sentence that blockReasonMessage makes of it. The cases build schedules
 * from testrows rows and pair them with a SlotDay of date, scheduling mode and holiday flag. Where
 * the wording does not matter they compare just the kind; an empty result means that the slot is
 * free. The last test asks through both list forms, plain values and shared pointers.
 */
#include "slotgrid/Availability.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;
using BlockKind = BlockReasonKind;

// Monday 2 March 2026.
DateTime kMonday() { return at(2026, 3, 2); }

std::optional<BlockKind> kindOf(const std::optional<BlockReason>& reason) {
  // The optional is spelled out because a bare kind and std::nullopt have no common type for the
  // conditional operator.
  return reason ? std::optional<BlockKind>(reason->kind) : std::nullopt;
}

TEST(Availability, ChecksInTheirOrder) {
  TherapistWithDetails fixed;
  fixed.therapist = therapist(1);
  // Weekday 0 is Monday, 6 is Sunday. A holiday is measured against the Sunday row: on the holiday
  // Monday 10:00 is free, while 14:00 is blocked although the Monday row covers it.
  fixed.workingHours = {weekly(0, hm(9, 30), hm(17)), weekly(6, hm(10), hm(12))};
  // The first absence fills Monday 9 March up to midnight. The other two cover the 10:00 slot of 2
  // March, one merely requested and one deleted, and must leave it free.
  fixed.absences = {absence(at(2026, 3, 9), at(2026, 3, 10, 0, 0)),
                    absence(at(2026, 3, 2, 9, 30), at(2026, 3, 2, 11), QStringLiteral("requested")),
                    absence(at(2026, 3, 2, 9, 30), at(2026, 3, 2, 11), std::nullopt, true)};
  TherapistWithDetails roster;
  roster.therapist = therapist(2);
  // The shift on 3 March is what separates noShift from noWorkingHours: this therapist has shifts,
  // just none on Monday the 2nd. The one on the 16th serves the holiday cases.
  roster.shifts = {shift(at(2026, 3, 3), hm(8), hm(12)), shift(at(2026, 3, 16), hm(8), hm(10))};
  TherapistWithDetails noHours;
  noHours.therapist = therapist(3);

  const SlotDay fixedDay{kMonday(), SchedulingMode::fixed, false};
  const SlotDay fixedHoliday{kMonday(), SchedulingMode::fixed, true};
  const SlotDay rosterDay{kMonday(), SchedulingMode::roster, false};
  const SlotDay rosterHoliday{kMonday(), SchedulingMode::roster, true};
  const SlotDay rosterHolidayWithShift{at(2026, 3, 16), SchedulingMode::roster, true};
  const SlotDay absentDay{at(2026, 3, 9), SchedulingMode::fixed, false};
  struct Case {
    const char* what;
    SlotDay day;
    const TherapistWithDetails* schedule;
    int hour, minute, length;
    std::optional<BlockKind> kind;
  };
  // The mode decides which rows count: the therapist with weekly hours but no shifts gives
  // noWorkingHours on a roster day. The window's end may be touched but not crossed: 16:30 plus 30
  // minutes ends at 17:00 and fits, 16:45 ends at 17:15 and does not.
  const Case cases[] = {
      {"a therapist without a column", fixedDay, nullptr, 10, 0, 30, BlockKind::outsideWorkingTime},
      {"no working hours at all", fixedDay, &noHours, 10, 0, 30, BlockKind::noWorkingHours},
      {"no shift at all", rosterDay, &fixed, 10, 0, 30, BlockKind::noWorkingHours},
      {"absent the whole day ending at 00:00", absentDay, &fixed, 16, 0, 30, BlockKind::absence},
      {"requested and deleted absences do not block", fixedDay, &fixed, 10, 0, 30, std::nullopt},
      {"next to the window", fixedDay, &fixed, 9, 0, 30, BlockKind::outsideWorkingTime},
      {"at the window's end", fixedDay, &fixed, 16, 30, 30, std::nullopt},
      {"over the window's end", fixedDay, &fixed, 16, 45, 30, BlockKind::outsideWorkingTime},
      {"past midnight", fixedDay, &fixed, 23, 45, 30, BlockKind::outsideWorkingTime},
      {"a holiday outside the Sunday hours", fixedHoliday, &fixed, 14, 0, 30, BlockKind::holiday},
      {"a holiday inside the Sunday hours", fixedHoliday, &fixed, 10, 0, 30, std::nullopt},
      {"roster: shifts on other days only", rosterDay, &roster, 9, 0, 30, BlockKind::noShift},
      {"roster: a holiday without a shift", rosterHoliday, &roster, 9, 0, 30, BlockKind::holiday},
      {"roster: a holiday shift that misses the slot", rosterHolidayWithShift, &roster, 11, 0, 30, BlockKind::noShift},
      {"roster: a holiday shift that holds the slot", rosterHolidayWithShift, &roster, 8, 0, 30, std::nullopt},
  };
  for (const Case& c : cases) {
    // Goes through seconds from the day's date: 16:45 is 1005 minutes, so 60300 seconds.
    const DateTime start = c.day.date.addSeconds((c.hour * 60 + c.minute) * 60);
    EXPECT_EQ(kindOf(blockReasonFor(c.day, c.schedule, start, c.length)), c.kind) << c.what;
  }
}

TEST(Availability, AbsenceEndingAtNoonBlocksTheMorningOnly) {
  TherapistWithDetails schedule = weekdaySchedule(1);
  schedule.absences = {absence(at(2026, 2, 27), at(2026, 3, 2, 12, 0))};
  const SlotDay day{kMonday(), SchedulingMode::fixed, false};
  // The slot begins before noon and runs to 12:15, so a partial overlap is enough to block. One
  // starting exactly at 12:00 is free, as the absence's end is exclusive.
  EXPECT_EQ(kindOf(blockReasonFor(day, &schedule, at(2026, 3, 2, 11, 45), 30)), BlockKind::absence);
  EXPECT_EQ(blockReasonFor(day, &schedule, at(2026, 3, 2, 12, 0), 30), std::nullopt);
}

TEST(Availability, MeetingsBlockOverlapsFromTheDayTheyWereCreated) {
  TherapistWithDetails schedule = weekdaySchedule(1);
  // Created on Wednesday 4 March 2026 for Wednesdays.
  schedule.meetings = {meeting(QStringLiteral("  Teamrunde "), 2, hm(12), hm(12, 30), at(2026, 3, 4, 16, 0))};
  const SlotDay wednesday{at(2026, 3, 4), SchedulingMode::fixed, false};
  const SlotDay weekBefore{at(2026, 2, 25), SchedulingMode::fixed, false};
  // Running from 11:45 to 12:15, the slot overlaps the first half of the meeting, and the title
  // comes back trimmed. The meeting was created at 16:00 that day yet blocks noon: the creation
  // day counts, not the time.
  EXPECT_EQ(blockReasonFor(wednesday, &schedule, at(2026, 3, 4, 11, 45), 30), BlockReason::meeting(QStringLiteral("Teamrunde")));
  EXPECT_EQ(blockReasonFor(wednesday, &schedule, at(2026, 3, 4, 12, 15), 15)->text, QStringLiteral("Teamrunde"));
  EXPECT_EQ(blockReasonFor(wednesday, &schedule, at(2026, 3, 4, 11, 30), 30), std::nullopt);  // ends touch
  EXPECT_EQ(blockReasonFor(wednesday, &schedule, at(2026, 3, 4, 12, 30), 30), std::nullopt);
  // Also a Wednesday at noon, but a week before the creation day, so the meeting does not exist
  // yet.
  EXPECT_EQ(blockReasonFor(weekBefore, &schedule, at(2026, 2, 25, 12, 0), 30), std::nullopt);
  // A blank title falls back to "Meeting", so the sentence has a name to quote.
  schedule.meetings[0].title = QStringLiteral("  ");
  EXPECT_EQ(blockReasonFor(wednesday, &schedule, at(2026, 3, 4, 12, 0), 30)->text, QStringLiteral("Meeting"));
}

TEST(Availability, AMeetingTitledLikeAReasonStaysAMeeting) {
  TherapistWithDetails schedule = weekdaySchedule(1);
  const SlotDay day{kMonday(), SchedulingMode::fixed, false};
  // These titles read like other block reasons. Code that told reasons apart by their text would
  // mistake the meeting for one of them, so the kind has to carry the difference.
  for (const char* title : {"Urlaub", "Pause", "Belegt", "Keine Arbeitszeit"}) {
    schedule.meetings = {meeting(QString::fromUtf8(title), 0, hm(12), hm(13))};
    const std::optional<BlockReason> reason = blockReasonFor(day, &schedule, at(2026, 3, 2, 12, 0), 30);
    ASSERT_TRUE(reason) << title;
    EXPECT_EQ(reason->kind, BlockKind::meeting) << title;
    EXPECT_EQ(reason->text, QString::fromUtf8(title));
    EXPECT_EQ(blockReasonMessage(*reason, QStringLiteral("Anna Berg"), QStringLiteral("12:00")),
              QStringLiteral("Um 12:00 ist das Meeting „") + QString::fromUtf8(title) + QStringLiteral("\"."));
  }
  // A real absence with the same text is an absence.
  schedule.meetings.clear();
  // Spans the same 12:00 slot; the meetings are cleared beforehand so that the absence alone can
  // be the cause.
  schedule.absences = {absence(at(2026, 3, 2, 11), at(2026, 3, 2, 14))};
  EXPECT_EQ(kindOf(blockReasonFor(day, &schedule, at(2026, 3, 2, 12, 0), 30)), BlockKind::absence);
}

TEST(Availability, ReasonSentences) {
  const QString name = QStringLiteral("Anna Berg");
  const QString time = QStringLiteral("09:00");
  // The sentences differ in what they take: absence and noShift use name and time, the meeting
  // uses the time, occupied uses neither, and the rest use the name. A meeting reason made from
  // its kind alone carries the title "Meeting".
  const std::pair<BlockKind, const char*> cases[] = {
      {BlockKind::noWorkingHours, "Für Anna Berg sind noch keine Arbeitszeiten hinterlegt."},
      {BlockKind::absence, "Anna Berg ist um 09:00 abwesend."},
      {BlockKind::outsideWorkingTime, "Außerhalb der Arbeitszeit von Anna Berg."},
      {BlockKind::noShift, "Anna Berg hat um 09:00 keine Schicht."},
      {BlockKind::holiday, "Feiertag — außerhalb der Arbeitszeit von Anna Berg."},
      {BlockKind::meeting, "Um 09:00 ist das Meeting „Meeting\"."},
      {BlockKind::occupied, "Belegt"},
  };
  for (const auto& [kind, sentence] : cases) {
    EXPECT_EQ(blockReasonMessage(BlockReason::of(kind), name, time), QString::fromUtf8(sentence));
  }
}

TEST(Availability, SchedulesAreFoundAndOrderedInEitherListForm) {
  QList<TherapistWithDetails> plain{weekdaySchedule(3), weekdaySchedule(1), weekdaySchedule(2)};
  // Leaves one schedule without an id. It has to sort before the numbered ones, so 3, 1, none
  // becomes none, 1, 3.
  plain[2].therapist.id = std::nullopt;
  QList<std::shared_ptr<const TherapistWithDetails>> shared;
  // Holds the same rows in the same order, so both list forms must give the same result.
  for (const TherapistWithDetails& s : plain) shared.append(std::make_shared<const TherapistWithDetails>(s));

  QList<std::optional<qint64>> ids;
  for (const TherapistWithDetails& s : orderedSchedules(plain)) ids.append(s.therapist.id);
  EXPECT_EQ(ids, (QList<std::optional<qint64>>{std::nullopt, 1, 3}));
  ids.clear();
  for (const auto& s : orderedSchedules(shared)) ids.append(s->therapist.id);
  EXPECT_EQ(ids, (QList<std::optional<qint64>>{std::nullopt, 1, 3}));

  const SlotDay day{kMonday(), SchedulingMode::fixed, false};
  // Id 3 is found in the pointer list and its slot is free. Id 7 is in neither list and gives the
  // same kind as a null schedule does in the first test.
  EXPECT_EQ(blockReasonFor(day, shared, 3, at(2026, 3, 2, 9), 30), std::nullopt);
  EXPECT_EQ(kindOf(blockReasonFor(day, plain, 7, at(2026, 3, 2, 9), 30)), BlockKind::outsideWorkingTime);
}

}  // namespace
}  // namespace tolvane
