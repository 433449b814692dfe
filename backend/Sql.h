#pragma once
// A thin layer over the SQLite C API: one connection, prepared statements
// with bound values only, and a SQL error carrying SQLite's result code.

#include "core/Json.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvane::backend {

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A value bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, qint64, double, QString>;

class SqlStatement;

class SqlDb {
 public:
  SqlDb() = default;
  ~SqlDb();
  SqlDb(const SqlDb&) = delete;
  SqlDb& operator=(const SqlDb&) = delete;

  // Opens the database file, creating it (mode 0600) when missing. When a
  // key file "database_key" (64 hexadecimal digits) lies beside it, as in
  // the backend's data folder, the file is opened encrypted under that key,
  // so that tools and tests reading a stopped server's file need no more.
  void open(const QString& path);
  void close();
  // Encrypts a plain SQLite file in place under `hexKey`: exported into a
  // new encrypted file, which then replaces it. Throws SqlError; the plain
  // file stays as it was when anything fails.
  static void encryptPlainFile(const QString& path, const QByteArray& hexKey);
  // Whether the file starts with SQLite's plain header.
  static bool isPlainFile(const QString& path);
  sqlite3* handle() const { return db_; }

  // Runs a statement without parameters (schema, pragmas).
  void exec(const char* sql);
  SqlStatement prepare(const QString& sql);
  qint64 lastInsertId() const;
  int changes() const;

 private:
  sqlite3* db_ = nullptr;
};

class SqlStatement {
 public:
  SqlStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
  SqlStatement(SqlStatement&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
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

 private:
  sqlite3* db_;
  sqlite3_stmt* st_;
};

// BEGIN IMMEDIATE … COMMIT, rolled back unless committed.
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
