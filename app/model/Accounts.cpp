/*
 * Converts user profiles and practice invitations between JSON rows and their structs. Both
 * `fromJson` methods read through a `RowReader` that is given the table name, and the `toJson`
 * methods write the same columns back, with null for optional values that are not set. Timestamps
 * are turned into local time on reading. Defaults filled in while reading are ordinary values
 * afterwards, so they are written out like delivered ones.
 */
#include "model/Accounts.h"

#include "core/JsonRead.h"

namespace tolvane {

namespace {

const QString kUserProfile = QStringLiteral("user_profile");
const QString kOfficeInvitation = QStringLiteral("office_invitation");

}  // namespace

UserProfile UserProfile::fromJson(const Json& row) {
  const RowReader r(row, kUserProfile);
  UserProfile p;
  p.id = r.int1("id");
  p.uuid = r.textRequired("uuid");
  p.officeId = r.int2("office_id", 0);
  p.email = r.text("email");
  p.firstName = r.textOrNull("first_name");
  p.lastName = r.textOrNull("last_name");
  p.imageUrl = r.textOrNull("image_url");
  // The fallback becomes part of the profile: a row that came without a role is written back by
  // `toJson` with the least-privileged role's name.
  p.role = r.text("role", storedName(kLeastPrivilegedRole));
  p.unlockPinHash = r.textOrNull("unlock_pin_hash");
  p.unlockPinSalt = r.textOrNull("unlock_pin_salt");
  p.unlockPinUpdatedAt = r.timestampOrNull("unlock_pin_updated_at", TimeConv::ToLocal);
  // Missing: now; present: must be an ISO text.
  p.createdAt = r.isNull("created_at") ? DateTime::now() : r.timestampStrict("created_at", TimeConv::ToLocal);
  p.confirmActivePrescription = r.boolOrNull("confirm_active_prescription");
  return p;
}

Json UserProfile::toJson() const {
  Json m = Json::object();
  m["id"] = id;
  m["uuid"] = toStd(uuid);
  m["office_id"] = officeId;
  m["email"] = toStd(email);
  m["first_name"] = jsonOrNull(firstName);
  m["last_name"] = jsonOrNull(lastName);
  m["image_url"] = jsonOrNull(imageUrl);
  m["role"] = toStd(role);
  m["unlock_pin_hash"] = jsonOrNull(unlockPinHash);
  m["unlock_pin_salt"] = jsonOrNull(unlockPinSalt);
  m["unlock_pin_updated_at"] = writeTimestamp(unlockPinUpdatedAt);
  m["created_at"] = writeTimestamp(createdAt);
  m["confirm_active_prescription"] = jsonOrNull(confirmActivePrescription);
  return m;
}

// An empty hash or salt means "keep", so this method cannot remove a stored PIN. An empty time, in
// contrast, clears the old one.
UserProfile UserProfile::copyWith(std::optional<QString> hash, std::optional<QString> salt,
                                  std::optional<DateTime> updatedAt) const {
  UserProfile p = *this;
  if (hash) p.unlockPinHash = std::move(hash);
  if (salt) p.unlockPinSalt = std::move(salt);
  p.unlockPinUpdatedAt = updatedAt;
  return p;
}

OfficeInvitation OfficeInvitation::fromJson(const Json& row) {
  const RowReader r(row, kOfficeInvitation);
  OfficeInvitation i;
  // An invitation may lack its id, unlike its practice, address and creation time.
  i.id = r.int2("id");
  i.officeId = r.int1("office_id");
  i.email = r.textRequired("email");
  i.createdAt = r.timestampStrict("created_at", TimeConv::ToLocal);
  // The column is checked for null first because the strict read is meant for a present value; a
  // missing one leaves the invitation open.
  if (!r.isNull("accepted_at")) i.acceptedAt = r.timestampStrict("accepted_at", TimeConv::ToLocal);
  return i;
}

Json OfficeInvitation::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["email"] = toStd(email);
  m["created_at"] = writeTimestamp(createdAt);
  m["accepted_at"] = writeTimestamp(acceptedAt);
  return m;
}

}  // namespace tolvane
