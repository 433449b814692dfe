#include "capture/tabs/CameraModule.h"

#include "core/ProgramModule.h"

#include "CameraModuleLocation.h"

#include <stdexcept>

namespace tolvane::capture {

namespace {

// Without the module: a machine without cameras to the tabs.
class NoCameras final : public CameraFacility {
 public:
  QStringList listCameras() override { return {}; }
  std::unique_ptr<CameraDevice> camera(const QString&) override { throw std::runtime_error("camera not listed"); }
};

class NoVideoCameras final : public VideoCameraFacility {
 public:
  QStringList listCameras() override { return {}; }
  std::unique_ptr<VideoCamera> camera(const QString&) override { throw std::runtime_error("camera not listed"); }
};

}  // namespace

const CameraModule* cameraModule() {
  // A function-local static, so loading is tried once per run: a null result is kept too, and
  // later calls do not try again.
  static const CameraModule* const module = programModuleInterface<CameraModule>(
      TOLVANE_CAMERA_MODULE_FILE, TOLVANE_CAMERA_MODULE_BUILD_PATH, "tolvane_camera_module", kCameraModuleInterface);
  return module;
}

std::shared_ptr<CameraFacility> systemCameraFacility() {
  if (const CameraModule* module = cameraModule())
    if (CameraFacility* cameras = module->createCameraFacility()) return std::shared_ptr<CameraFacility>(cameras);
  return std::make_shared<NoCameras>();
}

std::shared_ptr<VideoCameraFacility> systemVideoCameraFacility() {
  if (const CameraModule* module = cameraModule())
    if (VideoCameraFacility* cameras = module->createVideoCameraFacility())
      return std::shared_ptr<VideoCameraFacility>(cameras);
  return std::make_shared<NoVideoCameras>();
}

}  // namespace tolvane::capture
