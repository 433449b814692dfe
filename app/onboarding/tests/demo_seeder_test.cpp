// The demo data set written into a practice of the local backend through
// the real repositories and the encrypted local database.
#include "model/PracticeDocumentText.h"
#include "model/DomainRules.h"
#include "model/FeatureEnums.h"
#include "../../data/tests/RepositoryFixture.h"
#include "data/repositories/ComplaintService.h"
#include "db/TableDaos.h"
#include "model/Catalogue.h"
#include "onboarding/demo/DemoPracticeSeeder.h"
#include "shell/ProcessState.h"

namespace tolvane::onboarding::demo {
namespace {

using tolvane::testing::await;

// Runs the real seeder against the fixture's backend and checks the result from both sides:
// backend rows through count and backendRow, local entities through entities().getAll. A test
// starts signed in, with an office loaded and three default treatments, and the clock is pinned,
// so row counts and dates can be compared exactly.
class DemoSeederTest : public tolvane::testing::RepositoryTest {
 protected:
  // loadOffice comes last because it needs the session and the wired repositories. The tests read
  // currentOffice().value() and office(), so a failed load stops here and not in the middle of a
  // test.
  void SetUp() override {
    // The shared catalogue the treatments step copies from.
    for (const auto& [name, shortName, price] :
         {std::tuple{"Krankengymnastik", "KG", 2600}, std::tuple{"Manuelle Therapie", "MT", 3200},
          std::tuple{"Wärmetherapie", "WT", 1200}})
      fx.backend().insertRow("default_treatment",
                             Json{{"name", name}, {"short_name", shortName}, {"duration", 20}, {"price_cents", price}, {"deleted", false}});
    signIn();
    wire();
    ASSERT_TRUE(await(offices().loadOffice()));
  }

  // Takes the application's own wiring from the locator and replaces only the clock. Dates that
  // the tests compare exactly would otherwise move with the day of the run.
  DemoSeederContext context() {
    DemoSeederContext c = demoSeederContextFrom(locator);
    c.now = [] { return DateTime::local(2026, 3, 11, 11, 30); };
    return c;
  }
  void seed() { await(DemoPracticeSeeder(context()).run()); }

