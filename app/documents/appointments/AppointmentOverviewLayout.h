#pragma once
// The appointment overview ("Terminübersicht") a patient takes home: A4
// and A5 as a letter with letterhead, address window, prescription card,
// status summary and table; A6 as a compact card list for the pocket. Fed
// a plain record; pure apart from Qt's text layout.

#include "documents/PdfEngine.h"
#include "documents/PdfLayouts.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPageLayout>
#include <QString>

#include <optional>

namespace tolvane::documents {

struct AppointmentOverviewRow {
  QString dateTimeText;  // "dd.MM.yyyy HH:mm", shown only without a start
  QString therapist;
  QString treatments;  // "-" without any
  QString statusLabel;
  PracticeStatusKind statusKind = PracticeStatusKind::neutral;  // of the label
  bool cancelled = false;
  std::optional<QDateTime> start;
};

struct AppointmentOverviewData {
  Office office;
  QByteArray logo;  // empty: none
  QString patientName;
  QString streetLine;
  QString postalLine;
  std::optional<QDate> prescriptionDate;
  std::optional<QString> doctor;
  std::optional<QString> diagnosis;
  bool withoutPrescription = false;
  int usedUnits = 0;
  int prescribedCount = 0;  // 0: not set
  QList<AppointmentOverviewRow> rows;  // by start
  QDateTime createdAt;
};

// Each appointment's units within 1 … 4 (none counts 1), summed.
int overviewUsedUnits(const QList<std::optional<qint64>>& units);
// "8 von 10" (compact "8/10"), or the used units alone without a prescribed count.
QString overviewCountText(const AppointmentOverviewData& data, bool compact);
// The first row not cancelled, planned, starting at or after the creation; none.
std::optional<int> nextPlannedRowIndex(const QList<AppointmentOverviewRow>& rows, const QDateTime& createdAt);
// "Termine_05-03-2025.pdf", or "Termine.pdf" without a date.
QString appointmentOverviewFileName(const std::optional<QDate>& prescriptionDate);
// "Terminübersicht vom 05.03.2025": the title it is filed under.
QString appointmentOverviewDocumentTitle(const QDate& today);
// The page size of a paper format.
QSizeF appointmentOverviewPageSize(PaperFormat format);
// The page layout handed to printing: the paper portrait with margins of
// 20 mm on A4 and A5, 10 mm on A6.
QPageLayout appointmentOverviewPageLayout(PaperFormat format);

PdfDocumentPlan buildAppointmentOverviewDocument(const AppointmentOverviewData& data, PaperFormat format);
QByteArray writeAppointmentOverviewPdf(const AppointmentOverviewData& data, PaperFormat format);

}  // namespace tolvane::documents
