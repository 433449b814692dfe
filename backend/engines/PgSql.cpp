#include "engines/PgSql.h"

#include "core/Log.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#if TOLVANE_HAVE_LIBPQ
#include <dlfcn.h>
#include <poll.h>
#include <libpq-fe.h>
#endif

namespace tolvane::backend {

namespace {

// The lock of write transactions that belong to no practice (the letters
// "tolv"): the accounts' rules (sign-in, sessions, refresh tokens) read,
// check and write one after the other across every process.
constexpr qint64 kWriteLock = 0x746f6c76;
// The class of the practices' write locks (the letters "tolp"), keyed by
// the practice: one practice's requests run one after the other across
// every process, as on the embedded file, and different practices' side by
// side. Two practices whose ids share their low 32 bits share a lock, which
// only orders them.
constexpr qint64 kPracticeLockClass = 0x746f6c70;

bool isKeyChar(QChar c, bool first) {
  return c == QLatin1Char('_') || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (!first && c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// '$.name' (a JSON path of one plain key) gives the key.
std::optional<QString> pathKey(const QString& literal) {
  if (!literal.startsWith(QLatin1String("$.")) || literal.size() < 3) return std::nullopt;
  const QString key = literal.mid(2);
  for (int i = 0; i < key.size(); ++i)
    if (!isKeyChar(key[i], i == 0)) return std::nullopt;
  return key;
}

}  // namespace

QByteArray postgresStatementText(const QString& sql, int* marks) {
  QString out;
  out.reserve(sql.size() + 16);
  int n = 0;
  for (int i = 0; i < sql.size(); ++i) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'')) {
      int j = i + 1;
      QString literal;
      while (j < sql.size()) {
        if (sql[j] == QLatin1Char('\'')) {
          if (j + 1 < sql.size() && sql[j + 1] == QLatin1Char('\'')) {
            literal += QLatin1Char('\'');
            j += 2;
            continue;
          }
          break;
        }
        literal += sql[j++];
      }
      if (const auto key = pathKey(literal)) out += QLatin1Char('\'') + *key + QLatin1Char('\'');
      else out += sql.mid(i, j - i + 1);
      i = j;
    } else if (c == QLatin1Char('"')) {
      const int j = sql.indexOf(QLatin1Char('"'), i + 1);
      const int end = j < 0 ? int(sql.size()) - 1 : j;
      out += sql.mid(i, end - i + 1);
      i = end;
    } else if (c == QLatin1Char('?')) {
      out += QLatin1Char('$') + QString::number(++n);
    } else {
      out += c;
    }
  }
  if (marks) *marks = n;
  return out.toUtf8();
}

#if TOLVANE_HAVE_LIBPQ

