// Stored pictures against the real local backend's storage: the shared
// picture cache, signed addresses, the envelope, the encrypted file cache,
// the avatars and the PDF thumbnails.
#include "UiTestSupport.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "model/FileCipher.h"
#include "ui/images/Avatars.h"
#include "ui/images/ImageFileCache.h"
#include "ui/images/OfficePictures.h"
#include "ui/images/StorageImageCache.h"
#include "ui/images/StoredImageRules.h"
#include "ui/images/StoredPdfThumbnail.h"
#include "ui/images/SupabaseImage.h"
#include "ui/theme/Theme.h"

#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// The fixture installs this key before the first upload, so the envelopes written by the client
// and the ones read back by the views and the file cache share one key.
const QString kAppKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// A quality below zero leaves the writer's default in place. Several tests compare these bytes
// with what the cache returns, so the same image, format and quality have to give the same bytes
// on each call.
QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  writer.write(image);
  return out;
}

// The default size is small but still contains pixel (3, 3), which the picture tests sample. The
// format has no alpha, so a sampled colour is the fill colour itself.
QImage filledImage(QColor color, QSize size = {8, 6}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

QByteArray pdfOfColor(QColor color) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A6));
  QPainter p(&writer);
  p.fillRect(QRect(0, 0, writer.width(), writer.height()), color);
  // Ending the painter finishes the PDF document. The bytes must be complete before they are
  // returned, because the writer itself is destroyed only when the function is left.
  p.end();
  return out;
}

// One size serves as both width and height, and without it both stay unset. A missing url is
// allowed too and stands for a row that has no picture.
SupabaseImageParams sized(std::optional<QString> url, std::optional<int> size = std::nullopt) {
  SupabaseImageParams p;
  p.url = std::move(url);
  p.width = size;
  p.height = size;
  return p;
}

UserAvatarParams user(const QString& name, const QString& subtitle, const QString& initials) {
  UserAvatarParams p;
  p.name = name;
  p.subtitle = subtitle;
  p.initials = initials;
  return p;
}

// Runs events until `done` holds (the guard only ends a hung test).
template <class Pred>
bool pumpUntil(Pred done) {
  // The condition is tested before any events run, so one that already holds returns at once and
  // leaves queued events untouched. After 20 seconds the result is false, which callers turn into
  // a failure with ASSERT_TRUE.
  QElapsedTimer guard;
  guard.start();
  while (!done()) {
    if (guard.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Each test gets its own backend, signed-in client and temporary folder, while the cipher key and
// the picture, address, file and PDF caches belong to the whole process. Constructor and
// destructor therefore both empty the caches, so no test sees pictures or settings of another.
// Tests upload through stored(), build a view on the returned address, run events with pumpUntil()
// until it has settled, and then read the request counters.
class StoredImagesTest : public ::testing::Test {
 protected:
  StoredImagesTest() : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    // The key has to be in place before anything is uploaded or cached, since both the stored
    // photos and the cached files are envelopes.
    FileCipher::install(kAppKey);
    StorageUrlCache::instance().clear();
    StorageImageCache::instance().clear();
    pdfThumbnailCache().clear();
    // The provider captures this fixture, so it must be taken out again before the fixture is
    // gone; the destructor does that.
    StorageImageCache::instance().setClientProvider([this] { return QPointer<BackendClient>(&client); });
    // The file cache writes below the test's temporary folder, so its files vanish with the test
    // and never mix with those of another one.
    ImageFileCache::instance().setDirectory(cacheRoot.path() + QStringLiteral("/images"));
    tolvane::testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    // The row gives the uploads a real patient, whose id becomes part of each storage path made by
    // stored().
    patientId = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"last_name", "M"}})["id"].get<qint64>();
    // Connected only after the sign-in, so that request is not counted. Uploads through the client
    // do run over this network manager, which is why a test expecting zero requests must not
    // upload anything.
    QObject::connect(client.network(), &QNetworkAccessManager::finished, [this](QNetworkReply* reply) {
      ++requests;
      // A request sent with a custom verb carries its name in an attribute instead of the
      // operation. Operations other than GET and custom ones give an empty verb and count as a
      // request only.
      const QByteArray verb = reply->operation() == QNetworkAccessManager::CustomOperation
                                  ? reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray()
                                  : QByteArray(reply->operation() == QNetworkAccessManager::GetOperation ? "GET" : "");
      // Signed, public and authenticated addresses all share this path prefix. The finished signal
      // also comes for failed replies, so a download that ends in an error is counted as well.
      if (verb == "GET" && reply->url().path().startsWith(QStringLiteral("/storage/v1/object/")))
        ++downloads;
    });
  }
  // Undoes each process-wide setting a test may have changed. The file cache is emptied while its
  // directory is still set; after the directory is reset the files could no longer be found
  // through it.
  ~StoredImagesTest() override {
    StorageImageCache::instance().clear();
    StorageImageCache::instance().setClientProvider({});
    ImageFileCache::instance().clear();
    ImageFileCache::instance().setDirectory({});
    // Two tests install clocks of their own, one of them running past the staleness limit. Left in
    // place, it would make the files of a later test look stale.
    ImageFileCache::instance().setClock({});
    // One test lowers the limit to three small files, which would make the cache of later tests
    // drop files early.
    ImageFileCache::instance().setMaxTotalBytes(ImageFileCache::kMaxTotalBytes);
    StorageUrlCache::instance().clear();
    pdfThumbnailCache().clear();
  }

  // Uploads to bucket `bucket` and answers the address as rows keep it.
  QString stored(const QByteArray& bytes, qint64 objectId, const QString& bucket = QStringLiteral("images")) {
    // The object id must differ between uploads of one test to the same bucket, since patient and
    // object id alone make up the path. Ids may repeat across tests because each has its own
    // backend.
    const QString path = patientStoragePath(patientId, objectId);
    tolvane::testing::await(client.storage().upload(bucket, path, bytes));
    return objectUrl(bucket, path);
  }
  QString objectUrl(const QString& bucket, const QString& path) const {
    // The token is a fixed word and not the result of a signing call, so a view can show the
    // object only after getting a signature for its path.
    return fx.baseUrl() + "/storage/v1/object/sign/" + bucket + "/" + path + "?token=old";
  }
  // Settled means that the load has ended, with a picture or with an error, so tests check view()
  // separately.
  static bool settled(const SupabaseImage& view) { return !view.loadRunning(); }

  // The order of these members matters: the client is built from the backend's address and key,
  // and since members are destroyed in reverse, it also goes before the backend does.
  backend::LocalBackendFixture fx;
  BackendClient client;
  QTemporaryDir cacheRoot;
  qint64 patientId = 0;
  int requests = 0;
  int downloads = 0;
};

