/*
 * Answers whether a role holds a right, and refuses user writes that break the rules for profiles,
 * practices and invitations. holdsRoleRight reads the caller's stored role and the practice's
 * document and hands both to roleHoldsRight, which falls back to the built-in defaults.
 * ownRowFreesRight gives a write refused for a missing right a second chance. The check functions
 * compare the stored row with the new one, return when nothing they guard has changed, and
 * otherwise throw. No state is kept between calls, so a changed role or document counts from the
 * next check on.
 */
#include "rest/OfficeRules.h"

namespace tolvane::backend {

namespace {

// A missing row, a missing column and a stored null all read as JSON null, so the comparisons
// below do not take an added null column for a change.
Json fieldOf(const Json* row, const char* key) {
  return row && row->is_object() && row->contains(key) ? (*row)[key] : Json(nullptr);
}

ApiError checkViolation(const char* table, const char* constraint) {
  return ApiError{400, QStringLiteral("23514"),
                  QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"")
                      .arg(QLatin1String(table), QLatin1String(constraint))};
}

// The comparison is exact: "Admin" or " admin" is no role key when written, although the readers
// of a stored role trim it and ignore case.
bool isRoleKey(const std::string& key) {
  for (const char* role : kUserRoles)
    if (key == role) return true;
  return false;
}

// The built-in rights of the two roles besides admin.
struct RightDefault {
  const char* key;
  bool receptionist;
  bool therapist;
};
// A right with false in both columns, such as create_therapists, stays with administrators until a
// practice's document grants it.
constexpr RightDefault kRightDefaults[] = {
    {"backoffice_tabs", true, false},
    {"messages_tab", true, false},
    {"change_appointment_times", true, true},
    {"change_appointment_times_mobile", true, true},
    {"move_appointments_to_prescription", true, false},
    {"delete_records", true, false},
    {"delete_prescriptions", true, false},
    {"view_history", true, false},
    {"manage_therapists", true, false},
    {"create_therapists", false, false},
    {"edit_therapist_image", true, true},
    {"manage_absences", true, false},
    {"finance_statistics", false, false},
    {"office_settings", false, false},
};

bool defaultRight(bool receptionist, const QString& right) {
  for (const RightDefault& d : kRightDefaults)
    if (right == QLatin1String(d.key)) return receptionist ? d.receptionist : d.therapist;
  return false;  // a right the server does not know is never granted by default
}

}  // namespace

// Example: a therapist asks for "delete_prescriptions" under {"therapist": {"delete_records":
// true}}. The right has no entry of its own, so the one for "delete_records" answers true, where
// the default would have said false.
bool roleHoldsRight(const QString& roleText, const Json& stored, const QString& right) {
  const QString role = roleText.trimmed().toLower();
  if (role == QLatin1String("admin")) return true;
  const bool receptionist = role == QLatin1String("receptionist");
  std::optional<Json> document = stored;
  // Text that does not parse leaves the optional empty, and the next line then answers from the
  // defaults.
  if (document->is_string()) document = parseJsonText(fromStd(document->get<std::string>()), 2 * kMaxJsonDepth);
  if (!document || !document->is_object()) return defaultRight(receptionist, right);
  const auto entry = document->find(receptionist ? "receptionist" : "therapist");
  if (entry == document->end() || entry->is_null()) return defaultRight(receptionist, right);
  if (!entry->is_object()) return false;
  // Three answers: no value means not set, so the next source is asked; true grants; anything else
  // that is set, such as the text "true", denies and ends the search.
  auto setting = [&](const QString& key) -> std::optional<bool> {
    const auto it = entry->find(toStd(key));
    if (it == entry->end() || it->is_null()) return std::nullopt;
    return it->is_boolean() && it->get<bool>();
  };
  if (const auto own = setting(right)) return *own;
  if (right == QLatin1String("delete_prescriptions"))
    if (const auto records = setting(QStringLiteral("delete_records"))) return *records;
  return defaultRight(receptionist, right);
}

