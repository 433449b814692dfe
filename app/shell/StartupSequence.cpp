#include "shell/StartupSequence.h"

#include "core/OwnedCoroutine.h"
#include "shell/ErrorReporting.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/HttpTransport.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/UsageEvents.h"
#include "data/sync/ConnectivityWatch.h"
#include "db/OpenDatabase.h"
#include "server/LocalBackend.h"
#include "shell/AppRoot.h"
#include "shell/DeepLinks.h"
#include "shell/ErrorSurface.h"
#include "shell/SecureSessionStore.h"
#include "shell/ServiceRegistration.h"
#include "shell/ViewHost.h"
#include "shell/WindowSetup.h"
#include "shell/version/AppVersionService.h"
#include "shell/version/UpdateNotices.h"
#include "ui/ErrorReporter.h"
#include "ui/theme/Assets.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Motion.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QTranslator>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tolvane::shell {

namespace {

// Error text and type of the exception being handled.
struct CaughtError {
  QString type;
  QString text;
};
CaughtError caughtError() {
  CaughtError error{currentExceptionTypeName(), QStringLiteral("Unbekannter Fehler")};
  try {
    throw;
  } catch (const std::exception& e) {
    error.text = QString::fromUtf8(e.what());
  } catch (...) {
    // Nothing is lost: not a std::exception: the text stays "Unbekannter Fehler", the type name is kept.
  }
  return error;
}

// After the first frame, also on a loaded machine.
constexpr std::chrono::seconds kUrlProtocolDelay{5};

QWidget* plainFailureScreen(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("StartupFailure"));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(48);
  return label;
}

