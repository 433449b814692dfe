/*
 * Forgets the dashboard overview at sign-out, in memory and in the preferences, without letting a
 * failed removal stop the sign-out.
 */
#include "statistics/DashboardCache.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"

#include <exception>

namespace tolvane::statistics {

void DashboardCache::clear() {
  // Dropped first, so the memory copy is gone even when the removal throws.
  value_.reset();
  if (!preferences_) return;
  try {
    preferences_->remove(QString::fromLatin1(kDashboardCacheKey));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Dashboard-Cache löschen: ") + QString::fromUtf8(e.what()));
  }
}

void clearDashboardCacheOnSignOut(ServiceLocator& locator) {
  if (locator.isCreated<DashboardCache>()) locator.get<DashboardCache>()->clear();
}

}  // namespace tolvane::statistics