TEST_F(StoredImagesTest, AnEncryptedPhotoShowsAndTwoViewsShareOneDownload) {
  const QByteArray png = encoded(filledImage(QColor(200, 20, 30)), "png");
  const QString url = stored(png, 1);
  // Reads the object as it lies in storage, with the service key and without the client, so the
  // bytes are not decrypted on the way. This request does not pass the client's network manager
  // and so leaves the download counter at zero.
  const auto atRest = fx.request("GET", "/storage/v1/object/images/" + patientStoragePath(patientId, 1), {},
                                 fx.serviceKey(), {{"apikey", fx.serviceKey().toUtf8()}});
  ASSERT_TRUE(FileCipher::isEnveloped(atRest.body));

  SupabaseImage first(sized(url, 40));
  SupabaseImage second(sized(url, 40));
  EXPECT_EQ(first.view(), SupabaseImage::View::placeholder);
  // No events run between the two constructors, so the first load is still pending and the second
  // view joins it instead of starting its own.
  EXPECT_EQ(first.currentLoad(), second.currentLoad());
  ASSERT_TRUE(pumpUntil([&] { return settled(first) && settled(second); }));
  EXPECT_EQ(downloads, 1);
  ASSERT_EQ(first.view(), SupabaseImage::View::picture) << first.error().toStdString();
  EXPECT_EQ(second.view(), SupabaseImage::View::picture);
  EXPECT_EQ(first.picture().pixelColor(3, 3), QColor(200, 20, 30));
  // A PNG arrives byte for byte.
  EXPECT_EQ(StorageImageCache::instance().lookup(url), png);

  // Remembered: the next view draws in its first frame, without a request.
  const int before = requests;
  // This view has no size while the earlier ones had 40. It still finds the bytes, because they
  // are remembered by address alone.
  SupabaseImage third(sized(url));
  EXPECT_EQ(third.view(), SupabaseImage::View::picture);
  EXPECT_EQ(requests, before);
}

TEST_F(StoredImagesTest, TheSixtyFifthAddressEvictsTheLeastRecentlyShown) {
  const QString url = stored(encoded(filledImage(Qt::blue), "png"), 2);
  StorageImageCache& cache = StorageImageCache::instance();
  // The counter belongs to the process-wide cache and is not reset between tests, so only
  // differences from this value mean anything.
  const int started = cache.remoteLoadsStarted();
  SupabaseImage view(sized(url));
  ASSERT_TRUE(pumpUntil([&] { return settled(view); }));
  EXPECT_EQ(cache.remoteLoadsStarted(), started + 1);
  // Together with the picture itself, these 63 entries fill the cache to exactly 64, so nothing
  // has been evicted yet.
  for (int i = 0; i < 63; ++i) cache.remember(QStringLiteral("other-%1").arg(i), "x");
  ASSERT_EQ(cache.size(), 64);
  // A lookup makes the picture the newest: the next address evicts other-0.
  ASSERT_TRUE(cache.lookup(url));
  cache.remember(QStringLiteral("other-63"), "x");
  EXPECT_TRUE(cache.contains(url));
  EXPECT_FALSE(cache.contains(QStringLiteral("other-0")));
  // Entries 64 to 127 are 64 new addresses, as many as the cache holds. They push out everything
  // older, including the picture that the lookup had saved before.
  for (int i = 64; i < 128; ++i) cache.remember(QStringLiteral("other-%1").arg(i), "x");
  EXPECT_EQ(cache.size(), 64);
  EXPECT_FALSE(cache.contains(url));

  // Shown again it loads again (signing, file cache, envelope). With the
  // signed address and the file at hand that load may end before the view's
  // constructor returns (the decoding thread can finish before it is awaited),
  // so whether the placeholder shows first is the machine's timing; that a new
  // load started is not.
  SupabaseImage again(sized(url));
  // Checked before any events run: the load starts in the constructor. The same count after
  // settling shows that the view did not start a second one.
  EXPECT_EQ(cache.remoteLoadsStarted(), started + 2);
  ASSERT_TRUE(pumpUntil([&] { return settled(again); }));
  EXPECT_EQ(cache.remoteLoadsStarted(), started + 2);
  EXPECT_EQ(again.view(), SupabaseImage::View::picture);
}

