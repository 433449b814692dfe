// Saving prescriptions against the local backend and the real encrypted
// database: the row and its treatment rows, the checks before anything is
// written, the scan in the storage, the values of other devices kept, the
// patient's insurance values, and the appointments following the change.
#include "../../data/tests/RepositoryFixture.h"

#include "RxRecordingToasts.h"
#include "RxRequestsInFlight.h"
#include "core/Log.h"
#include "data/client/StorageClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/StreamCombiner.h"
#include "model/FileCipher.h"
#include "hooks/PrescriptionTab.h"
#include "prescriptions/AppointmentPrescriptionTab.h"
#include "prescriptions/PrescriptionEditorRules.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "prescriptions/PrescriptionPage.h"
#include "shell/ProcessState.h"
#include "shell/routing/RouteObject.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/PageFrame.h"
#include "ui/feedback/TextController.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>

namespace tolvane {
namespace {

using rxtesting::ShownToast;
using testing::await;
using testing::runUntil;

// A plain white PNG of the given size. The pixel size is what matters to the tests, for instance
// to see a large scan scaled down; the buffer writes into `bytes`, so the array must outlive it.
QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Puts real repositories, the local database and the test backend behind the view model, and
// replaces what a person or the outside would supply: toasts, clock, answers to questions and the
// administrator check. Tests store rows through the helpers, open them with `editor()` and then
// compare three places: the view model's state, the recorded toasts and the rows of the backend.
class RxSave : public testing::RepositoryTest {
 protected:
  // The order counts. The file cipher is installed before anything is uploaded, the repositories
  // are built from what sign-in and wire() prepared, and the office is loaded before the first
  // rows, which carry its id. The recording toasts are registered here because editors and pages
  // later draw their sources from the locator.
  void SetUp() override {
    FileCipher::install(testing::kTestKey);
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
    locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
        entities(), joins(), combiner, *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>()));
    ASSERT_TRUE(await(offices().loadOffice()));
    Patient p;
    p.firstName = QStringLiteral("Eva");
    p.lastName = QStringLiteral("Roth");
    p.insuranceNumber = QStringLiteral("A123456780");
    p.insuredStatus = QStringLiteral("1");
    p.officeId = office();
    patient.patient = await(entities().add(p)).value();
    kg = addTreatment("KG");
    heat = addTreatment("WT");
    Therapist t;
    t.firstName = QStringLiteral("Tom");
    t.lastName = QStringLiteral("Berg");
    t.officeId = office();
    therapist = await(entities().add(t)).value();
  }
  // Runs before the fixture's members are destroyed, so that a request an editor left running can
  // still finish while the client exists.
  void TearDown() override { rxtesting::awaitRequestsInFlight(client); }

  // Returns the row as the repository hands it back after the insert. That one carries the id,
  // which the tests dereference without a further check; the object built here has none.
  Treatment addTreatment(const QString& shortName) {
    Treatment t;
    t.name = shortName + QStringLiteral(" Behandlung");
    t.shortName = shortName;
    t.officeId = office();
    return await(entities().add(t)).value();
  }

  // What the prescription page of `shown` is opened with, on this test's clock.
  shell::PrescriptionDetailRouteArgs pageArgs(const PrescriptionWithDetails& shown) {
    shell::PrescriptionDetailRouteArgs args;
    args.patient = std::make_shared<const PatientWithDetails>(patient);
    args.prescriptionWithDetails = std::make_shared<const PrescriptionWithDetails>(shown);
    return args;
  }
  // Clock and administrator flag are read through `this` at the time of the call, so a test may
  // change `clock` or `adminActs` after the page was built and the page follows. The rest comes
  // from the locator, including the recording toasts.
  PrescriptionDetailSources pageSources() {
    PrescriptionDetailSources sources = PrescriptionDetailSources::from(locator);
    sources.now = [this] { return clock; };
    sources.actingIsAdmin = [this] { return adminActs; };
    return sources;
  }

  // A stored prescription of ten appointments.
  PrescriptionWithDetails storedPrescriptionOfTen() {
    // The number is changed twice, in the stored row and in the copy returned, because the editor
    // is opened with the copy. With one of them left at six, the page and the backend would
    // disagree from the start.
    PrescriptionWithDetails shown = storedPrescription();
    const qint64 id = *shown.prescription->id;
    EXPECT_TRUE(await(entities().updateFields<Prescription>(id, Json{{"number_of_appointments", 10}})));
    shown.prescription.edit().numberOfAppointments = 10;
    return shown;
  }

  // A statutory physiotherapy prescription of 20 February 2026 with six appointments and one KG.
  // It deliberately carries no patient name, address or insurance values. Row and treatment link
  // are stored separately, and the details returned are put together by hand to match them, so a
  // change to one needs the same change to the other.
  PrescriptionWithDetails storedPrescription(std::optional<QString> scanPath = std::nullopt) {
    Prescription rx;
    rx.patientId = *patient.patient.id;
    rx.officeId = office();
    rx.date = DateTime::local(2026, 2, 20);
    rx.numberOfAppointments = 6;
    rx.formType = QStringLiteral("statutory");
    rx.insuredType = QStringLiteral("law");
    rx.diagnosis = QStringLiteral("Lumbalgie");
    rx.therapyType = QStringLiteral("physiotherapie");
    rx.scanImagePath = scanPath;
    PrescriptionWithDetails d;
    d.prescription = await(entities().add(rx)).value();
    await(joins().syncAssociations<PrescriptionTreatment, Prescription, Treatment>(*d.prescription->id, {*kg.id}));
    d.treatments = {kg};
    d.treatmentCounts = {{*kg.id, 1}};
    return d;
  }

  // Without a prescription this opens the form for a new one; with one it opens the stored one,
  // which tests must put into edit mode with startEditing() before they save. The question handler
  // is in place before start(), so no question can come up unanswered. Questions are recorded by
  // title and answered with `answer`, which a test can change at any time.
  std::unique_ptr<PrescriptionDetailViewModel> editor(std::optional<PrescriptionWithDetails> shown) {
    PrescriptionDetailArgs args;
    args.patient = patient;
    args.prescriptionWithDetails = std::move(shown);
    PrescriptionDetailSources sources = PrescriptionDetailSources::from(locator);
    sources.now = [this] { return clock; };
    sources.actingIsAdmin = [this] { return adminActs; };
    sources.actingSign = [] { return QStringLiteral("ToBe"); };
    auto rx = std::make_unique<PrescriptionDetailViewModel>(locator, sources, args);
    // The question is taken by value, so it belongs to the coroutine's own frame. The captured
    // fixture outlives every editor a test creates.
    rx->askConfirmation = [this](ConfirmationQuestion q) -> QCoro::Task<bool> {
      asked << q.title;
      co_return answer;
    };
    rx->start();
    return rx;
  }

  // Waits until the editor shows the prescription's treatments.
  void waitForFeeds(PrescriptionDetailViewModel& rx) {
    // A failed ASSERT leaves this helper, not the test that called it: the test is marked as
    // failed but goes on with its next line.
    ASSERT_TRUE(runUntil([&] { return !rx.state().allTreatments.isEmpty(); }));
  }

