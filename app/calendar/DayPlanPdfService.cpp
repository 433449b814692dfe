#include "calendar/DayPlanPdfService.h"

#include "appointments/TherapistRoles.h"
#include "calendar/DayPlanColumns.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "documents/dayplan/DayPlanLayout.h"
#include "ui/feedback/FileSaving.h"

namespace tolvane {

DayPlanPdfService::Sources DayPlanPdfService::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<OfficeService>()) {
    const std::shared_ptr<OfficeService> offices = locator.get<OfficeService>();
    s.currentOffice = [offices] { return offices->currentOffice(); };
  }
  if (locator.isRegistered<BackendClient>()) {
    const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
    s.logo = [client](Office office) {
      return downloadOfficeLogo(client.get(), office.invoiceLogoUrl.value_or(QString()));
    };
  }
  s.printPdf = [](QPointer<QWidget> context, QByteArray pdf, QString fileName) {
    const documents::SavePdfFunction save = [](QPointer<QWidget> c, QByteArray bytes, QString name) {
      return ui::saveBytesAsFile(std::move(c), std::move(bytes), QStringLiteral("pdf"), std::move(name),
                                 QStringLiteral("PDF speichern"));
    };
    return documents::printPdf(std::move(context), std::move(pdf), std::move(fileName), save);
  };
  return s;
}

QCoro::Task<std::optional<QByteArray>> DayPlanPdfService::render(QList<AppointmentWithDetails> appointments,
                                                                 DateTime date, QList<TherapistWithDetails> schedules) {
  const std::optional<Office> office = sources_.currentOffice ? sources_.currentOffice() : std::nullopt;
  if (!office) co_return std::nullopt;
  QByteArray logo;
  if (sources_.logo) {
    QCoro::Task<QByteArray> loading = sources_.logo(*office);
    logo = co_await std::move(loading);
  }
  const DateTime createdAt = sources_.now ? sources_.now() : DateTime::now();
  const documents::DayPlanData data =
      buildDayPlanData(appointments, createdAt, date, logo, *office, schedulingModeOf(office), schedules);
  co_return documents::writeDayPlanPdf(data);
}

QCoro::Task<std::optional<documents::PrintResult>> DayPlanPdfService::print(QPointer<QWidget> context,
                                                                            QList<AppointmentWithDetails> appointments,
                                                                            DateTime date,
                                                                            QList<TherapistWithDetails> schedules) {
  QCoro::Task<std::optional<QByteArray>> rendering = render(std::move(appointments), date, std::move(schedules));
  const std::optional<QByteArray> pdf = co_await std::move(rendering);
  if (!pdf) co_return std::nullopt;
  const DateTime day = date.toLocal();
  const QString fileName = documents::dayPlanFileName(QDate(day.year(), day.month(), day.day()));
  if (!sources_.printPdf) {
    QCoro::Task<documents::PrintResult> printing = documents::printPdf(context, *pdf, fileName);
    co_return co_await std::move(printing);
  }
  QCoro::Task<documents::PrintResult> printing = sources_.printPdf(context, *pdf, fileName);
  co_return co_await std::move(printing);
}

}  // namespace tolvane
