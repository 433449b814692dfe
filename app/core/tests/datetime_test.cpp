#include "core/DateTime.h"
#include "core/DateTimeParsing.h"
#include "core/tests/ZoneForTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace tolvane;
using tolvane::testing::ZoneForTest;

namespace {

struct ParseCase {
  const char* text;
  bool ok;
  const char* written;  // toIso8601String of the parsed value
  bool utc;
};

TEST(DateTimeParse, AcceptsTheIsoForms) {
  const std::vector<ParseCase> cases = {
      {"2024-03-01", true, "2024-03-01T00:00:00.000", false},
      {"20240301", true, "2024-03-01T00:00:00.000", false},
      {"2024-03-01T09:15", true, "2024-03-01T09:15:00.000", false},
      {"2024-03-01 09:15:30", true, "2024-03-01T09:15:30.000", false},
      {"2024-03-01T09:15:30.5", true, "2024-03-01T09:15:30.500", false},
      {"2024-03-01T09:15:30,123456789", true, "2024-03-01T09:15:30.123456", false},
      {"2024-03-01T09:15:00Z", true, "2024-03-01T09:15:00.000Z", true},
      {"2024-03-01T09:15:00 z", true, "2024-03-01T09:15:00.000Z", true},
      {"2024-03-01T09:15:00+00:00", true, "2024-03-01T09:15:00.000Z", true},
      {"2024-03-01T09:15:00+0130", true, "2024-03-01T07:45:00.000Z", true},
      {"2024-03-01T09:15:00-05", true, "2024-03-01T14:15:00.000Z", true},
      {"2024-03-01T09:15:00.123456+00:00", true, "2024-03-01T09:15:00.123456Z", true},
      {"+012024-03-01T00:00:00Z", true, "+012024-03-01T00:00:00.000Z", true},
      {"-002024-03-01T00:00:00Z", true, "-2024-03-01T00:00:00.000Z", true},
      {"", false, "", false},
      {"2024-3-1", false, "", false},
      {"2024-03-01T", false, "", false},
      {"01.03.2024", false, "", false},
      {"2024-03-01T09:15:00+", false, "", false},
      {"2024-13-01", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = DateTime::tryParse(QString::fromLatin1(c.text));
    ASSERT_EQ(v.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(v->isUtc(), c.utc);
    EXPECT_EQ(v->toIso8601String(), QString::fromLatin1(c.written));
  }
}

// The backend's own form is read by hand, everything else by the general
// pattern: on the hand-read form and on texts just off it both must agree.
TEST(DateTimeParse, TheBackendsFormReadsAsThePatternReadsIt) {
  const char* texts[] = {
      "2026-12-19", "2026-12-19T07:04:29", "2026-12-19 07:04:29", "2026-12-19T07:04:29.1",
      "2026-12-19T07:04:29.123456", "2026-12-19T07:04:29,1234567891", "2026-12-19T07:04:29Z",
      "2026-12-19T07:04:29z", "2026-12-19T07:04:29.5Z", "2026-12-19T07:04:29+00:00",
      "2026-12-19T07:04:29.123456+00:00", "2026-12-19T07:04:29-05:30", "2026-12-19T07:04:29+01",
      "2026-03-29T02:30:00", "2026-10-25T02:30:00", "2026-12-19T24:00:00Z",
      // Off the hand-read form: the pattern decides.
      "2026-12-19T07:04:29.", "2026-12-19T07:04:29+0100", "2026-12-19T07:04:29 +01:00",
      "2026-12-19T07:04:29+1", "2026-12-19T07:04:29+01:", "2026-12-19T07:04:29Zx", "2026-12-19T07:04",
      "2026-12-19T07:04:2", "2026-12-19T07:60:00", "2026-12-19T07:04:60", "2026-13-19", "2026-12-32",
      "2026-12-00", "2026-1a-19", "2026-12-19X07:04:29", "20261219", "2026-12-19T", "+02026-12-19",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const QString t = QString::fromLatin1(text);
    const std::optional<DateTime> hand = DateTime::tryParse(t);
    const std::optional<DateTime> pattern = detail::tryParseByPattern(t);
    ASSERT_EQ(hand.has_value(), pattern.has_value());
    if (hand) {
      EXPECT_EQ(*hand, *pattern);
    }
  }
}

// A row's string is read from its UTF-8 bytes: every text reads as the QString
// made of it reads, whether the hand-read form takes it or the pattern does.
struct Utf8Case {
  std::string bytes;
  bool ok;
};

TEST(DateTimeParse, RowBytesReadAsTheTextMadeOfThem) {
  using namespace std::string_literals;
  const std::vector<Utf8Case> cases = {
      {"2027-01-03T08:49:28.123456+00:00", true}, {"2027-01-03 08:49:28.123456+00:00", true},
      {"2027-01-03T08:49:28+00:00", true}, {"2027-01-03T08:49:28.1+00:00", true},
      {"2027-01-03T08:49:28.12+00:00", true}, {"2027-01-03T08:49:28.123+00:00", true},
      {"2027-01-03T08:49:28.1234+00:00", true}, {"2027-01-03T08:49:28.12345+00:00", true},
      {"2027-01-03T08:49:28.1234567+00:00", true}, {"2027-01-03T08:49:28,5Z", true},
      {"2027-01-03T08:49:28Z", true}, {"2027-01-03T08:49:28z", true}, {"2027-01-03T08:49:28", true},
      {"2027-01-03T08:49:28.5", true}, {"2027-01-03T08:49:28+05:30", true}, {"2027-01-03T08:49:28-09:45", true},
      {"2027-01-03T08:49:28+14", true}, {"2027-01-03T08:49:28+0530", true}, {"2027-01-03T08:49", true},
      {"2027-01-03T08", true}, {"2027-01-03", true}, {"20270103", true}, {"2024-02-29", true},
      {"2024-02-29T23:59:59.999999Z", true}, {"2023-02-29", true}, {"2026-03-29T02:30:00", true},
      {"2026-10-25T02:30:00", true}, {"0000-01-01T00:00:00Z", true}, {"9999-12-31T23:59:59.999999+00:00", true},
      {"+012024-03-01T00:00:00Z", true}, {"-002024-03-01", true}, {"12027-01-03", true}, {"2027-01-03T24:00:00Z", true},
      // Refused by both.
      {"", false}, {"2027", false}, {"2027-01-0", false}, {"2027/01/03", false}, {"2027-01-03X08:49:28", false},
      {"2027-01-03T", false}, {"2027-01-03T08:49:28.", false}, {"2027-01-03T08:49:28+", false},
      {"2027-01-03T08:49:28+1", false}, {"2027-01-03T08:49:28+01:", false}, {"2027-01-03T08:49:28Zx", false},
      {"2027-01-03T08:49:28.123456+00:00x", false}, {"2027-01-03T08:49:28.123456+00:00:00", false},
      {"2027-01-03T08:60:00", false}, {"2027-13-03", false}, {"2027-01-32", false}, {"2027-00-03", false},
      {"2027-0a-03", false}, {"gestern", false}, {" 2027-01-03", false},
      {"2027-01-03 ", false},
      // Bytes off ASCII: a letter, a full-width digit, a byte that is no UTF-8, a NUL.
      {"2027-01-03T08:49:28.123456+00:00\xc3\xa4", false}, {"2027-01-03T08:49:2\xef\xbc\x98", false},
      {"2027-01-03T08:49:28\xff", false}, {"2027-\xc3\xa4" "1-03", false}, {"2027-01-03\0"s, false},
      {"2027-01-03T08:49:28\0Z"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const QString text = QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size()));
    const std::optional<DateTime> bytes = tryParseUtf8DateTime(c.bytes);
    const std::optional<DateTime> viaText = DateTime::tryParse(text);
    const std::optional<DateTime> pattern = detail::tryParseByPattern(text);
    ASSERT_EQ(bytes.has_value(), c.ok);
    ASSERT_EQ(viaText.has_value(), c.ok);
    ASSERT_EQ(pattern.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(*bytes, *viaText);
    EXPECT_EQ(*bytes, *pattern);
  }
  // The bytes are read where they lie: a view into a longer text ends where it says.
  const std::string longer = "2027-01-03T08:49:28Z and more";
  const std::optional<DateTime> part = tryParseUtf8DateTime(std::string_view(longer).substr(0, 20));
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(*part, DateTime::utc(2027, 1, 3, 8, 49, 28));
}

TEST(DateTimeParse, ParseRaisesFormatError) {
  EXPECT_THROW(DateTime::parse(QStringLiteral("gestern")), FormatError);
}

TEST(DateTime, UtcInstantReadsAsBerlinLocalTime) {
  const auto t = DateTime::parse(QStringLiteral("2024-03-01T09:15:00+00:00")).toLocal();
  EXPECT_EQ(t.hour(), 10);
  EXPECT_EQ(t.minute(), 15);
  EXPECT_FALSE(t.isUtc());
  EXPECT_EQ(t.toIso8601String(), QStringLiteral("2024-03-01T10:15:00.000"));
  EXPECT_EQ(t.toUtc().toIso8601String(), QStringLiteral("2024-03-01T09:15:00.000Z"));
}

struct ClockCase {
  const char* utcText;
  const char* localText;
  int offsetHours;
};

TEST(DateTime, FollowsBothClockChanges) {
  // 2024: summer time from 31 March 02:00 (01:00 UTC) to 27 October 03:00 (01:00 UTC).
  const std::vector<ClockCase> cases = {
      {"2024-03-31T00:59:59Z", "2024-03-31T01:59:59.000", 1},
      {"2024-03-31T01:00:00Z", "2024-03-31T03:00:00.000", 2},
      {"2024-10-27T00:59:59Z", "2024-10-27T02:59:59.000", 2},
      {"2024-10-27T01:00:00Z", "2024-10-27T02:00:00.000", 1},
      {"2024-07-01T12:00:00Z", "2024-07-01T14:00:00.000", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utcText);
    const auto local = DateTime::parse(QString::fromLatin1(c.utcText)).toLocal();
    EXPECT_EQ(local.toIso8601String(), QString::fromLatin1(c.localText));
    EXPECT_EQ(local.utcOffsetSeconds(), c.offsetHours * 3600);
  }
}

TEST(DateTime, LocalWallTimesAroundClockChanges) {
  // Midnight exists on both change days; local fields round-trip.
  const auto springMidnight = DateTime::local(2024, 3, 31);
  EXPECT_EQ(springMidnight.toUtc().toIso8601String(), QStringLiteral("2024-03-30T23:00:00.000Z"));
  const auto autumnMidnight = DateTime::local(2024, 10, 27);
  EXPECT_EQ(autumnMidnight.toUtc().toIso8601String(), QStringLiteral("2024-10-26T22:00:00.000Z"));
  // A day later at midnight again, although the day had 23 or 25 hours.
  EXPECT_EQ(springMidnight.addDays(1).toIso8601String(), QStringLiteral("2024-04-01T00:00:00.000"));
  EXPECT_EQ(autumnMidnight.addDays(1).toIso8601String(), QStringLiteral("2024-10-28T00:00:00.000"));
  // The repeated hour in autumn takes the earlier instant.
  EXPECT_EQ(DateTime::local(2024, 10, 27, 2, 30).toUtc().toIso8601String(),
            QStringLiteral("2024-10-27T00:30:00.000Z"));
}

TEST(DateTime, WritesMicrosecondsOnlyWhenPresentAndFarYearsWithSign) {
  EXPECT_EQ(DateTime::utc(2024, 1, 2, 3, 4, 5, 6).toIso8601String(), QStringLiteral("2024-01-02T03:04:05.006Z"));
  EXPECT_EQ(DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7).toIso8601String(),
            QStringLiteral("2024-01-02T03:04:05.006007Z"));
  EXPECT_EQ(DateTime::utc(10000, 1, 1).toIso8601String(), QStringLiteral("+010000-01-01T00:00:00.000Z"));
  EXPECT_EQ(DateTime::utc(999, 12, 31).toIso8601String(), QStringLiteral("0999-12-31T00:00:00.000Z"));
  EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(-1, true).toIso8601String(),
            QStringLiteral("1969-12-31T23:59:59.999Z"));
}

TEST(DateTime, EqualityNeedsSameInstantAndSameZoneFlag) {
  const auto u = DateTime::utc(2024, 5, 1, 8);
  EXPECT_TRUE(u.isAtSameMomentAs(u.toLocal()));
  EXPECT_FALSE(u == u.toLocal());
  EXPECT_TRUE(u == u.toLocal().toUtc());
}

TEST(DateTime, DateOnlyAndWeekday) {
  const auto t = DateTime::parse(QStringLiteral("2024-03-31T23:30:00Z"));  // 1 April 01:30 local
  EXPECT_EQ(t.toLocal().dateOnly().toIso8601String(), QStringLiteral("2024-04-01T00:00:00.000"));
  EXPECT_EQ(t.dateOnly().toIso8601String(), QStringLiteral("2024-03-31T00:00:00.000"));
  EXPECT_EQ(DateTime::local(2024, 3, 31).weekday(), 7);
  EXPECT_EQ(DateTime::local(2024, 4, 1).weekday(), 1);
}

TEST(TimeOfDayText, FormatsAndParses) {
  EXPECT_EQ(formatTimeOfDay(TimeOfDay{7, 5}), QStringLiteral("07:05:00"));
  EXPECT_EQ(formatHourMinute(TimeOfDay{7, 5}), QStringLiteral("07:05"));
  EXPECT_FALSE(formatTimeOfDay(std::optional<TimeOfDay>{}).has_value());
  EXPECT_EQ(parseTimeOfDay(QStringLiteral("7:05")), (TimeOfDay{7, 5}));
  EXPECT_EQ(parseTimeOfDay(QStringLiteral("07:05:59")), (TimeOfDay{7, 5}));
  EXPECT_EQ(parseTimeOfDay(QStringLiteral("25:99")), (TimeOfDay{25, 99}));  // no range check
  EXPECT_FALSE(parseTimeOfDay(QStringLiteral("8")).has_value());
  EXPECT_FALSE(parseTimeOfDay(QStringLiteral("ab:cd")).has_value());
}

TEST(IsoDate, UsesTheHeldCalendarFields) {
  EXPECT_EQ(formatIsoDate(DateTime::local(2024, 3, 31)), QStringLiteral("2024-03-31"));
  const auto lateUtc = DateTime::parse(QStringLiteral("2024-03-31T23:30:00Z"));
  EXPECT_EQ(formatIsoDate(lateUtc), QStringLiteral("2024-03-31"));
  EXPECT_EQ(formatIsoDate(lateUtc.toLocal()), QStringLiteral("2024-04-01"));
  EXPECT_EQ(formatIsoDate(DateTime::local(999, 1, 5)), QStringLiteral("0999-01-05"));
}


// ---- every clock change of several zones, against the C library itself

struct LibraryTime {
  int year, month, day, hour, minute, second, offset;
};

LibraryTime libraryLocal(qint64 utcSeconds) {
  time_t t = time_t(utcSeconds);
  struct tm v {};
  localtime_r(&t, &v);
  return {v.tm_year + 1900, v.tm_mon + 1, v.tm_mday, v.tm_hour, v.tm_min, v.tm_sec, int(v.tm_gmtoff)};
}

// The instant of local wall-clock fields as the C library's offsets give
// it: the offsets a day before and after are the candidates; where both
// hold (an overlap) the earlier, where none holds (a gap) the earlier
// offset's.
qint64 libraryInstantOfWall(const LibraryTime& f) {
  const DateTime asUtc = DateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second);
  const qint64 wall = asUtc.microsecondsSinceEpoch() / 1000000;
  const int off1 = libraryLocal(wall - 86400).offset;
  const int off2 = libraryLocal(wall + 86400).offset;
  const bool ok1 = libraryLocal(wall - off1).offset == off1;
  const bool ok2 = libraryLocal(wall - off2).offset == off2;
  if (ok1 && ok2) return std::min(wall - off1, wall - off2);
  if (ok2 && !ok1) return wall - off2;
  return wall - off1;
}

