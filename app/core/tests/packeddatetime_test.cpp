/*
 * Checks that a date and time packed into eight bytes behaves like the DateTime it was made from.
 * Conversions run both ways without a cast, so the tests pass either type to comparisons and
 * assignments. DateTime serves as the reference throughout: expected values come from it rather
 * than from fixed strings, which keeps the checks independent of the machine's zone.
 */
#include "core/PackedDateTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tolvane;

// The compiler does the check, so a larger type stops the build before any test runs. Those eight
// bytes have to hold both the instant and the zone flag.
TEST(PackedDateTime, TakesHalfADateTime) {
  static_assert(sizeof(PackedDateTime) == sizeof(qint64));
  SUCCEED();
}

// Every instant a practice's rows carry reads back as the DateTime it was
// given, with its zone flag, and reads its fields as that DateTime does.
TEST(PackedDateTime, ReadsAsTheDateTimeItWasGiven) {
  // The counts -1, 0 and 1 lie around the epoch, where a packing that lost the sign or the lowest
  // bit would show at once.
  const std::vector<DateTime> cases = {
      DateTime(),
      DateTime::fromMicrosecondsSinceEpoch(0, false),
      DateTime::fromMicrosecondsSinceEpoch(-1, true),
      DateTime::fromMicrosecondsSinceEpoch(1, false),
      DateTime::local(2024, 3, 31, 2, 30),  // the night the clocks go forward
      DateTime::local(2024, 10, 27, 2, 30, 15, 250, 7),
      DateTime::utc(1899, 12, 31, 23, 59, 59, 999, 999),
      DateTime::utc(9999, 12, 31, 23, 59),
      DateTime::local(1, 1, 1),
  };
  for (const DateTime& given : cases) {
    SCOPED_TRACE(given.toIso8601String().toStdString());
    const PackedDateTime packed(given);
    const DateTime back = packed;
    EXPECT_EQ(back, given);
    EXPECT_EQ(packed.value(), given);
    EXPECT_TRUE(packed == given);
    EXPECT_TRUE(given == packed);
    EXPECT_EQ(packed.microsecondsSinceEpoch(), given.microsecondsSinceEpoch());
    EXPECT_EQ(packed.millisecondsSinceEpoch(), given.millisecondsSinceEpoch());
    EXPECT_EQ(packed.isUtc(), given.isUtc());
    EXPECT_EQ(packed.toIso8601String(), given.toIso8601String());
    EXPECT_EQ(packed.year(), given.year());
    EXPECT_EQ(packed.weekday(), given.weekday());
    EXPECT_EQ(packed.hour(), given.hour());
    EXPECT_EQ(packed.microsecond(), given.microsecond());
    EXPECT_EQ(packed.utcOffsetSeconds(), given.utcOffsetSeconds());
    EXPECT_EQ(packed.dateOnly(), given.dateOnly());
    EXPECT_EQ(packed.addDays(1), given.addDays(1));
    EXPECT_EQ(packed.addSeconds(-90), given.addSeconds(-90));
    EXPECT_EQ(packed.toUtc(), given.toUtc());
    // Each case also meets itself, so both the equal and the unequal outcome are compared.
    for (const DateTime& other : cases) {
      EXPECT_EQ(packed == PackedDateTime(other), given == other);
      EXPECT_EQ(packed.isBefore(other), given.isBefore(other));
      EXPECT_EQ(packed.isAtSameMomentAs(other), given.isAtSameMomentAs(other));
      EXPECT_EQ(packed.compareInstant(other), given.compareInstant(other));
    }
  }
  // The same instant in the other zone is another value, as DateTime has it.
  const DateTime t = DateTime::utc(2024, 5, 1, 8);
  // toLocal() keeps the instant and changes the flag, so equality has to look at both while
  // isAtSameMomentAs() looks at the instant alone.
  EXPECT_FALSE(PackedDateTime(t) == PackedDateTime(t.toLocal()));
  EXPECT_TRUE(PackedDateTime(t).isAtSameMomentAs(t.toLocal()));
}

TEST(PackedDateTime, AnInstantBeyondItsRangeIsHeldAsTheNearestInside) {
  const PackedDateTime latest(DateTime::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::max(), true));
  const PackedDateTime earliest(DateTime::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::min(), false));
  // Half the 64-bit range leaves one bit for the flag: the limits are 2^62 - 1 and -2^62
  // microseconds, roughly 146,000 years either side of 1970. An instant past them is clamped, not
  // wrapped, so its sign and its order against ordinary dates survive.
  EXPECT_EQ(latest.microsecondsSinceEpoch(), std::numeric_limits<qint64>::max() / 2);
  EXPECT_TRUE(latest.isUtc());
  EXPECT_EQ(earliest.microsecondsSinceEpoch(), std::numeric_limits<qint64>::min() / 2);
  EXPECT_FALSE(earliest.isUtc());
  EXPECT_TRUE(earliest.isBefore(DateTime::local(1, 1, 1)));
  EXPECT_TRUE(latest.isAfter(DateTime::utc(9999, 12, 31)));
}

TEST(PackedDateTime, AssignedAndCopiedAsAValue) {
  PackedDateTime start = DateTime::local(2024, 3, 7, 9);
  PackedDateTime end = start;
  // 1800 seconds move 09:00 to 09:30 in end only; start has to keep its own value.
  end = start.addSeconds(1800);
  EXPECT_EQ(start, DateTime::local(2024, 3, 7, 9));
  EXPECT_EQ(end, DateTime::local(2024, 3, 7, 9, 30));
  start = end;
  EXPECT_EQ(start, end);
}
