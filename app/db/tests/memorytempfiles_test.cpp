// The file system that keeps a connection's temporary files in memory, on a
// real encrypted file: sorts and temporary tables that outgrow the page
// cache come back whole and in order, and no temporary file is opened on the
// disk (where the cipher would not encrypt it), while a connection of the
// default file system under the same settings does open one.
#include "db/AppDatabase.h"
#include "db/MemoryTempFiles.h"
#include "db/Sqlite.h"
#include "keyfile_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// The files this process holds open that SQLite made as temporary files
// (named with its prefix, deleted at once).
int temporaryFilesOpen() {
  int count = 0;
  const QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
    const QString target = QFile::symLinkTarget(fds.filePath(fd));
    if (target.contains(QLatin1String("etilqs_"))) ++count;
  }
  return count;
}

qint64 number(Connection& c, const QString& statement) {
  return std::get<qint64>(c.query(statement).first().at(0));
}

TEST(MemoryTempFiles, SortsAndTemporaryTablesBeyondTheCacheStayOffTheDiskAndComeBackWhole) {
  struct Case {
    const char* what;
    const char* vfs;
    bool onTheDisk;  // a temporary file is open on the disk meanwhile
  };
  const Case cases[] = {{"the default file system", nullptr, true},
                        {"the in-memory temporary files", memoryTempFilesVfsName(), false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Connection c = Connection::open(dir.filePath(QStringLiteral("local.db")), true, Connection::ThreadUse::Shared, k.vfs);
    AppDatabase::configureConnection(c, kAppKey);
    EXPECT_EQ(keepsTempFilesInMemory(c.handle()), !k.onTheDisk);
    constexpr int kRows = 20000;
    c.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, key BLOB)"));
    c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO t SELECT i, randomblob(120) FROM n")
               .arg(kRows));
    // A page cache of a few pages: the sort spills into several runs.
    c.exec(QStringLiteral("PRAGMA temp_store = FILE"));
    c.exec(QStringLiteral("PRAGMA cache_size = -64"));
    ASSERT_EQ(temporaryFilesOpen(), 0);
    {
      Statement sorted = c.prepare(QStringLiteral("SELECT key FROM t ORDER BY key"));
      ASSERT_TRUE(sorted.step());
      // The runs are open while the sorted rows are read.
      EXPECT_EQ(temporaryFilesOpen() > 0, k.onTheDisk);
      QByteArray last = std::get<QByteArray>(sorted.column(0));
      int rows = 1;
      bool inOrder = true;
      while (sorted.step()) {
        const QByteArray key = std::get<QByteArray>(sorted.column(0));
        inOrder = inOrder && last <= key;
        last = key;
        ++rows;
      }
      EXPECT_EQ(rows, kRows);
      EXPECT_TRUE(inOrder);
    }
    // The temporary database lives as long as the connection.
    c.exec(QStringLiteral("CREATE TEMP TABLE copy AS SELECT * FROM t"));
    EXPECT_EQ(temporaryFilesOpen() > 0, k.onTheDisk);
    EXPECT_EQ(number(c, QStringLiteral("SELECT COUNT(*) FROM temp.copy c JOIN main.t t ON t.id = c.id AND t.key = c.key")),
              kRows);
    // An index built over it sorts in the same files.
    c.exec(QStringLiteral("CREATE INDEX temp.copy_key ON copy (key)"));
    EXPECT_EQ(c.query(QStringLiteral("PRAGMA temp.integrity_check")).first().at(0), SqlValue(QStringLiteral("ok")));
    c.exec(QStringLiteral("DROP TABLE temp.copy"));
    c.close();
    EXPECT_EQ(temporaryFilesOpen(), 0);
  }
}

}  // namespace
