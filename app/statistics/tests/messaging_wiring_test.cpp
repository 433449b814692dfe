// The statistics page as its area registers it, over the local backend: the
// e-mail button of the filter bar follows the practice's messaging switch,
// also when another device switched it off before the page was opened.

#include "../../data/tests/RepositoryFixture.h"

#include "access/ActiveAccess.h"
#include "access/PermissionService.h"
#include "data/repositories/CurrentPracticeService.h"
#include "shell/AreaRegistration.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "statistics/StatisticsPage.h"
#include "statistics/StatisticsRegistration.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

const char* kMessagingOffText =
    "Der Nachrichtenversand ist deaktiviert — es würde nichts zugestellt. Wieder einschalten unter Nachrichten → "
    "Einstellungen.";

// One appointment of a patient with an e-mail address: the selection is not
// empty, so only the messaging switch can turn the button off.
AppointmentItems oneSelectable() {
  auto patient = std::make_shared<Patient>();
  patient->id = 10;
  patient->firstName = QStringLiteral("Eva");
  patient->lastName = QStringLiteral("Meier");
  patient->email = QStringLiteral("eva@example.org");
  patient->gender = QStringLiteral("female");
  auto a = std::make_shared<AppointmentWithDetails>();
  a->appointment.edit().id = 1;
  a->appointment.edit().start = DateTime::local(2026, 5, 20, 9);
  a->appointment.edit().status = QStringLiteral("planned");
  a->patient = patient;
  return AppointmentItems(QList<Shared<AppointmentWithDetails>>{a});
}

class StatisticsMessagingWiringTest : public tolvane::testing::RepositoryTest {};

TEST_F(StatisticsMessagingWiringTest, TheEmailButtonFollowsThePracticesMessagingSwitch) {
  writeAsAnotherDevice(QStringLiteral("office"), office(), Json{{"messaging_enabled", false}});
  ASSERT_TRUE(openPractice());
  ASSERT_TRUE(offices().messagingEnabledFlag().state()) << "this device has not asked yet";

  ServiceLocator& app = ServiceLocator::instance();
  app.registerSingleton<OfficeService>(std::shared_ptr<OfficeService>(&offices(), [](OfficeService*) {}));
  StreamController<access::ActiveAccess> accesses{Replay::Latest};
  StreamController<std::optional<Office>> officeRows{Replay::Latest};
  auto permissions = std::make_shared<access::PermissionService>(accesses.stream(), officeRows.stream());
  app.registerSingleton<access::PermissionService>(permissions);
  UserProfile profile;
  profile.id = 1;
  profile.role = QStringLiteral("admin");
  access::ActiveAccess acting;
  acting.profile = profile;
  accesses.add(acting);
  officeRows.add(*offices().currentOffice());
  tolvane::testing::drainEvents();
  ASSERT_TRUE(permissions->can(OfficePermission::messagesTab));

  shell::installArea(statisticsArea());
  std::unique_ptr<QWidget> built(shell::buildRoutePage({shell::StatisticsRoute()}));
  auto* page = qobject_cast<StatisticsPage*>(built.get());
  ASSERT_NE(page, nullptr) << "the route builds the statistics page";
  ASSERT_NE(page->emailButton(), nullptr);
  page->dashboard()->setAppointments(oneSelectable());
  ASSERT_EQ(page->dashboard()->emailSelection().size(), 1);

  // The page asks the backend as it opens: the switch turned off elsewhere.
  ASSERT_TRUE(runUntil([&] { return !page->emailButton()->isEnabled(); }));
  EXPECT_EQ(page->emailButton()->toolTip(), QString::fromUtf8(kMessagingOffText));

  // Switched on and off again on this device, while the page is open.
  await(offices().updateMessagingEnabled(true));
  ASSERT_TRUE(runUntil([&] { return page->emailButton()->isEnabled(); }));
  EXPECT_TRUE(page->emailButton()->toolTip().isEmpty());
  await(offices().updateMessagingEnabled(false));
  ASSERT_TRUE(runUntil([&] { return !page->emailButton()->isEnabled(); }));
  EXPECT_EQ(page->emailButton()->toolTip(), QString::fromUtf8(kMessagingOffText));

  built.reset();
  permissions->dispose();
  app.reset();
}

}  // namespace
}  // namespace tolvane::statistics
