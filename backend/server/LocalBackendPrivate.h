#pragma once
// The inside of LocalBackend, shared by its files: the server's state
// (LocalBackendPrivate), the HTTP answers, the routing
// (LocalBackendRoutes.cpp), the HTTP server and its socket
// (LocalBackendHttp.cpp), the daily runs (LocalBackendDaily.cpp) and the
// start (LocalBackend.cpp). Nothing outside backend/ includes it.

#include "server/LocalBackend.h"

#include "ai/AiFunctions.h"
#include "auth/Auth.h"
#include "auth/RateLimits.h"
#include "authflows/AuthFlows.h"
#include "engines/Sql.h"
#include "mail/Dunning.h"
#include "mail/MailDelivery.h"
#include "mail/PatientMails.h"
#include "realtime/ChangeFeed.h"
#include "realtime/Realtime.h"
#include "rest/Engine.h"
#include "rest/EnginePool.h"
#include "rest/Functions.h"
#include "server/RequestGuard.h"
#include "storage/Storage.h"
#include "storage/UploadBody.h"

#include <QDateTime>
#include <QHash>
#include <QHttpServerRequest>
#include <QHostAddress>
#include <QUrl>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace tolvane::backend {

// The HTTP answers every part of the server builds (LocalBackendHttp.cpp).
namespace http {
const char* reasonPhrase(int status);
QByteArray methodName(QHttpServerRequest::Method m);
QByteArray encodeReply(const HttpReply& r);
// The same answer as its head (status line and headers) and its body, the
// reply's own bytes (none for HEAD): written one after the other, a page of
// rows goes out without a copy of itself behind its head.
struct EncodedReply {
  QByteArray head;
  QByteArray body;
};
EncodedReply encodeReplyParts(const HttpReply& r);
HttpReply jsonReply(int status, const Json& body);
// The answer to a request that failed inside the server; the cause goes to
// the log only.
HttpReply internalErrorReply(const char* where, const char* cause);
// 503 for a database that cannot serve now, in the error shape of the
// request's area; none for any other failure.
std::optional<HttpReply> unavailableReply(const std::exception& e, bool storage);
// The answer of a test's injected fault with a status.
HttpReply injectedFaultReply(const FaultRule& fault);
bool isWebSocketUpgrade(const QHttpServerRequest& request);
}  // namespace http

class BackendHttpServer;
class ConnectionThread;

// A request as the routes read it: a copy of Qt's, which can be neither
// copied nor moved, so that a request received on a connection thread
// (LocalBackendOptions::connectionThreads) can be answered on the server's
// thread. It holds what Qt's request gives for the header names the routes
// ask for (kNamesRead), so each reads exactly what it read from Qt's.
class HttpRequest {
 public:
  explicit HttpRequest(const QHttpServerRequest& request);
  // The header `name`, as QHttpServerRequest::value gives it.
  QByteArray value(const QByteArray& name) const;
  const QUrl& url() const { return url_; }
  QHttpServerRequest::Method method() const { return method_; }
  const QList<QPair<QByteArray, QByteArray>>& headers() const { return headers_; }
  const QByteArray& body() const { return body_; }
  const QHostAddress& remoteAddress() const { return remote_; }

 private:
  QUrl url_;
  QHttpServerRequest::Method method_;
  QList<QPair<QByteArray, QByteArray>> headers_;
  QByteArray body_;
  QHostAddress remote_;
  std::vector<QByteArray> values_;  // in the order of kNamesRead
};

// A request of tables or procedures that a thread of the pools answers.
struct DeferredRest {
  bool write = false;
  qint64 practice = 0;  // the caller's practice (0: none)
  std::function<HttpReply(Engine&)> run;
  // A function that waits on an outside service: run on the outside pool.
  std::function<HttpReply()> runOutside;
};

