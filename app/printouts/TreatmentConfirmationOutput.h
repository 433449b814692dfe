#pragma once
// The treatment confirmation on paper, as a PDF file or by e-mail, for
// every page that offers it (the appointment page, the prescription page):
// the letter laid out from its record, then the printer, the save dialog or
// the patient's documents and the backend's mail. A printed letter is
// filed among the patient's documents; a mailed one is filed first and
// taken out again when the mail did not go. Failures end in their toasts;
// nothing throws for them. UI thread only.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "documents/PdfPrinting.h"
#include "documents/appointments/TreatmentConfirmationLayout.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "mails/DocumentMail.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

// The notes a filed confirmation carries, saying why it is there.
inline constexpr const char* kConfirmationPrintedNote = "Automatisch abgelegt beim Drucken.";
inline constexpr const char* kConfirmationMailedNote = "Automatisch abgelegt beim Senden per E-Mail.";

// The appointments a treatment confirmation may list: neither deleted nor
// blocked time, status completed, each once (by id; one without id counts
// by itself), by start.
QList<Shared<AppointmentWithDetails>> completedAppointmentsForConfirmation(const AppointmentItems& appointments);

// How the confirmation reaches paper, a file or the patient (tests give
// their own). Unset parts make that output fail with its error toast.
struct TreatmentConfirmationOutputs {
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> savePdf;
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)>
      printPdf;
  // Files the PDF among the patient's documents with the note; the stored
  // row's id, none when not stored.
  std::function<QCoro::Task<std::optional<qint64>>(QByteArray pdf, QString note)> fileDocument;
  // A filed document prepared by the backend as an e-mail to the patient.
  std::function<QCoro::Task<MediaEmailResult>(qint64 patientImageId)> sendDocumentMail;
  // Takes a filed document back out; false when it stays.
  std::function<QCoro::Task<bool>(qint64 patientImageId)> withdrawDocument;
  // The practice's logo for the letterhead; empty when there is none.
  std::function<QCoro::Task<QByteArray>(Office office)> loadLogo;
  std::function<void(const QString& text, std::exception_ptr cause)> showError;
  std::function<void(const QString& text)> showInfo;
  std::function<void(const QString& text)> showWarning;
  // The outcome of a mail as its toast.
  std::function<void(const MediaEmailResult& result)> showMailOutcome;
};

// Prints, saves or mails the confirmation of `data` (none: no practice
// loaded, which says the letter was not made). `patientHasEmail` false
// makes and files nothing for a mail that cannot go anywhere.
QCoro::Task<void> outputTreatmentConfirmation(QPointer<QWidget> page, TreatmentConfirmationOutputs outputs,
                                              TreatmentConfirmationOutput output,
                                              std::optional<documents::TreatmentConfirmationData> data,
                                              QString fileName, bool patientHasEmail);

}  // namespace tolvane
