// OfficeService::isMessagingEnabled: the practice's messaging switch, read
// from the backend (the column is the server's to write and is not part of
// the local practice row). A row that was read is kept, a failed read not.

#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"

#include "core/Log.h"

namespace tolvane {

QCoro::Task<bool> OfficeService::isMessagingEnabled() {
  QPointer<OfficeService> self(this);
  std::optional<qint64> officeId;
  try {
    officeId = currentOfficeId();
  } catch (const NoCurrentOfficeError&) {
    co_return true;
  }
  if (messagingEnabledRead_ && messagingEnabledRead_->first == *officeId) co_return messagingEnabledRead_->second;
  if (!client_) co_return true;
  std::optional<bool> value;
  try {
    const PostgrestQuery query = client_->from(QStringLiteral("office"))
                                     .select(QStringLiteral("messaging_enabled"))
                                     .eq(QStringLiteral("id"), *officeId)
                                     .maybeSingle();
    QCoro::Task<Json> fetching = query.execute();
    const Json row = co_await std::move(fetching);
    if (row.is_object())
      value = !(row.contains("messaging_enabled") && row["messaging_enabled"].is_boolean()) ||
              row["messaging_enabled"].get<bool>();
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ messaging_enabled nicht lesbar: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return value.value_or(true);
  if (value) messagingEnabledRead_ = std::pair<qint64, bool>{*officeId, *value};
  messagingEnabled_.emit(value.value_or(true));
  co_return value.value_or(true);
}

}  // namespace tolvane