  // Reads the backend, not the local table. A row without a prescription id compares as null and
  // matches nothing, and a row without a "deleted" value counts as present, so links marked as
  // deleted are left out.
  Json treatmentRowsOf(qint64 prescriptionId) {
    Json out = Json::array();
    for (const Json& r : backendRows("prescription_treatment"))
      if (r.value("prescription_id", Json()) == Json(prescriptionId) && !r.value("deleted", false)) out.push_back(r);
    return out;
  }
  // Books one hour with KG as its treatment. The defaults are one unit and no report; whoever
  // tests setting a prescription billable must pass a report, since a completed appointment
  // without one brings up a question of its own. Whether the appointment is past or future follows
  // from `start` against `clock`.
  qint64 bookOn(qint64 prescriptionId, DateTime start, const QString& status, qint64 units = 1,
               std::optional<QString> report = std::nullopt) {
    Appointment a;
    a.patientId = *patient.patient.id;
    a.therapistId = *therapist.id;
    a.prescriptionId = prescriptionId;
    a.officeId = office();
    a.start = start;
    a.end = start.addSeconds(3600);
    a.status = status;
    a.units = units;
    a.report = report;
    const qint64 appointmentId = *await(entities().add(a)).value().id;
    await(joins().syncAssociations<AppointmentTreatment, Appointment, Treatment>(appointmentId, {*kg.id}));
    return appointmentId;
  }
  // Any write of a prescription fails from now on: an operation that
  // writes nothing shows no error.
  void refusePrescriptionWrites() {
    // Reads use another method and still work, so a test can go on comparing rows while the fault
    // is in force. It stays in force until the faults are cleared.
    backend::FaultRule rule;
    rule.pathPattern = QStringLiteral("/rest/v1/prescription");
    rule.method = QStringLiteral("PATCH");
    rule.status = 500;
    fx.addFault(rule);
  }
  int prescriptionRowCount() { return int(backendRows("prescription").size()); }
  // The files the storage holds in the bucket "images".
  int storedImageCount() {
    // Counts the files on disk, subfolders included, instead of following the paths in the rows.
    // An upload that no row names is therefore counted too, which is what the tests about
    // abandoned scans depend on.
    int n = 0;
    QDirIterator it(fx.dataDir() + QStringLiteral("/storage/images"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      ++n;
    }
    return n;
  }
  // The backend row with its encrypted columns read back.
  Json plainRow(const QString& table, qint64 id) {
    // Needed wherever a text column such as the diagnosis or a name is compared. Columns like
    // status, units or the deleted mark are compared from backendRow directly.
    return FieldCipher::instance().decryptRow(table, backendRow(table, id));
  }
  // Uses the download itself as the test: true means the object came back, and any exception
  // counts as absent, whatever caused it.
  bool objectExists(const QString& path) {
    try {
      await(client.storage().downloadRaw(QStringLiteral("images"), path));
      return true;
    } catch (...) {
      return false;
    }
  }
  // Looks through all toasts since the last clearing, with kind and text matching exactly. Where
  // an equal text could remain from an earlier step, the test has to empty `toasts->shown` first,
  // or the old one answers for the new one.
  bool toastShown(const QString& kind, const QString& text) const {
    return std::find(toasts->shown.begin(), toasts->shown.end(), ShownToast{kind, text}) != toasts->shown.end();
  }

  StreamCombiner combiner;
  std::shared_ptr<rxtesting::RxRecordingToasts> toasts = std::make_shared<rxtesting::RxRecordingToasts>();
  PatientWithDetails patient;
  Treatment kg;
  Treatment heat;
  Therapist therapist;
  // The dividing line between past and future for all bookings: those of 2 to 5 March are over,
  // those from 12 March on are still to come. Moving it changes what counts as cancellable, as
  // missing a status and as billable.
  DateTime clock = DateTime::local(2026, 3, 10, 9, 0);
  QStringList asked;
  bool answer = true;
  bool adminActs = true;
};

TEST_F(RxSave, ANewPrescriptionIsStoredWithItsTreatmentRowsAndTheFormsTexts) {
  // The real toast service stands behind the recording one here because this test also looks at
  // the log line written for the toast.
  toasts->alsoInfo = std::make_shared<ui::AppToastService>();
  LogCapture log;
  auto rx = editor(std::nullopt);
  waitForFeeds(*rx);
  rx->setInsuranceType(InsuranceType::law);
  rx->setFormType(PrescriptionFormType::statutory);
  rx->setSelectedTreatments({kg, heat});
  rx->setTreatmentCount(*kg.id, 6);
  rx->setTreatmentCount(*heat.id, 6);
  rx->toggleRemedyRole(heat);
  // The fields are typed with stray blanks because they are not treated alike. Diagnosis and last
  // name are stored exactly as typed, the doctor's number and the therapy goals are trimmed, a
  // field of blanks becomes null, and " 12 ab " becomes "12AB", without blanks and in capitals.
  rx->field(RxField::diagnosis).setText(" Lumbalgie ");
  rx->field(RxField::lastName).setText("Roth ");
  rx->field(RxField::doctorLanr).setText(" 123456789 ");
  rx->field(RxField::icd10Code).setText("   ");
  rx->field(RxField::therapyGoals).setText(" Schmerzfreiheit ");
  rx->field(RxField::personnelNumber).setText(" 12 ab ");
  // Set on purpose on a statutory form, where it must not survive: the row is expected to hold
  // false. The Bundeswehr test further down is the counterpart in which the mark is kept.
  rx->setExtendedOutpatientPhysio(true);

  ASSERT_TRUE(await(rx->save()));
  ASSERT_TRUE(rx->state().prescription);
  const qint64 id = *rx->state().prescription->prescription->id;
  const Json row = plainRow("prescription", id);
  EXPECT_EQ(row.at("number_of_appointments"), Json(6));  // the highest count, not the sum
  EXPECT_EQ(row.at("diagnosis"), Json(" Lumbalgie "));
  EXPECT_EQ(row.at("last_name"), Json("Roth "));
  EXPECT_EQ(row.at("doctor_lanr"), Json("123456789"));
  EXPECT_TRUE(row.at("icd10_code").is_null());
  EXPECT_EQ(row.at("therapy_goals"), Json("Schmerzfreiheit"));
  EXPECT_EQ(row.at("personnel_number"), Json("12AB"));
  EXPECT_EQ(row.at("insured_type"), Json("law"));
  EXPECT_EQ(row.at("form_type"), Json("statutory"));
  EXPECT_EQ(row.at("extended_outpatient_physio"), Json(false));
  EXPECT_EQ(row.at("patient_id"), Json(*patient.patient.id));

  const Json links = treatmentRowsOf(id);
  ASSERT_EQ(links.size(), 2u);
  for (const Json& link : links) {
    EXPECT_EQ(link.at("count"), Json(6));
    const bool isHeat = link.at("treatment_id") == Json(*heat.id);
    // The role was toggled for WT alone, so the link of WT must carry one and the link of KG must
    // not. Comparing the two booleans checks both directions in one line.
    EXPECT_EQ(link.value("remedy_role", Json()).is_null(), !isHeat);
  }
  EXPECT_FALSE(rx->state().prescriptionEditMode);
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(toastShown("info", "Rezept erfolgreich gespeichert für Patient: Eva Roth"));
  // The patient's name stays on screen, out of the log.
  EXPECT_TRUE(log.lines().contains(QStringLiteral("show info toast: Rezept erfolgreich gespeichert für Patient: ")));
  EXPECT_FALSE(log.contains(QStringLiteral("Roth")));
}

// Covers nothing typed, zero, a word and a negative number. All four are refused with the same
// message, and the counts taken before the loop show that neither a row nor a file was left by any
// of them.
TEST_F(RxSave, WithoutANumberOfAppointmentsNothingIsWrittenNotEvenTheScan) {
  const int before = prescriptionRowCount();
  const int objectsBefore = storedImageCount();
  for (const QString& typed : {QString(), QStringLiteral("0"), QStringLiteral("sechs"), QStringLiteral("-2")}) {
    toasts->shown.clear();
    auto rx = editor(std::nullopt);
    rx->setInsuranceType(InsuranceType::law);
    // The scan is there to show the order of the save: if the file were uploaded before the number
    // is checked, the storage count would rise although the save is refused.
    rx->update([&](PrescriptionEditorState& next) { next.scanImageBytes = pngOf(40, 30); });
    rx->field(RxField::numberOfAppointments).setText(typed);
    EXPECT_FALSE(await(rx->save())) << typed.toStdString();
    EXPECT_TRUE(toastShown("denied", "Bitte Anzahl Termine angeben.")) << typed.toStdString();
    EXPECT_FALSE(rx->state().isSaving);
  }
  EXPECT_EQ(prescriptionRowCount(), before);
  EXPECT_EQ(storedImageCount(), objectsBefore);
}

// The answer is always no, so being asked and not being saved must coincide. A case that asks adds
// no prescription; one that does not ask adds exactly one, even without treatments.
TEST_F(RxSave, OnlyANewPrescriptionOutsideStatutoryAndBundeswehrAsksAboutMissingTreatments) {
  struct Case {
    std::optional<InsuranceType> insurance;
    std::optional<PrescriptionFormType> form;
    bool asks;
  };
  // Private, and a form with neither value chosen, ask. Statutory and Bundeswehr save without a
  // question.
  const Case cases[] = {
      {InsuranceType::private_, PrescriptionFormType::private_, true},
      {std::nullopt, std::nullopt, true},
      {InsuranceType::law, PrescriptionFormType::statutory, false},
      {InsuranceType::other, PrescriptionFormType::bundeswehr, false},
  };
  for (const Case& c : cases) {
    asked.clear();
    answer = false;
    auto rx = editor(std::nullopt);
    rx->setInsuranceType(c.insurance);
    rx->setFormType(c.form);
    // A valid number is needed here: without it the save would be refused before the treatments
    // could matter.
    rx->field(RxField::numberOfAppointments).setText("10");
    const int before = prescriptionRowCount();
    const bool saved = await(rx->save());
    EXPECT_EQ(asked, c.asks ? QStringList{"Keine Behandlungen gewählt"} : QStringList{});
    EXPECT_EQ(saved, !c.asks);
    EXPECT_EQ(prescriptionRowCount(), before + (c.asks ? 0 : 1));
  }
  // A stored prescription never asks.
  asked.clear();
  // `answer` is still false from the loop, so a question would also have stopped this save; its
  // success shows that none was put.
  auto stored = editor(storedPrescription());
  stored->startEditing();
  stored->setSelectedTreatments({});
  EXPECT_TRUE(await(stored->save()));
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(RxSave, BundeswehrKeepsTheExtendedPhysioMarkAndSportTherapyHasNoUnitsPerAppointment) {
  auto rx = editor(std::nullopt);
  rx->setInsuranceType(InsuranceType::other);
  rx->setFormType(PrescriptionFormType::bundeswehr);
  rx->setExtendedOutpatientPhysio(true);
  rx->setUnitsPerAppointment(2);
  rx->field(RxField::numberOfAppointments).setText("8");
  ASSERT_TRUE(await(rx->save()));
  Json row = backendRow("prescription", *rx->state().prescription->prescription->id);
  EXPECT_EQ(row.at("extended_outpatient_physio"), Json(true));
  EXPECT_EQ(row.at("units_per_appointment"), Json(2));

  // The units are set after the therapy type and still do not reach the row: for sport therapy the
  // column stays null, while the Bundeswehr prescription above stores the 2 it was given.
  auto sport = editor(std::nullopt);
  sport->setInsuranceType(InsuranceType::law);
  sport->setTherapyType(AppointmentType::sporttherapie);
  sport->setUnitsPerAppointment(2);
  sport->field(RxField::numberOfAppointments).setText("8");
  ASSERT_TRUE(await(sport->save()));
  row = backendRow("prescription", *sport->state().prescription->prescription->id);
  EXPECT_TRUE(row.value("units_per_appointment", Json()).is_null());
  EXPECT_EQ(row.at("therapy_type"), Json("sporttherapie"));
}

// Follows a replacement to its end: the new file lies in the folder of the same patient, the row
// names it by path and URL, and only the new one is left in the storage. The old file may go no
// earlier than the row's change, since a failed update would otherwise leave the row pointing at
// nothing; the next test takes that other way out.
TEST_F(RxSave, ANewScanReplacesTheOldFileOnceTheRowNamesIt) {
  const QString oldPath =
      QStringLiteral("patients/%1/%2/prescriptions/old.jpg").arg(office()).arg(*patient.patient.id);
  await(client.storage().upload(QStringLiteral("images"), oldPath, QByteArray("\xFF\xD8\xFF old")));
  auto rx = editor(storedPrescription(oldPath));
  rx->startEditing();
  // Twice the stored size in both directions: 3200 × 2400 comes back as 1600 × 1200, so the scan
  // is scaled down with its proportions kept.
  rx->update([&](PrescriptionEditorState& next) { next.scanImageBytes = pngOf(3200, 2400); });
  ASSERT_TRUE(await(rx->save()));

  const Json row = backendRow("prescription", *rx->state().prescription->prescription->id);
  const QString newPath = QString::fromStdString(row.at("scan_image_path").get<std::string>());
  EXPECT_TRUE(newPath.startsWith(QStringLiteral("patients/%1/%2/prescriptions/").arg(office()).arg(*patient.patient.id)));
  EXPECT_TRUE(newPath.endsWith(".jpg"));
  EXPECT_TRUE(QString::fromStdString(row.at("scan_image_url").get<std::string>())
                  .endsWith("/storage/v1/object/authenticated/images/" + newPath));
  EXPECT_FALSE(objectExists(oldPath));
  // downloadRaw returns the bytes as they lie on the server, which must be in the cipher's
  // envelope; download() opens the envelope, so the image can be read from its result.
  const QByteArray raw = await(client.storage().downloadRaw(QStringLiteral("images"), newPath));
  EXPECT_TRUE(FileCipher::isEnveloped(raw));
  const QImage stored = QImage::fromData(await(client.storage().download(QStringLiteral("images"), newPath)));
  EXPECT_EQ(stored.size(), QSize(1600, 1200));
  // With the bytes gone from the state, a further save has no scan to upload again.
  EXPECT_FALSE(rx->state().scanImageBytes);
  EXPECT_TRUE(toastShown("info", "Rezept erfolgreich aktualisiert."));
}

TEST_F(RxSave, ARefusedUpdateRemovesTheNewFileKeepsTheOldOneAndStaysInEditMode) {
  const QString oldPath =
      QStringLiteral("patients/%1/%2/prescriptions/old.jpg").arg(office()).arg(*patient.patient.id);
  await(client.storage().upload(QStringLiteral("images"), oldPath, QByteArray("\xFF\xD8\xFF old")));
  const PrescriptionWithDetails shown = storedPrescription(oldPath);
  const qint64 id = *shown.prescription->id;
  auto rx = editor(shown);
  rx->startEditing();
  rx->field(RxField::diagnosis).setText("Getippt");
  rx->update([&](PrescriptionEditorState& next) { next.scanImageBytes = pngOf(100, 80); });
  // Taken after the old file was stored and before the save. An equal count afterwards, together
  // with the old file still being there, means that the save left no new file behind.
  const int objectsBefore = storedImageCount();
  // Another device removed the row: the update changes no row.
  // A member's delete names its rows by id.
  const Json links = await(client.from("prescription_treatment").select("id").eq("prescription_id", id).execute());
  QList<FilterValue> linkIds;
  for (const Json& link : links) linkIds.append(link.at("id").get<qint64>());
  // The treatment links name the prescription, so they are removed before it. The check for an
  // empty list keeps the delete from being sent with no ids to name.
  if (!linkIds.isEmpty()) await(client.from("prescription_treatment").remove().in("id", linkIds).execute());
  await(client.from("prescription").eq("id", id).remove().execute());

  EXPECT_FALSE(await(rx->save()));
  EXPECT_TRUE(toastShown("error", "Fehler beim Speichern des Rezepts"));
  EXPECT_EQ(storedImageCount(), objectsBefore);
  EXPECT_TRUE(objectExists(oldPath));
  // The page must be as it was before the attempt: the old path, edit mode, the typed diagnosis
  // and the chosen scan are all still there, so that the save can be tried again without entering
  // anything twice.
  EXPECT_EQ(rx->state().prescription->prescription->scanImagePath, oldPath);
  EXPECT_TRUE(rx->state().prescriptionEditMode);
  EXPECT_EQ(rx->text(RxField::diagnosis), "Getippt");
  EXPECT_TRUE(rx->state().scanImageBytes);
}

// The editor was opened before the co-payment was recorded, so its own copy does not know these
// values. A save that wrote the whole copy back would erase them; the row must end up with the
// typed diagnosis and the two foreign values side by side.
TEST_F(RxSave, AValueAnotherDeviceWroteWhileEditingSurvivesTheSave) {
  const PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  auto rx = editor(shown);
  waitForFeeds(*rx);
  rx->startEditing();
  rx->field(RxField::diagnosis).setText("Cervicalgie");
  ASSERT_TRUE(await(entities().updateFields<Prescription>(
      id, Json{{"co_payment_collected_cents", 1230}, {"co_payment_receipt_number", "Q-7"}})));
  // During editing, a row arriving from the feed is set aside as pending instead of replacing what
  // is being typed. Waiting for it makes sure that the foreign change is known before the save
  // begins; after the save nothing may be pending.
  ASSERT_TRUE(runUntil([&] { return rx->state().pendingPrescription != nullptr; }));

  ASSERT_TRUE(await(rx->save()));
  const Json row = plainRow("prescription", id);
  EXPECT_EQ(row.at("diagnosis"), Json("Cervicalgie"));
  EXPECT_EQ(row.at("co_payment_collected_cents"), Json(1230));
  EXPECT_EQ(row.at("co_payment_receipt_number"), Json("Q-7"));
  EXPECT_FALSE(rx->state().pendingPrescription);
}

// A prescription that names no patient (as the new-patient wizard stores
// it) shows the patient's own name, birth date, address and insurer: the
// form does not ask for them again, counts them as no change, and a save
// writes them onto the prescription.
TEST_F(RxSave, APrescriptionWithoutPatientDataShowsThePatientsOwn) {
  Patient p = patient.patient;
  p.birthDate = DateTime::local(1970, 5, 4);
  p.zip = QStringLiteral("10115");
  p.city = QStringLiteral("Berlin");
  p.street = QStringLiteral("Torstraße");
  p.houseNumber = QStringLiteral("5");
  p.insuranceCompany = QStringLiteral("AOK Nordost");
  ASSERT_TRUE(await(entities().update(p)));
  // The fixture's copy has to follow the stored row, because editor() hands this copy to the view
  // model.
  patient.patient = p;
  auto rx = editor(storedPrescription());
  waitForFeeds(*rx);
  const QList<std::pair<RxField, QString>> shown = {
      {RxField::firstName, "Eva"},          {RxField::lastName, "Roth"},        {RxField::patientZipCode, "10115"},
      {RxField::patientCity, "Berlin"},     {RxField::patientStreet, "Torstraße"}, {RxField::patientHouseNumber, "5"},
      {RxField::insuranceCompany, "AOK Nordost"}};
  for (const auto& [field, text] : shown) EXPECT_EQ(rx->text(field), text) << int(field);
  EXPECT_EQ(tolvane::calendarDayOf(rx->state().birthDate), QDate(1970, 5, 4));
  // The fallback values differ from the stored prescription, whose columns are empty. Counting
  // them as edits would report unsaved changes on a page nobody has touched.
  EXPECT_FALSE(rx->hasUnsavedChanges());
  rx->startEditing();
  ASSERT_TRUE(await(rx->save()));
  const Json row = plainRow("prescription", *rx->state().prescription->prescription->id);
  EXPECT_EQ(row.at("last_name"), Json("Roth"));
  EXPECT_EQ(row.at("patient_city"), Json("Berlin"));
}

// A statutory number typed on the form is held to its check digit, with the
// patient page's message; nothing is written.
TEST_F(RxSave, AStatutoryInsuranceNumberWithAWrongCheckDigitIsRefused) {
  auto rx = editor(storedPrescription());
  waitForFeeds(*rx);
  rx->startEditing();
  rx->update([](PrescriptionEditorState& next) { next.insuranceType = InsuranceType::law; });
  // Differs from the patient's own number in the last digit alone. The letter A counts as 01,
  // giving 0,1,1,2,3,4,5,6,7,8; weighted 1,2,1,2 and so on, with digit sums taken, these add up to
  // 40, and 40 modulo 10 is 0. The number must therefore end in 0, and the 9 is refused.
  rx->field(RxField::insuranceNumber).setText(QStringLiteral("A123456789"));
  const Json before = plainRow("patient", *patient.patient.id);
  EXPECT_FALSE(await(rx->save()));
  EXPECT_EQ(plainRow("patient", *patient.patient.id), before);
  EXPECT_TRUE(toastShown(QStringLiteral("warning"),
                         QStringLiteral("Die Versichertennummer ist ungültig: ein Buchstabe und neun Ziffern, die "
                                        "letzte ist die Prüfziffer.")));
}

// Three saves in a row on one editor, each with a different change: none, a new number, and a
// cleared status. After each the patient's row is read again, so that a value carried over without
// having been changed would be noticed.
TEST_F(RxSave, TheFormsInsuranceValuesGoToThePatientOnlyWhereTheyChanged) {
  auto rx = editor(storedPrescription());
  waitForFeeds(*rx);
  rx->startEditing();
  // The prescription was stored without an insured status while the patient has "1". An unchanged
  // save must not take that gap for a deletion.
  ASSERT_TRUE(await(rx->save()));
  Json patientRow = plainRow("patient", *patient.patient.id);
  EXPECT_EQ(patientRow.at("insured_status"), Json("1"));  // nothing patient-related changed

  rx->startEditing();
  // Typed with blanks around it and stored without them. The state's patient is compared as well,
  // because the following save measures its changes against it.
  rx->field(RxField::insuranceNumber).setText(" B987654320 ");
  ASSERT_TRUE(await(rx->save()));
  patientRow = plainRow("patient", *patient.patient.id);
  EXPECT_EQ(patientRow.at("insurance_number"), Json("B987654320"));
  EXPECT_EQ(patientRow.at("insured_status"), Json("1"));
  EXPECT_EQ(rx->state().patient->patient.insuranceNumber, "B987654320");

  rx->startEditing();
  // Clearing a value is a change too: this time null does reach the patient, in contrast to the
  // first save, where nothing had been touched.
  rx->update([](PrescriptionEditorState& next) { next.insuredStatus.reset(); });
  ASSERT_TRUE(await(rx->save()));
  patientRow = plainRow("patient", *patient.patient.id);
  EXPECT_TRUE(patientRow.value("insured_status", Json()).is_null());
  EXPECT_FALSE(rx->state().patient->patient.insuredStatus);
}

// A differing number on the scan is a hint and no obstacle: the save succeeds. The scanned number
// is then dropped from the state, so that the next save does not bring the same hint again.
TEST_F(RxSave, AScannedNumberOtherThanThePatientsIsPointedOut) {
  auto rx = editor(storedPrescription());
  rx->startEditing();
  rx->update([&](PrescriptionEditorState& next) { next.scannedInsuranceNumber = QStringLiteral("Z111111111"); });
  ASSERT_TRUE(await(rx->save()));
  EXPECT_TRUE(toastShown("info", "Versichertennummer auf dem Rezept (Z111111111) weicht von der des Patienten ab."));
  EXPECT_FALSE(rx->state().scannedInsuranceNumber);
}

// Two rules with different reach are checked on the same three bookings. Units change for planned
// appointments still to come; treatments change for planned ones, past or future. The cancelled
// one is touched by neither.
TEST_F(RxSave, LeavingPhysiotherapyMakesFuturePlannedDoublesSingleAndOpenAppointmentsTakeTheTreatments) {
  const PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  const auto book = [&](DateTime start, const QString& status, qint64 units) {
    return bookOn(id, start, status, units);
  };
  const qint64 future = book(DateTime::local(2026, 3, 20, 10, 0), "planned", 2);
  const qint64 past = book(DateTime::local(2026, 3, 3, 10, 0), "planned", 2);
  const qint64 cancelled = book(DateTime::local(2026, 3, 24, 10, 0), "canceledByOffice", 2);

  auto rx = editor(shown);
  // Three were booked but two are awaited: the cancelled one is not among the appointments in the
  // editor's state. Waiting for three would run into the time limit.
  ASSERT_TRUE(runUntil([&] { return rx->state().appointments.size() == 2; }));
  rx->startEditing();
  rx->setTherapyType(AppointmentType::sporttherapie);
  rx->setSelectedTreatments({heat});
  ASSERT_TRUE(await(rx->save()));

  // With the clock at 10 March, the double of 20 March loses its units, while the one of 3 March
  // keeps its 2 although it is still marked as planned. That is why the toast speaks of one double
  // appointment.
  EXPECT_TRUE(backendRow("appointment", future).value("units", Json()).is_null());
  EXPECT_EQ(backendRow("appointment", past).at("units"), Json(2));
  EXPECT_EQ(backendRow("appointment", cancelled).at("units"), Json(2));
  EXPECT_TRUE(toastShown(
      "denied",
      "1 Doppeltermin zählt jetzt als eine Einheit — die Terminlänge ist unverändert, bitte im Kalender prüfen."));
  const auto treatmentOf = [&](qint64 appointmentId) {
    QList<qint64> ids;
    for (const Json& r : backendRows("appointment_treatment"))
      if (r.value("appointment_id", Json()) == Json(appointmentId)) ids << r.at("treatment_id").get<qint64>();
    return ids;
  };
  EXPECT_EQ(treatmentOf(future), QList<qint64>{*heat.id});
  EXPECT_EQ(treatmentOf(past), QList<qint64>{*heat.id});
  EXPECT_EQ(treatmentOf(cancelled), QList<qint64>{*kg.id});
}

TEST_F(RxSave, AnAbortIsStoredAtNoonOfItsDayAndNeedsAReason) {
  auto rx = editor(storedPrescription());
  const qint64 id = *rx->state().prescription->prescription->id;
  // A reason made of blanks counts as none, and the attempt is refused with a message. The
  // accepted reason further down is stored without its outer blanks.
  EXPECT_FALSE(await(rx->recordTreatmentAbort(QDate(2026, 3, 3), "   ")));
  EXPECT_TRUE(toastShown("denied", "Bitte eine Begründung angeben — sie gehört auf die Rückseite."));

  ASSERT_TRUE(await(rx->recordTreatmentAbort(QDate(2026, 3, 3), " Umzug des Patienten ")));
  const Prescription stored = Prescription::fromJson(plainRow("prescription", id));
  ASSERT_TRUE(stored.treatmentAbortedAt);
  // Noon keeps the calendar day stable when the time is stored in another zone: 12:00 in Germany
  // on 3 March is 11:00 UTC, still the 3rd, whereas midnight would fall on the 2nd.
  EXPECT_EQ(stored.treatmentAbortedAt->toLocal(), DateTime::local(2026, 3, 3, 12, 0));
  EXPECT_EQ(stored.abortReason, "Umzug des Patienten");
  EXPECT_EQ(rx->state().prescription->prescription->abortReason, "Umzug des Patienten");
  EXPECT_TRUE(toastShown("info", "Behandlungsabbruch dokumentiert."));

  await(rx->undoTreatmentAbort());
  EXPECT_TRUE(plainRow("prescription", id).at("treatment_aborted_at").is_null());
  EXPECT_FALSE(rx->state().prescription->prescription->treatmentAbortedAt);
}

// Every kind of consultation has its own pair of columns, a plain date without a time and a note.
// A blank note is stored as null, and writing one kind must leave the other as it was.
TEST_F(RxSave, ADoctorConsultationKeepsItsNoteOnlyWithADay) {
  auto rx = editor(storedPrescription());
  const qint64 id = *rx->state().prescription->prescription->id;
  await(rx->saveDoctorConsult(DoctorConsultKind::frequency, QDate(2026, 3, 4), QStringLiteral("   ")));
  Json row = plainRow("prescription", id);
  EXPECT_EQ(row.at("doctor_consult_frequency_at"), Json("2026-03-04"));
  EXPECT_TRUE(row.at("doctor_consult_frequency_note").is_null());

  await(rx->saveDoctorConsult(DoctorConsultKind::groupTherapy, QDate(2026, 3, 5), QStringLiteral(" Einzel ")));
  row = plainRow("prescription", id);
  EXPECT_EQ(row.at("doctor_consult_group_at"), Json("2026-03-05"));
  EXPECT_EQ(row.at("doctor_consult_group_note"), Json("Einzel"));

  // Clearing the day discards the note handed over with it, so no note can remain without a day.
  // The frequency consultation recorded first is untouched by this.
  await(rx->saveDoctorConsult(DoctorConsultKind::groupTherapy, std::nullopt, QStringLiteral("bleibt nicht")));
  row = plainRow("prescription", id);
  EXPECT_TRUE(row.at("doctor_consult_group_at").is_null());
  EXPECT_TRUE(row.at("doctor_consult_group_note").is_null());
  EXPECT_EQ(row.at("doctor_consult_frequency_at"), Json("2026-03-04"));
}

TEST_F(RxSave, CorrectionsAreChangedByTheirKeyAndAnEmptyLogIsStoredAsNone) {
  auto rx = editor(storedPrescription());
  const qint64 id = *rx->state().prescription->prescription->id;
  PrescriptionCorrection first;
  first.field = QStringLiteral("diagnosis");
  first.at = DateTime::local(2026, 3, 4, 9, 30);
  first.by = QStringLiteral("Tom Berg");
  // Both entries share time and author and differ by field alone. The key therefore has to tell
  // them apart by the field as well; a key made of the time would mark or remove the wrong one.
  PrescriptionCorrection second = first;
  second.field = QStringLiteral("doctor");
  // Each step acts on the log the page shows, as a person does: the local
  // table's echo of the previous write has reached it (on a loaded machine
  // an earlier echo can arrive after the write's own update).
  auto settled = [&] {
    return runUntil([&] {
      const auto& shown = rx->state().prescription;
      return shown && shown->prescription->correctionLog ==
                          Prescription::fromJson(plainRow("prescription", id)).correctionLog;
    });
  };
  await(rx->saveCorrectionLog(PrescriptionChangeLog::of({first, second})));
  ASSERT_TRUE(settled());
  // The second entry is marked, not the first, so that a change applied to whichever entry comes
  // first would be caught by the two checks on `consulted`.
  await(rx->setCorrectionConsulted(correctionKeyOf(second), true));
  ASSERT_TRUE(settled());
  QList<PrescriptionCorrection> stored =
      parsePrescriptionCorrections(Prescription::fromJson(plainRow("prescription", id)).correctionLog);
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].at, first.at);
  EXPECT_FALSE(stored[0].consulted);
  EXPECT_TRUE(stored[1].consulted);

