// tolvane-backend: the local backend as a program of its own.
//   tolvane-backend --data DIR [--database postgresql://…] [--storage DIR] [--port N] [--host ADDRESS]
//                  [--confirm-by-mail] [--no-registration] [--address-data FILE] [--behind-tls-proxy]
//                  [--geocache-data FILE] [--public-url URL]
//                  [--tls-cert FILE --tls-key FILE] [--failed-sign-ins N] [--failed-unlocks N]
//                  [--failed-unlocks-per-practice N] [--max-body-kb KB] [--max-channels N] [--max-rows-per-request N]
//                  [--request-threads N]
//                  [--refresh-reuse-seconds N] [--db-statement-timeout-ms N] [--db-lock-timeout-ms N]
//                  [--db-idle-transaction-timeout-ms N] [--db-connect-timeout-seconds N]
//                  [--db-keepalive-idle-seconds N] [--db-keepalive-interval-seconds N] [--db-keepalive-count N]
// Port 0 (the default) picks a free port; the chosen port is printed.
//                  [--smtp-host HOST [--smtp-port N] [--smtp-security starttls|tls|none] [--smtp-user USER]
//                   --smtp-from ADDRESS [--smtp-ca-file FILE]] [--store-smtp-password]
//                  [--ai-url URL [--ai-key-file FILE] [--ai-text-model NAME] [--ai-vision-model NAME]
//                   [--ai-speech-model NAME] [--ai-timeout-seconds N] [--ai-max-image-kb KB]
//                   [--ai-max-audio-minutes N] [--ai-concurrent-calls N]]
// Mails go to DIR/outbox/ as files, the patients' e-mails to the SMTP server
// when --smtp-host names one (its password stored beforehand with
// --store-smtp-password, which reads it from standard input). Without --database (or
// TOLVANE_BACKEND_DATABASE) the rows live in the encrypted file in DIR.

#include "core/Log.h"
#include "core/PracticeTime.h"
#include "server/LocalBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using tolvane::backend::LocalBackendOptions;

// Default-built options that the help texts and default values of the unlock limits below are
// taken from. The number --help prints and the number used when the option is not given are thus
// the same, and a changed default in AuthOptions shows up here by itself.
const tolvane::backend::AuthOptions kAuthDefaults;
// PostgreSQL's bounds on every connection (ServerOptions.h DatabaseTimeouts).
const tolvane::backend::DatabaseTimeouts kTimeoutDefaults;

// A whole-number option that may be 0, together with the field its value goes to. The constructor
// of CommandLine fills a list of these and readPlace walks it, so a further database bound needs
// one more entry there and no reading code of its own.
struct NonNegative {
  QCommandLineOption option;
  // Not owned: it points into the LocalBackendOptions the CommandLine was built with, so that
  // object has to stay alive and in place until readPlace has written through it.
  int* target;
};

