/*
 * Files a patient's document as a storage object plus a database row that points to it.
 * storePatientDocument builds the row under a fresh path, has the PDF flattened, then passes both
 * to storePatientFile. Flattening is optional, so its failure falls back to the given bytes, while
 * a failed upload or insert ends in an empty result.
 */
#include "data/repositories/PatientDocuments.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/repositories/EntityRepository.h"

#include <QUuid>

namespace tolvane {

// The object in the bucket "images" at `path`, then its `patient_images`
// row read back and mirrored; none on any failure (logged by `what`).
QCoro::Task<std::optional<PatientImage>> storePatientFile(BackendClient& client, EntityRepository& entities,
                                                          PatientImage row, QByteArray bytes,
                                                          StorageUploadOptions options, QString what) {
  const QString bucket = QStringLiteral("images");
  try {
    // The upload goes first: if it throws, no row is added that would point to a missing object.
    co_await client.storage().upload(bucket, row.imagePath, bytes, options);
    row.createdAt = DateTime::now();
    // The stored address keeps the public form; the file is always
    // reached through a signed link, as the bucket is not public.
    row.imageUrl = client.storage().publicUrl(bucket, row.imagePath);
    // Awaited inside the try, so that an exception from add reaches the catch below instead of the
    // caller.
    co_return co_await entities.add<PatientImage>(row);
  } catch (...) {
    logf(QStringLiteral("❌ Storing a patient %1 failed: %2"), what, exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
}

QCoro::Task<QByteArray> flattenedPdf(BackendClient& client, QByteArray pdf) {
  try {
    // JSON cannot carry raw bytes, so the PDF travels as base64 text; pdf itself stays unchanged
    // for the fallback at the end.
    const Json body{{"pdf_base64", pdf.toBase64().toStdString()}};
    const FunctionsClient functions = client.functions();
    QCoro::Task<FunctionResponse> calling = functions.invoke(QStringLiteral("flatten_pdf"), body);
    const FunctionResponse reply = co_await std::move(calling);
    QByteArray flat;
    // The answer may be raw bytes or a JSON object with base64 text. Any other shape leaves flat
    // empty, which fails the PDF check and leads to the fallback.
    if (reply.data.kind == FunctionData::Kind::Bytes) {
      flat = reply.data.bytes;
    } else if (reply.data.kind == FunctionData::Kind::Json && reply.data.json.is_object() &&
               reply.data.json.contains("pdf_base64") && reply.data.json["pdf_base64"].is_string()) {
      flat = QByteArray::fromBase64(QByteArray::fromStdString(reply.data.json["pdf_base64"].get<std::string>()));
    }
    // Only a PDF comes back in place of the one made here.
    if (flat.startsWith("%PDF")) co_return flat;
    logf(QStringLiteral("⚠️ flatten_pdf answered no PDF; the document is filed as made"));
  } catch (...) {
    logf(QStringLiteral("⚠️ flatten_pdf failed; the document is filed as made: %1"),
         exceptionText(std::current_exception()));
  }
  co_return pdf;
}

QString documentStoragePath(qint64 officeId, qint64 patientId, const QString& uuid) {
  // Each arg call fills the lowest marker left, so the order of the calls matters: office 3 and
  // patient 41 give "patients/3/41/", then the uuid and ".pdf".
  return QStringLiteral("patients/%1/%2/%3.pdf").arg(officeId).arg(patientId).arg(uuid);
}

PatientImage newPatientDocumentRow(qint64 officeId, qint64 patientId, QString title, std::optional<QString> note) {
  PatientImage row;
  row.officeId = officeId;
  row.patientId = patientId;
  // A random uuid gives two documents of the same patient and title separate paths. The time of
  // creation and the address are left for storePatientFile to set.
  row.imagePath = documentStoragePath(officeId, patientId, QUuid::createUuid().toString(QUuid::WithoutBraces));
  row.mediaType = QStringLiteral("document");
  row.title = std::move(title);
  row.note = std::move(note);
  return row;
}

QCoro::Task<std::optional<PatientImage>> storePatientDocument(BackendClient& client, EntityRepository& entities,
                                                              qint64 officeId, qint64 patientId, QByteArray pdf,
                                                              QString title, std::optional<QString> note) {
  PatientImage row = newPatientDocumentRow(officeId, patientId, std::move(title), std::move(note));
  StorageUploadOptions options;
  options.contentType = QStringLiteral("application/pdf");
  options.upsert = false;
  QCoro::Task<QByteArray> flattening = flattenedPdf(client, std::move(pdf));
  // The upload waits for this result. flattenedPdf catches its own failures, so a backend that
  // cannot flatten does not stop the filing.
  QByteArray filed = co_await std::move(flattening);
  co_return co_await storePatientFile(client, entities, std::move(row), std::move(filed), options,
                                      QStringLiteral("document"));
}

}  // namespace tolvane
