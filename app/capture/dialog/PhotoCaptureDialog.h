#pragma once
// The camera as a dialog of its own, for the photo sheets ("Fotografieren"
// of a user's, a therapist's or a patient's picture, the appointment's
// media): the live picture and the shutter; the photo's JPEG bytes are the
// answer, none when the dialog was closed without one. The camera opens
// with the dialog and is released when it closes. UI thread only.

#include "capture/tabs/Camera.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::capture {

// The registered cameras; none without them.
std::shared_ptr<CameraFacility> cameraFacilityOf(ServiceLocator& locator);
// Whether the photo sheets offer "Fotografieren": the program has cameras to ask.
bool photoCaptureOffered(ServiceLocator& locator);

// With `pickInstead`, the no-camera text offers "Bild vom Gerät wählen":
// the dialog closes without a photo and `pickInstead` has run, so the
// caller can open its file pick.
QCoro::Task<std::optional<QByteArray>> takePhoto(QPointer<QWidget> context, std::shared_ptr<CameraFacility> cameras,
                                                 QString title = QStringLiteral("Fotografieren"),
                                                 std::function<void()> pickInstead = {});

}  // namespace tolvane::capture
