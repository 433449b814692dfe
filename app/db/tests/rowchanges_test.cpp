// The journal of written rows and the windowed lists that patch their last
// result from it: whatever the writes, a patched list must equal what the
// window statement reads from the file.
#include "dao_fixture.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"
#include "db/TableWatch.h"
#include "model/PrescriptionDigest.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

const QString kAppointment = QStringLiteral("appointment");
const QString kPrescription = QStringLiteral("prescription");

QSet<qint64> idSet(std::initializer_list<qint64> changedIds) { return QSet<qint64>(changedIds.begin(), changedIds.end()); }

TEST(RowChangeJournalTest, AnswersTheIdsWrittenSinceAPosition) {
  // Five ids is small enough for the writes below to push the oldest ones out.
  RowChangeJournal journal(5);
  const quint64 start = journal.position(kAppointment);
  // An empty set says that nothing was written since the position. The nullopt further down says
  // that the journal cannot tell, and a reader must then take any row as changed.
  EXPECT_EQ(journal.changedSince(kAppointment, start), QSet<qint64>{});

  journal.noteRows(kAppointment, {1, 2});
  const quint64 afterFirst = journal.position(kAppointment);
  // Id 2 is written for the second time, yet the answer from start names it once; from afterFirst
  // it still counts as changed.
  journal.noteRows(kAppointment, {2, 3});
  journal.noteRows(kPrescription, {9});
  EXPECT_EQ(journal.changedSince(kAppointment, start), idSet({1, 2, 3}));
  EXPECT_EQ(journal.changedSince(kAppointment, afterFirst), idSet({2, 3}));
  EXPECT_EQ(journal.changedSince(kAppointment, journal.position(kAppointment)), QSet<qint64>{});
  // Position 0 lies before the first write of a table, so it answers with all that is still held
  // for it.
  EXPECT_EQ(journal.changedSince(kPrescription, 0), idSet({9}));

  // Beyond the capacity the oldest ids go: positions before them are unsure.
  journal.noteRows(kAppointment, {4, 5});
  // The three writes name two ids each, six in all against a capacity of five. The first write can
  // no longer be held whole, so start, which lies before it, gets no answer, while afterFirst
  // still does.
  EXPECT_EQ(journal.changedSince(kAppointment, start), std::nullopt);
  EXPECT_EQ(journal.changedSince(kAppointment, afterFirst), idSet({2, 3, 4, 5}));

  // A write of unknown rows makes every older position unsure, not newer ones.
  journal.noteUnknown(kAppointment);
  // Taken after the unknown write, so that write does not count against it.
  const quint64 afterUnknown = journal.position(kAppointment);
  journal.noteRows(kAppointment, {7});
  EXPECT_EQ(journal.changedSince(kAppointment, afterFirst), std::nullopt);
  EXPECT_EQ(journal.changedSince(kAppointment, afterUnknown), idSet({7}));

  // More ids than the capacity in one write: unknown.
  journal.noteRows(kAppointment, {1, 2, 3, 4, 5, 6});
  // Six ids in one write exceed the five by themselves, so even the newest position taken before
  // it can no longer be answered.
  EXPECT_EQ(journal.changedSince(kAppointment, afterUnknown), std::nullopt);
  // A position this journal never gave out.
  EXPECT_EQ(journal.changedSince(kPrescription, 99), std::nullopt);
}

// A planned appointment of 45 minutes. Equal arguments give equal rows, so a test can write a row
// again with one field altered; the start and the prescription are what decide whether it is in
// the window.
Appointment changedAppointment(qint64 id, std::optional<qint64> prescriptionId, const DateTime& start, qint64 patientId = 1) {
  Appointment a;
  a.id = id;
  a.patientId = patientId;
  a.therapistId = 1;
  a.prescriptionId = prescriptionId;
  a.officeId = 1;
  a.start = start;
  a.end = start.addSeconds(45 * 60);
  a.status = QStringLiteral("planned");
  return a;
}

// The one date goes into both createdAt and date, so a prescription made with a date before the
// window is old by both. It becomes current through activatedAt or through an appointment inside.
Prescription changedPrescription(qint64 id, const DateTime& created) {
  Prescription p;
  p.id = id;
  p.patientId = 1;
  p.officeId = 1;
  p.createdAt = created;
  p.date = created;
  return p;
}

template <class E>
QList<qint64> changedIds(const QList<E>& rows) {
  // A row without an id gives -1, so it shows in a comparison of ids and is not passed over.
  QList<qint64> out;
  for (const E& row : rows) out << row.id.value_or(-1);
  return out;
}

class RowChangesTest : public ::testing::Test {
 protected:
  TempDatabase temp_;
  AppDatabase& db() { return temp_.db(); }
  AppointmentDao& appointments() { return appointmentDao(db()); }
  PrescriptionDao& prescriptions() { return prescriptionDao(db()); }

  // The start of the window, with inside after it and outside almost a year earlier. An
  // appointment before it still belongs to the window while its prescription is current, which is
  // what many of the steps below turn on.
  const DateTime since = DateTime::local(2024, 1, 1);
  const DateTime inside = DateTime::local(2024, 3, 1, 9);
  const DateTime outside = DateTime::local(2023, 3, 1, 9);

