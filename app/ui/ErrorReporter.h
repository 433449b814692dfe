#pragma once
// The narrow interface through which the UI kit (error toasts) and the shell
// hand events to the error-reporting service. The service registers its
// client under this type in the service locator and installs the same one as
// the process's reporter (`installErrorReporter`), which the kit uses; when
// none is installed, nothing is reported. Implementations never throw from
// these calls.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <memory>

namespace tolvane::ui {

enum class ReportLevel { Debug, Info, Warning, Error, Fatal };

// What one report carries besides its message or exception.
struct ReportScope {
  QMap<QString, QString> tags;
  QStringList fingerprint;          // empty: the service's default grouping
  QMap<QString, QVariantMap> contexts;  // name -> map of texts
};

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  virtual void captureMessage(const QString& message, ReportLevel level, const ReportScope& scope = {}) = 0;
  // `type` is the exception's (demangled) type name, `value` its text.
  virtual void captureException(const QString& type, const QString& value, const ReportScope& scope = {}) = 0;
  // An exception the caller caught, with the frames of the catching site
  // (one text per frame, innermost first). The service can look at the
  // exception itself (its kind, an error code) before it decides to send.
  // The default passes on the text only.
  virtual void captureCaughtException(std::exception_ptr error, const QStringList& frames,
                                      const ReportScope& scope = {}) {
    (void)frames;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      captureException(QStringLiteral("std::exception"), QString::fromUtf8(e.what()), scope);
    } catch (...) {
      captureException(QStringLiteral("unknown exception"), QString(), scope);
    }
  }
};

// The process-wide reporter of the kit (escaped task errors, error toasts).
// Installed by the start-up next to its locator registration; an empty
// pointer uninstalls. UI thread only.
void installErrorReporter(std::shared_ptr<ErrorReporter> reporter);
std::shared_ptr<ErrorReporter> installedErrorReporter();

}  // namespace tolvane::ui
