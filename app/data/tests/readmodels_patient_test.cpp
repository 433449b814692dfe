// The patient list, one patient and the therapists over a real encrypted
// database file, and the order of the patient list.
#include "data/readmodels/PatientReadModels.h"

#include "ReadModelRows.h"

namespace tolvane {
namespace {

using testing::Collector;
using testing::dayAt10;
using testing::runUntil;

class PatientReadModelTest : public testing::ReadModelTest {
 protected:
  // Kurz (10) has therapist 1 and a visit in two days; Adler (11) has neither. The tests count on
  // these ids and replace some of the rows by writing the same id again.
  void fill() {
    db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Anna")));
    db::patientDao(*database).insertOrReplace(testing::patientRow(10, QStringLiteral("Kurz"), 1));
    db::patientDao(*database).insertOrReplace(testing::patientRow(11, QStringLiteral("Adler")));
    db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(100, 10, 2));
  }
  static QStringList names(const PatientItems& list) {
    QStringList out;
    for (const auto& p : list) out << p->patient.lastName;
    return out;
  }
};

TEST_F(PatientReadModelTest, ListCombinesAndFollowsEverySource) {
  fill();
  PatientRepository repo(entities(), combiner);
  Collector<PatientItems> screen(repo.watchPatientList());
  ASSERT_TRUE(screen.waitFor(1));
  // Kurz comes before Adler against the alphabet, because patients with a next appointment stand
  // ahead of those without one.
  EXPECT_EQ(names(screen.last()), (QStringList{"Kurz", "Adler"}));
  ASSERT_TRUE(screen.last()[0]->therapist);
  EXPECT_EQ(screen.last()[0]->therapist->firstName, QStringLiteral("Anna"));
  ASSERT_TRUE(screen.last()[0]->nextAppointment);
  EXPECT_EQ(screen.last()[0]->nextAppointment->id, 100);

  using List = PatientItems;
  struct Change {
    const char* source;
    std::function<void()> write;
    std::function<bool(const List&)> seen;
  };
  // The writes build on each other. Berg first joins the patients without a visit, by name after
  // Adler. The appointment written last belongs to Berg and is one day away, so Berg passes Kurz,
  // whose visit is in two days.
  const QList<Change> changes = {
      {"patient", [&] { db::patientDao(*database).insertOrReplace(testing::patientRow(12, QStringLiteral("Berg"))); },
       [](const List& l) { return names(l) == QStringList{"Kurz", "Adler", "Berg"}; }},
      {"therapist",
       [&] { db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Berta"))); },
       [](const List& l) { return !l.isEmpty() && l[0]->therapist && l[0]->therapist->firstName == "Berta"; }},
      {"appointment", [&] { db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(101, 12, 1)); },
       [](const List& l) { return names(l) == QStringList{"Berg", "Kurz", "Adler"}; }},
  };
  for (const Change& change : changes) {
    change.write();
    EXPECT_TRUE(screen.waitUntil(change.seen)) << change.source;
  }
}

// The list must not freeze once the first screen that watched it closes.
TEST_F(PatientReadModelTest, ListKeepsFollowingAfterItsFirstScreenCloses) {
  fill();
  auto repo = std::make_unique<PatientRepository>(entities(), combiner);
  // This handle outlives the first screen, so the test can check later that the repository still
  // gives out the same stream and has not made a new one.
  const auto stream = repo->watchPatientList();
  {
    Collector<PatientItems> firstScreen(stream);
    ASSERT_TRUE(firstScreen.waitFor(1));
  }
  // Whatever the closing screen left in the event queue runs first, so the next write comes while
  // no screen is listening.
  testing::drainEvents();
  db::patientDao(*database).insertOrReplace(testing::patientRow(12, QStringLiteral("Berg")));
  Collector<PatientItems> laterScreen(repo->watchPatientList());
  // Berg was written between the two screens, so this shows that a late listener gets the current
  // rows. The write of Cramer below then shows that it also follows live.
  EXPECT_TRUE(laterScreen.waitUntil([](const auto& l) { return l.size() == 3; }));
  EXPECT_TRUE(stream.isSameStream(repo->watchPatientList()));
  db::patientDao(*database).insertOrReplace(testing::patientRow(13, QStringLiteral("Cramer")));
  EXPECT_TRUE(laterScreen.waitUntil([](const auto& l) { return l.size() == 4; }));
}

TEST_F(PatientReadModelTest, OnePatientWithTherapistAndNextAppointmentUntilDeleted) {
  fill();
  PatientRepository repo(entities(), combiner);
  const auto stream = repo.watchPatientWithDetails(10);
  // Taken before the page opens and compared with tableWatchers() after it has closed: an equal
  // count means that the page left no table watcher behind.
  const std::size_t watchers = watchersAfterOneListener(stream);
  {
    Collector<std::optional<PatientWithDetails>> page(stream);
    ASSERT_TRUE(page.waitUntil([](const auto& p) { return p.has_value(); }));
    ASSERT_TRUE(page.last()->therapist && page.last()->nextAppointment);
    EXPECT_EQ(page.last()->nextAppointment->id, 100);
    // Visit 99 is one day away and visit 100 two days, so the next appointment must switch
    // although row 100 itself was not touched.
    db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(99, 10, 1));
    EXPECT_TRUE(page.waitUntil([](const auto& p) { return p && p->nextAppointment && p->nextAppointment->id == 99; }));
    // The row is written again under the same id with the deleted flag set. The stream answers
    // with an empty optional and does not have to end for that.
    Patient gone = testing::patientRow(10, QStringLiteral("Kurz"), 1);
    gone.deleted = true;
    db::patientDao(*database).insertOrReplace(gone);
    EXPECT_TRUE(page.waitUntil([](const auto& p) { return !p.has_value(); }));
  }
  testing::drainEvents();
  EXPECT_EQ(tableWatchers(), watchers);
}

