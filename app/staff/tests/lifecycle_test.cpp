// The staff area as it comes and goes: its registration is installed once
// and brings the calendar's absence service with it; the annual overview
// built and dropped again leaves nothing behind.

#include "calendar/AbsenceService.h"
#include "core/ServiceLocator.h"
#include "shell/ServiceRegistration.h"
#include "staff/AbsenceYearOverview.h"
#include "staff/StaffRegistration.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvane {
namespace {

TEST(StaffLifecycle, RegistrationIsInstalledOnceWithTheAbsenceService) {
  installStaffRegistrations();
  installStaffRegistrations();
  int absenceSteps = 0;
  for (const shell::RegistrationStep& step : shell::registrationSteps())
    if (step.step == 24 && step.type.contains(QStringLiteral("AbsenceService"))) ++absenceSteps;
  EXPECT_EQ(absenceSteps, 1);
}

TEST(StaffLifecycle, TheOverviewGoesWithItsParent) {
  auto* parent = new QWidget;
  AbsenceYearOverview::Params p;
  p.selectedYear = 2026;
  p.currentYear = 2026;
  QPointer<AbsenceYearOverview> overview = new AbsenceYearOverview(p, parent);
  EXPECT_EQ(overview->tiles().size(), 6);
  delete parent;
  EXPECT_TRUE(overview.isNull());
}

}  // namespace
}  // namespace tolvane