namespace {

// libpq's functions, resolved once from the shared library.
struct LibPq {
  decltype(&PQconnectdbParams) connectdbParams = nullptr;
  decltype(&PQstatus) status = nullptr;
  decltype(&PQerrorMessage) errorMessage = nullptr;
  decltype(&PQfinish) finish = nullptr;
  decltype(&PQreset) reset = nullptr;
  decltype(&PQexec) exec = nullptr;
  decltype(&PQexecParams) execParams = nullptr;
  decltype(&PQresultStatus) resultStatus = nullptr;
  decltype(&PQresultErrorField) resultErrorField = nullptr;
  decltype(&PQclear) clear = nullptr;
  decltype(&PQntuples) ntuples = nullptr;
  decltype(&PQgetvalue) getvalue = nullptr;
  decltype(&PQgetlength) getlength = nullptr;
  decltype(&PQgetisnull) getisnull = nullptr;
  decltype(&PQcmdTuples) cmdTuples = nullptr;
  decltype(&PQsetClientEncoding) setClientEncoding = nullptr;
  decltype(&PQsocket) socket = nullptr;
  decltype(&PQconsumeInput) consumeInput = nullptr;
  decltype(&PQnotifies) notifies = nullptr;
  decltype(&PQfreemem) freemem = nullptr;
  decltype(&PQsetNoticeReceiver) setNoticeReceiver = nullptr;
  // Pipeline mode (libpq 14 and later; without it queued writes go one by one).
  decltype(&PQenterPipelineMode) enterPipelineMode = nullptr;
  decltype(&PQexitPipelineMode) exitPipelineMode = nullptr;
  decltype(&PQpipelineSync) pipelineSync = nullptr;
  decltype(&PQsendQueryParams) sendQueryParams = nullptr;
  decltype(&PQgetResult) getResult = nullptr;
  decltype(&PQisBusy) isBusy = nullptr;
  // Statements prepared once per connection (without them each runs parsed
  // and planned anew).
  decltype(&PQprepare) prepare = nullptr;
  decltype(&PQexecPrepared) execPrepared = nullptr;
  bool pipelines() const { return enterPipelineMode && exitPipelineMode && pipelineSync && sendQueryParams && getResult; }
  QString missing;
};

const LibPq& libpq() {
  static LibPq lib;
  static std::once_flag once;
  std::call_once(once, [] {
    void* h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      lib.missing = QStringLiteral("libpq.so.5 cannot be loaded (Debian package libpq5)");
      return;
    }
    auto resolve = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
      if (!fn && lib.missing.isEmpty()) lib.missing = QStringLiteral("libpq lacks %1").arg(QLatin1String(name));
    };
    resolve(lib.connectdbParams, "PQconnectdbParams");
    resolve(lib.status, "PQstatus");
    resolve(lib.errorMessage, "PQerrorMessage");
    resolve(lib.finish, "PQfinish");
    resolve(lib.reset, "PQreset");
    resolve(lib.exec, "PQexec");
    resolve(lib.execParams, "PQexecParams");
    resolve(lib.resultStatus, "PQresultStatus");
    resolve(lib.resultErrorField, "PQresultErrorField");
    resolve(lib.clear, "PQclear");
    resolve(lib.ntuples, "PQntuples");
    resolve(lib.getvalue, "PQgetvalue");
    resolve(lib.getlength, "PQgetlength");
    resolve(lib.getisnull, "PQgetisnull");
    resolve(lib.cmdTuples, "PQcmdTuples");
    resolve(lib.setClientEncoding, "PQsetClientEncoding");
    resolve(lib.socket, "PQsocket");
    resolve(lib.consumeInput, "PQconsumeInput");
    resolve(lib.notifies, "PQnotifies");
    resolve(lib.freemem, "PQfreemem");
    resolve(lib.setNoticeReceiver, "PQsetNoticeReceiver");
    auto optional = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
    };
    optional(lib.enterPipelineMode, "PQenterPipelineMode");
    optional(lib.exitPipelineMode, "PQexitPipelineMode");
    optional(lib.pipelineSync, "PQpipelineSync");
    optional(lib.sendQueryParams, "PQsendQueryParams");
    optional(lib.getResult, "PQgetResult");
    optional(lib.isBusy, "PQisBusy");
    optional(lib.prepare, "PQprepare");
    optional(lib.execPrepared, "PQexecPrepared");
  });
  return lib;
}

PGconn* pgconn(void* p) { return static_cast<PGconn*>(p); }

// A server error as the seam's SqlError: the kinds the REST side tells
// apart get SQLite's codes, data errors carry their SQLSTATE in front of
// the message (as the REST side's own comparison errors do).
[[noreturn]] void failWith(const LibPq& pq, PGresult* res, PGconn* conn) {
  const char* state = res ? pq.resultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = res ? pq.resultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const QString sqlstate = state ? QString::fromLatin1(state) : QString();
  QString message = primary ? QString::fromUtf8(primary) : QString::fromUtf8(pq.errorMessage(conn)).trimmed();
  if (res) pq.clear(res);
  int code = SQLITE_ERROR;
  // A timeout that struck (57014 statement, 55P03 lock, 25P03 a
  // transaction left idle) and a lost server are the busy kind: 503.
  if (sqlstate == QLatin1String("57014") || sqlstate == QLatin1String("55P03") || sqlstate == QLatin1String("25P03"))
    code = kSqlTimedOut;
  else if (sqlstate.startsWith(QLatin1String("08")) || sqlstate.startsWith(QLatin1String("57")) || sqlstate.isEmpty() ||
           pq.status(conn) != CONNECTION_OK)
    code = kSqlUnreachable;
  else if (sqlstate.startsWith(QLatin1String("40")))
    code = SQLITE_BUSY;
  else if (sqlstate.startsWith(QLatin1String("54")))
    code = SQLITE_TOOBIG;
  else if (sqlstate.startsWith(QLatin1String("23")))
    code = SQLITE_CONSTRAINT;
  else if (sqlstate.startsWith(QLatin1String("22")))
    message = sqlstate + QLatin1Char(':') + message;
  throw SqlError(code, message.toStdString());
}

}  // namespace

