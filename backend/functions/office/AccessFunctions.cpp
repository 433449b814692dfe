/*
 * Registers server functions that keep sealed copies of unlock PINs, end the sessions of a device,
 * prove a therapist's unlock and delete the caller's account. The handlers first check the request
 * and the caller, with rows read through the engine, and change data or sessions after that;
 * refusals go back as HTTP replies. A device sign-out has two halves that meet in the
 * office_device row: the revoke request sets one mark, and markRevokedDeviceSignedOut later
 * answers it with the second. PIN checks compare against the hash and salt in the person's row,
 * never against the sealed copy.
 */
#include "functions/office/AccessFunctions.h"

#include "auth/Auth.h"
#include "auth/RateLimits.h"
#include "auth/Sealing.h"
#include "base/ServerOptions.h"
#include "core/Log.h"
#include "core/PinHash.h"
#include "engines/Sql.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"

#include <QDateTime>

#include <memory>

namespace tolvane::backend {

namespace {

using namespace functionargs;

// A service caller passes for any office; a user without an office passes for none. This is
// membership alone, so callers that need admin rights check isAdminOf as well.
bool isMember(const Caller& caller, qint64 officeId) {
  return caller.role == Caller::Role::Service || (caller.officeId && *caller.officeId == officeId);
}

// Holds at most one sealed PIN per kind and person, because storing again overwrites the row. The
// object keeps references to the database and the engine, so both must outlive it.
class UnlockPinCopies {
 public:
  UnlockPinCopies(SqlDb& db, Engine& engine, QByteArray key) : db_(db), engine_(engine), key_(std::move(key)) {
    // PostgreSQL: the versioned schema of PgSchema.h.
    if (db_.isSqlite())
      db_.exec(
        "CREATE TABLE IF NOT EXISTS unlock_pin_copy (kind TEXT NOT NULL, person_id INTEGER NOT NULL,"
        " sealed BLOB NOT NULL, PRIMARY KEY (kind, person_id));");
  }

  HttpReply handle(const FunctionCall& call) {
    const QString action = textOf(call.body, "action");
    const QString kind = textOf(call.body, "kind");
    const auto id = idOf(call.body, "id");
    // Anything but the two known actions stops here, so whatever gets past the store branch below
    // is a reveal. The check on kind also matters later: it picks the table and becomes part of
    // the sealed data's context.
    if ((action != QLatin1String("store") && action != QLatin1String("reveal")) ||
        (kind != QLatin1String("user") && kind != QLatin1String("therapist")) || !id)
      return refused(400, "invalid_request", "Die Anfrage nennt nicht Aktion, Art und Kennung.");
    const QString table = kind == QLatin1String("user") ? QStringLiteral("user_profile") : QStringLiteral("therapist");
    const Json row = engine_.serviceRow(table, *id);
    const auto office = officeOf(row);
    // A row of another practice is answered like a missing one.
    if (!office || !isMember(call.caller, *office)) return refused(404, "not_found", "Diese Person gibt es in der Praxis nicht.");
    const bool admin = engine_.isAdminOf(call.caller, *office);
    // Binds the sealed PIN to its owner: user 7 gives "user:7" and therapist 7 gives
    // "therapist:7". Sealing and opening must build the same bytes, so changing this format makes
    // stored copies unreadable.
    const QByteArray aad = (kind + QLatin1Char(':') + QString::number(*id)).toUtf8();
    const QString hash = textOf(row, "unlock_pin_hash");
    const QString salt = textOf(row, "unlock_pin_salt");
    if (action == QLatin1String("store")) {
      // Users may store their own PIN without being admin. The test for an empty uuid keeps a
      // profile without a login from matching a caller whose userId is empty. A therapist's copy
      // needs an admin.
      const bool ownProfile = kind == QLatin1String("user") && !textOf(row, "uuid").isEmpty() &&
                              textOf(row, "uuid") == call.caller.userId;
      if (!admin && !ownProfile) return adminRequired();
      const QString pin = textOf(call.body, "pin");
      // Only a PIN that matches the current hash gets sealed, so a typing error cannot replace a
      // good copy. A person without hash or salt has no PIN to match and gets the same answer.
      if (pin.isEmpty() || hash.isEmpty() || salt.isEmpty() || !constantTimeTextEquals(hashUnlockPin(pin, salt), hash))
        return refused(409, "pin_mismatch", "Die PIN stimmt nicht.");
      auto st = db_.prepare(QStringLiteral("INSERT INTO unlock_pin_copy (kind, person_id, sealed) VALUES (?, ?, ?)"
                                           " ON CONFLICT (kind, person_id) DO UPDATE SET sealed = excluded.sealed"));
      st.bindAll({kind, *id, QString::fromLatin1(sealWithKey(key_, aad, pin.toUtf8()).toBase64())});
      st.run();
      return ok(Json{{"ok", true}});
    }
    if (!admin) return adminRequired();
    auto st = db_.prepare(QStringLiteral("SELECT sealed FROM unlock_pin_copy WHERE kind = ? AND person_id = ?"));
    st.bindAll({kind, *id});
    // No copy, a copy that does not open and an outdated copy all give ok without a "pin" field,
    // so clients must test for that field.
    if (!st.step()) return ok(Json{{"ok", true}});
    const auto pin = openWithKey(key_, aad, QByteArray::fromBase64(st.text(0).toLatin1()));
    // A copy from before the PIN was changed elsewhere is no longer the PIN.
    if (!pin || hash.isEmpty() || salt.isEmpty() ||
        !constantTimeTextEquals(hashUnlockPin(QString::fromUtf8(*pin), salt), hash))
      return ok(Json{{"ok", true}});
    return ok(Json{{"ok", true}, {"pin", pin->toStdString()}});
  }

