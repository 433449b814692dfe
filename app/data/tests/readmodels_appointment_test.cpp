// The appointment read models over a real encrypted database file: the
// calendar stream with every source table, its own listener, the patient and
// prescription streams, and the build of one combination.
#include "data/readmodels/AppointmentReadModel.h"

#include "ReadModelRows.h"
#include "db/PrescriptionMarkColumns.h"
#include "db/TableDaos.h"
#include "model/Communication.h"

#include <QThreadPool>

#include <future>

namespace tolvane {
namespace {

using testing::Collector;
using testing::dayAt10;
using testing::runUntil;

class AppointmentReadModelTest : public testing::ReadModelTest {
 protected:
  void SetUp() override {
    ReadModelTest::SetUp();
    consent.add({});
    heldEmails.add({});
    rules.add({});
  }

  std::unique_ptr<AppointmentRepository> makeRepository(std::optional<DateTime> windowStart = std::nullopt,
                                                        PrescriptionFieldCheckFn fieldCheck = {}) {
    return makeRepositoryOver(entities(), joins(), windowStart, std::move(fieldCheck));
  }
  std::unique_ptr<AppointmentRepository> makeRepositoryOver(EntityRepository& tables, JoinTableRepository& links,
                                                            std::optional<DateTime> windowStart,
                                                            PrescriptionFieldCheckFn fieldCheck = {}) {
    return std::make_unique<AppointmentRepository>(tables, links, combiner, db::appointmentDao(*database),
                                                   db::prescriptionDao(*database),
                                                   sourcesOf(windowStart, std::move(fieldCheck)));
  }
  // The fixture's consent, held-mail and rule streams and the data window.
  AppointmentRepository::Sources sourcesOf(std::optional<DateTime> windowStart, PrescriptionFieldCheckFn fieldCheck = {}) {
    AppointmentRepository::Sources sources;
    sources.prescriptionFieldCheck = std::move(fieldCheck);
    sources.patientsWithCompleteBaseConsent = [this] { return consent.stream(); };
    sources.heldEmailAppointmentIds = [this] { return heldEmails.stream(); };
    sources.consentRules = [this] { return rules.stream(); };
    sources.dataWindowStart = [windowStart] { return windowStart; };
    return sources;
  }

  static const AppointmentWithDetails* itemOf(const AppointmentItems& list, qint64 id) {
    for (const auto& item : list)
      if (item->appointment->id == id) return item.get();
    return nullptr;
  }

  // One patient with a prescription, a room, a treatment and a complaint.
  void fillPractice() {
    db::officeDao(*database).insertOrReplace(testing::officeRow(true));
    db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Anna")));
    db::patientDao(*database).insertOrReplace(testing::patientRow(10, QStringLiteral("Kurz")));
    db::roomDao(*database).insertOrReplace(testing::roomRow(5, QStringLiteral("Raum 1")));
    db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(7, QStringLiteral("KG")));
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(20, 10));
    appointment = testing::appointmentRow(100, 10, 1, 20);
    appointment.roomId = 5;
    appointment.units = 2;
    db::appointmentDao(*database).insertOrReplace(appointment);
    db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(1, 100, 7));
    db::painAreaDao(*database).insertOrReplace(testing::complaintRow(30, 10, DateTime::now().addDays(-2)));
  }

  StreamController<QList<qint64>> consent{Replay::Latest};
  StreamController<QList<qint64>> heldEmails{Replay::Latest};
  StreamController<QList<ConsentRules>> rules{Replay::Latest};
  Appointment appointment;
};

TEST_F(AppointmentReadModelTest, HeldAppointmentIdsFollowTheMessageRows) {
  auto mail = [](qint64 id, const char* status, const char* kind, Json ids) {
    SentEmail m;
    m.id = id;
    m.officeId = 1;
    m.status = QString::fromLatin1(status);
    m.metadata = Json{{"hold_kind", kind}, {"appointment_ids", std::move(ids)}};
    return m;
  };
  Collector<QList<qint64>> held(AppointmentRepository::watchHeldAppointmentIds(entities()));
  ASSERT_TRUE(held.waitFor(1));
  EXPECT_EQ(held.last(), QList<qint64>{});
  db::sentEmailDao(*database).insertOrReplace(mail(1, "pending", "new_appointments", Json::array({5, "3"})));
  ASSERT_TRUE(held.waitUntil([](const QList<qint64>& ids) { return ids == QList<qint64>{3, 5}; }));
  // A held invoice names no appointment the calendar marks.
  db::sentEmailDao(*database).insertOrReplace(mail(2, "pending", "invoice", Json::array({9})));
  db::sentEmailDao(*database).insertOrReplace(mail(3, "pending", "appointment_changes", Json::array({7, 5})));
  ASSERT_TRUE(held.waitUntil([](const QList<qint64>& ids) { return ids == QList<qint64>{3, 5, 7}; }));
  db::sentEmailDao(*database).insertOrReplace(mail(1, "sent", "new_appointments", Json::array({5, "3"})));
  ASSERT_TRUE(held.waitUntil([](const QList<qint64>& ids) { return ids == QList<qint64>{5, 7}; }));
  // Delivered only when the list changed.
  for (qsizetype i = 1; i < held.count(); ++i) EXPECT_NE(held.values->at(i), held.values->at(i - 1)) << i;
}

TEST_F(AppointmentReadModelTest, CalendarCombinesTheRowsAndFollowsEverySource) {
  fillPractice();
  auto repo = makeRepository(DateTime::today().addDays(-30));
  Collector<AppointmentItems> screen(repo->watchAppointments());
  ASSERT_TRUE(screen.waitFor(1));
  ASSERT_EQ(screen.last().size(), 1);
  const AppointmentWithDetails& item = *screen.last().front();
  EXPECT_EQ(item.therapist->firstName, QStringLiteral("Anna"));
  EXPECT_EQ(item.patient->lastName, QStringLiteral("Kurz"));
  ASSERT_TRUE(item.room);
  EXPECT_EQ(item.room->name, QStringLiteral("Raum 1"));
  ASSERT_EQ(item.treatments.size(), 1);
  EXPECT_EQ(item.treatments[0].name, QStringLiteral("KG"));
  ASSERT_TRUE(item.complaint);
  EXPECT_EQ(item.complaint->id, 30);
  EXPECT_TRUE(item.isFirstOfPatient);
  EXPECT_TRUE(item.isLastOfPatient);
  EXPECT_EQ(item.unitPosition, (UnitPosition{1, 2, 6, std::nullopt}));
  EXPECT_EQ(item.prescriptionFormType(), QStringLiteral("statutory"));
  EXPECT_TRUE(item.anamnesisDue);
  EXPECT_TRUE(item.consentMissing);
  EXPECT_FALSE(item.heldEmailPending);

  ConsentRules clauseRules;
  clauseRules.clauses = {ClauseRequirement{QStringLiteral("c1"), QStringLiteral("Text"), {7}}};
  using List = AppointmentItems;
  struct Change {
    const char* source;
    std::function<void()> write;
    std::function<bool(const List&)> seen;
  };
  auto first = [](const List& l) { return l.isEmpty() ? AppointmentWithDetails{} : *l.front(); };
  const QList<Change> changes = {
      {"appointment",
       [&] {
         appointment.units = 3;
         db::appointmentDao(*database).insertOrReplace(appointment);
       },
       [&](const List& l) { return first(l).unitPosition && first(l).unitPosition->lastUnit == 3; }},
      {"therapist",
       [&] { db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Berta"))); },
       [&](const List& l) { return first(l).therapist && first(l).therapist->firstName == QStringLiteral("Berta"); }},
      {"patient", [&] { db::patientDao(*database).insertOrReplace(testing::patientRow(10, QStringLiteral("Lang"))); },
       [&](const List& l) { return first(l).patient && first(l).patient->lastName == QStringLiteral("Lang"); }},
      {"treatment",
       [&] { db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(7, QStringLiteral("KG-ZNS"))); },
       [&](const List& l) {
         return first(l).treatments.size() == 1 && first(l).treatments[0].name == QStringLiteral("KG-ZNS");
       }},
      {"appointment_treatment",
       [&] { db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(2, 100, 7)); },
       [&](const List& l) { return first(l).treatments.size() == 2; }},
      {"pain_areas",
       [&] {
         db::painAreaDao(*database).insertOrReplace(testing::complaintRow(31, 10, DateTime::now().addSeconds(-60)));
       },
       [&](const List& l) { return first(l).complaint && first(l).complaint->id == 31; }},
      {"prescription",
       [&] {
         Prescription p = testing::prescriptionRow(20, 10, QStringLiteral("private"));
         p.anamnesisCompletedAt = DateTime::now();
         db::prescriptionDao(*database).insertOrReplace(p);
       },
       [&](const List& l) {
         return first(l).prescriptionFormType() == QStringLiteral("private") && !first(l).anamnesisDue;
       }},
      {"room", [&] { db::roomDao(*database).insertOrReplace(testing::roomRow(5, QStringLiteral("Raum 2"))); },
       [&](const List& l) { return first(l).room && first(l).room->name == QStringLiteral("Raum 2"); }},
      {"office", [&] { db::officeDao(*database).insertOrReplace(testing::officeRow(false)); },
       [&](const List& l) { return !l.isEmpty() && !first(l).room; }},
      {"base consent", [&] { consent.add({10}); }, [&](const List& l) { return !l.isEmpty() && !first(l).consentMissing; }},
      {"held e-mails", [&] { heldEmails.add({100}); }, [&](const List& l) { return first(l).heldEmailPending; }},
      // The patient's booked KG is covered by a clause the patient never signed.
      {"consent rules", [&] { rules.add({clauseRules}); }, [&](const List& l) { return first(l).consentMissing; }},
      // An active visit before the window: the patient is no longer new, not
      // even on the earliest visit the calendar shows.
      {"earlier appointments",
       [&] { db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(90, 10, -60)); },
       [&](const List& l) {
         const AppointmentWithDetails* old = itemOf(l, 90);
         return old && !old->isFirstOfPatient;
       }},
  };
  for (const Change& change : changes) {
    change.write();
    EXPECT_TRUE(screen.waitUntil(change.seen)) << change.source;
  }
}

