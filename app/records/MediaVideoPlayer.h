#pragma once
// The player of a video in the patient's media: the picture drawn from the
// player's frames, the large play button while it is not playing, and the
// bottom bar with the progress bar, play/pause, sound on/off and the two
// speeds "Zeitlupe (25%)" and "Normal". A video that cannot be played shows
// only the error icon.

#include <QUrl>
#include <QVideoFrame>
#include <QWidget>

class QAudioOutput;
class QHBoxLayout;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QVideoSink;

namespace tolvane::records {

// Played and buffered share of the bar (0 … 1), and the position a tap at
// `x` of a bar `width` wide seeks to.
double videoPlayedShare(qint64 position, qint64 duration);
qint64 videoSeekPosition(double x, double width, qint64 duration);

// Track 6 high with round ends: background, buffered, played from the left.
// A tap or a horizontal drag seeks.
class VideoProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit VideoProgressBar(QMediaPlayer* player, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {200, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void seekTo(double x);
  QMediaPlayer* player_;
};

class MediaVideoPlayer : public QWidget {
  Q_OBJECT
 public:
  explicit MediaVideoPlayer(QWidget* parent = nullptr);
  ~MediaVideoPlayer() override;

  // Loads the video (a signed link or a file); nothing plays until asked.
  void setSource(const QUrl& url);
  // An address that could not be made (no signed link): the error view.
  void showError();

  bool isInitialised() const { return initialised_; }
  bool hasError() const { return error_; }
  bool isPlaying() const;
  double chosenSpeed() const { return speed_; }
  bool isMuted() const;
  QMediaPlayer* player() const { return player_; }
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

  QMediaPlayer* player_;
  QAudioOutput* audio_;
  QVideoSink* sink_;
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