// The program's options, added to `parser` in the order --help lists them;
// the database bounds are read straight into the given options.
struct CommandLine {
  // addOption stores copies of the options below, and value() and isSet() find an option by its
  // names. The members therefore serve afterwards as the handles the reading steps ask with.
  QCommandLineParser parser;
  QCommandLineOption data{QStringLiteral("data"), QStringLiteral("Data folder"), QStringLiteral("DIR")};
  // It has no default value, so that readPlace can tell "not given" from "given": only without the
  // option does it turn to the environment variable.
  QCommandLineOption database{QStringLiteral("database"),
                              QStringLiteral("PostgreSQL connection string or URI (postgresql://…); the password "
                                             "comes from it, ~/.pgpass or PGPASSWORD. Default: "
                                             "TOLVANE_BACKEND_DATABASE, else the encrypted file in the data folder"),
                              QStringLiteral("CONNINFO")};
  QCommandLineOption tlsCert{QStringLiteral("tls-cert"),
                             QStringLiteral("TLS certificate (chain) of the listening socket, PEM"), QStringLiteral("FILE")};
  QCommandLineOption tlsKey{QStringLiteral("tls-key"), QStringLiteral("The certificate's private key, PEM"),
                            QStringLiteral("FILE")};
  QCommandLineOption storage{QStringLiteral("storage"),
                             QStringLiteral("Folder of the stored files, shared by every process on one database "
                                            "(default: DIR/storage)"),
                             QStringLiteral("DIR")};
  // Defaults are texts, parsed like typed values. An option with a default can thus be read
  // without asking isSet first: --port not given yields "0", which passes the same check as a
  // typed 0.
  QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Port (0: a free one)"), QStringLiteral("N"),
                          QStringLiteral("0")};
  QCommandLineOption host{QStringLiteral("host"), QStringLiteral("Address to listen on"), QStringLiteral("ADDRESS"),
                          QStringLiteral("127.0.0.1")};
  QCommandLineOption publicUrl{QStringLiteral("public-url"),
                               QStringLiteral("The address devices reach this server at, which its mailed links and "
                                              "invitations name (default: the one it listens on)"),
                               QStringLiteral("URL")};
  QCommandLineOption confirmByMail{QStringLiteral("confirm-by-mail"),
                                   QStringLiteral("Every registration needs its mailed confirmation link")};
  QCommandLineOption noRegistration{QStringLiteral("no-registration"),
                                    QStringLiteral("Accounts without invitation get no practice of their own")};
  QCommandLineOption addressData{QStringLiteral("address-data"),
                                 QStringLiteral("Postal codes, localities and streets for the address lookup"),
                                 QStringLiteral("FILE")};
  QCommandLineOption defaultTreatments{QStringLiteral("default-treatments"),
                                       QStringLiteral("The default treatment catalogue new practices import"),
                                       QStringLiteral("FILE")};
  QCommandLineOption accidentInsurers{QStringLiteral("accident-insurers"),
                                      QStringLiteral("The accident insurers' catalogue practices complete their list from"),
                                      QStringLiteral("FILE")};
  QCommandLineOption payerData{QStringLiteral("payer-data"),
                               QStringLiteral("The statutory payer catalogue the billing routes through"),
                               QStringLiteral("FILE")};
  QCommandLineOption keyList{QStringLiteral("key-list"),
                             QStringLiteral("The trust centre's key list of the data acceptance offices "
                                            "(annahme-rsa4096.key) the billing files are encrypted for"),
                             QStringLiteral("FILE")};
  QCommandLineOption geocacheData{QStringLiteral("geocache-data"),
                                  QStringLiteral("The postal codes' coordinates (CSV zip;latitude;longitude) the map "
                                                 "places the practice by"),
                                  QStringLiteral("FILE")};
  QCommandLineOption bankTestResponses{QStringLiteral("bank-test-responses"),
                                       QStringLiteral("fetch_bank_transactions imports each practice's stored test "
                                                      "answer of the bank (for trying the matching out only)")};
  QCommandLineOption behindProxy{QStringLiteral("behind-tls-proxy"),
                                 QStringLiteral("Clients reach the server through a reverse proxy that ends TLS and "
                                                "appends their address to X-Forwarded-For")};
  // The 5 is written out twice here, in the help and as the default value. readLimits stores the
  // value whether or not the option was given, so this number, and not the one in AuthOptions, is
  // what the server gets by default; change both places together.
  QCommandLineOption failedSignIns{QStringLiteral("failed-sign-ins"),
                                   QStringLiteral("Wrong passwords of an address from one client before each of its tries waits (default 5)"),
                                   QStringLiteral("N"), QStringLiteral("5")};
  QCommandLineOption failedUnlocks{
      QStringLiteral("failed-unlocks"),
      QStringLiteral("Wrong PINs of a therapist's unlock proof before each try waits (default %1)")
          .arg(kAuthDefaults.failedUnlocksPerTherapist),
      QStringLiteral("N"), QString::number(kAuthDefaults.failedUnlocksPerTherapist)};
  // The first arg() fills %1 with the window in minutes, the second %2 with the limit, so their
  // order matters. The division is a whole-number one: a window of 900 seconds would read as 15
  // minutes, one of 90 seconds as 1.
  QCommandLineOption failedUnlocksPerPractice{
      QStringLiteral("failed-unlocks-per-practice"),
      QStringLiteral("Wrong PINs of a practice's unlock proofs in %1 minutes before every try is refused until "
                     "then (default %2)")
          .arg(kAuthDefaults.requestWindowSeconds / 60)
          .arg(kAuthDefaults.failedUnlocksPerPractice),
      QStringLiteral("N"), QString::number(kAuthDefaults.failedUnlocksPerPractice)};
  // Given in KB but kept in bytes by the options; readLimits converts it.
  QCommandLineOption bodyLimit{QStringLiteral("max-body-kb"),
                               QStringLiteral("Largest request body of tables, procedures, sign-in and functions in "
                                              "KB (default 1024; uploads follow their bucket's limit)"),
                               QStringLiteral("KB"), QStringLiteral("1024")};
  QCommandLineOption rowsPerRequest{
      QStringLiteral("max-rows-per-request"),
      QStringLiteral("Rows one request of a member may write (insert, update or delete by filter, replaced sets) "
                     "before it is answered 413 (default %1)")
          .arg(tolvane::backend::ServerLimits{}.rowsPerRequest),
      QStringLiteral("N"), QString::number(tolvane::backend::ServerLimits{}.rowsPerRequest)};
  QCommandLineOption requestThreads{
      QStringLiteral("request-threads"),
      QStringLiteral("Threads that answer requests of tables and procedures beside the one that receives them, "
                     "each with its own database connection (default %1, on PostgreSQL for reads one a core up to 16; "
                     "0: all on that one)")
          .arg(tolvane::backend::ServerLimits{}.requestThreads),
      QStringLiteral("N"), QString::number(tolvane::backend::ServerLimits{}.requestThreads)};
  // No default value, on purpose of the reading: readLimits asks isSet, and only when the option
  // is missing derives the number from the database and the cores. A default text here would not
  // take part in that choice.
  QCommandLineOption connectionThreads{
      QStringLiteral("connection-threads"),
      QStringLiteral("Threads beside the one that accepts connections that each serve plain HTTP connections: they "
                     "read the requests and send the answers (default on PostgreSQL from six cores on one for every four "
                     "cores, at least 2 and at most 4, otherwise none; 0: all on that one)"),
      QStringLiteral("N")};
  QCommandLineOption channels{QStringLiteral("max-channels"),
                              QStringLiteral("Realtime channels per connection (default 100)"), QStringLiteral("N"),
                              QStringLiteral("100")};
  QCommandLineOption refreshReuse{QStringLiteral("refresh-reuse-seconds"),
                                  QStringLiteral("Seconds in which a refresh token just rotated may come again and "
                                                 "gets the session's current tokens (default 10; 0: never)"),
                                  QStringLiteral("N"), QStringLiteral("10")};
  QCommandLineOption smtpHost{QStringLiteral("smtp-host"),
                              QStringLiteral("SMTP server the patients' e-mails are delivered to (default: none, the "
                                             "outbox DIR/outbox)"),
                              QStringLiteral("HOST")};
  // Without a default value, because the default port depends on --smtp-security; readSmtp works
  // it out once that is known.
  QCommandLineOption smtpPort{QStringLiteral("smtp-port"), QStringLiteral("Its port (default: 587, 465 with tls)"),
                              QStringLiteral("N")};
  QCommandLineOption smtpSecurity{QStringLiteral("smtp-security"),
                                  QStringLiteral("starttls (default), tls, or none (only towards a loopback address)"),
                                  QStringLiteral("MODE"), QStringLiteral("starttls")};
  QCommandLineOption smtpUser{QStringLiteral("smtp-user"),
                              QStringLiteral("SMTP login; its password is the one stored with --store-smtp-password"),
                              QStringLiteral("USER")};
  QCommandLineOption smtpFrom{QStringLiteral("smtp-from"), QStringLiteral("Sender address of the e-mails"),
                              QStringLiteral("ADDRESS")};
  QCommandLineOption smtpCaFile{QStringLiteral("smtp-ca-file"),
                                QStringLiteral("PEM certificates to verify the SMTP server by, in place of the system's"),
                                QStringLiteral("FILE")};
  QCommandLineOption storeSmtpPassword{
      QStringLiteral("store-smtp-password"),
      QStringLiteral("Read the SMTP password from standard input, store it in the data folder (mode 0600) and exit")};
  QCommandLineOption aiUrl{QStringLiteral("ai-url"),
                           QStringLiteral("Address of the AI service the AI functions use (OpenAI-style interface)"),
                           QStringLiteral("URL")};
  QCommandLineOption aiKeyFile{QStringLiteral("ai-key-file"), QStringLiteral("File holding the AI service's key"),
                               QStringLiteral("FILE")};
  QCommandLineOption aiTextModel{QStringLiteral("ai-text-model"), QStringLiteral("Model for texts"), QStringLiteral("NAME")};
  QCommandLineOption aiVisionModel{QStringLiteral("ai-vision-model"), QStringLiteral("Model for pictures of documents"),
                                   QStringLiteral("NAME")};
  QCommandLineOption aiSpeechModel{QStringLiteral("ai-speech-model"), QStringLiteral("Model for transcribing dictations"),
                                   QStringLiteral("NAME")};
  QCommandLineOption aiTimeout{QStringLiteral("ai-timeout-seconds"),
                               QStringLiteral("Longest wait for one answer of the AI service (default 150)"),
                               QStringLiteral("N"), QStringLiteral("150")};
  QCommandLineOption aiMaxImageKb{QStringLiteral("ai-max-image-kb"),
                                  QStringLiteral("Largest picture sent to the AI service (default 8192)"),
                                  QStringLiteral("KB"), QStringLiteral("8192")};
  QCommandLineOption aiMaxAudioMinutes{QStringLiteral("ai-max-audio-minutes"),
                                       QStringLiteral("Longest dictation transcribed (default 30)"), QStringLiteral("N"),
                                       QStringLiteral("30")};
  QCommandLineOption aiConcurrent{QStringLiteral("ai-concurrent-calls"),
                                  QStringLiteral("AI calls under way at once (default 4)"), QStringLiteral("N"),
                                  QStringLiteral("4")};
  // Filled by the constructor, since each entry needs the address of a field of the caller's
  // options. The parser gets copies of the options in it, and readPlace reads the values back
  // through this list.
  std::vector<NonNegative> databaseBounds;

  // Builds the bounds, then hands the options to the parser. An option declared above but not
  // added here is unknown to the parser: giving it on the command line ends the program with an
  // error, so a new option needs both the member and its addOption. The given options must outlive
  // the reading, as databaseBounds keeps pointers into them.
  explicit CommandLine(LocalBackendOptions& options) {
    parser.setApplicationDescription(QStringLiteral("Local backend server of Tolvane"));
    parser.addHelpOption();
    // It has to be a reference: the addresses taken below must be those of the caller's fields.
    // With a copy they would point into a local that is gone when readPlace writes through them.
    tolvane::backend::DatabaseTimeouts& timeouts = options.databaseTimeouts;
    // Makes one option whose default value also replaces the %1 in its help text, so the two
    // cannot differ. The text passed in must therefore contain %1.
    auto bound = [](const char* name, const QString& text, int value) {
      return QCommandLineOption(QLatin1String(name), text.arg(value), QStringLiteral("N"), QString::number(value));
    };
    // Each entry pairs an option with the field of the same meaning in `timeouts`. The pairing is
    // by position only and all fields are int, so the compiler would not notice two swapped
    // targets.
    databaseBounds = {
        {bound("db-statement-timeout-ms",
               QStringLiteral("PostgreSQL: longest statement in ms before it is cancelled and the request answers 503 "
                              "(default %1; 0: none)"),
               kTimeoutDefaults.statementTimeoutMs),
         &timeouts.statementTimeoutMs},
        {bound("db-lock-timeout-ms",
               QStringLiteral("PostgreSQL: longest wait for a lock (a row, a table, a practice's write lock) in ms before the "
                              "request answers 503 (default %1; 0: none)"),
               kTimeoutDefaults.lockTimeoutMs),
         &timeouts.lockTimeoutMs},
        {bound("db-idle-transaction-timeout-ms",
               QStringLiteral("PostgreSQL: ms a transaction may stay open without a statement before the server ends "
                              "its session and its locks (default %1; 0: none)"),
               kTimeoutDefaults.idleInTransactionTimeoutMs),
         &timeouts.idleInTransactionTimeoutMs},
        {bound("db-connect-timeout-seconds",
               QStringLiteral("PostgreSQL: seconds a connection attempt may take (default %1; 0: none)"),
               kTimeoutDefaults.connectTimeoutSeconds),
         &timeouts.connectTimeoutSeconds},
        {bound("db-keepalive-idle-seconds",
               QStringLiteral("PostgreSQL: idle seconds before the first TCP keepalive probe (default %1; 0: no "
                              "keepalive)"),
               kTimeoutDefaults.keepaliveIdleSeconds),
         &timeouts.keepaliveIdleSeconds},
        {bound("db-keepalive-interval-seconds",
               QStringLiteral("PostgreSQL: seconds between TCP keepalive probes (default %1)"),
               kTimeoutDefaults.keepaliveIntervalSeconds),
         &timeouts.keepaliveIntervalSeconds},
        {bound("db-keepalive-count",
               QStringLiteral("PostgreSQL: unanswered TCP keepalive probes before the connection counts as lost "
                              "(default %1)"),
               kTimeoutDefaults.keepaliveCount),
         &timeouts.keepaliveCount},
    };
    // The sequence of these calls is the sequence in --help; it has no influence on how the values
    // are read later.
    for (const NonNegative& b : databaseBounds) parser.addOption(b.option);
    parser.addOption(behindProxy);
    parser.addOption(bankTestResponses);
    parser.addOption(refreshReuse);
    parser.addOption(smtpHost);
    parser.addOption(smtpPort);
    parser.addOption(smtpSecurity);
    parser.addOption(smtpUser);
    parser.addOption(smtpFrom);
    parser.addOption(smtpCaFile);
    parser.addOption(storeSmtpPassword);
    // The list holds pointers, so the loop copies no options; the parser makes its own copy of
    // each.
    for (const QCommandLineOption* o : {&aiUrl, &aiKeyFile, &aiTextModel, &aiVisionModel, &aiSpeechModel, &aiTimeout,
                                        &aiMaxImageKb, &aiMaxAudioMinutes, &aiConcurrent})
      parser.addOption(*o);
    parser.addOption(failedSignIns);
    parser.addOption(failedUnlocks);
    parser.addOption(failedUnlocksPerPractice);
    parser.addOption(bodyLimit);
    parser.addOption(channels);
    parser.addOption(rowsPerRequest);
    parser.addOption(requestThreads);
    parser.addOption(connectionThreads);
    parser.addOption(data);
    parser.addOption(database);
    parser.addOption(storage);
    parser.addOption(tlsCert);
    parser.addOption(tlsKey);
    parser.addOption(addressData);
    parser.addOption(accidentInsurers);
    parser.addOption(defaultTreatments);
    parser.addOption(payerData);
    parser.addOption(keyList);
    parser.addOption(geocacheData);
    parser.addOption(port);
    parser.addOption(host);
    parser.addOption(publicUrl);
    parser.addOption(confirmByMail);
    parser.addOption(noRegistration);
  }
};

