// The page crypto registered by usePageCipher(), against SQLCipher's stock
// provider as the installed `sqlcipher` tool runs it (a process that never
// registers ours): files go both ways, wrong keys and changed pages are
// refused as before.

#include "core/PageCipher.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

using namespace tolvane;

namespace {

const QByteArray kKey = "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe";
const QByteArray kOtherKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";

QByteArray keyStatement(const QByteArray& hexKey) { return "PRAGMA key = \"x'" + hexKey + "'\";"; }

struct ToolRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// The stock provider: the installed command-line tool, keyed, running `sql`.
ToolRun stockTool(const QString& file, const QByteArray& hexKey, const QByteArray& sql) {
  ToolRun run;
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
  if (tool.isEmpty()) {
    ADD_FAILURE() << "the sqlcipher command-line tool is not installed (scripts/install-deps installs it)";
    return run;
  }
  QProcess p;
  p.start(tool, {QStringLiteral("-batch"), QStringLiteral("-bail"), file});
  if (!p.waitForStarted()) return run;
  p.write(keyStatement(hexKey) + "\n" + sql + "\n");
  p.closeWriteChannel();
  p.waitForFinished(-1);
  run.exitCode = p.exitCode();
  run.out = p.readAllStandardOutput();
  run.err = p.readAllStandardError();
  // The key statement answers "ok".
  if (run.out.startsWith("ok\n")) run.out.remove(0, 3);
  return run;
}

// A connection of this process, on the provider usePageCipher() registered.
class Db {
 public:
  Db(const QString& file, const QByteArray& hexKey) {
    usePageCipher();
    rc_ = sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc_ == SQLITE_OK) rc_ = sqlite3_exec(db_, keyStatement(hexKey).constData(), nullptr, nullptr, nullptr);
  }
  ~Db() { sqlite3_close_v2(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  int exec(const QByteArray& sql) { return sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr); }

  // Every row of `sql`, its columns split by '|', one line each (the tool's
  // list form).
  QByteArray rows(const QByteArray& sql, int* rc = nullptr) {
    QByteArray out;
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr);
    while (r == SQLITE_OK || r == SQLITE_ROW) {
      if ((r = sqlite3_step(st)) != SQLITE_ROW) break;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i) out += '|';
        out += reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      }
      out += '\n';
    }
    sqlite3_finalize(st);
    if (r == SQLITE_DONE) r = SQLITE_OK;
    if (rc) *rc = r;
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
  int rc_ = SQLITE_OK;
};

// A table over many pages (rows of a few hundred bytes, an index), the same
// bytes on every run.
const QByteArray kFill =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, body TEXT, n REAL);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
    "INSERT INTO t SELECT i, printf('%.*c-%d', 200 + i % 300, 'x', i * 7919), i / 7.0 FROM c;"
    "CREATE INDEX t_body ON t(body);";
const QByteArray kRead = "SELECT id, length(body), substr(body, -12), n FROM t ORDER BY body;";

TEST(PageCipher, OnlyTheReleaseItsProviderTableWasWrittenForTakesIt) {
  struct Case {
    const char* version;
    bool fits;
  };
  const Case cases[] = {
      {"4.6.1 community", true},
      {"4.6.1", true},
      {"4.6.10 community", false},
      {"4.6.0 community", false},
      {"4.7.0 community", false},
      {"14.6.1 community", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(pageCipherFitsRelease(c.version), c.fits) << (c.version ? c.version : "null");
}

TEST(PageCipher, ConnectionsUseItAlsoAfterEveryKeyedConnectionClosed) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.db"));
  {
    Db db(file, kKey);
    ASSERT_EQ(db.exec("CREATE TABLE t(a);"), SQLITE_OK);
    EXPECT_EQ(db.rows("PRAGMA cipher_provider;"), QByteArray(kPageCipherProviderName) + '\n');
  }
  // SQLCipher drops its registered provider when its last keyed connection
  // closes: the next one must still get ours.
  Db again(file, kKey);
  EXPECT_EQ(again.rows("PRAGMA cipher_provider;"), QByteArray(kPageCipherProviderName) + '\n');
}

TEST(PageCipher, AFileWrittenHereReadsTheSameWithTheStockProvider) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("here.db"));
  QByteArray expected;
  {
    Db db(file, kKey);
    ASSERT_EQ(db.exec(kFill), SQLITE_OK);
    // Pages written again, in a second transaction: an update over them.
    ASSERT_EQ(db.exec("UPDATE t SET n = n * 2 WHERE id % 5 = 0;"), SQLITE_OK);
    expected = db.rows(kRead);
  }
  ASSERT_GT(QFile(file).size(), 100 * 4096);
  const ToolRun stock = stockTool(file, kKey, "PRAGMA cipher_integrity_check;\n" + kRead);
  ASSERT_EQ(stock.exitCode, 0) << stock.err.constData();
  EXPECT_EQ(stock.out.toStdString(),
            expected.toStdString());  // no page failing its check, the same rows
}

