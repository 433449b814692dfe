// The viewer's load against the local backend's storage: an encrypted
// stored PDF arrives decrypted through a signed address, other bytes are
// "kein gültiges PDF", a missing object is "nicht gefunden", and an address
// on any other host is refused before a request while the report carries
// no token. Plus the address rule, the print name and the PDF header limit.
#include "officedocuments/viewer/PdfViewerLoad.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "model/DomainRules.h"
#include "model/FileCipher.h"

namespace tolvane::officedocs {
namespace {

using tolvane::testing::await;

// Objects of the backend's storage only; an address kept without host, or
// under an earlier port of the (loopback) embedded backend, names its object
// there by its storage path.
TEST(PdfViewerRules, TheAddressRuleOnTheBackendsStorageOnly) {
  const QUrl base(QStringLiteral("http://127.0.0.1:5400"));
  struct Case {
    const char* url;
    std::optional<StoredObject> object;
  };
  const QList<Case> cases = {
      {"http://127.0.0.1:5400/storage/v1/object/sign/images/p1/scan.pdf?token=abc",
       StoredObject{QStringLiteral("images"), QStringLiteral("p1/scan.pdf")}},
      {"  http://127.0.0.1:5400/storage/v1/object/public/documents/a/b.pdf ",
       StoredObject{QStringLiteral("documents"), QStringLiteral("a/b.pdf")}},
      {"http://127.0.0.1:5400/storage/v1/object/public/documents", std::nullopt},
      {"http://127.0.0.1:5400/storage/v1/public/documents/a.pdf", std::nullopt},
      {"https://elsewhere.example/storage/v1/object/public/documents/a/b.pdf", std::nullopt},
      {"http://127.0.0.1:5401/storage/v1/object/public/documents/a/b.pdf",
       StoredObject{QStringLiteral("documents"), QStringLiteral("a/b.pdf")}},
      {"/storage/v1/object/authenticated/images/patients/3/7/a.pdf",
       StoredObject{QStringLiteral("images"), QStringLiteral("patients/3/7/a.pdf")}},
      {"https://127.0.0.1:5401/storage/v1/object/public/documents/a/b.pdf", std::nullopt},
      {"http://127.0.0.2:5401/storage/v1/object/public/documents/a/b.pdf", std::nullopt},
      {"//elsewhere.example/storage/v1/object/public/documents/a/b.pdf", std::nullopt},
      {"/rest/v1/object/public/documents/a/b.pdf", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseStorageObjectUrl(QString::fromUtf8(c.url), base), c.object) << c.url;
}

TEST(PdfViewerRules, NamesTextsAndTheHeaderLimit) {
  EXPECT_EQ(pdfPrintName(QStringLiteral("Befund 1/2024")), QStringLiteral("Befund 1-2024.pdf"));
  // Query and fragment both go, since the token sits in the query.
  EXPECT_EQ(addressWithoutQuery(QStringLiteral("http://h/storage/v1/object/sign/b/p.pdf?token=secret#x")),
            QStringLiteral("http://h/storage/v1/object/sign/b/p.pdf"));
  EXPECT_EQ(pdfLoadErrorText(PdfLoadFailure::notPdf), QStringLiteral("Das Dokument ist kein gültiges PDF."));
  // The five characters "%PDF-" must end within the first 1024 bytes: 1019 + 5 = 1024 still fits,
  // 1020 + 5 = 1025 does not.
  const QByteArray at1019 = QByteArray(1019, ' ') + "%PDF-1.7";
  const QByteArray at1020 = QByteArray(1020, ' ') + "%PDF-1.7";
  EXPECT_TRUE(containsPdfHeader(at1019));
  EXPECT_FALSE(containsPdfHeader(at1020));
}

// Connects the loader to the backend's storage while counting downloads and collecting failure
// reports. Both records belong to the fixture, so a test that loads several times has to reset
// them itself.
class PdfViewerLoadTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    // The key is installed before any upload, because storing and reading back must use the same
    // one.
    FileCipher::install(QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"));
    signIn();
  }
  // The callbacks hold this, so a source must not outlive the fixture. The count rises when the
  // loader calls download, so 0 means the address was turned down before any request.
  PdfViewerSource source(const QString& url) {
    PdfViewerSource s;
    s.url = url;
    s.backendBase = QUrl(fx.baseUrl());
    s.download = [this](StoredObject object) {
      ++downloads;
      return client.storage().download(object.bucket, object.path);
    };
    s.reportFailure = [this](const QString& r) { reports << r; };
    return s;
  }
  // The token is made up: download is given only the bucket and path read from the address. Its
  // wording is also what the failure reports are searched for.
  QString signedUrl(const QString& bucket, const QString& path) {
    return fx.baseUrl() + "/storage/v1/object/sign/" + bucket + "/" + path + "?token=secret-token";
  }
  int downloads = 0;
  QStringList reports;
};

TEST_F(PdfViewerLoadTest, TheOutcomesOfALoad) {
  const QByteArray pdf = "%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF";
  const qint64 patient = insertBackend(QStringLiteral("patient"), Json{{"last_name", "M"}});
  const QString scan = patientStoragePath(patient, 7);
  await(client.storage().upload(QStringLiteral("images"), scan, pdf, {QStringLiteral("application/pdf"), 3600, false}));
  const QString jpeg = patientStoragePath(patient, 8);
  await(client.storage().upload(QStringLiteral("images"), jpeg, QByteArray("\xFF\xD8\xFF\xE0 a photo"), {}));
  // Guards the meaning of the test: if this path were stored unencrypted, getting equal bytes back
  // would say nothing about decryption.
  ASSERT_TRUE(FileCipher::shouldEncrypt(QStringLiteral("images"), scan));

  PdfLoadOutcome loaded = await(loadPdfViewerBytes(source(signedUrl(QStringLiteral("images"), scan))));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded.bytes, pdf);
  EXPECT_TRUE(reports.isEmpty());

