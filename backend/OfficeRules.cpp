/*
 * Checks a user's write to role, rights, settings and invitation data by comparing the stored row
 * with the row about to be stored. Each check returns quietly when it allows the write and
 * otherwise throws an `ApiError` with PostgreSQL's codes, 23514 for a bad value and 42501 for a
 * missing right. A null `old` stands for an insert and a null `row` for a delete.
 */
#include "OfficeRules.h"

#include "AppointmentRules.h"

namespace tolvane::backend {

namespace {

// A null row, a missing key and a stored null all read as JSON null, so the comparisons below
// treat them as equal.
Json fieldOf(const Json* row, const char* key) {
  return row && row->is_object() && row->contains(key) ? (*row)[key] : Json(nullptr);
}

ApiError checkViolation(const char* table, const char* constraint) {
  return ApiError{400, QStringLiteral("23514"),
                  QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"")
                      .arg(QLatin1String(table), QLatin1String(constraint))};
}

// Exact and case-sensitive: "admin" passes, "Admin" does not.
bool isRoleKey(const std::string& key) {
  for (const char* role : kUserRoles)
    if (key == role) return true;
  return false;
}

}  // namespace

bool isUserRoleText(const Json& value) {
  return value.is_string() && isRoleKey(value.get<std::string>());
}

void checkUserProfileRole(const Json* old, const Json* row) {
  if (!row) return;
  const Json role = fieldOf(row, "role");
  // A row stored before the rule keeps its value until someone changes it.
  if (old && fieldOf(old, "role") == role) return;
  // An insert reaches this even without a role, and the null from `fieldOf` is then refused.
  if (!isUserRoleText(role)) throw checkViolation("user_profile", "user_profile_role_check");
}

void checkRolePermissionsDocument(const Json* old, const Json* row) {
  if (!row) return;
  const Json doc = fieldOf(row, "role_permissions");
  if (old && fieldOf(old, "role_permissions") == doc) return;
  if (doc.is_null()) return;
  bool valid = doc.is_object();
  if (valid) {
    // Two levels are checked: {"therapist": {"officeSettings": true}} passes, the value 1 in place
    // of true fails, and so does an unknown role key; empty objects pass on both levels.
    for (auto role = doc.begin(); valid && role != doc.end(); ++role) {
      valid = isRoleKey(role.key()) && role.value().is_object();
      if (!valid) break;
      for (auto right = role.value().begin(); valid && right != role.value().end(); ++right)
        valid = right.value().is_boolean();
    }
  }
  if (!valid) throw checkViolation("office", "office_role_permissions_check");
}

void checkInvitationWrite(const Json* old, const Json* row, bool callerIsAdmin) {
  // Inserts and updates both carry a new row, so they are refused here even for an administrator;
  // what gets past is a delete.
  if (row)
    throw ApiError{403, QStringLiteral("42501"),
                   QStringLiteral("invitations are created and changed by invite_user_to_office only")};
  if (old && !callerIsAdmin)
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("only an administrator may remove an office_invitation")};
}

const QStringList& officeSettingColumns() {
  static const QStringList columns = {
      // calendar and appointments
      QStringLiteral("appointment_print_format"), QStringLiteral("appointment_slot_length"),
      QStringLiteral("appointment_duration_preset"), QStringLiteral("default_units_per_appointment"),
      QStringLiteral("ask_units_on_slot_click"), QStringLiteral("appointment_gap_enabled"),
      QStringLiteral("auto_complete_appointments"), QStringLiteral("scheduling_mode"),
      // online booking and colours
      QStringLiteral("online_booking_enabled"), QStringLiteral("online_booking_auto_confirm"),
      QStringLiteral("online_booking_same_day"), QStringLiteral("brand_color"), QStringLiteral("booking_background_color"),
      // no-show fee, insurance scope, salutation
      QStringLiteral("no_show_fee_mode"), QStringLiteral("no_show_fee_cents"), QStringLiteral("no_show_fee_percent"),
      QStringLiteral("insurance_scope"), QStringLiteral("gkv_enabled"), QStringLiteral("patient_salutation"),
  };
  return columns;
}

void checkOfficeSettingsRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row) {
  // A new practice row is set up by its founder; only changes are guarded.
  if (!old || !row) return;
  bool changed = false;
  for (const QString& column : officeSettingColumns()) {
    const std::string key = toStd(column);
    // Values are compared, not the columns a request named, so sending back an unchanged setting
    // needs no right.
    if (fieldOf(old, key.c_str()) != fieldOf(row, key.c_str())) changed = true;
  }
  // The right is looked up only after a real change was found, which spares other writes of
  // `office` the lookup.
  if (!changed || holdsRoleRight(db, caller, office, "office_settings", false)) return;
  throw ApiError{403, QStringLiteral("42501"), QStringLiteral("permission denied: the role lacks officeSettings")};
}

}  // namespace tolvane::backend
