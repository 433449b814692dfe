// The working-time day editor's rules and results, and the day bar drawn
// on 07:00–19:00.

#include "staff/worktime/WorkingTimeView.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tolvane::staff {
namespace {

// Sets only the plan, 08:00 to 16:00 as minutes since midnight, so that each test adds the
// recorded times it depends on.
WorkingTimeDay plannedDay() {
  WorkingTimeDay d;
  d.date = QDate(2025, 3, 10);
  d.plannedMinutes = 480;
  d.plannedStartMinute = 480;
  d.plannedEndMinute = 960;
  return d;
}

TEST(WorkingTimeDayEditorTest, TimesBreaksAndTheResultOfEachKind) {
  WorkingTimeDay day = plannedDay();
  WorkingTimeDayEditor editor(day, WorkingTimeKind::work, std::nullopt);
  editor.setStart(TimeOfDay{16, 30});
  // The setters accept an end before the start. The order is judged when the bottom line and the
  // result are read, and the result is then withheld.
  editor.setEnd(TimeOfDay{8, 0});
  EXPECT_EQ(editor.bottomLine(), QStringLiteral("Ende liegt vor dem Beginn"));
  EXPECT_FALSE(editor.result().has_value());
  editor.setStart(TimeOfDay{9, 0});
  editor.setEnd(TimeOfDay{9, 20});
  // 20 minutes less a break of 45 would be -25; the bottom line must stop at 0:00.
  editor.setBreak(45);
  EXPECT_EQ(editor.bottomLine(), QStringLiteral("Arbeitszeit 0:00 Std."));
  // The editor still holds 09:00, 09:20 and the break of 45 here, so this proves that a day off
  // drops them from the result.
  editor.setKind(WorkingTimeKind::off);
  const auto off = editor.result();
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(off->start.has_value());
  EXPECT_EQ(off->breakMinutes, 0);

  // A stored break of 20 minutes adds its own chip.
  day.breakMinutes = 20;
  WorkingTimeDayEditor twenty(day, WorkingTimeKind::work, std::nullopt);
  EXPECT_EQ(twenty.breakChipLabels().last(), QStringLiteral("20 Min."));

  // A vacation over the planned times opens all day; a shorter one with its times.
  day.startMinute = 480;
  day.endMinute = 960;
  WorkingTimeDayEditor vacation(day, WorkingTimeKind::vacation, std::nullopt);
  EXPECT_TRUE(vacation.allDay());
  EXPECT_FALSE(vacation.timesEditable());
  // 960 - 480 is 480: the break of 20 still stored in the day must not shorten a vacation.
  EXPECT_EQ(vacation.previewMinutes(), 480);
  day.endMinute = 720;
  WorkingTimeDayEditor shorter(day, WorkingTimeKind::vacation, std::nullopt);
  EXPECT_FALSE(shorter.allDay());
  EXPECT_EQ(shorter.previewMinutes(), 240);

  // "Übernehmen" takes the day's appointments.
  WorkingTimeDay busy = plannedDay();
  busy.appointmentSpanStart = 490;
  busy.appointmentSpanEnd = 945;
  WorkingTimeDayEditor take(busy, WorkingTimeKind::work, std::nullopt);
  take.takeAppointmentSpan();
  // 490 is 8 * 60 + 10 and 945 is 15 * 60 + 45, so neither time may be rounded on the way.
  EXPECT_EQ(take.result()->start, (TimeOfDay{8, 10}));
  EXPECT_EQ(take.result()->end, (TimeOfDay{15, 45}));
  EXPECT_EQ(workingTimeOriginDescription(busy), QStringLiteral("Noch nicht erfasst"));
}

TEST(WorkingTimeDayBarTest, TheBarSitsOnTheScaleOfSevenToNineteen) {
  WorkingTimeDay d = plannedDay();
  d.startMinute = 480;  // 08:00
  d.endMinute = 960;    // 16:00
  // Twelve hours on 720 pixels make one pixel per minute: 08:00 lies 60 pixels after 07:00. The
  // second value is the width, 480, not the right edge at 540.
  const auto span = WorkingTimeDayBar::barSpan(d, 720);
  ASSERT_TRUE(span.has_value());
  EXPECT_DOUBLE_EQ(span->first, 60);
  EXPECT_DOUBLE_EQ(span->second, 480);
  WorkingTimeDay empty = plannedDay();
  // The plan alone gives no bar.
  EXPECT_FALSE(WorkingTimeDayBar::barSpan(empty, 720).has_value());

  WorkingTimeDayBar bar(d, QColor(0, 0, 255));
  bar.resize(720, 10);
  QImage image(bar.size(), QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it needs a known background before the colours are
  // compared.
  image.fill(Qt::white);
  bar.render(&image);
  // 07:30 lies on the empty track, 12:00 on the bar, 18:00 after it.
  EXPECT_GT(qBlue(image.pixel(30, 5)) - qRed(image.pixel(30, 5)), 0);
  EXPECT_LT(qRed(image.pixel(30, 5)), 255);
  EXPECT_EQ(image.pixel(300, 5), QColor(0, 0, 255).rgb());
  EXPECT_NE(image.pixel(690, 5), QColor(0, 0, 255).rgb());
}

}  // namespace
}  // namespace tolvane::staff
