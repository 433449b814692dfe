/*
 * Checks the readers that turn one JSON row into typed values, and the writers that turn values
 * back into JSON. A RowReader is built over a row and a table name, finds a member by key and
 * hands it to a reader of a given strictness: strict ones raise EntityReadError, lenient ones give
 * null or a fallback. Much of the testing goes into key look-up, where a reader carries its
 * position from one call to the next. The time expectations hold when the process runs in Berlin
 * time.
 */
#include "core/JsonRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace tolvane;

namespace {

Json readRow(const char* text) { return Json::parse(text); }

// One input and its outcome under each of the six integer readers; expect[rule - 1] belongs to the
// reader numbered rule.
struct IntCase {
  const char* value;  // JSON text of the value of key "v"; nullptr = key missing
  // Expected per rule 1..6: "t" = raises, "-" = null, else the integer.
  const char* expect[6];
};

TEST(IntegerRules, TableOfValues) {
  // Read down the columns: rule 1 takes integers only, rule 2 also null or a missing key, rule 3
  // also fractions, cut towards zero (-3.7 gives -3). Rules 4 to 6 do not raise here but give
  // null. They differ on fractions: 4 cuts a JSON number but refuses the text "12.9", 5 cuts both,
  // 6 refuses both. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through
  // one would show as ...992.
  const std::vector<IntCase> cases = {
      {"42", {"42", "42", "42", "42", "42", "42"}},
      {"\"42\"", {"t", "t", "t", "42", "42", "42"}},
      {"3.0", {"t", "t", "3", "3", "3", "-"}},
      {"-3.7", {"t", "t", "-3", "-3", "-3", "-"}},
      {"null", {"t", "-", "-", "-", "-", "-"}},
      {nullptr, {"t", "-", "-", "-", "-", "-"}},
      {"\"abc\"", {"t", "t", "t", "-", "-", "-"}},
      {"\" 12 \"", {"t", "t", "t", "12", "12", "12"}},
      {"\"12.9\"", {"t", "t", "t", "-", "12", "-"}},
      {"true", {"t", "t", "t", "-", "-", "-"}},
      {"9007199254740993", {"9007199254740993", "9007199254740993", "9007199254740993", "9007199254740993",
                            "9007199254740993", "9007199254740993"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    const Json r = c.value ? Json::parse(std::string("{\"v\":") + c.value + "}") : Json::object();
    RowReader rd(r, QStringLiteral("patient"));
    // Runs one reader and judges it by the table. The return after the expected throw and the
    // ASSERT below leave only this lambda, so the remaining rules are still checked for the same
    // value.
    auto check = [&](int rule, auto fn) {
      SCOPED_TRACE(rule);
      const QString want = QString::fromLatin1(c.expect[rule - 1]);
      if (want == QLatin1String("t")) {
        EXPECT_THROW(fn(), EntityReadError);
        return;
      }
      std::optional<qint64> got;
      EXPECT_NO_THROW(got = fn());
      if (want == QLatin1String("-")) {
        EXPECT_FALSE(got.has_value());
      } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, want.toLongLong());
      }
    };
    // int1 returns a plain integer, since it has no null case; wrapping it gives check() the same
    // type as the others.
    check(1, [&] { return std::optional<qint64>(rd.int1("v")); });
    check(2, [&] { return rd.int2("v"); });
    check(3, [&] { return rd.int3("v"); });
    check(4, [&] { return rd.int4("v"); });
    check(5, [&] { return rd.int5("v"); });
    check(6, [&] { return rd.int6("v"); });
  }
}

TEST(RowReaderLookups, FindEveryKeyInAnyOrder) {
  // Lookups start after the last key found: in order, backwards, repeated
  // and after a miss, every key still answers its own value.
  const Json r = readRow(R"({"a": 1, "bb": 2, "c": 3, "d": null, "ab": 5})");
  // "zz" is a plain miss, while "b" and "abc" are near misses of "bb" and "ab" that a comparison
  // by prefix would wrongly accept.
  const std::vector<std::vector<const char*>> orders = {
      {"a", "bb", "c", "d", "ab"}, {"ab", "d", "c", "bb", "a"}, {"c", "c", "a", "zz", "ab", "bb"}, {"b", "abc", "a"}};
  const std::map<std::string, int> expected = {{"a", 1}, {"bb", 2}, {"c", 3}, {"ab", 5}};
  for (const auto& order : orders) {
    // One reader serves the whole order, so each look-up starts from where the previous one ended.
    RowReader reader(r, QStringLiteral("t"));
    for (const char* key : order) {
      const Json* v = reader.find(key);
      if (std::string(key) == "d") {
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->is_null());
      } else if (auto it = expected.find(key); it != expected.end()) {
        ASSERT_NE(v, nullptr) << key;
        EXPECT_EQ(v->get<int>(), it->second) << key;
      } else {
        EXPECT_EQ(v, nullptr) << key;
      }
    }
  }
  const Json empty = Json::object();
  EXPECT_EQ(RowReader(empty, QStringLiteral("t")).find("a"), nullptr);
  // On a row that is not an object, find() answers null as for a missing key and does not throw.
  const Json list = Json::array({1, 2});
  EXPECT_EQ(RowReader(list, QStringLiteral("t")).find("a"), nullptr);
}

