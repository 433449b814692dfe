#pragma once
// The cameras on Qt Multimedia, from a module of the program's own loaded at
// the first use of a camera (Qt Multimedia and its widgets, with PulseAudio
// and its codecs, are not linked into the program, whose every start would
// load them). UI thread only.

#include "capture/tabs/Camera.h"
#include "capture/tabs/VideoCamera.h"

namespace tolvane::capture {

class CameraModule {
 public:
  virtual ~CameraModule() = default;
  // New facilities; the caller owns them.
  virtual CameraFacility* createCameraFacility() const = 0;
  virtual VideoCameraFacility* createVideoCameraFacility() const = 0;
};

// The module's cameras, loaded at the first call; null when the module is
// missing or of another build (the cause logged).
const CameraModule* cameraModule();

// The module's one function, `tolvane_camera_module(version)`.
inline constexpr int kCameraModuleInterface = 1;
using CameraModuleEntry = const CameraModule* (*)(int version);

}  // namespace tolvane::capture