// With a data window the calendar holds its prescriptions as digests read
// from the window's rows: the marks and the field check's labels are those
// of the rows, and follow the rows' writes, new rows and soft deletes.
TEST_F(AppointmentReadModelTest, TheWindowedCalendarsPrescriptionMarksFollowTheRows) {
  using F = PrescriptionRequiredField;
  fillPractice();
  const DateTime windowStart = DateTime::today().addDays(-30);
  entities().setDataWindowStart([windowStart] { return std::optional<DateTime>(windowStart); });
  const PrescriptionFieldCheckFn check = [](const Prescription& p, bool gkvEnabled) {
    return PrescriptionFieldCheck{gkvEnabled, {{F::doctor, p.doctor.has_value()}}};
  };
  auto repo = makeRepository(windowStart, check);
  Collector<AppointmentItems> screen(repo->watchAppointments());
  ASSERT_TRUE(screen.waitFor(1));
  ASSERT_EQ(screen.last().size(), 1);
  const AppointmentWithDetails& item = *screen.last().front();
  EXPECT_EQ(item.prescriptionFormType(), QStringLiteral("statutory"));
  EXPECT_TRUE(item.anamnesisDue);
  EXPECT_TRUE(item.prescriptionIncomplete);
  EXPECT_EQ(item.unitPosition, (UnitPosition{1, 2, 6, std::nullopt}));
  EXPECT_EQ(item.missingPrescriptionFields(), QStringList{label(F::doctor)});

  auto itemOn = [](const AppointmentItems& l, qint64 id) {
    const AppointmentWithDetails* i = itemOf(l, id);
    return i ? *i : AppointmentWithDetails{};
  };
  Prescription written = testing::prescriptionRow(20, 10, QStringLiteral("private"));
  written.anamnesisCompletedAt = DateTime::now();
  written.doctor = QStringLiteral("Dr. Bau");
  written.scanImagePath = QStringLiteral("rx.jpg");
  written.issueDate = DateTime::today();
  written.numberOfAppointments = 4;
  db::prescriptionDao(*database).insertOrReplace(written);
  EXPECT_TRUE(screen.waitUntil([&](const AppointmentItems& l) {
    const AppointmentWithDetails i = itemOn(l, 100);
    return i.prescriptionFormType() == QStringLiteral("private") && !i.anamnesisDue && !i.prescriptionIncomplete &&
           i.missingPrescriptionFields().isEmpty() && i.unitPosition &&
           *i.unitPosition == UnitPosition{1, 2, 4, DateTime::today()};
  }));

  // A new prescription and a visit on it, read by id into the list.
  db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(21, 10, QStringLiteral("statutory")));
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(101, 10, 2, 21));
  EXPECT_TRUE(screen.waitUntil([&](const AppointmentItems& l) {
    const AppointmentWithDetails i = itemOn(l, 101);
    return i.prescriptionFormType() == QStringLiteral("statutory") && i.anamnesisDue &&
           i.missingPrescriptionFields() == QStringList{label(F::doctor)};
  }));

  // Soft-deleted, the prescription is no longer found: no marks of it.
  written.deleted = true;
  db::prescriptionDao(*database).insertOrReplace(written);
  EXPECT_TRUE(screen.waitUntil([&](const AppointmentItems& l) {
    const AppointmentWithDetails i = itemOn(l, 100);
    return i.appointment->id == 100 && !i.prescriptionFormType() && !i.anamnesisDue && !i.unitPosition &&
           !i.prescriptionIncomplete;
  }));
}

TEST_F(AppointmentReadModelTest, CalendarStreamIsSharedAndKeepsFollowingAfterItsScreensLeave) {
  fillPractice();
  auto repo = makeRepository();
  int rebuilds = 0;
  repo->setCalendarRebuild([&](const AppointmentItems&, const FocusWindow&) { ++rebuilds; });
  const auto stream = repo->watchAppointments();
  EXPECT_TRUE(stream.isSameStream(repo->watchAppointments()));
  {
    Collector<AppointmentItems> firstScreen(stream);
    ASSERT_TRUE(firstScreen.waitFor(1));
  }
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(101, 10, 2));
  ASSERT_TRUE(runUntil([&] { return repo->calendarAppointments().size() == 2; }));
  EXPECT_GE(rebuilds, 1);
  // A later screen gets the current list at once, not the end of the stream.
  Collector<AppointmentItems> laterScreen(repo->watchAppointments());
  ASSERT_TRUE(laterScreen.waitFor(1));
  EXPECT_EQ(laterScreen.values->front().size(), 2);
}

TEST_F(AppointmentReadModelTest, ResetAndDestructionReleaseTheCalendarPipeline) {
  fillPractice();
  auto repo = makeRepository();
  ASSERT_TRUE(runUntil([&] { return repo->calendarAppointments().size() == 1; }));
  EXPECT_EQ(consent.listenerCount(), 1u);  // the repository's own listener
  const auto before = repo->watchAppointments();
  repo->resetStreams();
  EXPECT_FALSE(before.isSameStream(repo->watchAppointments()));
  EXPECT_EQ(consent.listenerCount(), 1u);  // the old pipeline let go
  repo.reset();
  EXPECT_EQ(consent.listenerCount(), 0u);
}

TEST_F(AppointmentReadModelTest, PatientStreamLoadsThePrescriptionsItsRowsName) {
  fillPractice();
  auto repo = makeRepository();
  ASSERT_TRUE(runUntil([&] { return repo->calendarAppointments().size() == 1; }));
  const std::size_t watchers = tableWatchers();
  const std::size_t consentListeners = consent.listenerCount();
  db::patientDao(*database).insertOrReplace(testing::patientRow(11, QStringLiteral("Ohne")));
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(200, 11, 3));
  {
    // Appointments without any prescription: combined with no prescription.
    // The patient written just before may reach the shared patient list a
    // moment after the stream's first list: wait for the appointment.
    Collector<AppointmentItems> page(repo->watchAppointmentsOfPatient(11));
    ASSERT_TRUE(page.waitUntil([](const auto& l) { return l.size() == 1; }));
    EXPECT_EQ(page.last()[0]->prescriptionFormType(), std::nullopt);
    // A new prescription named by a new row is loaded and then followed.
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(21, 11, QStringLiteral("private")));
    db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(201, 11, 4, 21));
    ASSERT_TRUE(page.waitUntil([](const auto& l) {
      return l.size() == 2 && l[1]->prescriptionFormType() == QStringLiteral("private");
    }));
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(21, 11, QStringLiteral("dentist")));
    ASSERT_TRUE(page.waitUntil([](const auto& l) {
      return l.size() == 2 && l[1]->prescriptionFormType() == QStringLiteral("dentist");
    }));
    EXPECT_GT(tableWatchers(), watchers);
  }
  testing::drainEvents();
  EXPECT_EQ(tableWatchers(), watchers);
  EXPECT_EQ(consent.listenerCount(), consentListeners);
}

