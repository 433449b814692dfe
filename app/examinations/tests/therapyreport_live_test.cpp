// The therapy report page over the real data layer, opened as the
// appointment page opens it: the letter's sections and the therapist's name
// under the closing come from the stored prescription and appointments, the
// name also while none of them was held yet.

#include "../../data/tests/RepositoryFixture.h"
#include "ReportTestSupport.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/StreamCombiner.h"
#include "examinations/reports/TherapyReportPage.h"

#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

class TherapyReportLive : public tolvane::testing::RepositoryTest {
 protected:
  // The stream combiner is registered before the repository, because building the repository
  // dereferences `locator.get<StreamCombiner>()` on the spot. In the reverse order there would be
  // no combiner to hand over.
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(std::make_shared<testing::ShownToasts>());
    locator.registerSingleton<StreamCombiner>(std::make_shared<StreamCombiner>());
    locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
        entities(), joins(), *locator.get<StreamCombiner>(), *locator.get<db::AppointmentDao>(),
        *locator.get<db::PrescriptionDao>()));
  }
};

TEST_F(TherapyReportLive, TheLetterTakesTheCodeTheFindingAndTheTherapistOfTheStoredRows) {
  Therapist t;
  t.officeId = office();
  t.firstName = QStringLiteral("Eva");
  t.lastName = QStringLiteral("Thera");
  const std::optional<Therapist> therapist = await(entities().add(t));
  Patient p;
  p.officeId = office();
  p.firstName = QStringLiteral("Anna");
  p.lastName = QStringLiteral("Müller");
  const std::optional<Patient> patient = await(entities().add(p));
  // The ids of both stored rows are dereferenced from here on, so a failed insert has to end the
  // test and not only be noted.
  ASSERT_TRUE(therapist && patient);
  Prescription rx;
  rx.officeId = office();
  rx.patientId = *patient->id;
  rx.numberOfAppointments = 6;
  rx.icd10Code = QStringLiteral("M54.5");
  rx.diagnosis = QStringLiteral("Lumbago");
  const std::optional<Prescription> prescription = await(entities().add(rx));
  ASSERT_TRUE(prescription);
  // Both rounds book on the same prescription. The second round therefore finds four stored
  // appointments, while the page is handed only the two it booked itself.
  for (const char* status : {"planned", "completed"}) {
    SCOPED_TRACE(status);
    QList<Appointment> booked;
    // Held in the past, or all still to come.
    const bool held = QLatin1String(status) == QLatin1String("completed");
    for (int day : {2, 4}) {
      Appointment a;
      a.officeId = office();
      a.patientId = *patient->id;
      a.therapistId = *therapist->id;
      a.prescriptionId = prescription->id;
      a.status = QString::fromLatin1(status);
      // The held pair lies on 2 and 4 June 2025 at 09:00. The other pair lies two and four days
      // after the moment of the run, so it is still to come whenever the test runs.
      a.start = held ? DateTime::local(2025, 6, day, 9, 0) : DateTime::now().addDays(day);
      a.end = a.start.addSeconds(1800);
      const std::optional<Appointment> stored = await(entities().add(a));
      ASSERT_TRUE(stored);
      booked << *stored;
    }
    shell::TherapyReportRouteArgs args;
    args.patient = std::make_shared<const Patient>(*patient);
    args.prescription = std::make_shared<const Prescription>(*prescription);
    args.appointments = booked;
    TherapyReportPage page(args, therapyReportDependencies(locator));
    page.resize(1200, 900);
    page.show();
    // The name arrives asynchronously, so the event loop has to turn until the field is filled.
    // Comparing right after `show()` could read an empty field.
    EXPECT_TRUE(runUntil([&] { return !page.model().field(TherapyReportViewModel::therapistName).text().isEmpty(); }));
    EXPECT_EQ(page.model().field(TherapyReportViewModel::therapistName).text(), QStringLiteral("Eva Thera"));
    EXPECT_EQ(page.model().field(TherapyReportViewModel::icdAndFinding).text(), QStringLiteral("M54.5"));
    // The prescription has no indication key, so the diagnosis stands alone here, without a group
    // in front of it.
    EXPECT_EQ(page.model().field(TherapyReportViewModel::diagnosisGroup).text(), QStringLiteral("Lumbago"));
    // Sections filled from stored rows count as the starting state, not as an edit by the user.
    EXPECT_FALSE(page.model().hasUnsavedChanges());
  }
}

}  // namespace
}  // namespace tolvane::examinations
