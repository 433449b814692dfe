#pragma once
// The PDF documents a practice hands its patients about a prescription's
// appointments: the appointment overview (A4, A5 or A6) and the treatment
// confirmation (A4). Both are laid out from texts the caller prepares, so
// this area knows no table and no entity; every text is escaped before it
// goes into the layout. Pure apart from Qt's text layout (needs a
// QGuiApplication for its fonts).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvane::documents {

enum class PaperFormat { a4, a5, a6 };

// The sender block at the top: name first, then address and contact lines.
struct PracticeLines {
  QString name;
  QStringList lines;
};

struct OverviewRow {
  QString date;       // "Mo, 10.03.2025"
  QString time;       // "09:00–09:30"
  QString therapist;  // may be empty
  QString note;       // e.g. "Hausbesuch"; may be empty
};

struct AppointmentOverviewDocument {
  PracticeLines practice;
  QString patientName;
  QString prescriptionLine;  // may be empty
  QList<OverviewRow> rows;
  QString createdOn;  // "10.03.2025"
};

struct ConfirmationRow {
  QString date;
  QString time;
  QString treatments;  // may be empty
};

struct TreatmentConfirmationDocument {
  PracticeLines practice;
  QString patientName;
  QString birthDate;         // may be empty
  QString prescriptionLine;  // may be empty
  QList<ConfirmationRow> rows;
  QString place;      // the practice's city; may be empty
  QString createdOn;  // "10.03.2025"
};

// "Terminübersicht" with the patient, the prescription and one row per
// appointment; "Keine Termine." without rows.
QByteArray appointmentOverviewPdf(const AppointmentOverviewDocument& document, PaperFormat format);
// "Behandlungsbestätigung": the patient, the prescription, the treatments
// by date and the practice's signature line.
QByteArray treatmentConfirmationPdf(const TreatmentConfirmationDocument& document);

// The HTML the two PDFs are laid out from (escaped texts).
QString appointmentOverviewHtml(const AppointmentOverviewDocument& document);
QString treatmentConfirmationHtml(const TreatmentConfirmationDocument& document);

}  // namespace tolvane::documents
