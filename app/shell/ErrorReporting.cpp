/*
 * Builds error events, filters them and posts them as Sentry envelopes. The other capture methods
 * fill a ReportEvent and hand it to capture, which adds id, time and breadcrumbs, runs filterEvent
 * and sends what envelopeBody makes of the rest. Events are dropped until start has read a DSN
 * that parses, while breadcrumbs are collected before that too. The free functions at the end look
 * up the registered reporter for callers that hold none.
 */
#include "shell/ErrorReporting.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendErrors.h"
#include "data/sync/SyncManager.h"
#include "ui/ErrorText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QUuid>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace tolvane::shell {
namespace {

QString levelName(ui::ReportLevel level) {
  switch (level) {
    case ui::ReportLevel::Debug: return QStringLiteral("debug");
    case ui::ReportLevel::Info: return QStringLiteral("info");
    case ui::ReportLevel::Warning: return QStringLiteral("warning");
    case ui::ReportLevel::Error: return QStringLiteral("error");
    case ui::ReportLevel::Fatal: return QStringLiteral("fatal");
  }
  // Reached only by a value outside the enum, which then counts as an error.
  return QStringLiteral("error");
}

QString isoTime(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Makes a type name readable, for example "St13runtime_error" becomes "std::runtime_error". A name
// that cannot be decoded is returned as it is.
QString demangle(const char* name) {
  if (!name) return QStringLiteral("unknown exception");
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  QString out = QString::fromUtf8(status == 0 && readable ? readable : name);
  // The ABI function allocates its result with malloc, so it is released with free; after a
  // failure the pointer is null, which free accepts.
  std::free(readable);
  return out;
}

// Calls itself for the members of lists and maps, so strings nested inside them are sanitised as
// well. Map keys and values of other types, such as numbers, come back unchanged.
QVariant sanitizeValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString: return ui::sanitizeErrorForAssistant(value.toString());
    case QMetaType::QStringList: {
      QStringList list = value.toStringList();
      for (QString& item : list) item = ui::sanitizeErrorForAssistant(item);
      return list;
    }
    case QMetaType::QVariantList: {
      QVariantList list = value.toList();
      for (QVariant& item : list) item = sanitizeValue(item);
      return list;
    }
    case QMetaType::QVariantMap: {
      QVariantMap map = value.toMap();
      for (auto it = map.begin(); it != map.end(); ++it) it.value() = sanitizeValue(it.value());
      return map;
    }
    default: return value;
  }
}

// A frame text "function (module:offset)" as Sentry's frame object.
QJsonObject frameObject(const QString& frame) {
  // "f(int) (core:12)" gives the function "f(int)" and the package "core". The first group is
  // greedy, so parentheses in the function's own signature stay with it; the offset is matched but
  // not passed on. A text of another shape becomes the function name as a whole.
  static const QRegularExpression shape(QStringLiteral(R"(^(.*) \(([^()\s]+):(\d+)\)$)"));
  const auto m = shape.match(frame);
  if (!m.hasMatch()) return QJsonObject{{QStringLiteral("function"), frame}};
  return QJsonObject{{QStringLiteral("function"), m.captured(1)}, {QStringLiteral("package"), m.captured(2)}};
}