TEST_F(AppointmentReadModelTest, PrescriptionStreamMarksOverThePatientsWholeHistory) {
  fillPractice();
  db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(21, 10));
  Appointment earlier = testing::appointmentRow(99, 10, -7, 21);
  earlier.status = QStringLiteral("completed");
  db::appointmentDao(*database).insertOrReplace(earlier);
  auto repo = makeRepository();
  Collector<AppointmentItems> page(repo->watchAppointmentsOfPrescription(20));
  ASSERT_TRUE(page.waitFor(1));
  ASSERT_EQ(page.last().size(), 1);
  EXPECT_EQ(page.last()[0]->appointment->id, 100);
  EXPECT_FALSE(page.last()[0]->isFirstOfPatient);
  EXPECT_TRUE(page.last()[0]->isLastOfPatient);
  EXPECT_EQ(page.last()[0]->unitPosition, (UnitPosition{1, 2, 6, std::nullopt}));
}

// One edited row in the file: the calendar's next list carries the edit and
// the marks it moves on the patient's other, unchanged visit.
TEST_F(AppointmentReadModelTest, AnAppointmentInADeletedRoomKeepsTheRoomsNameAsItWas) {
  for (const std::optional<DateTime> window : {std::optional<DateTime>(), std::optional(DateTime::today().addDays(-30))}) {
    SCOPED_TRACE(window ? "with a data window" : "without a data window");
    fillPractice();
    auto repo = makeRepository(window);
    Collector<AppointmentItems> screen(repo->watchAppointments());
    ASSERT_TRUE(screen.waitUntil([](const auto& l) { return !l.isEmpty() && l.front()->room; }));
    Room gone = testing::roomRow(5, QStringLiteral("Raum 1"));
    gone.deleted = true;
    db::roomDao(*database).insertOrReplace(gone);
    // A rename after the deletion shows too: the row as the table keeps it.
    ASSERT_TRUE(screen.waitUntil([](const auto& l) {
      return !l.isEmpty() && l.front()->room && l.front()->room->deleted;
    }));
    EXPECT_EQ(screen.last().front()->room->name, QStringLiteral("Raum 1"));
    db::roomDao(*database).insertOrReplace(testing::roomRow(5, QStringLiteral("Raum 1")));
  }
}

// The calendar reads the window's prescription rows with the soft-deleted
// ones among them and joins only the live ones: a prescription deleted
// after the list was built leaves its appointment, and comes back with its
// row.
TEST_F(AppointmentReadModelTest, TheCalendarJoinsNoSoftDeletedPrescription) {
  for (const std::optional<DateTime> window : {std::optional<DateTime>(), std::optional(DateTime::today().addDays(-30))}) {
    SCOPED_TRACE(window ? "with a data window" : "without a data window");
    fillPractice();
    auto repo = makeRepository(window);
    Collector<AppointmentItems> screen(repo->watchAppointments());
    auto formTypeOf100 = [](const AppointmentItems& l) -> std::optional<QString> {
      const AppointmentWithDetails* item = itemOf(l, 100);
      return item ? item->prescriptionFormType() : std::nullopt;
    };
    ASSERT_TRUE(screen.waitUntil(
        [&](const AppointmentItems& l) { return formTypeOf100(l) == QStringLiteral("statutory"); }));

    Prescription gone = testing::prescriptionRow(20, 10);
    gone.deleted = true;
    db::prescriptionDao(*database).insertOrReplace(gone);
    ASSERT_TRUE(screen.waitUntil(
        [&](const AppointmentItems& l) { return itemOf(l, 100) && !formTypeOf100(l).has_value(); }));

    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(20, 10, QStringLiteral("private")));
    ASSERT_TRUE(screen.waitUntil(
        [&](const AppointmentItems& l) { return formTypeOf100(l) == QStringLiteral("private"); }));
  }
}

TEST_F(AppointmentReadModelTest, CalendarFollowsAnEditOfOneAppointment) {
  fillPractice();
  Appointment later = testing::appointmentRow(101, 10, 3, 20);
  db::appointmentDao(*database).insertOrReplace(later);
  auto repo = makeRepository();
  Collector<AppointmentItems> screen(repo->watchAppointments());
  ASSERT_TRUE(screen.waitUntil([](const auto& l) { return l.size() == 2; }));
  EXPECT_TRUE(itemOf(screen.last(), 100)->isFirstOfPatient);

  later.start = dayAt10(-2);
  later.end = later.start.addSeconds(1800);
  db::appointmentDao(*database).insertOrReplace(later);
  ASSERT_TRUE(screen.waitUntil([](const auto& l) {
    const AppointmentWithDetails* moved = itemOf(l, 101);
    return moved && moved->isFirstOfPatient;
  }));
  const AppointmentWithDetails* moved = itemOf(screen.last(), 101);
  const AppointmentWithDetails* other = itemOf(screen.last(), 100);
  ASSERT_TRUE(other);
  EXPECT_EQ(moved->appointment->start, dayAt10(-2));
  EXPECT_FALSE(moved->isLastOfPatient);
  EXPECT_EQ(moved->unitPosition, (UnitPosition{1, 1, 6, std::nullopt}));
  EXPECT_FALSE(other->isFirstOfPatient);
  EXPECT_TRUE(other->isLastOfPatient);
  EXPECT_EQ(other->unitPosition, (UnitPosition{2, 3, 6, std::nullopt}));
  ASSERT_TRUE(other->room);
  EXPECT_EQ(other->room->name, QStringLiteral("Raum 1"));
}

