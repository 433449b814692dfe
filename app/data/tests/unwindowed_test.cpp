// Reads over the whole local table while a data window holds back older
// rows: the small-business check needs the appointments of the whole year.

#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"
#include "db/TableDaos.h"

#include "RepositoryFixture.h"

namespace tolvane {
namespace {

using testing::await;
using testing::Collector;

// Stores one appointment on each side of a window that begins on 1 June 2026: 2 February lies
// before it and 1 July after it. A windowed read therefore holds one row and an unwindowed read
// two.
class UnwindowedTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // Set before any stream exists: each stream reads its window once.
    entities().setDataWindowStart(window);
    Therapist t;
    t.firstName = QStringLiteral("Tina");
    t.officeId = office();
    therapist = await(entities().add(t)).value();
    patient = storePatient(QStringLiteral("Eva"), QStringLiteral("Roth"));
    for (const DateTime& start : {DateTime::local(2026, 2, 2, 9, 0), DateTime::local(2026, 7, 1, 9, 0)}) {
      Appointment a;
      a.patientId = *patient.id;
      a.therapistId = *therapist.id;
      a.officeId = office();
      a.start = start;
      // Half an hour in microseconds; the LL suffix makes the whole product 64-bit.
      a.end = start.addMicroseconds(30LL * 60 * 1000 * 1000);
      ASSERT_TRUE(await(entities().add(a)));
    }
  }

  std::function<std::optional<DateTime>()> window = [] { return std::optional(DateTime::local(2026, 6, 1)); };
  // Kept in the fixture, so it outlives the repository and the collectors that a test creates
  // locally.
  StreamCombiner combiner;
  Therapist therapist;
  Patient patient;
};

TEST_F(UnwindowedTest, TheUnwindowedReadsHoldTheRowsBeforeTheWindow) {
  Collector<QList<Appointment>> windowed(entities().watchWindowed<Appointment>());
  Collector<QList<Appointment>> everything(entities().watchAllUnwindowed<Appointment>());
  // Streams deliver over time, so the test waits for the exact size. A windowed read that let the
  // February row through would stay at two and fail.
  ASSERT_TRUE(windowed.waitUntil([](const QList<Appointment>& l) { return l.size() == 1; }));
  ASSERT_TRUE(everything.waitUntil([](const QList<Appointment>& l) { return l.size() == 2; }));

  AppointmentRepository::Sources sources;
  // The appointment repository gets the same window function as the entity repository, so both
  // layers hold back the same rows.
  sources.dataWindowStart = window;
  AppointmentRepository appointments(entities(), joins(), combiner, *locator.get<db::AppointmentDao>(),
                                     *locator.get<db::PrescriptionDao>(), sources);
  Collector<AppointmentItems> calendar(appointments.watchAppointments());
  Collector<AppointmentItems> year(appointments.watchAppointmentsUnwindowed());
  EXPECT_TRUE(calendar.waitUntil([](const AppointmentItems& l) { return l.size() == 1; }));
  EXPECT_TRUE(year.waitUntil([](const AppointmentItems& l) { return l.size() == 2; }));
}

TEST_F(UnwindowedTest, WithoutAWindowTheUnwindowedReadIsTheNormalOne) {
  // SetUp already installed the June window, and a stream keeps the window it read. Streams are
  // therefore reset before the new function, which returns no start, is installed.
  entities().resetStreams();
  entities().setDataWindowStart([] { return std::optional<DateTime>(); });
  Collector<QList<Appointment>> everything(entities().watchAllUnwindowed<Appointment>());
  EXPECT_TRUE(everything.waitUntil([](const QList<Appointment>& l) { return l.size() == 2; }));
}

}  // namespace
}  // namespace tolvane