  await(rx->removeCorrection(correctionKeyOf(first)));
  ASSERT_TRUE(settled());
  await(rx->removeCorrection(correctionKeyOf(second)));
  ASSERT_TRUE(settled());
  // Removing the last entry leaves null in the column and not the text of an empty list.
  EXPECT_TRUE(plainRow("prescription", id).at("correction_log").is_null());

  // An entry the log no longer holds writes nothing.
  refusePrescriptionWrites();
  await(rx->removeCorrection(correctionKeyOf(first)));
  await(rx->setCorrectionConsulted(correctionKeyOf(second), true));
  // Nor does the follow-up mark it already has.
  await(rx->setFollowUp(false));
  // The fault turns any attempt to write into an error toast. The absence of one is the evidence
  // that these three calls sent nothing.
  EXPECT_TRUE(std::none_of(toasts->shown.begin(), toasts->shown.end(),
                           [](const ShownToast& t) { return t.kind == "error"; }));
}

// The entry to be marked moves from position 1 to position 2 between being shown and being marked.
// Finding it by its key is what keeps the mark on the right entry; the element that cannot be
// parsed must come through both a mark and a removal unchanged.
TEST_F(RxSave, AFlagFindsItsEntryAfterAnotherDeviceChangedTheLogAndKeepsWhatItCannotRead) {
  auto rx = editor(storedPrescription());
  const qint64 id = *rx->state().prescription->prescription->id;
  PrescriptionCorrection first;
  first.field = QStringLiteral("diagnosis");
  first.at = DateTime::local(2026, 3, 4, 9, 30);
  PrescriptionCorrection second = first;
  second.field = QStringLiteral("doctor");
  auto settled = [&] {
    return runUntil([&] {
      const auto& shown = rx->state().prescription;
      return shown && shown->prescription->correctionLog ==
                          Prescription::fromJson(plainRow("prescription", id)).correctionLog;
    });
  };
  await(rx->saveCorrectionLog(PrescriptionChangeLog::of({first, second})));
  ASSERT_TRUE(settled());

  // Another device put an entry in front and an element of a form this
  // build does not read behind; the page's tile still names `second`.
  PrescriptionCorrection inserted = first;
  inserted.field = QStringLiteral("urgent");
  inserted.at = DateTime::local(2026, 3, 5, 8, 0);
  Json stored = Json::array();
  stored.push_back(inserted.toJson());
  stored.push_back(first.toJson());
  stored.push_back(second.toJson());
  stored.push_back(Json{{"field", "doctor"}, {"when", "gestern"}, {"note", "vom Tablet"}});
  // The column holds the log as text, so the list is serialised first and then stored as one
  // string.
  ASSERT_TRUE(await(entities().updateFields<Prescription>(id, Json{{"correction_log", jsonText(stored).toStdString()}})));
  ASSERT_TRUE(settled());

  await(rx->setCorrectionConsulted(correctionKeyOf(second), true));
  ASSERT_TRUE(settled());
  const PrescriptionChangeLog log =
      PrescriptionChangeLog::read(Prescription::fromJson(plainRow("prescription", id)).correctionLog);
  const QList<PrescriptionCorrection> entries = log.entries();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0].field, "urgent");
  EXPECT_FALSE(entries[0].consulted);
  EXPECT_FALSE(entries[1].consulted);
  EXPECT_TRUE(entries[2].consulted);
  // Four elements are stored: three are entries and one is counted as unreadable. It does not
  // appear among the entries, so positions in entries() and in the stored list need not agree.
  EXPECT_EQ(log.unreadableCount(), 1);
  const std::optional<Json> written = parseJsonText(*log.encode());
  ASSERT_TRUE(written);
  // The foreign element is compared as a whole and at its old place, index 3, so losing one of its
  // values or moving it would both fail.
  EXPECT_EQ(written->at(3), stored.at(3));

  await(rx->removeCorrection(correctionKeyOf(inserted)));
  ASSERT_TRUE(settled());
  const PrescriptionChangeLog after =
      PrescriptionChangeLog::read(Prescription::fromJson(plainRow("prescription", id)).correctionLog);
  ASSERT_EQ(after.entries().size(), 2);
  EXPECT_EQ(after.entries()[0].field, "diagnosis");
  EXPECT_EQ(after.unreadableCount(), 1);
}