// The German locale is the only one; Qt's own German texts serve the
// standard dialogs.
void installGermanLocale() {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  if (!QCoreApplication::instance()) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

// The secure-storage entry of a configured server's public key.
QString serverPublicKeyEntry(const QString& identity) { return QStringLiteral("server_public_key:") + identity; }

// The public client key of a server set up by its address alone: kept from
// an earlier start (so a start without the network works), else asked of
// the server and kept. Throws StartupSettingsError naming the key's setting
// when neither gives one.
QCoro::Task<QString> serverPublicKey(QUrl url, QString keySetting, SecureKeyStore* store, QString identity) {
  const QString entry = serverPublicKeyEntry(identity);
  try {
    if (const std::optional<QString> kept = store->read(entry); kept && !kept->trimmed().isEmpty())
      co_return kept->trimmed();
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Öffentlicher Schlüssel des Servers nicht gelesen: ") + QString::fromUtf8(e.what()));
  }
  QString reason;
  QString key;
  try {
    QNetworkAccessManager nam;
    HttpRequest request;
    // Beside the server's other paths, also under an address with a path.
    QString base = url.toString();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    request.url = QUrl(base + QString::fromLatin1(backend::kClientConfigPath));
    request.timeout = std::chrono::seconds(15);
    QCoro::Task<HttpResponse> asking = sendHttp(&nam, request);
    const HttpResponse answer = co_await std::move(asking);
    const std::optional<Json> body = answer.ok() ? parseJsonBytes(answer.body) : std::nullopt;
    if (body && body->is_object() && body->contains("anon_key") && (*body)["anon_key"].is_string())
      key = QString::fromStdString((*body)["anon_key"].get<std::string>()).trimmed();
    if (key.isEmpty()) reason = answer.ok() ? QStringLiteral("seine Antwort nennt keinen Schlüssel")
                                            : QStringLiteral("Antwort %1").arg(answer.status);
  } catch (const std::exception& e) {
    reason = QString::fromUtf8(e.what());
  }
  if (key.isEmpty())
    throw StartupSettingsError(
        QStringLiteral("Die Einstellung %1 fehlt, und der Server %2 gab seinen öffentlichen Schlüssel nicht heraus (%3). "
                       "Trage den Schlüssel aus der Einladung unter %1 ein, oder starte Tolvane erneut, sobald der "
                       "Server erreichbar ist.")
            .arg(keySetting, url.toString(), reason)
            .toStdString());
  try {
    store->write(entry, key);
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Öffentlicher Schlüssel des Servers nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
  log(QStringLiteral("🔑 Öffentlichen Schlüssel vom Server geholt: ") + url.toString());
  co_return key;
}

// A start that failed over something the user can mend: the failure
// screen's headline names it and says what to do.
struct MendableStartFailure : std::runtime_error {
  MendableStartFailure(const QString& text, QString headline, QString whatToDo)
      : std::runtime_error(text.toStdString()), title(std::move(headline)), advice(std::move(whatToDo)) {}
  QString title;
  QString advice;
};

// The embedded backend refused the file its practices' keys open with:
// the user is told which file and what to do, not only that it failed.
QString practiceKeyWrapFailureText(const backend::PracticeKeyWrapError& e) {
  using Problem = backend::PracticeKeyWrapError::Problem;
  const QString path = QString::fromStdString(e.path());
  switch (e.problem()) {
    case Problem::Missing:
      return QStringLiteral("Die Datei „practice_key_wrap“ fehlt im Datenordner (%1). Ohne sie öffnen sich die "
                            "Praxisschlüssel der Datenbank nicht. Lege practice_key_wrap aus der Sicherung dieses "
                            "Ordners zurück (sie gehört zu backend.sqlite) und starte Tolvane neu.")
          .arg(path);
    case Problem::DoesNotOpen:
      return QStringLiteral("Die Datei „practice_key_wrap“ (%1) passt nicht zur Datenbank: sie öffnet keinen der "
                            "Praxisschlüssel. Lege die Datei aus der Sicherung zurück, die zusammen mit "
                            "backend.sqlite gemacht wurde, und starte Tolvane neu.")
          .arg(path);
    case Problem::Malformed:
      return QStringLiteral("Die Datei „practice_key_wrap“ (%1) ist leer oder beschädigt. Lege sie aus der Sicherung "
                            "dieses Ordners zurück und starte Tolvane neu.")
          .arg(path);
    case Problem::NotPrivate:
      return QStringLiteral("Die Datei „practice_key_wrap“ (%1) ist für andere Benutzer dieses Rechners lesbar. "
                            "Gib sie nur für den eigenen Benutzer frei (chmod 600) und starte Tolvane neu.")
          .arg(path);
  }
  return QString::fromUtf8(e.what());
}

QString practiceKeyWrapFailureTitle(const backend::PracticeKeyWrapError& e) {
  using Problem = backend::PracticeKeyWrapError::Problem;
  switch (e.problem()) {
    case Problem::Missing: return QStringLiteral("Die Datei „practice_key_wrap“ fehlt");
    case Problem::DoesNotOpen: return QStringLiteral("Die Datei „practice_key_wrap“ passt nicht zur Datenbank");
    case Problem::Malformed: return QStringLiteral("Die Datei „practice_key_wrap“ ist beschädigt");
    case Problem::NotPrivate: return QStringLiteral("Die Datei „practice_key_wrap“ ist nicht geschützt");
  }
  return QStringLiteral("Die Datei „practice_key_wrap“ fehlt");
}

}  // namespace

Startup::Startup(ViewHost& host, StartupHooks hooks, StartupOptions options)
    : host_(host),
      hooks_(std::move(hooks)),
      options_(std::move(options)),
      locator_(options_.locator ? options_.locator : &ServiceLocator::instance()),
      keyStore_(options_.keyStore ? options_.keyStore : &SecureKeyStore::instance()) {}

Startup::~Startup() { shutdown(); }

QString Startup::settingsFile() const {
  return options_.settingsFile.isEmpty() ? SecureKeyStore::defaultConfigFile() : options_.settingsFile;
}

QString Startup::embeddedBackendUrl() const { return embedded_ ? embedded_->baseUrl() : QString(); }

void Startup::shutdown() {
  if (!embedded_) return;
  embedded_->stop();
  embedded_.reset();
}

QCoro::Task<void> Startup::run() {
  // 1. The runner: the sequence runs only once, whoever calls first.
  StartupHooks::Runner runner = ownedCoroutine([this]() -> QCoro::Task<void> {
    if (startedBy_.isEmpty()) startedBy_ = QStringLiteral("client");
    auto once = runOnce();
    co_await std::move(once);
  });
  // 2. The error-reporting client, which calls the runner after its start.
  QCoro::Task<void> clientStart = hooks_.startErrorReporting
                                      ? hooks_.startErrorReporting(runner)
                                      : runner();
  auto guarded = [](QCoro::Task<void> start) -> QCoro::Task<void> {
    QString failure;
    try {
      co_await std::move(start);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    } catch (...) {
      failure = QStringLiteral("Unbekannter Fehler");
    }
    if (!failure.isNull())
      log(QStringLiteral("Sentry-Init fehlgeschlagen, starte App ohne Sentry: ") + failure + QStringLiteral("\n"));
  }(std::move(clientStart));
  // 3. Whichever comes first: the client's start or the limit.
  auto race = finishesWithin(std::move(guarded), options_.clientStartLimit);
  co_await std::move(race);
  // 4. The entry point's own call; returns at once when the client started it.
  if (startedBy_.isEmpty()) startedBy_ = QStringLiteral("entry");
  auto own = runOnce();
  co_await std::move(own);
}

QCoro::Task<void> Startup::runOnce() {
  if (started_) co_return;
  started_ = true;
  ++sequenceRuns_;
  auto sequence = startApplication();
  co_await std::move(sequence);
}

QCoro::Task<void> Startup::startApplication() {
  outcome_ = Outcome::Running;
  // 5.–8. A failure here leaves nothing to show but the failure screen.
  QString failure;
  try {
    // 5. The toolkit's bindings: the application object exists.
    if (!QCoreApplication::instance()) throw std::logic_error("Keine Anwendungsinstanz");
    // 6. Look and language, then the toolkit's error hooks. The look's
    //    fonts load on a thread of their own beside steps 7 and 8, which
    //    draw no text (font files and the system's font configuration took
    //    about 15 ms of the start, the backend's start about 20); the look
    //    itself is applied after step 8, before any view.
    if (hooks_.applyTheme) {
      ui::startLoadingApplicationFonts();
      // The first screen's figure asks the desktop whether to move; the
      // answer is read beside the steps up to it, as the fonts are.
      ui::startReadingDesktopAnimations();
    }
    installGermanLocale();
    if (hooks_.installErrorHooks) hooks_.installErrorHooks();
    // 7. The window.
    if (options_.setUpWindow) setUpWindow(host_.window());
    // 8. The backend.
    auto connect = connectBackend();
    co_await std::move(connect);
    // The calendar's first view waits for its rows, which only the local
    // file gives: their read begins now, beside the version check and the
    // registration, and the appointment repository takes them. (Begun
    // before the backend's start, it took the cores that start needs.)
    beginReadingFirstView();
  } catch (const MendableStartFailure& e) {
    failure = QString::fromStdString(e.what());
    failureTitle_ = e.title;
    failureAdvice_ = e.advice;
  } catch (...) {
    failure = caughtError().text;
  }
  // The look of every view, the failure screen's too.
  try {
    if (hooks_.applyTheme) hooks_.applyTheme();
  } catch (...) {
    if (failure.isNull()) failure = caughtError().text;
  }
  if (!failure.isNull()) {
    log(QStringLiteral("❌ Start fehlgeschlagen: ") + failure);
    showFailure(failure);
    co_return;
  }

  // 9. The URL scheme; never fails. Registered once the start is over: the
  //    desktop's tool is a shell script of some fifty processes, started
  //    from a fork of this one, and it is only needed when a mailed sign-in
  //    link is opened, minutes later at the earliest.
  if (options_.registerUrlProtocol)
    QTimer::singleShot(kUrlProtocolDelay, QCoreApplication::instance(), [] { registerUrlProtocol(); });
  // The entry link (if any) waits on the stream for the sign-in flow.
  if (auto link = singleDeepLinkArgument(options_.entryArguments)) publishDeepLink(*link);

  // 10. The version check. A failing or slow check starts normally: a
  //     blocked version is stopped by the running checks and the gate.
  {
    auto blocked = versionBlocked();
    if (co_await std::move(blocked)) {
      firstViewReadAhead_.reset();
      co_return;
    }
  }

  // 11. The services, with one retry on a fresh local database.
  auto registration = registerServices();
  if (!co_await std::move(registration)) co_return;

  // 12. The salutation follows the practice row from now on.
  locator_->get<SalutationService>()->start(locator_->get<OfficeService>()->watchOffice());

  // 13. Tracking; not awaited.
  {
    auto tracking = locator_->get<TrackingService>();
    tracking->initialise();
    static const QString kAppOpened = QStringLiteral("app_opened");
    auto opened = tracking->track(kAppOpened);
    Q_UNUSED(opened);  // runs on by itself and never fails
  }

  // 14. The application view, the session handling, then the view on
  //     screen: a stored session's calendar replaces the view's first page
  //     while it is not yet shown. Shown first, that page built the whole
  //     calendar, which the replacement then built again.
  //     Made in the window it goes on: made alone and moved there, the
  //     whole view took the window's style again, every polished widget
  //     polished anew (about 3 ms).
  std::unique_ptr<AppRoot> root = std::make_unique<AppRoot>(host_.window());
  if (hooks_.installSessionHandling) hooks_.installSessionHandling(*locator_);
  host_.putOnScreen(root.release());
}

void Startup::beginReadingFirstView() {
  if (options_.openDatabase) return;  // a test's own database
  try {
    firstViewReadAhead_ = beginFirstViewReadAhead(*keyStore_, options_.databaseLocation);
  } catch (const std::exception&) {
    // Nothing is lost: the repository reads the first view itself; what
    // failed here fails again at step 5, which reports it.
    firstViewReadAhead_.reset();
  }
}

QCoro::Task<bool> Startup::versionBlocked() {
  bool online = false;
  try {
    if (options_.isOnline) {
      online = co_await options_.isOnline(client_.get());
    } else {
      BackendConnectivityProbe probe(client_.get());
      online = isOnline(co_await probe.check());
    }
  } catch (const std::exception&) {
    online = false;
  }
  if (!online) {
    log(QStringLiteral("📴 Versions-Check beim Start übersprungen (offline)."));
    co_return false;
  }
  // The start-up's own instance; a late answer finds it gone and is ignored.
  auto service = std::make_unique<AppVersionService>(client_.get());
  auto failure = std::make_shared<QString>();
  auto checking = [](QPointer<AppVersionService> s, std::shared_ptr<QString> failed) -> QCoro::Task<void> {
    try {
      if (s) co_await s->check();
    } catch (const std::exception& e) {
      *failed = QString::fromUtf8(e.what());
    }
  }(QPointer<AppVersionService>(service.get()), failure);
  const bool inTime = co_await finishesWithin(std::move(checking), options_.versionCheckLimit);
  if (!inTime) {
    log(QStringLiteral("Versions-Check beim Start fehlgeschlagen: keine Antwort nach 5 Sekunden"));
    co_return false;
  }
  if (!failure->isEmpty()) {
    log(QStringLiteral("Versions-Check beim Start fehlgeschlagen: ") + *failure);
    co_return false;
  }
  if (!service->updateRequired()) co_return false;
  host_.putOnScreen(new UpdateRequiredPage(service->message(), DownloadSeams{{}, {}, downloadPageUrl(settingsFile())}));
  co_return true;
}

QCoro::Task<void> Startup::connectBackend() {
  const BackendChoice choice = resolveBackendChoice(options_.environment, settingsFile());
  BackendSettings settings;
  QString identity;
  if (choice.kind == BackendChoice::Kind::Configured) {
    settings.baseUrl = choice.url;
    settings.publicKey = choice.publicKey;
    identity = configuredBackendIdentity(choice.url.toString());
    if (settings.publicKey.isEmpty()) {
      QCoro::Task<QString> fetching = serverPublicKey(choice.url, choice.keySetting, keyStore_, identity);
      settings.publicKey = co_await std::move(fetching);
    }
  } else {
    backend::LocalBackendOptions local;
    local.dataDir = embeddedBackendFolder();
    local.port = 0;
    local.host = QStringLiteral("127.0.0.1");
    local.addressDataFile = ui::assetPath(QStringLiteral("data/address_lookup.json"));
    local.defaultTreatmentsFile = ui::assetPath(QStringLiteral("data/default_treatments.json"));
    local.accidentInsurersFile = ui::assetPath(QStringLiteral("data/accident_insurers.json"));
    // The insurers' directory is licensed and does not ship: the file holds
    // no rows until a practice puts its own directory in its place.
    if (const QString payers = ui::assetPath(QStringLiteral("data/gkv_payers.json")); QFileInfo::exists(payers))
      local.payerDataFile = payers;
    // The trust centre's key list does not ship either; a practice puts it beside the directory.
    if (const QString keys = ui::assetPath(QStringLiteral("data/annahme-rsa4096.key")); QFileInfo::exists(keys))
      local.keyListFile = keys;
    // The AI service a user set up for the program (docs/settings.md).
    local.ai = embeddedAiOptions(options_.environment, settingsFile());
    // An administrator may set the service in the practice's settings.
    local.aiSetByPractice = true;
    embedded_ = std::make_unique<backend::LocalBackendThread>(local);
    try {
      embedded_->start();
    } catch (const backend::PracticeKeyWrapError& e) {
      embedded_.reset();
      throw MendableStartFailure(practiceKeyWrapFailureText(e), practiceKeyWrapFailureTitle(e),
                                 QStringLiteral("Die Praxisdaten sind unverändert. Was zu tun ist, steht unten; "
                                                "danach Tolvane erneut öffnen."));
    } catch (const std::exception& e) {
      embedded_.reset();
      throw std::runtime_error(std::string("Das lokale Backend konnte nicht starten: ") + e.what());
    }
    // Only the public key leaves the backend's thread.
    settings.baseUrl = QUrl(embedded_->baseUrl());
    settings.publicKey = embedded_->anonKey();
    identity = embeddedBackendIdentity(local.dataDir);
  }
  settings.requestTimeout = std::chrono::seconds(30);
  auto sessions = std::make_shared<SecureSessionStore>(*keyStore_, identity);
  client_ = std::make_shared<BackendClient>(settings, sessions);
  // A stored session that cannot be restored only means signing in again.
  QString restoreFailure;
  try {
    auto restore = client_->auth().restoreSession();
    co_await std::move(restore);
  } catch (const std::exception& e) {
    restoreFailure = QString::fromUtf8(e.what());
  }
  if (!restoreFailure.isNull()) log(QStringLiteral("⚠️ Gespeicherte Sitzung nicht wiederhergestellt: ") + restoreFailure);
  followLoginLinks();
}

namespace {
// The sign-in link last handed to an auth client in this process: the link
// stream gives its latest link to every new listener, and a code is spent
// once exchanged, so a start-up that runs again must not hand it over twice.
QString& lastHandledLoginLink() {
  static QString link;
  return link;
}
}  // namespace

void Startup::followLoginLinks() {
  // Mailed sign-in links reach the running instance through the desktop and
  // the single-instance hand-over; a link that came with the start is
  // handled here too, after the stored session has been restored.
  std::weak_ptr<BackendClient> weak = client_;
  loginLinks_ = deepLinks().listen([weak](const QString& link) {
    const QUrl url(link);
    if (!link.startsWith(QLatin1String(AuthClient::kLoginCallbackUrl))) return;
    if (link == lastHandledLoginLink()) return;
    const std::shared_ptr<BackendClient> client = weak.lock();
    if (!client) return;
    lastHandledLoginLink() = link;
    auto handled = client->auth().handleLoginCallback(url);
    Q_UNUSED(handled);  // runs on by itself; its failures arrive on the session changes
  });
}

QCoro::Task<bool> Startup::registerServices() {
  RegistrationContext context;
  context.backend = client_;
  if (hooks_.errorReporter) context.errorReporter = hooks_.errorReporter();
  context.keyStore = std::shared_ptr<SecureKeyStore>(keyStore_, [](SecureKeyStore*) {});
  context.databaseLocation = options_.databaseLocation;
  context.firstViewReadAhead = std::exchange(firstViewReadAhead_, nullptr);
  if (options_.openDatabase) {
    auto open = options_.openDatabase;
    context.openDatabase = [open](ServiceLocator& l, const RegistrationContext&) { open(l); };
  }

  CaughtError first;
  bool failed = false;
  try {
    auto init = initServiceLocator(*locator_, context);
    co_await std::move(init);
  } catch (...) {
    first = caughtError();
    failed = true;
  }
  if (!failed) co_return true;
  log(QStringLiteral("❌ initServiceLocator fehlgeschlagen: ") + first.text);
  auto firstReport = report(first.type, first.text);
  co_await std::move(firstReport);

  // resetDatabaseAndRetry (the rows read ahead came from the file it resets)
  context.firstViewReadAhead.reset();
  CaughtError second;
  bool retried = false;
  try {
    db::resetLocalDatabaseFiles(db::localDatabaseLocation(*keyStore_, options_.databaseLocation));
    log(QStringLiteral("🧹 Lokale Datenbank zurueckgesetzt — zweiter Startversuch."));
    try {
      locator_->reset();
    } catch (const std::exception& e) {
      logf(QStringLiteral("⚠️ Zuruecksetzen der Dienste fehlgeschlagen: %1"), e.what());
    }
    auto init = initServiceLocator(*locator_, context);
    co_await std::move(init);
    retried = true;
  } catch (...) {
    second = caughtError();
  }
  if (retried) co_return true;
  log(QStringLiteral("❌ Datenbank-Reset fehlgeschlagen: ") + second.text);
  auto secondReport = report(second.type, second.text);
  co_await std::move(secondReport);
  showFailure(first.text);
  co_return false;
}

QCoro::Task<void> Startup::report(QString type, QString text) {
  QCoro::Task<void> sending = [](StartupHooks hooks, ServiceLocator* locator, QString type,
                                 QString text) -> QCoro::Task<void> {
    if (hooks.reportStartupError) {
      auto task = hooks.reportStartupError(type, text);
      co_await std::move(task);
    } else if (locator->isRegistered<ui::ErrorReporter>()) {
      locator->get<ui::ErrorReporter>()->captureException(type, text);
    }
  }(hooks_, locator_, type, text);
  // At most the limit; a failed or late report is ignored.
  auto bounded = finishesWithin(std::move(sending), options_.reportLimit);
  co_await std::move(bounded);
}

void Startup::showFailure(const QString& text) {
  outcome_ = Outcome::Failed;
  firstViewReadAhead_.reset();
  failureText_ = text;
  QWidget* screen = hooks_.startupFailureScreen ? hooks_.startupFailureScreen(text) : plainFailureScreen(text);
  if (auto* failure = qobject_cast<StartupFailureApp*>(screen); failure && !failureTitle_.isEmpty())
    failure->setHeadline(failureTitle_, failureAdvice_);
  host_.putOnScreen(screen);
}

}  // namespace tolvane::shell
