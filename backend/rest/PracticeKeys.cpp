/*
 * Keeps one key per practice, sealed under a wrapping key from the data folder, and answers the
 * two procedures through which devices fetch or offer it. At start, with the table made,
 * loadPracticeKeyWrap reads the wrapping key from its file and tries it on the stored rows.
 * PracticeKeys then seals on the way into office_practice_key and opens on the way out. An offer
 * passes the format check, then offeredKeyVerdict if no key is held, then an insert that leaves an
 * existing row alone. The answer is read back from the table, so competing devices end with the
 * same key.
 */
#include "rest/PracticeKeys.h"

#include "auth/Auth.h"
#include "auth/Sealing.h"
#include "base/BackendError.h"
#include "base/PrivateFiles.h"
#include "core/Log.h"
#include "engines/Sql.h"
#include "model/FieldCipher.h"
#include "rest/Engine.h"
#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace tolvane::backend {

namespace {

// Bound into the seal, so a wrapped value copied from practice 7's row to practice 8's does not
// open. Changing this text would close every key already stored.
QByteArray associatedData(qint64 officeId) { return "practice key of office " + QByteArray::number(officeId); }

}  // namespace

bool isPracticeKeyText(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
  return hex.match(text).hasMatch();
}

PracticeKeys::PracticeKeys(SqlDb& db, QByteArray wrapKey) : db_(db), wrapKey_(std::move(wrapKey)) {
  if (wrapKey_.size() != 32) throw std::runtime_error("no key to store the practice keys under");
}

PracticeKeys::PracticeKeys(Engine& engine) : PracticeKeys(engine.db(), engine.practiceKeyWrap()) {}

void PracticeKeys::createSchema(SqlDb& db) {
  // PostgreSQL: the versioned schema of PgSchema.h.
  if (db.isSqlite())
    db.exec("CREATE TABLE IF NOT EXISTS office_practice_key (office_id INTEGER PRIMARY KEY,"
            " wrapped TEXT NOT NULL, created_at TEXT NOT NULL);");
}

// Seals the 32 raw bytes, not the 64 digits, which is why key() checks for 32 after opening.
// Base64 makes the result fit the TEXT column.
QString PracticeKeys::sealed(qint64 officeId, const QString& hexKey) const {
  const QByteArray raw = QByteArray::fromHex(hexKey.toLatin1());
  return QString::fromLatin1(sealWithKey(wrapKey_, associatedData(officeId), raw).toBase64());
}

std::optional<QString> PracticeKeys::key(qint64 officeId) {
  auto st = db_.prepare(QStringLiteral("SELECT wrapped FROM office_practice_key WHERE office_id = ?"));
  st.bind(1, officeId);
  if (!st.step()) return std::nullopt;
  const auto raw = openWithKey(wrapKey_, associatedData(officeId), QByteArray::fromBase64(st.text(0).toLatin1()));
  // No row and a row that does not open must stay apart: nullopt here would make offerPracticeKey
  // treat the practice as one without a key.
  if (!raw || raw->size() != 32)
    throw std::runtime_error("the key of practice " + std::to_string(officeId) +
                             " does not open under this data folder's practice_key_wrap");
  return QString::fromLatin1(raw->toHex());
}

PracticeKeys::Offered PracticeKeys::offer(qint64 officeId, const QString& hexKey) {
  if (!isPracticeKeyText(hexKey)) throw std::invalid_argument("not a practice key");
  const QString lower = hexKey.toLower();
  auto st = db_.prepare(QStringLiteral("INSERT INTO office_practice_key (office_id, wrapped, created_at)"
                                       " VALUES (?, ?, ?) ON CONFLICT (office_id) DO NOTHING"));
  st.bindAll({officeId, sealed(officeId, lower), timestampText(nowMicros())});
  st.run();
  // Read before key() runs another statement on the connection. DO NOTHING changes no row, so 0
  // means a key was already there.
  const bool adopted = db_.changes() > 0;
  // Reads back instead of echoing the offer: if devices A and B offer at once and A's insert wins,
  // B gets A's key with adopted false.
  const auto held = key(officeId);
  if (!held) throw std::runtime_error("the practice key was not stored");
  return Offered{*held, adopted};
}

QString PracticeKeys::createFor(qint64 officeId, const QString& given) {
  // Text that is no key, the empty default included, is not an error here but leads to a random
  // key. As offer() does not overwrite, a second call for the same practice answers the first key.
  const QString fresh = isPracticeKeyText(given) ? given.toLower() : QString::fromLatin1(secureRandomBytes(32).toHex());
  return offer(officeId, fresh).key;
}

