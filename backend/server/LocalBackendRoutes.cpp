/*
 * Turns each HTTP request into a reply, or leaves it as a closure for a pool thread. route() wraps
 * routeChecked() and makes error replies of what it throws; routeChecked() serves the keyless
 * links first, then has resolveCaller() name the caller, then picks the area by path prefix: auth,
 * tables and procedures, storage, functions. Uploads received into a file come in through
 * answerSpooledUpload() instead, which repeats the caller check and the error handling for storage
 * alone. The order of the branches matters: the rate limit of the inbox and the rights of
 * functions are checked before anything is deferred, while table reads are deferred even before
 * their caller is known.
 */
#include "server/LocalBackendPrivate.h"

#include "ai/AiFunctions.h"
#include "authflows/Provisioning.h"
#include "reference/AccidentInsurerCatalogue.h"

#include "realtime/CalendarFeed.h"

#include "auth/Auth.h"
#include "auth/RateLimits.h"
#include "authflows/AuthFlows.h"
#include "base/PrivateFiles.h"
#include "engines/Sql.h"
#include "functions/bank/BankFunctions.h"
#include "functions/demo/DemoFunctions.h"
#include "functions/forms/FormSessions.h"
#include "functions/invoices/CoPaymentRequests.h"
#include "functions/invoices/InvoiceFunctions.h"
#include "functions/office/AccessFunctions.h"
#include "functions/office/OfficeFunctions.h"
#include "functions/pdf/PdfFunctions.h"
#include "mail/AppointmentMails.h"
#include "mail/Dunning.h"
#include "mail/MailDelivery.h"
#include "mail/MailingFunctions.h"
#include "mail/PatientMails.h"
#include "mail/PrescriptionScanMail.h"
#include "realtime/ChangeFeed.h"
#include "realtime/Realtime.h"
#include "reference/AddressLookup.h"
#include "reference/DefaultCatalogue.h"
#include "reference/GeocacheData.h"
#include "reference/GkvKeyListData.h"
#include "reference/GkvPayerData.h"
#include "rest/Engine.h"
#include "rest/EnginePool.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/InvoiceRules.h"
#include "rest/PgSchema.h"
#include "rest/PracticeKeys.h"
#include "rest/QueryCompiler.h"
#include "server/PracticeQr.h"
#include "server/RequestGuard.h"
#include "storage/Storage.h"
#include "storage/UploadBody.h"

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

using namespace http;

namespace {

// Messages to the maker's inbox per sending address and hour.
constexpr int kInboxPostsPerWindow = 20;
// 3,600,000 ms, in the unit of the currentMSecsSinceEpoch() value that is passed along with it.
constexpr qint64 kInboxWindowMs = 60 * 60 * 1000;

}  // namespace

// Returns the first rule that fits, in list order, and uses up one of its shots. The lock covers
// search, countdown and removal together, so two threads cannot both take a rule's last shot.
std::optional<FaultRule> LocalBackendPrivate::takeFault(const QByteArray& method, const QString& path) {
  std::lock_guard lock(faultMutex);
  for (int i = 0; i < faults.size(); ++i) {
    FaultRule& f = faults[i];
    // A rule without a method fits every method.
    if (!f.method.isEmpty() && f.method.toLatin1() != method) continue;
    // The pattern is not anchored: it may match anywhere in the path unless it carries its own ^
    // and $.
    if (!QRegularExpression(f.pathPattern).match(path).hasMatch()) continue;
    // Copied before the countdown because f refers into the list and is dangling once removeAt()
    // has run.
    FaultRule hit = f;
    // With times = 2 the first hit leaves 1 and the second reaches 0 and removes the rule. A rule
    // that starts at 0 or below is never counted down and stays in the list.
    if (f.times > 0 && --f.times == 0) faults.removeAt(i);
    return hit;
  }
  return std::nullopt;
}

