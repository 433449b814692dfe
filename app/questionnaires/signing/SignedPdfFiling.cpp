/*
 * Turns one signed submission into a PDF and hands it to the media service for filing.
 * fileSignedDocumentPdf checks the patient, takes the signing day from the timestamp, lets
 * buildSignedPdf gather the input for one of two layouts, and awaits the filing under the title
 * from signedPdfTitle. A document that gets no PDF ends in an empty optional, and a std::exception
 * on the way is logged rather than passed to the caller.
 */
#include "questionnaires/signing/SignedPdfFiling.h"

#include "core/Log.h"
#include "officedocuments/DocumentAppendix.h"
#include "questionnaires/signing/SignedDocumentPdf.h"

#include <exception>

namespace tolvane::questionnaires {

namespace {

bool isFeeAgreement(const QString& type) { return type == QLatin1String(officedocs::kFeeAgreementType); }

QDate localDateOf(const DateTime& at) { return QDate(at.year(), at.month(), at.day()); }

// The PDF's bytes, none when this document gets no PDF.
std::optional<QByteArray> buildSignedPdf(const SignedPdfContext& context, const SignedSubmission& submission,
                                         const QDate& signedOn) {
  // Needs context.patient to be set, since the address below dereferences it; the caller has
  // checked that. The office check is also what lets the caller read context.office once a PDF
  // came back.
  if (!context.office || !context.office->id) return std::nullopt;
  const QString& type = submission.document.type;
  const AddressLines address = patientAddressLines(*context.patient);
  if (isFeeAgreement(type)) {
    if (!context.fee) return std::nullopt;
    FeeAgreementPdfInput in;
    in.office = *context.office;
    in.logo = context.logo;
    in.address = address;
    in.prescriptionDate = context.fee->prescriptionDate;
    in.diagnosis = context.fee->diagnosis;
    in.insuranceText = insuranceTextOf(context.fee->insuredType);
    in.lines = context.fee->lines;
    in.signedOn = signedOn;
    in.kind = context.fee->kind;
    in.place = context.place;
    in.signaturePng = submission.png;
    in.practiceText = context.fee->practiceText;
    return buildFeeAgreementPdf(in);
  }
  PracticeDocumentPdfInput in;
  in.type = type;
  in.office = *context.office;
  in.logo = context.logo;
  in.address = address;
  // Calling an unset std::function throws, so a missing callback becomes an empty text here and
  // empty answers below.
  in.documentText = context.documentText ? context.documentText(type) : QString();
  in.appendix = officedocs::documentAppendixBlocks(type);
  in.place = context.place;
  in.signedOn = signedOn;
  in.signaturePng = submission.png;
  in.answers = context.answers ? context.answers(type) : DocumentAnswers{};
  return buildPracticeDocumentPdf(in);
}

}  // namespace

QString signedPdfTitle(const QString& type, const std::optional<FeeAgreementPdfFacts>& fee, const QDate& signedOn) {
  // The kind is known only from the facts; a fee agreement without them takes the general title of
  // its type.
  const QString title = isFeeAgreement(type) && fee ? feeAgreementTitle(fee->kind) : officedocs::documentTypeTitle(type);
  return signedDocumentTitle(title, signedOn);
}

// Context, submission and time are taken by value so that the coroutine frame owns them across the
// await; media is a reference and must outlive the task.
QCoro::Task<std::optional<QString>> fileSignedDocumentPdf(records::PatientMediaService& media, SignedPdfContext context,
                                                          SignedSubmission submission, DateTime signedAt) {
  if (!context.patient || !context.patient->id) co_return std::nullopt;
  const QDate signedOn = localDateOf(signedAt);
  std::optional<QString> path;
  try {
    std::optional<QByteArray> pdf = buildSignedPdf(context, submission, signedOn);
    if (!pdf) co_return std::nullopt;
    path = co_await fileSignedPdf(media, context.office->id.value_or(0), context.patient->id, std::move(*pdf),
                                  signedPdfTitle(submission.document.type, context.fee, signedOn));
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ ") + submission.document.title + QStringLiteral(" konnte nicht abgelegt werden: ") +
        QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
  co_return path;
}

}  // namespace tolvane::questionnaires
