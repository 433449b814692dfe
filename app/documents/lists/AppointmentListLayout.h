#pragma once
// The printed list of all coming appointments ("Alle Termine"): what the
// list was narrowed to, then one table row per appointment with its date,
// patient, therapist, treatments and status; cancelled rows struck through.
// Fed rows the planning area prepares; pure apart from Qt's text layout.

#include "documents/PdfEngine.h"
#include "model/FeatureEnums.h"
#include "model/Office.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::documents {

struct AppointmentListPdfRow {
  std::optional<QDate> date;  // none: `dateText` is shown as it is
  QString dateText;           // "Mo, 03.02.2025"
  QString time;               // "09:00–09:30"
  QString patient;
  QString therapist;
  QString treatments;
  QString status;
  PracticeStatusKind statusKind = PracticeStatusKind::neutral;
  bool cancelled = false;
};

struct AppointmentListPdfData {
  Office office;
  QByteArray logo;  // empty: none
  QString therapistLabel;  // "Alle Therapeuten" or the chosen names
  QString search;          // the list's search text; blank: no "Suche" box
  QList<AppointmentListPdfRow> rows;
  QDateTime printedAt;
};

// The label–value boxes above the table, in order.
struct AppointmentListInfo {
  QString label;
  QString value;
  bool operator==(const AppointmentListInfo&) const = default;
};
QList<AppointmentListInfo> appointmentListInfoBoxes(const AppointmentListPdfData& data);

PdfDocumentPlan buildAppointmentListDocument(const AppointmentListPdfData& data);
QByteArray writeAppointmentListPdf(const AppointmentListPdfData& data);

}  // namespace tolvane::documents