// Each step below reads its options; an exit code when the program must
// end (the reason on standard error), none to go on.
using Exit = std::optional<int>;

// Where the server keeps its data and listens, and the files it ships with.
Exit readPlace(const CommandLine& cl, LocalBackendOptions& options) {
  // Checked first, as the other steps work with the data folder. Throughout the program exit code
  // 2 stands for wrong usage or input and 1 for a failure while carrying the request out.
  if (!cl.parser.isSet(cl.data)) {
    std::fprintf(stderr, "tolvane-backend: --data DIR is required\n");
    return 2;
  }
  bool ok = false;
  const uint p = cl.parser.value(cl.port).toUInt(&ok);
  // The upper bound is tested on the wider type, before the value is narrowed to quint16 below.
  // Without it 65536 would turn into 0, a free port, and 70000 into port 4464.
  if (!ok || p > 65535) {
    std::fprintf(stderr, "tolvane-backend: invalid port\n");
    return 2;
  }
  // Runs over all the bounds, given or not: one that was not given yields its default text, which
  // is parsed and stored the same way. The value goes through `target`, not through the `options`
  // parameter, so both must mean the same object.
  for (const NonNegative& b : cl.databaseBounds) {
    bool valid = false;
    const int v = cl.parser.value(b.option).toInt(&valid);
    // 0 is let through, unlike in readLimits' `positive`, since several of these bounds read it as
    // "none". "5s" fails as no number and "-1" as below 0.
    if (!valid || v < 0) {
      std::fprintf(stderr, "tolvane-backend: --%s expects a number, 0 or more\n",
                   b.option.names().first().toUtf8().constData());
      return 2;
    }
    *b.target = v;
  }
  options.dataDir = cl.parser.value(cl.data);
  options.port = quint16(p);
  options.host = cl.parser.value(cl.host);
  // The environment variable counts only when --database was not given at all. An explicit empty
  // value wins over it and leaves `database` empty. readLimits tests this field later, so it has
  // to be settled here.
  options.database = cl.parser.isSet(cl.database) ? cl.parser.value(cl.database) : qEnvironmentVariable("TOLVANE_BACKEND_DATABASE");
  // Empty when not given; the default folder named in the help is not worked out here.
  options.storageDir = cl.parser.value(cl.storage);
  options.tlsCertificateFile = cl.parser.value(cl.tlsCert);
  options.tlsKeyFile = cl.parser.value(cl.tlsKey);
  // The comparison is true exactly when one of the two is given: certificate without key or key
  // without certificate. Both or neither pass, so from here on a certificate file implies a key
  // file.
  if (options.tlsCertificateFile.isEmpty() != options.tlsKeyFile.isEmpty()) {
    std::fprintf(stderr, "tolvane-backend: --tls-cert and --tls-key go together\n");
    return 2;
  }
  options.standalone = true;
  // Not given, `publicUrl` keeps the value the options came with.
  if (cl.parser.isSet(cl.publicUrl)) {
    // Blanks around the address are cut off first, because the strict mode refuses characters that
    // do not belong in a URL instead of mending them.
    const QUrl url(cl.parser.value(cl.publicUrl).trimmed(), QUrl::StrictMode);
    // The test for a host catches an address typed without its scheme: "server:8080" is read as
    // the scheme "server" with the path "8080", has no host and is refused. QUrl lowers the case
    // of the scheme, so "HTTPS" passes the comparison.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
      std::fprintf(stderr, "tolvane-backend: --public-url expects an http:// or https:// address\n");
      return 2;
    }
    options.auth.publicUrl = url.toString(QUrl::StripTrailingSlash);
  }
  options.auth.confirmByMail = cl.parser.isSet(cl.confirmByMail);
  // Turned around: the option closes what is open without it.
  options.auth.registrationOpen = !cl.parser.isSet(cl.noRegistration);
  options.addressDataFile = cl.parser.value(cl.addressData);
  options.defaultTreatmentsFile = cl.parser.value(cl.defaultTreatments);
  options.accidentInsurersFile = cl.parser.value(cl.accidentInsurers);
  options.payerDataFile = cl.parser.value(cl.payerData);
  options.keyListFile = cl.parser.value(cl.keyList);
  options.geocacheDataFile = cl.parser.value(cl.geocacheData);
  options.behindTlsProxy = cl.parser.isSet(cl.behindProxy);
  options.bankTestResponses = cl.parser.isSet(cl.bankTestResponses);
  // Nothing goes over a network in plain HTTP by accident: an address
  // other than loopback needs the proxy that ends TLS in front.
  const QHostAddress listenOn(options.host);
  const bool loopback = options.host == QLatin1String("localhost") || (!listenOn.isNull() && listenOn.isLoopback());
  // One of three things is enough: a loopback address, the proxy option or a certificate. Looking
  // at the certificate alone suffices because the pair was checked above, so this test has to stay
  // behind that one.
  if (!loopback && !options.behindTlsProxy && options.tlsCertificateFile.isEmpty()) {
    std::fprintf(stderr,
                 "tolvane-backend: --host %s is reachable from other machines: give --tls-cert and --tls-key, or put "
                 "a TLS proxy in front and add --behind-tls-proxy\n",
                 options.host.toUtf8().constData());
    return 2;
  }
  return std::nullopt;
}