  // Position before a write, the write, the ids the journal names for it.
  std::optional<QSet<qint64>> journalled(const QString& table, const std::function<void()>& write) {
    // The position has to be taken first, since the answer covers only what was written after it.
    const quint64 from = db().rowChanges().position(table);
    write();
    return db().rowChanges().changedSince(table, from);
  }

  // The window patched from the ids of the whole window after each write;
  // the DAO's own stream patches from the written rows' neighbours alone.
  Stream<QList<Appointment>> appointmentWindow() {
    // The closures take the DAO's address and a copy of the date, and not the fixture itself.
    AppointmentDao* dao = &appointments();
    const DateTime start = since;
    PatchableQuery<Appointment> query;
    // The four parts of a patchable list: read it whole, read only its ids to see what joined or
    // left, read single rows by id, and tell the id of a row.
    query.all = [dao, start] { return dao->findInDataWindow(start); };
    query.ids = [dao, start] { return dao->idsInDataWindow(start); };
    query.rowsByIds = [dao](const QList<qint64>& rows) { return dao->findByIdsIncludingDeleted(rows); };
    query.idOf = [](const Appointment& a) { return a.id.value_or(0); };
    // Prescriptions are named as a second table because a write to one of them can bring
    // appointments into the window, or take them out, with no appointment written.
    return watchPatched<Appointment>(db(), std::move(query), kAppointment, {kPrescription});
  }
  static void settle() {
    // Three times the debounce lets a burst of announcements run out and start its reads; the wait
    // after it lets the reads on other threads end. Without both, last() could still be the list
    // from before a write.
    runFor(int(kTableWatchDebounce.count()) * 3);
    ASSERT_TRUE(runUntil([] { return watch_detail::readsBesideRunning() == 0; }));
  }
};

// A whole read beside the test's thread that has read its rows and waits
// to hand them back until the test opens it.
struct HeldRead {
  // Guards opened, the one plain field that both threads touch. The others are atomic and can be
  // polled by the test without the lock.
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
  // Set once the rows are in hand: whatever a test writes after seeing it cannot be part of this
  // read.
  std::atomic<bool> read{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> onTestThread{false};
  std::atomic<bool> fails{false};

  // Carries out the read and then blocks its thread until open(). It has to run on a thread other
  // than the test's, because the test's thread is the one that opens it.
  template <class T>
  QList<T> hold(const std::function<QList<T>()>& rows, QThread* testThread) {
    onTestThread = QThread::currentThread() == testThread;
    // Reads first and waits afterwards, so the rows are a picture from before the writes a test
    // makes while the read is held.
    QList<T> out = rows();
    read = true;
    std::unique_lock lock(mutex);
    // A test may call open() as soon as it sees read, before this thread has begun to wait. The
    // condition on opened makes such an early call count too, where a bare wait would miss it.
    changed.wait(lock, [this] { return opened; });
    opened = false;  // the next read waits again
    // Set ahead of the possible throw, so a read that fails counts as returned as well.
    returned = true;
    if (fails) throw std::runtime_error("the read failed");
    return out;
  }
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    changed.notify_all();
  }
};

