#pragma once
// The appointment overview on paper or as a PDF file, for every page that
// offers it: the practice's stored paper or the one the user chooses, the
// document laid out, then the printer dialog or the save dialog; a failure
// as an error toast. UI thread only.

#include "documents/PdfLayouts.h"
#include "documents/appointments/AppointmentOverviewLayout.h"
#include "documents/PdfPrinting.h"
#include "model/Office.h"

#include <QPageLayout>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

// The note a printed overview carries among the patient's documents.
inline constexpr const char* kOverviewPrintedNote = "Automatisch abgelegt beim Drucken der Termine.";

// The practice's logo from its stored address through the backend's
// storage; empty without one or when it cannot be read. Unset without a
// backend.
std::function<QCoro::Task<QByteArray>(Office office)> paperLogoLoader(ServiceLocator& locator);

// How the overview reaches paper or a file (tests give their own).
struct AppointmentOverviewOutputs {
  // The paper when the practice stores none; none: the user cancelled.
  std::function<QCoro::Task<std::optional<documents::PaperFormat>>(QPointer<QWidget> context, bool forDownload)>
      choosePaperFormat;
  // Asks where to save and writes (its own toasts); false when not written.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> savePdf;
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name)>
      printPdf;
  // The printer with the dialog starting on the paper's own page layout;
  // when set it is used in place of printPdf.
  std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString name,
                                                    QPageLayout paper)>
      printPdfOnPaper;
  // The practice's logo for the letterhead; empty when there is none.
  std::function<QCoro::Task<QByteArray>(Office office)> loadLogo;
  // An error toast at the page, with its cause where one was thrown.
  std::function<void(const QString& text, std::exception_ptr cause)> showError;
  // Files the printed overview among the patient's documents; true when
  // filed. Unset: a print is not filed (and no filing toast is shown).
  std::function<QCoro::Task<bool>(QByteArray pdf)> fileDocument;
  // Keeps the paper the user chose as the practice's setting, so the next
  // print does not ask; unset: not kept. Throws when it cannot be stored.
  std::function<QCoro::Task<void>(documents::PaperFormat format)> keepPaperFormat;
  // The info and warning toasts after the filing step.
  std::function<void(const QString& text)> showInfo;
  std::function<void(const QString& text)> showWarning;

  // The print-format dialog, the save dialog and the printer; no toasts
  // (the caller sets showError).
  // A PDF offered in the save dialog under `title` (extension pdf).
  static std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> pdfSaver(
      QString title);
  static AppointmentOverviewOutputs standard();
};

// The practice's paper setting is shared by all its devices: only a user
// who may change the practice's settings keeps a choice; for the others it
// holds for this print alone.
using PaperFormatStore = std::function<QCoro::Task<void>(std::optional<QString> code)>;
std::function<QCoro::Task<void>(documents::PaperFormat)> paperFormatKeeper(std::function<bool()> mayChangeSettings,
                                                                           PaperFormatStore store);
// The same through the practice's office service and the user's rights;
// unset without them.
std::function<QCoro::Task<void>(documents::PaperFormat)> paperFormatKeeper(ServiceLocator& locator);

// Prints the overview, or with `forDownload` saves it as a PDF. A print
// that reached paper (or a file instead) is filed among the patient's
// documents when `fileDocument` is set. Nothing
// happens when the user cancels the choice of paper. Without a record (no
// practice loaded) or without a PDF the error toast says it was not made;
// other failures end in their error toast; nothing throws for them.
QCoro::Task<void> outputAppointmentOverview(QPointer<QWidget> page, AppointmentOverviewOutputs outputs,
                                            std::optional<documents::PaperFormat> storedFormat,
                                            std::optional<documents::AppointmentOverviewData> data, QString fileName,
                                            bool forDownload);

}  // namespace tolvane