TEST_F(RxSave, ALogThatIsNoListIsNeverWrittenOver) {
  PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  // Valid JSON, but an object instead of a list. It goes into the row and into the copy the editor
  // is opened with, so both start from the same text.
  const QString foreign = QStringLiteral("{\"entries\": 3}");
  ASSERT_TRUE(await(entities().updateFields<Prescription>(id, Json{{"correction_log", foreign.toStdString()}})));
  shown.prescription.edit().correctionLog = foreign;
  auto rx = editor(shown);
  waitForFeeds(*rx);
  PrescriptionCorrection any;
  any.field = QStringLiteral("diagnosis");
  any.at = DateTime::local(2026, 3, 4, 9, 30);

  // Here the refusal has to be visible. In a readable log a key that is not found ends quietly, as
  // the earlier test shows; a log of an unknown form brings an error toast and stays as it is.
  await(rx->setCorrectionConsulted(correctionKeyOf(any), true));
  EXPECT_TRUE(std::any_of(toasts->shown.begin(), toasts->shown.end(),
                          [](const ShownToast& t) { return t.kind == "error"; }));
  EXPECT_EQ(plainRow("prescription", id).at("correction_log"), Json(foreign.toStdString()));

  // A save with a change that would be logged leaves it as stored too.
  rx->startEditing();
  rx->field(RxField::diagnosis).setText("Cervicalgie");
  ASSERT_TRUE(await(rx->save()));
  const Json row = plainRow("prescription", id);
  EXPECT_EQ(row.at("diagnosis"), Json("Cervicalgie"));
  EXPECT_EQ(row.at("correction_log"), Json(foreign.toStdString()));
}

