#include "db/TableSchema.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;

namespace {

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
  EXPECT_EQ(sampleTable().info().localNameOf(QStringLiteral("office_id")), QStringLiteral("officeId"));
}

TEST(TableSchema, RoundTripsThroughARealTable) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(sampleTable().createStatement());
  Sample s;
  s.officeId = 7;
  s.name = QStringLiteral("Ä");
  s.flag = false;
  s.createdAt = DateTime::parse(QStringLiteral("2024-03-01T09:15:00.123456Z"));
  s.start = {7, 5};
  s.tags = {QStringLiteral("a"), QStringLiteral("b")};
  s.data = Json::parse(R"({"z":1,"a":[true]})");
  s.numbers = {{QStringLiteral("k"), QStringLiteral("v")}};
  s.amount = 12.5;
  const QStringList names = sampleTable().info().columnNames();
  QStringList marks;
  for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?%1").arg(i + 1);
  c.execute(QStringLiteral("INSERT INTO sample VALUES (%1)").arg(marks.join(QStringLiteral(", "))),
            sampleTable().toRow(s));
  const auto rows = c.query(QStringLiteral("SELECT * FROM sample"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value(QStringLiteral("start_time")), SqlValue{QStringLiteral("07:05")});
  EXPECT_EQ(rows[0].value(QStringLiteral("flag")), SqlValue{qint64(0)});
  const Sample back = sampleTable().fromRow(rows[0]);
  EXPECT_EQ(back.id, 1);
  EXPECT_EQ(back.name, s.name);
  EXPECT_FALSE(back.note.has_value());
  EXPECT_EQ(back.flag, false);
  // Milliseconds are kept, read back as local time.
  EXPECT_EQ(back.createdAt.toIso8601String(), QStringLiteral("2024-03-01T10:15:00.123"));
  EXPECT_FALSE(back.endsAt.has_value());
  EXPECT_EQ(back.start, s.start);
  EXPECT_EQ(back.tags, s.tags);
  EXPECT_EQ(back.data.dump(), s.data.dump());
  EXPECT_FALSE(back.extra.has_value());
  EXPECT_EQ(back.numbers, s.numbers);
  EXPECT_EQ(back.amount, 12.5);
}

TEST(TableSchema, NullInARequiredColumnNamesTableAndColumn) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(QStringLiteral("CREATE TABLE sample (id INTEGER, officeId INTEGER, name TEXT)"));
  c.exec(QStringLiteral("INSERT INTO sample VALUES (1, 2, NULL)"));
  try {
    sampleTable().fromRow(c.query(QStringLiteral("SELECT * FROM sample"))[0]);
    FAIL();
  } catch (const RowReadError& e) {
    EXPECT_EQ(e.table(), QStringLiteral("sample"));
    EXPECT_EQ(e.column(), QStringLiteral("name"));
  }
}

struct CodecCase {
  SqlValue stored;
  const char* outcome;  // "ok:<text form>" or "fail"
};

TEST(TableCodecs, ConverterEdgeCases) {
  auto tod = [](const SqlValue& v) -> QString {
    try {
      const auto t = codec::hhmmDecode(v);
      return QStringLiteral("ok:%1:%2").arg(t.hour).arg(t.minute);
    } catch (const std::exception&) {
      return QStringLiteral("fail");
    }
  };
  const std::vector<CodecCase> cases = {
      {SqlValue{QStringLiteral("07:05")}, "ok:7:5"},   {SqlValue{QStringLiteral("7:05:30")}, "ok:7:5"},
      {SqlValue{QStringLiteral("25:75")}, "ok:25:75"}, {SqlValue{QStringLiteral("7")}, "fail"},
      {SqlValue{QStringLiteral("x:05")}, "fail"},      {SqlValue{}, "fail"},
  };
  for (const auto& c : cases) EXPECT_EQ(tod(c.stored), QString::fromLatin1(c.outcome)) << sqlValueText(c.stored);
  EXPECT_FALSE(codec::hhmmOptDecode(SqlValue{QString()}).has_value());
  EXPECT_THROW(codec::msDecode(SqlValue{qint64(8640000000000001LL)}), std::out_of_range);
  EXPECT_EQ(codec::ms(DateTime::fromMicrosecondsSinceEpoch(-1)), SqlValue{qint64(-1)});
  EXPECT_THROW(codec::jsonMapDecode(SqlValue{QString()}), std::invalid_argument);
  EXPECT_EQ(codec::jsonMapDecode(SqlValue{QStringLiteral("[1]")}), Json::object());
  EXPECT_FALSE(codec::jsonMapOptDecode(SqlValue{QStringLiteral("nope")}).has_value());
  EXPECT_TRUE(codec::jsonListDecode(SqlValue{QStringLiteral("{}")}).isEmpty());
  EXPECT_EQ(codec::textMapDecode(SqlValue{QStringLiteral(R"({"a":1,"b":true,"c":null})")}),
            (QList<QPair<QString, QString>>{{"a", "1"}, {"b", "true"}, {"c", "null"}}));
}

}  // namespace
