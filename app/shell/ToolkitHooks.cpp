#include "shell/ToolkitHooks.h"

#include "core/Log.h"
#include "shell/AppGeneration.h"
#include "shell/ErrorReporting.h"
#include "shell/ErrorSurface.h"
#include "ui/ErrorText.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>

namespace tolvane::shell {
namespace {

QString demangledSymbol(const QByteArray& mangled) {
  if (mangled.isEmpty()) return QStringLiteral("??");
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
  QString out = status == 0 && readable ? QString::fromUtf8(readable) : QString::fromUtf8(mangled);
  std::free(readable);
  return out;
}

// "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6(_ZN7QObject5eventEP6QEvent+0x2b) [0x7f…]"
// → "QObject::event(QEvent*) (libQt6Core.so.6:43)".
QString frameText(const char* symbol) {
  const QByteArray line(symbol);
  const qsizetype open = line.indexOf('(');
  const qsizetype close = open >= 0 ? line.indexOf(')', open) : -1;
  const QString module = QFileInfo(QString::fromUtf8(open >= 0 ? line.left(open) : line.left(line.indexOf(' '))))
                             .fileName();
  QByteArray function;
  qulonglong offset = 0;
  if (open >= 0 && close > open) {
    const QByteArray inside = line.mid(open + 1, close - open - 1);
    const qsizetype plus = inside.lastIndexOf('+');
    function = plus >= 0 ? inside.left(plus) : inside;
    if (plus >= 0) offset = inside.mid(plus + 1).toULongLong(nullptr, 16);
  }
  return demangledSymbol(function) + QStringLiteral(" (") + (module.isEmpty() ? QStringLiteral("??") : module) +
         QLatin1Char(':') + QString::number(offset) + QLatin1Char(')');
}

bool isCoreLibrary(const QString& file) {
  const QString name = QFileInfo(file).fileName();
  static const QStringList prefixes{QStringLiteral("libc.so"),   QStringLiteral("libc-"),
                                    QStringLiteral("libstdc++"), QStringLiteral("libgcc_s"),
                                    QStringLiteral("ld-linux"),  QStringLiteral("libQt6")};
  for (const QString& p : prefixes) {
    if (name.startsWith(p)) return true;
  }
  return false;
}

void logError(const ToolkitErrorDetails& d) {
  log(QStringLiteral("❌ Unhandled error (") + libraryName(d.library) + QStringLiteral("): ") + d.typeName +
      QStringLiteral(": ") + ui::sanitizeErrorForAssistant(d.text));
}

void defaultAfterNextFrame(std::function<void()> callback) {
  // Ask for a frame; the paint events are delivered before a zero timer
  // posted after them fires.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) w->update();
  }
  QTimer::singleShot(0, qApp, std::move(callback));
}

std::shared_ptr<ToolkitHooks>& installedHooks() {
  static std::shared_ptr<ToolkitHooks> hooks;
  return hooks;
}

}  // namespace

QString libraryName(ToolkitLibrary library) {
  switch (library) {
    case ToolkitLibrary::Widgets: return QStringLiteral("widgets");
    case ToolkitLibrary::Rendering: return QStringLiteral("rendering");
    case ToolkitLibrary::Other: return QStringLiteral("other");
  }
  return QStringLiteral("other");
}

ToolkitLibrary libraryOfEvent(const QEvent* event) {
  if (!event) return ToolkitLibrary::Other;
  switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::Resize:
    case QEvent::LayoutRequest: return ToolkitLibrary::Rendering;
    default: return ToolkitLibrary::Widgets;
  }
}

QStringList captureFrames(int skip) {
  void* addresses[64];
  const int n = backtrace(addresses, 64);
  QStringList frames;
  char** symbols = backtrace_symbols(addresses, n);
  if (!symbols) return frames;
  // Frame 0 is this function.
  for (int i = 1 + std::max(skip, 0); i < n; ++i) frames.append(frameText(symbols[i]));
  std::free(symbols);
  return frames;
}

ToolkitErrorDetails ToolkitErrorDetails::current(ToolkitLibrary library, std::exception_ptr error) {
  ToolkitErrorDetails d;
  d.library = library;
  d.exception = error;
  d.typeName = QStringLiteral("unknown exception");
  try {
    if (d.exception) std::rethrow_exception(d.exception);
  } catch (const std::exception& e) {
    d.typeName = currentExceptionTypeName();
    d.text = QString::fromUtf8(e.what());
  } catch (...) {
    d.typeName = currentExceptionTypeName();
  }
  d.frames = captureFrames(1);
  if (!d.frames.isEmpty()) d.stack = d.frames.join(QLatin1Char('\n'));
  return d;
}

std::optional<QString> stackFrameOrigin(const std::optional<QString>& stack) {
  if (!stack) return std::nullopt;
  static const QRegularExpression location(QStringLiteral(R"(\(([^()\s]+?):\d+(?::\d+)?\))"));
  for (const QString& line : stack->split(QLatin1Char('\n'))) {
    const auto m = location.match(line);
    if (!m.hasMatch()) continue;
    const QString file = m.captured(1);
    if (!isCoreLibrary(file)) return file;
  }
  return std::nullopt;
}

bool LayoutErrorWindow::record(TimePoint now) {
  stamps_.append(now);
  stamps_.removeIf([now](TimePoint t) { return now - t > kWindow; });
  while (stamps_.size() > kLimit) stamps_.removeFirst();
  return stamps_.size() >= kLimit;
}