// The feed is called by hand here, because the moment at which a real echo arrives cannot be
// fixed. The rule under test: a row older than the editor's own last write is ignored, a current
// one is taken over.
TEST_F(RxSave, AnEchoReadBeforeTheLastCorrectionWriteIsNotShown) {
  auto rx = editor(storedPrescription());
  const qint64 id = *rx->state().prescription->prescription->id;
  waitForFeeds(*rx);
  PrescriptionCorrection first;
  first.field = QStringLiteral("diagnosis");
  first.at = DateTime::local(2026, 3, 4, 9, 30);
  PrescriptionCorrection second = first;
  second.field = QStringLiteral("doctor");
  await(rx->saveCorrectionLog(PrescriptionChangeLog::of({first})));
  // A copy, not a reference: it has to keep the log with one entry after the state has moved on to
  // two.
  const PrescriptionWithDetails older = *rx->state().prescription;
  await(rx->saveCorrectionLog(PrescriptionChangeLog::of({first, second})));

  // The feed delivers the row as it was read before the second write.
  rx->onPatientPrescriptions({older});
  EXPECT_EQ(parsePrescriptionCorrections(rx->state().prescription->prescription->correctionLog).size(), 2);
  // Shows what the rule protects. Acting on the two-entry log, the removal leaves "doctor"; acting
  // on the older one, it would have written a log without that entry.
  await(rx->removeCorrection(correctionKeyOf(first)));
  const QList<PrescriptionCorrection> stored =
      parsePrescriptionCorrections(Prescription::fromJson(plainRow("prescription", id)).correctionLog);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].field, "doctor");

  // A row as the local table holds it now is shown, also one another device wrote.
  ASSERT_TRUE(await(entities().updateFields<Prescription>(id, Json{{"correction_log", nullptr}})));
  PrescriptionWithDetails newer = *rx->state().prescription;
  newer.prescription.edit().correctionLog.reset();
  // This row is older in appearance, as it has no log, but it agrees with the local table after
  // the write above. The decision cannot rest on which log is longer.
  rx->onPatientPrescriptions({newer});
  EXPECT_FALSE(rx->state().prescription->prescription->correctionLog);
}

TEST_F(RxSave, AnEchoReadBeforeASaveDoesNotPutTheOldValuesBack) {
  const PrescriptionWithDetails before = storedPrescription();
  auto rx = editor(before);
  waitForFeeds(*rx);
  rx->startEditing();
  rx->field(RxField::diagnosis).setText("Cervicalgie");
  ASSERT_TRUE(await(rx->save()));
  // `before` still carries the first diagnosis. Both the prescription in the state and the text in
  // the form are checked, since each could be set back on its own.
  rx->onPatientPrescriptions({before});
  EXPECT_EQ(rx->state().prescription->prescription->diagnosis, "Cervicalgie");
  EXPECT_EQ(rx->text(RxField::diagnosis), "Cervicalgie");
  // The echo that carries the save, then one read before it, late: the page
  // keeps the saved value (the feeds' order is not the writes' order).
  PrescriptionWithDetails carried = before;
  // Read from the local table, so that this echo matches the row as the save left it, with every
  // column it wrote. Treatments and counts are taken from `before`, as the save did not change
  // them.
  const QList<Prescription> local = locator.get<db::PrescriptionDao>()->findByIds({*before.prescription->id});
  ASSERT_EQ(local.size(), 1);
  carried.prescription = local.first();
  rx->onPatientPrescriptions({carried});
  EXPECT_EQ(rx->text(RxField::diagnosis), "Cervicalgie");
  rx->onPatientPrescriptions({before});
  EXPECT_EQ(rx->state().prescription->prescription->diagnosis, "Cervicalgie");
  EXPECT_EQ(rx->text(RxField::diagnosis), "Cervicalgie");
}

// The log already holds one entry, which must stay first and unchanged; the three new ones follow
// it. Their order is fixed: number of appointments, diagnosis, treatments, and not the order in
// which the fields were edited.
TEST_F(RxSave, ASaveOfAChangedStatutoryPrescriptionAppendsItsCorrections) {
  PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  PrescriptionCorrection earlier;
  earlier.field = QStringLiteral("doctor");
  earlier.at = DateTime::local(2026, 3, 1, 8, 0);
  ASSERT_TRUE(await(entities().updateFields<Prescription>(
      id, Json{{"correction_log", encodePrescriptionChangeLog({earlier})->toStdString()}})));
  shown.prescription.edit().correctionLog = encodePrescriptionChangeLog({earlier});
  auto rx = editor(shown);
  waitForFeeds(*rx);
  rx->startEditing();
  rx->field(RxField::diagnosis).setText("Cervicalgie");
  rx->field(RxField::numberOfAppointments).setText("10");
  rx->setSelectedTreatments({kg, heat});
  ASSERT_TRUE(await(rx->save()));

  const QList<PrescriptionCorrection> log =
      parsePrescriptionCorrections(Prescription::fromJson(plainRow("prescription", id)).correctionLog);
  QStringList fields;
  for (const auto& c : log) fields << c.field.value_or(QString());
  EXPECT_EQ(fields, QStringList({"doctor", "number_of_appointments", "diagnosis", "treatments"}));
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log[0], earlier);
  EXPECT_EQ(log[1].oldValue, "6");
  EXPECT_EQ(log[1].newValue, "10");
  // The diagnosis did have a value before, but its entry records no old text. The number of
  // appointments and the treatments, in contrast, are logged with their old values.
  EXPECT_FALSE(log[2].oldValue);
  EXPECT_EQ(log[3].oldValue, "1× KG");
  // A remedy added takes the prescribed count; the parts sort as texts.
  EXPECT_EQ(log[3].newValue, "10× WT, 1× KG");
  EXPECT_EQ(log[3].at, clock);
  EXPECT_EQ(log[3].by, "ToBe");

  // Saved again unchanged, the log stays as it is.
  rx->startEditing();
  ASSERT_TRUE(await(rx->save()));
  EXPECT_EQ(parsePrescriptionCorrections(Prescription::fromJson(plainRow("prescription", id)).correctionLog).size(), 4);
}

// The two cases have different reasons: the first prescription is private, the second is statutory
// like the one in the test above and differs by its new scan. The same edit of the diagnosis is
// logged there, so here the scan is what keeps the log empty.
TEST_F(RxSave, NoCorrectionsForAPrivatePrescriptionNorWithANewScan) {
  PrescriptionWithDetails privateOne = storedPrescription();
  ASSERT_TRUE(await(entities().updateFields<Prescription>(*privateOne.prescription->id,
                                                          Json{{"form_type", "private"}, {"insured_type", "private"}})));
  privateOne.prescription.edit().formType = QStringLiteral("private");
  privateOne.prescription.edit().insuredType = QStringLiteral("private");
  const PrescriptionWithDetails scanned = storedPrescription();
  for (const bool withScan : {false, true}) {
    const PrescriptionWithDetails& shown = withScan ? scanned : privateOne;
    auto rx = editor(shown);
    rx->startEditing();
    rx->field(RxField::diagnosis).setText("Cervicalgie");
    if (withScan) rx->update([](PrescriptionEditorState& next) { next.scanImageBytes = pngOf(100, 80); });
    ASSERT_TRUE(await(rx->save()));
    const Json row = plainRow("prescription", *shown.prescription->id);
    EXPECT_EQ(row.at("diagnosis"), Json("Cervicalgie"));
    EXPECT_TRUE(row.at("correction_log").is_null());
  }
}

// The closed date is set in the row and in the copy, because the editor judges by the copy whether
// there is a closure to lift. Each action is checked in the backend, not by its toast alone.
TEST_F(RxSave, ActivationFollowUpAndReopeningWriteTheirColumns) {
  PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  ASSERT_TRUE(await(entities().updateFields<Prescription>(id, Json{{"billing_closed_at", "2026-03-01T10:00:00Z"}})));
  shown.prescription.edit().billingClosedAt = DateTime::utc(2026, 3, 1, 10, 0);
  auto rx = editor(shown);
  await(rx->setAdditionallyActive(clock));
  EXPECT_FALSE(plainRow("prescription", id).at("activated_at").is_null());
  EXPECT_TRUE(toastShown("info", "Rezept zusätzlich aktiviert"));
  await(rx->setFollowUp(true));
  EXPECT_EQ(plainRow("prescription", id).at("is_follow_up"), Json(true));

  rx->update([](PrescriptionEditorState& next) { next.canDeleteRecords = false; });  // editing prescriptions is not enough
  // The refused attempt returns false and leaves the closing date in the row; the same call
  // succeeds once the state grants the right to delete records.
  EXPECT_FALSE(await(rx->reopenBilling()));
  EXPECT_FALSE(plainRow("prescription", id).at("billing_closed_at").is_null());
  rx->update([&](PrescriptionEditorState& next) { next.canDeleteRecords = true; });
  EXPECT_TRUE(await(rx->reopenBilling()));
  EXPECT_TRUE(plainRow("prescription", id).at("billing_closed_at").is_null());
  EXPECT_TRUE(toastShown("info", "Abschluss aufgehoben — das Rezept ist wieder abrechenbar."));
}

TEST_F(RxSave, EightOfTenGivenAsksBeforeThePrescriptionBecomesBillable) {
  const PrescriptionWithDetails shown = storedPrescriptionOfTen();
  const qint64 id = *shown.prescription->id;
  // Eight completed appointments, all with a report and all before the clock. Nothing but the
  // missing two of ten is left to ask about, so the list of questions can be compared exactly.
  for (int day = 1; day <= 8; ++day) bookOn(id, DateTime::local(2026, 2, day, 9, 0), "completed", 1, "gut");
  auto rx = editor(shown);
  ASSERT_TRUE(runUntil([&] { return rx->state().appointments.size() == 8; }));
  EXPECT_TRUE(rx->canSetBillableManually());
  QStringList messages;
  // Replaces the fixture's handler to keep the message as well as the title. value(0) further down
  // gives an empty text if nothing was asked, so the comparison fails instead of reading past the
  // end.
  rx->askConfirmation = [&](ConfirmationQuestion q) -> QCoro::Task<bool> {
    asked << q.title;
    messages << q.message;
    co_return true;
  };
  await(rx->requestSetBillable());
  EXPECT_EQ(asked, QStringList{"Rezept noch nicht vollständig"});
  EXPECT_EQ(messages.value(0),
            "Es wurden erst 8 von 10 Terminen angelegt. Wenn du das Rezept jetzt als abrechenbar setzt, wird es trotz "
            "fehlender Termine abgerechnet.");
  EXPECT_EQ(plainRow("prescription", id).at("manually_billable"), Json(true));
  EXPECT_TRUE(rx->state().prescription->prescription->manuallyBillable);
  EXPECT_TRUE(toastShown("info", "Rezept als abrechenbar markiert"));
}

