// The wizard's finish against the local backend and the real encrypted
// database: the patient, its prescriptions and treatment links, a second
// finish, and the booking of the preselected slot through the registered
// booking guard or the hand-over to the finder.
#include "patients/wizard/PatientWizardFinish.h"
#include "patients/wizard/PatientWizardViewModel.h"

#include "PracticeRepositoryTest.h"
#include "booking/BookSlot.h"
#include "booking/PendingSlot.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/StreamCombiner.h"
#include "patients/FirstNameDirectory.h"
#include "ui/guide/TolHint.h"

#include <QWidget>

namespace tolvane::patients {
namespace {

using tolvane::testing::await;

// A hint service that shows nothing and keeps each recorded feature use in order, so that a test
// can compare the whole list. The two list getters return references, which is why taps and
// searches have to be members.
class CountedHints : public ui::TolHintService {
 public:
  bool show(const ui::TolHint&) override { return false; }
  void countWarning() override {}
  QString addressed(const QString& informal, const QString&) const override { return informal; }
  QList<ui::LockedTap>& recentLockedTaps() override { return taps; }
  QList<ui::RecentSearch>& recentSearches() override { return searches; }
  void recordFeatureUse(const QString& feature) override { uses.append(feature); }
  QList<ui::LockedTap> taps;
  QList<ui::RecentSearch> searches;
  QStringList uses;
};

// Runs the wizard's view model without its page. A test builds one through make or newPatient,
// fills it, runs createPatientWithPrescriptions or the whole finishPatientWizard, and then reads
// the backend's rows. names and host are members because the view models and the finish are given
// them and are used throughout a test.
class WizardCreationTest : public repotest::PracticeRepositoryTest {
 protected:
  void SetUp() override {
    PracticeRepositoryTest::SetUp();
    // The pending slot is kept outside the fixture, so one left over from an earlier test has to
    // be cleared before a view model is built.
    rememberPendingSlot(std::nullopt, std::nullopt);
  }

  // Hands the practice row and the single therapist in directly, so that a test can finish without
  // waiting for them to load. The clock stands at 1 March 2026, 08:00, which keeps the slots of 4
  // March in the future.
  std::unique_ptr<PatientWizardViewModel> make(PatientWizardInputs in = {}) {
    auto vm = std::make_unique<PatientWizardViewModel>(locator, std::move(in), names);
    vm->setContext(&host);
    vm->setNow([] { return DateTime::local(2026, 3, 1, 8, 0); });
    vm->onPracticeRow(offices().currentOffice());
    vm->receiveTherapists({tina});
    return vm;
  }

  // A new patient "Eva Roth" with statutory insurance and one entry.
  std::unique_ptr<PatientWizardViewModel> newPatient(PatientWizardInputs in = {}) {
    auto vm = make(std::move(in));
    // The blanks around the first name and the availability have to be gone from the stored
    // patient, and the street made of blanks has to be stored as no street at all.
    vm->setText(WizardField::firstName, QStringLiteral(" Eva "));
    vm->setText(WizardField::lastName, QStringLiteral("Roth"));
    vm->setText(WizardField::phone, QStringLiteral("0170 1234"));
    vm->setText(WizardField::street, QStringLiteral("   "));
    vm->setText(WizardField::availability, QStringLiteral(" vormittags "));
    return vm;
  }

  // A row without patient_id falls back to null in the comparison, which does not equal a number,
  // so it is skipped and no lookup fails.
  QList<Json> rowsOfPatient(const char* table, qint64 patientId) {
    QList<Json> out;
    for (const Json& r : backendRows(QString::fromUtf8(table)))
      if (r.value("patient_id", Json()) == Json(patientId)) out << r;
    return out;
  }
  QList<Json> linksOf(qint64 prescriptionId) {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("prescription_treatment")))
      if (r.value("prescription_id", Json()) == Json(prescriptionId)) out << r;
    return out;
  }
  qsizetype patientCount() { return qsizetype(backendRows(QStringLiteral("patient")).size()); }

  // Replaces the navigation with a record: opened collects the routes that would take the wizard's
  // place, and busy collects the switching of the booking state. Both lambdas hold references, so
  // the two lists must outlive the finish.
  WizardFinish finishWith(QList<shell::RouteObject>& opened, QList<bool>& busy) {
    WizardFinish f;
    f.page = &host;
    f.locator = &locator;
    f.now = [] { return DateTime::local(2026, 3, 1, 8, 0); };
    f.setCreatingAppointment = [&busy](bool on) { busy.append(on); };
    f.replaceWizard = [&opened](const shell::RouteObject& r) { opened.append(r); };
    return f;
  }