void PracticeKeys::replace(qint64 officeId, const QString& hexKey) {
  if (hexKey.isEmpty()) {
    auto st = db_.prepare(QStringLiteral("DELETE FROM office_practice_key WHERE office_id = ?"));
    st.bind(1, officeId);
    st.run();
    return;
  }
  if (!isPracticeKeyText(hexKey)) throw std::invalid_argument("not a practice key");
  // On conflict only `wrapped` changes, so created_at keeps the time of the first insert.
  auto st = db_.prepare(QStringLiteral("INSERT INTO office_practice_key (office_id, wrapped, created_at)"
                                       " VALUES (?, ?, ?) ON CONFLICT (office_id) DO UPDATE SET wrapped = excluded.wrapped"));
  st.bindAll({officeId, sealed(officeId, hexKey.toLower()), timestampText(nowMicros())});
  st.run();
}

namespace {

[[noreturn]] void refuseWrap(PracticeKeyWrapError::Problem problem, const QString& path, const QString& text) {
  throw PracticeKeyWrapError(text.toStdString(), problem, path.toStdString());
}

}  // namespace

QByteArray loadPracticeKeyWrap(const QString& dataDir, SqlDb& db) {
  using Problem = PracticeKeyWrapError::Problem;
  const QString path = dataDir + QStringLiteral("/practice_key_wrap");
  const QString store = db.isSqlite() ? QStringLiteral("backend.sqlite") : QStringLiteral("the database");
  // Collected before the file is looked at, as two later decisions depend on it: whether a new
  // file may be made, and whether the one found fits.
  QList<QPair<qint64, QByteArray>> sealedKeys;
  {
    auto st = db.prepare(QStringLiteral("SELECT office_id, wrapped FROM office_practice_key ORDER BY office_id"));
    while (st.step()) sealedKeys.append({st.int64(0), QByteArray::fromBase64(st.text(1).toLatin1())});
  }
  if (!QFileInfo::exists(path)) {
    if (!sealedKeys.isEmpty())
      refuseWrap(Problem::Missing, path,
                 QStringLiteral("%1 is missing: the practices' keys in %3 (%2 of them) open only with it. Restore "
                                "practice_key_wrap from the backup of this data folder (the one made with %3) "
                                "and start again; a new one would open none of them")
                     .arg(path)
                     .arg(sealedKeys.size())
                     .arg(store));
    // Of several servers starting together on an empty folder one writes it.
    if (createPrivateFileWith(path, secureRandomBytes(32).toBase64()))
        logf(QStringLiteral("🔑 local backend: %1 made (no practice key is stored yet); back it up with %2"), path, store);
  }
  // Read from disk even when this process has just made the file, so that servers starting
  // together use the bytes that were written, not each its own.
  QFile file(path);
  const QFileDevice::Permissions shared =
      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  // Tested before the content is read: mode 0600 passes, 0640 has ReadGroup set and stops the
  // start.
  if (file.permissions() & shared)
    refuseWrap(Problem::NotPrivate, path,
               QStringLiteral("%1 may be read by others than this user: make it private (chmod 600) and start again")
                   .arg(path));
  if (!file.open(QIODevice::ReadOnly))
    refuseWrap(Problem::Malformed, path, QStringLiteral("%1 cannot be read").arg(path));
  // 32 bytes are 44 Base64 characters; trimmed() allows for a trailing newline, and the size check
  // below catches a cut or empty file.
  const QByteArray wrap = QByteArray::fromBase64(file.readAll().trimmed());
  if (wrap.size() != 32)
    refuseWrap(Problem::Malformed, path,
               QStringLiteral("%1 is malformed (not 32 bytes in Base64): restore it from the backup of this data "
                              "folder and start again")
                   .arg(path));
  QList<qint64> closed;
  for (const auto& [officeId, sealed] : sealedKeys) {
    const auto raw = openWithKey(wrap, associatedData(officeId), sealed);
    if (!raw || raw->size() != 32) closed.append(officeId);
  }
  // With three stored keys, three failures mean the wrong file and stop the start, while one
  // failure is only logged below. The isEmpty test matters for a new store, where 0 == 0 would
  // otherwise refuse the file.
  if (!sealedKeys.isEmpty() && closed.size() == sealedKeys.size())
    refuseWrap(Problem::DoesNotOpen, path,
               QStringLiteral("%1 opens none of the practices' keys in %3 (%2 of them): it is not this data folder's "
                              "practice_key_wrap. Restore the one from the backup made with %3 and start again")
                   .arg(path)
                   .arg(sealedKeys.size())
                   .arg(store));
  if (!closed.isEmpty()) {
    QStringList ids;
    for (const qint64 id : closed) ids << QString::number(id);
    logf(QStringLiteral("⚠️ local backend: the keys of practices %1 do not open under %2; they get no key until it is set anew"),
         ids.join(QStringLiteral(", ")), path);
  }
  return wrap;
}

