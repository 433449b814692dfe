#pragma once
// Inside the camera module: the start shared by the photo and the filming
// camera.

#include <QCoro/QCoroTask>

class QCamera;

namespace tolvane::capture {

class VideoCameraFacility;

// Starts a Qt camera and waits until it runs (at most 10 s); an error while
// starting ends the wait. Throws when it does not run.
QCoro::Task<void> startCamera(QCamera& camera);

// The filming cameras (module/SystemVideoCamera.cpp); the caller owns it.
VideoCameraFacility* newSystemVideoCameraFacility();

}  // namespace tolvane::capture
