// The videos' players on Qt Multimedia: a module of its own, loaded at the
// first video (records/VideoModule.cpp), that uses only Qt's functions.
#include "records/VideoModule.h"

#include <QAudioOutput>
#include <QList>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QObject>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace tolvane::records {

namespace {

// Qt Multimedia picks its backend when the first player is made. Its FFmpeg
// backend decodes with the libavcodec that Qt's own package depends on; the
// GStreamer one would need further plugin packages for MP4 and MOV. A choice
// made in the environment stays.
void chooseMediaBackend() {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

class MediaPlayback final : public VideoPlayback {
 public:
  MediaPlayback() {
    player_.setAudioOutput(&audio_);
    player_.setVideoSink(&sink_);
    QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_, [this](const QVideoFrame& frame) {
      const QImage image = frame.toImage();
      if (!image.isNull() && onFrame) onFrame(image);
    });
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus status) {
      if (!onStatus) return;
      if (status == QMediaPlayer::InvalidMedia)
        onStatus(Status::invalid);
      else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
        onStatus(Status::loaded);
      else
        onStatus(Status::other);
    });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &context_, [this](QMediaPlayer::Error error, const QString&) {
      if (error != QMediaPlayer::NoError && onError) onError();
    });
    auto controls = [this] {
      if (onControls) onControls();
    };
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &context_, controls);
    QObject::connect(&audio_, &QAudioOutput::volumeChanged, &context_, controls);
    QObject::connect(&audio_, &QAudioOutput::mutedChanged, &context_, controls);
    auto progress = [this] {
      if (onProgress) onProgress();
    };
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &context_, progress);
    QObject::connect(&player_, &QMediaPlayer::bufferProgressChanged, &context_, progress);
  }
  ~MediaPlayback() override {
    // Nothing is told while the player stops before its sink and output go.
    QObject::disconnect(&player_, nullptr, &context_, nullptr);
    QObject::disconnect(&sink_, nullptr, &context_, nullptr);
    QObject::disconnect(&audio_, nullptr, &context_, nullptr);
    player_.stop();
    player_.setSource(QUrl());
  }

  void setSource(const QUrl& url) override { player_.setSource(url); }
  QUrl source() const override { return player_.source(); }
  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void stop() override { player_.stop(); }
  bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
  qint64 position() const override { return player_.position(); }
  qint64 duration() const override { return player_.duration(); }
  void setPosition(qint64 ms) override { player_.setPosition(ms); }
  double bufferProgress() const override { return player_.bufferProgress(); }
  double playbackRate() const override { return player_.playbackRate(); }
  void setPlaybackRate(double rate) override { player_.setPlaybackRate(rate); }
  bool isMuted() const override { return audio_.isMuted(); }
  void setMuted(bool muted) override { audio_.setMuted(muted); }
  float volume() const override { return audio_.volume(); }
  void setVolume(float volume) override { audio_.setVolume(volume); }

 private:
  // In the reverse order of going: the player before its output and sink,
  // the connections' receiver last.
  QObject context_;
  QAudioOutput audio_;
  QVideoSink sink_;
  QMediaPlayer player_;
};

class MediaStillSource final : public VideoStillSource {
 public:
  ~MediaStillSource() override {
    // Stopping waits for the player's reading, which waits for its source.
    if (player_) {
      QObject::disconnect(player_, nullptr, &context_, nullptr);
      QObject::disconnect(sink_, nullptr, &context_, nullptr);
      player_->stop();
      player_->setVideoSink(nullptr);
    }
    delete nudge_;
    delete sink_;
    delete player_;
  }

  void open(const QUrl& url) override {
    player_ = new QMediaPlayer;
    sink_ = new QVideoSink;
    nudge_ = new QTimer;
    nudge_->setSingleShot(true);
    QObject::connect(nudge_, &QTimer::timeout, &context_, [this] { nudge(); });
    player_->setVideoSink(sink_);
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, &context_, [this](const QVideoFrame& frame) {
      if (onFrame) onFrame([frame] { return frame.toImage(); });
    });
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::InvalidMedia && onFailed) onFailed();
      // Loaded: the player stays paused; pausing makes it hand over the first frame.
      if (status == QMediaPlayer::LoadedMedia) {
        player_->pause();
        nudge_->start(1000);
      }
    });
    QObject::connect(player_, &QMediaPlayer::errorOccurred, &context_, [this](QMediaPlayer::Error error, const QString&) {
      if (error != QMediaPlayer::NoError && onFailed) onFailed();
    });
    player_->setSource(url);
  }

 private:
  // The ffmpeg player now and then stays paused and buffered without ever
  // handing over the first frame (about one read in a thousand here, more
  // often on a busy machine); seeking to the start makes it render that
  // frame. The intervals grow, so that a machine slow to decode the first
  // frame is not set back by a seek each second. Harmless when the frame
  // was on its way: whichever comes first is taken.
  void nudge() {
    player_->setPosition(0);
    nudge_->start(nudge_->interval() * 2);
  }

  QObject context_;
  QMediaPlayer* player_ = nullptr;
  QVideoSink* sink_ = nullptr;
  QTimer* nudge_ = nullptr;
};

class MediaVideos final : public VideoModule {
 public:
  VideoPlayback* createPlayback() const override {
    chooseMediaBackend();
    return new MediaPlayback;
  }
  void prepareStills() const override {
    // The same decoders as the viewer's player.
    chooseMediaBackend();
    // The media backend is set up at its first use: here, on the window's
    // thread, not on a read's thread that ends after it.
    static const QList<QMediaFormat::FileFormat> decoded = QMediaFormat().supportedFileFormats(QMediaFormat::Decode);
    Q_UNUSED(decoded);
  }
  VideoStillSource* createStillSource() const override { return new MediaStillSource; }
};

}  // namespace

}  // namespace tolvane::records

extern "C" __attribute__((visibility("default"))) const tolvane::records::VideoModule* tolvane_video_module(int version) {
  if (version != tolvane::records::kVideoModuleInterface) return nullptr;
  static const tolvane::records::MediaVideos videos;
  return &videos;
}