// Five of ten appointments booked, two of them still to come: the page
// offers "Abrechenbar setzen" beside "Bearbeiten"; its question counts the
// appointments and says the future ones are cancelled, and on "Trotzdem
// setzen" they are and the prescription is billable. The placeholder of
// appointments without prescription is offered only "Termine absagen".
// TOLVANE_SCREEN_IMAGE_DIR keeps the page as prescription_set_billable.png.
TEST_F(RxSave, APrescriptionWithAppointmentsToComeIsOfferedToBeSetBillable) {
  const PrescriptionWithDetails shown = storedPrescriptionOfTen();
  const qint64 id = *shown.prescription->id;
  for (int day = 2; day <= 4; ++day) bookOn(id, DateTime::local(2026, 3, day, 9, 0), "completed", 1, "gut");
  const qint64 a = bookOn(id, DateTime::local(2026, 3, 12, 9, 0), "planned");
  const qint64 b = bookOn(id, DateTime::local(2026, 3, 13, 9, 0), "planned");
  const shell::PrescriptionDetailRouteArgs args = pageArgs(shown);
  const PrescriptionDetailSources sources = pageSources();
  PrescriptionPageHooks hooks;
  hooks.closePage = [] {};
  hooks.windowWidth = [] { return 1200; };
  PrescriptionPage page(locator, args, sources, hooks);
  page.resize(1200, 800);
  page.show();
  // Replaced by a step that does nothing, so that cancelling starts no mails; this test is about
  // the statuses alone.
  page.model().startAppointmentChangeMails = [] {};
  // Finds a button by its visible label across all action bars of the page, first among the
  // secondary actions and then the primary one. It returns the button's callback, or an empty
  // function if no button has that label, which is why the result is tested as a bool before it is
  // called.
  const auto action = [&page](const QString& label) -> std::function<void()> {
    for (ui::PageActionBar* bar : page.findChildren<ui::PageActionBar*>()) {
      const ui::PageActionBarParams& p = bar->params();
      for (const ui::PageAction* a : {&p.firstAction, &p.actionA, &p.actionB, &p.actionC, &p.actionD})
        if (a->label == label) return a->onPressed;
      if (p.primaryLabel == label) return p.onPrimary;
    }
    return {};
  };
  // The appointments arrive through the feed and the button follows from them. Pressing before all
  // five are there would give other numbers in the question.
  ASSERT_TRUE(runUntil([&] { return page.model().state().appointments.size() == 5 && bool(action("Abrechenbar setzen")); }));
  EXPECT_TRUE(action(QStringLiteral("Bearbeiten")));
  if (const QByteArray shots = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !shots.isEmpty()) {
    testing::drainEvents();
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/prescription_set_billable.png"));
  }
  action(QStringLiteral("Abrechenbar setzen"))();
  ui::AppDialog* question = nullptr;
  // The press returns before the dialog exists, so the event loop has to run. Closed dialogs are
  // skipped, as they may still be children of the window.
  ASSERT_TRUE(runUntil([&] {
    for (ui::AppDialog* d : page.window()->findChildren<ui::AppDialog*>())
      if (d->params().title == QStringLiteral("Rezept noch nicht vollständig") && !d->isClosed()) question = d;
    return question != nullptr;
  }));
  EXPECT_EQ(question->params().message,
            QStringLiteral("Es wurden erst 5 von 10 Terminen angelegt. Wenn du das Rezept jetzt als abrechenbar setzt, "
                           "wird es trotz fehlender Termine abgerechnet. Die 2 zukünftigen Termine werden abgesagt."));
  question->confirm();
  ASSERT_TRUE(runUntil([&] { return plainRow("prescription", id).at("manually_billable") == Json(true); }, 30000));
  // Read without further waiting: by the time the prescription is marked billable, the
  // cancellations must already be stored.
  EXPECT_EQ(backendRow("appointment", a).at("status"), Json("canceledByOffice"));
  EXPECT_EQ(backendRow("appointment", b).at("status"), Json("canceledByOffice"));
  ASSERT_TRUE(runUntil([&] { return toastShown("info", "Rezept als abrechenbar markiert"); }));

  // The view model's rule beside it: one appointment under way holds it
  // back; the placeholder waits for all of its appointments to be over.
  const PrescriptionWithDetails other = storedPrescription();
  // Starts ten minutes before the clock and lasts an hour, so at 9:00 it is running from 8:50 to
  // 9:50, neither over nor still to come.
  bookOn(*other.prescription->id, clock.addSeconds(-600), "planned");
  auto running = editor(other);
  ASSERT_TRUE(runUntil([&] { return running->state().appointments.size() == 1; }));
  EXPECT_FALSE(running->canSetBillableManually());
  PrescriptionWithDetails placeholder = storedPrescription();
  ASSERT_TRUE(await(entities().updateFields<Prescription>(*placeholder.prescription->id, Json{{"type", "orphan"}})));
  placeholder.prescription.edit().type = QStringLiteral("orphan");
  bookOn(*placeholder.prescription->id, DateTime::local(2026, 3, 5, 9, 0), "completed", 1, "gut");
  bookOn(*placeholder.prescription->id, DateTime::local(2026, 3, 14, 9, 0), "planned");
  auto withoutPrescription = editor(placeholder);
  ASSERT_TRUE(runUntil([&] { return withoutPrescription->state().appointments.size() == 2; }));
  EXPECT_FALSE(withoutPrescription->canSetBillableManually());
  // One of its two appointments lies ahead, on 14 March. It keeps the placeholder from being set
  // billable and is at the same time what can be cancelled there.
  EXPECT_EQ(withoutPrescription->futureAppointments().size(), 1);
}

// The two obstacles have different weight. Missing reports lead to a question that may be answered
// with yes; a missing status is a notice without a choice, and no question follows it.
TEST_F(RxSave, MissingStatusesAndReportsHoldBackSettingBillable) {
  const PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  bookOn(id, DateTime::local(2026, 3, 2, 9, 0), "completed");
  bookOn(id, DateTime::local(2026, 3, 3, 9, 0), "completed");
  auto rx = editor(shown);
  ASSERT_TRUE(runUntil([&] { return rx->state().appointments.size() == 2; }));
  QStringList messages;
  answer = false;
  rx->askConfirmation = [&](ConfirmationQuestion q) -> QCoro::Task<bool> {
    asked << q.title;
    messages << q.message;
    co_return answer;
  };
  await(rx->requestSetBillable());
  // Only two of the six appointments exist, which would be a reason to ask as well. The refusal of
  // the first question ends the attempt, so a single title is recorded and nothing is written.
  EXPECT_EQ(asked, QStringList{"Berichte fehlen"});
  EXPECT_EQ(messages.value(0),
            "Bei 2 Terminen fehlt der Bericht. Du kannst das Rezept trotzdem als abrechenbar setzen — die Berichte "
            "danach bitte nachtragen.");
  EXPECT_EQ(plainRow("prescription", id).at("manually_billable"), Json(false));

  bookOn(id, DateTime::local(2026, 3, 4, 9, 0), "planned");  // past, no status entered
  ASSERT_TRUE(runUntil([&] { return rx->state().appointments.size() == 3; }));
  QString noticeTitle;
  QString noticeBody;
  // Takes the notice in place of a dialog. `asked` is emptied before the second attempt, so that
  // an empty list afterwards proves that this one put no question.
  rx->showNotice = [&](QString title, QString body) {
    noticeTitle = title;
    noticeBody = body;
  };
  asked.clear();
  await(rx->requestSetBillable());
  EXPECT_EQ(noticeTitle, "Abrechnen noch nicht möglich");
  EXPECT_EQ(noticeBody, "Bitte korrigiere zuerst folgende Punkte:\n•  Bei mindestens einem Termin fehlt der Status.");
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(plainRow("prescription", id).at("manually_billable"), Json(false));
}

TEST_F(RxSave, CancellingFutureAppointmentsCountsThemAndLeavesPastAndBilledOnesAlone) {
  const PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  const qint64 past = bookOn(id, DateTime::local(2026, 3, 2, 9, 0), "completed");
  const qint64 a = bookOn(id, DateTime::local(2026, 3, 12, 9, 0), "planned");
  const qint64 b = bookOn(id, DateTime::local(2026, 3, 13, 9, 0), "planned");
  auto rx = editor(shown);
  ASSERT_TRUE(runUntil([&] { return rx->state().appointments.size() == 3; }));
  int mailsStarted = 0;
  rx->startAppointmentChangeMails = [&] { ++mailsStarted; };

  rx->update([&](PrescriptionEditorState& next) { next.hasBilledInvoice = true; });
  // The billed invoice is checked before anything is written: the call returns false with an
  // explanation and the appointments keep their status.
  EXPECT_FALSE(await(rx->cancelFutureAppointments()));
  EXPECT_TRUE(toastShown("info", "Das Rezept wurde bereits abgerechnet – die Termine können nicht mehr abgesagt werden."));
  EXPECT_EQ(backendRow("appointment", a).at("status"), Json("planned"));

  rx->update([&](PrescriptionEditorState& next) { next.hasBilledInvoice = false; });
  EXPECT_TRUE(await(rx->cancelFutureAppointments()));
  EXPECT_TRUE(toastShown("info", "2 Termine abgesagt."));  // the patient has no e-mail address
  // The mails are started once for the whole cancellation, not once per appointment.
  EXPECT_EQ(mailsStarted, 1);
  EXPECT_EQ(backendRow("appointment", a).at("status"), Json("canceledByOffice"));
  EXPECT_EQ(backendRow("appointment", b).at("status"), Json("canceledByOffice"));
  EXPECT_EQ(backendRow("appointment", past).at("status"), Json("completed"));

  const qint64 c = bookOn(id, DateTime::local(2026, 3, 20, 9, 0), "planned");
  // The feed has to deliver the new booking first, since the view model works on the appointments
  // in its state. The two cancelled ones no longer count as future, hence one.
  ASSERT_TRUE(runUntil([&] { return rx->futureAppointments().size() == 1; }));
  backend::FaultRule rule;
  rule.pathPattern = QStringLiteral("/rest/v1/appointment");
  rule.method = QStringLiteral("PATCH");
  rule.status = 500;
  fx.addFault(rule);
  EXPECT_FALSE(await(rx->cancelFutureAppointments()));
  // The fault is lifted before the row is read and the cancellation repeated. That the repetition
  // succeeds shows that the failed attempt left nothing behind that would block the next one.
  fx.clearFaults();
  EXPECT_EQ(backendRow("appointment", c).at("status"), Json("planned"));
  EXPECT_TRUE(toastShown("error", "Termine konnten nicht abgesagt werden.") ||
              toastShown("error", "1 Termin konnte nicht abgesagt werden."));
  EXPECT_TRUE(await(rx->cancelFutureAppointments()));
  EXPECT_TRUE(toastShown("info", "1 Termin abgesagt."));
}

