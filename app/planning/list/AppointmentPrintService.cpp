#include "planning/list/AppointmentPrintService.h"

#include "appointments/TherapistSchedule.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "model/StoredEnums.h"
#include "ui/feedback/FileSaving.h"

namespace tolvane {

QList<documents::AppointmentListPdfRow> appointmentListPdfRows(const QList<AppointmentPrintRow>& rows) {
  QStringList cancelledLabels;
  for (AppointmentStatus s :
       {AppointmentStatus::canceledByOffice, AppointmentStatus::canceledByPatient, AppointmentStatus::canceledLate})
    cancelledLabels.append(label(s));
  QList<documents::AppointmentListPdfRow> out;
  for (const AppointmentPrintRow& row : rows) {
    documents::AppointmentListPdfRow r;
    if (const std::optional<DateTime> date = parsePrintedDate(row.date))
      r.date = QDate(date->year(), date->month(), date->day());
    r.dateText = row.date;
    r.time = row.time;
    r.patient = row.patient;
    r.therapist = row.therapist;
    r.treatments = row.treatments;
    r.status = row.status;
    r.statusKind = statusKindOfText(row.status);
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

QCoro::Task<std::optional<QByteArray>> AppointmentPrintService::buildPdf(AppointmentRows appointments, QString search,
                                                                         QString therapistLabel) {
  const std::optional<Office> office = sources_.currentOffice ? sources_.currentOffice() : std::nullopt;
  if (!office) co_return std::nullopt;
  documents::AppointmentListPdfData data;
  data.office = *office;
  if (sources_.logo) {
    QCoro::Task<QByteArray> loading = sources_.logo(*office);
    data.logo = co_await std::move(loading);
  }
  const DateTime at = now().toLocal();
  data.therapistLabel = therapistLabel;
  data.search = search;
  data.rows = appointmentListPdfRows(buildAppointmentPrintRows(appointments, at));
  data.printedAt = QDateTime(QDate(at.year(), at.month(), at.day()), QTime(at.hour(), at.minute(), at.second()));
  const QByteArray pdf = documents::writeAppointmentListPdf(data);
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
  documents::PrintResult result = documents::PrintResult::failed;
  if (sources_.printPdf) {
    QCoro::Task<documents::PrintResult> printing = sources_.printPdf(context, *pdf, fileName);
    result = co_await std::move(printing);
  } else {
    QCoro::Task<documents::PrintResult> printing = documents::printPdf(context, *pdf, fileName);
    result = co_await std::move(printing);
  }
  co_return result != documents::PrintResult::unreadable && result != documents::PrintResult::failed;
}

}  // namespace tolvane