 private:
  SqlDb& db_;
  Engine& engine_;
  QByteArray key_;
};

// ---- devices -----------------------------------------------------------------

HttpReply revokeDeviceSession(Engine& engine, Auth& auth, const FunctionCall& call) {
  const auto id = idOf(call.body, "device_id");
  if (!id) return refused(400, "invalid_request", "Die Anfrage nennt kein Gerät.");
  const Json row = engine.serviceRow(QStringLiteral("office_device"), *id);
  const auto office = officeOf(row);
  if (!office || !isMember(call.caller, *office)) return refused(404, "not_found", "Dieses Gerät gibt es in der Praxis nicht.");
  if (!engine.isAdminOf(call.caller, *office)) return adminRequired();
  // Clearing sign_out_at with the request: a device that signed out before
  // would otherwise take the old mark for this request's answer.
  engine.serviceUpdate(QStringLiteral("office_device"), *id,
                       Json{{"sign_out_requested_at", toStd(timestampText(nowMicros()))}, {"sign_out_at", nullptr}},
                       call.actor);
  // A lost or stolen device that never comes online again keeps neither
  // its sessions nor, with them, the practice key and the data.
  QStringList sessions;
  {
    auto st = engine.db().prepare(
        QStringLiteral("SELECT session_id FROM office_device_session WHERE office_id = ? AND device_key = ?"));
    st.bindAll({*office, textOf(row, "device_key")});
    while (st.step()) sessions << st.text(0);
  }
  // The sign-out request written above stays in place even when no session is recorded for the
  // device; false tells the client that nothing was ended on the server.
  if (sessions.isEmpty()) return ok(Json{{"ok", true}, {"sessions_revoked", false}});
  auth.revokeSessions(sessions);
  log(QStringLiteral("🔒 local backend: device %1 signed out, %2 session(s) ended").arg(*id).arg(sessions.size()));
  return ok(Json{{"ok", true}, {"sessions_revoked", true}});
}

// ---- a therapist's unlock on a device ------------------------------------------

// How long a device's proof of a therapist's unlock holds; the session's
// end ends it sooner.
constexpr qint64 kUnlockProofSeconds = 12 * 3600;

// Wrong PINs of the unlock proofs, counted per therapist (growing waits)
// and per practice (a cap per window), across processes on PostgreSQL.
struct UnlockLimits {
  // A copy, so the limits do not depend on how long the options passed at installation live.
  AuthOptions options;
  FailureDelays perTherapist;
  RateCounter perPractice;
};

HttpReply proveTherapistUnlock(Engine& engine, Auth& auth, UnlockLimits& limits, const FunctionCall& call) {
  // The proof is issued for a session id, so a caller without one cannot get it. Service callers
  // are excluded too, which is why the office is compared directly below instead of through
  // isMember.
  if (call.caller.role != Caller::Role::User || call.caller.sessionId.isEmpty())
    return refused(403, "forbidden", "Eine Entsperrung bestätigt nur das Gerät eines angemeldeten Kontos.");
  const auto id = idOf(call.body, "therapist_id");
  const QString pin = textOf(call.body, "pin");
  if (!id || pin.isEmpty()) return refused(400, "invalid_request", "Die Anfrage nennt nicht Therapeut und PIN.");
  const Json row = engine.serviceRow(QStringLiteral("therapist"), *id);
  const auto office = officeOf(row);
  if (!office || !call.caller.officeId || *call.caller.officeId != *office)
    return refused(404, "not_found", "Diesen Therapeuten gibt es in der Praxis nicht.");
  // A PIN has few digits: without a bound, trying them all takes minutes.
  const QString therapistKey = QString::number(*office) + QLatin1Char(':') + QString::number(*id);
  const QString practiceKey = QString::number(*office);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const qint64 windowMs = qint64(limits.options.requestWindowSeconds) * 1000;
  const qint64 wait = limits.perTherapist.waitFor(therapistKey, now, limits.options.failedUnlocksPerTherapist, windowMs,
                                                  qint64(limits.options.failedPasswordMaxDelaySeconds) * 1000);
  // Both limits are tested before the PIN is hashed, so during a wait even the right PIN is
  // refused and no further failure is recorded.
  if (wait > 0 || limits.perPractice.count(practiceKey, now, windowMs) >= limits.options.failedUnlocksPerPractice) {
    HttpReply reply = refused(429, "over_request_rate_limit", "Zu viele falsche PINs. Bitte später noch einmal versuchen.");
    // Rounds milliseconds up to whole seconds, so a client does not return too early: 1500 ms
    // gives 2, and 1 ms gives 1 instead of 0. When the practice cap is the cause, the full window
    // length is reported.
    const qint64 seconds = wait > 0 ? (wait + 999) / 1000 : limits.options.requestWindowSeconds;
    reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray::number(seconds)));
    return reply;
  }
  const QString hash = textOf(row, "unlock_pin_hash");
  const QString salt = textOf(row, "unlock_pin_salt");
  // A therapist without a PIN fails like a wrong PIN and counts against both limits.
  if (hash.isEmpty() || salt.isEmpty() || !constantTimeTextEquals(hashUnlockPin(pin, salt), hash)) {
    limits.perTherapist.fail(therapistKey, now, windowMs);
    limits.perPractice.add(practiceKey, now, windowMs);
    return refused(409, "pin_mismatch", "Die PIN stimmt nicht.");
  }
  // A right PIN is reported to the therapist's counter alone; the failures counted for the
  // practice stay until their window passes.
  limits.perTherapist.succeed(therapistKey);
  // In seconds, unlike the milliseconds of the limits. The same number goes into the proof and
  // into the reply.
  const qint64 expires = QDateTime::currentSecsSinceEpoch() + kUnlockProofSeconds;
  return ok(Json{{"proof", auth.therapistUnlockProof(call.caller.sessionId, *id, expires).toStdString()},
                 {"expires_at", expires}});
}

