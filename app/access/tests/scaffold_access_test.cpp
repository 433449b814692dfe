// The main scaffold's view of the access session: the PIN prompt per kind of
// access, the PIN state and the lock, and the change signal.

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "access/ScaffoldAccess.h"
#include "core/ServiceLocator.h"
#include "shell/scaffold/MainNavigation.h"

#include "AccessTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

TEST(ScaffoldAccess, ThePinPromptNamesTheKindOfAccess) {
  struct Case {
    ActiveAccessType type;
    std::optional<qint64> userId, therapistId;
    const char* text;
  };
  const Case cases[] = {
      {ActiveAccessType::therapist, std::nullopt, 4, "Bitte einen PIN für diesen Therapeuten vergeben."},
      {ActiveAccessType::localUser, 3, std::nullopt, "Bitte einen PIN für diesen Benutzer vergeben."},
      {ActiveAccessType::therapist, std::nullopt, std::nullopt, "Bitte einen PIN vergeben."},
      {ActiveAccessType::authenticatedUser, 3, std::nullopt, "Bitte einen PIN vergeben."},
  };
  for (const Case& c : cases) {
    ActiveAccess access;
    access.type = c.type;
    access.userId = c.userId;
    access.therapistId = c.therapistId;
    EXPECT_EQ(scaffoldPinPromptText(access), QString::fromUtf8(c.text));
  }
}

TEST(ScaffoldAccess, APersonWithoutPinIsNotLockedAndChangesAreSignalled) {
  ServiceLocator locator;
  auto service = std::make_shared<AccessSessionService>(AccessSessionService::Sources{});
  locator.registerSingleton<AccessSessionService>(service);
  AccessScaffoldSource source(locator);
  int changes = 0;
  QObject::connect(&source, &shell::ScaffoldAccessSource::changed, [&] { ++changes; });

  ActiveAccess access;
  access.profile = testing::profileRow(1, QStringLiteral("u-1"), /*pin=*/false);
  access.type = ActiveAccessType::authenticatedUser;
  service->publish(access);
  testing::drainEvents();
  EXPECT_GE(changes, 1);
  EXPECT_TRUE(source.needsPinSetup());
  EXPECT_EQ(source.role(), UserRole::admin);
  source.lockNow(nullptr);
  EXPECT_FALSE(source.isLocked());

  access.profile = testing::profileRow(1, QStringLiteral("u-1"), /*pin=*/true);
  service->publish(access);
  testing::drainEvents();
  EXPECT_FALSE(source.needsPinSetup());
  source.lockNow(nullptr);
  EXPECT_TRUE(source.isLocked());
  // Without a permission service there is no permission set.
  EXPECT_FALSE(source.permissions().has_value());
}

// Only a stored session's start before the account's row has answered
// leaves the person unknown; a device locked for its PIN knows who it is.
TEST(ScaffoldAccess, ThePersonIsPendingOnlyUntilTheAccountsRowHasAnswered) {
  ServiceLocator locator;
  auto service = std::make_shared<AccessSessionService>(AccessSessionService::Sources{});
  locator.registerSingleton<AccessSessionService>(service);
  AccessScaffoldSource source(locator);
  EXPECT_FALSE(source.personPending());

  ActiveAccess access;
  access.locked = true;
  access.profilePending = true;
  service->publish(access);
  testing::drainEvents();
  EXPECT_TRUE(source.personPending());

  access.profilePending = false;
  access.profile = testing::profileRow(1, QStringLiteral("u-1"), /*pin=*/true);
  access.type = ActiveAccessType::authenticatedUser;
  service->publish(access);
  testing::drainEvents();
  EXPECT_TRUE(source.isLocked());
  EXPECT_FALSE(source.personPending());

  // Answered without a row: nobody to wait for any more.
  access.profile.reset();
  access.type = ActiveAccessType::none;
  service->publish(access);
  testing::drainEvents();
  EXPECT_FALSE(source.personPending());
}


// The scaffold makes its tabs from the role and the rights it reads when the
// access changes. The permission service hears of that change after this
// source does (it is made by the source's first read, as in the program):
// the rights read must still be those of the new access, or the scaffold
// builds the new role's tabs with the old rights and, a moment later, all
// of them again.
TEST(ScaffoldAccess, TheRightsReadOnAChangeOfTheAccessAreThoseOfTheNewAccess) {
  ServiceLocator locator;
  auto service = std::make_shared<AccessSessionService>(AccessSessionService::Sources{});
  locator.registerSingleton<AccessSessionService>(service);
  locator.registerLazySingleton<PermissionService>([&locator] { return std::make_shared<PermissionService>(locator); });
  AccessScaffoldSource source(locator);
  QStringList keys;
  QObject::connect(&source, &shell::ScaffoldAccessSource::changed, [&] {
    keys.append(shell::mainTabRouterKey(source.role(), shell::visibleMainNavItems(source.role(), source.permissions())));
  });

  ActiveAccess access;
  access.profile = testing::profileRow(1, QStringLiteral("u-1"), /*pin=*/true);
  access.type = ActiveAccessType::authenticatedUser;
  service->publish(access);
  testing::drainEvents();

  const RolePermissions rights = locator.get<PermissionService>()->current();
  ASSERT_TRUE(rights.can(OfficePermission::backofficeTabs));  // an administrator's
  const QString settled = shell::mainTabRouterKey(UserRole::admin, shell::visibleMainNavItems(UserRole::admin, rights));
  ASSERT_FALSE(keys.isEmpty());
  for (const QString& key : keys) EXPECT_EQ(key, settled);
}

}  // namespace
}  // namespace tolvane::access
