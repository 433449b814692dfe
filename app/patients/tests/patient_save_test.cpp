// Saving the patient page's form against the local backend and the real
// encrypted database: a new patient, a refusal without contact data, an
// unchanged form, a changed last name with its earlier name, an assigned
// therapist that has vanished, a change another device saved meanwhile; the
// deletion after typing the name; and what was typed outliving a kill.
#include "patients/detail/PatientDeletion.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientMerge.h"
#include "patients/detail/PatientDetailRules.h"

#include "../../data/tests/RepositoryFixture.h"
#include "db/EditorDraftStore.h"
#include "PatientPageTestSupport.h"
#include "model/DomainRules.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/feedback/TextController.h"

#include <QTimer>
#include <QWidget>

namespace tolvane::patients {
namespace {

using tolvane::testing::await;
using tolvane::testing::drainEvents;
using pagetest::PageToasts;
using pagetest::ShownToast;

// Runs the page's view model without its widgets: the tests type into its controllers, save, and
// compare the backend row, the local copy and the toasts. The writes go through the real sources,
// while clock and frame callback are replaced.
class PatientSaveTest : public tolvane::testing::RepositoryTest {
 protected:
  // The toast service is registered before any page is built from the locator. If the office can't
  // be loaded, the failed assertion makes the test framework skip the test body, so no test runs
  // without an office.
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    ASSERT_TRUE(await(offices().loadOffice()));
  }

  // `accepts`: whether a write reaches the backend (none: every write).
  std::unique_ptr<PatientDetailViewModel> pageFor(std::shared_ptr<const PatientWithDetails> patient,
                                              std::function<bool(const Patient&)> accepts = {},
                                              std::function<void(PatientDetailViewModel::Sources&)> more = {}) {
    // A null patient means the form for a new one; the tests use the same helper for both.
    PatientDetailArgs args;
    args.patient = std::move(patient);
    PatientDetailViewModel::Sources s = PatientDetailViewModel::sourcesFrom(locator);
    // Only the writes: the feeds stay closed.
    PatientDetailViewModel::Sources writes;
    // A refused row gives back nothing, as a failed write does, and never reaches the backend. The
    // filter covers adding only; updates of a stored patient pass it by. `accepts` is copied into
    // the closure, which lives on in the view model after this helper has returned.
    writes.addPatient = [add = s.addPatient, accepts](Patient row) -> QCoro::Task<std::optional<Patient>> {
      if (accepts && !accepts(row)) co_return std::nullopt;
      co_return co_await add(std::move(row));
    };
    writes.updatePatientFields = s.updatePatientFields;
    writes.storePatientLocally = s.storePatientLocally;
    writes.readPatientLocally = s.readPatientLocally;
    writes.loadTherapists = s.loadTherapists;
    writes.currentOfficeId = s.currentOfficeId;
    writes.softDeletePatient = s.softDeletePatient;
    // A fixed time, so nothing the page derives from the clock depends on the day of the run.
    writes.now = [] { return DateTime::utc(2026, 4, 1, 10); };
    // Work that is put off until after a frame is dropped, because no frames are drawn here.
    writes.afterFrame = [](int, std::function<void()>) {};
    // Runs last, so a test can add a source or replace one of those set above.
    if (more) more(writes);
    return std::make_unique<PatientDetailViewModel>(std::move(args), std::move(writes), locator);
  }

  // Anna has an e-mail address but no phone number, town or therapist. Several tests rely on that:
  // the form can be saved without further contact data, and a value in one of the empty columns
  // must have come from the test's own write.
  std::shared_ptr<const PatientWithDetails> storedAnna() {
    Patient p;
    p.firstName = QStringLiteral("Anna");
    p.lastName = QStringLiteral("Berg");
    p.email = QStringLiteral("anna@example.org");
    p.officeId = office();
    const Patient stored = await(entities().add(p)).value();
    return std::make_shared<const PatientWithDetails>(PatientWithDetails{stored, nullptr, nullptr});
  }

  Json backendPatient(qint64 id) { return backendRow(QStringLiteral("patient"), id); }
  // Looks through all toasts since the last clear and compares the text alone, not the kind. Tests
  // that care about the kind or about the last toast compare shown.back() instead.
  bool toasted(const QString& text) const {
    for (const ShownToast& t : toasts->shown)
      if (t.text == text) return true;
    return false;
  }

  std::shared_ptr<PageToasts> toasts = std::make_shared<PageToasts>();
};

TEST_F(PatientSaveTest, ANewPatientWithAnEmailAloneIsStoredAndTheFormTurnsIntoItsPage) {
  auto page = pageFor(nullptr);
  page->startEditing();
  // The blanks around the first name have to be gone in the toast below, which says "Eva Roth".
  page->controller(PatientTextField::firstName).setText(QStringLiteral(" Eva "));
  page->controller(PatientTextField::lastName).setText(QStringLiteral("Roth"));
  page->controller(PatientTextField::email).setText(QStringLiteral("eva@example.org"));
  await(page->saveGuarded());
  // The id exists only once the row is stored. From then on the same view model stands for that
  // patient, so the row can be looked up through it.
  ASSERT_TRUE(page->patientId());
  EXPECT_FALSE(page->state().patientEditMode);
  EXPECT_EQ(page->requestedTab(), 0);
  const Json row = backendPatient(*page->patientId());
  EXPECT_EQ(row.value("office_id", Json()), Json(office()));
  EXPECT_TRUE(toasted(QStringLiteral("Patient erfolgreich gespeichert: Eva Roth")));
  // The saving mark has to be taken back after the save, or the form would keep counting as busy.
  EXPECT_FALSE(page->saving());
}

// The toasts of a save name the patient; the log lines keep the name out.
TEST_F(PatientSaveTest, TheSaveToastsNameThePatientOnScreenOnly) {
  // The recording toasts alone would leave no log lines. Passing the info toasts on to the real
  // service as well makes it write the lines that are checked here.
  toasts->alsoInfo = std::make_shared<ui::AppToastService>();
  // Has to exist before the first save, since it can only hold lines written from then on.
  LogCapture log;
  auto page = pageFor(nullptr);
  page->startEditing();
  page->controller(PatientTextField::firstName).setText(QStringLiteral("Eva"));
  page->controller(PatientTextField::lastName).setText(QStringLiteral("Roth"));
  page->controller(PatientTextField::email).setText(QStringLiteral("eva@example.org"));
  await(page->saveGuarded());
  // The second save runs on the same page, which now holds a stored patient, and therefore gives
  // the text for an update.
  page->startEditing();
  page->controller(PatientTextField::lastName).setText(QStringLiteral("Rothe"));
  await(page->saveGuarded());
  EXPECT_TRUE(toasted(QStringLiteral("Patient erfolgreich gespeichert: Eva Roth")));
  EXPECT_TRUE(toasted(QStringLiteral("Patient erfolgreich aktualisiert: Eva Rothe")));
  const QStringList lines = log.lines();
  // The logged line ends after the colon and the blank: the fixed part of the message is kept and
  // the name is left out.
  EXPECT_TRUE(lines.contains(QStringLiteral("show info toast: Patient erfolgreich gespeichert: "))) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("show info toast: Patient erfolgreich aktualisiert: ")));
  // One search covers both names, because "Rothe" contains "Roth".
  EXPECT_FALSE(log.contains(QStringLiteral("Roth")));
}