// A new patient stream from the entity repository makes a new shared list;
// a screen on the old one keeps receiving from it.
TEST_F(PatientReadModelTest, ListIsRebuiltExactlyWhenThePatientStreamIsNew) {
  fill();
  PatientRepository repo(entities(), combiner);
  const auto first = repo.watchPatientList();
  Collector<PatientItems> oldScreen(first);
  ASSERT_TRUE(oldScreen.waitFor(1));
  EXPECT_TRUE(first.isSameStream(repo.watchPatientList()));
  // Only the entity repository is reset. The patient repository gets no notice of it and has to
  // find out at the next watchPatientList that its kept list rests on an old patient stream.
  entities().resetStreams();
  const auto second = repo.watchPatientList();
  EXPECT_FALSE(first.isSameStream(second));
  EXPECT_TRUE(second.isSameStream(repo.watchPatientList()));
  Collector<PatientItems> newScreen(second);
  ASSERT_TRUE(newScreen.waitFor(1));
  EXPECT_EQ(names(newScreen.last()), (QStringList{"Kurz", "Adler"}));
  db::patientDao(*database).insertOrReplace(testing::patientRow(12, QStringLiteral("Berg")));
  EXPECT_TRUE(newScreen.waitUntil([](const auto& l) { return l.size() == 3; }));
  // One write has to reach both lists: the old combination goes on working for the screen that
  // holds it.
  EXPECT_TRUE(oldScreen.waitUntil([](const auto& l) { return l.size() == 3; }));
}

// Only a planned appointment still ahead is the next one; a patient keeps
// showing an assigned therapist whose row was deleted.
TEST_F(PatientReadModelTest, OnePatientsNextAppointmentAndDeletedTherapist) {
  fill();
  // The start is set in minutes from the clock, in place of the one that appointmentRow gave,
  // because these rows turn on being just before or just after now. Each visit lasts half an hour,
  // so one that began a minute ago is still running.
  auto row = [](qint64 id, int minutesFromNow, const char* status) {
    Appointment a = testing::appointmentRow(id, 10, 0);
    a.start = DateTime::now().addSeconds(qint64(minutesFromNow) * 60);
    a.end = a.start.addSeconds(1800);
    a.status = QString::fromLatin1(status);
    return a;
  };
  // This replaces visit 100 from fill(). Of the rows below, only 100 and 104 are both planned and
  // ahead, and 104 is the earlier one. The request in an hour would win if the status were not
  // looked at, and the visit that is still running would win if the end were compared instead of
  // the start.
  db::appointmentDao(*database).insertOrReplace(row(100, 7 * 24 * 60, "planned"));   // next week
  db::appointmentDao(*database).insertOrReplace(row(101, -24 * 60, "completed"));    // yesterday
  db::appointmentDao(*database).insertOrReplace(row(102, -1, "planned"));            // started a minute ago
  db::appointmentDao(*database).insertOrReplace(row(103, 60, "requested"));          // a request
  db::appointmentDao(*database).insertOrReplace(row(104, 24 * 60, "planned"));       // tomorrow
  Therapist gone = testing::therapistRow(1, QStringLiteral("Anna"));
  gone.deleted = true;
  // The flag is set before the repository is made, so the therapist is already deleted in the
  // first rows that the page reads.
  db::therapistDao(*database).insertOrReplace(gone);
  PatientRepository repo(entities(), combiner);
  Collector<std::optional<PatientWithDetails>> page(repo.watchPatientWithDetails(10));
  ASSERT_TRUE(page.waitUntil([](const auto& p) { return p && p->nextAppointment; }));
  EXPECT_EQ(page.last()->nextAppointment->id, 104);
  ASSERT_TRUE(page.last()->therapist);
  EXPECT_EQ(page.last()->therapist->firstName, QStringLiteral("Anna"));
}