QJsonObject eventJson(const ReportEvent& event, const QString& release, const QString& environment) {
  // These fields, the tags, the contexts and the breadcrumbs are written for every event, even
  // when empty; the other parts appear only when the event has them.
  QJsonObject json{
      {QStringLiteral("event_id"), event.eventId},
      {QStringLiteral("timestamp"), isoTime(event.timestamp)},
      {QStringLiteral("platform"), QStringLiteral("native")},
      {QStringLiteral("level"), levelName(event.level)},
      {QStringLiteral("release"), release},
      {QStringLiteral("environment"), environment},
  };
  if (event.message) json.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), *event.message}});
  if (!event.exceptions.isEmpty()) {
    QJsonArray values;
    for (const ReportedException& e : event.exceptions) {
      QJsonObject value{{QStringLiteral("type"), e.type}, {QStringLiteral("value"), e.value}};
      if (!e.frames.isEmpty()) {
        QJsonArray frames;
        // Sentry lists frames from the outermost call to the innermost.
        for (auto it = e.frames.crbegin(); it != e.frames.crend(); ++it) frames.append(frameObject(*it));
        value.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}});
      }
      values.append(value);
    }
    json.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), values}});
  }
  QJsonObject tags;
  for (auto it = event.scope.tags.cbegin(); it != event.scope.tags.cend(); ++it) tags.insert(it.key(), it.value());
  json.insert(QStringLiteral("tags"), tags);
  QJsonObject contexts;
  for (auto it = event.scope.contexts.cbegin(); it != event.scope.contexts.cend(); ++it) {
    contexts.insert(it.key(), QJsonObject::fromVariantMap(it.value()));
  }
  json.insert(QStringLiteral("contexts"), contexts);
  if (!event.scope.fingerprint.isEmpty()) {
    json.insert(QStringLiteral("fingerprint"), QJsonArray::fromStringList(event.scope.fingerprint));
  }
  QJsonArray crumbs;
  for (const Breadcrumb& b : event.breadcrumbs) {
    QJsonObject crumb{{QStringLiteral("timestamp"), isoTime(b.timestamp)},
                      {QStringLiteral("level"), levelName(b.level)}};
    if (!b.type.isEmpty()) crumb.insert(QStringLiteral("type"), b.type);
    if (!b.category.isEmpty()) crumb.insert(QStringLiteral("category"), b.category);
    if (!b.message.isEmpty()) crumb.insert(QStringLiteral("message"), b.message);
    if (!b.data.isEmpty()) crumb.insert(QStringLiteral("data"), QJsonObject::fromVariantMap(b.data));
    crumbs.append(crumb);
  }
  json.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), crumbs}});
  if (event.request) {
    QJsonObject request{{QStringLiteral("url"), event.request->url}};
    if (!event.request->queryString.isEmpty()) request.insert(QStringLiteral("query_string"), event.request->queryString);
    if (!event.request->fragment.isEmpty()) request.insert(QStringLiteral("fragment"), event.request->fragment);
    json.insert(QStringLiteral("request"), request);
  }
  return json;
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Id128 gives 32 hex digits without braces or dashes, the form Sentry expects for an event id.
QString newEventId() { return QUuid::createUuid().toString(QUuid::Id128); }

}  // namespace

// Splits a DSN into key, project and the address to post to. The last path segment is the project
// and the ones before it stay in front of "api": the path /a/b/42 gives project 42 and the
// endpoint path /a/b/api/42/envelope/. Any part that does not fit gives nullopt, which leaves
// reporting off.
std::optional<ErrorReportingDsn> ErrorReportingDsn::parse(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
  // The user name is the public key, so a DSN without one is of no use.
  if (url.userName().isEmpty() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()) return std::nullopt;
  QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.isEmpty()) return std::nullopt;
  static const QRegularExpression projectShape(QStringLiteral("^[A-Za-z0-9_-]+$"));
  const QString project = segments.takeLast();
  if (!projectShape.match(project).hasMatch()) return std::nullopt;

  QUrl endpoint;
  endpoint.setScheme(scheme);
  // The key is not copied into the endpoint; it travels in the header that authHeader builds.
  endpoint.setHost(url.host());
  // Without a port in the DSN this passes -1, which leaves the scheme's default in force.
  endpoint.setPort(url.port());
  QString path = QStringLiteral("/");
  for (const QString& s : segments) path += s + QLatin1Char('/');
  endpoint.setPath(path + QStringLiteral("api/") + project + QStringLiteral("/envelope/"));
  return ErrorReportingDsn{trimmed, url.userName(), project, endpoint};
}

QString configuredErrorReportingDsn(const QString& settingsFile) {
  // The environment variable wins over the settings file; a blank one counts as not set.
  const QString fromEnv = qEnvironmentVariable("TOLVANE_ERROR_REPORTING_DSN").trimmed();
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString file = settingsFile.isEmpty() ? SecureKeyStore::defaultConfigFile() : settingsFile;
  if (!QFileInfo::exists(file)) return {};
  QSettings settings(file, QSettings::IniFormat);
  return settings.value(QStringLiteral("error_reporting_dsn")).toString().trimmed();
}