namespace {

// The acting person as the client names it; recorded, never trusted.
Actor actorOf(const HttpRequest& request) {
  Actor actor;
  const QByteArray nameB64 = request.value("x-actor-name-b64");
  if (!nameB64.isEmpty()) {
    // Strict decoding: one bad character gives no result at all, so the name stays unset rather
    // than half decoded. The request itself goes on.
    auto decoded = QByteArray::fromBase64Encoding(nameB64, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) actor.name = QString::fromUtf8(*decoded).left(200);
  }
  actor.role = QString::fromUtf8(request.value("x-actor-role")).left(64);
  actor.source = QString::fromUtf8(request.value("x-actor-source")).left(64);
  // A header sent blank can give an empty string that is not null; this makes it null, so a blank
  // source and an absent one look alike further on.
  if (actor.source.isEmpty()) actor.source = QString();
  return actor;
}

}  // namespace

namespace {

// The query text without `apikey`: clients may name the key there instead
// of in the header, and it is no filter.
QString queryWithoutKey(const QUrl& url) {
  // Works on the still encoded text, so an encoded & or = inside a value does not split it.
  // "select=*&apikey=abc&id=eq.5" becomes "select=*&id=eq.5"; a parameter that merely begins with
  // the same letters, such as "apikeys=1", is kept.
  QStringList kept;
  for (const QString& part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts))
    if (part != QLatin1String("apikey") && !part.startsWith(QLatin1String("apikey="))) kept << part;
  return kept.join(QLatin1Char('&'));
}

}  // namespace

// Covers only what runs before it returns. A closure left in `deferred` runs later, outside this
// try, and what it throws has to be handled there.
HttpReply LocalBackendPrivate::route(const HttpRequest& request, DeferredRest* deferred) {
  const QString path = request.url().path();
  const QByteArray method = methodName(request.method());
  const QString encodedPath = request.url().path(QUrl::FullyEncoded);
  try {
    return routeChecked(request, path, method, encodedPath, deferred);
  } catch (const AuthError& e) {
    return jsonReply(e.status, e.body());
  } catch (const std::exception& e) {
    // Asked first, so that a database that is down gives 503 in both areas; only other failures go
    // on to the 500 replies below.
    if (auto unavailable = unavailableReply(e, encodedPath.startsWith(QLatin1String("/storage/v1/")))) return *unavailable;
    // Storage clients get their own error shape, with the status as a string in the body.
    if (encodedPath.startsWith(QLatin1String("/storage/v1/"))) {
      logf(QStringLiteral("⚠️ local backend: storage request failed: %1"), e.what());
      return jsonReply(500, Json{{"statusCode", "500"}, {"error", "internal"}, {"message", "storage failure"}});
    }
    return internalErrorReply("request", e.what());
  }
}

