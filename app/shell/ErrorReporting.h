#pragma once
// The client of the error-reporting service (the Sentry envelope protocol,
// spoken by us over QNetworkAccessManager). It is configured once from the
// DSN setting; without a DSN, or with one that cannot be read, every capture
// does nothing and nothing leaves the device. Each event is sent at once
// (no disk queue) after two filters: breadcrumbs of HTTP requests and of the
// console are dropped, some expected failures are not reported at all, and
// exception texts, the message and context texts are masked
// (sanitizeErrorForAssistant). No user, host name or request body is sent.
// Captures never throw. The DSN is never logged. UI thread only.
#include "ui/ErrorReporter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tolvane {
class SyncManager;
struct SyncFailureEvent;
}

namespace tolvane::shell {

// A DSN of the form <scheme>://<key>@<host>[:<port>][/<path>]/<project>.
struct ErrorReportingDsn {
  QString text;  // as configured
  QString publicKey;
  QString projectId;
  QUrl envelopeUrl;  // <scheme>://<host>[:<port>][/<path>]/api/<project>/envelope/

  // Nothing for an empty text or one that does not have this form.
  static std::optional<ErrorReportingDsn> parse(const QString& text);
};

// TOLVANE_ERROR_REPORTING_DSN, else `error_reporting_dsn` in the settings
// file (empty: the default settings file); empty when neither is set.
QString configuredErrorReportingDsn(const QString& settingsFile = {});

struct Breadcrumb {
  QString type;      // "default", "http", "navigation", …
  QString category;  // "console", "ui.click", …
  QString message;
  ui::ReportLevel level = ui::ReportLevel::Info;
  QDateTime timestamp;  // UTC
  QVariantMap data;
};

// What the filters know of the exception behind an event.
struct ReportedThrowable {
  enum class Kind { Other, Auth, Network };
  Kind kind = Kind::Other;
  QString authCode;     // AuthException's code
  QString authMessage;  // AuthException's message

  // Looks at the exception (an exception wrapped with std::throw_with_nested
  // counts as the one it wraps).
  static ReportedThrowable of(std::exception_ptr error);
};

struct ReportedException {
  QString type;
  QString value;
  QStringList frames;  // innermost first
};

struct ReportedRequest {
  QString url;
  QString queryString;
  QString fragment;
};

struct ReportEvent {
  QString eventId;  // 32 lower-case hex digits
  QDateTime timestamp;  // UTC
  ui::ReportLevel level = ui::ReportLevel::Error;
  std::optional<QString> message;
  QList<ReportedException> exceptions;
  ui::ReportScope scope;
  QList<Breadcrumb> breadcrumbs;
  std::optional<ReportedRequest> request;
  std::optional<ReportedThrowable> throwable;
};

// The breadcrumb filter: false for HTTP requests and console lines.
bool keepBreadcrumb(const Breadcrumb& crumb);
// The event filter: nothing for an event that must not be sent, else the
// event with its exception values, message and context texts masked and
// its request address cut before "?" or "#".
std::optional<ReportEvent> filterEvent(ReportEvent event);

// The envelope body: header line, item header line, event JSON.
QByteArray envelopeBody(const ReportEvent& event, const ErrorReportingDsn& dsn, const QString& release,
                        const QString& environment, const QDateTime& sentAt);
// X-Sentry-Auth of a request.
QByteArray authHeader(const ErrorReportingDsn& dsn, const QString& clientVersion);

class ErrorReportingClient : public QObject, public ui::ErrorReporter {
  Q_OBJECT
 public:
  struct Options {
    // Empty: configuredErrorReportingDsn().
    std::optional<QString> dsn;
    // Empty: QCoreApplication::applicationVersion().
    QString version;
    QString environment = QStringLiteral("praxis");
    // Not owned; empty: a manager of the client's own.
    QNetworkAccessManager* network = nullptr;
    // The current time; the system clock when empty.
    std::function<QDateTime()> clock;
    int maxBreadcrumbs = 100;
  };

  explicit ErrorReportingClient(QObject* parent = nullptr);
  explicit ErrorReportingClient(Options options, QObject* parent = nullptr);
  ~ErrorReportingClient() override;

  // Reads the DSN. Completes at once; a DSN that cannot be read is logged
  // once (without the DSN) and leaves the client off.
  QCoro::Task<void> start();
  bool enabled() const;

  void addBreadcrumb(Breadcrumb crumb);

  void captureMessage(const QString& message, ui::ReportLevel level, const ui::ReportScope& scope = {}) override;
  void captureException(const QString& type, const QString& value, const ui::ReportScope& scope = {}) override;
  void captureCaughtException(std::exception_ptr error, const QStringList& frames,
                              const ui::ReportScope& scope = {}) override;

  // Filters and sends one event.
  void capture(ReportEvent event);

 Q_SIGNALS:
  // After an envelope was handed to the network (tests).
  void envelopeSent(const QString& eventId);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The reporter registered in the process-wide locator, or none.
std::shared_ptr<ui::ErrorReporter> registeredErrorReporter();
// Runs `send` with the registered reporter; without one nothing happens, and
// any failure of the report is swallowed.
void reportSafely(const std::function<void(ui::ErrorReporter&)>& send);

// Demangled name of the type of the exception being handled (inside a catch
// block), or "unknown exception".
QString currentExceptionTypeName();

// One failure report of the synchronisation: a warning with the context
// "sync_failures" (the failed tables and their error texts, masked).
void reportSyncFailure(ui::ErrorReporter& reporter, const SyncFailureEvent& failure);
// Hands the synchronisation's failure reports to the registered reporter.
void reportSyncFailures(SyncManager& sync);

}  // namespace tolvane::shell
