#pragma once
// Prints the list of all coming appointments as shown ("Alle Termine"):
// the practice and its logo, the list's filter, one row per appointment,
// then the print step with the save dialog as its fallback. One instance
// for the run, registered by the planning area. UI thread.

#include "core/DateTime.h"
#include "documents/PdfPrinting.h"
#include "documents/lists/AppointmentListLayout.h"
#include "model/Office.h"
#include "printouts/PracticePaper.h"
#include "planning/list/AppointmentListRules.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

// The printed rows: each print row with its date read back from its text,
// the status's kind and whether it is a cancellation.
QList<documents::AppointmentListPdfRow> appointmentListPdfRows(const QList<AppointmentPrintRow>& rows);
// "Alle Therapeuten" without a choice, else the chosen ones' names.
QString appointmentListTherapistLabel(const QList<Therapist>& chosen);

class AppointmentPrintService {
 public:
  using PrintFunction = printouts::PracticePaperSources::PrintFunction;
  struct Sources : printouts::PracticePaperSources {
    std::function<DateTime()> now;  // unset: the system clock
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  explicit AppointmentPrintService(Sources sources) : sources_(std::move(sources)) {}

  // None without a practice.
  QCoro::Task<std::optional<QByteArray>> buildPdf(AppointmentRows appointments, QString search, QString therapistLabel);
  // True when the pages went to the printer or were saved instead, or the
  // user closed the dialog; false when nothing was built or printed.
  QCoro::Task<bool> printAppointments(QPointer<QWidget> context, AppointmentRows appointments, QString search,
                                      QString therapistLabel);

 private:
  DateTime now() const { return sources_.now ? sources_.now() : DateTime::now(); }
  Sources sources_;
};

}  // namespace tolvane