HttpReply LocalBackendPrivate::routeChecked(const HttpRequest& request, const QString& path,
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
  // A device that knows only the server's address asks here for the public
  // client key every other request names. That key is public by design
  // (it grants what an unsigned caller may do); the service key never
  // leaves the server.
  if (path == QLatin1String(kClientConfigPath) && method == "GET")
    return jsonReply(200, Json{{"anon_key", auth->secrets().anonKey.toStdString()}});
  // Every request names one of the project's keys.
  QByteArray apikey = request.value("apikey");
  // The header wins; the query parameter is read only when the header is missing or empty.
  if (apikey.isEmpty()) apikey = QUrlQuery(request.url()).queryItemValue(QStringLiteral("apikey")).toUtf8();
  if (deferred && readers && !writers.empty() && path.startsWith(QLatin1String("/rest/v1/")) &&
      (method == "GET" || method == "HEAD")) {
    // A read of tables is answered by a reader thread from the caller's
    // check on, with the thread's own connection: the session's look-up
    // is a round trip to the database or two, and on this thread, which
    // takes every request of the process, it held up all the others.
    deferred->write = false;
    // Everything is captured by value, since the closure may run after the request is gone. The
    // key and token are taken unchecked: resolveCaller() inside the closure decides on them before
    // the engine sees the query.
    deferred->run = [this, apikey, authz = request.value("authorization"),
                     unlock = request.value("x-therapist-unlock"), path, actor = actorOf(request), method,
                     query = queryWithoutKey(request.url()), headers = request.headers(),
                     body = request.body()](Engine& e) -> HttpReply {
      Caller caller;
      bool bearerIsUser = false;
      // route() has returned by the time this runs, so its catch for AuthError no longer applies
      // and the same reply is built here.
      try {
        if (auto refused = resolveCaller(apikey, authz, path, caller, bearerIsUser, &e.db())) return *refused;
      } catch (const AuthError& error) {
        return jsonReply(error.status, error.body());
      }
      if (caller.role == Caller::Role::User && !unlock.isEmpty())
        caller.unlockedTherapistId = auth->verifyTherapistUnlockProof(unlock, caller.sessionId);
      // mid(9) cuts off "/rest/v1/", nine characters, and leaves the table name or "rpc/..." for
      // the engine.
      return e.handle(caller, actor, method, path.mid(9), query, headers, body);
    };
    // An empty placeholder, not an answer: whoever passed `deferred` has to look there for the
    // closure first. The same holds for the other empty returns below.
    return {};
  }
  Caller caller;
  bool bearerIsUser = false;
  // From here on the session is looked up on the server's own connection, because the steps below
  // need the caller before they can decide where the request runs.
  if (auto refused = resolveCaller(apikey, request.value("authorization"), path, caller, bearerIsUser))
    return *refused;
  // A therapist unlocked on the device, as the server's own proof says.
  if (caller.role == Caller::Role::User && !request.value("x-therapist-unlock").isEmpty())
    caller.unlockedTherapistId = auth->verifyTherapistUnlockProof(request.value("x-therapist-unlock"), caller.sessionId);

  // A bearer that is merely one of the project's keys is passed on as no bearer, so the routes
  // that need a signed-in user refuse it with 401.
  if (path.startsWith(QLatin1String("/auth/v1/")))
    return routeAuth(method, path.mid(9), request, bearerIsUser ? std::optional<Caller>(caller) : std::nullopt,
                     bearerIsUser);
  // Has to stand before the general /rest/v1/ branch, which would hand this name to the engine;
  // the answer comes from the auth flows instead, and on this thread.
  if (path == QLatin1String("/rest/v1/rpc/accept_office_invitation_by_email") && method == "POST") {
    if (caller.role != Caller::Role::User)
      return jsonReply(401, ApiError{401, QStringLiteral("42501"),
                                     QStringLiteral("permission denied for function accept_office_invitation_by_email")}
                                .body());
    return jsonReply(200, flows->acceptInvitation(caller));
  }
  // Runs before the write is deferred because inboxPosts has no lock and belongs to this thread.
  // Requests with the service role are not counted.
  if (path.startsWith(QLatin1String("/rest/v1/")) && method == "POST" && caller.role != Caller::Role::Service) {
    const TableDesc* t = findTable(path.mid(9));
    if (t && t->ownership == Ownership::Inbox) {
      // Every device of this machine shares the loopback address: they
      // count as one sender, as every client of one address does.
      const QString client = clientKeyOf(request);
      // The table name is part of the key, so each inbox table has its own count for the same
      // sender.
      const QString key = t->name + QLatin1Char(':') + (client.isEmpty() ? QStringLiteral("loopback") : client);
      const qint64 now = QDateTime::currentMSecsSinceEpoch();
      // With 20 posts counted in the window the 21st gets 429. A refused post is not added, so
      // retrying does not prolong the wait.
      if (inboxPosts.count(key, now, kInboxWindowMs) >= kInboxPostsPerWindow)
        return jsonReply(429, ApiError{429, QStringLiteral("54000"),
                                       QStringLiteral("too many messages from this address; try again later")}
                                  .body());
      // Counted before the engine has looked at the message, so one that it then rejects uses up a
      // place too.
      inboxPosts.add(key, now, kInboxWindowMs);
    }
  }
  if (path.startsWith(QLatin1String("/rest/v1/"))) {
    // Reads with a `deferred` and running pools have left above, so what arrives here is a write.
    // Without pools or without `deferred`, reads and writes alike fall through to the server's own
    // engine below.
    if (deferred && readers && !writers.empty()) {
      // Answered by a pool's thread with an engine of its own.
      deferred->write = method != "GET" && method != "HEAD";
      // The key by which writerFor() picks a thread: with four writers the first five practices
      // seen get writers 0, 1, 2, 3 and 0 again. Callers without a practice share the key 0 and so
      // one writer.
      deferred->practice = caller.officeId.value_or(0);
      // Unlike the read above, this carries a caller who is already checked, so the pool thread
      // looks up no session.
      deferred->run = [caller, actor = actorOf(request), method, rest = path.mid(9),
                       query = queryWithoutKey(request.url()), headers = request.headers(),
                       body = request.body()](Engine& e) {
        return e.handle(caller, actor, method, rest, query, headers, body);
      };
      return {};
    }
    return engine->handle(caller, actorOf(request), method, path.mid(9), queryWithoutKey(request.url()),
                          request.headers(), request.body());
  }
  if (encodedPath.startsWith(QLatin1String("/storage/v1/"))) {
    // The commit is reached only when handle() returns; an exception passes it by and goes to
    // route(). A reply with an error status does return, and is committed like any other.
    SqlTransaction tx(db);
    // The path stays encoded here, so storage can tell a "%2F" inside an object's name from a
    // slash between folders. mid(12) removes "/storage/v1/".
    HttpReply reply = storage->handle(caller, method, encodedPath.mid(12), QUrlQuery(request.url()),
                                      request.headers(), request.body());
    tx.commit();
    return reply;
  }
  if (encodedPath.startsWith(QLatin1String("/functions/v1/"))) {
    // Decoded before the test for a slash, so "a%2Fb" becomes "a/b" and is refused like a plain
    // "a/b". mid(14) removes "/functions/v1/".
    const QString name = QUrl::fromPercentEncoding(encodedPath.mid(14).toUtf8());
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
      return FunctionRegistry::errorReply(404, QStringLiteral("not_found"), QStringLiteral("Diese Funktion gibt es auf dem Server nicht."));
    // Caught here so that a refusal keeps the error shape of functions, with the engine's status
    // and message.
    try {
      engine->checkCallRight(caller, QStringLiteral("functions/") + name);
    } catch (const ApiError& e) {
      return FunctionRegistry::errorReply(e.status, QStringLiteral("forbidden"), e.message);
    }
    // An anonymous caller is told to sign in; the service role, a user without a practice and a
    // user who is no administrator get the other refusal. officeId is tested before it is
    // dereferenced.
    if (functions.isAdminOnly(name)) {
      if (caller.role == Caller::Role::Anon) return FunctionRegistry::signInRequiredReply();
      if (caller.role != Caller::Role::User || !caller.officeId || !engine->isAdminOf(caller, *caller.officeId))
        return functionargs::adminRequired();
    }
    // Tested before the practice writes: a function marked as both runs outside and gets no pool
    // engine, so a slow service does not block a practice's writer thread.
    if (deferred && functions.isOutside(name)) {
      deferred->runOutside = [this, caller, actor = actorOf(request), method, name, headers = request.headers(),
                              body = request.body()] {
        return functions.handle(caller, actor, method, name, headers, body);
      };
      return {};
    }
    // Uses the same practice key as table writes, so a practice's function calls and its table
    // writes queue on one thread, and the function works with that thread's engine.
    if (deferred && readers && !writers.empty() && functions.isPracticeWrite(name)) {
      deferred->write = true;
      deferred->practice = caller.officeId.value_or(0);
      deferred->run = [this, caller, actor = actorOf(request), method, name, headers = request.headers(),
                       body = request.body()](Engine& e) {
        return functions.handle(caller, actor, method, name, headers, body, &e);
      };
      return {};
    }
    return functions.handle(caller, actorOf(request), method, name, request.headers(), request.body());
  }
  // Reached only with a valid key; an unknown path without one has already been answered with 401.
  return jsonReply(404, Json{{"message", "not found"}});
}

