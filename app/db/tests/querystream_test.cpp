/*
 * Tests the table-watching streams, first watchedRun alone over a hand-fed source of table names,
 * then the DAO streams and the row mapping over a temporary database. In the first group a test
 * adds names to a controller, lets drainEvents carry them through, and reads from shared counters
 * how often the query ran. In the second, rows are written through the DAOs, whose announcements
 * make the streams emit, and a Collector gathers the values; the number given to waitFor is the
 * total since subscribing, not the number of new ones. The mapping tests store rows, read them
 * back whole and compare them with what was written, in places down to the address of the text
 * data.
 */
#include "dao_fixture.h"
#include "db/QueryStream.h"
#include "db/TableDaos.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// A watched run over our own announcement source, counting its runs.
struct CountingRun {
  // Stands in the place of a database's announcements: a test adds the name of a table here to say
  // that the table was written.
  StreamController<QString> changes;
  // Shared with the closure inside the stream, so a test can read the count while the stream owns
  // the closure. Run n returns n, so each emitted value also tells which run made it.
  std::shared_ptr<int> runs = std::make_shared<int>(0);
  // Looked at anew in each run, so a test can switch it between two announcements. The count goes
  // up before the throw, so a failed run still uses up its number.
  std::shared_ptr<bool> fail = std::make_shared<bool>(false);
  // Declared last and therefore destroyed first, before the controller whose stream it was built
  // on.
  Stream<int> stream;

  CountingRun() {
    // The closure takes copies of the pointers and not this, so it does not depend on where the
    // struct lives or how long it lasts.
    auto r = runs;
    auto f = fail;
    stream = watchedRun<int>(changes.stream(), QStringLiteral("patient"), [r, f] {
      ++*r;
      if (*f) throw std::runtime_error("run failed");
      return *r;
    });
  }
};

TEST(WatchedRun, FirstListenerStartsTheFirstRunAfterTheSubscribingCall) {
  CountingRun q;
  // Draining before the first check gives work queued by the construction a chance to run, so the
  // zero covers queued runs as well as immediate ones.
  drainEvents();
  EXPECT_EQ(*q.runs, 0);  // building the stream runs nothing
  Collector<int> a(q.stream);
  EXPECT_EQ(a.count(), 0);  // nothing inside the subscribing call
  EXPECT_EQ(*q.runs, 0);
  drainEvents();
  EXPECT_EQ(*q.runs, 1);
  EXPECT_EQ(*a.values, (QList<int>{1}));
}

TEST(WatchedRun, RunsAgainOnlyForItsOwnTableAndEmitsUnchangedResults) {
  CountingRun q;
  Collector<int> a(q.stream);
  drainEvents();
  // Another table's name is drained like the watched one, so a run it had started would show in
  // the count.
  q.changes.add(QStringLiteral("appointment"));
  drainEvents();
  EXPECT_EQ(*q.runs, 1);
  // Two names before a single drain: the first run gave 1 and these give 2 and 3. If the pair were
  // merged, the count would stop at 2 and the list at {1, 2}.
  q.changes.add(QStringLiteral("patient"));
  q.changes.add(QStringLiteral("patient"));
  drainEvents();
  EXPECT_EQ(*q.runs, 3);  // each announcement one run, none merged
  EXPECT_EQ(*a.values, (QList<int>{1, 2, 3}));
}

TEST(WatchedRun, ListenersShareRunsAndALateOneWaitsForTheNextAnnouncement) {
  CountingRun q;
  Collector<int> a(q.stream);
  Collector<int> b(q.stream);  // joins before the first run completes
  drainEvents();
  EXPECT_EQ(*q.runs, 1);
  EXPECT_EQ(*b.values, (QList<int>{1}));

  // Run 1 ended in the drain above, so this listener joins a stream that has already emitted. Its
  // first value is 2, from the run that the next "patient" starts.
  Collector<int> late(q.stream);
  drainEvents();
  EXPECT_EQ(late.count(), 0);  // the last result is not kept
  EXPECT_EQ(*q.runs, 1);
  q.changes.add(QStringLiteral("patient"));
  drainEvents();
  EXPECT_EQ(*q.runs, 2);
  EXPECT_EQ(*late.values, (QList<int>{2}));
  EXPECT_EQ(*a.values, (QList<int>{1, 2}));
}

