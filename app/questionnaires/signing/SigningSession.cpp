/*
 * Holds the state of one signing run and rebuilds the pending list whenever new inputs arrive.
 * setInputs keeps the offered documents that still need a signature and wipes what belonged to
 * changed texts. Between inputs, the page moves through the list, sets answers and place, and asks
 * blockOfCurrent what still holds it. submissions finally pairs the pending documents with their
 * signatures from the check controller and the data to record.
 */
#include "questionnaires/signing/SigningSession.h"

#include "model/PracticeDocumentText.h"
#include "ui/drawing/SignatureCheck.h"

namespace tolvane::questionnaires {

namespace {
const QString kPrivacy = QLatin1String(officedocs::kPrivacyType);
const QString kConsent = QLatin1String(officedocs::kConsentType);
const QString kFee = QLatin1String(officedocs::kFeeAgreementType);
}  // namespace

void SigningSession::setInputs(SigningInputs inputs) {
  inputs_ = std::move(inputs);
  recompute();
  // The office's city fills the place without marking it as edited. Once filled it is no longer
  // empty, so a later office with another city leaves it alone.
  if (const auto city = placeFromOffice(placeEdited_, place_, inputs_.office)) place_ = *city;
}

void SigningSession::recompute() {
  // The old list is copied before clearing because the comparison below needs both. If only the
  // consent's version changes, its drawing and answers go while those of the privacy text stay.
  const QList<PendingDocument> before = pending_;
  pending_.clear();
  for (const PendingDocument& offered : offeredDocuments()) {
    if (officedocs::documentNeedsSignature(offered.type, offered.version, inputs_.office, inputs_.documents,
                                           inputs_.findings, inputs_.signatures, inputs_.relatedTreatmentIds)) {
      pending_ << offered;
    }
  }
  // A signature belongs to the text it was drawn under: a type whose text
  // changed (or that left the list) starts over.
  for (const QString& type : typesWithChangedText(before, pending_)) {
    checks_.clearSignature(type);
    checks_.markReadToEnd(type, false);
    answers_.remove(type);
  }
}

QString SigningSession::documentText(const QString& type) const {
  return officedocs::composeDocumentText(type, inputs_.documents, inputs_.office, inputs_.relatedTreatmentIds);
}

QList<PendingDocument> SigningSession::offeredDocuments() const {
  QList<PendingDocument> offered;
  for (const QString& type : {kPrivacy, kConsent}) {
    offered << PendingDocument{officedocs::documentTypeTitle(type), type,
                               officedocs::documentVersionOf(type, inputs_.documents, inputs_.office,
                                                             inputs_.relatedTreatmentIds)};
  }
  if (inputs_.feeAgreement) offered << *inputs_.feeAgreement;
  return offered;
}

std::optional<PendingDocument> SigningSession::currentDocument() const {
  const SigningPosition p = position();
  if (!p.index) return std::nullopt;
  return pending_.at(*p.index);
}

void SigningSession::nextDocument() {
  const SigningPosition p = position();
  if (p.number < p.count) currentIndex_ = p.number;  // the clamped index plus 1
}

void SigningSession::previousDocument() {
  const SigningPosition p = position();
  // Numbers start at 1 and indexes at 0: number 3 has index 2, and the document before it has
  // index 1, which is 3 - 2.
  if (p.number > 1) currentIndex_ = p.number - 2;
}

void SigningSession::setAnswer(const QString& type, const QString& fieldId, const QVariant& value) {
  answers_[type].insert(fieldId, value);
}

QStringList SigningSession::missingRequiredFields(const QString& type) const {
  // The namespace is spelled out because this member hides the free function of the same name.
  return questionnaires::missingRequiredFields(documentText(type), answers_.value(type));
}

bool SigningSession::setPlace(const QString& text) {
  // Repeating the prefilled city is not an edit. Emptying the place is one, and the office then no
  // longer fills it.
  if (text == place_) return false;
  placeEdited_ = true;
  place_ = text;
  return true;
}

std::optional<DocumentSigningBlock> SigningSession::blockOfCurrent() const {
  const std::optional<PendingDocument> current = currentDocument();
  // None here means that no document is shown, so canProceed tests currentDocument as well.
  if (!current) return std::nullopt;
  SigningFacts facts;
  facts.readToEnd = checks_.isReadToEnd(current->type);
  facts.answersComplete = current->type == kFee || missingRequiredFields(current->type).isEmpty();
  facts.place = place_;
  facts.hasSignature = checks_.hasSignature(current->type);
  facts.verdict = checks_.verdict(current->type);
  facts.checking = checks_.isChecking(current->type);
  return signingBlockOf(facts);
}

std::optional<QList<SignedSubmission>> SigningSession::submissions() const {
  QList<SignedSubmission> out;
  for (const PendingDocument& doc : pending_) {
    const QByteArray png = checks_.signature(doc.type);
    // One missing signature voids the whole result, so a partial set is never returned; with
    // nothing pending the list is empty rather than none.
    if (png.isEmpty()) return std::nullopt;
    std::optional<Json> proposed;
    if (doc.type != kFee) {
      const QMap<QString, QString> blocks = officedocs::documentFieldValues(doc.type, inputs_.documents, inputs_.office,
                                                                            inputs_.relatedTreatmentIds);
      proposed = signatureProposedData(doc.type, documentText(doc.type), answers_.value(doc.type), blocks);
    }
    out << SignedSubmission{doc, png, proposed};
  }
  return out;
}

}  // namespace tolvane::questionnaires