// Rows of one table in several layouts, one after another on one thread
// (the keys at other places, some missing, one key a prefix of another),
// and keys asked through one buffer rewritten with another key between
// look-ups: every answer is the row's own member of that key, or none.
TEST(RowReaderLookups, RowsOfOtherLayoutsAndKeysInOneBufferAnswerTheirOwnMembers) {
  const std::vector<std::string> keys = {"id", "patient_id", "patient", "start", "end", "note", "n", "office_id"};
  std::vector<Json> rows;
  for (int layout = 0; layout < 12; ++layout) {
    Json row = Json::object();
    for (size_t k = 0; k < keys.size(); ++k) {
      // Each layout walks the key list with its own start and stride. Layout 0 takes the keys in
      // order; layout 1 starts at 1 with stride 2 and comes round to the same keys again; layout 7
      // has stride 8 and only ever meets "office_id".
      const std::string& key = keys[(k * size_t(layout + 1) + size_t(layout)) % keys.size()];
      // The first condition leaves gaps, such as "end" in layout 0. The second keeps the first
      // value when a stride returns to a key, so a member's value tells its layout and position.
      if ((layout + int(k)) % 5 == 4 || row.contains(key)) continue;
      row[key] = layout * 100 + int(k);
    }
    rows.push_back(std::move(row));
  }
  const auto expectOwn = [](const Json& row, const RowReader& reader, const char* key) {
    const Json* got = reader.find(key);
    const auto it = row.find(key);
    if (it == row.end()) {
      EXPECT_EQ(got, nullptr) << key << " in " << row.dump();
    } else {
      ASSERT_NE(got, nullptr) << key << " in " << row.dump();
      // Compares addresses, not values: the reader must return the member inside this very row,
      // neither a copy nor a member of a row read earlier.
      EXPECT_EQ(got, &*it) << key << " in " << row.dump();
    }
  };
  char buffer[32];
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t r = 0; r < rows.size(); ++r) {
      // 7 and 12 share no factor, so each pass visits all twelve rows once, with neighbours of
      // different layout. The pass number shifts the starting row.
      const Json& row = rows[(r * 7 + size_t(pass)) % rows.size()];
      const RowReader reader(row, QStringLiteral("t"));
      // A second reader on the same row is asked in the opposite order between the first one's
      // calls, so neither may depend on the other's position.
      const RowReader second(row, QStringLiteral("t"));
      for (size_t k = 0; k < keys.size(); ++k) {
        const std::string& key = keys[(k + r) % keys.size()];
        expectOwn(row, reader, key.c_str());
        expectOwn(row, second, keys[keys.size() - 1 - k].c_str());
        std::snprintf(buffer, sizeof buffer, "%s", key.c_str());
        expectOwn(row, reader, buffer);
        // The address stays the same while the text changes. A look-up that remembered keys by
        // pointer would answer with the previous key's member.
        std::snprintf(buffer, sizeof buffer, "%s", keys[(k + 3) % keys.size()].c_str());
        expectOwn(row, reader, buffer);
      }
      // Neither a longer key that starts with an existing one nor the empty key may match.
      expectOwn(row, reader, "patient_id_x");
      expectOwn(row, reader, "");
    }
  }
}

