// The `tolvane` executable: hands a sign-in link (or a plain second start)
// over to a running instance, or opens the main window and runs the
// application's start-up on it until the window is closed.
//
// Exit codes: 0 after a hand-over or after the window was closed; 1 when no
// window can be opened (no display, or no usable platform plugin).

#include "AreaRegistrations.h"
#include "capture/CaptureRegistration.h"
#include "MainWindow.h"
#include "PaintLog.h"
#include "SingleInstance.h"

#include "access/session/SessionFrame.h"
#include "calendar/CalendarRegistration.h"
#include "core/Allocator.h"
#include "core/Log.h"
#include "core/PracticeTime.h"
#include "core/ServiceLocator.h"
#include "db/Sqlite.h"
#include "shell/AppRoot.h"
#include "shell/DeepLinks.h"
#include "shell/ErrorReporting.h"
#include "shell/ErrorSurface.h"
#include "shell/PreferenceStore.h"
#include "shell/ShellApplication.h"
#include "shell/StartupSequence.h"
#include "shell/StartupSettings.h"
#include "shell/ToolkitHooks.h"
#include "shell/WindowSetup.h"
#include "ui/theme/Theme.h"

#include <QStandardPaths>
#include <QTimeZone>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// While the application object is created, the platform's complaints are
// held back: a start without a display ends with one clear line instead of
// Qt's abort and its screen of hints.
// The platform's first complaint (usually why the display could not be
// reached) is kept and printed below that line, so a failed start on a test
// machine says what went wrong.
QtMessageHandler previousHandler = nullptr;
QString firstStartupComplaint;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  Q_UNUSED(context);
  if (type == QtFatalMsg) {
    std::fputs("tolvane: Es kann kein Fenster geoeffnet werden (keine Anzeige erreichbar; DISPLAY oder WAYLAND_DISPLAY pruefen).\n",
               stderr);
    const QString cause = firstStartupComplaint.isEmpty() ? message : firstStartupComplaint;
    const QByteArray firstLine = cause.section(QLatin1Char('\n'), 0, 0).toLocal8Bit();
    std::fprintf(stderr, "tolvane: %s\n", firstLine.constData());
    std::fflush(stderr);
    ::_exit(1);
  }
  if ((type == QtWarningMsg || type == QtCriticalMsg) && firstStartupComplaint.isEmpty()) firstStartupComplaint = message;
}

// Qt ends the process with exit(1) from inside the event loop when the
// connection to the display breaks. The static destructors would then tear
// down the services behind the running loop's back and crash on the way
// (a window, a socket or a timer they still reach is half gone). Such an end
// is an abrupt stop, which the program survives by design (every write is
// committed, open editors keep their drafts): it ends there, with a line in
// the log, and without the teardown.
std::atomic<bool> eventLoopRunning{false};

void endAbruptlyInsideTheLoop() {
  if (!eventLoopRunning.load()) return;
  tolvane::log(QStringLiteral("❌ Die Verbindung zur Anzeige ist abgebrochen; das Programm endet."));
  std::fflush(nullptr);
  std::_Exit(1);
}

// The client's start, then the start-up sequence (parameters by value: the
// coroutine outlives the call).
QCoro::Task<void> startErrorReporting(std::shared_ptr<tolvane::shell::ErrorReportingClient> reporter,
                                      tolvane::shell::StartupHooks::Runner runner) {
  auto start = reporter->start();
  co_await std::move(start);
  auto run = runner();
  co_await std::move(run);
}

}  // namespace