  FirstNameDirectory names{{QStringLiteral("Hans")}, {QStringLiteral("Eva")}};
  QWidget host;
};

TEST_F(WizardCreationTest, ANewPatientWithItsPrescriptionsAndTreatmentLinks) {
  auto hints = std::make_shared<CountedHints>();
  locator.registerSingleton<ui::TolHintService>(hints);
  auto vm = newPatient();
  ASSERT_EQ(vm->state().prescriptions.size(), 1);
  vm->chooseInsuranceType(InsuranceType::law);
  vm->chooseFormType(PrescriptionFormType::private_);
  vm->addPrescription();
  vm->syncAppointmentCounts();
  // Entries are addressed by their key and not by their position when a count is set.
  const int first = vm->state().prescriptions.at(0).key;
  const int second = vm->state().prescriptions.at(1).key;
  vm->setCountText(first, QStringLiteral("8"));
  // "zehn" is not a number. The finish still succeeds: this prescription is stored with a null
  // count, while "8" is stored as 8.
  vm->setCountText(second, QStringLiteral("zehn"));
  vm->syncAppointmentCounts();
  ASSERT_TRUE(await(vm->createPatientWithPrescriptions()));
  EXPECT_TRUE(vm->creationDone());
  EXPECT_FALSE(vm->state().saving);
  ASSERT_TRUE(vm->createdPatient());
  const Patient& stored = vm->createdPatient()->patient;
  ASSERT_TRUE(stored.id);
  EXPECT_EQ(stored.firstName, QStringLiteral("Eva"));
  EXPECT_EQ(stored.availability, QStringLiteral("vormittags"));
  EXPECT_FALSE(stored.street);  // blank text is stored as none
  EXPECT_EQ(stored.therapistId, tina.id);  // the practice's only therapist
  // No title was chosen. "Eva" stands in the second list of names, and that gives frau.
  EXPECT_EQ(stored.title, QStringLiteral("frau"));
  EXPECT_TRUE(stored.newsletterEnabled);

  // The checks by index rely on the rows coming back in the order of the wizard's entries.
  const QList<Json> rx = rowsOfPatient("prescription", *stored.id);
  ASSERT_EQ(rx.size(), 2);
  ASSERT_EQ(vm->createdPrescriptions().size(), 2);
  EXPECT_EQ(rx.at(0)["number_of_appointments"], Json(8));
  EXPECT_TRUE(rx.at(1)["number_of_appointments"].is_null());
  EXPECT_EQ(rx.at(0)["therapy_type"], Json("physiotherapie"));
  // The first entry takes the form of the insurance, the second the chosen one.
  EXPECT_EQ(rx.at(0)["form_type"], Json("statutory"));
  // A statutory prescription starts as initial, and its co-payment as liable because this patient
  // is not exempt. The private one below gets no co-payment status.
  EXPECT_EQ(rx.at(0)["prescription_category"], Json("initial"));
  EXPECT_EQ(rx.at(0)["co_payment_status"], Json("liable"));
  EXPECT_EQ(rx.at(1)["form_type"], Json("private"));
  EXPECT_TRUE(rx.at(1)["co_payment_status"].is_null());
  EXPECT_EQ(stored.insuranceType, QStringLiteral("law"));
  // The use is recorded once per stored prescription, so two entries leave two equal names.
  EXPECT_EQ(hints->uses, (QStringList{QStringLiteral("prescription_typed"), QStringLiteral("prescription_typed")}));
  EXPECT_EQ(vm->firstCreatedPrescription()->prescription->id, vm->createdPrescriptions().first().prescription->id);

  // A second finish writes nothing.
  EXPECT_TRUE(await(vm->createPatientWithPrescriptions()));
  EXPECT_EQ(rowsOfPatient("prescription", *stored.id).size(), 2);
}