TEST(RowReaderErrors, NameTableAndKey) {
  const Json r = readRow(R"({"id":"42"})");
  // Caught by hand and not with EXPECT_THROW, because the table, the key and the message are
  // examined. FAIL() covers the case that nothing is thrown.
  try {
    RowReader(r, QStringLiteral("appointment")).int1("id");
    FAIL() << "no error";
  } catch (const EntityReadError& e) {
    EXPECT_EQ(e.table(), QStringLiteral("appointment"));
    EXPECT_EQ(e.key(), QStringLiteral("id"));
    EXPECT_NE(std::string(e.what()).find("appointment.id"), std::string::npos);
  }
  EXPECT_THROW(RowReader(r, QStringLiteral("room")).textRequired("name"), EntityReadError);
}

TEST(Texts, StrictAndLenient) {
  const Json r = readRow(R"({"a":"x","n":12,"d":3.0,"b":true,"z":null})");
  RowReader rd(r, QStringLiteral("t"));
  EXPECT_EQ(rd.text("a"), QStringLiteral("x"));
  EXPECT_EQ(rd.text("missing", QStringLiteral("def")), QStringLiteral("def"));
  // A null value counts as missing and takes the default too, whereas a value of another type, as
  // in the next check, raises.
  EXPECT_EQ(rd.text("z", QStringLiteral("def")), QStringLiteral("def"));
  EXPECT_THROW(rd.text("n"), EntityReadError);
  EXPECT_EQ(rd.lenientText("n"), QStringLiteral("12"));
  // The fraction mark survives: 3.0 becomes "3.0", not "3".
  EXPECT_EQ(rd.lenientText("d"), QStringLiteral("3.0"));
  EXPECT_EQ(rd.lenientText("b"), QStringLiteral("true"));
  EXPECT_FALSE(rd.lenientTextOrNull("z").has_value());
}

struct BoolCase {
  const char* value;
  const char* nullable;  // "t" raises, "-" null, "1"/"0"
  bool exactlyTrue;
  bool trueOrOne;
};