// "Termine absagen" on the appointment page runs through the prescription
// tab's editor; the page says in its own words what was cancelled and where
// the change mail waits.
TEST_F(RxSave, TheAppointmentPagesPrescriptionTabReportsCancellationsInItsOwnWords) {
  ASSERT_TRUE(await(entities().updateFields<Patient>(*patient.patient.id, Json{{"email", "eva@example.test"}})));
  const PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  // The tab's editor runs on the real clock: these lie ahead of it.
  const qint64 a = bookOn(id, DateTime::local(2040, 3, 12, 9, 0), "planned");
  const qint64 b = bookOn(id, DateTime::local(2040, 3, 13, 9, 0), "planned");
  PrescriptionTabRequest request{locator, patient, shown, 0, {}, nullptr};
  AppointmentPrescriptionTab tab(request);
  // The editor belongs to the tab, so this reference is valid for as long as `tab` lives. The test
  // replaces its mail hook but leaves the wording of the toasts to the tab.
  PrescriptionDetailViewModel& rx = tab.editor();
  int mailsStarted = 0;
  rx.startAppointmentChangeMails = [&] { ++mailsStarted; };
  ASSERT_TRUE(runUntil([&] { return rx.futureAppointments().size() == 2; }));

  EXPECT_TRUE(await(rx.cancelFutureAppointments()));
  // The newest toast is compared rather than any toast, so a second message following in the
  // editor's own words would fail here.
  EXPECT_EQ(toasts->shown.back(),
            (ShownToast{"info", QString::fromUtf8("2 Termine abgesagt. E-Mail liegt in Kürze unter Nachrichten › "
                                                  "Freigabe bereit.")}));
  EXPECT_EQ(mailsStarted, 1);
  EXPECT_EQ(backendRow("appointment", a).at("status"), Json("canceledByOffice"));
  EXPECT_EQ(backendRow("appointment", b).at("status"), Json("canceledByOffice"));

  const qint64 c = bookOn(id, DateTime::local(2040, 3, 20, 9, 0), "planned");
  ASSERT_TRUE(runUntil([&] { return rx.futureAppointments().size() == 1; }));
  backend::FaultRule rule;
  rule.pathPattern = QStringLiteral("/rest/v1/appointment");
  rule.method = QStringLiteral("PATCH");
  rule.status = 500;
  fx.addFault(rule);
  EXPECT_FALSE(await(rx.cancelFutureAppointments()));
  fx.clearFaults();
  EXPECT_EQ(backendRow("appointment", c).at("status"), Json("planned"));
  EXPECT_EQ(toasts->shown.back(), (ShownToast{"error", QStringLiteral("Einige Termine konnten nicht abgesagt werden.")}));

  // Without an e-mail address the text ends after "abgesagt".
  ASSERT_TRUE(await(entities().updateFields<Patient>(*patient.patient.id, Json{{"email", nullptr}})));
  // The wording depends on the patient's address, and the appointments carry their patient with
  // them. Until the feed has brought the row without an address, the cancellation could still
  // announce an e-mail.
  ASSERT_TRUE(runUntil([&] {
    for (const auto& item : rx.state().appointments)
      if (item->patient && item->patient->email.value_or(QString()).isEmpty()) return true;
    return false;
  }));
  EXPECT_TRUE(await(rx.cancelFutureAppointments()));
  EXPECT_EQ(toasts->shown.back(), (ShownToast{"info", QStringLiteral("1 Termin abgesagt")}));
}

TEST_F(RxSave, DeletingKeepsAPrescriptionWithAppointmentsUntilAnAdministratorDeletesThemToo) {
  const PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  const qint64 done = bookOn(id, DateTime::local(2026, 3, 2, 9, 0), "completed");
  auto rx = editor(shown);
  rx->update([&](PrescriptionEditorState& next) { next.canDeletePrescriptions = true; });
  int mailsStarted = 0;
  rx->startAppointmentChangeMails = [&] { ++mailsStarted; };

  // A first attempt without permission to delete the appointments: nothing is deleted, the one
  // appointment in the way is reported in the result, and no toast appears, because explaining it
  // is left to the caller.
  EXPECT_EQ(await(rx->deletePrescriptionAction(false)), (PrescriptionDeleteResult{false, 1}));
  EXPECT_TRUE(toasts->shown.empty());
  EXPECT_FALSE(backendRow("prescription", id).at("deleted").get<bool>());

  adminActs = false;  // a therapist or receptionist with the right to delete
  EXPECT_FALSE(rx->isAdminDeleter());
  // An empty result stands for a refusal that was already explained by a toast. It differs from
  // the result above, which carries the number of appointments.
  EXPECT_EQ(await(rx->deletePrescriptionAction(true)), PrescriptionDeleteResult{});
  EXPECT_TRUE(toastShown("denied", "Nur Admins können ein Rezept samt Terminen löschen."));
  adminActs = true;
  // A billed invoice takes this power even from an administrator. A draft, tried next, is refused
  // in its own words and names what has to be deleted first.
  rx->update([&](PrescriptionEditorState& next) { next.hasBilledInvoice = true; });
  EXPECT_FALSE(rx->isAdminDeleter());
  rx->update([&](PrescriptionEditorState& next) { next.hasBilledInvoice = false; });
  EXPECT_TRUE(rx->isAdminDeleter());
  rx->update([&](PrescriptionEditorState& next) { next.hasDraftInvoice = true; });
  EXPECT_EQ(await(rx->deletePrescriptionAction(true)), PrescriptionDeleteResult{});
  EXPECT_TRUE(toastShown("denied", "Zu diesem Rezept gibt es einen Rechnungsentwurf — bitte zuerst den Entwurf löschen."));
  rx->update([&](PrescriptionEditorState& next) { next.hasDraftInvoice = false; });

  EXPECT_EQ(await(rx->deletePrescriptionAction(true)), (PrescriptionDeleteResult{true, 0}));
  EXPECT_TRUE(toastShown("info", "Rezept und Termine gelöscht."));
  EXPECT_EQ(mailsStarted, 1);
  // Deleting marks the rows on the server and keeps them there, for the prescription and for its
  // appointment. The local table, in contrast, no longer finds the prescription.
  EXPECT_TRUE(backendRow("prescription", id).at("deleted").get<bool>());
  EXPECT_TRUE(backendRow("appointment", done).at("deleted").get<bool>());
  EXPECT_TRUE(locator.get<db::PrescriptionDao>()->findByIds({id}).isEmpty());  // the local row follows
}

TEST_F(RxSave, ThePagesDeleteEntryExplainsTheAppointmentsAndClosesOnceDeleted) {
  const PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  bookOn(id, DateTime::local(2026, 3, 12, 9, 0), "planned");
  const shell::PrescriptionDetailRouteArgs args = pageArgs(shown);
  const PrescriptionDetailSources sources = pageSources();
  int closed = 0;
  PrescriptionPageHooks hooks;
  hooks.closePage = [&closed] { ++closed; };
  hooks.windowWidth = [] { return 1200; };
  PrescriptionPage page(locator, args, sources, hooks);
  page.resize(1200, 800);
  page.show();
  page.model().update([](PrescriptionEditorState& next) { next.canDeletePrescriptions = true; });
  page.model().startAppointmentChangeMails = [] {};
  // The dialogs hang on the window, not on the page itself. They are looked up afresh by title
  // each time, and one that is not visible does not count.
  const auto dialogTitled = [&page](const QString& title) -> ui::AppDialog* {
    for (ui::AppDialog* d : page.window()->findChildren<ui::AppDialog*>())
      if (d->params().title == title && d->isVisible()) return d;
    return nullptr;
  };

  // The call ends with the explanation still on screen, so the page must not have been closed and
  // nothing may have been deleted at this point.
  await(page.deleteFromPage());
  ui::AppDialog* held = dialogTitled(QStringLiteral("Rezept hat noch Termine"));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(backendRow("prescription", id).at("deleted").get<bool>());
  ASSERT_TRUE(held->params().onExtra);  // an administrator may delete them too
  held->params().onExtra();
  // The way to deletion takes two dialogs: the extra action of the first opens the second, and
  // only confirming that one deletes. With one appointment the title uses the singular.
  ASSERT_TRUE(runUntil([&] { return dialogTitled(QStringLiteral("Rezept und Termin endgültig löschen?")) != nullptr; }));
  dialogTitled(QStringLiteral("Rezept und Termin endgültig löschen?"))->confirm();
  // The deletion takes several requests to the backend; on a machine loaded
  // by other builds they outlasted the ten seconds the helper waits by default.
  ASSERT_TRUE(runUntil([&] { return closed == 1; }, 60000));
  EXPECT_TRUE(backendRow("prescription", id).at("deleted").get<bool>());
}

// Planning from a prescription entered for a chosen slot passes the check
// every new appointment of the patient passes: another prescription whose
// co-payment is still open is named, and "Abbrechen" plans nothing.
TEST_F(RxSave, PlanningForAChosenSlotFirstNamesAnotherPrescriptionsOpenCoPayment) {
  locator.registerSingleton<PatientRepository>(std::make_shared<PatientRepository>(entities(), combiner));
  // Moves the clock to December, so that the appointment of 20 November is over and that of 3
  // December is still to come. The prescription with the completed one is what leaves a co-payment
  // open.
  clock = DateTime::local(2026, 12, 1, 9, 0);
  const PrescriptionWithDetails owing = storedPrescription();
  bookOn(*owing.prescription->id, DateTime::local(2026, 11, 20, 9, 0), "completed");
  const PrescriptionWithDetails planned = storedPrescription();
  shell::PrescriptionDetailRouteArgs args = pageArgs(planned);
  args.showAppointmentsWithoutPrescriptionFallback = true;
  args.fallbackPreSelectedStart = DateTime::local(2026, 12, 3, 10, 0);
  args.fallbackPreSelectedTherapistId = *therapist.id;
  QList<shell::RouteObject> pushed;
  PrescriptionPageHooks hooks;
  hooks.pushRoute = [&pushed](const shell::RouteObject& r) { pushed << r; };
  hooks.windowWidth = [] { return 1200; };
  PrescriptionPage page(locator, args, pageSources(), hooks);
  page.resize(1200, 800);
  page.show();
  const auto dialogTitled = [&page](const QString& title) -> ui::AppDialog* {
    for (ui::AppDialog* d : page.window()->findChildren<ui::AppDialog*>())
      if (d->params().title == title && d->isVisible()) return d;
    return nullptr;
  };

  // Cancelling comes first and leaves the page as it was, so the same page can be asked again; the
  // second pass goes on. The list of routes is emptied for each pass, so the count belongs to one
  // answer.
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn);
    pushed.clear();
    bool done = false;
    // The closure is a temporary that is gone after this statement, while the coroutine goes on
    // running. It therefore captures nothing: page and flag are parameters, whose references are
    // kept in the coroutine's frame and point to objects that outlive it.
    auto planning = [](PrescriptionPage& p, bool& finished) -> QCoro::Task<void> {
      co_await p.planAppointments();
      finished = true;
    }(page, done);
    // Waits for either outcome. If planning ended without asking, the test would fail at the next
    // check at once instead of using up the whole waiting time.
    ASSERT_TRUE(runUntil([&] { return done || dialogTitled(QStringLiteral("Zuzahlung noch offen")) != nullptr; }));
    ui::AppDialog* ask = dialogTitled(QStringLiteral("Zuzahlung noch offen"));
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->params().message.contains(QStringLiteral("vom 20.02.2026")));
    if (goOn)
      ask->confirm();
    else
      ask->cancel();
    ASSERT_TRUE(runUntil([&] { return done; }));
    // The task has already finished; awaiting it passes on an exception it may have ended with.
    await(std::move(planning));
    // Without the booking service here, going on leads to the finder.
    ASSERT_EQ(pushed.size(), goOn ? 1 : 0);
    if (goOn) {
      const auto* finder = pushed[0].argsAs<shell::AddAppointmentFinderRouteArgs>();
      ASSERT_NE(finder, nullptr);
      // The finder must receive the prescription being planned and not the one with the open
      // co-payment, together with the slot chosen beforehand.
      EXPECT_EQ(finder->selectedPrescription->id, planned.prescription->id);
      EXPECT_EQ(finder->preSelectedStart, args.fallbackPreSelectedStart);
    }
  }
}

