#pragma once
// What the practice's papers printed from the calendar's side (the day plan,
// the appointment list, the timesheet) need of the practice: its row, its
// logo, and the print dialog with a save dialog as its fallback. Each paper's
// service adds its own content and file name; the way to the printer is
// this one.

#include "documents/PdfPrinting.h"
#include "model/Office.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::printouts {

struct PracticePaperSources {
  using PrintFunction =
      std::function<QCoro::Task<documents::PrintResult>(QPointer<QWidget> context, QByteArray pdf, QString fileName)>;
  std::function<std::optional<Office>()> currentOffice;        // unset: no practice
  std::function<QCoro::Task<QByteArray>(Office office)> logo;  // empty bytes: none
  PrintFunction printPdf;                                      // unset: documents::printPdf, no fallback
};

// The registered practice service and backend client; the print dialog falls
// back to `save` (unset: the kit's save dialog titled "PDF speichern").
PracticePaperSources practicePaperSourcesFrom(ServiceLocator& locator, documents::SavePdfFunction save = {});

// The current practice, none where no practice is known.
std::optional<Office> paperOffice(const PracticePaperSources& sources);
// The practice's logo, empty where there is none or it cannot be loaded.
QCoro::Task<QByteArray> paperLogo(PracticePaperSources sources, Office office);
// Hands the pages to the print dialog (or its fallback).
QCoro::Task<documents::PrintResult> printPaper(PracticePaperSources sources, QPointer<QWidget> context,
                                               QByteArray pdf, QString fileName);
// Whether the pages went to the printer, were saved instead or the user
// closed the dialog: neither unreadable nor failed.
bool paperHandedOver(documents::PrintResult result);

}  // namespace tolvane::printouts
