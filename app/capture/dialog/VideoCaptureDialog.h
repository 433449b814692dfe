#pragma once
// "Filmen": the video recording control in a dialog of its own (4 : 3,
// closed by a click beside it). The control stores its recording through
// the caller's store; a stored video closes the dialog. UI thread only.

#include "capture/tabs/VideoCaptureControl.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::capture {

inline constexpr const char* kPickVideoInsteadLabel = "Video vom Gerät wählen";

// The registered cameras that film; none without them.
std::shared_ptr<VideoCameraFacility> videoCameraFacilityOf(ServiceLocator& locator);
bool videoCaptureOffered(ServiceLocator& locator);
// Where recordings wait until they are stored: the program's private data folder.
QString videoRecordingFolder();

// True when a video was stored. With `pickInstead`, the no-camera text
// offers "Video vom Gerät wählen": the dialog closes and `pickInstead` runs.
QCoro::Task<bool> recordVideo(QPointer<QWidget> context, std::shared_ptr<VideoCameraFacility> cameras,
                              VideoStore store, std::function<void()> pickInstead = {});

}  // namespace tolvane::capture