TEST(Booleans, ThreeReaders) {
  const std::vector<BoolCase> cases = {
      {"true", "1", true, true},   {"false", "0", false, false}, {"null", "-", false, false},
      {nullptr, "-", false, false}, {"\"true\"", "t", false, false}, {"1", "t", false, true},
      {"0", "t", false, false},     {"1.0", "t", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    const Json r = c.value ? Json::parse(std::string("{\"v\":") + c.value + "}") : Json::object();
    RowReader rd(r, QStringLiteral("t"));
    const QString want = QString::fromLatin1(c.nullable);
    if (want == QLatin1String("t")) {
      EXPECT_THROW(rd.boolOrNull("v"), EntityReadError);
    } else if (want == QLatin1String("-")) {
      EXPECT_FALSE(rd.boolOrNull("v").has_value());
      // The fallback is true on purpose; with false, the result could not be told from a null read
      // as false.
      EXPECT_TRUE(rd.boolOr("v", true));
    } else {
      EXPECT_EQ(rd.boolOrNull("v"), want == QLatin1String("1"));
    }
    // Checked for every case, also those where boolOrNull raises: these two answer false for a
    // wrong type and do not throw. The text "true" satisfies neither, and 1.0 counts as one.
    EXPECT_EQ(rd.exactlyTrue("v"), c.exactlyTrue);
    EXPECT_EQ(rd.trueOrOne("v"), c.trueOrOne);
  }
}

TEST(Timestamps, VariantsAndConversions) {
  const Json r = readRow(R"({"t":"2024-03-01T09:15:00+00:00","bad":"soon","local":"2024-03-01 09:15","n":5})");
  RowReader rd(r, QStringLiteral("t"));
  // Without a second argument the instant is converted to local time: 09:15 at offset +00:00 is
  // 10:15 in the Berlin winter. Writing it converts back to UTC, so the instant is unchanged.
  const auto local = rd.timestampStrict("t");
  EXPECT_FALSE(local.isUtc());
  EXPECT_EQ(local.hour(), 10);
  EXPECT_EQ(writeTimestamp(local), Json("2024-03-01T09:15:00.000Z"));
  EXPECT_TRUE(rd.timestampStrict("t", TimeConv::ToUtc).isUtc());
  EXPECT_TRUE(rd.timestampStrict("t", TimeConv::AsParsed).isUtc());
  // AsParsed leaves the zone as the text gives it: an offset makes the value UTC, its absence
  // makes it local.
  EXPECT_FALSE(rd.timestampStrict("local", TimeConv::AsParsed).isUtc());
  EXPECT_THROW(rd.timestampStrict("bad"), EntityReadError);
  EXPECT_THROW(rd.timestampStrict("n"), EntityReadError);
  EXPECT_THROW(rd.timestampStrict("missing"), EntityReadError);
  EXPECT_FALSE(rd.timestampOrNull("bad").has_value());
  // The fallback is the instant zero, yet marked as local like the converted values.
  EXPECT_EQ(rd.timestampOrEpoch("missing").microsecondsSinceEpoch(), 0);
  EXPECT_FALSE(rd.timestampOrEpoch("missing").isUtc());
  // Taken before the call, so a fallback to the current time cannot lie earlier.
  const auto before = DateTime::now();
  EXPECT_FALSE(rd.timestampOrNow("bad").isBefore(before));
  // A local value written as held keeps no zone mark.
  EXPECT_EQ(writeTimestampAsHeld(rd.timestampStrict("local", TimeConv::AsParsed)), Json("2024-03-01T09:15:00.000"));
}

TEST(Dates, DayAsTheTextStatesIt) {
  const Json r = readRow(R"({"d":"2024-03-31","late":"2024-03-31T23:30:00Z","bad":"x"})");
  RowReader rd(r, QStringLiteral("t"));
  EXPECT_EQ(rd.dateOrNull("d")->toIso8601String(), QStringLiteral("2024-03-31T00:00:00.000"));
  EXPECT_EQ(writeDate(*rd.dateOrNull("d")), Json("2024-03-31"));
  // 23:30 UTC on that day is already 01:30 on 1 April in Berlin. The day is taken from the text
  // without conversion, so it stays the 31st.
  EXPECT_EQ(formatIsoDate(*rd.dateOrNull("late")), QStringLiteral("2024-03-31"));
  EXPECT_FALSE(rd.dateOrNull("bad").has_value());
  EXPECT_EQ(rd.dateOrToday("bad"), DateTime::today());
  EXPECT_THROW(rd.dateStrict("bad"), EntityReadError);
  EXPECT_EQ(writeDate(std::optional<DateTime>{}), Json(nullptr));
}

TEST(TimesOfDay, StrictAndLenient) {
  const Json r = readRow(R"({"a":"7:05","b":"8","c":"07:30:00","n":7})");
  RowReader rd(r, QStringLiteral("t"));
  // A single-digit hour is accepted, but minutes are required: "8" alone is no time. Writing pads
  // the hour and adds seconds.
  EXPECT_EQ(rd.timeOfDayStrict("a"), (TimeOfDay{7, 5}));
  EXPECT_EQ(writeTimeOfDay(rd.timeOfDayStrict("a")), Json("07:05:00"));
  EXPECT_FALSE(rd.timeOfDayOrNull("b").has_value());
  EXPECT_THROW(rd.timeOfDayStrict("b"), EntityReadError);
  EXPECT_THROW(rd.timeOfDayStrict("n"), EntityReadError);
  EXPECT_EQ(rd.timeOfDayOrNull("c"), (TimeOfDay{7, 30}));
  EXPECT_EQ(writeTimeOfDay(std::optional<TimeOfDay>{}), Json(nullptr));
}

TEST(JsonValuedFields, ShapesAndText) {
  const Json r = readRow(R"({"l":[1,"a"],"m":{"k":1},"lt":"[2]","mt":"{\"x\":true}","wrong":5,"s":"no json"})");
  RowReader rd(r, QStringLiteral("t"));
  EXPECT_EQ(rd.list("l"), Json::parse(R"([1,"a"])"));
  // A column may hold the JSON itself or a text containing it, and both read alike. The wrong
  // shape, or text that does not parse, gives an empty list or map and no error.
  EXPECT_EQ(rd.list("lt"), Json::parse("[2]"));
  EXPECT_EQ(rd.list("m"), Json::array());
  EXPECT_EQ(rd.map("m"), Json::parse(R"({"k":1})"));
  EXPECT_EQ(rd.map("mt"), Json::parse(R"({"x":true})"));
  EXPECT_EQ(rd.map("wrong"), Json::object());
  EXPECT_EQ(rd.map("s"), Json::object());
  EXPECT_EQ(rd.jsonTextOf("l"), QStringLiteral("[1,\"a\"]"));
  EXPECT_EQ(rd.jsonTextOf("missing"), QStringLiteral("[]"));
  EXPECT_EQ(rd.stringList("l"), (QStringList{QStringLiteral("1"), QStringLiteral("a")}));
  EXPECT_EQ(writeJsonText(QStringLiteral("[1,2]")), Json::parse("[1,2]"));
  // Text that does not parse is written as an empty array, not as a string.
  EXPECT_EQ(writeJsonText(QStringLiteral("broken")), Json::array());
}

TEST(JsonValueText, MatchesTheStoredTextForms) {
  // Doubles keep their ".0" and exponents have no leading zero. Inside lists and maps, strings and
  // keys stand without quotes, so the result is text to read and not JSON to parse again.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"3.0", "3.0"}, {"0.1", "0.1"}, {"1e21", "1e+21"}, {"1.5e-7", "1.5e-7"}, {"-2.5", "-2.5"},
      {"123456789.0", "123456789.0"}, {"42", "42"}, {"true", "true"}, {"null", "null"},
      {"[1, \"a\"]", "[1, a]"}, {"{\"a\": 1}", "{a: 1}"},
  };
  for (const auto& [json, text] : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(jsonValueText(Json::parse(json)), QString::fromLatin1(text));
  }
}

