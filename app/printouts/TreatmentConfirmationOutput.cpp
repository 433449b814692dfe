#include "printouts/TreatmentConfirmationOutput.h"

#include "core/Log.h"
#include "model/DomainRules.h"
#include "mails/AppointmentMails.h"

#include <QSet>

#include <algorithm>

namespace tolvane {

namespace {

const QString kConfirmationNotMade = QStringLiteral("Behandlungsbestätigung konnte nicht erstellt werden.");
// A file asked for but not made says so instead of closing without a word.
const QString kPdfNotMade = QStringLiteral("PDF konnte nicht erstellt werden.");
const QString kConfirmationFiled =
    QStringLiteral("Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten.");
// Our own text: the paper went out but its copy among the patient's
// documents is missing, which the user must not be told was filed.
const QString kPrintedNotFiled = QStringLiteral("Gedruckt, aber nicht unter den Dokumenten abgelegt.");
// Our own text: a mail that did not go left its document filed.
const QString kStaysFiled = QStringLiteral(
    "Die E-Mail ging nicht hinaus; das Dokument bleibt unter den Dokumenten des Patienten abgelegt.");
const QString kConfirmationWord = QStringLiteral("Behandlungsbestätigung");

bool printFailed(documents::PrintResult result) {
  return result == documents::PrintResult::failed || result == documents::PrintResult::unreadable;
}

QCoro::Task<bool> filedAsBool(QCoro::Task<std::optional<qint64>> filing) {
  const std::optional<qint64> filed = co_await std::move(filing);
  co_return filed.has_value();
}

void showError(const TreatmentConfirmationOutputs& o, const QString& text, std::exception_ptr cause = nullptr) {
  if (o.showError) o.showError(text, cause);
}
void showInfo(const TreatmentConfirmationOutputs& o, const QString& text) {
  if (o.showInfo) o.showInfo(text);
}
void showWarning(const TreatmentConfirmationOutputs& o, const QString& text) {
  if (o.showWarning) o.showWarning(text);
}

QCoro::Task<void> printConfirmation(QPointer<QWidget> page, const TreatmentConfirmationOutputs& o, QByteArray pdf,
                                    QString fileName) {
  if (!o.printPdf) {
    showError(o, kConfirmationNotMade);
    co_return;
  }
  QCoro::Task<documents::PrintResult> printing = o.printPdf(page, pdf, fileName);
  documents::FilingStep file;
  if (o.fileDocument)
    file = [fileDocument = o.fileDocument, pdf]() {
      return filedAsBool(fileDocument(pdf, QString::fromUtf8(kConfirmationPrintedNote)));
    };
  QCoro::Task<documents::FiledPrint> filing = documents::fileAfterHandOver(std::move(printing), std::move(file));
  const documents::FiledPrint printed = co_await std::move(filing);
  if (printFailed(printed.print)) {
    showError(o, kConfirmationNotMade);
  } else if (printed.filingTried && printed.filed) {
    showInfo(o, kConfirmationFiled);
  } else if (printed.filingTried) {
    // The filing step logged the cause.
    logf(QStringLiteral("⚠️ Printed treatment confirmation not filed"));
    showWarning(o, kPrintedNotFiled);
  }
}

QCoro::Task<void> mailConfirmation(const TreatmentConfirmationOutputs& o, QByteArray pdf) {
  // The confirmation goes to the patient from the patient's documents:
  // filed there, then prepared by the backend as an e-mail with it attached.
  std::optional<qint64> filed;
  if (o.fileDocument) {
    QCoro::Task<std::optional<qint64>> filing = o.fileDocument(pdf, QString::fromUtf8(kConfirmationMailedNote));
    filed = co_await std::move(filing);
  }
  if (!filed || !o.sendDocumentMail) {
    showError(o, kConfirmationNotMade);
    co_return;
  }
  QCoro::Task<MediaEmailResult> mailing = o.sendDocumentMail(*filed);
  const MediaEmailResult mailed = co_await std::move(mailing);
  // A held mail waits for the practice's release: the navigation marks it.
  if (mailed.outcome == MediaEmailOutcome::held) mailApprovalAttention().emit(true);
  if (o.showMailOutcome) o.showMailOutcome(mailed);
  if (mailed.outcome == MediaEmailOutcome::sent || mailed.outcome == MediaEmailOutcome::held) co_return;
  // Filed only to be sent: a mail that did not go takes it back out.
  bool withdrawn = false;
  std::exception_ptr cause;
  try {
    if (o.withdrawDocument) {
      QCoro::Task<bool> withdrawing = o.withdrawDocument(*filed);
      withdrawn = co_await std::move(withdrawing);
    }
  } catch (...) {
    cause = std::current_exception();
  }
  if (!withdrawn) {
    logf(QStringLiteral("❌ Withdrawing the filed document %1 after a failed e-mail failed: %2"), *filed,
         cause ? exceptionText(cause) : QStringLiteral("not removed"));
    showWarning(o, kStaysFiled);
  }
}

}  // namespace

QList<Shared<AppointmentWithDetails>> completedAppointmentsForConfirmation(const AppointmentItems& appointments) {
  QList<Shared<AppointmentWithDetails>> out;
  QSet<qint64> seen;
  for (const auto& item : appointments) {
    const Appointment& a = item->appointment;
    if (a.deleted || a.blocker) continue;
    if (appointmentStatusFromName(a.status) != AppointmentStatus::completed) continue;
    if (a.id) {
      if (seen.contains(*a.id)) continue;
      seen.insert(*a.id);
    }
    out << item;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& x, const auto& y) { return x->appointment->start.isBefore(y->appointment->start); });
  return out;
}

QCoro::Task<void> outputTreatmentConfirmation(QPointer<QWidget> page, TreatmentConfirmationOutputs outputs,
                                              TreatmentConfirmationOutput output,
                                              std::optional<documents::TreatmentConfirmationData> data,
                                              QString fileName, bool patientHasEmail) {
  if (output == TreatmentConfirmationOutput::email && data && !patientHasEmail) {
    // Nothing is made or filed for a mail that cannot go anywhere.
    showWarning(outputs, mediaEmailOutcomeText(MediaEmailOutcome::noEmail, kConfirmationWord));
    co_return;
  }
  try {
    if (data && data->logo.isEmpty() && outputs.loadLogo) {
      QCoro::Task<QByteArray> loading = outputs.loadLogo(data->office);
      data->logo = co_await std::move(loading);
    }
    const QByteArray pdf = data ? documents::writeTreatmentConfirmationPdf(*data) : QByteArray();
    if (pdf.isEmpty()) {
      showError(outputs, output == TreatmentConfirmationOutput::download ? kPdfNotMade : kConfirmationNotMade);
    } else if (output == TreatmentConfirmationOutput::download) {
      if (!outputs.savePdf) {
        showError(outputs, kConfirmationNotMade);
      } else {
        QCoro::Task<bool> saving = outputs.savePdf(page, pdf, fileName);
        co_await std::move(saving);
      }
    } else if (output == TreatmentConfirmationOutput::print) {
      QCoro::Task<void> printing = printConfirmation(page, outputs, pdf, fileName);
      co_await std::move(printing);
    } else {
      QCoro::Task<void> mailing = mailConfirmation(outputs, pdf);
      co_await std::move(mailing);
    }
  } catch (...) {
    showError(outputs, kConfirmationNotMade, std::current_exception());
  }
}

}  // namespace tolvane