TEST_F(PatientSaveTest, ANewPatientWithoutPhoneOrEmailIsRefused) {
  auto page = pageFor(nullptr);
  page->startEditing();
  // The last name is filled in on purpose, so that the missing contact data are the only reason to
  // refuse.
  page->controller(PatientTextField::lastName).setText(QStringLiteral("Roth"));
  const auto before = backendRows(QStringLiteral("patient")).size();
  await(page->saveGuarded());
  EXPECT_EQ(backendRows(QStringLiteral("patient")).size(), before);
  EXPECT_EQ(toasts->shown.back(), (ShownToast{"warning", "Bitte E-Mail oder Telefonnummer angeben."}));
  // A refusal leaves the form in edit mode, while a save without changes ends it.
  EXPECT_TRUE(page->state().patientEditMode);
}

// The rules every patient form shares, with their messages: nothing they
// refuse is written, and the form stays open to mend it.
TEST_F(PatientSaveTest, BadPersonalDataAreRefusedAndNothingIsWritten) {
  struct Case {
    PatientTextField field;
    const char* text;
    bool statutory;
    const char* message;
  };
  // Each case spoils a single field of a patient who is otherwise fine, so the message can only
  // come from that field. "7O17X" has the letter O and an X among its digits, "1011" is one digit
  // short, and a last name of blanks counts as none.
  const QList<Case> cases = {
      {PatientTextField::lastName, "  ", false, "Bitte einen Nachnamen eingeben."},
      {PatientTextField::zip, "7O17X", false, "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {PatientTextField::zip, "1011", false, "Bitte eine gültige Postleitzahl eingeben (5 Ziffern)."},
      {PatientTextField::insuranceNumber, "A123456789", true,
       "Die Versichertennummer ist ungültig: ein Buchstabe und neun Ziffern, die letzte ist die Prüfziffer."},
  };
  auto anna = storedAnna();
  for (const Case& c : cases) {
    toasts->shown.clear();
    // A new page for every case, so the bad value of the previous one is gone. Anna herself stays
    // as stored, because no case may write.
    auto page = pageFor(anna);
    page->startEditing();
    // The check digit is a matter of statutory numbers, so the insurance has to be switched before
    // the number is judged.
    if (c.statutory) page->setInsuranceType(InsuranceType::law);
    page->controller(c.field).setText(QString::fromUtf8(c.text));
    // The whole row is compared, so a write to any other column would show up too.
    const Json before = backendPatient(*anna->patient.id);
    await(page->saveGuarded());
    EXPECT_EQ(backendPatient(*anna->patient.id), before) << c.text;
    ASSERT_FALSE(toasts->shown.empty()) << c.text;
    EXPECT_EQ(toasts->shown.back(), (ShownToast{"warning", QString::fromUtf8(c.message)})) << c.text;
    EXPECT_TRUE(page->state().patientEditMode) << c.text;
  }
  // A new patient without a last name is no patient either.
  auto fresh = pageFor(nullptr);
  fresh->startEditing();
  fresh->controller(PatientTextField::firstName).setText(QStringLiteral("Eva"));
  fresh->controller(PatientTextField::email).setText(QStringLiteral("eva@example.org"));
  const auto rows = backendRows(QStringLiteral("patient")).size();
  await(fresh->saveGuarded());
  EXPECT_EQ(backendRows(QStringLiteral("patient")).size(), rows);
  EXPECT_EQ(toasts->shown.back(), (ShownToast{"warning", "Bitte einen Nachnamen eingeben."}));
  // The same number with its right check digit, and a private patient's own number, are stored.
  for (const auto& [type, number] : {std::pair{InsuranceType::law, "A123456780"}, std::pair{InsuranceType::private_, "PKV-4711"}}) {
    // For A123456780 the letter counts as 01, and the digits 0 1 1 2 3 4 5 6 7 8 are weighted 1
    // and 2 in turn. With two-digit products reduced to their digit sum this gives
    // 0+2+1+4+3+8+5+3+7+7 = 40, so the check digit is 0. That is why the same number ending in 9
    // was refused above. The private number follows no such pattern and is accepted as it is.
    auto page = pageFor(anna);
    page->startEditing();
    page->setInsuranceType(type);
    page->controller(PatientTextField::insuranceNumber).setText(QString::fromUtf8(number));
    page->controller(PatientTextField::zip).setText(QStringLiteral("10115"));
    await(page->saveGuarded());
    // Leaving edit mode is the sign of a successful save, since a refused form stays open.
    EXPECT_FALSE(page->state().patientEditMode) << number;
  }
}

// Pressing save without a change ends edit mode with a note, but the backend row has to stay the
// same in every column.
TEST_F(PatientSaveTest, AnUnchangedFormWritesNothing) {
  auto anna = storedAnna();
  auto page = pageFor(anna);
  page->startEditing();
  const Json before = backendPatient(*anna->patient.id);
  await(page->saveGuarded());
  EXPECT_EQ(backendPatient(*anna->patient.id), before);
  EXPECT_EQ(toasts->shown.back(), (ShownToast{"info", "Keine Änderungen zum Speichern."}));
  EXPECT_FALSE(page->state().patientEditMode);
}

TEST_F(PatientSaveTest, AChangedLastNameIsStoredWithTheEarlierName) {
  auto anna = storedAnna();
  auto page = pageFor(anna);
  page->startEditing();
  // Only the last name is edited. The entry for the earlier name still has to hold both parts of
  // the old name, Anna and Berg.
  page->controller(PatientTextField::lastName).setText(QStringLiteral("Schulz"));
  await(page->saveGuarded());
  ASSERT_TRUE(page->state().patient);
  const Patient& saved = page->state().patient->patient;
  EXPECT_EQ(saved.lastName, QStringLiteral("Schulz"));
  const QList<PreviousNameEntry> earlier = previousNameEntries(saved);
  ASSERT_EQ(earlier.size(), 1);
  EXPECT_EQ(earlier[0].firstName, QStringLiteral("Anna"));
  EXPECT_EQ(earlier[0].lastName, QStringLiteral("Berg"));
  EXPECT_EQ(toasts->shown.back(), (ShownToast{"info", "Patient erfolgreich aktualisiert: Anna Schulz"}));
  // Read without any waiting: the save itself has to update the local row. If it relied on a later
  // sync, this would still find the old name.
  const auto local = locator.get<db::PatientDao>()->findByIdsIncludingDeleted({*anna->patient.id});
  ASSERT_EQ(local.size(), 1);
  EXPECT_EQ(local[0].lastName, QStringLiteral("Schulz")) << "the local copy follows at once";
  EXPECT_FALSE(page->state().patientEditMode);
}

// Two devices open the same patient. The first changes the phone number and
// saves; the second, whose form still shows the old number, changes only the
// town: both changes stay, on the backend and on the second device.
TEST_F(PatientSaveTest, AChangeAnotherDeviceSavedMeanwhileSurvivesTheSaveOfAnotherColumn) {
  struct Case {
    const char* what;
    bool firstDeviceUsesTheForm;  // else: another client of the backend writes the row
  };
  // Both ways of the other change have to lead to the same end. The first goes through a second
  // form in the same program, the second writes the backend row directly, so the second form can
  // learn of it only from the backend.
  for (const Case& c : {Case{"the other device's form", true}, Case{"another client", false}}) {
    auto anna = storedAnna();
    const qint64 id = *anna->patient.id;
    // Opened before the other change is written; otherwise its form would already start with the
    // new number and there would be no conflict to test.
    auto second = pageFor(anna);
    second->startEditing();
    if (c.firstDeviceUsesTheForm) {
      auto first = pageFor(anna);
      first->startEditing();
      first->controller(PatientTextField::phoneNumber).setText(QStringLiteral("0222 222222"));
      await(first->saveGuarded());
    } else {
      writeAsAnotherDevice(QStringLiteral("patient"), id, Json{{"phone_number", "0222 222222"}});
    }
    // The backend keeps the column encrypted, so the row is decrypted before comparing. The check
    // makes sure that the other change has arrived, for without it the later expectations would
    // blame the wrong save.
    ASSERT_EQ(FieldCipher::instance().decryptRow(QStringLiteral("patient"), backendPatient(id)).value("phone_number", Json()),
              Json("0222 222222"))
        << c.what;

    // The old, empty phone number is still in this form. A save that wrote every field would put
    // it back over the new one, so only the edited column may be sent.
    second->controller(PatientTextField::city).setText(QStringLiteral("Potsdam"));
    await(second->saveGuarded());
    const Json row = FieldCipher::instance().decryptRow(QStringLiteral("patient"), backendPatient(id));
    EXPECT_EQ(row.value("city", Json()), Json("Potsdam")) << c.what;
    EXPECT_EQ(row.value("phone_number", Json()), Json("0222 222222")) << c.what << ": the first device's change is kept";
    EXPECT_EQ(row.value("email", Json()), Json("anna@example.org")) << c.what;
    // The local copy has to hold the joined result of both changes, not the row as this form had
    // it in memory.
    const auto local = locator.get<db::PatientDao>()->findByIdsIncludingDeleted({id});
    ASSERT_EQ(local.size(), 1) << c.what;
    EXPECT_EQ(local[0].phoneNumber, QStringLiteral("0222 222222")) << c.what;
    EXPECT_EQ(local[0].city, QStringLiteral("Potsdam")) << c.what;
    ASSERT_TRUE(second->state().patient) << c.what;
    EXPECT_EQ(second->state().patient->patient.phoneNumber, QStringLiteral("0222 222222")) << c.what;
    // The text field is checked apart from the state, since it could go on showing the old value
    // even after the patient behind it was replaced.
    EXPECT_EQ(second->text(PatientTextField::phoneNumber), QStringLiteral("0222 222222")) << c.what << ": shown again";
  }
}

// A practice with one therapist: a stored patient without a therapist keeps
// none when only the phone number is changed, and the town another device
// changed meanwhile stays. The practice's only therapist
// stands in for a choice on a new patient alone; the form has no therapist
// choice in such a practice, so nobody chose one here.
TEST_F(PatientSaveTest, AChangedPhoneLeavesAnEmptyTherapistEmptyInAPracticeWithOneTherapist) {
  // This one therapist is the whole team of the practice, which is the case where a default could
  // slip into the save.
  Therapist only;
  only.firstName = QStringLiteral("Anna");
  only.lastName = QStringLiteral("Berger");
  only.officeId = office();
  const Therapist storedTherapist = await(entities().add(only)).value();
  auto anna = storedAnna();
  const qint64 id = *anna->patient.id;
  // Guards the starting point: with a therapist already set, the later check for null would say
  // nothing.
  ASSERT_FALSE(anna->patient.therapistId);
  // The therapist feed is given one fixed value. The therapist is captured by copy, because the
  // source is called later from inside the view model.
  auto page = pageFor(anna, {}, [storedTherapist](PatientDetailViewModel::Sources& s) {
    s.therapists = [storedTherapist] { return Stream<QList<Therapist>>::value({storedTherapist}); };
  });
  // start() opens the feeds and the events deliver their first value. The list has to be there
  // before the save, or the only therapist could not have been filled in by mistake and the test
  // would pass without testing it.
  page->start();
  drainEvents();
  ASSERT_EQ(page->state().therapists.size(), 1);
  page->startEditing();
  page->controller(PatientTextField::phoneNumber).setText(QStringLiteral("0333 333333"));
  // Another device changes the town meanwhile.
  writeAsAnotherDevice(QStringLiteral("patient"), id, Json{{"city", "Potsdam"}});
  await(page->saveGuarded());
  const Json row = plainBackendRow(QStringLiteral("patient"), id);
  EXPECT_EQ(row.value("phone_number", Json()), Json("0333 333333"));
  EXPECT_EQ(row.value("city", Json()), Json("Potsdam"));
  // Null on the backend and none on the page: neither the write nor what the form holds afterwards
  // may take up the therapist.
  EXPECT_TRUE(row.value("therapist_id", Json()).is_null()) << row.dump();
  ASSERT_TRUE(page->state().patient);
  EXPECT_FALSE(page->state().patient->patient.therapistId);

  // A new patient of that practice still gets the only therapist.
  auto fresh = pageFor(nullptr, {}, [storedTherapist](PatientDetailViewModel::Sources& s) {
    s.therapists = [storedTherapist] { return Stream<QList<Therapist>>::value({storedTherapist}); };
  });
  // The feed has to have delivered here too, since the default for a new patient comes from that
  // list.
  fresh->start();
  drainEvents();
  fresh->startEditing();
  fresh->controller(PatientTextField::lastName).setText(QStringLiteral("Roth"));
  fresh->controller(PatientTextField::phoneNumber).setText(QStringLiteral("0170 1234567"));
  await(fresh->saveGuarded());
  ASSERT_TRUE(fresh->patientId());
  EXPECT_EQ(backendPatient(*fresh->patientId()).value("therapist_id", Json()), Json(*storedTherapist.id));
}

// The wizard's hand-over: the form shows everything typed there, stores it,
// and then goes on with the slot the wizard was opened for.
TEST_F(PatientSaveTest, WhatTheWizardHandedOverIsShownStoredAndItsSlotBooked) {
  // A different value for every field, so two mixed-up fields would be noticed. The first name
  // holds a blank and must not be torn apart at it.
  Patient typed;
  typed.firstName = QStringLiteral("Zuri Maria");
  typed.lastName = QStringLiteral("Schmidt");
  typed.title = QStringLiteral("drMed");
  typed.gender = QStringLiteral("female");
  typed.birthDate = DateTime::local(1980, 4, 2);
  typed.street = QStringLiteral("Lindenweg");
  typed.houseNumber = QStringLiteral("3a");
  typed.zip = QStringLiteral("10115");
  typed.city = QStringLiteral("Berlin");
  typed.phoneNumber = QStringLiteral("0170 1234567");
  WizardHandOver handOver;
  handOver.patient = typed;
  handOver.slotStart = DateTime::local(2026, 5, 4, 9, 30);
  handOver.slotTherapistId = 3;
  PatientDetailArgs args;
  // The hand-over travels inside the JSON meant for scanned data. The page gets the patient and
  // the slot out of this one argument.
  args.prefilledScanData = withWizardHandOver(Json::object(), handOver);
  args.initialSearchName = QStringLiteral("Zuri Maria Schmidt");
  PatientDetailViewModel::Sources s = PatientDetailViewModel::sourcesFrom(locator);
  // Built by hand instead of with pageFor, because the page needs more arguments than a patient.
  // Only adding is wired, which is enough for a new patient.
  PatientDetailViewModel::Sources writes;
  writes.addPatient = s.addPatient;
  writes.currentOfficeId = s.currentOfficeId;
  writes.now = [] { return DateTime::utc(2026, 4, 1, 10); };
  writes.afterFrame = [](int, std::function<void()>) {};
  bool offeredPrescription = false;
  // Both callbacks write into locals by reference. The page is declared after these and is
  // therefore destroyed first, so it can't call into a variable that is gone.
  writes.afterNewPatient = [&](std::shared_ptr<const PatientWithDetails>, std::optional<Json>) { offeredPrescription = true; };
  std::optional<std::tuple<qint64, DateTime, std::optional<qint64>>> booked;
  writes.bookHandedSlot = [&](std::shared_ptr<const PatientWithDetails> saved, DateTime start, std::optional<qint64> therapist) {
    // A missing id would turn into 0 and fail the comparison with the page's id below, instead of
    // ending the test with an exception.
    booked = std::tuple{saved->patient.id.value_or(0), start, therapist};
  };
  PatientDetailViewModel page(std::move(args), std::move(writes), locator);

  EXPECT_EQ(page.text(PatientTextField::firstName), QStringLiteral("Zuri Maria"));
  EXPECT_EQ(page.text(PatientTextField::lastName), QStringLiteral("Schmidt"));
  EXPECT_EQ(page.text(PatientTextField::street), QStringLiteral("Lindenweg"));
  EXPECT_EQ(page.text(PatientTextField::houseNumber), QStringLiteral("3a"));
  EXPECT_EQ(page.text(PatientTextField::zip), QStringLiteral("10115"));
  EXPECT_EQ(page.text(PatientTextField::city), QStringLiteral("Berlin"));
  EXPECT_EQ(page.text(PatientTextField::phoneNumber), QStringLiteral("0170 1234567"));
  EXPECT_EQ(page.state().title, TitleType::drMed);
  EXPECT_EQ(page.state().gender, GenderType::female);
  ASSERT_TRUE(page.state().birthDate);
  // Compared by the day alone, since the time of day means nothing for a birth date.
  EXPECT_EQ(page.state().birthDate->dateOnly(), DateTime::local(1980, 4, 2).dateOnly());
  // Before the save the slot is only held. It can't be booked yet, as the patient has no id to
  // book it for.
  EXPECT_TRUE(page.holdsHandedSlot());

  await(page.saveGuarded());
  ASSERT_TRUE(page.patientId());
  const Json row = FieldCipher::instance().decryptRow(QStringLiteral("patient"), backendPatient(*page.patientId()));
  EXPECT_EQ(row.value("first_name", Json()), Json("Zuri Maria"));
  EXPECT_EQ(row.value("title", Json()), Json("drMed"));
  EXPECT_EQ(row.value("gender", Json()), Json("female"));
  EXPECT_EQ(row.value("street", Json()), Json("Lindenweg"));
  EXPECT_EQ(row.value("city", Json()), Json("Berlin"));
  // Just the kind of the value is checked, so the test doesn't fix how the date is written.
  EXPECT_TRUE(row.value("birth_date", Json()).is_string()) << row.dump();
  ASSERT_TRUE(booked);
  EXPECT_EQ(std::get<0>(*booked), *page.patientId());
  // Both times are compared as milliseconds since the epoch, that is as points in time and not by
  // how they are represented.
  EXPECT_EQ(std::get<1>(*booked).millisecondsSinceEpoch(), DateTime::local(2026, 5, 4, 9, 30).millisecondsSinceEpoch());
  EXPECT_EQ(std::get<2>(*booked), 3);
  EXPECT_FALSE(offeredPrescription) << "the slot's booking asks for the prescription itself";
  // The slot is used up with the first save, so saving the same page again has nothing left to
  // book.
  EXPECT_FALSE(page.holdsHandedSlot());
}

TEST_F(PatientSaveTest, AVanishedTherapistIsDroppedAndTheSaveRetried) {
  // The hosted backend refuses a row whose therapist is gone (its foreign
  // key); the local one keeps no such key on the patient, so the write here
  // refuses it the same way.
  auto page = pageFor(nullptr, [this](const Patient& row) {
    // A row without a therapist is accepted. This is what lets the second attempt through after
    // the first was refused.
    if (!row.therapistId) return true;
    for (const Json& t : backendRows(QStringLiteral("therapist")))
      if (t.value("id", Json()) == Json(*row.therapistId)) return true;
    return false;
  });
  page->startEditing();
  page->controller(PatientTextField::lastName).setText(QStringLiteral("Roth"));
  page->controller(PatientTextField::phoneNumber).setText(QStringLiteral("0170 1234567"));
  Therapist gone;
  // No therapist row has this id, so the search above runs to its end and gives false.
  gone.id = 987654;
  gone.firstName = QStringLiteral("Weg");
  page->setSelectedTherapist(std::make_shared<const Therapist>(gone));
  // One call covers both attempts: the row with the therapist is refused, the toast is shown, and
  // the row goes out again without one.
  await(page->saveGuarded());
  EXPECT_TRUE(toasted(
      QStringLiteral("Der zugeordnete Therapeut existiert nicht mehr — Patient wird ohne Zuordnung gespeichert.")));
  ASSERT_TRUE(page->patientId());
  EXPECT_TRUE(backendPatient(*page->patientId()).value("therapist_id", Json()).is_null());
  // The choice is cleared in the form as well, otherwise the next save would send the same
  // vanished therapist again.
  EXPECT_FALSE(page->state().selectedTherapist);
}

// The three cases share one page and one row, so their order matters: the two that must not delete
// come before the one that does.
TEST_F(PatientSaveTest, DeletionNeedsTheTypedNameAndMarksTheRowDeleted) {
  auto anna = storedAnna();
  auto page = pageFor(anna);
  QWidget host;
  host.resize(800, 600);
  host.show();
  struct Case {
    const char* name;
    std::optional<QString> typed;  // none: "Abbrechen"
    bool deleted;
    std::optional<ShownToast> toast;
  };
  // "berg,  ANNA " matches Anna Berg although order, case, comma and blanks differ. An empty text
  // is confirmed like any other and then refused with a warning, while cancelling ends without a
  // toast.
  const Case cases[] = {
      {"cancelled", std::nullopt, false, std::nullopt},
      {"empty name", QString(), false,
       ShownToast{"warning", "Der eingegebene Name stimmt nicht – der Patient wurde nicht gelöscht."}},
      {"matching name", QStringLiteral("berg,  ANNA "), true, ShownToast{"info", "Patient erfolgreich gelöscht."}},
  };
  for (const Case& c : cases) {
    toasts->shown.clear();
    // Becomes null by itself when the dialog is destroyed, so a closed dialog leaves no dangling
    // pointer for the next round.
    QPointer<ui::AppDialog> dialog;
    // The flow is started but not awaited yet, because it can't end before the dialog is answered.
    // The dialog is handed over during this very call; the assertion right after it runs no events
    // in between.
    auto flow = deletePatientAfterConfirmation(&host, page.get(), [&dialog](ui::AppDialog* d) { dialog = d; });
    ASSERT_TRUE(dialog) << c.name;
    EXPECT_FALSE(dialog->params().submitOnEnter) << "Enter in the field does not confirm";
    if (c.typed) {
      dialog->params().inputController->setText(*c.typed);
      if (c.deleted) tolvane::testing::keepScreenshot(*dialog->window(), "patient_delete_confirmation");
      dialog->confirm();
    } else {
      dialog->cancel();
    }
    // Awaited only now that the dialog has its answer; awaiting earlier would block on a dialog
    // nobody answers.
    await(std::move(flow));
    // The row stays on the backend and only gets a mark, so it can be read in every case. A row
    // without the column counts as not deleted.
    EXPECT_EQ(backendPatient(*anna->patient.id).value("deleted", false), c.deleted) << c.name;
    if (c.toast) {
      ASSERT_FALSE(toasts->shown.empty()) << c.name;
      EXPECT_EQ(toasts->shown.back(), *c.toast) << c.name;
    } else {
      EXPECT_TRUE(toasts->shown.empty()) << c.name;
    }
  }
}

TEST_F(PatientSaveTest, DubletteMergesTheChosenDuplicateIntoTheShownPatient) {
  auto anna = storedAnna();
  Patient twin;
  // Case and the trailing blank differ from Anna's name, yet the twin has to be found as a
  // duplicate.
  twin.firstName = QStringLiteral("anna ");
  twin.lastName = QStringLiteral("BERG");
  twin.city = QStringLiteral("Potsdam");
  twin.officeId = office();
  const Patient storedTwin = await(entities().add(twin)).value();
  auto page = pageFor(anna);
  QWidget host;
  host.resize(900, 700);
  host.show();
  MergeFlow flow;
  // The candidates come from the local table, while the merge itself is done on the backend.
  flow.loadPatients = [this]() -> QCoro::Task<QList<Patient>> {
    co_return locator.get<db::PatientDao>()->findAll();
  };
  // The first id is the patient given up and the second the one kept. Swapping them would delete
  // the patient on the page.
  flow.merge = [this](qint64 source, qint64 target) {
    return mergePatientsOnBackend(&client, nullptr, source, target);
  };
  QList<QPointer<ui::AppDialog>> dialogs;
  // Confirming is put off to the next turn of the event loop, so this callback returns before the
  // dialog gets its answer. The dialog is the timer's context, so nothing fires if it is destroyed
  // before that.
  flow.opened = [&dialogs](ui::AppDialog* d) {
    dialogs << d;
    // The one candidate is chosen already; the question is confirmed.
    QTimer::singleShot(0, d, [d] { d->confirm(); });
  };
  await(runMergeFlow(&host, page.get(), flow));
  ASSERT_EQ(dialogs.size(), 2) << "the choice, then the question";
  EXPECT_EQ(toasts->shown.back(), (ShownToast{"info", "Patienten zusammengeführt."}));
  // The twin is the one marked as deleted and the patient shown on the page stays. This settles
  // the direction of the merge.
  EXPECT_EQ(backendPatient(*storedTwin.id).value("deleted", false), true);
  EXPECT_EQ(backendPatient(*anna->patient.id).value("deleted", false), false);
}

// The page stays open after the deletion; its form saved later keeps the
// deletion instead of writing the patient back as it was.
// Mails written to the old address still wait for the practice's release
// (or failed there): a corrected address is offered to them after the save,
// and reaches them only when the practice takes it.
TEST_F(PatientSaveTest, ACorrectedAddressIsOfferedToTheMailsStillWaitingAndTakenOnlyWhenAccepted) {
  const auto anna = storedAnna();
  // Another patient with the very same address. A search for waiting mails by address alone would
  // catch this one's mail too.
  Patient other;
  other.firstName = QStringLiteral("Jan");
  other.lastName = QStringLiteral("Berg");
  other.email = QStringLiteral("anna@example.org");
  other.officeId = office();
  const qint64 otherId = *await(entities().add(other)).value().id;
  // Stores a mail to the old address that differs only in patient and status, so these two alone
  // decide whether it is offered the new address.
  const auto mailTo = [this](qint64 patient, const char* status) {
    SentEmail m;
    m.officeId = office();
    m.patientId = patient;
    m.status = QString::fromLatin1(status);
    m.templateIdentifier = QStringLiteral("invoice");
    m.recipientEmail = QStringLiteral("anna@example.org");
    m.subject = QStringLiteral("Ihre Rechnung");
    m.metadata = Json{{"hold_kind", "invoice"}};
    return *await(entities().add(m)).value().id;
  };
  // Of the four mails, just the first two qualify: they belong to Anna and have not gone out. This
  // is where the "2 E-Mails" in the question comes from.
  const qint64 held = mailTo(*anna->patient.id, "pending");
  const qint64 failed = mailTo(*anna->patient.id, "failed");
  const qint64 sent = mailTo(*anna->patient.id, "sent");
  const qint64 othersHeld = mailTo(otherId, "pending");
  // Takes the recipient from the row this call returns for the id.
  const auto addressOf = [this](qint64 id) {
    return await(entities().removeLocalRowsMissingRemotely<SentEmail>(id)).value().recipientEmail;
  };

  QWidget screen;
  QStringList asked;
  bool answer = false;
  PatientDetailViewModel::Sources s = PatientDetailViewModel::sourcesFrom(locator);
  auto page = pageFor(anna, {}, [&](PatientDetailViewModel::Sources& writes) {
    writes.waitingMails = s.waitingMails;
    // The question is answered by the test and its text recorded. `answer` is read by reference at
    // the time of asking, so the test can refuse the first time and accept the second.
    writes.waitingMails->ask = ownedCoroutine([&](QWidget*, ui::AppDialogParams p) -> QCoro::Task<std::optional<bool>> {
      asked << p.message;
      co_return answer;
    });
  });
  // The question is asked over a widget, which the bare view model doesn't have by itself.
  page->setContext(&screen);

  page->startEditing();
  page->controller(PatientTextField::email).setText(QStringLiteral("anna.berg@example.org"));
  await(page->saveGuarded());
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked.first().startsWith(QStringLiteral("2 E-Mails an Anna Berg warten"))) << asked.first().toStdString();
  // The answer was no: the patient has the new address, but all four mails keep the old one.
  for (const qint64 id : {held, failed, sent, othersHeld}) EXPECT_EQ(addressOf(id), QStringLiteral("anna@example.org")) << id;

  // Anna's own address is now the one from the first round, while her mails still carry the one
  // before it. They have to be offered all the same, so a mail once declined isn't left out for
  // good.
  answer = true;
  page->startEditing();
  page->controller(PatientTextField::email).setText(QStringLiteral("anna.b@example.org"));
  await(page->saveGuarded());
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(addressOf(held), QStringLiteral("anna.b@example.org"));
  EXPECT_EQ(addressOf(failed), QStringLiteral("anna.b@example.org"));
  // A mail that has gone out keeps the address it was sent to, and the other patient's mail is not
  // touched.
  EXPECT_EQ(addressOf(sent), QStringLiteral("anna@example.org"));
  EXPECT_EQ(addressOf(othersHeld), QStringLiteral("anna@example.org"));
  EXPECT_TRUE(toasted(QStringLiteral("Die wartenden E-Mails gehen an die neue Adresse.")));
  // Read as the backend holds it, without decrypting. A plain address would show its @ sign.
  EXPECT_FALSE(QString::fromStdString(backendRow(QStringLiteral("sent_email"), held).value("recipient_email", std::string()))
                   .contains(QLatin1Char('@')))
      << "the address is stored encrypted";

  // A save that leaves the address as it is asks nothing.
  page->startEditing();
  // Two questions so far, and the number has to stay at 2 after a save that changes only the name,
  // although there was mail for this patient before.
  page->controller(PatientTextField::lastName).setText(QStringLiteral("Bergmann"));
  await(page->saveGuarded());
  EXPECT_EQ(asked.size(), 2);
}