// ---- accounts ----------------------------------------------------------------

HttpReply deleteOwnAccount(Engine& engine, Auth& auth, const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User) return refused(403, "forbidden", "Ein Konto kann nur sich selbst löschen.");
  std::optional<Json> own;
  QList<Json> otherLogins;
  const auto office = call.caller.officeId;
  for (const Json& row : engine.serviceRows(QStringLiteral("user_profile"))) {
    const QString uuid = textOf(row, "uuid");
    // Profiles without a login count neither as other accounts nor as remaining admins.
    if (uuid.isEmpty()) continue;
    if (uuid == call.caller.userId) {
      own = row;
    } else if (office && officeOf(row) == *office) {
      otherLogins << row;
    }
  }
  // Tolerates spaces and capitals, so " Admin " counts as admin.
  const auto isAdminRow = [](const Json& row) { return textOf(row, "role").trimmed().toLower() == QLatin1String("admin"); };
  // Runs before anything is deleted. An admin with one non-admin colleague is refused; with a
  // second admin, or with no other login at all, the deletion goes ahead.
  if (own && isAdminRow(*own) && !otherLogins.isEmpty() &&
      std::none_of(otherLogins.begin(), otherLogins.end(), isAdminRow))
    return refused(409, "last_admin", "Der letzte Administrator der Praxis kann sein Konto nicht löschen, solange es andere Konten gibt.");
  if (own) engine.serviceDelete(QStringLiteral("user_profile"), (*own)["id"].get<qint64>(), call.actor);
  // The login is deleted even if no profile row was found for it.
  auth.deleteUser(call.caller.userId);
  // The last login of a practice takes the practice along, but here that is just a request mark on
  // the office row; the office itself is not deleted.
  const bool officeDeletion = office && otherLogins.isEmpty();
  if (officeDeletion)
    engine.serviceUpdate(QStringLiteral("office"), *office,
                         Json{{"deletion_requested_at", toStd(timestampText(nowMicros()))}}, call.actor);
  log(QStringLiteral("🗑️ local backend: account deleted%1").arg(officeDeletion ? QStringLiteral(", practice deletion requested") : QString()));
  return ok(Json{{"ok", true}, {"office_deletion_requested", officeDeletion}});
}

}  // namespace

