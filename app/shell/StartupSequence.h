#pragma once
// The program start: the entry point (error-reporting client raced against
// 3 s, then the run-once start) and `startApplication`, the sequence that
// runs before the first screen:
//
//   5  toolkit bindings (the QApplication exists already)
//   6  theme, German locale and translations; global error hooks
//   7  window set-up (frameless, minimum size, edge resizing)
//   8  backend client: configured backend or the embedded local one;
//      the stored session is restored
//   9  URL scheme registration (failures ignored)
//   10 version check: offline skipped, else at most 5 s; a blocked version
//      puts the update-required page on screen and nothing else starts
//   11 service registration, with one retry on a fresh local database
//   12 salutation service follows the practice row
//   13 tracking: initialise, then "app_opened" (not awaited)
//   14 AppRoot on screen, then the session handling (a hook)
//
// A failure of steps 5 to 8 or of the retry puts the start-up failure
// screen on screen with the error's text instead of leaving an empty
// window. Everything runs on the UI thread.

#include "core/Stream.h"
#include "db/DatabaseFile.h"
#include "shell/StartupSettings.h"
#include "shell/TaskRace.h"

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace tolvane {
class BackendClient;
class FirstViewReadAhead;
class SecureKeyStore;
class ServiceLocator;
namespace backend {
class LocalBackendThread;
}
namespace ui {
class ErrorReporter;
}
}  // namespace tolvane

namespace tolvane::shell {

class ViewHost;

// The error-reporting pieces, plugged in by the error-reporting area. Each
// has a plain default, so the start-up runs without them.
struct StartupHooks {
  using Runner = std::function<QCoro::Task<void>()>;
  // Starts the client; calls `runner` when its own start has finished.
  // Default: no client, the runner is called at once.
  std::function<QCoro::Task<void>(Runner runner)> startErrorReporting;
  // The client registered in the locator at every registration run; may be empty.
  std::function<std::shared_ptr<ui::ErrorReporter>()> errorReporter;
  // Step 6: the toolkit's error hooks. Default: nothing.
  std::function<void()> installErrorHooks;
  // Reports a start-up failure (type and text of the error). Default:
  // captureException on the error reporter when there is one.
  std::function<QCoro::Task<void>(QString type, QString text)> reportStartupError;
  // The screen of a start that cannot go on. Default: a label with the text.
  std::function<QWidget*(QString errorText)> startupFailureScreen;
  // Step 6: the application theme. Default: nothing.
  std::function<void()> applyTheme;
  // Step 14, once the application view is built and before it goes on
  // screen: the session handling (an area above the shell). Default: nothing.
  std::function<void(ServiceLocator&)> installSessionHandling;
};

struct StartupOptions {
  QStringList entryArguments;  // without the program
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QString settingsFile;  // empty: SecureKeyStore::defaultConfigFile()
  ServiceLocator* locator = nullptr;  // empty: ServiceLocator::instance()
  SecureKeyStore* keyStore = nullptr;  // empty: SecureKeyStore::instance()
  // The race of the client's start and the wait for each start-up report.
  DelayTask clientStartLimit = timerDelay(std::chrono::seconds(3));
  DelayTask reportLimit = timerDelay(std::chrono::seconds(3));
  // Test seam: steps 7 and 9 touch the desktop; tests switch them off.
  bool setUpWindow = true;
  bool registerUrlProtocol = true;
  // Where the local database lives (the application data folder when empty).
  db::DatabaseLocation databaseLocation;
  // Step 10: the wait for the version check, and what tells whether the
  // backend is reachable (empty: BackendConnectivityProbe).
  DelayTask versionCheckLimit = timerDelay(std::chrono::seconds(5));
  std::function<QCoro::Task<bool>(BackendClient*)> isOnline;
  // Test seam for step 11 (the real opening when empty).
  std::function<void(ServiceLocator&)> openDatabase;
};

class Startup {
 public:
  enum class Outcome { NotStarted, Running, Failed };

  Startup(ViewHost& host, StartupHooks hooks, StartupOptions options);
  ~Startup();
  Startup(const Startup&) = delete;
  Startup& operator=(const Startup&) = delete;

  // Steps 1 to 4.
  QCoro::Task<void> run();
  // Steps 5 to 14, at most once (the run-once flag).
  QCoro::Task<void> runOnce();

  Outcome outcome() const { return outcome_; }
  // How often the sequence itself was entered (0 or 1).
  int sequenceRuns() const { return sequenceRuns_; }
  // Which caller started the sequence: "client" or "entry".
  const QString& startedBy() const { return startedBy_; }
  QString failureText() const { return failureText_; }
  // The failure screen's headline for a failure the user can mend (empty:
  // the general one).
  QString failureTitle() const { return failureTitle_; }
  std::shared_ptr<BackendClient> backendClient() const { return client_; }
  QString embeddedBackendUrl() const;

  // Ends the embedded backend; call after the event loop has ended so no
  // write is cut off. Idempotent.
  void shutdown();

 private:
  QCoro::Task<void> startApplication();
  QCoro::Task<void> connectBackend();
  QCoro::Task<bool> registerServices();
  // Step 10: true when the running version is blocked (the page is then on
  // screen).
  QCoro::Task<bool> versionBlocked();
  QCoro::Task<void> report(QString type, QString text);
  void showFailure(const QString& text);
  QString settingsFile() const;
  void followLoginLinks();
  // Begins the first view's read ahead (see beginFirstViewReadAhead).
  void beginReadingFirstView();

  ViewHost& host_;
  StartupHooks hooks_;
  StartupOptions options_;
  ServiceLocator* locator_;
  SecureKeyStore* keyStore_;
  bool started_ = false;
  int sequenceRuns_ = 0;
  QString startedBy_;
  Outcome outcome_ = Outcome::NotStarted;
  QString failureText_;
  QString failureTitle_;
  QString failureAdvice_;
  std::unique_ptr<backend::LocalBackendThread> embedded_;
  std::shared_ptr<BackendClient> client_;
  Subscription loginLinks_;
  // The calendar's first view read from the local file while the backend
  // starts, until the registration hands it to the appointment repository.
  std::shared_ptr<FirstViewReadAhead> firstViewReadAhead_;
};

}  // namespace tolvane::shell
