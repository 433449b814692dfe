/*
 * Runs SQL through the SQLite C API and turns every failed call it checks into a SqlError. SqlDb
 * owns the connection and hands out SqlStatement objects, which finalize their statement when
 * destroyed. Values are bound first, then step() is called until it returns false, and columns are
 * read only while it returned true. SqlTransaction brackets such work and rolls back unless
 * commit() succeeded.
 */
#include "Sql.h"

#include <sqlite3.h>

namespace tolvane::backend {

namespace {
[[noreturn]] void fail(sqlite3* db, int rc) {
  throw SqlError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}
}  // namespace

SqlDb::~SqlDb() { close(); }

void SqlDb::open(const QString& path) {
  close();
  // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
  // once.
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // Copied before close(), because the message belongs to the handle, which SQLite may set even
    // when opening fails.
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    close();
    throw SqlError(rc, msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("PRAGMA busy_timeout=5000");
}

void SqlDb::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqlDb::exec(const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SqlError(rc, msg);
  }
}

SqlStatement SqlDb::prepare(const QString& sql) {
  sqlite3_stmt* st = nullptr;
  const QByteArray text = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc);
  return SqlStatement(db_, st);
}

qint64 SqlDb::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int SqlDb::changes() const { return sqlite3_changes(db_); }

SqlStatement::~SqlStatement() {
  if (st_) sqlite3_finalize(st_);
}

SqlStatement& SqlStatement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(st_, index);
  } else if (auto* i = std::get_if<qint64>(&value)) {
    rc = sqlite3_bind_int64(st_, index, *i);
  } else if (auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(st_, index, *d);
  } else {
    const QByteArray t = std::get<QString>(value).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text; t is gone before step() runs.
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
  const int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

bool SqlStatement::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
qint64 SqlStatement::int64(int col) const { return sqlite3_column_int64(st_, col); }
QString SqlStatement::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
  // The length is asked after the text, so it counts the UTF-8 bytes just fetched.
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, col)) : QString();
}
QByteArray SqlStatement::bytes(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, col));
  return p ? QByteArray(p, sqlite3_column_bytes(st_, col)) : QByteArray();
}

// IMMEDIATE takes the write lock at the start, so waiting happens here and not at the first write.
SqlTransaction::SqlTransaction(SqlDb& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
SqlTransaction::~SqlTransaction() {
  if (!done_) {
    // A destructor must not throw, so a failed rollback is swallowed.
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}
void SqlTransaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT went through; a failed one is still rolled back.
  done_ = true;
}

}  // namespace tolvane::backend