// Answers an open sign-out request for the devices recorded under this session, then forgets the
// session's records. It has to read office_device_session before the delete at the end, since
// those rows are the link from session to device.
void markRevokedDeviceSignedOut(Engine& engine, const QString& sessionId) {
  QList<QPair<qint64, QString>> devices;
  {
    auto st = engine.db().prepare(
        QStringLiteral("SELECT office_id, device_key FROM office_device_session WHERE session_id = ?"));
    st.bind(1, sessionId);
    while (st.step()) devices.append({st.int64(0), st.text(1)});
  }
  for (const auto& [office, key] : devices)
    for (const Json& row : engine.serviceRowsOfOffice(QStringLiteral("office_device"), office))
      if (textOf(row, "device_key") == key && row.value("sign_out_at", Json()).is_null() &&
          row.value("sign_out_requested_at", Json()).is_string())
        engine.serviceUpdate(QStringLiteral("office_device"), row["id"].get<qint64>(),
                             Json{{"sign_out_at", toStd(timestampText(nowMicros()))}}, Actor{});
  auto forget = engine.db().prepare(QStringLiteral("DELETE FROM office_device_session WHERE session_id = ?"));
  forget.bind(1, sessionId);
  forget.run();
}

void installAccessFunctions(FunctionRegistry& functions, SqlDb& db, Engine& engine, Auth& auth,
                            const AuthOptions& options) {
  // Shared ownership keeps the object alive as long as the registered function, and copies of the
  // lambda use the same one.
  auto copies = std::make_shared<UnlockPinCopies>(db, engine, auth.secrets().pinCopyKey);
  functions.add(QStringLiteral("unlock_pin"), FunctionEntry{[copies](const FunctionCall& c) { return copies->handle(c); }});
  // The lambdas hold plain pointers, so engine and auth must outlive the registry's entries.
  Engine* e = &engine;
  Auth* a = &auth;
  functions.add(QStringLiteral("revoke_device_session"),
                FunctionEntry{[e, a](const FunctionCall& c) { return revokeDeviceSession(*e, *a, c); }});
  functions.add(QStringLiteral("delete_own_account"),
                FunctionEntry{[e, a](const FunctionCall& c) { return deleteOwnAccount(*e, *a, c); }});
  // One object for all calls, since failures must add up from one request to the next.
  auto limits = std::make_shared<UnlockLimits>();
  limits->options = options;
  // Several processes on one PostgreSQL database count together.
  if (!db.isSqlite()) {
    limits->perTherapist.shareThrough(db, QStringLiteral("unlock_pin"));
    limits->perPractice.shareThrough(db, QStringLiteral("unlock_pin_practice"));
  }
  functions.add(QStringLiteral("prove_therapist_unlock"), FunctionEntry{[e, a, limits](const FunctionCall& c) {
                  return proveTherapistUnlock(*e, *a, *limits, c);
                }});
}

}  // namespace tolvane::backend
