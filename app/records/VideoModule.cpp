/*
 * Loads the video module at the first request and hands out its players. When the module is absent
 * or makes no player, callers get a player that plays nothing, so they need no null check.
 */
#include "records/VideoModule.h"

#include "core/ProgramModule.h"

#include "VideoModuleLocation.h"

namespace tolvane::records {

namespace {

class NoPlayback final : public VideoPlayback {
 public:
  void setSource(const QUrl& url) override {
    // A non-empty URL is answered with `invalid` before setSource returns, so onStatus must be set
    // beforehand; an empty URL reports nothing.
    if (!url.isEmpty() && onStatus) onStatus(Status::invalid);
  }
  QUrl source() const override { return {}; }
  void play() override {}
  void pause() override {}
  void stop() override {}
  bool isPlaying() const override { return false; }
  qint64 position() const override { return 0; }
  qint64 duration() const override { return 0; }
  void setPosition(qint64) override {}
  double bufferProgress() const override { return 0; }
  double playbackRate() const override { return 1.0; }
  void setPlaybackRate(double) override {}
  bool isMuted() const override { return false; }
  void setMuted(bool) override {}
  float volume() const override { return 1.0f; }
  void setVolume(float) override {}
};

}  // namespace

const VideoModule* videoModule() {
  // The static keeps the first result, null included, so a failed load is not tried again in the
  // same run.
  static const VideoModule* const module = programModuleInterface<VideoModule>(
      TOLVANE_VIDEO_MODULE_FILE, TOLVANE_VIDEO_MODULE_BUILD_PATH, "tolvane_video_module", kVideoModuleInterface);
  return module;
}

std::unique_ptr<VideoPlayback> createVideoPlayback() {
  if (const VideoModule* module = videoModule())
    if (VideoPlayback* playback = module->createPlayback()) return std::unique_ptr<VideoPlayback>(playback);
  return std::make_unique<NoPlayback>();
}

}  // namespace tolvane::records