// Fills `caller` and returns nothing when the request may go on; otherwise returns the refusal.
// bearerIsUser is set only for a verified user token, so callers must pass it in as false.
std::optional<HttpReply> LocalBackendPrivate::resolveCaller(const QByteArray& apikey, const QByteArray& authz,
                                                            const QString& path, Caller& caller, bool& bearerIsUser,
                                                            SqlDb* db) const {
  const Secrets& s = auth->secrets();
  const bool anonKey = constantTimeEquals(apikey, s.anonKey.toUtf8());
  const bool serviceKey = constantTimeEquals(apikey, s.serviceKey.toUtf8());
  if (!anonKey && !serviceKey)
    return jsonReply(401, Json{{"message", apikey.isEmpty() ? "No API key found in request" : "Invalid API key"},
                               {"hint", "No `apikey` request header or url param was found."}});

  // The caller: the bearer token, or the key alone.
  caller.role = serviceKey ? Caller::Role::Service : Caller::Role::Anon;
  // A bearer token overrides the role that the key gave: a user's token sent with the service key
  // acts as that user, and the service key as bearer lifts a request made with the anon key.
  // Without this scheme the key's role stands.
  if (authz.startsWith("Bearer ") || authz.startsWith("bearer ")) {
    const QByteArray token = authz.mid(7).trimmed();
    if (constantTimeEquals(token, s.serviceKey.toUtf8())) {
      caller = Caller{Caller::Role::Service, {}, {}, {}, {}, {}};
    } else if (constantTimeEquals(token, s.anonKey.toUtf8())) {
      caller = Caller{};
    } else {
      bool expired = false;
      auto user = auth->verifyAccessToken(token, &expired, db);
      if (!user) {
        // Auth clients expect the auth error shape; every other path, storage included, gets the
        // codes of the table API. Both tell an expired token from an invalid one, so that a client
        // can see when a refresh is worth trying.
        if (path.startsWith(QLatin1String("/auth/v1/")))
          return jsonReply(401, AuthError{401, QStringLiteral("bad_jwt"),
                                          expired ? QStringLiteral("invalid JWT: token is expired")
                                                  : QStringLiteral("invalid JWT: unable to parse or verify signature")}
                                    .body());
        return jsonReply(401, ApiError{401, expired ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301"),
                                       expired ? QStringLiteral("JWT expired") : QStringLiteral("JWSError JWSInvalidSignature")}
                                  .body());
      }
      caller = *user;
      bearerIsUser = true;
    }
  }

  return std::nullopt;
}

