// The machine's cameras come from the camera module beside the program or
// the build: its photo and filming facilities list what the machine has
// (none on a build server) without throwing, and a camera that is not
// listed is refused rather than opened.

#include "capture/tabs/CameraModule.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane::capture {
namespace {

TEST(SystemCameras, BothFacilitiesComeFromTheModuleAndRefuseACameraNotListed) {
  ASSERT_NE(cameraModule(), nullptr) << "the camera module was not loaded";
  const std::shared_ptr<CameraFacility> photos = systemCameraFacility();
  const std::shared_ptr<VideoCameraFacility> films = systemVideoCameraFacility();
  QStringList photoIds;
  QStringList filmIds;
  ASSERT_NO_THROW(photoIds = photos->listCameras());
  ASSERT_NO_THROW(films->listCameras());
  filmIds = films->listCameras();
  EXPECT_EQ(photoIds, filmIds);
  EXPECT_THROW(photos->camera(QStringLiteral("no such camera")), std::runtime_error);
  EXPECT_THROW(films->camera(QStringLiteral("no such camera")), std::runtime_error);
}

}  // namespace
}  // namespace tolvane::capture
