/*
 * Runs an HTTP and WebSocket server over one database, with sign-in, table, storage and function
 * requests. BackendHttpServer gives a request its turn among the connection's answers and passes
 * it to route(), which answers on the server's thread or leaves a closure for a thread pool; the
 * pool's answer returns through the event loop to deliver(). LocalBackend::start() builds the
 * parts held in LocalBackendPrivate in the order they need each other, and stop() takes them down
 * again. Committed changes meet in publishChange(). The daily mail run works in slices between
 * requests. LocalBackendThread puts a backend on its own thread and blocks the caller during calls
 * into it.
 */
#include "LocalBackend.h"

#include "AiFunctions.h"
#include "AccidentInsurerCatalogue.h"
#include "Provisioning.h"

#include "CalendarFeed.h"

#include "AccessFunctions.h"
#include "BankFunctions.h"
#include "OfficeFunctions.h"
#include "AddressLookup.h"
#include "AppointmentMails.h"
#include "InvoiceRules.h"
#include "Dunning.h"
#include "PatientMails.h"
#include "InvoiceFunctions.h"
#include "CoPaymentRequests.h"
#include "PdfFunctions.h"
#include "PrescriptionScanMail.h"
#include "MailDelivery.h"
#include "MailingFunctions.h"
#include "DefaultCatalogue.h"
#include "GkvPayerData.h"
#include "GkvKeyListData.h"
#include "GeocacheData.h"
#include "Auth.h"
#include "AuthFlows.h"
#include "ChangeFeed.h"
#include "Engine.h"
#include "EnginePool.h"
#include "FunctionArgs.h"
#include "Functions.h"
#include "PgSchema.h"
#include "RateLimits.h"
#include "Realtime.h"
#include "RequestGuard.h"
#include "QueryCompiler.h"
#include "Sql.h"
#include "Storage.h"
#include "UploadBody.h"
#include "DemoFunctions.h"
#include "PracticeKeys.h"
#include "PracticeQr.h"
#include "PrivateFiles.h"
#include "FormSessions.h"

#include "core/Log.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QDir>
#include <QHash>
#include <QHttpServerRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <map>
#include <mutex>

namespace tolvane::backend {

namespace {

// A status missing from this list still gets a well-formed status line, with the word "Status" as
// its phrase.
const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

// A method outside the list becomes "OTHER". In the table branch of routeChecked() that counts as
// a write, because only GET and HEAD are taken as reads there.
QByteArray methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
  }
}

// Content-Length comes from the body even when `noBody` holds the body back, so a HEAD answer
// states the length the GET would have had. The headers of a reply must not carry a Content-Length
// of their own, or it would go out twice.
QByteArray encodeReply(const HttpReply& r) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n";
  if (!r.noBody) out += r.body;
  return out;
}

// Messages to the maker's inbox per sending address and hour.
constexpr int kInboxPostsPerWindow = 20;
// 60 * 60 * 1000 = 3,600,000 milliseconds, one hour.
constexpr qint64 kInboxWindowMs = 60 * 60 * 1000;

HttpReply jsonReply(int status, const Json& body) {
  return HttpReply{status, {{"Content-Type", "application/json; charset=utf-8"}}, jsonText(body).toUtf8()};
}

// The answer to a request that failed inside the server. The cause goes to
// the log only: it may name tables, values or internals.
HttpReply internalErrorReply(const char* where, const char* cause) {
  logf(QStringLiteral("⚠️ local backend: %1 failed: %2"), where, cause);
  return jsonReply(500, Json{{"code", "XX000"}, {"details", nullptr}, {"hint", nullptr},
                             {"message", "internal server error"}});
}

// The answer to a request the database cannot serve now (PostgreSQL
// stopped, restarting or out of reach; a timeout struck): 503 with the
// reason, in the error shape of the request's area. Nothing otherwise.
std::optional<HttpReply> unavailableReply(const std::exception& e, bool storage) {
  // No text means the exception is no database outage; callers then go on to their own 500 answer.
  const auto text = unavailableDatabaseText(e);
  if (!text) return std::nullopt;
  logf(QStringLiteral("⚠️ local backend: database unavailable: %1"), QString::fromUtf8(e.what()));
  HttpReply reply = storage ? jsonReply(503, Json{{"statusCode", "503"}, {"error", "unavailable"}, {"message", text->toStdString()}})
                            : jsonReply(503, Json{{"code", "PGRST003"}, {"details", nullptr}, {"hint", nullptr},
                                                  {"message", text->toStdString()}});
  // Asks the client to wait one second before it tries again.
  reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
  return reply;
}

// The answer of a test's injected fault with a status.
HttpReply injectedFaultReply(const FaultRule& fault) {
  return jsonReply(fault.status, Json{{"code", "injected"}, {"details", nullptr}, {"hint", nullptr},
                                      {"message", "injected fault"}});
}

bool isWebSocketUpgrade(const QHttpServerRequest& request) {
  return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

}  // namespace

// Declared ahead because LocalBackendPrivate owns the server through a pointer while the server's
// methods need the full LocalBackendPrivate.
class BackendHttpServer;

// A request of tables or procedures that a thread of the pools answers.
struct DeferredRest {
  // Chooses the pool in BackendHttpServer::handle(): true goes to the practice's writer, false to
  // the shared readers.
  bool write = false;
  qint64 practice = 0;  // the caller's practice (0: none)
  // Runs after the request object is gone, so it must hold copies of everything it needs from the
  // request. The engine it gets belongs to the pool's thread.
  std::function<HttpReply(Engine&)> run;
  // A function that waits on an outside service: run on the outside pool.
  std::function<HttpReply()> runOutside;
};

// The state behind one LocalBackend. The server's thread works with `db` and `engine`; the pools'
// threads open connections and engines of their own and reach back only through queued calls.
// `faults` has its own mutex.
class LocalBackendPrivate {
 public:
  // Set by LocalBackend's constructor. It emits the signals and is the receiver of calls queued
  // back to the server's thread.
  LocalBackend* q = nullptr;
  LocalBackendOptions options;
  // The connection of the server's thread. Auth, the engine, the flows and the storage are built
  // on it, so it is closed after them.
  SqlDb db;
  std::unique_ptr<Auth> auth;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<AuthFlows> flows;
  // Kept here as well as in its users, so that a clock set before start() is handed over once they
  // exist.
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
  // Raised when a run begins, when the pools are made anew and at a stop. A queued slice carries
  // the number it was queued under: with a slice waiting as 4, restartPools() raises the number to
  // 5 and the old slice returns without work.
  quint64 dailyRunGeneration = 0;
  // How much one step of the run takes on before requests get their turn again; setDailyRunSlice()
  // keeps it at 1 or more.
  int dailyRunSlice = 10;
  FunctionRegistry functions;
  std::shared_ptr<const AiProvider> ai;  // none: no AI service configured
  // The functions that wait on a service outside this machine, each call on
  // a thread of its own (FunctionEntry::outside).
  QThreadPool outsideCalls;
  std::unique_ptr<RealtimeServer> realtime;
  std::unique_ptr<ChangeFeed> feed;  // PostgreSQL: the other processes' changes and ended sessions
  std::unique_ptr<BackendHttpServer> server;
  // The threads of table and procedure requests (ServerLimits::requestThreads).
  std::unique_ptr<EnginePool> readers;
  // Writes by practice: one practice's always on the same thread (they run
  // one after the other anyway), different practices' on different ones.
  std::vector<std::unique_ptr<EnginePool>> writers;
  // The writer of each practice seen, in turn as they come (this thread
  // only): the first practices to write each get a thread of their own,
  // whatever their ids, so that one waiting for its lock holds up no other.
  QHash<qint64, std::size_t> writerOfPractice;
  // The writer is the practice's place in the order of first appearance, modulo the number of
  // writers. With 4 writers, practices 90, 17 and 33 get writers 0, 1 and 2, and the fifth
  // practice seen shares writer 0. Callers check that `writers` is not empty, since the modulo
  // would divide by zero.
  EnginePool& writerFor(qint64 practice) {
    auto it = writerOfPractice.constFind(practice);
    // The size is read before the insertion, so the first practice gets 0. Callers without a
    // practice arrive as practice 0 and take a place like the others.
    if (it == writerOfPractice.constEnd())
      it = writerOfPractice.insert(practice, std::size_t(writerOfPractice.size()));
    return *writers[*it % writers.size()];
  }
  std::function<std::optional<QString>(const QString& zip)> postalLookup;
  // The port really listened on, 0 while stopped. It can differ from the configured one when that
  // is 0.
  quint16 port = 0;
  // Guards `faults`, which addFault() and clearFaults() change while requests and uploads look for
  // a match.
  std::mutex faultMutex;
  QList<FaultRule> faults;
  // The maker's inbox is open to the public key: messages per address
  // (routeChecked, this thread only).
  RateCounter inboxPosts;

  // Answers a request; nothing thrown below leaves it. A request of tables
  // or procedures that a pool's thread answers is left in `deferred`
  // instead (when given).
  HttpReply route(const QHttpServerRequest& request, DeferredRest* deferred = nullptr);
  HttpReply routeChecked(const QHttpServerRequest& request, const QString& path, const QByteArray& method,
                         const QString& encodedPath, DeferredRest* deferred);
  // A committed change: to this process's realtime channels, the signal,
  // and the other processes.
  void publishChange(const ChangeEvent& e);
  // Starts the pools' threads.
  void startPools();
  // Makes the running pools' threads anew (their engines take changed
  // settings); a daily run under way waited on the old ones and goes on.
  void restartPools() {
    // Without pools there is nothing to make anew: the backend is not started, or it works without
    // request threads.
    if (!readers) return;
    readers.reset();
    writers.clear();
    startPools();
    // The number is raised before the run goes on, so anything the old pools had already queued is
    // dropped and cannot step the run a second time.
    if (dailyRun) continueDailyRun(++dailyRunGeneration);
  }
  // What the daily run's mails need of the server: the release of a held
  // mail, the store of a file it made.
  ReleaseHeldMail releaseHeldMail();
  StorePatientMailFile storePatientMailFile();
  // The daily run's first job; one that fails leaves the mails to run.
  void runDailyDunning(const QDateTime& now, std::optional<qint64> onlyOffice = std::nullopt);
  // Begins a run of the patient mails (after the dunning when `withDunning`),
  // over every practice or `onlyOffice`; false when one is under way.
  bool beginDailyRun(const QDateTime& now, std::optional<qint64> onlyOffice, bool withDunning);
  // run_daily_mails: an administrator starts her practice's daily run now.
  HttpReply runDailyMailsNow(const FunctionCall& call);
  QDateTime dailyNow() const {
    // A clock from the options stands in for the system time, so a run can be made for a chosen
    // day.
    return options.dailyClock ? options.dailyClock() : QDateTime::currentDateTimeUtc();
  }
  // The file that says a daily run is under way, from its beginning to its
  // end: found at a start, the run is taken up again.
  QString dailyRunMarker() const { return options.dataDir + QStringLiteral("/daily-run.pending"); }
  // The next slice of the daily run once the writes that came meanwhile
  // are done, then that slice.
  void continueDailyRun(quint64 generation);
  void runDailySlice(quint64 generation);
  QString clientKeyOf(const QHttpServerRequest& request) const;
  // The caller a request's key and bearer token name, or the answer that
  // refuses them.
  std::optional<HttpReply> resolveCaller(const QByteArray& apikey, const QByteArray& authz, const QString& path,
                                         Caller& caller, bool& bearerIsUser) const;
  // The whole reply to an upload received into a file (empty: drop the
  // connection).
  QByteArray answerSpooledUpload(const SpooledUpload& upload);
  HttpReply routeAuth(const QByteArray& method, const QString& path, const QHttpServerRequest& request,
                      const std::optional<Caller>& bearer, bool bearerIsUser);
  std::optional<FaultRule> takeFault(const QByteArray& method, const QString& path);
};

