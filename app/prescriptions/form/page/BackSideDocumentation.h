#pragma once
// The printed documentation of a statutory prescription's back side: the
// letterhead, the insured person and the prescription, one row with a
// signature cell per treatment given (the header row repeats on every
// page), the billing data, the abort and the doctor consultations, the
// stamp box, the corrections and the hints. `PrescriptionBackPagePdfService`
// writes it; the page prints it as "Rueckseite_Verordnung.pdf". Pure apart
// from Qt's text layout.

#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "model/Prescription.h"
#include "prescriptions/PrescriptionBackSide.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

struct BackSideDocumentInput {
  Office office;
  QByteArray logo;  // empty: none
  Patient patient;
  Prescription prescription;
  QList<BackSideTreatmentRow> rows;
  std::optional<BillingReference> reference;
};

// One consultation line: ticked with a date, its label, and the text.
struct BackSideConsultLine {
  bool ticked = false;
  QString label;
  QString text;  // empty without date, else "am 05.03.2026" (+ " — note")
  bool operator==(const BackSideConsultLine&) const = default;
};
QList<BackSideConsultLine> backSideConsultLines(const Prescription& prescription);

// The three billing values: invoice, provider IK (falls back to the
// practice's), receipt number.
struct BackSideBillingValues {
  QString invoiceNumber;
  QString providerIk;
  QString receiptNumber;
  bool operator==(const BackSideBillingValues&) const = default;
};
BackSideBillingValues backSideBillingValues(const Office& office, const std::optional<BillingReference>& reference);

documents::PdfDocumentPlan buildBackSideDocumentation(const documents::PdfLayoutContext& context,
                                                      const BackSideDocumentInput& input);

class PrescriptionBackPagePdfService {
 public:
  static QString fileName() { return QStringLiteral("Rueckseite_Verordnung.pdf"); }
  // The printed back side as it is filed with the patient's documents.
  static QString filedTitle(const QDate& day) {
    return QStringLiteral("Rückseiten-Dokumentation vom ") + day.toString(QStringLiteral("dd.MM.yyyy"));
  }
  static QString filedNote() { return QStringLiteral("Automatisch abgelegt beim Drucken der Rückseite."); }
  explicit PrescriptionBackPagePdfService(BillingRunReader reader = {}) : reader_(std::move(reader)) {}
  // The billing reference of the prescription among the runs (none on any failure).
  std::optional<BillingReference> referenceFor(const Office& office, qint64 prescriptionId,
                                               const QList<GkvBillingRun>& runs) const;
  QByteArray build(const BackSideDocumentInput& input) const;

 private:
  BillingRunReader reader_;
};

}  // namespace tolvane