TEST_F(PatientSaveTest, ASaveOnThePageOfADeletedPatientKeepsItDeleted) {
  auto anna = storedAnna();
  auto page = pageFor(anna);
  // Deleted through the page itself, which keeps its form and the patient as read before the
  // deletion.
  await(page->deletePatient());
  ASSERT_EQ(backendPatient(*anna->patient.id).value("deleted", false), true);
  page->startEditing();
  // A real change is needed here, because an unchanged form writes nothing and couldn't bring the
  // patient back anyway.
  page->controller(PatientTextField::city).setText(QStringLiteral("Potsdam"));
  await(page->saveGuarded());
  EXPECT_EQ(backendPatient(*anna->patient.id).value("deleted", false), true);
}

TEST_F(PatientSaveTest, ARoleWithoutTheRecordsRightCannotDeleteAPatient) {
  // Stored while the user from the set-up is still signed in; the later sign-in replaces that user
  // for everything that follows.
  auto anna = storedAnna();
  fx.backend().createUser(office(), QStringLiteral("empfang@praxis.test"), QStringLiteral("passwort-e-123"),
                          QStringLiteral("receptionist"));
  // The right is taken from the role before its user signs in, so the whole session runs without
  // it.
  fx.backend().updateRow(QStringLiteral("office"), office(),
                         Json{{"role_permissions", {{"receptionist", {{"delete_records", false}}}}}});
  await(client.auth().signInWithPassword(QStringLiteral("empfang@praxis.test"), QStringLiteral("passwort-e-123")));
  auto page = pageFor(anna);
  await(page->deletePatient());
  // The refusal has to show in the row and not just in the message: the page reports an error and
  // the patient stays undeleted.
  EXPECT_EQ(backendPatient(*anna->patient.id).value("deleted", false), false);
  ASSERT_FALSE(toasts->shown.empty());
  EXPECT_EQ(toasts->shown.back(),
            (ShownToast{"error", "Fehler beim Löschen des Patienten. Bitte versuche es erneut."}));
}

