#pragma once
// The PDFs of documents a patient signed on the device: the privacy text
// or consent with the patient's answers and appendix, and the fee
// agreement with its price table, both closed by the place, the date and
// the signature. Laid out on the practice's PDF look; pure, one build at a
// time, no storage or network here (the logo's bytes come in).

#include "documents/PdfLayoutContext.h"
#include "model/FeeAgreementRules.h"
#include "model/Office.h"
#include "model/PracticeDocumentText.h"
#include "questionnaires/signing/SigningRules.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::questionnaires {

struct PracticeDocumentPdfInput {
  QString type;
  Office office;
  QByteArray logo;
  AddressLines address;
  QString documentText;
  QList<officedocs::DocumentBlock> appendix;
  QString place;
  QDate signedOn;
  QByteArray signaturePng;
  DocumentAnswers answers;
};

struct FeeAgreementPdfInput {
  Office office;
  QByteArray logo;
  AddressLines address;
  std::optional<QDate> prescriptionDate;
  std::optional<QString> diagnosis;
  QString insuranceText;
  QList<officedocs::FeeAgreementLine> lines;
  QDate signedOn;
  FeeAgreementKind kind = FeeAgreementKind::fee;
  QString place;
  QByteArray signaturePng;
  std::optional<QString> practiceText;  // the practice's own fee agreement terms
};

// "Anhang: Datenschutz für Patienten der Tolvane-App" for the privacy
// text, "Anhang: Nutzungsbedingungen der Tolvane-App" otherwise.
QString signedAppendixTitle(const QString& type);

// "Privat", "Gesetzlich", "Berufsgenossenschaft", "Selbstzahler",
// "Sonstige"; "Privat" for what cannot be read.
QString insuranceTextOf(const std::optional<QString>& insuredType);

// Place and date left, the signature right, each over a line and caption.
documents::PdfBlock signatureSignoffRow(const documents::PdfLayoutContext& layout, const QDate& signedOn,
                                        const QString& place, const QByteArray& signaturePng);

QByteArray buildPracticeDocumentPdf(const PracticeDocumentPdfInput& input);
// None without lines.
std::optional<QByteArray> buildFeeAgreementPdf(const FeeAgreementPdfInput& input);

}  // namespace tolvane::questionnaires
