/*
 * Wraps SQLite's C interface so that handles are released by destructors and failures arrive as
 * SqliteError. A Connection prepares a Statement, values are bound from position 1, step() is
 * called until it returns false, and columns are read between steps; query() and execute() run
 * that whole path in one call. For writing many rows, EncodedRows turns values into UTF-8 and raw
 * cells beforehand, and finish() hands out EncodedRow views of one shared block that a Statement
 * binds without copying. Each thread keeps its own encoder and encoding buffers, so encoding takes
 * no lock.
 */
#include "db/Sqlite.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/PageCipher.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace tolvane::db {
namespace {

QString lastError(sqlite3* db) {
  return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no connection");
}

// Must run before any other call on the connection, because SQLite keeps just the message of the
// latest failure.
[[noreturn]] void raise(sqlite3* db, int rc, const QString& context = QString()) {
  QString msg = lastError(db);
  if (!context.isEmpty()) msg += QStringLiteral(" (") + context + QLatin1Char(')');
  throw SqliteError(rc, msg);
}

// Lives as long as the program, so Row::value can return a reference to it.
const SqlValue kNull{};

}  // namespace

// Gives a readable form, not an SQL literal: text comes back unquoted, so the text NULL and a null
// value look the same. The bytes 01 ff become x'01ff'.
QString sqlValueText(const SqlValue& v) {
  struct V {
    QString operator()(std::monostate) const { return QStringLiteral("NULL"); }
    QString operator()(qint64 i) const { return QString::number(i); }
    // 17 significant digits are enough to read the same double back; 0.1 becomes
    // 0.10000000000000001.
    QString operator()(double d) const { return QString::number(d, 'g', 17); }
    QString operator()(const QString& s) const { return s; }
    QString operator()(const QByteArray& b) const {
      return QStringLiteral("x'") + QString::fromLatin1(b.toHex()) + QLatin1Char('\'');
    }
  };
  return std::visit(V{}, v);
}

SqliteError::SqliteError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code) {}

// An unknown column name reads as null, so a caller cannot tell a misspelt column from an empty
// one here.
const SqlValue& Row::value(const QString& name) const {
  const int i = indexOf(name);
  return i < 0 ? kNull : values_.at(i);
}

