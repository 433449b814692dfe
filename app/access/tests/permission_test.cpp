// The permission model's functions over role_permissions documents, and the
// permission service following the access and the practice row.

#include "access/PermissionModel.h"
#include "access/PermissionService.h"

#include "AccessTestSupport.h"

#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

using P = OfficePermission;
using testing::drainEvents;
using testing::profileRow;

// Checks how a practice's role document becomes a set of rights, and how the service keeps that
// set current. The model functions are pure: they lay the document's entries over the role's
// defaults, and the editing function returns a changed copy that stores only what is needed. The
// service combines the latest access with the latest practice row and publishes a new set only
// when the result differs. Its inputs arrive through the event loop, so the tests drain it after
// adding values and before looking at the service.
Json doc(const char* text) { return Json::parse(text); }

PermissionSet setOf(std::initializer_list<P> ps) {
  PermissionSet s;
  for (P p : ps) s.insert(p);
  return s;
}

TEST(PermissionModel, KeysLabelsAndDefaults) {
  EXPECT_EQ(permissionKey(P::changeAppointmentTimesOnMobile), QStringLiteral("change_appointment_times_mobile"));
  EXPECT_EQ(permissionLabel(P::deletePrescriptions), QStringLiteral("Rezepte löschen"));
  EXPECT_EQ(permissionExplanation(P::createTherapists), QStringLiteral("Neue Therapeuten anlegen."));
  EXPECT_EQ(rolePermissionsFromDocument(UserRole::therapist, std::nullopt).permissions,
            setOf({P::changeAppointmentTimes, P::changeAppointmentTimesOnMobile, P::editTherapistImage}));
  // Built by taking away from the full set, so a newly added right is expected for the
  // receptionist until it is listed here as an exception.
  PermissionSet receptionist = PermissionSet::all();
  for (P p : {P::createTherapists, P::financeStatistics, P::officeSettings}) receptionist.remove(p);
  EXPECT_EQ(rolePermissionsFromDocument(UserRole::receptionist, std::nullopt).permissions, receptionist);
  // Runs over the whole enumeration, so a new right that is not granted to the admin by default
  // fails here.
  for (P p : enumValues<P>()) EXPECT_TRUE(defaultPermission(p, UserRole::admin));
}

