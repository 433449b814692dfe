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
#include "scheduling/AppointmentOverviewOutput.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::appointmentdetail {

namespace {

const QString kConfirmationNotMade = QStringLiteral("Behandlungsbestätigung konnte nicht erstellt werden.");
const QString kPdfNotMade = QStringLiteral("PDF konnte nicht erstellt werden.");
const QString kConfirmationFiled =
    QStringLiteral("Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten.");
const QString kPrintedNotFiled = QStringLiteral("Gedruckt, aber nicht unter den Dokumenten abgelegt.");
const QString kStaysFiled = QStringLiteral("Die E-Mail ging nicht hinaus; das Dokument bleibt unter den Dokumenten des Patienten abgelegt.");
const QString kConfirmationWord = QStringLiteral("Behandlungsbestätigung");

QCoro::Task<documents::PrintResult> failedPrint() { co_return documents::PrintResult::failed; }

bool hasEmailAddress(const Patient& patient) { return patient.email && !patient.email->trimmed().isEmpty(); }

QDate today(const DateTime& now) {
  const DateTime local = now.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

QCoro::Task<bool> filedAsBool(QCoro::Task<std::optional<qint64>> filing) {
  const std::optional<qint64> filed = co_await std::move(filing);
  co_return filed.has_value();
}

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
  outputs.keepPaperFormat = sources_.keepPaperFormat;
  outputs.savePdf = sources_.savePdf;
  outputs.printPdf = sources_.printPdf;
  outputs.showError = [self](const QString& text, std::exception_ptr cause) {
    if (self) self->toast().showError(self->page(), text, cause);
  };
  outputs.showInfo = [self](const QString& text) {
    if (self) self->toast().showInfo(self->page(), text);
  };
  outputs.showWarning = [self](const QString& text) {
    if (self) self->toast().showWarning(self->page(), text);
  };
  // The state was replaced by the flag: read it anew.
  const std::optional<qint64> patientId = state().patientWithDetails->patient.id;
  if (sources_.fileDocument && patientId) {
    outputs.fileDocument = [fileDocument = sources_.fileDocument, officeId = state().patientWithDetails->patient.officeId,
                            patientId = *patientId, title = documents::appointmentOverviewDocumentTitle(today(now()))](
                               QByteArray pdf) -> QCoro::Task<bool> {
      return filedAsBool(fileDocument(officeId, patientId, std::move(pdf), title));
    };
  }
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
    const QString title = documents::treatmentConfirmationDocumentTitle(today(now()));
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
      QCoro::Task<documents::PrintResult> printing = sources_.printPdf ? sources_.printPdf(page(), pdf, name)
                                                                        : failedPrint();
      documents::FilingStep file;
      if (sources_.fileDocument && patientId)
        file = [fileDocument = sources_.fileDocument, officeId, patientId = *patientId, pdf, title]() {
          return filedAsBool(fileDocument(officeId, patientId, pdf, title));
        };
      QCoro::Task<documents::FiledPrint> filing = documents::fileAfterHandOver(std::move(printing), std::move(file));
      const documents::FiledPrint printed = co_await std::move(filing);
      if (!self) co_return;
      if (printFailed(printed.print)) {
        showError(kConfirmationNotMade);
      } else if (printed.filingTried && printed.filed) {
        toast().showInfo(page(), kConfirmationFiled);
      } else if (printed.filingTried) {
        // The paper went out but its copy among the patient's documents is
        // missing: say so rather than claim it was filed (the filing step
        // logged the cause).
        logf(QStringLiteral("⚠️ Printed treatment confirmation not filed"));
        toast().showWarning(page(), kPrintedNotFiled);
      }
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
        if (mailed.outcome != MediaEmailOutcome::sent && mailed.outcome != MediaEmailOutcome::held) {
          // Filed only to be sent: a mail that did not go takes it back out.
          bool withdrawn = false;
          std::exception_ptr cause;
          try {
            if (sources_.withdrawDocument) {
              QCoro::Task<bool> withdrawing = sources_.withdrawDocument(*filed);
              withdrawn = co_await std::move(withdrawing);
            }
          } catch (...) {
            cause = std::current_exception();
          }
          if (!self) co_return;
          if (!withdrawn) {
            logf(QStringLiteral("❌ Withdrawing the filed document %1 after a failed e-mail failed: %2"), *filed,
                 cause ? exceptionText(cause) : QStringLiteral("not removed"));
            toast().showWarning(page(), kStaysFiled);
          }
        }
      }
    }
  } catch (...) {
    if (self) setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, false);
    throw;
  }
  if (self) setOutputFlag(&AppointmentDetailState::confirmationOutputBusy, false);
}

}  // namespace tolvane::appointmentdetail
