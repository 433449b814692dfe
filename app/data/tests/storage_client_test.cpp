// Storage through the backend client against the real local backend:
// encrypted uploads, downloads, signed and public links, stored URL forms.
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "model/FileCipher.h"

#include "server/LocalBackendFixture.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

// Sixty-four hex digits, that is 32 bytes. The fixture installs this key in FileCipher before the
// first transfer, and each test in the file works under it.
const QString kAppKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// A GET without any key or session.
int plainGet(const QString& url, QByteArray* body = nullptr) {
  // A manager of its own for each call means nothing is carried over from the signed-in client, so
  // a 200 shows that the URL alone was enough.
  QNetworkAccessManager nam;
  // Strict parsing accepts the link only as it stands. The default tolerant mode would repair bad
  // percent-encoding and so hide a wrongly built link.
  QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url, QUrl::StrictMode)));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  if (body) *body = reply->readAll();
  // When no HTTP answer came at all the attribute is invalid, and toInt() turns that into 0, which
  // matches none of the expected statuses.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

// Every test gets a fresh fixture object: its own backend, a client signed in as the admin and one
// patient row. The URL cache is a process-wide singleton, so it has to be reset by hand.
class StorageClientTest : public ::testing::Test {
 protected:
  StorageClientTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    FileCipher::install(kAppKey);
    StorageUrlCache::instance().clear();
    StorageUrlCache::instance().setClock({});
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    // The row goes straight into the backend under the admin's practice. Its id is what makes the
    // paths from patientStoragePath() belong to an existing patient.
    patientId = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"last_name", "M"}})["id"].get<qint64>();
  }
  // The cache outlives the test, and ResolvedLinksAreSignedAndKept gives it a clock that refers to
  // a local variable. Resetting the clock here keeps a later test from calling it after that
  // variable is gone.
  ~StorageClientTest() override {
    StorageUrlCache::instance().clear();
    StorageUrlCache::instance().setClock({});
  }
  QString office() const { return QString::number(fx.officeId()); }
  // Joins the parts without encoding them, so a caller with special characters must encode the
  // path first. For kind "public", bucket "branding" and path "1/logo.png" the URL ends in
  // /storage/v1/object/public/branding/1/logo.png.
  QString objectUrl(const QString& kind, const QString& bucket, const QString& path) const {
    return fx.baseUrl() + "/storage/v1/object/" + kind + "/" + bucket + "/" + path;
  }

  // Must stay declared before the client: members are built in this order, and the client's
  // settings read the base URL and key from the running backend.
  backend::LocalBackendFixture fx;
  BackendClient client;
  qint64 patientId = 0;
};

TEST_F(StorageClientTest, PatientFilesTravelInTheEnvelope) {
  const QByteArray photo = QByteArray("\xFF\xD8\xFF\xE0") + " a patient photo";
  const QString path = patientStoragePath(patientId, 12);
  EXPECT_EQ(path, QStringLiteral("patients/%1/12").arg(patientId));
  const QString key = testing::await(client.storage().upload("images", path, photo, {"image/jpeg", 3600, false}));
  // The returned key has the bucket in front, while download() takes bucket and path separately.
  EXPECT_EQ(key, "images/" + path);

  // The server holds only the envelope.
  const auto stored = fx.request("GET", "/storage/v1/object/images/" + path, {}, fx.serviceKey(),
                                 {{"apikey", fx.serviceKey().toUtf8()}});
  ASSERT_EQ(stored.status, 200);
  EXPECT_TRUE(stored.body.startsWith("VLE1"));
  // The envelope adds a fixed number of bytes whatever the content: the 20 bytes of this photo are
  // stored as 20 plus kEnvelopeOverhead.
  EXPECT_EQ(stored.body.size(), photo.size() + FileCipher::kEnvelopeOverhead);
  EXPECT_FALSE(stored.body.contains("patient photo"));

  EXPECT_EQ(testing::await(client.storage().download("images", path)), photo);
  EXPECT_EQ(testing::await(client.storage().downloadRaw("images", path)), stored.body);
  // The token "x" is no real signature, yet the download succeeds: the helper takes bucket and
  // path from the URL and fetches through the signed-in client.
  const auto viaUrl = testing::await(downloadStorageObjectByUrl(&client, objectUrl("sign", "images", path) + "?token=x"));
  ASSERT_TRUE(viaUrl.has_value());
  EXPECT_EQ(*viaUrl, photo);

  // Files the rules leave plain stay plain.
  testing::await(client.storage().upload("branding", office() + "/logo.png", "LOGO"));
  // Read without any key, so this shows both that the bucket is public and that the bytes were
  // stored unencrypted.
  EXPECT_EQ(fx.request("GET", "/storage/v1/object/public/branding/" + office() + "/logo.png").body, QByteArray("LOGO"));
}

