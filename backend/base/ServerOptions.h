#pragma once
// The settings of the local backend's sign-in service and the limits of what
// one client may take of it, apart from the server so that the parts that
// follow them need not include it.

#include <QMap>
#include <QString>
#include <QStringList>

namespace tolvane::backend {

// The sign-in service's settings: registration, the mailed links and the
// rate limits.
struct AuthOptions {
  // Every registration needs its mailed link (tolvane-backend
  // --confirm-by-mail). Off: a registration without an open invitation is
  // confirmed at once, so that a one-machine practice gets in directly.
  bool confirmByMail = false;
  // A first confirmed account without invitation gets a new practice
  // (tolvane-backend --no-registration closes it).
  bool registrationOpen = true;
  // Where mailed links may lead back to; anything else is refused.
  QStringList redirectAllowList{QStringLiteral("de.velmor.praxis://login-callback")};
  QString mailFrom = QStringLiteral("Tolvane <no-reply@tolvane.localhost>");
  // The links' base; empty: this server's own address with its port.
  QString publicUrl;
  int mailIntervalSeconds = 60;       // one mail per address
  int requestWindowSeconds = 300;     // the window of the limits below
  int requestsPerAddress = 30;        // sign-in and mail requests
  // Per client: its network address, where that tells clients apart (not
  // on loopback, where every device of the machine has the same one;
  // behind a proxy, the address the proxy forwards).
  int requestsPerClient = 300;
  // Failed password grants of an address from one source (the client as
  // requestsPerClient tells it) that cost nothing; after them each try of
  // that source waits 2, 4, 8 … seconds, at most
  // failedPasswordMaxDelaySeconds. The owner from another source is not held.
  int failedPasswordsPerAddress = 5;
  int failedPasswordMaxDelaySeconds = 60;
  // Wrong PINs of `prove_therapist_unlock`, within requestWindowSeconds:
  // per therapist, those that cost nothing before each try waits as after
  // wrong passwords (tolvane-backend --failed-unlocks); per practice, all
  // its therapists' together before every try is refused until the window
  // has passed (--failed-unlocks-per-practice). Both answer 429.
  int failedUnlocksPerTherapist = 5;
  int failedUnlocksPerPractice = 30;
  int linkLifetimeSeconds = 3600;     // mailed one-time tokens
  int codeLifetimeSeconds = 300;      // the auth code of a link
  // A refresh token presented again within this many seconds of its
  // rotation gets the session's current tokens (the device ended before it
  // kept them); later, or a token rotated twice since, is reuse and ends the
  // session (tolvane-backend --refresh-reuse-seconds; 0: always reuse).
  int refreshTokenReuseSeconds = 10;
};

// What one client may take of the server (docs/backend.md, "Limits").
struct ServerLimits {
  // Request bodies of tables, procedures, sign-in and functions; a larger
  // one is answered 413 before its rest is read (tolvane-backend --max-body-kb).
  qint64 bodyBytes = qint64(1) << 20;
  // Functions that take more than that, by name, refused from the head on
  // like the others: a dictated examination carries its recording (half an
  // hour of speech is about 10 MB as Base64), the readings of documents a
  // picture or a PDF of several pages.
  QMap<QString, qint64> functionBodyBytes{{QStringLiteral("fill_examination_form"), qint64(16) << 20},
                                          {QStringLiteral("gemini_scan"), qint64(4) << 20},
                                          {QStringLiteral("analyze_anamnesis_form"), qint64(16) << 20},
                                          {QStringLiteral("analyze_practice_documents"), qint64(16) << 20}};
  // Storage requests; an upload is also held to its bucket's own limit,
  // both before its body is read.
  qint64 uploadBytes = qint64(50) << 20;
  // Rows one request of a member writes: the items of an insert, the rows
  // an update or delete by filter meets, the row lists of the procedures
  // that replace a set (tolvane-backend --max-rows-per-request). More are
  // answered 413 before any is written; the service's own work is free.
  int rowsPerRequest = 10000;
  // Threads that answer requests of tables and procedures, each with its
  // own database connection, beside the main thread that receives them
  // (tolvane-backend --request-threads): one slow request holds up its own
  // thread only. Reads go to these (on PostgreSQL more: readerThreads);
  // writes on the embedded file to one more thread of their own (the file
  // takes one writer at a time), on PostgreSQL to as many as these
  // (practices write side by side). 0: every request on the main thread.
  int requestThreads = 4;
  // Threads for reads when not 0 (tolvane-backend --request-threads sets
  // it too). 0: on PostgreSQL one for each core this process may run on,
  // from requestThreads up to 16 (a read waits for the database server most
  // of its time, so a thread each core keeps the cores busy where fewer
  // threads leave them idle), on the file requestThreads.
  int readerThreads = 0;
  // Bodies over 64 KB being received at once; more wait for 503 and a retry.
  int largeBodiesAtOnce = 8;
  // Realtime: channels per connection (--max-channels), bindings per join,
  // unsent bytes a connection may queue before it is closed, and seconds a
  // connection may send nothing (the clients' heartbeat comes every 25–30 s).
  int channelsPerConnection = 100;
  int bindingsPerJoin = 100;
  qint64 sendQueueBytes = qint64(16) << 20;
  int idleSeconds = 120;
};

// How long the server waits for PostgreSQL, on every connection it opens
// (tolvane-backend --db-statement-timeout-ms and the options beside it; 0
// turns one off). A request that runs into one answers 503, so that a lock
// held elsewhere or a server gone silent makes no request wait unbounded.
struct DatabaseTimeouts {
  int statementTimeoutMs = 30000;          // one statement
  int lockTimeoutMs = 10000;               // waiting for a row, table or a practice's write lock
  int idleInTransactionTimeoutMs = 60000;  // a transaction left open (its holder frozen)
  int connectTimeoutSeconds = 10;
  // TCP keepalive: the first probe after this many idle seconds, then one
  // every interval; the connection counts as lost after `count` unanswered.
  int keepaliveIdleSeconds = 30;
  int keepaliveIntervalSeconds = 10;
  int keepaliveCount = 3;
};

}  // namespace tolvane::backend