TEST(PermissionModel, DocumentCases) {
  // Each row is one document, one role and one right. In the second row the receptionist would
  // hold "delete_prescriptions" by default, but the stored false for "delete_records" is passed
  // on; in the third row the right's own key wins.
  struct Case {
    const char* document;
    UserRole role;
    P permission;
    bool held;
  };
  const Case cases[] = {
      // "Patienten löschen" narrowed: "Rezepte löschen" follows while it has no key of its own.
      {R"({"receptionist": {"delete_records": false}})", UserRole::receptionist, P::deleteRecords, false},
      {R"({"receptionist": {"delete_records": false}})", UserRole::receptionist, P::deletePrescriptions, false},
      {R"({"receptionist": {"delete_records": false, "delete_prescriptions": true}})", UserRole::receptionist,
       P::deletePrescriptions, true},
      {R"({"receptionist": {"finance_statistics": true}})", UserRole::receptionist, P::financeStatistics, true},
      {R"({"therapist": {"view_history": true}})", UserRole::therapist, P::viewHistory, true},
      {R"({"therapist": {"view_history": true}})", UserRole::receptionist, P::viewHistory, true},
      // The admin entry is ignored.
      {R"({"admin": {"office_settings": false}})", UserRole::admin, P::officeSettings, true},
      // Not a boolean: denied (the stricter reading of the landed model), null: not set.
      {R"({"therapist": {"view_history": "true"}})", UserRole::therapist, P::viewHistory, false},
      {R"({"receptionist": {"messages_tab": "true"}})", UserRole::receptionist, P::messagesTab, false},
      {R"({"receptionist": {"messages_tab": null}})", UserRole::receptionist, P::messagesTab, true},
      {R"({"receptionist": {"unknown_right": false}})", UserRole::receptionist, P::messagesTab, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const std::optional<Json> d = doc(c.document);
    // The service's way of reading: build the complete set for the role, then ask it for the
    // right.
    EXPECT_EQ(rolePermissionsFromDocument(c.role, d).can(c.permission), c.held);
    // The matrix reads the same document the same way.
    EXPECT_EQ(effectivePermission(c.permission, c.role, rolePermissionOverrides(d, c.role)), c.held);
  }
}

TEST(PermissionModel, ARoleEntryThatIsNoObjectGrantsNothingInTheServiceAndTheMatrix) {
  const std::optional<Json> d = doc(R"({"receptionist": true})");
  // A damaged entry is not the same as a missing one: a missing entry gives the role's defaults,
  // while one that is no object takes away everything.
  EXPECT_TRUE(rolePermissionsFromDocument(UserRole::receptionist, d).permissions.isEmpty());
  for (P p : enumValues<P>())
    EXPECT_FALSE(effectivePermission(p, UserRole::receptionist, rolePermissionOverrides(d, UserRole::receptionist)));
}

TEST(PermissionModel, SetRolePermission) {
  const auto R = UserRole::receptionist;
  // A deviation is stored; setting it back removes the key and the empty role entry.
  Json d = setRolePermission(std::nullopt, R, P::financeStatistics, true);
  // The receptionist lacks this right by default, so true is a deviation and gets stored.
  EXPECT_EQ(d, doc(R"({"receptionist": {"finance_statistics": true}})"));
  d = setRolePermission(d, R, P::financeStatistics, false);
  // The result is an empty object, not null, and the role's entry is gone together with its last
  // key.
  EXPECT_EQ(d, Json::object());
  EXPECT_FALSE(hasRolePermissionOverrides(d));
  // Unknown keys and other roles are kept; the input is not changed.
  const Json original = doc(R"({"receptionist": {"x_future": true}, "therapist": {"view_history": true}})");
  // The key "x_future" belongs to no known right and still has to be kept, so that saving one
  // right does not delete entries this program can't read.
  const Json changed = setRolePermission(original, R, P::deleteRecords, false);
  EXPECT_EQ(changed, doc(R"({"receptionist": {"x_future": true, "delete_records": false},
                              "therapist": {"view_history": true}})"));
  EXPECT_EQ(original, doc(R"({"receptionist": {"x_future": true}, "therapist": {"view_history": true}})"));
  // With "delete_records" stored, "Rezepte löschen" is stored explicitly even
  // when it equals the inherited value.
  const Json narrowed = doc(R"({"receptionist": {"delete_records": false}})");
  EXPECT_EQ(setRolePermission(narrowed, R, P::deletePrescriptions, false),
            doc(R"({"receptionist": {"delete_records": false, "delete_prescriptions": false}})"));
  // The inherited value is what holds without a key of its own. It comes from the role's entry,
  // here the false of "delete_records"; with an empty entry it is the role's default, true.
  EXPECT_FALSE(inheritedPermission(P::deletePrescriptions, R, narrowed["receptionist"]));
  EXPECT_TRUE(inheritedPermission(P::deletePrescriptions, R, Json::object()));
  // A value that is no boolean reads as denied, so setting false removes it.
  EXPECT_EQ(setRolePermission(doc(R"({"therapist": {"view_history": false}})"), UserRole::therapist,
                              P::viewHistory, false),
            Json::object());
  // Any key in a role's object counts as a deviation, even an unknown one such as "a". An empty
  // object, an entry that is no object and a missing document do not count.
  EXPECT_TRUE(hasRolePermissionOverrides(doc(R"({"therapist": {}, "receptionist": {"a": 1}})")));
  EXPECT_FALSE(hasRolePermissionOverrides(doc(R"({"therapist": {}, "receptionist": 3})")));
  EXPECT_FALSE(hasRolePermissionOverrides(std::nullopt));
}

// The role is passed as raw text, just as a row would hold it, so tests can try other spellings.
ActiveAccess accessAs(const QString& role) {
  ActiveAccess a;
  a.profile = profileRow(7, QStringLiteral("u7"), true, QStringLiteral("a@praxis.de"), role);
  a.type = ActiveAccessType::authenticatedUser;
  a.userId = 7;
  return a;
}

TEST(PermissionService, NoRightsBeforeTheFirstAccessAndWhileNobodyActs) {
  StreamController<ActiveAccess> accesses(Replay::Latest);
  PermissionService service(accesses.stream(), std::nullopt);
  EXPECT_TRUE(service.current().permissions.isEmpty());
  // Empty rights are not enough: the role before the first access must not read as admin either,
  // since code may ask for the role alone.
  EXPECT_NE(service.current().role, UserRole::admin);
  accesses.add(ActiveAccess{});  // signed out
  drainEvents();
  EXPECT_TRUE(service.current().permissions.isEmpty());
  accesses.add(accessAs(QStringLiteral("admin")));
  drainEvents();
  EXPECT_EQ(service.current(), RolePermissions::adminDefault());
  // Signing out has to take the rights back; the admin's set must not stay behind from the access
  // before.
  accesses.add(ActiveAccess{});
  drainEvents();
  EXPECT_FALSE(service.can(P::backofficeTabs));
}

TEST(PermissionService, RecomputesOnOfficeChangesAndPublishesOnlyChanges) {
  StreamController<ActiveAccess> accesses(Replay::Latest);
  StreamController<std::optional<Office>> offices(Replay::Latest);
  PermissionService service(accesses.stream(), offices.stream());
  QList<RolePermissions> seen;
  Subscription sub = service.permissionsStream().listen([&](const RolePermissions& r) { seen.append(r); });
  // Capital letter and trailing blank are deliberate: the role is recognised after trimming and
  // without regard to case, and does not fall back to another one.
  accesses.add(accessAs(QStringLiteral("Therapist ")));
  drainEvents();
  EXPECT_EQ(service.current().role, UserRole::therapist);
  EXPECT_FALSE(service.can(P::viewHistory));
  // Taken as a starting point because the number of values published until now is not what this
  // test is about; from here on only the difference counts.
  const qsizetype afterAccess = seen.size();
  accesses.add(accessAs(QStringLiteral("therapist")));  // same rights
  offices.add(Office{});                                  // no document: same rights
  drainEvents();
  EXPECT_EQ(seen.size(), afterAccess);
  Office office;
  office.rolePermissions = doc(R"({"therapist": {"view_history": true}})");
  offices.add(office);
  drainEvents();
  EXPECT_TRUE(service.can(P::viewHistory));
  // Exactly one more value: the two inputs that left the rights unchanged published nothing, and
  // the new document published once.
  EXPECT_EQ(seen.size(), afterAccess + 1);
  service.dispose();
  // Without the document the therapist would lose this right, as the default is false. That it
  // stays shows that the service no longer listens.
  offices.add(std::nullopt);
  drainEvents();
  EXPECT_TRUE(service.can(P::viewHistory));  // disposed: unchanged
}

TEST(PermissionService, RefusalTexts) {
  StreamController<ActiveAccess> accesses(Replay::Latest);
  StreamController<std::optional<Office>> offices(Replay::Latest);
  PermissionService service(accesses.stream(), offices.stream());
  // No access has arrived yet, so no rights are held. The refusal starts with the caller's text,
  // followed by a fixed sentence.
  EXPECT_EQ(service.appointmentTimeChangeRefusal(QStringLiteral("Termine absagen")),
            QStringLiteral("Termine absagen — dafür fehlt dieser Rolle das Recht."));
  Office office;
  office.rolePermissions = doc(R"({"receptionist": {"change_appointment_times_mobile": false}})");
  offices.add(office);
  accesses.add(accessAs(QStringLiteral("receptionist")));
  drainEvents();
  EXPECT_FALSE(service.can(P::changeAppointmentTimesOnMobile));
  // The right for mobile devices is switched off, but the receptionist keeps the general one by
  // default. On a desktop only the general one is asked for, so there is no refusal.
  EXPECT_EQ(service.appointmentTimeChangeRefusal(QStringLiteral("Termine erstellen")), std::nullopt);  // desktop
}

}  // namespace
}  // namespace tolvane::access