// The comparison that tells two parsers' results apart where == does not.
TEST(IdenticalJson, TellsNumberKindsZeroSignsAndKeyOrderApart) {
  struct Case {
    Json a;
    Json b;
    bool identical;
  };
  // == treats 1u, 1 and 1.0 as equal, and 0.0 as equal to -0.0; here the stored kind and the sign
  // count as well. Key order counts because Json keeps keys in the order they were inserted.
  const Case cases[] = {
      {Json(1u), Json(1u), true},
      {Json(1u), Json(qint64(1)), false},
      {Json(1u), Json(1.0), false},
      {Json(0.0), Json(-0.0), false},
      {Json(-0.0), Json(-0.0), true},
      {Json::parse(R"({"a":1,"b":[2.5,null]})"), Json::parse(R"({"a":1,"b":[2.5,null]})"), true},
      {Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"b":2,"a":1})"), false},
      {Json::parse(R"({"a":[1]})"), Json::parse(R"({"a":[1.0]})"), false},
      {Json::parse(R"({"a":{"x":"t"}})"), Json::parse(R"({"a":{"x":"u"}})"), false},
      {Json::parse("[1,2]"), Json::parse("[1,2,3]"), false},
      {Json("1"), Json(1u), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.dump() + " / " + c.b.dump());
    EXPECT_EQ(identicalJson(c.a, c.b), c.identical);
    // Asked both ways round, since a comparison that walks only the first value would take [1,2]
    // as matching [1,2,3].
    EXPECT_EQ(identicalJson(c.b, c.a), c.identical);
  }
}

}  // namespace
