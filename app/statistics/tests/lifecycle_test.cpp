// The statistics page as it comes: built without data it shows the loading
// card and runs no timer; the page has no backend path of its own (its
// data come from the shared read model); its view model, disposed, follows
// nothing and tells nobody of a late answer.

#include "core/OwnedCoroutine.h"
#include "statistics/StatisticsDashboardViewModel.h"
#include "statistics/StatisticsPage.h"

#include <QAction>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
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

TEST(StatisticsDashboardLifecycle, ADisposedViewModelTellsNobodyOfALateChange) {
  StreamController<AppointmentItems> appointments;
  StreamController<QList<Patient>> patients;
  // The chart service answers when `answer` is triggered.
  QAction answer;
  StatisticsDashboardViewModel dashboard;
  dashboard.listenToAppointments(appointments.stream());
  dashboard.listenTo<QList<Patient>>(patients.stream(),
                                     [&dashboard](const QList<Patient>& rows) { dashboard.setPatients(rows); });
  dashboard.setChartService(ownedCoroutine([&answer](QString) -> QCoro::Task<Json> {
    co_await qCoro(&answer, &QAction::triggered);
    co_return Json{{"unsupported", true}};
  }));
  dashboard.setChartQuestion(QStringLiteral("Umsatz?"));
  dashboard.generateCustomChart();
  QCoreApplication::processEvents();
  ASSERT_TRUE(dashboard.chartBusy());
  EXPECT_EQ(dashboard.subscriptionCount(), 1u);  // the patients; the appointments are kept apart
  QObject listener;
  int told = 0;
  QObject::connect(&dashboard, &StatisticsDashboardViewModel::changed, &listener, [&told] { ++told; });
  dashboard.dispose();
  EXPECT_EQ(dashboard.subscriptionCount(), 0u);
  EXPECT_FALSE(appointments.hasListener());
  EXPECT_FALSE(patients.hasListener());
  appointments.add(AppointmentItems());
  patients.add(QList<Patient>{Patient{}});
  answer.trigger();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(dashboard.chartBusy()) << "the answer came";
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(dashboard.isLoading()) << "a disposed dashboard hears no further list";
  EXPECT_TRUE(dashboard.patients().isEmpty());
  dashboard.setAgeGroup(StatisticsAgeGroup::age35to45);
  EXPECT_EQ(told, 0) << "nor tells of a change of its own";
}

}  // namespace
}  // namespace tolvane::statistics