// The calendar's list after one write over the windowed table in the file:
// every item the write does not touch is the very object of the list
// before, and the list names exactly which appointments changed, joined or
// left — also those whose marks the write moved.
TEST_F(AppointmentReadModelTest, OneWriteKeepsEveryOtherItemAndNamesWhatChanged) {
  fillPractice();
  db::patientDao(*database).insertOrReplace(testing::patientRow(11, QStringLiteral("Lang")));
  QList<Appointment> rows;
  for (int k = 0; k < 12; ++k) rows.append(testing::appointmentRow(110 + k, 10 + k % 2, 2 + k));
  db::appointmentDao(*database).insertAllOrReplace(rows);
  auto repo = makeRepository();
  Collector<AppointmentItems> screen(repo->watchAppointments());
  ASSERT_TRUE(screen.waitUntil([](const AppointmentItems& l) { return l.size() == 13; }));

  Appointment edited = rows[5];  // 115 of patient 11, neither first nor last
  edited.note = QStringLiteral("Bitte klingeln");
  Appointment added = testing::appointmentRow(130, 11, 20);  // patient 11's new last visit
  Appointment softDeleted = added;
  softDeleted.deleted = true;
  struct Case {
    const char* name;
    std::function<void()> write;
    ItemChanges expected;
  };
  const QList<Case> cases = {
      {"edit", [&] { db::appointmentDao(*database).insertOrReplace(edited); }, {true, {115}, {}, {}}},
      {"addition", [&] { db::appointmentDao(*database).insertOrReplace(added); }, {true, {121}, {130}, {}}},
      // Soft-deleted rows stay in the list, marked; the visit before is last again.
      {"soft delete", [&] { db::appointmentDao(*database).insertOrReplace(softDeleted); },
       {true, {121, 130}, {}, {}}},
      {"delete", [&] { db::appointmentDao(*database).deleteByIds({130}); }, {true, {}, {}, {130}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AppointmentItems before = screen.last();
    const qsizetype received = screen.count();
    c.write();
    ASSERT_TRUE(screen.waitFor(received + 1));
    const AppointmentItems& after = screen.last();
    EXPECT_EQ(after.changes(), c.expected);
    QHash<qint64, const AppointmentWithDetails*> previous;
    for (const auto& item : before) previous.insert(*item->appointment->id, item.get());
    for (const auto& item : after) {
      const qint64 id = *item->appointment->id;
      if (c.expected.changed.contains(id) || c.expected.added.contains(id)) {
        EXPECT_NE(previous.value(id), item.get()) << id;
      } else {
        EXPECT_EQ(previous.value(id), item.get()) << id;
      }
    }
  }
  EXPECT_EQ(screen.last().size(), 13);
}

TEST(AppointmentBuildTest, JoinsBlockersAndDropsWhatCannotBeJoined) {
  AppointmentRelatedData related;
  related.therapists = {testing::therapistRow(1, QStringLiteral("Anna"))};
  related.patients = shareEach(QList<Patient>{testing::patientRow(10, QStringLiteral("Kurz"))});
  related.rooms = {testing::roomRow(5, QStringLiteral("Raum 1"))};
  related.officeFlags.roomManagementEnabled = false;
  Appointment blocker = testing::appointmentRow(1, 0, 1);
  blocker.blocker = true;
  Appointment strayBlocker = blocker;
  strayBlocker.id = 2;
  strayBlocker.therapistId = 9;
  Appointment unknownPatient = testing::appointmentRow(3, 77, 1);
  Appointment unknownTherapist = testing::appointmentRow(4, 10, 1, std::nullopt, 9);
  Appointment deleted = testing::appointmentRow(5, 10, 1);
  deleted.deleted = true;
  deleted.roomId = 5;

  const auto items = AppointmentRepository::buildAppointmentsWithDetails(
      {blocker, strayBlocker, unknownPatient, unknownTherapist, deleted}, related);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->appointment->id, 1);
  EXPECT_EQ(items[0]->patient->firstName, QStringLiteral("Freier"));
  EXPECT_EQ(items[0]->patient->lastName, QStringLiteral("Termin"));
  EXPECT_FALSE(items[0]->consentMissing || items[0]->anamnesisDue || items[0]->isFirstOfPatient);
  EXPECT_FALSE(items[0]->complaint || items[0]->unitPosition);
  // Soft-deleted rows stay for the screens to skip; no room without room management.
  EXPECT_EQ(items[1]->appointment->id, 5);
  EXPECT_FALSE(items[1]->room);
}

TEST(AppointmentBuildTest, AppointmentsWithTheSameTreatmentsShareOneListOfThem) {
  AppointmentRelatedData related;
  related.therapists = {testing::therapistRow(1, QStringLiteral("Anna"))};
  related.patients = shareEach(QList<Patient>{testing::patientRow(10, QStringLiteral("Kurz"))});
  related.treatments = {testing::treatmentRow(7, QStringLiteral("KG")), testing::treatmentRow(8, QStringLiteral("MT"))};
  auto link = [](qint64 id, qint64 appointmentId, qint64 treatmentId) {
    AppointmentTreatment t;
    t.id = id;
    t.appointmentId = appointmentId;
    t.treatmentId = treatmentId;
    return t;
  };
  // 1 and 2: KG then MT; 3: MT then KG; 4: KG and a treatment that is gone.
  related.appointmentTreatments = {link(1, 1, 7), link(2, 2, 7), link(3, 1, 8), link(4, 3, 8),
                                   link(5, 2, 8), link(6, 3, 7), link(7, 4, 7), link(8, 4, 99)};
  QList<Appointment> rows;
  for (qint64 id = 1; id <= 4; ++id) rows << testing::appointmentRow(id, 10, 1);

  const auto items = AppointmentRepository::buildAppointmentsWithDetails(rows, related);
  ASSERT_EQ(items.size(), 4);
  auto ids = [](const QList<Treatment>& list) {
    QList<qint64> out;
    for (const Treatment& t : list) out << t.id.value_or(0);
    return out;
  };
  EXPECT_EQ(ids(items[0]->treatments), (QList<qint64>{7, 8}));
  EXPECT_EQ(ids(items[1]->treatments), (QList<qint64>{7, 8}));
  EXPECT_EQ(ids(items[2]->treatments), (QList<qint64>{8, 7}));
  EXPECT_EQ(ids(items[3]->treatments), (QList<qint64>{7}));
  EXPECT_EQ(items[0]->treatments[1].name, QStringLiteral("MT"));
  EXPECT_TRUE(items[0]->treatments.isSharedWith(items[1]->treatments));
  EXPECT_FALSE(items[0]->treatments.isSharedWith(items[2]->treatments));
}

TEST(FocusWindowTest, SpansTheMonthBeforeToFourMonthsAfter) {
  struct Case {
    DateTime date, start, end;
  };
  for (const Case& c : QList<Case>{
           {DateTime::local(2026, 1, 15, 9), DateTime::local(2025, 12, 1), DateTime::local(2026, 5, 1)},
           {DateTime::local(2026, 11, 30), DateTime::local(2026, 10, 1), DateTime::local(2027, 3, 1)},
       }) {
    EXPECT_EQ(FocusWindow::around(c.date), (FocusWindow{c.start, c.end})) << c.date.toIso8601String().toStdString();
  }
}

TEST_F(AppointmentReadModelTest, FocusMovesRebuildTheEventsOnlyWhenTheWindowChanges) {
  auto repo = makeRepository();
  int rebuilds = 0;
  repo->setCalendarRebuild([&](const AppointmentItems&, const FocusWindow&) { ++rebuilds; });
  repo->setFocusDate(DateTime::local(2030, 6, 3));
  repo->setFocusDate(DateTime::local(2030, 6, 28));
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(repo->focusWindow(), FocusWindow::around(DateTime::local(2030, 6, 1)));
}

// ---- The first view ---------------------------------------------------------

class AppointmentFirstViewTest : public AppointmentReadModelTest {
 protected:
  // This week and the next, as the start-up asks for them.
  static std::pair<DateTime, DateTime> shownDays() {
    const DateTime today = DateTime::today();
    const DateTime monday = today.addDays(1 - today.weekday());
    return {monday, monday.addDays(14)};
  }

  // Patient 10 has visits before and on the shown days on one prescription
  // (its unit positions depend on rows outside them), one after them without
  // a prescription (its last mark depends on that) and one before the data
  // window; patient 11 has visits
  // only outside; patient 12 one visit inside; a soft-deleted visit inside.
  void fillWeeks() {
    db::officeDao(*database).insertOrReplace(testing::officeRow(true));
    db::therapistDao(*database).insertOrReplace(testing::therapistRow(1, QStringLiteral("Anna")));
    for (const auto& [id, name] : std::initializer_list<std::pair<qint64, const char*>>{{10, "Kurz"}, {11, "Lang"}, {12, "Mittel"}})
      db::patientDao(*database).insertOrReplace(testing::patientRow(id, QString::fromLatin1(name)));
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(20, 10));
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(21, 11));
    db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(7, QStringLiteral("KG")));
    auto& appointments = db::appointmentDao(*database);
    appointments.insertOrReplace(testing::appointmentRow(90, 10, -60, 20));
    appointments.insertOrReplace(testing::appointmentRow(100, 10, -20, 20));
    appointments.insertOrReplace(testing::appointmentRow(101, 10, 0, 20));
    appointments.insertOrReplace(testing::appointmentRow(102, 10, 20));
    appointments.insertOrReplace(testing::appointmentRow(103, 11, 20, 21));
    appointments.insertOrReplace(testing::appointmentRow(104, 12, 1));
    Appointment gone = testing::appointmentRow(105, 10, 2, 20);
    gone.deleted = true;
    appointments.insertOrReplace(gone);
    db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(1, 101, 7));
    db::painAreaDao(*database).insertOrReplace(testing::complaintRow(30, 10, DateTime::now().addDays(-2)));
  }

  // The sources as the start-up gives them: this week and the next first.
  AppointmentRepository::Sources firstViewSources(const DateTime& windowStart) {
    AppointmentRepository::Sources sources = sourcesOf(windowStart);
    sources.firstViewDays = [] { return std::optional<std::pair<DateTime, DateTime>>(shownDays()); };
    return sources;
  }

  // The whole calendar list, from a repository that reads everything at once.
  AppointmentItems wholeList(const DateTime& windowStart) {
    auto whole = makeRepository(windowStart);
    Collector<AppointmentItems> all(whole->watchAppointments());
    EXPECT_TRUE(all.waitFor(1));
    return all.count() > 0 ? all.last() : AppointmentItems{};
  }

  // The same list read by repositories of its own, whose table streams all
  // start now: the fixture's cached streams follow a burst of writes only
  // after their quiet window, and a list combined meanwhile mixes new rows
  // with the related rows of before.
  AppointmentItems wholeListReadAfresh(const DateTime& windowStart) {
    ServiceLocator own;
    own.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    db::registerTableAccessObjects(own, *database);
    registerDataLayerServices(own);
    AppointmentItems list;
    {
      auto whole = makeRepositoryOver(*own.get<EntityRepository>(), *own.get<JoinTableRepository>(), windowStart);
      Collector<AppointmentItems> all(whole->watchAppointments());
      EXPECT_TRUE(all.waitFor(1));
      if (all.count() > 0) list = all.last();
    }
    testing::drainEvents();
    return list;
  }

  // Whether `list` holds the items of `expected`, each with the same content
  // (in any order).
  static bool holdsTheSame(const AppointmentItems& list, const AppointmentItems& expected) {
    if (list.size() != expected.size()) return false;
    for (const auto& item : list) {
      const AppointmentWithDetails* same = itemOf(expected, item->appointment->id.value_or(0));
      if (!same || !sameAppointmentDetails(*item, *same)) return false;
    }
    return true;
  }
  // The items of `whole` that start on the shown days.
  static AppointmentItems onShownDays(const AppointmentItems& whole) {
    const auto [from, to] = shownDays();
    AppointmentItems::Builder kept;
    for (const auto& item : whole)
      if (!item->appointment->start.isBefore(from) && item->appointment->start.isBefore(to)) kept.append(item);
    return kept.take();
  }

  // The items of `whole` that start on the shown days, and whether each
  // item of `shown` is the very same content as its item in `whole`.
  static void expectSameItemsOnShownDays(const AppointmentItems& shown, const AppointmentItems& whole) {
    const auto [from, to] = shownDays();
    QList<qint64> expected;
    for (const auto& item : whole)
      if (!item->appointment->start.isBefore(from) && item->appointment->start.isBefore(to))
        expected.append(item->appointment->id.value_or(0));
    QList<qint64> got;
    for (const auto& item : shown) {
      got.append(item->appointment->id.value_or(0));
      const AppointmentWithDetails* same = itemOf(whole, item->appointment->id.value_or(0));
      ASSERT_NE(same, nullptr) << *item->appointment->id;
      EXPECT_TRUE(sameAppointmentDetails(*item, *same)) << "appointment " << *item->appointment->id;
    }
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
};