// The patient from the patient's own appointment rows is the patient of the
// whole list: the same therapist and the same next appointment, with a
// soft-deleted earlier one among the rows, and again after a write.
TEST_F(PatientReadModelTest, OnePatientFromItsOwnRowsIsThePatientOfTheWholeList) {
  fill();
  auto row = [](qint64 id, qint64 patient, int minutesFromNow, const char* status) {
    Appointment a = testing::appointmentRow(id, patient, 0);
    a.start = DateTime::now().addSeconds(qint64(minutesFromNow) * 60);
    a.end = a.start.addSeconds(1800);
    a.status = QString::fromLatin1(status);
    return a;
  };
  Appointment gone = row(105, 10, 30, "planned");  // the earliest, but deleted
  gone.deleted = true;
  // With visit 100 from fill(), patient 10 has planned visits in one, two and three days, so 104
  // is next. Each earlier row falls out for its own reason: 105 is deleted, 106 belongs to patient
  // 11, 102 is cancelled and 103 is a request.
  for (const Appointment& a : {row(101, 10, 3 * 24 * 60, "planned"), row(102, 10, 60, "cancelled"),
                               row(103, 10, 90, "requested"), row(104, 10, 24 * 60, "planned"),
                               row(106, 11, 45, "planned"), gone})
    db::appointmentDao(*database).insertOrReplace(a);
  PatientRepository repo(entities(), combiner);
  // Own rows that also carry another patient's row: only the patient's count.
  Collector<std::optional<PatientWithDetails>> whole(repo.watchPatientWithDetails(10));
  // The stream passed in holds the rows of all patients, deleted ones too, so this path has to
  // filter by patient and by the flag itself.
  Collector<std::optional<PatientWithDetails>> own(repo.watchPatientWithDetailsFromRows(
      10, db::appointmentDao(*database).watchAllIncludingDeleted()));
  // The returned check holds its own copy of the id, so it can be used after this call has ended.
  // An absent patient or appointment counts as not yet, and the wait goes on.
  auto nextIs = [](qint64 id) {
    return [id](const std::optional<PatientWithDetails>& p) { return p && p->nextAppointment && p->nextAppointment->id == id; };
  };
  ASSERT_TRUE(whole.waitUntil(nextIs(104)));
  ASSERT_TRUE(own.waitUntil(nextIs(104)));
  // Values are compared, not addresses, since each of the two streams may hold its own objects.
  // The waits above make sure that both optionals are filled before they are read.
  EXPECT_EQ(*own.last()->nextAppointment, *whole.last()->nextAppointment);
  ASSERT_TRUE(own.last()->therapist && whole.last()->therapist);
  EXPECT_EQ(*own.last()->therapist, *whole.last()->therapist);
  EXPECT_EQ(own.last()->patient, whole.last()->patient);

  // Twenty minutes from now is earlier than every other row of this patient, so both paths must
  // move from 104 to 107.
  db::appointmentDao(*database).insertOrReplace(row(107, 10, 20, "planned"));
  ASSERT_TRUE(whole.waitUntil(nextIs(107)));
  EXPECT_TRUE(own.waitUntil(nextIs(107)));
}

// The list is built from plain values and a given time, without a database or a stream, so only
// the choice of the next visit and the sort order are tested.
TEST(PatientListBuildTest, NextAppointmentAndOrder) {
  const DateTime now = DateTime::now();
  auto at = [](qint64 id, qint64 patient, int days, const char* status) {
    Appointment a = testing::appointmentRow(id, patient, days);
    a.status = QString::fromUtf8(status);
    return a;
  };
  const QList<Patient> patients = {
      testing::patientRow(1, QStringLiteral("Zander")), testing::patientRow(2, QStringLiteral("Ärger")),
      testing::patientRow(3, QStringLiteral("bauer")),  testing::patientRow(4, QStringLiteral("Abel")),
      testing::patientRow(5, QStringLiteral("Meier")),  testing::patientRow(6, QStringLiteral("Adam")),
  };
  Appointment gone = at(16, 6, 1, "planned");
  gone.deleted = true;
  // Patients 1 and 2 tie on the start and patient 3 follows three days later; the other three have
  // no next visit and come last by name. In the tie "zander" stands before "ärger" because letters
  // compare by character code and ä lies behind z. A sort by German dictionary rules would turn
  // the two round.
  const QList<Appointment> appointments = {
      at(11, 1, 2, "planned"),   at(12, 2, 2, "planned"),  // same start: by lower-case name, umlaut last
      at(13, 3, 5, "planned"),   at(14, 4, 1, "requested"),  // a request is never next
      at(15, 5, -1, "planned"),  at(17, 5, 3, "completed"),  // past planned and completed: none
      gone,
  };
  const auto list = buildPatientList(patients, {}, appointments, now);
  QStringList order;
  for (const auto& p : list) order << p->patient.lastName;
  EXPECT_EQ(order, (QStringList{"Zander", "Ärger", "bauer", "Abel", "Adam", "Meier"}));
  EXPECT_EQ(list[2]->nextAppointment->id, 13);
  // These places are Abel, Adam and Meier, whose rows are a request, a deleted visit, and a past
  // and a completed one.
  EXPECT_FALSE(list[3]->nextAppointment || list[4]->nextAppointment || list[5]->nextAppointment);
}