TEST_F(WizardCreationTest, FormTypesStatutoryDefaultsTreatmentCountsAndTherapists) {
  PatientWithDetails exempt;
  Patient p;
  p.firstName = QStringLiteral("Ole");
  p.lastName = QStringLiteral("Berg");
  p.officeId = office();
  p.insuranceType = QStringLiteral("law");
  // This flag changes the co-payment status of the statutory entry from liable to exempt. The
  // entry for the professional association has no status with or without it.
  p.coPaymentExempt = true;
  p.availability = QStringLiteral("abends");
  // The stored copy is used from here on, because it carries the id by which the prescriptions are
  // found later.
  exempt.patient = await(entities().add(p)).value();
  PatientWizardInputs in;
  in.patient = exempt;
  auto vm = make(in);
  vm->setText(WizardField::availability, QStringLiteral("abends "));  // unchanged: no update
  ASSERT_EQ(vm->state().prescriptions.size(), 1);
  vm->addPrescription();
  vm->syncAppointmentCounts();
  const int first = vm->state().prescriptions.at(0).key;
  const int second = vm->state().prescriptions.at(1).key;
  // The form type is set on each entry itself here, unlike in the test above, where chooseFormType
  // and the insurance decide it.
  vm->updateEntry(first, [this](PatientWizardPrescription& e) {
    e.formType = PrescriptionFormType::statutory;
    e.treatmentList = {kg, mt};
    e.therapists = {tina};
  });
  vm->updateEntry(second, [this](PatientWizardPrescription& e) {
    e.formType = PrescriptionFormType::professionalAssociation;
    e.treatmentList = {mt};
  });
  // The entry's count also becomes the count of its treatment links: "6" is stored as 6, and text
  // that is no number as 1. The prescription's own number is null in that case, as the test above
  // shows.
  vm->setCountText(first, QStringLiteral("abc"));
  vm->setCountText(second, QStringLiteral("6"));
  vm->syncAppointmentCounts();
  ASSERT_TRUE(await(vm->createPatientWithPrescriptions()));
  EXPECT_EQ(patientCount(), 1);  // the existing patient, nothing added

  const QList<Json> rx = rowsOfPatient("prescription", *exempt.patient.id);
  ASSERT_EQ(rx.size(), 2);
  EXPECT_EQ(rx.at(0)["form_type"], Json("statutory"));
  EXPECT_EQ(rx.at(0)["prescription_category"], Json("initial"));
  EXPECT_EQ(rx.at(0)["co_payment_status"], Json("exempt"));
  EXPECT_EQ(rx.at(1)["form_type"], Json("professional_association"));
  EXPECT_TRUE(rx.at(1)["prescription_category"].is_null());
  EXPECT_TRUE(rx.at(1)["co_payment_status"].is_null());
  const qint64 firstId = rx.at(0)["id"].get<qint64>();
  const QList<Json> links = linksOf(firstId);
  ASSERT_EQ(links.size(), 2);
  EXPECT_EQ(links.at(0)["count"], Json(1));  // the count did not parse
  EXPECT_EQ(linksOf(rx.at(1)["id"].get<qint64>()).at(0)["count"], Json(6));
  // The map is keyed by the id of the stored prescription, not by the entry's key. The second
  // entry has no therapists chosen, so it is missing from the map altogether and does not appear
  // with an empty list.
  EXPECT_EQ(vm->therapistsByPrescription().value(firstId), (QList<qint64>{*tina.id}));
  EXPECT_FALSE(vm->therapistsByPrescription().contains(rx.at(1)["id"].get<qint64>()));
}

// Fault kept out: "Ohne Rezept" leaves the step to run again, and the
// second finish must not add the same patient a second time.
TEST_F(WizardCreationTest, AFinishWithoutPrescriptionThenAnotherAddsThePatientOnce) {
  auto vm = newPatient();
  // The two calls lead from the name over the contact step to the form of the prescription.
  vm->next();
  vm->next();
  ASSERT_EQ(vm->state().step, PatientWizardStep::prescriptionForm);
  vm->chooseFormType(PrescriptionFormType::private_);
  vm->next();
  vm->continueWithoutPrescription();
  ASSERT_TRUE(vm->state().withoutPrescription);
  ASSERT_TRUE(await(vm->createPatientWithPrescriptions()));
  // creationDone stays false although the patient is already stored, so it does not tell whether
  // there is a patient. createdPatient does, and the finish below must come back with the same id.
  EXPECT_FALSE(vm->creationDone());
  ASSERT_EQ(patientCount(), 1);
  const auto id = vm->createdPatient()->patient.id;
  ASSERT_TRUE(await(vm->createPatientWithPrescriptions()));
  EXPECT_EQ(patientCount(), 1);
  EXPECT_EQ(vm->createdPatient()->patient.id, id);

  QList<shell::RouteObject> opened;
  QList<bool> busy;
  // The third finish in a row, now through the whole way out of the wizard. It still adds nobody,
  // and it opens the finder for the patient stored by the first one.
  await(finishPatientWizard(finishWith(opened, busy), vm.get()));
  EXPECT_EQ(patientCount(), 1);
  ASSERT_EQ(opened.size(), 1);
  const auto* args = opened.first().argsAs<shell::AddAppointmentFinderRouteArgs>();
  ASSERT_TRUE(args);
  EXPECT_FALSE(args->prescriptionJustCreated);
  EXPECT_FALSE(args->selectedPrescription);
  EXPECT_EQ(args->selectedPatient->id, id);
  // The availability travels in its trimmed form, "vormittags" without the blanks that were typed.
  EXPECT_EQ(args->initialAvailability->value, Json("vormittags"));
  // No slot was preselected, so no booking was attempted and the busy state was not touched.
  EXPECT_TRUE(busy.isEmpty());
}