// The limits of sign-ins, requests and threads.
Exit readLimits(const CommandLine& cl, LocalBackendOptions& options) {
  // Parses an option as a number of at least 1. `out` is written only when the value is valid;
  // otherwise the reason is printed with the option's own name and the caller returns the exit
  // code.
  auto positive = [&](const QCommandLineOption& o, int& out) {
    bool valid = false;
    const int v = cl.parser.value(o).toInt(&valid);
    if (!valid || v < 1) {
      std::fprintf(stderr, "tolvane-backend: --%s expects a positive number\n", o.names().first().toUtf8().constData());
      return false;
    }
    out = v;
    return true;
  };
  // Read into a local first, as the option counts KB and the field bytes.
  int bodyKb = 0;
  // The chain stops at the first bad value, so the user gets one message at a time. Values before
  // it have been stored by then, which has no effect since the returned code ends the program.
  if (!positive(cl.failedSignIns, options.auth.failedPasswordsPerAddress) || !positive(cl.bodyLimit, bodyKb) ||
      !positive(cl.failedUnlocks, options.auth.failedUnlocksPerTherapist) ||
      !positive(cl.failedUnlocksPerPractice, options.auth.failedUnlocksPerPractice) ||
      !positive(cl.channels, options.limits.channelsPerConnection) ||
      !positive(cl.rowsPerRequest, options.limits.rowsPerRequest))
    return 2;
  // Widened before the multiplication: in int, 2097152 KB times 1024 would already overflow. The
  // default of 1024 KB gives 1048576 bytes.
  options.limits.bodyBytes = qint64(bodyKb) * 1024;
  {
    bool valid = false;
    const int v = cl.parser.value(cl.requestThreads).toInt(&valid);
    // 0 is a valid choice here, meaning no threads beside the receiving one, so `positive` does
    // not fit.
    if (!valid || v < 0 || v > 64) {
      std::fprintf(stderr, "tolvane-backend: --request-threads expects a number from 0 to 64\n");
      return 2;
    }
    // Not given, this stores the default the option was built with, while `readerThreads` below is
    // left as it was and can follow its own default.
    options.limits.requestThreads = v;
    // Given, the number holds for the reads too.
    if (cl.parser.isSet(cl.requestThreads)) options.limits.readerThreads = v;
  }
  // Three cases: a given number is taken within 0 to 16; without one, a set database leads to a
  // number derived from the cores; with neither, the field stays as the options came. The second
  // case reads `options.database`, so readPlace must have run before.
  if (cl.parser.isSet(cl.connectionThreads)) {
    bool valid = false;
    const int v = cl.parser.value(cl.connectionThreads).toInt(&valid);
    if (!valid || v < 0 || v > 16) {
      std::fprintf(stderr, "tolvane-backend: --connection-threads expects a number from 0 to 16\n");
      return 2;
    }
    options.connectionThreads = v;
  } else if (!options.database.isEmpty()) {
    // One thread serving every connection was what one process on eight
    // cores waited for (0.8 of a core at 21,000 reads a second); on four
    // cores and fewer the cores are full before it, and more threads there
    // only switch more. One connection thread alone is that one thread's
    // limit again (seven cores: 23,000 reads a second with one, 41,000 with
    // two), so there are two at least.
    const int cores = tolvane::backend::coresOfThisProcess();
    // The division rounds down and clamp then keeps the result between 2 and 4. With 4 cores there
    // are none, with 6 cores 6 / 4 = 1 is raised to 2, 8 cores give 2, 12 give 3, and 16 or more
    // give 4.
    options.connectionThreads = cores < 6 ? 0 : std::clamp(cores / 4, 2, 4);
  }
  {
    bool valid = false;
    const int v = cl.parser.value(cl.refreshReuse).toInt(&valid);
    // 0 is allowed and switches the reuse off, so only negative values and text that is no number
    // are refused.
    if (!valid || v < 0) {
      std::fprintf(stderr, "tolvane-backend: --refresh-reuse-seconds expects a number of seconds, 0 or more\n");
      return 2;
    }
    options.auth.refreshTokenReuseSeconds = v;
  }
  return std::nullopt;
}

