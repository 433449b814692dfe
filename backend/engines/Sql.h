#pragma once
// The backend's storage seam: one connection to the database, prepared
// statements with bound values only, and a SQL error carrying SQLite's
// result code. Two engines answer behind it: the embedded SQLite/SQLCipher
// file (the default) and a PostgreSQL server reached through libpq
// (PgSql.cpp), which is loaded only when a server is named.
//
// Statements are written in one form for both: `?` for every value, JSON
// fields as `data ->> '$.name'`. The PostgreSQL engine numbers the marks and
// reads the field paths as keys; where the two dialects differ beyond that
// (the REST grammar, the schema) the caller asks `dialect()`.

#include "base/ServerOptions.h"
#include "core/Json.h"
#include "engines/SqlValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvane::backend {

class SqlStatement;
class PgConnection;
class PgStatement;
struct KeptStatement;

enum class SqlDialect { Sqlite, Postgres };

class SqlDb {
 public:
  SqlDb();
  ~SqlDb();
  SqlDb(const SqlDb&) = delete;
  SqlDb& operator=(const SqlDb&) = delete;

  // Opens the database file, creating it (mode 0600) when missing. When a
  // key file "database_key" (64 hexadecimal digits) lies beside it, as in
  // the backend's data folder, the file is opened encrypted under that key,
  // so that tools and tests reading a stopped server's file need no more.
  void open(const QString& path);
  // Connects to a PostgreSQL server: `conninfo` is a libpq connection
  // string or URI (postgresql://…); its password, a .pgpass or PGPASSWORD
  // stay with libpq and never reach a message. Throws SqlError.
  void openPostgres(const QString& conninfo, const DatabaseTimeouts& timeouts = {});
  void close();
  SqlDialect dialect() const { return pg_ ? SqlDialect::Postgres : SqlDialect::Sqlite; }
  bool isSqlite() const { return !pg_; }
  // The PostgreSQL connection (null on SQLite).
  PgConnection* postgres() const { return pg_.get(); }
  // Encrypts a plain SQLite file in place under `hexKey`: exported into a
  // new encrypted file, which then replaces it. Throws SqlError; the plain
  // file stays as it was when anything fails.
  static void encryptPlainFile(const QString& path, const QByteArray& hexKey);
  // Whether the file starts with SQLite's plain header.
  static bool isPlainFile(const QString& path);
  sqlite3* handle() const { return db_; }  // null on PostgreSQL
  // Hands back the pages of SQLite's cache that no statement holds (a
  // large read's, which the next requests seldom read again); nothing on
  // PostgreSQL.
  void releaseCache();
  // After a large read: releaseCache() at once, or, on a connection that
  // keeps its cache while requests follow each other
  // (setCacheReleasedWhenIdle), once it has no request to answer
  // (releaseIdleCache). Each next page of a whole table otherwise found an
  // empty cache: its page buffers were allocated again and the interior
  // pages of the table and its index read and decrypted again.
  void releaseCacheAfterLargeRead();
  void setCacheReleasedWhenIdle(bool idle) { releaseWhenIdle_ = idle; }
  // Whether a large read's pages wait for releaseIdleCache().
  bool holdsCacheUntilIdle() const { return cacheHeldUntilIdle_; }
  void releaseIdleCache();