// libpq prints what the server says outside a statement to standard error
// as the server wrote it ("FATAL:  terminating connection due to
// administrator command" when the server restarts). The server's end of a
// session is the reconnect the next statement makes, and the log says so
// there; anything else the server tells goes to the log as one line.
struct PgNotices {
  static void received(void* connection, const PGresult* res) {
    const LibPq& pq = libpq();
    const char* severity = pq.resultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* state = pq.resultErrorField(res, PG_DIAG_SQLSTATE);
    const QString sqlstate = state ? QString::fromLatin1(state) : QString();
    if ((severity && std::strcmp(severity, "FATAL") == 0) || sqlstate.startsWith(QLatin1String("57P"))) {
      static_cast<PgConnection*>(connection)->endedByServer_ = true;
      return;
    }
    const char* primary = pq.resultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    log(QStringLiteral("⚠️ local backend: the PostgreSQL server says: %1")
            .arg(QString::fromUtf8(primary ? primary : "").simplified()));
  }
};

bool postgresAvailable(QString* why) {
  const LibPq& pq = libpq();
  if (why) *why = pq.missing;
  return pq.missing.isEmpty();
}

struct PgConnection::Result {
  PGresult* res = nullptr;
  ~Result() {
    if (res) libpq().clear(res);
  }
};

PgConnection::PgConnection(const QString& conninfo, const DatabaseTimeouts& timeouts)
    : conninfo_(conninfo.toUtf8()), timeouts_(timeouts) {
  const LibPq& pq = libpq();
  if (!pq.missing.isEmpty()) throw SqlError(SQLITE_CANTOPEN, pq.missing.toStdString());
  // The connection string comes last, expanded: what it says itself wins.
  const QByteArray connect = QByteArray::number(std::max(0, timeouts_.connectTimeoutSeconds));
  const QByteArray keepalives = timeouts_.keepaliveIdleSeconds > 0 ? "1" : "0";
  const QByteArray idle = QByteArray::number(std::max(1, timeouts_.keepaliveIdleSeconds));
  const QByteArray interval = QByteArray::number(std::max(1, timeouts_.keepaliveIntervalSeconds));
  const QByteArray count = QByteArray::number(std::max(1, timeouts_.keepaliveCount));
  const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "dbname", nullptr};
  const char* values[] = {connect.constData(), keepalives.constData(), idle.constData(), interval.constData(),
                          count.constData(), conninfo_.constData(), nullptr};
  conn_ = pq.connectdbParams(keys, values, 1);
  if (!conn_ || pq.status(pgconn(conn_)) != CONNECTION_OK) {
    // libpq's text names host, port and user, never the password.
    const std::string why = conn_ ? QString::fromUtf8(pq.errorMessage(pgconn(conn_))).trimmed().toStdString()
                                  : std::string("out of memory");
    if (conn_) pq.finish(pgconn(conn_));
    conn_ = nullptr;
    // The server not reached, as a lost connection that cannot be made
    // again is (ensureConnected): a request thread that opens its first
    // connection during an outage answers 503, as the others do.
    throw SqlError(kSqlUnreachable, "cannot connect to the PostgreSQL server: " + why);
  }
  // Kept by the connection across its resets.
  pq.setNoticeReceiver(pgconn(conn_), &PgNotices::received, this);
  startSession();
}

PgConnection::~PgConnection() {
  if (conn_) libpq().finish(pgconn(conn_));
}

void PgConnection::startSession() {
  const LibPq& pq = libpq();
  ++sessions_;
  // A new session has none of the old one's prepared statements.
  prepared_.clear();
  preparedBytes_ = 0;
  preparedNow_ = 0;
  pq.setClientEncoding(pgconn(conn_), "UTF8");
  // Timestamp texts without a zone are UTC, as on the embedded engine.
  exec("SET TIME ZONE 'UTC'");
  // "already exists, skipping" and the like are no news for the log.
  exec("SET client_min_messages = warning");
  // The waits' bounds (numbers only, never outside text).
  const QString bounds = QStringLiteral("SET statement_timeout = %1; SET lock_timeout = %2; "
                                        "SET idle_in_transaction_session_timeout = %3")
                             .arg(std::max(0, timeouts_.statementTimeoutMs))
                             .arg(std::max(0, timeouts_.lockTimeoutMs))
                             .arg(std::max(0, timeouts_.idleInTransactionTimeoutMs));
  exec(bounds.toLatin1().constData());
}

