/*
 * Pins the stored form of date-times, times of day, JSON maps, string lists and string maps by
 * running their converters over tables of literal inputs and results. Test text enters as UTF-8
 * literals and reaches the converters as QString. The tests share no state, but the local-time
 * expectations need the process to run in Berlin time. How a converter treats bad input is part of
 * the contract: the time and JSON map converters throw, the list and string map converters fall
 * back to empty, and the nullable JSON map converter gives no value.
 */
#include "model/Converters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvane;

namespace {

QString converterText(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// Flooring differs from C++ integer division only below zero: -1 µs is stored as -1 ms where
// truncation would give 0, and -1001 µs becomes -2. The boolean passed with the instant must not
// change the result, so both settings run.
TEST(DateTimeConverterTest, EncodeTakesTheFloorOfTheInstant) {
  const std::vector<std::pair<qint64, qint64>> cases = {
      // microseconds since the epoch -> stored milliseconds
      {0, 0},    {-1, -1},   {1, 0},      {999, 0},    {1000, 1},
      {1999, 1}, {-999, -1}, {-1000, -1}, {-1001, -2}, {1700000000123456, 1700000000123},
  };
  for (const auto& [us, ms] : cases) {
    SCOPED_TRACE(us);
    EXPECT_EQ(DateTimeConverter::encode(DateTime::fromMicrosecondsSinceEpoch(us, true)), ms);
    EXPECT_EQ(DateTimeConverter::encode(DateTime::fromMicrosecondsSinceEpoch(us, false)), ms);
  }
  // Only the instant counts, not the zone.
  EXPECT_EQ(DateTimeConverter::encode(DateTime::utc(1970)), 0);
  // Depends on the process time zone: 01:00 local is the epoch only where the offset is one hour.
  // Run in UTC, the same call would encode to 3600000.
  EXPECT_EQ(DateTimeConverter::encode(DateTime::local(1970, 1, 1, 1)), 0);  // Berlin is UTC+1 in January
}

TEST(DateTimeConverterTest, DecodeGivesLocalTimeWithinTheRange) {
  const DateTime epoch = DateTimeConverter::decode(0);
  EXPECT_FALSE(epoch.isUtc());
  EXPECT_EQ(epoch.microsecondsSinceEpoch(), 0);
  EXPECT_EQ(epoch.hour(), 1);  // 00:00 UTC presented in Berlin time
  EXPECT_EQ(epoch, DateTime::utc(1970).toLocal());

  EXPECT_EQ(DateTimeConverter::decode(1).microsecondsSinceEpoch(), 1000);
  EXPECT_EQ(DateTimeConverter::decode(-1).microsecondsSinceEpoch(), -1000);
  // The limits are inclusive on both sides. Scaled by 1000 the largest accepted value is 8.64e18,
  // still below the qint64 maximum of about 9.22e18; one millisecond more already throws.
  EXPECT_EQ(DateTimeConverter::decode(8640000000000000LL).microsecondsSinceEpoch(), 8640000000000000000LL);
  EXPECT_EQ(DateTimeConverter::decode(-8640000000000000LL).microsecondsSinceEpoch(), -8640000000000000000LL);
  EXPECT_THROW(DateTimeConverter::decode(8640000000000001LL), RangeError);
  EXPECT_THROW(DateTimeConverter::decode(-8640000000000001LL), RangeError);
  // Multiplying either extreme by 1000 would overflow qint64, so the range has to be checked
  // before scaling to microseconds.
  EXPECT_THROW(DateTimeConverter::decode(std::numeric_limits<qint64>::max()), RangeError);
  EXPECT_THROW(DateTimeConverter::decode(std::numeric_limits<qint64>::min()), RangeError);

  // A UTC value comes back as the same instant, in local time.
  const DateTime utc = DateTime::utc(2024, 3, 31, 1, 30, 0, 250);
  // This instant is half an hour after Berlin moved to summer time at 01:00 UTC, so the local
  // clock reads 03:30 while the moment is unchanged. The round trip is exact because the value has
  // no part finer than a millisecond.
  const DateTime back = DateTimeConverter::decode(DateTimeConverter::encode(utc));
  EXPECT_TRUE(back.isAtSameMomentAs(utc));
  EXPECT_FALSE(back.isUtc());
  EXPECT_EQ(&DateTimeConverter::instance(), &DateTimeConverter::instance());
}

// Null passes through in both directions, and a present value follows the same floor and range
// rules as the plain converter. An out-of-range number throws; it is not turned into null.
TEST(DateTimeConverterTest, Nullable) {
  EXPECT_EQ(NullableDateTimeConverter::encode(std::nullopt), std::nullopt);
  EXPECT_EQ(NullableDateTimeConverter::decode(std::nullopt), std::nullopt);
  EXPECT_EQ(NullableDateTimeConverter::encode(DateTime::fromMicrosecondsSinceEpoch(-1, true)), qint64(-1));
  EXPECT_EQ(NullableDateTimeConverter::decode(qint64(0)), DateTime::fromMicrosecondsSinceEpoch(0, false));
  EXPECT_THROW(NullableDateTimeConverter::decode(qint64(8640000000000001LL)), RangeError);
}

TEST(TimeOfDayConverterTest, Encode) {
  // Padding is a minimum of two digits, not a fixed width, and nothing is range-checked: hour 123
  // with minute 7 is written as "123:07".
  const std::vector<std::pair<TimeOfDay, const char*>> cases = {
      {{9, 5}, "09:05"},   {{8, 5}, "08:05"}, {{0, 0}, "00:00"},    {{12, 0}, "12:00"},
      {{23, 59}, "23:59"}, {{7, 5}, "07:05"}, {{123, 7}, "123:07"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(TimeOfDayConverter::encode(t), converterText(want)) << want;
  EXPECT_EQ(NullableTimeOfDayConverter::encode(std::nullopt), std::nullopt);
  EXPECT_EQ(NullableTimeOfDayConverter::encode(TimeOfDay{9, 5}), converterText("09:05"));
}

// Packs success and both kinds of failure into one table. An outcome other than the two words is
// compared literally as hour and minute without padding, so "08:30" is expected as "8:30".
struct ConverterTimeCase {
  const char* text;
  const char* outcome;  // "h:m", "index" (IndexError) or "format" (FormatError)
};

TEST(TimeOfDayConverterTest, Decode) {
  // Only the first two colon-separated parts matter; later ones are ignored, even in "23:59:59:9".
  // Parts are trimmed but not range-checked, so "25:75" is accepted. The hour is read before the
  // minute is looked up, which decides the error: "7" parses and then lacks a second part
  // (IndexError), while "x:05" already fails on the hour (FormatError). Hex, fractions and numbers
  // too large for a 32-bit int count as format errors.
  const std::vector<ConverterTimeCase> cases = {
      {"08:30", "8:30"},    {"9:5", "9:5"},      {"07:45:00", "7:45"},
      {"00:00", "0:0"},     {"25:75", "25:75"},  {"23:59:59:9", "23:59"},
      {" 8 : 05 ", "8:5"},  {"0745", "index"},   {"7", "index"},
      {"x:05", "format"},   {"08:x", "format"},  {"", "format"},
      {"   ", "format"},    {":", "format"},     {"08:", "format"},
      {"8.5:30", "format"}, {"0x1:2", "format"}, {"99999999999:00", "format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QString outcome = converterText(c.outcome);
    if (outcome == QLatin1String("index")) {
      EXPECT_THROW(TimeOfDayConverter::decode(converterText(c.text)), IndexError);
    } else if (outcome == QLatin1String("format")) {
      EXPECT_THROW(TimeOfDayConverter::decode(converterText(c.text)), FormatError);
    } else {
      const TimeOfDay t = TimeOfDayConverter::decode(converterText(c.text));
      EXPECT_EQ(QStringLiteral("%1:%2").arg(t.hour).arg(t.minute), outcome);
    }
  }
}

TEST(TimeOfDayConverterTest, NullableDecode) {
  // Null and empty text mean no value. Text with content goes by the strict rules, and its errors
  // reach the caller.
  EXPECT_EQ(NullableTimeOfDayConverter::decode(std::nullopt), std::nullopt);
  EXPECT_EQ(NullableTimeOfDayConverter::decode(converterText("")), std::nullopt);
  EXPECT_EQ(NullableTimeOfDayConverter::decode(QString()), std::nullopt);
  EXPECT_EQ(NullableTimeOfDayConverter::decode(converterText("07:45:00")), (TimeOfDay{7, 45}));
  // Blank text is not treated as empty: it still fails. The check accepts whatever derives from
  // std::exception, so it does not fix the error type.
  EXPECT_THROW(NullableTimeOfDayConverter::decode(converterText("   ")), std::exception);
  EXPECT_THROW(NullableTimeOfDayConverter::decode(converterText("0745")), IndexError);
  EXPECT_THROW(NullableTimeOfDayConverter::decode(converterText("ab:cd")), FormatError);
}

TEST(JsonMapConverterTest, EncodeAndDecode) {
  // "b" stands before "a" on purpose: encoding must keep insertion order rather than sort keys.
  // The output is compact, and "ü" is written as itself, not as an escape.
  const Json map = Json::parse(R"({"b":1,"a":[true,null],"c":{"d":"ü"}})");
  EXPECT_EQ(JsonMapConverter::encode(map), converterText(R"({"b":1,"a":[true,null],"c":{"d":"ü"}})"));
  EXPECT_EQ(JsonMapConverter::encode(Json::object()), converterText("{}"));
  EXPECT_EQ(JsonMapConverter::decode(JsonMapConverter::encode(map)), map);
  EXPECT_EQ(JsonMapConverter::decode(converterText(" {\"a\" : 1} ")), Json::parse(R"({"a":1})"));

  // Any other JSON value gives the empty map.
  for (const char* text : {"[]", "null", "3", "\"x\"", "true", "false", "[{\"a\":1}]"}) {
    SCOPED_TRACE(text);
    // Valid JSON of the wrong kind is not an error here. An array is not searched for a map
    // either, so [{"a":1}] also gives {}.
    const Json got = JsonMapConverter::decode(converterText(text));
    EXPECT_TRUE(got.is_object());
    EXPECT_TRUE(got.empty());
  }
  // Invalid JSON fails with the parser's error.
  for (const char* text : {"{", "", " ", "nope", "{\"a\":1,}", "{'a':1}"}) {
    SCOPED_TRACE(text);
    // Parsing is strict: a trailing comma, single quotes and empty text are refused. Unlike a
    // value of the wrong kind, broken text must not pass as an empty map.
    EXPECT_THROW(JsonMapConverter::decode(converterText(text)), FormatError);
  }
}

// Here malformed text and non-object values both become nullopt, where the plain converter throws
// or gives {}. A stored "{}" remains a present, empty map, so callers can tell it from no value.
TEST(JsonMapConverterTest, Nullable) {
  EXPECT_EQ(NullableJsonMapConverter::encode(std::nullopt), std::nullopt);
  EXPECT_EQ(NullableJsonMapConverter::encode(Json::parse(R"({"a":1})")), converterText(R"({"a":1})"));
  EXPECT_EQ(NullableJsonMapConverter::decode(std::nullopt), std::nullopt);
  EXPECT_EQ(NullableJsonMapConverter::decode(converterText(R"({"a":1})")), Json::parse(R"({"a":1})"));
  EXPECT_EQ(NullableJsonMapConverter::decode(converterText("{}")), Json::object());
  for (const char* text : {"{", "", "  ", "[]", "null", "1", "\"{}\"", "true", "nope"}) {
    SCOPED_TRACE(text);
    // A JSON string that contains "{}" is not unwrapped by this converter or by parseJsonMap;
    // coerceJsonMap is the function that looks inside strings.
    EXPECT_EQ(NullableJsonMapConverter::decode(converterText(text)), std::nullopt);
    EXPECT_EQ(parseJsonMap(converterText(text)), std::nullopt);
  }
  EXPECT_EQ(&NullableJsonMapConverter::instance(), &NullableJsonMapConverter::instance());
}

// Works on a value that is already parsed. An object comes back unchanged, and a string is parsed
// as JSON text, with surrounding whitespace allowed, and accepted if it holds an object. This
// covers a map that was stored as text inside JSON.
TEST(JsonMapConverterTest, CoerceJsonMap) {
  const Json object = Json::parse(R"({"receptionist":{"delete_records":false}})");
  EXPECT_EQ(coerceJsonMap(object), object);
  EXPECT_EQ(coerceJsonMap(Json(object.dump())), object);
  EXPECT_EQ(coerceJsonMap(Json(" " + object.dump() + "\n")), object);
  EXPECT_EQ(coerceJsonMap(Json::object()), Json::object());
  EXPECT_EQ(coerceJsonMap(nullptr), std::nullopt);
  for (const char* raw : {"null", "1", "2.5", "true", "[1]", "[]", "\" \"", "\"\"", "\"[1]\"", "\"{\"",
                          "\"null\"", "\"nope\""}) {
    SCOPED_TRACE(raw);
    // The raw text is parsed once here, so "\"[1]\"" arrives as a string whose content is an
    // array. Broken or non-object content gives nullopt and never throws.
    EXPECT_EQ(coerceJsonMap(Json::parse(raw)), std::nullopt);
  }
}

TEST(StringListConverterTest, EncodeAndDecode) {
  EXPECT_EQ(StringListConverter::encode({}), converterText("[]"));
  EXPECT_EQ(StringListConverter::encode({converterText("a"), converterText("b")}), converterText(R"(["a","b"])"));
  EXPECT_EQ(StringListConverter::encode({converterText("ä \"q\"")}), converterText(R"(["ä \"q\""])"));

  // Malformed text and values other than an array give an empty list without an error. Element
  // order is kept, and null turns into the word "null" instead of being dropped.
  const std::vector<std::pair<const char*, QStringList>> cases = {
      {"", {}},
      {"[]", {}},
      {"{}", {}},
      {"[", {}},
      {"null", {}},
      {"3", {}},
      {"\"a\"", {}},
      {"not json", {}},
      {R"(["a","b"])", {converterText("a"), converterText("b")}},
      {R"( [ "b" , "a" ] )", {converterText("b"), converterText("a")}},
      // Left to the implementer: non-text elements take their text form.
      {R"([1,null,true,"x"])", {converterText("1"), converterText("null"), converterText("true"), converterText("x")}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(StringListConverter::decode(converterText(text)), want) << text;

  const QString stored = converterText(R"(["a","b"])");
  // The text matches exactly because it was already compact; a stored list with spaces, such as
  // the [ "b" , "a" ] case, would come back without them.
  EXPECT_EQ(StringListConverter::encode(StringListConverter::decode(stored)), stored);
  // The empty list is growable.
  QStringList l = StringListConverter::decode(converterText(""));
  l.append(converterText("x"));
  EXPECT_EQ(l.size(), 1);
}

TEST(StringMapConverterTest, EncodeAndDecode) {
  // "z" is placed before "a" so that a map which sorts its keys would fail the comparison on the
  // next line.
  const StringMap map = {{converterText("z"), converterText("1")}, {converterText("a"), converterText("ä")}};
  EXPECT_EQ(StringMapConverter::encode(map), converterText(R"({"z":"1","a":"ä"})"));
  EXPECT_EQ(StringMapConverter::encode({}), converterText("{}"));
  EXPECT_EQ(StringMapConverter::decode(StringMapConverter::encode(map)), map);

  // As with lists, unusable text gives an empty map. Values take their JSON text form, so 3.0
  // stays "3.0" and does not shrink to "3", and a null value keeps its key with the text "null".
  const std::vector<std::pair<const char*, StringMap>> cases = {
      {"", {}},
      {"[]", {}},
      {"[1]", {}},
      {"{", {}},
      {"null", {}},
      {"nope", {}},
      {"{}", {}},
      {R"({"a":1})", {{converterText("a"), converterText("1")}}},
      {R"({"b":true,"a":null,"c":"x","d":2.5,"e":3.0})",
       {{converterText("b"), converterText("true")}, {converterText("a"), converterText("null")}, {converterText("c"), converterText("x")}, {converterText("d"), converterText("2.5")}, {converterText("e"), converterText("3.0")}}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(StringMapConverter::decode(converterText(text)), want) << text;
}