// Without an id there is no row to mark, so the call ends without a toast, neither success nor
// error.
TEST_F(PatientSaveTest, APatientNotSavedYetIsNeverDeleted) {
  auto page = pageFor(nullptr);
  await(page->deletePatient());
  EXPECT_TRUE(toasts->shown.empty());
}

// Names are compared as words, regardless of order, case, commas and blanks: "zuri   MÜLLER" and
// "Zuri Müller" both come down to the same two words. One word more or less is no match. A text
// without any word never matches, so an empty field can't confirm a deletion.
TEST(PatientNameMatchTest, EveryWordMustBeThereAndNoMore) {
  struct Case {
    const char* typed;
    const char* expected;
    bool matches;
  };
  const Case cases[] = {
      {"Müller, Zuri", "Zuri Müller", true},          // order and comma
      {"zuri   MÜLLER", "Zuri Müller", true},         // case and blanks
      {"  Zuri Müller  ", "Zuri Müller", true},       // around
      {"Zuri Maria Müller", "Zuri Müller", false},    // a word too many
      {"Zuri", "Zuri Müller", false},                 // a word missing
      {"", "Zuri Müller", false},                     // nothing typed
      {" , ", "Zuri Müller", false},                  // only a comma
      {"Müller", " Müller", true},                    // an empty first name
      {"Anna Müller", "Zuri Müller", false},          // another name
  };
  for (const Case& c : cases)
    EXPECT_EQ(patientNameMatches(QString::fromUtf8(c.typed), QString::fromUtf8(c.expected)), c.matches) << c.typed;
}

