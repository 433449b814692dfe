#pragma once
// The hooks on the UI toolkit for errors that no screen handles:
// - an exception escaping an event handler (caught in the application's
//   `notify`) is reported with its type and the frames of the catching site
//   and handed to `onToolkitError`; exceptions from paint, resize and
//   layout-request events count as the rendering library's, and three of
//   those within 10 s switch the window to the crash screen after the next
//   frame (`isFatalLayoutError`);
// - page and widget factories run inside `guardBuild`: a factory that throws
//   gets an ErrorSurface in its place (`buildErrorWidget`), reported once
//   per exception type for the whole run.
// Reports never raise errors of their own. UI thread only.
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QEvent;
class QObject;
class QWidget;

namespace tolvane::ui {
class ErrorReporter;
}

namespace tolvane::shell {

enum class ToolkitLibrary { Widgets, Rendering, Other };
// The `library` context value: "widgets", "rendering", "other".
QString libraryName(ToolkitLibrary library);
// Paint, resize and layout-request events are the rendering library's; every
// other event the widgets library's.
ToolkitLibrary libraryOfEvent(const QEvent* event);

struct ToolkitErrorDetails {
  std::exception_ptr exception;
  QString typeName;  // demangled
  QString text;      // the exception rendered as text
  std::optional<QString> stack;  // one frame per line; none when unknown
  QStringList frames;
  ToolkitLibrary library = ToolkitLibrary::Other;
  bool silent = false;

  // The exception (by default the one being handled), with the frames of
  // the caller (inside a catch block: the catching site), innermost first.
  static ToolkitErrorDetails current(ToolkitLibrary library, std::exception_ptr error = std::current_exception());
};

// The calling thread's frames from glibc's backtrace, innermost first, each
// as "function (module:offset)" with the module's file name only (no
// folders, which can name the user). `skip` drops frames of the caller.
QStringList captureFrames(int skip = 0);

// The file of the first "(file:line)" location in the stack text whose file
// is not libc, libstdc++, the loader or Qt; none without one.
std::optional<QString> stackFrameOrigin(const std::optional<QString>& stack);

// Timestamps of qualifying layout errors: at most 3, none older than 10 s.
class LayoutErrorWindow {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int kLimit = 3;
  static constexpr std::chrono::seconds kWindow{10};

  // Adds `now`; true when 3 entries lie within the window.
  bool record(TimePoint now);
  void clear() { stamps_.clear(); }
  int size() const { return int(stamps_.size()); }

 private:
  QList<TimePoint> stamps_;
};

class ToolkitHooks {
 public:
  using Handler = std::function<void(const ToolkitErrorDetails&)>;
  // The fixed context name of the three events the hooks send.
  static inline const QString kContextName = QStringLiteral("toolkit_error");
  static constexpr int kStackLines = 60;

  struct Options {
    // Steady clock when empty.
    std::function<LayoutErrorWindow::TimePoint()> clock;
    // The registered reporter when empty.
    std::function<std::shared_ptr<ui::ErrorReporter>()> reporter;
    // Runs a callback after the next frame; when empty: asks every window
    // for a frame and runs it from the event loop after that paint.
    std::function<void(std::function<void()>)> afterNextFrame;
  };

  ToolkitHooks();
  explicit ToolkitHooks(Options options);
  ~ToolkitHooks();
  ToolkitHooks(const ToolkitHooks&) = delete;
  ToolkitHooks& operator=(const ToolkitHooks&) = delete;

  // Makes these the process-wide hooks that handleEventHandlerException
  // uses. Installed once by the start-up, before the window is set up.
  static void install(std::shared_ptr<ToolkitHooks> hooks);
  static std::shared_ptr<ToolkitHooks> installed();

  // The handler that runs before the hooks' own: by default it writes the
  // error's type and masked text to the log, as a toolkit would print it.
  // May be set empty.
  void setPreviousHandler(Handler previous);

  // From notify's catch block: reports the exception and passes it to
  // onToolkitError.
  void onEventException(QObject* receiver, QEvent* event, std::exception_ptr error = std::current_exception());
  void onToolkitError(const ToolkitErrorDetails& details);
  bool isFatalLayoutError(const ToolkitErrorDetails& details);
  // An ErrorSurface for a part that failed to build; the first failure of
  // each exception type is reported.
  QWidget* buildErrorWidget(const ToolkitErrorDetails& details, QWidget* parent = nullptr);
  // The factory's widget, or an error surface when it throws.
  QWidget* guardBuild(const std::function<QWidget*()>& factory, QWidget* parent = nullptr);
  // The after-frame step that puts the crash screen up (once).
  void switchToCrashScreen(const ToolkitErrorDetails& details);

  const LayoutErrorWindow& layoutErrorWindow() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// For the application's notify(): inside its catch block, hands the
// exception to the installed hooks; without hooks it is only logged.
void handleEventHandlerException(QObject* receiver, QEvent* event, std::exception_ptr error);

// Installs a fresh set of process-wide hooks (the start-up's step before
// the window is set up).
void installToolkitHooks();

}  // namespace tolvane::shell