class LocalBackendPrivate {
 public:
  ~LocalBackendPrivate();
  LocalBackend* q = nullptr;
  LocalBackendOptions options;
  SqlDb db;
  std::unique_ptr<Auth> auth;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<AuthFlows> flows;
  std::function<qint64()> authClock;
  std::function<qint64()> realtimeClock;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<MailDelivery> mail;  // the release and delivery of held e-mails
  std::unique_ptr<DunningSchedule> dunning;  // the daily reminder and dunning run
  // The day's later runs of the patient mails (the reminders of what was
  // booked after the morning's run for the next day).
  std::unique_ptr<DunningSchedule> laterRuns;
  // The patient mails of a daily run under way, booked slice by slice
  // (LocalBackend::beginDailyJobs); a slice queued for a run that a stop
  // ended finds another generation and does nothing.
  std::unique_ptr<PatientMailRun> dailyRun;
  quint64 dailyRunGeneration = 0;
  int dailyRunSlice = 10;
  FunctionRegistry functions;
  std::shared_ptr<AiServiceSlot> ai;  // the AI service of the moment (none in it: no service)
  // The functions that wait on a service outside this machine, each call on
  // a thread of its own (FunctionEntry::outside).
  QThreadPool outsideCalls;
  std::unique_ptr<RealtimeServer> realtime;
  std::unique_ptr<ChangeFeed> feed;  // PostgreSQL: the other processes' changes and ended sessions
  std::unique_ptr<BackendHttpServer> server;
  // Threads that each serve the plain HTTP connections handed to them
  // (LocalBackendOptions::connectionThreads): their requests are read and
  // their answers sent there, reads of tables go from there to the reader
  // threads, every other request to the server's thread and back.
  std::vector<std::unique_ptr<ConnectionThread>> connectionThreads;
  std::size_t nextConnectionThread = 0;  // this thread only
  // Held by the connection threads while they read `readers` and
  // `writers`, by this thread alone while it makes them anew.
  mutable std::shared_mutex poolsMutex;
  // The threads of reads of tables and procedures (ServerLimits::readerThreads).
  std::unique_ptr<EnginePool> readers;
  // Writes by practice: one practice's always on the same thread (they run
  // one after the other anyway), different practices' on different ones.
  std::vector<std::unique_ptr<EnginePool>> writers;
  // The writer of each practice seen, in turn as they come (this thread
  // only): the first practices to write each get a thread of their own,
  // whatever their ids, so that one waiting for its lock holds up no other.
  QHash<qint64, std::size_t> writerOfPractice;
  EnginePool& writerFor(qint64 practice) {
    auto it = writerOfPractice.constFind(practice);
    if (it == writerOfPractice.constEnd())
      it = writerOfPractice.insert(practice, std::size_t(writerOfPractice.size()));
    return *writers[*it % writers.size()];
  }
  std::function<std::optional<QString>(const QString& zip)> postalLookup;
  quint16 port = 0;
  std::mutex faultMutex;
  QList<FaultRule> faults;
  // The maker's inbox is open to the public key: messages per address
  // (routeChecked, this thread only).
  RateCounter inboxPosts;

  // Answers a request; nothing thrown below leaves it. A request of tables
  // or procedures that a pool's thread answers is left in `deferred`
  // instead (when given).
  HttpReply route(const HttpRequest& request, DeferredRest* deferred = nullptr);
  HttpReply routeChecked(const HttpRequest& request, const QString& path, const QByteArray& method,
                         const QString& encodedPath, DeferredRest* deferred);
  // Committed changes, in their order: each to this process's realtime
  // channels and the signal, then all to the other processes at once.
  void publishChanges(const std::vector<ChangeEvent>& changes);
  // Starts the pools' threads.
  void startPools();
  // Makes the running pools' threads anew (their engines take changed
  // settings); a daily run under way waited on the old ones and goes on.
  void restartPools() {
    if (!readers) return;
    {
      std::unique_lock hold(poolsMutex);
      readers.reset();
      writers.clear();
      startPools();
    }
    if (dailyRun) continueDailyRun(++dailyRunGeneration);
  }
  // What the daily run's mails need of the server: the release of a held
  // mail, the store of a file it made.
  ReleaseHeldMail releaseHeldMail();
  PatientMailFiles patientMailFiles();
  // The daily run's first job; one that fails leaves the mails to run.
  void runDailyDunning(const QDateTime& now, std::optional<qint64> onlyOffice = std::nullopt);
  // Begins a run of the patient mails (after the dunning when `withDunning`),
  // over every practice or `onlyOffice`; false when one is under way.
  bool beginDailyRun(const QDateTime& now, std::optional<qint64> onlyOffice, bool withDunning);
  // run_daily_mails: an administrator starts her practice's daily run now.
  HttpReply runDailyMailsNow(const FunctionCall& call);
  QDateTime dailyNow() const {
    return options.dailyClock ? options.dailyClock() : QDateTime::currentDateTimeUtc();
  }
  // The file that says a daily run is under way, from its beginning to its
  // end: found at a start, the run is taken up again.
  QString dailyRunMarker() const { return options.dataDir + QStringLiteral("/daily-run.pending"); }
  // The next slice of the daily run once the writes that came meanwhile
  // are done, then that slice.
  void continueDailyRun(quint64 generation);
  void runDailySlice(quint64 generation);
  QString clientKeyOf(const HttpRequest& request) const;
  // The caller a request's key and bearer token name, or the answer that
  // refuses them; the session is looked up on `db` (a pool thread's own
  // connection) or on the server's.
  std::optional<HttpReply> resolveCaller(const QByteArray& apikey, const QByteArray& authz, const QString& path,
                                         Caller& caller, bool& bearerIsUser, SqlDb* db = nullptr) const;
  // The whole reply to an upload received into a file (empty: drop the
  // connection).
  QByteArray answerSpooledUpload(const SpooledUpload& upload);
  HttpReply routeAuth(const QByteArray& method, const QString& path, const HttpRequest& request,
                      const std::optional<Caller>& bearer, bool bearerIsUser);
  std::optional<FaultRule> takeFault(const QByteArray& method, const QString& path);
  // Makes the HTTP server, starts the pools and listens (the options'
  // host, port and TLS files); the port. BackendError when it cannot.
  quint16 listen();
  // Closes the connection threads' connections and ends the threads (their
  // answers still on their way are dropped with the connections).
  void stopConnectionThreads();
  // Closes the HTTP server (its connections with it).
  void closeServer();
};

}  // namespace tolvane::backend
