#include "authflows/Provisioning.h"

#include "rest/PracticeKeys.h"

#include <QUuid>

namespace tolvane::backend {

namespace {

QString textField(const Json& row, const char* key) {
  return row.contains(key) && row[key].is_string() ? fromStd(row[key].get<std::string>()) : QString();
}

std::optional<qint64> officeOfAccount(Auth& auth, const QString& userId) {
  const Json app = auth.appMetadata(userId);
  if (app.contains("office_id") && app["office_id"].is_number_integer()) return app["office_id"].get<qint64>();
  return std::nullopt;
}

// The account's own profile row, when one exists already (a join that was
// cut short before the account was marked).
std::optional<qint64> officeOfProfile(Engine& engine, const QString& userId) {
  for (const Json& row : engine.serviceRows(QStringLiteral("user_profile")))
    if (textField(row, "uuid") == userId && row.contains("office_id") && row["office_id"].is_number_integer())
      return row["office_id"].get<qint64>();
  return std::nullopt;
}

std::optional<Json> newestOpenInvitation(Engine& engine, const QString& email) {
  const QString address = email.trimmed().toLower();
  std::optional<Json> best;
  for (const Json& row : engine.serviceRows(QStringLiteral("office_invitation"))) {
    if (textField(row, "email").trimmed().toLower() != address) continue;
    if (row.contains("accepted_at") && !row["accepted_at"].is_null()) continue;
    // Newest by creation time, the later row on a tie.
    if (!best || textField(row, "created_at") >= textField(*best, "created_at")) best = row;
  }
  return best;
}

QString invitedRole(const Json& invitation) {
  const QString role = textField(invitation, "role").trimmed().toLower();
  if (role == QLatin1String("admin") || role == QLatin1String("therapist") || role == QLatin1String("receptionist"))
    return role;
  // No or an unknown role: the least-privileged one, never admin.
  return QStringLiteral("therapist");
}

void markAccount(Auth& auth, const QString& userId, qint64 officeId) {
  Json app = auth.appMetadata(userId);
  app["office_id"] = officeId;
  auth.setAppMetadata(userId, app);
}

void unmarkAccount(Auth& auth, const QString& userId) {
  Json app = auth.appMetadata(userId);
  app.erase("office_id");
  auth.setAppMetadata(userId, app);
}

QString emailOf(Auth& auth, const QString& userId) {
  auto user = auth.userObject(userId);
  return user ? textField(*user, "email") : QString();
}

}  // namespace

bool hasOpenInvitation(Engine& engine, const QString& email) {
  return newestOpenInvitation(engine, email).has_value();
}

std::optional<qint64> joinOpenInvitation(Engine& engine, Auth& auth, const QString& userId) {
  // The account's practice is the one that holds its profile; the mark on
  // the account follows it (a join cut short before the account was marked).
  if (auto office = officeOfProfile(engine, userId)) {
    if (officeOfAccount(auth, userId) != office) markAccount(auth, userId, *office);
    return office;
  }
  // A practice named on the account without the profile in it is one the
  // account was removed from: it no longer counts, and the account may join
  // a practice again by an invitation.
  if (officeOfAccount(auth, userId)) unmarkAccount(auth, userId);
  if (!auth.isConfirmed(userId)) return std::nullopt;
  const QString email = emailOf(auth, userId);
  auto invitation = newestOpenInvitation(engine, email);
  if (!invitation) return std::nullopt;
  // Only an address proven by a mail sent after the invitation existed:
  // an account registered under someone else's address before the
  // invitation (confirmed at once, without a mail) never takes it.
  const auto proven = auth.addressProvenAt(userId);
  const auto invited = instantOf(textField(*invitation, "created_at"));
  if (!proven || !invited || *invited > *proven) return std::nullopt;
  const qint64 officeId = (*invitation)["office_id"].get<qint64>();
  Json profile{{"uuid", toStd(userId)}, {"office_id", officeId}, {"email", toStd(email)},
               {"role", toStd(invitedRole(*invitation))}};
  for (const char* name : {"first_name", "last_name"})
    if (!textField(*invitation, name).isEmpty()) profile[name] = (*invitation)[name];
  engine.serviceInsert(QStringLiteral("user_profile"), profile, Actor{});
  engine.serviceUpdate(QStringLiteral("office_invitation"), (*invitation)["id"].get<qint64>(),
                       Json{{"accepted_at", toStd(timestampText(nowMicros()))}}, Actor{});
  markAccount(auth, userId, officeId);
  return officeId;
}

QString newPracticePublicId() { return QUuid::createUuid().toString(QUuid::Id128); }

std::optional<qint64> provisionAccount(Engine& engine, Auth& auth, const QString& userId, bool registrationOpen) {
  if (auto office = joinOpenInvitation(engine, auth, userId)) return office;
  if (!registrationOpen || !auth.isConfirmed(userId)) return std::nullopt;
  // The onboarding collects the practice's real data later. The automatic
  // sending of two kinds is written out: the application reads an empty
  // column as off for booking request confirmations and as on for
  // invoices, while a new practice starts with confirmations going out and
  // invoices waiting for release.
  const Json office = engine.serviceInsert(QStringLiteral("office"),
                                           Json{{"name", "Meine Praxis"},
                                                {"public_id", toStd(newPracticePublicId())},
                                                {"auto_send_booking_request_mails", true},
                                                {"auto_send_invoice_mails", false}},
                                           Actor{});
  const qint64 officeId = office["id"].get<qint64>();
  // The key all its devices encrypt the practice's data under.
  makeNewPracticeKey(engine, officeId);
  engine.serviceInsert(QStringLiteral("user_profile"),
                       Json{{"uuid", toStd(userId)}, {"office_id", officeId}, {"email", toStd(emailOf(auth, userId))},
                            {"role", "admin"}},
                       Actor{});
  markAccount(auth, userId, officeId);
  return officeId;
}

}  // namespace tolvane::backend