// --store-smtp-password: the password from standard input into the data
// folder; the program's exit code.
int storeSmtpPasswordFromInput(const QString& dataDir) {
  QFile in;
  // Opened on the existing stdin handle, which QFile does not close when `in` goes out of scope.
  if (!in.open(stdin, QIODevice::ReadOnly)) {
    std::fprintf(stderr, "tolvane-backend: cannot read standard input\n");
    return 1;
  }
  // Reads until the end of the input, not just one line. The loop below then takes off line ends
  // at the very end, so "abc\r\n" as sent by echo or a Windows file becomes "abc"; blanks and line
  // ends inside the password stay part of it.
  QByteArray password = in.readAll();
  while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
  // Input of nothing but line ends arrives here empty as well and is refused, so an empty password
  // is not stored.
  if (password.isEmpty()) {
    std::fprintf(stderr, "tolvane-backend: no password on standard input\n");
    return 2;
  }
  // A failure to store comes as an exception; caught here, it becomes a message and exit code 1
  // instead of ending the program abruptly.
  try {
    tolvane::backend::storeSmtpPassword(dataDir, password);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolvane-backend: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "tolvane-backend: SMTP password stored\n");
  return 0;
}

// The SMTP server the patients' e-mails go to, when --smtp-host names one.
Exit readSmtp(const CommandLine& cl, tolvane::backend::SmtpSettings& smtp) {
  // Without a host `smtp` stays untouched, and the other --smtp options are neither checked nor
  // used.
  if (!cl.parser.isSet(cl.smtpHost)) return std::nullopt;
  smtp.host = cl.parser.value(cl.smtpHost).trimmed();
  // Not given, the option yields its default "starttls", so no result means that the user typed an
  // unknown mode.
  const auto security = tolvane::backend::parseSmtpSecurity(cl.parser.value(cl.smtpSecurity));
  if (!security) {
    std::fprintf(stderr, "tolvane-backend: --smtp-security expects starttls, tls or none\n");
    return 2;
  }
  smtp.security = *security;
  // The default follows the mode and must be set before --smtp-port is looked at, which may
  // replace it. With tls and no port this gives 465, with starttls or none 587, and with tls and
  // --smtp-port 2525 the 2525.
  smtp.port = smtp.security == tolvane::backend::SmtpSecurity::Tls ? 465 : 587;
  if (cl.parser.isSet(cl.smtpPort)) {
    bool valid = false;
    const uint v = cl.parser.value(cl.smtpPort).toUInt(&valid);
    // Unlike for --port, 0 is refused: this is the port of a server to connect to, where "a free
    // one" has no meaning.
    if (!valid || v == 0 || v > 65535) {
      std::fprintf(stderr, "tolvane-backend: invalid --smtp-port\n");
      return 2;
    }
    smtp.port = quint16(v);
  }
  smtp.user = cl.parser.value(cl.smtpUser);
  smtp.from = cl.parser.value(cl.smtpFrom);
  smtp.caFile = cl.parser.value(cl.smtpCaFile);
  // Asked last, when all fields are filled in, because it judges the settings as a whole. It
  // answers with the text of the problem, empty when there is none.
  const QString problem = tolvane::backend::smtpSettingsProblem(smtp);
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "tolvane-backend: %s\n", problem.toUtf8().constData());
    return 2;
  }
  return std::nullopt;
}

