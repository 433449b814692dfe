// The areas' entries, installed as the program installs them, put their
// service steps into the registration table at their step numbers and in
// the order the start-up has always given them.

#include "AreaRegistrations.h"
#include "core/ServiceLocator.h"
#include "prescriptions/form/page/BackSideDocumentation.h"
#include "shell/ServiceRegistration.h"

#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

// Only the table is examined here: no step's registerIn is called, so the test needs no locator
// and registers no service.
TEST(AreaEntries, PutTheirServiceStepsIntoTheTableInTheStartUpsOrder) {
  // Both tests install the entries for themselves, so each can run alone. As they share one
  // process, a repeated call that left entries twice in the table would fail the exact comparison
  // below whenever this test runs second.
  installAreaRegistrations();
  QList<QPair<int, QString>> actual;
  for (const shell::RegistrationStep& s : shell::registrationSteps()) actual.append({s.step, s.type});
  // Numbers may repeat and may leave gaps (11 and 15 to 20 have no entry). A service that is
  // added, dropped or moved to another step needs the same change here.
  const QList<QPair<int, QString>> expected = {
      {0, "tolvane::BackendClient"},
      {0, "tolvane::ui::ErrorReporter"},
      {0, "tolvane::shell::PreferenceStore"},
      {1, "tolvane::ui::ToastService"},
      {2, "tolvane::shell::AppVersionService"},
      {3, "tolvane::SecureKeyStore"},
      {4, "tolvane::DataImportMonitor"},
      {5, "tolvane::db::AppDatabase"},
      {6, "tolvane::EntityRepository"},
      {7, "tolvane::StreamCombiner"},
      {8, "tolvane::access::FirstUnlockRecorder"},
      {9, "tolvane::access::AccessSessionService"},
      {10, "tolvane::AuditActorService"},
      {12, "tolvane::OfficeService"},
      {13, "tolvane::PublicConfigService"},
      {14, "tolvane::TrackingService"},
      {21, "tolvane::PatientRepository"},
      {22, "tolvane::TherapistRepository"},
      {24, "tolvane::AbsenceService"},
      {25, "tolvane::AppointmentRepository"},
      {26, "tolvane::PrescriptionRepository"},
      {26, "tolvane::InvoiceReadModel"},
      {27, "tolvane::BankTransactionService"},
      {28, "tolvane::BankAccountService"},
      {28, "tolvane::shell::PaymentAssignDialogs"},
      {29, "tolvane::CoPaymentTaskActions"},
      {52, "tolvane::HolidayService"},
      {54, "tolvane::ConnectivityService"},
      {56, "tolvane::ui::AddressService"},
      {57, "tolvane::ui::FirstNameSource"},
      {57, "tolvane::patients::PatientNameOrderService"},
      {63, "tolvane::GkvPayerCatalogService"},
      {63, "tolvane::PrescriptionBackPagePdfService"},
      {71, "tolvane::CalendarTherapistSelection"},
      {71, "tolvane::DayPlanPdfService"},
      {73, "tolvane::access::UnlockPinService"},
      {74, "tolvane::access::DeviceSessionService"},
      {75, "tolvane::PracticeQrChannel"},
      {77, "tolvane::access::PermissionService"},
      {78, "tolvane::db::SyncStateRepository"},
      {78, "tolvane::AppointmentBookingGuard"},
      {78, "tolvane::records::PatientMediaService"},
      {79, "tolvane::SyncProgressNotifier"},
      {79, "tolvane::InvoicePdfSource"},
      {79, "tolvane::GkvBillingService"},
      {80, "tolvane::PracticeKeyService"},
      {80, "tolvane::SyncManager"},
      {80, "tolvane::SyncTriggers"},
      {80, "tolvane::AppointmentFinderService"},
      {81, "tolvane::PatientAttentionService"},
      {82, "tolvane::access::DataScopeWatcher"},
      {82, "tolvane::records::PendingItemsCounter"},
      {83, "tolvane::statistics::DashboardCache"},
      {84, "tolvane::SalutationService"},
      {85, "tolvane::staff::TimesheetPdfService"},
      {86, "tolvane::ui::ActiveViewTracker"},
      {87, "tolvane::help::TolHintService"},
  };
  // The list comparison covers length, order and both halves of each pair. Entries sharing a
  // number are therefore held to their order too: at 78, SyncStateRepository, then
  // AppointmentBookingGuard, then PatientMediaService.
  EXPECT_EQ(actual, expected);
}

// The back side's document as the start-up registers it names the invoice
// that holds the prescription in a run's stored interchange, with the IK the
// invoice was sent under, even where the run lists several invoice numbers.
TEST(AreaEntries, BackSideDocumentReadsTheBillingRunsInterchange) {
  installAreaRegistrations();
  ServiceLocator locator;
  // The table identifies a service by its type name as text, so the name is built with the
  // locator's own typeName to get the same spelling.
  const QString type = QString::fromStdString(ServiceLocator::typeName(typeid(PrescriptionBackPagePdfService)));
  // Runs just the matching step, into an empty locator and with a default context, so the service
  // has to answer below without the other steps having run. If no name matches, nothing is
  // registered and the loop ends silently.
  for (const shell::RegistrationStep& s : shell::registrationSteps())
    if (s.type == type) s.registerIn(locator, shell::RegistrationContext{});
  // An ASSERT, because the test must stop here rather than fetch a service that isn't registered.
  ASSERT_TRUE(locator.isRegistered<PrescriptionBackPagePdfService>());

  GkvBillingRun run;
  // The ids are listed in the opposite order to the interchange, where 43 comes first. Pairing ids
  // with invoice numbers by position would give 42 the wrong invoice, 57-1.
  run.prescriptionIds = {QStringLiteral("42"), QStringLiteral("43")};
  run.invoiceNumbers = {{QStringLiteral("101234567"), QStringLiteral("57-1")},
                        {QStringLiteral("102345678"), QStringLiteral("57-2")}};
  // The first message has invoice 57-1, sender 123456789 and prescription 43; the second has 57-2,
  // 987654321 and 42. Looking up 42 must therefore take both invoice number and IK from the second
  // message.
  run.edifactText = QStringLiteral(
      "UNH+00001+SLLA:22:0:0'FKT+01++123456789+101234567+101234567'REC+57-1:0+20250131+1'"
      "INV+A1+10000+1+43'UNT+000005+00001'"
      "UNH+00002+SLLA:22:0:0'FKT+01++987654321+102345678+102345678'REC+57-2:0+20250131+1'"
      "INV+B1+10000+1+42'UNT+000005+00002'");
  Office office;
  // Apart from the blanks around it, this is the first message's IK, so an answer that fell back
  // on the office's own number would show up as a mismatch.
  office.ik = QStringLiteral(" 123456789 ");
  const std::optional<BillingReference> reference =
      locator.get<PrescriptionBackPagePdfService>()->referenceFor(office, 42, {run});
  // Comparing the optional itself means that an empty result fails the check without being
  // dereferenced.
  EXPECT_EQ(reference, (BillingReference{QStringLiteral("57-2"), QStringLiteral("987654321"), QStringLiteral("42")}));
}

}  // namespace
}  // namespace tolvane::host