TEST(WatchedRun, FailedRunGoesToTheUncaughtHandlerAndTheStreamGoesOn) {
  // Put in place before the stream exists, so that it is there when the run throws during the
  // first drain.
  UncaughtErrorCapture uncaught;
  CountingRun q;
  *q.fail = true;
  Collector<int> a(q.stream);
  drainEvents();
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(*a.errors, 0);  // not delivered to the listener
  // Comparing with a whole list of one message also shows that the failure was reported exactly
  // once.
  ASSERT_EQ(uncaught.messages(), QStringList{QStringLiteral("run failed")});
  *q.fail = false;
  q.changes.add(QStringLiteral("patient"));
  drainEvents();
  // The failed run took number 1, so the first value that arrives is 2: the subscription outlived
  // the error.
  EXPECT_EQ(*a.values, (QList<int>{2}));
}

TEST(WatchedRun, StopsForGoodWhenTheLastListenerLeaves) {
  CountingRun q;
  {
    // The Collector's lifetime is its subscription. Leaving the block cancels it, and as no other
    // listener is left, the watch ends with it.
    Collector<int> a(q.stream);
    drainEvents();
  }
  q.changes.add(QStringLiteral("patient"));
  drainEvents();
  EXPECT_EQ(*q.runs, 1);
  // Subscribing again does not wake the watch: the newcomer is told that the stream is done, gets
  // no value, and the count stays at the 1 from the block above.
  Collector<int> again(q.stream);
  drainEvents();
  EXPECT_TRUE(*again.done);
  EXPECT_EQ(again.count(), 0);
  EXPECT_EQ(*q.runs, 1);
}

TEST(WatchedRun, CancelBeforeTheFirstRunRunsNothing) {
  CountingRun q;
  {
    // Subscribed and gone again with no drain between, so the first run is still pending when its
    // only listener leaves.
    Collector<int> a(q.stream);
  }
  drainEvents();
  EXPECT_EQ(*q.runs, 0);
}

TEST(WatchedRun, EndsWhenTheAnnouncementsEnd) {
  CountingRun q;
  Collector<int> a(q.stream);
  drainEvents();
  // The listener is still subscribed here, so the done it sees comes from the source's end and not
  // from a cancellation.
  q.changes.close();
  drainEvents();
  EXPECT_TRUE(*a.done);
}

TEST(WatchedRun, SubscriptionKeepsTheStreamAliveWithoutTheHandle) {
  StreamController<QString> changes;
  auto runs = std::make_shared<int>(0);
  // Optional so that the collector can be made inside the block, where the stream handle lives,
  // and still outlast it.
  std::optional<Collector<int>> a;
  {
    Stream<int> s = watchedRun<int>(changes.stream(), QStringLiteral("t"), [runs] { return ++*runs; });
    // The handle goes at the end of this block, before anything has been drained. From then on the
    // subscription alone must keep the watch going, through the first run and the one after the
    // announcement.
    a.emplace(s);
  }
  drainEvents();
  changes.add(QStringLiteral("t"));
  drainEvents();
  EXPECT_EQ(*a->values, (QList<int>{1, 2}));
  EXPECT_FALSE(*a->done);
}

// GoogleTest builds a new fixture object for each test, so each has a database of its own and the
// tests can use the same ids without meeting each other's rows.
class QueryStreamTest : public ::testing::Test {
 protected:
  TempDatabase temp_;
  AppDatabase& db() { return temp_.db(); }
  // Two calls with the same id differ at most in the flag, so writing patient(1, true) over
  // patient(1) is a soft delete by replacement, with the other columns as they were.
  static Patient patient(qint64 id, bool deleted = false) {
    Patient p;
    p.id = id;
    p.firstName = QStringLiteral("Max");
    p.lastName = QStringLiteral("Muster");
    p.officeId = 1;
    p.deleted = deleted;
    return p;
  }
};

TEST_F(QueryStreamTest, WatchByIdFollowsTheSoftDeleteFlag) {
  auto& dao = patientDao(db());
  // Written before the subscription, so it adds no emission: the first value is the stream's own
  // first read, and the second comes from the soft delete.
  dao.insertOrReplace(patient(1));
  Collector<std::optional<Patient>> one(dao.watchById(1));
  ASSERT_TRUE(one.waitFor(1));
  ASSERT_TRUE(one.last().has_value());
  // The row stays in the table with its flag set; the watch by id answers for it as for a row that
  // is not there.
  dao.insertOrReplace(patient(1, true));
  ASSERT_TRUE(one.waitFor(2));
  EXPECT_FALSE(one.last().has_value());
}

