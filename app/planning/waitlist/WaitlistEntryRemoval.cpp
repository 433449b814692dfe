#include "planning/waitlist/WaitlistEntryRemoval.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "ui/feedback/Toast.h"

namespace tolvane {

QCoro::Task<bool> removeWaitlistEntryAfterBooking(ServiceLocator& locator, std::optional<qint64> entryId,
                                                  QPointer<QWidget> root) {
  if (!entryId || !locator.isRegistered<EntityRepository>()) co_return false;
  if (!co_await locator.get<EntityRepository>()->softDelete<WaitlistEntry>(*entryId)) co_return false;
  try {
    if (locator.isRegistered<db::WaitlistEntryDao>()) locator.get<db::WaitlistEntryDao>()->deleteByIds({*entryId});
  } catch (...) {
    log(QStringLiteral("⚠️ Lokaler Warteeintrag nicht gelöscht: ") + errorText(std::current_exception()));
    // The entry is deleted on the server, which is what counts; the local copy's delete changes nothing of that.
  }
  if (locator.isRegistered<ui::ToastService>())
    locator.get<ui::ToastService>()->showInfo(root, QStringLiteral("Warteeintrag gelöscht."), std::nullopt);
  co_return true;
}

}  // namespace tolvane
