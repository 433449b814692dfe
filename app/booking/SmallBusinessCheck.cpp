/*
 * Adds up one calendar year's revenue without prescription from a single reading of the
 * appointment stream plus the invoice items, invoices and prescriptions. The clock picks the year,
 * the data window decides which appointment stream is read, and yearRevenueWithoutPrescription
 * does the sum. A missing registration or a stream that stays silent past the limit ends in an
 * exception, so a caller cannot mistake it for a revenue of zero.
 */
#include "booking/SmallBusinessCheck.h"

#include "appointments/YearRevenue.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/DataWindowState.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "shell/scaffold/RecordNavigation.h"

#include <stdexcept>

namespace tolvane {

namespace {
constexpr std::chrono::milliseconds kYearLoadLimit{15000};
}

SmallBusinessCheckService::SmallBusinessCheckService(ServiceLocator& locator, std::function<DateTime()> now)
    : locator_(locator), now_(std::move(now)) {}

QCoro::Task<SmallBusinessRevenue> SmallBusinessCheckService::loadCurrentYear() {
  const DateTime now = now_ ? now_() : DateTime::now();
  const int year = now.toLocal().year();
  if (!locator_.isRegistered<AppointmentRepository>() || !locator_.isRegistered<EntityRepository>() ||
      !locator_.isRegistered<db::InvoiceItemDao>())
    throw std::runtime_error("appointment data is not available");
  AppointmentRepository& appointments = *locator_.get<AppointmentRepository>();
  const std::optional<DateTime> window = dataWindowStart();
  // With a window from 1 March the windowed stream would lack January and February and the sum
  // would come out too low. A window starting exactly at 1 January local time cuts nothing.
  const bool windowCutsTheYear = window && window->isAfter(DateTime::local(year, 1, 1));
  auto loading = shell::firstValue(
      windowCutsTheYear ? appointments.watchAppointmentsUnwindowed() : appointments.watchAppointments(), kYearLoadLimit);
  const std::optional<AppointmentItems> items = co_await std::move(loading);
  if (!items) throw std::runtime_error("the appointments could not be read in time");
  EntityRepository& entities = *locator_.get<EntityRepository>();
  const YearRevenue revenue =
      yearRevenueWithoutPrescription(*items, locator_.get<db::InvoiceItemDao>()->findAll(), entities.getAll<Invoice>(),
                                     entities.getAll<Prescription>(), year);
  co_return SmallBusinessRevenue{revenue.totalCents, revenue.year};
}

}  // namespace tolvane
