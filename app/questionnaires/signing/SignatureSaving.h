#pragma once
// Saving what a patient signed on the device, in one run: every signature
// image goes encrypted into the bucket "signatures", then the signed PDFs
// are filed, then one signature row per document is written. A run never
// overlaps another, and a run after a failed one takes over the images and
// PDFs the failed one already stored for the same document, version and
// signature, so a retry leaves neither a second image nor a second PDF.
// UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/PatientRecords.h"
#include "questionnaires/signing/SigningRules.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {
class BackendClient;
class EntityRepository;
namespace db {
class PatientSignatureDao;
}
namespace records {
class PatientMediaService;
}
}  // namespace tolvane

namespace tolvane::questionnaires {

inline constexpr const char* kSignaturesBucket = "signatures";

// One pending document as the patient leaves it: the signature as the
// pad captured it and the row's proposed data.
struct SignedSubmission {
  PendingDocument document;
  QByteArray png;
  std::optional<Json> proposedData;
};

// Files the PDF of a signed document; its stored path, none when it could
// not be filed (the filer logs why). Never throws.
using SignedPdfFiler =
    std::function<QCoro::Task<std::optional<QString>>(const SignedSubmission& submission, DateTime signedAt)>;

inline constexpr const char* kSignedPdfNote = "Automatisch abgelegt nach der Unterschrift im Fragebogen.";

// Files a signed PDF among the patient's documents with the fixed note;
// the stored path, none when the patient is not stored or filing failed.
QCoro::Task<std::optional<QString>> fileSignedPdf(records::PatientMediaService& media, qint64 officeId,
                                                  std::optional<qint64> patientId, QByteArray pdf, QString title);

class SignatureSaver {
 public:
  SignatureSaver(QPointer<BackendClient> client, EntityRepository& entities, db::PatientSignatureDao& signatures,
                 SignedPdfFiler filePdf);

  enum class Outcome { saved, failed, busy };
  // Office and patient ids must be real (above 0); a run with a missing one
  // fails before anything is written.
  QCoro::Task<Outcome> save(std::optional<qint64> officeId, qint64 patientId, QList<SignedSubmission> submissions,
                            DateTime signedAt);
  bool isRunning() const { return running_; }

  // The rows a run writes (exposed for the rules' tests).
  static PatientSignature rowOf(qint64 officeId, qint64 patientId, const SignedSubmission& submission,
                                const QString& storagePath, const std::optional<QString>& pdfPath,
                                const DateTime& signedAt);

 private:
  struct Stored {
    QString storagePath;
    std::optional<QString> pdfPath;
  };
  static QString keyOf(const SignedSubmission& submission);
  QCoro::Task<void> run(qint64 officeId, qint64 patientId, QList<SignedSubmission> submissions, DateTime signedAt);

  QPointer<BackendClient> client_;
  EntityRepository& entities_;
  db::PatientSignatureDao& signatures_;
  SignedPdfFiler filePdf_;
  bool running_ = false;
  // What earlier failed runs stored, by document, version and signature.
  QHash<QString, Stored> stored_;
};

}  // namespace tolvane::questionnaires