TEST_F(StorageClientTest, OverwriteAndRefusals) {
  const QString path = office() + "/invoices/2026/1.pdf";
  testing::await(client.storage().upload("documents", path, "first"));
  // A try block instead of EXPECT_THROW, because the status and error text of the exception are
  // checked too.
  try {
    testing::await(client.storage().upload("documents", path, "second"));
    ADD_FAILURE() << "a second upload without upsert must fail";
  } catch (const StorageException& e) {
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.error(), "Duplicate");
  }
  // The last option set to true allows replacing. The same path that was refused with 409 above
  // now takes the new content.
  testing::await(client.storage().upload("documents", path, "third", {"application/pdf", 60, true}));
  EXPECT_EQ(testing::await(client.storage().download("documents", path)), QByteArray("third"));

  // Paths that climb, name another practice or no practice never store anything.
  const auto b = fx.createPractice("b@praxis-b.test", "passwort-b-123");
  // The last path starts with the caller's own practice number, so a check of the first segment
  // alone would let it through.
  for (const QString& bad : {QStringLiteral("../../backend.sqlite"), QString::number(b.officeId) + "/x.pdf",
                             QStringLiteral("x.pdf"), office() + "/../../x"}) {
    EXPECT_THROW(testing::await(client.storage().upload("documents", bad, "x")), StorageException) << bad.toStdString();
  }
  EXPECT_THROW(testing::await(client.storage().download("documents", office() + "/missing.pdf")), StorageException);
}

TEST_F(StorageClientTest, SignedLinksHoldUntilTheyExpire) {
  const QString path = office() + "/scans/a b.png";
  testing::await(client.storage().upload("images", path, "SCAN"));
  const QString link = testing::await(client.storage().createSignedUrl("images", path, 60));
  ASSERT_TRUE(link.startsWith(fx.baseUrl() + "/storage/v1/object/sign/images/")) << link.toStdString();
  QByteArray body;
  EXPECT_EQ(plainGet(link, &body), 200);
  EXPECT_EQ(body, QByteArray("SCAN"));
  // The link was signed for 60 seconds at or before this moment, so 61 seconds from now is past
  // its end however long the steps between took.
  const qint64 later = QDateTime::currentSecsSinceEpoch() + 61;
  fx.backend().setStorageClock([later] { return later; });
  EXPECT_EQ(plainGet(link), 400);
  fx.backend().setStorageClock({});

  // The same object that its signed link delivered is not found under a public URL, since "images"
  // is not a public bucket. "branding" below is one.
  EXPECT_EQ(plainGet(client.storage().publicUrl("images", path)), 404);
  testing::await(client.storage().upload("branding", office() + "/logo.png", "LOGO"));
  EXPECT_EQ(plainGet(client.storage().publicUrl("branding", office() + "/logo.png"), &body), 200);
  EXPECT_EQ(body, QByteArray("LOGO"));
}

TEST_F(StorageClientTest, StoredUrlForms) {
  struct Case {
    const char* url;
    bool branding;
  };
  // To count as branding, a URL needs "object/public/branding" and an object path after it. The
  // cases each drop one part: the object, the bucket, the "public" kind or the "object" segment.
  for (const Case& c : {Case{"https://x.test/storage/v1/object/public/branding/1/logo.png", true},
                        Case{"https://x.test/storage/v1/object/public/branding", false},
                        Case{"https://x.test/storage/v1/object/public/images/1/a.png", false},
                        Case{"https://x.test/storage/v1/object/sign/branding/1/a.png", false},
                        Case{"https://x.test/storage/v1/public/branding/1/a.png", false}, Case{"", false},
                        Case{"not a url at all", false}}) {
    EXPECT_EQ(isPublicBrandingUrl(QString::fromUtf8(c.url)), c.branding) << c.url;
  }
  // Downloads return none instead of failing.
  for (const QString& url : {objectUrl("sign", "images", QString()).chopped(1), fx.baseUrl() + "/nothing/here",
                             objectUrl("sign", "images", office() + "/missing.png"), QString()}) {
    // The four inputs are a bucket without an object (the trailing slash is chopped off), a URL
    // outside storage, an object that does not exist and a null string.
    EXPECT_FALSE(testing::await(downloadStorageObjectByUrl(&client, url)).has_value()) << url.toStdString();
  }
  testing::await(client.storage().upload("branding", office() + "/logo.png", "LOGO"));
  // The blanks around the URL must be trimmed before it is read. The callback turns the bytes into
  // the result, here "LOGO" into "LOGO!".
  const auto logo = testing::await(downloadPublicStorageObject(
      &client, "  " + objectUrl("public", "branding", office() + "/logo.png") + " ",
      [](const QByteArray& b) { return std::optional<QByteArray>(b + "!"); }));
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(*logo, QByteArray("LOGO!"));
  EXPECT_FALSE(testing::await(downloadPublicStorageObject(&client, objectUrl("public", "branding", ""))).has_value());
}

