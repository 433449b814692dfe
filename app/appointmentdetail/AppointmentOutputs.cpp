// The documents of the appointment page's "Senden / Drucken" menu: the
// appointment overview on paper, as a file and as the backend's e-mail,
// and the treatment confirmation. Each holds its own busy flag of the state
// while it works; a second request meanwhile does nothing, and the flag is
// cleared also when the work throws (the failure goes on to the caller).
#include "appointmentdetail/AppointmentDetailViewModel.h"
#include "appointmentdetail/DetailDocuments.h"
#include "appointmentdetail/SendPrintMenu.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "printouts/AppointmentOverviewOutput.h"
#include "printouts/TreatmentConfirmationOutput.h"
#include "ui/feedback/Toast.h"
#include "printouts/OutputToasts.h"

#include <QPointer>

namespace tolvane::appointmentdetail {

namespace {

const QString kConfirmationWord = QStringLiteral("Behandlungsbestätigung");

// An address of blanks only, such as "  ", counts as none.
bool hasEmailAddress(const Patient& patient) { return patient.email && !patient.email->trimmed().isEmpty(); }

// Converts to local time before taking the date: 23:30 UTC on 1 May is already 2 May at UTC+2, and
// the document titles must carry the user's day.
QDate today(const DateTime& now) {
  const DateTime local = now.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

// Reduces the stored row's id to whether there is one. The task is taken by value so that it lives
// in this coroutine's frame until the filing has finished.
QCoro::Task<bool> filedAsBool(QCoro::Task<std::optional<qint64>> filing) {
  const std::optional<qint64> filed = co_await std::move(filing);
  co_return filed.has_value();
}

}  // namespace

// Works on a copy and emits it, which replaces the state, so references into the old state must
// not be used after this call. After dispose it does nothing, which lets the cleanup paths call it
// without checking.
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
  // Nothing suspends between this check and setting the flag, so on the UI thread two quick clicks
  // cannot both get through.
  if (!s.patientWithDetails || !s.prescription || s.overviewOutputBusy) co_return;
  QPointer<AppointmentDetailViewModel> self(this);
  setOutputFlag(&AppointmentDetailState::overviewOutputBusy, true);
  AppointmentOverviewOutputs outputs;
  outputs.choosePaperFormat = sources_.choosePaperFormat;
  outputs.keepPaperFormat = sources_.keepPaperFormat;
  outputs.savePdf = sources_.savePdf;
  outputs.printPdf = sources_.printPdf;
  outputs.printPdfOnPaper = sources_.printPdfOnPaper;
  outputs.loadLogo = sources_.paperLogo;
  toastOutputMessages(outputs, this, toast());
  // The state was replaced by the flag: read it anew.
  const std::optional<qint64> patientId = state().patientWithDetails->patient.id;
  if (sources_.fileDocument && patientId) {
    // The closure captures plain values and no view model, so filing does not depend on the page
    // still being open. The title's date is fixed here, even if the output finishes after
    // midnight.
    outputs.fileDocument = [fileDocument = sources_.fileDocument, officeId = state().patientWithDetails->patient.officeId,
                            patientId = *patientId, title = documents::appointmentOverviewDocumentTitle(today(now()))](
                               QByteArray pdf) -> QCoro::Task<bool> {
      // The lambda returns the task instead of awaiting it. As a coroutine it would read its
      // captures through the lambda object, which would then have to outlive the filing.
      return filedAsBool(
          fileDocument(officeId, patientId, std::move(pdf), title, QString::fromUtf8(kOverviewPrintedNote)));
    };
  }
  try {
    // The data, file name and paper are worked out from the state as it stands now, before the
    // first wait.
    QCoro::Task<void> output =
        tolvane::outputAppointmentOverview(page(), std::move(outputs), storedPaperFormat(state().office.get()),
                                           overviewData(state(), now()), overviewFileName(state()), forDownload);
    co_await std::move(output);
  } catch (...) {
    // The view model may have been destroyed during the wait, so the flag is cleared only while it
    // still exists.
    if (self) setOutputFlag(&AppointmentDetailState::overviewOutputBusy, false);
    throw;
  }
  if (self) setOutputFlag(&AppointmentDetailState::overviewOutputBusy, false);
}

QCoro::Task<void> AppointmentDetailViewModel::sendAppointmentOverviewWithCalendar() {
  const AppointmentDetailState& s = state();
  // The loaded patient comes first, otherwise the appointment's own patient id. The mail can
  // therefore be requested before the patient feed has delivered: an appointment with patient id
  // 42 that is no blocker yields 42, while id 0 or a blocker yields none and the request ends.
  std::optional<qint64> patientId;
  if (s.patientWithDetails && s.patientWithDetails->patient.id)
    patientId = s.patientWithDetails->patient.id;
  else if (s.appointment && !s.appointment->appointment->blocker && s.appointment->appointment->patientId > 0)
    patientId = s.appointment->appointment->patientId;
  if (!patientId || s.appointmentsMailBusy) co_return;
  QPointer<AppointmentDetailViewModel> self(this);
  setOutputFlag(&AppointmentDetailState::appointmentsMailBusy, true);
  AppointmentMailResult result;
  try {
    // Without a sender the result keeps its default value and is shown below like any other
    // outcome.
    if (sources_.sendOverviewMail) result = co_await sources_.sendOverviewMail(*patientId);
  } catch (...) {
    if (self) setOutputFlag(&AppointmentDetailState::appointmentsMailBusy, false);
    throw;
  }
  // Toast and page are reached through this object, so nothing below may run once it is gone.
  if (!self) co_return;
  // A held overview waits for the practice's release: the navigation marks it.
  if (result.outcome == AppointmentMailOutcome::held) mailApprovalAttention().emit(true);
  showAppointmentMailOutcome(toast(), page(), result);
  setOutputFlag(&AppointmentDetailState::appointmentsMailBusy, false);
}

QCoro::Task<void> AppointmentDetailViewModel::outputTreatmentConfirmation(TreatmentConfirmationOutput output) {
  QList<AppointmentWithDetails> all;
  // Copies the appointments out of the state, so the list no longer depends on it. With none
  // completed the list is empty, and the other overload returns without a toast.
  for (const auto& item : completedAppointments(state().prescriptionAppointments)) all << *item;
  return outputTreatmentConfirmation(output, std::move(all));
}

QCoro::Task<void> AppointmentDetailViewModel::outputTreatmentConfirmation(TreatmentConfirmationOutput output,
                                                                          QList<AppointmentWithDetails> picked) {
  const AppointmentDetailState& s = state();
  if (picked.isEmpty()) co_return;
  if (!s.patientWithDetails || !s.prescription || s.confirmationOutputBusy) co_return;
  QPointer<AppointmentDetailViewModel> self(this);
  setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, true);
  TreatmentConfirmationOutputs outputs;
  // Only saving has a dialog of its own here; printing shares its function with the overview.
  outputs.savePdf = sources_.confirmationSavePdf ? sources_.confirmationSavePdf : sources_.savePdf;
  outputs.printPdf = sources_.printPdf;
  outputs.sendDocumentMail = sources_.sendDocumentMail;
  outputs.withdrawDocument = sources_.withdrawDocument;
  outputs.loadLogo = sources_.paperLogo;
  toastOutputMessages(outputs, this, toast());
  // The mail outcome can arrive after the page has closed, hence the weak pointer instead of a
  // plain this.
  outputs.showMailOutcome = [self](const MediaEmailResult& result) {
    if (self) showMediaEmailOutcome(self->toast(), self->page(), result, kConfirmationWord);
  };
  // The state was replaced by the flag: read it anew.
  const Patient& patient = state().patientWithDetails->patient;
  // The patient reference points into the current state, which the next emit replaces. The closure
  // therefore copies the ids, and the reference itself is last read while the arguments of the
  // output call are built.
  if (sources_.fileDocument && patient.id) {
    outputs.fileDocument = [fileDocument = sources_.fileDocument, officeId = patient.officeId, patientId = *patient.id,
                            title = documents::treatmentConfirmationDocumentTitle(today(now()))](QByteArray pdf,
                                                                                                 QString note) {
      // Hands on the stored row's id rather than a bool as the overview does, since mailing and
      // withdrawing a document both take such an id. The note comes from the output, not from a
      // fixed text.
      return fileDocument(officeId, patientId, std::move(pdf), title, std::move(note));
    };
  }
  try {
    QCoro::Task<void> running =
        tolvane::outputTreatmentConfirmation(page(), std::move(outputs), output, confirmationData(state(), picked, now()),
                                             confirmationFileName(state()), hasEmailAddress(patient));
    co_await std::move(running);
  } catch (...) {
    // Cleared before rethrowing, otherwise the busy check would refuse every later confirmation on
    // this page.
    if (self) setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, false);
    throw;
  }
  if (self) setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, false);
}

}  // namespace tolvane::appointmentdetail
