/*
 * Builds the day plan PDF from the appointments and schedules passed in and hands its bytes to the
 * print step. Printing goes through rendering, so without an office both give nullopt and nothing
 * reaches a printer. The logo is awaited before the layout data is put together.
 */
#include "calendar/DayPlanPdfService.h"

#include "appointments/TherapistRoles.h"
#include "calendar/DayPlanColumns.h"
#include "documents/dayplan/DayPlanLayout.h"

namespace tolvane {

DayPlanPdfService::Sources DayPlanPdfService::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  // Fills the base part alone; `now` stays unset, so rendering falls back to the system clock.
  static_cast<printouts::PracticePaperSources&>(s) = printouts::practicePaperSourcesFrom(locator);
  return s;
}

QCoro::Task<std::optional<QByteArray>> DayPlanPdfService::render(QList<AppointmentWithDetails> appointments,
                                                                 DateTime date, QList<TherapistWithDetails> schedules) {
  const std::optional<Office> office = printouts::paperOffice(sources_);
  if (!office) co_return std::nullopt;
  QCoro::Task<QByteArray> loading = printouts::paperLogo(sources_, *office);
  const QByteArray logo = co_await std::move(loading);
  // Read after the wait for the logo, so the stamp is the moment the layout is built, not the
  // moment of the call.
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
  // The file name takes the local calendar day: at UTC+1, 23:30 UTC already belongs to the next
  // day.
  const DateTime day = date.toLocal();
  const QString fileName = documents::dayPlanFileName(QDate(day.year(), day.month(), day.day()));
  QCoro::Task<documents::PrintResult> printing = printouts::printPaper(sources_, context, *pdf, fileName);
  co_return co_await std::move(printing);
}

}  // namespace tolvane