TEST_F(StorageClientTest, ResolvedLinksAreSignedAndKept) {
  const QString path = patientStoragePath(patientId, 12);
  testing::await(client.storage().upload("images", path, "IMG"));
  const QString stored = objectUrl("sign", "images", path) + "?token=old";
  const QString branding = objectUrl("public", "branding", office() + "/logo.png");
  // No logo was uploaded in this test, so a public branding URL is returned without looking at the
  // object. Neither it nor the null URL leaves a cache entry.
  EXPECT_EQ(testing::await(resolveStorageUrl(&client, branding)), branding);
  EXPECT_EQ(testing::await(resolveStorageUrl(&client, QString())), QString());
  EXPECT_EQ(StorageUrlCache::instance().size(), 0);

  // Captured by reference, so changing this variable moves the cache's clock. It counts
  // milliseconds, unlike the backend's storage clock, which counts seconds.
  qint64 now = QDateTime::currentMSecsSinceEpoch();
  StorageUrlCache::instance().setClock([&now] { return now; });
  const QString first = testing::await(resolveStorageUrl(&client, stored));
  EXPECT_NE(first, stored);
  EXPECT_EQ(plainGet(first), 200);
  // Entries are keyed by the stored URL, old token included. Comparing `pending` shows whether the
  // entry itself was kept or replaced.
  auto pending = StorageUrlCache::instance().entries().value(stored).pending;
  // One millisecond short of the lifetime the entry is still used. The two added further down make
  // its age kLifetimeMs + 1, and the link is signed anew.
  now += StorageUrlCache::kLifetimeMs - 1;
  EXPECT_EQ(testing::await(resolveStorageUrl(&client, stored)), first);
  EXPECT_EQ(StorageUrlCache::instance().entries().value(stored).pending, pending);
  now += 2;
  testing::await(resolveStorageUrl(&client, stored));
  EXPECT_NE(StorageUrlCache::instance().entries().value(stored).pending, pending);

  // A failed signing gives the URL unchanged and is not kept.
  const QString missing = objectUrl("sign", "images", office() + "/missing.png");
  EXPECT_EQ(testing::await(resolveStorageUrl(&client, missing)), missing);
  EXPECT_FALSE(StorageUrlCache::instance().entries().contains(missing));
  EXPECT_EQ(testing::await(signStorageUrl(&client, "https://x.test/elsewhere")), QStringLiteral("https://x.test/elsewhere"));
}

// Names that need percent-encoding: the signed link of the service's answer
// is encoded once, and reaches the object.
TEST_F(StorageClientTest, SignedLinksOfNamesThatNeedEncoding) {
  // The space, the umlaut and the percent sign each need encoding. The upload takes the name raw,
  // and the stored URL carries it encoded once.
  const QString name = QStringLiteral("Befund M\u00fcller 100%.pdf");
  const QByteArray pdf = "%PDF-1.4 Befund";
  testing::await(client.storage().upload("documents", office() + "/" + name, pdf));
  const QString stored =
      objectUrl("sign", "documents", office() + "/" + QString::fromLatin1(QUrl::toPercentEncoding(name)));
  for (const QString& link : {testing::await(signStorageUrl(&client, stored)),
                              testing::await(resolveStorageUrl(&client, stored))}) {
    EXPECT_NE(link, stored);
    // A second encoding would turn %20 into %2520, and the link would name a different object.
    EXPECT_TRUE(link.contains("/Befund%20M%C3%BCller%20100%25.pdf?token=")) << link.toStdString();
    QByteArray body;
    EXPECT_EQ(plainGet(link, &body), 200) << link.toStdString();
    // The plain GET bypasses the client, which otherwise unwraps the envelope, so the test does it
    // here. The call also accepts content stored plain.
    EXPECT_EQ(FileCipher::instance().decryptIfEncrypted(body), pdf);
  }
}

}  // namespace
}  // namespace tolvane
