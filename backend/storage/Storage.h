#pragma once
// File storage of the backend: buckets of objects on disk under the data
// folder, in the hosted storage service's protocol.
//
// Buckets: `images`, `signatures`, `documents` (private) and `branding`
// (public: its objects can also be read through public links).
//
// Object paths are relative to their bucket: segments of printable text
// joined by "/", none empty, "." or "..", no backslash; the resolved file
// must stay inside the bucket's folder (symbolic links included).
//
// An object belongs to the practice its path names:
//   "<office id>/…"                  that practice,
//   "patients/<office id>/<patient id>/…" (four or more segments) that
//                                    practice, when the patient row is one
//                                    of its own (else nobody's but the
//                                    service's), or
//   "patients/<patient id>/<object>" the practice of that patient row.
// Users reach only objects of their own practice; other paths are the
// service's. The owner is recorded at upload and checked on every access.
//
// Removing an object follows the role rights (Tables.h `rightRules`, the
// rows of "storage/<bucket>"). An image of the `signatures` bucket is
// evidence of a signed form: stored once, it is never replaced (x-upsert
// or PUT) but by the service.
//
// Signed links carry a token (HS256 under a key derived from the server's
// secret) naming bucket, path and expiry; the server checks all three.

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/Engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace tolvane::backend {

class UploadBody;

class Storage {
 public:
  // `officeOfPatient` answers the practice of a patient row.
  Storage(SqlDb& db, QString rootDir, QByteArray serverSecret,
          std::function<std::optional<qint64>(qint64)> officeOfPatient);
  void createSchema();

  static const QStringList& bucketNames();
  static bool isPublicBucket(const QString& bucket);
  // The segments of a bucket-relative path, or nothing when it is not allowed.
  static std::optional<QStringList> checkedPath(const QString& path);

  // `path` is what follows "/storage/v1/", still percent-encoded (each
  // segment is decoded on its own).
  HttpReply handle(const Caller& caller, const QByteArray& method, const QString& path, const QUrlQuery& query,
                   const HeaderList& headers, const QByteArray& body);
  // An upload (POST or PUT of "object/<bucket>/<path>", `path` as for
  // handle()) whose body is read from `body`.
  HttpReply handleUpload(const Caller& caller, const QByteArray& method, const QString& path,
                         const HeaderList& headers, const UploadBody& body);
  // The folder large uploads are received into before they are stored
  // (inside the storage folder, on the disk the objects go to); emptied at
  // start.
  QString spoolDir() const;
  // Whether a request may go without a key: signed and public reads.
  static bool isOpenRead(const QByteArray& method, const QString& path);

  // A signing token for tests and the service; `expiresAt` in seconds since the epoch.
  QByteArray signToken(const QString& bucket, const QString& path, qint64 expiresAt) const;

  // Stores an object the server made itself (no caller's upload), replacing
  // one at that path; the owner follows from the path as for an upload.
  // False when the bucket or path is not allowed or the file cannot be
  // written.
  bool storeOwnObject(const QString& bucket, const QString& path, const QByteArray& bytes, const QString& contentType);

  // An object the server reads itself (a mail's attachment): its bytes,
  // content type and the practice its path names; nothing when there is
  // none or its path is not allowed.
  struct OwnObject {
    QByteArray bytes;
    QString contentType;
    std::optional<qint64> office;
  };
  std::optional<OwnObject> readOwnObject(const QString& bucket, const QString& path) const;

  // Removes an object the server stored itself (a mail's copy of a file);
  // false when there was none or its path is not allowed.
  bool removeOwnObject(const QString& bucket, const QString& path);

  // The size of a stored object, or nothing when there is none.
  std::optional<qint64> storedSize(const QString& bucket, const QString& path) const;

  // Deletes every stored object of a practice (files and rows); answers how
  // many files could not be removed (their rows stay).
  int removeOfficeObjects(qint64 office);

  // Test hook: the clock of link expiry (seconds since the epoch).
  void setClock(std::function<qint64()> secondsNow);

  // The most names one removal of many objects takes.
  static constexpr size_t kMaxObjectsPerRequest = 1000;
  // Largest accepted object.
  static constexpr qint64 kMaxObjectBytes = 50 * 1024 * 1024;
  // The largest object a bucket takes (its own size limit), or nothing for
  // a name that is no bucket.
  static std::optional<qint64> bucketLimit(const QString& bucket);
  // For a request that uploads an object (`path` as for handle()): the limit
  // of the bucket it goes to; nothing for every other request.
  static std::optional<qint64> uploadLimit(const QByteArray& method, const QString& path);
  // The service's answer (its body) to an object over its bucket's limit.
  static QByteArray objectTooLargeBody();

 private:
  struct ObjectRef {
    QString bucket;
    QString path;  // normalised
    QStringList segments;
  };
  std::optional<ObjectRef> parseRef(const QStringList& segments, int from) const;
  std::optional<qint64> officeOfPath(const QStringList& segments) const;
  bool mayAccess(const Caller& caller, std::optional<qint64> office) const;
  QString filePath(const ObjectRef& ref) const;
  bool insideRoot(const QString& file) const;
  HttpReply upload(const Caller& caller, const ObjectRef& ref, const HeaderList& headers, const UploadBody& body,
                   bool overwrite);
  HttpReply serve(const ObjectRef& ref);
  // DELETE of an object of the caller's practice: its file and its row.
  HttpReply remove(const Caller& caller, const ObjectRef& ref);
  // DELETE "object/<bucket>" with {"prefixes": [names]}: the objects of
  // those names the caller may remove, each as remove() would; answers the
  // removed ones.
  HttpReply removeMany(const Caller& caller, const QString& bucket, const Json& request);
  // POST "object/list/<bucket>" with {"prefix", "limit", "offset",
  // "sortBy": {"column", "order"}, "search"}: the folders and objects one
  // level below the prefix that the caller may read.
  HttpReply list(const Caller& caller, const QString& bucket, const Json& request);
  // An object as the listing and the removal name it.
  Json objectEntry(const ObjectRef& ref, const QString& name) const;
  std::optional<qint64> storedOwner(const ObjectRef& ref, bool* exists) const;
  // The role right a member's removal of an object of the bucket needs,
  // when the caller lacks it: the refusal.
  std::optional<HttpReply> refusedRemoval(const Caller& caller, const ObjectRef& ref,
                                          std::optional<qint64> office) const;
  // Whether the object's folder is a safe place to write its file into.
  bool writableFolder(const ObjectRef& ref) const;
  // The row that makes a stored file an object (inserted or replaced);
  // answers the id it was given.
  QString recordObject(const ObjectRef& ref, std::optional<qint64> office, const QString& contentType,
                       const QString& cacheControl, qint64 size);
  bool verifyToken(const QByteArray& token, const ObjectRef& ref) const;

  SqlDb& db_;
  QString root_;
  QByteArray signingKey_;
  std::function<std::optional<qint64>(qint64)> officeOfPatient_;
  std::function<qint64()> clock_;
};

}  // namespace tolvane::backend