void PgConnection::ensureConnected() {
  const LibPq& pq = libpq();
  // A server that ended the session (a restart, a timeout) has said so on
  // the socket: reading what is there finds out before a statement is sent,
  // so that the first request after an outage connects anew instead of
  // failing on the old connection.
  // The server's last words and its end of the stream may take one read
  // each: read while the socket has something, a few times at most.
  for (int reads = 0; reads < 4 && !inTransaction_ && pq.status(pgconn(conn_)) == CONNECTION_OK; ++reads) {
    pollfd ready{pq.socket(pgconn(conn_)), POLLIN, 0};
    if (ready.fd < 0 || ::poll(&ready, 1, 0) <= 0) break;
    pq.consumeInput(pgconn(conn_));
  }
  if (pq.status(pgconn(conn_)) == CONNECTION_OK) return;
  // A lost connection ends its transaction on the server: a request inside
  // one fails, a later one connects anew.
  if (inTransaction_) throw SqlError(kSqlUnreachable, "the connection to the PostgreSQL server was lost");
  pq.reset(pgconn(conn_));
  if (pq.status(pgconn(conn_)) != CONNECTION_OK)
    throw SqlError(kSqlUnreachable, "the PostgreSQL server cannot be reached");
  log(endedByServer_ ? QStringLiteral("🔄 local backend: the PostgreSQL server ended a connection (restarted or stopped); "
                                      "connected anew")
                     : QStringLiteral("🔄 local backend: a connection to the PostgreSQL server was lost; connected anew"));
  endedByServer_ = false;
  startSession();
}

void PgConnection::exec(const char* sql) {
  const LibPq& pq = libpq();
  dropSent();
  ensureConnected();
  queueStampWrites();
  if (!queued_.empty()) {
    // One statement goes with the queued writes; several (which only the
    // simple protocol takes) after them.
    if (!std::strchr(sql, ';')) {
      runQueuedWith(Queued{QByteArray(sql), {}});
      return;
    }
    Queued last = std::move(queued_.back());
    queued_.pop_back();
    runQueuedWith(std::move(last));
  }
  PGresult* res = pq.exec(pgconn(conn_), sql);
  const auto st = res ? pq.resultStatus(res) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) failWith(pq, res, pgconn(conn_));
  pq.clear(res);
}

std::unique_ptr<PgStatement> PgConnection::prepare(const QString& sql) {
  // The same statements come again and again (every read's look-ups): their
  // text for the server is made once per connection, as far as it keeps
  // (texts of up to 16 KB, 512 KB in all: a connection of a process with
  // many never holds much).
  constexpr qsizetype kLongestKept = 16 * 1024;
  constexpr qsizetype kBytesKept = 512 * 1024;
  auto kept = serverTexts_.constFind(sql);
  if (kept == serverTexts_.constEnd()) {
    int marks = 0;
    QByteArray text = postgresStatementText(sql, &marks);
    const qsizetype bytes = sql.size() * qsizetype(sizeof(QChar)) + text.size();
    if (text.size() > kLongestKept) return std::make_unique<PgStatement>(*this, std::move(text), marks);
    if (serverTextBytes_ + bytes > kBytesKept) {
      // Full: the texts of the moment are kept from now on.
      serverTexts_.clear();
      serverTextBytes_ = 0;
    }
    serverTextBytes_ += bytes;
    kept = serverTexts_.insert(sql, ServerText{std::move(text), marks});
  }
  return std::make_unique<PgStatement>(*this, kept->text, kept->marks);
}

std::unique_ptr<PgConnection::Result> PgConnection::run(const QByteArray& text,
                                                        const std::vector<std::optional<QByteArray>>& params) {
  const LibPq& pq = libpq();
  dropSent();
  ensureConnected();
  queueStampWrites();
  if (!queued_.empty()) return runQueuedWith(Queued{text, params});
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    values[i] = params[i] ? params[i]->constData() : nullptr;
    lengths[i] = params[i] ? int(params[i]->size()) : 0;
  }
  // Text values of unstated type: the server gives each the type its place
  // in the statement asks for (prepared too).
  PGresult* res = nullptr;
  const QByteArray name = preparedName(text, int(params.size()));
  if (!name.isEmpty()) {
    res = pq.execPrepared(pgconn(conn_), name.constData(), int(params.size()), values.data(), lengths.data(), nullptr,
                          0);
    const char* state = res && pq.resultStatus(res) == PGRES_FATAL_ERROR
                            ? pq.resultErrorField(res, PG_DIAG_SQLSTATE)
                            : nullptr;
    // A table changed under a prepared statement whose columns it names
    // ("cached plan must not change result type"): this run goes unprepared
    // (outside a transaction, so nothing else was ended by the failure) and
    // a later one prepares it anew.
    if (state && std::strcmp(state, "0A000") == 0) {
      if (prepared_.remove(text)) preparedBytes_ -= text.size();
      pq.clear(res);
      res = nullptr;
    }
  }
  if (!res)
    res = pq.execParams(pgconn(conn_), text.constData(), int(params.size()), nullptr, values.data(), lengths.data(),
                        nullptr, 0);
  const auto st = res ? pq.resultStatus(res) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) failWith(pq, res, pgconn(conn_));
  const char* tuples = pq.cmdTuples(res);
  changes_ = tuples && *tuples ? std::atoi(tuples) : 0;
  auto out = std::make_unique<Result>();
  out->res = res;
  return out;
}