TEST_F(AppointmentFirstViewTest, TheShownDaysAreMappedAsTheWholeListMapsThem) {
  fillWeeks();
  const DateTime windowStart = DateTime::today().addDays(-30);
  const AppointmentItems whole = wholeList(windowStart);
  ASSERT_TRUE(itemOf(whole, 100) && itemOf(whole, 102) && itemOf(whole, 103));

  auto repo = makeRepository(windowStart);
  const auto [from, to] = shownDays();
  Collector<AppointmentItems> first(repo->watchFirstView(from, to));
  ASSERT_TRUE(first.waitFor(1));
  expectSameItemsOnShownDays(first.last(), whole);
  // The marks that look beyond the shown days came out as in the whole list.
  const AppointmentWithDetails* visit = itemOf(first.last(), 101);
  ASSERT_NE(visit, nullptr);
  EXPECT_FALSE(visit->isFirstOfPatient);
  EXPECT_FALSE(visit->isLastOfPatient);
  ASSERT_TRUE(visit->unitPosition);
  EXPECT_GT(visit->unitPosition->firstUnit, 1);
  ASSERT_EQ(visit->treatments.size(), 1);
  ASSERT_NE(itemOf(first.last(), 104), nullptr);
  EXPECT_TRUE(itemOf(first.last(), 104)->isFirstOfPatient);
}

// The start reads the first view ahead, before the repository exists. The
// repository takes those rows only where they were read from its file for
// its days and its data window; otherwise, and where that read failed, it
// reads them itself. A row written after the read ahead shows which rows the
// first view came from.
TEST_F(AppointmentFirstViewTest, TheFirstViewTakesTheRowsReadAheadOnlyForItsDaysAndWindow) {
  fillWeeks();
  const DateTime windowStart = DateTime::today().addDays(-30);
  const auto [from, to] = shownDays();
  const QString path = database->database().path();
  const QString otherKey = QStringLiteral("ff112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  struct Case {
    const char* what;
    QString key;
    std::pair<DateTime, DateTime> days;
    DateTime aheadWindowStart;
    bool taken;
  };
  const QList<Case> cases = {
      {"the same days and window", testing::kTestKey, {from, to}, windowStart, true},
      {"another data window", testing::kTestKey, {from, to}, windowStart.addDays(-60), false},
      {"other days", testing::kTestKey, {from.addDays(7), to.addDays(7)}, windowStart, false},
      {"a key the file does not open with", otherKey, {from, to}, windowStart, false},
  };
  qint64 written = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AppointmentItems before = wholeListReadAfresh(windowStart);
    auto ahead = FirstViewReadAhead::begin(path, c.key, c.days,
                                           [start = c.aheadWindowStart](db::Connection&) { return start; });
    QThreadPool::globalInstance()->waitForDone();  // the read ahead is over
    // The grid's settings come with the same read, where the file opens
    // under the key, and go to one taker.
    const QFuture<FirstGridSettings> settings = ahead->takeGridSettings();
    ASSERT_TRUE(settings.isFinished());
    ASSERT_EQ(settings.resultCount() > 0, c.key == testing::kTestKey);
    if (settings.resultCount() > 0) {
      EXPECT_EQ(settings.result().schedules.size(), TherapistRepository::readTherapists(database->database()).size());
      EXPECT_FALSE(settings.result().schedules.isEmpty());
      EXPECT_FALSE(settings.result().offices.offices.isEmpty());
    }
    EXPECT_FALSE(ahead->takeGridSettings().isValid());
    ++written;
    db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(written, 12, 1));
    const AppointmentItems after = wholeListReadAfresh(windowStart);
    ASSERT_NE(itemOf(after, written), nullptr);

    AppointmentRepository::Sources sources = sourcesOf(windowStart);
    sources.firstViewReadAhead = ahead;
    AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                               db::prescriptionDao(*database), sources);
    Collector<AppointmentItems> first(repo.watchFirstView(from, to));
    ASSERT_TRUE(first.waitFor(1));
    EXPECT_EQ(itemOf(first.last(), written) == nullptr, c.taken);
    expectSameItemsOnShownDays(first.last(), c.taken ? before : after);
  }
}

// The calendar's first frame waits for the first view: its rows, read ahead,
// are combined in the turn the read's end comes in, and reach the calendar
// by the queued events alone, with no timer of a quiet window between.
TEST_F(AppointmentFirstViewTest, TheRowsReadAheadAreCombinedInTheTurnTheyArrive) {
  fillWeeks();
  const DateTime windowStart = DateTime::today().addDays(-30);
  const AppointmentItems whole = wholeList(windowStart);
  const auto [from, to] = shownDays();
  // The read ahead waits until every other input of the combination is
  // there; a pool thread of its own, so that the tables are read meanwhile.
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(std::max(threads, 4));
  std::promise<void> go;
  std::shared_future<void> opened = go.get_future().share();
  auto ahead = FirstViewReadAhead::begin(database->database().path(), testing::kTestKey, {from, to},
                                         [windowStart, opened](db::Connection&) -> std::optional<DateTime> {
                                           opened.wait();
                                           return windowStart;
                                         });
  AppointmentRepository::Sources sources = firstViewSources(windowStart);
  sources.firstViewReadAhead = ahead;
  AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                             db::prescriptionDao(*database), sources);
  QList<AppointmentItems> rebuilt;
  repo.setCalendarRebuild([&rebuilt](const AppointmentItems& items, const FocusWindow&) { rebuilt.append(items); });
  // The shared table streams the combination listens to, once they have
  // handed their rows to it.
  Collector<QList<Therapist>> therapists(entities().watchWindowed<Therapist>());
  Collector<QList<Treatment>> treatments(entities().watchWindowed<Treatment>());
  Collector<QList<PainArea>> complaints(entities().watchWindowed<PainArea>());
  Collector<QList<Room>> rooms(entities().watchWindowed<Room>());
  Collector<QList<Office>> offices(entities().watchAll<Office>());
  const bool inputsThere = runUntil([&] {
    return therapists.count() > 0 && treatments.count() > 0 && complaints.count() > 0 && rooms.count() > 0 &&
           offices.count() > 0;
  });
  testing::drainEvents();
  EXPECT_TRUE(inputsThere);
  EXPECT_TRUE(rebuilt.isEmpty()) << "the first view waits for its rows";
  go.set_value();
  pool->waitForDone();  // the read's end is posted to this thread
  pool->setMaxThreadCount(threads);
  // The read's end, the combination's result: posted events alone.
  for (int pass = 0; pass < 3 && rebuilt.isEmpty(); ++pass) QCoreApplication::sendPostedEvents();
  ASSERT_EQ(rebuilt.size(), 1) << "combined without waiting for a timer";
  expectSameItemsOnShownDays(rebuilt.front(), whole);
}

TEST_F(AppointmentFirstViewTest, TheCalendarGetsTheShownDaysFirstAndTheStreamsOnlyTheWholeList) {
  fillWeeks();
  const DateTime windowStart = DateTime::today().addDays(-30);
  const AppointmentItems whole = wholeList(windowStart);

  AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                             db::prescriptionDao(*database), firstViewSources(windowStart));
  QList<AppointmentItems> rebuilt;
  repo.setCalendarRebuild([&rebuilt](const AppointmentItems& items, const FocusWindow&) { rebuilt.append(items); });
  Collector<AppointmentItems> screen(repo.watchAppointments());

  ASSERT_TRUE(runUntil([&] { return rebuilt.size() >= 2; }));
  expectSameItemsOnShownDays(rebuilt.front(), whole);
  EXPECT_LT(rebuilt.front().size(), whole.size());
  // Once everything is read the lists are those of the whole read.
  ASSERT_TRUE(screen.waitFor(1));
  for (const AppointmentItems& list : {rebuilt.back(), screen.values->front(), repo.calendarAppointments()}) {
    ASSERT_EQ(list.size(), whole.size());
    for (qsizetype i = 0; i < list.size(); ++i)
      EXPECT_TRUE(sameAppointmentDetails(*list.at(i), *whole.at(i))) << "item " << i;
  }
}