// The kept patient list after each kind of change: the same list as a full
// build, a new item only for the patients the change touched (the others
// are the very objects of the list before), and exactly those named.
TEST(PatientListBuildTest, ChangesRecombineOnlyTheTouchedPatients) {
  const DateTime now = DateTime::now();
  // Rows are held by shared pointers to const. Copying the inputs for a case copies only pointers,
  // and an edit puts a new object in a place instead of altering the one that the base still uses.
  struct Inputs {
    QList<Shared<Patient>> patients;
    QList<Shared<Appointment>> appointments;
    DateTime now;
  };
  Inputs base{{}, {}, now};
  for (int p = 0; p < 10; ++p)
    base.patients.append(std::make_shared<const Patient>(testing::patientRow(10 + p, QStringLiteral("P%1").arg(p))));
  // Three visits for each of ten patients, one every hour: visit k belongs to patient 10 + k % 10
  // and starts in k + 1 hours. Patient 10 has visits after 1, 11 and 21 hours, so the next visit
  // of patient 10 + n is entry n.
  for (int k = 0; k < 30; ++k) {
    Appointment a = testing::appointmentRow(100 + k, 10 + k % 10, 1 + k);
    a.start = now.addSeconds(3600 * (k + 1));
    base.appointments.append(std::make_shared<const Appointment>(a));
  }
  // A copy is edited and wrapped anew, so the row in the base keeps its old content for the
  // following cases.
  auto replaced = [](const Shared<Appointment>& row, const std::function<void(Appointment&)>& edit) {
    Appointment a = *row;
    edit(a);
    return std::make_shared<const Appointment>(a);
  };
  struct Case {
    const char* name;
    std::function<void(Inputs&)> change;
    QList<qint64> changed;
  };
  // Each case starts from the base inputs. Removing entry 2 takes the row out altogether, so the
  // builder has to notice its absence, and patient 12 moves on to the visit after 13 hours. In the
  // last case no row changes and only the time advances by 61 minutes: the visit after one hour is
  // past, the one after two hours is not, so patient 10 alone is named.
  const QList<Case> cases = {
      {"next visit requested instead", [&](Inputs& in) {
         // Entry 1 is patient 11's visit after two hours. As a request it no longer counts, and
         // entry 11 after twelve hours takes its place.
         in.appointments[1] = replaced(in.appointments[1], [](Appointment& a) { a.status = QStringLiteral("requested"); });
       }, {11}},
      {"a visit added before the next one", [&](Inputs& in) {
         Appointment a = testing::appointmentRow(200, 15, 0);
         // One minute from now is ahead of patient 15's visit after six hours and of everyone
         // else's, so the item also moves to the top. The changes still name only patient 15: the
         // others shift by a place but keep their items.
         a.start = in.now.addSeconds(60);
         in.appointments.append(std::make_shared<const Appointment>(a));
       }, {15}},
      {"the next visit deleted", [&](Inputs& in) { in.appointments.removeAt(2); }, {12}},
      {"a later visit soft-deleted", [&](Inputs& in) {
         // Entry 25 is patient 15's third visit, after 26 hours. The next one, after six hours,
         // stays as it is, so the input changes but no item does.
         in.appointments[25] = replaced(in.appointments[25], [](Appointment& a) { a.deleted = true; });
       }, {}},
      {"patient renamed", [&](Inputs& in) {
         // Entry 3 is patient 13. The place in the list stays the same, since the order goes by
         // the start of the visit and no two visits here start together.
         Patient p = *in.patients[3];
         p.lastName = QStringLiteral("Neu");
         in.patients[3] = std::make_shared<const Patient>(p);
       }, {13}},
      {"the first next visit has begun", [&](Inputs& in) { in.now = in.now.addSeconds(3600 + 60); }, {10}},
  };
  // An item becomes the pair of patient id and next appointment id, with 0 for none, so one
  // comparison covers the order and the choice of visit.
  auto nextIds = [](const PatientItems& list) {
    QList<std::pair<qint64, qint64>> out;
    for (const auto& item : list)
      out.append({*item->patient.id, item->nextAppointment ? *item->nextAppointment->id : 0});
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new builder for each case, so that the changes are measured from the base and not from the
    // case before.
    PatientListBuilder builder;
    const PatientItems first = builder.build(base.patients, {}, base.appointments, base.now);
    Inputs in = base;
    c.change(in);
    const PatientItems next = builder.build(in.patients, {}, in.appointments, in.now);
    // Without this check the test would prove little: a builder that started over each time would
    // also match the full build compared below.
    EXPECT_FALSE(builder.lastWasFull());
    EXPECT_EQ(nextIds(next), nextIds(buildPatientList(valuesOf(in.patients), {}, valuesOf(in.appointments), in.now)));
    // The search result is read without a check for the end, which holds because no case takes a
    // patient out. A case that did would need another check here.
    for (const auto& item : next) EXPECT_EQ(item->patient, **std::find_if(in.patients.begin(), in.patients.end(),
                                                                   [&](const auto& p) { return p->id == item->patient.id; }));
    EXPECT_EQ(next.changes(), (ItemChanges{true, c.changed, {}, {}}));
    QHash<qint64, const PatientWithDetails*> was;
    for (const auto& item : first) was.insert(*item->patient.id, item.get());
    for (const auto& item : next)
      if (!c.changed.contains(*item->patient.id)) {
        // The list in first is still alive, so an equal address means the same object and not a
        // new one in its place.
        EXPECT_EQ(was.value(*item->patient.id), item.get());
      }
  }
}