QByteArray PgConnection::preparedName(const QByteArray& text, int marks) {
  // Reads of a row by its id spent half of the server's processor time
  // parsing and planning the same few statements (the session's and the
  // membership's look-ups, the row's read) again for every request. A text
  // this connection runs a second time is prepared on the server and from
  // then on only bound and run; the plan the server keeps for it is
  // planned again for its values where that is cheaper, as the server
  // decides for every prepared statement. Texts run once (lists of varying
  // length, one-off statements) stay unprepared; so does every text once
  // the connection holds kPreparedLimit, and every statement of a
  // transaction: a table changed by another process meanwhile fails a
  // prepared statement, which a statement outside one runs again
  // unprepared, and which would end a transaction.
  // The texts seen are kept up to 512 KB in all; once that is reached, the
  // ones seen once only make room.
  constexpr qsizetype kBytesSeen = 512 * 1024;
  constexpr int kPreparedLimit = 128;
  constexpr qsizetype kLongestText = 16 * 1024;
  const LibPq& pq = libpq();
  if (inTransaction_ || !pq.prepare || !pq.execPrepared || text.size() > kLongestText) return {};
  auto it = prepared_.find(text);
  if (it == prepared_.end()) {
    if (preparedBytes_ + text.size() > kBytesSeen) {
      for (auto seen = prepared_.begin(); seen != prepared_.end();) {
        if (!seen->isEmpty()) {
          ++seen;
          continue;
        }
        preparedBytes_ -= seen.key().size();
        seen = prepared_.erase(seen);
      }
    }
    if (preparedBytes_ + text.size() <= kBytesSeen) {
      prepared_.insert(text, QByteArray());
      preparedBytes_ += text.size();
    }
    return {};
  }
  if (!it->isEmpty() || preparedNow_ >= kPreparedLimit) return *it;
  const QByteArray name = "tolvane_" + QByteArray::number(++preparedSerial_);
  PGresult* made = pq.prepare(pgconn(conn_), name.constData(), text.constData(), marks, nullptr);
  if (!made || pq.resultStatus(made) != PGRES_COMMAND_OK) failWith(pq, made, pgconn(conn_));
  pq.clear(made);
  ++preparedNow_;
  *it = name;
  return name;
}

void PgConnection::send(const QByteArray& text, const std::vector<std::optional<QByteArray>>& params) {
  const LibPq& pq = libpq();
  dropSent();
  ensureConnected();
  if (!pq.sendQueryParams) {
    // Without it the statement runs now; its answer waits for takeSent.
    sentAnswer_ = run(text, params);
    sent_ = true;
    return;
  }
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    values[i] = params[i] ? params[i]->constData() : nullptr;
    lengths[i] = params[i] ? int(params[i]->size()) : 0;
  }
  if (!pq.sendQueryParams(pgconn(conn_), text.constData(), int(params.size()), nullptr, values.data(), lengths.data(),
                          nullptr, 0))
    failWith(pq, nullptr, pgconn(conn_));
  sent_ = true;
}

std::unique_ptr<PgConnection::Result> PgConnection::takeSent() {
  const LibPq& pq = libpq();
  if (!sent_) return nullptr;
  sent_ = false;
  if (sentAnswer_) return std::move(sentAnswer_);
  PGresult* answer = nullptr;
  PGresult* failure = nullptr;
  while (PGresult* r = pq.getResult(pgconn(conn_))) {
    const auto st = pq.resultStatus(r);
    if ((st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) && !answer) answer = r;
    else if (!failure && !answer) failure = r;
    else pq.clear(r);
  }
  if (!answer) failWith(pq, failure, pgconn(conn_));
  if (failure) pq.clear(failure);
  auto out = std::make_unique<Result>();
  out->res = answer;
  return out;
}

void PgConnection::waitSent() { takeSent(); }

bool PgConnection::takeSentIfAnswered() {
  const LibPq& pq = libpq();
  if (!sent_) return true;
  if (!sentAnswer_ && pq.isBusy) {
    pq.consumeInput(pgconn(conn_));
    if (pq.isBusy(pgconn(conn_)) && pq.status(pgconn(conn_)) == CONNECTION_OK) return false;
  }
  takeSent();
  return true;
}

void PgConnection::dropSent() {
  if (!sent_) return;
  try {
    takeSent();
  } catch (const SqlError&) {
    // Nobody asked for its answer; a broken connection shows on the next statement.
  }
}

void PgConnection::runLater(const QByteArray& text, std::vector<std::optional<QByteArray>> params) {
  if (!inTransaction_) {
    run(text, params);
    return;
  }
  queued_.push_back(Queued{text, std::move(params)});
}

