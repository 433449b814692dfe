#include "engines/Sql.h"

#include "base/PrivateFiles.h"
#include "core/PageCipher.h"
#include "engines/PgSql.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

namespace tolvane::backend {

namespace {
[[noreturn]] void fail(sqlite3* db, int rc) {
  throw SqlError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}
}  // namespace

// A statement a connection keeps (SqlDb::prepareKept). A handle that still
// holds it when the connection closes finalizes it itself.
struct KeptStatement {
  sqlite3_stmt* st = nullptr;
  bool inUse = false;
  bool dropped = false;
};

SqlDb::SqlDb() = default;
SqlDb::~SqlDb() { close(); }

namespace {

bool isHexKey(const QByteArray& key) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
  return hex.match(QString::fromLatin1(key)).hasMatch();
}

// SQLCipher's raw key form: no key derivation, the bytes are the key.
QByteArray rawKey(const QByteArray& hexKey) {
  if (!isHexKey(hexKey)) throw SqlError(SQLITE_MISUSE, "malformed database key");
  return "x'" + hexKey + "'";
}

// The key statement; the key is checked to be hexadecimal digits only, so
// it can stand in the text.
QByteArray keyPragma(const QByteArray& hexKey) { return "PRAGMA key = \"" + rawKey(hexKey) + "\";"; }

QString keyFileBeside(const QString& path) { return QFileInfo(path).absolutePath() + QStringLiteral("/database_key"); }

std::optional<QByteArray> keyBeside(const QString& path) {
  QFile f(keyFileBeside(path));
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) throw SqlError(SQLITE_CANTOPEN, "cannot read the database key");
  const QByteArray key = f.readAll().trimmed();
  if (!isHexKey(key)) throw SqlError(SQLITE_CANTOPEN, "malformed database key");
  return key;
}

sqlite3* openHandle(const QString& path) {
  sqlite3* db = nullptr;
  usePageCipher();
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw SqlError(rc, msg);
  }
  return db;
}

}  // namespace

void SqlDb::open(const QString& path) {
  close();
  createPrivateFile(path);
  db_ = openHandle(path);
  sqlite3_extended_result_codes(db_, 1);
  try {
    if (const auto key = keyBeside(path)) {
      exec(keyPragma(*key).constData());
      // The key is checked on first use: a wrong key reads as no database.
      exec("SELECT count(*) FROM sqlite_master");
    }
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA busy_timeout=5000");
    // Sorts that outgrow the page cache would go to temporary files, which
    // the cipher does not encrypt: they stay in memory.
    exec("PRAGMA temp_store=MEMORY");
  } catch (...) {
    close();
    throw;
  }
  // The journal files take the database file's mode; ones left by older
  // versions are made private too.
  makePrivateFile(path + QStringLiteral("-wal"));
  makePrivateFile(path + QStringLiteral("-shm"));
}

bool SqlDb::isPlainFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

