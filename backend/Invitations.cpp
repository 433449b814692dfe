/*
 * Joins a confirmed user without a practice to the one whose open invitation carries the same
 * address. The steps run in order: find the invitation, make sure of a profile, write the practice
 * into the user's app metadata, then mark the invitation accepted. Each early exit answers nothing
 * and comes before the first write.
 */
#include "Invitations.h"

#include "Auth.h"
#include "Engine.h"

namespace tolvane::backend {

namespace {

QString normalisedEmail(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed().toLower() : QString();
}

bool isOpen(const Json& invitation) {
  // A missing key, a null and an empty string all count as not yet accepted.
  const Json accepted = invitation.value("accepted_at", Json(nullptr));
  return accepted.is_null() || (accepted.is_string() && accepted.get<std::string>().empty());
}

}  // namespace

std::optional<qint64> joinOpenInvitation(Engine& engine, Auth& auth, const QString& userId) {
  const std::optional<Json> user = auth.userObject(userId);
  if (!user || !auth.emailConfirmed(userId)) return std::nullopt;
  Json app = user->value("app_metadata", Json::object());
  if (!app.is_object()) app = Json::object();
  // A practice already in the metadata ends the call, so a joined user is never moved by a later
  // invitation.
  if (app.contains("office_id") && !app["office_id"].is_null()) return std::nullopt;
  const QString email = normalisedEmail(user->value("email", Json(nullptr)));
  if (email.isEmpty()) return std::nullopt;

  std::optional<Json> invitation;
  for (const Json& row : engine.serviceRows(QStringLiteral("office_invitation"))) {  // ordered by id
    if (isOpen(row) && normalisedEmail(row.value("email", Json(nullptr))) == email && row.contains("office_id") &&
        row["office_id"].is_number_integer()) {
      // With several matches the lowest id wins: of open rows 4 and 9, row 4 is taken and 9 stays
      // open.
      invitation = row;
      break;
    }
  }
  if (!invitation) return std::nullopt;
  const qint64 office = (*invitation)["office_id"].get<qint64>();

  // A profile left by an earlier, interrupted join is reused.
  bool hasProfile = false;
  for (const Json& row : engine.serviceRows(QStringLiteral("user_profile"))) {
    if (row.value("uuid", Json(nullptr)) == Json(userId.toStdString())) {
      if (row.value("office_id", Json(nullptr)) != Json(office)) return std::nullopt;  // another practice's member
      hasProfile = true;
    }
  }
  if (!hasProfile) {
    Json profile{{"uuid", userId.toStdString()}, {"office_id", office}, {"email", email.toStdString()}};
    const Json role = invitation->value("role", Json(nullptr));
    // A missing, empty or non-text role becomes "therapist".
    profile["role"] = role.is_string() && !role.get<std::string>().empty() ? role : Json("therapist");
    for (const char* name : {"first_name", "last_name"}) {
      const Json value = invitation->value(name, Json(nullptr));
      if (value.is_string()) profile[name] = value;
    }
    engine.serviceInsert(QStringLiteral("user_profile"), profile, Actor{});
  }
  // Written only once the profile exists: a join interrupted before this leaves the metadata
  // without a practice, so the next call passes the check above and resumes. `app` began as the
  // existing metadata, so its other keys are passed along.
  app["office_id"] = office;
  auth.setAppMetadata(userId, app);
  engine.serviceUpdate(QStringLiteral("office_invitation"), (*invitation)["id"].get<qint64>(),
                       Json{{"accepted_at", timestampText(nowMicros()).toStdString()}}, Actor{});
  return office;
}

}  // namespace tolvane::backend
