/*
 * Gathers the given fields into one JSON change set and sends it to the current office's row, then
 * logs the names of the written columns but not their values.
 */
#include "onboarding/PracticeData.h"

#include "core/Json.h"
#include "core/Log.h"

#include <QStringList>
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
  QStringList written;
  auto put = [&changes, &written](const char* column, const std::optional<QString>& value) {
    // nullopt leaves the column untouched, whereas an empty string is a value and gets written.
    if (!value) return;
    changes[column] = toStd(*value);
    written << QString::fromUtf8(column);
  };
  put("name", fields.name);
  put("street", fields.street);
  put("house_number", fields.houseNumber);
  put("zip", fields.zip);
  if (fields.zip) {
    // Goes along with each written postal code, as null when no state can be derived; otherwise
    // the state of the previous code would stay beside the new one.
    changes["federal_state"] = jsonOrNull(federalStateCodeForZip(fields.zip));
    written << QStringLiteral("federal_state");
  }
  put("city", fields.city);
  put("phone_number", fields.phoneNumber);
  put("email", fields.email);
  put("website", fields.website);
  const qint64 id = *row->id;
  const bool changed = co_await office.updateOffice(id, std::move(changes));
  if (!changed) throw OfficeNotUpdatedError(id);
  log(QStringLiteral("✅ Updated practice data for office %1: %2").arg(id).arg(written.join(QStringLiteral(", "))));
}

}  // namespace tolvane::onboarding
