// The still picture of a video tile: the first frame read from the video
// (the project's tiny fixture, see image_viewer_test.cpp for how it was
// made), nothing from a file that is no video, and the tile drawn black or
// covered by the frame; a video whose bytes stop coming gives no still
// and never holds up the window, not even while its player lets it go.
#include "records/VideoStill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

bool waitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Answers every request with the first bytes of a video under a length
// that promises all of it, then sends nothing more and keeps the
// connection open, as a source whose answer stalls; on its own thread, so
// that it stalls whatever the window's thread does. It lets go when told,
// at the latest after 20 s (so that a reader that holds up the window ends
// the test as a failure instead of hanging it).
class StallingSource : public QThread {
 public:
  StallingSource(QByteArray head, qint64 length) : head_(std::move(head)), length_(length) {
    start();
    ready_.acquire();
  }
  ~StallingSource() override {
    letGo();
    wait();
  }
  QUrl url(const QString& name) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port_.load()).arg(name));
  }
  void letGo() { letGo_ = true; }
  bool stillHolding() const { return !letGone_; }
  int requests() const { return requests_; }

 protected:
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    port_ = server.serverPort();
    ready_.release();
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<QByteArray> asked;
    QElapsedTimer held;
    held.start();
    while (!letGo_ && held.elapsed() < 20000) {
      if (server.waitForNewConnection(10)) {
        clients.emplace_back(server.nextPendingConnection());
        asked.emplace_back();
      }
      for (size_t i = 0; i < clients.size(); ++i) {
        QTcpSocket& c = *clients[i];
        if (asked[i].endsWith("\r\n\r\n") || !c.waitForReadyRead(0)) continue;
        asked[i] += c.readAll();
        if (!asked[i].endsWith("\r\n\r\n")) continue;
        ++requests_;
        c.write("HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\nContent-Length: " + QByteArray::number(length_) +
                "\r\n\r\n" + head_);
        c.flush();
      }
    }
    letGone_ = true;
    for (auto& c : clients) c->abort();
  }

 private:
  QByteArray head_;
  qint64 length_;
  QSemaphore ready_;
  std::atomic<int> port_{0};
  std::atomic<bool> letGo_{false};
  std::atomic<bool> letGone_{false};
  std::atomic<int> requests_{0};
};

TEST(VideoTile, AVideoWhoseBytesStopComingGivesNoStillAndNeverHoldsUpTheWindow) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("filmed.webm"));
  QProcess make;
  make.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=10:duration=2"),
                      QStringLiteral("-c:v"), QStringLiteral("libvpx"), QStringLiteral("-y"), path});
  ASSERT_TRUE(make.waitForFinished(60000));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray video = file.readAll();
  ASSERT_GT(video.size(), 1000);
  // Only the container's first bytes come: no frame can be read from them.
  StallingSource source(video.left(64), video.size());

  std::optional<QImage> still;
  {
    VideoStillReader reader;
    QObject::connect(&reader, &VideoStillReader::finished, [&still](const QImage& image) { still = image; });
    reader.read(source.url(QStringLiteral("filmed.webm")), 300);
    ASSERT_TRUE(waitFor([&] { return still.has_value(); })) << "the reader never finished";
    EXPECT_TRUE(still->isNull());
    // The reader lets its player go after its answer; the window's events
    // keep coming meanwhile, while the source still holds the connection.
    bool turned = false;
    QTimer::singleShot(50, [&turned] { turned = true; });
    ASSERT_TRUE(waitFor([&] { return turned; }));
  }
  // The reader is gone as well, its player not yet free of the source.
  bool turned = false;
  QTimer::singleShot(50, [&turned] { turned = true; });
  ASSERT_TRUE(waitFor([&] { return turned; }));
  EXPECT_TRUE(source.stillHolding()) << "the window waited for the stalled source";
  EXPECT_GE(source.requests(), 1);
  // Once the source ends, the player lets go and its thread ends.
  source.letGo();
  EXPECT_TRUE(waitFor([] { return VideoStillReader::openThreads() == 0; }))
      << VideoStillReader::openThreads() << " still threads left";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