// Three therapists, of whom Carl is deleted, one treatment linked to Anna, and a meeting that
// names no therapist. The test then writes to each joined table, compares the stream with a single
// read, and ends with sharing, closing and reset.
TEST_F(PatientReadModelTest, TherapistsCombineTheirPartsAndFollowEveryTable) {
  db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Anna")));
  db::therapistDao(*database).insertOrReplace(testing::therapistRow(2, QStringLiteral("Bert")));
  Therapist left = testing::therapistRow(3, QStringLiteral("Carl"));
  left.deleted = true;
  db::therapistDao(*database).insertOrReplace(left);
  db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(7, QStringLiteral("KG")));
  TherapistTreatment link;
  link.id = 1;
  link.therapistId = 1;
  link.treatmentId = 7;
  link.officeId = 1;
  db::therapistTreatmentDao(*database).insertOrReplace(link);
  TherapistMeeting meeting;
  meeting.id = 1;
  meeting.officeId = 1;
  meeting.title = QStringLiteral("Teamrunde");
  db::therapistMeetingDao(*database).insertOrReplace(meeting);

  TherapistRepository repo(entities(), joins(), children(), combiner, db::therapistDao(*database));
  const auto stream = repo.watchTherapists();
  // The count to which the watchers must return near the end, once both screens are cancelled.
  const std::size_t watchers = watchersAfterOneListener(stream);
  Collector<TherapistItems> screen(stream);
  ASSERT_TRUE(screen.waitFor(1));
  // Carl's row is in the table with the deleted flag and must not be shown.
  ASSERT_EQ(screen.last().size(), 2);
  EXPECT_EQ(screen.last()[0]->treatments.size(), 1);
  EXPECT_TRUE(screen.last()[1]->treatments.isEmpty() && screen.last()[1]->absences.isEmpty());
  // Bert is in no way tied to the meeting except by the office, and still has it in his list.
  EXPECT_EQ(screen.last()[1]->meetings.size(), 1);

  using List = TherapistItems;
  // An id that is not in the list gives an empty value, so the checks below see no parts and keep
  // waiting instead of failing on a half-filled list.
  auto of = [](const List& l, qint64 id) {
    for (const auto& t : l)
      if (t->therapist.id == id) return *t;
    return TherapistWithDetails{};
  };
  struct Change {
    const char* source;
    std::function<void()> write;
    std::function<bool(const List&)> seen;
  };
  // Nearly every write aims at one therapist and is checked there, on top of the writes before it.
  // Renaming treatment 7 leaves the link rows alone, so the new name can reach Anna only if the
  // treatment table is followed as well. At the end Anna, Bert and Dora make three, because Carl
  // is still left out.
  const QList<Change> changes = {
      {"therapist_absence",
       [&] {
         TherapistAbsence a;
         a.id = 1;
         a.therapistId = 2;
         a.officeId = 1;
         a.startDate = dayAt10(1);
         a.endDate = dayAt10(2);
         db::therapistAbsenceDao(*database).insertOrReplace(a);
       },
       [&](const List& l) { return of(l, 2).absences.size() == 1; }},
      {"therapist_working_hours",
       [&] {
         TherapistWorkingHours h;
         h.id = 1;
         h.therapistId = 2;
         h.officeId = 1;
         h.startTime = TimeOfDay{8, 0};
         h.endTime = TimeOfDay{12, 0};
         db::therapistWorkingHoursDao(*database).insertOrReplace(h);
       },
       [&](const List& l) { return of(l, 2).workingHours.size() == 1; }},
      {"therapist_shifts",
       [&] {
         TherapistShift s;
         s.id = 1;
         s.therapistId = 1;
         s.officeId = 1;
         s.date = DateTime::today();
         s.startTime = TimeOfDay{8, 0};
         s.endTime = TimeOfDay{12, 0};
         db::therapistShiftDao(*database).insertOrReplace(s);
       },
       [&](const List& l) { return of(l, 1).shifts.size() == 1; }},
      {"therapist_meetings",
       [&] {
         // A copy under a new id, so that both meetings stand in the table; the same id would
         // replace the first and the count would stay at one.
         TherapistMeeting m = meeting;
         m.id = 2;
         db::therapistMeetingDao(*database).insertOrReplace(m);
       },
       [&](const List& l) { return of(l, 1).meetings.size() == 2; }},
      {"therapist_treatment",
       [&] {
         TherapistTreatment l2 = link;
         l2.id = 2;
         l2.therapistId = 2;
         db::therapistTreatmentDao(*database).insertOrReplace(l2);
       },
       [&](const List& l) { return of(l, 2).treatments.size() == 1; }},
      {"treatment", [&] { db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(7, QStringLiteral("MT"))); },
       [&](const List& l) { return of(l, 1).treatments.size() == 1 && of(l, 1).treatments[0].name == "MT"; }},
      {"therapist", [&] { db::therapistDao(*database).insertOrReplace(testing::therapistRow(4, QStringLiteral("Dora"))); },
       [](const List& l) { return l.size() == 3; }},
  };
  for (const Change& change : changes) {
    change.write();
    EXPECT_TRUE(screen.waitUntil(change.seen)) << change.source;
  }
  // Read once from the same rows (the start's read ahead), the list is the
  // one the stream gives: the live therapists in the table's order, each
  // with its parts, a link to a deleted treatment kept as the stream keeps it.
  Treatment gone = testing::treatmentRow(8, QStringLiteral("Alt"));
  gone.deleted = true;
  db::treatmentDao(*database).insertOrReplace(gone);
  TherapistTreatment toGone = link;
  toGone.id = 3;
  toGone.therapistId = 2;
  toGone.treatmentId = 8;
  db::therapistTreatmentDao(*database).insertOrReplace(toGone);
  ASSERT_TRUE(screen.waitUntil([&](const List& l) { return of(l, 2).treatments.size() == 2; }));
  // A static call on the database itself: it uses neither the repository above nor its streams, so
  // the two results come about separately.
  const TherapistItems once = TherapistRepository::readTherapists(database->database());
  // Absences, hours, shifts and meetings are compared by id and order only; the therapist and the
  // treatments are compared in full.
  const auto idsOf = [](const auto& rows) {
    QList<std::optional<qint64>> ids;
    for (const auto& row : rows) ids.append(row.id);
    return ids;
  };
  // The loop reads both lists by the same index, so a difference in size has to stop the test
  // here. Going place by place also checks the order.
  ASSERT_EQ(once.size(), screen.last().size());
  for (qsizetype i = 0; i < once.size(); ++i) {
    const TherapistWithDetails& a = *once[i];
    const TherapistWithDetails& b = *screen.last()[i];
    EXPECT_EQ(a.therapist, b.therapist);
    EXPECT_EQ(a.treatments, b.treatments);
    EXPECT_EQ(idsOf(a.absences), idsOf(b.absences));
    EXPECT_EQ(idsOf(a.workingHours), idsOf(b.workingHours));
    EXPECT_EQ(idsOf(a.shifts), idsOf(b.shifts));
    EXPECT_EQ(idsOf(a.meetings), idsOf(b.meetings));
  }
  // A second screen shares the one combination: the same items, and every
  // therapist holds the same meetings list.
  Collector<TherapistItems> planner(repo.watchTherapists());
  ASSERT_TRUE(planner.waitFor(1));
  ASSERT_EQ(planner.last().size(), screen.last().size());
  EXPECT_EQ(planner.last()[0].get(), screen.last()[0].get());
  // Copies of a QList share one buffer until one is written to, so equal data addresses show that
  // the meetings were not copied for each therapist. constData() does not detach, so the check
  // itself does not break the sharing.
  EXPECT_EQ(planner.last()[0]->meetings.constData(), planner.last()[1]->meetings.constData());
  // Both screens have to go before the count is taken, since they share one combination and either
  // of them would keep its watchers in use.
  planner.sub.cancel();
  screen.sub.cancel();
  testing::drainEvents();
  EXPECT_EQ(tableWatchers(), watchers);
  // After a reset the next watch builds a new combination.
  repo.resetStreams();
  Collector<TherapistItems> later(repo.watchTherapists());
  ASSERT_TRUE(later.waitFor(1));
  EXPECT_EQ(later.last().size(), 3);
  // The cancelled screen still holds its last list. Its items are therefore alive, and a different
  // address shows that the new ones were really made again.
  EXPECT_NE(later.last()[0].get(), screen.last()[0].get());
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// How many chunks of `next` are the very chunks of `before`.
template <class T>
qsizetype chunksSharedWith(const SharedList<T>& before, const SharedList<T>& next) {
  // Chunks are told apart by address, so equal content in a new chunk does not count, and a shared
  // chunk counts wherever it stands in the new list. Both lists must be alive during the call, or
  // an address could have been used again.
  QSet<const void*> was;
  for (qsizetype c = 0; c < before.chunkCount(); ++c) was.insert(before.chunk(c).get());
  qsizetype n = 0;
  for (qsizetype c = 0; c < next.chunkCount(); ++c) n += was.contains(next.chunk(c).get()) ? 1 : 0;
  return n;
}

}  // namespace