// Joins Qt's HTTP server to LocalBackendPrivate. It lives on the server's thread, and so do its
// sockets and outboxes; answers worked out elsewhere are queued to it and never written from the
// other thread.
class BackendHttpServer : public QAbstractHttpServer {
 public:
  // `d` owns this server and must outlive it. The connection made here takes over the sockets
  // after Qt has upgraded them.
  explicit BackendHttpServer(LocalBackendPrivate* d) : d_(d) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
      // One signal may stand for several waiting sockets, so the loop goes on until none is
      // pending.
      while (hasPendingWebSocketConnections()) {
        // release() gives up the owning pointer, so each path below has to hand the socket on or
        // delete it.
        QWebSocket* ws = nextPendingWebSocketConnection().release();
        try {
          const QByteArray key =
              QUrlQuery(ws->requestUrl()).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
          // handle() has already refused sockets without a project key before the upgrade. Here
          // the key only decides between service rights and a normal connection.
          const bool service = constantTimeEquals(key, d_->auth->secrets().serviceKey.toUtf8());
          if (d_->realtime) d_->realtime->accept(ws, service);
          else ws->deleteLater();
        } catch (const std::exception& e) {
          logf(QStringLiteral("⚠️ local backend: realtime connection failed: %1"), e.what());
          ws->abort();
          ws->deleteLater();
        }
      }
    });
  }

 protected:
  // The one entry point of every HTTP request: nothing thrown below leaves it.
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    // The turn is taken at most once per request. If handle() throws after it took turn 3, the
    // error answer goes out under turn 3 too; a second turn would leave 3 unanswered and hold back
    // everything after it on the connection.
    std::optional<quint64> taken;
    auto turn = [&] {
      if (!taken) taken = takeTurn(socket);
      return *taken;
    };
    try {
      return handle(request, socket, turn);
    } catch (const std::exception& e) {
      // The area of the failed request is not looked at here, so the outage answer has the general
      // shape, not that of the storage.
      if (const auto unavailable = unavailableReply(e, false)) deliver(socket, turn(), encodeReply(*unavailable));
      else deliver(socket, turn(), encodeReply(internalErrorReply("request", e.what())));
    } catch (...) {
      deliver(socket, turn(), encodeReply(internalErrorReply("request", "unknown exception")));
    }
    // The request counts as handled once an error answer is delivered; returning false would make
    // Qt call missingHandler() for a second answer.
    return true;
  }

 public:
  // A connection's answers go out in the order of its requests, also when
  // a later one is answered first by another thread.
  quint64 takeTurn(QTcpSocket* socket) {
    // Turns count from 0 for each connection. Each turn taken needs exactly one deliver(), even
    // for a failure, because later answers wait for it.
    auto it = outboxes_.find(socket);
    if (it == outboxes_.end()) {
      it = outboxes_.insert(socket, Outbox{});
      // The table is keyed by the socket's address. Dropping the entry with the socket keeps a
      // later socket at the same address from inheriting old turns.
      connect(socket, &QObject::destroyed, this, [this, socket] { outboxes_.remove(socket); });
    }
    // Hands out the present number and then raises it, so requests get 0, 1, 2 in the order they
    // arrive.
    return it->next++;
  }
  // Keeps an answer until all earlier ones of the connection are out. If turn 1 is answered before
  // turn 0, it stays in `ready`; when 0 arrives, the loop writes 0, then 1, and `written` becomes
  // 2. Must run on the server's thread.
  void deliver(const QPointer<QTcpSocket>& socket, quint64 turn, const QByteArray& bytes) {
    // The guard is null once the socket is destroyed; the answer is then dropped.
    if (!socket) return;
    auto it = outboxes_.find(socket.data());
    if (it == outboxes_.end()) return;
    it->ready.emplace(turn, bytes);
    while (!it->ready.empty() && it->ready.begin()->first == it->written) {
      // On a connection that is closing the bytes are dropped, but the turn still counts as
      // written so that the queue empties.
      if (socket->state() == QAbstractSocket::ConnectedState) socket->write(it->ready.begin()->second);
      it->ready.erase(it->ready.begin());
      ++it->written;
    }
  }

 protected:

  // Qt calls this when handleRequest() returns false, which handle() does for a realtime request
  // without a project key. That case gets the 401; the 404 is for anything else that ends up here.
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (request.url().path() == QLatin1String("/realtime/v1/websocket")) {
      socket->write(encodeReply(jsonReply(401, Json{{"message", "Invalid API key"}})));
      // disconnectFromHost() closes only after the bytes already written have gone out, unlike
      // abort().
      socket->disconnectFromHost();
      return;
    }
    socket->write(encodeReply(jsonReply(404, Json{{"message", "not found"}})));
  }

 private:
  // `turnOf` gives the request its place among the connection's answers
  // (WebSocket upgrades take none).
  template <typename Turn>
  bool handle(const QHttpServerRequest& request, QTcpSocket* socket, Turn& turnOf) {
    // The order below matters: realtime requests leave first and take no turn, then an injected
    // fault may cut the connection, and only then is the turn taken. From there each path has to
    // end in one deliver().
    const QString path = request.url().path();
    if (path == QLatin1String("/realtime/v1/websocket")) {
      // Counting the request as handled lets the base class upgrade it; a
      // socket without one of the project's keys is refused.
      const QByteArray key = QUrlQuery(request.url()).queryItemValue(QStringLiteral("apikey")).toUtf8();
      // Either project key opens a socket; which of the two it was is looked at again once the
      // connection is upgraded.
      const Secrets& s = d_->auth->secrets();
      if (!constantTimeEquals(key, s.anonKey.toUtf8()) && !constantTimeEquals(key, s.serviceKey.toUtf8()))
        return false;
      // Frames of another protocol version would be ignored one by one,
      // heartbeats included, and the client left waiting; it is told at once.
      const QString vsn = QUrlQuery(request.url()).queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded);
      if (!isRealtimeProtocol(vsn)) {
        // The version the client asked for is cut to 40 characters, so a long value cannot swell
        // the answer.
        HttpReply reply = jsonReply(
            400, Json{{"error", "unsupported_protocol"},
                      {"message", toStd(QStringLiteral("unsupported realtime protocol version %1: this server speaks %2 and %3")
                                            .arg(vsn.left(40), QLatin1String(kRealtimeProtocol),
                                                 QLatin1String(kRealtimeArrayProtocol)))}});
        reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        socket->write(encodeReply(reply));
        socket->disconnectFromHost();
        return true;
      }
      // A plain GET on the realtime path gets 426 with the Upgrade header, which names the
      // protocol to switch to. A real upgrade passes by and is left to Qt through the `true`
      // below.
      if (!isWebSocketUpgrade(request)) {
        // Nothing would ever answer a plain request here.
        HttpReply reply = jsonReply(426, Json{{"message", "the realtime service speaks WebSocket only"}});
        reply.headers.append(qMakePair(QByteArray("Upgrade"), QByteArray("websocket")));
        reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        socket->write(encodeReply(reply));
        socket->disconnectFromHost();
      }
      return true;
    }
    const QByteArray method = methodName(request.method());
    // Called once per request, since each hit uses up one of the rule's counted times.
    auto fault = d_->takeFault(method, path);
    // No turn has been taken yet, so nothing waits for an answer that will not come. abort() also
    // discards what was still to be sent on the connection.
    if (fault && fault->dropConnection) {
      socket->abort();
      return true;
    }
    // Taken before any work starts, so the place among the answers follows the arrival of the
    // request, not the time it is done.
    const quint64 turn = turnOf();
    HttpReply reply;
    DeferredRest deferred;
    if (fault && fault->status > 0) {
      reply = injectedFaultReply(*fault);
    } else {
      // A delayed request gets no `deferred`: it is answered on this thread, so the finished bytes
      // are at hand for the timer below.
      reply = d_->route(request, fault && fault->delayMs > 0 ? nullptr : &deferred);
    }
    // The socket may be closed and destroyed while another thread works on the answer.
    const QPointer<QTcpSocket> guard(socket);
    if (deferred.runOutside) {
      // stop() waits for the outside calls before it destroys the server, so `self` still exists
      // when a call queues its answer.
      QPointer<BackendHttpServer> self(this);
      d_->outsideCalls.start([self, guard, turn, run = std::move(deferred.runOutside)] {
        HttpReply answer;
        try {
          answer = run();
        } catch (const std::exception& e) {
          // An exception must not leave a pool's thread, and the turn still needs its answer.
          answer = internalErrorReply("function", e.what());
        }
        // The bytes are made on the worker, so the server's thread only has to write them.
        QByteArray bytes = encodeReply(answer);
        // The socket and the outboxes belong to the server's thread, so delivery is queued to it.
        QMetaObject::invokeMethod(
            self.data(), [self, guard, turn, bytes = std::move(bytes)] {
              if (self) self->deliver(guard, turn, bytes);
            },
            Qt::QueuedConnection);
      });
      return true;
    }
    if (deferred.run) {
      // A write goes to the one thread that serves its practice, which keeps that practice's
      // writes in the order they came in. Reads go to whichever reader is free.
      EnginePool& pool =
          deferred.write ? d_->writerFor(deferred.practice) : *d_->readers;
      // Kept by value, as the request is gone when the closure runs.
      const bool head = method == "HEAD";
      QPointer<BackendHttpServer> self(this);
      pool.post([self, guard, turn, head, run = std::move(deferred.run)](Engine* engine,
                                                                         const std::exception_ptr& failure) {
        HttpReply answer;
        try {
          // A pool that could not open its database passes no engine but the failure. Thrown again
          // here, it takes the same way as an error of the request itself, so an outage becomes a
          // 503.
          if (!engine) std::rethrow_exception(failure);
          answer = run(*engine);
        } catch (const std::exception& e) {
          if (const auto unavailable = unavailableReply(e, false)) answer = *unavailable;
          else answer = internalErrorReply("request", e.what());
        }
        if (head) answer.noBody = true;
        QByteArray bytes = encodeReply(answer);
        QMetaObject::invokeMethod(
            self.data(), [self, guard, turn, bytes = std::move(bytes)] {
              if (self) self->deliver(guard, turn, bytes);
            },
            Qt::QueuedConnection);
      });
      return true;
    }
    // Set last, after route() has made the full body, so the length is that of the whole answer.
    if (method == "HEAD") reply.noBody = true;
    const QByteArray bytes = encodeReply(reply);
    // The turn is already taken, so with a delay of 500 ms the later answers on this connection
    // wait those 500 ms as well, while other connections go on.
    if (fault && fault->delayMs > 0) {
      QTimer::singleShot(fault->delayMs, this, [this, guard, turn, bytes] { deliver(guard, turn, bytes); });
    } else {
      deliver(guard, turn, bytes);
    }
    return true;
  }

 private:
  // The answers of one connection. `written` never passes `next`, and `ready` holds only turns
  // that are not out yet.
  struct Outbox {
    quint64 next = 0;     // the turn of the connection's next request
    quint64 written = 0;  // the turn whose answer goes out next
    // Sorted by turn, so the first entry is the only one deliver() has to compare with `written`.
    std::map<quint64, QByteArray> ready;
  };
  // Not owned; LocalBackendPrivate owns this server.
  LocalBackendPrivate* d_;
  QHash<QTcpSocket*, Outbox> outboxes_;
};