struct ToolkitHooks::Impl {
  Options options;
  Handler previous = logError;
  QSet<QString> reportedTypes;
  LayoutErrorWindow window;

  void report(const std::function<void(ui::ErrorReporter&)>& send) {
    try {
      const auto reporter = options.reporter ? options.reporter() : registeredErrorReporter();
      if (reporter) send(*reporter);
    } catch (...) {
      // Nothing is lost: a report that fails has nobody to tell; the error itself is handled by the caller.
    }
  }
};

ToolkitHooks::ToolkitHooks() : ToolkitHooks(Options{}) {}

ToolkitHooks::ToolkitHooks(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.clock) impl_->options.clock = [] { return std::chrono::steady_clock::now(); };
  if (!impl_->options.afterNextFrame) impl_->options.afterNextFrame = defaultAfterNextFrame;
}

ToolkitHooks::~ToolkitHooks() = default;

void ToolkitHooks::install(std::shared_ptr<ToolkitHooks> hooks) { installedHooks() = std::move(hooks); }

std::shared_ptr<ToolkitHooks> ToolkitHooks::installed() { return installedHooks(); }

void ToolkitHooks::setPreviousHandler(Handler previous) { impl_->previous = std::move(previous); }

void ToolkitHooks::onEventException(QObject*, QEvent* event, std::exception_ptr error) {
  try {
    const ToolkitErrorDetails details = ToolkitErrorDetails::current(libraryOfEvent(event), error);
    impl_->report([&details](ui::ErrorReporter& r) { r.captureCaughtException(details.exception, details.frames); });
    onToolkitError(details);
  } catch (...) {
    // Nothing is lost: the hooks never raise errors of their own (an event handler already failed).
  }
}

void ToolkitHooks::onToolkitError(const ToolkitErrorDetails& details) {
  if (impl_->previous) {
    try {
      impl_->previous(details);
    } catch (...) {
      // Nothing is lost: the previous handler only logs; the hooks go on with their own handling below.
    }
  }
  if (AppGeneration::instance().crashScreenShown()) return;
  if (!isFatalLayoutError(details)) return;
  // The hooks live for the whole run (installed once); tests keep theirs
  // alive until the frame has run.
  impl_->options.afterNextFrame([this, details] { switchToCrashScreen(details); });
}

bool ToolkitHooks::isFatalLayoutError(const ToolkitErrorDetails& details) {
  if (details.silent) return false;
  if (details.library != ToolkitLibrary::Rendering) return false;
  return impl_->window.record(impl_->options.clock());
}

QWidget* ToolkitHooks::buildErrorWidget(const ToolkitErrorDetails& details, QWidget* parent) {
  const QString type = details.typeName;
  if (!impl_->reportedTypes.contains(type)) {
    impl_->reportedTypes.insert(type);
    impl_->report([&](ui::ErrorReporter& r) {
      ui::ReportScope scope;
      scope.tags.insert(QStringLiteral("source"), QStringLiteral("error_surface"));
      const QStringList lines = details.stack ? details.stack->split(QLatin1Char('\n')) : QStringList();
      scope.contexts.insert(kContextName,
                            QVariantMap{{QStringLiteral("exception_type"), type},
                                        {QStringLiteral("library"), libraryName(details.library)},
                                        {QStringLiteral("stack"), lines.mid(0, kStackLines).join(QLatin1Char('\n'))}});
      r.captureMessage(QStringLiteral("Fehlerfläche angezeigt: ") + type, ui::ReportLevel::Error, scope);
    });
  }
  return new ErrorSurface(parent);
}

QWidget* ToolkitHooks::guardBuild(const std::function<QWidget*()>& factory, QWidget* parent) {
  try {
    return factory();
  } catch (...) {
    return buildErrorWidget(ToolkitErrorDetails::current(ToolkitLibrary::Widgets), parent);
  }
}

void ToolkitHooks::switchToCrashScreen(const ToolkitErrorDetails& details) {
  AppGeneration& generation = AppGeneration::instance();
  if (generation.crashScreenShown()) return;
  generation.setCrashScreenShown(true);
  impl_->window.clear();
  impl_->report([&details](ui::ErrorReporter& r) {
    ui::ReportScope scope;
    scope.tags.insert(QStringLiteral("source"), QStringLiteral("crash_screen"));
    scope.contexts.insert(kContextName,
                          QVariantMap{{QStringLiteral("library"), libraryName(details.library)},
                                      {QStringLiteral("origin"), stackFrameOrigin(details.stack).value_or(QString())}});
    r.captureMessage(QStringLiteral("Absturz-Bildschirm angezeigt"), ui::ReportLevel::Error, scope);
  });
}

const LayoutErrorWindow& ToolkitHooks::layoutErrorWindow() const { return impl_->window; }

void handleEventHandlerException(QObject* receiver, QEvent* event, std::exception_ptr error) {
  try {
    if (const auto hooks = ToolkitHooks::installed()) {
      hooks->onEventException(receiver, event, error);
    } else {
      logError(ToolkitErrorDetails::current(libraryOfEvent(event), error));
    }
  } catch (...) {
    // Nothing is lost: called from notify's catch block: nothing may escape it.
  }
}

void installToolkitHooks() { ToolkitHooks::install(std::make_shared<ToolkitHooks>()); }

}  // namespace tolvane::shell