QString makeNewPracticeKey(Engine& engine, qint64 officeId) {
  return PracticeKeys(engine).createFor(officeId, engine.keyForNewPractices());
}

// The tables whose encrypted values an offer is checked against, and how
// many rows of each: the practice's own lines and the first rows its
// devices write (the devices' own sample reads the same tables).
constexpr const char* kSampledTables[] = {"office", "therapist", "patient", "sent_email", "prescription",
                                          "appointment", "invoice"};
constexpr qint64 kSampledRows = 20;

// Stops at the first value that decrypts, so values under another key do not spoil an offer that
// opens some. At most one office row and 20 rows from each of the other six tables are tried, and
// the verdict speaks for that sample only.
OfferedKeyVerdict offeredKeyVerdict(Engine& engine, qint64 officeId, const QString& hexKey) {
  const FieldCipher cipher(hexKey);
  bool sawEncrypted = false;
  for (const char* name : kSampledTables) {
    const QString table = QString::fromLatin1(name);
    const TableDesc* t = findTable(table);
    if (!t) continue;
    const EncryptedColumns columns = FieldCipher::encryptedColumnsOf(table);
    // The office row is the practice itself, so it is fetched by id and wrapped in an array to
    // share the loop; the other tables are filtered by their office column.
    const Json rows = table == QLatin1String("office")
                          ? Json::array({engine.serviceRow(table, officeId)})
                          : engine.rows().readRows(*t, QStringLiteral("office = ?"), {officeId}, {}, kSampledRows, 0);
    for (const Json& row : rows) {
      if (!row.is_object()) continue;
      for (const QStringList* names : {&columns.textColumns, &columns.jsonColumns})
        for (const QString& column : *names) {
          const auto it = row.find(toStd(column));
          if (it == row.end() || !FieldCipher::isEncrypted(*it)) continue;
          // Set before the attempt, so that a value that fails to decrypt still counts. A sample
          // without encrypted values leaves it false and gives NothingToCheck.
          sawEncrypted = true;
          try {
            (void)cipher.decryptValue(*it);
            return OfferedKeyVerdict::Opens;
          } catch (const std::exception&) {
            // Another key's value (or a changed one): the next may open.
          }
        }
    }
  }
  return sawEncrypted ? OfferedKeyVerdict::OpensNothing : OfferedKeyVerdict::NothingToCheck;
}

namespace {

// The caller's practice: a signed-in user whose token names a practice
// that holds the account's profile (Auth::isMember decided that when the
// token was read). The service acts for no practice here.
qint64 memberPractice(const Request& ctx, const QString& name) {
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  return *ctx.caller.officeId;
}

HttpReply getPracticeKey(Engine& engine, const Request& ctx, const Json&) {
  const qint64 office = memberPractice(ctx, QStringLiteral("get_practice_key"));
  return HttpReply{200, {}, jsonBytes(Json{{"key", jsonOrNull(PracticeKeys(engine).key(office))}})};
}

HttpReply offerPracticeKey(Engine& engine, const Request& ctx, const Json& params) {
  const qint64 office = memberPractice(ctx, QStringLiteral("offer_practice_key"));
  const Json given = params.value("p_key", Json(nullptr));
  // A missing or non-string p_key becomes an empty text and so gets the same 400 as a malformed
  // one.
  const QString text = given.is_string() ? fromStd(given.get<std::string>()) : QString();
  if (!isPracticeKeyText(text))
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("Ungültiger Praxisschlüssel.")};
  PracticeKeys keys(engine);
  // A practice that holds its key answers it whatever was offered; only a
  // practice without one checks the offer against its stored rows.
  if (!keys.key(office) && offeredKeyVerdict(engine, office, text) == OfferedKeyVerdict::OpensNothing) {
    logf(QStringLiteral("🔑 local backend: practice %1 refused a key that opens none of its encrypted values"), office);
    throw ApiError{409, QStringLiteral("22023"),
                   QStringLiteral("Der Schlüssel öffnet die verschlüsselten Daten dieser Praxis nicht.")};
  }
  // The key() test above does not reserve the place: another device may store its key in between.
  // The insert inside offer() decides, and the loser still gets 200 with the winner's key.
  const PracticeKeys::Offered held = keys.offer(office, text);
  if (held.adopted) logf(QStringLiteral("🔑 local backend: practice %1 took the key a device offered"), office);
  return HttpReply{200, {}, jsonBytes(Json{{"key", toStd(held.key)}, {"adopted", held.adopted}})};
}

}  // namespace

void addPracticeKeyProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("get_practice_key"), getPracticeKey);
  procedures.add(QStringLiteral("offer_practice_key"), offerPracticeKey);
}

}  // namespace tolvane::backend
