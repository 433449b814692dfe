// The imports' saving through the real repositories, the encrypted local
// database and the local backend: the patient list in batches with its
// duplicates, a failed batch and its retry, and the calendar's
// appointments with one prescription per patient.
#include "../../data/tests/RepositoryFixture.h"
#include "model/Appointment.h"
#include "model/Prescription.h"
#include "model/Staff.h"
#include "onboarding/CalendarImport.h"
#include "onboarding/PatientImport.h"
#include "OnboardingTestSupport.h"
#include "ui/components/FilePickArea.h"

namespace tolvane::onboarding {
namespace {

using ::tolvane::testing::await;

// Each test starts signed in, with the repositories wired and the practice loaded, so it can write
// rows through entities() at once and read the backend's own copy back through backendRows(). The
// helpers make patients that repeat exactly for the same number, which is what the duplicate
// checks rest on.
class ImportSavingTest : public ::tolvane::testing::RepositoryTest {
 protected:
  // The order counts: loading the office needs the session and the wired repositories. The
  // assertion is fatal, so when the load fails the test body does not run at all.
  void SetUp() override {
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
  }
  // The same number gives the same name and birth date every time, so calling it twice with one
  // number makes a duplicate. Two different numbers differ at least in the first name.
  Patient invented(int i, qint64 officeId) {
    Patient p;
    p.firstName = QStringLiteral("Zuri%1").arg(i);
    p.lastName = QStringLiteral("Kadoru");
    // The remainders keep each date real: the day stays within 1 to 28, so it exists in every
    // month. For 230 the year is 1970 + 30, the month 1 + 2 and the day 1 + 6, which gives 7 March
    // 2000.
    p.birthDate = DateTime::local(1970 + i % 40, 1 + i % 12, 1 + i % 28);
    p.officeId = officeId;
    return p;
  }
  // Counts what the backend stored and not what the local table shows, so a row that was only kept
  // locally does not count.
  int backendPatients() {
    int n = 0;
    // Each comparison adds 0 or 1. A row without an office id yields a null value, which equals no
    // practice's id and adds nothing.
    for (const Json& r : backendRows("patient")) n += r.value("office_id", Json()) == Json(office());
    return n;
  }
  // Every call builds a new reader, so nothing is remembered between a failed import and its retry
  // except what the repository and the backend hold.
  SpreadsheetReader reader() { return SpreadsheetReader(locator.get<EntityRepository>(), &client); }
};

// The preview holds 250 + 2 = 252 rows. The existing patient number 3 drops two of them, the row
// from the loop and the one written differently, and the second number 7 drops one more. 252 - 3 =
// 249 are saved, and with the patient who was there before the backend holds 250.
TEST_F(ImportSavingTest, PatientsAreSavedInBatchesWithoutDuplicatesOfThePracticeOrTheFile) {
  const Patient existing = await(entities().add<Patient>(invented(3, office()))).value();
  PatientImportPreview preview;
  for (int i = 0; i < 250; ++i) preview.patients << invented(i, office());
  Patient sameAsExisting = invented(3, office());
  // The blanks around the name and the capitals must not matter. If the comparison took the name
  // as written, this row would be saved as a new patient and the counts below would be one off.
  sameAsExisting.firstName = QStringLiteral(" ZURI3 ");
  preview.patients << sameAsExisting << invented(7, office());
  // These two have no rows in the preview. The number is carried over into the result's skipped
  // count, on top of the three duplicates.
  preview.skippedWithoutName = 2;
  const PatientImportResult result = await(reader().importPatients(preview));
  EXPECT_EQ(result.imported, 249);
  EXPECT_EQ(result.skipped, 2 + 3) << "two without name, the existing one twice, one twice in the file";
  EXPECT_EQ(backendPatients(), 250);
  EXPECT_EQ(entities().getAll<Patient>().size(), 250) << "the local table holds them after the reload";
  (void)existing;
}

// The 250 rows go out as 0 to 99, 100 to 199 and 200 to 249. Row 230 lies in the third batch, so
// its 49 valid neighbours fail with it while the first 200 rows stay.
TEST_F(ImportSavingTest, AFailedBatchKeepsTheSavedOnesAndARetrySkipsThem) {
  // A practice that really exists on the backend, so the row is refused for belonging elsewhere
  // and not for naming an unknown id.
  const qint64 other = fx.createPractice(QStringLiteral("andere@praxis.invalid"), QStringLiteral("Geheim-12345")).officeId;
  PatientImportPreview preview;
  for (int i = 0; i < 250; ++i) preview.patients << invented(i, office());
  // The third batch holds a row of another practice: the backend refuses it whole.
  preview.patients[230].officeId = other;
  // The failure comes out of the awaited task as an exception and no result is returned, so how
  // much was saved can only be read from the backend.
  EXPECT_ANY_THROW(await(reader().importPatients(preview)));
  EXPECT_EQ(backendPatients(), 200) << "two batches of 100 stay saved";

  // Only the one bad row is mended and the whole preview is sent again, as a user would repeat the
  // import. The 200 saved rows must now be recognised as duplicates, which leaves 250 - 200 = 50
  // to save.
  preview.patients[230].officeId = office();
  const PatientImportResult retry = await(reader().importPatients(preview));
  EXPECT_EQ(retry.imported, 50);
  EXPECT_EQ(retry.skipped, 200);
  EXPECT_EQ(backendPatients(), 250);
}

// Five events for two patients must give five appointments but only two prescriptions: hans has
// the events at 8, 10 and 11 o'clock, zuri those at 9 and 12.
TEST_F(ImportSavingTest, CalendarEventsBecomeAppointmentsUnderOnePrescriptionPerPatient) {
  Therapist therapist;
  therapist.firstName = QStringLiteral("Zoz");
  therapist.lastName = QStringLiteral("Durudev");
  therapist.officeId = office();
  const qint64 therapistId = await(entities().add<Therapist>(therapist)).value().id.value();
  const qint64 hans = await(entities().add<Patient>(invented(1, office()))).value().id.value();
  const qint64 zuri = await(entities().add<Patient>(invented(2, office()))).value().id.value();
  QList<MatchedCalendarEvent> events;
  const DateTime monday = DateTime::local(2030, 3, 11, 8, 0);
  int hour = 0;
  // The patients alternate and repeat on purpose. A prescription reused only for directly
  // following events of one patient would make four of them here instead of two.
  for (const qint64 patient : {hans, zuri, hans, hans, zuri}) {
    MatchedCalendarEvent e;
    e.patientId = patient;
    // The hour is widened before the multiplication, and each event starts one hour after the one
    // before. With a length of 30 minutes no two of them overlap.
    e.start = monday.addSeconds(qint64(hour) * 3600);
    e.end = e.start.addSeconds(30 * 60);
    events << e;
    ++hour;
  }
  const int saved = await(importCalendarAppointments(entities(), events, office(), therapistId));
  EXPECT_EQ(saved, 5);
  // Maps each patient to the prescription made for the import. A second prescription for one
  // patient would overwrite the first here unnoticed, so the rows are counted separately.
  QMap<qint64, qint64> prescriptionOf;
  int orphans = 0;
  for (const Prescription& p : entities().getAll<Prescription>()) {
    // The prescriptions under which imported appointments are filed carry this type, and other
    // types are left out of the count.
    if (p.type != "orphan") continue;
    ++orphans;
    prescriptionOf.insert(p.patientId.value(), p.id.value());
  }
  EXPECT_EQ(orphans, 2);
  const QList<Appointment> appointments = entities().getAll<Appointment>();
  // Fatal, because the loop below would pass without checking anything if the list were empty.
  ASSERT_EQ(appointments.size(), 5);
  for (const Appointment& a : appointments) {
    EXPECT_EQ(a.therapistId, therapistId);
    EXPECT_EQ(a.status, "planned");
    EXPECT_EQ(a.type, "physiotherapie");
    // Looking up a patient without such a prescription gives 0, so an appointment filed under
    // another patient's prescription or under none of those counted fails here.
    EXPECT_EQ(a.prescriptionId, prescriptionOf.value(a.patientId));
  }
  // No events is not an error: the call returns normally and reports that nothing was saved.
  EXPECT_EQ(await(importCalendarAppointments(entities(), {}, office(), therapistId)), 0);
}

TEST_F(ImportSavingTest, TheCalendarStepMatchesAFileAgainstThePracticesPatientsAndOffersItsTherapists) {
  // The recording toast service is put into the locator before the view model is built from it.
  locator.registerSingleton<ui::ToastService>(std::make_shared<onboarding::testing::Toasts>());
  Therapist therapist;
  therapist.firstName = QStringLiteral("Zoz");
  therapist.lastName = QStringLiteral("Durudev");
  therapist.officeId = office();
  const qint64 therapistId = await(entities().add<Therapist>(therapist)).value().id.value();
  Patient hans = invented(1, office());
  hans.firstName = QStringLiteral("Hans");
  hans.lastName = QStringLiteral("Müller");
  const qint64 hansId = await(entities().add<Patient>(hans)).value().id.value();
  OnboardingViewModel::Sources sources;
  sources.entities = locator.get<EntityRepository>();
  OnboardingViewModel viewModel(locator, OnboardingOptions{.includeSetup = true}, sources);
  // Writes a moment in the calendar format's UTC form. The trailing Z means UTC, so the local time
  // is converted first: 09:00 at one hour ahead of UTC becomes T080000Z. Every part is padded with
  // zeros because the format has fixed widths, and the seconds are always written as 00.
  const auto stamp = [](const DateTime& at) {
    const DateTime u = at.toUtc();
    return QStringLiteral("%1%2%3T%4%5%6Z")
        .arg(u.year(), 4, 10, QLatin1Char('0')).arg(u.month(), 2, 10, QLatin1Char('0')).arg(u.day(), 2, 10, QLatin1Char('0'))
        .arg(u.hour(), 2, 10, QLatin1Char('0')).arg(u.minute(), 2, 10, QLatin1Char('0')).arg(0, 2, 10, QLatin1Char('0'));
  };
  const DateTime today = DateTime::today();
  QString ics = QStringLiteral("BEGIN:VCALENDAR\r\n");
  // Of the four events two are matched and one is skipped. The one a minute after midnight still
  // counts because it lies on today's date, and yesterday's is dropped without being counted as
  // skipped. The team meeting names no patient and is the one skipped. The last has the surname
  // first and a comma escaped with a backslash, as the calendar format requires, and must still
  // find the same patient.
  for (const auto& [summary, start] : {std::pair{"KG Hans Müller", today.addSeconds(60)},  // today, already past
                                       std::pair{"KG Hans Müller", today.addDays(-1).addSeconds(9 * 3600)},
                                       std::pair{"Teamsitzung", today.addDays(2).addSeconds(9 * 3600)},
                                       std::pair{"MT Müller\\, Hans", today.addDays(3).addSeconds(9 * 3600)}})
    ics += QStringLiteral("BEGIN:VEVENT\r\nSUMMARY:%1\r\nDTSTART:%2\r\nEND:VEVENT\r\n")
               .arg(QString::fromUtf8(summary), stamp(start));
  ics += QStringLiteral("END:VCALENDAR\r\n");
  // Stands in for the file dialog and returns the text as a picked file. The text is captured by
  // value, so the replacement does not depend on the local string.
  ui::setFilePickerForTesting([ics](const QStringList&) {
    return std::optional<ui::PickedFile>({QStringLiteral("kalender.ics"), ics.toUtf8()});
  });
  await(viewModel.importCalendarFile());
  // The replacement is kept outside this test's objects, so it is taken out again before another
  // test could pick this file.
  ui::setFilePickerForTesting({});
  const OnboardingState& s = viewModel.state();
  EXPECT_EQ(s.calendarFileName, "kalender.ics");
  // Fatal, since the next lines read the entries 0 and 1.
  ASSERT_EQ(s.calendarMatched.size(), 2);
  EXPECT_EQ(s.calendarMatched[0].patientId, hansId);
  // The events in the file have a start but no end, so the import has to supply one: 30 minutes
  // after the start.
  EXPECT_EQ(s.calendarMatched[1].end, s.calendarMatched[1].start.addSeconds(30 * 60));
  EXPECT_EQ(s.calendarSkipped, 1);
  EXPECT_EQ(viewModel.existingTherapistIds(), QList<qint64>{therapistId});
  EXPECT_EQ(viewModel.calendarTherapistOptions(), QStringList{"Zoz Durudev"});
}

}  // namespace
}  // namespace tolvane::onboarding
