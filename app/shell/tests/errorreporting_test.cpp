/*
 * Follows an error report from capture to the wire: a DSN is parsed, an event is filtered and
 * masked, and the result is posted as an envelope. The network tests point a client at a small
 * HTTP server on loopback that lives in the test's own thread, so a request is read only while the
 * event loop runs. Tests therefore wait or drain events before they look at what arrived. The
 * filter tests call filterEvent directly and need no server. The sync failure test puts a
 * recording reporter in place of the client.
 */
#include "shell/ErrorReporting.h"

#include "core/Log.h"
#include "data/client/BackendErrors.h"
#include "data/sync/SyncManager.h"
#include "core/tests/EventDrain.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace tolvane;
using namespace tolvane::shell;

namespace {

using tolvane::testing::drainPostedEvents;

// Records every HTTP request that reaches it on loopback and answers 200.
class EnvelopeEndpoint : public QObject {
 public:
  // One parsed request. Header names are lower-cased on insertion, so a lookup has to use lower
  // case; a repeated header keeps its last value.
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
  };

  EnvelopeEndpoint() {
    // Port 0 lets the system pick a free port, so parallel runs do not collide. Tests read it
    // through port() and build it into the DSN.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Counted on accept, before a byte is read, so a test can show that nobody even connected.
        ++connections;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }

  // Runs the event loop until a request arrived (bounded, so a fault fails
  // the test instead of hanging it).
  bool waitForRequest() {
    // The request may have been read during an earlier run of the event loop. Without this check
    // the wait would be for a further request and last until the time limit.
    if (!requests.isEmpty()) return true;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Points at a loop on this stack frame, so it has to be cleared before the method returns; a
    // later request would otherwise call a dead loop.
    arrived_ = [&loop] { loop.quit(); };
    bound.start(10000);
    loop.exec();
    arrived_ = nullptr;
    // Decided by the list, not by what ended the loop: after a timeout the list is still empty and
    // the result is false.
    return !requests.isEmpty();
  }

  QList<Request> requests;
  int connections = 0;

 private:
  // Gathers bytes per socket, because readyRead may deliver a request in pieces, and parses from
  // the start each time until the request is complete. With 80 bytes before the blank line and a
  // Content-Length of 20 it waits for 80 + 4 + 20 = 104 bytes.
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    Request r;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // A line such as "POST /api/17/envelope/ HTTP/1.1" gives the method at 0 and the path at 1.
    // value() yields an empty text for a missing part instead of reading past the end.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A request without this header gives 0 and counts as complete once its headers are in.
    const qsizetype length = r.headers.value("content-length").toLongLong();
    if (buffer.size() < end + 4 + length) return;
    r.body = buffer.mid(end + 4, length);
    // Ends the life of the buffer that the reference above names, so the body must be copied out
    // first. The next request on the same connection starts with an empty buffer.
    buffers_.remove(socket);
    // The stated length of 2 matches the two braces, so the client knows the reply is complete
    // while the connection stays open.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    // Appended before the waiter is woken, since waitForRequest looks at the list as soon as its
    // loop ends.
    requests.append(r);
    if (arrived_) arrived_();
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  // Set only while waitForRequest runs its loop and empty otherwise, hence the test before the
  // call in read.
  std::function<void()> arrived_;
};

Breadcrumb crumb(const char* type, const char* category, const char* message) {
  Breadcrumb b;
  b.type = QString::fromUtf8(type);
  b.category = QString::fromUtf8(category);
  b.message = QString::fromUtf8(message);
  return b;
}

// An envelope body taken apart: envelope header, item header and payload, one per line. The
// payload is kept as raw bytes beside its parsed form because the item header states its length in
// bytes.
struct Envelope {
  QJsonObject header;
  QJsonObject item;
  QByteArray payload;
  QJsonObject event;
};

// Relies on the payload being JSON on a single line. A body with too few lines gives empty
// objects, so a test fails on its expectations rather than on an index out of range.
Envelope splitEnvelope(const QByteArray& body) {
  QList<QByteArray> lines = body.split('\n');
  Envelope e;
  e.header = QJsonDocument::fromJson(lines.value(0)).object();
  e.item = QJsonDocument::fromJson(lines.value(1)).object();
  e.payload = lines.value(2);
  e.event = QJsonDocument::fromJson(e.payload).object();
  return e;
}

ErrorReportingClient::Options optionsFor(const QString& dsn) {
  ErrorReportingClient::Options o;
  o.dsn = dsn;
  o.version = QStringLiteral("1.2.9");
  return o;
}