TEST(PageCipher, AFileWrittenByTheStockProviderReadsTheSameHereAndTakesWrites) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("stock.db"));
  const ToolRun made = stockTool(file, kKey, kFill + "\n" + kRead);
  ASSERT_EQ(made.exitCode, 0) << made.err.constData();
  {
    Db db(file, kKey);
    EXPECT_EQ(db.rows("PRAGMA cipher_integrity_check;"), QByteArray());
    EXPECT_EQ(db.rows(kRead).toStdString(), made.out.toStdString());
    ASSERT_EQ(db.exec("DELETE FROM t WHERE id % 3 = 0; UPDATE t SET body = body || 'y' WHERE id % 4 = 0;"), SQLITE_OK);
  }
  const ToolRun after =
      stockTool(file, kKey, "PRAGMA cipher_integrity_check;\nSELECT count(*), sum(length(body)) FROM t;");
  ASSERT_EQ(after.exitCode, 0) << after.err.constData();
  Db db(file, kKey);
  EXPECT_EQ(after.out, db.rows("SELECT count(*), sum(length(body)) FROM t;"));
}

TEST(PageCipher, AWrongKeyIsRefusedAsByTheStockProvider) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("k.db"));
  {
    Db db(file, kKey);
    ASSERT_EQ(db.exec(kFill), SQLITE_OK);
  }
  Db wrong(file, kOtherKey);
  int rc = SQLITE_OK;
  EXPECT_EQ(wrong.rows("SELECT count(*) FROM sqlite_master;", &rc), QByteArray());
  EXPECT_EQ(rc, SQLITE_NOTADB);
  EXPECT_NE(stockTool(file, kOtherKey, "SELECT count(*) FROM sqlite_master;").exitCode, 0);
}

TEST(PageCipher, AChangedPageFailsItsCheckAsWithTheStockProvider) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("c.db"));
  {
    Db db(file, kKey);
    ASSERT_EQ(db.exec(kFill), SQLITE_OK);
  }
  // One bit of page 40's cipher text, and one of page 41's IV.
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    for (const qint64 at : {39 * 4096 + 1000, 40 * 4096 + 4096 - 80 + 3}) {
      f.seek(at);
      char c = 0;
      ASSERT_TRUE(f.getChar(&c));
      f.seek(at);
      f.putChar(char(c ^ 0x10));
    }
  }
  Db db(file, kKey);
  const QByteArray check = db.rows("PRAGMA cipher_integrity_check;");
  EXPECT_EQ(check.toStdString(), "HMAC verification failed for page 40\nHMAC verification failed for page 41\n");
  const ToolRun stock = stockTool(file, kKey, "PRAGMA cipher_integrity_check;");
  EXPECT_EQ(stock.out.toStdString(), check.toStdString());
  // Reading every page of the table and of its index stops at them, here
  // as with the stock provider.
  int table = SQLITE_OK;
  int index = SQLITE_OK;
  db.rows("SELECT sum(n + length(body)) FROM t NOT INDEXED;", &table);
  db.rows("SELECT count(body) FROM t INDEXED BY t_body WHERE body > '';", &index);
  EXPECT_TRUE(table != SQLITE_OK || index != SQLITE_OK);
  EXPECT_NE(stockTool(file, kKey,
                      "SELECT sum(n + length(body)) FROM t NOT INDEXED;\n"
                      "SELECT count(body) FROM t INDEXED BY t_body WHERE body > '';")
                .exitCode,
            0);
}

TEST(PageCipher, ANewKeyRewritesEveryPageAndTheOldOneNoLongerOpens) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("r.db"));
  QByteArray expected;
  {
    Db db(file, kKey);
    ASSERT_EQ(db.exec(kFill), SQLITE_OK);
    expected = db.rows(kRead);
    // Pages read under the old key and written under the new one on one
    // connection, then read back under the new one.
    ASSERT_EQ(db.exec("PRAGMA rekey = \"x'" + kOtherKey + "'\";"), SQLITE_OK);
    ASSERT_EQ(db.exec("PRAGMA cache_size = 0; PRAGMA shrink_memory;"), SQLITE_OK);
    EXPECT_EQ(db.rows(kRead), expected);
  }
  const ToolRun stock = stockTool(file, kOtherKey, "PRAGMA cipher_integrity_check;\n" + kRead);
  ASSERT_EQ(stock.exitCode, 0) << stock.err.constData();
  EXPECT_EQ(stock.out.toStdString(), expected.toStdString());
  EXPECT_NE(stockTool(file, kKey, "SELECT count(*) FROM t;").exitCode, 0);
}

TEST(PageCipher, SeveralThreadsReadOneFileAtOnce) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("m.db"));
  QByteArray expected;
  {
    Db db(file, kKey);
    ASSERT_EQ(db.exec("PRAGMA journal_mode = WAL;"), SQLITE_OK);
    ASSERT_EQ(db.exec(kFill), SQLITE_OK);
    expected = db.rows(kRead);
  }
  std::atomic<int> same{0};
  std::vector<std::thread> threads;
  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      Db db(file, kKey);
      for (int round = 0; round < kRounds; ++round) {
        // Every page from the file again on each round.
        db.exec("PRAGMA cache_size = 0; PRAGMA shrink_memory;");
        if (db.rows(kRead) == expected) ++same;
      }
    });
  }
  // One writer beside them, on a table of its own.
  {
    Db writer(file, kKey);
    EXPECT_EQ(writer.exec("CREATE TABLE w(a); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                          "WHERE i < 2000) INSERT INTO w SELECT printf('%.300c', 'w') FROM c;"),
              SQLITE_OK);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(same.load(), kThreads * kRounds);
  const ToolRun stock = stockTool(file, kKey, "PRAGMA cipher_integrity_check;\nSELECT count(*) FROM w;");
  ASSERT_EQ(stock.exitCode, 0) << stock.err.constData();
  EXPECT_EQ(stock.out, "2000\n");
}

}  // namespace
