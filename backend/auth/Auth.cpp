/*
 * Keeps accounts, sign-in sessions and refresh tokens in SQL tables and issues signed tokens for
 * them. A password grant checks the password, inserts a session row and answers a short-lived
 * access token together with a refresh token; a refresh rotates that token and signs a new access
 * token. Checking an access token takes the signature first and then the stored session and
 * account, so ending a session or changing an account counts before the token expires. Token
 * signatures, sealed refresh tokens and unlock proofs are all keyed by the one secret read from
 * the data folder, which must be loaded before an Auth is built.
 */
#include "auth/Auth.h"

#include "base/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>

namespace tolvane::backend {

namespace {

// The URL alphabet without padding, as JWT parts need it. The result never holds a dot, which lets
// tokens and unlock proofs be split at their dots again.
QByteArray b64url(const QByteArray& b) {
  return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray randomBytes(int n) {
  QByteArray b(n, Qt::Uninitialized);
  randombytes_buf(b.data(), size_t(n));
  return b;
}

// Returns the 32 raw bytes, not text. The buffer has room for the largest digest OpenSSL knows,
// and `len` says how much of it was filled.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.constData(), int(key.size()),
       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), out, &len);
  return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

// Gives 64 hexadecimal digits. A plain hash without salt is enough for what it is used on, refresh
// tokens made of 32 random bytes; passwords go through hashPassword instead.
QByteArray sha256Hex(const QString& s) {
  return QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// None means only that the file does not exist. A file that exists but cannot be opened throws,
// since taking it for absent would lead to making a new secret beside data that depends on the old
// one. Trimming lets a file that ends in a newline still give the same secret.
std::optional<QByteArray> readSecretFile(const QString& path) {
  QFile f(path);
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll().trimmed();
}

// The secret of a file, which `make` creates at first start. Servers may
// start together on one folder: the file is created whole and only once,
// and each reads what is there then, so that all of them use the one that
// was stored.
QByteArray secretFile(const QString& path, const std::function<QByteArray()>& make) {
  if (auto existing = readSecretFile(path)) return *existing;
  createPrivateFileWith(path, make());
  if (auto stored = readSecretFile(path)) return *stored;
  throw std::runtime_error("cannot read " + path.toStdString());
}

// `used` of a refresh token whose session a remote sign-out ended.
constexpr qint64 kRevokedToken = 2;

// 32 random bytes become 43 characters of text. Only this text is handed out; the table gets its
// hash.
QString newRefreshTokenText() { return QString::fromLatin1(b64url(randomBytes(32))); }

// A rotated token's row keeps the token it was rotated into, sealed under a
// key that takes the rotated token itself and the server's secret: the
// database alone (which holds only the tokens' hashes) gives no usable token.
QByteArray childKey(const QByteArray& secret, const QString& parentToken) {
  // The label with its newline keeps this HMAC apart from the other uses of the same secret: a
  // JWT's signed input holds no newline, and an unlock proof starts with another label. Changing
  // the label makes the children already stored impossible to open.
  return hmacSha256(secret, QByteArrayLiteral("refresh token rotated into\n") + parentToken.toLatin1());
}

QString sealChild(const QByteArray& key, const QString& child) {
  // secretbox reads its key through a bare pointer and cannot check the length, so the 32 bytes of
  // childKey must match what it expects.
  static_assert(crypto_secretbox_KEYBYTES == 32, "the key is an HMAC-SHA256");
  const QByteArray plain = child.toLatin1();
  // The nonce is new for each sealing and not secret. It goes in front of the box because
  // openChild needs it: for a token of 43 characters that is 24 bytes of nonce, 16 of
  // authentication tag and 43 of text, 83 bytes before Base64.
  const QByteArray nonce = randomBytes(crypto_secretbox_NONCEBYTES);
  QByteArray box(int(crypto_secretbox_MACBYTES) + plain.size(), Qt::Uninitialized);
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                        reinterpret_cast<const unsigned char*>(plain.constData()), size_t(plain.size()),
                        reinterpret_cast<const unsigned char*>(nonce.constData()),
                        reinterpret_cast<const unsigned char*>(key.constData()));
  return QString::fromLatin1((nonce + box).toBase64());
}

// The reverse of sealChild. None when the text is too short to hold a nonce, a tag and at least
// one character, or when the tag does not fit, which is also what a different parent token or a
// changed server secret leads to.
std::optional<QString> openChild(const QByteArray& key, const QString& sealed) {
  const QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());
  const qsizetype head = qsizetype(crypto_secretbox_NONCEBYTES);
  // Must stay before the next line, whose size would otherwise become negative for a short or
  // damaged value.
  if (bytes.size() <= head + qsizetype(crypto_secretbox_MACBYTES)) return std::nullopt;
  QByteArray plain(bytes.size() - head - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.constData() + head),
                                 size_t(bytes.size() - head), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                 reinterpret_cast<const unsigned char*>(key.constData())) != 0)
    return std::nullopt;
  return QString::fromLatin1(plain);
}

struct SodiumInit {
  // sodium_init may be called again after it succeeded, so the separate static instances in this
  // code do not disturb each other. When it fails the static stays unset, and the next call tries
  // again.
  SodiumInit() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium init failed");
  }
};

}  // namespace

