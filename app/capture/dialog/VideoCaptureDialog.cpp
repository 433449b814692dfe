/*
 * Shows the recording control in a dialog and answers whether a video was stored. The control's
 * stored signal sets a shared flag and closes the dialog; its finished signal then resumes
 * recordVideo, which returns the flag. The video itself goes through the caller's store and never
 * through this result.
 */
#include "capture/dialog/VideoCaptureDialog.h"

#include "core/ServiceLocator.h"
#include "ui/feedback/Dialog.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QStandardPaths>

namespace tolvane::capture {

std::shared_ptr<VideoCameraFacility> videoCameraFacilityOf(ServiceLocator& locator) {
  return locator.isRegistered<VideoCameraFacility>() ? locator.get<VideoCameraFacility>() : nullptr;
}

bool videoCaptureOffered(ServiceLocator& locator) { return locator.isRegistered<VideoCameraFacility>(); }

QString videoRecordingFolder() {
  // Only composes the path; the folder is not created here.
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
      .filePath(QStringLiteral("video-recordings"));
}

QCoro::Task<bool> recordVideo(QPointer<QWidget> context, std::shared_ptr<VideoCameraFacility> cameras,
                              VideoStore store, std::function<void()> pickInstead) {
  if (!context) co_return false;
  auto stored = std::make_shared<bool>(false);
  // Shared with the callbacks and filled after open, since the control has to exist before the
  // dialog that takes it as body.
  auto dialogRef = std::make_shared<QPointer<ui::AppDialog>>();
  auto* control = new VideoCaptureControl(std::move(cameras), std::move(store), videoRecordingFolder());
  // With the control as context object the connection ends when the control is destroyed.
  QObject::connect(control, &VideoCaptureControl::stored, control, [stored, dialogRef] {
    *stored = true;
    if (*dialogRef) (*dialogRef)->closeWith(true);
  });
  if (pickInstead)
    control->setPickInstead(QString::fromUtf8(kPickVideoInsteadLabel), [pickInstead, dialogRef] {
      // Closes first and picks afterwards; the flag stays false, so recordVideo answers false even
      // if the picked video is stored later.
      if (*dialogRef) (*dialogRef)->closeWith(false);
      pickInstead();
    });
  // A 4 : 3 frame.
  control->setMinimumSize(560, 420);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Filmen");
  params.kind = ui::DialogAlertKind::panel;
  params.width = 640;
  params.hideButtons = true;
  params.body = control;
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context.data(), std::move(params));
  if (!dialog) co_return false;
  *dialogRef = dialog;
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  co_return *stored;
}

}  // namespace tolvane::capture
