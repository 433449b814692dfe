/*
 * Decides whether a caller may write an absence. Writes that involve only requests pass without a
 * database query. For the rest, service callers pass, and users are judged by the role in their
 * profile and then by their office's permission document; a refusal is thrown as a 403.
 */
#include "rest/AbsenceRules.h"

namespace tolvane::backend {

namespace {

// A null pointer or a status that is not text is no request; case and outer spaces are ignored.
bool isRequest(const Json* row) {
  if (!row || !row->contains("status") || !(*row)["status"].is_string()) return false;
  return fromStd((*row)["status"].get<std::string>()).trimmed().toLower() == QLatin1String("requested");
}

}  // namespace

bool holdsAbsenceRight(SqlDb& db, const Caller& caller, qint64 office) {
  if (caller.role == Caller::Role::Service) return true;
  if (caller.role != Caller::Role::User || !caller.officeId || *caller.officeId != office) return false;
  auto profile =
      db.prepare(QStringLiteral("SELECT data ->> '$.role' FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
  profile.bindAll({office, caller.userId});
  if (!profile.step()) return false;
  QString role = profile.isNull(0) ? QString() : profile.text(0).trimmed().toLower();
  if (role == QLatin1String("admin")) return true;
  // An unknown role text reads as the least privileged role, as in the client.
  if (role != QLatin1String("receptionist")) role = QStringLiteral("therapist");
  // Applies where the permission document says nothing: receptionists may, therapists may not.
  const bool byDefault = role == QLatin1String("receptionist");

  auto document = db.prepare(QStringLiteral("SELECT data -> '$.role_permissions' FROM r_office WHERE id = ?"));
  document.bind(1, office);
  if (!document.step() || document.isNull(0)) return byDefault;
  auto parsed = parseJsonText(document.text(0), 2 * kMaxJsonDepth);
  // The document may be a JSON text that itself contains JSON, so a string is parsed a second
  // time.
  if (parsed && parsed->is_string()) parsed = parseJsonText(fromStd(parsed->get<std::string>()), 2 * kMaxJsonDepth);
  if (!parsed || !parsed->is_object()) return byDefault;
  const auto entry = parsed->find(toStd(role));
  if (entry == parsed->end() || entry->is_null()) return byDefault;
  // An absent or null entry means the default, but a value of the wrong kind denies, here and for
  // the setting below: the text "true" refuses even a receptionist.
  if (!entry->is_object()) return false;
  const auto setting = entry->find("manage_absences");
  if (setting == entry->end() || setting->is_null()) return byDefault;
  return setting->is_boolean() && setting->get<bool>();
}

// A null old or row sets no condition of its own. Giving a request another status needs the right,
// because the new row is no request; so does turning an effective absence back into a request,
// because the old one is not.
void checkAbsenceRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row) {
  // Without the right only requests are written, and they stay requests.
  const bool onlyRequests = (!old || isRequest(old)) && (!row || isRequest(row));
  if (onlyRequests || holdsAbsenceRight(db, caller, office)) return;
  throw ApiError{403, QStringLiteral("42501"),
                 QStringLiteral("Keine Berechtigung: der Rolle fehlt das Recht manageAbsences für eine wirksame Abwesenheit.")};
}

}  // namespace tolvane::backend
