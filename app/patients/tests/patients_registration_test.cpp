// The patients area's services on a real locator over the local tables.
#include "patients/PatientsRegistration.h"

#include "patients/FirstNameDirectory.h"
#include "shell/ProcessState.h"
#include "shell/ServiceRegistration.h"

#include "../../data/tests/RepositoryFixture.h"

namespace tolvane::patients {
namespace {

using tolvane::testing::runUntil;

// Installs the area's steps, registers its services against the wired fixture and then writes
// office rows to see the name order follow. That order is process-wide state outside the locator,
// so the test sets its starting value itself.
class PatientsRegistrationTest : public tolvane::testing::RepositoryTest {};

TEST_F(PatientsRegistrationTest, DirectoryIsTheFirstNameSourceAndTheNameOrderFollowsThePractice) {
  shell::installArea(patientsArea());
  bool listed = false;
  for (const shell::RegistrationStep& s : shell::registrationSteps())
    if (s.type.contains(QStringLiteral("FirstNameSource"))) listed = true;
  EXPECT_TRUE(listed);

  wire();
  // A known start of false means the first wait below can end only when the stored office turns
  // the order on.
  shell::lastNameFirst().emit(false);
  registerPatientsServices(locator);
  const auto names = locator.get<ui::FirstNameSource>();
  EXPECT_EQ(names.get(), locator.get<ui::FirstNameSource>().get());  // one for the run
  EXPECT_TRUE(names->isFemaleFirstName(QStringLiteral("Sabine")));

  Office office;
  office.id = 1;
  office.listNamesLastFirst = true;
  db::officeDao(*database).insertOrReplace(office);
  // The order reacts to the database write asynchronously, so the test runs the event loop until
  // it changes rather than reading it at once.
  EXPECT_TRUE(runUntil([] { return shell::lastNameFirst().state(); }));
  office.listNamesLastFirst.reset();  // missing counts as off
  db::officeDao(*database).insertOrReplace(office);
  EXPECT_TRUE(runUntil([] { return !shell::lastNameFirst().state(); }));
}

}  // namespace
}  // namespace tolvane::patients
