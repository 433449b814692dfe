/*
 * Checks the table descriptions against the fixture's statement text, against tables created in a
 * keyed database, and against the mapping between rows and entities. The mapping tests build their
 * rows from each table's own column list: sampleValue picks a value by the column's mark, rowOf
 * assembles the row, and remap reads it into the entity and writes it out again. A column added to
 * a description is therefore tested without a change here, unless its text is normalised or its
 * NULL has a meaning.
 */
#include "db/Schema.h"
#include "db/SchemaRepair.h"
#include "model/FieldCipher.h"
#include "schema_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;

namespace {

TEST(Schema, StatementsAreTheCurrentSchemaText) {
  const QStringList want = fixture::schema183Statements();
  const QStringList got = createStatements();
  ASSERT_EQ(got.size(), 43);
  // value(i) gives an empty string past the end, so a short list shows up as a mismatch and not as
  // a bad access.
  for (int i = 0; i < want.size(); ++i) EXPECT_EQ(got.value(i), want[i]);
  EXPECT_EQ(repairStatements(), fixture::schema183RepairOrder());
  int columns = 0;
  for (const auto* t : allTables()) columns += int(t->columns.size());
  // The total catches a column lost or added in a description even where the statement texts still
  // agree.
  EXPECT_EQ(columns, 667);
}

TEST(Schema, EveryTableIsCreatedInAnEncryptedFile) {
  QTemporaryDir dir;
  auto c = Connection::open(dir.filePath(QStringLiteral("s.db")));
  // The key has to be set before the first statement that touches the file's pages; set later, it
  // could not apply to what was already written.
  c.exec(QStringLiteral("PRAGMA key = \"x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'\";"));
  for (const auto& s : createStatements()) c.exec(s);
  ensureIndexes(c);
  for (const auto* t : allTables()) {
    EXPECT_TRUE(c.tableExists(t->name)) << t->name;
    QStringList live;
    for (const auto& col : liveColumns(c, t->name)) live << col.name;
    // Lists are compared in order, so the description must name its columns in the order the live
    // table has them.
    EXPECT_EQ(live, t->columnNames()) << t->name;
  }
}

// Columns whose text is read as one of a few keys: their sample is a key
// that reads back as itself.
const QMap<QString, QString>& normalisedSamples() {
  static const QMap<QString, QString> m = {
      {QStringLiteral("treatment.therapy_type"), QStringLiteral("sporttherapie")},
      {QStringLiteral("anamnesis_form.form_kind"), QStringLiteral("examination")},
      {QStringLiteral("anamnesis_form.patient_gender"), QStringLiteral("female")},
  };
  return m;
}

// Required columns that read NULL as a value of their own instead of
// failing the row: the therapy type of a treatment is read as optional and
// normalised, so NULL gives "physiotherapie". No other column does so.
const QMap<QString, QString>& nullReadAsValue() {
  static const QMap<QString, QString> m = {
      {QStringLiteral("treatment.therapy_type"), QStringLiteral("physiotherapie")},
  };
  return m;
}

// A stored value for a column: distinct per column, of the column's kind.
SqlValue sampleValue(const ColumnInfo& col, int i, const QString& table = QString()) {
  // Looked up before the mark, because a generic text such as "Wert 3 äöü" would not come back
  // unchanged from a normalised column. Without a table name the key starts with a dot and matches
  // nothing.
  if (auto it = normalisedSamples().find(table + QLatin1Char('.') + col.name); it != normalisedSamples().end()) {
    return *it;
  }
  switch (col.mark) {
    case Mark::Id: return qint64(1000 + i);
    case Mark::Int:
    case Mark::IntOpt: return qint64(7 + i);
    case Mark::Bool:
    // Only two values exist, so neighbouring columns differ but others repeat.
    case Mark::BoolOpt: return qint64(i % 2);
    case Mark::Ms:
    // One day apart per column, with odd milliseconds so that rounding to seconds would be
    // noticed. The LL suffix keeps the product in 64 bits.
    case Mark::MsOpt: return qint64(1709284500123LL + i * 86400000LL);
    case Mark::HhMm:
    // Both parts are padded to two digits and stay in range for any column index: i = 12 gives
    // hour 7 + 2 and minute 5 + 12, so "09:17".
    case Mark::HhMmOpt: return QStringLiteral("%1:%2").arg(7 + i % 10, 2, 10, QLatin1Char('0')).arg(5 + i % 50, 2, 10, QLatin1Char('0'));
    case Mark::Real:
    case Mark::RealOpt: return 12.5 + i;
    case Mark::JsonList: return QStringLiteral("[\"a%1\",\"b\"]").arg(i);
    case Mark::JsonMap:
    // The key k comes before a, so a round trip that sorted the keys would change the text and
    // fail.
    case Mark::JsonMapOpt: return QStringLiteral("{\"k%1\":[1,true,null],\"a\":{\"x\":\"y\"}}").arg(i);
    case Mark::JsonTextMap: return QStringLiteral("{\"a\":\"%1\",\"b\":\"2\"}").arg(i);
    case Mark::Text:
    case Mark::TextOpt: return QStringLiteral("Wert %1 äöü").arg(i);
  }
  return {};
}

Row rowOf(const TableInfo& t, const std::function<SqlValue(const ColumnInfo&, int)>& value) {
  auto names = std::make_shared<QStringList>(t.columnNames());
  QList<SqlValue> values;
  // The index passed on is the column's position, which is what makes the samples differ within a
  // row.
  for (int i = 0; i < t.columns.size(); ++i) values << value(t.columns[i], i);
  return Row(names, values);
}

TEST(Schema, EveryTableMapsAFullRowToItsEntityAndBack) {
  for (const auto* t : allTables()) {
    SCOPED_TRACE(t->name.toStdString());
    const Row full = rowOf(*t, [&](const ColumnInfo& c, int i) { return sampleValue(c, i, t->name); });
    QList<SqlValue> back;
    ASSERT_NO_THROW(back = t->remap(full));
    ASSERT_EQ(back.size(), full.values().size());
    for (int i = 0; i < back.size(); ++i) {
      // Compared as text, so a mismatch prints readably and names its column.
      EXPECT_EQ(sqlValueText(back[i]), sqlValueText(full.at(i))) << t->columns[i].name;
    }
  }
}

TEST(Schema, OptionalColumnsReadNullAsAbsentAndWriteNullAgain) {
  for (const auto* t : allTables()) {
    SCOPED_TRACE(t->name.toStdString());
    const Row sparse =
        rowOf(*t, [&](const ColumnInfo& c, int i) { return c.notNull ? sampleValue(c, i, t->name) : SqlValue{}; });
    QList<SqlValue> back;
    ASSERT_NO_THROW(back = t->remap(sparse));
    for (int i = 0; i < back.size(); ++i) {
      if (!t->columns[i].notNull) {
        EXPECT_TRUE(isNull(back[i])) << t->columns[i].name;
      }
    }
  }
}

TEST(Schema, NullInARequiredColumnRaisesNamingTableAndColumn) {
  for (const auto* t : allTables()) {
    for (int k = 0; k < t->columns.size(); ++k) {
      const auto& target = t->columns[k];
      if (!target.notNull) continue;
      const QString key = t->name + QLatin1Char('.') + target.name;
      SCOPED_TRACE(key.toStdString());
      // Exactly one column is NULL per row, so the error can only be blamed on column k.
      const Row row = rowOf(*t, [&](const ColumnInfo& c, int i) { return i == k ? SqlValue{} : sampleValue(c, i, t->name); });
      if (nullReadAsValue().contains(key)) {
        QList<SqlValue> back;
        ASSERT_NO_THROW(back = t->remap(row));
        EXPECT_EQ(back[k], SqlValue{nullReadAsValue().value(key)});
        continue;
      }
      try {
        t->remap(row);
        // Reached only if remap returned normally. An exception of another type is not caught here
        // and fails the test as well.
        ADD_FAILURE() << "no error";
      } catch (const RowReadError& e) {
        EXPECT_EQ(e.table(), t->name);
        EXPECT_EQ(e.column(), target.name);
      }
    }
  }
}

}  // namespace
