// Saving a run's file: the plain file and the encrypted one under names of
// their own, the CSV for a run without file, a character outside
// ISO-8859-1 reported on both paths, and the encryption's failures as the
// panel shows them.

#include "billing/crypto/GkvKeyContainer.h"
#include "billing/gkv/screens/GkvRunFiles.h"

#include "../../../../data/tests/RepositoryFixture.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Replaces each step that saveRunFile and saveEncryptedRunFile take outside themselves (asking for
// the password, encrypting, saving, showing a message) with a member of FileRig that records its
// call. A test sets up the rig's password or failure, hands rig.sources() to the function, awaits
// the task and then compares the recorded lists. The lists grow over the whole life of a rig, so
// later checks in a test count the earlier calls too.
QString runFilesText(const char* text) { return QString::fromUtf8(text); }

struct Saved {
  QByteArray bytes;
  QString title;
  QString name;
};

struct FileRig {
  std::optional<QString> password = runFilesText("geheim");
  std::exception_ptr encryptFailure;
  QList<Saved> saved;
  QStringList csvNames;
  QStringList denied;
  QStringList errors;
  QStringList passwordsSeen;

  // The call is noted before the failure is thrown, so passwordsSeen also holds attempts that
  // fail. An exception thrown here ends up in the returned task and reaches the code that awaits
  // it. The null check is needed because rethrowing an empty exception_ptr is undefined. The
  // "P7M:" prefix marks bytes that came through this step.
  QCoro::Task<QByteArray> encrypt(QByteArray content, QString pw, QString ik) {
    passwordsSeen << pw + runFilesText("@") + ik;
    if (encryptFailure) std::rethrow_exception(encryptFailure);
    co_return QByteArray("P7M:") + content;
  }
  QCoro::Task<bool> save(QByteArray b, QString t, QString n) {
    saved.append({b, t, n});
    co_return true;
  }
  // An empty optional stands for a password dialog that was cancelled.
  QCoro::Task<std::optional<QString>> ask() {
    const std::optional<QString> pw = password;
    co_return pw;
  }
  QCoro::Task<QString> csv() { co_return runFilesText("kopf;zeile"); }
  QCoro::Task<bool> saveCsv(QString, QString name) {
    csvNames << name;
    co_return true;
  }
  // The closures are plain functions that call member coroutines, whose parameters are copied into
  // the coroutine frame. Were the closures coroutines themselves, their captures would have to
  // outlive each suspended call. They hold a bare pointer to the rig, so the rig must stay in
  // place until the task is done.
  GkvRunFileSources sources() {
    GkvRunFileSources s;
    s.askPassword = [this] { return ask(); };
    s.encrypt = [this](QByteArray c, QString p, QString i) { return encrypt(c, p, i); };
    s.saveBytes = [this](QByteArray b, QString t, QString n) { return save(b, t, n); };
    s.csvText = [this] { return csv(); };
    s.saveCsv = [this](QString t, QString n) { return saveCsv(t, n); };
    s.showPermissionDenied = [this](const QString& t) { denied << t; };
    s.showError = [this](const QString& t, std::exception_ptr) { errors << t; };
    return s;
  }
};

// A null text leaves edifactText unset, which stands for a run without a file. The recipient's IK
// is padded with blanks on purpose: the encryption is expected to receive it trimmed.
GkvBillingRun runWithFile(const char* text) {
  GkvBillingRun r;
  r.id = 12;
  r.insurerIk = runFilesText("101234567");
  r.createdAt = DateTime::local(2025, 1, 31);
  r.recipientIk = runFilesText(" 109900001 ");
  r.physicalFileName = runFilesText("TSOL0057");
  if (text) r.edifactText = runFilesText(text);
  return r;
}