qint64 nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Writes microseconds since 1970 as UTC text with six decimals. The seconds are rounded down for
// negative times too, so that the fraction stays between 0 and 999999: for -1 the seconds are -((1
// + 999999) / 1000000) = -1 and the fraction is -1 + 1000000 = 999999, which gives
// 1969-12-31T23:59:59.999999+00:00.
QString timestampText(qint64 us) {
  const qint64 secs = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
  const qint64 frac = us - secs * 1000000;
  const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
  return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         QStringLiteral(".%1+00:00").arg(frac, 6, 10, QLatin1Char('0'));
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Different lengths answer at once; for equal lengths the time does not depend on where the first
// difference lies. Use it wherever a signature or proof from outside is compared.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The fields of `extra` are copied last, so one named like a standard field replaces it. An
// `extra` that is not an object is left out.
Json AuthError::body() const {
  Json b{{"code", status}, {"error_code", toStd(errorCode)}, {"msg", toStd(message)}};
  if (extra.is_object())
    for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
  return b;
}

QByteArray secureRandomBytes(int n) {
  static SodiumInit init;
  return randomBytes(n);
}

QByteArray base64Url(const QByteArray& bytes) { return b64url(bytes); }

// Reads each secret from its file, or makes the file on the first start. The token secret comes
// first because the role keys below are signed with it. Replacing it on a running installation
// makes issued access tokens, sealed refresh tokens and unlock proofs invalid, and leaves the
// stored role keys signed with the old one.
Secrets Secrets::loadOrCreate(const QString& dir) {
  static SodiumInit init;
  if (!makePrivateDir(dir)) throw std::runtime_error("cannot create " + dir.toStdString());
  Secrets s;
  const QString secretPath = dir + QStringLiteral("/jwt_secret");
  s.jwtSecret = QByteArray::fromBase64(secretFile(secretPath, [] { return randomBytes(48).toBase64(); }));
  // Measured after decoding: a new file holds 48 bytes as 64 Base64 characters. An emptied or cut
  // file ends here instead of giving a weak signing key.
  if (s.jwtSecret.size() < 32) throw std::runtime_error("token secret too short");
  // Captures `s` by reference and reads s.jwtSecret when called, so it may run only after that
  // field is filled. The token is made once and then read from its file, so it does not change
  // from start to start. These role tokens carry no `sub` and no `session_id`, and
  // verifyAccessToken does not accept them as a user.
  auto keyFor = [&](const char* file, const char* role) -> QString {
    const QString path = dir + QLatin1Char('/') + QLatin1String(file);
    return QString::fromLatin1(secretFile(path, [&] {
      // Like the hosted project's keys: long-lived tokens naming a role.
      const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
      const qint64 iat = QDateTime::currentSecsSinceEpoch();
      const Json claims{{"iss", "tolvane-backend"}, {"role", role}, {"iat", iat},
                        {"exp", iat + qint64(10) * 365 * 24 * 3600},
                        {"ref", toStd(QString::fromLatin1(randomBytes(12).toHex()))}};
      const QByteArray input = b64url(QByteArray::fromStdString(header.dump())) + '.' +
                               b64url(QByteArray::fromStdString(claims.dump()));
      return input + '.' + b64url(hmacSha256(s.jwtSecret, input));
    }));
  };
  // The database key: 32 random bytes as 64 hexadecimal digits.
  const QString keyPath = dir + QStringLiteral("/database_key");
  s.databaseKey = secretFile(keyPath, [] { return randomBytes(32).toHex(); });
  // 32 bytes give two hexadecimal digits each, 64 in all.
  if (s.databaseKey.size() != 64) throw std::runtime_error("database key malformed");
  // The key of the readable PIN copies: 32 random bytes, Base64.
  const QString pinKeyPath = dir + QStringLiteral("/unlock_pin_key");
  s.pinCopyKey = QByteArray::fromBase64(secretFile(pinKeyPath, [] { return randomBytes(32).toBase64(); }));
  if (s.pinCopyKey.size() != 32) throw std::runtime_error("PIN copy key malformed");
  // The key the practice keys are stored under ("practice_key_wrap") is
  // read once the database is open: whether it may be made depends on what
  // the database holds (loadPracticeKeyWrap, PracticeKeys.h).
  s.anonKey = keyFor("anon_key", "anon");
  s.serviceKey = keyFor("service_key", "service_role");
  return s;
}

Auth::Auth(SqlDb& db, Secrets secrets, bool fastHashing, qint64 tokenSeconds)
    : db_(db), secrets_(std::move(secrets)), fastHashing_(fastHashing), tokenSeconds_(tokenSeconds) {}

void Auth::createSchema() {
  if (!db_.isSqlite()) return;  // PostgreSQL: the versioned schema of PgSchema.h
  // These statements describe the tables in their first shape. Columns that came later are added
  // below, for new and old data folders alike, so a fresh database takes the same path and the
  // updates there simply find no rows.
  db_.exec(
      "CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
      " password_hash TEXT NOT NULL, app_metadata TEXT NOT NULL, user_metadata TEXT NOT NULL,"
      " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, last_sign_in_at TEXT);"
      "CREATE TABLE IF NOT EXISTS auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
      " created_at TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (token_hash TEXT PRIMARY KEY,"
      " user_id TEXT NOT NULL, session_id TEXT NOT NULL, parent TEXT, used INTEGER NOT NULL DEFAULT 0,"
      " created_at TEXT NOT NULL);"
      // A sign-out, a device signed out by an administrator and a revoked
      // session's check find a session's tokens by it; the table keeps every
      // rotated token of a session, so it grows with each refresh.
      "CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session ON auth_refresh_tokens (session_id);");
  // Accounts of a data folder from before addresses were confirmed count
  // as confirmed since their creation.
  if (!db_.hasColumn(QStringLiteral("auth_users"), QStringLiteral("email_confirmed_at")))
    db_.exec("ALTER TABLE auth_users ADD COLUMN email_confirmed_at TEXT;"
             "UPDATE auth_users SET email_confirmed_at = created_at;");
  // Accounts from before the proof was kept count as proven when they were
  // confirmed (nothing told how they were).
  if (!db_.hasColumn(QStringLiteral("auth_users"), QStringLiteral("address_proven_us"))) {
    // The column must exist before the update is prepared. This step also relies on the one above
    // it, because its condition reads email_confirmed_at.
    db_.exec("ALTER TABLE auth_users ADD COLUMN address_proven_us INTEGER;");
    auto st = db_.prepare(QStringLiteral("UPDATE auth_users SET address_proven_us = ? WHERE email_confirmed_at IS NOT NULL"));
    st.bind(1, nowMicros());
    st.run();
  }
  // When a token was rotated and what into (sealed); tokens rotated before
  // these were kept have neither, and coming again they are reuse.
  if (!db_.hasColumn(QStringLiteral("auth_refresh_tokens"), QStringLiteral("rotated_ms")))
    db_.exec("ALTER TABLE auth_refresh_tokens ADD COLUMN rotated_ms INTEGER;"
             "ALTER TABLE auth_refresh_tokens ADD COLUMN child_sealed TEXT;");
}

// Rotation stamps and the reuse interval take their time from here, so a clock that was set
// governs both. Token expiry reads the system clock directly and is not moved by it.
qint64 Auth::nowMs() const { return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch(); }

// Stores a finished hash as it stands, in the form hashPassword returns. setPassword is the one
// that takes a plain password.
void Auth::setPasswordHash(const QString& userId, const QString& hash) {
  auto st = db_.prepare(QStringLiteral("UPDATE auth_users SET password_hash = ?, updated_at = ? WHERE id = ?"));
  st.bindAll({hash, timestampText(nowMicros()), userId});
  st.run();
}

void Auth::markAddressProven(const QString& userId) {
  auto st = db_.prepare(QStringLiteral("UPDATE auth_users SET address_proven_us = ? WHERE id = ?"));
  st.bindAll({nowMicros(), userId});
  st.run();
}

// None both for an unknown account and for one whose address was never proven; callers cannot tell
// the two apart here.
std::optional<qint64> Auth::addressProvenAt(const QString& userId) {
  auto st = db_.prepare(QStringLiteral("SELECT address_proven_us FROM auth_users WHERE id = ?"));
  st.bind(1, userId);
  if (!st.step() || st.isNull(0)) return std::nullopt;
  return st.int64(0);
}

// The returned text contains the algorithm, its costs and a random salt, so verifyPassword needs
// nothing else. Two calls with one password give different texts; compare them through
// verifyPassword only. The fast setting lowers the cost of new hashes and does not keep older ones
// from being verified.
QString Auth::hashPassword(const QString& password) const {
  const QByteArray pw = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  const auto ops = fastHashing_ ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const auto mem = fastHashing_ ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  // Counts hash computations here and in verifyPassword, which makes it visible whether two paths
  // do the same amount of work.
  ++hashWork_;
  if (crypto_pwhash_str_alg(out, pw.constData(), size_t(pw.size()), ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing failed");
  return QString::fromLatin1(out);
}

bool Auth::verifyPassword(const QByteArray& hash, const QString& password) {
  const QByteArray pw = password.toUtf8();
  ++hashWork_;
  // The costs are read from the hash text itself. Text that is no valid hash, an empty one
  // included, gives false rather than an error.
  return crypto_pwhash_str_verify(hash.constData(), pw.constData(), size_t(pw.size())) == 0;
}

// Adds an account and returns it as userObject shows it. It opens no session; that is left to
// newSession or passwordGrant.
Json Auth::createUser(const QString& emailIn, const QString& password, const Json& userMetadata,
                      const Json& appMetadata, bool confirmed) {
  // Addresses are stored trimmed and in lower case. userIdByEmail and passwordGrant change their
  // input in the same way, and all three must stay alike or an account is no longer found by its
  // address.
  const QString email = emailIn.trimmed().toLower();
  if (email.isEmpty() || !email.contains(QLatin1Char('@')))
    throw AuthError{400, QStringLiteral("validation_failed"),
                    QStringLiteral("Unable to validate email address: invalid format")};
  // An empty password passes this check: it stands for an account that has none yet, allowed only
  // while unconfirmed, as the next check ensures. Five characters are refused, six are taken. Such
  // an account is stored with an empty hash, which passwordGrant turns away.
  if (!password.isEmpty() && password.size() < 6)
    throw AuthError{422, QStringLiteral("weak_password"),
                    QStringLiteral("Password should be at least 6 characters.")};
  if (password.isEmpty() && confirmed)
    throw AuthError{422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters.")};
  // Hashed before the address is looked up: a taken address answers after
  // the same work as a free one.
  const QString hash = password.isEmpty() ? QString() : hashPassword(password);
  {
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM auth_users WHERE email = ?"));
    st.bind(1, email);
    if (st.step())
      throw AuthError{422, QStringLiteral("user_already_exists"),
                      QStringLiteral("User already registered")};
  }
  const QString id = newUuid();
  const QString now = timestampText(nowMicros());
  // Missing or wrongly typed metadata becomes an empty object. The provider fields are only filled
  // in when absent, so values the caller gave are kept.
  Json app = appMetadata.is_object() ? appMetadata : Json::object();
  if (!app.contains("provider")) app["provider"] = "email";
  if (!app.contains("providers")) app["providers"] = Json::array({"email"});
  auto st = db_.prepare(QStringLiteral(
      "INSERT INTO auth_users (id, email, password_hash, app_metadata, user_metadata, created_at, updated_at,"
      " email_confirmed_at, address_proven_us) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  st.bindAll({id, email, hash, jsonText(app),
              jsonText(userMetadata.is_object() ? userMetadata : Json::object()), now, now,
              confirmed ? SqlValue(now) : SqlValue(nullptr), confirmed ? SqlValue(nowMicros()) : SqlValue(nullptr)});
  st.run();
  // The row was just inserted, so there is an object to dereference.
  return *userObject(id);
}

// Replaces the stored object whole; to change one field, read it with appMetadata, edit it and
// write all of it back. A changed `office_id` counts from the next request on, because
// verifyAccessToken reads the row and not the token's copy.
void Auth::setAppMetadata(const QString& userId, const Json& appMetadata) {
  auto st = db_.prepare(QStringLiteral("UPDATE auth_users SET app_metadata = ?, updated_at = ? WHERE id = ?"));
  st.bindAll({jsonText(appMetadata), timestampText(nowMicros()), userId});
  st.run();
}

void Auth::setUserMetadata(const QString& userId, const Json& userMetadata) {
  auto st = db_.prepare(QStringLiteral("UPDATE auth_users SET user_metadata = ?, updated_at = ? WHERE id = ?"));
  st.bindAll({jsonText(userMetadata), timestampText(nowMicros()), userId});
  st.run();
}

void Auth::setPassword(const QString& userId, const QString& password) {
  auto st = db_.prepare(QStringLiteral("UPDATE auth_users SET password_hash = ?, updated_at = ? WHERE id = ?"));
  st.bindAll({hashPassword(password), timestampText(nowMicros()), userId});
  st.run();
}

// True only for the call that confirmed the address. A second call finds no row with a null time,
// keeps the first time and answers false, as does an unknown id. The time of proof is a separate
// column, set by markAddressProven.
bool Auth::confirmEmail(const QString& userId) {
  auto st = db_.prepare(QStringLiteral(
      "UPDATE auth_users SET email_confirmed_at = ?, updated_at = ? WHERE id = ? AND email_confirmed_at IS NULL"));
  const QString now = timestampText(nowMicros());
  st.bindAll({now, now, userId});
  st.run();
  return db_.changes() > 0;
}

std::optional<QString> Auth::userIdByEmail(const QString& email) {
  auto st = db_.prepare(QStringLiteral("SELECT id FROM auth_users WHERE email = ?"));
  st.bind(1, email.trimmed().toLower());
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

bool Auth::isConfirmed(const QString& userId) {
  auto st = db_.prepare(QStringLiteral("SELECT email_confirmed_at FROM auth_users WHERE id = ?"));
  st.bind(1, userId);
  return st.step() && !st.isNull(0);
}

// An unknown account and stored text that does not parse both give an empty object, so callers can
// look up fields without a check of their own.
Json Auth::appMetadata(const QString& userId) {
  auto st = db_.prepare(QStringLiteral("SELECT app_metadata FROM auth_users WHERE id = ?"));
  st.bind(1, userId);
  if (!st.step()) return Json::object();
  return parseJsonText(st.text(0)).value_or(Json::object());
}

Json Auth::userMetadata(const QString& userId) {
  auto st = db_.prepare(QStringLiteral("SELECT user_metadata FROM auth_users WHERE id = ?"));
  st.bind(1, userId);
  if (!st.step()) return Json::object();
  return parseJsonText(st.text(0)).value_or(Json::object());
}

// Builds the account as clients receive it, inside sessionReply among others. The password hash is
// deliberately not among the selected columns. The reads below go by column number, so a column
// added to the middle of the SELECT shifts them.
std::optional<Json> Auth::userObject(const QString& userId) {
  auto st = db_.prepare(QStringLiteral(
      "SELECT id, email, app_metadata, user_metadata, created_at, updated_at, last_sign_in_at, email_confirmed_at"
      " FROM auth_users WHERE id = ?"));
  st.bind(1, userId);
  if (!st.step()) return std::nullopt;
  // Column 7 is null until the address is confirmed. The same value fills two fields, and
  // `email_verified` below follows it.
  const Json confirmedAt = st.isNull(7) ? Json(nullptr) : Json(toStd(st.text(7)));
  Json u;
  u["id"] = toStd(st.text(0));
  u["aud"] = "authenticated";
  u["role"] = "authenticated";
  u["email"] = toStd(st.text(1));
  u["email_confirmed_at"] = confirmedAt;
  u["phone"] = "";
  u["confirmed_at"] = confirmedAt;
  u["last_sign_in_at"] = st.isNull(6) ? Json(nullptr) : Json(toStd(st.text(6)));
  u["app_metadata"] = parseJsonText(st.text(2)).value_or(Json::object());
  u["user_metadata"] = parseJsonText(st.text(3)).value_or(Json::object());
  // The account's one way in: its e-mail address.
  Json identity;
  identity["identity_id"] = u["id"];
  identity["id"] = u["id"];
  identity["user_id"] = u["id"];
  identity["identity_data"] = Json{{"email", u["email"]}, {"email_verified", !st.isNull(7)},
                                   {"phone_verified", false}, {"sub", u["id"]}};
  identity["provider"] = "email";
  identity["last_sign_in_at"] = u["last_sign_in_at"];
  identity["created_at"] = toStd(st.text(4));
  identity["updated_at"] = toStd(st.text(5));
  identity["email"] = u["email"];
  u["identities"] = Json::array({identity});
  u["created_at"] = toStd(st.text(4));
  u["updated_at"] = toStd(st.text(5));
  u["is_anonymous"] = false;
  return u;
}

// The signature covers the two encoded parts exactly as they are sent, joined by a dot;
// verifyAccessToken computes it over the received text in the same way.
QByteArray Auth::signJwt(const Json& claims) const {
  const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
  const QByteArray input = b64url(QByteArray::fromStdString(header.dump())) + '.' +
                           b64url(QByteArray::fromStdString(claims.dump()));
  return input + '.' + b64url(hmacSha256(secrets_.jwtSecret, input));
}

// Writes only the token's hash, so the text must reach the client in the same answer or it is
// lost. `parentHash` is the hash of the token this one replaces, empty for one that replaces none,
// and is then stored as null.
void Auth::storeRefreshToken(const QString& token, const QString& userId, const QString& sessionId,
                             const QString& parentHash) {
  auto st = db_.prepare(QStringLiteral(
      "INSERT INTO auth_refresh_tokens (token_hash, user_id, session_id, parent, created_at)"
      " VALUES (?, ?, ?, ?, ?)"));
  st.bindAll({QString::fromLatin1(sha256Hex(token)), userId, sessionId,
              parentHash.isEmpty() ? SqlValue(nullptr) : SqlValue(parentHash), timestampText(nowMicros())});
  st.run();
}

// Builds the answer of a sign-in or a refresh. A `refreshToken` passed in must already have its
// row; without one a new token is made and stored here. The session row must exist as well, since
// verifyAccessToken looks it up.
Json Auth::sessionReply(const QString& userId, const QString& sessionId, const std::optional<QString>& refreshToken) {
  auto user = userObject(userId);
  if (!user) throw AuthError{400, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
  const qint64 iat = QDateTime::currentSecsSinceEpoch();
  // With a lifetime of 3600 seconds, a token issued at 1700000000 expires at 1700003600. The same
  // number is reported as `expires_at`.
  const qint64 exp = iat + tokenSeconds_;
  Json claims;
  claims["aud"] = "authenticated";
  claims["exp"] = exp;
  claims["iat"] = iat;
  claims["iss"] = "tolvane-backend/auth/v1";
  claims["sub"] = (*user)["id"];
  claims["email"] = (*user)["email"];
  claims["phone"] = "";
  claims["app_metadata"] = (*user)["app_metadata"];
  claims["user_metadata"] = (*user)["user_metadata"];
  claims["role"] = "authenticated";
  claims["aal"] = "aal1";
  claims["session_id"] = toStd(sessionId);
  claims["is_anonymous"] = false;
  Json reply;
  reply["access_token"] = signJwt(claims).toStdString();
  reply["token_type"] = "bearer";
  reply["expires_in"] = tokenSeconds_;
  reply["expires_at"] = exp;
  QString refresh;
  if (refreshToken) {
    refresh = *refreshToken;
  } else {
    refresh = newRefreshTokenText();
    storeRefreshToken(refresh, userId, sessionId, {});
  }
  reply["refresh_token"] = toStd(refresh);
  reply["user"] = *user;
  return reply;
}

// Checks no credentials: whoever calls it must have established who the user is. The session row
// is inserted before the tokens are made that name it.
Json Auth::newSession(const QString& userId) {
  const QString sessionId = newUuid();
  auto st = db_.prepare(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"));
  st.bindAll({sessionId, userId, timestampText(nowMicros())});
  st.run();
  auto up = db_.prepare(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"));
  up.bindAll({timestampText(nowMicros()), userId});
  up.run();
  return sessionReply(userId, sessionId);
}

Json Auth::passwordGrant(const QString& emailIn, const QString& password) {
  // One and the same error for an unknown address, an account without password and a wrong
  // password, so that its text does not tell them apart.
  const AuthError invalid{400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")};
  auto st = db_.prepare(QStringLiteral("SELECT id, password_hash, email_confirmed_at FROM auth_users WHERE email = ?"));
  st.bind(1, emailIn.trimmed().toLower());
  if (!st.step() || st.text(1).isEmpty()) {
    // An unknown address (or an account without password) costs the same
    // hash work as a wrong password, so that the answer's time does not
    // tell which addresses have accounts.
    if (unknownUserHash_.isEmpty())
      unknownUserHash_ = hashPassword(QString::fromLatin1(randomBytes(16).toHex())).toLatin1();
    verifyPassword(unknownUserHash_, password);
    throw invalid;
  }
  const QString id = st.text(0);
  const bool confirmed = !st.isNull(2);
  if (!verifyPassword(st.text(1).toLatin1(), password)) throw invalid;
  // Told only to whoever knows the password.
  if (!confirmed) throw AuthError{400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed")};
  return newSession(id);
}

// Exchanges a refresh token for new tokens. An unused one is rotated: its row is marked and a
// child token is stored and answered. A used one gets the current child if it comes back soon
// enough; otherwise the session is ended and the call fails.
Json Auth::refreshGrant(const QString& refreshToken) {
  const QString hash = QString::fromLatin1(sha256Hex(refreshToken));
  struct Presented {
    QString userId;
    QString sessionId;
    bool used = false;
    std::optional<qint64> rotatedMs;
    QString sealedChild;
  };
  auto read = [&] {
    // The left join still finds a token whose session is gone. That is how a revoked token can be
    // told from an unknown one: both lack a session, but the first has kept its row with the
    // revoked mark.
    auto st = db_.prepare(QStringLiteral(
        "SELECT t.user_id, t.session_id, t.used, t.rotated_ms, t.child_sealed, s.id FROM auth_refresh_tokens t"
        " LEFT JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?"));
    st.bind(1, hash);
    const bool found = st.step();
    if (found && st.isNull(5) && st.int64(2) == kRevokedToken) {
      if (onRevokedSessionSeen) onRevokedSessionSeen(st.text(1));
      throw AuthError{400, QStringLiteral("session_revoked"),
                      QStringLiteral("Invalid Refresh Token: the practice signed this device out")};
    }
    if (!found || st.isNull(5))
      throw AuthError{400, QStringLiteral("refresh_token_not_found"),
                      QStringLiteral("Invalid Refresh Token: Refresh Token Not Found")};
    Presented p;
    p.userId = st.text(0);
    p.sessionId = st.text(1);
    p.used = st.int64(2) != 0;
    if (!st.isNull(3)) p.rotatedMs = st.int64(3);
    if (!st.isNull(4)) p.sealedChild = st.text(4);
    return p;
  };
  Presented presented = read();
  if (!presented.used) {
    // Marked only while still unused: of two processes presenting one token
    // at once, the second finds it used and takes the first one's answer
    // below.
    const QString child = newRefreshTokenText();
    // The condition on `used` and the change are one statement, so the database decides which
    // caller rotates the token. The sealed child is written along with the mark, for a device that
    // missed the answer.
    auto mark = db_.prepare(QStringLiteral(
        "UPDATE auth_refresh_tokens SET used = 1, rotated_ms = ?, child_sealed = ? WHERE token_hash = ? AND used = 0"));
    mark.bindAll({nowMs(), sealChild(childKey(secrets_.jwtSecret, refreshToken), child), hash});
    mark.run();
    // Exactly one changed row means this call did the rotation. It must be asked before
    // storeRefreshToken runs another statement on the connection.
    if (db_.changes() == 1) {
      storeRefreshToken(child, presented.userId, presented.sessionId, hash);
      return sessionReply(presented.userId, presented.sessionId, child);
    }
    // Another caller was faster, so the row is read again for its rotation time and sealed child.
    // This read throws if the session has ended meanwhile.
    presented = read();
  }
  // Presented again right after its rotation (the device did not keep the
  // answer): the session's current tokens. Otherwise someone else may hold
  // a copy, so the whole session ends.
  if (const auto current =
          currentTokenAfter(refreshToken, presented.sessionId, presented.rotatedMs, presented.sealedChild))
    return sessionReply(presented.userId, presented.sessionId, *current);
  // The local scope ends this session alone and leaves the user's other devices signed in. Its
  // token rows are deleted too, so presenting any of them later answers that the token was not
  // found.
  logout(Caller{Caller::Role::User, presented.userId, {}, presented.sessionId, {}, {}}, QStringLiteral("local"));
  throw AuthError{400, QStringLiteral("refresh_token_already_used"),
                  QStringLiteral("Invalid Refresh Token: Already Used")};
}

// Finds the token that replaced `presented`, if that may still be handed out. With an interval of
// 10000 ms and a rotation at 1000, the old token gets its child up to 11000 and counts as reuse
// from 11001. An interval of zero or less turns this off.
std::optional<QString> Auth::currentTokenAfter(const QString& presented, const QString& sessionId,
                                               std::optional<qint64> rotatedMs, const QString& sealedChild) {
  if (reuseIntervalMs_ <= 0 || !rotatedMs || sealedChild.isEmpty()) return std::nullopt;
  // A rotation stamped by another process whose clock is a little ahead
  // counts as just now.
  if (nowMs() - *rotatedMs > reuseIntervalMs_) return std::nullopt;
  // Opening needs the text of the presented token, which the database does not hold; the row alone
  // is not enough to recover the child.
  const std::optional<QString> child = openChild(childKey(secrets_.jwtSecret, presented), sealedChild);
  if (!child) return std::nullopt;
  // Only the last rotation: a token rotated twice since is reuse.
  auto st = db_.prepare(QStringLiteral("SELECT used FROM auth_refresh_tokens WHERE token_hash = ? AND session_id = ?"));
  st.bindAll({QString::fromLatin1(sha256Hex(*child)), sessionId});
  // A child that was used has been replaced itself. If A became B and B became C, presenting A
  // gives none, even within the interval.
  if (!st.step() || st.int64(0) != 0) return std::nullopt;
  return child;
}

// Ends sessions of the caller's account: all of them for "global", all but the current one for
// "others", and just the current one for any other scope.
void Auth::logout(const Caller& caller, const QString& scope) {
  QString where;
  if (scope == QLatin1String("global")) where = QStringLiteral("user_id = ?");
  else if (scope == QLatin1String("others")) where = QStringLiteral("user_id = ? AND id <> ?");
  else where = QStringLiteral("user_id = ? AND id = ?");
  // The order follows the placeholders in `where`: the user first, then the session. The global
  // condition has a single placeholder, so the session must not be added for it.
  std::vector<SqlValue> params{caller.userId};
  if (scope != QLatin1String("global")) params.push_back(caller.sessionId);
  QStringList ended;
  {
    // The ids are collected before anything is deleted, because the callback at the end needs them
    // and the rows are gone by then.
    auto st = db_.prepare(QStringLiteral("SELECT id FROM auth_sessions WHERE ") + where);
    st.bindAll(params);
    while (st.step()) ended << st.text(0);
  }
  // Tokens go before sessions: this statement finds them through the session rows, and in the
  // other order it would match nothing.
  auto tokens = db_.prepare(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id IN"
                                           " (SELECT id FROM auth_sessions WHERE ") + where + QStringLiteral(")"));
  tokens.bindAll(params);
  tokens.run();
  auto sessions = db_.prepare(QStringLiteral("DELETE FROM auth_sessions WHERE ") + where);
  sessions.bindAll(params);
  sessions.run();
  // Raised even when no session matched. The callback, in contrast, runs only when there is
  // something to report.
  ++sessionEpoch_;
  if (onSessionsEnded && !ended.isEmpty()) onSessionsEnded(ended);
}

// The remote sign-out. Unlike logout it keeps the token rows and marks them, so that refreshGrant
// and verifyAccessToken can recognise a device that was signed out and report it. An id that has
// no session, or comes twice in the list, is reported no more than once.
void Auth::revokeSessions(const QStringList& sessionIds) {
  QStringList ended;
  for (const QString& id : sessionIds) {
    auto tokens = db_.prepare(QStringLiteral("UPDATE auth_refresh_tokens SET used = ? WHERE session_id = ?"));
    tokens.bindAll({kRevokedToken, id});
    tokens.run();
    auto session = db_.prepare(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"));
    session.bind(1, id);
    session.run();
    // Refers to the deletion just above, so no other statement may come between them.
    if (db_.changes() > 0) ended << id;
  }
  ++sessionEpoch_;
  if (onSessionsEnded && !ended.isEmpty()) onSessionsEnded(ended);
}

QStringList Auth::sessionsOf(const QString& userId) {
  QStringList ids;
  auto st = db_.prepare(QStringLiteral("SELECT id FROM auth_sessions WHERE user_id = ?"));
  st.bind(1, userId);
  while (st.step()) ids << st.text(0);
  return ids;
}

// The sessions end first, so the callback for ended sessions runs while the account's row still
// exists. The global scope uses only the user id, which is why the caller is left without a
// session.
void Auth::deleteUser(const QString& userId) {
  Caller owner;
  owner.role = Caller::Role::User;
  owner.userId = userId;
  logout(owner, QStringLiteral("global"));
  auto st = db_.prepare(QStringLiteral("DELETE FROM auth_users WHERE id = ?"));
  st.bind(1, userId);
  st.run();
}

bool Auth::sessionAlive(const QString& sessionId) {
  auto st = db_.prepare(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ?"));
  st.bind(1, sessionId);
  return st.step();
}

namespace {

// The session id is part of what is signed but not of the proof's text, so a proof made in one
// session does not verify in another.
QByteArray unlockProofMac(const QByteArray& secret, const QString& sessionId, const QByteArray& body) {
  return b64url(hmacSha256(secret, QByteArrayLiteral("therapist unlock proof\n") + sessionId.toUtf8() + '\n' + body));
}

}  // namespace

// The proof is readable text: therapist 12 until second 1700000000 gives "12.1700000000." followed
// by the signature. `expiresAt` is in seconds since 1970, the unit the check compares with.
// Nothing is stored; the proof stands on its signature alone.
QByteArray Auth::therapistUnlockProof(const QString& sessionId, qint64 therapistId, qint64 expiresAt) const {
  const QByteArray body = QByteArray::number(therapistId) + '.' + QByteArray::number(expiresAt);
  return body + '.' + unlockProofMac(secrets_.jwtSecret, sessionId, body);
}

// Returns the therapist's id for a proof made for this session and not yet expired, otherwise none
// without saying why.
std::optional<qint64> Auth::verifyTherapistUnlockProof(const QByteArray& proof, const QString& sessionId) const {
  const QList<QByteArray> parts = proof.split('.');
  if (parts.size() != 3 || sessionId.isEmpty()) return std::nullopt;
  // The signature is computed over the received text, before it is read as numbers. Parsing and
  // writing the numbers again could turn different spellings into the same signed text.
  const QByteArray body = parts[0] + '.' + parts[1];
  if (!constantTimeEquals(parts[2], unlockProofMac(secrets_.jwtSecret, sessionId, body))) return std::nullopt;
  bool idOk = false, expiryOk = false;
  const qint64 therapist = parts[0].toLongLong(&idOk);
  const qint64 expires = parts[1].toLongLong(&expiryOk);
  // A proof ends with its expiry second: at exactly that second it is refused, as access tokens
  // are.
  if (!idOk || !expiryOk || expires <= QDateTime::currentSecsSinceEpoch()) return std::nullopt;
  return therapist;
}

// Turns an access token into the caller it stands for, or none. Form, algorithm, signature, expiry
// and claims are checked first, and only then is the database asked. `db` lets the lookup run on
// another connection than the object's own.
std::optional<Caller> Auth::verifyAccessToken(const QByteArray& token, bool* expired, SqlDb* db) {
  if (expired) *expired = false;
  // Every field is read only after its kind was checked: a token is outside
  // input, and a claim of the wrong kind is a token that does not verify.
  auto text = [](const Json& obj, const char* key) -> std::optional<std::string> {
    if (!obj.contains(key) || !obj[key].is_string()) return std::nullopt;
    return obj[key].get<std::string>();
  };
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3) return std::nullopt;
  const QByteArray header = QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding);
  const auto h = parseJsonBytes(header);
  // The algorithm is fixed here and not chosen by the token; a header that names another one, or
  // none, is refused before any signature is computed.
  if (!h || !h->is_object() || text(*h, "alg") != "HS256") return std::nullopt;
  const QByteArray expected = b64url(hmacSha256(secrets_.jwtSecret, parts[0] + '.' + parts[1]));
  // Nothing in the claims is used before this point. `expired` can therefore become true only for
  // a token this server signed, which lets a caller suggest a refresh instead of a new sign-in.
  if (!constantTimeEquals(expected, parts[2])) return std::nullopt;
  // Signed by this server: its own claims may wrap stored metadata a level deeper.
  const auto c = parseJsonBytes(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding), 2 * kMaxJsonDepth);
  if (!c || !c->is_object()) return std::nullopt;
  const Json& claims = *c;
  if (!claims.contains("exp") || !claims["exp"].is_number()) return std::nullopt;
  // `exp` may be a whole or a fractional number, so both sides are compared as doubles. A token
  // whose expiry equals the current second has expired.
  if (claims["exp"].get<double>() <= double(QDateTime::currentSecsSinceEpoch())) {
    if (expired) *expired = true;
    return std::nullopt;
  }
  const auto sub = text(claims, "sub");
  const auto session = text(claims, "session_id");
  if (text(claims, "role") != "authenticated" || !sub || !session) return std::nullopt;
  Caller caller;
  caller.role = Caller::Role::User;
  caller.userId = fromStd(*sub);
  caller.sessionId = fromStd(*session);
  // The session must still exist (logout ends its tokens at once), and the
  // practice is taken from the account as stored, not from the token.
  SqlDb& on = db ? *db : db_;
  // Asked on every request: the connection keeps the statement prepared.
  auto st = on.prepareKept(QStringLiteral(
      "SELECT u.email, u.app_metadata FROM auth_sessions s JOIN auth_users u ON u.id = s.user_id"
      " WHERE s.id = ? AND s.user_id = ?"));
  st.bindAll({caller.sessionId, caller.userId});
  // No row means the session has ended, belongs to another user or its account is gone. The extra
  // query only finds out whether a remote sign-out was the cause, and is skipped when nobody
  // listens; the token is refused either way.
  if (!st.step()) {
    if (onRevokedSessionSeen) {
      auto revoked =
          on.prepare(QStringLiteral("SELECT 1 FROM auth_refresh_tokens WHERE session_id = ? AND used = ? LIMIT 1"));
      revoked.bindAll({caller.sessionId, kRevokedToken});
      if (revoked.step()) onRevokedSessionSeen(caller.sessionId);
    }
    return std::nullopt;
  }
  caller.email = st.text(0);
  // Without a whole-number `office_id` the caller is still returned, signed in but belonging to no
  // practice. The same happens below when membership has ended, so code that needs a practice must
  // check officeId and not just that there is a caller.
  const Json app = parseJsonText(st.text(1)).value_or(Json::object());
  if (app.contains("office_id") && app["office_id"].is_number_integer())
    caller.officeId = app["office_id"].get<qint64>();
  // Membership holds while the practice keeps the account's profile: an
  // administrator's removal of the profile ends the account's access.
  if (caller.officeId && isMember && !isMember(on, caller.userId, *caller.officeId)) caller.officeId.reset();
  return caller;
}

}  // namespace tolvane::backend
