// The badges' counter as the records area registers it, over the local
// backend: the practice's messaging switch is no column of the local
// practice row, so the counter asks the backend for it once it knows the
// practice, and a switch turned off on another device shows on the messages
// entry without anyone opening the messages page first.

#include "../../data/tests/RepositoryFixture.h"

#include "data/readmodels/PrescriptionReadModel.h"
#include "records/PendingItems.h"
#include "records/RecordsRegistration.h"
#include "shell/AreaRegistration.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/ScaffoldServices.h"

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using tolvane::testing::runUntil;

class PendingItemsWiringTest : public tolvane::testing::RepositoryTest {
 protected:
  void TearDown() override {
    shell::mainNavBadges().emit({});
    shell::heldAppointmentMailsCount().emit(0);
    shell::expiredPrescriptionPatientIds().emit({});
    shell::expiredPrescriptionCounts().emit({});
  }
  // The records area's service step of the counter, run on this locator.
  void registerCounter() {
    const QString type = QString::fromStdString(ServiceLocator::typeName(typeid(PendingItemsCounter)));
    for (const shell::AreaOffer& offer : recordsArea().offers) {
      if (!offer.step || offer.step->type != type) continue;
      shell::RegistrationContext context;
      context.backend = std::shared_ptr<BackendClient>(&client, [](BackendClient*) {});
      offer.step->registerIn(locator, context);
      return;
    }
    FAIL() << "the records area offers no counter";
  }
  StreamCombiner combiner;
};

TEST_F(PendingItemsWiringTest, MessagingSwitchedOffElsewhereShowsOnTheMessagesEntry) {
  writeAsAnotherDevice(QStringLiteral("office"), office(), Json{{"messaging_enabled", false}});
  ASSERT_TRUE(openWithPrescriptions(combiner));
  ASSERT_TRUE(offices().messagingEnabledFlag().state()) << "this device has not asked yet";
  ASSERT_NO_FATAL_FAILURE(registerCounter());
  ASSERT_TRUE(locator.isRegistered<PendingItemsCounter>());
  ASSERT_TRUE(runUntil([&] { return !locator.get<PendingItemsCounter>()->snapshot().messagingEnabled; }));
  const shell::MainNavBadges badges = shell::mainNavBadges().state();
  ASSERT_TRUE(badges.contains(shell::MainNavItemType::communication));
  EXPECT_TRUE(badges.value(shell::MainNavItemType::communication)
                  .message.value_or(QString())
                  .contains(QStringLiteral("Nachrichtenversand ist abgeschaltet")));
}

}  // namespace
}  // namespace tolvane::records
