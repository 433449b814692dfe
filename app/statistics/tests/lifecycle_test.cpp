// The statistics page as it comes: built without data it shows the loading
// card and runs no timer; the page has no backend path of its own (its
// data come from the shared read model).

#include "statistics/StatisticsDashboardViewModel.h"
#include "statistics/StatisticsPage.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

QStringList activeTimers(const QObject* root) {
  QStringList out;
  for (const QTimer* t : root->findChildren<QTimer*>())
    if (t->isActive()) out << t->objectName();
  return out;
}

TEST(StatisticsPageLifecycle, BuiltWithoutDataShowsLoadingAndRunsNoTimer) {
  auto* dashboard = new StatisticsDashboardViewModel([] { return DateTime::local(2026, 5, 31, 15, 30); });
  StatisticsPage page(dashboard, {}, true);
  EXPECT_EQ(activeTimers(&page), QStringList());
  EXPECT_FALSE(page.loadingCard()->isHidden());
  EXPECT_TRUE(page.demographics()->isHidden());
  EXPECT_EQ(page.emailButton(), nullptr) << "only the role that may write to patients sees the button";
  EXPECT_EQ(page.tabLabels(), (QStringList{QStringLiteral("Beschwerden & Auslastung"), QStringLiteral("Praxisbetrieb")}));
}

TEST(StatisticsPageLifecycle, LeavingThePageEndsTheAppointmentSubscription) {
  StreamController<AppointmentItems> appointments;
  {
    auto* dashboard = new StatisticsDashboardViewModel();
    StatisticsPage page(dashboard, {}, true);
    dashboard->listenToAppointments(appointments.stream());
    appointments.add(AppointmentItems());
    QCoreApplication::processEvents();
    EXPECT_FALSE(dashboard->isLoading());
  }
  // The dashboard went with the page: a later list reaches nobody (the
  // sanitizer build would report a use of the freed dashboard).
  appointments.add(AppointmentItems());
  QCoreApplication::processEvents();
  SUCCEED();
}

}  // namespace
}  // namespace tolvane::statistics