// Works in two passes: the first looks for a nested exception and classifies the innermost one it
// can reach, the second sorts the error by its own type. A null pointer keeps the default kind.
ReportedThrowable ReportedThrowable::of(std::exception_ptr error) {
  ReportedThrowable out;
  if (!error) return out;
  try {
    std::rethrow_exception(error);
  } catch (const std::nested_exception& wrapper) {
    // The wrapper says nothing of its own; what it carries decides.
    if (wrapper.nested_ptr()) return of(wrapper.nested_ptr());
  } catch (...) {
    // Nothing is lost: not a wrapper: classified below by its own type.
  }
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    // Code and message are kept because filterEvent decides by them whether the event is dropped.
    out.kind = Kind::Auth;
    out.authCode = e.code();
    out.authMessage = e.message();
  } catch (const NetworkException&) {
    out.kind = Kind::Network;
  } catch (...) {
    // Nothing is lost: any other error keeps the default kind.
  }
  return out;
}

// Asked twice: when a breadcrumb is added, and again in filterEvent, since an event may arrive
// with breadcrumbs of its own.
bool keepBreadcrumb(const Breadcrumb& crumb) {
  return crumb.type != QLatin1String("http") && crumb.category != QLatin1String("console");
}

// Decides whether an event is sent at all and cleans the one that is. nullopt means drop it. The
// tests by kind apply only to events that carry a throwable, so plain messages go straight to the
// cleaning.
std::optional<ReportEvent> filterEvent(ReportEvent event) {
  if (event.throwable) {
    const ReportedThrowable& t = *event.throwable;
    // A request that never reached the server says nothing about the
    // application; expired or foreign login links are the user's, not ours.
    if (t.kind == ReportedThrowable::Kind::Network) return std::nullopt;
    if (t.kind == ReportedThrowable::Kind::Auth) {
      const QString message = t.authMessage.toLower();
      // The code must match as a whole, the messages only in part; both are compared in lower
      // case.
      if (t.authCode.toLower() == QLatin1String("otp_expired") ||
          message.contains(QLatin1String("code verifier could not be found")) ||
          message.contains(QLatin1String("email link is invalid or has expired"))) {
        return std::nullopt;
      }
    }
  }
  for (ReportedException& e : event.exceptions) e.value = ui::sanitizeErrorForAssistant(e.value);
  if (event.message) event.message = ui::sanitizeErrorForAssistant(*event.message);
  for (auto it = event.scope.contexts.begin(); it != event.scope.contexts.end(); ++it) {
    // sanitizeValue returns a map for a map, so converting back loses no entry.
    it.value() = sanitizeValue(it.value()).toMap();
  }
  QList<Breadcrumb> kept;
  for (const Breadcrumb& b : event.breadcrumbs) {
    if (keepBreadcrumb(b)) kept.append(b);
  }
  event.breadcrumbs = kept;
  if (event.request) {
    QString& url = event.request->url;
    // Cuts at whichever of the two marks comes first: "/page?x=1#top" becomes "/page". The
    // separate query and fragment fields are emptied as well, so eventJson leaves them out.
    const qsizetype cut = url.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) url.truncate(cut);
    event.request->queryString.clear();
    event.request->fragment.clear();
  }
  return event;
}

// An envelope is three lines: its header, the item's header and the event itself. Compact JSON
// contains no raw line breaks, so a newline is enough to part them.
QByteArray envelopeBody(const ReportEvent& event, const ErrorReportingDsn& dsn, const QString& release,
                        const QString& environment, const QDateTime& sentAt) {
  // Serialised first, because the item's header states its length in bytes, without the closing
  // newline.
  const QByteArray payload = compact(eventJson(event, release, environment));
  const QJsonObject header{{QStringLiteral("event_id"), event.eventId},
                           {QStringLiteral("sent_at"), isoTime(sentAt)},
                           {QStringLiteral("dsn"), dsn.text}};
  const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                         {QStringLiteral("length"), qint64(payload.size())}};
  return compact(header) + '\n' + compact(item) + '\n' + payload + '\n';
}

