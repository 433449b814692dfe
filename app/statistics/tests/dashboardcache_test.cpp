// The sign-out drops the patient-app overview cache, in memory and in the
// preference file.

#include "statistics/DashboardCache.h"

#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// Signs out twice against one locator in which the cache is registered but not yet built. The
// first sign-out comes before anything has asked for the cache and must neither build it nor touch
// the stored text. The second follows a get and a setValue, and must clear the value and its key
// while the unrelated key stays.
TEST(DashboardCacheSignOut, ClearsTheValueAndThePreferenceOnlyOfACreatedCache) {
  QTemporaryDir dir;
  auto prefs = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
  const QString key = QString::fromLatin1(kDashboardCacheKey);
  prefs->setText(key, QStringLiteral("{\"n\":1}"));
  prefs->setText(QStringLiteral("other"), QStringLiteral("kept"));

  ServiceLocator locator;
  // The lambda holds a raw pointer and runs only at the first get, so prefs must still be alive
  // then.
  locator.registerLazySingleton<DashboardCache>([p = prefs.get()] { return std::make_shared<DashboardCache>(p); });
  clearDashboardCacheOnSignOut(locator);
  EXPECT_FALSE(locator.isCreated<DashboardCache>()) << "an unused cache is not built by the sign-out";
  EXPECT_EQ(prefs->text(key), QStringLiteral("{\"n\":1}"));

  locator.get<DashboardCache>()->setValue(Json{{"n", 1}});
  clearDashboardCacheOnSignOut(locator);
  EXPECT_EQ(locator.get<DashboardCache>()->value(), std::nullopt);
  EXPECT_EQ(prefs->text(key), std::nullopt);
  EXPECT_EQ(prefs->text(QStringLiteral("other")), QStringLiteral("kept"));
  // The file itself holds no trace of it either.
  shell::PreferenceStore reread(dir.filePath(QStringLiteral("prefs.ini")));
  EXPECT_EQ(reread.text(key), std::nullopt);
}

}  // namespace
}  // namespace tolvane::statistics
