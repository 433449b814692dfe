// A video filmed in the program is stored as every patient medium is: the
// record views' store puts it into the patient's folder with its row
// (media type "video"), and what comes back from the storage plays: its
// length and type read by ffprobe, its first frame read by the player.

#include "../../data/tests/RepositoryFixture.h"

#include "db/TableDaos.h"
#include "model/FileCipher.h"
#include "records/PatientMediaService.h"
#include "records/PatientMediaTab.h"
#include "records/VideoStill.h"
#include "shell/PatientRecordViews.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using testing::await;

// The fixture signs in, loads the practice and creates one backend patient, so the test can store
// a medium through the same services the program resolves from the locator. Without the two
// command line tools the test is skipped, not failed.
class MediaVideoTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, and GoogleTest then does not run the test body, so neither
    // the key nor the services are needed in that case.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
      GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    FileCipher::install(testing::kTestKey);
    signIn();
    wire();
    // The expected value is wrapped in an optional, so a load that yields no office fails here and
    // not later as a wrong storage path.
    ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
    patient = insertBackend("patient", Json{{"first_name", "Eva"}});
    registerRecordsServices(locator);
  }
  qint64 patient = 0;
  QTemporaryDir dir;
};

// Blocks for up to 60 seconds and returns standard output alone. The exit code is not looked at,
// and a program that cannot start gives an empty string, so callers must check the file or text
// they expect.
QString run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(MediaVideoTest, AFilmedVideoIsStoredAndPlaysBack) {
  // Three seconds of generated frames, as the recorder writes WebM here.
  const QString recorded = dir.filePath(QStringLiteral("video.webm"));
  // Ten frames a second for three seconds give 30 small frames. The libvpx encoder writes VP8,
  // which is the codec name ffprobe must report further down.
  run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=160x120:rate=10:duration=3"), QStringLiteral("-c:v"),
                                 QStringLiteral("libvpx"), QStringLiteral("-y"), recorded});
  QFile file(recorded);
  // A failed ffmpeg run shows up here, as a file that cannot be opened or is empty.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_FALSE(bytes.isEmpty());

  std::shared_ptr<shell::PatientRecordViews> views = locator.get<shell::PatientRecordViews>();
  ASSERT_TRUE(await(views->storeVideo(office(), patient, bytes, QStringLiteral("webm"))));
  const Json rows = backendRows("patient_images");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value("media_type", std::string()), "video");
  const QString path = QString::fromStdString(rows[0].value("image_path", std::string()));
  EXPECT_TRUE(path.startsWith(QStringLiteral("patients/%1/%2/").arg(office()).arg(patient))) << path.toStdString();
  EXPECT_TRUE(path.endsWith(QStringLiteral(".webm"))) << path.toStdString();

  // Back from the storage, as the viewer reads it.
  PatientMediaService& service = *locator.get<PatientMediaService>();
  const QList<PatientImage> local = db::patientImageDao(*database).findAll();
  ASSERT_EQ(local.size(), 1);
  const QByteArray back = await(service.download(local.first()));
  ASSERT_EQ(back, bytes);
  const QString played = dir.filePath(QStringLiteral("back.webm"));
  QFile out(played);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(back);
  // ffprobe and the player open the file by its path, so the buffered bytes must be on disk before
  // they start.
  out.close();
  const QString info =
      run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                      QStringLiteral("format=format_name,duration:stream=codec_type,codec_name"),
                                      QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), played});
  EXPECT_TRUE(info.contains(QStringLiteral("codec_type=video"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("codec_name=vp8"))) << info.toStdString();
  // A prefix is compared because ffprobe prints more decimals: 3.000000 matches, and so does a
  // length a few hundredths longer.
  EXPECT_TRUE(info.contains(QStringLiteral("duration=3.0"))) << info.toStdString();

  // The optional tells two failures apart: no value means the reader never reported, while a null
  // image means it reported without a picture. The signal is connected before the read starts, so
  // an early result is not lost.
  VideoStillReader reader;
  std::optional<QImage> still;
  QObject::connect(&reader, &VideoStillReader::finished, [&still](const QImage& image) { still = image; });
  reader.read(QUrl::fromLocalFile(played));
  ASSERT_TRUE(testing::runUntil([&] { return still.has_value(); }, 20000)) << "the player never finished";
  EXPECT_FALSE(still->isNull());
}

}  // namespace
}  // namespace tolvane::records
