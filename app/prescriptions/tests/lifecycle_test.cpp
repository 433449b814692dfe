// The prescription editor as a page builds it: created, it asks the backend
// nothing and runs no timer; its feeds start only with `start()`.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "../../data/tests/RequestRecorder.h"
#include "RxRecordingToasts.h"
#include "access/PermissionService.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/StreamCombiner.h"
#include "prescriptions/GkvPayerCatalogService.h"
#include "prescriptions/PrescriptionDialogs.h"
#include "prescriptions/PrescriptionOverviewForm.h"
#include "prescriptions/PrescriptionPage.h"
#include "prescriptions/form/sheet/PrescriptionSheet.h"
#include "shell/routing/RouteArgs.h"
#include "ui/address/AddressService.h"
#include "data/repositories/DataServices.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

const QString kLifecycleKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// One set of services serves four blocks: the editor alone, the page with its dialogs, the sheet
// in each layout and the overview in each kind. The blocks build their objects without calling
// start() or showing them, then expect no subscription, no running timer and no request. Requests
// are compared at the end of each block, so a failure tells which one sent them.
TEST(RxEditorLifecycle, BuiltTheEditorAndThePageAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  // Declared before the database and so destroyed after it: the database is gone before the
  // directory with its file is removed.
  QTemporaryDir dir;
  FieldCipher::install(kLifecycleKey);
  db::AppDatabase database(db::currentSchemaSource());
  database.open(dir.filePath(QStringLiteral("local.db")), kLifecycleKey);
  ServiceLocator locator;
  // The client is the recorder's own, so a request sent through it ends up in the list checked
  // below.
  locator.registerSingleton<BackendClient>(recorder.client());
  locator.registerSingleton<ui::ToastService>(std::make_shared<rxtesting::RxRecordingToasts>());
  // The order matters: the repositories below dereference services and table access objects taken
  // from the locator, so these two calls must come first.
  db::registerTableAccessObjects(locator, database);
  registerDataLayerServices(locator);
  StreamCombiner combiner;
  locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
      *locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(), combiner,
      *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
  locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
      *locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(), combiner,
      *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>()));
  // From here on functions are registered instead of finished objects. They capture the locator by
  // reference, and what they take from it must be registered by the time they run.
  locator.registerLazySingleton<access::PermissionService>(
      [&locator] { return std::make_shared<access::PermissionService>(locator); });
  locator.registerFactory<ui::AddressService>([&locator] {
    return std::make_shared<ui::AddressService>(ui::functionInvoker(locator.get<BackendClient>()->functions()));
  });
  locator.registerLazySingleton<GkvPayerCatalogService>([&locator] {
    // A fixed day keeps the payer catalogue independent of the day of the run.
    return std::make_shared<GkvPayerCatalogService>(*locator.get<BackendClient>(), [] { return QDate(2026, 3, 1); });
  });
  {
    PrescriptionDetailArgs args;
    args.patient.patient.id = 7;
    PrescriptionWithDetails shown;
    shown.prescription.edit().id = 50;
    shown.prescription.edit().patientId = 7;
    args.prescriptionWithDetails = shown;
    // With scan data waiting, an editor that applied it on construction would show "Lumbalgie" in
    // the diagnosis checked below instead of an empty text.
    args.prefilledScanData = Json{{"diagnosis", "Lumbalgie"}};
    args.carryoverFromScan = true;
    PrescriptionDetailViewModel editor(locator, PrescriptionDetailSources::from(locator), args);
    EXPECT_EQ(editor.subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&editor), QStringList());
    EXPECT_EQ(editor.text(RxField::diagnosis), "");  // the scan goes in at the first show
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  {
    // The page with its sections, cards and dialogs, built but not shown.
    shell::PrescriptionDetailRouteArgs args;
    PatientWithDetails patient;
    patient.patient.id = 7;
    args.patient = std::make_shared<const PatientWithDetails>(patient);
    PrescriptionWithDetails shown;
    shown.prescription.edit().id = 50;
    shown.prescription.edit().patientId = 7;
    // The route carries shared pointers to const values, unlike the editor's arguments, so the
    // local object is filled in first and then copied.
    args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(shown);
    PrescriptionPage page(locator, args, PrescriptionDetailSources::from(locator));
    QWidget host;
    const auto onImage = [](QByteArray) {};
    std::unique_ptr<QWidget> scan(new PrescriptionScanDialogBody(onImage));
    DoctorConsultDialogParams consult;
    consult.today = QDate(2026, 3, 10);
    DoctorConsultDialogBody consultBody(consult);
    TreatmentAbortDialogParams abort;
    abort.today = abort.proposedDay = QDate(2026, 3, 10);
    TreatmentAbortDialogBody abortBody(abort);
    TreatmentConfirmationDialogBody confirmation(TreatmentConfirmationDialogParams{});
    // The page built its own editor. It is checked apart from the page, so that a feed or timer
    // started there shows up too.
    EXPECT_EQ(page.model().subscriptionCount(), 0u);
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(&page.model()), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(scan.get()), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  {
    // The sheet in its three layouts, built but not shown.
    const std::pair<const char*, sheet::SheetLayout> kinds[] = {{"statutory", sheet::SheetLayout::muster13},
                                                                {"private", sheet::SheetLayout::generic},
                                                                {"bundeswehr", sheet::SheetLayout::bundeswehr}};
    // Only the stored form type differs between the rounds, so it alone decides which layout is
    // expected.
    for (const auto& [formType, layout] : kinds) {
      PrescriptionDetailArgs args;
      args.patient.patient.id = 7;
      PrescriptionWithDetails shown;
      shown.prescription.edit().id = 50;
      shown.prescription.edit().patientId = 7;
      shown.prescription.edit().formType = QString::fromLatin1(formType);
      args.prescriptionWithDetails = shown;
      PrescriptionDetailViewModel editor(locator, PrescriptionDetailSources::from(locator), args);
      // Declared after the editor it works on, so it is destroyed first.
      sheet::PrescriptionSheet drawn(editor, {});
      EXPECT_EQ(drawn.layout(), layout) << formType;
      EXPECT_EQ(editor.subscriptionCount(), 0u);
      EXPECT_EQ(tolvane::testing::activeTimers(&drawn), QStringList()) << formType;
      EXPECT_EQ(tolvane::testing::activeTimers(&editor), QStringList()) << formType;
    }
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  {
    // The overview composed for the three kinds (the container of
    // appointments without prescription, a stored one, a new one), built but not shown.
    for (const char* kind : {"orphan", "regular", "new"}) {
      PrescriptionDetailArgs args;
      args.patient.patient.id = 7;
      // Leaving prescriptionWithDetails unset is what makes this a new prescription.
      if (QString::fromLatin1(kind) != QStringLiteral("new")) {
        PrescriptionWithDetails shown;
        shown.prescription.edit().id = 50;
        shown.prescription.edit().patientId = 7;
        shown.prescription.edit().formType = QStringLiteral("statutory");
        // With blanks and a capital, the plan below must still lack the sheet, so the kind has to
        // be recognised after trimming and regardless of case.
        if (QString::fromLatin1(kind) == QStringLiteral("orphan")) shown.prescription.edit().type = QStringLiteral(" Orphan ");
        args.prescriptionWithDetails = shown;
      }
      PrescriptionDetailViewModel editor(locator, PrescriptionDetailSources::from(locator), args);
      PrescriptionOverviewOptions options;
      options.onDelete = [] {};
      options.onPrintBackSide = [] {};
      PrescriptionOverviewForm overview(editor, options);
      const PageContentPlan plan = overview.plan();
      // Comparing two truth values checks both directions: the sheet must be there for a regular
      // and a new prescription and must be missing for an orphan.
      EXPECT_EQ(plan.column.contains(PageBlock::sheet), QString::fromLatin1(kind) != QStringLiteral("orphan")) << kind;
      EXPECT_EQ(plan.column.contains(PageBlock::newPrescriptionHint), QString::fromLatin1(kind) == QStringLiteral("new"))
          << kind;
      EXPECT_EQ(editor.subscriptionCount(), 0u) << kind;
      EXPECT_EQ(tolvane::testing::activeTimers(&overview), QStringList()) << kind;
      EXPECT_EQ(tolvane::testing::activeTimers(&editor), QStringList()) << kind;
    }
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  // Counted over the four blocks together: building must not even open a connection that carries
  // no request.
  EXPECT_EQ(recorder.connections(), 0);
  // Releases the services while the combiner, the database and the recorder still exist. Left to
  // the end of the scope, the locator would be destroyed after the combiner that its repositories
  // were given.
  locator.reset();
}

}  // namespace
}  // namespace tolvane
