// Child-set replacement and treatment link sync through replace_child_rows,
// against the real local backend and a real local database.
#include "data/repositories/ChildRepositories.h"

#include "RepositoryFixture.h"

#include <algorithm>

namespace tolvane {
namespace {

using testing::await;

// Builds a shift from 8:00 to 12:30 without setting an id. Tests that need the id take it from the
// row read back after the replacement.
TherapistWorkingHours workingHours(qint64 therapistId, qint64 weekday, qint64 officeId) {
  TherapistWorkingHours h;
  h.therapistId = therapistId;
  h.weekday = weekday;
  h.startTime = TimeOfDay{8, 0};
  h.endTime = TimeOfDay{12, 30};
  h.officeId = officeId;
  h.createdAt = DateTime::now();
  return h;
}

// The pattern matches this one procedure, so requests to other paths still get through while the
// rule is active. Both the child replacement and the link sync fail under it, since both go
// through this call.
backend::FaultRule refuseRpc() {
  backend::FaultRule f;
  f.pathPattern = QStringLiteral("^/rest/v1/rpc/replace_child_rows");
  f.status = 500;
  return f;
}

class ChildRepositoryTest : public testing::RepositoryTest {
 protected:
  // The two therapists get their ids from the backend, so the tests use the members and not fixed
  // numbers. Sign-in and wiring come first because the steps after them use the database and the
  // office.
  void SetUp() override {
    signIn();
    wire();
    // The practice row is local, so link rows can carry its id.
    db::officeDao(*database).insertOrReplace(Office::fromJson(backendRow(QStringLiteral("office"), office())));
    therapist = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Tina"}, {"last_name", "T"}});
    otherTherapist = insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Udo"}, {"last_name", "U"}});
  }
  // Reads the local table through its DAO and not through the repository under test, so the
  // assertions see what was really stored.
  QList<TherapistWorkingHours> localHours(qint64 t) {
    return db::therapistWorkingHoursDao(*database).findByParentId(t);
  }
  // Sorted by the id of the link row, which need not follow the treatment ids. A test that
  // compares by position has to sort by treatment first.
  QList<PrescriptionTreatment> localLinks() {
    return db::mapRows(db::prescriptionTreatmentTable(),
                       database->database().query(QStringLiteral("SELECT * FROM prescription_treatment ORDER BY id")));
  }
  qint64 therapist = 0;
  qint64 otherTherapist = 0;
};

// Each call states the complete set: two rows, then one, then none. Rows that are not in the new
// list have to disappear locally and on the backend.
TEST_F(ChildRepositoryTest, ReplaceChildrenSetsTheWholeSetOnBothSides) {
  // A child carrying another parent id is sent with the given parent.
  ASSERT_TRUE(await(children().replaceChildren<TherapistWorkingHours>(
      therapist, {workingHours(therapist, 1, office()), workingHours(otherTherapist, 2, office())})));
  QList<TherapistWorkingHours> local = localHours(therapist);
  ASSERT_EQ(local.size(), 2);
  for (const auto& h : local) EXPECT_EQ(h.therapistId, therapist);
  // The second child was built for the other therapist. It has to be stored under the parent given
  // in the call, so nothing may turn up here.
  EXPECT_TRUE(localHours(otherTherapist).isEmpty());
  EXPECT_EQ(backendRows(QStringLiteral("therapist_working_hours")).size(), 2u);
  // The repository keeps the ids of the rows it wrote itself. Calling front() is valid here only
  // because the size was asserted above.
  EXPECT_TRUE(children().ownWrites().remembers(QStringLiteral("therapist_working_hours"), *local.front().id));

  // Replacing again: the old local rows are gone, the new ones are there.
  ASSERT_TRUE(await(children().replaceChildren<TherapistWorkingHours>(therapist, {workingHours(therapist, 5, office())})));
  local = localHours(therapist);
  ASSERT_EQ(local.size(), 1);
  // The first set held weekdays 1 and 2, so a 5 shows that this is the new row and not a leftover.
  EXPECT_EQ(local.front().weekday, 5);

  // An empty list empties the set.
  ASSERT_TRUE(await(children().replaceChildren<TherapistWorkingHours>(therapist, {})));
  EXPECT_TRUE(localHours(therapist).isEmpty());
  EXPECT_TRUE(backendRows(QStringLiteral("therapist_working_hours")).empty());
}

// A failed replacement is reported through the returned false and not through an exception, unlike
// syncAssociations further down.
TEST_F(ChildRepositoryTest, FailedReplaceLeavesTheLocalRowsAndAnswersFalse) {
  ASSERT_TRUE(await(children().replaceChildren<TherapistWorkingHours>(therapist, {workingHours(therapist, 1, office())})));
  // Two kinds of failure go through the same checks: a reply with status 500, and a connection
  // that is dropped without a reply. The lambda is called on the spot to make the second rule from
  // the first.
  for (auto fault : {refuseRpc(), [] {
         auto f = refuseRpc();
         f.status = 0;
         f.dropConnection = true;
         return f;
       }()}) {
    fx.addFault(fault);
    // The empty list makes a wrong local write visible: had the local side been changed in spite
    // of the failure, the count below would be 0 and not 1.
    EXPECT_FALSE(await(children().replaceChildren<TherapistWorkingHours>(therapist, {})));
    // Removes the rule before the next round, so that each fault is tested by itself.
    fx.clearFaults();
    EXPECT_EQ(localHours(therapist).size(), 1);
  }
  EXPECT_EQ(backendRows(QStringLiteral("therapist_working_hours")).size(), 1u);
}

// Covers the whole life of a link set: creating it with extra fields, a refused change, and a
// reduction to one treatment.
TEST_F(ChildRepositoryTest, SyncAssociationsSendsExtraFieldsPerTreatment) {
  const qint64 prescription = insertBackend(QStringLiteral("prescription"), Json::object());
  const qint64 t4 = insertBackend(QStringLiteral("treatment"), Json{{"name", "KG"}});
  const qint64 t9 = insertBackend(QStringLiteral("treatment"), Json{{"name", "MT"}});
  // Extra fields are keyed by treatment id. t9 gets a count of 6, while t4 has no entry and is
  // expected with a count of 1.
  JoinTableRepository::ExtraFields extra;
  extra.insert(t9, Json{{"count", 6}});
  await(joins().syncAssociations<PrescriptionTreatment, Prescription, Treatment>(prescription, {t4, t9}, extra));
  QList<PrescriptionTreatment> local = localLinks();
  ASSERT_EQ(local.size(), 2);
  // t4 was inserted first and has the lower id, so after sorting index 0 is t4 and index 1 is t9.
  std::sort(local.begin(), local.end(), [](const auto& a, const auto& b) { return a.treatmentId < b.treatmentId; });
  EXPECT_EQ(local[0].treatmentId, t4);
  EXPECT_EQ(local[0].count, 1);
  EXPECT_EQ(local[1].count, 6);
  for (const auto& l : local) {
    EXPECT_EQ(l.prescriptionId, prescription);
    // The call names only the prescription and the treatments, yet each link row has to carry the
    // practice id.
    EXPECT_EQ(l.officeId, office());
  }
  // A failing call raises and leaves the local links as they were.
  fx.addFault(refuseRpc());
  // The refused call asks for t4 alone. Had it touched the local table, one link would be left
  // instead of the two counted below.
  EXPECT_THROW(await(joins().syncAssociations<PrescriptionTreatment, Prescription, Treatment>(prescription, {t4})),
               PostgrestException);
  fx.clearFaults();
  EXPECT_EQ(localLinks().size(), 2);
  // Syncing to one treatment replaces the set.
  await(joins().syncAssociations<PrescriptionTreatment, Prescription, Treatment>(prescription, {t9}));
  ASSERT_EQ(localLinks().size(), 1);
  EXPECT_EQ(localLinks().front().treatmentId, t9);
}

// Adding takes pairs of prescription and treatment and inserts them, where syncing states the
// complete set for one prescription.
TEST_F(ChildRepositoryTest, AddAssociationsInsertsAndMirrorsEachRow) {
  const qint64 prescription = insertBackend(QStringLiteral("prescription"), Json::object());
  const qint64 t4 = insertBackend(QStringLiteral("treatment"), Json{{"name", "KG"}});
  // An empty list is valid input: it must neither raise nor write a row.
  await(joins().addAssociations<PrescriptionTreatment, Prescription, Treatment>({}));
  EXPECT_TRUE(localLinks().isEmpty());
  await(joins().addAssociations<PrescriptionTreatment, Prescription, Treatment>({{prescription, t4}}));
  ASSERT_EQ(localLinks().size(), 1);
  EXPECT_EQ(localLinks().front().officeId, office());
  // The backend refuses an unknown treatment: the error reaches the caller.
  EXPECT_THROW(
      await(joins().addAssociations<PrescriptionTreatment, Prescription, Treatment>({{prescription, 987654}})),
      PostgrestException);
  // Still the one row from before: a pair the backend refused must not appear in the local table.
  EXPECT_EQ(localLinks().size(), 1);
}

// A registered type can be asked for under the wrong kind of configuration, and that has to end in
// a RegistryStateError. Two of the messages are compared word for word, type names included.
TEST_F(ChildRepositoryTest, ConfigKindsAreChecked) {
  try {
    (void)entities().oneToManyConfigFor<Patient>();
    // Reached only if the lookup returned without raising.
    FAIL();
  } catch (const RegistryStateError& e) {
    EXPECT_STREQ(e.what(), "Configuration for Patient is not a OneToManyConfig<Patient>");
  }
  // Only the parent type is wrong here: the link and the treatment match the registration that the
  // sync tests use. The check therefore has to cover all three types, not just the link.
  try {
    (void)joins().associationConfigFor<PrescriptionTreatment, Appointment, Treatment>();
    FAIL();
  } catch (const RegistryStateError& e) {
    EXPECT_STREQ(e.what(),
                 "Config for PrescriptionTreatment is not an AssociationConfig<PrescriptionTreatment, Appointment, "
                 "Treatment>");
  }
  EXPECT_THROW((void)joins().oneToManyConfigFor<TherapistTreatment>(), RegistryStateError);
}

TEST_F(ChildRepositoryTest, FetchChildRowsReadsTheLocalChildren) {
  // The rows are returned directly, with nothing to await. A parent without children gives an
  // empty list, not an error.
  EXPECT_TRUE(fetchChildRows<TherapistWorkingHours>(locator, therapist).isEmpty());
  ASSERT_TRUE(await(children().replaceChildren<TherapistWorkingHours>(therapist, {workingHours(therapist, 3, office())})));
  EXPECT_EQ(fetchChildRows<TherapistWorkingHours>(locator, therapist).size(), 1);
  // A type registered as a plain table fails with the child-config error.
  locator.get<ChildTableRepository>();  // registered
  EXPECT_THROW(fetchChildRows<Patient>(locator, 1), RegistryStateError);
}

TEST_F(ChildRepositoryTest, BankTransactionStreamIsShared) {
  auto a = BankTransactionService::watchAll(locator);
  auto b = BankTransactionService::watchAll(locator);
  testing::Collector<QList<BankTransaction>> first(a);
  // The first handle must have received its list before the second collector attaches. Otherwise
  // the second could get its value from the first query and the replay would not be tested.
  ASSERT_TRUE(first.waitFor(1));
  testing::Collector<QList<BankTransaction>> second(b);
  // The second handle replays the list without a query of its own.
  ASSERT_TRUE(second.waitFor(1));
  EXPECT_TRUE(second.last().isEmpty());
  // Compares addresses: the locator has to hand out the very client of the fixture, not an equal
  // one.
  EXPECT_EQ(&backendClient(locator), &client);
}

}  // namespace
}  // namespace tolvane