// The AI service the AI functions use, when --ai-url names one.
Exit readAi(const CommandLine& cl, tolvane::backend::AiOptions& ai) {
  // Without an address the other --ai options are not looked at and `ai` keeps its values.
  if (!cl.parser.isSet(cl.aiUrl)) return std::nullopt;
  // Maps the setting names readAiSettings asks for to the command line's options. The lambda below
  // dereferences what it finds, so every name asked for has to be in this table; a missing one
  // would give a null pointer. The pointers lead into `cl`, which outlives this function.
  const QHash<QString, const QCommandLineOption*> aiOption{
      {QStringLiteral("url"), &cl.aiUrl},
      {QStringLiteral("key_file"), &cl.aiKeyFile},
      {QStringLiteral("text_model"), &cl.aiTextModel},
      {QStringLiteral("vision_model"), &cl.aiVisionModel},
      {QStringLiteral("speech_model"), &cl.aiSpeechModel},
      {QStringLiteral("timeout_seconds"), &cl.aiTimeout},
      {QStringLiteral("max_image_kb"), &cl.aiMaxImageKb},
      {QStringLiteral("max_audio_minutes"), &cl.aiMaxAudioMinutes},
      {QStringLiteral("concurrent_calls"), &cl.aiConcurrent}};
  // readAiSettings fetches each value by name through the lambda, so it needs to know nothing of
  // the command line. Options not given deliver their default texts, such as "150" for
  // timeout_seconds.
  const tolvane::backend::AiSettingsRead read = tolvane::backend::readAiSettings(
      [&](const QString& name) { return cl.parser.value(*aiOption.value(name)); }, false);
  using Problem = tolvane::backend::AiSettingsRead::Problem;
  // Turns the name of the setting at fault back into the option the user typed: max_image_kb
  // becomes ai-max-image-kb. A name that is not in the table, such as an empty one, falls back to
  // --ai-url, so there is an option to dereference even when nothing went wrong.
  const QByteArray option = aiOption.value(read.setting, &cl.aiUrl)->names().first().toUtf8();
  // Only None goes on past the switch; the other cases print their reason and end with 2. There is
  // no default branch, so a compiler that checks switches over enums can point out a newly added
  // Problem.
  switch (read.problem) {
    case Problem::None: break;
    case Problem::BadUrl:
      std::fprintf(stderr, "tolvane-backend: --ai-url expects an http:// or https:// address\n");
      return 2;
    case Problem::UnreadableKeyFile:
    case Problem::KeyFileNotPrivate:
      std::fprintf(stderr, "tolvane-backend: cannot read --ai-key-file\n");
      return 2;
    case Problem::KeyOverPlainHttp:
      std::fprintf(stderr, "tolvane-backend: the AI service's key is sent only over https:// (or to this machine)\n");
      return 2;
    case Problem::NotPositive:
      std::fprintf(stderr, "tolvane-backend: --%s expects a positive number\n", option.constData());
      return 2;
  }
  // Only a warning, the settings are used all the same. It names the host alone, leaving out the
  // path and any user part of the address.
  if (read.withoutTls)
    std::fprintf(stderr, "tolvane-backend: warning: the AI service at %s is reached without TLS\n",
                 QUrl(read.options.url).host().toUtf8().constData());
  // Taken over only now, after the problems have been ruled out, so a refused command line leaves
  // `ai` as it was.
  ai = read.options;
  return std::nullopt;
}

