// The prescription read models over a real encrypted database file.
#include "data/readmodels/PrescriptionReadModel.h"

#include "ReadModelRows.h"

namespace tolvane {
namespace {

using testing::Collector;
using testing::runUntil;

// Builds a link row between a prescription and a treatment. Without a role argument remedyRole
// stays unset, which the tests use to overwrite a link that had one.
PrescriptionTreatment prescriptionLink(qint64 id, qint64 prescriptionId, qint64 treatmentId, qint64 count,
                                       std::optional<QString> role = std::nullopt) {
  PrescriptionTreatment l;
  l.id = id;
  l.officeId = 1;
  l.prescriptionId = prescriptionId;
  l.treatmentId = treatmentId;
  l.count = count;
  l.remedyRole = role;
  return l;
}

// Each test works on its own repository over the fixture's database. The tests write rows straight
// through the DAOs, past the repository, so what a stream shows has to come from the tables being
// watched.
class PrescriptionReadModelTest : public testing::ReadModelTest {
 protected:
  // Creates the repository on the first call and returns the same object afterwards. The tests
  // rely on that: a shared stream can only be compared between two calls on one repository.
  PrescriptionRepository& repo() {
    if (!repo_)
      repo_ = std::make_unique<PrescriptionRepository>(entities(), joins(), combiner, db::prescriptionDao(*database),
                                                       db::appointmentDao(*database));
    return *repo_;
  }
  // Leaves one visible prescription, 20 of patient 10, with treatment 7 counted six times.
  // Treatment 8 is linked but has no row yet, so a test can add it later and see link 2 begin to
  // count.
  void fill() {
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(20, 10));
    db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(7, QStringLiteral("KG")));
    db::prescriptionTreatmentDao(*database).insertOrReplace(prescriptionLink(1, 20, 7, 6, QStringLiteral("main")));
    // A link to a treatment that is not in the list counts for nothing.
    db::prescriptionTreatmentDao(*database).insertOrReplace(prescriptionLink(2, 20, 8, 2, QStringLiteral("extra")));
    // Both appointments belong to prescription 20 and differ in how they ended: 100 is canceled by
    // status and stays in the results, 101 carries the deleted flag and drops out.
    Appointment canceled = testing::appointmentRow(100, 10, 1, 20);
    canceled.status = QStringLiteral("canceledByPatient");
    Appointment gone = testing::appointmentRow(101, 10, 2, 20);
    gone.deleted = true;
    db::appointmentDao(*database).insertAllOrReplace({canceled, gone});
  }
  // Reduces the appointments to their ids in list order, so a comparison also checks the order. An
  // appointment without an id would show up as 0.
  static QList<qint64> appointmentIds(const PrescriptionWithDetails& p) {
    QList<qint64> ids;
    for (const Appointment& a : p.appointments) ids << a.id.value_or(0);
    return ids;
  }

  std::unique_ptr<PrescriptionRepository> repo_;
};

