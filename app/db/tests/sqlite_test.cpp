#include "db/Sqlite.h"

#include "core/PageCipher.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane::db;

namespace {

const char* kKey = "PRAGMA key = \"x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'\";";

TEST(Sqlite, RoundTripsEveryValueKindThroughBoundParameters) {
  QTemporaryDir dir;
  auto c = Connection::open(dir.filePath(QStringLiteral("t.db")));
  c.exec(QString::fromLatin1(kKey));
  c.exec(QStringLiteral("CREATE TABLE t (a, b, c, d, e)"));
  const QList<SqlValue> values = {SqlValue{}, SqlValue{qint64(1) << 62}, SqlValue{2.5},
                                  SqlValue{QStringLiteral("Grüße'; DROP TABLE t; --")},
                                  SqlValue{QByteArray("\x00\x01", 2)}};
  c.execute(QStringLiteral("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5)"), values);
  const auto rows = c.query(QStringLiteral("SELECT * FROM t"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].values(), values);
  EXPECT_EQ(rows[0].names(), (QStringList{"a", "b", "c", "d", "e"}));
  EXPECT_TRUE(isNull(rows[0].value(QStringLiteral("missing"))));
}

// An encoded row binds as its values do: the same kinds and values read
// back (an empty text stays a text, an empty blob a blob, no value is
// cut off where the next begins), also after a row larger than the encoding
// thread's buffer, and its id column reads as the integer it holds.
// Rows with every kind of value: an empty text and an empty blob, umlauts,
// an emoji, 300 euro signs, a picture larger than a thread keeps for rows.
QList<QList<SqlValue>> mixedRows() {
  const QByteArray picture(200 * 1024, 'x');
  return {
      {SqlValue{qint64(7)}, SqlValue{}, SqlValue{-2.5}, SqlValue{QStringLiteral("Grüße 😀")}, SqlValue{QString()},
       SqlValue{QByteArray()}, SqlValue{QByteArray("\x00\x01", 2)}, SqlValue{QStringLiteral("Ende")}},
      {SqlValue{qint64(1) << 62}, SqlValue{QStringLiteral("a")}, SqlValue{0.0}, SqlValue{QString(300, QChar(0x20AC))},
       SqlValue{picture}, SqlValue{QStringLiteral("b")}, SqlValue{}, SqlValue{qint64(-1)}},
      {SqlValue{qint64(8)}, SqlValue{QStringLiteral("nach dem großen")}, SqlValue{1.0}, SqlValue{QStringLiteral("ä")},
       SqlValue{QStringLiteral("")}, SqlValue{QByteArray("z")}, SqlValue{qint64(0)}, SqlValue{}}};
}

// An encrypted table of eight columns that encoded rows are inserted into.
struct EncodedRowsTable {
  QTemporaryDir dir;
  Connection c = Connection::open(dir.filePath(QStringLiteral("t.db")));
  Statement insert = [this] {
    c.exec(QString::fromLatin1(kKey));
    c.exec(QStringLiteral("CREATE TABLE t (a, b, c, d, e, f, g, h)"));
    return c.prepare(QStringLiteral("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
  }();

  void add(const EncodedRow& row) {
    insert.bindAll(row);
    while (insert.step()) {
    }
    insert.reset();
  }
  QList<Row> rows() {
    return c.query(QStringLiteral("SELECT a, b, c, d, e, f, g, h, typeof(e) || typeof(f) FROM t ORDER BY rowid"));
  }
};

TEST(Sqlite, AnEncodedRowBindsAsItsValuesDo) {
  EncodedRowsTable table;
  const QList<QList<SqlValue>> rows = mixedRows();
  for (const QList<SqlValue>& values : rows) {
    const EncodedRow row(values);
    EXPECT_EQ(row.values(), values);
    EXPECT_EQ(row.integerAt(0), std::get<qint64>(values.at(0)));
    EXPECT_EQ(row.integerAt(1), std::nullopt);
    EXPECT_EQ(row.integerAt(99), std::nullopt);
    table.add(row);
  }
  const auto read = table.rows();
  ASSERT_EQ(read.size(), rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) EXPECT_EQ(read[i].values().mid(0, 8), rows[i]) << i;
  EXPECT_EQ(read[0].at(8), SqlValue(QStringLiteral("textblob")));
}

TEST(Sqlite, RowsEncodedTogetherKeepTheirValuesAfterTheirEncodingHasGone) {
  EncodedRowsTable table;
  const QList<QList<SqlValue>> rows = mixedRows();
  std::vector<EncodedRow> encoded;
  {
    EncodedRows together;
    for (const QList<SqlValue>& values : rows) {
      EXPECT_EQ(together.append(values), together.count() - 1);
      // A row encoded on its own meanwhile, on the same thread, takes
      // nothing of theirs.
      const EncodedRow alone({SqlValue{QStringLiteral("dazwischen")}, SqlValue{qint64(3)}});
      EXPECT_EQ(alone.values(), (QList<SqlValue>{SqlValue{QStringLiteral("dazwischen")}, SqlValue{qint64(3)}}));
    }
    encoded = together.finish();
    EXPECT_EQ(together.count(), 0);
    // The next rows reuse the room: the handed-out ones stay as they are.
    together.append({SqlValue{QString(5000, QLatin1Char('q'))}});
    (void)together.finish();
  }
  ASSERT_EQ(encoded.size(), size_t(rows.size()));
  // Kept by a copy alone, after the others have gone.
  const EncodedRow last = encoded.back();
  for (size_t i = 0; i + 1 < encoded.size(); ++i) {
    EXPECT_EQ(encoded[i].values(), rows[qsizetype(i)]) << i;
    table.add(encoded[i]);
  }
  encoded.clear();
  EXPECT_EQ(last.values(), rows.back());
  table.add(last);
  const auto read = table.rows();
  ASSERT_EQ(read.size(), rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) EXPECT_EQ(read[i].values().mid(0, 8), rows[i]) << i;
}

TEST(Sqlite, TextsBoundRowAfterRowKeepTheirOwnValue) {
  // One statement, many rows: each text parameter's buffer is reused, so a
  // short text after a long one, an empty or non-ASCII one must each be
  // stored as given, and as text.
  QTemporaryDir dir;
  auto c = Connection::open(dir.filePath(QStringLiteral("t.db")));
  c.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a, b)"));
  const QList<QPair<QString, QString>> rows = {
      {QStringLiteral("a rather long first text of the row"), QStringLiteral("x")},
      {QStringLiteral("ab"), QString(2000, QLatin1Char('y'))},
      {QString(), QStringLiteral("")},
      {QStringLiteral("Grüße, Ärzte — 😀"), QStringLiteral("ß")},
      {QStringLiteral("z"), QStringLiteral("end")},
  };
  Statement st = c.prepare(QStringLiteral("INSERT INTO t (id, a, b) VALUES (?1, ?2, ?3)"));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    st.bindAll({SqlValue(qint64(i)), SqlValue(rows[i].first), SqlValue(rows[i].second)});
    while (st.step()) {
    }
    st.reset();
  }
  const auto stored = c.query(QStringLiteral("SELECT a, b, typeof(a), typeof(b) FROM t ORDER BY id"));
  ASSERT_EQ(stored.size(), rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(sqlValueText(stored[i].at(0)), rows[i].first) << i;
    EXPECT_EQ(sqlValueText(stored[i].at(1)), rows[i].second) << i;
    EXPECT_EQ(sqlValueText(stored[i].at(2)), QStringLiteral("text")) << i;
    EXPECT_EQ(sqlValueText(stored[i].at(3)), QStringLiteral("text")) << i;
  }
  // A position the statement does not have is an error, not a write past
  // the buffers.
  EXPECT_THROW(st.bind(0, SqlValue(QStringLiteral("x"))), SqliteError);
  EXPECT_THROW(st.bind(4, SqlValue(QStringLiteral("x"))), SqliteError);
}

TEST(Sqlite, KeyedFileIsEncryptedAndNeedsTheKey) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("k.db"));
  {
    auto c = Connection::open(path);
    c.exec(QString::fromLatin1(kKey));
    c.exec(QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.read(16).startsWith("SQLite format 3"));
  auto c = Connection::open(path);
  EXPECT_THROW(c.query(QStringLiteral("SELECT count(*) FROM sqlite_master")), SqliteError);
}

