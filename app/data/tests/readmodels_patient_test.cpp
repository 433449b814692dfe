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
  void fill() {
    db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Anna")));
    db::patientDao(*database).insertOrReplace(testing::patientRow(10, QStringLiteral("Kurz"), 1));
    db::patientDao(*database).insertOrReplace(testing::patientRow(11, QStringLiteral("Adler")));
    db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(100, 10, 2));
  }
  static QStringList names(const QList<PatientWithDetails>& list) {
    QStringList out;
    for (const auto& p : list) out << p.patient.lastName;
    return out;
  }
};

TEST_F(PatientReadModelTest, ListCombinesAndFollowsEverySource) {
  fill();
  PatientRepository repo(entities(), combiner);
  Collector<QList<PatientWithDetails>> screen(repo.watchPatientList());
  ASSERT_TRUE(screen.waitFor(1));
  EXPECT_EQ(names(screen.last()), (QStringList{"Kurz", "Adler"}));
  ASSERT_TRUE(screen.last()[0].therapist);
  EXPECT_EQ(screen.last()[0].therapist->firstName, QStringLiteral("Anna"));
  ASSERT_TRUE(screen.last()[0].nextAppointment);
  EXPECT_EQ(screen.last()[0].nextAppointment->id, 100);

  using List = QList<PatientWithDetails>;
  struct Change {
    const char* source;
    std::function<void()> write;
    std::function<bool(const List&)> seen;
  };
  const QList<Change> changes = {
      {"patient", [&] { db::patientDao(*database).insertOrReplace(testing::patientRow(12, QStringLiteral("Berg"))); },
       [](const List& l) { return names(l) == QStringList{"Kurz", "Adler", "Berg"}; }},
      {"therapist",
       [&] { db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Berta"))); },
       [](const List& l) { return !l.isEmpty() && l[0].therapist && l[0].therapist->firstName == "Berta"; }},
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
  const auto stream = repo->watchPatientList();
  {
    Collector<QList<PatientWithDetails>> firstScreen(stream);
    ASSERT_TRUE(firstScreen.waitFor(1));
  }
  testing::drainEvents();
  db::patientDao(*database).insertOrReplace(testing::patientRow(12, QStringLiteral("Berg")));
  Collector<QList<PatientWithDetails>> laterScreen(repo->watchPatientList());
  EXPECT_TRUE(laterScreen.waitUntil([](const auto& l) { return l.size() == 3; }));
  EXPECT_TRUE(stream.isSameStream(repo->watchPatientList()));
  db::patientDao(*database).insertOrReplace(testing::patientRow(13, QStringLiteral("Cramer")));
  EXPECT_TRUE(laterScreen.waitUntil([](const auto& l) { return l.size() == 4; }));
}

TEST_F(PatientReadModelTest, OnePatientWithTherapistAndNextAppointmentUntilDeleted) {
  fill();
  PatientRepository repo(entities(), combiner);
  const auto stream = repo.watchPatientWithDetails(10);
  const std::size_t watchers = watchersAfterOneListener(stream);
  {
    Collector<std::optional<PatientWithDetails>> page(stream);
    ASSERT_TRUE(page.waitUntil([](const auto& p) { return p.has_value(); }));
    ASSERT_TRUE(page.last()->therapist && page.last()->nextAppointment);
    EXPECT_EQ(page.last()->nextAppointment->id, 100);
    db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(99, 10, 1));
    EXPECT_TRUE(page.waitUntil([](const auto& p) { return p && p->nextAppointment && p->nextAppointment->id == 99; }));
    Patient gone = testing::patientRow(10, QStringLiteral("Kurz"), 1);
    gone.deleted = true;
    db::patientDao(*database).insertOrReplace(gone);
    EXPECT_TRUE(page.waitUntil([](const auto& p) { return !p.has_value(); }));
  }
  testing::drainEvents();
  EXPECT_EQ(tableWatchers(), watchers);
}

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
  const QList<Appointment> appointments = {
      at(11, 1, 2, "planned"),   at(12, 2, 2, "planned"),  // same start: by lower-case name, umlaut last
      at(13, 3, 5, "planned"),   at(14, 4, 1, "requested"),  // a request is never next
      at(15, 5, -1, "planned"),  at(17, 5, 3, "completed"),  // past planned and completed: none
      gone,
  };
  const auto list = buildPatientList(patients, {}, appointments, now);
  QStringList order;
  for (const auto& p : list) order << p.patient.lastName;
  EXPECT_EQ(order, (QStringList{"Zander", "Ärger", "bauer", "Abel", "Adam", "Meier"}));
  EXPECT_EQ(list[2].nextAppointment->id, 13);
  EXPECT_FALSE(list[3].nextAppointment || list[4].nextAppointment || list[5].nextAppointment);
}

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
  const std::size_t watchers = watchersAfterOneListener(stream);
  Collector<QList<TherapistWithDetails>> screen(stream);
  ASSERT_TRUE(screen.waitFor(1));
  ASSERT_EQ(screen.last().size(), 2);
  EXPECT_EQ(screen.last()[0].treatments.size(), 1);
  EXPECT_TRUE(screen.last()[1].treatments.isEmpty() && screen.last()[1].absences.isEmpty());
  EXPECT_EQ(screen.last()[1].meetings.size(), 1);

  using List = QList<TherapistWithDetails>;
  auto of = [](const List& l, qint64 id) {
    for (const auto& t : l)
      if (t.therapist.id == id) return t;
    return TherapistWithDetails{};
  };
  struct Change {
    const char* source;
    std::function<void()> write;
    std::function<bool(const List&)> seen;
  };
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
  screen.sub.cancel();
  testing::drainEvents();
  EXPECT_EQ(tableWatchers(), watchers);
}

}  // namespace
}  // namespace tolvane