// The printed back side carries the practice's logo from the storage, as
// its other papers do; a practice on its own letter paper gets none.
TEST_F(RxSave, ThePrintedBackSideCarriesThePracticeLogoUnlessTheLetterPaperIsItsOwn) {
  const QString path = QStringLiteral("%1/logo.png").arg(office());
  await(StorageClient(QPointer<BackendClient>(&client))
            .upload(QStringLiteral("branding"), path, pngOf(40, 20), StorageUploadOptions{}));
  const QString url = fx.baseUrl() + QStringLiteral("/storage/v1/object/public/branding/") + path;
  const PrescriptionWithDetails shown = storedPrescription();
  bookOn(*shown.prescription->id, DateTime::local(2026, 3, 2, 9, 0), "completed");
  auto rx = editor(shown);
  ASSERT_TRUE(runUntil([&] { return !rx->state().appointments.isEmpty(); }));
  QList<QByteArray> printed;
  // Catches the PDF instead of printing it and reports a cancelled print, so that nothing which
  // follows a successful print comes into play.
  rx->printPdfBytes = [&printed](QByteArray pdf, QString) -> QCoro::Task<PdfPrintOutcome> {
    printed << pdf;
    co_return PdfPrintOutcome::cancelled;
  };
  for (const bool ownPaper : {false, true}) {
    SCOPED_TRACE(ownPaper);
    rx->update([&](PrescriptionEditorState& s) {
      // The state may not hold an office yet, in which case an empty one is used. The shared
      // office is const, so a changed copy takes its place.
      Office o = s.office ? *s.office : Office{};
      o.invoiceLogoUrl = url;
      o.usesOwnLetterStationery = ownPaper;
      s.office = std::make_shared<const Office>(o);
    });
    printed.clear();
    await(rx->printBackSide());
    ASSERT_EQ(printed.size(), 1);
    // An image in a PDF is a stream object whose dictionary is written in clear even if its data
    // is compressed. Searching the raw bytes is therefore enough to tell whether the logo is
    // included.
    EXPECT_EQ(printed[0].contains("/Subtype /Image"), !ownPaper);
  }
}

// No appointment is booked and no invoice exists, so the missing right is the only thing that can
// stop the deletion here.
TEST_F(RxSave, WithoutTheRightToDeleteNothingIsAsked) {
  const PrescriptionWithDetails shown = storedPrescription();
  auto rx = editor(shown);
  rx->update([&](PrescriptionEditorState& next) { next.canDeletePrescriptions = false; });
  EXPECT_EQ(await(rx->deletePrescriptionAction(false)), PrescriptionDeleteResult{});
  EXPECT_TRUE(toastShown("info", "Rezepte löschen — dafür fehlt dieser Rolle das Recht."));
  EXPECT_FALSE(backendRow("prescription", *shown.prescription->id).at("deleted").get<bool>());
}

TEST_F(RxSave, TakingOverTheNameAndPostalCodeKeepsTheOldNameAndBringsTheLocality) {
  PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  ASSERT_TRUE(await(entities().updateFields<Prescription>(
      id, Json{{"last_name", "Roth-Berg"}, {"patient_zip_code", "10115"}, {"patient_city", "Berlin"}})));
  shown.prescription.edit().lastName = QStringLiteral("Roth-Berg");
  shown.prescription.edit().patientZipCode = QStringLiteral("10115");
  shown.prescription.edit().patientCity = QStringLiteral("Berlin");
  auto rx = editor(shown);
  QStringList looked;
  // Stands in for the lookup and records the postal codes asked for. The list compared below holds
  // "10115" once, so one takeover makes one lookup.
  rx->lookupLocality = [&](QString zip) -> QCoro::Task<std::optional<QString>> {
    looked << zip;
    co_return QStringLiteral("Berlin-Mitte");
  };
  // "street" is named although the prescription has none. The key has to be accepted without
  // changing the patient's street.
  await(rx->applyPrescriptionFieldsToPatient({"last_name", "zip", "city", "street"}));
  const Json row = plainRow("patient", *patient.patient.id);
  EXPECT_EQ(row.at("last_name"), Json("Roth-Berg"));
  EXPECT_EQ(row.at("zip"), Json("10115"));
  EXPECT_EQ(row.at("location"), Json("Berlin-Mitte"));
  EXPECT_EQ(looked, QStringList{"10115"});
  // The former name is searched for in the text of the whole column, so the check does not depend
  // on how an entry is built.
  EXPECT_NE(row.at("previous_names").dump().find("Roth"), std::string::npos);
  EXPECT_EQ(rx->state().patient->patient.lastName, "Roth-Berg");
  // The key without a value (street) is settled too.
  const Prescription stored = Prescription::fromJson(plainRow("prescription", id));
  EXPECT_EQ(stored.dismissedPatientDiffKeys, (QStringList{"last_name", "zip", "city", "street"}));
  EXPECT_TRUE(toastShown("info", "Patient aktualisiert."));
}

TEST_F(RxSave, RejectingAValueWritesOnlyThePrescription) {
  PrescriptionWithDetails shown = storedPrescription();
  const qint64 id = *shown.prescription->id;
  auto rx = editor(shown);
  const Json patientBefore = backendRow("patient", *patient.patient.id);
  await(rx->dismissPatientDiffKeys({"first_name"}));
  // The second call repeats a key that is already rejected. The stored list must hold it once and
  // keep the order in which the keys came.
  await(rx->dismissPatientDiffKeys({"first_name", "city"}));
  EXPECT_EQ(Prescription::fromJson(plainRow("prescription", id)).dismissedPatientDiffKeys,
            (QStringList{"first_name", "city"}));
  EXPECT_EQ(rx->state().prescription->prescription->dismissedPatientDiffKeys, (QStringList{"first_name", "city"}));
  // The row is compared as a whole, so no column of the patient may change, not even one this test
  // does not name.
  EXPECT_EQ(backendRow("patient", *patient.patient.id), patientBefore);
}

TEST_F(RxSave, TheScanMailIsHeldOnlyForAPatientWithAnAddress) {
  // The scan as the application stores it: in the envelope the server cannot open.
  const QString scanPath =
      QStringLiteral("patients/%1/%2/prescriptions/a.jpg").arg(office()).arg(*patient.patient.id);
  const QByteArray scan("\xFF\xD8\xFF scan of the prescription");
  await(client.storage().upload(QStringLiteral("images"), scanPath, scan));
  ASSERT_TRUE(FileCipher::isEnveloped(await(client.storage().downloadRaw(QStringLiteral("images"), scanPath))));
  PrescriptionWithDetails shown = storedPrescription(scanPath);
  auto rx = editor(shown);
  await(rx->sendScanByEmail());
  EXPECT_TRUE(toastShown("error", "Patient hat keine E-Mail-Adresse."));
  ASSERT_TRUE(await(entities().updateFields<Patient>(*patient.patient.id, Json{{"email", "eva@example.test"}})));
  toasts->shown.clear();
  // The task is kept without being awaited. It runs up to its first suspension right away, which
  // is why the busy flag can be checked on the next line and the second call finds it set.
  QCoro::Task<void> first = rx->sendScanByEmail();
  EXPECT_TRUE(rx->state().scanLoading) << "the scan is busy while its mail is prepared";
  QCoro::Task<void> second = rx->sendScanByEmail();  // finds it busy: nothing
  await(std::move(first));
  await(std::move(second));
  EXPECT_FALSE(rx->state().scanLoading);
  EXPECT_EQ(toasts->shown, (std::vector<ShownToast>{
                               {"info", QString::fromUtf8("Die E-Mail liegt unter Nachrichten › Freigabe bereit.")}}));
  int held = 0;
  QString copy;
  for (const Json& r : openedBackendRows("sent_email"))
    if (r.value("status", Json()) == Json("pending")) {
      ++held;
      copy = QString::fromStdString(r.at("metadata").value("attachment_path", std::string()));
    }
  // Two calls were made and one mail is waiting: the second call left none. The count is taken in
  // the backend, since the toast list alone would not show a mail created silently.
  EXPECT_EQ(held, 1);
  // The mail attaches a readable copy of the scan, which the server keeps for it.
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_NE(copy, scanPath);
  // downloadRaw opens no envelope, so equal bytes mean that the copy lies readable in "documents",
  // while the original in "images" stays enveloped.
  EXPECT_EQ(await(client.storage().downloadRaw(QStringLiteral("documents"), copy)), scan);

  // With the message review registered (the communication area does so at
  // start-up), the held mail opens for review instead of the hint.
  QList<std::pair<qint64, PendingMailMode>> opened;
  // The opener is shared by the whole process, so the previous one is kept. It is put back before
  // the checks, because a failing ASSERT would otherwise leave a function behind that refers to
  // the local list `opened`.
  const shell::HeldMailOpener before = shell::heldMailOpener();
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened.append({id, mode}); };
  QWidget pageHost;
  rx->setContext(&pageHost);
  toasts->shown.clear();
  await(rx->sendScanByEmail());
  shell::heldMailOpener() = before;
  EXPECT_TRUE(toasts->shown.empty());
  // The mail of the first half is still pending too. The highest id is the one just created, and
  // that one must be opened for review.
  qint64 newest = 0;
  for (const Json& r : openedBackendRows("sent_email"))
    if (r.value("status", Json()) == Json("pending")) newest = std::max<qint64>(newest, r.at("id").get<qint64>());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].first, newest);
  EXPECT_EQ(opened[0].second, PendingMailMode::review);
}

}  // namespace
}  // namespace tolvane
