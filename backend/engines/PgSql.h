#pragma once
// The PostgreSQL engine behind the storage seam (Sql.h): one libpq
// connection, statements with every value bound as a parameter, and the
// notifications of LISTEN. libpq itself is loaded at the first connection,
// so that the embedded engine never loads it.

#include "base/ServerOptions.h"
#include "engines/SqlValue.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tolvane::backend {

// Whether libpq can be loaded here; `why` tells what is missing.
bool postgresAvailable(QString* why = nullptr);

// The statement text as PostgreSQL reads it: the `?` marks outside quotes
// numbered $1, $2, … (their count in `marks`), and SQLite's JSON field
// paths '$.name' read as the key 'name'.
QByteArray postgresStatementText(const QString& sql, int* marks = nullptr);

class PgStatement;

struct PgNotification {
  QString channel;
  QByteArray payload;
};

class PgConnection {
 public:
  // Connects with the timeouts and keepalive of `timeouts`; the
  // connection string's own keepalive and connect timeout win over them.
  explicit PgConnection(const QString& conninfo, const DatabaseTimeouts& timeouts = {});  // throws SqlError
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  void exec(const char* sql);
  std::unique_ptr<PgStatement> prepare(const QString& sql);
  int changes() const { return changes_; }
  // The connection string it was opened with (for a second connection).
  QString conninfo() const { return QString::fromUtf8(conninfo_); }
  const DatabaseTimeouts& timeouts() const { return timeouts_; }
  // A write transaction. Of a practice (`practice`): it takes that
  // practice's write lock, so that writes of different practices run side
  // by side across processes while one practice's rules still read, check
  // and write one request after the other. Without: the lock of the rows no
  // practice owns and of the accounts (sign-in, sessions).
  void begin(std::optional<qint64> practice = std::nullopt);
  // Inside a transaction: takes a practice's write lock unless this
  // transaction holds it already (a service write that reaches a practice's
  // rows; 0: the rows no practice owns).
  void lockPractice(qint64 practice);
  void commit();
  void rollback();
  bool inTransaction() const { return inTransaction_; }

  // Inside a transaction: a write whose answer nobody reads (a row's write,
  // its history row). It goes to the server with this connection's next statement (the
  // commit at the latest) instead of in a round trip of its own, and its
  // failure fails that statement. Outside a transaction it runs now.
  void runLater(const QByteArray& text, std::vector<std::optional<QByteArray>> params);
  // The next change stamp of a practice's rows (0: of the rows no practice
  // owns), `now` (microseconds) or later.
  qint64 nextStamp(qint64 practice, qint64 now);

  // The socket to watch for notifications, and the ones that arrived
  // (reading what the socket holds); `lost` tells a connection that broke.
  int socket() const;
  // How many sessions this connection has had: one more after each
  // reconnection (which ends a LISTEN).
  int sessions() const { return sessions_; }
  std::vector<PgNotification> takeNotifications(bool* lost = nullptr);

  // Internal: runs a statement with its parameters (null: SQL NULL).
  struct Result;
  std::unique_ptr<Result> run(const QByteArray& text, const std::vector<std::optional<QByteArray>>& params);

  // One statement sent without waiting for its answer, which takeSent()
  // reads; any other statement of this connection first reads (and drops) it.
  void send(const QByteArray& text, const std::vector<std::optional<QByteArray>>& params);
  std::unique_ptr<Result> takeSent();
  // Waits for the sent statement's answer and drops it; throws its failure.
  void waitSent();
  // Reads the sent statement's answer if it has come (true: none is left
  // to read); never waits. Throws the statement's failure.
  bool takeSentIfAnswered();

 private:
  void ensureConnected();
  void startSession();
  struct Queued {
    QByteArray text;
    std::vector<std::optional<QByteArray>> params;
  };
  // The stamps taken here since the count was raised, as writes to it.
  void queueStampWrites();
  // The queued writes and then `last` in one round trip; the answer of `last`.
  std::unique_ptr<Result> runQueuedWith(Queued last);
  void dropQueued();
  void dropSent();
  // The name of the server's prepared statement of `text` (with `marks`
  // values), preparing it at its second run; empty: run it unprepared.
  QByteArray preparedName(const QByteArray& text, int marks);
  // The last stamp a practice's rows took in this transaction (none yet:
  // nullopt), and one taken (`stored`: by the practice's count itself).
  std::optional<qint64> transactionStamp(qint64 practice) const;
  void keepTransactionStamp(qint64 practice, qint64 stamp, bool stored);

  // What the server says outside a statement (PgSql.cpp).
  friend struct PgNotices;

  void* conn_ = nullptr;  // PGconn
  // The server said why it ended the session (a restart or a stop of the
  // server): the next statement connects anew and the log says so.
  bool endedByServer_ = false;
  QByteArray conninfo_;
  DatabaseTimeouts timeouts_;
  int changes_ = 0;
  bool inTransaction_ = false;
  int sessions_ = 0;
  std::vector<qint64> lockedPractices_;  // the practices this transaction holds the lock of
  std::vector<Queued> queued_;           // runLater's writes not yet sent
  struct Stamp {
    qint64 practice = 0;
    qint64 last = 0;    // the last stamp taken in this transaction
    qint64 stored = 0;  // what the practice's count holds of it
  };
  std::vector<Stamp> stamps_;
  // The statements' texts as the server reads them, by the text asked for.
  struct ServerText {
    QByteArray text;
    int marks = 0;
  };
  QHash<QString, ServerText> serverTexts_;
  qsizetype serverTextBytes_ = 0;  // of the texts kept there, both forms
  // The texts run on this session: their prepared statement's name, empty
  // while run once only.
  QHash<QByteArray, QByteArray> prepared_;
  qsizetype preparedBytes_ = 0;  // of the texts kept there
  int preparedNow_ = 0;     // prepared statements of this session
  quint64 preparedSerial_ = 0;
  bool sent_ = false;  // a statement's answer is still to be read (send)
  std::unique_ptr<Result> sentAnswer_;  // without libpq's sending: the answer read at once
};

class PgStatement {
 public:
  PgStatement(PgConnection& conn, QByteArray text, int marks);
  ~PgStatement();
  void bind(int index, const SqlValue& value);  // 1-based
  bool step();
  // Runs it with the connection's next statement (PgConnection::runLater).
  void runLater();
  // Sends it now and reads its rows later: step() waits for them.
  void send();
  bool isNull(int col) const;
  qint64 int64(int col) const;
  QString text(int col) const;
  QByteArray bytes(int col) const;

 private:
  PgConnection& conn_;
  QByteArray text_;
  std::vector<std::optional<QByteArray>> params_;
  std::unique_ptr<PgConnection::Result> result_;
  int row_ = -1;
  bool sent_ = false;
};

}  // namespace tolvane::backend