QByteArray authHeader(const ErrorReportingDsn& dsn, const QString& clientVersion) {
  // Both places are filled by one arg call, so a percent sign in the key is not taken for the
  // second placeholder.
  return QStringLiteral("Sentry sentry_version=7, sentry_key=%1, sentry_client=tolvane/%2")
      .arg(dsn.publicKey, clientVersion)
      .toUtf8();
}

struct ErrorReportingClient::Impl {
  Options options;
  // Empty means reporting is off; enabled asks nothing else.
  std::optional<ErrorReportingDsn> dsn;
  // Created at the first send, and only when the options bring no network manager. One from the
  // options is used but not owned.
  std::unique_ptr<QNetworkAccessManager> ownNetwork;
  // Oldest first, held to maxBreadcrumbs by addBreadcrumb.
  QList<Breadcrumb> breadcrumbs;

  QDateTime now() const { return options.clock ? options.clock() : QDateTime::currentDateTimeUtc(); }
  QString version() const {
    return options.version.isEmpty() ? QCoreApplication::applicationVersion() : options.version;
  }
  QNetworkAccessManager* network() {
    if (options.network) return options.network;
    if (!ownNetwork) ownNetwork = std::make_unique<QNetworkAccessManager>();
    return ownNetwork.get();
  }
};

ErrorReportingClient::ErrorReportingClient(QObject* parent) : ErrorReportingClient(Options{}, parent) {}