// The counterpart of route() for a body that lies in a file: injected fault, caller check, storage
// call and error replies all happen here, and the result is already encoded for the socket.
QByteArray LocalBackendPrivate::answerSpooledUpload(const SpooledUpload& upload) {
  const QUrl url(QString::fromLatin1(upload.target));
  const QString path = url.path();
  const QString encodedPath = url.path(QUrl::FullyEncoded);
  // Header names are compared without regard to case, and the first match wins; a missing header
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
        // Opened only once the caller is accepted, and committed only if handleUpload() returns;
        // an exception ends in the catches below without a commit.
        SqlTransaction tx(db);
        reply = storage->handleUpload(caller, upload.method, encodedPath.mid(12), upload.headers,
                                      UploadBody(*upload.body));
        tx.commit();
      }
    }
  } catch (const AuthError& e) {
    reply = jsonReply(e.status, e.body());
  } catch (const std::exception& e) {
    if (auto unavailable = unavailableReply(e, true)) {
      reply = *unavailable;
    } else {
      logf(QStringLiteral("⚠️ local backend: storage request failed: %1"), e.what());
      reply = jsonReply(500, Json{{"statusCode", "500"}, {"error", "internal"}, {"message", "storage failure"}});
    }
  }
  // Added to every reply, refusals and injected faults included, so the client sends no further
  // request on this connection.
  reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
  return encodeReply(reply);
}

