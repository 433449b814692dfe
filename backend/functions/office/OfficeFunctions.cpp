#include "functions/office/OfficeFunctions.h"

#include "auth/Auth.h"
#include "core/Log.h"
#include "mail/Mail.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/OfficeRules.h"

#include <QRegularExpression>

#include <memory>

namespace tolvane::backend {

namespace {

using namespace functionargs;

// An account's practice: its app metadata, else the practice of its profile.
std::optional<qint64> practiceOfAccount(Engine& engine, Auth& auth, const QString& userId) {
  const Json app = auth.appMetadata(userId);
  if (app.is_object() && app.contains("office_id") && app["office_id"].is_number_integer())
    return app["office_id"].get<qint64>();
  for (const Json& row : engine.serviceRows(QStringLiteral("user_profile")))
    if (textOf(row, "uuid") == userId) return officeOf(row);
  return std::nullopt;
}

QString normalisedAddress(const QString& email) { return email.trimmed().toLower(); }

bool isPlausibleAddress(const QString& email) {
  static const QRegularExpression re(QStringLiteral("^[^\\s@\\x00-\\x1f\\x7f]+@[^\\s@\\x00-\\x1f\\x7f]+\\.[^\\s@\\x00-\\x1f\\x7f]+$"));
  return email.size() <= 254 && re.match(email).hasMatch();
}

// Texts that end up in a mail's header stay on one line.
QString oneLine(const QString& text) {
  QString out = text;
  out.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
  return out.trimmed();
}

// ---- deleting a practice member ---------------------------------------------

HttpReply deleteOfficeUser(Engine& engine, Auth& auth, const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User) return adminRequired();
  const auto id = idOf(call.body, "user_id");
  if (!id) return refused(400, "invalid_request", "Die Anfrage nennt keinen Benutzer (user_id).");
  const Json profile = engine.serviceRow(QStringLiteral("user_profile"), *id);
  const auto office = officeOf(profile);
  // Another practice's profile is answered as the caller's missing right:
  // whether the id exists elsewhere is not the caller's to learn.
  if (!office || !engine.isAdminOf(call.caller, *office)) return adminRequired();
  const QString uuid = textOf(profile, "uuid");
  if (!uuid.isEmpty() && uuid == call.caller.userId)
    return refused(409, "self_delete_forbidden", "Das eigene Profil lässt sich hier nicht löschen.");
  engine.serviceDelete(QStringLiteral("user_profile"), *id, call.actor);
  // A local user's uuid names no account; an account is removed only when
  // it is this practice's.
  if (!uuid.isEmpty() && auth.userObject(uuid)) {
    const auto accountOffice = practiceOfAccount(engine, auth, uuid);
    if (!accountOffice || *accountOffice == *office) {
      // Its devices hold the practice key and a copy of the data: signed
      // out as a revoked device is, each learns it at its next contact
      // ("session_revoked") and clears both, instead of only finding its
      // token unknown and keeping them.
      const QStringList sessions = auth.sessionsOf(uuid);
      if (!sessions.isEmpty()) auth.revokeSessions(sessions);
      auth.deleteUser(uuid);
      log(QStringLiteral("🔒 local backend: practice user %1 removed, %2 session(s) ended").arg(*id).arg(sessions.size()));
    }
  }
  log(QStringLiteral("🗑️ local backend: practice user %1 deleted").arg(*id));
  return ok(Json{{"success", true}});
}

// ---- invitations ---------------------------------------------------------------

class Inviter {
 public:
  Inviter(Engine& engine, Auth& auth, const QString& outboxDir, const QString& mailFrom,
          std::function<QString()> signInServer)
      : engine_(engine), auth_(auth), outbox_(outboxDir, mailFrom), signInServer_(std::move(signInServer)) {}

  HttpReply handle(const FunctionCall& call) {
    if (call.caller.role != Caller::Role::User || !call.caller.officeId) return adminRequired();
    const auto office = idOf(call.body, "office_id");
    if (!office || *office != *call.caller.officeId || !engine_.isAdminOf(call.caller, *office)) return adminRequired();
    const Json role = call.body.is_object() && call.body.contains("role") ? call.body["role"] : Json(nullptr);
    if (!isUserRoleText(role)) return refused(400, "invalid_role", "Die Rolle muss admin, therapist oder receptionist sein.");
    const QString email = normalisedAddress(textOf(call.body, "email"));
    if (!isPlausibleAddress(email)) return refused(400, "invalid_email", "Die E-Mail-Adresse fehlt oder ist ungültig.");
    for (const Json& row : engine_.serviceRows(QStringLiteral("user_profile")))
      if (officeOf(row) == *office && normalisedAddress(textOf(row, "email")) == email)
        return refused(409, "already_member", "Die Adresse gehört schon einem Benutzer dieser Praxis.");
    // An account of another practice is invited like a free address: the
    // answer must not tell who belongs to which practice. It cannot join
    // while it belongs there (Provisioning.h).
    if (const auto account = auth_.userIdByEmail(email)) {
      const auto accountOffice = practiceOfAccount(engine_, auth_, *account);
      if (accountOffice && *accountOffice == *office)
        return refused(409, "already_member", "Die Adresse gehört schon einem Benutzer dieser Praxis.");
    }
    const Json fields{{"role", role},
                      {"first_name", toStd(textOf(call.body, "first_name").trimmed())},
                      {"last_name", toStd(textOf(call.body, "last_name").trimmed())}};
    std::optional<qint64> existing;
    for (const Json& row : engine_.serviceRows(QStringLiteral("office_invitation"))) {
      if (officeOf(row) != *office || normalisedAddress(textOf(row, "email")) != email) continue;
      if (row.contains("accepted_at") && !row["accepted_at"].is_null()) continue;
      existing = row["id"].get<qint64>();
      break;
    }
    Json stored;
    if (existing) {
      stored = engine_.serviceUpdate(QStringLiteral("office_invitation"), *existing, fields, call.actor);
    } else {
      Json row = fields;
      row["office_id"] = *office;
      row["email"] = toStd(email);
      stored = engine_.serviceInsert(QStringLiteral("office_invitation"), row, call.actor);
    }
    sendMail(email, *office);
    log(QStringLiteral("✉️ local backend: invitation to practice %1 sent").arg(*office));
    return ok(Json{{"success", true}, {"invitation_id", stored["id"]}});
  }

