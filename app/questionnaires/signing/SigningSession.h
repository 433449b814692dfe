#pragma once
// What the signing page knows between two screens: the documents offered
// and still to sign (each bound to the version id of the text shown), the
// shown one, the answers, the place, and through the check controller the
// signatures with their read marks and verdicts. When a shown text changes
// (a synced practice document or practice row) the document's signature,
// read mark, verdict and answers go, so nothing drawn under one text is
// ever saved for another. UI thread only; no sources or timers of its own.

#include "model/Office.h"
#include "model/Communication.h"
#include "model/PatientRecords.h"
#include "questionnaires/signing/SignatureSaving.h"
#include "questionnaires/signing/SigningRules.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::ui {
class SignatureCheckController;
}

namespace tolvane::questionnaires {

struct SigningInputs {
  QList<OfficeDocument> documents;
  QList<PatientSignature> signatures;
  std::optional<Office> office;
  QSet<qint64> relatedTreatmentIds;
  QHash<qint64, QString> findings;  // prescription id → diagnosis
  // The fee agreement to offer (title of its kind, its agreement id), none
  // without fee lines.
  std::optional<PendingDocument> feeAgreement;
};

class SigningSession {
 public:
  explicit SigningSession(ui::SignatureCheckController& checks) : checks_(checks) {}

  // New inputs; drops what belonged to a text that is no longer shown.
  void setInputs(SigningInputs inputs);
  const SigningInputs& inputs() const { return inputs_; }

  QString documentText(const QString& type) const;
  // Privacy text, consent, then the fee agreement when given.
  QList<PendingDocument> offeredDocuments() const;
  const QList<PendingDocument>& pendingDocuments() const { return pending_; }
  SigningPosition position() const { return signingPosition(int(pending_.size()), currentIndex_); }
  std::optional<PendingDocument> currentDocument() const;
  void nextDocument();
  void previousDocument();

  DocumentAnswers answersOf(const QString& type) const { return answers_.value(type); }
  void setAnswer(const QString& type, const QString& fieldId, const QVariant& value);
  QStringList missingRequiredFields(const QString& type) const;

  const QString& place() const { return place_; }
  // False when nothing changed.
  bool setPlace(const QString& text);
  bool placeEdited() const { return placeEdited_; }

  std::optional<DocumentSigningBlock> blockOfCurrent() const;
  bool canProceed() const { return currentDocument() && !blockOfCurrent(); }

  // One submission per pending document; none when any lacks a signature.
  std::optional<QList<SignedSubmission>> submissions() const;

 private:
  QString versionOf(const QString& type, const QString& text) const;
  void recompute();

  ui::SignatureCheckController& checks_;
  SigningInputs inputs_;
  QList<PendingDocument> pending_;
  int currentIndex_ = 0;
  QHash<QString, DocumentAnswers> answers_;
  QString place_;
  bool placeEdited_ = false;
};

}  // namespace tolvane::questionnaires
