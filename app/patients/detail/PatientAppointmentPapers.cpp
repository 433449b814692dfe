// The patient page's appointment papers: the overview of the coming
// appointments on paper or as a file, and the e-mail with the new
// appointments, through the handlers every page that offers them shares.

#include "patients/detail/PatientDetailViewModel.h"

#include "patients/detail/PatientPageRules.h"
#include "printouts/AppointmentOverviewDocument.h"
#include "ui/feedback/Toast.h"
#include "printouts/OutputToasts.h"

#include <QPointer>

namespace tolvane::patients {

QCoro::Task<void> PatientDetailViewModel::printAppointmentOverview() { return outputAppointmentOverview(false); }

QCoro::Task<void> PatientDetailViewModel::saveAppointmentOverview() { return outputAppointmentOverview(true); }

// Shared by printing and saving, which differ only in forDownload. It does nothing while an
// earlier output is running, or when the patient has no id or no outputs are configured.
QCoro::Task<void> PatientDetailViewModel::outputAppointmentOverview(bool forDownload) {
  const Patient* stored = storedPatient();
  if (!stored || !stored->id || state().overviewBusy || !sources_.overviewOutputs) co_return;
  const Patient patient = *stored;
  update([](PatientDetailState& s) { s.overviewBusy = true; });
  QPointer<PatientDetailViewModel> self(this);
  // A copy, so the handlers replaced below apply to this run only and the shared outputs stay as
  // they were.
  AppointmentOverviewOutputs outputs = *sources_.overviewOutputs;
  // Runs before the two assignments below so that the page's own info and warning handlers are the
  // ones that remain.
  toastOutputMessages(outputs, this, toast());
  // Its notes and warnings take the page's own way.
  outputs.showInfo = [self](const QString& text) {
    if (self) self->showInfo(text);
  };
  outputs.showWarning = [self](const QString& text) {
    if (self) self->showWarning(text);
  };
  // Read once, so the document title, the choice of upcoming appointments and the sheet's data
  // agree even if midnight passes during the run.
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  if (sources_.fileDocument) {
    const QString title = documents::appointmentOverviewDocumentTitle(QDate(now.year(), now.month(), now.day()));
    // Captures the ids, the title and the handler by value, so filing the document does not need
    // the view model to be alive.
    outputs.fileDocument = [file = sources_.fileDocument, officeId = patient.officeId, id = *patient.id,
                            title](QByteArray pdf) {
      return file(officeId, id, std::move(pdf), title, QString::fromUtf8(kOverviewPrintedNote));
    };
  }
  std::optional<documents::AppointmentOverviewData> data;
  // Without office data the optional stays empty and is passed on like that; the output function
  // is still called.
  if (const std::optional<Office> practice = office()) {
    const AppointmentItems upcoming = upcomingOverviewAppointments(state().allAppointments, now);
    data = appointmentOverviewData(*practice, &patient, nullptr, AppointmentRowsIn(upcoming.toList()), now);
  }
  try {
    QCoro::Task<void> output = tolvane::outputAppointmentOverview(
        page(), std::move(outputs), storedPaperFormat(state().office.get()), std::move(data),
        appointmentOverviewFileName(nullptr), forDownload);
    co_await std::move(output);
  } catch (...) {
    if (self) {
      // Cleared before the toast, so the page can start another output as soon as the error shows.
      update([](PatientDetailState& s) { s.overviewBusy = false; });
      toast().showError(page(), forDownload ? QStringLiteral("Terminübersicht ließ sich nicht speichern.")
                                            : QStringLiteral("Drucken der Termine fehlgeschlagen."),
                        std::current_exception());
    }
    co_return;
  }
  if (!self) co_return;
  update([](PatientDetailState& s) { s.overviewBusy = false; });
}

// The busy flag keeps a second tap from sending the mail twice while the first request runs. It is
// cleared after success and failure; a failure is rethrown to the caller, unlike in
// outputAppointmentOverview, which shows a toast.
QCoro::Task<void> PatientDetailViewModel::sendAppointmentsEmail() {
  const std::optional<qint64> id = patientId();
  if (!id || state().appointmentsMailBusy || !sources_.sendAppointmentsMail) co_return;
  update([](PatientDetailState& s) { s.appointmentsMailBusy = true; });
  QPointer<PatientDetailViewModel> self(this);
  AppointmentMailResult result;
  try {
    QCoro::Task<AppointmentMailResult> sending = sources_.sendAppointmentsMail(*id);
    result = co_await std::move(sending);
  } catch (...) {
    if (self) {
      update([](PatientDetailState& s) { s.appointmentsMailBusy = false; });
    }
    throw;
  }
  if (!self) co_return;
  update([](PatientDetailState& s) { s.appointmentsMailBusy = false; });
  showAppointmentMailOutcome(toast(), page(), result);
}

}  // namespace tolvane::patients
