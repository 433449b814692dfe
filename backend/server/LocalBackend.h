#pragma once
// The local backend: a small server that speaks the hosted backend's public
// protocol (REST tables and remote procedures, accounts, file storage,
// server functions, realtime) on loopback, with its data in one SQLite file
// and the stored files under a data folder.
//
// Run it in-process (tests: on the test's thread, port 0) or on a thread of
// its own (LocalBackendThread, the application's embedded default).

#include "ai/AiProvider.h"
#include "base/BackendError.h"
#include "base/ServerOptions.h"
#include "core/Json.h"
#include "mail/MailTransport.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvane::backend {

// The patients' web app address this build names (empty in the local set-up).
QString defaultPatientWebAppUrl();

// Answers a GET without a key with {"anon_key": …}, the server's public
// client key: a device given only the address fetches it here.
inline constexpr const char* kClientConfigPath = "/client-config";

// The cores this process may run on (taskset and the like narrow them).
int coresOfThisProcess();

struct LocalBackendOptions {
  QString dataDir;           // created when missing; holds the database and the secrets
  // A PostgreSQL server's connection string or URI (postgresql://…): the
  // rows live there, shared by every process on it; the secrets stay in
  // `dataDir`. Empty: the encrypted file in `dataDir`.
  QString database;
  // The folder of the storage API's files; empty: `dataDir`/storage. The
  // processes on one database share it.
  QString storageDir;
  // TLS on the listening socket (PEM files): a certificate (chain) and its
  // private key. Empty: plain HTTP, for loopback or behind a TLS proxy.
  QString tlsCertificateFile;
  QString tlsKeyFile;
  quint16 port = 0;          // 0 picks a free port
  QString host = QStringLiteral("127.0.0.1");
  // Behind a reverse proxy that ends TLS (tolvane-backend --behind-tls-proxy):
  // a client is told apart by the address the proxy appends to
  // X-Forwarded-For, not by the proxy's own.
  bool behindTlsProxy = false;
  // Argon2id cost; tests lower it to libsodium's minimum to stay fast.
  bool fastPasswordHashing = false;
  qint64 accessTokenSeconds = 3600;
  AuthOptions auth;
  ServerLimits limits;
  // Threads beside the server's own that serve plain HTTP connections: a
  // connection whose first request asks for no upgrade goes to one of them,
  // which reads its requests and sends its answers, so that one thread no
  // longer receives and answers every request of the process. WebSocket
  // upgrades, TLS connections and 0 (the default): the server's thread.
  int connectionThreads = 0;
  DatabaseTimeouts databaseTimeouts;  // PostgreSQL only
  // The offline data of `lookup_address` (assets/data/address_lookup.json);
  // empty: the function answers not_available.
  QString addressDataFile;
  // The rows of the shared default treatment catalogue
  // (assets/data/default_treatments.json), loaded into `default_treatment`
  // at every start; empty: the table keeps what it holds.
  QString defaultTreatmentsFile;
  // The accident insurers' catalogue (JSON "rows"); empty: none.
  QString accidentInsurersFile;
  // The statutory payer catalogue (JSON "rows", GkvPayerData.h), loaded
  // into `gkv_payer` at every start; empty: the table keeps what it holds.
  QString payerDataFile;
  // The trust centre's key list of the acceptance offices (GkvKeyListData.h),
  // stored in `gkv_key_list` at every start; empty: the table keeps what it holds.
  QString keyListFile;
  // The postal-code geocache (CSV "zip;latitude;longitude", GeocacheData.h),
  // loaded into `plz_geocache` at every start; empty: the table keeps what
  // it holds.
  QString geocacheDataFile;
  // `fetch_bank_transactions` imports a practice's stored test answer of
  // the bank (BankFunctions.h) instead of answering that no bank is
  // connected. For trying the matching out; never on a practice's data.
  bool bankTestResponses = false;
  // The address of the patients' web app the practice's counter QR code
  // leads to (`practice_qr`, PracticeQr.h); empty: the function answers
  // that none is configured. The build's TOLVANE_PATIENT_WEB_APP_URL.
  QString patientWebAppUrl = defaultPatientWebAppUrl();
  // Where the patients' e-mails go: an SMTP server (its password in the
  // data folder, MailTransport.h); no host: the outbox.
  SmtpSettings smtp;
  // The outside AI service of the AI functions (AiProvider.h); off by default.
  AiOptions ai;
  // Whether an administrator of the practice may set the AI service in the
  // program's window (AiServiceSettings.h): the embedded backend of the
  // program, which serves its one practice; what was set there wins over
  // `ai`. A server of many practices leaves it off.
  bool aiSetByPractice = false;
  // The e-mails to patients one practice sends in an hour, of every kind
  // together (released, retried, selections, requests); more are answered
  // 429 "rate_limited".
  int mailsPerPracticeHour = 2000;
  // The clock of the daily jobs' schedule (empty: the system's); tests set it.
  std::function<QDateTime()> dailyClock;
  // The server program (tolvane-backend), which other devices sign in to,
  // not the one the application starts for itself: its invitations name
  // its address (`auth.publicUrl`, else the one it listens on).
  bool standalone = false;
  // For tests only (LocalBackendFixture): 64 hex digits that every new
  // practice gets as its key instead of 32 random bytes, so that rows a
  // test encrypted under a fixed key stay readable. The server program
  // never sets it: a practice key is never a built-in or shared value.
  QString practiceKeyForNewPractices;
};