TEST_F(StoredImagesTest, ASignatureForAnotherObjectFailsAndNothingIsRemembered) {
  const QString url = stored(encoded(filledImage(Qt::green), "png"), 3);
  // Object 4 really exists, so the error below comes from the signed address naming another object
  // and not from a missing file.
  const QString other = stored(encoded(filledImage(Qt::red), "png"), 4);
  auto forged = std::make_shared<detail::PendingSignedUrl>();
  // Marked as done, the entry is a finished signature, so the load uses the planted value instead
  // of asking the backend for one.
  forged->done = true;
  forged->value = fx.baseUrl() + "/storage/v1/object/sign/images/" + patientStoragePath(patientId, 4) + "?token=t";
  // The expiry is counted from the cache's own clock and lies ahead of it, so the entry is still
  // current when the view asks.
  StorageUrlCache::instance().entries().insert(url, {forged, StorageUrlCache::instance().now() + 60000});
  LogCapture log;
  SupabaseImage view(sized(url));
  ASSERT_TRUE(pumpUntil([&] { return settled(view); }));
  EXPECT_EQ(view.view(), SupabaseImage::View::error);
  EXPECT_EQ(view.error(), QStringLiteral("sign failed"));
  // The mismatch is noticed before the object is requested. A check after the download would also
  // end in an error but would show up here as 1.
  EXPECT_EQ(downloads, 0);
  EXPECT_FALSE(StorageImageCache::instance().contains(url));
  EXPECT_FALSE(StorageImageCache::instance().isPending(url));
  EXPECT_TRUE(log.lines().contains("🖼️ SupabaseImage load failed url=" + url + " error=sign failed"));
  Q_UNUSED(other);
}