// An empty device's first load: the rows are stored while the whole list is
// still held (in the program: read for seconds after the load's indexes).
// The calendar shows the stored days at once, then the whole list.
TEST_F(AppointmentFirstViewTest, TheStoredDaysComeBeforeTheWholeListOnAnEmptyDevice) {
  const DateTime windowStart = DateTime::today().addDays(-30);
  StreamController<bool> open{Replay::Latest};
  entities().holdTablesUntil({QStringLiteral("appointment")}, open.stream());

  AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                             db::prescriptionDao(*database), firstViewSources(windowStart));
  QList<AppointmentItems> rebuilt;
  repo.setCalendarRebuild([&rebuilt](const AppointmentItems& items, const FocusWindow&) { rebuilt.append(items); });
  ASSERT_TRUE(runUntil([&] { return !rebuilt.isEmpty(); }));
  EXPECT_TRUE(rebuilt.back().isEmpty());  // nothing stored yet

  fillWeeks();
  const AppointmentItems whole = wholeListReadAfresh(windowStart);
  const AppointmentItems stored = onShownDays(whole);
  ASSERT_FALSE(stored.isEmpty());
  ASSERT_LT(stored.size(), whole.size());
  // A read of the week that ran while the rows were still being written
  // shows fewer of them; the one after the last write shows them all.
  ASSERT_TRUE(runUntil([&] { return holdsTheSame(repo.calendarAppointments(), stored); }));
  testing::drainEvents();
  const AppointmentItems week = repo.calendarAppointments();
  expectSameItemsOnShownDays(week, whole);
  EXPECT_TRUE(holdsTheSame(rebuilt.back(), stored));

  // The whole list's first combination may still carry the related rows of
  // before the writes (their watches follow a burst after a quiet window);
  // the calendar follows until it holds what the file holds.
  open.add(true);
  ASSERT_TRUE(runUntil([&] {
    return holdsTheSame(repo.calendarAppointments(), whole) && holdsTheSame(rebuilt.back(), whole);
  }));
  testing::drainEvents();
  ASSERT_EQ(repo.calendarAppointments().size(), whole.size());
  for (qsizetype i = 0; i < whole.size(); ++i)
    EXPECT_TRUE(sameAppointmentDetails(*repo.calendarAppointments().at(i), *whole.at(i))) << "item " << i;
  EXPECT_EQ(rebuilt.back().size(), whole.size());

  // With the whole list in place a write no longer reads the shown days.
  const qsizetype builds = rebuilt.size();
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(106, 12, 3));
  ASSERT_TRUE(runUntil([&] {
    return repo.calendarAppointments().size() == whole.size() + 1 && itemOf(repo.calendarAppointments(), 106);
  }));
  testing::drainEvents();
  for (qsizetype i = builds; i < rebuilt.size(); ++i) EXPECT_EQ(rebuilt.at(i).size(), whole.size() + 1);
}

// The stored week shown, then its rows removed before the whole list came:
// the calendar is empty again, not left with the rows that went.
TEST_F(AppointmentFirstViewTest, AStoredWeekWhoseRowsWentLeavesTheCalendar) {
  const DateTime windowStart = DateTime::today().addDays(-30);
  StreamController<bool> open{Replay::Latest};
  entities().holdTablesUntil({QStringLiteral("appointment")}, open.stream());
  AppointmentRepository::Sources sources;
  sources.dataWindowStart = [windowStart] { return std::optional<DateTime>(windowStart); };
  sources.firstViewDays = [] { return std::optional<std::pair<DateTime, DateTime>>(shownDays()); };
  AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                             db::prescriptionDao(*database), sources);
  QList<AppointmentItems> rebuilt;
  repo.setCalendarRebuild([&rebuilt](const AppointmentItems& items, const FocusWindow&) { rebuilt.append(items); });
  fillWeeks();
  ASSERT_TRUE(runUntil([&] { return !repo.calendarAppointments().isEmpty(); }));
  db::appointmentDao(*database).deleteByIds({90, 100, 101, 102, 103, 104, 105});
  ASSERT_TRUE(runUntil([&] { return repo.calendarAppointments().isEmpty(); }));
  EXPECT_TRUE(rebuilt.back().isEmpty());
}

// The first view's prescriptions are judged by the field check as the whole
// list judges them, whether the repository read the rows itself or took
// them read ahead (their digests are made where the rows were read).
TEST_F(AppointmentFirstViewTest, TheFirstViewsPrescriptionLabelsAreThoseOfTheWholeList) {
  using F = PrescriptionRequiredField;
  fillWeeks();
  db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(22, 12, QStringLiteral("statutory")));
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(106, 12, 2, 22));
  const DateTime windowStart = DateTime::today().addDays(-30);
  const auto [from, to] = shownDays();
  const PrescriptionFieldCheckFn check = [](const Prescription& p, bool gkvEnabled) {
    return PrescriptionFieldCheck{gkvEnabled, {{F::doctor, p.doctor.has_value()}}};
  };
  AppointmentItems whole;
  {
    auto all = makeRepository(windowStart, check);
    Collector<AppointmentItems> list(all->watchAppointments());
    ASSERT_TRUE(list.waitFor(1));
    whole = list.last();
  }
  const AppointmentWithDetails* inWhole = itemOf(whole, 106);
  ASSERT_NE(inWhole, nullptr);
  ASSERT_EQ(inWhole->missingPrescriptionFields(), QStringList{label(F::doctor)});
  for (const bool readAhead : {false, true}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "read by the repository");
    AppointmentRepository::Sources sources = sourcesOf(windowStart, check);
    if (readAhead) {
      sources.firstViewReadAhead = FirstViewReadAhead::begin(
          database->database().path(), testing::kTestKey, {from, to},
          [windowStart](db::Connection&) { return windowStart; });
    }
    AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                               db::prescriptionDao(*database), sources);
    Collector<AppointmentItems> first(repo.watchFirstView(from, to));
    ASSERT_TRUE(first.waitFor(1));
    expectSameItemsOnShownDays(first.last(), whole);
    const AppointmentWithDetails* shown = itemOf(first.last(), 106);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->missingPrescriptionFields(), inWhole->missingPrescriptionFields());
    EXPECT_EQ(shown->prescriptionIncomplete, inWhole->prescriptionIncomplete);
  }
}

// A write to the shown days announced while the first view's rows are on
// their way (here: read ahead, handed over in a later turn) is read once
// that view is shown: the first rows are those read ahead, without the
// write, and the calendar then holds the week as the file holds it (the
// whole list held back, so that only the week's read can bring the write).
TEST_F(AppointmentFirstViewTest, AWriteBeforeTheFirstViewIsShownIsReadAfterIt) {
  fillWeeks();
  const DateTime windowStart = DateTime::today().addDays(-30);
  const auto [from, to] = shownDays();
  StreamController<bool> open{Replay::Latest};
  entities().holdTablesUntil({QStringLiteral("appointment")}, open.stream());
  auto ahead = FirstViewReadAhead::begin(database->database().path(), testing::kTestKey, {from, to},
                                         [windowStart](db::Connection&) { return windowStart; });
  QThreadPool::globalInstance()->waitForDone();  // the read ahead is over

  AppointmentRepository::Sources sources = firstViewSources(windowStart);
  sources.firstViewReadAhead = ahead;
  AppointmentRepository repo(entities(), joins(), combiner, db::appointmentDao(*database),
                             db::prescriptionDao(*database), sources);
  QList<AppointmentItems> rebuilt;
  repo.setCalendarRebuild([&rebuilt](const AppointmentItems& items, const FocusWindow&) { rebuilt.append(items); });
  db::appointmentDao(*database).insertOrReplace(testing::appointmentRow(201, 12, 2));
  ASSERT_TRUE(runUntil([&] { return itemOf(repo.calendarAppointments(), 201) != nullptr; }));
  ASSERT_FALSE(rebuilt.isEmpty());
  EXPECT_EQ(itemOf(rebuilt.front(), 201), nullptr);
  EXPECT_NE(itemOf(rebuilt.front(), 101), nullptr);
  testing::drainEvents();
  expectSameItemsOnShownDays(repo.calendarAppointments(), wholeListReadAfresh(windowStart));
}