TEST(GkvRunFiles, ThePlainAndTheEncryptedFileGoUnderNamesOfTheirOwn) {
  FileRig rig;
  await(saveRunFile(runWithFile("UNB+Müller'"), rig.sources()));
  await(saveEncryptedRunFile(runWithFile("UNB+Müller'"), rig.sources()));
  ASSERT_EQ(rig.saved.size(), 2);
  // The escape \xFC ends at the "l", which is no hex digit; a following letter from a to f would
  // be swallowed into it. In UTF-8 the ü would take two bytes, so this also pins the encoding.
  EXPECT_EQ(rig.saved[0].bytes, QByteArray("UNB+M\xFCller'"));
  EXPECT_EQ(rig.saved[0].title, runFilesText("GKV-Abrechnung speichern"));
  EXPECT_EQ(rig.saved[0].name, runFilesText("TSOL0057"));
  EXPECT_EQ(rig.saved[1].bytes, QByteArray("P7M:UNB+M\xFCller'"));
  EXPECT_EQ(rig.saved[1].title, runFilesText("Verschlüsselte Abrechnung speichern"));
  EXPECT_EQ(rig.saved[1].name, runFilesText("TSOL0057.p7m"));
  EXPECT_EQ(rig.passwordsSeen, QStringList{runFilesText("geheim@109900001")});

  // Without a file the run's CSV is saved; no password is asked for.
  await(saveRunFile(runWithFile(nullptr), rig.sources()));
  EXPECT_EQ(rig.csvNames, QStringList{runFilesText("gkv_abrechnung_GKV-12_101234567_20250131.csv")});
  // A cancelled password saves nothing.
  rig.password.reset();
  await(saveEncryptedRunFile(runWithFile("UNB'"), rig.sources()));
  // Still the two files from the start: neither the CSV run nor the cancelled password went
  // through saveBytes.
  EXPECT_EQ(rig.saved.size(), 2);
}

TEST(GkvRunFiles, FailuresAreShownAsThePanelShowsThem) {
  const struct {
    const char* what;
    const char* text;
    std::exception_ptr failure;
    // Messages are kept apart by channel and both lists are compared, so a text shown through the
    // wrong callback fails. The first case has no encryption failure set: Ł lies above U+00FF, and
    // the conversion to bytes fails by itself.
    QStringList denied;
    QStringList errors;
  } cases[] = {
      {"a character outside ISO-8859-1", "NAD+Łukasz'", nullptr, {}, {runFilesText("Die Datei ließ sich nicht verschlüsseln.")}},
      {"the wrong password", "UNB'", std::make_exception_ptr(WrongBillingPasswordException()),
       {runFilesText("Das Abrechnungs-Passwort ist falsch.")}, {}},
      {"no certificate", "UNB'", std::make_exception_ptr(GkvCertificateException(runFilesText("Kein Vertrauensanker für die Schlüsselliste hinterlegt."))),
       {runFilesText("Kein Vertrauensanker für die Schlüsselliste hinterlegt.")}, {}},
      {"anything else", "UNB'", std::make_exception_ptr(std::runtime_error("RSA")), {}, {runFilesText("Die Datei ließ sich nicht verschlüsseln.")}},
  };
  for (const auto& c : cases) {
    FileRig rig;
    rig.encryptFailure = c.failure;
    await(saveEncryptedRunFile(runWithFile(c.text), rig.sources()));
    EXPECT_EQ(rig.denied, c.denied) << c.what;
    EXPECT_EQ(rig.errors, c.errors) << c.what;
    EXPECT_TRUE(rig.saved.isEmpty()) << c.what;
  }
  // The plain save reports the same character instead of writing "?".
  FileRig rig;
  await(saveRunFile(runWithFile("NAD+Łukasz'"), rig.sources()));
  EXPECT_EQ(rig.errors, QStringList{runFilesText("Die Abrechnungsdatei ließ sich nicht speichern.")});
  EXPECT_TRUE(rig.saved.isEmpty());
}

}  // namespace
}  // namespace tolvane
