#pragma once
// The import of the billing centre's master data: cost bearers and remedy
// position prices read from CSV text and put in place of the practice's
// live rows of that table in one backend transaction, then mirrored into
// the local tables. A text without a valid row changes nothing. UI thread.

#include "practice/insurers/GkvImportRules.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::practice {

class GkvTariffService {
 public:
  // Takes the backend client, OfficeService and the two table access
  // objects from `locator` at each call.
  explicit GkvTariffService(ServiceLocator& locator) : locator_(locator) {}
  // Backend failures are raised; nothing is then changed (locally or remotely).
  QCoro::Task<ImportResult> importInsurers(QString csv);
  QCoro::Task<ImportResult> importTariffs(QString csv);

 private:
  ServiceLocator& locator_;
};

}  // namespace tolvane::practice