TEST_F(WizardCreationTest, AFailureIsLoggedAndToastedAndAnotherFinishGoesOnWithTheStoredPatient) {
  auto vm = newPatient();
  // An entry standing for a prescription that is not the patient's: the
  // step ends in its failure path after the patient was stored.
  vm->updateEntry(vm->state().prescriptions.first().key, [this](PatientWizardPrescription& e) {
    e.existingId = 999;
    e.treatmentList = {kg};
  });
  LogCapture logs(true);
  EXPECT_FALSE(await(vm->createPatientWithPrescriptions()));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Patienten-Assistent: ")));
  EXPECT_TRUE(toasts->contains(QStringLiteral("Erstellen fehlgeschlagen. Bitte erneut versuchen.")));
  EXPECT_FALSE(vm->state().saving);
  EXPECT_FALSE(vm->creationDone());
  // The failure came after the patient was written, and that row stays. The view model has to
  // remember it, or the next finish would add Eva again.
  ASSERT_EQ(patientCount(), 1);
  // Without the foreign id the entry counts as a new prescription. The repeated finish then adds
  // exactly one prescription and no further patient.
  vm->updateEntry(vm->state().prescriptions.first().key, [](PatientWizardPrescription& e) { e.existingId.reset(); });
  ASSERT_TRUE(await(vm->createPatientWithPrescriptions()));
  EXPECT_EQ(patientCount(), 1);
  EXPECT_EQ(rowsOfPatient("prescription", *vm->createdPatient()->patient.id).size(), 1);
}

TEST_F(WizardCreationTest, TwoFinishesAtOnceAddOnePatient) {
  auto vm = newPatient();
  // Neither call is awaited before the other begins. The first has set saving by then, and the
  // second ends with false instead of adding Eva again. That false does not mean that the running
  // finish failed, which is why both results are checked.
  auto one = vm->createPatientWithPrescriptions();
  auto two = vm->createPatientWithPrescriptions();
  EXPECT_TRUE(vm->state().saving);
  EXPECT_FALSE(await(std::move(two)));
  EXPECT_TRUE(await(std::move(one)));
  EXPECT_EQ(patientCount(), 1);
}

TEST_F(WizardCreationTest, AnUnchangedExistingPatientIsNotWrittenAndAChangedOneIs) {
  Patient p;
  p.firstName = QStringLiteral("Ole");
  p.lastName = QStringLiteral("Berg");
  p.officeId = office();
  p.availability = QStringLiteral("abends");
  PatientWithDetails existing;
  existing.patient = await(entities().add(p)).value();
  PatientWizardInputs in;
  in.patient = existing;
  auto vm = make(in);
  vm->continueWithoutPrescription();
  ASSERT_TRUE(vm->state().withoutPrescription);
  // The whole row is kept and compared, so a write that changed a column the wizard does not show
  // would be noticed too.
  const Json before = backendRow(QStringLiteral("patient"), *existing.patient.id);
  ASSERT_TRUE(await(vm->createPatientWithPrescriptions()));
  EXPECT_EQ(backendRow(QStringLiteral("patient"), *existing.patient.id), before);

  // A finish without a prescription does not close the step, so the same view model can run it
  // again. This time the changed availability makes it write the row.
  vm->setText(WizardField::availability, QStringLiteral("morgens"));
  ASSERT_TRUE(await(vm->createPatientWithPrescriptions()));
  EXPECT_NE(backendRow(QStringLiteral("patient"), *existing.patient.id), before);
  EXPECT_TRUE(toasts->shown.empty());
}

