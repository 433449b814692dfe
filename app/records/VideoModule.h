#pragma once
// The videos' players on Qt Multimedia, from a module of the program's own
// loaded at the first video (Qt Multimedia, with PulseAudio and its codecs,
// is not linked into the program, whose every start would load it). The
// viewer's controls and the tiles stay with the program; the module plays
// and hands over pictures and plain states through callbacks.

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

namespace tolvane::records {

// One player with its sound output and its frames.
class VideoPlayback {
 public:
  // The media's state as the viewer needs it: read far enough to show its
  // first frame (loaded or buffered), not readable, or anything else.
  enum class Status { other, loaded, invalid };
  virtual ~VideoPlayback() = default;  // stops
  virtual void setSource(const QUrl& url) = 0;
  virtual QUrl source() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;
  virtual qint64 position() const = 0;  // ms
  virtual qint64 duration() const = 0;  // ms
  virtual void setPosition(qint64 ms) = 0;
  virtual double bufferProgress() const = 0;  // 0 … 1
  virtual double playbackRate() const = 0;
  virtual void setPlaybackRate(double rate) = 0;
  virtual bool isMuted() const = 0;
  virtual void setMuted(bool muted) = 0;
  virtual float volume() const = 0;
  virtual void setVolume(float volume) = 0;

  // Told on the player's thread: each frame as a picture (a null one is
  // not told); the media's state; an error; the playing state, the volume
  // or the muting changed; the position or the buffered share moved.
  std::function<void(const QImage&)> onFrame;
  std::function<void(Status)> onStatus;
  std::function<void()> onError;
  std::function<void()> onControls;
  std::function<void()> onProgress;
};

// A frame of a still's read: makes its picture when called (on the
// window's thread: converting it may need the window's graphics).
using VideoStillFrame = std::function<QImage()>;

// The paused player of one still's read, made, used and deleted on the
// read's own thread. Once loaded it stays paused, which makes it hand over
// the first frame; now and then it is asked again (see the module).
class VideoStillSource {
 public:
  virtual ~VideoStillSource() = default;  // stops, which waits for its reading
  virtual void open(const QUrl& url) = 0;
  std::function<void(const VideoStillFrame&)> onFrame;
  std::function<void()> onFailed;
};

class VideoModule {
 public:
  virtual ~VideoModule() = default;
  // A new player (the caller owns it), on the calling thread.
  virtual VideoPlayback* createPlayback() const = 0;
  // Sets the media backend up on the calling thread (the window's) before
  // the first still's read.
  virtual void prepareStills() const = 0;
  virtual VideoStillSource* createStillSource() const = 0;
};

// The module's players, loaded at the first call; null when the module is
// missing or of another build (the cause logged).
const VideoModule* videoModule();

// The module's player; without the module one that reads nothing (every
// video it is given is not readable).
std::unique_ptr<VideoPlayback> createVideoPlayback();

// The module's one function, `tolvane_video_module(version)`.
inline constexpr int kVideoModuleInterface = 1;
using VideoModuleEntry = const VideoModule* (*)(int version);

}  // namespace tolvane::records