// The first matching rule in the order of adding wins. An empty method fits any method, and the
// pattern may match anywhere in the path unless it is anchored. A rule that hits is counted down
// even if the request then fails for another reason.
std::optional<FaultRule> LocalBackendPrivate::takeFault(const QByteArray& method, const QString& path) {
  std::lock_guard lock(faultMutex);
  for (int i = 0; i < faults.size(); ++i) {
    FaultRule& f = faults[i];
    if (!f.method.isEmpty() && f.method.toLatin1() != method) continue;
    if (!QRegularExpression(f.pathPattern).match(path).hasMatch()) continue;
    // Copied before the count below, because `f` refers into the list and the rule may be removed
    // from it.
    FaultRule hit = f;
    // A rule with times = 2 goes to 1 on its first hit and is removed on the second. With 0 or
    // less it is not counted and stays until clearFaults().
    if (f.times > 0 && --f.times == 0) faults.removeAt(i);
    return hit;
  }
  return std::nullopt;
}

namespace {

// The acting person as the client names it; recorded, never trusted.
Actor actorOf(const QHttpServerRequest& request) {
  // A missing header leaves its field empty. Texts are cut to 200 characters for the name and 64
  // for role and source, so a header cannot put text of any length into the records.
  Actor actor;
  const QByteArray nameB64 = request.value("x-actor-name-b64");
  if (!nameB64.isEmpty()) {
    // The name comes in Base64 because header values do not carry umlauts reliably. Decoding stops
    // at a bad character and leaves the name empty instead of keeping a mangled part.
    auto decoded = QByteArray::fromBase64Encoding(nameB64, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) actor.name = QString::fromUtf8(*decoded).left(200);
  }
  actor.role = QString::fromUtf8(request.value("x-actor-role")).left(64);
  actor.source = QString::fromUtf8(request.value("x-actor-source")).left(64);
  // Turns an empty string into a null one, so a missing and an empty header give the same value.
  if (actor.source.isEmpty()) actor.source = QString();
  return actor;
}

}  // namespace

namespace {

// The query text without `apikey`: clients may name the key there instead
// of in the header, and it is no filter.
QString queryWithoutKey(const QUrl& url) {
  QStringList kept;
  // Works on the encoded text, where an ampersand inside a value is still %26 and does not split
  // it: `apikey=k&select=id&name=eq.A%26B` becomes `select=id&name=eq.A%26B`. The other parts keep
  // their order and encoding.
  for (const QString& part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts))
    if (part != QLatin1String("apikey") && !part.startsWith(QLatin1String("apikey="))) kept << part;
  return kept.join(QLatin1Char('&'));
}

}  // namespace

// Turns exceptions of routeChecked() into answers in the shape its area's clients expect. It
// covers only work done on this thread: a closure left in `deferred` runs after this returns, and
// handle() catches its errors.
HttpReply LocalBackendPrivate::route(const QHttpServerRequest& request, DeferredRest* deferred) {
  const QString path = request.url().path();
  const QByteArray method = methodName(request.method());
  const QString encodedPath = request.url().path(QUrl::FullyEncoded);
  try {
    return routeChecked(request, path, method, encodedPath, deferred);
  } catch (const AuthError& e) {
    // An AuthError carries the status and body meant for the client, so it is passed on and not
    // logged as a failure of the server.
    return jsonReply(e.status, e.body());
  } catch (const std::exception& e) {
    // An outage is looked for first, because the client should get a 503 it can retry and not a
    // 500.
    if (auto unavailable = unavailableReply(e, encodedPath.startsWith(QLatin1String("/storage/v1/")))) return *unavailable;
    if (encodedPath.startsWith(QLatin1String("/storage/v1/"))) {
      logf(QStringLiteral("⚠️ local backend: storage request failed: %1"), e.what());
      return jsonReply(500, Json{{"statusCode", "500"}, {"error", "internal"}, {"message", "storage failure"}});
    }
    return internalErrorReply("request", e.what());
  }
}

// The order of the branches is part of the access rules. The few paths that work without a key
// come first, then resolveCaller() refuses all others without one, and only after that does a
// branch see the request. The fixed offsets are prefix lengths: 12 for `/storage/v1/`, 9 for
// `/auth/v1/` and `/rest/v1/`, 14 for `/functions/v1/`.
HttpReply LocalBackendPrivate::routeChecked(const QHttpServerRequest& request, const QString& path,
                                            const QByteArray& method, const QString& encodedPath,
                                            DeferredRest* deferred) {
  // Signed and public storage links are read without a key.
  if (encodedPath.startsWith(QLatin1String("/storage/v1/")) && Storage::isOpenRead(method, encodedPath.mid(12)))
    return storage->handle(Caller{}, method, encodedPath.mid(12), QUrlQuery(request.url()), request.headers(),
                           request.body());
  // A mailed link is opened by a browser, which knows no key; the token
  // in the link is its authorisation. (GET only: a HEAD of a link checker
  // must not use the link up.)
  if (path == QLatin1String("/auth/v1/verify") && method == "GET")
    return flows->verify(QUrlQuery(request.url()));
  // A calendar program subscribes to a therapist's feed without a key; the
  // token in the link is its authorisation (CalendarFeed.h).
  if (path == QLatin1String(kCalendarFeedPath) && method == "GET")
    return calendarFeedReply(db, QUrlQuery(request.url()).queryItemValue(QStringLiteral("token")),
                             QDateTime::currentDateTimeUtc());
  // Every request names one of the project's keys.
  QByteArray apikey = request.value("apikey");
  // The header wins; the query is looked at only when the header is missing or empty.
  if (apikey.isEmpty()) apikey = QUrlQuery(request.url()).queryItemValue(QStringLiteral("apikey")).toUtf8();
  Caller caller;
  // Tells a user's token from a project key sent as bearer; the sign-in paths treat only the first
  // as a signed-in user.
  bool bearerIsUser = false;
  if (auto refused = resolveCaller(apikey, request.value("authorization"), path, caller, bearerIsUser))
    return *refused;
  // A therapist unlocked on the device, as the server's own proof says.
  if (caller.role == Caller::Role::User && !request.value("x-therapist-unlock").isEmpty())
    caller.unlockedTherapistId = auth->verifyTherapistUnlockProof(request.value("x-therapist-unlock"), caller.sessionId);

  // A service or public key sent as bearer is passed as no bearer at all, so paths that need an
  // account answer it with 401.
  if (path.startsWith(QLatin1String("/auth/v1/")))
    return routeAuth(method, path.mid(9), request, bearerIsUser ? std::optional<Caller>(caller) : std::nullopt,
                     bearerIsUser);
  // Stands before the general table branch, which would otherwise send this procedure to the
  // engine; it belongs to the sign-in flows.
  if (path == QLatin1String("/rest/v1/rpc/accept_office_invitation_by_email") && method == "POST") {
    // Only a signed-in user has an account for which an invitation can be accepted; the service
    // key is refused here as well.
    if (caller.role != Caller::Role::User)
      return jsonReply(401, ApiError{401, QStringLiteral("42501"),
                                     QStringLiteral("permission denied for function accept_office_invitation_by_email")}
                                .body());
    return jsonReply(200, flows->acceptInvitation(caller));
  }
  // Only posts to inbox tables are limited. The service key is exempt.
  if (path.startsWith(QLatin1String("/rest/v1/")) && method == "POST" && caller.role != Caller::Role::Service) {
    const TableDesc* t = findTable(path.mid(9));
    if (t && t->ownership == Ownership::Inbox) {
      // Every device of this machine shares the loopback address: they
      // count as one sender, as every client of one address does.
      const QString client = clientKeyOf(request);
      // The table is part of the key, so each inbox has its own count per sender.
      const QString key = t->name + QLatin1Char(':') + (client.isEmpty() ? QStringLiteral("loopback") : client);
      const qint64 now = QDateTime::currentMSecsSinceEpoch();
      // With 20 messages counted in the past hour the next one gets 429. A refused message is not
      // added, so repeated tries do not prolong the wait. A message let through counts at once,
      // even if the engine then rejects its content.
      if (inboxPosts.count(key, now, kInboxWindowMs) >= kInboxPostsPerWindow)
        return jsonReply(429, ApiError{429, QStringLiteral("54000"),
                                       QStringLiteral("too many messages from this address; try again later")}
                                  .body());
      inboxPosts.add(key, now, kInboxWindowMs);
    }
  }
  if (path.startsWith(QLatin1String("/rest/v1/"))) {
    // Without `deferred` or without pools the request is answered below on this thread with the
    // main engine.
    if (deferred && readers && !writers.empty()) {
      // Answered by a pool's thread with an engine of its own.
      deferred->write = method != "GET" && method != "HEAD";
      // Callers without a practice share the place of practice 0.
      deferred->practice = caller.officeId.value_or(0);
      // Everything is copied into the closure, since the request object does not live until a
      // pool's thread gets to it.
      deferred->run = [caller, actor = actorOf(request), method, rest = path.mid(9),
                       query = queryWithoutKey(request.url()), headers = request.headers(),
                       body = request.body()](Engine& e) {
        return e.handle(caller, actor, method, rest, query, headers, body);
      };
      // The empty reply is not sent: handle() sees `deferred->run` and waits for the closure's
      // answer.
      return {};
    }
    return engine->handle(caller, actorOf(request), method, path.mid(9), queryWithoutKey(request.url()),
                          request.headers(), request.body());
  }
  if (encodedPath.startsWith(QLatin1String("/storage/v1/"))) {
    // The storage's database work for one request stands or falls together: an exception passes by
    // the commit. An answer that refuses the request without throwing is committed like any other.
    SqlTransaction tx(db);
    HttpReply reply = storage->handle(caller, method, encodedPath.mid(12), QUrlQuery(request.url()),
                                      request.headers(), request.body());
    tx.commit();
    return reply;
  }
  if (encodedPath.startsWith(QLatin1String("/functions/v1/"))) {
    // The name is decoded first and checked afterwards, so `a%2Fb` becomes `a/b` and is refused by
    // the slash test like a real second path segment.
    const QString name = QUrl::fromPercentEncoding(encodedPath.mid(14).toUtf8());
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
      return FunctionRegistry::errorReply(404, QStringLiteral("not_found"), QStringLiteral("Function not found"));
    try {
      // Checked before the function is handed to another thread, so both kinds of deferred call
      // have passed it too.
      engine->checkCallRight(caller, QStringLiteral("functions/") + name);
    } catch (const ApiError& e) {
      return FunctionRegistry::errorReply(e.status, QStringLiteral("forbidden"), e.message);
    }
    // Asked before isPracticeWrite(), so a function marked as both runs on the outside pool and
    // does not hold up a practice's writer while it waits.
    if (deferred && functions.isOutside(name)) {
      // `this` stays valid while the call runs, because stop() waits for the outside pool before
      // it takes anything down.
      deferred->runOutside = [this, caller, actor = actorOf(request), method, name, headers = request.headers(),
                              body = request.body()] {
        return functions.handle(caller, actor, method, name, headers, body);
      };
      return {};
    }
    // The function joins the queue of its practice's table writes and works with that writer's
    // engine, so it cannot run at the same time as one of them.
    if (deferred && readers && !writers.empty() && functions.isPracticeWrite(name)) {
      deferred->write = true;
      deferred->practice = caller.officeId.value_or(0);
      deferred->run = [this, caller, actor = actorOf(request), method, name, headers = request.headers(),
                       body = request.body()](Engine& e) {
        return functions.handle(caller, actor, method, name, headers, body, &e);
      };
      return {};
    }
    // What is left runs on the server's thread and holds up other requests until it is done.
    return functions.handle(caller, actorOf(request), method, name, request.headers(), request.body());
  }
  return jsonReply(404, Json{{"message", "not found"}});
}