ErrorReportingClient::ErrorReportingClient(Options options, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

ErrorReportingClient::~ErrorReportingClient() = default;

QCoro::Task<void> ErrorReportingClient::start() {
  try {
    // A DSN in the options wins even when it is empty, so an empty one turns reporting off
    // whatever the environment or the settings file say.
    const QString text = impl_->options.dsn ? *impl_->options.dsn : configuredErrorReportingDsn();
    impl_->dsn = ErrorReportingDsn::parse(text);
    // Blank text means reporting is not configured and stays silent; only text that cannot be
    // parsed is logged, without repeating it.
    if (!impl_->dsn && !text.trimmed().isEmpty()) {
      log(QStringLiteral("⚠️ Error reporting is off: the configured DSN cannot be read"));
    }
  } catch (...) {
    impl_->dsn.reset();
  }
  co_return;
}

bool ErrorReportingClient::enabled() const { return impl_->dsn.has_value(); }

void ErrorReportingClient::addBreadcrumb(Breadcrumb crumb) {
  // There is no test of enabled here, so what happened before start can still go along with a
  // later event.
  if (!keepBreadcrumb(crumb)) return;
  if (!crumb.timestamp.isValid()) crumb.timestamp = impl_->now();
  // The newest goes to the end and the front gives way: with a limit of 3, adding a fourth removes
  // the first.
  impl_->breadcrumbs.append(std::move(crumb));
  while (impl_->breadcrumbs.size() > impl_->options.maxBreadcrumbs) impl_->breadcrumbs.removeFirst();
}

void ErrorReportingClient::captureMessage(const QString& message, ui::ReportLevel level,
                                          const ui::ReportScope& scope) {
  if (!enabled()) return;
  ReportEvent event;
  event.level = level;
  event.message = message;
  event.scope = scope;
  capture(std::move(event));
}

void ErrorReportingClient::captureException(const QString& type, const QString& value,
                                            const ui::ReportScope& scope) {
  if (!enabled()) return;
  ReportEvent event;
  // No frames and no throwable are set, so filterEvent cannot drop this event by its kind.
  event.exceptions = {ReportedException{type, value, {}}};
  event.scope = scope;
  capture(std::move(event));
}

void ErrorReportingClient::captureCaughtException(std::exception_ptr error, const QStringList& frames,
                                                  const ui::ReportScope& scope) {
  if (!enabled()) return;
  try {
    ReportedException value;
    try {
      // Thrown again so that the handlers below can read type and text; currentExceptionTypeName
      // only finds a type while an exception is being handled. A null pointer throws nothing and
      // leaves both empty.
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      value.type = currentExceptionTypeName();
      value.value = QString::fromUtf8(e.what());
    } catch (...) {
      // Something not derived from std::exception has no text to ask for, so only its type is
      // reported.
      value.type = currentExceptionTypeName();
    }
    value.frames = frames;
    ReportEvent event;
    event.exceptions = {value};
    event.scope = scope;
    // Serves filterEvent alone; eventJson does not write it.
    event.throwable = ReportedThrowable::of(error);
    capture(std::move(event));
  } catch (...) {
    // Nothing is lost: a report that fails has nobody to tell; the application goes on.
  }
}

// The one way out for all events. Id, time and breadcrumbs are filled in only where the caller
// left them empty, then the event is filtered, packed and posted.
void ErrorReportingClient::capture(ReportEvent event) {
  if (!enabled()) return;
  try {
    if (event.eventId.isEmpty()) event.eventId = newEventId();
    if (!event.timestamp.isValid()) event.timestamp = impl_->now();
    if (event.breadcrumbs.isEmpty()) event.breadcrumbs = impl_->breadcrumbs;
    std::optional<ReportEvent> kept = filterEvent(std::move(event));
    if (!kept) return;
    const QString version = impl_->version();
    const QByteArray body = envelopeBody(*kept, *impl_->dsn, QStringLiteral("tolvane@") + version,
                                         impl_->options.environment, impl_->now());
    QNetworkRequest request(impl_->dsn->envelopeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader(QByteArrayLiteral("X-Sentry-Auth"), authHeader(*impl_->dsn, version));
    // In milliseconds: a transfer that makes no progress for 30 seconds is aborted, which also
    // ends in finished and so frees the reply.
    request.setTransferTimeout(30000);
    QNetworkReply* reply = impl_->network()->post(request, body);
    // The answer is not read: a report that fails is not retried.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Says that the request was handed to the network, not that the server has accepted it.
    Q_EMIT envelopeSent(kept->eventId);
  } catch (...) {
    // Nothing is lost: a report that fails is not retried and has nobody to tell.
  }
}

// Null when no reporter is registered or the lookup throws, so callers must test the result.
std::shared_ptr<ui::ErrorReporter> registeredErrorReporter() {
  try {
    ServiceLocator& locator = ServiceLocator::instance();
    if (locator.isRegistered<ui::ErrorReporter>()) return locator.get<ui::ErrorReporter>();
  } catch (...) {
    // Nothing is lost: no reporter: nothing is reported, as documented.
  }
  return nullptr;
}

void reportSafely(const std::function<void(ui::ErrorReporter&)>& send) {
  try {
    // The shared pointer is held until send returns, so the reporter outlives the call.
    if (const auto reporter = registeredErrorReporter()) send(*reporter);
  } catch (...) {
    // Nothing is lost: a report that fails has nobody to tell; the application goes on.
  }
}

QString currentExceptionTypeName() {
  // Null outside a catch block, which gives the fallback text.
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type ? demangle(type->name()) : QStringLiteral("unknown exception");
}

// Sends one warning per failure, with the tables and their error texts in a context named
// "sync_failures". The texts are sanitised here already, whatever the given reporter does with
// them later.
void reportSyncFailure(ui::ErrorReporter& reporter, const SyncFailureEvent& failure) {
  QVariantMap errors;
  for (auto it = failure.errors.cbegin(); it != failure.errors.cend(); ++it) {
    errors.insert(it.key(), ui::sanitizeErrorForAssistant(it.value()));
  }
  ui::ReportScope scope;
  scope.contexts.insert(QStringLiteral("sync_failures"),
                        QVariantMap{{QStringLiteral("tables"), failure.tables}, {QStringLiteral("errors"), errors}});
  reporter.captureMessage(failure.message, ui::ReportLevel::Warning, scope);
}

void reportSyncFailures(SyncManager& sync) {
  // The reporter is looked up at each failure, so one registered after this call is still found.
  // The inner function may hold the failure by reference because reportSafely runs it before
  // returning.
  sync.setErrorEventSink([](const SyncFailureEvent& failure) {
    reportSafely([&failure](ui::ErrorReporter& reporter) { reportSyncFailure(reporter, failure); });
  });
}

}  // namespace tolvane::shell
