// The backend's own file on the page crypto its open path registers: the
// installed `sqlcipher` tool (SQLCipher's stock provider, another process)
// reads what the backend wrote, page checks and rows alike, and the backend
// reads what the tool wrote.
#include "core/PageCipher.h"
#include "engines/Sql.h"
#include "rest/Engine.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

const QByteArray kKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0";

// The tool's output (its key statement's "ok" left out), or a failure.
QByteArray stockTool(const QString& file, const QByteArray& sql, int* exitCode) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
  if (tool.isEmpty()) {
    ADD_FAILURE() << "the sqlcipher command-line tool is not installed (scripts/install-deps installs it)";
    return {};
  }
  QProcess p;
  p.start(tool, {QStringLiteral("-batch"), QStringLiteral("-bail"), file});
  p.waitForStarted();
  p.write("PRAGMA key = \"x'" + kKey + "'\";\n" + sql + "\n");
  p.closeWriteChannel();
  p.waitForFinished(-1);
  *exitCode = p.exitCode();
  QByteArray out = p.readAllStandardOutput();
  if (out.startsWith("ok\n")) out.remove(0, 3);
  return out;
}

QString backendFile(const QTemporaryDir& dir) {
  QFile key(dir.path() + QStringLiteral("/database_key"));
  EXPECT_TRUE(key.open(QIODevice::WriteOnly));
  key.write(kKey);
  return dir.path() + QStringLiteral("/backend.sqlite");
}

QByteArray patients(SqlDb& db) {
  QByteArray out;
  auto st = db.prepare(QStringLiteral("SELECT id, data FROM r_patient ORDER BY id"));
  while (st.step()) out += QByteArray::number(st.int64(0)) + '|' + st.text(1).toUtf8() + '\n';
  return out;
}

}  // namespace

TEST(PageCipher, TheBackendsFileReadsTheSameWithTheStockProviderAndBack) {
  QTemporaryDir dir;
  const QString path = backendFile(dir);
  QByteArray written;
  {
    SqlDb db;
    db.open(path);
    auto provider = db.prepare(QStringLiteral("PRAGMA cipher_provider"));
    ASSERT_TRUE(provider.step());
    EXPECT_EQ(provider.text(0), QString::fromLatin1(kPageCipherProviderName));
    Engine engine(db);
    engine.createSchema();
    SqlTransaction tx(db);
    for (int id = 1; id <= 300; ++id) {
      const Json row{{"id", id}, {"office_id", 1}, {"note", std::string(size_t(500 + id), char('a' + id % 26))}};
      db.prepare(QStringLiteral("INSERT INTO r_patient (id, office, data) VALUES (?, 1, ?)"))
          .bindAll({qint64(id), QString::fromStdString(row.dump())})
          .run();
    }
    tx.commit();
    written = patients(db);
  }
  int exitCode = -1;
  const QByteArray stock =
      stockTool(path, "PRAGMA cipher_integrity_check;\nSELECT id, data FROM r_patient ORDER BY id;", &exitCode);
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(stock.toStdString(), written.toStdString());

  // Rows the stock provider wrote, read by the backend.
  stockTool(path, "DELETE FROM r_patient WHERE id % 2 = 0; UPDATE r_patient SET data = json_set(data, '$.note', 'z');",
            &exitCode);
  ASSERT_EQ(exitCode, 0);
  SqlDb db;
  db.open(path);
  EXPECT_EQ(patients(db).toStdString(),
            stockTool(path, "SELECT id, data FROM r_patient ORDER BY id;", &exitCode).toStdString());
  EXPECT_EQ(patients(db).count('\n'), 150);
}