TEST_F(PrescriptionReadModelTest, AllPrescriptionsCombineAndFollowEverySource) {
  fill();
  Collector<PrescriptionItems> screen(repo().watchPrescriptionsWithDetails());
  ASSERT_TRUE(screen.waitFor(1));
  ASSERT_EQ(screen.last().size(), 1);
  const PrescriptionWithDetails& p = *screen.last().front();
  ASSERT_EQ(p.treatments.size(), 1);
  EXPECT_EQ(p.treatments[0].name, QStringLiteral("KG"));
  EXPECT_EQ(p.treatmentCounts, (QHash<qint64, qint64>{{7, 6}}));
  EXPECT_EQ(p.remedyRoles, (QHash<qint64, QString>{{7, QStringLiteral("main")}}));
  EXPECT_EQ(appointmentIds(p), QList<qint64>{100});  // canceled in, soft-deleted out

  using List = PrescriptionItems;
  // One write to one source table and the condition that the list must then meet. The entries
  // build on each other, so their order matters: the appointment goes to prescription 21 from the
  // first entry, and the last entry takes 21 away again.
  struct Change {
    const char* source;
    std::function<void()> write;
    std::function<bool(const List&)> seen;
  };
  // The second entry replaces link 1 with count 10 and no role, so remedyRoles becomes empty; link
  // 2 has the role "extra" but still lacks its treatment. Storing treatment 8 later completes link
  // 2 and raises the treatments from one to two.
  const QList<Change> changes = {
      {"prescription", [&] { db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(21, 11)); },
       [](const List& l) { return l.size() == 2; }},
      {"prescription_treatment",
       [&] { db::prescriptionTreatmentDao(*database).insertOrReplace(prescriptionLink(1, 20, 7, 10)); },
       [](const List& l) { return !l.isEmpty() && l[0]->treatmentCounts.value(7) == 10 && l[0]->remedyRoles.isEmpty(); }},
      {"appointment",
       [&] { db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(102, 11, 3, 21)); },
       [](const List& l) { return l.size() == 2 && l[1]->appointments.size() == 1; }},
      {"treatment", [&] { db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(8, QStringLiteral("MT"))); },
       [](const List& l) { return !l.isEmpty() && l[0]->treatments.size() == 2; }},
      {"prescription soft-deleted",
       [&] {
         Prescription gone = testing::prescriptionRow(21, 11);
         gone.deleted = true;
         db::prescriptionDao(*database).insertOrReplace(gone);
       },
       [](const List& l) { return l.size() == 1 && l[0]->prescription->id == 20; }},
  };
  // Waiting after each write, before the next one, ties a missing update to its source, which the
  // failure message names. A failed expectation does not stop the loop, so the conditions check
  // the list's size before they index into it.
  for (const Change& change : changes) {
    change.write();
    EXPECT_TRUE(screen.waitUntil(change.seen)) << change.source;
  }
}

TEST_F(PrescriptionReadModelTest, SharedListIsKeptAliveAndReleasedOnReset) {
  fill();
  const auto stream = repo().watchPrescriptionsWithDetails();
  EXPECT_TRUE(stream.isSameStream(repo().watchPrescriptionsWithDetails()));
  {
    // The inner scope ends this listener before prescription 21 is written, so the stream has to
    // take in that change without this screen.
    Collector<PrescriptionItems> firstScreen(stream);
    ASSERT_TRUE(firstScreen.waitFor(1));
  }
  db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(21, 11));
  testing::drainEvents();
  Collector<PrescriptionItems> laterScreen(repo().watchPrescriptionsWithDetails());
  // Waits for the list with both prescriptions instead of taking the first one, because a kept
  // stream may begin with the list it already had.
  ASSERT_TRUE(laterScreen.waitUntil([](const auto& l) { return l.size() == 2; }));
  laterScreen.sub.cancel();
  // The handle in stream still refers to the list from before the reset, so comparing it with a
  // newly requested one shows that the repository has let go of the old one.
  repo().resetStreams();
  EXPECT_FALSE(stream.isSameStream(repo().watchPrescriptionsWithDetails()));
}

TEST_F(PrescriptionReadModelTest, OnePrescriptionBecomesNoneWhenDeleted) {
  fill();
  Collector<std::optional<PrescriptionWithDetails>> page(repo().watchPrescriptionWithDetails(20));
  ASSERT_TRUE(page.waitUntil([](const auto& p) { return p.has_value(); }));
  EXPECT_EQ(appointmentIds(*page.last()), QList<qint64>{100});
  EXPECT_EQ(page.last()->treatmentCounts, (QHash<qint64, qint64>{{7, 6}}));
  // This removes the row itself, unlike the deleted flag used in the other tests. The open page
  // must then get an empty optional and not keep its last value.
  db::prescriptionDao(*database).deleteById(20);
  EXPECT_TRUE(page.waitUntil([](const auto& p) { return !p.has_value(); }));
}

TEST_F(PrescriptionReadModelTest, PatientStreamTakesAppointmentsBookedOnThePatientsPrescriptions) {
  fill();
  const auto stream = repo().watchByPatient(10);
  // The count that must be reached again at the end of the test, when the page below has stopped
  // listening.
  const std::size_t watchers = watchersAfterOneListener(stream);
  // Booked on the patient's prescription although it names another patient.
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(103, 55, 4, 20));
  // A second prescription of the same patient, but soft-deleted. The page must still hold one
  // item, which is prescription 20.
  Prescription removed = testing::prescriptionRow(22, 10);
  removed.deleted = true;
  db::prescriptionDao(*database).insertOrReplace(removed);
  {
    Collector<PrescriptionItems> page(stream);
    // Both writes above came before this page, so its first list must already contain appointment
    // 103 and leave out prescription 22.
    ASSERT_TRUE(page.waitFor(1));
    ASSERT_EQ(page.last().size(), 1);
    EXPECT_EQ(appointmentIds(*page.last()[0]), (QList<qint64>{100, 103}));
    db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(104, 10, 5, 20));
    EXPECT_TRUE(page.waitUntil([](const auto& l) { return l.size() == 1 && l[0]->appointments.size() == 3; }));
    EXPECT_GT(tableWatchers(), watchers);
  }
  // The page has gone out of scope; running the pending events lets its table watchers be released
  // before they are counted.
  testing::drainEvents();
  EXPECT_EQ(tableWatchers(), watchers);
}

