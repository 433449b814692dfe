// The still picture of a video tile: the first frame read from the video
// (the project's tiny fixture, see image_viewer_test.cpp for how it was
// made), nothing from a file that is no video, and the tile drawn black or
// covered by the frame.
#include "records/VideoStill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

std::optional<QImage> readStill(const QUrl& url) {
  VideoStillReader reader;
  std::optional<QImage> still;
  QObject::connect(&reader, &VideoStillReader::finished, [&still](const QImage& image) { still = image; });
  reader.read(url, 8000);
  QElapsedTimer timer;
  timer.start();
  while (!still && timer.elapsed() < 15000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return still;
}

TEST(VideoTile, TheFirstFrameOfAVideoBecomesItsStill) {
  const std::optional<QImage> still = readStill(QUrl::fromLocalFile(QStringLiteral(TOLVANE_TEST_DATA "/tiny.mp4")));
  ASSERT_TRUE(still) << "the reader never finished";
  EXPECT_FALSE(still->isNull());
}

TEST(VideoTile, AFileThatIsNoVideoGivesNoStill) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("broken.mp4"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no video at all");
  f.close();
  const std::optional<QImage> still = readStill(QUrl::fromLocalFile(path));
  ASSERT_TRUE(still) << "the reader never finished";
  EXPECT_TRUE(still->isNull());
}

TEST(VideoTile, IsBlackWithoutAStillAndCoveredByOne) {
  const QSize size(144, 80);
  const QImage black = videoTileImage(size, QImage());
  EXPECT_EQ(black.size(), size);
  EXPECT_EQ(black.pixelColor(4, 4), QColor(Qt::black));
  QImage red(40, 40, QImage::Format_RGB32);  // square: cropped to the tile's width
  red.fill(Qt::red);
  const QImage covered = videoTileImage(size, red);
  EXPECT_EQ(covered.pixelColor(4, 4), QColor(Qt::red)) << "the still covers the corners";
  EXPECT_EQ(covered.pixelColor(140, 4), QColor(Qt::red));
  EXPECT_NE(covered.pixelColor(size.width() - 17, size.height() - 16), QColor(Qt::red)) << "the badge lies over it";
}

}  // namespace
}  // namespace tolvane::records