// What is typed into the form and not saved outlives a killed program: the
// page opened again on the reopened local file takes it back, in edit mode,
// and says so; saving, discarding or typing the stored value back leaves
// nothing to take back.
class PatientFormDraftTest : public PatientSaveTest {
 protected:
  // The base class wires backend and toasts first; then the local file is opened for the first
  // time in the same way as after a restart.
  void SetUp() override {
    PatientSaveTest::SetUp();
    reopen();
  }
  // The program started again: its local file opened anew.
  void reopen() {
    // The store goes before the file it works on, and both before the file is opened again. A page
    // shares ownership of the store, so the tests let their pages go before they call this;
    // otherwise the old store would live on.
    drafts.reset();
    draftFile.reset();
    draftFile = localFile.reopen();
    drafts = patientFormDrafts(draftFile);
  }
  // Opens a page with the draft store attached and starts it. With a search name it gets nothing
  // but the office id and the store, which is enough to show the form but not to save it.
  std::unique_ptr<PatientDetailViewModel> opened(std::shared_ptr<const PatientWithDetails> patient,
                                                 std::optional<QString> searchName = std::nullopt) {
    std::unique_ptr<PatientDetailViewModel> page;
    if (searchName) {
      PatientDetailArgs args;
      args.initialSearchName = searchName;
      PatientDetailViewModel::Sources s;
      s.currentOfficeId = PatientDetailViewModel::sourcesFrom(locator).currentOfficeId;
      s.drafts = drafts;
      page = std::make_unique<PatientDetailViewModel>(std::move(args), std::move(s), locator);
    } else {
      page = pageFor(std::move(patient), {}, [this](PatientDetailViewModel::Sources& s) { s.drafts = drafts; });
    }
    page->start();
    return page;
  }
  // Must give the same key as the page does. With office 1 and patient 4 it is
  // "office:1:patient:4", and a form for a new patient ends in "new", so all unsaved new patients
  // of an office share one draft.
  QString keyOf(std::optional<qint64> id) const {
    return QStringLiteral("office:%1:patient:%2").arg(office()).arg(id ? QString::number(*id) : QStringLiteral("new"));
  }
  bool restoredToast() const { return toasted(QStringLiteral("Ungespeicherte Änderungen wurden wiederhergestellt.")); }