// Announcements name a table and not a row, so a watch of id 42 emits again when id 1 is written,
// although its result is the same empty one.
TEST_F(QueryStreamTest, WatchByIdOfAMissingRowEmitsNoValueAtEveryAnnouncement) {
  auto& dao = patientDao(db());
  Collector<std::optional<Patient>> missing(dao.watchById(42));
  ASSERT_TRUE(missing.waitFor(1));
  EXPECT_FALSE(missing.last().has_value());
  dao.insertOrReplace(patient(1));  // another row of the table
  ASSERT_TRUE(missing.waitFor(2));
  EXPECT_FALSE(missing.last().has_value());
  // A write to another table leaves the stream silent.
  Therapist t;
  t.id = 1;
  t.officeId = 1;
  therapistDao(db()).insertOrReplace(t);
  // There is no emission to wait for, so the events are drained and the count must still be 2.
  drainEvents();
  EXPECT_EQ(missing.count(), 2);
}

// The office has nothing set but its id and must come through both watches all the same.
TEST_F(QueryStreamTest, TablesWithoutFlagEmitTheirRowWhateverItHolds) {
  Office o;
  o.id = 3;
  officeDao(db()).insertOrReplace(o);
  Collector<std::optional<Office>> byId(officeDao(db()).watchById(3));
  Collector<std::optional<Office>> byOfficeId(officeDao(db()).watchOfficeById(3));
  ASSERT_TRUE(byId.waitFor(1));
  ASSERT_TRUE(byOfficeId.waitFor(1));
  EXPECT_EQ(byId.last()->id, 3);
  EXPECT_EQ(byOfficeId.last()->id, 3);
}

TEST_F(QueryStreamTest, FirstOfficeAppearsWithTheFirstRow) {
  // The table is empty at this point, so the first emission has no value; it is the insert below
  // that brings the second one.
  Collector<std::optional<Office>> first(officeDao(db()).watchFirstOffice());
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_FALSE(first.last().has_value());
  Office o;
  o.id = 9;
  officeDao(db()).insertOrReplace(o);
  ASSERT_TRUE(first.waitFor(2));
  EXPECT_EQ(first.last()->id, 9);
}

TEST_F(QueryStreamTest, UnreadableRowSilencesTheStreamUntilItIsMended) {
  UncaughtErrorCapture uncaught;
  auto& dao = patientDao(db());
  dao.insertOrReplace(patient(1));
  // Goes through the connection itself, past the DAO, to put a text where officeId expects a
  // number.
  temp_.connection().exec(QStringLiteral("UPDATE patient SET officeId = 'kein' WHERE id = 1"));
  Collector<QList<Patient>> all(dao.watchAll());
  // The stream's first run meets the bad row here. One unreadable row fails the whole list, so
  // nothing is emitted, and the error goes to the uncaught handler instead of the listener.
  drainEvents();
  EXPECT_EQ(all.count(), 0);
  EXPECT_EQ(*all.errors, 0);
  ASSERT_EQ(uncaught.errors().size(), 1u);
  // Throwing the captured exception once more lets its type be checked and not only its presence.
  EXPECT_THROW(std::rethrow_exception(uncaught.errors().front()), RowReadError);
  dao.insertOrReplace(patient(1));  // mends the row and announces the table
  ASSERT_TRUE(all.waitFor(1));
  EXPECT_EQ(all.last().size(), 1);
}

TEST_F(QueryStreamTest, SoftDeletedInsertStillMakesEveryStreamOfTheTableEmit) {
  Collector<QList<Appointment>> appointments(appointmentDao(db()).watchAll());
  ASSERT_TRUE(appointments.waitFor(1));
  Appointment a;
  a.id = 1;
  // watchAll leaves deleted rows out, so the second list is as empty as the first: what makes the
  // stream emit is the announcement, not a different result.
  a.deleted = true;
  appointmentDao(db()).insertOrReplace(a);
  ASSERT_TRUE(appointments.waitFor(2));
  EXPECT_TRUE(appointments.last().isEmpty());
  patientDao(db()).insertOrReplace(patient(1));
  drainEvents();
  EXPECT_EQ(appointments.count(), 2);
}

TEST_F(QueryStreamTest, ListOrdersOfTheTableStreams) {
  // Takes the id, then the booking day and the value day in March 2024.
  auto tx = [](qint64 id, int bookingDay, int valueDay) {
    BankTransaction t;
    t.id = id;
    t.bookingDate = DateTime::local(2024, 3, bookingDay);
    t.valueDate = DateTime::local(2024, 3, valueDay);
    return t;
  };
  // The booking days are 1, 5 and 5, the value days 1, 2 and 7. Newest booking first puts 2 and 3
  // before 1, and the later value date, 7 against 2, puts 3 before 2.
  bankTransactionDao(db()).insertAllOrReplace({tx(1, 1, 1), tx(2, 5, 2), tx(3, 5, 7)});
  Collector<QList<BankTransaction>> bank(bankTransactionDao(db()).watchAll());
  ASSERT_TRUE(bank.waitFor(1));
  QList<qint64> ids;
  for (const auto& t : bank.last()) ids << *t.id;
  EXPECT_EQ(ids, (QList<qint64>{3, 2, 1}));
}