TEST_F(RowChangesTest, TableWritesNameTheirRowsInTheJournal) {
  struct Case {
    const char* name;
    std::function<void()> write;
    // nullopt is the expected answer for a write that does not say which rows it touched.
    std::optional<QSet<qint64>> rows;
  };
  // The cases run in this order over one database: the deletes remove the rows that the inserts
  // before them wrote.
  const Case cases[] = {
      {"insert one", [&] { appointments().insertOrReplace(changedAppointment(1, std::nullopt, inside)); }, idSet({1})},
      {"insert a list",
       [&] {
         appointments().insertAllOrReplace(
             {changedAppointment(2, std::nullopt, inside), changedAppointment(3, std::nullopt, inside)});
       },
       idSet({2, 3})},
      {"delete by id", [&] { appointments().deleteById(1); }, idSet({1})},
      {"delete by ids", [&] { appointments().deleteByIds({2, 3}); }, idSet({2, 3})},
      {"a statement over the table", [&] { db().announce(kAppointment); }, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(journalled(kAppointment, c.write), c.rows) << c.name;

  // A database object over the same file and listener shares the journal.
  AppDatabase second(currentSchemaSource(), db().changeListener());
  second.setDatabase(db().sharedDatabase());
  // The row is written through the second object while journalled asks the first, so id 8 can
  // appear only if both use one journal.
  EXPECT_EQ(journalled(kAppointment, [&] { appointmentDao(second).insertOrReplace(changedAppointment(8, {}, inside)); }),
            idSet({8}));
}

TEST_F(RowChangesTest, PatchedWindowEqualsTheWindowStatementAfterEveryWrite) {
  prescriptions().insertAllOrReplace({changedPrescription(1, outside), changedPrescription(2, outside), changedPrescription(3, inside)});
  QList<Appointment> rows;
  // The prescriptions 1, 2 and 3 take turns, odd ids lie inside the window and even ones before
  // it. Appointment 6, for example, belongs to prescription 1 and is in the window only as long as
  // a row such as appointment 3 keeps that prescription current.
  for (qint64 id = 1; id <= 300; ++id)
    rows << changedAppointment(id, id % 3 + 1, id % 2 ? inside.addSeconds(id * 3600) : outside.addSeconds(id * 3600),
                        id % 7 + 1);
  // Prescription 4 has only old rows.
  prescriptions().insertOrReplace(changedPrescription(4, outside));
  for (qint64 id = 400; id < 405; ++id) rows << changedAppointment(id, 4, outside.addSeconds(id * 60));
  // Prescription 5 is current through appointment 500 alone.
  prescriptions().insertOrReplace(changedPrescription(5, outside));
  rows << changedAppointment(500, 5, inside);
  // Old rows of prescription 5, which are in the window through appointment 500 and leave it when
  // 500 lets go of them.
  for (qint64 id = 501; id < 504; ++id) rows << changedAppointment(id, 5, outside.addSeconds(id * 60));
  appointments().insertAllOrReplace(rows);
  // Follows one window in two ways, by the ids of the whole window and by the neighbours of the
  // written rows, so each checks the other as well as the statement.
  Collector<QList<Appointment>> byAllIds(appointmentWindow());
  Collector<QList<Appointment>> byWrittenRows(appointments().watchInDataWindow(since));
  // Depends on appointments too, since one inside the window makes its prescription current; so it
  // is compared after each step as well.
  Collector<QList<Prescription>> prescriptionWindow(prescriptions().watchInDataWindow(since));
  ASSERT_TRUE(byAllIds.waitFor(1));
  ASSERT_TRUE(byWrittenRows.waitFor(1));
  ASSERT_TRUE(prescriptionWindow.waitFor(1));
  ASSERT_EQ(byAllIds.last(), appointments().findInDataWindow(since));

  struct Step {
    const char* name;
    std::function<void()> write;
  };
  // The steps build on each other and cannot be reordered. Appointment 510, for one, goes from
  // prescription 6 to 3, then to 7, and then out of the window.
  const Step steps[] = {
      {"a row changed in place",
       [&] {
         Appointment a = appointments().findInDataWindow(since).front();
         a.units = 3;
         appointments().insertOrReplace(a);
       }},
      {"the last in-window row of a prescription moves out, taking the prescription's old rows along",
       [&] {
         // Prescription 1 is current only through its in-window rows.
         for (Appointment a : appointments().findInDataWindow(since))
           if (a.prescriptionId == 1 && !a.start.isBefore(since)) {
             // The loop goes over a list read before it began, and a is a copy, so moving rows out
             // of the window does not change which rows are visited.
             a.start = outside;
             appointments().insertOrReplace(a);
           }
       }},
      {"one row moves back in and brings its prescription's rows", [&] {
         // Id 301 is new. With it inside, prescription 1 is current again and its old rows must
         // return, although none of them is written.
         Appointment a = changedAppointment(301, 1, inside);
         appointments().insertOrReplace(a);
       }},
      {"a new row makes a new prescription current", [&] {
         // The prescription is dated before the window, so appointment 510 alone makes it current.
         prescriptions().insertOrReplace(changedPrescription(6, outside));
         appointments().insertOrReplace(changedAppointment(510, 6, inside));
       }},
      {"that row moves to another prescription", [&] { appointments().insertOrReplace(changedAppointment(510, 3, inside)); }},
      {"and on to a prescription current through it alone", [&] {
         prescriptions().insertOrReplace(changedPrescription(7, outside));
         appointments().insertOrReplace(changedAppointment(510, 7, inside));
       }},
      {"and out of the window, taking that prescription along",
       [&] { appointments().insertOrReplace(changedAppointment(510, 7, outside)); }},
      {"the row that made a prescription current is booked without one", [&] {
         // Appointment 500 stays by its own start, but 501 to 503 were there only through it and
         // must leave, though they are not written themselves.
         Appointment a = changedAppointment(500, std::nullopt, inside);
         appointments().insertOrReplace(a);
       }},
      {"soft delete", [&] {
         Appointment a = appointments().findInDataWindow(since).back();
         a.deleted = true;
         appointments().insertOrReplace(a);
       }},
      {"delete", [&] { appointments().deleteById(appointments().findInDataWindow(since).at(3).id.value()); }},
      {"a statement over the table",
       [&] {
         // The statement goes past the DAO, and announce names no rows, so the list cannot be
         // patched from ids and has to be read whole.
         temp_.connection().execute(QStringLiteral("UPDATE appointment SET units = 2 WHERE id % 5 = 0"));
         db().announce(kAppointment);
       }},
      {"many rows at once",
       [&] {
         QList<Appointment> all = appointments().findInDataWindow(since);
         for (Appointment& a : all) a.units = 4;
         appointments().insertAllOrReplace(all);
       }},
      {"a prescription becomes current", [&] {
         // Prescription 4 has only appointments from before the window. They must come in now
         // although the appointment table is not written at all.
         Prescription p = changedPrescription(4, outside);
         p.activatedAt = inside;
         prescriptions().insertOrReplace(p);
       }},
      {"a new row makes another prescription current", [&] {
         prescriptions().insertOrReplace(changedPrescription(8, outside));
         appointments().insertOrReplace(changedAppointment(520, 8, inside));
       }},
      {"a statement over the table again, read whole",
       [&] {
         temp_.connection().execute(QStringLiteral("UPDATE appointment SET units = 1 WHERE id % 5 = 0"));
         db().announce(kAppointment);
       }},
      // What the whole read noted of each appointment's prescription tells
      // that prescription 8 may leave.
      {"after it, that row moves to another prescription",
       [&] { appointments().insertOrReplace(changedAppointment(520, 3, inside)); }},
  };
  for (const Step& step : steps) {
    // Taken before the write, because the count of deliveries runs on from step to step.
    const qsizetype before = byWrittenRows.count();
    step.write();
    ASSERT_TRUE(byWrittenRows.waitFor(before + 1)) << step.name;
    // A step may write several rows or both tables and so cause more than one delivery; only the
    // state after the last of them is compared.
    settle();
    // A fresh read of the file is the measure for both appointment lists, in content as well as in
    // order.
    const QList<Appointment> expected = appointments().findInDataWindow(since);
    EXPECT_EQ(byAllIds.last(), expected) << step.name;
    EXPECT_EQ(byWrittenRows.last(), expected) << step.name;
    EXPECT_EQ(prescriptionWindow.last(), prescriptions().findInDataWindow(since)) << step.name;
  }
}

// The windows of the table access objects, held where they read whole.
PatchableQuery<Appointment> heldAppointmentWindow(AppointmentDao& dao, const DateTime& since,
                                                  std::shared_ptr<HeldRead> held) {
  PatchableQuery<Appointment> query;
  // The closures outlive this call, so they hold the DAO's address; the DAO must last for as long
  // as the query is run.
  AppointmentDao* d = &dao;
  query.all = [d, since] { return d->findInDataWindow(since); };
  // Noted here, on the test's thread, because inside the closure the same call would name the
  // thread that reads.
  QThread* testThread = QThread::currentThread();
  // Picks rows by their start alone, without those kept by their prescription. The tests that use
  // this query therefore write only appointments inside the window, where this statement and
  // findInDataWindow agree.
  query.allBeside = [since, held, testThread](const std::function<Connection()>& open) {
    return shareEach(held->hold<Appointment>(
        [&] {
          // The connection lives only inside this inner closure and is gone before the read starts
          // to wait, so a held read keeps none open.
          Connection c = open();
          return mapRows(appointmentTable(), c, QStringLiteral("SELECT * FROM appointment WHERE start >= ?1 ORDER BY id"),
                         {codec::ms(since)});
        },
        testThread));
  };
  query.ids = [d, since] { return d->idsInDataWindow(since); };
  query.rowsByIds = [d](const QList<qint64>& rows) { return d->findByIdsIncludingDeleted(rows); };
  query.idOf = [](const Appointment& a) { return a.id.value_or(0); };
  return query;
}

// The order of a program's end: the streams are reset while a whole read
// still runs beside, then the database and its file go, and only then does
// the read end. Its value must find nobody: no delivery, no run of the
// watch over the database that is gone.
TEST(ReadBesideAtTheEnd, AWatchResetWhileItsReadRunsBesideIsLeftAloneWhenTheReadEndsAfterItsDatabase) {
  const DateTime since = DateTime::local(2024, 1, 1);
  // Held by pointer so that the test can end the database at a chosen point, with the read still
  // out.
  auto temp = std::make_unique<TempDatabase>();
  QList<Appointment> rows;
  for (qint64 id = 1; id <= 20; ++id)
    rows << changedAppointment(id, std::nullopt, DateTime::local(2024, 3, 1, 9).addSeconds(id * 3600));
  appointmentDao(temp->db()).insertAllOrReplace(rows);
  // Shared by the test and the closure on the other thread, so it stays valid whichever of them
  // finishes last.
  auto held = std::make_shared<HeldRead>();
  auto delivered = std::make_shared<int>(0);
  Subscription watching =
      watchPatchedShared<Appointment>(temp->db(), heldAppointmentWindow(appointmentDao(temp->db()), since, held),
                                      kAppointment)
          .listen([delivered](const SharedList<Appointment>&) { ++*delivered; });
  // From here the read has its rows and stands still; all that follows, up to open(), happens
  // during it.
  ASSERT_TRUE(runUntil([&] { return held->read.load(); }));
  // A write meanwhile asks for one more run after the read.
  appointmentDao(temp->db()).insertOrReplace(changedAppointment(21, std::nullopt, DateTime::local(2024, 3, 2, 9)));
  // Lets the debounce of that write pass, so the request for another run has been made before the
  // watch is cancelled.
  runFor(int(kTableWatchDebounce.count()) * 3);

  watching.cancel();
  temp.reset();
  held->open();
  // Makes sure that the thread has finished. The event loop then runs for a while, so that a
  // delivery posted by the read would arrive and be counted.
  watch_detail::readsBesidePool().waitForDone();
  // The number of running reads must fall to zero even with the watch gone, as settle in the other
  // tests waits for that same zero.
  ASSERT_TRUE(runUntil([] { return watch_detail::readsBesideRunning() == 0; }));
  runFor(int(kTableWatchDebounce.count()) * 3);
  EXPECT_TRUE(held->returned);
  EXPECT_EQ(*delivered, 0);
}

TEST_F(RowChangesTest, AWholeReadBesideGivesTheWindowOnceAndPatchesInWhatWasWrittenMeanwhile) {
  QList<Appointment> rows;
  for (qint64 id = 1; id <= 100; ++id) rows << changedAppointment(id, std::nullopt, inside.addSeconds(id * 3600));
  appointments().insertAllOrReplace(rows);
  // The statement of the held read, on the UI thread's connection.
  auto window = [&] {
    return mapRows(appointmentTable(), temp_.connection(),
                   QStringLiteral("SELECT * FROM appointment WHERE start >= ?1 ORDER BY id"), {codec::ms(since)});
  };
  auto held = std::make_shared<HeldRead>();
  Collector<SharedList<Appointment>> list(
      watchPatchedShared<Appointment>(db(), heldAppointmentWindow(appointments(), since, held), kAppointment));
  ASSERT_TRUE(runUntil([&] { return held->read.load(); }));
  EXPECT_FALSE(held->onTestThread);
  // Read while the whole read is held and ahead of the writes below, so it equals what that read
  // has in hand.
  const QList<Appointment> before = window();

  // Written while the read waits: the burst must not read or deliver now.
  appointments().insertOrReplace(changedAppointment(101, std::nullopt, inside));
  // This is the row with id 5, so the patch has both a new row and a changed one to bring in.
  Appointment moved = rows.at(4);
  moved.units = 3;
  appointments().insertOrReplace(moved);
  runFor(int(kTableWatchDebounce.count()) * 3);
  EXPECT_EQ(list.count(), 0);

  held->open();
  // Two deliveries are due: first the rows as the read found them, then the patch with appointment
  // 101 and the changed row.
  ASSERT_TRUE(list.waitFor(2));
  settle();
  // Checked again after settling, to show that no third delivery follows.
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(valuesOf(list.values->at(0)), before);
  EXPECT_EQ(valuesOf(list.last()), window());
  // The patched list keeps the rows it did not read again.
  EXPECT_EQ(list.last().at(0).get(), list.values->at(0).at(0).get());

  // Without writes meanwhile a later whole read delivers once (more rows
  // are written than a patch reads again).
  held->read = false;
  // The flags are set back by hand so that the wait below sees the second read and not what is
  // left of the first. The gate has already shut itself at the end of hold.
  held->returned = false;
  for (Appointment& a : rows) a.units = 2;
  appointments().insertAllOrReplace(rows);
  ASSERT_TRUE(runUntil([&] { return held->read.load(); }));
  held->open();
  ASSERT_TRUE(list.waitFor(3));
  settle();
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(valuesOf(list.last()), window());
}

TEST_F(RowChangesTest, AWholeReadBesideThatFailsIsAnErrorAndTheNextWriteReadsAgain) {
  appointments().insertAllOrReplace({changedAppointment(1, std::nullopt, inside)});
  auto held = std::make_shared<HeldRead>();
  // The read still gets its rows and waits; it throws only once it is opened.
  held->fails = true;
  Collector<SharedList<Appointment>> list(
      watchPatchedShared<Appointment>(db(), heldAppointmentWindow(appointments(), since, held), kAppointment));
  ASSERT_TRUE(runUntil([&] { return held->read.load(); }));
  held->open();
  // The failure reaches the listener as an error and not as an empty list, and the subscription
  // goes on.
  ASSERT_TRUE(runUntil([&] { return *list.errors == 1; }));
  EXPECT_EQ(list.count(), 0);

  // Set back before the write, since the read that the write causes looks at them.
  held->fails = false;
  held->read = false;
  appointments().insertOrReplace(changedAppointment(2, std::nullopt, inside));
  ASSERT_TRUE(runUntil([&] { return held->read.load(); }));
  held->open();
  ASSERT_TRUE(list.waitFor(1));
  // No list was ever delivered that could be patched, so both rows, the one from before the
  // failure and the new one, must come from a whole read.
  EXPECT_EQ(changedIds(valuesOf(list.last())), (QList<qint64>{1, 2}));
}

TEST_F(RowChangesTest, WholeReadsBesideThatOverlapAreHandedOnTogether) {
  prescriptions().insertOrReplace(changedPrescription(1, inside));
  appointments().insertOrReplace(changedAppointment(1, 1, inside));
  // A gate for each table, so that one read can end while the other is still out.
  auto heldAppointments = std::make_shared<HeldRead>();
  auto heldPrescriptions = std::make_shared<HeldRead>();
  PatchableQuery<Prescription> prescriptionQuery;
  PrescriptionDao* dao = &prescriptions();
  QThread* testThread = QThread::currentThread();
  prescriptionQuery.all = [dao] { return dao->findAll(); };
  prescriptionQuery.allBeside = [heldPrescriptions, testThread](const std::function<Connection()>& open) {
    return shareEach(heldPrescriptions->hold<Prescription>(
        [&] {
          Connection c = open();
          return mapRows(prescriptionTable(), c, QStringLiteral("SELECT * FROM prescription ORDER BY id"));
        },
        testThread));
  };
  prescriptionQuery.ids = [dao] { return changedIds(dao->findAll()); };
  prescriptionQuery.rowsByIds = [dao](const QList<qint64>& rows) { return dao->findByIdsIncludingDeleted(rows); };
  prescriptionQuery.idOf = [](const Prescription& p) { return p.id.value_or(0); };
  Collector<SharedList<Appointment>> appointmentList(
      watchPatchedShared<Appointment>(db(), heldAppointmentWindow(appointments(), since, heldAppointments), kAppointment));
  Collector<SharedList<Prescription>> prescriptionList(
      watchPatchedShared<Prescription>(db(), std::move(prescriptionQuery), kPrescription));
  // Both reads have their rows before either gate opens, which makes sure that they overlap.
  ASSERT_TRUE(runUntil([&] { return heldAppointments->read && heldPrescriptions->read; }));

  // The prescriptions are read; their list waits for the appointments'.
  heldPrescriptions->open();
  ASSERT_TRUE(runUntil([&] { return heldPrescriptions->returned.load(); }));
  drainEvents();
  EXPECT_EQ(prescriptionList.count(), 0);
  // A read that has returned still counts as running until its rows are handed on, so the number
  // is 2 and not 1.
  EXPECT_EQ(watch_detail::readsBesideRunning(), 2);

  heldAppointments->open();
  ASSERT_TRUE(appointmentList.waitFor(1));
  // Has no wait of its own: by the time the appointments arrive, the prescriptions must have been
  // handed on with them.
  EXPECT_EQ(prescriptionList.count(), 1);
  EXPECT_EQ(changedIds(valuesOf(prescriptionList.last())), (QList<qint64>{1}));
  EXPECT_EQ(changedIds(valuesOf(appointmentList.last())), (QList<qint64>{1}));
}

// A load that has written every row of the two tables while their
// announcement still waits for indexes: the windows read those rows then,
// beside, deliver nothing before the announcement, and afterwards hold what
// their statements read, also when a write was held after their read began
// and when the writes after the announcement move rows into the window.
TEST(WindowsDuringALoad, AWindowReadBeforeTheHeldAnnouncementEqualsItsStatementAfterIt) {
  const DateTime since = DateTime::local(2024, 1, 1);
  const DateTime inside = DateTime::local(2024, 3, 1, 9);
  const DateTime outside = DateTime::local(2023, 3, 1, 9);
  // Each pass has a database of its own, so the second one starts empty again.
  for (const bool writeHeldAfterTheRead : {false, true}) {
    SCOPED_TRACE(writeHeldAfterTheRead ? "a write held after the read began" : "nothing written after the rows");
    TempDatabase temp;
    AppDatabase& db = temp.db();
    AppointmentDao& appointments = appointmentDao(db);
    PrescriptionDao& prescriptions = prescriptionDao(db);
    auto settle = [] {
      runFor(int(kTableWatchDebounce.count()) * 3);
      ASSERT_TRUE(runUntil([] { return watch_detail::readsBesideRunning() == 0; }));
    };
    Collector<SharedList<Appointment>> appointmentList(appointments.watchSharedInDataWindow(since));
    Collector<SharedList<Prescription>> prescriptionList(prescriptions.watchSharedInDataWindow(since));
    // Both windows have delivered an empty list before the load begins, so the counts below start
    // from 1.
    ASSERT_TRUE(appointmentList.waitFor(1));
    ASSERT_TRUE(prescriptionList.waitFor(1));
    settle();

    // From here the writes to the table are held back and announced together by announceHeld.
    ASSERT_TRUE(db.beginBulkLoad(kAppointment));
    ASSERT_TRUE(db.beginBulkLoad(kPrescription));
    // Prescriptions from before the window: 1-30 current through their
    // appointments inside it, 31-100 without any.
    QList<Prescription> prescriptionRows;
    for (qint64 id = 1; id <= 100; ++id) prescriptionRows << changedPrescription(id, outside);
    prescriptions.insertAllOrReplace(prescriptionRows);
    QList<Appointment> rows;
    // The appointments 1 to 30 lie inside and reach each of the prescriptions 1 to 30 once: id 1
    // belongs to 2, id 29 to 30 and id 30 to 1. So all thirty are current and the old rows 31 to
    // 300 belong to the window through them.
    for (qint64 id = 1; id <= 300; ++id)
      rows << changedAppointment(id, id % 30 + 1, (id <= 30 ? inside : outside).addSeconds(id * 60));
    for (qint64 id = 301; id <= 400; ++id) rows << changedAppointment(id, std::nullopt, inside.addSeconds(id * 60));
    appointments.insertAllOrReplace(rows);
    const quint64 heldFrom = db.heldWrites(kAppointment);
    db.buildFirstScreenIndexes(kAppointment).waitForFinished();
    db.buildFirstScreenIndexes(kPrescription).waitForFinished();
    settle();
    // The reads are over by now, yet the count is still that of the empty list: nothing is
    // delivered ahead of the announcement.
    EXPECT_EQ(appointmentList.count(), 1);
    EXPECT_EQ(prescriptionList.count(), 1);
    if (writeHeldAfterTheRead) {
      // Makes prescription 31 current after the windows were read. Lists handed over just as they
      // were read would lack both this appointment and its prescription.
      appointments.insertOrReplace(changedAppointment(401, 31, inside));
      EXPECT_EQ(db.heldWrites(kAppointment), heldFrom + 1);
    }

    db.announceHeld(kAppointment);
    db.announceHeld(kPrescription);
    ASSERT_TRUE(appointmentList.waitFor(2));
    ASSERT_TRUE(prescriptionList.waitFor(2));
    settle();
    EXPECT_EQ(changedIds(valuesOf(appointmentList.last())), changedIds(appointments.findInDataWindow(since)));
    EXPECT_EQ(changedIds(valuesOf(prescriptionList.last())), changedIds(prescriptions.findInDataWindow(since)));
    // Thirty through the appointments 1 to 30, and in the second pass prescription 31 through
    // appointment 401.
    EXPECT_EQ(prescriptionList.last().size(), writeHeldAfterTheRead ? 31 : 30);

    // After the load: a new appointment makes prescription 32 current.
    appointments.insertOrReplace(changedAppointment(402, 32, inside));
    settle();
    EXPECT_EQ(changedIds(valuesOf(appointmentList.last())), changedIds(appointments.findInDataWindow(since)));
    EXPECT_EQ(changedIds(valuesOf(prescriptionList.last())), changedIds(prescriptions.findInDataWindow(since)));
    // Waited for, so that no index is still being built when the database goes at the end of the
    // pass.
    db.buildDeferredIndexes(kAppointment).waitForFinished();
    db.buildDeferredIndexes(kPrescription).waitForFinished();
  }
}

TEST_F(RowChangesTest, TheWindowsReadWholeInIdRangesBesideEqualTheirStatements) {
  // Sparse ids over a wide span (so that the whole read goes in several
  // ranges), with ids on both sides of every multiple of 6,000; rows inside
  // and outside the window, some outside rows kept by their prescription.
  QList<qint64> ids;
  // Gives 1, 98, 195 and so on, far fewer rows than the span of ids would suggest.
  for (qint64 id = 1; id <= 24001; id += 97) ids << id;
  for (qint64 edge = 6000; edge <= 24000; edge += 6000) ids << edge - 1 << edge << edge + 1;
  ids << 24001;
  // std::unique drops only equal neighbours, so the sort must come first. Id 24001 is there more
  // than once, as the edge 24000 adds it too, and a second copy would mean a second row of the
  // same id.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  QList<Prescription> scripts;
  QList<Appointment> rows;
  for (qint64 id : ids) {
    scripts << changedPrescription(id, id % 3 ? outside : inside);
    // Three ids in four get a prescription, chosen by position in the list so that it can lie in
    // another range of ids. Appointment 1 takes the entry at index 7, which is prescription 680.
    const std::optional<qint64> prescription = id % 4 ? std::optional<qint64>(ids.at((id * 7) % ids.size())) : std::nullopt;
    rows << changedAppointment(id, prescription, id % 5 ? outside.addSeconds(id * 60) : inside.addSeconds(id * 60));
  }
  // Prescription 1, dated before the window, booked before it and in it.
  rows << changedAppointment(24002, 1, outside) << changedAppointment(24003, 1, inside);
  prescriptions().insertAllOrReplace(scripts);
  appointments().insertAllOrReplace(rows);

  Collector<SharedList<Appointment>> appointmentWindow(appointments().watchSharedInDataWindow(since));
  Collector<SharedList<Prescription>> prescriptionWindow(prescriptions().watchSharedInDataWindow(since));
  // Copies just the fields compared here. The expected digests at the end are made by the same
  // function from the rows of the statement.
  const auto digestOf = [](const Prescription& p) {
    PrescriptionDigest d;
    d.id = p.id;
    d.createdAt = p.createdAt;
    d.date = p.date;
    return d;
  };
  Collector<SharedList<PrescriptionDigest>> digestWindow(prescriptions().watchDigestsInDataWindow(since, digestOf));
  ASSERT_TRUE(appointmentWindow.waitFor(1));
  ASSERT_TRUE(prescriptionWindow.waitFor(1));
  ASSERT_TRUE(digestWindow.waitFor(1));
  const QList<Appointment> expected = appointments().findInDataWindow(since);
  // Guards against a comparison that passes because both lists are nearly empty.
  ASSERT_GT(expected.size(), 100);
  // Rows before the window kept by their prescription's date alone, and by
  // its appointment in the window alone.
  QHash<qint64, DateTime> createdOf;
  QSet<qint64> bookedInside;
  for (const Prescription& p : scripts) createdOf.insert(p.id.value_or(0), p.createdAt);
  for (const Appointment& a : rows)
    if (a.prescriptionId && !a.start.isBefore(since)) bookedInside.insert(*a.prescriptionId);
  // Says whether some row from before the window is there for one reason only: its prescription is
  // dated inside and has no appointment there, or the reverse. Rows with both reasons are left
  // out, since they would stay in the list even if a range of the read had missed one of them.
  const auto keptBy = [&](bool byDate) {
    return std::any_of(expected.begin(), expected.end(), [&](const Appointment& a) {
      if (!a.start.isBefore(since) || !a.prescriptionId) return false;
      const bool dated = !createdOf.value(*a.prescriptionId).isBefore(since);
      return byDate ? dated && !bookedInside.contains(*a.prescriptionId)
                    : !dated && bookedInside.contains(*a.prescriptionId);
    });
  };
  ASSERT_TRUE(keptBy(true));
  ASSERT_TRUE(keptBy(false));
  // The order counts as well: rows from several ranges must come together as the one statement
  // gives them.
  EXPECT_EQ(valuesOf(appointmentWindow.last()), expected);
  const QList<Prescription> expectedPrescriptions = prescriptions().findInDataWindow(since);
  // Kept by their dates and by their appointments alone, both.
  ASSERT_TRUE(std::any_of(expectedPrescriptions.begin(), expectedPrescriptions.end(),
                          [&](const Prescription& p) { return p.createdAt.isBefore(since); }));
  ASSERT_TRUE(std::any_of(expectedPrescriptions.begin(), expectedPrescriptions.end(),
                          [&](const Prescription& p) { return !p.createdAt.isBefore(since); }));
  EXPECT_EQ(valuesOf(prescriptionWindow.last()), expectedPrescriptions);
  QList<PrescriptionDigest> expectedDigests;
  for (const Prescription& p : expectedPrescriptions) expectedDigests << digestOf(p);
  EXPECT_EQ(valuesOf(digestWindow.last()), expectedDigests);
}

TEST_F(RowChangesTest, OtherTablesDeliverOnlyWhenTheWindowsIdsChange) {
  prescriptions().insertAllOrReplace({changedPrescription(1, outside), changedPrescription(2, outside)});
  appointments().insertAllOrReplace(
      {changedAppointment(1, 1, outside), changedAppointment(2, std::nullopt, inside), changedAppointment(3, 2, outside)});
  // Only appointment 2 is in at first: 1 and 3 lie before the window, and their prescriptions are
  // dated before it too.
  Collector<QList<Appointment>> window(appointmentWindow());
  ASSERT_TRUE(window.waitFor(1));
  EXPECT_EQ(changedIds(window.last()), (QList<qint64>{2}));

  Prescription renamed = changedPrescription(1, outside);
  renamed.diagnosis = QStringLiteral("geaendert");
  prescriptions().insertOrReplace(renamed);  // the window keeps its ids
  // No delivery is due, so the test lets everything run out and then looks at the count. The
  // diagnosis does not decide which appointments belong, and no appointment row was written.
  settle();
  EXPECT_EQ(window.count(), 1);

  Prescription current = changedPrescription(2, outside);
  current.activatedAt = inside;
  prescriptions().insertOrReplace(current);  // appointment 3 joins
  ASSERT_TRUE(window.waitFor(2));
  EXPECT_EQ(changedIds(window.last()), (QList<qint64>{2, 3}));
}


// A patched list holds the very row of the last list for every row it did
// not read again, and a new row for each written one: readers tell the
// rows that changed by their pointers.
TEST_F(RowChangesTest, APatchKeepsTheRowsItDidNotReadAgainAndGivesTheWrittenOnesNewRows) {
  QList<Appointment> rows;
  for (qint64 id = 1; id <= 300; ++id) rows << changedAppointment(id, std::nullopt, inside.addSeconds(id * 60));
  appointments().insertAllOrReplace(rows);
  // Delivers rows as shared pointers, which is what allows a row to be told from an equal copy.
  Collector<SharedList<Appointment>> window(appointments().watchSharedInDataWindow(since));
  ASSERT_TRUE(window.waitFor(1));

  struct Step {
    const char* name;
    std::function<void()> write;
    qint64 written;  // the row read again
  };
  const Step steps[] = {
      {"a row changed in place",
       [&] {
         Appointment a = changedAppointment(5, std::nullopt, inside.addSeconds(5 * 60));
         a.units = 3;
         appointments().insertOrReplace(a);
       },
       5},
      {"a row joins", [&] { appointments().insertOrReplace(changedAppointment(400, std::nullopt, inside)); }, 400},
      {"a row leaves", [&] { appointments().insertOrReplace(changedAppointment(7, std::nullopt, outside)); }, 7},
  };
  for (const Step& step : steps) {
    // This copy also keeps the old rows alive, so a new row cannot be given the address of a freed
    // one and pass for it.
    const SharedList<Appointment> before = window.last();
    QHash<qint64, const Appointment*> rowOf;
    for (const Shared<Appointment>& row : before) rowOf.insert(row->id.value_or(0), row.get());
    const qsizetype count = window.count();
    step.write();
    ASSERT_TRUE(window.waitFor(count + 1)) << step.name;
    settle();
    const SharedList<Appointment> after = window.last();
    EXPECT_EQ(valuesOf(after), appointments().findInDataWindow(since)) << step.name;
    for (const Shared<Appointment>& row : after) {
      const qint64 id = row->id.value_or(0);
      // For the row that joins, the lookup finds nothing and gives a null pointer, which differs
      // from any row. The row that leaves does not appear in the new list, so in that step the
      // loop checks only the rows that were kept.
      if (id == step.written)
        EXPECT_NE(rowOf.value(id), row.get()) << step.name;
      else
        EXPECT_EQ(rowOf.value(id), row.get()) << step.name << ": row " << id;
    }
  }
}

}  // namespace