  struct Case {
    const char* name;
    QString url;
    PdfLoadFailure failure;
    int downloads;
  };
  // The object of the "another host" case does exist under the same path on the backend, so only
  // its host can be the reason for the refusal. Number 99 was never uploaded, so that load reaches
  // the storage once and finds nothing.
  const QList<Case> cases = {
      {"not a PDF", signedUrl(QStringLiteral("images"), jpeg), PdfLoadFailure::notPdf, 1},
      {"not found", signedUrl(QStringLiteral("images"), patientStoragePath(patient, 99)), PdfLoadFailure::notFound, 1},
      {"another host", "https://files.example.org/storage/v1/object/sign/images/" + scan + "?token=secret-token",
       PdfLoadFailure::other, 0},
      {"no object", fx.baseUrl() + "/storage/v1/object/sign/images?token=secret-token", PdfLoadFailure::other, 0},
  };
  for (const Case& c : cases) {
    // Reset for each case, as every source writes to the same fixture members and the expected
    // numbers are per load.
    downloads = 0;
    reports.clear();
    const PdfLoadOutcome outcome = await(loadPdfViewerBytes(source(c.url)));
    EXPECT_FALSE(outcome.ok()) << c.name;
    EXPECT_EQ(outcome.failure, c.failure) << c.name;
    EXPECT_EQ(downloads, c.downloads) << c.name;
    // Exactly one report per failed load; asserted because the next line reads the first entry.
    ASSERT_EQ(reports.size(), 1) << c.name;
    EXPECT_FALSE(reports[0].contains(QStringLiteral("secret-token"))) << c.name;
  }
}

TEST_F(PdfViewerLoadTest, TheOpenersLoaderReplacesTheDownload) {
  // "letter-12" is no storage address and would be refused by the address rule. The load succeeds
  // only because loadBytes is asked instead, and its bytes come back unchanged.
  PdfViewerSource s = source(QStringLiteral("letter-12"));
  s.loadBytes = []() -> QCoro::Task<QByteArray> { co_return QByteArray("%PDF-1.7 from the loader"); };
  const PdfLoadOutcome outcome = await(loadPdfViewerBytes(s));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(*outcome.bytes, QByteArray("%PDF-1.7 from the loader"));
  EXPECT_EQ(downloads, 0);
}

}  // namespace
}  // namespace tolvane::officedocs