TEST(Sqlite, KeyedConnectionsRunTheKeptPageCipher) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.db"));
  for (int open = 0; open < 2; ++open) {  // again after the first closed
    auto c = Connection::open(path);
    c.exec(QString::fromLatin1(kKey));
    const auto rows = c.query(QStringLiteral("PRAGMA cipher_provider"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(sqlValueText(rows[0].at(0)), QString::fromLatin1(tolvane::kPageCipherProviderName));
  }
}

TEST(Sqlite, TransactionRollsBackOnError) {
  QTemporaryDir dir;
  auto c = Connection::open(dir.filePath(QStringLiteral("r.db")));
  c.exec(QStringLiteral("CREATE TABLE t (x INTEGER NOT NULL)"));
  EXPECT_THROW(inTransaction(c,
                             [&] {
                               c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
                               c.execute(QStringLiteral("INSERT INTO t VALUES (NULL)"));
                             }),
               SqliteError);
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("SELECT count(*) FROM t"))[0].at(0)), 0);
}

TEST(Sqlite, ModernSqlIsAvailable) {
  // The schema relies on IS NOT TRUE and UPSERT (SQLite 3.24+).
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, deleted INTEGER)"));
  c.exec(QStringLiteral("INSERT INTO t VALUES (1, 0), (2, 1), (3, NULL)"));
  EXPECT_EQ(c.query(QStringLiteral("SELECT id FROM t WHERE deleted IS NOT TRUE")).size(), 2);
  c.exec(QStringLiteral("INSERT INTO t VALUES (1, 1) ON CONFLICT(id) DO UPDATE SET deleted = excluded.deleted"));
  EXPECT_EQ(c.userVersion(), 0);
  c.setUserVersion(181);
  EXPECT_EQ(c.userVersion(), 181);
  EXPECT_GE(c.maxParameters(), 999);
}

}  // namespace
