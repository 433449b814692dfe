#pragma once
// Prints the day plan of one calendar day: the practice and its logo, the
// scheduling mode and the moment of printing, the layout, then the print
// step with the save dialog as its fallback. One instance for the run,
// registered by the calendar; it keeps nothing between calls. UI thread.

#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "documents/PdfPrinting.h"
#include "model/Appointment.h"
#include "model/Office.h"
#include "printouts/PracticePaper.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

class ServiceLocator;

class DayPlanPdfService {
 public:
  using PrintFunction = printouts::PracticePaperSources::PrintFunction;
  // The practice, its logo and the print step; the moment of printing.
  struct Sources : printouts::PracticePaperSources {
    std::function<DateTime()> now;  // unset: the system clock
  };
  // The registered practice service and backend client, the kit's save
  // dialog as the fallback of the print dialog.
  static Sources sourcesFrom(ServiceLocator& locator);

  explicit DayPlanPdfService(Sources sources) : sources_(std::move(sources)) {}

  // The PDF bytes, none without a practice.
  QCoro::Task<std::optional<QByteArray>> render(QList<AppointmentWithDetails> appointments, DateTime date,
                                                QList<TherapistWithDetails> schedules);
  // "Tagesplan_dd-MM-yyyy.pdf" to the print step; none without a practice.
  QCoro::Task<std::optional<documents::PrintResult>> print(QPointer<QWidget> context,
                                                           QList<AppointmentWithDetails> appointments, DateTime date,
                                                           QList<TherapistWithDetails> schedules);

 private:
  Sources sources_;
};

}  // namespace tolvane