namespace {

// Several processes (on several machines, with their clocks a little apart)
// stamp rows: a practice's stamps follow its own count, which its write
// transactions take in turn under the practice's lock, so that a later
// commit never bears an earlier stamp and a client's "changed since" misses
// nothing; different practices count side by side. A practice's count
// starts past the one count of older servers and never falls behind the
// count of the rows no practice owns.
constexpr const char* kStampStatement =
    "INSERT INTO practice_stamp_clock (office, last) VALUES ($1, greatest($2,"
    " (SELECT last + 1 FROM stamp_clock WHERE id = 1),"
    " (SELECT last + 1 FROM practice_stamp_clock WHERE office = 0)))"
    " ON CONFLICT (office) DO UPDATE SET last = greatest(practice_stamp_clock.last + 1, excluded.last)"
    " RETURNING last";

qint64 microsecondsNow() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

qint64 PgConnection::nextStamp(qint64 practice, qint64 now) {
  // A transaction's later stamps of a practice follow its first one here:
  // the practice's row of the count stays locked by this transaction to its
  // end, so no other one stamps between them, and the count is raised to
  // the last of them with the transaction's next statement.
  if (const std::optional<qint64> last = transactionStamp(practice)) {
    now = std::max(now, *last + 1);
    keepTransactionStamp(practice, now, false);
    return now;
  }
  auto answer = run(kStampStatement, {QByteArray::number(practice), QByteArray::number(now)});
  const LibPq& pq = libpq();
  if (pq.ntuples(answer->res) > 0) now = std::strtoll(pq.getvalue(answer->res, 0, 0), nullptr, 10);
  keepTransactionStamp(practice, now, true);
  return now;
}

std::optional<qint64> PgConnection::transactionStamp(qint64 practice) const {
  for (const Stamp& s : stamps_)
    if (s.practice == practice) return s.last;
  return std::nullopt;
}

void PgConnection::keepTransactionStamp(qint64 practice, qint64 stamp, bool stored) {
  if (!inTransaction_) return;
  auto it = std::find_if(stamps_.begin(), stamps_.end(), [&](const Stamp& s) { return s.practice == practice; });
  if (it == stamps_.end()) it = stamps_.insert(stamps_.end(), Stamp{practice, stamp, stamp});
  it->last = std::max(it->last, stamp);
  if (stored) it->stored = std::max(it->stored, stamp);
}

void PgConnection::queueStampWrites() {
  for (Stamp& s : stamps_) {
    if (s.last <= s.stored) continue;
    // The practice's row of the count exists: this transaction's first
    // stamp wrote it, and holds it locked.
    queued_.push_back(Queued{"UPDATE practice_stamp_clock SET last = greatest(last, $1) WHERE office = $2",
                             {QByteArray::number(s.last), QByteArray::number(s.practice)}});
    s.stored = s.last;
  }
}

void PgConnection::dropQueued() {
  queued_.clear();
  stamps_.clear();
}

std::unique_ptr<PgConnection::Result> PgConnection::runQueuedWith(Queued last) {
  const LibPq& pq = libpq();
  std::vector<Queued> batch = std::move(queued_);
  queued_.clear();
  batch.push_back(std::move(last));
  if (!pq.pipelines()) {
    for (size_t i = 0; i + 1 < batch.size(); ++i) run(batch[i].text, batch[i].params);
    return run(batch.back().text, batch.back().params);
  }
  PGconn* conn = pgconn(conn_);
  if (!pq.enterPipelineMode(conn)) failWith(pq, nullptr, conn);
  // Every statement of the batch, then one synchronisation point: the
  // server answers them in order, and skips the rest after a failure.
  bool sent = true;
  for (const Queued& q : batch) {
    std::vector<const char*> values(q.params.size());
    std::vector<int> lengths(q.params.size());
    for (size_t i = 0; i < q.params.size(); ++i) {
      values[i] = q.params[i] ? q.params[i]->constData() : nullptr;
      lengths[i] = q.params[i] ? int(q.params[i]->size()) : 0;
    }
    if (!pq.sendQueryParams(conn, q.text.constData(), int(q.params.size()), nullptr, values.data(), lengths.data(),
                            nullptr, 0)) {
      sent = false;
      break;
    }
  }
  if (!sent || !pq.pipelineSync(conn)) {
    pq.exitPipelineMode(conn);
    failWith(pq, nullptr, conn);
  }
  PGresult* answer = nullptr;
  PGresult* failure = nullptr;
  for (size_t i = 0; i < batch.size(); ++i) {
    while (PGresult* r = pq.getResult(conn)) {
      const auto st = pq.resultStatus(r);
      if (st == PGRES_FATAL_ERROR && !failure) failure = r;
      else if (i + 1 == batch.size() && !answer && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)) answer = r;
      else pq.clear(r);
    }
  }
  while (PGresult* r = pq.getResult(conn)) {
    const bool sync = pq.resultStatus(r) == PGRES_PIPELINE_SYNC;
    pq.clear(r);
    if (sync) break;
  }
  pq.exitPipelineMode(conn);
  if (failure || !answer) {
    if (answer) pq.clear(answer);
    failWith(pq, failure, conn);
  }
  const char* tuples = pq.cmdTuples(answer);
  changes_ = tuples && *tuples ? std::atoi(tuples) : 0;
  auto out = std::make_unique<Result>();
  out->res = answer;
  return out;
}

