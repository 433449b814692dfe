// The areas' entries, installed as the program installs them, put their
// service steps into the registration table at their step numbers and in
// the order the start-up has always given them.

#include "AreaRegistrations.h"
#include "shell/ServiceRegistration.h"

#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

TEST(AreaEntries, PutTheirServiceStepsIntoTheTableInTheStartUpsOrder) {
  installAreaRegistrations();
  QList<QPair<int, QString>> actual;
  for (const shell::RegistrationStep& s : shell::registrationSteps()) actual.append({s.step, s.type});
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
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace tolvane::host