// Keeps the arguments of captureMessage in three parallel lists, so the same index in each belongs
// to one call. Exceptions are not recorded.
class RecordingReporter : public ui::ErrorReporter {
 public:
  void captureMessage(const QString& message, ui::ReportLevel level, const ui::ReportScope& scope) override {
    messages.append(message);
    levels.append(level);
    scopes.append(scope);
  }
  void captureException(const QString&, const QString&, const ui::ReportScope&) override {}
  QStringList messages;
  QList<ui::ReportLevel> levels;
  QList<ui::ReportScope> scopes;
};

}  // namespace

// The last path segment is the project and whatever stands before it stays in front of "api":
// "/sub/path/7" becomes "/sub/path/api/7/envelope/". The user part becomes the key and does not
// appear in the address. Blanks around the DSN are ignored.
TEST(ErrorReportingDsn, ReadsTheFormsOfTheServiceAndRefusesTheRest) {
  struct Case {
    const char* dsn;
    const char* envelope;  // "" = refused
    const char* key;
  };
  const Case cases[] = {
      {"https://abc123@o1.ingest.example.net/42", "https://o1.ingest.example.net/api/42/envelope/", "abc123"},
      {"https://abc@errors.example.org/sub/path/7", "https://errors.example.org/sub/path/api/7/envelope/", "abc"},
      {"http://k@127.0.0.1:9000/3", "http://127.0.0.1:9000/api/3/envelope/", "k"},
      {"  https://k@host.example/5  ", "https://host.example/api/5/envelope/", "k"},
      {"", "", ""},
      {"https://host.example/5", "", ""},           // no key
      {"https://k@host.example/", "", ""},          // no project
      {"ftp://k@host.example/5", "", ""},           // not HTTP
      {"https://k@host.example/5?x=1", "", ""},     // query
      {"not a dsn at all", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    const auto dsn = ErrorReportingDsn::parse(QString::fromUtf8(c.dsn));
    if (QByteArray(c.envelope).isEmpty()) {
      EXPECT_FALSE(dsn.has_value());
      continue;
    }
    ASSERT_TRUE(dsn.has_value());
    EXPECT_EQ(dsn->envelopeUrl.toString(), QString::fromUtf8(c.envelope));
    EXPECT_EQ(dsn->publicKey, QString::fromUtf8(c.key));
  }
}

TEST(ErrorReportingDsn, TheEnvironmentComesBeforeTheSettingsFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tolvane.conf"));
  {
    // The inner block ends the life of this object, which writes the value to disk before the file
    // is read below.
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("error_reporting_dsn"), QStringLiteral("https://file@host.example/1"));
  }
  // The variable belongs to the whole process. It is cleared here so that the file can be seen to
  // count, and again at the end so that later tests do not inherit it.
  qunsetenv("TOLVANE_ERROR_REPORTING_DSN");
  EXPECT_EQ(configuredErrorReportingDsn(file), QStringLiteral("https://file@host.example/1"));
  // A missing file means no DSN, not an error.
  EXPECT_EQ(configuredErrorReportingDsn(dir.filePath(QStringLiteral("missing.conf"))), QString());
  qputenv("TOLVANE_ERROR_REPORTING_DSN", "https://env@host.example/2");
  EXPECT_EQ(configuredErrorReportingDsn(file), QStringLiteral("https://env@host.example/2"));
  qunsetenv("TOLVANE_ERROR_REPORTING_DSN");
}