// --- Mapping whole results ----------------------------------------------------

namespace mapping {

// What a mapped appointment holds: its stored form and the malformed mark.
QString storedForm(const Appointment& a) {
  QStringList parts;
  // Works on the values as they would be stored, so two appointments get the same text when their
  // stored columns agree.
  for (const SqlValue& v : appointmentTable().toRow(a)) parts << sqlValueText(v);
  // Added beside the columns, so that a mapping which loses the mark is noticed even where every
  // stored value matches.
  if (a.readAsMalformed) parts << QStringLiteral("malformed");
  return parts.join(QLatin1Char('|'));
}

// The stored forms of a mapped result, or the column it failed on.
template <class F>
QStringList streamOutcomeOf(F&& map) {
  // An error becomes a list of one entry, such as "unreadable start", so a single comparison
  // covers results and failures alike. Exceptions of other types are not caught and fail the test.
  try {
    QStringList out;
    for (const Appointment& a : map()) out << storedForm(a);
    return out;
  } catch (const RowReadError& e) {
    return {QStringLiteral("unreadable ") + e.column()};
  }
}

// The yardstick for the whole-result mapping: each row goes through fromRow by itself, in the
// order of the list, and the first unreadable one ends the loop with its exception.
QList<Appointment> oneByOne(const QList<Row>& rows) {
  QList<Appointment> out;
  for (const Row& r : rows) out << appointmentTable().fromRow(r);
  return out;
}

}  // namespace mapping

TEST_F(QueryStreamTest, WholeResultsMapLikeTheirRowsOneByOne) {
  using namespace mapping;
  Appointment plain;
  plain.id = 1;
  plain.patientId = 4;
  plain.therapistId = 2;
  plain.prescriptionId = 9;
  plain.officeId = 1;
  plain.start = DateTime::local(2024, 3, 7, 9);
  plain.end = DateTime::local(2024, 3, 7, 10);
  plain.note = QStringLiteral("Rücken");
  plain.createdAt = DateTime::local(2024, 3, 1);
  plain.homeVisit = true;
  Appointment deleted = plain;
  deleted.id = 2;
  deleted.deleted = true;
  deleted.status = QStringLiteral("canceledByPatient");
  Appointment malformed = plain;  // stored deleted at the epoch, read back with its mark
  malformed.id = 3;
  malformed.readAsMalformed = true;
  appointmentDao(db()).insertAllOrReplace({plain, deleted, malformed});
  Connection& c = temp_.connection();

  const QString all = QStringLiteral("SELECT * FROM appointment ORDER BY id");
  // What comes back is not what was built: the row is deleted and both its times are the epoch,
  // while the mark is kept. The expectation therefore needs a copy with these changes.
  Appointment malformedRead = malformed;
  malformedRead.deleted = true;
  malformedRead.start = malformedRead.end = DateTime::fromMillisecondsSinceEpoch(0);
  // Checks the yardstick against forms built by hand before it is used as one. Otherwise the
  // comparisons below could pass with both ways of mapping wrong in the same manner.
  EXPECT_EQ(streamOutcomeOf([&] { return oneByOne(c.query(all)); }),
            (QStringList{storedForm(plain), storedForm(deleted), storedForm(malformedRead)}));

  struct Case {
    const char* label;
    QString sql;
  };
  const std::vector<Case> statements = {
      {"every column", all},
      {"other column order, optional columns left out",
       QStringLiteral("SELECT deleted, `end`, start, video_therapy, blocker, homeVisit, nonBillable, type, status, "
                      "officeId, therapistId, patientId, id FROM appointment ORDER BY id DESC")},
      {"a column twice, the first one counts",
       QStringLiteral("SELECT 'x' AS note, * FROM appointment ORDER BY id")},
      {"start missing and units of the wrong kind: the read order names start",
       QStringLiteral("SELECT id, patientId, therapistId, officeId, 'x' AS units, `end`, status, type, nonBillable, "
                      "homeVisit, blocker, video_therapy, deleted FROM appointment")},
  };
  for (const auto& s : statements) {
    const QList<Row> rows = c.query(s.sql);
    // Worked out anew for each statement from the rows of that same statement, so a failure to
    // read is as valid an expectation as a list.
    const QStringList want = streamOutcomeOf([&] { return oneByOne(rows); });
    // One overload maps rows already fetched, the other runs the statement itself; both must give
    // the same values in the same order, or fail on the same column.
    EXPECT_EQ(streamOutcomeOf([&] { return mapRows(appointmentTable(), rows); }), want) << s.label;
    EXPECT_EQ(streamOutcomeOf([&] { return mapRows(appointmentTable(), c, s.sql); }), want) << s.label;
  }
  // The loop shows only that the ways of mapping agree. This fixes the answer itself: with start
  // absent and units holding a text, the error must name start.
  EXPECT_EQ(streamOutcomeOf([&] { return mapRows(appointmentTable(), c, statements.back().sql); }),
            QStringList{QStringLiteral("unreadable start")});

  // Rows of different statements in one list: each is read by its own columns.
  QList<Row> mixed = c.query(statements[1].sql);
  // The second statement has fewer columns in another order and the third has note twice, so a
  // column layout remembered from the first row would misread the rows that follow.
  mixed += c.query(all);
  mixed += c.query(statements[2].sql);
  EXPECT_EQ(streamOutcomeOf([&] { return mapRows(appointmentTable(), mixed); }), streamOutcomeOf([&] { return oneByOne(mixed); }));
}