// Patients whose marks on the shown days depend on one visit among several
// outside them, each next to visits that must not be taken for it.
// The parameter: the day (from today) the data window starts.
class AppointmentFirstViewMarksTest : public AppointmentFirstViewTest, public ::testing::WithParamInterface<int> {
 protected:
  void fillMarkCases() {
    fillWeeks();
    for (qint64 id = 40; id <= 46; ++id)
      db::patientDao(*database).insertOrReplace(testing::patientRow(id, QStringLiteral("Patient %1").arg(id)));
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(52, 42));
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(53, 44));
    auto visit = [this](qint64 id, qint64 patient, int day, std::optional<qint64> prescription = {},
                        const QString& status = QStringLiteral("planned"), qint64 units = 1) {
      Appointment a = testing::appointmentRow(id, patient, day, prescription);
      a.status = status;
      a.units = units;
      db::appointmentDao(*database).insertOrReplace(a);
    };
    const QString cancelled = QStringLiteral("canceledByPatient");
    // 40: the latest visit is cancelled; the one before it is the last.
    visit(400, 40, 1);
    visit(401, 40, 20);
    visit(402, 40, 25, {}, cancelled);
    // 41: a cancelled visit before an earlier one that counts.
    visit(410, 41, -20, {}, cancelled);
    visit(411, 41, -10);
    visit(412, 41, 1);
    // 42: a visit after the shown days on a prescription that a window
    // starting later holds through a cancelled visit.
    visit(420, 42, 1, 52);
    visit(421, 42, 20, 52);
    visit(422, 42, 40, 52, cancelled);
    // 43: an upcoming booking, neither first nor last, with a treatment a
    // consent clause covers.
    visit(430, 43, 1);
    visit(431, 43, 20);
    visit(432, 43, 25);
    db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(2, 431, 7));
    // 44: an earlier visit of two units and a cancelled one on the
    // prescription, then the shown one and a later one.
    visit(440, 44, -20, 53, QStringLiteral("completed"), 2);
    visit(441, 44, -15, 53, cancelled, 3);
    visit(442, 44, 1, 53);
    visit(443, 44, 20, 53);
    // 45 and 46: a visit before the data window (when it starts 30 days
    // back), completed or cancelled, and the shown one.
    visit(450, 45, -45, {}, QStringLiteral("completed"));
    visit(451, 45, 1);
    visit(460, 46, -45, {}, cancelled);
    visit(461, 46, 1);

    ConsentRules clauses;
    clauses.clauses = {ClauseRequirement{QStringLiteral("c1"), QStringLiteral("Text"), {7}}};
    rules.add({clauses});
    consent.add({10, 11, 12, 40, 41, 42, 43, 44, 45, 46});
  }
};

TEST_P(AppointmentFirstViewMarksTest, MarksThatDependOnVisitsOutsideTheShownDaysComeOutAsInTheWholeList) {
  const DateTime windowStart = DateTime::today().addDays(GetParam());
  entities().setDataWindowStart([windowStart] { return std::optional<DateTime>(windowStart); });
  fillMarkCases();
  struct Case {
    int windowStartDay;
    qint64 appointment;
    const char* mark;
    std::function<bool(const AppointmentWithDetails&)> holds;
  };
  const QList<Case> cases = {
      {-30, 400, "the first, not the last: a later visit counts, the latest is cancelled",
       [](const AppointmentWithDetails& i) { return !i.isLastOfPatient && i.isFirstOfPatient; }},
      {-30, 412, "not the first: an earlier visit counts",
       [](const AppointmentWithDetails& i) { return !i.isFirstOfPatient && i.isLastOfPatient; }},
      {30, 420, "not the last: a later visit before the window counts",
       [](const AppointmentWithDetails& i) { return !i.isLastOfPatient; }},
      {-30, 430, "consent missing for an upcoming treatment",
       [](const AppointmentWithDetails& i) { return i.consentMissing && !i.isLastOfPatient; }},
      {-30, 442, "units after the earlier visits that count",
       [](const AppointmentWithDetails& i) { return i.unitPosition && i.unitPosition->firstUnit == 3; }},
      {-30, 451, "not the first: a visit before the window counts",
       [](const AppointmentWithDetails& i) { return !i.isFirstOfPatient && i.isLastOfPatient; }},
      {-30, 461, "the first: the visit before the window is cancelled",
       [](const AppointmentWithDetails& i) { return i.isFirstOfPatient && i.isLastOfPatient; }},
  };
  const AppointmentItems whole = wholeList(windowStart);
  auto repo = makeRepository(windowStart);
  const auto [from, to] = shownDays();
  Collector<AppointmentItems> first(repo->watchFirstView(from, to));
  ASSERT_TRUE(first.waitFor(1));
  expectSameItemsOnShownDays(first.last(), whole);
  for (const Case& c : cases) {
    if (c.windowStartDay != GetParam()) continue;
    const AppointmentWithDetails* item = itemOf(first.last(), c.appointment);
    ASSERT_NE(item, nullptr) << c.appointment;
    EXPECT_TRUE(c.holds(*item)) << c.appointment << ": " << c.mark;
  }
}

INSTANTIATE_TEST_SUITE_P(WindowStarts, AppointmentFirstViewMarksTest, ::testing::Values(-30, 30));

// A prescription and a patient with visits early and late in the shown
// week, and visits around the middle of its working days, come out as in
// the whole list.
TEST_F(AppointmentFirstViewTest, VisitsEarlyAndLateInTheWeekCountTogetherAsInTheWholeList) {
  fillWeeks();
  const auto [from, to] = shownDays();
  const int monday = 1 - DateTime::today().weekday();  // days from today, as shownDays() counts
  for (qint64 id = 47; id <= 49; ++id)
    db::patientDao(*database).insertOrReplace(testing::patientRow(id, QStringLiteral("Patient %1").arg(id)));
  db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(60, 47));
  db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(61, 48));
  auto visit = [this](qint64 id, qint64 patient, const DateTime& start, std::optional<qint64> prescription,
                      qint64 units = 1) {
    Appointment a = testing::appointmentRow(id, patient, 0, prescription);
    a.start = start;
    a.end = start.addSeconds(1800);
    a.units = units;
    a.status = QStringLiteral("completed");
    db::appointmentDao(*database).insertOrReplace(a);
  };
  // 47: two units the week before, then Monday and Friday on one prescription.
  visit(470, 47, testing::dayAt10(monday - 7), 60, 2);
  visit(471, 47, testing::dayAt10(monday), 60);
  visit(472, 47, testing::dayAt10(monday + 4), 60);
  // 48: an earlier visit, then Wednesday just before and just after noon.
  const DateTime wednesdayNoon = from.addDays(2).addSeconds(12 * 3600);
  visit(480, 48, testing::dayAt10(monday - 3), 61);
  visit(481, 48, wednesdayNoon.addSeconds(-60), 61);
  visit(483, 48, wednesdayNoon.addSeconds(60), 61);
  // 49: Tuesday, Wednesday at noon and the next week's Thursday, without a
  // prescription (no other read finds the middle one).
  visit(490, 49, testing::dayAt10(monday + 1), {});
  visit(492, 49, wednesdayNoon, {});
  visit(491, 49, testing::dayAt10(monday + 10), {});

  const DateTime windowStart = DateTime::today().addDays(-30);
  const AppointmentItems whole = wholeList(windowStart);
  auto repo = makeRepository(windowStart);
  Collector<AppointmentItems> first(repo->watchFirstView(from, to));
  ASSERT_TRUE(first.waitFor(1));
  expectSameItemsOnShownDays(first.last(), whole);

  struct Expected {
    qint64 appointment;
    int firstUnit;  // 0: no prescription
    bool first;
    bool last;
  };
  for (const Expected& e : std::initializer_list<Expected>{{471, 3, false, false},
                                                           {472, 4, false, true},
                                                           {481, 2, false, false},
                                                           {483, 3, false, true},
                                                           {490, 0, true, false},
                                                           {492, 0, false, false},
                                                           {491, 0, false, true}}) {
    const AppointmentWithDetails* item = itemOf(first.last(), e.appointment);
    ASSERT_NE(item, nullptr) << e.appointment;
    if (e.firstUnit > 0) {
      ASSERT_TRUE(item->unitPosition) << e.appointment;
      EXPECT_EQ(item->unitPosition->firstUnit, e.firstUnit) << e.appointment;
    }
    EXPECT_EQ(item->isFirstOfPatient, e.first) << e.appointment;
    EXPECT_EQ(item->isLastOfPatient, e.last) << e.appointment;
  }
}