TEST(ErrorReportingClient, PostsOneEnvelopeWithTheServiceHeadersAndNothingPersonal) {
  EnvelopeEndpoint endpoint;
  const QString dsn = QStringLiteral("http://publickey1@127.0.0.1:%1/17").arg(endpoint.port());
  ErrorReportingClient client(optionsFor(dsn));
  auto started = client.start();
  // The task is expected to be finished on return, so reporting is on without a turn of the event
  // loop.
  EXPECT_TRUE(started.isReady());
  ASSERT_TRUE(client.enabled());

  // Of these three crumbs only the navigation one may be sent. The request crumb and the console
  // crumb are dropped, as the count of 1 below shows.
  client.addBreadcrumb(crumb("http", "http", "GET /rest/v1/patient"));
  client.addBreadcrumb(crumb("default", "console", "a log line"));
  client.addBreadcrumb(crumb("navigation", "navigation", "/calendar"));
  ui::ReportScope scope;
  scope.tags.insert(QStringLiteral("source"), QStringLiteral("error_toast"));
  scope.fingerprint = {QStringLiteral("error_toast"), QStringLiteral("Speichern fehlgeschlagen")};
  // The quoted name has to reach the server as "…", which shows that contexts are masked and not
  // just the message.
  scope.contexts.insert(QStringLiteral("cause"), QVariantMap{{QStringLiteral("message"),
                                                              QStringLiteral("Wert \"Anna Berg\" ungültig")}});
  client.captureMessage(QStringLiteral("Speichern fehlgeschlagen"), ui::ReportLevel::Error, scope);

  ASSERT_TRUE(endpoint.waitForRequest());
  ASSERT_EQ(endpoint.requests.size(), 1);
  const auto& r = endpoint.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/17/envelope/");
  EXPECT_EQ(r.headers.value("content-type"), "application/x-sentry-envelope");
  EXPECT_EQ(r.headers.value("x-sentry-auth"),
            "Sentry sentry_version=7, sentry_key=publickey1, sentry_client=tolvane/1.2.9");

  const Envelope e = splitEnvelope(r.body);
  const QString eventId = e.header.value(QStringLiteral("event_id")).toString();
  // Sentry writes an event id as a UUID without dashes, which makes 32 hexadecimal digits. The
  // same id has to stand in the envelope header and in the event.
  EXPECT_EQ(eventId.size(), 32);
  EXPECT_EQ(e.header.value(QStringLiteral("dsn")).toString(), dsn);
  EXPECT_TRUE(QDateTime::fromString(e.header.value(QStringLiteral("sent_at")).toString(), Qt::ISODateWithMs).isValid());
  EXPECT_EQ(e.item.value(QStringLiteral("type")).toString(), QStringLiteral("event"));
  // size() counts bytes. In UTF-8 the "ü" of the masked text takes two, so a length counted in
  // characters would fall short.
  EXPECT_EQ(e.item.value(QStringLiteral("length")).toInteger(), e.payload.size());

  const QJsonObject& ev = e.event;
  EXPECT_EQ(ev.value(QStringLiteral("event_id")).toString(), eventId);
  EXPECT_EQ(ev.value(QStringLiteral("platform")).toString(), QStringLiteral("native"));
  EXPECT_EQ(ev.value(QStringLiteral("level")).toString(), QStringLiteral("error"));
  EXPECT_EQ(ev.value(QStringLiteral("release")).toString(), QStringLiteral("tolvane@1.2.9"));
  EXPECT_EQ(ev.value(QStringLiteral("environment")).toString(), QStringLiteral("praxis"));
  EXPECT_EQ(ev.value(QStringLiteral("message"))[QStringLiteral("formatted")].toString(),
            QStringLiteral("Speichern fehlgeschlagen"));
  EXPECT_EQ(ev.value(QStringLiteral("tags"))[QStringLiteral("source")].toString(), QStringLiteral("error_toast"));
  EXPECT_EQ(ev.value(QStringLiteral("fingerprint")).toArray().size(), 2);
  EXPECT_EQ(ev.value(QStringLiteral("contexts"))[QStringLiteral("cause")][QStringLiteral("message")].toString(),
            QStringLiteral("Wert \"…\" ungültig"));
  const QJsonArray crumbs = ev.value(QStringLiteral("breadcrumbs"))[QStringLiteral("values")].toArray();
  ASSERT_EQ(crumbs.size(), 1);
  EXPECT_EQ(crumbs[0][QStringLiteral("message")].toString(), QStringLiteral("/calendar"));
  // These two fields would name the person or the computer, so they must be absent, not just
  // empty.
  EXPECT_FALSE(ev.contains(QStringLiteral("user")));
  EXPECT_FALSE(ev.contains(QStringLiteral("server_name")));
}

TEST(ErrorReportingClient, WithoutAUsableDsnNothingLeavesTheDeviceAndTheDsnIsNotLogged) {
  EnvelopeEndpoint endpoint;
  // The second DSN has no key and is refused, yet it points at the live endpoint: a client that
  // sent anyway would show up in the connection count.
  for (const QString& dsn : {QString(), QStringLiteral("http://127.0.0.1:%1/secretpart").arg(endpoint.port())}) {
    // Created anew in each round, so the line count below covers one client only.
    LogCapture logs;
    ErrorReportingClient client(optionsFor(dsn));
    auto started = client.start();
    EXPECT_TRUE(started.isReady());
    EXPECT_FALSE(client.enabled());
    client.captureMessage(QStringLiteral("x"), ui::ReportLevel::Error);
    client.captureException(QStringLiteral("std::runtime_error"), QStringLiteral("x"));
    client.captureCaughtException(std::make_exception_ptr(std::runtime_error("x")), {});
    // Gives anything the three captures may have queued a chance to run before the checks.
    drainPostedEvents();
    EXPECT_FALSE(logs.contains(QStringLiteral("secretpart")));
    // No DSN at all is silent. An unusable one is reported with a single line, which must not
    // quote it.
    EXPECT_EQ(logs.lines().size(), dsn.isEmpty() ? 0 : 1);
  }
  EXPECT_EQ(endpoint.connections, 0);
}

