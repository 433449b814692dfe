// The access area's registration entries on a real locator: a signed-in
// account of the local backend, its profile row in the local table.

#include "access/AccessRegistration.h"
#include "access/AccessSessionService.h"
#include "access/PermissionService.h"

#include "../../data/tests/RepositoryFixture.h"
#include "data/services/AuditActorService.h"
#include "shell/ServiceRegistration.h"

namespace tolvane::access {
namespace {

using tolvane::testing::runUntil;

class AccessRegistrationTest : public tolvane::testing::RepositoryTest {};

TEST_F(AccessRegistrationTest, EntriesGoInAtTheirStepsAndFollowTheSignedInAccount) {
  shell::installArea(accessArea());
  shell::installArea(accessArea());  // once only
  QList<int> accessSteps;
  int last = -1;
  for (const shell::RegistrationStep& s : shell::registrationSteps()) {
    EXPECT_GE(s.step, last);
    last = s.step;
    if (s.type.startsWith(QStringLiteral("tolvane::access::"))) accessSteps << s.step;
  }
  EXPECT_EQ(accessSteps, (QList<int>{8, 9, 73, 74, 77, 82}));

  signIn();
  wire();
  locator.registerSingleton<AuditActorService>(std::make_shared<AuditActorService>(client));
  // The account's profile row as the synchronisation stores it.
  UserProfile row;
  row.id = fx.admin().profileId;
  row.uuid = fx.admin().userId;
  row.officeId = office();
  row.email = fx.admin().email;
  row.role = QStringLiteral("admin");
  locator.get<db::UserProfileDao>()->insertOrReplace(row);

  for (const shell::RegistrationStep& s : shell::registrationSteps())
    if (s.type.startsWith(QStringLiteral("tolvane::access::"))) s.registerIn(locator, {});
  auto session = locator.get<AccessSessionService>();
  auto permissions = locator.get<PermissionService>();
  ASSERT_TRUE(runUntil([&] { return session->current().type == ActiveAccessType::authenticatedUser; }));
  EXPECT_EQ(session->current().userId, fx.admin().profileId);
  EXPECT_FALSE(session->current().locked);  // no PIN yet
  ASSERT_TRUE(runUntil([&] { return permissions->current() == RolePermissions::adminDefault(); }));
  // Every request now names the acting person.
  ASSERT_TRUE(runUntil([&] { return client.globalHeaders().contains(AuditActorService::kRoleHeader); }));
  EXPECT_EQ(client.globalHeaders().value(AuditActorService::kRoleHeader), QStringLiteral("admin"));
  locator.reset();  // the permission service's dispose runs
}

}  // namespace
}  // namespace tolvane::access