namespace {

// The statement that takes a practice's write lock (0: of the rows no
// practice owns), or the accounts' lock. Numbers only, never outside text.
QByteArray writeLockStatement(std::optional<qint64> practice) {
  if (!practice) return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriteLock).toLatin1();
  return QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)")
      .arg(qint32(kPracticeLockClass))
      .arg(qint32(quint32(quint64(*practice) & 0xffffffffu)))
      .toLatin1();
}

}  // namespace

void PgConnection::begin(std::optional<qint64> practice) {
  // A session the server ended is replaced before the transaction starts.
  dropSent();
  ensureConnected();
  dropQueued();
  inTransaction_ = true;
  lockedPractices_.clear();
  // The transaction and its lock in one round trip: a practice's writes
  // run one after the other, so every trip inside its lock is paid by each
  // of them in turn.
  try {
    if (practice && libpq().pipelines()) {
      // A practice's write takes its first stamp in the same trip: the
      // stamps of its rows then follow it here (nextStamp).
      queued_.push_back(Queued{"BEGIN", {}});
      queued_.push_back(Queued{writeLockStatement(practice), {}});
      auto answer = runQueuedWith(
          Queued{kStampStatement, {QByteArray::number(*practice), QByteArray::number(microsecondsNow())}});
      const LibPq& pq = libpq();
      if (pq.ntuples(answer->res) > 0)
        keepTransactionStamp(*practice, std::strtoll(pq.getvalue(answer->res, 0, 0), nullptr, 10), true);
    } else {
      exec(("BEGIN; " + writeLockStatement(practice)).constData());
    }
  } catch (...) {
    rollback();
    throw;
  }
  if (practice) lockedPractices_.push_back(*practice);
}

void PgConnection::lockPractice(qint64 practice) {
  if (!inTransaction_) return;
  if (std::find(lockedPractices_.begin(), lockedPractices_.end(), practice) != lockedPractices_.end()) return;
  exec(writeLockStatement(practice).constData());
  lockedPractices_.push_back(practice);
}

void PgConnection::commit() {
  // The queued writes go with the commit, in its round trip. The
  // transaction stays open until then: a connection lost since it began
  // fails the commit instead of being made anew, where a COMMIT would
  // answer success for a transaction the server had already ended (and the
  // queued writes would be written without the rest of it).
  auto end = [this] {
    inTransaction_ = false;
    lockedPractices_.clear();
    dropQueued();
  };
  try {
    exec("COMMIT");
  } catch (...) {
    end();
    throw;
  }
  end();
}

void PgConnection::rollback() {
  inTransaction_ = false;
  lockedPractices_.clear();
  dropQueued();
  if (libpq().status(pgconn(conn_)) != CONNECTION_OK) return;
  exec("ROLLBACK");
}

int PgConnection::socket() const { return libpq().socket(pgconn(conn_)); }

std::vector<PgNotification> PgConnection::takeNotifications(bool* lost) {
  const LibPq& pq = libpq();
  std::vector<PgNotification> out;
  if (lost) *lost = false;
  if (!pq.consumeInput(pgconn(conn_)) || pq.status(pgconn(conn_)) != CONNECTION_OK) {
    if (lost) *lost = true;
    return out;
  }
  while (PGnotify* n = pq.notifies(pgconn(conn_))) {
    out.push_back({QString::fromUtf8(n->relname), QByteArray(n->extra)});
    pq.freemem(n);
  }
  return out;
}

PgStatement::PgStatement(PgConnection& conn, QByteArray text, int marks)
    : conn_(conn), text_(std::move(text)), params_(size_t(marks)) {}

PgStatement::~PgStatement() = default;

