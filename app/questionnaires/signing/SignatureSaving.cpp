/*
 * Stores signed documents as images, filed PDFs and signature rows, in that order, so that a row
 * is built only once its image path is known. save guards a run and turns its exceptions into an
 * outcome; run does the work and throws when it cannot finish. The map stored_ carries paths from
 * one run to the next under the key keyOf builds, and its entries leave only after the rows are
 * written.
 */
#include "questionnaires/signing/SignatureSaving.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "records/PatientMediaService.h"

#include <QCryptographicHash>

#include <exception>

namespace tolvane::questionnaires {

QCoro::Task<std::optional<QString>> fileSignedPdf(records::PatientMediaService& media, qint64 officeId,
                                                  std::optional<qint64> patientId, QByteArray pdf, QString title) {
  if (!patientId || *patientId <= 0) co_return std::nullopt;
  const std::optional<PatientImage> created =
      co_await media.createDocument(officeId, *patientId, std::move(pdf), std::move(title), QLatin1String(kSignedPdfNote));
  if (!created) co_return std::nullopt;
  co_return created->imagePath;
}

SignatureSaver::SignatureSaver(QPointer<BackendClient> client, EntityRepository& entities,
                               db::PatientSignatureDao& signatures, SignedPdfFiler filePdf)
    : client_(std::move(client)), entities_(entities), signatures_(signatures), filePdf_(std::move(filePdf)) {}

QString SignatureSaver::keyOf(const SignedSubmission& submission) {
  // A new drawing is a new signature: it never takes over an older image.
  const QByteArray digest = QCryptographicHash::hash(submission.png, QCryptographicHash::Sha256).toHex();
  // The line breaks keep type and version apart: without them type "ab" with version "c" would
  // give the same key as type "a" with version "bc".
  return submission.document.type + QLatin1Char('\n') + submission.document.version + QLatin1Char('\n') +
         QString::fromLatin1(digest);
}

PatientSignature SignatureSaver::rowOf(qint64 officeId, qint64 patientId, const SignedSubmission& submission,
                                       const QString& storagePath, const std::optional<QString>& pdfPath,
                                       const DateTime& signedAt) {
  PatientSignature row;
  row.officeId = officeId;
  row.patientId = patientId;
  row.documentType = submission.document.type;
  row.documentVersion = submission.document.version;
  row.storagePath = storagePath;
  row.documentPdfPath = pdfPath;
  row.proposedData = submission.proposedData;
  row.signedAt = signedAt;
  row.createdAt = signedAt;
  return row;
}

QCoro::Task<SignatureSaver::Outcome> SignatureSaver::save(std::optional<qint64> officeId, qint64 patientId,
                                                          QList<SignedSubmission> submissions, DateTime signedAt) {
  // The flag is set before the first await, so a second call made while this one is suspended gets
  // busy at once; its submissions are not queued.
  if (running_) co_return Outcome::busy;
  running_ = true;
  Outcome outcome = Outcome::saved;
  try {
    if (!officeId || *officeId <= 0) throw std::runtime_error("no current office");
    if (patientId <= 0) throw std::runtime_error("no stored patient");
    co_await run(*officeId, patientId, std::move(submissions), signedAt);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ saveAll failed: ") + QString::fromUtf8(e.what()));
    outcome = Outcome::failed;
  }
  // Reached after success and after a caught exception alike. Left set, the flag would make every
  // later call answer busy.
  running_ = false;
  co_return outcome;
}

QCoro::Task<void> SignatureSaver::run(qint64 officeId, qint64 patientId, QList<SignedSubmission> submissions,
                                      DateTime signedAt) {
  if (!client_) throw std::runtime_error("no backend client");
  const QString bucket = QLatin1String(kSignaturesBucket);
  StorageUploadOptions options;
  options.contentType = QStringLiteral("image/png");
  options.cacheControlSeconds = 3600;
  options.upsert = false;
  // The whole list is checked before the first upload: an empty drawing in the third document
  // stops the run before the first two are stored.
  for (const SignedSubmission& s : submissions) {
    if (s.png.isEmpty()) throw std::runtime_error("a document has no signature");
  }
  // Images first, one after the other; the storage client wraps them in
  // the envelope the bucket requires.
  for (const SignedSubmission& s : submissions) {
    const QString key = keyOf(s);
    // A reused path keeps the milliseconds of the run that uploaded it, while the row takes the
    // signedAt of the current run.
    if (stored_.contains(key)) continue;
    const QString path = signatureStoragePath(officeId, patientId, signedAt.millisecondsSinceEpoch(), s.document.type);
    co_await client_->storage().upload(bucket, path, s.png, options);
    // Entered right after its own upload: if the second of three uploads throws, the next run with
    // the same drawings skips the first and resumes at the second.
    stored_.insert(key, Stored{path, std::nullopt});
  }
  // Then the PDFs; one that cannot be filed leaves its row without a path.
  for (const SignedSubmission& s : submissions) {
    // This reference is held across the await below. It stays valid because running_ keeps other
    // runs out and each key was already inserted by the loop above, so the map does not grow here.
    Stored& stored = stored_[keyOf(s)];
    if (stored.pdfPath) continue;
    stored.pdfPath = co_await filePdf_(s, signedAt);
  }
  QList<PatientSignature> rows;
  for (const SignedSubmission& s : submissions) {
    const Stored stored = stored_.value(keyOf(s));
    rows << rowOf(officeId, patientId, s, stored.storagePath, stored.pdfPath, signedAt);
  }
  const QList<PatientSignature> written = co_await entities_.addAll(rows);
  if (written.size() != rows.size()) throw std::runtime_error("not every signature row was written");
  // The DAO gets the rows that addAll returned, not the ones built above, and only once their
  // number matches.
  for (const PatientSignature& row : written) signatures_.insertOrReplace(row);
  for (const SignedSubmission& s : submissions) stored_.remove(keyOf(s));
}

}  // namespace tolvane::questionnaires
