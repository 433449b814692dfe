/*
 * Opens the camera in a modal-style panel and hands back the picture as the result of a coroutine.
 * The camera's callbacks and the coroutine share two heap values, the photo and a guarded dialog
 * pointer. A callback fills the photo and closes the dialog, whose finished signal resumes
 * takePhoto to return what is there.
 */
#include "capture/dialog/PhotoCaptureDialog.h"

#include "capture/tabs/CameraTab.h"
#include "capture/tabs/CaptureSourceTabs.h"
#include "core/ServiceLocator.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroSignal>

namespace tolvane::capture {

std::shared_ptr<CameraFacility> cameraFacilityOf(ServiceLocator& locator) {
  return locator.isRegistered<CameraFacility>() ? locator.get<CameraFacility>() : nullptr;
}

bool photoCaptureOffered(ServiceLocator& locator) { return locator.isRegistered<CameraFacility>(); }

QCoro::Task<std::optional<QByteArray>> takePhoto(QPointer<QWidget> context, std::shared_ptr<CameraFacility> cameras,
                                                 QString title, std::function<void()> pickInstead) {
  if (!context) co_return std::nullopt;
  auto photo = std::make_shared<std::optional<QByteArray>>();
  // The callbacks are built before the dialog exists, so they hold this empty pointer, which is
  // filled once open has returned.
  auto dialogRef = std::make_shared<QPointer<ui::AppDialog>>();
  auto* camera = new CameraTab(
      std::move(cameras),
      [photo, dialogRef](QByteArray bytes) {
        *photo = std::move(bytes);
        // The bytes are stored before closing, because closing lets the waiting coroutine read
        // them.
        if (*dialogRef) (*dialogRef)->closeWith(true);
      });
  if (pickInstead)
    camera->setPickInstead(QString::fromUtf8(kPickPictureInsteadLabel), [pickInstead, dialogRef] {
      // Runs before the close, so the pick has been asked for by the time the caller gets its
      // empty answer.
      pickInstead();
      if (*dialogRef) (*dialogRef)->closeWith(false);
    });
  // A 4 : 3 frame.
  camera->setMinimumSize(560, 420);
  ui::AppDialogParams params;
  params.title = std::move(title);
  params.kind = ui::DialogAlertKind::panel;
  params.width = 640;
  // Only a way out: the shutter lives in the camera's own picture.
  params.showConfirm = false;
  params.cancelLabel = QStringLiteral("Schließen");
  params.submitOnEnter = false;
  params.body = camera;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context.data(), std::move(params));
  if (!dialog) co_return std::nullopt;
  *dialogRef = dialog;
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  // Closing without a photo leaves the optional empty, which is the answer then.
  co_return *photo;
}

}  // namespace tolvane::capture