 private:
  // No sign-in link: a link of the sign-in protocol can only be completed
  // by the device that asked for it, so the person signs in from their own
  // device and joins on the confirmed address.
  void sendMail(const QString& email, qint64 office) {
    const QString practice = oneLine(textOf(engine_.serviceRow(QStringLiteral("office"), office), "name"));
    const QString name = practice.isEmpty() ? QStringLiteral("einer Praxis") : QStringLiteral("„%1“").arg(practice);
    const QString subject = QStringLiteral("Einladung zu %1 in Tolvane").arg(name);
    const QString server = signInServer_ ? oneLine(signInServer_()) : QString();
    // The public client key goes with the address (it is no secret: every
    // device's requests carry it); the program fetches it from the server
    // too, so the address alone suffices in its settings.
    const QString serverLine =
        server.isEmpty() ? QString()
                         : QStringLiteral("Server für die Anmeldung: %1\n"
                                          "Öffentlicher Schlüssel des Servers: %2\n"
                                          "In den Einstellungen von Tolvane: backend_url=%1 (den Schlüssel, "
                                          "backend_key, holt Tolvane dann selbst vom Server)\n\n")
                               .arg(server, oneLine(auth_.secrets().anonKey));
    const QString body =
        QStringLiteral("Hallo,\n\ndu wurdest eingeladen, in Tolvane bei %1 mitzuarbeiten.\n\n"
                       "Melde dich dazu in Tolvane mit dieser E-Mail-Adresse an (%2): per Anmeldelink "
                       "oder mit einer neuen Registrierung. Sobald die Adresse bestätigt ist, gehörst du "
                       "zur Praxis.\n\n%3Wenn du mit dieser Einladung nichts anfangen kannst, ignoriere "
                       "diese E-Mail einfach.\n")
            .arg(name, email, serverLine);
    outbox_.write(QStringLiteral("invitation"), email, subject, body);
  }

  Engine& engine_;
  Auth& auth_;
  MailOutbox outbox_;
  std::function<QString()> signInServer_;
};

}  // namespace

HttpReply createLocalOfficeUser(Engine& engine, const Caller& caller, const Actor& actor, const Json& params) {
  if (caller.role != Caller::Role::User || !caller.officeId || !engine.isAdminOf(caller, *caller.officeId))
    throw ApiError{caller.role == Caller::Role::Anon ? 401 : 403, QStringLiteral("42501"),
                   QStringLiteral("only an administrator may create a local user of the practice")};
  const auto name = [&](const char* key) {
    return params.contains(key) && params[key].is_string() ? fromStd(params[key].get<std::string>()).trimmed()
                                                           : QString();
  };
  const QString first = name("p_first_name");
  const QString last = name("p_last_name");
  if (first.isEmpty() && last.isEmpty())
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("create_local_office_user expects a name")};
  // A local user acts by PIN only: no e-mail, the least of the roles, and
  // a uuid the profile reader needs that no account will ever have.
  const Json row{{"office_id", *caller.officeId}, {"uuid", toStd(newUuid())}, {"email", ""},
                 {"first_name", toStd(first)},    {"last_name", toStd(last)},  {"role", "receptionist"}};
  Json stored;
  try {
    stored = engine.serviceInsert(QStringLiteral("user_profile"), row, actor);
  } catch (const std::exception& e) {
    throw ApiError{400, QStringLiteral("22023"), QString::fromUtf8(e.what())};
  }
  return HttpReply{200, {}, jsonText(stored).toUtf8()};
}

void installOfficeFunctions(FunctionRegistry& functions, Engine& engine, Auth& auth, const QString& outboxDir,
                            const QString& mailFrom, std::function<QString()> signInServer) {
  Engine* e = &engine;
  Auth* a = &auth;
  functions.add(QStringLiteral("delete_office_user"),
                FunctionEntry{[e, a](const FunctionCall& c) { return deleteOfficeUser(*e, *a, c); }});
  auto inviter = std::make_shared<Inviter>(engine, auth, outboxDir, mailFrom, std::move(signInServer));
  functions.add(QStringLiteral("invite_user_to_office"),
                FunctionEntry{[inviter](const FunctionCall& c) { return inviter->handle(c); }});
}

}  // namespace tolvane::backend
