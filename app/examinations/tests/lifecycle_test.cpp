// The report editor, the therapy report page and the dictation screens as
// the router builds them: built but not shown, they read no draft, record
// nothing, ask the backend nothing and run no timer.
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
#include "examinations/recording/ExaminationRecordingPage.h"
#include "examinations/reports/TherapyReportPage.h"
#include "examinations/review/ExaminationReviewPage.h"
#include "model/FieldCipher.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

// Builds the pages in block scopes from one service locator that holds a recording backend client,
// an opened database and a draft store that counts its loads. While a page still exists, its
// active timers are checked, along with its model's subscriptions or its phase. The counts of
// draft reads, requests and connections are compared only after the last page is gone, so they
// cover building and destroying alike. A second test installs the area and asks the router whether
// four routes have a page.
const QString kLifecycleKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// A real draft store over the given database whose loads are counted, so that a page that read no
// draft can be told from one that looked and found none.
class CountingDrafts : public db::ReportDraftStore {
 public:
  using ReportDraftStore::ReportDraftStore;
  std::optional<QString> loadReportDraft(qint64 id) override {
    // Counted before the call to the base class, so a load that finds nothing or throws counts
    // too.
    ++reads;
    return ReportDraftStore::loadReportDraft(id);
  }
  int reads = 0;
};

TEST(ReportPagesLifecycle, BuiltThePagesReadNoDraftAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  QTemporaryDir dir;
  // The field cipher and the database file get the same key, before any service or page is built
  // over them.
  FieldCipher::install(kLifecycleKey);
  auto database = std::make_shared<db::AppDatabase>(db::currentSchemaSource());
  database->open(dir.filePath(QStringLiteral("local.db")), kLifecycleKey);
  ServiceLocator locator;
  // Services take their client from the locator, so a request made by a page would show up in the
  // recorder's list, which is compared at the end.
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<testing::ShownToasts>());
  locator.registerSingleton<db::AppDatabase>(database);
  db::registerTableAccessObjects(locator, *database);
  registerDataLayerServices(locator);
  StreamCombiner combiner;
  // The lookups are dereferenced on the spot, so this line has to come after the registrations
  // above it.
  locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
      *locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(), combiner,
      *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>()));
  auto drafts = std::make_shared<CountingDrafts>(*database);
  // The test keeps its own pointer to the same object, so the count can still be read when the
  // pages are gone.
  locator.registerSingleton<db::ReportDraftStore>(drafts);
  {
    shell::ReportRouteArgs args;
    // No appointment with this id is put into the database: building the page has to work from the
    // arguments alone.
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
    // Follows from the one appointment passed in, which carries a report, so it is known without
    // asking the backend.
    EXPECT_TRUE(page.model().isAiReportAvailable());
    EXPECT_EQ(page.model().subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(&page.model()), QStringList());
  }
  {
    // The dictation screens: built, they record nothing, tick nothing and ask nothing.
    AnamnesisField field;
    field.id = QStringLiteral("befund");
    field.label = QStringLiteral("Befund");
    AnamnesisForm form;
    form.name = QStringLiteral("Knie");
    // The form carries its fields as one text, while the review route below takes them as a JSON
    // array; both are made from the same field.
    form.fields = anamnesisFieldsText({field});
    shell::ExaminationRecordingRouteArgs args;
    args.form = std::make_shared<const AnamnesisForm>(form);
    args.target = shell::JsonField{Json{{"patient_id", 7}}};
    ExaminationRecordingDependencies deps = examinationRecordingDependencies(locator);
    deps.recorder = makeMediaRecorder(dir.path());  // not the user's recordings folder
    ExaminationRecordingPage page(args, std::move(deps));
    // Ready is the phase before any recording, so building the page has not touched the recorder's
    // start.
    EXPECT_EQ(page.model().state().phase, ExaminationRecordingPhase::ready);
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(&page.model()), QStringList());

    shell::ExaminationReviewRouteArgs review;
    review.fields_ = shell::JsonField{Json::array({field.toJson()})};
    review.formName = form.name;
    review.target = args.target;
    review.transcript = QStringLiteral("Knie geschwollen");
    // Built while the recording page still exists in this block, so neither page may start
    // something in the other.
    ExaminationReviewPage reviewPage(review, examinationReviewDependencies(locator));
    EXPECT_EQ(reviewPage.model().subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&reviewPage), QStringList());
  }
  // The folder also holds local.db, so only names that begin with examination_ are looked for.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("examination_*")}, QDir::Files), QStringList());
  EXPECT_EQ(drafts->reads, 0);
  EXPECT_EQ(recorder.requests(), QStringList());
  EXPECT_EQ(recorder.connections(), 0);
  // The combiner is declared after the locator, so leaving the test would destroy it first.
  // Resetting here lets go of the registered repository while the combiner it was built with still
  // exists.
  locator.reset();
}

// No locator is handed over: a route's page is known by its name before there are services to
// build it from.
TEST(ReportPagesLifecycle, TheRoutesHaveTheirPagesOnceTheAreaIsInstalled) {
  shell::installArea(examinationsArea());
  EXPECT_TRUE(shell::hasRoutePage(QString::fromLatin1(shell::ReportRoute::kName)));
  EXPECT_TRUE(shell::hasRoutePage(QString::fromLatin1(shell::TherapyReportRoute::kName)));
  EXPECT_TRUE(shell::hasRoutePage(QString::fromLatin1(shell::ExaminationRecordingRoute::kName)));
  EXPECT_TRUE(shell::hasRoutePage(QString::fromLatin1(shell::ExaminationReviewRoute::kName)));
}

}  // namespace
}  // namespace tolvane::examinations
