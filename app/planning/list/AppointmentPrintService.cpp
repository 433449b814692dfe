/*
 * Builds the PDF of the listed appointments and hands it to the print step. The rows pass through
 * two forms: first the texts of buildAppointmentPrintRows, then the layout's rows, whose date,
 * kind and cancellation appointmentListPdfRows reads back from those texts. printAppointments
 * awaits buildPdf, and a missing result ends it with false before anything is printed. Office,
 * logo, printer and clock come from Sources.
 */
#include "planning/list/AppointmentPrintService.h"

#include "appointments/TherapistSchedule.h"
#include "core/ServiceLocator.h"
#include "model/StoredEnums.h"

namespace tolvane {

QList<documents::AppointmentListPdfRow> appointmentListPdfRows(const QList<AppointmentPrintRow>& rows) {
  QStringList cancelledLabels;
  for (AppointmentStatus s :
       {AppointmentStatus::canceledByOffice, AppointmentStatus::canceledByPatient, AppointmentStatus::canceledLate})
    cancelledLabels.append(label(s));
  QList<documents::AppointmentListPdfRow> out;
  for (const AppointmentPrintRow& row : rows) {
    documents::AppointmentListPdfRow r;
    // A text without a date leaves r.date unset; dateText still carries the words.
    if (const std::optional<DateTime> date = parsePrintedDate(row.date))
      r.date = QDate(date->year(), date->month(), date->day());
    r.dateText = row.date;
    r.time = row.time;
    r.patient = row.patient;
    r.therapist = row.therapist;
    r.treatments = row.treatments;
    r.status = row.status;
    r.statusKind = statusKindOfText(row.status);
    // Narrower than a negative kind: "Nicht erschienen" is negative but no cancellation.
    r.cancelled = cancelledLabels.contains(row.status.trimmed());
    out.append(r);
  }
  return out;
}

QString appointmentListTherapistLabel(const QList<Therapist>& chosen) {
  if (chosen.isEmpty()) return QStringLiteral("Alle Therapeuten");
  QStringList names;
  for (const Therapist& t : chosen) names.append(fullName(t));
  return names.join(QStringLiteral(", "));
}

AppointmentPrintService::Sources AppointmentPrintService::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  // Fills the base part alone; the clock stays unset, so now() falls back to the system's.
  static_cast<printouts::PracticePaperSources&>(s) = printouts::practicePaperSourcesFrom(locator);
  return s;
}

QCoro::Task<std::optional<QByteArray>> AppointmentPrintService::buildPdf(AppointmentRows appointments, QString search,
                                                                         QString therapistLabel) {
  const std::optional<Office> office = printouts::paperOffice(sources_);
  if (!office) co_return std::nullopt;
  documents::AppointmentListPdfData data;
  data.office = *office;
  QCoro::Task<QByteArray> loading = printouts::paperLogo(sources_, *office);
  data.logo = co_await std::move(loading);
  // Read once, after the logo has loaded, so the status texts and the printed time belong to the
  // same moment.
  const DateTime at = now().toLocal();
  data.therapistLabel = therapistLabel;
  data.search = search;
  data.rows = appointmentListPdfRows(buildAppointmentPrintRows(appointments, at));
  data.printedAt = QDateTime(QDate(at.year(), at.month(), at.day()), QTime(at.hour(), at.minute(), at.second()));
  const QByteArray pdf = documents::writeAppointmentListPdf(data);
  // Empty bytes mean that no PDF was made and become the same nullopt as a missing practice.
  if (pdf.isEmpty()) co_return std::nullopt;
  co_return pdf;
}

QCoro::Task<bool> AppointmentPrintService::printAppointments(QPointer<QWidget> context, AppointmentRows appointments,
                                                             QString search, QString therapistLabel) {
  QCoro::Task<std::optional<QByteArray>> building = buildPdf(std::move(appointments), std::move(search),
                                                             std::move(therapistLabel));
  const std::optional<QByteArray> pdf = co_await std::move(building);
  if (!pdf) co_return false;
  const DateTime at = now().toLocal();
  const QString fileName = appointmentsExportFileName(QDate(at.year(), at.month(), at.day()), QStringLiteral("pdf"));
  // The context is a QPointer because its widget may be gone by the time the PDF is built.
  QCoro::Task<documents::PrintResult> printing = printouts::printPaper(sources_, context, *pdf, fileName);
  co_return printouts::paperHandedOver(co_await std::move(printing));
}

}  // namespace tolvane