// A prescription whose visits before the shown days take every form its
// marks tell apart (units, cancelled, a no-show, soft-deleted, a family
// member's booking, one running on past now with a treatment a clause
// covers): the first view reads their few columns through the marks' index,
// and on a file without that index (a load ended before it was built)
// their whole rows; both come out as in the whole list.
TEST_F(AppointmentFirstViewTest, APrescriptionsEarlierVisitsGiveTheWholeListsMarksWithAndWithoutTheMarksIndex) {
  fillWeeks();
  const int monday = 1 - DateTime::today().weekday();  // days from today, as shownDays() counts
  for (qint64 id = 50; id <= 51; ++id)
    db::patientDao(*database).insertOrReplace(testing::patientRow(id, QStringLiteral("Patient %1").arg(id)));
  db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(62, 50));
  auto visit = [this](qint64 id, qint64 patient, int day, const QString& status, std::optional<qint64> units,
                      bool deleted = false) {
    Appointment a = testing::appointmentRow(id, patient, day, 62);
    a.status = status;
    a.units = units;
    a.deleted = deleted;
    db::appointmentDao(*database).insertOrReplace(a);
    return a;
  };
  visit(500, 50, monday - 40, QStringLiteral("completed"), 2);
  visit(501, 50, monday - 35, QStringLiteral("canceledByPatient"), 3);
  visit(502, 50, monday - 30, QStringLiteral("didNotShowUp"), std::nullopt);
  visit(503, 50, monday - 25, QStringLiteral("completed"), 4, true);
  visit(504, 51, monday - 20, QStringLiteral("completed"), 1);
  Appointment running = visit(505, 50, monday - 15, QStringLiteral("planned"), 1);
  running.end = DateTime::today().addDays(40);
  db::appointmentDao(*database).insertOrReplace(running);
  db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(5, 505, 7));
  visit(506, 50, monday + 1, QStringLiteral("planned"), 1);
  visit(507, 50, monday + 20, QStringLiteral("planned"), 1);
  ConsentRules clauses;
  clauses.clauses = {ClauseRequirement{QStringLiteral("c1"), QStringLiteral("Text"), {7}}};
  rules.add({clauses});
  consent.add({10, 11, 12, 50, 51});

  const DateTime windowStart = DateTime::today().addDays(-90);
  const AppointmentItems whole = wholeList(windowStart);
  const auto [from, to] = shownDays();
  database->ensureIndexes();
  ASSERT_TRUE(db::hasPrescriptionMarksIndex(database->database()));
  for (const bool withIndex : {true, false}) {
    SCOPED_TRACE(withIndex ? "with the marks' index" : "without the marks' index");
    if (!withIndex) database->database().exec(QStringLiteral("DROP INDEX ") + db::prescriptionMarksIndexName());
    auto repo = makeRepository(windowStart);
    Collector<AppointmentItems> first(repo->watchFirstView(from, to));
    ASSERT_TRUE(first.waitFor(1));
    expectSameItemsOnShownDays(first.last(), whole);
    const AppointmentWithDetails* shown = itemOf(first.last(), 506);
    ASSERT_NE(shown, nullptr);
    // After 500 (two units), the no-show, the family member's booking and
    // the running one; the cancelled and the deleted visits take none.
    ASSERT_TRUE(shown->unitPosition);
    EXPECT_EQ(shown->unitPosition->firstUnit, 6);
    EXPECT_FALSE(shown->isFirstOfPatient);
    EXPECT_FALSE(shown->isLastOfPatient);
    EXPECT_TRUE(shown->consentMissing);
  }
}

TEST_F(AppointmentFirstViewTest, TheFirstViewReadsTheTreatmentLinksOfItsRowsAloneInTheWholeListsOrder) {
  fillWeeks();
  db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(8, QStringLiteral("MT")));
  // A second treatment of the shown visit, and one of a visit the first
  // view never reads.
  db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(3, 101, 8));
  db::appointmentTreatmentDao(*database).insertOrReplace(testing::appointmentLink(2, 90, 7));
  const DateTime windowStart = DateTime::today().addDays(-30);
  // Until the whole list is read, the link table is not read whole.
  StreamController<bool> open{Replay::Latest};
  joins().holdTablesUntil({QStringLiteral("appointment_treatment")}, open.stream());
  auto repo = makeRepository(windowStart);
  const auto [from, to] = shownDays();
  Collector<AppointmentItems> first(repo->watchFirstView(from, to));
  ASSERT_TRUE(first.waitFor(1));
  const AppointmentWithDetails* visit = itemOf(first.last(), 101);
  ASSERT_NE(visit, nullptr);
  ASSERT_EQ(visit->treatments.size(), 2);
  EXPECT_EQ(visit->treatments[0].id, 7);
  EXPECT_EQ(visit->treatments[1].id, 8);

  open.add(true);
  expectSameItemsOnShownDays(first.last(), wholeList(windowStart));
}

// The links the first view reads beside its rows: those of a visit on the
// shown days (its item's treatments, also once it has ended) and of a visit
// that has not ended (its patient's upcoming treatments, which a consent
// clause covers), whichever read brought the row; the link of a
// prescription's earlier visit that has ended takes no part. Each case is a
// patient of its own with one visit on the shown days on a prescription and
// one before them on it.
TEST_F(AppointmentFirstViewTest, TheLinksOfShownAndUnendedVisitsAreReadAsTheWholeListUsesThem) {
  fillWeeks();
  db::treatmentDao(*database).insertOrReplace(testing::treatmentRow(8, QStringLiteral("MT")));
  const auto [from, to] = shownDays();
  const int monday = 1 - DateTime::today().weekday();  // days from today, as shownDays() counts
  struct Case {
    const char* what;
    qint64 patient;
    // The visit on the shown days: in the first minute of this Monday
    // (ended) or at ten on the next Monday (upcoming).
    bool shownHasEnded;
    // The earlier visit's end, in days from today.
    int earlierEndsInDays;
    bool linkOnShown;  // else on the earlier visit
    qint64 treatment;  // 7 is covered by the clause
    bool consentMissing;
  };
  const QList<Case> cases = {
      {"a shown visit that has ended keeps its treatments", 70, true, -5, true, 8, false},
      {"an earlier visit running past now gives its covered treatment", 71, true, 40, false, 7, true},
      {"an earlier visit that has ended gives none", 72, false, -5, false, 7, false},
      {"an upcoming shown visit gives its covered treatment", 73, false, -5, true, 7, true},
  };
  QList<qint64> consented{10, 11, 12};
  qint64 link = 10;
  for (const Case& c : cases) {
    db::patientDao(*database).insertOrReplace(testing::patientRow(c.patient, QString::fromLatin1(c.what)));
    db::prescriptionDao(*database).insertOrReplace(testing::prescriptionRow(c.patient, c.patient));
    Appointment earlier = testing::appointmentRow(c.patient * 10, c.patient, monday - 10, c.patient);
    earlier.end = DateTime::today().addDays(c.earlierEndsInDays);
    Appointment shown = testing::appointmentRow(c.patient * 10 + 1, c.patient, monday + 7, c.patient);
    if (c.shownHasEnded) {
      shown.start = from;
      shown.end = from.addSeconds(60);
    }
    db::appointmentDao(*database).insertOrReplace(earlier);
    db::appointmentDao(*database).insertOrReplace(shown);
    db::appointmentTreatmentDao(*database).insertOrReplace(
        testing::appointmentLink(link++, c.linkOnShown ? *shown.id : *earlier.id, c.treatment));
    consented.append(c.patient);
  }
  ConsentRules clauses;
  clauses.clauses = {ClauseRequirement{QStringLiteral("c1"), QStringLiteral("Text"), {7}}};
  rules.add({clauses});
  consent.add(consented);

  const DateTime windowStart = DateTime::today().addDays(-90);
  const AppointmentItems whole = wholeList(windowStart);
  auto repo = makeRepository(windowStart);
  Collector<AppointmentItems> first(repo->watchFirstView(from, to));
  ASSERT_TRUE(first.waitFor(1));
  expectSameItemsOnShownDays(first.last(), whole);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AppointmentWithDetails* item = itemOf(first.last(), c.patient * 10 + 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->consentMissing, c.consentMissing);
    QList<qint64> treatments;
    for (const Treatment& t : item->treatments) treatments.append(t.id.value_or(0));
    EXPECT_EQ(treatments, c.linkOnShown ? QList<qint64>{c.treatment} : QList<qint64>{});
  }
}

TEST_F(AppointmentFirstViewTest, AHeldTableIsReadOnlyOnceOpened) {
  fillWeeks();
  StreamController<bool> open{Replay::Latest};
  entities().holdTablesUntil({QStringLiteral("patient")}, open.stream());
  Collector<QList<Patient>> patients(entities().watchAll<Patient>());
  Collector<QList<Therapist>> therapists(entities().watchAll<Therapist>());
  ASSERT_TRUE(therapists.waitFor(1));
  testing::drainEvents();
  EXPECT_EQ(patients.count(), 0);
  open.add(true);
  ASSERT_TRUE(patients.waitFor(1));
  EXPECT_EQ(patients.last().size(), 3);
}

}  // namespace
}  // namespace tolvane
