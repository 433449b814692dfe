// The lock over the application while the backend imports the practice's
// data: it follows the import monitor's reads of the practice row, and a
// mark that outlived the monitor's stale limit no longer locks.
#include "../../data/tests/RepositoryFixture.h"
#include "data/sync/DataWindow.h"
#include "onboarding/DataTransferLock.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include <QLabel>

namespace tolvane::onboarding {
namespace {

using ::tolvane::testing::await;

class TransferLockTest : public ::tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    ui::applyTheme(*qApp);
    signIn();
  }
  void markImport(std::optional<DateTime> since) {
    fx.backend().updateRow("office", office(),
                           Json{{"import_running_since", since ? Json(toStd(since->toIso8601String())) : Json(nullptr)}});
  }
  DateTime now = DateTime::utc(2026, 3, 12, 9, 0);
};

TEST_F(TransferLockTest, TheLockCoversTheAppWhileAnImportRunsAndGoesWhenItEndsOrGoesStale) {
  DataImportMonitor::Options options;
  options.staleLimit = std::chrono::minutes(10);
  options.clock = [this] { return now; };
  DataImportMonitor monitor(&client, options);
  QWidget window;
  auto* lock = new DataTransferLock(&monitor, &window);
  window.resize(900, 600);
  lock->setGeometry(window.rect());  // as the shell places its layers
  window.show();
  EXPECT_FALSE(lock->isLocking());

  markImport(now.addSeconds(-60));
  EXPECT_TRUE(await(monitor.refreshFromBackend(office())));
  EXPECT_TRUE(lock->isLocking());
  QStringList texts;
  for (auto* l : lock->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Daten werden übertragen"));
  const QString folder = qEnvironmentVariable("TOLVANE_SHOT_DIR");
  if (!folder.isEmpty()) window.grab().save(folder + "/data_transfer_lock.png");

  // The import ends: the lock goes without anybody doing anything.
  markImport(std::nullopt);
  EXPECT_FALSE(await(monitor.refreshFromBackend(office())));
  EXPECT_FALSE(lock->isLocking());

  // An import that stopped without clearing its mark locks only until the
  // mark is older than the stale limit.
  markImport(now);
  await(monitor.refreshFromBackend(office()));
  EXPECT_TRUE(lock->isLocking());
  now = now.addSeconds(11 * 60);
  EXPECT_FALSE(await(monitor.refreshFromBackend(office())));
  EXPECT_FALSE(lock->isLocking());
}

TEST(TransferLock, WithoutAMonitorNothingIsShown) {
  QWidget window;
  auto* lock = new DataTransferLock(nullptr, &window);
  window.show();
  EXPECT_FALSE(lock->isLocking());
}

}  // namespace
}  // namespace tolvane::onboarding