// SQLite may hold pointers into the bound texts. Moving the vector leaves each text's bytes where
// they are, so bindings stay valid in the new object. The source's handle is cleared so that it is
// finalized once.
Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_), texts_(std::move(o.texts_)) {
  o.stmt_ = nullptr;
  o.db_ = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = o.db_;
    stmt_ = o.stmt_;
    texts_ = std::move(o.texts_);
    o.stmt_ = nullptr;
    o.db_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

namespace {

// The calling thread's UTF-8 encoder: texts are encoded into buffers the
// caller sized with its requiredSpace.
QStringEncoder& utf8Encoder() {
  // Stateless, so that half a surrogate pair at the end of one text is not carried over into the
  // next text encoded on this thread.
  thread_local QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  return encoder;
}

}  // namespace

void Statement::bind(int position, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::monostate>(value)) {
    rc = sqlite3_bind_null(stmt_, position);
  } else if (auto i = std::get_if<qint64>(&value)) {
    rc = sqlite3_bind_int64(stmt_, position, *i);
  } else if (auto d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, position, *d);
  } else if (auto s = std::get_if<QString>(&value)) {
    // Checked here because the position indexes texts_ before SQLite sees it: position 0 would
    // wrap around to a huge index. The other kinds leave the range check to SQLite.
    if (position < 1 || position > sqlite3_bind_parameter_count(stmt_)) raise(db_, SQLITE_RANGE, QStringLiteral("bind"));
    // Growing the vector moves the byte arrays but not their contents, so texts bound earlier at
    // other positions keep their addresses.
    if (texts_.size() < size_t(position)) texts_.resize(size_t(position));
    QByteArray& utf8 = texts_[size_t(position - 1)];
    QStringEncoder& encoder = utf8Encoder();
    // Sized for the longest possible encoding; the length really written is end minus the start
    // and is passed to SQLite below.
    utf8.resize(encoder.requiredSpace(s->size()));
    const char* end = encoder.appendToBuffer(utf8.data(), *s);
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the buffer in texts_ must
    // stay unchanged while it is bound.
    rc = sqlite3_bind_text(stmt_, position, utf8.constData(), int(end - utf8.constData()), SQLITE_STATIC);
  } else if (auto b = std::get_if<QByteArray>(&value)) {
    // The blob is not kept in this object, so SQLite is told to make its own copy.
    rc = sqlite3_bind_blob(stmt_, position, b->constData(), int(b->size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) raise(db_, rc, QStringLiteral("bind"));
}

// List index 0 goes to parameter 1. Too many values raise a range error; with too few, the
// remaining parameters keep what they had.
void Statement::bindAll(const QList<SqlValue>& values) {
  for (int i = 0; i < values.size(); ++i) bind(i + 1, values[i]);
}

// Texts and blobs are bound as pointers into the row's block. The row, or another one sharing its
// block, must therefore outlive the bindings, until reset() or the next bind.
void Statement::bindAll(const EncodedRow& row) {
  using Kind = EncodedRow::Kind;
  for (qint32 i = 0; i < row.count_; ++i) {
    const EncodedRow::Cell& cell = row.cells_[i];
    const int position = int(i) + 1;
    int rc = SQLITE_OK;
    switch (cell.kind) {
      case Kind::Null:
        rc = sqlite3_bind_null(stmt_, position);
        break;
      case Kind::Integer:
        rc = sqlite3_bind_int64(stmt_, position, cell.integer);
        break;
      case Kind::Real:
        rc = sqlite3_bind_double(stmt_, position, cell.real);
        break;
      case Kind::Text:
        rc = sqlite3_bind_text(stmt_, position, row.bytes_ + cell.offset, cell.size, SQLITE_STATIC);
        break;
      case Kind::Blob:
        rc = sqlite3_bind_blob(stmt_, position, row.bytes_ + cell.offset, cell.size, SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) raise(db_, rc, QStringLiteral("bind"));
  }
}

namespace {

// The room a thread keeps for the next rows it encodes: a page's part of a
// few hundred rows fits; what a larger set of rows (pictures' bytes) took
// goes with it.
constexpr qsizetype kKeptEncodingBytes = 1024 * 1024;
constexpr size_t kKeptEncodingCells = 64 * 1024;

}  // namespace

struct EncodedRows::Room {
  std::vector<EncodedRow::Cell> cells;
  QByteArray bytes;
};

// Buffers are lent by swapping: the constructor takes them and leaves the room empty, so a second
// EncodedRows alive on the same thread starts with buffers of its own.
EncodedRows::Room& EncodedRows::room() {
  thread_local Room kept;
  return kept;
}

EncodedRows::EncodedRows() {
  Room& encodingRoom = room();
  cells_.swap(encodingRoom.cells);
  bytes_.swap(encodingRoom.bytes);
}

EncodedRows::~EncodedRows() {
  Room& encodingRoom = room();
  cells_.clear();
  // The room keeps the larger of the two buffers, up to the limit; the other is freed with this
  // object.
  if (cells_.capacity() <= kKeptEncodingCells && cells_.capacity() > encodingRoom.cells.capacity())
    cells_.swap(encodingRoom.cells);
  // The byte buffer is never shrunk to the bytes used, so its size is the space it offers.
  if (bytes_.size() <= kKeptEncodingBytes && bytes_.size() > encodingRoom.bytes.size())
    bytes_.swap(encodingRoom.bytes);
}

// Returns the row's index, which is also its place in the list from finish().
qsizetype EncodedRows::append(const QList<SqlValue>& values) {
  using Kind = EncodedRow::Kind;
  QStringEncoder& encoder = utf8Encoder();
  // Room for the longest UTF-8 each text can take.
  qsizetype room = 0;
  for (const SqlValue& v : values) {
    if (const QString* s = std::get_if<QString>(&v))
      room += encoder.requiredSpace(s->size());
    else if (const QByteArray* b = std::get_if<QByteArray>(&v))
      room += b->size();
  }
  // At least doubles, so many small rows cause few reallocations: with 100 bytes, 90 used and 30
  // needed, it grows to 200, not 120.
  if (bytes_.size() < usedBytes_ + room) bytes_.resize(std::max(usedBytes_ + room, 2 * bytes_.size()));
  char* const start = bytes_.data();
  char* end = start + usedBytes_;
  // Taken before the cells grow, so it names the first new cell. It holds an index and not a
  // pointer, since growing may move the cells.
  const Span span{cells_.size(), qint32(values.size())};
  // New cells are nulls: a null value leaves its cell as it is.
  cells_.resize(cells_.size() + size_t(values.size()));
  for (qsizetype i = 0; i < values.size(); ++i) {
    EncodedRow::Cell& cell = cells_[span.firstCell + size_t(i)];
    const SqlValue& v = values.at(i);
    if (const qint64* n = std::get_if<qint64>(&v)) {
      cell.kind = Kind::Integer;
      cell.integer = *n;
    } else if (const double* d = std::get_if<double>(&v)) {
      cell.kind = Kind::Real;
      cell.real = *d;
    } else if (const QString* s = std::get_if<QString>(&v)) {
      cell.kind = Kind::Text;
      // Counted from the start of the whole buffer, not of the row, so it survives reallocation
      // and all rows can share one base pointer.
      cell.offset = end - start;
      end = encoder.appendToBuffer(end, *s);
      cell.size = qint32(end - start - cell.offset);
    } else if (const QByteArray* b = std::get_if<QByteArray>(&v)) {
      cell.kind = Kind::Blob;
      cell.offset = end - start;
      if (!b->isEmpty()) std::memcpy(end, b->constData(), size_t(b->size()));
      end += b->size();
      cell.size = qint32(b->size());
    }
  }
  usedBytes_ = end - start;
  rows_.push_back(span);
  return qsizetype(rows_.size()) - 1;
}

// Every row returned shares ownership of the block, so a single surviving row keeps the memory of
// all of them.
std::vector<EncodedRow> EncodedRows::finish() {
  std::vector<EncodedRow> out(rows_.size());
  const size_t cellBytes = cells_.size() * sizeof(EncodedRow::Cell);
  // One block for all of them, in words so that the cells at its start are
  // aligned as they need; the bytes follow them.
  static_assert(alignof(EncodedRow::Cell) <= alignof(quint64) && sizeof(EncodedRow::Cell) % sizeof(quint64) == 0);
  // Rounds up to whole words: 48 bytes of cells and 5 of text give (48 + 5 + 7) / 8 = 7 words, 56
  // bytes.
  const size_t words = (cellBytes + size_t(usedBytes_) + sizeof(quint64) - 1) / sizeof(quint64);
  std::shared_ptr<quint64[]> block = std::make_shared_for_overwrite<quint64[]>(std::max<size_t>(words, 1));
  auto* const start = reinterpret_cast<std::byte*>(block.get());
  if (cellBytes > 0) std::memcpy(start, cells_.data(), cellBytes);
  if (usedBytes_ > 0) std::memcpy(start + cellBytes, bytes_.constData(), size_t(usedBytes_));
  const auto* cells = reinterpret_cast<const EncodedRow::Cell*>(start);
  const auto* bytes = reinterpret_cast<const char*>(start + cellBytes);
  for (size_t i = 0; i < rows_.size(); ++i) {
    EncodedRow& row = out[i];
    row.block_ = block;
    row.cells_ = cells + rows_[i].firstCell;
    row.count_ = rows_[i].count;
    row.bytes_ = bytes;
  }
  // Clearing keeps the buffers' capacity, so the object can take the next set of rows at once.
  rows_.clear();
  cells_.clear();
  usedBytes_ = 0;
  return out;
}

EncodedRow::EncodedRow(const QList<SqlValue>& values) {
  EncodedRows rows;
  rows.append(values);
  *this = std::move(rows.finish().front());
}

// Nothing is converted: a null, a real or a text holding digits gives nullopt, as does a column
// out of range.
std::optional<qint64> EncodedRow::integerAt(qsizetype column) const {
  if (column < 0 || column >= size() || cells_[column].kind != Kind::Integer) return std::nullopt;
  return cells_[column].integer;
}

QList<SqlValue> EncodedRow::values() const {
  QList<SqlValue> out;
  out.reserve(size());
  for (qint32 i = 0; i < count_; ++i) {
    const Cell& cell = cells_[i];
    switch (cell.kind) {
      case Kind::Null:
        out.append(SqlValue());
        break;
      case Kind::Integer:
        out.append(SqlValue(cell.integer));
        break;
      case Kind::Real:
        out.append(SqlValue(cell.real));
        break;
      case Kind::Text:
        out.append(SqlValue(QString::fromUtf8(bytes_ + cell.offset, cell.size)));
        break;
      case Kind::Blob:
        out.append(SqlValue(QByteArray(bytes_ + cell.offset, cell.size)));
        break;
    }
  }
  return out;
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

// True means a row is ready to read, false that the statement has finished; anything else throws.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  raise(db_, rc);
}

// The result of sqlite3_reset is ignored because it repeats the failure step() has already thrown.
// Clearing the bindings sets them to null and drops the pointers into texts_ or an encoded row.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }

QStringList Statement::columnNames() const {
  QStringList names;
  const int n = columnCount();
  names.reserve(n);
  for (int i = 0; i < n; ++i) names.append(columnName(i));
  return names;
}

SqlValue Statement::column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return qint64(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT: {
      // The text is fetched before its length, since fetching may convert it to UTF-8 and the
      // length must be that of the converted form.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
    }
    case SQLITE_BLOB: {
      // SQLite returns a null pointer for an empty blob; the result is then an empty byte array,
      // still distinct from a null value.
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      return QByteArray(p, sqlite3_column_bytes(stmt_, i));
    }
    default: return std::monostate{};
  }
}

void Statement::readRow(QList<SqlValue>& values) const {
  const int n = columnCount();
  values.resize(n);
  for (int i = 0; i < n; ++i) values[i] = column(i);
}

bool Statement::isReadOnly() const { return sqlite3_stmt_readonly(stmt_) != 0; }

// Takes effect only before SQLite is initialized, thus before the first open; later the call is
// refused and this returns false. It turns off SQLite's memory statistics.
bool configureSqliteLibrary() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }

