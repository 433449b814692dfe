// The practice's clock on a machine set to another zone: once the process
// took the practice's zone, what the calendar enters and shows as local
// time is Berlin's, in winter and in summer, for DateTime and for Qt.

#include "core/DateTime.h"
#include "core/PracticeTime.h"
#include "core/tests/ZoneForTest.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tolvane;
using tolvane::testing::ZoneForTest;

namespace {

TEST(PracticeTime, OnAMachineInAnotherZoneTheProcesssLocalTimesAreThePractices) {
  struct Case {
    const char* machine;
    int month, day;
    const char* utc;  // 09:00 at the practice
  };
  const Case cases[] = {
      {"UTC", 1, 4, "2027-01-04T08:00:00.000Z"},
      {"UTC", 7, 5, "2027-07-05T07:00:00.000Z"},
      {"America/New_York", 1, 4, "2027-01-04T08:00:00.000Z"},
      {"Asia/Tokyo", 7, 5, "2027-07-05T07:00:00.000Z"},
  };
  for (const Case& c : cases) {
    const ZoneForTest machine(c.machine);
    ASSERT_TRUE(usePracticeTimeZone()) << c.machine;
    EXPECT_STREQ(std::getenv("TZ"), kPracticeTimeZone);
    // The calendar's 09:00 of that day, and the time it shows for the instant.
    const DateTime entered = DateTime::local(2027, c.month, c.day, 9, 0);
    EXPECT_EQ(entered.toUtc().toIso8601String().toStdString(), c.utc) << c.machine;
    const DateTime shown = DateTime::parse(QString::fromLatin1(c.utc)).toLocal();
    EXPECT_EQ(shown.hour(), 9) << c.machine;
    EXPECT_EQ(shown.day(), c.day) << c.machine;
    // Qt's local time agrees.
    const QDateTime qt(QDate(2027, c.month, c.day), QTime(9, 0));
    EXPECT_EQ(qt.toUTC().toString(Qt::ISODateWithMs).toStdString(), c.utc) << c.machine;
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), QByteArray(kPracticeTimeZone)) << c.machine;
  }
}

}  // namespace