TEST_F(QueryStreamTest, RowsOfOneReadShareTheirRepeatedShortTextsAndKeepEveryValue) {
  const QString longNote = QStringLiteral("Patient bringt die aktuellen MRT-Bilder und den Arztbrief mit.");
  QList<Appointment> rows;
  for (int i = 1; i <= 3; ++i) {
    Appointment a;
    a.id = i;
    a.patientId = 4;
    a.therapistId = 2;
    a.officeId = 1;
    a.start = DateTime::local(2024, 3, 7, 8 + i);
    a.end = DateTime::local(2024, 3, 7, 9 + i);
    a.status = QStringLiteral("completed");
    a.note = longNote;
    rows << a;
  }
  rows[1].statusReason = QString(QLatin1String(""));  // empty, not absent
  // Leaves "completed" to the first two rows, which are the pair whose status data is compared
  // below.
  rows[2].status = QStringLiteral("planned");
  appointmentDao(db()).insertAllOrReplace(rows);

  const QList<Appointment> read =
      mapRows(appointmentTable(), temp_.connection(), QStringLiteral("SELECT * FROM appointment ORDER BY id"));
  // An ASSERT, because the indexed reads after it need all three rows to be there.
  ASSERT_EQ(read.size(), 3);
  for (qsizetype i = 0; i < 3; ++i) EXPECT_EQ(read[i], rows[i]) << i;
  // The first row never had a reason and the second has an empty one; the two must not fall
  // together on the way through the file.
  EXPECT_FALSE(read[0].statusReason.has_value());
  ASSERT_TRUE(read[1].statusReason.has_value());
  EXPECT_TRUE(read[1].statusReason->isEmpty());
  // One copy of a repeated short text; a long one stays each row's own.
  EXPECT_EQ(read[0].status->constData(), read[1].status->constData());
  // No row sets type, so the copy shared here is of a value that the rows hold without the test's
  // doing.
  EXPECT_EQ(read[0].type->constData(), read[2].type->constData());
  // Compares addresses and not contents: the notes are equal, but each row has its own block.
  EXPECT_NE(read[0].note.view().data(), read[1].note.view().data());
}

}  // namespace

