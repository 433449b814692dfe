/*
 * Turns a month's working-time days into a timesheet PDF and hands it to the printer or to a save
 * dialog. Printing and saving both build the document anew from the request and stop with false
 * when the build gives nothing. The build gathers the office, its logo, the rows and the sum
 * before it writes the PDF. Everything from outside, the clock included, comes through the
 * injected sources.
 */
#include "staff/worktime/TimesheetPdfService.h"

#include "core/ServiceLocator.h"
#include "ui/feedback/FileSaving.h"

#include <QLocale>

namespace tolvane::staff {

namespace {

const QString kAbsent = QString::fromUtf8("–");

// 490 becomes 08:10, and the end of the day, 1440, becomes 24:00. A missing time becomes the dash.
QString clock(const std::optional<int>& minute) {
  if (!minute) return kAbsent;
  return QStringLiteral("%1:%2").arg(*minute / 60, 2, 10, QLatin1Char('0')).arg(*minute % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

QList<documents::TimesheetPdfRow> timesheetRows(const QList<WorkingTimeDay>& days) {
  const QLocale german(QLocale::German);
  QList<documents::TimesheetPdfRow> rows;
  for (const WorkingTimeDay& day : days) {
    // A day with a start but no worked minutes keeps its row, for instance when the break uses up
    // the whole time.
    if (day.workedMinutes == 0 && !day.startMinute) continue;
    rows.append({german.toString(day.date, QStringLiteral("ddd")) + QStringLiteral(", ") +
                     day.date.toString(QStringLiteral("dd.MM.yyyy")),
                 clock(day.startMinute), clock(day.endMinute),
                 day.breakMinutes == 0 ? kAbsent : formatMinutesAsHours(day.breakMinutes),
                 formatMinutesAsHours(day.workedMinutes), label(day.source)});
  }
  return rows;
}

// Days left out of the rows have no worked minutes, so the sum still agrees with the printed rows.
QString timesheetSum(const QList<WorkingTimeDay>& days) {
  int total = 0;
  for (const WorkingTimeDay& day : days) total += day.workedMinutes;
  return formatMinutesAsHours(total);
}

TimesheetPdfService::Sources TimesheetPdfService::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  s.savePdf = [](QPointer<QWidget> context, QByteArray pdf, QString fileName) {
    return ui::saveBytesAsFile(std::move(context), std::move(pdf), QStringLiteral("pdf"), std::move(fileName),
                               QStringLiteral("Stundenzettel speichern"));
  };
  // Assigns only the base part, so savePdf stays as set above. It must be set first, because the
  // paper sources receive it too.
  static_cast<printouts::PracticePaperSources&>(s) = printouts::practicePaperSourcesFrom(locator, s.savePdf);
  return s;
}

QCoro::Task<std::optional<TimesheetPdfService::Built>> TimesheetPdfService::build(TimesheetRequest request) {
  const std::optional<Office> office = printouts::paperOffice(sources_);
  if (!office) co_return std::nullopt;
  documents::TimesheetData data;
  data.office = *office;
  QCoro::Task<QByteArray> loading = printouts::paperLogo(sources_, *office);
  data.logo = co_await std::move(loading);
  data.personName = request.personName;
  data.month = request.month;
  data.closed = request.closed;
  data.rows = timesheetRows(request.days);
  data.sum = timesheetSum(request.days);
  data.createdAt = sources_.now ? sources_.now() : QDateTime::currentDateTime();
  Built built{documents::writeTimesheetPdf(data), documents::timesheetFileName(request.month, request.personName)};
  // An empty PDF counts as not built, so neither print nor save hands on an empty document.
  if (built.pdf.isEmpty()) co_return std::nullopt;
  co_return built;
}

QCoro::Task<bool> TimesheetPdfService::print(QPointer<QWidget> context, TimesheetRequest request) {
  QCoro::Task<std::optional<Built>> building = build(std::move(request));
  const std::optional<Built> built = co_await std::move(building);
  if (!built) co_return false;
  QCoro::Task<documents::PrintResult> printing = printouts::printPaper(sources_, context, built->pdf, built->fileName);
  co_return printouts::paperHandedOver(co_await std::move(printing));
}

QCoro::Task<bool> TimesheetPdfService::save(QPointer<QWidget> context, TimesheetRequest request) {
  QCoro::Task<std::optional<Built>> building = build(std::move(request));
  const std::optional<Built> built = co_await std::move(building);
  if (!built || !sources_.savePdf) co_return false;
  QCoro::Task<bool> saving = sources_.savePdf(context, built->pdf, built->fileName);
  // The dialog's answer is dropped: true means that the document was built and offered for saving.
  co_await std::move(saving);
  co_return true;
}

}  // namespace tolvane::staff