// A practice created through the in-process helpers.
struct PracticeAccount {
  qint64 officeId = 0;
  QString userId;  // the account's uuid (JWT `sub`)
  QString email;
  QString password;
  qint64 profileId = 0;  // the `user_profile` row
};

// A fault applied to requests whose path matches `pathPattern` (a regular
// expression searched in the path, e.g. "^/rest/v1/patient").
struct FaultRule {
  QString pathPattern;
  QString method;        // empty: every method; else "GET", "POST", ...
  int delayMs = 0;       // answer only after this many milliseconds
  int status = 0;        // answer this status instead of handling the request
  bool dropConnection = false;  // close the connection without an answer
  int times = -1;        // how many requests it hits; -1: until cleared
};

class FunctionRegistry;
struct RealtimeFault;
class LocalBackendPrivate;

class LocalBackend : public QObject {
  Q_OBJECT
 public:
  explicit LocalBackend(LocalBackendOptions options, QObject* parent = nullptr);
  ~LocalBackend() override;

  // Opens the data folder and starts listening; throws BackendError.
  // Returns the port.
  quint16 start();
  void stop();

  quint16 port() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>"
  QString anonKey() const;
  QString serviceKey() const;

  // In-process helpers (tests, the embedding application). They act with
  // service rights; nothing here is reachable over the network.
  // Creates an office row (extra fields from `officeFields`), an account
  // with `app_metadata.office_id` and its admin `user_profile` row.
  PracticeAccount createPractice(const QString& email, const QString& password,
                                 const Json& officeFields = Json::object());
  // Creates another account (role "admin", "therapist" or "receptionist")
  // inside an existing practice.
  PracticeAccount createUser(qint64 officeId, const QString& email, const QString& password,
                             const QString& role = QStringLiteral("admin"));
  // An account of no practice (officeId 0, no profile); an unconfirmed
  // one stands for an address whose mailed link was never opened.
  PracticeAccount createAccount(const QString& email, const QString& password, bool confirmed = true);
  // Inserts a row as the service; returns the stored row.
  Json insertRow(const QString& table, const Json& row);
  // Inserts the rows of an array as insertRow does, all in one transaction
  // (none is stored when one is refused); the changes are announced once
  // all are stored. Returns the stored rows in the same order.
  Json insertRows(const QString& table, const Json& rows);
  // Changes fields of a row as the service (e.g. office.import_running_since);
  // returns the stored row, or null when there is no such row.
  Json updateRow(const QString& table, qint64 id, const Json& fields);
  // Reads rows of a table as the service, ordered by id.
  Json rows(const QString& table);
  // One row of a table as the service (null when there is none).
  Json row(const QString& table, qint64 id);
  // The same with the encrypted columns opened by each row's practice key,
  // as a device of the practice reads them (values the key does not open
  // stay as stored).
  Json openedRows(const QString& table);
  Json openedRow(const QString& table, qint64 id);
  // The practice's key (PracticeKeys.h): 64 lower-case hex digits, empty
  // when it has none; replacing it with an empty text removes it.
  QString practiceKey(qint64 officeId);
  void setPracticeKey(qint64 officeId, const QString& hexKey);
  // Replaces the catalogue `seed_accident_insurers` completes from (tests).
  void setAccidentInsurerCatalogue(const Json& rows);
  // Test hook: the rows one request of a member may write (--max-rows-per-request).
  void setRowsPerRequest(int rows);

