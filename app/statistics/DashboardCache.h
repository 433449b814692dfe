#pragma once
// The patient-app appointment overview kept on the device: one value in
// memory and its copy in the preference `client_dashboard_cache_v1`. Only
// the sign-out touches it, to drop both.

#include "core/Json.h"

#include <optional>

namespace tolvane {
class ServiceLocator;
namespace shell {
class PreferenceStore;
}
}  // namespace tolvane

namespace tolvane::statistics {

inline constexpr const char* kDashboardCacheKey = "client_dashboard_cache_v1";

class DashboardCache {
 public:
  // Without a store only the value in memory is dropped.
  explicit DashboardCache(shell::PreferenceStore* preferences = nullptr) : preferences_(preferences) {}

  const std::optional<Json>& value() const { return value_; }
  void setValue(std::optional<Json> value) { value_ = std::move(value); }

  // Drops the value and removes the preference; a failure is logged as
  // "⚠️ Dashboard-Cache löschen: …" and goes no further.
  void clear();

 private:
  shell::PreferenceStore* preferences_;
  std::optional<Json> value_;
};

// The sign-out's step for the cache: clears it when it was created.
void clearDashboardCacheOnSignOut(ServiceLocator& locator);

}  // namespace tolvane::statistics