// The coded texts of prescriptions and patients, and the patient's seldom
// set ones, are held in their compact forms: each row reads back what it
// stored, unset, empty, a short code or a long text, and the rows share one
// copy of a repeated code.
TEST_F(QueryStreamTest, PrescriptionAndPatientTextsReadAsStoredWhateverTheirForm) {
  const QString longText = QStringLiteral("Verordnung außerhalb des Regelfalls, Begründung liegt der Praxis vor.");
  // One value for each form. Row i gets values[i] in each of the varied fields, so after reading,
  // these fields of one row must equal each other.
  const QList<std::optional<QString>> values = {std::nullopt, QString(QLatin1String("")), QStringLiteral("law"),
                                                QStringLiteral("private"), longText};
  QList<Prescription> prescriptions;
  QList<Patient> patients;
  for (qsizetype i = 0; i < values.size(); ++i) {
    const std::optional<QString>& v = values[i];
    Prescription p;
    // Ids rise with i, so ORDER BY id brings row i back at index i, which the comparisons by index
    // rely on.
    p.id = i + 1;
    p.patientId = 4;
    p.officeId = 1;
    p.createdAt = DateTime::local(2024, 3, 7);
    p.insuredType = v;
    p.formType = v;
    p.prescriptionCategory = v;
    p.coPaymentStatus = v;
    p.therapyType = v;
    p.leadSymptoms = v;
    p.indicationKey = v;
    p.diagnosis = v;  // held apart in a block of its own, for comparison
    prescriptions << p;
    Patient q;
    q.id = i + 1;
    q.officeId = 1;
    q.firstName = QStringLiteral("Erika");
    q.lastName = QStringLiteral("Muster");
    q.title = v;
    q.gender = v;
    q.insuranceType = v;
    q.insuredStatus = v;
    q.preferredTherapistGender = v;
    q.salutation = v;
    q.insuredPerson = v;
    q.imageUrl = v;
    q.previousNames = v;
    patients << q;
  }
  prescriptionDao(db()).insertAllOrReplace(prescriptions);
  patientDao(db()).insertAllOrReplace(patients);

  const QList<Prescription> readPrescriptions =
      mapRows(prescriptionTable(), temp_.connection(), QStringLiteral("SELECT * FROM prescription ORDER BY id"));
  const QList<Patient> readPatients =
      mapRows(patientTable(), temp_.connection(), QStringLiteral("SELECT * FROM patient ORDER BY id"));
  ASSERT_EQ(readPrescriptions.size(), values.size());
  ASSERT_EQ(readPatients.size(), values.size());
  for (qsizetype i = 0; i < values.size(); ++i) {
    // Names the value in the message of a failure, with a label for the unset one, as the index
    // alone would say little.
    SCOPED_TRACE(values[i].value_or(QStringLiteral("(unset)")).toStdString());
    const Prescription& p = readPrescriptions[i];
    EXPECT_EQ(p, prescriptions[i]);
    // The diagnosis is held in another way than the coded texts, so agreeing with it shows that
    // the form of storage does not alter the value.
    EXPECT_EQ(p.formType.toOptional(), p.diagnosis.toOptional());
    EXPECT_EQ(p.insuredType.toOptional(), p.diagnosis.toOptional());
    EXPECT_EQ(p.indicationKey.toOptional(), p.diagnosis.toOptional());
    EXPECT_EQ(p.toJson()["form_type"], prescriptions[i].toJson()["form_type"]);
    const Patient& q = readPatients[i];
    EXPECT_EQ(q, patients[i]);
    // The patient and the prescription at one index were built from the same value, so the
    // patient's fields can be held against the prescription's diagnosis too.
    EXPECT_EQ(q.gender.toOptional(), p.diagnosis.toOptional());
    EXPECT_EQ(q.salutation.toOptional(), p.diagnosis.toOptional());
    EXPECT_EQ(q.insuredPerson.toOptional(), p.diagnosis.toOptional());
    EXPECT_EQ(q.previousNames.toOptional(), p.diagnosis.toOptional());
  }
  // An empty text stays apart from an unset one.
  EXPECT_FALSE(readPrescriptions[0].formType.has_value());
  ASSERT_TRUE(readPrescriptions[1].formType.has_value());
  EXPECT_TRUE(readPrescriptions[1].formType->isEmpty());
  EXPECT_TRUE(readPatients[1].insuredPerson.has_value());
  // One copy of a repeated code, whichever row and column it was read from.
  EXPECT_EQ(readPrescriptions[2].insuredType->constData(), readPatients[2].insuranceType->constData());
  // Index 2 carries "law" in all its varied fields. Here the two columns belong to one row, while
  // the check before it goes across two tables.
  EXPECT_EQ(readPrescriptions[2].formType->constData(), readPrescriptions[2].coPaymentStatus->constData());
}