Connection Connection::open(const QString& path, bool create, ThreadUse use, const char* vfs) {
  sqlite3* db = nullptr;
  // Without the mutex, two threads must not use the connection at the same time; otherwise SQLite
  // serializes the calls itself.
  int flags = SQLITE_OPEN_READWRITE | (use == ThreadUse::OwnThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
  if (create) flags |= SQLITE_OPEN_CREATE;
  usePageCipher();
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, vfs);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed, so
    // the message is copied first.
    const QString msg = lastError(db);
    sqlite3_close_v2(db);
    throw SqliteError(rc, msg + QStringLiteral(" (open)"));
  }
  // From here errors carry the detailed code, for example 2067 for a unique constraint instead of
  // the general 19.
  sqlite3_extended_result_codes(db, 1);
  return Connection(db, path);
}

Connection::Connection(Connection&& o) noexcept : db_(o.db_), path_(std::move(o.path_)) { o.db_ = nullptr; }

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = o.db_;
    path_ = std::move(o.path_);
    o.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (db_) {
    // With statements still open, SQLite puts off freeing the connection until the last one is
    // finalized, so a Statement may be destroyed after its Connection.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// Runs all statements in the text, separated by semicolons, and discards any rows.
void Connection::exec(const QString& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // Copied before the free below, because SQLite allocated the buffer and the caller must
    // release it.
    const QString msg = err ? QString::fromUtf8(err) : lastError(db_);
    sqlite3_free(err);
    throw SqliteError(rc, msg);
  }
}

