#pragma once
// The timesheet ("Stundenzettel"): one person's working time of one month
// for the payroll, one table row per day with recorded time and a sum that
// never stands alone at the top of a page. Fed the row texts the
// working-time view formats; pure apart from Qt's text layout.

#include "documents/PdfEngine.h"
#include "model/Office.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tolvane::documents {

// The texts of one day, in column order.
struct TimesheetPdfRow {
  QString date;   // "Mo, 03.03.2025"
  QString start;  // "08:00" or "–"
  QString end;
  QString pause;  // "0:30" or "–"
  QString hours;  // "7:30"
  QString source;
  bool operator==(const TimesheetPdfRow&) const = default;
};

struct TimesheetData {
  Office office;
  QByteArray logo;  // empty: none
  QString personName;
  QDate month;  // any day of the month
  bool closed = false;
  QList<TimesheetPdfRow> rows;
  QString sum;  // the month's worked time, formatted like the hours
  QDateTime createdAt;
};

// The rows that stand on their own and the last (at most two) that are
// stacked with the sum into one final row.
struct TimesheetRowSplit {
  QList<TimesheetPdfRow> single;
  QList<TimesheetPdfRow> withSum;
};
TimesheetRowSplit splitTimesheetRows(const QList<TimesheetPdfRow>& rows);

// "März 2025".
QString timesheetMonthLabel(const QDate& month);
// "Arbeitszeit 2025-03 <name>.pdf", the name with its dashes and "€"
// replaced; what else it holds is for the save dialog to clean.
QString timesheetFileName(const QDate& month, const QString& personName);

PdfDocumentPlan buildTimesheetDocument(const TimesheetData& data);
QByteArray writeTimesheetPdf(const TimesheetData& data);

}  // namespace tolvane::documents
