#pragma once
// Printing and filing the PDF of one signed document among the patient's
// documents: the practice document with the patient's answers and the
// app's appendix, or the fee agreement with its lines. A document that
// cannot be printed or filed is logged and left without a PDF; it never
// stops the signatures from being saved. UI thread only.

#include "core/DateTime.h"
#include "model/FeeAgreementRules.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "questionnaires/signing/SignatureSaving.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane::questionnaires {

// What the fee agreement's PDF needs beyond the practice and the patient.
struct FeeAgreementPdfFacts {
  FeeAgreementKind kind = FeeAgreementKind::fee;
  QList<officedocs::FeeAgreementLine> lines;
  std::optional<QDate> prescriptionDate;
  std::optional<QString> diagnosis;
  std::optional<QString> insuredType;  // the prescription's stored insured_type
  std::optional<QString> practiceText;  // the practice's fee agreement document
};

struct SignedPdfContext {
  std::optional<Office> office;
  QByteArray logo;
  std::optional<Patient> patient;
  QString place;
  std::function<QString(const QString& type)> documentText;
  std::function<DocumentAnswers(const QString& type)> answers;
  std::optional<FeeAgreementPdfFacts> fee;  // none without a chosen prescription
};

// "Datenschutzerklärung vom dd.MM.yyyy", …; the fee agreement by its kind.
QString signedPdfTitle(const QString& type, const std::optional<FeeAgreementPdfFacts>& fee, const QDate& signedOn);

// The stored path of the filed PDF; none without a stored patient, for a
// fee agreement without prescription facts, without an office, or on any
// failure (logged as "❌ <title> konnte nicht abgelegt werden: <error>").
QCoro::Task<std::optional<QString>> fileSignedDocumentPdf(records::PatientMediaService& media, SignedPdfContext context,
                                                          SignedSubmission submission, DateTime signedAt);

}  // namespace tolvane::questionnaires