// Starts the server and prints its port; the program's exit code.
int serve(QCoreApplication& app, const LocalBackendOptions& options) {
  // Lives in this function's frame until the event loop has ended, and is destroyed while `app` in
  // main still exists.
  tolvane::backend::LocalBackend backend(options);
  try {
    // Has to come before exec(), which does not return while the server runs. The result is the
    // port really in use, which differs from `options.port` when that is 0.
    const quint16 chosen = backend.start();
    // Standard output carries just this number on a line of its own, so that a program that starts
    // the server can read the port from it; the messages for people go to standard error.
    std::printf("%u\n", unsigned(chosen));
    // Standard output into a pipe or file is buffered in blocks. Without the flush a waiting
    // reader would not see the port until the server ends.
    std::fflush(stdout);
    std::fprintf(stderr, "tolvane-backend listening on %s (keys in %s)\n", backend.baseUrl().toUtf8().constData(),
                 options.dataDir.toUtf8().constData());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  // Runs until the application is told to quit and passes on its exit code.
  return app.exec();
}

}  // namespace

// Reads the command line in steps that build on each other, then serves. readPlace comes first
// because it sets the data folder and the database that later steps use; each step either fills
// its part of `options` or ends the program with its code.
int main(int argc, char** argv) {
  // The practice's times are Berlin's whatever zone this machine is set to.
  const bool practiceZone = tolvane::usePracticeTimeZone();
  QCoreApplication app(argc, argv);
  // The outcome was kept from before `app` existed and is reported now. A missing zone is no
  // reason to stop: the server starts and follows the machine's own zone.
  if (!practiceZone)
    tolvane::log(QStringLiteral("⚠️ local backend: this machine has no description of %1; times follow its own zone")
                     .arg(QLatin1String(tolvane::kPracticeTimeZone)));
  QCoreApplication::setApplicationName(QStringLiteral("tolvane-backend"));
  LocalBackendOptions options;
  // Must be built on the same `options` that readPlace gets below, as the database bounds are
  // written through pointers taken here.
  CommandLine cl(options);
  // Handles --help and command lines it cannot parse by ending the program itself, so the code
  // below sees only options it knows.
  cl.parser.process(app);
  // The condition asks whether there is a code at all, not whether it differs from 0; a step
  // returning 0 would end the program too, as a success.
  if (const Exit exit = readPlace(cl, options)) return *exit;
  if (const Exit exit = readLimits(cl, options)) return *exit;
  // Placed after readPlace, which supplies the data folder, and before readSmtp, so a password can
  // be stored without the other SMTP options being given or checked. The server is not started in
  // this case.
  if (cl.parser.isSet(cl.storeSmtpPassword)) return storeSmtpPasswordFromInput(options.dataDir);
  if (const Exit exit = readSmtp(cl, options.smtp)) return *exit;
  if (const Exit exit = readAi(cl, options.ai)) return *exit;
  return serve(app, options);
}
