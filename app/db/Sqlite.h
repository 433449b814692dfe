#pragma once
// A thin synchronous wrapper of the SQLCipher C API. Statements run on the
// thread that owns the connection; values are always bound, never spliced.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolvane::db {

using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }
// Text form for logs and tests ("NULL", numbers, texts, "x'…'" for blobs).
QString sqlValueText(const SqlValue& v);

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const QString& message);
  int code() const { return code_; }

 private:
  int code_;
};

// One result row: the column names are shared by all rows of a query.
class Row {
 public:
  Row(std::shared_ptr<const QStringList> names, QList<SqlValue> values)
      : names_(std::move(names)), values_(std::move(values)) {}
  const QStringList& names() const { return *names_; }
  const QList<SqlValue>& values() const { return values_; }
  int indexOf(const QString& name) const { return names_->indexOf(name); }
  bool has(const QString& name) const { return indexOf(name) >= 0; }
  // NULL for an unknown column.
  const SqlValue& value(const QString& name) const;
  const SqlValue& at(int i) const { return values_.at(i); }

 private:
  std::shared_ptr<const QStringList> names_;
  QList<SqlValue> values_;
};

class Statement;

// A row's values in the form a statement binds them, its texts already in
// UTF-8, its cells and bytes in one block: rows made where a load maps its
// pages (a pool thread) are bound by the one thread that writes them without
// a conversion of their own. Rows encoded together (EncodedRows) share one
// block, which goes with the last of them: a page's rows are a few blocks
// to make and to free rather than two a row, on threads that otherwise wait
// for each other's heap.
class EncodedRow {
 public:
  EncodedRow() = default;
  // A row of its own block.
  explicit EncodedRow(const QList<SqlValue>& values);

  qsizetype size() const { return count_; }
  // The integer in `column`, if that is what it holds.
  std::optional<qint64> integerAt(qsizetype column) const;
  // The values as they were given (for tests and logs).
  QList<SqlValue> values() const;

 private:
  friend class Statement;
  friend class EncodedRows;
  enum class Kind : quint8 { Null, Integer, Real, Text, Blob };
  struct Cell {
    Kind kind = Kind::Null;
    qint32 size = 0;  // the bytes of a text or blob
    union {
      qint64 integer = 0;
      double real;
      qint64 offset;  // where a text or blob starts in the block's bytes
    };
  };
  // The cells of every row first, then the bytes of every row.
  std::shared_ptr<const quint64[]> block_;
  const Cell* cells_ = nullptr;
  const char* bytes_ = nullptr;
  qint32 count_ = 0;
};

// Rows encoded one after the other, then handed out sharing one block.
class EncodedRows {
 public:
  EncodedRows();
  ~EncodedRows();
  EncodedRows(const EncodedRows&) = delete;
  EncodedRows& operator=(const EncodedRows&) = delete;

  // Adds a row; its place among the rows finish() hands out.
  qsizetype append(const QList<SqlValue>& values);
  qsizetype count() const { return qsizetype(rows_.size()); }
  // The bytes of the texts and blobs appended so far.
  qsizetype bytes() const { return usedBytes_; }
  // The rows appended, in their order, in one block; empty afterwards.
  std::vector<EncodedRow> finish();

 private:
  struct Room;
  static Room& room();
  struct Span {
    size_t firstCell = 0;
    qint32 count = 0;
  };
  std::vector<Span> rows_;
  // The cells and bytes until finish() copies them: the room of this
  // thread's rows encoded before, taken while these are (a second set of
  // rows encoded at the same time on the thread makes its own).
  std::vector<EncodedRow::Cell> cells_;
  QByteArray bytes_;
  qsizetype usedBytes_ = 0;
};

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // 1-based positions, as SQLite numbers its parameters.
  void bind(int position, const SqlValue& value);
  void bindAll(const QList<SqlValue>& values);
  // The row's values from position 1 on, its texts and blobs without a copy:
  // `row` stays as it is until the statement is stepped and reset.
  void bindAll(const EncodedRow& row);
  int parameterCount() const;
  // true while a row is available.
  bool step();
  void reset();
  int columnCount() const;
  QString columnName(int i) const;
  QStringList columnNames() const;
  SqlValue column(int i) const;
  // The current row's values into `values` (resized to the column count),
  // so that a reader stepping through many rows reuses one buffer.
  void readRow(QList<SqlValue>& values) const;
  bool isReadOnly() const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  // The UTF-8 of each text parameter, bound without a copy of SQLite's: a
  // buffer stays until its parameter is bound again or the statement ends,
  // and is reused by the next row.
  std::vector<QByteArray> texts_;
};

class Connection {
 public:
  Connection() = default;
  // Who uses a connection: any thread, one at a time, each call guarded by
  // the connection's mutex (Shared), or only the thread that opened it,
  // which saves SQLite's locking on every call (OwnThread).
  enum class ThreadUse { Shared, OwnThread };
  // Opens for reading and writing, creating the file when missing.
  // `vfs`: the name of a registered SQLite file system (the default one when
  // null).
  static Connection open(const QString& path, bool create = true, ThreadUse use = ThreadUse::Shared,
                         const char* vfs = nullptr);
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool isOpen() const { return db_ != nullptr; }
  void close();
  sqlite3* handle() const { return db_; }
  const QString& path() const { return path_; }

  // Runs one or more statements without parameters.
  void exec(const QString& sql);
  Statement prepare(const QString& sql);
  // Runs a statement with parameters and collects its rows.
  QList<Row> query(const QString& sql, const QList<SqlValue>& params = {});
  // Runs a statement with parameters; answers the number of changed rows.
  qint64 execute(const QString& sql, const QList<SqlValue>& params = {});
  qint64 lastInsertRowId() const;
  qint64 changes() const;

  int userVersion();
  void setUserVersion(int version);
  bool tableExists(const QString& table);

  // The largest number of parameters one statement may carry.
  int maxParameters() const;

 private:
  explicit Connection(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
  sqlite3* db_ = nullptr;
  QString path_;
};

// Rolls the open transaction back after a failure. A rollback that fails
// too is logged, never thrown: the failure that caused it is the one the
// caller gets.
void rollbackAfterFailure(Connection& c);

// Runs a function inside a transaction; rolls back when it throws.
template <typename F>
auto inTransaction(Connection& c, F&& f, const char* begin = "BEGIN") {
  c.exec(QString::fromLatin1(begin));
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      c.exec(QStringLiteral("COMMIT"));
    } else {
      auto r = f();
      c.exec(QStringLiteral("COMMIT"));
      return r;
    }
  } catch (...) {
    rollbackAfterFailure(c);
    throw;
  }
}

// Quotes an identifier for SQL ("name" with inner quotes doubled). Only for
// names the program itself knows; never for outside input.
QString quoteIdentifier(const QString& name);

// Sets the library up for this program; only before its first use in the
// process (a later call changes nothing and answers false). Its memory
// statistics are turned off: with them every allocation of any connection
// takes one process-wide lock, which the readers beside the UI thread, the
// bulk writer and the embedded backend all take for each row they touch.
// Nothing of the program reads them.
bool configureSqliteLibrary();

}  // namespace tolvane::db
