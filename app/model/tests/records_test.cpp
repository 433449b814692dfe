/*
 * Checks how state records, route arguments and role permissions compare and hash, and how a
 * therapist's roles text is parsed. The record shapes list the members that take part in fields(),
 * and the tests change one aspect of a copy at a time to see whether equality and hash follow.
 * Entities count by identity, while sets, maps and lists of numbers count by content. Equal
 * records must hash alike, but unequal ones may collide, and some tests pin such collisions on
 * purpose.
 */
#include "model/RecordEquality.h"

#include "model/Patient.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane {
// Outside the anonymous namespace: their hidden-friend hashes, unused by
// these tests, would otherwise be unused functions of internal linkage.
namespace record_shapes {

// Small records shaped like the application's: entities in a list, a single
// entity, a set, a map of lists, a real and a date-time.
struct TeamState {
  QList<Therapist> therapists;
  std::shared_ptr<const Patient> patient;
  QSet<qint64> selectedIds;
  QMap<QString, QList<qint64>> idsByDay;
  double level = 0;
  std::optional<DateTime> since;
  // std::tie yields references into the record, so the tuple must not outlive it. The order of the
  // members here also decides which field meets which when one tuple is assigned to another.
  auto fields() const { return std::tie(therapists, patient, selectedIds, idsByDay, level, since); }
  TOLVANE_STATE_RECORD(TeamState)
};

// Same members, types and order as TeamState, so the tuple of one can be assigned to the other and
// nothing but the type differs.
struct OtherState {
  QList<Therapist> therapists;
  std::shared_ptr<const Patient> patient;
  QSet<qint64> selectedIds;
  QMap<QString, QList<qint64>> idsByDay;
  double level = 0;
  std::optional<DateTime> since;
  auto fields() const { return std::tie(therapists, patient, selectedIds, idsByDay, level, since); }
  TOLVANE_STATE_RECORD(OtherState)
};

// Shaped like the waitlist entry's route arguments.
struct EntryRouteArgs {
  std::optional<QString> key;
  qint64 patientId = 0;
  qint64 entryId = 0;
  auto fields() const { return std::tie(key, patientId, entryId); }
  TOLVANE_ROUTE_ARGS(EntryRouteArgs)
};

struct FlagRouteArgs {
  std::optional<QString> key;
  bool flag = false;
  QList<qint64> ids;
  std::function<void()> onDone;  // a callback takes no part
  // onDone has to stay out: two std::function objects cannot be compared with each other, only
  // with nullptr.
  auto fields() const { return std::tie(key, flag, ids); }
  TOLVANE_ROUTE_ARGS(FlagRouteArgs)
};

}  // namespace record_shapes

namespace {

using record_shapes::EntryRouteArgs;
using record_shapes::FlagRouteArgs;
using record_shapes::OtherState;
using record_shapes::TeamState;

Therapist therapistNamed(qint64 id, const QString& last) {
  Therapist t;
  t.id = id;
  t.lastName = last;
  return t;
}

// Two calls give equal content but not equal states, since each builds its own therapists and its
// own Patient. Where a test needs an equal state it must copy one.
TeamState sampleState() {
  TeamState s;
  s.therapists = {therapistNamed(1, QStringLiteral("Berg")), therapistNamed(2, QStringLiteral("Ost"))};
  s.patient = std::make_shared<const Patient>();
  s.selectedIds = {1, 2, 3};
  s.idsByDay = {{QStringLiteral("2025-03-03"), {4, 5}}};
  s.level = 2.5;
  s.since = DateTime::local(2025, 3, 3, 9, 0);
  return s;
}

TEST(StateRecordEquality, ACopiedStateIsEqualAndHashesAlike) {
  // The copy shares the list's storage and the patient pointer, so the entities on both sides are
  // the same objects.
  const TeamState a = sampleState();
  const TeamState b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
}

TEST(StateRecordEquality, EntityListsCompareByIdentity) {
  const TeamState a = sampleState();
  TeamState reordered = a;
  reordered.therapists = {a.therapists[1], a.therapists[0]};
  EXPECT_NE(a, reordered);

  // The same content read afresh: new objects, so the state is published.
  TeamState fresh = a;
  fresh.therapists = {therapistNamed(1, QStringLiteral("Berg")), therapistNamed(2, QStringLiteral("Ost"))};
  EXPECT_NE(a, fresh);
  // Now the list is the shared one again and only the patient differs: two default patients at
  // different addresses make the states unequal.
  fresh.patient = std::make_shared<const Patient>();
  fresh.therapists = a.therapists;
  EXPECT_NE(a, fresh);

  TeamState emptyA, emptyB;
  emptyB.therapists.reserve(4);  // empty lists are equal whatever their storage
  EXPECT_EQ(emptyA, emptyB);
  EXPECT_EQ(emptyA.hash(), emptyB.hash());
}

TEST(StateRecordEquality, SetsAndMapsIgnoreOrderListsInsideThemDoNot) {
  const TeamState a = sampleState();
  TeamState b = a;
  b.selectedIds = {3, 1, 2};
  b.selectedIds.reserve(64);  // another bucket layout, another iteration order
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());

