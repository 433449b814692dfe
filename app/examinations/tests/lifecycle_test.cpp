// The report editor and the therapy report page as the router builds them:
// built but not shown, they read no draft, ask the backend nothing and run
// no timer.
#include "../../data/tests/RequestRecorder.h"
#include "ReportTestSupport.h"

#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/StreamCombiner.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/ReportDraftStore.h"
#include "db/TableDaos.h"
#include "examinations/ExaminationsRegistration.h"
#include "examinations/reports/ReportEditorPage.h"
#include "examinations/reports/TherapyReportPage.h"
#include "model/FieldCipher.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

const QString kLifecycleKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

class CountingDrafts : public db::ReportDraftStore {
 public:
  using ReportDraftStore::ReportDraftStore;
  std::optional<QString> loadReportDraft(qint64 id) override {
    ++reads;
    return ReportDraftStore::loadReportDraft(id);
  }
  int reads = 0;
};

TEST(ReportPagesLifecycle, BuiltThePagesReadNoDraftAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  QTemporaryDir dir;
  FieldCipher::install(kLifecycleKey);
  auto database = std::make_shared<db::AppDatabase>(db::currentSchemaSource());
  database->open(dir.filePath(QStringLiteral("local.db")), kLifecycleKey);
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<testing::ShownToasts>());
  locator.registerSingleton<db::AppDatabase>(database);
  db::registerTableAccessObjects(locator, *database);
  registerDataLayerServices(locator);
  StreamCombiner combiner;
  locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
      *locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(), combiner,
      *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>()));
  auto drafts = std::make_shared<CountingDrafts>(*database);
  locator.registerSingleton<db::ReportDraftStore>(drafts);
  {
    shell::ReportRouteArgs args;
    args.appointmentId = 4711;
    args.initialReport = QStringLiteral("Bericht");
    ReportEditorPage page(args, reportEditorDependencies(locator));
    EXPECT_EQ(page.model().subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(&page.model()), QStringList());
  }
  {
    shell::TherapyReportRouteArgs args;
    Patient patient;
    patient.id = 7;
    Prescription rx;
    rx.id = 11;
    Appointment a;
    a.id = 1;
    a.start = DateTime::local(2025, 2, 5, 9, 0);
    a.end = DateTime::local(2025, 2, 5, 9, 20);
    a.status = QStringLiteral("completed");
    a.report = QStringLiteral("LWS mobilisiert");
    args.patient = std::make_shared<const Patient>(patient);
    args.prescription = std::make_shared<const Prescription>(rx);
    args.appointments = {a};
    TherapyReportPage page(args, therapyReportDependencies(locator));
    EXPECT_TRUE(page.model().isAiReportAvailable());
    EXPECT_EQ(page.model().subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(&page.model()), QStringList());
  }
  EXPECT_EQ(drafts->reads, 0);
  EXPECT_EQ(recorder.requests(), QStringList());
  EXPECT_EQ(recorder.connections(), 0);
  locator.reset();
}

TEST(ReportPagesLifecycle, BothRoutesHaveTheirPagesOnceTheAreaIsInstalled) {
  installExaminationsRegistrations();
  EXPECT_TRUE(shell::hasRoutePage(QString::fromLatin1(shell::ReportRoute::kName)));
  EXPECT_TRUE(shell::hasRoutePage(QString::fromLatin1(shell::TherapyReportRoute::kName)));
}

}  // namespace
}  // namespace tolvane::examinations
