#include "appointments/PrescriptionValidity.h"
#include "ui/timegrid/TimeGridLayout.h"

#include <QDate>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The prescription rules' weeks and the calendar's week header count the same weeks.
TEST(CalendarDays, TheRulesAndTheWeekHeaderCountTheSameWeeks) {
  for (QDate day = QDate(2019, 12, 1); day <= QDate(2027, 1, 31); day = day.addDays(1)) {
    ASSERT_EQ(calendarWeekNumber(day), ui::isoWeekNumber(day)) << day.toString(Qt::ISODate).toStdString();
  }
}

}  // namespace
}  // namespace tolvane