// The address that rate limits count by, or an empty string when it would tell no client from
// another. Callers must handle the empty case, as the inbox limit does with "loopback".
QString LocalBackendPrivate::clientKeyOf(const HttpRequest& request) const {
  if (options.behindTlsProxy) {
    // The proxy appends the address it saw; anything before it is the client's word.
    const QByteArray forwarded = request.value("x-forwarded-for");
    // Of "a, b" only b is used. An absent header still splits into one empty part, so last() is
    // valid; it gives a null address, and the peer's address below is used instead.
    const QHostAddress last(QString::fromLatin1(forwarded.split(',').last().trimmed()));
    if (!last.isNull()) return last.toString();
  }
  const QHostAddress peer = request.remoteAddress();
  // Every device of this machine, and every client of a proxy, has the same
  // loopback address: it tells no client from another.
  if (peer.isLoopback()) return {};
  return peer.toString();
}

// Refusals are thrown as AuthError and become replies in route(), so this must be called from
// inside its try.
HttpReply LocalBackendPrivate::routeAuth(const QByteArray& method, const QString& path,
                                         const HttpRequest& request, const std::optional<Caller>& bearer,
                                         bool) {
  Json body = Json::object();
  // A blank body counts as an empty object, and so does valid JSON that is no object, such as a
  // list; only unreadable JSON is refused with 400.
  if (!request.body().trimmed().isEmpty()) {
    auto parsed = parseJsonBytes(request.body());
    if (!parsed) throw AuthError{400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON")};
    if (parsed->is_object()) body = std::move(*parsed);
  }
  // A missing field and one that is no string both give a null string, so a number in its place
  // raises no JSON type error.
  auto text = [&](const char* key) -> QString {
    return body.contains(key) && body[key].is_string() ? fromStd(body[key].get<std::string>()) : QString();
  };
  const QUrlQuery query(request.url());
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
    // Only the refresh grant opens its transaction here; the other two grants are handed whole to
    // the flows.
    SqlTransaction tx(db);
    Json session;
    try {
      session = auth->refreshGrant(text("refresh_token"));
    } catch (const AuthError&) {
      // An AuthError does not undo the work: without this commit the revocation would be lost with
      // the transaction. Other exceptions are not caught here and leave it uncommitted.
      tx.commit();  // keep the revocation of a reused token
      throw;
    }
    tx.commit();
    return jsonReply(200, session);
  }
  if (path == QLatin1String("user") && method == "PUT") {
    if (!bearer) throw AuthError{401, QStringLiteral("no_authorization"),
                                 QStringLiteral("This endpoint requires a Bearer token")};
    return jsonReply(200, flows->updateUser(*bearer, body));
  }
  if (path == QLatin1String("user") && method == "GET") {
    if (!bearer) throw AuthError{401, QStringLiteral("no_authorization"),
                                 QStringLiteral("This endpoint requires a Bearer token")};
    auto user = auth->userObject(bearer->userId);
    // The token can still verify although its user is no longer found; that is 404, not 401.
    if (!user) throw AuthError{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
    return jsonReply(200, *user);
  }
  if (path == QLatin1String("logout") && method == "POST") {
    if (!bearer) throw AuthError{401, QStringLiteral("no_authorization"),
                                 QStringLiteral("This endpoint requires a Bearer token")};
    QString scope = QUrlQuery(request.url()).queryItemValue(QStringLiteral("scope"));
    // A logout that names no scope is treated as "global".
    if (scope.isEmpty()) scope = QStringLiteral("global");
    SqlTransaction tx(db);
    auth->logout(*bearer, scope);
    tx.commit();
    return HttpReply{204, {}, {}};
  }
  // A known path with the wrong method ends here too: GET on "signup" gives 404, not 405.
  throw AuthError{404, QStringLiteral("not_found"), QStringLiteral("Not found")};
}

}  // namespace tolvane::backend
