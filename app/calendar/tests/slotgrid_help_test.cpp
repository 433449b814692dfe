/*
 * Checks the help that the slot grid gives for a point: a title, an explaining text and the
 * rectangle it applies to. The helpers build a day whose pixels equal minutes, so a time converts
 * directly into a y position and expected rectangles can be worked out by hand.
 */
#include "calendar/SlotGridHelp.h"

#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Wednesday 7 January 2026, 08:00 at y 0, one pixel per minute, 30-minute slots.
SlotGridInputs dayWith(QList<TherapistWithDetails> schedules) {
  // The 720 px of height stand for twelve hours, 8:00 to 20:00.
  SlotGridInputs in;
  in.date = at(2026, 1, 7);
  in.width = 200;
  in.height = 720;
  in.openingHour = 8;
  in.slotLength = 30;
  in.schedules = schedules;
  return in;
}

// Index 2 is the weekday of the date in dayWith(), giving windows from 8 to 12 and 13 to 17 with a
// gap at noon; the window for index 0 falls on another day.
TherapistWithDetails helpAnna() {
  TherapistWithDetails s;
  s.therapist = therapist(1);
  s.workingHours = {weekly(2, hm(8), hm(12)), weekly(2, hm(13), hm(17)), weekly(0, hm(8), hm(12))};
  return s;
}

int helpY(int h, int m = 0) { return (h - 8) * 60 + m; }

// Minutes count from midnight, so 750 is 12:30. An end of 1440 reads 24:00 rather than 0:00, and
// just the full range 0 to 1440 becomes "ganztägig"; one minute less is spelled out.
TEST(SlotGridHelp, FormatsMinuteRanges) {
  EXPECT_EQ(formatMinuteRange(480, 750), QStringLiteral("8:00 bis 12:30 Uhr"));
  EXPECT_EQ(formatMinuteRange(1200, 1440), QStringLiteral("20:00 bis 24:00 Uhr"));
  EXPECT_EQ(formatMinuteRange(0, 1440), QStringLiteral("ganztägig"));
  EXPECT_EQ(formatMinuteRange(0, 1439), QStringLiteral("0:00 bis 23:59 Uhr"));
}

TEST(SlotGridHelp, AnswersByPlace) {
  TherapistWithDetails a = helpAnna();
  TherapistMeeting team = meeting(QStringLiteral("Team"), 2, hm(16), hm(17));
  a.meetings = {team};
  TherapistWithDetails off = helpAnna();
  off.absences = {absence(at(2026, 1, 7), at(2026, 1, 7))};
  TherapistWithDetails none;
  none.therapist = therapist(3, QStringLiteral("Jonas"), QStringLiteral("Keller"));
  struct Case {
    const char* name;
    TherapistWithDetails schedule;
    bool holiday;
    int y;
    QString title;
    QString contains;
    QRectF rect;
  };
  // Free time snaps to its slot: 10:17 is y 137 and yields the slot from y 120 to 150. A break or
  // meeting yields its whole span instead. After work, 420 px are the seven hours from 17:00 to
  // midnight.
  const Case cases[] = {
      {"free time at the slot", a, false, helpY(10, 17), "Freie Zeit", "um 10:00 Uhr (Arbeitszeit 8:00 bis 12:00 Uhr)", QRectF(0, helpY(10), 200, 30)},
      {"gap between windows", a, false, helpY(12, 20), "Pause", "Pause von Anna Berg, 12:00 bis 13:00 Uhr, zwischen", QRectF(0, helpY(12), 200, 60)},
      {"meeting", a, false, helpY(16, 30), "Meeting", "Meeting „Team“, 16:00 bis 17:00 Uhr", QRectF(0, helpY(16), 200, 60)},
      {"whole-day absence", off, false, helpY(9), "Abwesenheit", "Urlaub, ganztägig", QRectF(0, 0, 200, 720)},
      {"after work", a, false, helpY(18), "Keine Arbeitszeit", "Außerhalb der Arbeitszeit von Anna Berg", QRectF(0, helpY(17), 200, 420)},
      {"holiday", a, true, helpY(9), "Feiertag", "ist ein Feiertag: Es gelten die Sonntags-Arbeitszeiten", QRectF(0, 0, 200, 720)},
      {"no hours at all", none, false, helpY(9), "Keine Arbeitszeiten", "Für Jonas Keller sind noch keine", QRectF(0, helpY(9), 200, 30)},
  };
  for (const Case& c : cases) {
    SlotGridInputs in = dayWith({c.schedule});
    in.isHoliday = c.holiday;
    const auto help = slotGridHelpAt(in, QPointF(50, c.y));
    ASSERT_TRUE(help.has_value()) << c.name;
    EXPECT_EQ(help->title, c.title) << c.name;
    EXPECT_TRUE(help->text.contains(c.contains)) << c.name << ": " << help->text.toStdString();
    EXPECT_EQ(help->rect, c.rect) << c.name;
  }
  // Without a therapist there is no column to explain, so the result is empty.
  EXPECT_FALSE(slotGridHelpAt(dayWith({}), QPointF(5, 5)).has_value());
}

TEST(SlotGridHelp, BreakAfterAnAppointmentAndTheTopBand) {
  TherapistWithDetails b = helpAnna();
  b.therapist = therapist(2, QStringLiteral("Jonas"), QStringLiteral("Keller"));
  SlotGridInputs in = dayWith({helpAnna(), b});
  in.slotSettings = SlotSettings{60, 0};
  in.appointments = {detailsOf(appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 30)))};
  // Two therapists share 200 px, so x 20 is in Anna's column. The appointment ends at 9:30, yet
  // 9:40 must still count as its break.
  const auto pause = slotGridHelpAt(in, QPointF(20, helpY(9, 40)));
  ASSERT_TRUE(pause.has_value());
  EXPECT_EQ(pause->title, QStringLiteral("Pause"));
  EXPECT_TRUE(pause->text.startsWith(QStringLiteral("Pause nach einem Termin von Anna Berg")));
  // y 5 would be 8:05, within working time, but the 16 px band at the top takes precedence. x 150
  // is in the second column, which starts at 100.
  const auto band = slotGridHelpAt(in, QPointF(150, 5));
  ASSERT_TRUE(band.has_value());
  EXPECT_EQ(band->title, QStringLiteral("Therapeuten-Spalte"));
  EXPECT_TRUE(band->text.startsWith(QStringLiteral("„Jonas Keller“ = Jonas Keller: Die Spalte darunter")));
  EXPECT_EQ(band->rect, QRectF(100, 0, 100, 16));
}

}  // namespace
}  // namespace tolvane
