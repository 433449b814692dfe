#pragma once
// The timesheet of one person's month: its rows from the working-time
// view's days, the document with the practice's letterhead, and its print
// or save. One instance for the run, registered by the staff area. UI thread.

#include "data/readmodels/PatientReadModels.h"
#include "documents/PdfPrinting.h"
#include "documents/timesheet/TimesheetLayout.h"
#include "model/Office.h"
#include "printouts/PracticePaper.h"
#include "staff/worktime/WorkingTimeDays.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::staff {

// A row for every day with worked minutes or a start, in the days' order.
QList<documents::TimesheetPdfRow> timesheetRows(const QList<WorkingTimeDay>& days);
// The worked minutes of every day, formatted like the rows' hours.
QString timesheetSum(const QList<WorkingTimeDay>& days);

struct TimesheetRequest {
  QString personName;
  QDate month;
  QList<WorkingTimeDay> days;
  bool closed = false;
};

class TimesheetPdfService {
 public:
  using PrintFunction = printouts::PracticePaperSources::PrintFunction;
  struct Sources : printouts::PracticePaperSources {
    std::function<QDateTime()> now;      // unset: the system clock
    documents::SavePdfFunction savePdf;  // unset: nothing is saved
  };
  static Sources sourcesFrom(ServiceLocator& locator);

  explicit TimesheetPdfService(Sources sources) : sources_(std::move(sources)) {}

  struct Built {
    QByteArray pdf;
    QString fileName;
  };
  // None without a practice.
  QCoro::Task<std::optional<Built>> build(TimesheetRequest request);
  // False when nothing was built or the pages did not reach the printer
  // (no PDF, the printer failed and nothing was saved); a closed dialog is
  // no failure.
  QCoro::Task<bool> print(QPointer<QWidget> context, TimesheetRequest request);
  // False when nothing was built; a cancelled save dialog is no failure.
  QCoro::Task<bool> save(QPointer<QWidget> context, TimesheetRequest request);

 private:
  Sources sources_;
};

}  // namespace tolvane::staff