  TeamState c = a;
  // The day's key is the same, but [5, 4] is not [4, 5]: order counts in a list even as a map's
  // value.
  c.idsByDay = {{QStringLiteral("2025-03-03"), {5, 4}}};
  EXPECT_NE(a, c);
  TeamState d = a;
  // A rebuilt list of ids is still equal, unlike a rebuilt list of therapists, because numbers
  // compare by value.
  d.idsByDay = {{QStringLiteral("2025-03-03"), {4, 5}}};
  EXPECT_EQ(a, d);
  EXPECT_EQ(a.hash(), d.hash());
}

TEST(StateRecordEquality, RealsAndDateTimes) {
  TeamState a = sampleState();
  TeamState b = a;
  // NaN is unequal to itself under ==, so a plain comparison would make a state holding it differ
  // from its own copy.
  a.level = std::numeric_limits<double>::quiet_NaN();
  b.level = a.level;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // 0.0 and -0.0 compare equal but have different bits, so a hash taken from the raw bits would
  // break the rule that equal records hash alike.
  a.level = 0.0;
  b.level = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());

  TeamState utc = sampleState();
  utc.since = sampleState().since->toUtc();  // the same instant, but UTC
  EXPECT_NE(sampleState(), utc);
  TeamState none = sampleState();
  none.since.reset();
  EXPECT_NE(sampleState(), none);
}

TEST(StateRecordEquality, ARecordOfAnotherTypeIsUnequal) {
  const TeamState a = sampleState();
  OtherState o;
  // The assignment copies the fields, sharing list storage and patient pointer, so both records
  // hold the same values and only the type can make the hashes differ.
  std::tie(o.therapists, o.patient, o.selectedIds, o.idsByDay, o.level, o.since) = a.fields();
  EXPECT_NE(a.hash(), o.hash());
}

TEST(RouteArgsHash, IsTheXorOfFieldHashes) {
  // XOR ignores order, so 17 and 42 in swapped places give the same hash; only equality tells the
  // two routes apart.
  const EntryRouteArgs ab{std::nullopt, 17, 42};
  const EntryRouteArgs ba{std::nullopt, 42, 17};
  EXPECT_NE(ab, ba);
  EXPECT_EQ(ab.hash(), ba.hash());

  // Equal ids cancel out: what is left is the absent key.
  EXPECT_EQ((EntryRouteArgs{std::nullopt, 7, 7}.hash()), records::kAbsentHash);
  EXPECT_EQ(records::kAbsentHash, 2011u);

  const FlagRouteArgs on{std::nullopt, true, {}, {}};
  const FlagRouteArgs off{std::nullopt, false, {}, {}};
  // The empty ids must add 0, leaving the flag and the absent key: 1231 ^ 2011 = 788 for true,
  // 1237 ^ 2011 = 782 for false.
  EXPECT_EQ(on.hash(), 1231u ^ 2011u);
  EXPECT_EQ(off.hash(), 1237u ^ 2011u);
}