bool holdsRoleRight(SqlDb& db, const Caller& caller, qint64 office, const QString& right) {
  if (caller.role == Caller::Role::Service) return true;
  // A caller without a sign-in, without a practice or from another practice is denied before any
  // query runs.
  if (caller.role != Caller::Role::User || !caller.officeId || *caller.officeId != office) return false;
  // The role comes from the stored profile rather than from the Caller, so a demotion takes effect
  // without a new sign-in.
  auto profile =
      db.prepare(QStringLiteral("SELECT data ->> '$.role' FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
  profile.bindAll({office, caller.userId});
  // No profile denies even the rights a therapist has by default, whereas a profile with an empty
  // role goes on and is read as a therapist.
  if (!profile.step()) return false;
  const QString role = profile.isNull(0) ? QString() : profile.text(0);
  if (role.trimmed().toLower() == QLatin1String("admin")) return true;
  auto document = db.prepare(QStringLiteral("SELECT data -> '$.role_permissions' FROM r_office WHERE id = ?"));
  document.bind(1, office);
  Json stored = nullptr;
  if (document.step() && !document.isNull(0))
    stored = parseJsonText(document.text(0), 2 * kMaxJsonDepth).value_or(Json(nullptr));
  return roleHoldsRight(role, stored, right);
}

namespace {

// Whether an update rule of the table asks for its right when `column` changes.
bool ruleGuardsColumn(const RightRule& rule, const QString& table, const QString& column) {
  // A rule that lists columns guards just those. A rule without columns guards the rest: with one
  // update rule on "a" and another without columns, the second guards "b" but not "a".
  if (!rule.columns.isEmpty()) return rule.columns.contains(column);
  for (const RightRule& other : rightRules())
    if (other.target == table && other.operation == RightOperation::Update && other.columns.contains(column))
      return false;
  return true;
}

}  // namespace

// Meant for a write whose right holdsRoleRight has already denied. The first entry with the same
// table and right decides, because each path below it returns.
bool ownRowFreesRight(SqlDb& db, const Caller& caller, const QString& table, qint64 office, const Json* old,
                      const Json* row, const QStringList& changed, const RightRule& rule) {
  if (caller.role != Caller::Role::User || !caller.officeId || *caller.officeId != office ||
      !caller.unlockedTherapistId)
    return false;
  const qint64 unlocked = *caller.unlockedTherapistId;
  // An id stored as text does not match, even when its digits are the same.
  const auto isUnlocked = [unlocked](const Json& id) { return id.is_number_integer() && id.get<qint64>() == unlocked; };
  for (const OwnRowRight& own : ownRowRights()) {
    if (own.table != table || own.right != rule.right) continue;
    if (own.therapistColumn.isEmpty()) {
      // The therapist row itself: an update of the unlocked therapist's stored row.
      if (!old || !row || rule.operation != RightOperation::Update || !isUnlocked(fieldOf(old, "id"))) return false;
      // Columns that another rule guards are passed over, because checkRights tests that rule on
      // its own turn.
      for (const QString& column : changed)
        if (ruleGuardsColumn(rule, table, column) && !own.columns.contains(column)) return false;
      return true;
    }
    // A child row names the unlocked therapist before and after the write,
    // and that therapist is of the practice.
    const std::string column = toStd(own.therapistColumn);
    // Both states must name the unlocked therapist: otherwise a therapist could take over a
    // colleague's row or hand an own one to somebody else.
    if (old && !isUnlocked(fieldOf(old, column.c_str()))) return false;
    if (row && !isUnlocked(fieldOf(row, column.c_str()))) return false;
    auto st = db.prepare(QStringLiteral("SELECT 1 FROM r_therapist WHERE office = ? AND id = ?"));
    st.bindAll({office, unlocked});
    return (old || row) && st.step();
  }
  return false;
}

void checkLastAdministrator(SqlDb& db, qint64 office, const Json* old, const Json* row) {
  auto isAdminRow = [](const Json* r) {
    const Json role = fieldOf(r, "role");
    return role.is_string() && fromStd(role.get<std::string>()).trimmed().toLower() == QLatin1String("admin");
  };
  // Only a stored administrator who is demoted or deleted goes on to the count; inserts and
  // changes that keep the role end here.
  if (!old || !isAdminRow(old) || (row && isAdminRow(row))) return;
  // The row itself is left out by its id, since it is still stored as an administrator. With two
  // administrators the first demotion counts 1 and passes, the second counts 0 and is refused.
  auto st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM r_user_profile WHERE office = ? AND id <> ? AND"
                                      " lower(trim(data ->> '$.role')) = 'admin'"));
  st.bindAll({office, fieldOf(old, "id").is_number_integer() ? fieldOf(old, "id").get<qint64>() : qint64(0)});
  if (st.step() && st.int64(0) > 0) return;
  throw ApiError{409, QStringLiteral("23514"),
                 QStringLiteral("the practice's last administrator can be neither demoted nor removed"), nullptr,
                 Json("Make another member an administrator first.")};
}