// The note and the report are held apart from the row: unset, empty and set
// texts read back as stored.
TEST_F(QueryStreamTest, AnAppointmentsNoteReadsAsStoredWhetherSetEmptyOrUnset) {
  const QList<std::optional<QString>> notes = {std::nullopt, QString(QLatin1String("")),
                                               QStringLiteral("Bringt die MRT-Bilder mit.")};
  QList<Appointment> rows;
  for (qsizetype i = 0; i < notes.size(); ++i) {
    Appointment a;
    a.id = i + 1;
    a.patientId = 4;
    a.therapistId = 2;
    a.officeId = 1;
    a.start = DateTime::local(2024, 3, 7, 8 + int(i));
    a.end = DateTime::local(2024, 3, 7, 9 + int(i));
    a.note = notes[i];
    // Gets the same text as the note, so that the two fields can be compared with each other after
    // reading.
    a.report = notes[i];
    rows << a;
  }
  appointmentDao(db()).insertAllOrReplace(rows);
  const QList<Appointment> read =
      mapRows(appointmentTable(), temp_.connection(), QStringLiteral("SELECT * FROM appointment ORDER BY id"));
  ASSERT_EQ(read.size(), notes.size());
  for (qsizetype i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i], rows[i]);
    EXPECT_EQ(read[i].note.toOptional(), read[i].report.toOptional());
    // Looks at presence apart from the text, so that a failure shows whether an unset note turned
    // into an empty one or the other way round.
    EXPECT_EQ(read[i].note.has_value(), notes[i].has_value());
    EXPECT_EQ(read[i].toJson()["note"], rows[i].toJson()["note"]);
  }
  EXPECT_TRUE(read[1].note->isEmpty());
}

// The rows' free texts are held in one byte a character where they can be:
// every text reads back from the file exactly as stored, and goes on to the
// backend's row as it came, whatever its characters: none, empty, Latin-1 to
// its last character, past it and surrogate pairs (a lone surrogate the file
// cannot hold: its UTF-8 has none).
TEST_F(QueryStreamTest, TheRowsFreeTextsReadBackFromTheFileAndGoToTheBackendAsStored) {
  // The fourth text ends in U+00FF, the last Latin-1 character. The fifth has the euro sign and
  // the sixth a surrogate pair and U+0100, all past Latin-1. The last is 300 characters long but
  // 600 bytes in UTF-8, so a mix-up of the two lengths would show.
  const QList<std::optional<QString>> texts = {
      std::nullopt,
      QString(QLatin1String("")),
      QStringLiteral("Rückruf unter 0761 123456, bitte vormittags."),
      QStringLiteral("ÿ am Ende") + QChar(0xff),
      QStringLiteral("Zuzahlung 10 € erhalten"),
      QStringLiteral("Schmerz 😀 gebessert, Ā"),
      QString(300, QChar(u'ä'))};
  QList<Appointment> appointments;
  QList<Prescription> prescriptions;
  QList<Patient> patients;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const std::optional<QString>& text = texts[i];
    Appointment a;
    a.id = i + 1;
    a.patientId = 4;
    a.therapistId = 2;
    a.officeId = 1;
    a.start = DateTime::local(2024, 3, 7, 8 + int(i));
    a.end = DateTime::local(2024, 3, 7, 9 + int(i));
    a.note = text;
    // Walks the list from its end: with seven texts, row 0 has an unset note beside a report of
    // 300 characters. Mixing up the two fields shows in each row but the middle one, where both
    // get the same text.
    a.report = texts[texts.size() - 1 - i];
    appointments << a;
    Prescription p;
    p.id = i + 1;
    p.patientId = 4;
    p.officeId = 1;
    p.createdAt = DateTime::local(2024, 3, 7);
    p.diagnosis = text;
    p.therapyGoals = texts[texts.size() - 1 - i];
    prescriptions << p;
    Patient q = patient(i + 1);
    q.notes = text;
    q.email = text;
    q.phoneNumber = texts[texts.size() - 1 - i];
    q.insuranceNumber = text;
    patients << q;
  }
  appointmentDao(db()).insertAllOrReplace(appointments);
  prescriptionDao(db()).insertAllOrReplace(prescriptions);
  patientDao(db()).insertAllOrReplace(patients);

  const QList<Appointment> readAppointments =
      mapRows(appointmentTable(), temp_.connection(), QStringLiteral("SELECT * FROM appointment ORDER BY id"));
  const QList<Prescription> readPrescriptions =
      mapRows(prescriptionTable(), temp_.connection(), QStringLiteral("SELECT * FROM prescription ORDER BY id"));
  const QList<Patient> readPatients =
      mapRows(patientTable(), temp_.connection(), QStringLiteral("SELECT * FROM patient ORDER BY id"));
  ASSERT_EQ(readAppointments.size(), texts.size());
  ASSERT_EQ(readPrescriptions.size(), texts.size());
  ASSERT_EQ(readPatients.size(), texts.size());
  for (qsizetype i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].value_or(QStringLiteral("(unset)")).toStdString());
    const std::optional<QString>& text = texts[i];
    const std::optional<QString>& other = texts[texts.size() - 1 - i];
    const Appointment& a = readAppointments[i];
    // The row comparison sets two model objects side by side; the lines after it go back to the
    // plain strings the rows were filled from.
    EXPECT_EQ(a, appointments[i]);
    EXPECT_EQ(a.note.toOptional(), text);
    EXPECT_EQ(a.report.toOptional(), other);
    const Prescription& p = readPrescriptions[i];
    EXPECT_EQ(p, prescriptions[i]);
    EXPECT_EQ(p.diagnosis.toOptional(), text);
    EXPECT_EQ(p.therapyGoals.toOptional(), other);
    const Patient& q = readPatients[i];
    EXPECT_EQ(q, patients[i]);
    EXPECT_EQ(q.notes.toOptional(), text);
    EXPECT_EQ(q.email.toOptional(), text);
    EXPECT_EQ(q.phoneNumber.toOptional(), other);
    EXPECT_EQ(q.insuranceNumber.toOptional(), text);
    // On to the backend's row and back: the same texts, set or not.
    const Json appointmentJson = a.toJson(), prescriptionJson = p.toJson(), patientJson = q.toJson();
    // The expected values come from the rows as built, so a text that was read must go out just as
    // one that was never stored, whether set or not.
    for (const char* key : {"note", "report"}) EXPECT_EQ(appointmentJson[key], appointments[i].toJson()[key]) << key;
    for (const char* key : {"diagnosis", "therapy_goals"})
      EXPECT_EQ(prescriptionJson[key], prescriptions[i].toJson()[key]) << key;
    for (const char* key : {"notes", "email", "phone_number", "insurance_number"})
      EXPECT_EQ(patientJson[key], patients[i].toJson()[key]) << key;
    // Appointments are compared whole after the way back from JSON, prescriptions and patients by
    // the texts that are varied here.
    EXPECT_EQ(Appointment::fromJson(appointmentJson), appointments[i]);
    EXPECT_EQ(Prescription::fromJson(prescriptionJson).diagnosis.toOptional(), text);
    EXPECT_EQ(Prescription::fromJson(prescriptionJson).therapyGoals.toOptional(), other);
    const Patient back = Patient::fromJson(patientJson);
    EXPECT_EQ(back.notes.toOptional(), text);
    EXPECT_EQ(back.phoneNumber.toOptional(), other);
  }
}