// The first second of each change of the zone's offset between 1880 and
// 2040, found by days and then by halving.
std::vector<qint64> offsetChanges() {
  std::vector<qint64> out;
  const qint64 from = DateTime::utc(1880).microsecondsSinceEpoch() / 1000000;
  const qint64 to = DateTime::utc(2040).microsecondsSinceEpoch() / 1000000;
  for (qint64 t = from; t < to; t += 86400) {
    const int before = libraryLocal(t).offset;
    if (libraryLocal(t + 86400).offset == before) continue;
    qint64 lo = t, hi = t + 86400;
    while (hi - lo > 1) {
      const qint64 mid = (lo + hi) / 2;
      (libraryLocal(mid).offset == before ? lo : hi) = mid;
    }
    out.push_back(hi);
  }
  return out;
}

void expectLikeTheLibrary(qint64 utcSeconds) {
  const LibraryTime want = libraryLocal(utcSeconds);
  const DateTime local = DateTime::fromMicrosecondsSinceEpoch(utcSeconds * 1000000);
  SCOPED_TRACE(local.toUtc().toIso8601String().toStdString());
  EXPECT_EQ(local.utcOffsetSeconds(), want.offset);
  const LibraryTime got{local.year(), local.month(), local.day(), local.hour(), local.minute(), local.second(),
                        local.utcOffsetSeconds()};
  EXPECT_EQ(std::tie(got.year, got.month, got.day, got.hour, got.minute, got.second),
            std::tie(want.year, want.month, want.day, want.hour, want.minute, want.second));
  // Wall times at, half an hour before and after this instant's wall time
  // (in a gap, in an overlap, or plain), and the local midnight.
  for (int shift : {-1800, 0, 1800}) {
    const LibraryTime wall = libraryLocal(utcSeconds);
    LibraryTime shifted = wall;
    shifted.second += shift;
    const DateTime made = DateTime::local(shifted.year, shifted.month, shifted.day, shifted.hour, shifted.minute,
                                          shifted.second);
    EXPECT_EQ(made.microsecondsSinceEpoch() / 1000000, libraryInstantOfWall(shifted)) << "shift " << shift;
  }
  const LibraryTime midnight{want.year, want.month, want.day, 0, 0, 0, 0};
  EXPECT_EQ(local.dateOnly().microsecondsSinceEpoch() / 1000000, libraryInstantOfWall(midnight));
}

