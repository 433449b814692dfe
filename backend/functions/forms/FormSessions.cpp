/*
 * Issues secret links to a patient's questionnaire and lets one device at a time hold the
 * practice's QR session for such a link. Creating a link stores a row with the token's hash and
 * returns the token itself; a later claim hashes the token it is given and looks for that row
 * among the practice's own. The claim writes the session row, the heartbeat keeps it fresh and the
 * release deletes it, the last two only for the device key the claim wrote. The practice comes
 * from the signed-in caller, not from the request.
 */
#include "functions/forms/FormSessions.h"

#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/Policy.h"
#include "rest/Procedures.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

namespace tolvane::backend {

namespace {

using functionargs::idOf;
using functionargs::textOf;

const Actor kFormActor{QStringLiteral("Fragebogen-Link"), QStringLiteral("service"), QStringLiteral("form_session")};
const QString kTokenTable = QStringLiteral("patient_form_token");
const QString kSessionTable = QStringLiteral("office_form_qr_session");

QString formIsoNow(const QDateTime& now) { return now.toUTC().toString(Qt::ISODateWithMs); }

// The system's generator fills the 32 bytes as 8 quint32. Base64url without padding makes 43
// characters of them: letters, digits, "-" and "_", which need no escaping in a URL.
QString newFormToken() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A live, not deleted row of the practice by id, or null.
Json livePracticeRow(Engine& engine, const QString& table, qint64 id, qint64 office) {
  // A row of another practice gives the same null as a missing one, so callers answer both alike.
  const Json row = engine.serviceRow(table, id);
  if (!row.is_object() || row.value("office_id", Json(nullptr)) != Json(office)) return Json(nullptr);
  if (row.value("deleted", Json(false)) == Json(true)) return Json(nullptr);
  return row;
}

bool isFormAppointmentType(const QString& key) {
  return key == QLatin1String("physiotherapie") || key == QLatin1String("sporttherapie") ||
         key == QLatin1String("heilpraktiker");
}

HttpReply formAnswer(const Json& body) { return HttpReply{200, {}, jsonBytes(body)}; }

// Throws instead of returning an empty value, which is why the callers dereference the result
// unchecked.
std::optional<qint64> formCallerOffice(const Request& ctx, const QString& name) {
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  return ctx.caller.officeId;
}

// Relies on one row per practice: a claim overwrites the row it finds and inserts only without
// one.
Json formSessionOf(Engine& engine, qint64 office) {
  const Json rows = engine.serviceRowsOfOffice(kSessionTable, office);
  return rows.empty() ? Json(nullptr) : rows.at(0);
}

// A missing or unreadable heartbeat counts as dead, so such a session can be taken over. With the
// limit of 90, a heartbeat 90 seconds old is still live, one of 91 is not.
bool formHeartbeatIsLive(const Json& session, const QDateTime& now) {
  const QDateTime at = QDateTime::fromString(textOf(session, "heartbeat_at"), Qt::ISODateWithMs);
  return at.isValid() && at.secsTo(now) <= kFormQrLiveSeconds;
}

// The key later decides whether a device holds the session, so an overlong one is refused, not
// cut: two long keys with the same beginning would otherwise become one.
QString formDeviceKey(const Json& params, const QString& name) {
  const QString key = textOf(params, "p_device_key").trimmed();
  if (key.isEmpty() || key.size() > 128)
    throw ApiError{400, QStringLiteral("22023"), name + QStringLiteral(" expects p_device_key")};
  return key;
}

// The practice's session, when the given device holds it; null otherwise.
Json heldFormSession(Engine& engine, qint64 office, const QString& deviceKey) {
  const Json session = formSessionOf(engine, office);
  if (!session.is_object() || textOf(session, "device_key") != deviceKey) return Json(nullptr);
  return session;
}

// The token is checked before the session, so a caller without a valid one doesn't learn which
// device is active.
HttpReply claimSession(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("claim_form_qr_session");
  const qint64 office = *formCallerOffice(ctx, name);
  const QString deviceKey = formDeviceKey(params, name);
  const QString deviceName = textOf(params, "p_device_name").trimmed().left(200);
  const QString token = textOf(params, "p_token");
  const QDateTime now = QDateTime::currentDateTimeUtc();

  const QString hash = formTokenHash(token);
  bool tokenValid = false;
  if (!token.isEmpty()) {
    for (const Json& row : engine.serviceRowsOfOffice(kTokenTable, office)) {
      // Only hashes are compared. The first match decides, and the token is valid until just
      // before `expires_at`; an unreadable expiry makes it invalid.
      if (textOf(row, "token_hash") != hash) continue;
      const QDateTime expires = QDateTime::fromString(textOf(row, "expires_at"), Qt::ISODateWithMs);
      tokenValid = expires.isValid() && now < expires;
      break;
    }
  }
  if (!tokenValid) return formAnswer(Json{{"ok", false}, {"error", "invalid_token"}});

  const Json session = formSessionOf(engine, office);
  // Blocks only another device with a fresh heartbeat. The same device may claim again at any
  // time, for instance with a new token, and a session silent for longer than the limit passes to
  // whoever claims it.
  if (session.is_object() && textOf(session, "device_key") != deviceKey && formHeartbeatIsLive(session, now))
    return formAnswer(Json{{"ok", false}, {"error", "active_elsewhere"}, {"device_name", toStd(textOf(session, "device_name"))}});

  // `token` receives the hash. `scanned_at` is cleared so that a scan of the previous link isn't
  // carried over to this one.
  Json fields{{"token", toStd(hash)},
              {"device_key", toStd(deviceKey)},
              {"device_name", deviceName.isEmpty() ? Json(nullptr) : Json(toStd(deviceName))},
              {"activated_at", toStd(formIsoNow(now))},
              {"heartbeat_at", toStd(formIsoNow(now))},
              {"scanned_at", nullptr}};
  if (session.is_object()) {
    engine.serviceUpdate(kSessionTable, session.at("id").get<qint64>(), fields, kFormActor);
  } else {
    fields["office_id"] = office;
    engine.serviceInsert(kSessionTable, fields, kFormActor);
  }
  return formAnswer(Json{{"ok", true}});
}

HttpReply heartbeatSession(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("heartbeat_form_qr_session");
  const qint64 office = *formCallerOffice(ctx, name);
  // A device whose session was taken over gets ok false and leaves the new holder's heartbeat
  // alone. The holder's own late heartbeat still revives the session while no one else has claimed
  // it, since its age isn't checked.
  const Json session = heldFormSession(engine, office, formDeviceKey(params, name));
  if (!session.is_object()) return formAnswer(Json{{"ok", false}});
  engine.serviceUpdate(kSessionTable, session.at("id").get<qint64>(),
                       Json{{"heartbeat_at", toStd(formIsoNow(QDateTime::currentDateTimeUtc()))}}, kFormActor);
  return formAnswer(Json{{"ok", true}});
}

HttpReply releaseSession(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("release_form_qr_session");
  const qint64 office = *formCallerOffice(ctx, name);
  const Json session = heldFormSession(engine, office, formDeviceKey(params, name));
  if (!session.is_object()) return formAnswer(Json{{"ok", false}});
  // With the row gone another device can claim at once and need not wait for the heartbeat to run
  // out.
  engine.serviceDelete(kSessionTable, session.at("id").get<qint64>(), kFormActor);
  return formAnswer(Json{{"ok", true}});
}

}  // namespace

// Hashes the token's text, not the 32 bytes behind it. Creation and claim both go through here;
// after a change the tokens already stored would no longer be found.
QString formTokenHash(const QString& token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// "host/app//" and "abc" give "host/app/?form_token=abc". An address made of slashes only counts
// as none.
QString formTokenUrl(const QString& patientWebApp, const QString& token) {
  QString base = patientWebApp.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (base.isEmpty() || token.isEmpty()) return {};
  return base + QStringLiteral("/?form_token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

void installFormTokenFunction(FunctionRegistry& functions, Engine& engine, QString patientWebApp) {
  functions.add(QStringLiteral("create_form_token"), FunctionEntry{[&engine, patientWebApp](const FunctionCall& call) {
                  if (call.caller.role != Caller::Role::User || !call.caller.officeId)
                    return functionargs::refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
                  const qint64 office = *call.caller.officeId;
                  const Json& body = call.body;
                  if (textOf(body, "purpose") != QLatin1String("questionnaire"))
                    return functionargs::refused(400, "invalid_request", "Die Anfrage nennt nicht den Zweck Fragebogen.");
                  const QString type = textOf(body, "appointment_type");
                  if (!isFormAppointmentType(type))
                    return functionargs::refused(400, "invalid_request", "Diese Terminart (appointment_type) ist unbekannt.");
                  const std::optional<qint64> patientId = idOf(body, "patient_id");
                  if (!patientId || livePracticeRow(engine, QStringLiteral("patient"), *patientId, office).is_null())
                    return functionargs::refused(404, "patient_not_found", "Diesen Patienten gibt es in der Praxis nicht.");
                  Json prescription = nullptr;
                  // A missing or null prescription is allowed and stored as null. One that is
                  // named but unreadable, or belongs to another patient, is refused and not
                  // silently dropped.
                  if (body.is_object() && body.contains("prescription_id") && !body["prescription_id"].is_null()) {
                    const std::optional<qint64> id = idOf(body, "prescription_id");
                    const Json row = id ? livePracticeRow(engine, QStringLiteral("prescription"), *id, office) : Json(nullptr);
                    if (row.is_null() || row.value("patient_id", Json(nullptr)) != Json(*patientId))
                      return functionargs::refused(404, "prescription_not_found",
                                                   "Dieses Rezept gibt es beim Patienten nicht.");
                    prescription = *id;
                  }
                  const QString token = newFormToken();
                  // Built before the insert, so that without a web app address the call ends
                  // without leaving a token row behind.
                  const QString url = formTokenUrl(patientWebApp, token);
                  if (url.isEmpty())
                    return FunctionRegistry::jsonReply(503, Json{{"ok", false}, {"error", "patient_app_not_configured"}});
                  const QDateTime now = QDateTime::currentDateTimeUtc();
                  engine.serviceInsert(kTokenTable,
                                       Json{{"office_id", office},
                                            {"patient_id", *patientId},
                                            {"purpose", "questionnaire"},
                                            {"appointment_type", toStd(type)},
                                            {"prescription_id", prescription},
                                            {"token_hash", toStd(formTokenHash(token))},
                                            {"expires_at", toStd(formIsoNow(now.addDays(kFormTokenLifetimeDays)))},
                                            {"deleted", false}},
                                       call.actor);
                  // The token goes out in plain text here; afterwards only its hash remains, so a
                  // lost link needs a new token.
                  return functionargs::ok(Json{{"ok", true}, {"url", toStd(url)}, {"token", toStd(token)}});
                }});
}

void addFormQrSessionProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("claim_form_qr_session"), claimSession);
  procedures.add(QStringLiteral("heartbeat_form_qr_session"), heartbeatSession);
  procedures.add(QStringLiteral("release_form_qr_session"), releaseSession);
}

}  // namespace tolvane::backend