bool isUserRoleText(const Json& value) {
  return value.is_string() && isRoleKey(value.get<std::string>());
}

void checkUserProfileRole(const Json* old, const Json* row) {
  if (!row) return;
  // A missing role reads as null, which is no role text, so an insert without a role is refused.
  const Json role = fieldOf(row, "role");
  // A row stored before the rule keeps its value until someone changes it.
  if (old && fieldOf(old, "role") == role) return;
  if (!isUserRoleText(role)) throw checkViolation("user_profile", "user_profile_role_check");
}

void checkRolePermissionsDocument(const Json* old, const Json* row) {
  if (!row) return;
  // Only the form is checked, not the names of the rights. A document sent as text is refused
  // here, although roleHoldsRight can read one already stored that way.
  const Json doc = fieldOf(row, "role_permissions");
  if (old && fieldOf(old, "role_permissions") == doc) return;
  if (doc.is_null()) return;
  bool valid = doc.is_object();
  if (valid) {
    for (auto role = doc.begin(); valid && role != doc.end(); ++role) {
      valid = isRoleKey(role.key()) && role.value().is_object();
      if (!valid) break;
      for (auto right = role.value().begin(); valid && right != role.value().end(); ++right)
        valid = right.value().is_boolean();
    }
  }
  if (!valid) throw checkViolation("office", "office_role_permissions_check");
}

void checkOnboardingColumns(const Json* old, const Json* row, bool callerIsAdmin) {
  if (!row) return;
  const Json mode = fieldOf(row, "start_mode");
  // An insert is always checked, so it must name a mode; an update that leaves the stored mode as
  // it was passes, whatever that value is.
  if (!old || fieldOf(old, "start_mode") != mode) {
    if (!(mode.is_string() && (mode == Json("demo") || mode == Json("own"))))
      throw checkViolation("office", "office_start_mode_check");
    // The demo mode opens the demo's locks and lets the practice's data be
    // deleted: only an administrator chooses it, and only before set-up.
    const Json completed = old ? fieldOf(old, "onboarding_completed_at") : Json(nullptr);
    // The set-up time is taken from the stored row, so an update that clears
    // onboarding_completed_at and chooses "demo" at once is still refused.
    if (mode == Json("demo") && (!callerIsAdmin || !completed.is_null()))
      throw ApiError{403, QStringLiteral("42501"),
                     QStringLiteral("only an administrator may make a practice not yet set up the demo practice")};
  }
  const Json before = old ? fieldOf(old, "onboarding_completed_at") : Json(nullptr);
  const Json after = fieldOf(row, "onboarding_completed_at");
  // Just the step from a set time to null is guarded here; setting the time or changing it to
  // another passes for every caller.
  if (!before.is_null() && after.is_null() && !callerIsAdmin)
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("only an administrator may reopen the onboarding")};
}

// A new row state is refused even to an administrator, so a delete is the one write that can get
// through.
void checkInvitationWrite(const Json* old, const Json* row, bool callerIsAdmin) {
  if (row)
    throw ApiError{403, QStringLiteral("42501"),
                   QStringLiteral("invitations are created and changed by invite_user_to_office only")};
  if (old && !callerIsAdmin)
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("only an administrator may remove an office_invitation")};
}

}  // namespace tolvane::backend