  // Counts the rows of this office, plus the rows of tables that have no office_id column. A row
  // whose office_id is present but null is not counted, because null differs from the office's id.
  int count(const QString& table) {
    int n = 0;
    for (const Json& r : backendRows(table))
      if (r.value("office_id", Json()) == Json(office()) || !r.contains("office_id")) ++n;
    return n;
  }
  // One map per run lets a single comparison cover the listed tables and print all of them on a
  // difference. A table that is not in the list is not watched; therapist_treatment is counted
  // separately in the test.
  std::map<QString, int> counts() {
    std::map<QString, int> out;
    for (const char* t : {"therapist", "therapist_working_hours", "patient", "pain_areas", "prescription",
                          "appointment", "prescription_treatment", "patient_signature", "invoice", "invoice_item",
                          "bank_transaction", "sent_email", "patient_review_feedback", "therapist_absence",
                          "waitlist_entries"})
      out[t] = count(t);
    return out;
  }
  Json officeRow() { return backendRow("office", office()); }
};

TEST_F(DemoSeederTest, AnEmptyPracticeGetsTheWholeDataSetAndASecondRunAddsNothing) {
  seed();
  // The totals belong together: the next test finds 10 working-hour rows for a single therapist,
  // so the second one adds 8 to reach 18.
  const std::map<QString, int> expected{
      {"therapist", 2},          {"therapist_working_hours", 18}, {"patient", 50},          {"pain_areas", 34},
      {"prescription", 50},      {"appointment", 88},             {"prescription_treatment", 50},
      {"patient_signature", 66}, {"invoice", 9},                  {"invoice_item", 18},     {"bank_transaction", 7},
      {"sent_email", 16},        {"patient_review_feedback", 3},  {"therapist_absence", 1}, {"waitlist_entries", 3}};
  EXPECT_EQ(counts(), expected);
  // The flag is state of the whole process, not of the fixture, so it is lowered by hand before
  // the test goes on.
  EXPECT_TRUE(shell::demoJustSeeded());
  shell::demoJustSeeded() = false;

  const Office local = offices().currentOffice().value();
  EXPECT_EQ(local.name, "Praxis praxis-a.test") << "a name of its own stays";
  // Compared as one value, so a difference in any address field shows up together with the name
  // that has to stay.
  EXPECT_EQ((PracticeDataFields{local.name, local.street, local.houseNumber, local.zip, local.city, local.phoneNumber,
                                std::nullopt, std::nullopt}),
            (PracticeDataFields{"Praxis praxis-a.test", "Musterstraße", "1", "70173", "Stuttgart", "0711 1234567",
                                std::nullopt, std::nullopt}));
  const Json row = officeRow();
  for (const auto& [column, value] : {std::pair{"federal_state", "BW"},
                                      std::pair{"appointment_duration_preset", "always_hour"},
                                      std::pair{"insurance_scope", "both"}})
    EXPECT_EQ(row[column], Json(value)) << column;
  EXPECT_EQ(row["appointment_slot_length"], Json(30));
  // Each comparison adds 0 or 1, so three treatments for two therapists give 3 * 2 = 6.
  int links = 0;
  for (const Json& r : backendRows("therapist_treatment")) links += r.value("office_id", Json()) == Json(office());
  EXPECT_EQ(links, 6) << "the three catalogue treatments for both therapists";

  // Without a match jonas stays default constructed and the expectations below fail, with no
  // missing element being read.
  Patient jonas;
  for (const Patient& p : entities().getAll<Patient>())
    if (p.firstName == "Jonas") jonas = p;
  EXPECT_EQ(jonas.lastName, "Wagner");
  EXPECT_EQ(jonas.birthDate, DateTime::local(2000, 2, 4));
  EXPECT_EQ(jonas.email, "jonas.wagner@demo.invalid");
  EXPECT_EQ(jonas.street, "Rotebühlplatz");
  EXPECT_EQ(jonas.houseNumber, "2");
  EXPECT_EQ(jonas.phoneNumber, "0170 1000001");
  EXPECT_EQ(jonas.insuranceType, "private");
  // The date looked for lies 63 days, nine weeks, before the pinned day; 6 of the 50 prescriptions
  // carry it.
  int old = 0, matched = 0;
  for (const Prescription& p : entities().getAll<Prescription>())
    if (p.date == DateTime::local(2026, 1, 7)) ++old;
  for (const BankTransaction& t : entities().getAll<BankTransaction>())
    if (t.matchingStatus == "matched") ++matched;
  EXPECT_EQ(old, 6);
  EXPECT_EQ(matched, 3);

  // The second run meets its own data. Comparing with the same map shows that no listed table grew
  // or shrank.
  seed();
  EXPECT_EQ(counts(), expected);
}

TEST_F(DemoSeederTest, AnExistingTherapistTakesTheFirstPositionsHoursAndAppointments) {
  Therapist own;
  own.firstName = QStringLiteral("Ida");
  own.lastName = QStringLiteral("Lind");
  own.officeId = office();
  // The id is read from the entity that the save returns. The therapist has to exist before
  // seed(), which then adds none beside it.
  const qint64 id = *await(entities().add(own)).value().id;
  seed();
  EXPECT_EQ(count("therapist"), 1);
  EXPECT_EQ(count("therapist_working_hours"), 10);
  for (const Appointment& a : entities().getAll<Appointment>()) {
    EXPECT_EQ(a.therapistId, id);
    EXPECT_EQ(a.start.minute(), 0) << "no odd-position pattern";
  }
  // The loop above would also pass with no appointments at all; this line rules that out.
  EXPECT_GT(count("appointment"), 0);
}

TEST_F(DemoSeederTest, APrivateOnlyPracticeGetsPrivatePatientsAndSelfPayInvoices) {
  // SetUp has already loaded the office, so after the change in the backend it is loaded again.
  // Otherwise the seeder would work with the scope held locally.
  fx.backend().updateRow("office", office(), Json{{"insurance_scope", "private_only"}, {"gkv_enabled", false}});
  ASSERT_TRUE(await(offices().loadOffice()));
  seed();
  const QList<Patient> patients = entities().getAll<Patient>();
  // Stops on a wrong size, since the loop after it proves nothing about an empty list.
  ASSERT_EQ(patients.size(), 50);
  for (const Patient& p : patients) EXPECT_EQ(p.insuranceType, "private");
  for (const Invoice& i : entities().getAll<Invoice>()) EXPECT_EQ(i.payerType, "self_pay");
}

TEST_F(DemoSeederTest, APatientWithAnAddressOfItsOwnMakesThePracticeNotEmpty) {
  // Three stages: no patients, then one with a demo.invalid address, then one without any address.
  // Only the last turns the answer to true.
  EXPECT_FALSE(practiceHasOwnData(entities()));
  Patient demo;
  demo.firstName = QStringLiteral("Maria");
  demo.lastName = QStringLiteral("Schneider");
  demo.email = QStringLiteral("maria.schneider@demo.invalid");
  demo.officeId = office();
  await(entities().add(demo));
  EXPECT_FALSE(practiceHasOwnData(entities()));
  // The copy keeps the name and the office and loses only the email, so the email alone decides
  // between demo and own data.
  Patient own = demo;
  own.email.reset();
  await(entities().add(own));
  EXPECT_TRUE(practiceHasOwnData(entities()));
}

TEST_F(DemoSeederTest, TheDemoConsentsRecordTheIdsOfTodaysTextsAndCountAsSigned) {
  seed();
  shell::demoJustSeeded() = false;
  const std::optional<Office> practice = offices().currentOffice();
  const QList<OfficeDocument> documents = entities().getAll<OfficeDocument>();
  // Grouped because the consent status is worked out per patient from all of that patient's
  // signatures.
  QHash<qint64, QList<PatientSignature>> byPatient;
  for (const PatientSignature& s : entities().getAll<PatientSignature>()) byPatient[s.patientId] << s;
  ASSERT_FALSE(byPatient.isEmpty());
  // Worked out after seeding from the documents and the practice as they are now, so the
  // signatures are held against the current text and not against a fixed id.
  const QString privacyId = officedocs::documentVersionOf(QStringLiteral("datenschutz"), documents, practice);
  for (const auto& signatures : byPatient) {
    for (const char* kind : {"datenschutz", "einwilligung"})
      EXPECT_EQ(consentStatusOf(QString::fromLatin1(kind), signatures, documents, practice, {}), ConsentStatus::signed_);
    // A patient holds signatures of more than one kind, so it is enough that one of them carries
    // the id of the privacy text.
    EXPECT_TRUE(std::any_of(signatures.begin(), signatures.end(),
                            [&](const PatientSignature& s) { return s.documentVersion == privacyId; }));
  }
}

TEST_F(DemoSeederTest, WithoutADocumentComposerNoConsentsAreWrittenAndTheRestRuns) {
  DemoSeederContext c = context();
  // Only the composer is taken away; the clock and the repositories stay as in the other runs.
  c.composeDocumentText = nullptr;
  await(DemoPracticeSeeder(c).run());
  shell::demoJustSeeded() = false;
  EXPECT_EQ(count("patient_signature"), 0);
  // The same 3 entries as in a full run: the missing composer costs the signatures and does not
  // end the seeding.
  EXPECT_EQ(count("waitlist_entries"), 3);
}

}  // namespace
}  // namespace tolvane::onboarding::demo