  void addFault(const FaultRule& rule);
  void clearFaults();

  // The server functions (Functions.h); functions are registered here.
  FunctionRegistry& functions();
  // Test hook: the clock that signed storage links expire by (seconds
  // since the epoch); an empty function restores the system clock.
  void setStorageClock(std::function<qint64()> secondsNow);

  // Realtime test hooks (Realtime.h).
  int forceRealtimeChannelError(const QString& topic);  // e.g. "realtime:public:patient"
  int dropRealtimeConnections();
  // What the change feed does when the notifications of the other processes
  // are back: every joined channel is asked to join again.
  void askRealtimeToJoinAgain();
  void addRealtimeFault(const RealtimeFault& fault);
  void clearRealtimeFaults();
  int realtimeConnectionCount() const;
  // The daily jobs at `now`: the reminder and dunning run (Dunning.h), then
  // the automatic patient mails (PatientMails.h), all at once on the
  // calling thread. Tests and tools run them on their own clock.
  void runDailyJobs(const QDateTime& now);
  // The daily jobs as the 06:00 schedule runs them: the dunning run, then
  // the patient mails in slices from the event loop, so that the server
  // answers its other requests in between (the writes that came meanwhile
  // first). A stop between two slices ends the run; a run that was under
  // way when the server stopped (or died) is taken up again at the next
  // start, and what it had booked is not booked again. Does nothing while
  // a run is still under way. Each full hour from 07:00 to 23:00 the patient
  // mails run again (what was booked meanwhile for tomorrow gets its
  // reminder); an administrator starts her practice's run at once with the
  // function run_daily_mails.
  void beginDailyJobs(const QDateTime& now);
  bool dailyJobsRunning() const;
  // Test hook: the occasions one slice of the patient mails books (10).
  void setDailyRunSlice(int occasions);
  // Test hooks of the e-mail delivery (MailDelivery.h): the next delivery
  // fails with that reply; the recorded attempts, oldest first.
  void failNextMailDelivery(int replyCode, const QString& reply);
  Json mailDeliveries();
  // The folder the mails go to (<data>/outbox).
  QString outboxDir() const;
  // Test hook: the clock of mailed links, auth codes, rate limits and
  // refresh token rotations (milliseconds since the epoch); an empty
  // function restores the system clock.
  void setAuthClock(std::function<qint64()> msecsNow);
  // Test hooks: the clock of idle realtime connections (milliseconds,
  // monotonic), and the sweep that closes the idle ones at once.
  void setRealtimeClock(std::function<qint64()> msecsNow);
  int closeIdleRealtimeConnections();
  // Test hook: Argon2 password hashes and checks computed so far.
  quint64 passwordHashWork() const;
  // Test hook: the rows the engine read from its row tables so far.
  quint64 rowsRead() const;
  QStringList realtimeJoinedTopics() const;

 Q_SIGNALS:
  // After each committed change of a table row (realtime feeds on this).
  // type is "INSERT", "UPDATE" or "DELETE"; officeId is the row's practice
  // (0 for shared tables).
  void rowChanged(const QString& table, const QString& type, qint64 officeId,
                  const tolvane::Json& record, const tolvane::Json& oldRecord);
  // After each slice of the daily jobs begun by beginDailyJobs; `finished`
  // once nothing is left. The server may be stopped from here.
  void dailyJobsStepped(bool finished);

 private:
  // The steps of start(), in their order.
  void openStore();
  void installFunctions();
  void installMailDelivery();
  void installOutsideServices();
  void wireChanges();

  std::unique_ptr<LocalBackendPrivate> d;
};

// Runs a LocalBackend on a QThread of its own. start() blocks until the
// server listens (or failed) and returns its port.
class LocalBackendThread {
 public:
  explicit LocalBackendThread(LocalBackendOptions options);
  ~LocalBackendThread();
  quint16 start();  // throws BackendError
  void stop();
  QString baseUrl() const { return baseUrl_; }
  QString anonKey() const { return anonKey_; }
  QString serviceKey() const { return serviceKey_; }
  // Runs `fn` on the server's thread and waits for it.
  void invoke(const std::function<void(LocalBackend&)>& fn);

 private:
  LocalBackendOptions options_;
  QThread thread_;
  LocalBackend* backend_ = nullptr;
  QString baseUrl_, anonKey_, serviceKey_;
};

}  // namespace tolvane::backend
