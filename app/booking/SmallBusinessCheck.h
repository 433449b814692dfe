#pragma once
// The current year's revenue from appointments without prescription, for
// the small-business notice of a booking without prescription. Reads the
// local tables only; when the data window starts after 1 January, the
// appointments come from the complete local tables. UI thread only.

#include "appointments/PrescriptionValidity.h"
#include "core/DateTime.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tolvane {

class ServiceLocator;

class SmallBusinessCheckService {
 public:
  // `now` gives the current year (the current time when empty).
  explicit SmallBusinessCheckService(ServiceLocator& locator, std::function<DateTime()> now = {});

  // Throws when the appointments cannot be read in time or a repository is
  // missing; the booking logs that and skips the notice.
  QCoro::Task<SmallBusinessRevenue> loadCurrentYear();

 private:
  ServiceLocator& locator_;
  std::function<DateTime()> now_;
};

}  // namespace tolvane
