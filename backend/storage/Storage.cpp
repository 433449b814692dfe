/*
 * Keeps uploaded objects as files under one root folder, a folder per bucket, and describes each
 * in a storage_object row that holds its office, content type and size. handle() splits the
 * request path, turns the encoded names into a checked ObjectRef and passes it to the upload,
 * serve, list, sign or removal code. A caller's access is decided from an office: the one derived
 * from the path for a new upload, the one stored in the row for an existing object. An upload puts
 * the file in place before its row, and reads start from the row, so a file without a row is not
 * served. createSchema() has to run before the first request, because it creates the table
 * (SQLite) and the bucket folders and empties the spool folder.
 */
#include "storage/Storage.h"

#include "base/PrivateFiles.h"
#include "core/KillPoint.h"
#include "rest/OfficeRules.h"
#include "rest/Tables.h"
#include "storage/UploadBody.h"

#include <QStringDecoder>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/hmac.h>

#include <algorithm>
#include <variant>

namespace tolvane::backend {

namespace {

// HMAC-SHA256 of data under key, as 32 raw bytes; the buffer size is that of a SHA-256 digest. It
// both derives the signing key in the constructor and signs the links.
QByteArray hmac(const QByteArray& key, const QByteArray& data) {
  unsigned char out[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
       size_t(data.size()), out, &len);
  return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

// The base64 form that JWTs use: the URL alphabet without "=" padding. signToken() and
// verifyToken() must both use it, since the signature is compared as text.
QByteArray b64url(const QByteArray& b) {
  return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The status goes out twice, as the HTTP status and as a string in the JSON body, so 404 appears
// there as "404" and not as a number.
HttpReply storageError(int status, const QString& error, const QString& message) {
  const Json body{{"statusCode", toStd(QString::number(status))}, {"error", toStd(error)}, {"message", toStd(message)}};
  return HttpReply{status, {{"Content-Type", "application/json; charset=utf-8"}}, jsonText(body).toUtf8()};
}

// One answer for several cases: no row, no file, and an object the caller may not see. Callers
// rely on these being indistinguishable from outside.
HttpReply notFound() { return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found")); }

HttpReply jsonOk(const Json& body) {
  return HttpReply{200, {{"Content-Type", "application/json; charset=utf-8"}}, jsonText(body).toUtf8()};
}

// Names match without regard to case and the first match wins. A missing header and an empty one
// both give an empty value.
QByteArray headerValue(const HeaderList& headers, const QByteArray& name) {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// Accepts ASCII digits only, at most 18 of them. The largest qint64 has 19 digits, so whatever
// passes here converts with toLongLong() without overflow; signs, blanks and the empty string are
// refused.
bool isDecimal(const QString& s) {
  if (s.isEmpty() || s.size() > 18) return false;
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// A header value we store and echo back: printable ASCII, bounded.
QString safeHeaderText(const QByteArray& v, const QString& fallback) {
  if (v.isEmpty() || v.size() > 200) return fallback;
  // With a signed char, bytes from 0x80 up are negative and fail the first test; with an unsigned
  // char they fail the second. Carriage returns and line feeds fail too, so a stored value cannot
  // split a reply header when serve() sends it back.
  for (char c : v)
    if (c < 0x20 || c > 0x7e) return fallback;
  return QString::fromLatin1(v);
}

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// The value of a `key=value` parameter of a header ("; boundary=…",
// "; name=\"…\""), quotes removed; none when absent.
std::optional<QByteArray> headerParameter(const QByteArray& header, const QByteArray& key) {
  const QList<QByteArray> items = header.split(';');
  // Item 0 is the header's main value ("form-data", "multipart/form-data"), so the parameters
  // start at 1. The item's name is lowered before the comparison, which means key must be passed
  // in lower case.
  for (qsizetype i = 1; i < items.size(); ++i) {
    const QByteArray item = items[i].trimmed();
    const qsizetype eq = item.indexOf('=');
    if (eq <= 0 || item.left(eq).trimmed().toLower() != key) continue;
    QByteArray value = item.mid(eq + 1).trimmed();
    // The size test keeps a value that is a single quote character from being taken as both the
    // opening and the closing quote.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

// Compares only the part before the first ";", so a boundary parameter does not matter here;
// parseFormUpload() checks that one.
bool isMultipartFormData(const QByteArray& contentType) {
  return contentType.split(';').first().trimmed().toLower() == "multipart/form-data";
}

// The file of a `multipart/form-data` upload (what browsers and the
// JavaScript client send for a Blob or File): where its bytes lie in the
// body, its own content type, and the text fields beside it.
struct FormUpload {
  // Offsets into the upload body, not a copy of the bytes: upload() hands both numbers to
  // UploadBody::copyTo(), so a large file need not be held a second time.
  qint64 fileStart = 0;
  qint64 fileLength = 0;
  QByteArray contentType;
  // Keyed by the part's name exactly as sent. When a name occurs twice, the later part replaces
  // the earlier one.
  QHash<QByteArray, QByteArray> fields;
};

// Part heads and text fields are short; only the file part may be large.
constexpr qint64 kMaxPartHead = 16 * 1024;
// A field of exactly 65536 bytes is still accepted; one more byte refuses the whole form.
constexpr qint64 kMaxField = 64 * 1024;

// Reads the body by its boundary. Anything it does not fully understand
// (no boundary, a part without a name, an encoded part, a missing closing
// delimiter, no file or more than one) gives the reason instead, so that
// nothing half-read is ever stored.
std::variant<FormUpload, QString> parseFormUpload(const QByteArray& contentType, const UploadBody& body) {
  const auto boundary = headerParameter(contentType, "boundary");
  if (!boundary || boundary->isEmpty() || boundary->size() > 70)
    return QStringLiteral("the multipart body has no valid boundary");
  const QByteArray delimiter = "--" + *boundary;
  // The first delimiter may open the body or follow a preamble, in which case it must start a
  // line. With the boundary "X", a body that begins "--X" gives 0, while "hi\r\n--X" gives 2, the
  // position of the line break.
  qint64 at = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
  if (at < 0) return QStringLiteral("the multipart body does not start with its boundary");
  // Steps over the CR LF that was searched for, so that at points to the dashes themselves: in
  // "hi\r\n--X" it moves from 2 to 4. The loop expects this position at the start of each round.
  if (at > 0) at += 2;
  FormUpload result;
  bool haveFile = false;
  for (;;) {
    at += delimiter.size();
    // The two bytes after a delimiter decide what follows: "--" closes the form and whatever comes
    // later is ignored, CR LF starts another part, and anything else is malformed.
    const QByteArray after = body.read(at, 2);
    if (after == "--") break;
    if (after != "\r\n") return QStringLiteral("the multipart body is malformed");
    at += 2;
    // Reads a bounded window, so a part whose headers never end cannot pull a large file into
    // memory. The extra 4 bytes leave room for the blank line after a head of exactly kMaxPartHead
    // bytes.
    const QByteArray head = body.read(at, kMaxPartHead + 4);
    const qsizetype headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0) return QStringLiteral("a part of the multipart body has no end of headers");
    QByteArray disposition, partType, transferEncoding;
    // Splitting at the line feed leaves a carriage return at the end of the lines; trimming the
    // value removes it.
    for (const QByteArray& line : head.left(headEnd).split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) return QStringLiteral("a part of the multipart body has a malformed header");
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-disposition") disposition = value;
      else if (name == "content-type") partType = value;
      else if (name == "content-transfer-encoding") transferEncoding = value.toLower();
    }
    // The content begins after the four bytes CR LF CR LF that end the head.
    const qint64 contentStart = at + headEnd + 4;
    // The line break before the next delimiter belongs to the delimiter and not to the content. An
    // empty part therefore has next equal to contentStart and a length of 0.
    const qint64 next = body.indexOf("\r\n" + delimiter, contentStart);
    if (next < 0) return QStringLiteral("the multipart body is incomplete (no closing boundary)");
    // Set before the part is examined, so the next round starts at the delimiter's dashes
    // whichever branch is taken below.
    at = next + 2;

    if (disposition.split(';').first().trimmed().toLower() != "form-data")
      return QStringLiteral("a part of the multipart body is not form data");
    // These three encodings leave the bytes as they are, so the content can be stored by its
    // offsets alone. Base64 or quoted-printable would need decoding and is refused.
    if (!transferEncoding.isEmpty() && transferEncoding != "binary" && transferEncoding != "8bit" &&
        transferEncoding != "7bit")
      return QStringLiteral("a part of the multipart body has an unsupported transfer encoding");
    const auto name = headerParameter(disposition, "name");
    if (!name) return QStringLiteral("a part of the multipart body has no name");
    // The presence of a file name, even an empty one, is what makes a part the file. The name
    // itself is not used: the object's name comes from the request path.
    if (headerParameter(disposition, "filename") || headerParameter(disposition, "filename*")) {
      if (haveFile) return QStringLiteral("the multipart body holds more than one file");
      haveFile = true;
      result.fileStart = contentStart;
      result.fileLength = next - contentStart;
      result.contentType = partType;
    } else {
      if (next - contentStart > kMaxField) return QStringLiteral("a field of the multipart body is too large");
      result.fields.insert(*name, body.read(contentStart, next - contentStart));
    }
  }
  if (!haveFile) return QStringLiteral("the multipart body holds no file");
  return result;
}

}  // namespace

// The links are signed with a key derived from the server secret and a fixed label, not with the
// secret itself. Changing either one makes the links already handed out invalid.
Storage::Storage(SqlDb& db, QString rootDir, QByteArray serverSecret,
                 std::function<std::optional<qint64>(qint64)> officeOfPatient)
    : db_(db),
      root_(std::move(rootDir)),
      signingKey_(hmac(serverSecret, "tolvane storage signed links v1")),
      officeOfPatient_(std::move(officeOfPatient)),
      clock_(nowSeconds) {}

void Storage::createSchema() {
  // PostgreSQL: the versioned schema of PgSchema.h.
  if (db_.isSqlite())
    db_.exec(
        "CREATE TABLE IF NOT EXISTS storage_object (bucket TEXT NOT NULL, path TEXT NOT NULL, office INTEGER,"
        " content_type TEXT NOT NULL, cache_control TEXT NOT NULL, size INTEGER NOT NULL, id TEXT NOT NULL,"
        " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (bucket, path))");
  // The folders are made at start for every bucket, so a root that cannot be written stops the
  // start with an exception instead of failing at the first upload.
  for (const QString& b : bucketNames())
    if (!makePrivateDir(root_ + QLatin1Char('/') + b, root_)) throw std::runtime_error("cannot create the storage folder");
  // Uploads cut off by a stop of the server are never finished.
  QDir spool(spoolDir());
  // Removes every file in the spool folder without looking at its age. This must therefore happen
  // before uploads are being received, or it would delete one still in progress.
  if (spool.exists())
    for (const QString& name : spool.entryList(QDir::Files | QDir::Hidden)) spool.remove(name);
}

// An empty function puts the system clock back. The clock is used both for issuing links and for
// checking them, so a replaced one moves both together.
void Storage::setClock(std::function<qint64()> secondsNow) { clock_ = secondsNow ? std::move(secondsNow) : nowSeconds; }

// The closed list of buckets. Names are checked against it before they become part of a file path,
// and createSchema() makes a folder for each, so a new bucket has to be added here.
const QStringList& Storage::bucketNames() {
  static const QStringList names{QStringLiteral("images"), QStringLiteral("signatures"), QStringLiteral("documents"),
                                 QStringLiteral("branding")};
  return names;
}

// None means that there is no such bucket, which lets uploadLimit() use this as its test of the
// bucket name as well.
std::optional<qint64> Storage::bucketLimit(const QString& bucket) {
  if (!bucketNames().contains(bucket)) return std::nullopt;
  return kMaxObjectBytes;
}

// Gives the largest body a request may carry, or none when the request does not store an object.
// "POST object/images/7/a.png" yields the limit, while "POST object/sign/images/7/a.png" yields
// none, because "sign" is not a bucket.
std::optional<qint64> Storage::uploadLimit(const QByteArray& method, const QString& path) {
  if (method != "POST" && method != "PUT") return std::nullopt;
  // "object/<bucket>/<path…>": the routes that store an object.
  const QStringList parts = path.split(QLatin1Char('/'));
  if (parts.size() < 3 || parts[0] != QLatin1String("object")) return std::nullopt;
  return bucketLimit(QUrl::fromPercentEncoding(parts[1].toUtf8()));
}

QByteArray Storage::objectTooLargeBody() {
  return storageError(413, QStringLiteral("Payload too large"),
                      QStringLiteral("The object exceeded the maximum allowed size"))
      .body;
}

bool Storage::isPublicBucket(const QString& bucket) { return bucket == QLatin1String("branding"); }

// Splits an already decoded path into segments and refuses whatever could leave the bucket's
// folder or be read differently by a file system: empty segments, "." and "..", control
// characters, backslash and colon. "7/a.png" gives two segments; "7//a.png", "/a.png" and
// "7/../a.png" give none.
std::optional<QStringList> Storage::checkedPath(const QString& path) {
  if (path.isEmpty() || path.size() > 1024) return std::nullopt;
  const QStringList segments = path.split(QLatin1Char('/'));
  for (const QString& s : segments) {
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..") || s.size() > 255) return std::nullopt;
    for (QChar c : s) {
      if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\') || c == QLatin1Char(':'))
        return std::nullopt;
    }
  }
  return segments;
}

// Reads that need no signed-in caller: for signed links handle() checks the token instead, and for
// public ones that the bucket is public.
bool Storage::isOpenRead(const QByteArray& method, const QString& path) {
  if (method != "GET" && method != "HEAD") return false;
  return path.startsWith(QLatin1String("object/sign/")) || path.startsWith(QLatin1String("object/public/"));
}

// Builds a reference from percent-encoded path parts, with the bucket at index from and the
// object's name after it. Splitting comes before decoding and checking comes after, so "%2E%2E" is
// seen as ".." and refused by checkedPath().
std::optional<Storage::ObjectRef> Storage::parseRef(const QStringList& encoded, int from) const {
  // A bucket and at least one name segment are required.
  if (encoded.size() < from + 2) return std::nullopt;
  QStringList decoded;
  for (int i = from; i < encoded.size(); ++i) {
    // Names are UTF-8; bytes that are not are refused, not replaced.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is turned into a QString, so the explicit type
    // matters: with auto, hasError() would be asked before anything was decoded.
    const QString s = utf8(QByteArray::fromPercentEncoding(encoded[i].toUtf8()));
    if (utf8.hasError()) return std::nullopt;
    // An encoded "/" must not add a level.
    if (s.contains(QLatin1Char('/'))) return std::nullopt;
    decoded << s;
  }
  ObjectRef ref;
  ref.bucket = decoded.takeFirst();
  if (!bucketNames().contains(ref.bucket)) return std::nullopt;
  auto segments = checkedPath(decoded.join(QLatin1Char('/')));
  if (!segments) return std::nullopt;
  ref.segments = *segments;
  ref.path = segments->join(QLatin1Char('/'));
  return ref;
}

// Derives the office that owns a path. "7/logo.png" belongs to 7; "patients/12/x.png" to whatever
// office the lookup gives for patient 12; "patients/7/12/x.png" to 7, but only if patient 12 is
// found there. Other shapes have no office, which leaves them to the service role.
std::optional<qint64> Storage::officeOfPath(const QStringList& segments) const {
  if (segments.size() >= 2 && isDecimal(segments[0])) return segments[0].toLongLong();
  if (segments.isEmpty() || segments[0] != QLatin1String("patients") || !officeOfPatient_) return std::nullopt;
  if (segments.size() >= 4) {
    // "patients/<office>/<patient>/…": the practice named, and only for a
    // patient of its own, so that no path files a patient under another
    // practice.
    if (!isDecimal(segments[1]) || !isDecimal(segments[2])) return std::nullopt;
    const qint64 office = segments[1].toLongLong();
    if (officeOfPatient_(segments[2].toLongLong()) != office) return std::nullopt;
    return office;
  }
  if (segments.size() == 3 && isDecimal(segments[1])) return officeOfPatient_(segments[1].toLongLong());
  return std::nullopt;
}

// The service role passes without an office. A user passes only when both offices are known and
// equal, so an object without an office is closed to every user.
bool Storage::mayAccess(const Caller& caller, std::optional<qint64> office) const {
  if (caller.role == Caller::Role::Service) return true;
  if (caller.role != Caller::Role::User || !caller.officeId || !office) return false;
  return *office == *caller.officeId;
}

QString Storage::filePath(const ObjectRef& ref) const {
  return root_ + QLatin1Char('/') + ref.bucket + QLatin1Char('/') + ref.path;
}

// Resolves symbolic links on both sides before comparing. canonicalFilePath() is empty for
// something that does not exist, so a missing file counts as not inside, and new files have to be
// tested by their folder. The added "/" keeps "/data/store2" from passing as part of
// "/data/store".
bool Storage::insideRoot(const QString& file) const {
  const QString root = QFileInfo(root_).canonicalFilePath();
  const QString real = QFileInfo(file).canonicalFilePath();
  return !root.isEmpty() && !real.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

// An empty result has two meanings, no row or a row without an office, and exists tells them
// apart. Callers must look at it before they judge access by the returned office.
std::optional<qint64> Storage::storedOwner(const ObjectRef& ref, bool* exists) const {
  auto st = db_.prepare(QStringLiteral("SELECT office FROM storage_object WHERE bucket = ? AND path = ?"));
  st.bindAll({ref.bucket, ref.path});
  *exists = st.step();
  if (!*exists || st.isNull(0)) return std::nullopt;
  return st.int64(0);
}

// Makes a JWT whose "url" claim is the bucket and path, for example "images/7/a.png", so a token
// opens that one object only. The signature covers the encoded header and claims, joined by a dot.
QByteArray Storage::signToken(const QString& bucket, const QString& path, qint64 expiresAt) const {
  const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
  const Json claims{{"url", toStd(bucket + QLatin1Char('/') + path)}, {"iat", clock_()}, {"exp", expiresAt}};
  const QByteArray input = b64url(QByteArray::fromStdString(header.dump())) + '.' +
                           b64url(QByteArray::fromStdString(claims.dump()));
  return input + '.' + b64url(hmac(signingKey_, input));
}

bool Storage::verifyToken(const QByteArray& token, const ObjectRef& ref) const {
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3) return false;
  // The signature is checked before the claims are parsed, so no JSON is read that this server did
  // not sign. The token's own header is not consulted for the algorithm; HMAC-SHA256 is used
  // whatever it names.
  if (!constantTimeEquals(b64url(hmac(signingKey_, parts[0] + '.' + parts[1])), parts[2])) return false;
  const auto claims =
      parseJsonText(QString::fromUtf8(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)));
  if (!claims || !claims->is_object()) return false;
  const Json& c = *claims;
  // The link ends at its expiry second, not after it: with exp 1060 it works at 1059 and is
  // refused at 1060.
  if (!c.contains("exp") || !c["exp"].is_number_integer() || c["exp"].get<qint64>() <= clock_()) return false;
  // Ties the token to the object requested. Without this comparison a valid token for one object
  // would open any other.
  return c.contains("url") && c["url"].is_string() &&
         c["url"].get<std::string>() == toStd(ref.bucket + QLatin1Char('/') + ref.path);
}

// Makes no access check of its own; each caller has to settle that first, by token, public bucket
// or office. The row must exist as well as the file, and the whole file is read into memory for
// the reply.
HttpReply Storage::serve(const ObjectRef& ref) {
  auto st = db_.prepare(
      QStringLiteral("SELECT content_type, cache_control FROM storage_object WHERE bucket = ? AND path = ?"));
  st.bindAll({ref.bucket, ref.path});
  if (!st.step()) return notFound();
  const QString contentType = st.text(0);
  const QString cacheControl = st.text(1);
  const QString file = filePath(ref);
  if (!insideRoot(file)) return notFound();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return notFound();
  HttpReply r{200, {}, f.readAll()};
  r.headers.append({"Content-Type", contentType.toLatin1()});
  // The row holds only the number of seconds, as upload() stores it, so the prefix is added back
  // here: "3600" becomes "max-age=3600".
  r.headers.append({"Cache-Control", "max-age=" + cacheControl.toLatin1()});
  return r;
}

HttpReply Storage::upload(const Caller& caller, const ObjectRef& ref, const HeaderList& headers,
                          const UploadBody& body, bool overwrite) {
  if (caller.role == Caller::Role::Anon)
    return storageError(401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid Compact JWS"));
  // Access is judged by the path first, before the body is examined, so a caller cannot create an
  // object under another office's path.
  const std::optional<qint64> office = officeOfPath(ref.segments);
  if (!mayAccess(caller, office))
    return storageError(403, QStringLiteral("Unauthorized"),
                        QStringLiteral("new row violates row-level security policy"));
  // Measured on the whole body, so the boundaries and part heads of a form count towards the limit
  // too. An unknown bucket has the limit 0.
  if (body.size() > bucketLimit(ref.bucket).value_or(0))
    return HttpReply{413, {{"Content-Type", "application/json; charset=utf-8"}}, objectTooLargeBody()};

  // A raw body is the object, described by the request's headers; a form
  // carries the object as its file part, described by that part.
  qint64 start = 0;
  qint64 length = body.size();
  QByteArray contentTypeHeader = headerValue(headers, "content-type");
  QByteArray cacheControlHeader = headerValue(headers, "cache-control");
  if (isMultipartFormData(contentTypeHeader)) {
    auto form = parseFormUpload(contentTypeHeader, body);
    if (auto* reason = std::get_if<QString>(&form))
      return storageError(400, QStringLiteral("InvalidRequest"), *reason);
    FormUpload& upload = std::get<FormUpload>(form);
    start = upload.fileStart;
    length = upload.fileLength;
    contentTypeHeader = upload.contentType;
    // A form replaces both descriptions: the request's own cache-control header is dropped even
    // when the form has no "cacheControl" field, and the default then applies.
    cacheControlHeader = upload.fields.value("cacheControl");
  }

  bool exists = false;
  const std::optional<qint64> owner = storedOwner(ref, &exists);
  if (exists && !overwrite)
    return storageError(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
  // The office in the row can differ from the one the path gives now, for instance when a
  // patient's lookup has changed since the object was stored. Overwriting needs access by both.
  if (exists && !mayAccess(caller, owner))
    return storageError(403, QStringLiteral("Unauthorized"),
                        QStringLiteral("new row violates row-level security policy"));
  // Reached only when overwriting was asked for, since the 409 above answers the other case. The
  // service role is exempt.
  if (exists && caller.role != Caller::Role::Service && ref.bucket == QLatin1String("signatures"))
    return storageError(403, QStringLiteral("Unauthorized"),
                        QStringLiteral("a signature image is stored once and never replaced"));

  if (!writableFolder(ref)) return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));
  // QSaveFile writes to a temporary file and puts it under the final name only at commit(). Any
  // failure before that leaves an existing object's bytes untouched. The file is made private
  // before the first byte is copied into it.
  QSaveFile out(filePath(ref));
  if (!out.open(QIODevice::WriteOnly) || !makePrivate(out.handle()) || !body.copyTo(out, start, length) ||
      !out.commit())
    return storageError(500, QStringLiteral("internal"), QStringLiteral("The object could not be stored"));
  // The file is in place, its row not yet: the object is not served.
  killPoint("storage-upload");

  const QString contentType = safeHeaderText(contentTypeHeader, QStringLiteral("application/octet-stream"));
  QString cacheControl = safeHeaderText(cacheControlHeader, QStringLiteral("3600"));
  // Reduces the header to bare seconds: "max-age=600" becomes "600" and "600" stays as it is.
  // Anything else, such as "no-cache" or "max-age=600, private", is not a plain number and falls
  // back to "3600".
  if (cacheControl.startsWith(QLatin1String("max-age="))) cacheControl = cacheControl.mid(8);
  if (!isDecimal(cacheControl)) cacheControl = QStringLiteral("3600");
  // Stores the office derived from the path, and length, which for a form is the size of the file
  // part and not of the body.
  const QString id = recordObject(ref, office, contentType, cacheControl, length);
  return jsonOk(Json{{"Key", toStd(ref.bucket + QLatin1Char('/') + ref.path)}, {"Id", toStd(id)}});
}

// Creates the folder as well as testing it, and in that order, because insideRoot() needs a folder
// that exists. The target may be absent or a plain file; a link is refused by a test of its own,
// since exists() is false for a link whose target is missing.
bool Storage::writableFolder(const ObjectRef& ref) const {
  const QFileInfo info(filePath(ref));
  return makePrivateDir(info.absolutePath(), root_) && insideRoot(info.absolutePath()) && !info.isSymLink() &&
         (!info.exists() || info.isFile());
}

// Inserts the row or, for a path already present, updates it. created_at is not in the update
// list, so an overwritten object keeps its first date while updated_at moves on.
QString Storage::recordObject(const ObjectRef& ref, std::optional<qint64> office, const QString& contentType,
                              const QString& cacheControl, qint64 size) {
  const QString stamp = timestampText(nowMicros());
  const QString id = newUuid();
  auto st = db_.prepare(QStringLiteral(
      "INSERT INTO storage_object (bucket, path, office, content_type, cache_control, size, id, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(bucket, path) DO UPDATE SET office = excluded.office,"
      " content_type = excluded.content_type, cache_control = excluded.cache_control, size = excluded.size,"
      " updated_at = excluded.updated_at"));
  // An absent office is stored as NULL, which storedOwner() reads back as no office.
  st.bindAll({ref.bucket, ref.path, office ? SqlValue(*office) : SqlValue(nullptr), contentType, cacheControl, size,
              id, stamp, stamp});
  st.run();
  return id;
}

// The size comes from the row and the file is not touched; none means that there is no such
// object.
std::optional<qint64> Storage::storedSize(const QString& bucket, const QString& path) const {
  auto st = db_.prepare(QStringLiteral("SELECT size FROM storage_object WHERE bucket = ? AND path = ?"));
  st.bindAll({bucket, path});
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.int64(0);
}

// A read for the server's own code: there is no caller and no access check, so whoever uses it
// must decide who may see the result. The office returned is derived from the path at this moment
// and not taken from the row.
std::optional<Storage::OwnObject> Storage::readOwnObject(const QString& bucket, const QString& path) const {
  if (!bucketNames().contains(bucket)) return std::nullopt;
  const auto segments = checkedPath(path);
  if (!segments) return std::nullopt;
  const ObjectRef ref{bucket, segments->join(QLatin1Char('/')), *segments};
  auto st = db_.prepare(QStringLiteral("SELECT content_type FROM storage_object WHERE bucket = ? AND path = ?"));
  st.bindAll({ref.bucket, ref.path});
  if (!st.step()) return std::nullopt;
  const QString file = filePath(ref);
  if (!insideRoot(file)) return std::nullopt;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return OwnObject{f.readAll(), st.text(0), officeOfPath(ref.segments)};
}

// Stores on the server's behalf and replaces an existing object without asking, in the signatures
// bucket as well. The bucket, size, path and folder are still checked, and the file again comes
// before the row.
bool Storage::storeOwnObject(const QString& bucket, const QString& path, const QByteArray& bytes,
                             const QString& contentType) {
  if (!bucketNames().contains(bucket) || bytes.size() > bucketLimit(bucket).value_or(0)) return false;
  const auto segments = checkedPath(path);
  if (!segments) return false;
  const ObjectRef ref{bucket, segments->join(QLatin1Char('/')), *segments};
  if (!writableFolder(ref)) return false;
  QSaveFile out(filePath(ref));
  // A short write counts as a failure. Returning without commit() discards the temporary file, so
  // neither the old object nor its row changes.
  if (!out.open(QIODevice::WriteOnly) || !makePrivate(out.handle()) || out.write(bytes) != bytes.size() ||
      !out.commit())
    return false;
  recordObject(ref, officeOfPath(ref.segments), contentType, QStringLiteral("3600"), bytes.size());
  return true;
}

bool Storage::removeOwnObject(const QString& bucket, const QString& path) {
  const auto segments = checkedPath(path);
  if (!bucketNames().contains(bucket) || !segments) return false;
  const ObjectRef ref{bucket, segments->join(QLatin1Char('/')), *segments};
  const QString file = filePath(ref);
  // The result tells whether a file was deleted. The row goes in either case, so false can also
  // mean that only a leftover row was removed.
  const bool removed = insideRoot(file) && QFile::remove(file);
  auto st = db_.prepare(QStringLiteral("DELETE FROM storage_object WHERE bucket = ? AND path = ?"));
  st.bindAll({ref.bucket, ref.path});
  st.run();
  return removed;
}

HttpReply Storage::remove(const Caller& caller, const ObjectRef& ref) {
  if (caller.role == Caller::Role::Anon)
    return storageError(401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid Compact JWS"));
  bool exists = false;
  const auto owner = storedOwner(ref, &exists);
  // An object of another office is answered like a missing one, so the reply does not reveal that
  // it exists. Only a caller who may see it can get the 403 for a missing right below.
  if (!exists || !mayAccess(caller, owner)) return notFound();
  if (auto refused = refusedRemoval(caller, ref, owner)) return *refused;
  const QString file = filePath(ref);
  // The file goes first and the row after it. A file that is already gone does not stop the
  // removal, and the row is deleted all the same.
  if (insideRoot(file)) QFile::remove(file);
  auto st = db_.prepare(QStringLiteral("DELETE FROM storage_object WHERE bucket = ? AND path = ?"));
  st.bindAll({ref.bucket, ref.path});
  st.run();
  return jsonOk(Json::array({Json{{"name", toStd(ref.path)}}}));
}

HttpReply Storage::removeMany(const Caller& caller, const QString& bucket, const Json& request) {
  if (caller.role == Caller::Role::Anon)
    return storageError(401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid Compact JWS"));
  if (!request.is_object() || !request.contains("prefixes") || !request["prefixes"].is_array() ||
      request["prefixes"].size() > kMaxObjectsPerRequest)
    return storageError(400, QStringLiteral("invalid_request"),
                        QStringLiteral("prefixes must be a list of at most %1 names").arg(kMaxObjectsPerRequest));
  // Each name as a removal of its own would see it; the ones the caller
  // cannot see are left out, as the service leaves out names it does not
  // hold. A right the caller lacks for one refuses them all, before any
  // is removed.
  std::vector<ObjectRef> found;
  for (const Json& name : request["prefixes"]) {
    if (!name.is_string()) continue;
    const auto segments = checkedPath(fromStd(name.get<std::string>()));
    if (!segments) continue;
    const ObjectRef ref{bucket, segments->join(QLatin1Char('/')), *segments};
    bool exists = false;
    const auto owner = storedOwner(ref, &exists);
    if (!exists || !mayAccess(caller, owner)) continue;
    if (auto refused = refusedRemoval(caller, ref, owner)) return *refused;
    // A name given twice is removed and reported once. The linear search stays bounded because the
    // request's length is limited above.
    if (std::none_of(found.begin(), found.end(), [&](const ObjectRef& r) { return r.path == ref.path; }))
      found.push_back(ref);
  }
  Json removed = Json::array();
  for (const ObjectRef& ref : found) {
    // The entry is read from the row, so it has to be built before the row is deleted; afterwards
    // only the name would be left to report.
    removed.push_back(objectEntry(ref, ref.path));
    const QString file = filePath(ref);
    if (insideRoot(file)) QFile::remove(file);
    auto st = db_.prepare(QStringLiteral("DELETE FROM storage_object WHERE bucket = ? AND path = ?"));
    st.bindAll({ref.bucket, ref.path});
    st.run();
  }
  return jsonOk(removed);
}

// Describes one object in the form list() and removeMany() return. name is passed separately
// because a listing shows only the last level while a removal reports the full path. Accesses are
// not recorded, so last_accessed_at repeats updated_at.
Json Storage::objectEntry(const ObjectRef& ref, const QString& name) const {
  auto st = db_.prepare(QStringLiteral(
      "SELECT id, created_at, updated_at, size, content_type, cache_control FROM storage_object"
      " WHERE bucket = ? AND path = ?"));
  st.bindAll({ref.bucket, ref.path});
  if (!st.step()) return Json{{"name", toStd(name)}};
  const std::string updated = toStd(st.text(2));
  return Json{{"name", toStd(name)},
              {"bucket_id", toStd(ref.bucket)},
              {"id", toStd(st.text(0))},
              {"created_at", toStd(st.text(1))},
              {"updated_at", updated},
              {"last_accessed_at", updated},
              {"metadata", Json{{"size", st.int64(3)},
                                {"mimetype", toStd(st.text(4))},
                                {"cacheControl", toStd(QStringLiteral("max-age=") + st.text(5))},
                                {"lastModified", updated},
                                {"contentLength", st.int64(3)},
                                {"httpStatusCode", 200}}}};
}

HttpReply Storage::list(const Caller& caller, const QString& bucket, const Json& request) {
  if (caller.role == Caller::Role::Anon)
    return storageError(401, QStringLiteral("Unauthorized"), QStringLiteral("Invalid Compact JWS"));
  if (!request.is_object())
    return storageError(400, QStringLiteral("invalid_request"), QStringLiteral("The body must be an object"));
  QString prefix = request.contains("prefix") && request["prefix"].is_string()
                       ? fromStd(request["prefix"].get<std::string>())
                       : QString();
  while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
  // Trailing slashes are already gone, so "7/" and "7" list the same folder and "/" lists the top
  // of the bucket. An empty prefix is allowed here although checkedPath() would refuse it.
  if (!prefix.isEmpty() && !checkedPath(prefix))
    return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));
  // A missing value, or one that is not an integer, silently takes the fallback.
  const auto number = [&](const char* key, qint64 fallback) {
    return request.contains(key) && request[key].is_number_integer() ? request[key].get<qint64>() : fallback;
  };
  // Out-of-range values are moved to the nearest bound and not refused: 0 becomes 1 and 5000
  // becomes 1000.
  const qint64 limit = std::clamp<qint64>(number("limit", 100), 1, 1000);
  const qint64 offset = std::max<qint64>(number("offset", 0), 0);
  const QString search = request.contains("search") && request["search"].is_string()
                             ? fromStd(request["search"].get<std::string>()).toLower()
                             : QString();
  QString column = QStringLiteral("name");
  bool descending = false;
  if (request.contains("sortBy") && request["sortBy"].is_object()) {
    const Json& sort = request["sortBy"];
    const QString named = sort.contains("column") && sort["column"].is_string() ? fromStd(sort["column"].get<std::string>()) : QString();
    // last_accessed_at is sorted as updated_at, the date shown in its place. An unknown column
    // leaves the order by name.
    if (named == QLatin1String("created_at") || named == QLatin1String("updated_at") ||
        named == QLatin1String("last_accessed_at"))
      column = named == QLatin1String("created_at") ? named : QStringLiteral("updated_at");
    descending = sort.contains("order") && sort["order"].is_string() &&
                 fromStd(sort["order"].get<std::string>()).toLower() == QLatin1String("desc");
  }

  // The caller's objects below the prefix: the next level of each, a folder
  // once however many objects it holds (by the name's first letters when
  // a search is given).
  struct Item {
    QString name;
    QString sortKey;
    std::optional<ObjectRef> object;  // none: a folder
  };
  std::vector<Item> items;
  QSet<QString> folders;
  // The slash makes the prefix end at a whole level: "7/" matches "7/a.png" but not "70/a.png".
  // Comparing with substr() and not LIKE keeps "%" and "_" in names from acting as wildcards; an
  // empty prefix compares two empty strings and matches every row.
  const QString below = prefix.isEmpty() ? QString() : prefix + QLatin1Char('/');
  auto st = db_.prepare(QStringLiteral(
      "SELECT path, office, created_at, updated_at FROM storage_object WHERE bucket = ? AND substr(path, 1, ?) = ?"
      " ORDER BY path"));
  st.bindAll({bucket, qint64(below.size()), below});
  while (st.step()) {
    const std::optional<qint64> office = st.isNull(1) ? std::nullopt : std::optional<qint64>(st.int64(1));
    // Filtered before folders are collected, so a folder appears only if it holds at least one
    // object the caller may see.
    if (!mayAccess(caller, office)) continue;
    const QString path = st.text(0);
    const QString rest = path.mid(below.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // Cuts the remainder to the next level. With the prefix "7", the paths "7/a.png",
    // "7/scans/1.png" and "7/scans/2.png" give the object "a.png" and one folder "scans".
    const QString name = slash < 0 ? rest : rest.left(slash);
    if (name.isEmpty() || (!search.isEmpty() && !name.toLower().startsWith(search))) continue;
    if (slash >= 0) {
      if (!folders.contains(name)) {
        folders.insert(name);
        items.push_back({name, QString(), std::nullopt});
      }
      continue;
    }
    const auto segments = checkedPath(path);
    if (!segments) continue;
    // The sort key is the created_at or updated_at text of the row; when sorting by name it is not
    // looked at.
    items.push_back({name, st.text(column == QLatin1String("created_at") ? 2 : 3), ObjectRef{bucket, path, *segments}});
  }
  // By the column asked; a folder has no dates and comes first by them.
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    const bool byName = column == QLatin1String("name");
    // Placed before the direction is considered, so folders lead in descending order too.
    if (!byName && a.object.has_value() != b.object.has_value()) return !a.object.has_value();
    const QString& x = byName ? a.name : a.sortKey;
    const QString& y = byName ? b.name : b.sortKey;
    // Descending swaps the operands and does not negate the result: equal elements must compare
    // false both ways, which the sort requires.
    if (x != y) return descending ? y < x : x < y;
    // Equal dates are ordered by name, so that pages cut by offset and limit do not shift between
    // requests.
    return descending ? b.name < a.name : a.name < b.name;
  });
  Json out = Json::array();
  // Paging runs over the finished, filtered list, so offset counts visible entries with a folder
  // as one. An offset past the end gives an empty array.
  for (qint64 i = offset; i < qint64(items.size()) && i < offset + limit; ++i) {
    const Item& item = items[size_t(i)];
    if (item.object) {
      out.push_back(objectEntry(*item.object, item.name));
      continue;
    }
    // Null fields, the id above all, are what marks an entry as a folder for the client.
    out.push_back(Json{{"name", toStd(item.name)},
                       {"id", nullptr},
                       {"updated_at", nullptr},
                       {"created_at", nullptr},
                       {"last_accessed_at", nullptr},
                       {"metadata", nullptr}});
  }
  return jsonOk(out);
}

// Gives the refusal to send, or none when the removal may go on. It looks only at role rights; the
// callers have already tested with mayAccess() that the object is within the caller's reach.
std::optional<HttpReply> Storage::refusedRemoval(const Caller& caller, const ObjectRef& ref,
                                                 std::optional<qint64> office) const {
  if (caller.role == Caller::Role::Service) return std::nullopt;
  const QString target = QStringLiteral("storage/") + ref.bucket;
  for (const RightRule& rule : rightRules()) {
    // Each delete rule for "storage/<bucket>" that names a right must be met, and the first one
    // missing refuses. A bucket without such a rule needs no right beyond access.
    if (rule.target != target || rule.operation != RightOperation::Delete || rule.right.isEmpty()) continue;
    if (!office || !holdsRoleRight(db_, caller, *office, rule.right))
      return storageError(403, QStringLiteral("Unauthorized"),
                          QStringLiteral("Keine Berechtigung: der Rolle fehlt das Recht %1 zum Löschen von Dateien aus %2.")
                              .arg(rule.right, ref.bucket));
  }
  return std::nullopt;
}

// Deletes the objects whose row names this office and returns how many could not be removed. Those
// keep their row, so a later call finds them again. Rows without an office are not touched.
int Storage::removeOfficeObjects(qint64 office) {
  QList<QPair<QString, QString>> objects;
  {
    // The rows are collected first and the statement is closed at the end of this block, so no
    // query is still reading the table while rows are deleted from it.
    auto st = db_.prepare(QStringLiteral("SELECT bucket, path FROM storage_object WHERE office = ?"));
    st.bindAll({office});
    while (st.step()) objects.append({st.text(0), st.text(1)});
  }
  int left = 0;
  for (const auto& [bucket, path] : objects) {
    const auto segments = checkedPath(path);
    if (!segments) {
      ++left;
      continue;
    }
    const ObjectRef ref{bucket, path, *segments};
    const QString file = filePath(ref);
    // Only a file that is there and cannot be deleted counts as left. If it is already missing, or
    // resolves to a place outside the root, the row alone is removed.
    if (insideRoot(file) && QFile::exists(file) && !QFile::remove(file)) {
      ++left;
      continue;
    }
    auto st = db_.prepare(QStringLiteral("DELETE FROM storage_object WHERE bucket = ? AND path = ?"));
    st.bindAll({bucket, path});
    st.run();
  }
  return left;
}

HttpReply Storage::handle(const Caller& caller, const QByteArray& method, const QString& path,
                          const QUrlQuery& query, const HeaderList& headers, const QByteArray& body) {
  const QStringList parts = path.split(QLatin1Char('/'));
  if (parts.isEmpty() || parts[0] != QLatin1String("object"))
    return storageError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  // The second part is either a route word or a bucket name. The route words are tried first,
  // which works because no bucket is called "sign", "public", "list" or "authenticated".
  const QString kind = parts.size() > 1 ? parts[1] : QString();

  auto refAt = [&](int from) { return parseRef(parts, from); };
  auto invalid = [] { return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key")); };

  if (kind == QLatin1String("sign")) {
    auto ref = refAt(2);
    if (!ref) return invalid();
    // The caller is not asked for here: the token alone decides, and it must have been issued for
    // this very object.
    if (method == "GET") {
      const QByteArray token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
      if (token.isEmpty() || !verifyToken(token, *ref))
        return storageError(400, QStringLiteral("InvalidJWT"), QStringLiteral("invalid or expired signature"));
      return serve(*ref);
    }
    if (method != "POST") return storageError(405, QStringLiteral("method"), QStringLiteral("Method not allowed"));
    const Json request = parseJsonBytes(body).value_or(Json::object());
    // Between one second and 366 days, which is 31622400 seconds. A body that is not valid JSON
    // became an empty object above and fails here for want of expiresIn.
    if (!request.is_object() || !request.contains("expiresIn") || !request["expiresIn"].is_number_integer() ||
        request["expiresIn"].get<qint64>() <= 0 || request["expiresIn"].get<qint64>() > 366LL * 24 * 3600)
      return storageError(400, QStringLiteral("invalid_request"), QStringLiteral("expiresIn must be a positive number"));
    bool exists = false;
    const auto owner = storedOwner(*ref, &exists);
    // Signing needs the same access as reading, since the link hands that access on to whoever
    // holds it.
    if (!exists || !mayAccess(caller, owner)) return notFound();
    const qint64 expiresAt = clock_() + request["expiresIn"].get<qint64>();
    // The path goes back as the name itself, not percent-encoded: clients
    // encode the link they build from it (the JavaScript client with
    // encodeURI), so an encoded path would be encoded twice.
    const QString url = QStringLiteral("/object/sign/%1/%2?token=%3")
                            .arg(ref->bucket, ref->path,
                                 QString::fromLatin1(signToken(ref->bucket, ref->path, expiresAt)));
    return jsonOk(Json{{"signedURL", toStd(url)}});
  }
  if (kind == QLatin1String("public")) {
    auto ref = refAt(2);
    if (!ref) return invalid();
    if (method != "GET") return storageError(405, QStringLiteral("method"), QStringLiteral("Method not allowed"));
    // Answers 404 and not 403 for the other buckets, the same reply as for a missing object.
    if (!isPublicBucket(ref->bucket)) return notFound();
    return serve(*ref);
  }
  // The JavaScript client's listing and removal of many objects: the
  // bucket alone in the path, the names in the body.
  if (kind == QLatin1String("list") && parts.size() == 3) {
    if (method != "POST") return storageError(405, QStringLiteral("method"), QStringLiteral("Method not allowed"));
    const QString bucket = QUrl::fromPercentEncoding(parts[2].toUtf8());
    if (!bucketNames().contains(bucket)) return notFound();
    // An unreadable body becomes a null value, which list() refuses with 400 because it is not an
    // object.
    return list(caller, bucket, parseJsonBytes(body).value_or(Json()));
  }
  // With only the bucket in the path, the names to delete come from the body. A DELETE that
  // carries a name in its path has more parts and reaches remove() further down.
  if (parts.size() == 2 && method == "DELETE") {
    const QString bucket = QUrl::fromPercentEncoding(kind.toUtf8());
    if (!bucketNames().contains(bucket)) return notFound();
    return removeMany(caller, bucket, parseJsonBytes(body).value_or(Json()));
  }
  const bool authenticated = kind == QLatin1String("authenticated");
  // "object/authenticated/images/7/a.png" has its bucket at index 2, "object/images/7/a.png" at
  // index 1.
  auto ref = refAt(authenticated ? 2 : 1);
  if (!ref) return invalid();
  if (method == "GET") {
    bool exists = false;
    const auto owner = storedOwner(*ref, &exists);
    if (!exists || !mayAccess(caller, owner)) return notFound();
    return serve(*ref);
  }
  // The "authenticated" form serves reads only; uploads and deletions use the path without that
  // word.
  if (authenticated) return storageError(405, QStringLiteral("method"), QStringLiteral("Method not allowed"));
  if (method == "POST" || method == "PUT") return handleUpload(caller, method, path, headers, UploadBody(body));
  if (method == "DELETE") return remove(caller, *ref);
  return storageError(405, QStringLiteral("method"), QStringLiteral("Method not allowed"));
}

// Parses the path itself and does not rely on handle() having done so. uploadLimit() doubles as
// the route check: a method or path that stores nothing yields no limit and so ends in "Invalid
// key".
HttpReply Storage::handleUpload(const Caller& caller, const QByteArray& method, const QString& path,
                                const HeaderList& headers, const UploadBody& body) {
  const QStringList parts = path.split(QLatin1Char('/'));
  const auto ref = uploadLimit(method, path) ? parseRef(parts, 1) : std::nullopt;
  if (!ref) return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));
  // PUT replaces an existing object in any case, POST only with the header "x-upsert: true";
  // otherwise upload() answers 409.
  const bool overwrite = method == "PUT" || headerValue(headers, "x-upsert").trimmed().toLower() == "true";
  return upload(caller, *ref, headers, body, overwrite);
}

// Lies inside the root but is not a bucket, so no object reference can name a file in it.
// createSchema() empties it at start.
QString Storage::spoolDir() const { return root_ + QStringLiteral("/.incoming"); }

}  // namespace tolvane::backend