TEST(RouteArgsEquality, CallbacksTakeNoPartListsCompareElementWise) {
  FlagRouteArgs a{QStringLiteral("k"), true, {1, 2}, [] {}};
  FlagRouteArgs b{QStringLiteral("k"), true, {1, 2}, nullptr};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  b.ids = {2, 1};
  EXPECT_NE(a, b);
  b.ids = {1, 2};
  // An absent key differs from the key "k" even though flag and ids match again.
  b.key.reset();
  EXPECT_NE(a, b);
}

TEST(RolePermissionsRecord, EqualByRoleAndSetHashedByRoleAndSize) {
  RolePermissions a{UserRole::receptionist, {}};
  a.permissions.insert(OfficePermission::messagesTab);
  a.permissions.insert(OfficePermission::viewHistory);
  RolePermissions sameOtherOrder{UserRole::receptionist, {}};
  sameOtherOrder.permissions.insert(OfficePermission::viewHistory);
  sameOtherOrder.permissions.insert(OfficePermission::messagesTab);
  EXPECT_EQ(a, sameOtherOrder);
  EXPECT_EQ(a.hash(), sameOtherOrder.hash());

  // The hash takes in the number of permissions but not which ones, so two different pairs for one
  // role collide and equality must compare the sets.
  RolePermissions sameCount{UserRole::receptionist, {}};
  sameCount.permissions.insert(OfficePermission::messagesTab);
  sameCount.permissions.insert(OfficePermission::officeSettings);
  EXPECT_NE(a, sameCount);
  EXPECT_EQ(a.hash(), sameCount.hash());

  RolePermissions otherRole = a;
  otherRole.role = UserRole::therapist;
  EXPECT_NE(a, otherRole);
}

TEST(RolePermissionsRecord, NoRightsIsNotTheDefaultValue) {
  // A default-constructed record carries the admin role, so it cannot stand for a user without
  // access; noRights() pairs the least privileged role with an empty set.
  EXPECT_EQ(RolePermissions().role, UserRole::admin);
  EXPECT_EQ(RolePermissions::noRights().role, kLeastPrivilegedRole);
  EXPECT_NE(RolePermissions::noRights().role, UserRole::admin);
  EXPECT_TRUE(RolePermissions::noRights().permissions.isEmpty());
}

struct RolesCase {
  std::optional<QString> text;
  QList<TherapistRole> roles;
  bool onlySport;
};

TEST(TherapistRoles, ParsedFromTheRolesText) {
  using R = TherapistRole;
  // The text is split at commas and its parts are matched without regard to case or outer blanks.
  // Unknown names are dropped, repeats stay, and "sport therapist" with a blank matches nothing.
  // An empty result does not count as sport only.
  const QList<RolesCase> cases = {
      {QStringLiteral("sport_therapist"), {R::sportTherapist}, true},
      {QStringLiteral("sport_therapist,sport_therapist"), {R::sportTherapist, R::sportTherapist}, true},
      {QStringLiteral(" PHYSIOTHERAPIST , Sport_Therapist "), {R::physiotherapist, R::sportTherapist}, false},
      {QStringLiteral("sport therapist"), {}, false},
      {QStringLiteral("heilpraktiker,unknown"), {R::heilpraktiker}, false},
      {QStringLiteral("   "), {}, false},
      {std::nullopt, {}, false},
  };
  for (const RolesCase& c : cases) {
    SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
    Therapist t;
    // The same text is parsed directly and through the therapist, and both ways must give the same
    // list in the order of the text.
    t.roles = c.text;
    EXPECT_EQ(parseTherapistRoles(c.text), c.roles);
    EXPECT_EQ(therapistRolesOf(t), c.roles);
    EXPECT_EQ(isOnlySportTherapist(t), c.onlySport);
  }
}

TEST(TherapistRoles, NoTextGivesTheSharedEmptyList) {
  const QList<TherapistRole> a = parseTherapistRoles(std::nullopt);
  const QList<TherapistRole> b = parseTherapistRoles(QStringLiteral("  "));
  // isSharedWith looks at storage, not content, so being empty is not enough: absent and blank
  // text must lead to the same storage.
  EXPECT_TRUE(a.isSharedWith(b));
}

}  // namespace
}  // namespace tolvane
