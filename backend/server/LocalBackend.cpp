#include "server/LocalBackendPrivate.h"

#include "ai/AiFunctions.h"
#include "ai/AiServiceSettings.h"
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
#include "rest/PracticeFields.h"
#include "rest/PracticeKeys.h"
#include "rest/QueryCompiler.h"
#include "server/PracticeQr.h"
#include "server/RequestGuard.h"
#include "storage/Storage.h"
#include "storage/UploadBody.h"

#include "core/Log.h"

#include <QFile>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace tolvane::backend {

using namespace http;

void LocalBackendPrivate::publishChanges(const std::vector<ChangeEvent>& changes) {
  for (const ChangeEvent& e : changes) {
    // The change is committed: a failing delivery must not turn the
    // request's answer into an error.
    try {
      if (realtime) realtime->publish(e);
    } catch (const std::exception& ex) {
      logf(QStringLiteral("⚠️ local backend: realtime delivery failed: %1"), ex.what());
    }
    Q_EMIT q->rowChanged(e.table, e.type, e.officeId, e.record, e.oldRecord);
  }
  if (feed) feed->announce(changes);
}

int coresOfThisProcess() {
#ifdef Q_OS_LINUX
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
#endif
  return QThread::idealThreadCount();
}

void LocalBackendPrivate::startPools() {
  const int threads = options.limits.requestThreads;
  if (threads <= 0) return;
  const bool postgres = !options.database.isEmpty();
  // A read spends most of its time waiting for the database server: with
  // fewer threads than cores, one process left half of eight cores idle
  // while its four readers' clients waited in the queue.
  const int readerThreads = options.limits.readerThreads > 0 ? options.limits.readerThreads
                            : postgres ? std::clamp(coresOfThisProcess(), threads, std::max(threads, 16))
                                       : threads;
  const QString database = options.database;
  const DatabaseTimeouts timeouts = options.databaseTimeouts;
  const QString file = options.dataDir + QStringLiteral("/backend.sqlite");
  auto open = [postgres, database, timeouts, file](SqlDb& db) {
    if (postgres) {
      db.openPostgres(database, timeouts);
    } else {
      db.open(file);
      registerFilterFunctions(db);
    }
  };
  const int rows = options.limits.rowsPerRequest;
  const auto lookup = postalLookup;
  const Json insurers = engine->accidentInsurers();
  LocalBackend* backend = q;
  const QByteArray keyWrap = engine->practiceKeyWrap();
  const QString newPracticeKey = engine->keyForNewPractices();
  auto setup = [this, backend, rows, lookup, insurers, keyWrap, newPracticeKey](Engine& e) {
    e.setRowsPerRequest(rows);
    e.setPracticeKeyWrap(keyWrap, newPracticeKey);
    if (lookup) e.setPostalLocalityLookup(lookup);
    e.setAccidentInsurerCatalogue(insurers);
    // Changes reach the channels from the main thread, before the answer
    // of the request that made them.
    e.onChanges = [this, backend](std::vector<ChangeEvent> changes) {
      QMetaObject::invokeMethod(
          backend, [this, changes = std::move(changes)] { publishChanges(changes); }, Qt::QueuedConnection);
    };
  };
  readers = std::make_unique<EnginePool>(readerThreads, open, setup);
  // The file takes one writer at a time; PostgreSQL one per practice.
  for (int i = 0; i < (postgres ? threads : 1); ++i) writers.push_back(std::make_unique<EnginePool>(1, open, setup));
}

LocalBackend::LocalBackend(LocalBackendOptions options, QObject* parent)
    : QObject(parent), d(std::make_unique<LocalBackendPrivate>()) {
  d->q = this;
  d->options = std::move(options);
}

LocalBackend::~LocalBackend() { stop(); }