TEST_F(WizardCreationTest, ThePreselectedSlotIsBookedThroughTheGuardWithTheRememberedLength) {
  registerAppointmentBookingGuard(locator);
  PatientWizardInputs in;
  in.preSelectedStart = DateTime::local(2026, 3, 4, 10, 0);
  in.preSelectedTherapistId = tina.id;
  // The length is given here and not in the inputs above. 45 minutes from 10:00 lead to the end at
  // 10:45 checked below.
  rememberPendingSlot(45, in.preSelectedStart);
  auto vm = newPatient(in);
  ASSERT_EQ(vm->state().prescriptions.size(), 1);
  vm->updateEntry(vm->state().prescriptions.first().key, [this](PatientWizardPrescription& e) { e.treatmentList = {kg}; });
  QList<shell::RouteObject> opened;
  QList<bool> busy;
  await(finishPatientWizard(finishWith(opened, busy), vm.get()));
  EXPECT_TRUE(opened.isEmpty()) << toasts->shown.size();
  // The busy state is switched on for the booking and off again afterwards. The next test expects
  // the same pair for a booking that is refused, so the wizard is not left busy.
  EXPECT_EQ(busy, (QList<bool>{true, false}));
  // The range covers the whole of 4 March, so a booking at a wrong hour would still be found and
  // then fail the check of its start.
  const auto booked = locator.get<db::AppointmentDao>()->activeOfPatientBetween(
      *vm->createdPatient()->patient.id, DateTime::local(2026, 3, 4), DateTime::local(2026, 3, 5));
  ASSERT_EQ(booked.size(), 1);
  EXPECT_EQ(booked.first().start, DateTime::local(2026, 3, 4, 10, 0));
  EXPECT_EQ(booked.first().end, DateTime::local(2026, 3, 4, 10, 45));
  EXPECT_EQ(booked.first().prescriptionId, vm->firstCreatedPrescription()->prescription->id);
  // A booked slot is used up. If it stayed behind, a later start could pick up a time that is
  // already taken.
  EXPECT_EQ(peekPendingSlot(), PendingSlotRecord{});
}

TEST_F(WizardCreationTest, ASlotThatIsNotBookedIsRememberedAgainAndTheFinderOpens) {
  registerAppointmentBookingGuard(locator);
  // Tina is busy then: the backend refuses the overlapping appointment.
  Patient other;
  other.firstName = QStringLiteral("Ole");
  other.lastName = QStringLiteral("Berg");
  other.officeId = office();
  Appointment busyThen;
  busyThen.patientId = *await(entities().add(other)).value().id;
  busyThen.therapistId = *tina.id;
  busyThen.officeId = office();
  // 10:00 to 11:00 covers the whole 45 minutes that the wizard is about to book for the same
  // therapist.
  busyThen.start = DateTime::local(2026, 3, 4, 10, 0);
  busyThen.end = DateTime::local(2026, 3, 4, 11, 0);
  ASSERT_TRUE(await(entities().add(busyThen)));
  PatientWizardInputs in;
  in.preSelectedStart = DateTime::local(2026, 3, 4, 10, 0);
  in.preSelectedTherapistId = tina.id;
  // The last argument marks a home visit. It has to come back together with the start and the
  // length after the refused booking.
  rememberPendingSlot(45, in.preSelectedStart, true);
  auto vm = newPatient(in);
  QList<shell::RouteObject> opened;
  QList<bool> busy;
  await(finishPatientWizard(finishWith(opened, busy), vm.get()));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(busy, (QList<bool>{true, false}));
  const PendingSlotRecord slot = peekPendingSlot();
  EXPECT_EQ(slot.start, in.preSelectedStart);
  EXPECT_EQ(slot.minutes, 45);
  EXPECT_TRUE(slot.homeVisit);
  const auto* args = opened.first().argsAs<shell::AddAppointmentFinderRouteArgs>();
  ASSERT_TRUE(args);
  // The prescription was stored before the booking was refused, so the finder is told that there
  // is a new one. After "Ohne Rezept" the same flag is false.
  EXPECT_TRUE(args->prescriptionJustCreated);
  EXPECT_EQ(args->preSelectedStart, in.preSelectedStart);
  EXPECT_EQ(args->preSelectedTherapistId, tina.id);
  // Ole, whose appointment blocks the slot, and Eva. A refused booking does not take the new
  // patient back.
  EXPECT_EQ(patientCount(), 2);
}

}  // namespace
}  // namespace tolvane::patients