int main(int argc, char** argv) {
  // The practice's times, whatever zone the device is set to: before
  // anything reads a time.
  const QByteArray machineZone = QTimeZone::systemTimeZoneId();
  const bool practiceZone = tolvane::usePracticeTimeZone();
  // Large lists (the calendar's) need the allocator set up before the first one.
  tolvane::tuneAllocatorForLargeLists();
  // Before the embedded backend or the local file opens the library.
  (void)tolvane::db::configureSqliteLibrary();
  tolvane::shell::setApplicationIdentity();

  previousHandler = qInstallMessageHandler(startupMessageHandler);
  tolvane::shell::ShellApplication app(argc, argv);
  qInstallMessageHandler(previousHandler);
  if (!practiceZone)
    tolvane::log(QStringLiteral("⚠️ Die Zeitzone der Praxis (%1) fehlt auf diesem Rechner; die Zeiten folgen seiner eigenen.")
                     .arg(QLatin1String(tolvane::kPracticeTimeZone)));
  else if (machineZone != tolvane::kPracticeTimeZone)
    tolvane::log(QStringLiteral("🕘 Die Uhr dieses Rechners geht nach %1; das Programm rechnet in der Zeit der Praxis (%2).")
                     .arg(QString::fromUtf8(machineZone), QLatin1String(tolvane::kPracticeTimeZone)));

  const QStringList arguments = QCoreApplication::arguments().mid(1);
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QString socketPath = tolvane::host::instanceSocketPath(dataFolder);

  // A running instance takes the link (or raises its window); this start ends.
  const auto link = tolvane::shell::singleDeepLinkArgument(arguments);
  if (tolvane::host::handOverToRunningInstance(
          socketPath, link ? tolvane::host::linkMessage(*link) : tolvane::host::raiseMessage())) {
    return 0;
  }

  // The calendar's first frame in which its canvas painted appointments'
  // tiles, for the start-up benchmark (only with a view log). The store
  // holding appointments is not enough: a frame of the side panel or the
  // header alone would pass.
  tolvane::host::logFirstPaintOf({QStringLiteral("CalendarRoute")},
                                 [](const QString&) { return tolvane::calendarHasPaintedTiles(); });
  tolvane::host::MainWindow window;
  // The size and place of the last run, and from now on this run's.
  auto windowPlaces = std::make_shared<tolvane::shell::PreferenceStore>();
  tolvane::shell::restoreWindowPlace(&window, *windowPlaces);
  tolvane::shell::keepWindowPlace(&window, windowPlaces);
  tolvane::host::InstanceServer instances;
  if (!instances.listen(socketPath)) tolvane::log(QStringLiteral("⚠️ Einzelinstanz-Kanal nicht verfuegbar."));
  QObject::connect(&instances, &tolvane::host::InstanceServer::linkReceived, &window,
                   [](const QString& received) { tolvane::shell::publishDeepLink(received); });
  QObject::connect(&instances, &tolvane::host::InstanceServer::raiseRequested, &window,
                   [&window] { window.raiseToFront(); });

  tolvane::shell::StartupOptions options;
  options.entryArguments = arguments;
  tolvane::shell::StartupHooks hooks;
  // Error reporting: without a configured address the client stays off and
  // its start completes at once.
  auto reporter = std::make_shared<tolvane::shell::ErrorReportingClient>();
  hooks.errorReporter = [reporter] { return std::shared_ptr<tolvane::ui::ErrorReporter>(reporter); };
  hooks.startErrorReporting = [reporter](tolvane::shell::StartupHooks::Runner runner) {
    return startErrorReporting(reporter, std::move(runner));
  };
  hooks.installErrorHooks = [] { tolvane::shell::installToolkitHooks(); };
  hooks.startupFailureScreen = [](QString text) -> QWidget* { return new tolvane::shell::StartupFailureApp(text); };
  tolvane::shell::ShellApplication::setToolkitErrorHandler(&tolvane::shell::handleEventHandlerException);
  tolvane::shell::setErrorSurfaceFactory([](QWidget* parent) -> QWidget* { return new tolvane::shell::ErrorSurface(parent); });
  // The light theme, also when the desktop is dark (there is no other).
  hooks.applyTheme = [&app] { tolvane::ui::applyTheme(app); };
  // The areas above the shell put their entries into the registration table.
  tolvane::host::installAreaRegistrations();
  // The device clients speak over the main window's channels.
  tolvane::shell::installArea(tolvane::capture::captureArea(&window.channels()));
  hooks.installSessionHandling = [](tolvane::ServiceLocator& locator) { tolvane::access::startSessionHandling(locator); };
  tolvane::shell::Startup startup(window, hooks, options);
  auto running = startup.run();  // goes on inside the event loop

  eventLoopRunning = true;
  std::atexit(&endAbruptlyInsideTheLoop);
  const int code = QApplication::exec();
  eventLoopRunning = false;
  // After the loop, while the application object still exists: the
  // services go (their streams and the database close), then the embedded
  // backend finishes its writes and stops.
  window.putOnScreen(nullptr);
  tolvane::ServiceLocator::instance().reset();
  startup.shutdown();
  return code;
}
