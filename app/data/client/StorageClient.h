#pragma once
// The storage part of the backend client: objects in buckets, addressed by
// bucket and a bucket-relative path ("patients/7/12").
//
// Uploads pass through FileCipher (files with patient data are stored in
// the encrypted envelope, by bucket and path); downloads remove an envelope.
// Signed links are read without a session until they expire; public links
// exist for public buckets only.

#include "core/Json.h"
#include "data/client/BackendErrors.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

namespace tolvane {

class BackendClient;

// A refusal of the storage service: HTTP status, its error code
// ("not_found", "Duplicate", …) and message.
class StorageException : public BackendException {
 public:
  StorageException(int status, QString error, QString message);
  int status() const { return status_; }
  const QString& error() const { return error_; }
  const QString& message() const { return message_; }
  static StorageException fromReply(int status, const QByteArray& body);

 private:
  int status_;
  QString error_;
  QString message_;
};

struct StorageUploadOptions {
  QString contentType = QStringLiteral("application/octet-stream");
  int cacheControlSeconds = 3600;
  bool upsert = false;  // replace an existing object (else the upload fails with 409)
};

class StorageClient {
 public:
  explicit StorageClient(QPointer<BackendClient> client) : client_(std::move(client)) {}

  // Stores the bytes (encrypted when FileCipher::shouldEncrypt says so);
  // answers the object's key "<bucket>/<path>".
  QCoro::Task<QString> upload(QString bucket, QString path, QByteArray bytes,
                              StorageUploadOptions options = {}) const;
  // The object's bytes with the session's rights, envelope removed.
  QCoro::Task<QByteArray> download(QString bucket, QString path) const;
  // The object's bytes as stored (an envelope stays an envelope).
  QCoro::Task<QByteArray> downloadRaw(QString bucket, QString path) const;
  // An absolute link that reads the object without a session for
  // `expiresInSeconds`.
  QCoro::Task<QString> createSignedUrl(QString bucket, QString path, int expiresInSeconds) const;
  // Deletes the object; throws StorageException (404 when there is none).
  QCoro::Task<void> remove(QString bucket, QString path) const;
  // The public link of an object of a public bucket.
  QString publicUrl(const QString& bucket, const QString& path) const;
  // The object's storage address in a private bucket: it reads only with
  // a session that may read the object (rows store it; no public link).
  QString authenticatedUrl(const QString& bucket, const QString& path) const;

  // The path as it goes into a URL: leading "/" dropped, every segment
  // percent-encoded (so a segment cannot add or climb a level).
  static QString encodedObjectPath(const QString& bucket, const QString& path);

 private:
  QPointer<BackendClient> client_;
};

}  // namespace tolvane
