#include "onboarding/PracticeData.h"

#include "core/Json.h"
#include "core/Log.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/SyncManager.h"
#include "model/Office.h"

namespace tolvane::onboarding {

QCoro::Task<void> updatePracticeData(OfficeService& office, PracticeDataFields fields) {
  if (fields.isEmpty()) co_return;
  const std::optional<Office> row = office.currentOffice();
  if (!row || !row->id) {
    log(QStringLiteral("No office found to update practice data."));
    throw NoCurrentOfficeError();
  }
  Json changes = Json::object();
  auto put = [&changes](const char* column, const std::optional<QString>& value) {
    if (value) changes[column] = toStd(*value);
  };
  put("name", fields.name);
  put("street", fields.street);
  put("house_number", fields.houseNumber);
  put("zip", fields.zip);
  put("city", fields.city);
  put("phone_number", fields.phoneNumber);
  if (fields.zip) changes["federal_state"] = jsonOrNull(federalStateCodeForZip(fields.zip));
  const qint64 id = *row->id;
  const bool changed = co_await office.updateOffice(id, std::move(changes));
  if (!changed) throw OfficeNotUpdatedError(id);
}

}  // namespace tolvane::onboarding