// Rounds of changes of one to thirty patients' visits (earlier, later,
// requested, planned again, deleted; some patients renamed): after each,
// the kept list equals a full build of the same inputs item by item, every
// unchanged item is the very object of the list before, and the changed
// ids are exactly the patients whose item differs.
TEST(PatientListBuildTest, SuccessiveChangesMatchAFullBuild) {
  const DateTime now = DateTime::now();
  QList<Shared<Patient>> patients;
  QList<Shared<Appointment>> appointments;
  for (int p = 0; p < 300; ++p)
    patients.append(std::make_shared<const Patient>(testing::patientRow(10 + p, QStringLiteral("N%1").arg(p % 37))));
  // As 7 and 300 have no common factor, k * 7 % 300 reaches every patient, and the 900 visits give
  // each of them exactly three. The starts lie 10 to 5000 minutes ahead in mixed order: visit 1
  // belongs to patient 17 and starts in 140 minutes. Some starts occur twice, so ties are part of
  // the test.
  for (int k = 0; k < 900; ++k) {
    Appointment a = testing::appointmentRow(1000 + k, 10 + (k * 7) % 300, 1);
    a.start = now.addSeconds(600 * ((k * 13) % 500 + 1));
    appointments.append(std::make_shared<const Appointment>(a));
  }
  // The seed is fixed, so every run makes the same edits and a round that fails can be run again.
  quint32 seed = 12345;
  auto next = [&seed](int below) {
    // The unsigned product wraps at 32 bits, which is well defined. The lowest bits of such a
    // sequence repeat after a few steps, so eight of them are dropped before the remainder is
    // taken. The result runs from 0 to below - 1, and below must be greater than zero.
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % quint32(below));
  };
  // The lists are captured by reference, so each call sees the rows as edited so far. The time
  // stays the same through all rounds, so a visit never passes merely because the test takes long.
  auto full = [&] { return buildPatientList(valuesOf(patients), {}, valuesOf(appointments), now); };
  PatientListBuilder builder;
  PatientItems shown = builder.build(patients, {}, appointments, now);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Every third round makes thirty edits, the others one to five: round 1 makes two, round 4
    // five and round 5 one.
    const int edits = round % 3 == 0 ? 30 : 1 + round % 5;
    // The edited visits lie close together, as one write's rows do: the
    // builder recombines a stretch of at most a quarter of the list.
    const int from = next(840);
    for (int e = 0; e < edits; ++e) {
      // About one edit in ten renames a patient from anywhere in the list, outside the stretch of
      // visits.
      if (next(10) == 0) {
        const int at = next(300);
        Patient p = *patients[at];
        p.lastName = QStringLiteral("R%1").arg(next(50));
        patients[at] = std::make_shared<const Patient>(p);
        continue;
      }
      const int k = from + next(60);
      Appointment a = *appointments[k];
      // The cases put the start at 1 to 5000 minutes, switch between planned and requested, turn
      // the deleted flag over, or put the start at 30 to 49 seconds, ahead of all the original
      // visits. Later edits may hit the same row again and undo an earlier one.
      switch (next(4)) {
        case 0: a.start = now.addSeconds(60 * (next(5000) + 1)); break;
        case 1: a.status = a.status == QStringLiteral("planned") ? QStringLiteral("requested") : QStringLiteral("planned"); break;
        case 2: a.deleted = !a.deleted; break;
        default: a.start = now.addSeconds(30 + next(20)); break;
      }
      appointments[k] = std::make_shared<const Appointment>(a);
    }
    // Keeps the old items alive after shown is replaced, which the comparison of addresses below
    // needs.
    const PatientItems before = shown;
    shown = builder.build(patients, {}, appointments, now);
    EXPECT_FALSE(builder.lastWasFull());
    const PatientItems expected = full();
    ASSERT_EQ(shown.size(), expected.size());
    QHash<qint64, Shared<PatientWithDetails>> was;
    for (const auto& item : before) was.insert(*item->patient.id, item);
    // The expected ids come from comparing the items, not from the list of edits: a later visit
    // that moves, or a change taken back within the round, leaves the patient's item as it was and
    // must not be reported.
    QList<qint64> differs;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      const PatientWithDetails& got = *shown[i];
      const PatientWithDetails& want = *expected[i];
      ASSERT_EQ(got.patient, want.patient) << i;
      ASSERT_EQ(bool(got.nextAppointment), bool(want.nextAppointment)) << i;
      if (want.nextAppointment) {
        EXPECT_EQ(*got.nextAppointment, *want.nextAppointment) << i;
      }
      // value() returns a copy, and binding it to a const reference keeps it alive to the end of
      // the loop body. It is never null here, because no round adds or removes a patient.
      const Shared<PatientWithDetails>& old = was.value(*got.patient.id);
      // Contents are compared, so an item made anew with equal content fails the address check
      // below: the builder must keep the old one.
      const bool same = old->patient == got.patient &&
                        bool(old->nextAppointment) == bool(got.nextAppointment) &&
                        (!old->nextAppointment || *old->nextAppointment == *got.nextAppointment);
      if (same) {
        EXPECT_EQ(shown[i].get(), old.get()) << i;
      } else {
        differs.append(*got.patient.id);
      }
    }
    // The ids were gathered in display order, while the changes are expected by ascending id.
    std::sort(differs.begin(), differs.end());
    EXPECT_EQ(shown.changes(), (ItemChanges{true, differs, {}, {}}));
  }
}