// A short text a result repeats is held once in the packed form too: the
// prescriptions' copies of one town and one doctor share one block, and
// every row still reads its own value.
TEST_F(QueryStreamTest, PackedTextsARepeatsShareOneBlockAndReadAsStored) {
  // Lörrach stands at 0 and 2, Köln with its emoji at 3 and 4, and Kehl once, so there is a
  // repeated text within Latin-1, one past it, and one without a twin.
  const QList<QString> towns = {QStringLiteral("Lörrach"), QStringLiteral("Kehl"), QStringLiteral("Lörrach"),
                                QStringLiteral("Köln 😀"), QStringLiteral("Köln 😀")};
  QList<Prescription> rows;
  for (qsizetype i = 0; i < towns.size(); ++i) {
    Prescription p;
    p.id = i + 1;
    p.patientId = 4;
    p.officeId = 1;
    p.createdAt = DateTime::local(2024, 3, 7);
    p.patientCity = towns[i];
    p.doctor = QStringLiteral("Dr. med. Schäfer");
    // Runs from 100000000 to 100000004, different in each row, to have short texts that must not
    // share a block.
    p.doctorLanr = QString::number(100000000 + i);
    rows << p;
  }
  prescriptionDao(db()).insertAllOrReplace(rows);
  const SharedList<Prescription> read = mapSharedRows(prescriptionTable(), temp_.connection(),
                                                      QStringLiteral("SELECT * FROM prescription ORDER BY id"));
  ASSERT_EQ(read.size(), towns.size());
  for (qsizetype i = 0; i < towns.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(*read[i], rows[i]);
    EXPECT_EQ(*read[i]->patientCity, towns[i]);
    // All rows name the same doctor, so each must point at the block of row 0.
    EXPECT_EQ(read[i]->doctor.view().data(), read[0]->doctor.view().data());
    // Pairs each row with those before it: the addresses must be equal exactly when the towns are.
    // Rows 2 and 0 share a block, rows 3 and 0 do not.
    for (qsizetype j = 0; j < i; ++j)
      EXPECT_EQ(read[i]->patientCity.view().data() == read[j]->patientCity.view().data(), towns[i] == towns[j]) << j;
  }
  EXPECT_NE(read[0]->doctorLanr.view().data(), read[1]->doctorLanr.view().data());
}