  // Runs a statement without parameters (schema, pragmas).
  void exec(const char* sql);
  SqlStatement prepare(const QString& sql);
  // A statement the connection keeps prepared for a read it answers again
  // and again (every request's token check): handed out with no values
  // bound, and reset with its values cleared when the handle goes, so that
  // no read stays open on the file and no earlier value can answer. One
  // use at a time: asked again while a handle holds it, it is prepared
  // afresh. On PostgreSQL the same as prepare().
  SqlStatement prepareKept(const QString& sql);
  // A write whose answer nobody reads (a row's write, its history row): on
  // PostgreSQL inside a transaction it goes to the server with the next
  // statement, in order, instead of in a round trip of its own
  // (PgConnection::runLater), and its failure fails that one (the commit at
  // the latest); else it runs now.
  void runLater(const QString& sql, const std::vector<SqlValue>& values);
  qint64 lastInsertId() const;
  int changes() const;
  // Whether a SQLite table has the column, generated ones included (the
  // upgrades of older data folders, which add the columns they lack).
  // SQLite only.
  bool hasColumn(const QString& table, const QString& column);
  // A write transaction: SQLite's BEGIN IMMEDIATE. On PostgreSQL a write
  // transaction takes the write lock of the practice the request acts for
  // (setWriteScope), so that the rules' read-check-write of one practice
  // runs as on the one file while other practices write side by side; a
  // transaction of no practice (accounts, sessions) takes the accounts'
  // lock, and the rows it writes of a practice take that one's too
  // (lockPractice).
  void begin();
  void commit();
  void rollback();
  // How many transactions began on this connection: what a transaction
  // keeps for itself is known to be its own while this stays the same.
  quint64 transactionsBegun() const { return begun_; }
  // The practice the following write transactions act for (none: no
  // practice). WriteScope sets it for a request.
  void setWriteScope(std::optional<qint64> practice) { scope_ = practice; }
  std::optional<qint64> writeScope() const { return scope_; }
  // PostgreSQL, inside a write transaction: holds the practice's write lock
  // (0: of the rows no practice owns) from here to the transaction's end.
  // Nothing on SQLite, where one transaction writes at a time.
  void lockPractice(qint64 practice);
  // PostgreSQL: a counter of `name` (the ids of a table) on a connection of
  // its own, outside the transaction, so that inserts of different
  // practices into one table do not wait for each other's commit. Answers
  // the next value, or raises the counter to `atLeast` and answers it.
  // An id taken by a transaction that then rolled back is not handed out
  // again.
  qint64 countOn(const QString& name, std::optional<qint64> atLeast);
  // PostgreSQL: the counter's next value, as countOn, and whether a stored
  // row of `rowTable` (a name of the table descriptions, never outside
  // text) holds it already, in one round trip.
  std::pair<qint64, bool> countOnAndCheck(const QString& name, const QString& rowTable);
  // PostgreSQL: asks the counter of `name` for its next value as
  // countOnAndCheck does, without waiting for the answer: the next
  // countOnAndCheck of `name` in the same transaction reads it (another use
  // of the counters first; a transaction begun drops it). Nothing on SQLite.
  void countAhead(const QString& name, const QString& rowTable);
  // PostgreSQL: moves the counter of `name` on by `count` at once, as
  // countOn would `count` times, and answers the last of those values.
  qint64 countOnBy(const QString& name, qint64 count);
  // A counter that stands at the end of the range (an unbounded id of an
  // older version left it there) counts on from `value` instead.
  void restartCounterAtEnd(const QString& name, qint64 value);

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<PgConnection> pg_;
  std::unique_ptr<PgConnection> counter_;
  // countAhead's value: asked for (`ahead_`) or read (`aheadValue_`).
  QString aheadName_;
  std::unique_ptr<PgStatement> ahead_;
  std::optional<std::pair<qint64, bool>> aheadValue_;
  void settleAhead();
  PgConnection& counter();
  std::optional<qint64> scope_;
  quint64 begun_ = 0;
  bool releaseWhenIdle_ = false;
  bool cacheHeldUntilIdle_ = false;
  QHash<QString, std::shared_ptr<KeptStatement>> kept_;
  void finalizeKept();
};

// The practice a request's writes act for, for as long as it lives.
class WriteScope {
 public:
  WriteScope(SqlDb& db, std::optional<qint64> practice) : db_(db), before_(db.writeScope()) {
    db_.setWriteScope(practice);
  }
  ~WriteScope() { db_.setWriteScope(before_); }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

 private:
  SqlDb& db_;
  std::optional<qint64> before_;
};

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, sqlite3_stmt* st);
  SqlStatement(sqlite3* db, std::shared_ptr<KeptStatement> kept);
  explicit SqlStatement(std::unique_ptr<PgStatement> pg);
  SqlStatement(SqlStatement&& o) noexcept;
  SqlStatement(const SqlStatement&) = delete;
  ~SqlStatement();

  SqlStatement& bind(int index, const SqlValue& value);  // 1-based
  SqlStatement& bindAll(const std::vector<SqlValue>& values);
  // Steps once; true while a row is available.
  bool step();
  void run() { while (step()) {} }

  bool isNull(int col) const;
  qint64 int64(int col) const;
  QString text(int col) const;
  QByteArray bytes(int col) const;
  // The column's bytes where the statement holds them, without a copy of
  // its own: valid until the next step, reset or call of this.
  QByteArrayView view(int col) const;

 private:
  friend class SqlDb;  // prepareKept takes a fresh statement's handle
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
  std::unique_ptr<PgStatement> pg_;
  std::shared_ptr<KeptStatement> kept_;  // the connection's, given back at the end
  mutable QByteArray viewed_;            // the other engine's column, held for view()
};

// A write transaction (SqlDb::begin … commit), rolled back unless committed.
class SqlTransaction {
 public:
  explicit SqlTransaction(SqlDb& db);
  ~SqlTransaction();
  void commit();

 private:
  SqlDb& db_;
  bool done_ = false;
};

}  // namespace tolvane::backend