// A list of many chunks after one patient's next visit moved: the new list
// takes every chunk the moved item neither left nor joined from the list
// before, instead of a reference on each item.
TEST(PatientListBuildTest, ALargeListSharesTheChunksTheChangeDoesNotReach) {
  const DateTime now = DateTime::now();
  QList<Shared<Patient>> patients;
  QList<Shared<Appointment>> appointments;
  // Patient 10 + p has a single visit in p + 1 minutes, and the names are padded to four digits,
  // so order by start, by name and by id is the same and each item's place in the first list is
  // known to be p.
  for (int p = 0; p < 2000; ++p) {
    patients.append(std::make_shared<const Patient>(testing::patientRow(10 + p, QStringLiteral("P%1").arg(p, 4, 10, QLatin1Char('0')))));
    Appointment a = testing::appointmentRow(10000 + p, 10 + p, 1);
    a.start = now.addSeconds(60 * (p + 1));
    appointments.append(std::make_shared<const Appointment>(a));
  }
  PatientListBuilder builder;
  const PatientItems first = builder.build(patients, {}, appointments, now);
  // With only a few chunks the sharing checked at the end would mean little.
  ASSERT_GE(first.chunkCount(), 5);
  // Patient 1000's visit becomes the earliest: its item moves to the top.
  Appointment moved = *appointments[1000];
  moved.start = now.addSeconds(30);
  appointments[1000] = std::make_shared<const Appointment>(moved);
  const PatientItems next = builder.build(patients, {}, appointments, now);
  EXPECT_FALSE(builder.lastWasFull());
  EXPECT_EQ(next.changes(), (ItemChanges{true, {1010}, {}, {}}));
  ASSERT_EQ(next.size(), first.size());
  EXPECT_EQ(next[0]->patient.id, 1010);
  // The moved item went from place 1000 to 0, so the items before it shift down by one and those
  // behind it stay: new place 1000 holds old item 999, new place 1001 still holds old item 1001.
  for (qsizetype i = 1; i < next.size(); ++i)
    EXPECT_EQ(next[i].get(), first[i <= 1000 ? i - 1 : i].get()) << i;
  // Only the chunk the item left is made again (and the item's own).
  EXPECT_GE(chunksSharedWith(first, next), first.chunkCount() - 1);
}

}  // namespace tolvane
