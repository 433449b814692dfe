#pragma once
// The player of a video in the patient's media: the picture drawn from the
// player's frames, the large play button while it is not playing, and the
// bottom bar with the progress bar, play/pause, sound on/off and the two
// speeds "Zeitlupe (25%)" and "Normal". A video that cannot be played shows
// the error icon and a line saying why.
//
// The player reads only files on this device: its decoder reads on the
// window's thread while it pauses, seeks and ends, and a read from the
// backend's storage there waits on the network. The viewer fetches the
// video's bytes first (the backend's client answers without blocking) and
// hands them over with setVideoBytes, which writes the copy off the window's
// thread.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tolvane::records {

class VideoPlayback;

// Played and buffered share of the bar (0 … 1), and the position a tap at
// `x` of a bar `width` wide seeks to.
double videoPlayedShare(qint64 position, qint64 duration);
qint64 videoSeekPosition(double x, double width, qint64 duration);

// Track 6 high with round ends: background, buffered, played from the left.
// A tap or a horizontal drag seeks.
class VideoProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit VideoProgressBar(VideoPlayback* player, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void seekTo(double x);
  VideoPlayback* player_;
};

class MediaVideoPlayer : public QWidget {
  Q_OBJECT
 public:
  explicit MediaVideoPlayer(QWidget* parent = nullptr);
  ~MediaVideoPlayer() override;

  // Loads the video from a file on this device; nothing plays until asked.
  void setSource(const QUrl& url);
  // Keeps the bytes in a temporary file of the player's own (removed with
  // the player or the next video) and plays from it. `extension` is the
  // stored file's ("webm", "mp4", …).
  QCoro::Task<void> setVideoBytes(QByteArray bytes, QString extension);
  // A video that could not be fetched or read: the error view with `reason`.
  void showError(const QString& reason = QString());
  QString errorText() const { return errorText_; }

  bool isInitialised() const { return initialised_; }
  bool hasError() const { return error_; }
  bool isPlaying() const;
  double chosenSpeed() const { return speed_; }
  bool isMuted() const;
  // The player (from the video module, records/VideoModule.h).
  VideoPlayback* player() const { return player_.get(); }
  bool hasFrame() const { return !frame_.isNull(); }

  void togglePlay();
  void toggleMute();
  void chooseSpeed(double speed);

 Q_SIGNALS:
  void stateChanged();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshControls();
  void dropCopy();

  std::unique_ptr<VideoPlayback> player_;
  QString copy_;  // the temporary file played from, removed with the player
  QString errorText_;
  QImage frame_;
  bool initialised_ = false;
  bool error_ = false;
  double speed_ = 1.0;
  QWidget* bar_;
  QWidget* loading_;
  VideoProgressBar* progress_;
  QPushButton* playButton_;
  QPushButton* muteButton_;
  QPushButton* slowChip_;
  QPushButton* normalChip_;
};

}  // namespace tolvane::records