namespace {

// Qt's HTTP server sets up the TLS library in its constructor (its TLS
// configuration's empty certificate asks for the TLS backend), also for the
// plain server on loopback: the TLS plugins loaded, the TLS library
// initialised and its cipher list made, about 1.5 ms of processor time at
// the end of the start, while whoever started the backend waits for it. The
// first start of the process does that work on a thread of its own from its
// beginning, beside the store's opening; the server's constructor then finds
// it done (or waits for the rest under Qt's own lock). The thread is joined
// before the server is made, and on every way out of a start that fails.
class TlsSetUpBeside {
 public:
  TlsSetUpBeside() {
#if QT_CONFIG(ssl)
    static std::atomic<bool> begun{false};
    if (begun.exchange(true)) return;
    try {
      thread_ = std::thread([] { (void)QSslConfiguration(); });
    } catch (const std::system_error&) {
      // No thread to be had: the server's constructor does it, as before.
    }
#endif
  }
  ~TlsSetUpBeside() { join(); }
  TlsSetUpBeside(const TlsSetUpBeside&) = delete;
  TlsSetUpBeside& operator=(const TlsSetUpBeside&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace

quint16 LocalBackend::start() {
  if (d->server) return d->port;
  if (d->options.dataDir.isEmpty()) throw BackendError("no data folder given");
  TlsSetUpBeside tlsSetUp;
  try {
    openStore();
    installFunctions();
    installMailDelivery();
    installOutsideServices();
    wireChanges();
  } catch (const PracticeKeyWrapError&) {
    throw;
  } catch (const std::exception& e) {
    throw BackendError(std::string("local backend: ") + e.what());
  }
  tlsSetUp.join();
  d->port = d->listen();
  if (QFile::exists(d->dailyRunMarker())) {
    logf(QStringLiteral("📮 local backend: the daily run under way at the last stop goes on"));
    QTimer::singleShot(0, this, [this] { beginDailyJobs(d->dailyNow()); });
  }
  return d->port;
}

// The database (encrypted in place when it was a plain file), the accounts,
// the tables with the data they ship with, and the file storage.
void LocalBackend::openStore() {
  // The folder and its secrets are private to this user (Secrets).
  Secrets secrets = Secrets::loadOrCreate(d->options.dataDir);
  if (!d->options.database.isEmpty()) {
    d->db.openPostgres(d->options.database, d->options.databaseTimeouts);
    createPostgresSchema(d->db);
  } else {
    const QString dbPath = d->options.dataDir + QStringLiteral("/backend.sqlite");
    // A file from before the encryption is encrypted once, in place.
    if (SqlDb::isPlainFile(dbPath)) {
      SqlDb::encryptPlainFile(dbPath, secrets.databaseKey);
      logf(QStringLiteral("🔒 local backend: database encrypted"));
    }
    d->db.open(dbPath);
  }
  d->auth = std::make_unique<Auth>(d->db, std::move(secrets), d->options.fastPasswordHashing,
                                   d->options.accessTokenSeconds);
  d->auth->createSchema();
  d->auth->setRefreshTokenReuseInterval(qint64(d->options.auth.refreshTokenReuseSeconds) * 1000);
  if (d->authClock) d->auth->setClock(d->authClock);
  // The practices' keys open only under the folder's practice_key_wrap:
  // a start without it (or with another folder's) is refused.
  PracticeKeys::createSchema(d->db);
  QByteArray practiceKeyWrap = loadPracticeKeyWrap(d->options.dataDir, d->db);
  d->engine = std::make_unique<Engine>(d->db);
  d->engine->setRowsPerRequest(d->options.limits.rowsPerRequest);
  d->engine->setPracticeKeyWrap(std::move(practiceKeyWrap), d->options.practiceKeyForNewPractices);
  d->engine->createSchema();
  installDefaultTreatments(*d->engine, d->options.defaultTreatmentsFile);
  installGkvPayerData(*d->engine, d->options.payerDataFile);
  installGkvKeyList(*d->engine, d->options.keyListFile);
  installGeocacheData(*d->engine, d->options.geocacheDataFile);
  d->engine->setAccidentInsurerCatalogue(loadAccidentInsurerCatalogue(d->options.accidentInsurersFile));
  d->flows = std::make_unique<AuthFlows>(d->db, *d->auth, *d->engine, d->options.auth,
                                         d->options.dataDir + QStringLiteral("/outbox"),
                                         [this] { return baseUrl(); });
  d->flows->createSchema();
  if (d->authClock) d->flows->setClock(d->authClock);
  // Several processes on one PostgreSQL database count together.
  if (!d->db.isSqlite()) d->inboxPosts.shareThrough(d->db, QStringLiteral("inbox"));
  d->storage = std::make_unique<Storage>(
      d->db, d->options.storageDir.isEmpty() ? d->options.dataDir + QStringLiteral("/storage") : d->options.storageDir,
      d->auth->secrets().jwtSecret,
      [this](qint64 patientId) { return d->engine->officeOfRowId(QStringLiteral("patient"), patientId); });
  d->storage->createSchema();
}

// The functions the program calls by name, with the daily runs' schedules.
void LocalBackend::installFunctions() {
  installAccessFunctions(d->functions, d->db, *d->engine, *d->auth, d->options.auth);
  installOfficeFunctions(d->functions, *d->engine, *d->auth, outboxDir(), d->options.auth.mailFrom,
                         d->options.standalone ? std::function<QString()>([this] {
                           return d->options.auth.publicUrl.isEmpty() ? baseUrl() : d->options.auth.publicUrl;
                         })
                                               : std::function<QString()>());
  installAddressLookup(d->functions, d->options.addressDataFile);
  d->postalLookup = postalLocalityLookup(d->options.addressDataFile);
  d->engine->setPostalLocalityLookup(d->postalLookup);
  installAppointmentMailFunctions(d->functions, d->db, *d->engine,
                                  [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                         const QString& type) {
                                    return d->storage->storeOwnObject(bucket, path, bytes, type);
                                  });
  installInvoiceMailFunction(d->functions, *d->engine, outboxDir(), d->options.auth.mailFrom,
                             [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                    const QString& type) { return d->storage->storeOwnObject(bucket, path, bytes, type); });
  installPrescriptionScanMailFunction(d->functions, *d->engine,
                                      [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                             const QString& type) {
                                        return d->storage->storeOwnObject(bucket, path, bytes, type);
                                      });
  installPracticeQrFunction(d->functions, *d->engine, d->options.patientWebAppUrl);
  installFormTokenFunction(d->functions, *d->engine, d->options.patientWebAppUrl);
  d->dunning = std::make_unique<DunningSchedule>([this](const QDateTime& now) { beginDailyJobs(now); },
                                                 d->options.dailyClock);
  d->laterRuns = std::make_unique<DunningSchedule>(
      [this](const QDateTime& now) { d->beginDailyRun(now, std::nullopt, false); }, d->options.dailyClock, nullptr,
      nextLaterRunAt);
  d->functions.add(QStringLiteral("run_daily_mails"),
                   FunctionEntry{[this](const FunctionCall& call) { return d->runDailyMailsNow(call); }});
  installInvoiceFunctions(d->functions, *d->engine);
  installPaymentReminderFunction(d->functions, *d->engine, outboxDir(), d->options.auth.mailFrom);
  installCoPaymentRequestFunction(d->functions, *d->engine,
                                  [this](const QString& bucket, const QString& path, const QByteArray& bytes,
                                         const QString& type) { return d->storage->storeOwnObject(bucket, path, bytes, type); });
  installPdfFunctions(d->functions);
  installPatientMediaMailFunction(
      d->functions, *d->engine,
      [this](const QString& bucket, const QString& path) { return d->storage->storedSize(bucket, path); },
      [this](const QString& bucket, const QString& path, const QByteArray& bytes, const QString& type) {
        return d->storage->storeOwnObject(bucket, path, bytes, type);
      });
  installDemoFunctions(d->functions, *d->engine,
                       [this](qint64 office) { return d->storage->removeOfficeObjects(office); });
  d->auth->isMember = [](SqlDb& db, const QString& userId, qint64 office) {
    auto st =
        db.prepareKept(QStringLiteral("SELECT 1 FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
    st.bindAll({office, userId});
    return st.step();
  };
}

// The release and delivery of held e-mails (to the outbox folder, or to the
// SMTP server configured) and the functions that send.
void LocalBackend::installMailDelivery() {
  const QString smtpProblem = smtpSettingsProblem(d->options.smtp);
  if (!smtpProblem.isEmpty()) throw BackendError(smtpProblem.toStdString());
  // The SMTP password is read from the data folder, never passed in.
  const QByteArray smtpPassword =
      d->options.smtp.enabled() ? loadSmtpPassword(d->options.dataDir) : QByteArray();
  if (d->options.smtp.enabled() && !d->options.smtp.user.isEmpty() && smtpPassword.isEmpty())
    throw BackendError("--smtp-user is set but no SMTP password is stored (tolvane-backend --store-smtp-password)");
  const QString sender = d->options.smtp.enabled() ? d->options.smtp.from : d->options.auth.mailFrom;
  d->mail = std::make_unique<MailDelivery>(
      d->db, *d->engine, MailTransport(outboxDir(), d->options.smtp, smtpPassword),
      [this](const QString& bucket, const QString& path) -> std::optional<StoredObjectBytes> {
        auto object = d->storage->readOwnObject(bucket, path);
        if (!object) return std::nullopt;
        return StoredObjectBytes{object->bytes, object->contentType, object->office};
      },
      sender);
  d->mail->setMailsPerHour(d->options.mailsPerPracticeHour);
  d->mail->setRemoveStoredObject([this](const QString& bucket, const QString& path) {
    if (d->storage) d->storage->removeOwnObject(bucket, path);
  });
  d->mail->install(d->functions);
  installMailingFunctions(d->functions, *d->engine, *d->mail);
  if (d->options.smtp.enabled())
    logf(QStringLiteral("📮 local backend: patient e-mails go to the SMTP server %1:%2"), d->options.smtp.host,
         int(d->options.smtp.port));
}

// The functions that depend on a service outside this machine: the AI
// provider an administrator configured, sender domains, the bank link.
void LocalBackend::installOutsideServices() {
  // The AI functions go to the service an administrator configured;
  // without one (or without a function's model) callers learn that they
  // are not available, never a made-up answer.
  AiOptions ai = d->options.ai;
  // What an administrator set in the window wins over the settings file;
  // a stored file that cannot be trusted stops the start, naming it.
  if (d->options.aiSetByPractice)
    if (std::optional<AiOptions> stored = readStoredAiService(d->options.dataDir, d->options.ai)) ai = *stored;
  d->ai = std::make_shared<AiServiceSlot>();
  if (ai.enabled()) {
    d->ai->set(std::make_shared<const AiProvider>(ai));
    d->outsideCalls.setMaxThreadCount(std::max(1, ai.concurrentCalls));
    logf(QStringLiteral("🤖 local backend: AI functions through %1"), ai.host());
  }
  installAiFunctions(d->functions, d->ai);
  installAiServiceSettings(d->functions, d->ai, d->options.dataDir, d->options.ai, d->options.aiSetByPractice);
  // Sender domains need a mail delivery service and a DNS provider: none
  // runs beside the local backend, and none of these functions pretends
  // to have done its work (nor do the bank link's, BankFunctions.h).
  for (const char* name : {"connect_email_domain", "email_domain_connect_url", "setup_email_domain_cloudflare",
                           "disconnect_email_domain", "verify_email_domain"})
    d->functions.addUnavailable(QString::fromLatin1(name), QStringLiteral("Hier ist kein Dienst für den E-Mail-Versand angebunden."));
  installBankFunctions(d->functions, *d->engine, d->options.bankTestResponses);
}

// Committed changes to the realtime channels and, on PostgreSQL, to and
// from the other processes.
void LocalBackend::wireChanges() {
  d->realtime = std::make_unique<RealtimeServer>(*d->auth);
  d->realtime->setLimits({d->options.limits.channelsPerConnection, d->options.limits.bindingsPerJoin,
                          d->options.limits.sendQueueBytes, d->options.limits.idleSeconds});
  if (d->realtimeClock) d->realtime->setClock(d->realtimeClock);
  d->realtime->mayRead = [this](const Caller& caller, const QString& table, qint64 office) {
    return d->engine->mayReadTable(caller, table, office);
  };
  d->auth->onSessionsEnded = [this](const QStringList& ids) {
    if (d->realtime) d->realtime->endSessions(ids);
    if (d->feed) d->feed->announceSessionsEnded(ids);
  };
  // After the request that showed it: its own transaction may be open.
  d->auth->onRevokedSessionSeen = [this](const QString& sessionId) {
    QMetaObject::invokeMethod(
        this,
        [this, sessionId] {
          try {
            markRevokedDeviceSignedOut(*d->engine, sessionId);
          } catch (const std::exception& e) {
            logf(QStringLiteral("⚠️ local backend: a signed-out device's row was not marked: %1"), e.what());
          }
        },
        Qt::QueuedConnection);
  };
  d->engine->onChanges = [this](std::vector<ChangeEvent> changes) { d->publishChanges(changes); };
  if (!d->options.database.isEmpty()) {
    d->feed = std::make_unique<ChangeFeed>(d->options.database, d->options.databaseTimeouts);
    d->feed->onChange = [this](const ChangeEvent& e) {
      try {
        d->realtime->publish(e);
      } catch (const std::exception& ex) {
        logf(QStringLiteral("⚠️ local backend: realtime delivery failed: %1"), ex.what());
      }
      Q_EMIT rowChanged(e.table, e.type, e.officeId, e.record, e.oldRecord);
    };
    d->feed->onChangesMissed = [this] { askRealtimeToJoinAgain(); };
    d->feed->readRow = [this](const QString& table, qint64 id) -> std::optional<Json> {
      Json row = d->engine->serviceRow(table, id);
      if (row.is_null()) return std::nullopt;
      return row;
    };
    d->feed->onSessionsEnded = [this](const QStringList& ids) {
      d->auth->noteSessionsEnded();
      if (d->realtime) d->realtime->endSessions(ids);
    };
  }
}

void LocalBackend::stop() {
  // A daily run under way ends between two of its slices; its marker stays
  // for the next start.
  d->dailyRun.reset();
  ++d->dailyRunGeneration;
  // The threads end first: their answers and changes go to what follows.
  d->outsideCalls.waitForDone();
  {
    // A connection thread meanwhile hands its reads to this thread, which
    // answers none of them before the server closes.
    std::unique_lock hold(d->poolsMutex);
    d->readers.reset();
    d->writers.clear();
  }
  d->closeServer();
  d->feed.reset();
  d->realtime.reset();
  d->dunning.reset();
  d->laterRuns.reset();
  d->mail.reset();
  d->storage.reset();
  d->flows.reset();
  d->engine.reset();
  d->auth.reset();
  d->db.close();
  d->port = 0;
}

quint16 LocalBackend::port() const { return d->port; }
QString LocalBackend::baseUrl() const {
  const bool tls = !d->options.tlsCertificateFile.isEmpty();
  return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"), d->options.host).arg(d->port);
}
QString LocalBackend::anonKey() const { return d->auth ? d->auth->secrets().anonKey : QString(); }
QString LocalBackend::serviceKey() const { return d->auth ? d->auth->secrets().serviceKey : QString(); }

PracticeAccount LocalBackend::createPractice(const QString& email, const QString& password, const Json& officeFields) {
  Json office = officeFields.is_object() ? officeFields : Json::object();
  if (!office.contains("name")) office["name"] = toStd(QStringLiteral("Praxis ") + email.section(QLatin1Char('@'), 1));
  if (!office.contains("public_id")) office["public_id"] = toStd(newPracticePublicId());
  const Json stored = d->engine->serviceInsert(QStringLiteral("office"), office, Actor{});
  makeNewPracticeKey(*d->engine, stored["id"].get<qint64>());
  return createUser(stored["id"].get<qint64>(), email, password, QStringLiteral("admin"));
}

QString LocalBackend::practiceKey(qint64 officeId) {
  return PracticeKeys(*d->engine).key(officeId).value_or(QString());
}

void LocalBackend::setPracticeKey(qint64 officeId, const QString& hexKey) {
  PracticeKeys(*d->engine).replace(officeId, hexKey);
}

PracticeAccount LocalBackend::createUser(qint64 officeId, const QString& email, const QString& password,
                                         const QString& role) {
  Json user;
  try {
    SqlTransaction tx(d->db);
    user = d->auth->createUser(email, password, Json::object(), Json{{"office_id", officeId}});
    tx.commit();
  } catch (const AuthError& e) {
    throw BackendError(e.message.toStdString());
  }
  PracticeAccount a;
  a.officeId = officeId;
  a.userId = fromStd(user["id"].get<std::string>());
  a.email = email.trimmed().toLower();
  a.password = password;
  const Json profile = d->engine->serviceInsert(
      QStringLiteral("user_profile"),
      Json{{"uuid", toStd(a.userId)}, {"office_id", officeId}, {"email", toStd(a.email)}, {"role", toStd(role)}},
      Actor{});
  a.profileId = profile["id"].get<qint64>();
  return a;
}

PracticeAccount LocalBackend::createAccount(const QString& email, const QString& password, bool confirmed) {
  Json user;
  try {
    SqlTransaction tx(d->db);
    user = d->auth->createUser(email, password, Json::object(), Json::object(), confirmed);
    tx.commit();
  } catch (const AuthError& e) {
    throw BackendError(e.message.toStdString());
  }
  PracticeAccount a;
  a.userId = fromStd(user["id"].get<std::string>());
  a.email = email.trimmed().toLower();
  a.password = password;
  return a;
}

Json LocalBackend::insertRow(const QString& table, const Json& row) {
  return d->engine->serviceInsert(table, row, Actor{});
}
Json LocalBackend::updateRow(const QString& table, qint64 id, const Json& fields) {
  return d->engine->serviceUpdate(table, id, fields, Actor{});
}
Json LocalBackend::insertRows(const QString& table, const Json& rows) {
  return d->engine->serviceInsertAll(table, rows, Actor{});
}
Json LocalBackend::rows(const QString& table) { return d->engine->serviceRows(table); }
Json LocalBackend::row(const QString& table, qint64 id) { return d->engine->serviceRow(table, id); }
Json LocalBackend::openedRows(const QString& table) {
  PracticeFields fields(*d->engine);
  Json out = Json::array();
  for (const Json& r : d->engine->serviceRows(table)) out.push_back(fields.opened(table, r));
  return out;
}
Json LocalBackend::openedRow(const QString& table, qint64 id) { return PracticeFields(*d->engine).row(table, id); }
void LocalBackend::setAccidentInsurerCatalogue(const Json& rows) {
  d->engine->setAccidentInsurerCatalogue(rows);
  // The request threads' engines take the catalogue when they are made.
  d->restartPools();
}
void LocalBackend::setRowsPerRequest(int rows) {
  d->engine->setRowsPerRequest(rows);
  d->options.limits.rowsPerRequest = rows;
  // The request threads' engines are made anew with the limit.
  d->restartPools();
}

void LocalBackend::addFault(const FaultRule& rule) {
  std::lock_guard lock(d->faultMutex);
  d->faults.append(rule);
}
void LocalBackend::clearFaults() {
  std::lock_guard lock(d->faultMutex);
  d->faults.clear();
}

FunctionRegistry& LocalBackend::functions() { return d->functions; }

void LocalBackend::setStorageClock(std::function<qint64()> secondsNow) {
  if (d->storage) d->storage->setClock(std::move(secondsNow));
}

int LocalBackend::forceRealtimeChannelError(const QString& topic) {
  return d->realtime ? d->realtime->forceChannelError(topic) : 0;
}
void LocalBackend::askRealtimeToJoinAgain() {
  if (d->realtime) d->realtime->failChannels(QStringLiteral("Changes may have been missed: join again"));
}

int LocalBackend::dropRealtimeConnections() { return d->realtime ? d->realtime->dropConnections() : 0; }
void LocalBackend::addRealtimeFault(const RealtimeFault& fault) {
  if (d->realtime) d->realtime->addFault(fault);
}
void LocalBackend::clearRealtimeFaults() {
  if (d->realtime) d->realtime->clearFaults();
}

void LocalBackend::failNextMailDelivery(int replyCode, const QString& reply) {
  if (d->mail) d->mail->failNextDelivery(replyCode, reply);
}

Json LocalBackend::mailDeliveries() { return d->mail ? d->mail->deliveries() : Json::array(); }

QString LocalBackend::outboxDir() const { return d->options.dataDir + QStringLiteral("/outbox"); }
void LocalBackend::setRealtimeClock(std::function<qint64()> msecsNow) {
  d->realtimeClock = msecsNow;
  if (d->realtime) d->realtime->setClock(std::move(msecsNow));
}

int LocalBackend::closeIdleRealtimeConnections() { return d->realtime ? d->realtime->closeIdle() : 0; }

void LocalBackend::setAuthClock(std::function<qint64()> msecsNow) {
  d->authClock = std::move(msecsNow);
  if (d->flows) d->flows->setClock(d->authClock);
  if (d->auth) d->auth->setClock(d->authClock);
}
quint64 LocalBackend::passwordHashWork() const { return d->auth ? d->auth->passwordHashWork() : 0; }
quint64 LocalBackend::rowsRead() const { return d->engine ? d->engine->rowsRead() : 0; }
int LocalBackend::realtimeConnectionCount() const { return d->realtime ? d->realtime->connectionCount() : 0; }
QStringList LocalBackend::realtimeJoinedTopics() const {
  return d->realtime ? d->realtime->joinedTopics() : QStringList();
}

// ---- LocalBackendThread ----------------------------------------------------------

LocalBackendThread::LocalBackendThread(LocalBackendOptions options) : options_(std::move(options)) {}
LocalBackendThread::~LocalBackendThread() { stop(); }

quint16 LocalBackendThread::start() {
  if (backend_) return backend_->port();
  thread_.start();
  std::string error;
  std::exception_ptr wrapRefusal;  // kept whole: the program names the file
  quint16 port = 0;
  LocalBackend* created = nullptr;
  auto* anchor = new QObject;
  anchor->moveToThread(&thread_);
  QMetaObject::invokeMethod(
      anchor,
      [&] {
        created = new LocalBackend(options_);
        try {
          port = created->start();
          baseUrl_ = created->baseUrl();
          anonKey_ = created->anonKey();
          serviceKey_ = created->serviceKey();
        } catch (const PracticeKeyWrapError&) {
          wrapRefusal = std::current_exception();
          delete created;
          created = nullptr;
        } catch (const std::exception& e) {
          error = e.what();
          delete created;
          created = nullptr;
        }
      },
      Qt::BlockingQueuedConnection);
  anchor->deleteLater();
  if (!created) {
    thread_.quit();
    thread_.wait();
    if (wrapRefusal) std::rethrow_exception(wrapRefusal);
    throw BackendError(error);
  }
  backend_ = created;
  return port;
}

void LocalBackendThread::invoke(const std::function<void(LocalBackend&)>& fn) {
  if (!backend_) throw BackendError("local backend not started");
  QMetaObject::invokeMethod(backend_, [&] { fn(*backend_); }, Qt::BlockingQueuedConnection);
}

void LocalBackendThread::stop() {
  if (backend_) {
    LocalBackend* b = backend_;
    QMetaObject::invokeMethod(b, [b] { delete b; }, Qt::BlockingQueuedConnection);
    backend_ = nullptr;
  }
  if (thread_.isRunning()) {
    thread_.quit();
    thread_.wait();
  }
}

}  // namespace tolvane::backend
