#pragma once
// The still picture of a video tile: the first frame of the video, read by
// a paused player that is released once the frame is in (or the video
// cannot be read, or its time is up), and the tile drawn from it: the frame covering the tile
// (or black), a play symbol in the middle and a small video badge at the
// bottom right. UI thread only.

#include "records/VideoModule.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <QUrl>

#include <memory>

class QThread;

namespace tolvane::records {

// The tile as the media grid shows a video: `still` scaled to cover the
// tile (cropped, centred), black without one; the play symbol (40 px,
// white at 70 %) in the middle, the badge 6 px from the bottom right.
QImage videoTileImage(const QSize& size, const QImage& still);

class VideoStillPlayer;

// Every read has a player on a thread of its own: opening a video and
// letting it go wait on its source (an answer that stalls holds the
// player's reading until it ends), and the window never waits on them.
class VideoStillReader : public QObject {
  Q_OBJECT
 public:
  explicit VideoStillReader(QObject* parent = nullptr);
  ~VideoStillReader() override;
  // Reads the first frame; `finished` follows once, with a null image when
  // none came within the time. The player is let go at the answer (or when
  // the reader goes first), in the background.
  void read(const QUrl& url, int timeoutMs = 8000);
  bool done() const { return done_; }
  // The threads of reads whose player has not let go of its video yet.
  static int openThreads();

 Q_SIGNALS:
  void finished(QImage still);

 private:
  void finish(const QImage& still);
  void release();

  VideoStillPlayer* player_ = nullptr;  // lives on thread_ until release() hands it back to it
  QThread* thread_ = nullptr;
  QTimer timer_;
  bool done_ = false;
};

// The paused player of one read (the video module's, records/VideoModule.h),
// on the read's thread: hands the frames it gets over as `frameArrived` and
// a video it cannot read as `failed`.
class VideoStillPlayer : public QObject {
  Q_OBJECT
 public:
  // Both on the player's thread.
  void open(const QUrl& url);
  void close();

 Q_SIGNALS:
  void frameArrived(const tolvane::records::VideoStillFrame& frame);
  void failed();

 private:
  std::unique_ptr<VideoStillSource> source_;
};

}  // namespace tolvane::records