  tolvane::testing::ReopenedLocalFile localFile;
  std::shared_ptr<db::AppDatabase> draftFile;
  std::shared_ptr<db::EditorDraftStore> drafts;
};

TEST_F(PatientFormDraftTest, AFormOpenedAfterAKillTakesTheTypedEditsBack) {
  auto anna = storedAnna();
  const qint64 id = *anna->patient.id;
  {
    auto page = opened(anna);
    page->startEditing();
    page->controller(PatientTextField::phoneNumber).setText(QStringLiteral("0170 999999"));
    page->controller(PatientTextField::city).setText(QStringLiteral("Potsdam"));
    // Not a text field: choices made in the form have to be kept as well.
    page->setGender(GenderType::female);
    // Killed: nothing saved, nothing asked (the view model is simply gone).
  }
  {
    // Typed without startEditing(), since a new patient's form is kept from its first input. It
    // uses another key than Anna's page, so the two drafts don't overwrite each other.
    auto fresh = opened(nullptr);
    fresh->controller(PatientTextField::lastName).setText(QStringLiteral("Roth"));
    fresh->controller(PatientTextField::email).setText(QStringLiteral("eva@example.org"));
  }
  // Meanwhile another device changes the e-mail address; the kept edits
  // hold only what was typed, so the other device's address stays.
  writeAsAnotherDevice(QStringLiteral("patient"), id, Json{{"email", "anna.berg@example.org"}});
  // Stands for the row as the restarted program would load it, with the other device's address
  // already in it.
  Patient moved = anna->patient;
  moved.email = QStringLiteral("anna.berg@example.org");
  reopen();
  toasts->shown.clear();

  auto page = opened(std::make_shared<const PatientWithDetails>(PatientWithDetails{moved, nullptr, nullptr}));
  // Nobody called startEditing() here; taking the edits back switches the form to edit mode by
  // itself.
  EXPECT_TRUE(page->state().patientEditMode);
  EXPECT_EQ(page->text(PatientTextField::phoneNumber), QStringLiteral("0170 999999"));
  EXPECT_EQ(page->text(PatientTextField::city), QStringLiteral("Potsdam"));
  EXPECT_EQ(page->text(PatientTextField::email), QStringLiteral("anna.berg@example.org"));
  EXPECT_EQ(page->state().gender, GenderType::female);
  EXPECT_TRUE(restoredToast());
  await(page->saveGuarded());
  const Json row = plainBackendRow(QStringLiteral("patient"), id);
  EXPECT_EQ(row.value("phone_number", Json()), Json("0170 999999"));
  EXPECT_EQ(row.value("city", Json()), Json("Potsdam"));
  EXPECT_EQ(row.value("gender", Json()), Json("female"));
  // The save after the restore must not send the old address along either, so the backend is
  // checked for it too.
  EXPECT_EQ(row.value("email", Json()), Json("anna.berg@example.org"));
  EXPECT_FALSE(drafts->load(keyOf(id))) << "saved: nothing left to take back";

  toasts->shown.clear();
  // Saving Anna's form dropped only Anna's draft; the one for the new patient is still there and
  // comes back.
  auto fresh = opened(nullptr);
  EXPECT_EQ(fresh->text(PatientTextField::lastName), QStringLiteral("Roth"));
  EXPECT_EQ(fresh->text(PatientTextField::email), QStringLiteral("eva@example.org"));
  EXPECT_TRUE(restoredToast());
  // A form handed a name to show never takes the kept edits back over it.
  toasts->shown.clear();
  // The draft with "Roth" still exists at this point, so it is the given name that keeps it out.
  // The last name is taken from the end of "Zoe Lang".
  auto named = opened(nullptr, QStringLiteral("Zoe Lang"));
  EXPECT_EQ(named->text(PatientTextField::lastName), QStringLiteral("Lang"));
  EXPECT_FALSE(restoredToast());
}

