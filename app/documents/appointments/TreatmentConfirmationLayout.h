#pragma once
// The treatment confirmation ("Behandlungsbestätigung"): an A4 letter to a
// patient confirming the picked appointments, with the practice's
// letterhead, the address window, a card of the prescription's data, the
// table of treatments, a closing sentence and two signature fields. Fed a
// plain record; pure apart from Qt's text layout.

#include "documents/PdfEngine.h"
#include "model/Office.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::documents {

struct TreatmentConfirmationRow {
  QDateTime start;
  QDateTime end;
  QString treatments;  // "-" without any
  bool homeVisit = false;
};

struct TreatmentConfirmationData {
  Office office;
  QByteArray logo;  // empty: none
  QString patientName;
  QString streetLine;
  QString postalLine;
  std::optional<QDate> birthDate;
  std::optional<QDate> prescriptionDate;
  std::optional<QString> doctor;
  bool withoutPrescription = false;  // the collection of appointments without a prescription
  QList<TreatmentConfirmationRow> rows;  // in the order shown
  QDateTime createdAt;
};

// The whole minutes from start to end, 0 for an end before the start.
int treatmentConfirmationMinutes(const QDateTime& start, const QDateTime& end);
// "Behandlungsbestaetigung_05-03-2025.pdf", or "Behandlungsbestaetigung.pdf" without a date.
QString treatmentConfirmationFileName(const std::optional<QDate>& prescriptionDate);
// "Behandlungsbestätigung vom 05.03.2025": the title it is filed under.
QString treatmentConfirmationDocumentTitle(const QDate& today);

PdfDocumentPlan buildTreatmentConfirmationDocument(const TreatmentConfirmationData& data);
QByteArray writeTreatmentConfirmationPdf(const TreatmentConfirmationData& data);

}  // namespace tolvane::documents
