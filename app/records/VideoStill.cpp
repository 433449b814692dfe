#include "records/VideoStill.h"

#include "ui/theme/Icons.h"

#include <QPainter>
#include <QThread>

#include <atomic>

namespace tolvane::records {

QImage videoTileImage(const QSize& size, const QImage& still) {
  QImage tile(size, QImage::Format_ARGB32_Premultiplied);
  tile.fill(Qt::black);
  if (size.isEmpty()) return tile;
  QPainter p(&tile);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!still.isNull()) {
    const QImage covering = still.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QPoint((size.width() - covering.width()) / 2, (size.height() - covering.height()) / 2), covering);
  }
  p.setFont(ui::iconFont(ui::IconStyle::rounded, 40));
  p.setPen(QColor(255, 255, 255, 178));
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, ui::iconText(ui::IconGlyph{0xE037}));
  const QRect badge(size.width() - 6 - 22, size.height() - 6 - 20, 22, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 138));
  p.drawRoundedRect(badge, 4, 4);
  p.setFont(ui::iconFont(ui::IconStyle::rounded, 14));
  p.setPen(Qt::white);
  p.drawText(badge, Qt::AlignCenter, ui::iconText(ui::IconGlyph{0xE04B}));
  return tile;
}

namespace {
std::atomic<int> openStillThreads{0};
}  // namespace

VideoStillReader::VideoStillReader(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { finish(QImage()); });
}

VideoStillReader::~VideoStillReader() { release(); }

int VideoStillReader::openThreads() { return openStillThreads; }

void VideoStillReader::read(const QUrl& url, int timeoutMs) {
  if (done_ || player_) return;
  // The media backend is set up here, on the window's thread, not on a
  // read's thread that ends after it.
  if (const VideoModule* module = videoModule()) module->prepareStills();
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("video still"));
  ++openStillThreads;
  QThread* thread = thread_;
  connect(thread, &QThread::finished, thread, [thread] {
    --openStillThreads;
    thread->deleteLater();
  });
  player_ = new VideoStillPlayer;
  // The frame becomes a picture here: converting it may need the window's
  // graphics, which belong to this thread.
  connect(player_, &VideoStillPlayer::frameArrived, this, [this](const VideoStillFrame& frame) {
    const QImage image = frame();
    if (!image.isNull()) finish(image);
  });
  connect(player_, &VideoStillPlayer::failed, this, [this] { finish(QImage()); });
  player_->moveToThread(thread);
  thread->start();
  timer_.start(timeoutMs);
  QMetaObject::invokeMethod(player_, [player = player_, url] { player->open(url); });
}

void VideoStillReader::finish(const QImage& still) {
  if (done_) return;
  done_ = true;
  timer_.stop();
  release();
  Q_EMIT finished(still);
}

// Hands the player back to its thread to be stopped and deleted there,
// and that thread ends after it; neither is waited for.
void VideoStillReader::release() {
  if (!player_) return;
  disconnect(player_, nullptr, this, nullptr);
  QMetaObject::invokeMethod(player_, [player = player_, thread = thread_] {
    player->close();
    thread->quit();
  });
  player_ = nullptr;
  thread_ = nullptr;
}

void VideoStillPlayer::open(const QUrl& url) {
  const VideoModule* module = videoModule();
  if (!module) {
    Q_EMIT failed();
    return;
  }
  source_.reset(module->createStillSource());
  source_->onFrame = [this](const VideoStillFrame& frame) { Q_EMIT frameArrived(frame); };
  source_->onFailed = [this] { Q_EMIT failed(); };
  source_->open(url);
}

// Stopping waits for the player's reading, which waits for its source.
void VideoStillPlayer::close() {
  source_.reset();
  delete this;
}

}  // namespace tolvane::records