TEST(ErrorReportingClient, ACaughtExceptionCarriesItsTypeFramesAndMaskedText) {
  EnvelopeEndpoint endpoint;
  ErrorReportingClient client(optionsFor(QStringLiteral("http://k@127.0.0.1:%1/1").arg(endpoint.port())));
  QCoro::waitFor(client.start());
  // An expired login link is not ours to fix: not sent.
  client.captureCaughtException(std::make_exception_ptr(AuthException(QStringLiteral("expired"), 403,
                                                                      QStringLiteral("otp_expired"))),
                                {});
  // The frames are passed innermost first, each as "function (module:line)". The report is
  // expected to turn the order round and to split the text into its parts.
  client.captureCaughtException(std::make_exception_ptr(std::runtime_error("Patient anna@example.de fehlt")),
                                {QStringLiteral("tolvane::Page::build() (libtolvane.so:120)"),
                                 QStringLiteral("main (tolvane:40)")});
  ASSERT_TRUE(endpoint.waitForRequest());
  // Run after the first arrival so that a request for the login exception, had there been one,
  // could still come in. One request for two captures then shows that the first was dropped.
  drainPostedEvents();
  ASSERT_EQ(endpoint.requests.size(), 1);
  const QJsonObject value =
      splitEnvelope(endpoint.requests[0].body).event[QStringLiteral("exception")][QStringLiteral("values")][0].toObject();
  EXPECT_EQ(value.value(QStringLiteral("type")).toString(), QStringLiteral("std::runtime_error"));
  EXPECT_EQ(value.value(QStringLiteral("value")).toString(), QStringLiteral("Patient <email> fehlt"));
  const QJsonArray frames = value.value(QStringLiteral("stacktrace"))[QStringLiteral("frames")].toArray();
  ASSERT_EQ(frames.size(), 2);
  EXPECT_EQ(frames[0][QStringLiteral("function")].toString(), QStringLiteral("main"));  // outermost first
  EXPECT_EQ(frames[1][QStringLiteral("function")].toString(), QStringLiteral("tolvane::Page::build()"));
  // Taken from the brackets up to the colon: "(libtolvane.so:120)" gives "libtolvane.so".
  EXPECT_EQ(frames[1][QStringLiteral("package")].toString(), QStringLiteral("libtolvane.so"));
}

