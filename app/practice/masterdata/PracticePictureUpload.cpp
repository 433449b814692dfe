/*
 * Runs one picture upload from the file dialog to the practice row: a file is picked, the backend
 * client and the practice service are fetched if registered, and the shared storing routine does
 * the rest and gives the answer. practicePictureToast words that answer for the user.
 */
#include "practice/masterdata/PracticePictureUpload.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"

#include <QPointer>

namespace tolvane::practice {

QCoro::Task<std::optional<bool>> uploadPracticePicture(ServiceLocator& locator, QWidget* context, qint64 officeId,
                                                       ui::OfficePictureKind kind, PickImageFile pick) {
  if (!pick) pick = ui::pickImageFile;
  // Said before the file dialog opens: the log shows a choice that never ended.
  const QString what =
      kind == ui::OfficePictureKind::invoiceLogo ? QStringLiteral("invoice logo") : QStringLiteral("office image");
  log(QStringLiteral("🖼️ Selecting %1 for upload (officeId=%2)...").arg(what).arg(officeId));
  // The pick returns its file directly, without a suspension, so context is not needed any more
  // once the storing begins.
  const std::optional<ui::PickedImageFile> file = pick(context);
  if (!file) {
    log(QStringLiteral("ℹ️ Office image selection canceled."));
    co_return std::nullopt;
  }
  ui::BrandingStore store;
  store.officeId = officeId;
  if (locator.isRegistered<BackendClient>()) store.client = locator.get<BackendClient>().get();
  std::shared_ptr<OfficeService> offices =
      locator.isRegistered<OfficeService>() ? locator.get<OfficeService>() : std::shared_ptr<OfficeService>();
  // The lambda shares ownership of the service, which therefore lives through the write. A
  // coroutine lambda reads its captures from the lambda object, not from its own frame, hence the
  // wrapper. Without a service it answers false.
  QCoro::Task<bool> storing = ui::storeOfficePicture(
      store, kind, file->bytes, file->extension, ownedCoroutine([offices](qint64 id, Json fields) -> QCoro::Task<bool> {
        if (!offices) co_return false;
        co_return co_await offices->updateOffice(id, std::move(fields));
      }));
  co_return co_await std::move(storing);
}

QString practicePictureToast(ui::OfficePictureKind kind, bool stored) {
  const bool logo = kind == ui::OfficePictureKind::invoiceLogo;
  if (stored) return logo ? QStringLiteral("Logo hochgeladen.") : QStringLiteral("Bild hochgeladen.");
  return logo ? QStringLiteral("Logo konnte nicht hochgeladen werden.")
              : QStringLiteral("Bild konnte nicht hochgeladen werden.");
}

}  // namespace tolvane::practice