// Compiles just the first statement in the text; whatever follows it is ignored.
Statement Connection::prepare(const QString& sql) {
  sqlite3_stmt* stmt = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) raise(db_, rc);
  return Statement(db_, stmt);
}

QList<Row> Connection::query(const QString& sql, const QList<SqlValue>& params) {
  Statement st = prepare(sql);
  st.bindAll(params);
  QList<Row> rows;
  std::shared_ptr<const QStringList> names;
  while (st.step()) {
    // Read after the first step: a statement prepared over a changed schema
    // is prepared again there, possibly with other columns.
    if (!names) names = std::make_shared<const QStringList>(st.columnNames());
    QList<SqlValue> values;
    st.readRow(values);
    rows.append(Row(names, std::move(values)));
  }
  return rows;
}

qint64 Connection::execute(const QString& sql, const QList<SqlValue>& params) {
  Statement st = prepare(sql);
  st.bindAll(params);
  // Steps to the end so that a statement returning rows also completes; the rows are dropped.
  while (st.step()) {
  }
  return changes();
}

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

// Counts the latest INSERT, UPDATE or DELETE; other statements, such as CREATE TABLE, leave the
// earlier count standing.
qint64 Connection::changes() const { return sqlite3_changes64(db_); }

int Connection::userVersion() {
  const auto rows = query(QStringLiteral("PRAGMA user_version"));
  return rows.isEmpty() ? 0 : int(std::get<qint64>(rows.first().at(0)));
}

void Connection::setUserVersion(int version) {
  exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool Connection::tableExists(const QString& table) {
  return !query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1"), {table})
              .isEmpty();
}

// A new limit of -1 changes nothing and returns the current one.
int Connection::maxParameters() const { return sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1); }

// Does not throw, so a handler can call it and still pass on the original error. ROLLBACK itself
// can fail when SQLite has already ended the transaction, as it may after a full disk.
void rollbackAfterFailure(Connection& c) {
  try {
    c.exec(QStringLiteral("ROLLBACK"));
  } catch (...) {
    log(QStringLiteral("⚠️ ROLLBACK fehlgeschlagen: ") + errorText(std::current_exception()));
  }
}

// Doubles inner quotes, so a"b becomes "a""b".
QString quoteIdentifier(const QString& name) {
  QString inner = name;
  inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

}  // namespace tolvane::db