// An auth failure is dropped by its code, compared without regard to case as "OTP_expired" shows,
// or by its message when the code is empty or says something else. A wrong password is an auth
// failure too but is still sent, so the kind alone does not decide.
TEST(ErrorReportingFilter, DropsExpectedFailuresAndSendsTheRest) {
  using Kind = ReportedThrowable::Kind;
  struct Case {
    const char* name;
    Kind kind;
    const char* code;
    const char* message;
    bool sent;
  };
  const Case cases[] = {
      {"expired login link", Kind::Auth, "OTP_expired", "Token has expired", false},
      {"lost code verifier", Kind::Auth, "", "Code verifier could not be found in local storage", false},
      {"invalid e-mail link", Kind::Auth, "access_denied", "Email link is invalid or has expired", false},
      {"wrong password", Kind::Auth, "invalid_credentials", "Invalid login credentials", true},
      {"unreachable server", Kind::Network, "", "SocketException: Connection refused", false},
      {"anything else", Kind::Other, "", "boom", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportEvent event;
    event.exceptions = {{QStringLiteral("X"), QString::fromUtf8(c.message), {}}};
    event.throwable = ReportedThrowable{c.kind, QString::fromUtf8(c.code), QString::fromUtf8(c.message)};
    EXPECT_EQ(filterEvent(event).has_value(), c.sent);
  }
  // Read from the exception itself, also when it is wrapped.
  try {
    try {
      throw AuthException(QStringLiteral("x"), 403, QStringLiteral("otp_expired"));
    } catch (...) {
      // The outer exception is a plain runtime_error. The auth kind and code can only be found by
      // following the nested exception inside it.
      std::throw_with_nested(std::runtime_error("while signing in"));
    }
  } catch (...) {
    const ReportedThrowable t = ReportedThrowable::of(std::current_exception());
    EXPECT_EQ(t.kind, Kind::Auth);
    EXPECT_EQ(t.authCode, QStringLiteral("otp_expired"));
  }
  // A timeout counts as a network failure just as a refused connection does.
  EXPECT_EQ(ReportedThrowable::of(std::make_exception_ptr(NetworkException(NetworkException::Kind::Timeout,
                                                                            QStringLiteral("TimeoutException"))))
                .kind,
            Kind::Network);
}

// Only the request changes from round to round; the texts, contexts and crumbs stay the same, so
// their expectations hold for each address.
TEST(ErrorReportingFilter, CleansTextsCrumbsAndTheRequestAddress) {
  ReportEvent event;
  event.message = QStringLiteral("Termin am 12.03.2024 für \"Anna Berg\"");
  event.exceptions = {{QStringLiteral("tolvane::PostgrestException"),
                       QStringLiteral("column \"first_name\" of 12345 rows"), {}}};
  // The error text sits in a map inside the context's map, so masking has to descend into nested
  // values. The table names are a list of plain words and come through unchanged.
  event.scope.contexts.insert(QStringLiteral("sync_failures"),
                              QVariantMap{{QStringLiteral("tables"), QStringList{QStringLiteral("Patienten")}},
                                          {QStringLiteral("errors"),
                                           QVariantMap{{QStringLiteral("patient"), QStringLiteral("mail a@b.de")}}}});
  event.breadcrumbs = {crumb("http", "x", "GET"), crumb("default", "console", "print"),
                       crumb("navigation", "navigation", "/patients")};
  struct UrlCase {
    const char* url;
    const char* cut;
  };
  // The address is cut at whichever of "?" and "#" comes first. In "/a#frag?x" the "#" stands
  // before the "?", so a cut at the "?" alone would leave "#frag" behind.
  const UrlCase urls[] = {{"https://h.example/rest/v1/patient?id=eq.5#top", "https://h.example/rest/v1/patient"},
                          {"https://h.example/a#frag?x", "https://h.example/a"},
                          {"https://h.example/plain", "https://h.example/plain"}};
  for (const UrlCase& u : urls) {
    SCOPED_TRACE(u.url);
    event.request = ReportedRequest{QString::fromUtf8(u.url), QStringLiteral("id=eq.5"), QStringLiteral("top")};
    const auto out = filterEvent(event);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->request->url, QString::fromUtf8(u.cut));
    EXPECT_TRUE(out->request->queryString.isEmpty());
    EXPECT_TRUE(out->request->fragment.isEmpty());
    EXPECT_EQ(*out->message, QStringLiteral("Termin am <datum> für \"…\""));
    // A quoted column name in a database error is kept, while the quoted person in the message
    // above becomes "…". The number 12345 turns into "<zahl>".
    EXPECT_EQ(out->exceptions[0].value, QStringLiteral("column \"first_name\" of <zahl> rows"));
    const QVariantMap sync = out->scope.contexts.value(QStringLiteral("sync_failures"));
    EXPECT_EQ(sync.value(QStringLiteral("errors")).toMap().value(QStringLiteral("patient")).toString(),
              QStringLiteral("mail <email>"));
    EXPECT_EQ(sync.value(QStringLiteral("tables")).toStringList(), QStringList{QStringLiteral("Patienten")});
    ASSERT_EQ(out->breadcrumbs.size(), 1);
    EXPECT_EQ(out->breadcrumbs[0].category, QStringLiteral("navigation"));
  }
}

// The recorder does no filtering of its own, so the masked text seen here shows that
// reportSyncFailure masks before it hands the report over. The second table has no error text and
// is still listed.
TEST(SyncFailureReport, IsAWarningWithTheMaskedErrorsOfTheFailedTables) {
  RecordingReporter reporter;
  SyncFailureEvent failure{QStringLiteral("Abgleich: 2 Tabelle(n) auch im zweiten Versuch nicht geladen"),
                           {QStringLiteral("Patienten"), QStringLiteral("Termine")},
                           {{QStringLiteral("Patienten"), QStringLiteral("duplicate key 'Berg'")}}};
  reportSyncFailure(reporter, failure);
  ASSERT_EQ(reporter.messages.size(), 1);
  EXPECT_EQ(reporter.messages[0], failure.message);
  EXPECT_EQ(reporter.levels[0], ui::ReportLevel::Warning);
  const QVariantMap context = reporter.scopes[0].contexts.value(QStringLiteral("sync_failures"));
  EXPECT_EQ(context.value(QStringLiteral("tables")).toStringList(), failure.tables);
  EXPECT_EQ(context.value(QStringLiteral("errors")).toMap().value(QStringLiteral("Patienten")).toString(),
            QStringLiteral("duplicate key '…'"));
}