std::optional<HttpReply> LocalBackendPrivate::resolveCaller(const QByteArray& apikey, const QByteArray& authz,
                                                            const QString& path, Caller& caller,
                                                            bool& bearerIsUser) const {
  // Returns nothing when the caller may go on, and then `caller` is filled in. The key alone gives
  // the role of a guest or of the service; a bearer token, when present, replaces that role
  // entirely.
  const Secrets& s = auth->secrets();
  const bool anonKey = constantTimeEquals(apikey, s.anonKey.toUtf8());
  const bool serviceKey = constantTimeEquals(apikey, s.serviceKey.toUtf8());
  if (!anonKey && !serviceKey)
    return jsonReply(401, Json{{"message", apikey.isEmpty() ? "No API key found in request" : "Invalid API key"},
                               {"hint", "No `apikey` request header or url param was found."}});

  // The caller: the bearer token, or the key alone.
  caller.role = serviceKey ? Caller::Role::Service : Caller::Role::Anon;
  // Another scheme than Bearer is passed over and the key alone decides.
  if (authz.startsWith("Bearer ") || authz.startsWith("bearer ")) {
    const QByteArray token = authz.mid(7).trimmed();
    // The token counts, not the key beside it: the public key with the service key as bearer acts
    // as the service, and the service key with the public key as bearer acts as a guest.
    if (constantTimeEquals(token, s.serviceKey.toUtf8())) {
      caller = Caller{Caller::Role::Service, {}, {}, {}, {}, {}};
    } else if (constantTimeEquals(token, s.anonKey.toUtf8())) {
      caller = Caller{};
    } else {
      // Lets a client tell a token it can renew from one that is broken.
      bool expired = false;
      auto user = auth->verifyAccessToken(token, &expired);
      if (!user) {
        // The sign-in paths and the other areas have different error shapes, so the same refusal
        // is worded twice.
        if (path.startsWith(QLatin1String("/auth/v1/")))
          return jsonReply(401, AuthError{401, QStringLiteral("bad_jwt"),
                                          expired ? QStringLiteral("invalid JWT: token is expired")
                                                  : QStringLiteral("invalid JWT: unable to parse or verify signature")}
                                    .body());
        return jsonReply(401, ApiError{401, expired ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301"),
                                       expired ? QStringLiteral("JWT expired") : QStringLiteral("JWSError JWSInvalidSignature")}
                                  .body());
      }
      // Role, user and practice come from the verified token. Only this branch sets
      // `bearerIsUser`.
      caller = *user;
      bearerIsUser = true;
    }
  }

  return std::nullopt;
}

// These uploads come from the TCP server with their body already in a file and do not pass through
// BackendHttpServer. So the steps of handle() and route() are repeated here: fault, key, caller,
// transaction and the turning of exceptions into answers. There is no turn, because the connection
// closes after this one answer.
QByteArray LocalBackendPrivate::answerSpooledUpload(const SpooledUpload& upload) {
  const QUrl url(QString::fromLatin1(upload.target));
  const QString path = url.path();
  const QString encodedPath = url.path(QUrl::FullyEncoded);
  // Header names are compared without regard to case and the first match counts. A missing header
  // gives an empty value.
  auto header = [&](const QByteArray& name) {
    for (const auto& [k, v] : upload.headers)
      if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return QByteArray();
  };
  HttpReply reply;
  try {
    auto fault = takeFault(upload.method, path);
    if (fault && fault->dropConnection) return {};
    if (fault && fault->status > 0) {
      reply = injectedFaultReply(*fault);
    } else {
      QByteArray apikey = header("apikey");
      if (apikey.isEmpty()) apikey = QUrlQuery(url).queryItemValue(QStringLiteral("apikey")).toUtf8();
      Caller caller;
      bool bearerIsUser = false;
      if (auto refused = resolveCaller(apikey, header("authorization"), path, caller, bearerIsUser)) {
        reply = *refused;
      } else {
        // Opened only after the caller is accepted, so a refused upload starts no transaction.
        SqlTransaction tx(db);
        reply = storage->handleUpload(caller, upload.method, encodedPath.mid(12), upload.headers,
                                      UploadBody(*upload.body));
        tx.commit();
      }
    }
  } catch (const AuthError& e) {
    reply = jsonReply(e.status, e.body());
  } catch (const std::exception& e) {
    // `true` asks for the storage's error shape, as only uploads to the storage get here.
    if (auto unavailable = unavailableReply(e, true)) {
      reply = *unavailable;
    } else {
      logf(QStringLiteral("⚠️ local backend: storage request failed: %1"), e.what());
      reply = jsonReply(500, Json{{"statusCode", "500"}, {"error", "internal"}, {"message", "storage failure"}});
    }
  }
  // Tells the client to send nothing more on this connection.
  reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
  return encodeReply(reply);
}

// Names the sender for counting requests. An empty result means that the sender cannot be told
// from others; the callers decide what that means.
QString LocalBackendPrivate::clientKeyOf(const QHttpServerRequest& request) const {
  // The header counts only behind a proxy. Without one the client writes it itself and could name
  // a new sender with each request.
  if (options.behindTlsProxy) {
    // The proxy appends the address it saw; anything before it is the client's word.
    const QByteArray forwarded = request.value("x-forwarded-for");
    // The last entry is the proxy's own. split() gives at least one part, so last() is valid for a
    // missing header too; the address is then null and the peer's address is used.
    const QHostAddress last(QString::fromLatin1(forwarded.split(',').last().trimmed()));
    if (!last.isNull()) return last.toString();
  }
  const QHostAddress peer = request.remoteAddress();
  // Every device of this machine, and every client of a proxy, has the same
  // loopback address: it tells no client from another.
  if (peer.isLoopback()) return {};
  return peer.toString();
}

