/*
 * Checks table definitions and the codecs beneath them. A definition links struct members to
 * columns; from it come the CREATE statement, the values for an insert and the struct read back
 * from a row. The first tests follow that path through an in-memory SQLite database, or through
 * rows built by hand. The codec tests then feed single stored values to the decoders and compare
 * the result or the kind of exception.
 */
#include "db/TableSchema.h"
#include "model/Converters.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;

namespace {

// Has a member for each kind of value the columns below map, several both as required and as
// optional, so that null handling is covered too.
struct Sample {
  std::optional<qint64> id;
  qint64 officeId = 0;
  QString name;
  std::optional<QString> note;
  bool deleted = false;
  std::optional<bool> flag;
  DateTime createdAt;
  std::optional<DateTime> endsAt;
  TimeOfDay start;
  QStringList tags;
  Json data = Json::object();
  std::optional<Json> extra;
  QList<QPair<QString, QString>> numbers;
  double amount = 0;
};

// Built on the first call and shared by the tests afterwards, hence const. The column order
// matters: it is the order in the CREATE statement and of the values in toRow.
const TableDef<Sample>& sampleTable() {
  static const TableDef<Sample> t(
      QStringLiteral("sample"),
      {idColumn(&Sample::id), column("officeId", SqlType::Integer, NotNull, &Sample::officeId, "office_id"),
       column("name", SqlType::Text, NotNull, &Sample::name), column("note", SqlType::Text, Nullable, &Sample::note),
       column("deleted", SqlType::Integer, NotNull, &Sample::deleted),
       column("flag", SqlType::Integer, Nullable, &Sample::flag),
       column("created_at", SqlType::Integer, NotNull, &Sample::createdAt),
       column("ends_at", SqlType::Integer, Nullable, &Sample::endsAt),
       column("start_time", SqlType::Text, NotNull, &Sample::start),
       column("tags", SqlType::Text, NotNull, &Sample::tags), column("data", SqlType::Text, NotNull, &Sample::data),
       column("extra", SqlType::Text, Nullable, &Sample::extra),
       column("numbers", SqlType::Text, NotNull, &Sample::numbers),
       column("amount", SqlType::Real, NotNull, &Sample::amount)},
      false, SoftDelete::EqualsZero);
  return t;
}

TEST(TableSchema, EmitsTheStatementForm) {
  EXPECT_EQ(sampleTable().createStatement(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS `sample` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "`officeId` INTEGER NOT NULL, `name` TEXT NOT NULL, `note` TEXT, `deleted` INTEGER NOT "
                           "NULL, `flag` INTEGER, `created_at` INTEGER NOT NULL, `ends_at` INTEGER, `start_time` "
                           "TEXT NOT NULL, `tags` TEXT NOT NULL, `data` TEXT NOT NULL, `extra` TEXT, `numbers` TEXT "
                           "NOT NULL, `amount` REAL NOT NULL)"));
  // The last argument of the officeId column is a second name for it. It does not appear in the
  // SQL above and serves only for this lookup.
  EXPECT_EQ(sampleTable().info().localNameOf(QStringLiteral("office_id")), QStringLiteral("officeId"));
}

TEST(TableSchema, RoundTripsThroughARealTable) {
  // An in-memory database belongs to its connection, so everything in this test has to go through
  // c.
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(sampleTable().createStatement());
  Sample s;
  s.officeId = 7;
  s.name = QStringLiteral("Ä");
  // Set to false rather than left empty, to show that an optional false is stored as 0 and not as
  // null.
  s.flag = false;
  // Two things change on the way back: the stored milliseconds drop the final 456, and 09:15 UTC
  // reads as 10:15, which needs a local zone one hour ahead on this day.
  s.createdAt = DateTime::parse(QStringLiteral("2024-03-01T09:15:00.123456Z"));
  s.start = {7, 5};
  s.tags = {QStringLiteral("a"), QStringLiteral("b")};
  s.data = Json::parse(R"({"z":1,"a":[true]})");
  s.numbers = {{QStringLiteral("k"), QStringLiteral("v")}};
  s.amount = 12.5;
  const QStringList names = sampleTable().info().columnNames();
  QStringList marks;
  // SQLite numbers its parameters from 1, so the 14 columns give ?1 to ?14. The INSERT names no
  // columns, so values are matched by position alone.
  for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?%1").arg(i + 1);
  c.execute(QStringLiteral("INSERT INTO sample VALUES (%1)").arg(marks.join(QStringLiteral(", "))),
            sampleTable().toRow(s));
  const auto rows = c.query(QStringLiteral("SELECT * FROM sample"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value(QStringLiteral("start_time")), SqlValue{QStringLiteral("07:05")});
  EXPECT_EQ(rows[0].value(QStringLiteral("flag")), SqlValue{qint64(0)});
  const Sample back = sampleTable().fromRow(rows[0]);
  // The id was left empty, so null was bound and SQLite assigned the first key, 1.
  EXPECT_EQ(back.id, 1);
  EXPECT_EQ(back.name, s.name);
  EXPECT_FALSE(back.note.has_value());
  EXPECT_EQ(back.flag, false);
  // Milliseconds are kept, read back as local time.
  EXPECT_EQ(back.createdAt.toIso8601String(), QStringLiteral("2024-03-01T10:15:00.123"));
  EXPECT_FALSE(back.endsAt.has_value());
  EXPECT_EQ(back.start, s.start);
  EXPECT_EQ(back.tags, s.tags);
  // Comparing the dumped text makes the key order count: z has to stay before a.
  EXPECT_EQ(back.data.dump(), s.data.dump());
  EXPECT_FALSE(back.extra.has_value());
  EXPECT_EQ(back.numbers, s.numbers);
  EXPECT_EQ(back.amount, 12.5);
}

TEST(TableSchema, NullInARequiredColumnNamesTableAndColumn) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  // Written by hand because the generated statement declares name NOT NULL and would refuse the
  // row. The other columns are absent, so the read has to stop at name to pass.
  c.exec(QStringLiteral("CREATE TABLE sample (id INTEGER, officeId INTEGER, name TEXT)"));
  c.exec(QStringLiteral("INSERT INTO sample VALUES (1, 2, NULL)"));
  try {
    sampleTable().fromRow(c.query(QStringLiteral("SELECT * FROM sample"))[0]);
    // Reached only if nothing was thrown; without it a read that accepts the null would pass
    // unnoticed.
    FAIL();
  } catch (const RowReadError& e) {
    EXPECT_EQ(e.table(), QStringLiteral("sample"));
    EXPECT_EQ(e.column(), QStringLiteral("name"));
  }
}

TEST(TableSchema, AReadOrderMustNameEveryColumnOnce) {
  // The lambda's return type is deduced without a reference, so the caller gets a copy of the
  // order that outlives the local table.
  auto make = [](const QStringList& order) {
    TableDef<Sample> t(QStringLiteral("s"),
                       {idColumn(&Sample::id), column("name", SqlType::Text, NotNull, &Sample::name),
                        column("note", SqlType::Text, Nullable, &Sample::note)},
                       false, SoftDelete::None, QString(), order);
    return t.readOrder();
  };
  // An empty order stands for the order of declaration.
  EXPECT_EQ(make({}), (QStringList{"id", "name", "note"}));
  EXPECT_EQ(make({"note", "id", "name"}), (QStringList{"note", "id", "name"}));
  EXPECT_THROW(make({"id", "name"}), std::logic_error);
  // This list and the next have the right length, so counting the names would not be enough to
  // reject them.
  EXPECT_THROW(make({"id", "name", "name"}), std::logic_error);
  EXPECT_THROW(make({"id", "name", "other"}), std::logic_error);
}

TEST(TableSchema, TheCompletionStepRunsAfterEveryColumnWasRead) {
  // No column fills flag here; only the completion step sets it. It needs both name and note, so
  // it gives the right answer only once both have been read.
  const TableDef<Sample> t(
      QStringLiteral("s"),
      {column("name", SqlType::Text, NotNull, &Sample::name), column("note", SqlType::Text, Nullable, &Sample::note)},
      false, SoftDelete::None, QString(), QStringList(), [](Sample& s) { s.flag = s.note.has_value() && !s.name.isEmpty(); });
  auto names = std::make_shared<QStringList>(QStringList{"name", "note"});
  EXPECT_EQ(t.fromRow(Row(names, {SqlValue{QStringLiteral("a")}, SqlValue{QStringLiteral("b")}})).flag, true);
  // A null note gives false, not an empty flag, which shows that the step ran for this row too.
  EXPECT_EQ(t.fromRow(Row(names, {SqlValue{QStringLiteral("a")}, SqlValue{}})).flag, false);
}

// What a codec call gives: "ok:<text form>" or the kind of its failure.
template <typename F>
QString outcomeOf(F&& f) {
  // Handlers are tried from top to bottom, with the general std::invalid_argument last. An
  // exception of another type leaves the function and GoogleTest reports the test as failed.
  try {
    return QStringLiteral("ok:") + f();
  } catch (const RangeError&) {
    return QStringLiteral("range");
  } catch (const IndexError&) {
    return QStringLiteral("index");
  } catch (const FormatError&) {
    return QStringLiteral("format");
  } catch (const std::invalid_argument&) {
    return QStringLiteral("kind");
  }
}

// One table entry: the value as SQLite would hand it over, and the expected text in the form
// outcomeOf returns.
struct CodecCase {
  SqlValue stored;
  const char* outcome;
};

// Decoding splits but does not check ranges: 25:75 passes as it is, and seconds are dropped.
// Without a colon there is no minute part, which gives "index"; a part that is no number gives
// "format"; null or an integer gives "kind".
TEST(TableCodecs, TimeOfDayCasesGiveTheConvertersOutcome) {
  const std::vector<CodecCase> cases = {
      {SqlValue{QStringLiteral("07:05")}, "ok:7:5"},   {SqlValue{QStringLiteral("8:5")}, "ok:8:5"},
      {SqlValue{QStringLiteral("7:05:30")}, "ok:7:5"}, {SqlValue{QStringLiteral("25:75")}, "ok:25:75"},
      {SqlValue{QStringLiteral("0830")}, "index"},     {SqlValue{QStringLiteral("x:05")}, "format"},
      {SqlValue{QString()}, "format"},                 {SqlValue{}, "kind"},
      {SqlValue{qint64(830)}, "kind"},
  };
  for (const auto& c : cases) {
    const QString got = outcomeOf([&] {
      const auto t = codec::hhmmDecode(c.stored);
      return QStringLiteral("%1:%2").arg(t.hour).arg(t.minute);
    });
    EXPECT_EQ(got, QString::fromLatin1(c.outcome)) << sqlValueText(c.stored);
  }
  EXPECT_FALSE(codec::hhmmOptDecode(SqlValue{QString()}).has_value());
  EXPECT_FALSE(codec::hhmmOptDecode(SqlValue{}).has_value());
  // The optional form forgives null, but a text of blanks is still parsed and fails.
  EXPECT_THROW(codec::hhmmOptDecode(SqlValue{QStringLiteral("  ")}), FormatError);
  EXPECT_EQ(codec::hhmm(TimeOfDay{7, 5}), SqlValue{QStringLiteral("07:05")});
  EXPECT_EQ(codec::hhmm(TimeOfDay{12, 0}), SqlValue{QStringLiteral("12:00")});
}

// The limit of 8640000000000000 ms on either side of the epoch is itself allowed; one millisecond
// more is a range error. Text and floating-point values are refused, not converted. The expected
// texts are local time, so 0 reads as 01:00 in a zone one hour ahead.
TEST(TableCodecs, MillisecondsCasesGiveTheConvertersOutcome) {
  const std::vector<CodecCase> cases = {
      {SqlValue{qint64(0)}, "ok:1970-01-01T01:00:00.000"},
      {SqlValue{qint64(8640000000000000LL)}, "ok:+275760-09-13T02:00:00.000"},
      {SqlValue{qint64(8640000000000001LL)}, "range"},
      {SqlValue{qint64(-8640000000000001LL)}, "range"},
      {SqlValue{QStringLiteral("0")}, "kind"},
      {SqlValue{0.0}, "kind"},
      {SqlValue{}, "kind"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcomeOf([&] { return codec::msDecode(c.stored).toIso8601String(); }), QString::fromLatin1(c.outcome))
        << sqlValueText(c.stored);
  }
  EXPECT_NO_THROW(codec::msDecode(SqlValue{qint64(-8640000000000000LL)}));
  EXPECT_FALSE(codec::msOptDecode(SqlValue{}).has_value());
  EXPECT_THROW(codec::msOptDecode(SqlValue{qint64(8640000000000001LL)}), RangeError);
  // Microseconds are rounded down, not towards zero: -1 becomes -1 ms, while 1 becomes 0.
  EXPECT_EQ(codec::ms(DateTime::fromMicrosecondsSinceEpoch(-1)), SqlValue{qint64(-1)});
  EXPECT_EQ(codec::ms(DateTime::fromMicrosecondsSinceEpoch(1)), SqlValue{qint64(0)});
}

TEST(TableCodecs, JsonCasesGiveTheConvertersOutcome) {
  EXPECT_THROW(codec::jsonMapDecode(SqlValue{QString()}), FormatError);
  EXPECT_THROW(codec::jsonMapDecode(SqlValue{QStringLiteral("{nope")}), FormatError);
  EXPECT_THROW(codec::jsonMapDecode(SqlValue{}), std::invalid_argument);
  // Valid JSON that is not an object reads as an empty object; only malformed text and null throw.
  for (const char* text : {"[1]", "3", "null", "{}"}) {
    EXPECT_EQ(codec::jsonMapDecode(SqlValue{QString::fromLatin1(text)}), Json::object()) << text;
  }
  // The optional form is more lenient: malformed text and JSON of another kind both read as none,
  // while {} below is still a present, empty object.
  for (const char* text : {"", "nope", "[1]"}) {
    EXPECT_FALSE(codec::jsonMapOptDecode(SqlValue{QString::fromLatin1(text)}).has_value()) << text;
  }
  EXPECT_EQ(codec::jsonMapOptDecode(SqlValue{QStringLiteral("{}")}), Json::object());
  // For lists, malformed text also gives an empty result, yet null throws as it does for the
  // required map.
  for (const char* text : {"", "{}", "nope"}) {
    EXPECT_TRUE(codec::jsonListDecode(SqlValue{QString::fromLatin1(text)}).isEmpty()) << text;
  }
  EXPECT_EQ(codec::jsonListDecode(SqlValue{QStringLiteral(R"(["b","a"])")}), (QStringList{"b", "a"}));
  EXPECT_THROW(codec::jsonListDecode(SqlValue{}), std::invalid_argument);
  // Values that are not strings are kept as their JSON text, so null becomes the word "null" and
  // the entry is not dropped.
  EXPECT_EQ(codec::textMapDecode(SqlValue{QStringLiteral(R"({"a":1,"b":true,"c":null})")}),
            (QList<QPair<QString, QString>>{{"a", "1"}, {"b", "true"}, {"c", "null"}}));
  for (const char* text : {"", "[1]", "nope"}) {
    EXPECT_TRUE(codec::textMapDecode(SqlValue{QString::fromLatin1(text)}).isEmpty()) << text;
  }
  EXPECT_EQ(codec::jsonList({}), SqlValue{QStringLiteral("[]")});
  EXPECT_EQ(codec::jsonMap(Json::parse(R"({"z":1,"a":[true]})")), SqlValue{QStringLiteral(R"({"z":1,"a":[true]})")});
}

}  // namespace