void SqlDb::encryptPlainFile(const QString& path, const QByteArray& hexKey) {
  const QString target = path + QStringLiteral(".encrypting");
  QFile::remove(target);  // left by an interrupted attempt
  createPrivateFile(target);
  {
    SqlDb plain;
    plain.db_ = openHandle(path);
    sqlite3_extended_result_codes(plain.db_, 1);
    // Everything into the main file, so that no plain journal is left over.
    plain.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    plain.exec("PRAGMA journal_mode=DELETE");
    {
      // Path and key are bound, never spliced into the statement.
      auto attach = plain.prepare(QStringLiteral("ATTACH DATABASE ? AS encrypted KEY ?"));
      attach.bindAll({target, QString::fromLatin1(rawKey(hexKey))});
      attach.run();
    }
    plain.exec("SELECT sqlcipher_export('encrypted')");
    int version = 0;
    {
      auto st = plain.prepare(QStringLiteral("PRAGMA user_version"));
      if (st.step()) version = int(st.int64(0));
    }
    plain.exec(QStringLiteral("PRAGMA encrypted.user_version = %1").arg(version).toUtf8().constData());
    plain.exec("DETACH DATABASE encrypted");
  }
  // The copy must open under the key before it replaces the original.
  {
    sqlite3* check = openHandle(target);
    const bool ok = sqlite3_exec(check, keyPragma(hexKey).constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_exec(check, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(check);
    if (!ok) {
      QFile::remove(target);
      throw SqlError(SQLITE_CORRUPT, "the encrypted copy of the database does not open");
    }
  }
  QFile::remove(path + QStringLiteral("-wal"));
  QFile::remove(path + QStringLiteral("-shm"));
  if (::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(target);
    throw SqlError(SQLITE_IOERR, "cannot replace the plain database file");
  }
}

void SqlDb::finalizeKept() {
  for (const auto& kept : std::as_const(kept_)) {
    if (kept->inUse)
      kept->dropped = true;
    else
      sqlite3_finalize(kept->st);
  }
  kept_.clear();
}

void SqlDb::close() {
  finalizeKept();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  cacheHeldUntilIdle_ = false;
  ahead_.reset();
  aheadValue_.reset();
  counter_.reset();
  pg_.reset();
}

void SqlDb::releaseCache() {
  if (db_) sqlite3_db_release_memory(db_);
}

void SqlDb::releaseCacheAfterLargeRead() {
  if (!db_) return;
  if (releaseWhenIdle_)
    cacheHeldUntilIdle_ = true;
  else
    releaseCache();
}

void SqlDb::releaseIdleCache() {
  if (!std::exchange(cacheHeldUntilIdle_, false)) return;
  releaseCache();
}

void SqlDb::openPostgres(const QString& conninfo, const DatabaseTimeouts& timeouts) {
  // A connection that cannot be made leaves the one there was (which
  // connects anew on its next use) instead of no connection at all.
  auto next = std::make_unique<PgConnection>(conninfo, timeouts);
  close();
  pg_ = std::move(next);
}

namespace {

[[noreturn]] void failNotOpen() { throw SqlError(kSqlUnreachable, "the database is not open"); }

}  // namespace

void SqlDb::exec(const char* sql) {
  if (pg_) return pg_->exec(sql);
  if (!db_) failNotOpen();
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SqlError(rc, msg);
  }
}

SqlStatement SqlDb::prepare(const QString& sql) {
  if (pg_) return SqlStatement(pg_->prepare(sql));
  if (!db_) failNotOpen();
  sqlite3_stmt* st = nullptr;
  const QByteArray text = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
  return SqlStatement(db_, st);
}

SqlStatement SqlDb::prepareKept(const QString& sql) {
  if (pg_ || !db_) return prepare(sql);
  auto it = kept_.find(sql);
  if (it == kept_.end()) {
    // Kept only once it prepared: a text that does not leaves nothing behind.
    SqlStatement fresh = prepare(sql);
    auto kept = std::make_shared<KeptStatement>();
    kept->st = std::exchange(fresh.st_, nullptr);
    it = kept_.insert(sql, std::move(kept));
  } else if ((*it)->inUse) {
    return prepare(sql);
  }
  (*it)->inUse = true;
  return SqlStatement(db_, *it);
}

void SqlDb::runLater(const QString& sql, const std::vector<SqlValue>& values) {
  if (!pg_) {
    prepare(sql).bindAll(values).run();
    return;
  }
  auto st = pg_->prepare(sql);
  for (size_t i = 0; i < values.size(); ++i) st->bind(int(i) + 1, values[i]);
  st->runLater();
}

qint64 SqlDb::lastInsertId() const { return pg_ ? 0 : sqlite3_last_insert_rowid(db_); }
int SqlDb::changes() const { return pg_ ? pg_->changes() : sqlite3_changes(db_); }

bool SqlDb::hasColumn(const QString& table, const QString& column) {
  // table_xinfo also lists generated columns (table_info hides them).
  auto st = prepare(QStringLiteral("SELECT 1 FROM pragma_table_xinfo(?) WHERE name = ?"));
  st.bindAll({table, column});
  return st.step();
}

void SqlDb::begin() {
  ++begun_;
  if (pg_) {
    // A value asked for ahead belongs to the transaction that asked: ids
    // follow the order their practice's writes take its lock in.
    settleAhead();
    aheadValue_.reset();
    return pg_->begin(scope_);
  }
  exec("BEGIN IMMEDIATE");
}

void SqlDb::lockPractice(qint64 practice) {
  if (pg_) pg_->lockPractice(practice);
}

PgConnection& SqlDb::counter() {
  if (!pg_) throw SqlError(SQLITE_MISUSE, "a counter outside the transaction is PostgreSQL's");
  if (!counter_) counter_ = std::make_unique<PgConnection>(pg_->conninfo(), pg_->timeouts());
  settleAhead();
  return *counter_;
}

namespace {

// The counter's next value and whether a stored row of `rowTable` holds it.
QString countAndCheckStatement(const QString& rowTable) {
  // The rows the check sees are the committed ones: a row of an open
  // transaction holds an id the counter handed out (or was raised past) before.
  return QStringLiteral("WITH c AS (INSERT INTO id_sequence (name, value) VALUES (?, 1) ON CONFLICT (name) DO UPDATE"
                        " SET value = id_sequence.value + 1 RETURNING value)"
                        " SELECT value, (EXISTS (SELECT 1 FROM %1 WHERE id = c.value))::int FROM c")
      .arg(rowTable);
}

}  // namespace

void SqlDb::settleAhead() {
  if (!ahead_) return;
  auto st = std::move(ahead_);
  try {
    if (st->step()) aheadValue_ = std::pair<qint64, bool>{st->int64(0), st->int64(1) != 0};
  } catch (const SqlError&) {
    // Nobody has waited for it yet: the next use of the counter asks again.
    aheadValue_.reset();
  }
}

void SqlDb::countAhead(const QString& name, const QString& rowTable) {
  if (!pg_) return;
  if (aheadName_ == name && (ahead_ || aheadValue_)) return;
  PgConnection& c = counter();
  aheadValue_.reset();
  aheadName_ = name;
  ahead_ = c.prepare(countAndCheckStatement(rowTable));
  ahead_->bind(1, name);
  ahead_->send();
}

void SqlDb::restartCounterAtEnd(const QString& name, qint64 value) {
  auto st = counter().prepare(QStringLiteral("UPDATE id_sequence SET value = ? WHERE name = ? AND value = ?"));
  st->bind(1, value);
  st->bind(2, name);
  st->bind(3, std::numeric_limits<qint64>::max());
  st->step();
}

qint64 SqlDb::countOn(const QString& name, std::optional<qint64> atLeast) {
  // One statement, its own transaction: two processes counting at once
  // each get their own value.
  auto st = counter().prepare(
      atLeast ? QStringLiteral("INSERT INTO id_sequence (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE"
                               " SET value = greatest(id_sequence.value, excluded.value) RETURNING value")
              : QStringLiteral("INSERT INTO id_sequence (name, value) VALUES (?, 1) ON CONFLICT (name) DO UPDATE"
                               " SET value = id_sequence.value + 1 RETURNING value"));
  st->bind(1, name);
  if (atLeast) st->bind(2, *atLeast);
  if (!st->step()) throw SqlError(SQLITE_ERROR, "the counter answered no value");
  return st->int64(0);
}

qint64 SqlDb::countOnBy(const QString& name, qint64 count) {
  auto st = counter().prepare(
      QStringLiteral("INSERT INTO id_sequence (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE"
                     " SET value = id_sequence.value + excluded.value RETURNING value"));
  st->bind(1, name);
  st->bind(2, count);
  if (!st->step()) throw SqlError(SQLITE_ERROR, "the counter answered no value");
  return st->int64(0);
}

std::pair<qint64, bool> SqlDb::countOnAndCheck(const QString& name, const QString& rowTable) {
  PgConnection& c = counter();
  if (aheadValue_ && aheadName_ == name) {
    const auto value = *aheadValue_;
    aheadValue_.reset();
    return value;
  }
  auto st = c.prepare(countAndCheckStatement(rowTable));
  st->bind(1, name);
  if (!st->step()) throw SqlError(SQLITE_ERROR, "the counter answered no value");
  return {st->int64(0), st->int64(1) != 0};
}

void SqlDb::commit() {
  if (pg_) return pg_->commit();
  exec("COMMIT");
}

void SqlDb::rollback() {
  if (pg_) return pg_->rollback();
  exec("ROLLBACK");
}

SqlStatement::SqlStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
SqlStatement::SqlStatement(sqlite3* db, std::shared_ptr<KeptStatement> kept)
    : db_(db), st_(kept->st), kept_(std::move(kept)) {}
SqlStatement::SqlStatement(std::unique_ptr<PgStatement> pg) : pg_(std::move(pg)) {}
SqlStatement::SqlStatement(SqlStatement&& o) noexcept
    : db_(o.db_), st_(o.st_), pg_(std::move(o.pg_)), kept_(std::move(o.kept_)) {
  o.st_ = nullptr;
}

SqlStatement::~SqlStatement() {
  if (!st_) return;
  if (kept_ && !kept_->dropped) {
    // Back to the connection: the read ended, the values gone.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    kept_->inUse = false;
    return;
  }
  sqlite3_finalize(st_);
}

SqlStatement& SqlStatement::bind(int index, const SqlValue& value) {
  if (pg_) {
    pg_->bind(index, value);
    return *this;
  }
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(st_, index);
  } else if (auto* i = std::get_if<qint64>(&value)) {
    rc = sqlite3_bind_int64(st_, index, *i);
  } else if (auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(st_, index, *d);
  } else {
    const QByteArray t = std::get<QString>(value).toUtf8();
    rc = sqlite3_bind_text(st_, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) fail(db_, rc);
  return *this;
}

SqlStatement& SqlStatement::bindAll(const std::vector<SqlValue>& values) {
  for (size_t i = 0; i < values.size(); ++i) bind(int(i) + 1, values[i]);
  return *this;
}

bool SqlStatement::step() {
  if (pg_) return pg_->step();
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

bool SqlStatement::isNull(int col) const {
  if (pg_) return pg_->isNull(col);
  return sqlite3_column_type(st_, col) == SQLITE_NULL;
}
qint64 SqlStatement::int64(int col) const {
  if (pg_) return pg_->int64(col);
  return sqlite3_column_int64(st_, col);
}
QString SqlStatement::text(int col) const {
  if (pg_) return pg_->text(col);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, col)) : QString();
}
QByteArray SqlStatement::bytes(int col) const {
  if (pg_) return pg_->bytes(col);
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, col));
  return p ? QByteArray(p, sqlite3_column_bytes(st_, col)) : QByteArray();
}

QByteArrayView SqlStatement::view(int col) const {
  if (pg_) {
    viewed_ = pg_->bytes(col);
    return viewed_;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, col));
  return p ? QByteArrayView(p, sqlite3_column_bytes(st_, col)) : QByteArrayView();
}

SqlTransaction::SqlTransaction(SqlDb& db) : db_(db) { db_.begin(); }
SqlTransaction::~SqlTransaction() {
  if (!done_) {
    try {
      db_.rollback();
    } catch (...) {
      // A lost connection has ended the transaction already: nothing stays half-written.
    }
  }
}
void SqlTransaction::commit() {
  db_.commit();
  done_ = true;
}

}  // namespace tolvane::backend