HttpReply LocalBackendPrivate::routeAuth(const QByteArray& method, const QString& path,
                                         const QHttpServerRequest& request, const std::optional<Caller>& bearer,
                                         bool) {
  // An empty body and JSON that is no object both leave an empty object, so the flows can look up
  // fields without checking the type first. Only text that cannot be parsed gives a 400.
  Json body = Json::object();
  if (!request.body().trimmed().isEmpty()) {
    auto parsed = parseJsonBytes(request.body());
    if (!parsed) throw AuthError{400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON")};
    if (parsed->is_object()) body = std::move(*parsed);
  }
  // A missing field and one of another type both read as an empty text.
  auto text = [&](const char* key) -> QString {
    return body.contains(key) && body[key].is_string() ? fromStd(body[key].get<std::string>()) : QString();
  };
  const QUrlQuery query(request.url());
  // May be empty, see clientKeyOf(); the flows get it with the request.
  const QString client = clientKeyOf(request);
  if (method == "POST" && path == QLatin1String("signup")) return jsonReply(200, flows->signup(body, query, client));
  if (method == "POST" && path == QLatin1String("otp")) return jsonReply(200, flows->otp(body, query, client));
  if (method == "POST" && path == QLatin1String("resend")) return jsonReply(200, flows->resend(body, query, client));
  if (method == "POST" && path == QLatin1String("recover")) return jsonReply(200, flows->recover(body, query, client));
  if (method == "POST" && path == QLatin1String("token")) {
    const QString grant = query.queryItemValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password")) return jsonReply(200, flows->passwordGrant(body, client));
    if (grant == QLatin1String("pkce")) return jsonReply(200, flows->pkceGrant(body, client));
    if (grant != QLatin1String("refresh_token"))
      throw AuthError{400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type")};
    // The refresh has its transaction here because it goes straight to Auth, not through the
    // flows. A refused refresh may also have written something, so both outcomes commit.
    SqlTransaction tx(db);
    Json session;
    try {
      session = auth->refreshGrant(text("refresh_token"));
    } catch (const AuthError&) {
      tx.commit();  // keep the revocation of a reused token
      throw;
    }
    tx.commit();
    return jsonReply(200, session);
  }
  if (path == QLatin1String("user") && method == "PUT") {
    // `bearer` is set only for a user's token; a project key alone cannot change an account.
    if (!bearer) throw AuthError{401, QStringLiteral("no_authorization"),
                                 QStringLiteral("This endpoint requires a Bearer token")};
    return jsonReply(200, flows->updateUser(*bearer, body));
  }
  if (path == QLatin1String("user") && method == "GET") {
    if (!bearer) throw AuthError{401, QStringLiteral("no_authorization"),
                                 QStringLiteral("This endpoint requires a Bearer token")};
    auto user = auth->userObject(bearer->userId);
    if (!user) throw AuthError{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
    return jsonReply(200, *user);
  }
  if (path == QLatin1String("logout") && method == "POST") {
    if (!bearer) throw AuthError{401, QStringLiteral("no_authorization"),
                                 QStringLiteral("This endpoint requires a Bearer token")};
    QString scope = QUrlQuery(request.url()).queryItemValue(QStringLiteral("scope"));
    // Without a scope the sign-out takes the widest one.
    if (scope.isEmpty()) scope = QStringLiteral("global");
    SqlTransaction tx(db);
    auth->logout(*bearer, scope);
    tx.commit();
    return HttpReply{204, {}, {}};
  }
  // Reached for unknown paths and also for known ones with another method, such as a GET on
  // `token`.
  throw AuthError{404, QStringLiteral("not_found"), QStringLiteral("Not found")};
}

// ---- LocalBackend ---------------------------------------------------------------

void LocalBackendPrivate::publishChange(const ChangeEvent& e) {
  // The change is committed: a failing delivery must not turn the
  // request's answer into an error.
  try {
    // Runs on the server's thread. Changes made by the main engine arrive directly, those of the
    // pools' engines through the queue that startPools() sets up.
    if (realtime) realtime->publish(e);
  } catch (const std::exception& ex) {
    logf(QStringLiteral("⚠️ local backend: realtime delivery failed: %1"), ex.what());
  }
  Q_EMIT q->rowChanged(e.table, e.type, e.officeId, e.record, e.oldRecord);
  // Only with PostgreSQL is there a feed. Changes that arrive from it do not pass through here, so
  // they are not announced again.
  if (feed) feed->announce(e);
}

// Called at the start and again by restartPools(). The settings are copied here once, so a later
// change to the main engine reaches the pools only when they are made anew.
void LocalBackendPrivate::startPools() {
  const int threads = options.limits.requestThreads;
  // With 0 threads the pools stay empty, and table requests are answered on the server's thread.
  if (threads <= 0) return;
  const bool postgres = !options.database.isEmpty();
  const QString database = options.database;
  const DatabaseTimeouts timeouts = options.databaseTimeouts;
  const QString file = options.dataDir + QStringLiteral("/backend.sqlite");
  // Holds copies only, because each pool opens its database on its own thread and not while this
  // method runs.
  auto open = [postgres, database, timeouts, file](SqlDb& db) {
    if (postgres) {
      db.openPostgres(database, timeouts);
    } else {
      db.open(file);
      // SQLite knows added functions only on the connection they were registered on, so each new
      // connection needs them.
      registerFilterFunctions(db);
    }
  };
  const int rows = options.limits.rowsPerRequest;
  const auto lookup = postalLookup;
  const Json insurers = engine->accidentInsurers();
  LocalBackend* backend = q;
  // Pool engines get the same key settings as the main engine; otherwise they could not handle the
  // practices' keys in the same way.
  const QByteArray keyWrap = engine->practiceKeyWrap();
  const QString newPracticeKey = engine->keyForNewPractices();
  auto setup = [this, backend, rows, lookup, insurers, keyWrap, newPracticeKey](Engine& e) {
    e.setRowsPerRequest(rows);
    e.setPracticeKeyWrap(keyWrap, newPracticeKey);
    if (lookup) e.setPostalLocalityLookup(lookup);
    e.setAccidentInsurerCatalogue(insurers);
    // Changes reach the channels from the main thread, before the answer
    // of the request that made them.
    e.onChange = [this, backend](const ChangeEvent& change) {
      // The change is queued before the closure returns its answer, and the event loop keeps that
      // order for the server's thread.
      QMetaObject::invokeMethod(backend, [this, change] { publishChange(change); }, Qt::QueuedConnection);
    };
  };
  // With 4 threads there is one pool of 4 readers. PostgreSQL adds 4 writers with one thread each,
  // SQLite a single one, through which all practices' writes then pass in turn.
  readers = std::make_unique<EnginePool>(threads, open, setup);
  // The file takes one writer at a time; PostgreSQL one per practice.
  for (int i = 0; i < (postgres ? threads : 1); ++i) writers.push_back(std::make_unique<EnginePool>(1, open, setup));
}

namespace {

// The listening socket's TLS settings from PEM files; BackendError with the
// file at fault.
QSslConfiguration tlsConfiguration(const QString& certificateFile, const QString& keyFile) {
  // One file without the other is an error, not a quiet return to plain HTTP.
  if (certificateFile.isEmpty() || keyFile.isEmpty())
    throw BackendError("local backend: TLS needs both a certificate and its key");
  // The server's own certificate has to stand first in the file, followed by those that signed it.
  const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
  if (chain.isEmpty() || chain.first().isNull())
    throw BackendError("local backend: no certificate in " + certificateFile.toStdString());
  QFile keyIn(keyFile);
  if (!keyIn.open(QIODevice::ReadOnly)) throw BackendError("local backend: cannot read the key " + keyFile.toStdString());
  const QByteArray pem = keyIn.readAll();
  // The reader must be told the kind of key, and a key of another kind comes out null. So RSA is
  // tried first and elliptic curve after it; if both fail, the file holds no usable key.
  QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
  if (key.isNull()) key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) throw BackendError("local backend: no private key in " + keyFile.toStdString());
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are told apart by their tokens
  // Older protocol versions are refused in the handshake.
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  return tls;
}

}  // namespace

// Only keeps the options; nothing is opened before start(). Clocks for sign-in and realtime may be
// set in between.
LocalBackend::LocalBackend(LocalBackendOptions options, QObject* parent)
    : QObject(parent), d(std::make_unique<LocalBackendPrivate>()) {
  d->q = this;
  d->options = std::move(options);
}

LocalBackend::~LocalBackend() { stop(); }

// Builds the parts in the order they need each other and opens the port last, so no request meets
// a half-built backend. Failures of the set-up come out as BackendError. Must run on the thread
// the backend lives on.
quint16 LocalBackend::start() {
  // A second call on a running backend changes nothing and gives the same port.
  if (d->server) return d->port;
  if (d->options.dataDir.isEmpty()) throw BackendError("no data folder given");
  try {
    // The folder and its secrets are private to this user (Secrets).
    Secrets secrets = Secrets::loadOrCreate(d->options.dataDir);
    if (!d->options.database.isEmpty()) {
      d->db.openPostgres(d->options.database, d->options.databaseTimeouts);
      createPostgresSchema(d->db);
    } else {
      const QString dbPath = d->options.dataDir + QStringLiteral("/backend.sqlite");
      // A file from before the encryption is encrypted once, in place.
      if (SqlDb::isPlainFile(dbPath)) {
        SqlDb::encryptPlainFile(dbPath, secrets.databaseKey);
        logf(QStringLiteral("🔒 local backend: database encrypted"));
      }
      d->db.open(dbPath);
    }
    // The secrets move into Auth; from here on they are read through `auth->secrets()`, as the
    // local variable is empty of them.
    d->auth = std::make_unique<Auth>(d->db, std::move(secrets), d->options.fastPasswordHashing,
                                     d->options.accessTokenSeconds);
    d->auth->createSchema();
    // Seconds to milliseconds: 10 becomes 10,000. The cast comes before the product, so large
    // settings do not overflow an int.
    d->auth->setRefreshTokenReuseInterval(qint64(d->options.auth.refreshTokenReuseSeconds) * 1000);
    if (d->authClock) d->auth->setClock(d->authClock);
    d->engine = std::make_unique<Engine>(d->db);
    d->engine->setRowsPerRequest(d->options.limits.rowsPerRequest);
    d->engine->setPracticeKeyWrap(d->auth->secrets().practiceKeyWrap, d->options.practiceKeyForNewPractices);
    d->engine->createSchema();
    PracticeKeys::createSchema(d->db);
    installDefaultTreatments(*d->engine, d->options.defaultTreatmentsFile);
    installGkvPayerData(*d->engine, d->options.payerDataFile);
    installGkvKeyList(*d->engine, d->options.keyListFile);
    installGeocacheData(*d->engine, d->options.geocacheDataFile);
    d->engine->setAccidentInsurerCatalogue(loadAccidentInsurerCatalogue(d->options.accidentInsurersFile));
    // The address is passed as a function because the port is not known yet; baseUrl() gives the
    // right one only after the server listens.
    d->flows = std::make_unique<AuthFlows>(d->db, *d->auth, *d->engine, d->options.auth,
                                           d->options.dataDir + QStringLiteral("/outbox"),
                                           [this] { return baseUrl(); });
    d->flows->createSchema();
    if (d->authClock) d->flows->setClock(d->authClock);
    // Several processes on one PostgreSQL database count together.
    if (!d->db.isSqlite()) d->inboxPosts.shareThrough(d->db, QStringLiteral("inbox"));
    // The storage asks the engine for a patient's practice through this function, so the engine
    // has to outlive it; stop() ends them in that order.
    d->storage = std::make_unique<Storage>(
        d->db, d->options.storageDir.isEmpty() ? d->options.dataDir + QStringLiteral("/storage") : d->options.storageDir,
        d->auth->secrets().jwtSecret,
        [this](qint64 patientId) { return d->engine->officeOfRowId(QStringLiteral("patient"), patientId); });
    d->storage->createSchema();
    installAccessFunctions(d->functions, d->db, *d->engine, *d->auth, d->options.auth);
    // Only a standalone backend passes an address for its links. The configured public address
    // comes before the listening one, and it is asked for at each call because the port is set
    // later.
    installOfficeFunctions(d->functions, *d->engine, *d->auth, outboxDir(), d->options.auth.mailFrom,
                           d->options.standalone ? std::function<QString()>([this] {
                             return d->options.auth.publicUrl.isEmpty() ? baseUrl() : d->options.auth.publicUrl;
                           })
                                                 : std::function<QString()>());
    installAddressLookup(d->functions, d->options.addressDataFile);
    // Kept as a member too, since startPools() gives the same lookup to each new engine.
    d->postalLookup = postalLocalityLookup(d->options.addressDataFile);
    d->engine->setPostalLocalityLookup(d->postalLookup);
    // The functions get a way to store a file rather than the storage itself. These closures read
    // `d->storage` when they are called, so they must not run after stop() has taken it down.
    installAppointmentMailFunctions(d->functions, d->db, *d->engine,
                                    [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                           const QString& type) {
                                      return d->storage->storeOwnObject(bucket, path, bytes, type);
                                    });
    installInvoiceMailFunction(d->functions, *d->engine, outboxDir(), d->options.auth.mailFrom,
                               [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                      const QString& type) { return d->storage->storeOwnObject(bucket, path, bytes, type); });
    installPrescriptionScanMailFunction(d->functions, *d->engine,
                                        [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                               const QString& type) {
                                          return d->storage->storeOwnObject(bucket, path, bytes, type);
                                        });
    installPracticeQrFunction(d->functions, *d->engine, d->options.patientWebAppUrl);
    installFormTokenFunction(d->functions, *d->engine, d->options.patientWebAppUrl);
    // The daily schedule starts the full run: the dunning first, then the patient mails in slices.
    d->dunning = std::make_unique<DunningSchedule>([this](const QDateTime& now) { beginDailyJobs(now); },
                                                   d->options.dailyClock);
    // Later runs leave out the dunning and take their times from nextLaterRunAt. If the morning's
    // run is still under way, beginDailyRun() refuses the later one.
    d->laterRuns = std::make_unique<DunningSchedule>(
        [this](const QDateTime& now) { d->beginDailyRun(now, std::nullopt, false); }, d->options.dailyClock, nullptr,
        nextLaterRunAt);
    d->functions.add(QStringLiteral("run_daily_mails"),
                     FunctionEntry{[this](const FunctionCall& call) { return d->runDailyMailsNow(call); }});
    installInvoiceFunctions(d->functions, *d->engine);
    installPaymentReminderFunction(d->functions, *d->engine, outboxDir(), d->options.auth.mailFrom);
    installCoPaymentRequestFunction(d->functions, *d->engine,
                                    [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                           const QString& type) { return d->storage->storeOwnObject(bucket, path, bytes, type); });
    installPdfFunctions(d->functions);
    installPatientMediaMailFunction(
        d->functions, *d->engine,
        [this](const QString& bucket, const QString& path) { return d->storage->storedSize(bucket, path); },
        [this](const QString& bucket, const QString& path, const QByteArray& bytes, const QString& type) {
          return d->storage->storeOwnObject(bucket, path, bytes, type);
        });
    {
      // An empty text means the settings can be used. Otherwise the start fails here instead of
      // the first mail failing later.
      const QString smtpProblem = smtpSettingsProblem(d->options.smtp);
      if (!smtpProblem.isEmpty()) throw BackendError(smtpProblem.toStdString());
      // The SMTP password is read from the data folder, never passed in.
      const QByteArray smtpPassword =
          d->options.smtp.enabled() ? loadSmtpPassword(d->options.dataDir) : QByteArray();
      // A server without a user name needs no password; a named user without a stored one ends the
      // start.
      if (d->options.smtp.enabled() && !d->options.smtp.user.isEmpty() && smtpPassword.isEmpty())
        throw BackendError("--smtp-user is set but no SMTP password is stored (tolvane-backend --store-smtp-password)");
      // With an SMTP server its own sender address is used, otherwise that of the sign-in mails.
      const QString sender = d->options.smtp.enabled() ? d->options.smtp.from : d->options.auth.mailFrom;
      // Comes after the storage, from which it reads the files that belong to a mail. An object
      // that is not there is passed on as nothing.
      d->mail = std::make_unique<MailDelivery>(
          d->db, *d->engine, MailTransport(outboxDir(), d->options.smtp, smtpPassword),
          [this](const QString& bucket, const QString& path) -> std::optional<StoredObjectBytes> {
            auto object = d->storage->readOwnObject(bucket, path);
            if (!object) return std::nullopt;
            return StoredObjectBytes{object->bytes, object->contentType, object->office};
          },
          sender);
      d->mail->setMailsPerHour(d->options.mailsPerPracticeHour);
      d->mail->setRemoveStoredObject([this](const QString& bucket, const QString& path) {
        if (d->storage) d->storage->removeOwnObject(bucket, path);
      });
      d->mail->install(d->functions);
      installMailingFunctions(d->functions, *d->engine, *d->mail);
      if (d->options.smtp.enabled())
        logf(QStringLiteral("📮 local backend: patient e-mails go to the SMTP server %1:%2"), d->options.smtp.host,
             int(d->options.smtp.port));
    }
    installDemoFunctions(d->functions, *d->engine,
                         [this](qint64 office) { return d->storage->removeOfficeObjects(office); });
    // Auth knows nothing of profiles and asks through this hook. The answer is read from the
    // database at each call, so a removed profile counts at once. The user's id lies inside the
    // row's JSON, the practice in a column of its own.
    d->auth->isMember = [this](const QString& userId, qint64 office) {
      auto st = d->db.prepare(QStringLiteral("SELECT 1 FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
      st.bindAll({office, userId});
      return st.step();
    };
    // The AI functions go to the service an administrator configured;
    // without one (or without a function's model) callers learn that they
    // are not available, never a made-up answer.
    if (d->options.ai.enabled()) {
      // Shared and constant, because calls on several outside threads use it at the same time.
      d->ai = std::make_shared<const AiProvider>(d->options.ai);
      // A setting of 0 is raised to 1. Calls beyond the limit wait in the pool's queue, not on the
      // server's thread.
      d->outsideCalls.setMaxThreadCount(std::max(1, d->options.ai.concurrentCalls));
      logf(QStringLiteral("🤖 local backend: AI functions through %1"), d->options.ai.host());
    }
    // Also called without a provider, so the functions are registered and can say that they are
    // not available.
    installAiFunctions(d->functions, d->ai);
    // Sender domains need a mail delivery service and a DNS provider: none
    // runs beside the local backend, and none of these functions pretends
    // to have done its work (nor do the bank link's, BankFunctions.h).
    for (const char* name : {"connect_email_domain", "email_domain_connect_url", "setup_email_domain_cloudflare",
                             "disconnect_email_domain", "verify_email_domain"})
      d->functions.addUnavailable(QString::fromLatin1(name), QStringLiteral("Hier ist kein Dienst für den E-Mail-Versand angebunden."));
    installBankFunctions(d->functions, *d->engine, d->options.bankTestResponses);
    d->realtime = std::make_unique<RealtimeServer>(*d->auth);
    d->realtime->setLimits({d->options.limits.channelsPerConnection, d->options.limits.bindingsPerJoin,
                            d->options.limits.sendQueueBytes, d->options.limits.idleSeconds});
    if (d->realtimeClock) d->realtime->setClock(d->realtimeClock);
    // The realtime server asks the engine whether a caller may read a table, so both follow the
    // same rules.
    d->realtime->mayRead = [this](const Caller& caller, const QString& table, qint64 office) {
      return d->engine->mayReadTable(caller, table, office);
    };
    // Ended sessions lose their sockets here, and the other processes on the database are told to
    // do the same.
    d->auth->onSessionsEnded = [this](const QStringList& ids) {
      if (d->realtime) d->realtime->endSessions(ids);
      if (d->feed) d->feed->announceSessionsEnded(ids);
    };
    // The main engine works on this thread, so its changes need no queue.
    d->engine->onChange = [this](const ChangeEvent& e) { d->publishChange(e); };
    if (!d->options.database.isEmpty()) {
      d->feed = std::make_unique<ChangeFeed>(d->options.database, d->options.databaseTimeouts);
      // A change from another process goes to this one's channels and signal. It must not take the
      // way of publishChange(), which would announce it to the others again and send it round
      // without end.
      d->feed->onChange = [this](const ChangeEvent& e) {
        try {
          d->realtime->publish(e);
        } catch (const std::exception& ex) {
          logf(QStringLiteral("⚠️ local backend: realtime delivery failed: %1"), ex.what());
        }
        Q_EMIT rowChanged(e.table, e.type, e.officeId, e.record, e.oldRecord);
      };
      // Lost changes cannot be made up for, so the channels fail openly and clients join again
      // instead of keeping outdated data.
      d->feed->onChangesMissed = [this] {
        if (d->realtime) d->realtime->failChannels(QStringLiteral("Changes may have been missed: join again"));
      };
      // Calls Auth's note and the sockets directly, not `onSessionsEnded`, which would send the
      // message back to the feed.
      d->feed->onSessionsEnded = [this](const QStringList& ids) {
        d->auth->noteSessionsEnded();
        if (d->realtime) d->realtime->endSessions(ids);
      };
    }
  } catch (const std::exception& e) {
    throw BackendError(std::string("local backend: ") + e.what());
  }
  d->server = std::make_unique<BackendHttpServer>(d.get());
  // Started before the port opens, so the first request already finds its threads.
  d->startPools();
  // The server is the parent of the TCP server, so resetting `d->server` deletes both. The TCP
  // server asks here whether a key is one of the project's, and hands finished uploads to
  // answerSpooledUpload().
  auto* tcp = new GuardedTcpServer(d->options.limits, [this](const QByteArray& key) {
    const Secrets& s = d->auth->secrets();
    // An empty key is refused before any comparison.
    return !key.isEmpty() && (constantTimeEquals(key, s.anonKey.toUtf8()) || constantTimeEquals(key, s.serviceKey.toUtf8()));
  }, GuardedTcpServer::Uploads{&Storage::uploadLimit, Storage::objectTooLargeBody(), d->storage->spoolDir(),
                               [this](const SpooledUpload& upload) { return d->answerSpooledUpload(upload); }},
                                d->server.get());
  // One file is enough to ask for TLS; tlsConfiguration() then reports the missing other.
  if (!d->options.tlsCertificateFile.isEmpty() || !d->options.tlsKeyFile.isEmpty()) {
    try {
      tcp->useTls(tlsConfiguration(d->options.tlsCertificateFile, d->options.tlsKeyFile));
    } catch (const BackendError&) {
      // Without the reset a later start() would take the backend for running and return port 0.
      d->server.reset();
      throw;
    }
  }
  if (!tcp->listen(QHostAddress(d->options.host), d->options.port)) {
    d->server.reset();
    throw BackendError("local backend: cannot listen on port " + std::to_string(d->options.port));
  }
  d->server->bind(tcp);
  // Port 0 in the options lets the system choose a free one, so the real number is read back.
  d->port = tcp->serverPort();
  if (QFile::exists(d->dailyRunMarker())) {
    logf(QStringLiteral("📮 local backend: the daily run under way at the last stop goes on"));
    // Queued rather than called, so start() returns the port before the run's first slice occupies
    // the thread. The run takes the present time, not the one noted in the marker.
    QTimer::singleShot(0, this, [this] { beginDailyJobs(d->dailyNow()); });
  }
  return d->port;
}

// Ends the work under way and then takes the parts down, users before what they use. On a stopped
// backend it finds nothing left to do. A later start() builds everything again.
void LocalBackend::stop() {
  // A daily run under way ends between two of its slices; its marker stays
  // for the next start.
  d->dailyRun.reset();
  // Slices still waiting in the event loop or on a pool carry the old number and return without
  // touching the run.
  ++d->dailyRunGeneration;
  // The threads end first: their answers and changes go to what follows.
  d->outsideCalls.waitForDone();
  // Pool work uses `functions`, the engine's settings and the server, so no thread may be left
  // when those go.
  d->readers.reset();
  d->writers.clear();
  // The server goes before the parts its requests reach. The feed and the realtime server follow,
  // then the schedules and the mail delivery, which needs the storage; the storage and the flows
  // need the engine. The connection closes after its last user.
  d->server.reset();
  d->feed.reset();
  d->realtime.reset();
  d->dunning.reset();
  d->laterRuns.reset();
  d->mail.reset();
  d->storage.reset();
  d->flows.reset();
  d->engine.reset();
  d->auth.reset();
  d->db.close();
  d->port = 0;
}

quint16 LocalBackend::port() const { return d->port; }
// The scheme follows the certificate option and the host is given as configured. Before start()
// and after stop() the port reads 0.
QString LocalBackend::baseUrl() const {
  const bool tls = !d->options.tlsCertificateFile.isEmpty();
  return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), d->options.host).arg(d->port);
}
// Empty while the backend is not running, because the keys live in Auth.
QString LocalBackend::anonKey() const { return d->auth ? d->auth->secrets().anonKey : QString(); }
QString LocalBackend::serviceKey() const { return d->auth ? d->auth->secrets().serviceKey : QString(); }

// Makes the practice, its key and its first administrator, in this order: the key and the account
// both need the id of the stored practice. Needs a started backend.
PracticeAccount LocalBackend::createPractice(const QString& email, const QString& password, const Json& officeFields) {
  // Anything but an object counts as no fields. Given fields win; only a missing name or public id
  // is filled in, the name from the part of the address after the @.
  Json office = officeFields.is_object() ? officeFields : Json::object();
  if (!office.contains("name")) office["name"] = toStd(QStringLiteral("Praxis ") + email.section(QLatin1Char('@'), 1));
  if (!office.contains("public_id")) office["public_id"] = toStd(newPracticePublicId());
  const Json stored = d->engine->serviceInsert(QStringLiteral("office"), office, Actor{});
  makeNewPracticeKey(*d->engine, stored["id"].get<qint64>());
  return createUser(stored["id"].get<qint64>(), email, password, QStringLiteral("admin"));
}

QString LocalBackend::practiceKey(qint64 officeId) {
  // An empty text means that the practice has no key.
  return PracticeKeys(*d->engine).key(officeId).value_or(QString());
}

void LocalBackend::setPracticeKey(qint64 officeId, const QString& hexKey) {
  PracticeKeys(*d->engine).replace(officeId, hexKey);
}

// An account lives in two places, the login in Auth and the profile among the tables, joined by
// the user's id. The login comes first because it makes that id.
PracticeAccount LocalBackend::createUser(qint64 officeId, const QString& email, const QString& password,
                                         const QString& role) {
  Json user;
  try {
    SqlTransaction tx(d->db);
    // The practice goes into the account's metadata here and into the profile below; both have to
    // name the same one.
    user = d->auth->createUser(email, password, Json::object(), Json{{"office_id", officeId}});
    tx.commit();
  } catch (const AuthError& e) {
    // Callers of this class expect BackendError, so the sign-in error is passed on by its message.
    throw BackendError(e.message.toStdString());
  }
  PracticeAccount a;
  a.officeId = officeId;
  a.userId = fromStd(user["id"].get<std::string>());
  // The address in the profile and in the result is trimmed and in lower case, whatever spelling
  // the caller used.
  a.email = email.trimmed().toLower();
  a.password = password;
  // This row makes the user a member: the `isMember` hook looks for exactly this id and practice.
  const Json profile = d->engine->serviceInsert(
      QStringLiteral("user_profile"),
      Json{{"uuid", toStd(a.userId)}, {"office_id", officeId}, {"email", toStd(a.email)}, {"role", toStd(role)}},
      Actor{});
  a.profileId = profile["id"].get<qint64>();
  return a;
}

// Makes a login without practice or profile, such as one that has yet to join by invitation.
// `officeId` and `profileId` in the result keep their defaults.
PracticeAccount LocalBackend::createAccount(const QString& email, const QString& password, bool confirmed) {
  Json user;
  try {
    SqlTransaction tx(d->db);
    user = d->auth->createUser(email, password, Json::object(), Json::object(), confirmed);
    tx.commit();
  } catch (const AuthError& e) {
    throw BackendError(e.message.toStdString());
  }
  PracticeAccount a;
  a.userId = fromStd(user["id"].get<std::string>());
  a.email = email.trimmed().toLower();
  a.password = password;
  return a;
}

// This and the following row methods act with service rights and an empty actor, not as a user.
// They use the main engine without a check, so the backend must be started.
Json LocalBackend::insertRow(const QString& table, const Json& row) {
  return d->engine->serviceInsert(table, row, Actor{});
}
Json LocalBackend::updateRow(const QString& table, qint64 id, const Json& fields) {
  return d->engine->serviceUpdate(table, id, fields, Actor{});
}
Json LocalBackend::insertRows(const QString& table, const Json& rows) {
  return d->engine->serviceInsertAll(table, rows, Actor{});
}
Json LocalBackend::rows(const QString& table) { return d->engine->serviceRows(table); }
Json LocalBackend::row(const QString& table, qint64 id) { return d->engine->serviceRow(table, id); }
void LocalBackend::setAccidentInsurerCatalogue(const Json& rows) {
  // The main engine takes the catalogue first, because startPools() copies it from there.
  d->engine->setAccidentInsurerCatalogue(rows);
  // The request threads' engines take the catalogue when they are made.
  d->restartPools();
}
void LocalBackend::setRowsPerRequest(int rows) {
  d->engine->setRowsPerRequest(rows);
  // startPools() reads the limit from the options, so both the engine and the options need the new
  // value before the pools are made anew.
  d->options.limits.rowsPerRequest = rows;
  // The request threads' engines are made anew with the limit.
  d->restartPools();
}

void LocalBackend::addFault(const FaultRule& rule) {
  // The same lock as in takeFault(), so rules can be added while requests run. New rules stand
  // behind the older ones and lose to them when both match.
  std::lock_guard lock(d->faultMutex);
  d->faults.append(rule);
}
void LocalBackend::clearFaults() {
  std::lock_guard lock(d->faultMutex);
  d->faults.clear();
}

FunctionRegistry& LocalBackend::functions() { return d->functions; }

void LocalBackend::setStorageClock(std::function<qint64()> secondsNow) {
  // Unlike the sign-in and realtime clocks, this one is not kept: it has to be set after start()
  // and is gone after stop().
  if (d->storage) d->storage->setClock(std::move(secondsNow));
}

int LocalBackend::forceRealtimeChannelError(const QString& topic) {
  // 0 when no channel was hit or no realtime server runs.
  return d->realtime ? d->realtime->forceChannelError(topic) : 0;
}
int LocalBackend::dropRealtimeConnections() { return d->realtime ? d->realtime->dropConnections() : 0; }
void LocalBackend::addRealtimeFault(const RealtimeFault& fault) {
  if (d->realtime) d->realtime->addFault(fault);
}
void LocalBackend::clearRealtimeFaults() {
  if (d->realtime) d->realtime->clearFaults();
}
ReleaseHeldMail LocalBackendPrivate::releaseHeldMail() {
  // The closure looks for `mail` when it is called, not when it is made; without a mail delivery
  // it answers false. The actor named here marks the release as the patient mails' own and not a
  // person's.
  return [this](qint64 office, qint64 id, const QString& to) {
    return mail && mail->releaseHeld(office, id, to,
                                     Actor{QStringLiteral("Patienten-Mails"), QStringLiteral("service"),
                                           QStringLiteral("patient_mails")},
                                     QStringLiteral("patient_mails"));
  };
}

StorePatientMailFile LocalBackendPrivate::storePatientMailFile() {
  return [this](const QString& bucket, const QString& path, const QByteArray& bytes, const QString& type) {
    // Answers false when there is no storage, so the caller learns that the file was not kept.
    return storage && storage->storeOwnObject(bucket, path, bytes, type);
  };
}

void LocalBackendPrivate::runDailyDunning(const QDateTime& now, std::optional<qint64> onlyOffice) {
  // Errors end here and are only logged, so the patient mails that follow still run.
  try {
    runDunning(*engine, q->outboxDir(), options.auth.mailFrom, now, onlyOffice);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ daily run: the dunning failed: %1").arg(e.what()));
  }
}

// Does the whole day's work in one call and holds up the thread until it is done, without marker,
// slices or signal. beginDailyJobs() is the form that lets requests through in between.
void LocalBackend::runDailyJobs(const QDateTime& now) {
  if (!d->engine) return;
  d->runDailyDunning(now);
  // Has a try of its own, apart from that of the dunning.
  try {
    runPatientMails(*d->engine, now, d->releaseHeldMail(), d->storePatientMailFile());
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ daily run: the patient mails failed: %1").arg(e.what()));
  }
}

void LocalBackend::beginDailyJobs(const QDateTime& now) { d->beginDailyRun(now, std::nullopt, true); }

bool LocalBackendPrivate::beginDailyRun(const QDateTime& now, std::optional<qint64> onlyOffice, bool withDunning) {
  if (!engine) return false;
  // Only one run exists at a time; a second is left out, not queued.
  if (dailyRun) {
    log(QStringLiteral("⚠️ daily run: the last one is still under way; this one is left out"));
    return false;
  }
  {
    // A run taken up at the next start is the whole one: what this one
    // booked is not booked twice.
    QSaveFile marker(dailyRunMarker());
    // QSaveFile puts the file in place only at commit(), so the marker is whole or not there. If a
    // step fails the run still goes on, but a stop would then leave nothing that takes it up
    // again.
    if (!marker.open(QIODevice::WriteOnly) || !makePrivate(marker.handle()) ||
        marker.write(now.toUTC().toString(Qt::ISODateWithMs).toUtf8()) < 0 || !marker.commit())
      log(QStringLiteral("⚠️ daily run: cannot note its beginning in %1").arg(dailyRunMarker()));
  }
  // Comes after the marker, so a stop during the dunning leaves the run noted as unfinished.
  if (withDunning) runDailyDunning(now, onlyOffice);
  dailyRun = std::make_unique<PatientMailRun>(*engine, now, releaseHeldMail(), storePatientMailFile(), onlyOffice);
  // The first slice runs at once on this thread. A short run can therefore be over, with its
  // marker removed, when this method returns true.
  runDailySlice(++dailyRunGeneration);
  return true;
}

HttpReply LocalBackendPrivate::runDailyMailsNow(const FunctionCall& call) {
  using functionargs::refused;
  // Needs a signed-in user with a practice who is its administrator; the service key does not
  // count as one.
  if (call.caller.role != Caller::Role::User || !call.caller.officeId ||
      !engine->isAdminOf(call.caller, *call.caller.officeId))
    return functionargs::adminRequired();
  const qint64 office = *call.caller.officeId;
  // Refused before the start is logged. The same answer below covers a run that beginDailyRun()
  // turns away.
  if (dailyRun) return refused(409, "daily_run_running", "Der tägliche Versand läuft bereits.");
  logf(QStringLiteral("📮 daily run: started now for practice %1 by an administrator"), office);
  if (!beginDailyRun(dailyNow(), office, true))
    return refused(409, "daily_run_running", "Der tägliche Versand läuft bereits.");
  // `running` is false when the first slice already did all the work.
  return functionargs::ok(Json{{"ok", true}, {"running", dailyRun != nullptr}});
}

bool LocalBackend::dailyJobsRunning() const { return d->dailyRun != nullptr; }

// 0 and negative numbers count as 1.
void LocalBackend::setDailyRunSlice(int occasions) { d->dailyRunSlice = std::max(1, occasions); }

void LocalBackendPrivate::runDailySlice(quint64 generation) {
  // A slice from an ended or replaced run does nothing, not even the signal.
  if (generation != dailyRunGeneration || !dailyRun) return;
  bool more = false;
  try {
    more = dailyRun->step(dailyRunSlice);
  } catch (const std::exception& e) {
    // `more` is still false after an exception, so a failed run ends here, its marker goes and it
    // is not taken up again at the next start.
    log(QStringLiteral("❌ daily run: the patient mails failed: %1").arg(e.what()));
  }
  if (!more) {
    dailyRun.reset();
    QFile::remove(dailyRunMarker());
  }
  // Sent after the run is cleared, so a receiver that asks dailyJobsRunning() at the last step
  // already gets false. A receiver may also stop the backend, which is why the run and its number
  // are checked again below.
  Q_EMIT q->dailyJobsStepped(!more);
  // A stop from the signal ended the run.
  if (more && generation == dailyRunGeneration && dailyRun) continueDailyRun(generation);
}

void LocalBackendPrivate::continueDailyRun(quint64 generation) {
  // Comes between two slices and chooses what to wait for: a plan read by a reader, the writers'
  // queues, or, without pools, just the event loop. Each way returns to runDailySlice() with the
  // same number.
  LocalBackend* backend = q;
  // A practice's plan is read and worked out on a reader's thread with its engine.
  if (const auto office = dailyRun->planWanted(); office && readers) {
    // The closure takes the practice and the run's time by value, because the run may be gone by
    // the time a reader gets to it.
    readers->post([this, backend, generation, office = *office, now = dailyRun->now()](
                      Engine* engine, const std::exception_ptr&) {
      std::optional<PracticeMailPlan> plan;
      try {
        // Without an engine the plan stays empty. That is no error: the slice then works it out
        // itself.
        if (engine) plan = practiceMailPlanOf(*engine, office, now);
      } catch (const std::exception& e) {
        // The slice works it out again on the server's thread.
        log(QStringLiteral("⚠️ daily run: the plan of practice %1 was not read beside: %2").arg(office).arg(e.what()));
      }
      QMetaObject::invokeMethod(
          backend, [this, generation, office, plan = std::move(plan)]() mutable {
            // The run may have ended, or the pools been made anew, while the plan was read; a late
            // plan is then thrown away.
            if (generation != dailyRunGeneration || !dailyRun) return;
            if (plan) dailyRun->providePlan(office, std::move(*plan));
            runDailySlice(generation);
          },
          Qt::QueuedConnection);
    });
    return;
  }
  if (writers.empty()) {
    // A timer of 0 ms lets waiting requests be handled before the next slice.
    QTimer::singleShot(0, q, [this, generation] { runDailySlice(generation); });
    return;
  }
  // A job through each writer's queue comes back once the writes queued
  // before it are done; requests that arrive meanwhile are taken in.
  auto waiting = std::make_shared<std::size_t>(writers.size());
  // Each writer sends one call back. With 4 writers the count goes from 4 to 0, and the fourth
  // call starts the slice.
  for (const auto& writer : writers)
    writer->post([this, backend, waiting, generation](Engine*, const std::exception_ptr&) {
      QMetaObject::invokeMethod(
          backend, [this, waiting, generation] {
            // Counted down only on the server's thread, so the shared number needs no lock.
            if (--*waiting == 0) runDailySlice(generation);
          },
          Qt::QueuedConnection);
    });
}

void LocalBackend::failNextMailDelivery(int replyCode, const QString& reply) {
  // Without a running mail delivery the call has no effect.
  if (d->mail) d->mail->failNextDelivery(replyCode, reply);
}

Json LocalBackend::mailDeliveries() { return d->mail ? d->mail->deliveries() : Json::array(); }

QString LocalBackend::outboxDir() const { return d->options.dataDir + QStringLiteral("/outbox"); }
void LocalBackend::setRealtimeClock(std::function<qint64()> msecsNow) {
  // Kept for the next start(), and given at once to a realtime server that already runs.
  d->realtimeClock = msecsNow;
  if (d->realtime) d->realtime->setClock(std::move(msecsNow));
}

int LocalBackend::closeIdleRealtimeConnections() { return d->realtime ? d->realtime->closeIdle() : 0; }

void LocalBackend::setAuthClock(std::function<qint64()> msecsNow) {
  // Works before and after start(): the kept clock is handed over when Auth and the flows are
  // made, and existing ones change at once.
  d->authClock = std::move(msecsNow);
  if (d->flows) d->flows->setClock(d->authClock);
  if (d->auth) d->auth->setClock(d->authClock);
}
// These counters are read from running parts and answer 0 while the backend is stopped.
quint64 LocalBackend::passwordHashWork() const { return d->auth ? d->auth->passwordHashWork() : 0; }
quint64 LocalBackend::rowsRead() const { return d->engine ? d->engine->rowsRead() : 0; }
int LocalBackend::realtimeConnectionCount() const { return d->realtime ? d->realtime->connectionCount() : 0; }
QStringList LocalBackend::realtimeJoinedTopics() const {
  return d->realtime ? d->realtime->joinedTopics() : QStringList();
}

// ---- LocalBackendThread ----------------------------------------------------------

LocalBackendThread::LocalBackendThread(LocalBackendOptions options) : options_(std::move(options)) {}
// The thread must have ended before its QThread object is destroyed, which stop() sees to.
LocalBackendThread::~LocalBackendThread() { stop(); }

// Starts the thread, builds the backend on it and waits for the outcome. `backend_` is set only on
// success, so a failed start can be tried again.
quint16 LocalBackendThread::start() {
  if (backend_) return backend_->port();
  thread_.start();
  std::string error;
  quint16 port = 0;
  LocalBackend* created = nullptr;
  // An object that lives on the new thread, so that the call below runs there. The backend is made
  // inside that call and so belongs to the thread, with its sockets and timers.
  auto* anchor = new QObject;
  anchor->moveToThread(&thread_);
  // The caller is blocked until the closure is done, which keeps its references to local variables
  // valid.
  QMetaObject::invokeMethod(
      anchor,
      [&] {
        created = new LocalBackend(options_);
        try {
          port = created->start();
          // Copied while the closure runs, so that the address and keys are at hand later without
          // a call into the other thread.
          baseUrl_ = created->baseUrl();
          anonKey_ = created->anonKey();
          serviceKey_ = created->serviceKey();
        } catch (const std::exception& e) {
          // An exception cannot cross the event loop to the waiting thread. Its text is carried
          // over and thrown again below.
          error = e.what();
          // Deleted on the thread it was made on, as its sockets and timers require.
          delete created;
          created = nullptr;
        }
      },
      Qt::BlockingQueuedConnection);
  anchor->deleteLater();
  if (!created) {
    // The thread is ended before the error is thrown, so no idle thread stays behind.
    thread_.quit();
    thread_.wait();
    throw BackendError(error);
  }
  backend_ = created;
  return port;
}

void LocalBackendThread::invoke(const std::function<void(LocalBackend&)>& fn) {
  if (!backend_) throw BackendError("local backend not started");
  // `fn` runs on the backend's thread while the caller waits, so it may use the caller's variables
  // by reference. Calling this from the backend's own thread would wait for itself without end.
  // `fn` must keep its exceptions to itself, since Qt's event loop does not carry them.
  QMetaObject::invokeMethod(backend_, [&] { fn(*backend_); }, Qt::BlockingQueuedConnection);
}

void LocalBackendThread::stop() {
  if (backend_) {
    LocalBackend* b = backend_;
    // The backend is deleted on its own thread, and its destructor stops the server there. The
    // call returns only when that is done, so the event loop is still running for the whole of it.
    QMetaObject::invokeMethod(b, [b] { delete b; }, Qt::BlockingQueuedConnection);
    backend_ = nullptr;
  }
  // quit() ends the event loop and wait() the thread. This must follow the deletion, which needs
  // the loop.
  if (thread_.isRunning()) {
    thread_.quit();
    thread_.wait();
  }
}

}  // namespace tolvane::backend