TEST(DateTime, EveryClockChangeOfSeveralZonesReadsAsTheCLibraryReadsIt) {
  // Summer times, double summer time and local mean time (Berlin), a
  // negative summer time (Dublin), half-hour summer times (Lord Howe), a
  // skipped day (Apia), offsets off the whole hour (St John's, Kolkata).
  for (const char* zone : {"Europe/Berlin", "Europe/Dublin", "Australia/Lord_Howe", "Pacific/Apia",
                           "America/St_Johns", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    const ZoneForTest inZone(zone);
    const std::vector<qint64> changes = offsetChanges();
    ASSERT_FALSE(changes.empty());
    // Twice: once as the zone is first asked about, once from what was kept.
    for (int pass = 0; pass < 2; ++pass) {
      for (qint64 change : changes) {
        for (qint64 at : {change - 3601, change - 1, change, change + 1, change + 3599}) expectLikeTheLibrary(at);
      }
    }
  }
  // Back in the test zone, the offsets are this zone's again.
  EXPECT_EQ(DateTime::parse(QStringLiteral("2024-07-01T12:00:00Z")).toLocal().hour(), 14);
}

TEST(DateTime, AnotherZoneSetWhileRunningShowsInTheOffsetsAlreadyAskedFor) {
  const DateTime summer = DateTime::parse(QStringLiteral("2024-07-01T12:00:00Z")).toLocal();
  ASSERT_EQ(summer.hour(), 14);
  {
    // Without being told: the first instant not asked for before notices the zone.
    const ZoneForTest dublin("Europe/Dublin", false);
    EXPECT_EQ(DateTime::parse(QStringLiteral("2031-02-03T12:00:00Z")).toLocal().hour(), 12);
    EXPECT_EQ(summer.hour(), 13);
    EXPECT_EQ(DateTime::local(2024, 7, 1, 13).toUtc().hour(), 12);
  }
  EXPECT_EQ(summer.hour(), 14);
  EXPECT_EQ(DateTime::local(2024, 7, 1, 14).toUtc().hour(), 12);
}

// A date's local midnight reads as the second after it less one, in zones
// whose changes fall at midnight or skip a whole day, the first time and
// again from what the thread kept, and after the zone changed (told, and
// noticed without being told): nothing kept of one zone shows in another.
TEST(DateTime, LocalMidnightsReadAsTheSecondAfterThemInEveryZone) {
  struct Day {
    int year, month, day;
  };
  std::vector<Day> days = {{2011, 12, 29}, {2011, 12, 30}, {2011, 12, 31}, {2018, 11, 3}, {2018, 11, 4},
                           {2018, 11, 5},  {2019, 2, 16},  {2019, 2, 17},  {2024, 3, 31}, {2024, 10, 27},
                           {1970, 1, 1},   {1969, 12, 31}, {1900, 2, 28},  {2400, 2, 29}, {9999, 12, 31}};
  // Days years apart, further than the hours of offsets a thread keeps.
  for (int n = 0; n < 400; ++n) {
    const DateTime at = DateTime::utc(1990, 1, 1).addDays(n * 97);
    days.push_back({at.year(), at.month(), at.day()});
  }
  const auto midnight = [](const Day& d) { return DateTime::local(d.year, d.month, d.day).millisecondsSinceEpoch(); };
  const auto secondAfter = [](const Day& d) {
    return DateTime::local(d.year, d.month, d.day, 0, 0, 1).millisecondsSinceEpoch() - 1000;
  };
  std::vector<std::vector<qint64>> byZone;
  for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo", "Pacific/Apia", "Europe/Berlin"}) {
    SCOPED_TRACE(zone);
    const ZoneForTest inZone(zone);
    std::vector<qint64> seen;
    for (int pass = 0; pass < 2; ++pass) {
      for (const Day& d : days) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3 pass %4").arg(d.year).arg(d.month).arg(d.day).arg(pass).toStdString());
        const qint64 got = midnight(d);
        EXPECT_EQ(got, secondAfter(d));
        if (pass == 0) seen.push_back(got);
        else EXPECT_EQ(got, seen[size_t(&d - days.data())]);
      }
    }
    byZone.push_back(seen);
  }
  EXPECT_NE(byZone[0], byZone[1]);
  EXPECT_NE(byZone[1], byZone[2]);
  EXPECT_EQ(byZone[0], byZone[3]);
  // Without being told: once the zone is noticed, the midnights kept before are not used.
  const Day summer{2024, 7, 1};
  const qint64 berlin = midnight(summer);
  {
    const ZoneForTest dublin("Europe/Dublin", false);
    (void)DateTime::parse(QStringLiteral("2031-02-03T12:00:00Z")).toLocal().hour();
    EXPECT_EQ(midnight(summer), berlin + 3600 * 1000);
    EXPECT_EQ(midnight(summer), secondAfter(summer));
  }
  EXPECT_EQ(midnight(summer), berlin);
}

}  // namespace