// The program's page keeps its edits in the device's local file, and the
// sign-out's clean-up takes them with the local data.
TEST_F(PatientFormDraftTest, TheProgramsPageKeepsItsEditsInTheLocalFile) {
  EXPECT_FALSE(PatientDetailViewModel::sourcesFrom(locator).drafts) << "no local file: nothing kept";
  // Once the database is registered, the sources find it through the locator and build the store
  // on it.
  locator.registerSingleton<db::AppDatabase>(draftFile);
  const std::shared_ptr<db::EditorDraftStore> wired = PatientDetailViewModel::sourcesFrom(locator).drafts;
  ASSERT_TRUE(wired);
  wired->keep(keyOf(std::nullopt), QStringLiteral(R"({"last_name":"Roth"})"));
  // Written through one store object and read through another on the same file, so the text must
  // have reached the file and not just the memory of the first.
  EXPECT_EQ(drafts->load(keyOf(std::nullopt)), QStringLiteral(R"({"last_name":"Roth"})"));
  // Drops through a third store object, so the clean-up needs no access to the one a page is
  // using.
  patientFormDrafts(draftFile)->dropAll();
  EXPECT_FALSE(drafts->load(keyOf(std::nullopt)));
}

TEST_F(PatientFormDraftTest, WhatEndsTheEditsDropsThem) {
  auto anna = storedAnna();
  const qint64 id = *anna->patient.id;
  struct Case {
    const char* name;
    std::function<void(PatientDetailViewModel&)> end;
  };
  // Three ways to end the edits. Typing back means emptying the notes, because Anna was stored
  // without any and an empty text counts as no value. Saving comes last, since it is the one that
  // changes the stored row.
  const QList<Case> cases = {
      {"discarded", [](PatientDetailViewModel& p) { p.discardChanges(); }},
      {"typed back", [](PatientDetailViewModel& p) { p.controller(PatientTextField::notes).setText(QString()); }},
      {"saved", [](PatientDetailViewModel& p) { await(p.saveGuarded()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read again for every round, so the page starts from the row as it is now.
    auto shown = std::make_shared<const PatientWithDetails>(
        PatientWithDetails{locator.get<db::PatientDao>()->findByIdsIncludingDeleted({id}).value(0), nullptr, nullptr});
    {
      auto page = opened(shown);
      page->startEditing();
      page->controller(PatientTextField::notes).setText(QStringLiteral("Neu: %1").arg(QString::fromLatin1(c.name)));
      // The draft is there right after typing, without a save. Without this check the test would
      // also pass if nothing was ever kept.
      ASSERT_TRUE(drafts->load(keyOf(id))) << "kept while typed";
      c.end(*page);
    }
    // The page is gone by now, so the missing draft is a matter of the file and not of an object
    // still in memory.
    reopen();
    EXPECT_FALSE(drafts->load(keyOf(id)));
    toasts->shown.clear();
    auto again = opened(shown);
    EXPECT_FALSE(restoredToast());
  }
  // A new patient's form: kept while typed, gone once it is stored.
  {
    auto fresh = opened(nullptr);
    fresh->controller(PatientTextField::lastName).setText(QStringLiteral("Roth"));
    fresh->controller(PatientTextField::email).setText(QStringLiteral("eva@example.org"));
    ASSERT_TRUE(drafts->load(keyOf(std::nullopt)));
    await(fresh->saveGuarded());
    ASSERT_TRUE(fresh->patientId());
    // Both keys have to be empty. Storing the form gives it an id, so a draft could be left behind
    // under "new" or be written again under the id.
    EXPECT_FALSE(drafts->load(keyOf(std::nullopt)));
    EXPECT_FALSE(drafts->load(keyOf(fresh->patientId())));
  }
}


}  // namespace
}  // namespace tolvane::patients
