// The documents of the appointment page's "Senden / Drucken" menu: the
// appointment overview on paper, as a file and as the backend's e-mail,
// and the treatment confirmation. Each holds its own busy flag of the state
// while it works; a second request meanwhile does nothing, and the flag is
// cleared also when the work throws (the failure goes on to the caller).
#include "appointmentdetail/AppointmentDetailViewModel.h"
#include "appointmentdetail/DetailDocuments.h"
#include "appointmentdetail/SendPrintMenu.h"
#include "core/Log.h"
#include "scheduling/AppointmentOverviewOutput.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::appointmentdetail {

namespace {

const QString kConfirmationNotMade = QStringLiteral("Behandlungsbestätigung konnte nicht erstellt werden.");
const QString kPdfNotMade = QStringLiteral("PDF konnte nicht erstellt werden.");
const QString kConfirmationWord = QStringLiteral("Behandlungsbestätigung");

bool hasEmailAddress(const Patient& patient) { return patient.email && !patient.email->trimmed().isEmpty(); }

bool printFailed(documents::PrintResult result) {
  return result == documents::PrintResult::failed || result == documents::PrintResult::unreadable;
}

}  // namespace

void AppointmentDetailViewModel::setOutputFlag(bool AppointmentDetailState::*flag, bool on) {
  if (isDisposed()) return;
  AppointmentDetailState next = state();
  next.*flag = on;
  emit(std::move(next));
}

QCoro::Task<void> AppointmentDetailViewModel::printAppointmentOverview() { return outputAppointmentOverview(false); }

QCoro::Task<void> AppointmentDetailViewModel::downloadAppointmentOverview() { return outputAppointmentOverview(true); }

QCoro::Task<void> AppointmentDetailViewModel::outputAppointmentOverview(bool forDownload) {
  const AppointmentDetailState& s = state();
  if (!s.patientWithDetails || !s.prescription || s.overviewOutputBusy) co_return;
  QPointer<AppointmentDetailViewModel> self(this);
  setOutputFlag(&AppointmentDetailState::overviewOutputBusy, true);
  AppointmentOverviewOutputs outputs;
  outputs.choosePaperFormat = sources_.choosePaperFormat;
  outputs.savePdf = sources_.savePdf;
  outputs.printPdf = sources_.printPdf;
  outputs.showError = [self](const QString& text, std::exception_ptr cause) {
    if (self) self->toast().showError(self->page(), text, cause);
  };
  try {
    QCoro::Task<void> output =
        tolvane::outputAppointmentOverview(page(), std::move(outputs), storedPaperFormat(state().office.get()),
                                           overviewData(state(), now()), overviewFileName(state()), forDownload);
    co_await std::move(output);
  } catch (...) {
    if (self) setOutputFlag(&AppointmentDetailState::overviewOutputBusy, false);
    throw;
  }
  if (self) setOutputFlag(&AppointmentDetailState::overviewOutputBusy, false);
}

QCoro::Task<void> AppointmentDetailViewModel::sendAppointmentOverviewWithCalendar() {
  const AppointmentDetailState& s = state();
  std::optional<qint64> patientId;
  if (s.patientWithDetails && s.patientWithDetails->patient.id)
    patientId = s.patientWithDetails->patient.id;
  else if (s.appointment && !s.appointment->appointment.blocker && s.appointment->appointment.patientId > 0)
    patientId = s.appointment->appointment.patientId;
  if (!patientId || s.appointmentsMailBusy) co_return;
  QPointer<AppointmentDetailViewModel> self(this);
  setOutputFlag(&AppointmentDetailState::appointmentsMailBusy, true);
  AppointmentMailResult result;
  try {
    if (sources_.sendOverviewMail) result = co_await sources_.sendOverviewMail(*patientId);
  } catch (...) {
    if (self) setOutputFlag(&AppointmentDetailState::appointmentsMailBusy, false);
    throw;
  }
  if (!self) co_return;
  // A held overview waits for the practice's release: the navigation marks it.
  if (result.outcome == AppointmentMailOutcome::held) mailApprovalAttention().emit(true);
  showAppointmentMailOutcome(toast(), page(), result);
  setOutputFlag(&AppointmentDetailState::appointmentsMailBusy, false);
}

QCoro::Task<void> AppointmentDetailViewModel::outputTreatmentConfirmation(TreatmentConfirmationOutput output) {
  const AppointmentDetailState& s = state();
  if (!s.patientWithDetails || !s.prescription || s.confirmationOutputBusy) co_return;
  QPointer<AppointmentDetailViewModel> self(this);
  setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, true);
  try {
    const std::optional<documents::TreatmentConfirmationData> data = confirmationData(state(), now());
    const QByteArray pdf = data ? documents::writeTreatmentConfirmationPdf(*data) : QByteArray();
    const QString name = confirmationFileName(state());
    const DateTime today = now().toLocal();
    const QString title =
        documents::treatmentConfirmationDocumentTitle(QDate(today.year(), today.month(), today.day()));
    const std::optional<qint64> patientId = state().patientWithDetails->patient.id;
    const qint64 officeId = state().patientWithDetails->patient.officeId;
    if (pdf.isEmpty()) {
      // A file asked for but not made says so instead of closing without a word.
      showError(output == TreatmentConfirmationOutput::download ? kPdfNotMade : kConfirmationNotMade);
    } else if (output == TreatmentConfirmationOutput::download) {
      if (sources_.savePdf)
        co_await sources_.savePdf(page(), pdf, name);
      else
        showError(kConfirmationNotMade);
    } else if (output == TreatmentConfirmationOutput::print) {
      const documents::PrintResult printed = sources_.printPdf ? co_await sources_.printPdf(page(), pdf, name)
                                                                : documents::PrintResult::failed;
      if (self && printFailed(printed)) showError(kConfirmationNotMade);
    } else if (!hasEmailAddress(state().patientWithDetails->patient)) {
      // Nothing is made or filed for a mail that cannot go anywhere.
      toast().showWarning(page(), mediaEmailOutcomeText(MediaEmailOutcome::noEmail, kConfirmationWord));
    } else {
      // The confirmation goes to the patient from the patient's documents:
      // filed there, then prepared by the backend as an e-mail with it
      // attached.
      const std::optional<qint64> filed = sources_.fileDocument && patientId
                                              ? co_await sources_.fileDocument(officeId, *patientId, pdf, title)
                                              : std::nullopt;
      if (!self) co_return;
      if (!filed) {
        showError(kConfirmationNotMade);
      } else {
        const MediaEmailResult mailed =
            sources_.sendDocumentMail ? co_await sources_.sendDocumentMail(*filed) : MediaEmailResult{};
        if (!self) co_return;
        // A held mail waits for the practice's release: the navigation marks it.
        if (mailed.outcome == MediaEmailOutcome::held) mailApprovalAttention().emit(true);
        showMediaEmailOutcome(toast(), page(), mailed, kConfirmationWord);
      }
    }
  } catch (...) {
    if (self) setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, false);
    throw;
  }
  if (self) setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, false);
}

}  // namespace tolvane::appointmentdetail