TEST(PrescriptionBuildTest, EmptyCollectionsAndTheLaterOfTwoLinks) {
  Prescription alone = testing::prescriptionRow(1, 10);
  Prescription twice = testing::prescriptionRow(2, 10);
  // Prescription 1 has no links, prescription 2 has two to treatment 7. The treatment list gets
  // one entry per link, so KG appears twice, while the maps keep one entry per treatment: count 3
  // is overwritten by 5.
  const auto items = buildPrescriptionsWithDetails(
      QList<Appointment>{}, {prescriptionLink(1, 2, 7, 3, QStringLiteral("a")), prescriptionLink(2, 2, 7, 5, QString())},
      {alone, twice}, {testing::treatmentRow(7, QStringLiteral("KG"))});
  ASSERT_EQ(items.size(), 2);
  EXPECT_TRUE(items[0]->appointments.isEmpty() && items[0]->treatments.isEmpty() && items[0]->treatmentCounts.isEmpty());
  EXPECT_EQ(items[1]->treatments.size(), 2);
  EXPECT_EQ(items[1]->treatmentCounts.value(7), 5);
  // An empty role is no role: the earlier link's role stays.
  EXPECT_EQ(items[1]->remedyRoles.value(7), QStringLiteral("a"));
}

TEST(PrescriptionBuildTest, ItemsHoldTheSharedRowsAndAChangedItemLeavesThemAlone) {
  const SharedList<Prescription> rows = shareEach(QList<Prescription>{testing::prescriptionRow(20, 10)});
  const SharedList<Appointment> booked =
      shareEach(QList<Appointment>{testing::appointmentRow(100, 10, 1, 20), testing::appointmentRow(101, 10, 2, 20),
                                   testing::appointmentRow(102, 10, 3, std::nullopt)});
  // Appointment 102 has no prescription, so it is attached to nothing and the item gets two of the
  // three booked rows.
  const auto items = buildPrescriptionsWithDetails(booked, {}, rows, {});
  ASSERT_EQ(items.size(), 1);
  const PrescriptionWithDetails& item = *items[0];
  // The very rows of the lists, not copies of them.
  EXPECT_EQ(item.prescription.get(), rows[0].get());
  ASSERT_EQ(item.appointments.size(), 2);
  EXPECT_EQ(&item.appointments[0], booked[0].get());
  EXPECT_EQ(&item.appointments[1], booked[1].get());

  // Copying the item copies no rows. edit() gives the copy its own version of the row being
  // changed, so editing appointment 1 leaves appointment 0 shared, as the pointer comparison
  // further down shows.
  PrescriptionWithDetails changed = item;
  changed.prescription.edit().diagnosis = QStringLiteral("geändert");
  changed.appointments.edit(1).status = QStringLiteral("canceledLate");
  EXPECT_EQ(changed.prescription->diagnosis, QStringLiteral("geändert"));
  EXPECT_EQ(changed.appointments[1].status, QStringLiteral("canceledLate"));
  // The shared rows are compared with freshly built ones, which shows that the edits did not reach
  // them.
  EXPECT_EQ(rows[0]->diagnosis, testing::prescriptionRow(20, 10).diagnosis);
  EXPECT_EQ(booked[1]->status, testing::appointmentRow(101, 10, 2, 20).status);
  EXPECT_EQ(item.prescription.get(), rows[0].get());
  EXPECT_EQ(&item.appointments[1], booked[1].get());
  EXPECT_EQ(&changed.appointments[0], booked[0].get());
  EXPECT_EQ(recordText(changed), QStringLiteral("PrescriptionWithDetails(prescription: Prescription(id: 20))"));
}

}  // namespace
}  // namespace tolvane
