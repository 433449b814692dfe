#pragma once
// The still picture of a video tile: the first frame of the video, read by
// a paused player that is released once the frame is in (or the video
// cannot be read), and the tile drawn from it: the frame covering the tile
// (or black), a play symbol in the middle and a small video badge at the
// bottom right. UI thread only.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QUrl>

class QMediaPlayer;
class QVideoSink;

namespace tolvane::records {

// The tile as the media grid shows a video: `still` scaled to cover the
// tile (cropped, centred), black without one; the play symbol (40 px,
// white at 70 %) in the middle, the badge 6 px from the bottom right.
QImage videoTileImage(const QSize& size, const QImage& still);

class VideoStillReader : public QObject {
  Q_OBJECT
 public:
  explicit VideoStillReader(QObject* parent = nullptr);
  ~VideoStillReader() override;
  // Reads the first frame; `finished` follows once, with a null image when
  // none came within the time.
  void read(const QUrl& url, int timeoutMs = 8000);
  bool done() const { return done_; }

 Q_SIGNALS:
  void finished(QImage still);

 private:
  void finish(const QImage& still);
  void release();

  void nudge();

  QPointer<QMediaPlayer> player_;
  QPointer<QVideoSink> sink_;
  QTimer timer_;
  // While paused without a frame yet: the player is asked again, first
  // after a second, then at doubling intervals (see nudge()).
  QTimer nudge_;
  bool done_ = false;
};

}  // namespace tolvane::records