void PgStatement::bind(int index, const SqlValue& value) {
  if (index < 1 || size_t(index) > params_.size()) throw SqlError(SQLITE_RANGE, "column index out of range");
  std::optional<QByteArray>& slot = params_[size_t(index - 1)];
  if (std::holds_alternative<std::nullptr_t>(value)) slot.reset();
  else if (auto* i = std::get_if<qint64>(&value)) slot = QByteArray::number(*i);
  else if (auto* d = std::get_if<double>(&value))
    slot = std::isnan(*d) ? QByteArray("NaN")
           : std::isinf(*d) ? QByteArray(*d > 0 ? "Infinity" : "-Infinity")
                            : QByteArray::number(*d, 'g', 17);
  else slot = std::get<QString>(value).toUtf8();
}

bool PgStatement::step() {
  if (!result_ && sent_) {
    sent_ = false;
    result_ = conn_.takeSent();
    row_ = -1;
  }
  if (!result_) {
    result_ = conn_.run(text_, params_);
    row_ = -1;
  }
  ++row_;
  return row_ < libpq().ntuples(result_->res);
}

void PgStatement::runLater() { conn_.runLater(text_, params_); }

void PgStatement::send() {
  conn_.send(text_, params_);
  sent_ = true;
}

bool PgStatement::isNull(int col) const { return libpq().getisnull(result_->res, row_, col) != 0; }

qint64 PgStatement::int64(int col) const {
  if (isNull(col)) return 0;
  const char* v = libpq().getvalue(result_->res, row_, col);
  // Booleans read as SQLite's 0 and 1.
  if (v[0] == 't' && v[1] == '\0') return 1;
  if (v[0] == 'f' && v[1] == '\0') return 0;
  return std::strtoll(v, nullptr, 10);
}

QString PgStatement::text(int col) const {
  if (isNull(col)) return {};
  return QString::fromUtf8(libpq().getvalue(result_->res, row_, col), libpq().getlength(result_->res, row_, col));
}

QByteArray PgStatement::bytes(int col) const {
  if (isNull(col)) return {};
  return QByteArray(libpq().getvalue(result_->res, row_, col), libpq().getlength(result_->res, row_, col));
}

#else  // built without libpq's header

bool postgresAvailable(QString* why) {
  if (why) *why = QStringLiteral("this build has no PostgreSQL engine (libpq-dev was missing)");
  return false;
}

struct PgConnection::Result {};

PgConnection::PgConnection(const QString&, const DatabaseTimeouts&) {
  throw SqlError(SQLITE_CANTOPEN, "this build has no PostgreSQL engine (libpq-dev was missing)");
}
PgConnection::~PgConnection() = default;
void PgConnection::startSession() {}
void PgConnection::ensureConnected() {}
void PgConnection::exec(const char*) {}
std::unique_ptr<PgStatement> PgConnection::prepare(const QString&) { return nullptr; }
std::unique_ptr<PgConnection::Result> PgConnection::run(const QByteArray&, const std::vector<std::optional<QByteArray>>&) {
  return nullptr;
}
void PgConnection::begin(std::optional<qint64>) {}
void PgConnection::lockPractice(qint64) {}
void PgConnection::commit() {}
void PgConnection::rollback() {}
void PgConnection::runLater(const QByteArray&, std::vector<std::optional<QByteArray>>) {}
std::optional<qint64> PgConnection::transactionStamp(qint64) const { return std::nullopt; }
qint64 PgConnection::nextStamp(qint64, qint64 now) { return now; }
void PgConnection::keepTransactionStamp(qint64, qint64, bool) {}
void PgConnection::queueStampWrites() {}
void PgConnection::dropQueued() {}
std::unique_ptr<PgConnection::Result> PgConnection::runQueuedWith(Queued) { return nullptr; }
int PgConnection::socket() const { return -1; }
std::vector<PgNotification> PgConnection::takeNotifications(bool*) { return {}; }
PgStatement::PgStatement(PgConnection& conn, QByteArray text, int marks) : conn_(conn), text_(std::move(text)) {
  (void)marks;
}
PgStatement::~PgStatement() = default;
void PgStatement::bind(int, const SqlValue&) {}
bool PgStatement::step() { return false; }
void PgStatement::runLater() {}
void PgStatement::send() {}
void PgConnection::send(const QByteArray&, const std::vector<std::optional<QByteArray>>&) {}
std::unique_ptr<PgConnection::Result> PgConnection::takeSent() { return nullptr; }
bool PgConnection::takeSentIfAnswered() { return true; }
void PgConnection::waitSent() {}
void PgConnection::dropSent() {}
bool PgStatement::isNull(int) const { return true; }
qint64 PgStatement::int64(int) const { return 0; }
QString PgStatement::text(int) const { return {}; }
QByteArray PgStatement::bytes(int) const { return {}; }

#endif

}  // namespace tolvane::backend