TEST_F(StoredImagesTest, AddressesOutsideThePracticeStorageAreNeverFetched) {
  const QUrl base(fx.baseUrl());
  const QString path = "/storage/v1/object/sign/images/" + patientStoragePath(patientId, 5);
  // The list varies one part at a time: a foreign host, a neighbouring loopback address with the
  // same and with another port, another scheme on the right host, an address without scheme, and
  // paths that name no stored object.
  const QStringList refused{
      QStringLiteral("https://tracker.example/pixel.png"),
      QStringLiteral("http://127.0.0.2:%1%2").arg(base.port()).arg(path),
      QStringLiteral("http://127.0.0.2:%1%2").arg(base.port() + 1).arg(path),
      QStringLiteral("https://%1:%2%3").arg(base.host()).arg(base.port() + 1).arg(path),
      QStringLiteral("//tracker.example") + path,
      QStringLiteral("/rest/v1/patient?select=*"),
      fx.baseUrl() + "/storage/v1/object/sign/images",  // no object
      fx.baseUrl() + "/rest/v1/patient?select=*",
  };
  for (const QString& url : refused) {
    LogCapture log;
    SupabaseImage view(sized(url));
    // The refusal is already visible when the constructor returns, since no events have run.
    // Nothing was queued as pending either, so no later step can start a fetch.
    EXPECT_EQ(view.view(), SupabaseImage::View::error) << url.toStdString();
    EXPECT_FALSE(StorageImageCache::instance().isPending(url));
    EXPECT_EQ(log.lines().size(), 1);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(requests, 0);
  // The counterpart to the list: the same path on the backend's own host and port is accepted, so
  // the refused entries with that path fail because of where they point.
  EXPECT_EQ(classifyImageAddress(fx.baseUrl() + path, base), ImageAddressKind::storage);
}

// The embedded backend listens on another port at every start: a row's
// address kept under an earlier port, and one kept without host, show the
// object of that storage path from the current backend (the patient's
// header picture in the private bucket, a team photo in the public one).
TEST_F(StoredImagesTest, AnAddressOfAnEarlierPortOrWithoutHostShowsItsPictureFromTheCurrentBackend) {
  const QUrl base(fx.baseUrl());
  // The next port up differs from the current backend's, so a picture can only arrive if the
  // address is moved to the current port.
  const QString earlier = QStringLiteral("http://%1:%2").arg(base.host()).arg(base.port() + 1);
  struct Row {
    QString bucket;
    QString kind;
    bool withHost;
  };
  const QList<Row> rows{{"images", "authenticated", true},
                        {"images", "authenticated", false},
                        {"images", "sign", true},
                        {"branding", "public", true},
                        {"branding", "public", false}};
  qint64 object = 40;
  for (const Row& row : rows) {
    // The colour uses the id before it is raised: the first row gets red 50 and path id 41, the
    // second red 51 and id 42. Each row thus has its own colour, and showing another row's object
    // would fail the exact comparison below.
    const QColor color(10 + int(object), 200, 30);
    const QString path = patientStoragePath(patientId, ++object);
    tolvane::testing::await(client.storage().upload(row.bucket, path, encoded(filledImage(color), "png")));
    const QString address = row.withHost ? earlier + storedObjectAddress(row.kind, row.bucket, path)
                                         : storedObjectAddress(row.kind, row.bucket, path);
    // Only scheme, host and port are replaced or added; kind, bucket and object path come through
    // unchanged.
    EXPECT_EQ(storageAddressOnBackend(address, base),
              std::optional<QString>(fx.baseUrl() + storedObjectAddress(row.kind, row.bucket, path)));
    SupabaseImage view(sized(address, 40));
    ASSERT_TRUE(pumpUntil([&] { return settled(view); }));
    ASSERT_EQ(view.view(), SupabaseImage::View::picture) << address.toStdString() << ": " << view.error().toStdString();
    EXPECT_EQ(view.picture().pixelColor(3, 3), color) << address.toStdString();
  }
  // The patient's header shows the picture, not the initials.
  Patient patient;
  patient.firstName = QStringLiteral("Zuri");
  patient.lastName = QStringLiteral("Müller");
  // Id 60 lies clear of 41 to 45, which the loop has used in the same patient's folder.
  const QString path = patientStoragePath(patientId, 60);
  tolvane::testing::await(client.storage().upload("images", path, encoded(filledImage(Qt::blue), "png")));
  patient.imageUrl = earlier + storedObjectAddress("authenticated", "images", path);
  PatientAvatar avatar(PatientAvatarParams{patient, 64, std::nullopt});
  ASSERT_TRUE(pumpUntil([&] { return !avatar.image()->loadRunning(); }));
  EXPECT_EQ(avatar.image()->view(), SupabaseImage::View::picture) << avatar.image()->error().toStdString();
  EXPECT_EQ(avatar.shownInitials(), nullptr);
}

TEST_F(StoredImagesTest, DataAndAssetAddressesStayLocal) {
  const QByteArray png = encoded(filledImage(Qt::yellow), "png");
  const QString dataUrl = "data:image/png;base64," + QString::fromLatin1(png.toBase64());
  // No events run before the next check, so the data address has to be decoded within the
  // constructor.
  SupabaseImage data(sized(dataUrl));
  EXPECT_EQ(data.view(), SupabaseImage::View::picture);  // first frame
  EXPECT_TRUE(StorageImageCache::instance().contains(dataUrl));
  // Without the base64 mark the content is percent-encoded text, so %20 becomes a space.
  EXPECT_EQ(decodeDataUrl(QStringLiteral("data:,a%20b")), QByteArray("a b"));

  {
    LogCapture log;
    // The @ sign is not part of the base64 alphabet. The content must be refused as a whole and
    // not decoded leniently with the bad characters skipped.
    const QString invalid = QStringLiteral("data:image/png;base64,@@not base64@@");
    SupabaseImage bad(sized(invalid));
    EXPECT_EQ(bad.view(), SupabaseImage::View::error);
    EXPECT_EQ(bad.error(), QStringLiteral("invalid data url"));
    EXPECT_FALSE(StorageImageCache::instance().contains(invalid));
    EXPECT_EQ(log.lines().size(), 1);
  }

  QTemporaryDir assets;
  QDir(assets.path()).mkpath(QStringLiteral("images"));
  filledImage(Qt::magenta).save(assets.path() + QStringLiteral("/images/dot.png"));
  qputenv("TOLVANE_ASSETS_DIR", assets.path().toUtf8());
  // Taken after the data picture was remembered, so an unchanged size at the end shows that asset
  // pictures do not take up places in the cache.
  const int cached = StorageImageCache::instance().size();
  {
    LogCapture log;
    SupabaseImage asset(sized(QStringLiteral("asset://images/dot.png")));
    SupabaseImage missing(sized(QStringLiteral("asset://images/none.png")));
    SupabaseImage climbing(sized(QStringLiteral("asset://../outside.png")));
    SupabaseImage empty(sized(std::nullopt));
    EXPECT_EQ(asset.view(), SupabaseImage::View::picture);
    EXPECT_EQ(missing.view(), SupabaseImage::View::error);
    EXPECT_EQ(climbing.view(), SupabaseImage::View::error);
    EXPECT_EQ(empty.error(), QStringLiteral("empty url"));
    // Neither a missing asset nor an empty address writes a log line, in contrast to the invalid
    // data address above, which writes exactly one.
    EXPECT_TRUE(log.lines().isEmpty());
  }
  // The folder is deleted when the test ends, so the variable must not keep pointing to it for
  // later tests.
  qunsetenv("TOLVANE_ASSETS_DIR");
  EXPECT_EQ(StorageImageCache::instance().size(), cached);
  QCoreApplication::processEvents();
  EXPECT_EQ(requests, 0);
}

TEST(StoredImageRulesTest, NormalisationKeepsPlainImagesAndReencodesOthers) {
  const QImage image = filledImage(QColor(10, 120, 200), {16, 12});
  const QByteArray png = encoded(image, "png");
  // Quality 75 differs from the 90 used for re-encoding, so equal bytes below show that a JPEG is
  // passed through and not encoded again.
  const QByteArray jpeg = encoded(image, "jpg", 75);
  const QByteArray bmp = encoded(image, "bmp");
  const QByteArray ppm = encoded(image, "ppm");
  EXPECT_EQ(normaliseImageBytes(png), png);
  EXPECT_EQ(normaliseImageBytes(jpeg), jpeg);
  // BMP counts among the plain image signatures and stays as it is.
  EXPECT_EQ(normaliseImageBytes(bmp), bmp);
  const QByteArray fromPpm = normaliseImageBytes(ppm);
  EXPECT_EQ(fromPpm, encoded(image, "jpg", 90));
  EXPECT_TRUE(fromPpm.startsWith("\xFF\xD8\xFF"));
  EXPECT_EQ(normaliseImageBytes(QByteArray()), QByteArray());
  // Bytes that cannot be decoded come back unchanged instead of empty. The failure is thus left to
  // the view's decode step, which the next test covers.
  EXPECT_EQ(normaliseImageBytes("not a picture at all"), QByteArray("not a picture at all"));
}

TEST_F(StoredImagesTest, OtherFormatsBecomeJpegAndUndecodableBytesFailInTheDecodeStep) {
  const QImage image = filledImage(QColor(10, 120, 200), {16, 12});
  const QString ppmUrl = stored(encoded(image, "ppm"), 6);
  const QString junkUrl = stored("certainly no picture", 7);
  const QString emptyUrl = stored(QByteArray(), 8);
  LogCapture log;
  SupabaseImage ppm(sized(ppmUrl));
  SupabaseImage junk(sized(junkUrl));
  SupabaseImage empty(sized(emptyUrl));
  EXPECT_EQ(empty.view(), SupabaseImage::View::placeholder);
  ASSERT_TRUE(pumpUntil([&] { return settled(ppm) && settled(junk) && settled(empty); }));
  EXPECT_EQ(ppm.view(), SupabaseImage::View::picture);
  // What is remembered is the converted JPEG and not the uploaded PPM, so later views need no
  // second conversion.
  EXPECT_EQ(StorageImageCache::instance().lookup(ppmUrl), encoded(image, "jpg", 90));
  EXPECT_EQ(junk.view(), SupabaseImage::View::error);
  // Undecodable bytes stay remembered.
  EXPECT_EQ(StorageImageCache::instance().lookup(junkUrl), QByteArray("certainly no picture"));
  EXPECT_EQ(log.lines().filter("🖼️ SupabaseImage decode failed url=" + junkUrl).size(), 1);
  EXPECT_EQ(empty.view(), SupabaseImage::View::error);
  // Empty content has an error of its own, separate from content that is present but cannot be
  // decoded.
  EXPECT_EQ(empty.error(), QStringLiteral("empty image"));
}

TEST_F(StoredImagesTest, TheFileCacheHoldsOnlyEnvelopesAndServesARenewedSignature) {
  const QByteArray jpeg = encoded(filledImage(Qt::darkCyan), "jpg", 80);
  // The branding bucket keeps files without the envelope: the cache seals them.
  const QString path = QString::number(fx.officeId()) + "/logo.jpg";
  tolvane::testing::await(client.storage().upload("branding", path, jpeg));
  const QString logo = fx.baseUrl() + "/storage/v1/object/public/branding/" + path;
  const QString photo = stored(encoded(filledImage(Qt::darkRed), "png"), 9);
  SupabaseImage a(sized(logo));
  SupabaseImage b(sized(photo));
  ASSERT_TRUE(pumpUntil([&] { return settled(a) && settled(b); }));
  ASSERT_EQ(a.view(), SupabaseImage::View::picture) << a.error().toStdString();
  ASSERT_EQ(b.view(), SupabaseImage::View::picture) << b.error().toStdString();
  EXPECT_EQ(downloads, 2);

  const QString dir = ImageFileCache::instance().directory();
  const QFile::Permissions mode = QFileInfo(dir).permissions();
  EXPECT_TRUE(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Group and others must have no rights at all on the folder: a single one of these bits makes
  // the check fail.
  EXPECT_FALSE(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                       QFile::ExeOther));
  const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
  // One file for each of the two pictures; a leftover temporary file would be counted here too.
  ASSERT_EQ(files.size(), 2);
  for (const QFileInfo& f : files) {
    QFile file(f.absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The signatures compared below are at most four bytes long, so eight bytes are enough to tell
    // a plain picture from an envelope.
    const QByteArray head = file.read(8);
    EXPECT_FALSE(head.startsWith("\xFF\xD8\xFF")) << f.fileName().toStdString();
    EXPECT_FALSE(head.startsWith("\x89PNG")) << f.fileName().toStdString();
    EXPECT_TRUE(head.startsWith("VLE1"));
  }
  // The file name derives from the address as the row keeps it, not from the freshly signed one.
  // That is why a new signature leads to the same file.
  EXPECT_TRUE(QFileInfo::exists(dir + "/" + ImageFileCache::fileNameFor("v2|" + photo)));

  // A renewed signature of the same address finds the file again.
  StorageImageCache::instance().clear();
  // With the remembered pictures and the signatures both gone, the view has to sign again, and
  // only the file can save the download. The counter staying at 2 proves that it did.
  StorageUrlCache::instance().clear();
  SupabaseImage renewed(sized(photo));
  ASSERT_TRUE(pumpUntil([&] { return settled(renewed); }));
  EXPECT_EQ(renewed.view(), SupabaseImage::View::picture);
  EXPECT_EQ(downloads, 2);

  // A stale file is downloaded again.
  StorageImageCache::instance().clear();
  // The clock moves one minute past the staleness limit while the file keeps its real age, so
  // nobody has to wait and the file must be fetched anew.
  ImageFileCache::instance().setClock(
      [] { return QDateTime::currentDateTimeUtc().addSecs(ImageFileCache::kStaleAfterSeconds + 60); });
  SupabaseImage stale(sized(photo));
  ASSERT_TRUE(pumpUntil([&] { return settled(stale); }));
  EXPECT_EQ(downloads, 3);

  ImageFileCache::instance().clear();
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

TEST_F(StoredImagesTest, TheFileCacheDropsItsOldestFilesAboveTheLimit) {
  ImageFileCache& files = ImageFileCache::instance();
  // The clock is held by reference and moved on by ten seconds before each store. The files
  // therefore have distinct ages however fast the loop runs, and key-0 is clearly the oldest.
  QDateTime t = QDateTime::currentDateTimeUtc().addDays(-1);
  files.setClock([&t] { return t; });
  // Room for exactly three files, counting the envelope around each 1000 bytes. Without the
  // overhead in the sum, only two would fit and the last check would find fewer than three.
  files.setMaxTotalBytes(3 * (1000 + FileCipher::kEnvelopeOverhead));
  for (int i = 0; i < 4; ++i) {
    t = t.addSecs(10);
    files.store(QStringLiteral("key-%1").arg(i), QByteArray(1000, char('a' + i)));
  }
  EXPECT_FALSE(files.cached(QStringLiteral("key-0")));
  // The cache hands out the sealed bytes, so the caller decrypts them. The fourth file, with i =
  // 3, was filled with the letter d.
  EXPECT_EQ(FileCipher::instance().decryptIfEncrypted(*files.cached(QStringLiteral("key-3"))), QByteArray(1000, 'd'));
  EXPECT_EQ(QDir(files.directory()).entryList(QDir::Files).size(), 3);
}

TEST_F(StoredImagesTest, ClearEmptiesRecentAndPendingAndALateLoadRemembersNothing) {
  const QString url = stored(encoded(filledImage(Qt::gray), "png"), 10);
  StorageImageCache& cache = StorageImageCache::instance();
  cache.remember(QStringLiteral("x"), "bytes");
  SupabaseImage view(sized(url));
  // No events have run since the view was built, so its load is certain to be under way when the
  // cache is cleared.
  ASSERT_TRUE(cache.isPending(url));
  cache.clear();
  EXPECT_EQ(cache.size(), 0);
  EXPECT_FALSE(cache.isPending(url));
  ASSERT_TRUE(pumpUntil([&] { return settled(view); }));
  // Clearing does not cancel the load: the view that waits for it still gets its picture. Only the
  // cache refuses the late result, otherwise an emptied cache would fill again with old pictures.
  EXPECT_EQ(view.view(), SupabaseImage::View::picture);
  EXPECT_FALSE(cache.contains(url));

  pdfThumbnailCache().insert(QStringLiteral("a"), "png");
  pdfThumbnailCache().clear();
  EXPECT_EQ(pdfThumbnailCache().size(), 0);
}

TEST(PatientAvatarTest, InitialsAreTheFirstCharactersOfFirstAndLastName) {
  struct Case {
    std::optional<std::pair<QString, QString>> names;
    QString initials;
  };
  // Only the very first character of each name counts, in upper case: "von Berg" gives V and not
  // B. Nothing is trimmed or skipped, so names of blanks give two blanks, and an empty name adds
  // nothing.
  const QList<Case> cases{
      {std::pair{QStringLiteral("Zuri"), QStringLiteral("Müller")}, QStringLiteral("ZM")},
      {std::pair{QStringLiteral("Anna Lena"), QStringLiteral("von Berg")}, QStringLiteral("AV")},
      {std::pair{QStringLiteral("jörg"), QStringLiteral("über")}, QStringLiteral("JÜ")},
      {std::pair{QStringLiteral("A"), QString()}, QStringLiteral("A")},
      {std::pair{QString(), QStringLiteral("Weber")}, QStringLiteral("W")},
      {std::pair{QString(), QString()}, QString()},
      {std::pair{QStringLiteral(" "), QStringLiteral("  ")}, QStringLiteral("  ")},
      {std::pair{QStringLiteral("-"), QStringLiteral(".")}, QStringLiteral("-.")},
      {std::nullopt, QString()},
  };
  for (const Case& c : cases) {
    std::optional<Patient> patient;
    if (c.names) {
      patient.emplace();
      patient->firstName = c.names->first;
      patient->lastName = c.names->second;
    }
    // A missing patient is passed as a null pointer and gives empty initials, just like a patient
    // without names.
    EXPECT_EQ(PatientAvatar::initials(patient ? &*patient : nullptr), c.initials) << c.initials.toStdString();
  }
}

TEST_F(StoredImagesTest, ABrokenPhotoShowsTheInitialsTile) {
  Patient patient;
  patient.firstName = QStringLiteral("Zuri");
  patient.lastName = QStringLiteral("Müller");
  patient.imageUrl = objectUrl("images", patientStoragePath(patientId, 99));  // never uploaded
  PatientAvatar avatar(PatientAvatarParams{patient, 64, std::nullopt});
  ASSERT_NE(avatar.shownInitials(), nullptr);  // also while loading
  ASSERT_TRUE(pumpUntil([&] { return !avatar.image()->loadRunning(); }));
  EXPECT_EQ(avatar.image()->view(), SupabaseImage::View::error);
  ASSERT_NE(avatar.shownInitials(), nullptr);
  EXPECT_EQ(avatar.shownInitials()->initials(), QStringLiteral("ZM"));
  const QImage shot = testing::renderWidget(avatar);
  testing::maybeSaveImage(shot, QStringLiteral("patient-avatar-broken-photo"));
  // The point lies in the middle near the upper edge of the 64 pixel tile, above the letters, so
  // it shows the tile's ground.
  EXPECT_LT(testing::colorDistance(shot.pixelColor(32, 6), secondaryColor(&avatar)), 30);
  EXPECT_NE(shot.pixelColor(32, 6), QColor(0xE0, 0xE0, 0xE0));

  Patient noPhoto;
  noPhoto.lastName = QStringLiteral("Weber");
  PatientAvatar plain(PatientAvatarParams{noPhoto, 40, QColor(Qt::darkBlue)});
  // Without an address no image view is created at all, so callers of image() must expect null.
  EXPECT_EQ(plain.image(), nullptr);
  ASSERT_NE(plain.shownInitials(), nullptr);
  EXPECT_EQ(plain.shownInitials()->initials(), QStringLiteral("W"));
  testing::maybeSaveImage(testing::renderWidget(plain), QStringLiteral("patient-avatar-initials"));
}

TEST(UserAvatarTest, TheRingIsThinAndTranslucentOrTwoWideInTheRingColour) {
  UserAvatar thin(user(QStringLiteral("Lea Brandt"), QStringLiteral("Admin"), QStringLiteral("LB")));
  UserAvatarParams ring = user(QStringLiteral("Jonas Ebert"), QString(), QStringLiteral("JE"));
  ring.ringColor = QColor(0xFF, 0x80, 0x00);
  UserAvatar ringed(ring);
  // Both avatars get the same size, so the point computed from the first one's circle fits the
  // picture of the second as well.
  thin.resize(220, 40);
  ringed.resize(220, 40);
  EXPECT_EQ(thin.borderWidth(), 1);
  EXPECT_EQ(ringed.borderWidth(), 2);
  EXPECT_EQ(thin.borderColor(), withOpacity(onPrimaryColor(&thin), 0.35));
  EXPECT_EQ(thin.circle()->cursor().shape(), Qt::ArrowCursor);
  const QImage a = testing::renderWidget(thin);
  const QImage b = testing::renderWidget(ringed);
  testing::maybeSaveImage(a, QStringLiteral("user-avatar-thin"));
  testing::maybeSaveImage(b, QStringLiteral("user-avatar-ring"));
  const QPoint top = thin.circle()->geometry().topLeft() + QPoint(17, 0);
  // The ring's top: orange two rows deep with the ring, one faint row without.
  EXPECT_LT(testing::colorDistance(b.pixelColor(top + QPoint(0, 1)), QColor(0xFF, 0x80, 0x00)), 60);
  // Row 1 is the second row of the circle: a ring two pixels wide still covers it, a ring of one
  // pixel does not.
  EXPECT_GT(testing::colorDistance(a.pixelColor(top + QPoint(0, 1)), QColor(0xFF, 0x80, 0x00)), 200);
  bool tapped = false;
  UserAvatarParams tap = user(QStringLiteral("X"), QString(), QStringLiteral("X"));
  tap.onTap = [&] { tapped = true; };
  UserAvatar tappable(tap);
  // The hand cursor depends only on a tap handler being set; the avatars above have none and keep
  // the arrow.
  EXPECT_EQ(tappable.circle()->cursor().shape(), Qt::PointingHandCursor);
}

using StoredPdfThumbnailTest = StoredImagesTest;

TEST_F(StoredPdfThumbnailTest, TheFirstPageIsDrawnAndCachedUnderItsAddress) {
  const QString url = stored(pdfOfColor(QColor(220, 0, 0)), 20, QStringLiteral("documents"));
  StoredPdfThumbnail thumb(url);
  thumb.resize(80, 110);
  int endedCount = 0;
  // Connecting after the constructor is early enough, because the end of a load is reported from
  // the event loop, which has not run yet.
  QObject::connect(&thumb, &StoredPdfThumbnail::loadEnded, [&] { ++endedCount; });
  EXPECT_FALSE(thumb.hasPicture());
  ASSERT_TRUE(pumpUntil([&] { return endedCount > 0; }));
  ASSERT_TRUE(thumb.hasPicture());
  // A6 is about 298 × 420 points: 54 dpi gives about 223 × 315 pixels.
  EXPECT_NEAR(thumb.picture().width(), 223, 1);
  EXPECT_NEAR(thumb.picture().height(), 315, 1);
  EXPECT_LT(testing::colorDistance(thumb.picture().pixelColor(100, 150), QColor(220, 0, 0)), 30);
  EXPECT_TRUE(pdfThumbnailCache().contains(url));
  testing::maybeSaveImage(testing::renderWidget(thumb), QStringLiteral("pdf-thumbnail"));

  // The 81st PDF pushes the first out; shown again it downloads again.
  const int before = downloads;
  StoredPdfThumbnail cached(url);
  // A remembered thumbnail is there as soon as the constructor returns, without a load.
  EXPECT_TRUE(cached.hasPicture());
  EXPECT_EQ(downloads, before);
  // The cache holds 80 entries, so 80 new addresses after the first one leave no place for it.
  for (int i = 0; i < 80; ++i) pdfThumbnailCache().insert(QStringLiteral("other-%1").arg(i), "png");
  EXPECT_FALSE(pdfThumbnailCache().contains(url));
  EXPECT_EQ(pdfThumbnailCache().size(), 80);
  StoredPdfThumbnail again(url);
  int againEnded = 0;
  QObject::connect(&again, &StoredPdfThumbnail::loadEnded, [&] { ++againEnded; });
  ASSERT_TRUE(pumpUntil([&] { return againEnded > 0; }));
  EXPECT_EQ(downloads, before + 1);
  EXPECT_TRUE(again.hasPicture());
}

TEST_F(StoredPdfThumbnailTest, AMissingObjectKeepsThePlaceholderAndAChangedAddressNeverShowsTheOldPicture) {
  StoredPdfThumbnail none(QStringLiteral("https://elsewhere.example/doc.pdf"));
  StoredPdfThumbnail missing(objectUrl("documents", patientStoragePath(patientId, 77)));
  int ends = 0;
  // Even the refused address reports its end later, through the event loop. If the signal came
  // from within the constructor, this connection would miss it and the wait for two ends would run
  // into the time limit.
  QObject::connect(&none, &StoredPdfThumbnail::loadEnded, [&] { ++ends; });
  QObject::connect(&missing, &StoredPdfThumbnail::loadEnded, [&] { ++ends; });
  ASSERT_TRUE(pumpUntil([&] { return ends >= 2; }));
  EXPECT_FALSE(none.hasPicture());
  EXPECT_FALSE(missing.hasPicture());
  none.resize(60, 80);
  const QImage placeholder = testing::renderWidget(none, Qt::white);
  // The widget was rendered on white, so any other colour near the corner shows that the
  // placeholder paints a ground of its own.
  EXPECT_NE(placeholder.pixelColor(2, 2), QColor(Qt::white));

  const QString red = stored(pdfOfColor(QColor(220, 0, 0)), 21, QStringLiteral("documents"));
  const QString blue = stored(pdfOfColor(QColor(0, 0, 220)), 22, QStringLiteral("documents"));
  StoredPdfThumbnail thumb(red);
  int loads = 0;
  QObject::connect(&thumb, &StoredPdfThumbnail::loadEnded, [&] { ++loads; });
  ASSERT_TRUE(pumpUntil([&] { return loads == 1; }));
  ASSERT_TRUE(thumb.hasPicture());
  thumb.setAddress(blue);
  // The old picture goes at the moment the address changes and not when the new one arrives;
  // otherwise a row could show another document's first page while loading.
  EXPECT_FALSE(thumb.hasPicture());  // at once
  ASSERT_TRUE(pumpUntil([&] { return loads == 2; }));
  EXPECT_LT(testing::colorDistance(thumb.picture().pixelColor(50, 50), QColor(0, 0, 220)), 30);

  // A load that ends after the address changed does not set its picture.
  pdfThumbnailCache().clear();
  thumb.setAddress(red);
  thumb.setAddress(blue);
  // The count goes from 2 to 4 because the overtaken load for the red document reports its end as
  // well. Waiting for both makes sure its late result had the chance to do harm.
  ASSERT_TRUE(pumpUntil([&] { return loads == 4; }));
  ASSERT_TRUE(thumb.hasPicture());
  EXPECT_LT(testing::colorDistance(thumb.picture().pixelColor(50, 50), QColor(0, 0, 220)), 30);
}

TEST(OfficePicturesTest, ALogoIsDarkWhenItsVisiblePixelsAreDarkAndGrey) {
  const auto png = [](const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  };
  // Draws the ink over the top rows of a 100 by 100 picture, so the number of rows is also the
  // percentage of the area it covers.
  const auto drawn = [](QColor ground, QColor ink, int inkRows) {
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(ground);
    for (int y = 0; y < inkRows; ++y)
      for (int x = 0; x < 100; ++x) image.setPixelColor(x, y, ink);
    return image;
  };
  struct Case {
    const char* what;
    QByteArray bytes;
    bool dark;
  };
  // Clear pixels do not count: with 30 dark rows on a clear ground all visible pixels are dark,
  // while on white 70 of 100 rows are light. Navy is dark, but its blue of 90 lies far above its
  // red of 10, so it is no grey. With nothing visible, or bytes that do not decode, the answer is
  // false.
  const Case cases[] = {
      {"black text on a clear ground", png(drawn(Qt::transparent, QColor(25, 25, 25), 30)), true},
      {"dark grey with a tenth in colour", png(drawn(QColor(40, 40, 45), QColor(200, 30, 30), 10)), true},
      {"coloured", png(drawn(QColor(200, 30, 30), QColor(200, 30, 30), 0)), false},
      {"dark navy (coloured, not grey)", png(drawn(QColor(10, 20, 90), QColor(10, 20, 90), 0)), false},
      {"black text on white", png(drawn(Qt::white, Qt::black, 30)), false},
      {"fully clear", png(drawn(Qt::transparent, Qt::transparent, 0)), false},
      {"no picture", QByteArray("GIF89a?"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isDarkLogo(c.bytes), c.dark) << c.what;
  // The dark flag is worked out from the bytes handed in, here the black text on a clear ground,
  // and is written together with the address.
  const Json logo = officePictureFields(OfficePictureKind::invoiceLogo, QStringLiteral("https://x/l.png"), cases[0].bytes);
  EXPECT_EQ(logo, (Json{{"invoice_logo_url", "https://x/l.png"}, {"invoice_logo_dark", true}}));
  // The practice picture has no dark flag, so the field must be absent and not merely false, and
  // its bytes may be empty.
  EXPECT_EQ(officePictureFields(OfficePictureKind::practiceImage, QStringLiteral("https://x/p.jpg"), {}),
            (Json{{"image_url", "https://x/p.jpg"}}));
}

}  // namespace
}  // namespace tolvane::ui
