/*
 * Tests the calendar's registration and its stored choices against a preference file in a
 * temporary directory. The first test fills the stored selection and the live notifier values,
 * then runs two named sign-out steps one after the other to see what each clears. The second
 * writes text that does not parse straight into the store and reads it back through the selection.
 */
#include "access/Logout.h"
#include "absences/AbsenceService.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarRegistration.h"
#include "calendar/CalendarTherapistSelection.h"
#include "absences/HolidayService.h"
#include "core/ServiceLocator.h"
#include "shell/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

namespace tolvane {
namespace {

// Blocks on each matching step's coroutine until it ends. A name that matches no step runs nothing
// and raises no failure, so the expectations after the call have to notice it.
void runStep(ServiceLocator& locator, const QString& name) {
  for (const access::CleanupStep& step : access::localCleanupSteps())
    if (step.name == name) QCoro::waitFor(step.run(locator));
}

TEST(CalendarRegistration, SignOutClearsTheStoredSelectionAndTheCalendarValues) {
  QTemporaryDir dir;
  ServiceLocator locator;
  locator.registerSingleton<shell::PreferenceStore>(
      std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini"))));
  registerCalendarServices(locator);
  shell::installArea(calendarArea());
  EXPECT_TRUE(locator.isRegistered<HolidayService>());
  EXPECT_TRUE(locator.isRegistered<AbsenceService>());
  // Has to stand before the first get() below, which creates the object; registration alone must
  // not.
  EXPECT_FALSE(locator.isCreated<CalendarTherapistSelection>());

  auto selection = locator.get<CalendarTherapistSelection>();
  selection->saveSelectedTherapistIds({4, 2});
  selection->saveViewMode(CalendarViewMode::day);
  selection->saveWeekendFilter(false);
  auto notifiers = locator.get<CalendarNotifiers>();
  notifiers->tileDragActive.emit(true);
  notifiers->officeInsuranceScope.emit(InsuranceScope::both);

  runStep(locator, QStringLiteral("Kalender-Zwischenablage"));
  EXPECT_FALSE(notifiers->tileDragActive.state());
  EXPECT_EQ(notifiers->officeInsuranceScope.state(), std::nullopt);

  EXPECT_EQ(selection->loadSelectedTherapistIds(), (QList<qint64>{4, 2}));
  runStep(locator, QStringLiteral("Kalender-Filter"));
  EXPECT_EQ(selection->loadSelectedTherapistIds(), std::nullopt);
  // The filter step drops the ids but leaves view mode and weekend filter; a stored false stays
  // distinct from nullopt.
  EXPECT_EQ(selection->loadViewMode(), CalendarViewMode::day);
  EXPECT_EQ(selection->loadWeekendFilter(), false);
}

TEST(CalendarRegistration, StoredChoicesThatDoNotParseReadAsAbsentOrEmpty) {
  QTemporaryDir dir;
  shell::PreferenceStore prefs(dir.filePath(QStringLiteral("prefs.ini")));
  CalendarTherapistSelection selection(prefs);
  prefs.setText(CalendarTherapistSelection::kViewModeKey, QStringLiteral("month"));
  prefs.setText(CalendarTherapistSelection::kWeekendFilterKey, QStringLiteral("ja"));
  prefs.setTextList(CalendarTherapistSelection::kSelectedTherapistIdsKey, {QStringLiteral("3"), QStringLiteral("drei")});
  EXPECT_EQ(selection.loadViewMode(), std::nullopt);
  EXPECT_EQ(selection.loadWeekendFilter(), std::nullopt);
  // One bad entry discards the valid 3 too, and the result is an empty list, not the nullopt of a
  // cleared selection.
  EXPECT_EQ(selection.loadSelectedTherapistIds(), QList<qint64>());
}

}  // namespace
}  // namespace tolvane
