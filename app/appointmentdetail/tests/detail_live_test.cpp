// The view model over the real data layer: the practice's rows written
// through the repository on the in-process local backend reach the state
// through the live local tables, a changed prescription re-targets both
// prescription feeds, and nothing arrives twice for unchanged data.

#include "../../shell/tests/InertRecordStore.h"
#include "appointmentdetail/AppointmentDetailViewModel.h"

#include "../../data/tests/RepositoryFixture.h"
#include "../../documents/tests/PdfReading.h"
#include "DetailTestSupport.h"
#include "documents/PdfPrinting.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"

#include "appointmentdetail/AppointmentDetailPage.h"
#include "appointmentdetail/DetailParts.h"
#include "appointmentdetail/PrescriptionTabSection.h"
#include "shell/PatientRecordViews.h"
#include "shell/page/PageFrame.h"
#include "model/FileCipher.h"
#include "appointmentviews/AppointmentSelection.h"
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "ui/cards/DetailRows.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/FileSaving.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "../../ui/tests/support/UiInput.h"

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Fixture for tests that run the detail view model, or the whole page, over a wired data layer.
// The usual path: sign in, add rows through entities(), open an appointment from them, start the
// model, then wait with runUntil until the live state holds what is expected. Waiting matters
// because the rows reach the state through the event loop, not with the call that stored them.
// Results are checked at three places: the model's state, the local tables and the backend's rows.
class AppointmentDetailLive : public tolvane::testing::RepositoryTest {
 protected:
  // Signed in, the data layer wired, a recording toast service and the
  // read models as the start-up registers them.
  std::shared_ptr<testing::RecordingToasts> signInWithReadModels() {
    // The order counts: registerReadModels dereferences the DAOs it takes from the locator, so it
    // comes after the wiring. The toast service is in place before a test builds its model or
    // page.
    signIn();
    wire();
    auto toasts = std::make_shared<testing::RecordingToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    registerReadModels();
    // The same object the locator holds, so a test reads in `shown` what the code under test
    // reported. Tests that don't look at toasts drop the result.
    return toasts;
  }
  // The three repositories share one StreamCombiner. It is registered first and then taken back as
  // a reference, which holds because the locator keeps the singleton alive.
  void registerReadModels() {
    locator.registerSingleton<StreamCombiner>(std::make_shared<StreamCombiner>());
    StreamCombiner& combiner = *locator.get<StreamCombiner>();
    locator.registerSingleton<PatientRepository>(std::make_shared<PatientRepository>(entities(), combiner));
    locator.registerSingleton<AppointmentRepository>(std::make_shared<AppointmentRepository>(
        entities(), joins(), combiner, *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>()));
    // The two DAOs come in the opposite order to the appointment repository above: each repository
    // takes the DAO of its own entity first and the related one second.
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
  }
  // Gives back the stored row, whose id the tests need, or nullopt when it was not stored. Calling
  // it twice makes two therapists of the same name that differ only by their id.
  std::optional<Therapist> addTherapist() {
    Therapist t;
    t.firstName = QStringLiteral("Eva");
    t.lastName = QStringLiteral("Thera");
    t.officeId = office();
    return await(entities().add(t));
  }
  // Without an argument the patient has no e-mail address. Tests whose outcome includes a prepared
  // mail pass one.
  std::optional<Patient> addPatient(std::optional<QString> email = std::nullopt) {
    Patient p;
    p.email = std::move(email);
    p.firstName = QStringLiteral("Anna");
    p.lastName = QStringLiteral("Müller");
    p.officeId = office();
    return await(entities().add(p));
  }
  // Half an hour at 09:00 on `day` of June 2025 on the prescription.
  std::optional<Appointment> book(const Patient& patient, const Therapist& therapist, qint64 prescriptionId, int day,
                                  const QString& status) {
    Appointment a;
    a.officeId = office();
    // Both ids are dereferenced unchecked, so patient and therapist must be rows that came back
    // from entities().add, not freshly built ones.
    a.patientId = *patient.id;
    a.therapistId = *therapist.id;
    a.prescriptionId = prescriptionId;
    a.status = status;
    a.start = DateTime::local(2025, 6, day, 9, 0);
    // The end is derived from the start: day 2 gives 2 June 2025, 09:00 to 09:30. Two calls for
    // the same therapist need different days to keep their appointments from overlapping.
    a.end = a.start.addSeconds(1800);
    return await(entities().add(a));
  }
  // A therapist, a patient with a prescription of six and one planned
  // appointment on it; none when a row was not stored.
  struct Booked {
    Therapist therapist;
    Patient patient;
    Prescription prescription;
    Appointment appointment;
  };
  // Stores the rows in the order of their references: the prescription needs the patient's id, the
  // appointment needs the ids of all three. Each step is checked before the next dereferences its
  // id, so a failed store ends in nullopt, which the tests assert on.
  std::optional<Booked> bookOnAPrescription() {
    const std::optional<Therapist> therapist = addTherapist();
    const std::optional<Patient> patient = addPatient();
    if (!therapist || !patient) return std::nullopt;
    Prescription rx;
    rx.officeId = office();
    rx.patientId = *patient->id;
    rx.numberOfAppointments = 6;
    const std::optional<Prescription> prescription = await(entities().add(rx));
    if (!prescription) return std::nullopt;
    const std::optional<Appointment> stored = book(*patient, *therapist, *prescription->id, 2, QStringLiteral("planned"));
    if (!stored) return std::nullopt;
    return Booked{*therapist, *patient, *prescription, *stored};
  }
  // The appointment as the calendar hands it to the page.
  static Shared<AppointmentWithDetails> openedOf(const Appointment& a, const Therapist& t, const Patient& p) {
    // Only the appointment, the therapist and the patient are filled in. The prescription is left
    // out on purpose of the checks: when it shows up in the model's state, it came through the
    // live feeds and not from the caller.
    AppointmentWithDetails opened;
    opened.appointment = a;
    opened.therapist = std::make_shared<const Therapist>(t);
    opened.patient = std::make_shared<const Patient>(p);
    return std::make_shared<const AppointmentWithDetails>(opened);
  }
};

TEST_F(AppointmentDetailLive, TheStateFollowsTheStoredRowsAndItsPrescription) {
  auto toasts = signInWithReadModels();

  const std::optional<Therapist> therapist = addTherapist();
  ASSERT_TRUE(therapist);
  const std::optional<Patient> patient = addPatient();
  ASSERT_TRUE(patient);
  // Both calls store the same content, so the two prescriptions can be told apart by id alone.
  // That is why the waits below compare ids.
  const auto prescriptionFor = [&] {
    Prescription rx;
    rx.officeId = office();
    rx.patientId = *patient->id;
    rx.numberOfAppointments = 6;
    return await(entities().add(rx));
  };
  const std::optional<Prescription> first = prescriptionFor();
  const std::optional<Prescription> second = prescriptionFor();
  ASSERT_TRUE(first && second);
  Appointment a;
  a.officeId = office();
  a.patientId = *patient->id;
  a.therapistId = *therapist->id;
  a.prescriptionId = first->id;
  a.start = DateTime::local(2026, 6, 1, 9, 0);
  a.end = DateTime::local(2026, 6, 1, 9, 30);
  const std::optional<Appointment> stored = await(entities().add(a));
  ASSERT_TRUE(stored);

  AppointmentWithDetails opened;
  opened.appointment = *stored;
  opened.therapist = std::make_shared<const Therapist>(*therapist);
  opened.patient = std::make_shared<const Patient>(*patient);
  AppointmentDetailViewModel model(std::make_shared<const AppointmentWithDetails>(opened),
                                   AppointmentDetailViewModel::sourcesFrom(locator), locator);
  int changes = 0;
  // Connected before start(), so the changes of the first load are counted too. The count is
  // compared only with itself later, never with a fixed number, because how many changes a load
  // takes is not part of the rule.
  QObject::connect(&model, &ui::ViewModelBase::changed, [&] { ++changes; });
  model.start();
  // Three feeds have to deliver: the prescription, the observed appointment and the patient with
  // details. They may arrive in any order, so the condition asks for all of them at once. On a
  // timeout the message prints the state and the number of toasts.
  ASSERT_TRUE(runUntil([&] {
    const auto& s = model.state();
    return s.prescription && s.prescription->prescription->id == first->id && s.observedAppointment &&
           s.patientWithDetails;
  })) << model.state().toString().toStdString() << " toasts " << toasts->shown.size();

  // A copy of the stored row, so it keeps the id and update() hits the same appointment. The note
  // changes along with the prescription as a marker for the wait below: the new prescription alone
  // would not prove that the appointment's own feed has delivered the new row as well.
  Appointment moved = *stored;
  moved.prescriptionId = second->id;
  moved.note = QStringLiteral("Auf das neue Rezept");
  ASSERT_TRUE(await(entities().update(moved)));
  ASSERT_TRUE(runUntil([&] {
    const auto& s = model.state();
    return s.prescription && s.prescription->prescription->id == second->id && s.observedAppointment &&
           s.observedAppointment->note == moved.note;
  }));
  // The appointment the model was opened with has to follow too; it must not stay on the row the
  // caller handed in.
  EXPECT_EQ(model.state().appointment->appointment->prescriptionId, second->id);
  EXPECT_TRUE(toasts->shown.empty());

  // Settled: unchanged data brings no further change.
  tolvane::testing::drainEvents();
  // The count is taken after one drain, so that late deliveries of the update above are already in
  // it. The second drain then has nothing new to bring, and an equal count proves that no feed
  // repeats itself.
  const int settled = changes;
  tolvane::testing::drainEvents();
  EXPECT_EQ(changes, settled);
}

// Another device writes the appointment's report while this page still
// shows the row without it: each of the page's writes sends only what it
// changes, so the report stays.
TEST_F(AppointmentDetailLive, EachWriteKeepsAReportAnotherDeviceWroteMeanwhile) {
  signInWithReadModels();
  const std::optional<Therapist> therapist = addTherapist();
  // The target of the "therapist" case. It has the same name as the first one, so only
  // therapist_id shows the change.
  const std::optional<Therapist> second = addTherapist();
  const std::optional<Patient> patient = addPatient();
  ASSERT_TRUE(therapist && second && patient);
  Prescription rx;
  rx.officeId = office();
  rx.patientId = *patient->id;
  rx.numberOfAppointments = 10;
  const std::optional<Prescription> prescription = await(entities().add(rx));
  ASSERT_TRUE(prescription);
  // One write of the page with its expected trace: `write` starts it on a model, `column` names
  // the backend column it has to change and `value` is what that column must hold afterwards.
  struct Case {
    const char* what;
    std::function<QCoro::Task<bool>(AppointmentDetailViewModel&)> write;
    const char* column;
    Json value;
  };
  // Each entry goes through the model's own save method, not through the repository, since the
  // rule under test is which fields those methods send. The last one captures `second` by
  // reference, which outlives the list.
  const QList<Case> cases = {
      {"note", [](AppointmentDetailViewModel& m) { return m.saveNote(QStringLiteral("Handtuch mitbringen")); }, "note",
       Json("Handtuch mitbringen")},
      {"type", [](AppointmentDetailViewModel& m) { return m.saveType(AppointmentType::sporttherapie); }, "type",
       Json("sporttherapie")},
      {"home visit", [](AppointmentDetailViewModel& m) { return m.setHomeVisit(true); }, "home_visit", Json(true)},
      {"status",
       [](AppointmentDetailViewModel& m) { return m.changeStatus(AppointmentStatus::completed, std::nullopt); },
       "status", Json("completed")},
      {"therapist", [&](AppointmentDetailViewModel& m) { return m.changeTherapist(*second); }, "therapist_id",
       Json(*second->id)},
  };
  // Raised before each booking, so the five cases get 2 to 6 June. Every case has an appointment
  // of its own, and no case can pass or fail because of what an earlier one wrote.
  int day = 1;
  for (const Case& c : cases) {
    const std::optional<Appointment> booked = book(*patient, *therapist, *prescription->id, ++day, QStringLiteral("planned"));
    ASSERT_TRUE(booked) << c.what;
    AppointmentDetailViewModel model(openedOf(*booked, *therapist, *patient), AppointmentDetailViewModel::sourcesFrom(locator),
                                     locator);
    model.start();
    // The model must hold its row before the report is written elsewhere. Otherwise it could load
    // the row with the report already in it, and a write of the whole row would go unnoticed.
    ASSERT_TRUE(runUntil([&] { return model.state().observedAppointment != nullptr; })) << c.what;
    // No wait for the state stands between this write and the page's own, so the model may still
    // work from the row without the report. A wait here would take away the situation the test is
    // about.
    writeAsAnotherDevice(QStringLiteral("appointment"), *booked->id, Json{{"report", "Gut mitgemacht"}});
    ASSERT_TRUE(await(c.write(model))) << c.what;
    // Read from the backend, not from the local table, because that is where the two devices'
    // writes meet. A missing column reads as null through the default value, so the comparison
    // fails with the case's name instead of throwing.
    const Json row = plainBackendRow(QStringLiteral("appointment"), *booked->id);
    EXPECT_EQ(row.value(c.column, Json()), c.value) << c.what;
    EXPECT_EQ(row.value("report", Json()), Json("Gut mitgemacht")) << c.what;
  }
}

TEST_F(AppointmentDetailLive, AnUploadedPictureLandsInThePatientsFolderAndItsRowIsMirrored) {
  // Signs in and wires by hand, without the read models: this test looks only at the patient's
  // pictures.
  signIn();
  wire();
  ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  // Pictures of patients are stored encrypted, as the program keys them at start.
  FileCipher::install(tolvane::testing::kTestKey);
  auto toasts = std::make_shared<testing::RecordingToasts>();
  locator.registerSingleton<ui::ToastService>(toasts);
  const std::optional<Patient> patient = addPatient();
  ASSERT_TRUE(patient);
  Appointment a;
  // This appointment is not stored by the test; its id and the therapist's are made up. Only the
  // patient is a row added here, and the folder and the picture's row hang on the patient.
  a.id = 1;
  a.officeId = office();
  a.patientId = *patient->id;
  a.therapistId = 1;
  AppointmentWithDetails opened;
  opened.appointment = a;
  AppointmentDetailViewModel model(std::make_shared<const AppointmentWithDetails>(opened),
                                   AppointmentDetailViewModel::sourcesFrom(locator), locator);
  model.start();

  // Wider than the stored size, so the upload has to scale: 2400 × 1200 becomes 1600 × 800, which
  // keeps the ratio of 2 to 1. The PNG also has to come out as a JPEG, as the path and the
  // decoding below check.
  await(model.uploadAppointmentPicture(testing::pngBytes(2400, 1200)));

  const QList<PatientImage> rows = entities().getAll<PatientImage>();
  ASSERT_EQ(rows.size(), 1) << "the row read back is mirrored locally";
  // The folder is made of the office's and the patient's id: office 7 and patient 12 would give
  // "patients/7/12/". Only the folder and the ending are checked, the file's name between them is
  // left open.
  const QString folder = QStringLiteral("patients/%1/%2/").arg(office()).arg(*patient->id);
  EXPECT_TRUE(rows[0].imagePath.startsWith(folder)) << rows[0].imagePath.toStdString();
  EXPECT_TRUE(rows[0].imagePath.endsWith(QStringLiteral(".jpg")));
  // With the key installed above, the download has to give back bytes that decode as a picture,
  // although the file is stored encrypted.
  const QByteArray stored = await(client.storage().download(QStringLiteral("images"), rows[0].imagePath));
  QImage back;
  ASSERT_TRUE(back.loadFromData(stored, "JPEG"));
  EXPECT_EQ(back.size(), QSize(1600, 800));
  // The result of the wait is not asserted; if it runs out, the next line fails and prints the
  // number of pictures the state really holds.
  runUntil([&] { return model.state().patientImages.size() == 1; });
  EXPECT_EQ(model.state().patientImages.size(), 1);
  ASSERT_FALSE(toasts->shown.empty());
  EXPECT_EQ(toasts->shown.back(), (testing::ShownToast{"info", "Bild hochgeladen."}));

  // The refresh takes the backend's rows: a local row the backend does not
  // hold goes, the stored one stays.
  PatientImage stale = rows[0];
  // A copy of the real row with another id and path, put straight into the local DAO. It bypasses
  // the repository, so the backend never gets it, and the refresh has something to remove.
  stale.id = 9999;
  stale.imagePath = folder + QStringLiteral("weg.jpg");
  locator.get<db::PatientImageDao>()->insertOrReplace(stale);
  ASSERT_EQ(entities().getAll<PatientImage>().size(), 2);
  // After this the local table must match the backend: two rows before, one after, and the one
  // left is the uploaded picture by its id.
  await(model.refreshAppointmentMedia());
  const QList<PatientImage> after = entities().getAll<PatientImage>();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].id, rows[0].id);
  EXPECT_FALSE(model.state().isImagesLoading);
  model.dispose();
}

TEST_F(AppointmentDetailLive, TheTreatmentConfirmationIsMailedFromThePatientsDocumentsOrSavedAsAFile) {
  auto toasts = signInWithReadModels();
  ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
  // The practice's files are stored encrypted, as the program keys them at start.
  FileCipher::install(tolvane::testing::kTestKey);
  const std::optional<Therapist> therapist = addTherapist();
  const std::optional<Patient> patient = addPatient(QStringLiteral("anna@example.org"));
  ASSERT_TRUE(therapist && patient);
  Prescription rx;
  rx.officeId = office();
  rx.patientId = *patient->id;
  rx.numberOfAppointments = 10;
  // This date returns in the proposed file name further down. It differs in month from the
  // appointments in June, so the name shows which of the dates was used.
  rx.date = DateTime::local(2025, 5, 2);
  const std::optional<Prescription> storedRx = await(entities().add(rx));
  ASSERT_TRUE(storedRx);
  const std::optional<Appointment> done = book(*patient, *therapist, *storedRx->id, 2, QStringLiteral("completed"));
  ASSERT_TRUE(done);
  ASSERT_TRUE(book(*patient, *therapist, *storedRx->id, 3, QStringLiteral("planned")));
  AppointmentDetailViewModel model(openedOf(*done, *therapist, *patient), AppointmentDetailViewModel::sourcesFrom(locator),
                                   locator);
  model.start();
  // The confirmation is put out only after the state holds the prescription, the patient and both
  // appointments, the completed and the planned one. An earlier call would run on half-loaded
  // data.
  ASSERT_TRUE(runUntil([&] {
    const auto& s = model.state();
    return s.prescription && s.patientWithDetails && s.prescriptionAppointments.size() == 2;
  }));

  // Awaited to its end, so the row, the stored file and the mail can be read right away without a
  // further wait.
  await(model.outputTreatmentConfirmation(TreatmentConfirmationOutput::email));
  const QList<PatientImage> rows = entities().getAll<PatientImage>();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].mediaType, QStringLiteral("document"));
  const DateTime today = DateTime::now().toLocal();
  // The title carries the day of filing, not the prescription's date: filed on 3 June 2025 it ends
  // in "vom 03.06.2025".
  EXPECT_EQ(rows[0].title, QStringLiteral("Behandlungsbestätigung vom %1")
                               .arg(QDate(today.year(), today.month(), today.day()).toString(QStringLiteral("dd.MM.yyyy"))));
  EXPECT_TRUE(rows[0].imagePath.startsWith(QStringLiteral("patients/%1/%2/").arg(office()).arg(*patient->id)));
  EXPECT_TRUE(rows[0].imagePath.endsWith(QStringLiteral(".pdf")));
  EXPECT_EQ(rows[0].note, QStringLiteral("Automatisch abgelegt beim Senden per E-Mail."));
  const QByteArray filed = await(client.storage().download(QStringLiteral("images"), rows[0].imagePath));
  EXPECT_TRUE(filed.startsWith("%PDF"));
  // The backend holds the e-mail to the patient with that very file attached.
  const Json mails = openedBackendRows(QStringLiteral("sent_email"));
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["patient_id"], Json(*patient->id));
  // Pending, with a hold kind in its metadata: the mail is prepared and waits for release, which
  // is also what the toast tells the user. The metadata ties it to the filed document by row id
  // and by path.
  EXPECT_EQ(mails[0]["status"], Json("pending"));
  EXPECT_EQ(mails[0]["metadata"]["hold_kind"], Json("patient_media"));
  EXPECT_EQ(mails[0]["metadata"]["patient_image_id"], Json(*rows[0].id));
  EXPECT_EQ(mails[0]["metadata"]["attachment_path"], Json(toStd(rows[0].imagePath)));
  ASSERT_FALSE(toasts->shown.empty());
  EXPECT_EQ(toasts->shown.back(), (testing::ShownToast{"info", "Die E-Mail liegt unter Nachrichten › Freigabe bereit."}));
  EXPECT_FALSE(model.state().confirmationOutputBusy);

  // Saved as a file where the user says.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString proposed;
  // Takes the place of the file dialog: it notes the proposed name and answers with a path in the
  // temporary directory. It holds `dir` and `proposed` by reference, so it is taken out again
  // right after the call, before those locals go.
  ui::setSaveFileDialog([&](QPointer<QWidget>, QString, QString name, QStringList) -> QCoro::Task<std::optional<QString>> {
    proposed = name;
    co_return std::optional<QString>(dir.filePath(name));
  });
  await(model.outputTreatmentConfirmation(TreatmentConfirmationOutput::download));
  ui::setSaveFileDialog({});
  // The date here is the prescription's, 2 May 2025, while the document's title uses today's. The
  // umlaut is written out as "ae" in the file name only.
  EXPECT_EQ(proposed, QStringLiteral("Behandlungsbestaetigung_02-05-2025.pdf"));
  QFile saved(dir.filePath(proposed));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Read with a plain QFile, without the storage client: the copy saved for the user has to be a
  // readable PDF, not the encrypted form.
  EXPECT_TRUE(saved.readAll().startsWith("%PDF"));

  // Printed onto a file printer: then filed among the patient's documents,
  // and the stored file is the confirmation.
  const QString printedTo = dir.filePath(QStringLiteral("printed.pdf"));
  // Answers the print dialog with yes and turns the printer into a PDF writer, so the test needs
  // no real printer. It refers to the local path and is therefore reset after the print, like the
  // file dialog.
  documents::setPrintDialog([&](QPointer<QWidget>, QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printedTo);
    return true;
  });
  await(model.outputTreatmentConfirmation(TreatmentConfirmationOutput::print));
  documents::setPrintDialog({});
  EXPECT_TRUE(QFile::exists(printedTo));
  const QList<PatientImage> afterPrint = entities().getAll<PatientImage>();
  // Two rows, not three: the mail and the print each filed a document, saving to a file filed
  // none.
  ASSERT_EQ(afterPrint.size(), 2);
  // Picks the row that is not the mailed one by comparing ids, so the test does not depend on the
  // order in which getAll returns them.
  const PatientImage& printedRow = afterPrint[0].id == rows[0].id ? afterPrint[1] : afterPrint[0];
  EXPECT_EQ(printedRow.title, rows[0].title);
  EXPECT_EQ(printedRow.mediaType, QStringLiteral("document"));
  EXPECT_EQ(printedRow.note, QStringLiteral("Automatisch abgelegt beim Drucken."));
  const QByteArray printedFiled = await(client.storage().download(QStringLiteral("images"), printedRow.imagePath));
  // Goes further than the check for the "%PDF" start: the filed bytes are parsed, must be a single
  // page and must name the patient, umlaut included.
  const documents::testing::ReadPdf read = documents::testing::readPdf(printedFiled);
  EXPECT_EQ(read.pages, 1);
  EXPECT_TRUE(read.text.contains(QStringLiteral("Anna Müller"))) << read.text.toStdString();
  EXPECT_EQ(toasts->shown.back(),
            (testing::ShownToast{"info", "Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten."}));
  model.dispose();
}

TEST_F(AppointmentDetailLive, TheSelectionMovesToAnotherPrescriptionAndTakesOneStatus) {
  auto toasts = signInWithReadModels();

  const std::optional<Therapist> therapist = addTherapist();
  const std::optional<Patient> patient = addPatient();
  ASSERT_TRUE(therapist && patient);
  // `day` sets the prescription's date in May 2025. It tells the two apart in the toast, which
  // names the target as "Rezept vom 02.05.2025".
  const auto prescriptionFor = [&](int day) {
    Prescription rx;
    rx.officeId = office();
    rx.patientId = *patient->id;
    rx.numberOfAppointments = 10;
    rx.unitsPerAppointment = 1;
    rx.therapyType = QStringLiteral("physiotherapie");
    rx.date = DateTime::local(2025, 5, day);
    return await(entities().add(rx));
  };
  const std::optional<Prescription> first = prescriptionFor(1);
  const std::optional<Prescription> second = prescriptionFor(2);
  ASSERT_TRUE(first && second);
  QList<Appointment> booked;
  for (int i = 0; i < 3; ++i) {
    Appointment a;
    a.officeId = office();
    a.patientId = *patient->id;
    a.therapistId = *therapist->id;
    a.prescriptionId = first->id;
    // The first appointment is a double one, 2 units in 60 minutes; the other two have 1 unit in
    // 30 minutes. All three start on the first prescription.
    a.units = i == 0 ? 2 : 1;
    // Past by any clock the test runs under.
    a.start = DateTime::local(2025, 6, 1 + i, 9, 0);
    a.end = a.start.addSeconds(i == 0 ? 3600 : 1800);
    const std::optional<Appointment> stored = await(entities().add(a));
    ASSERT_TRUE(stored);
    booked << *stored;
  }

  AppointmentWithDetails opened;
  opened.appointment = booked[0];
  opened.therapist = std::make_shared<const Therapist>(*therapist);
  opened.patient = std::make_shared<const Patient>(*patient);
  AppointmentDetailViewModel model(std::make_shared<const AppointmentWithDetails>(opened),
                                   AppointmentDetailViewModel::sourcesFrom(locator), locator);
  model.start();
  // Both parts are dereferenced just below to build the editor's arguments, so they have to be
  // there first.
  ASSERT_TRUE(runUntil([&] { return model.state().prescription && model.state().patientWithDetails; }));

  PrescriptionDetailArgs args;
  args.patient = *model.state().patientWithDetails;
  args.prescriptionWithDetails = *model.state().prescription;
  PrescriptionDetailViewModel editor(locator, PrescriptionDetailSources::from(locator), args);
  editor.activate();
  // The editor loads on its own feeds. It needs the three appointments for the selection and both
  // prescriptions of the patient, as the second one is the target of the move.
  ASSERT_TRUE(runUntil([&] { return editor.allAppointments().size() == 3 && editor.state().patientPrescriptions.size() == 2; }));
  // The model takes a plain pointer and reads the selection through it. The editor is declared
  // after the model and is destroyed first, so the pointer has to be taken back before the test
  // ends, as done at the bottom.
  model.attachPrescriptionViewModel(&editor);
  EXPECT_EQ(model.attachedPrescriptionViewModel(), &editor);

  // The first two to the second prescription; the double appointment takes its one unit.
  editor.appointmentSelection().selectOnly({*booked[0].id, *booked[1].id});
  EXPECT_EQ(model.selectedAppointments().size(), 2);
  EXPECT_TRUE(model.bulkMoveOffered());
  int asked = 0;
  // Stands in for the dialog that asks for the target: it notes the number of appointments and
  // takes the first candidate. value(0) gives an empty entry when there are no candidates, where
  // an index would be out of range. The checks below show that this first candidate is the second
  // prescription.
  model.chooseTarget = [&asked](int count, QList<PrescriptionWithDetails> candidates,
                                QList<Appointment>) -> QCoro::Task<std::optional<PrescriptionWithDetails>> {
    asked = count;
    co_return candidates.value(0);
  };
  await(model.bulkMove());
  EXPECT_EQ(asked, 2);
  // Reads the local table anew on each call, so it shows the row as it is after the write. An
  // unknown id gives an empty appointment, and the comparison then fails instead of the test
  // crashing.
  const auto row = [&](qint64 id) {
    for (const Appointment& a : entities().getAll<Appointment>())
      if (a.id == id) return a;
    return Appointment();
  };
  EXPECT_EQ(row(*booked[0].id).prescriptionId, second->id);
  // Stored with 2 units, but the target prescription has 1 unit per appointment, so the move
  // brings it down to 1. The third appointment was not selected and must stay where it was.
  EXPECT_EQ(row(*booked[0].id).units, std::optional<qint64>(1));
  EXPECT_EQ(row(*booked[1].id).prescriptionId, second->id);
  EXPECT_EQ(row(*booked[2].id).prescriptionId, first->id);
  EXPECT_EQ(editor.appointmentSelection().count(), 0) << "a success clears the selection";
  EXPECT_FALSE(model.state().bulkBusy);
  ASSERT_FALSE(toasts->shown.empty());
  // Only the beginning of the text is fixed: the count, the therapy and the target's date. What
  // may follow is left open.
  EXPECT_TRUE(toasts->shown.back().text.startsWith(QStringLiteral("2 Termine verschoben auf Physiotherapie · Rezept vom 02.05.2025")))
      << toasts->shown.back().text.toStdString();

  // One status for what is left (past by the clock): completed keeps no reason.
  ASSERT_TRUE(runUntil([&] { return editor.allAppointments().size() == 1; }));
  editor.appointmentSelection().selectOnly({*booked[2].id});
  // The answer brings a reason along with the status, padded with blanks. As "completed" keeps no
  // reason, neither " Urlaub " nor "Urlaub" may reach the row.
  model.chooseBulkStatus = [](QList<Appointment>)
      -> QCoro::Task<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>> {
    co_return std::make_pair(AppointmentStatus::completed, std::optional<QString>(QStringLiteral(" Urlaub ")));
  };
  await(model.bulkSetStatus());
  EXPECT_EQ(row(*booked[2].id).status, QStringLiteral("completed"));
  EXPECT_EQ(row(*booked[2].id).statusReason, std::nullopt);
  // One appointment takes the singular "Termin"; the move of two above said "Termine".
  EXPECT_EQ(toasts->shown.back().text, QStringLiteral("1 Termin geändert."));

  // Detached before the editor is disposed, so the model is never left with a pointer to an editor
  // that is gone.
  model.attachPrescriptionViewModel(nullptr);
  editor.dispose();
  model.dispose();
}

TEST_F(AppointmentDetailLive, SelectingTwoAppointmentsOnThePrescriptionTabShowsTheSelectionBar) {
  signInWithReadModels();
  const std::optional<Therapist> therapist = addTherapist();
  const std::optional<Patient> patient = addPatient();
  ASSERT_TRUE(therapist && patient);
  QList<qint64> prescriptions;
  // Two prescriptions, although both appointments go onto the first: the second gives "Auf anderes
  // Rezept" a place to move them to.
  for (int day : {1, 2}) {
    Prescription rx;
    rx.officeId = office();
    rx.patientId = *patient->id;
    rx.numberOfAppointments = 10;
    rx.date = DateTime::local(2025, 5, day);
    const std::optional<Prescription> stored = await(entities().add(rx));
    ASSERT_TRUE(stored);
    prescriptions << *stored->id;
  }
  QList<Appointment> booked;
  for (int i = 0; i < 2; ++i) {
    Appointment a;
    a.officeId = office();
    a.patientId = *patient->id;
    a.therapistId = *therapist->id;
    a.prescriptionId = prescriptions[0];
    a.start = DateTime::local(2025, 6, 1 + i, 9, 0);
    a.end = a.start.addSeconds(1800);
    const std::optional<Appointment> stored = await(entities().add(a));
    ASSERT_TRUE(stored);
    booked << *stored;
  }
  AppointmentWithDetails opened;
  opened.appointment = booked[0];
  opened.therapist = std::make_shared<const Therapist>(*therapist);
  opened.patient = std::make_shared<const Patient>(*patient);
  QWidget window;
  window.resize(1280, 860);
  auto* layout = new QVBoxLayout(&window);
  // The layout hands the page to the window as its child. The explicit delete at the end is fine
  // with that, as Qt takes a deleted child off its parent's list, and it ends the page while the
  // locator and the window still exist.
  auto* page = new AppointmentDetailPage(locator, AppointmentDetailViewModel::sourcesFrom(locator),
                                         std::make_shared<const AppointmentWithDetails>(opened));
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->tabLabels().contains(QStringLiteral("Rezept")); }));
  page->showTab(1);
  // The tab's content is checked for null first, because it need not exist right after showTab.
  // After that the editor inside still has to load its appointments and prescriptions.
  ASSERT_TRUE(runUntil([&] {
    return page->prescriptionTab() && page->prescriptionTab()->editor().allAppointments().size() == 2 &&
           page->prescriptionTab()->editor().editorPatientPrescriptions().size() == 2;
  }));
  // The selection is set on the editor's own selection object, not by clicks. The test is about
  // the way from there to the bar in the page's frame.
  page->prescriptionTab()->editor().appointmentSelection().selectOnly({*booked[0].id, *booked[1].id});
  ASSERT_TRUE(runUntil([&] { return page->frame() && page->frame()->config().selectionActions.has_value(); }));
  // A reference into the frame's current configuration. Clearing the selection empties that
  // optional, so `bar` must not be read after onClear().
  const shell::SelectionActions& bar = *page->frame()->config().selectionActions;
  EXPECT_EQ(bar.clearLabel, QStringLiteral("Auswahl aufheben (2)"));
  EXPECT_EQ(bar.main.label, QStringLiteral("Status setzen"));
  ASSERT_TRUE(bar.second.has_value());
  EXPECT_EQ(bar.second->label, QStringLiteral("Auf anderes Rezept"));
  bar.onClear();
  EXPECT_TRUE(runUntil([&] { return page->frame() && !page->frame()->config().selectionActions; }));
  delete page;
}

// A selection that holds an appointment still to come: the status dialog
// opened from the selection bar leaves out what only a past appointment can
// be, even though the other one of the selection lies in the past.
TEST_F(AppointmentDetailLive, ABulkStatusOverAComingAppointmentOffersNoPastOnlyStatus) {
  signInWithReadModels();
  const std::optional<Therapist> therapist = addTherapist();
  const std::optional<Patient> patient = addPatient();
  ASSERT_TRUE(therapist && patient);
  Prescription rx;
  rx.officeId = office();
  rx.patientId = *patient->id;
  rx.numberOfAppointments = 10;
  const std::optional<Prescription> prescription = await(entities().add(rx));
  ASSERT_TRUE(prescription);
  QList<Appointment> booked;
  // One start in the past and one three days from now, so that the selection is mixed at whatever
  // time the test runs. The page itself is opened on the past one, which must not decide what is
  // offered.
  for (const DateTime& start : {DateTime::local(2025, 6, 2, 9, 0), DateTime::now().addDays(3)}) {
    Appointment a;
    a.officeId = office();
    a.patientId = *patient->id;
    a.therapistId = *therapist->id;
    a.prescriptionId = prescription->id;
    a.start = start;
    a.end = start.addSeconds(1800);
    const std::optional<Appointment> stored = await(entities().add(a));
    ASSERT_TRUE(stored);
    booked << *stored;
  }
  QWidget window;
  window.resize(1280, 860);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new AppointmentDetailPage(locator, AppointmentDetailViewModel::sourcesFrom(locator),
                                         openedOf(booked[0], *therapist, *patient));
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->tabLabels().contains(QStringLiteral("Rezept")); }));
  page->showTab(1);
  ASSERT_TRUE(runUntil([&] { return page->prescriptionTab() && page->prescriptionTab()->editor().allAppointments().size() == 2; }));
  page->prescriptionTab()->editor().appointmentSelection().selectOnly({*booked[0].id, *booked[1].id});
  ASSERT_TRUE(runUntil([&] { return page->frame() && page->frame()->config().selectionActions.has_value(); }));
  // Opens the dialog the way the bar's button does. The call returns no result to wait for, so the
  // test looks for the dialog itself.
  page->frame()->config().selectionActions->main.onPressed();

  ui::AppointmentStatusBody* body = nullptr;
  // Searches the window's children again on each pass, since the dialog comes up later. Only a
  // visible body counts, and the predicate leaves it in `body` for the checks below.
  ASSERT_TRUE(runUntil([&] {
    for (ui::AppointmentStatusBody* b : window.findChildren<ui::AppointmentStatusBody*>())
      if (b->isVisible()) body = b;
    return body != nullptr;
  }));
  EXPECT_EQ(body->offered(), (QList<AppointmentStatus>{AppointmentStatus::planned, AppointmentStatus::canceledByOffice,
                                                       AppointmentStatus::canceledByPatient,
                                                       AppointmentStatus::canceledLate}));
  EXPECT_EQ(body->tileFor(AppointmentStatus::completed), nullptr);
  // Closed without a choice, so nothing is written. The bulk action still waits for that answer;
  // bulkBusy turning false shows it has finished, and only then may the page it belongs to be
  // deleted.
  for (ui::AppDialog* d : window.findChildren<ui::AppDialog*>()) d->closeWith(std::nullopt);
  ASSERT_TRUE(runUntil([&] { return !page->state().bulkBusy; }));
  delete page;
}

// The patient's anamnesis comes in as the questionnaire stores it: the
// prescription takes its completion time. "Anamnesebogen fehlt" then leaves
// the appointment's page and the appointment as the calendar lists it.
TEST_F(AppointmentDetailLive, TheAnamnesisFlagGoesOnceThePrescriptionsAnamnesisCameIn) {
  signInWithReadModels();
  const std::optional<Booked> booked = bookOnAPrescription();
  ASSERT_TRUE(booked);
  // Pointers into `booked`, which lives until the end of the test.
  const Therapist* therapist = &booked->therapist;
  const Patient* patient = &booked->patient;
  const Prescription* prescription = &booked->prescription;
  const Appointment* stored = &booked->appointment;

  AppointmentDetailViewModel model(openedOf(*stored, *therapist, *patient), AppointmentDetailViewModel::sourcesFrom(locator),
                                   locator);
  model.start();
  // A fixed time for the hints, 1 June 2025 at 08:00, the day before the appointment on 2 June at
  // 09:00. With the real clock the appointment would lie in the past.
  const DateTime now = DateTime::local(2025, 6, 1, 8, 0);
  ASSERT_TRUE(runUntil([&] { return model.state().prescription && model.state().patientWithDetails; }));
  EXPECT_TRUE(openHintInputsOf(model, now).anamnesisOutstanding);
  AppointmentItems listed;
  // Listens to the patient's appointments next to the model, through the repository. Each delivery
  // replaces `listed`, so the checks see the newest list.
  auto listing = locator.get<AppointmentRepository>()->watchAppointmentsOfPatient(*patient->id).listen(
      [&](const AppointmentItems& items) { listed = items; }, [](std::exception_ptr) {});
  // Three answers: true and false for an appointment that is listed, nullopt while it is not. The
  // waits compare with a filled optional, so "not listed yet" cannot pass for "nothing due".
  const auto listedDue = [&]() -> std::optional<bool> {
    for (const auto& item : listed)
      if (item->appointment->id == stored->id) return item->anamnesisDue;
    return std::nullopt;
  };
  ASSERT_TRUE(runUntil([&] { return listedDue() == std::optional<bool>(true); }));

  // Writes this one field of the prescription, in UTC, and leaves its other fields alone. The
  // appointment's row is not touched, so both views have to learn of it through the prescription.
  Json fields = Json::object();
  fields["anamnesis_completed_at"] = DateTime::now().toUtc().toIso8601String().toStdString();
  ASSERT_TRUE(await(entities().updateFields<Prescription>(*prescription->id, std::move(fields))));
  EXPECT_TRUE(runUntil([&] { return !openHintInputsOf(model, now).anamnesisOutstanding; }));
  EXPECT_TRUE(runUntil([&] { return listedDue() == std::optional<bool>(false); }));
  // The listener writes into the local `listed`, so it is ended before that goes out of scope.
  listing.cancel();
}

// The records' views as the appointment page asks for them, the answers
// card's parameters kept.
class RecordingRecordViews : public tolvane::testing::InertRecordStore {
 public:
  QWidget* createMediaTab(shell::PatientMediaTabParams) override { return new QWidget; }
  // Keeps the parameters of each request in the order they come and returns an empty widget, so a
  // test can check what the page asked for without the real card. The last entry is the newest
  // request.
  QWidget* createAnamnesisCard(shell::AnamnesisCardParams params) override {
    anamnesisCards << params;
    return new QWidget;
  }
  QList<shell::AnamnesisCardParams> anamnesisCards;
};

// The answers card of the tab "Anamnese" takes the answers for the
// appointment's prescription, whose anamnesis its save then completes.
TEST_F(AppointmentDetailLive, TheAnamnesisTabTakesTheAnswersForTheAppointmentsPrescription) {
  signInWithReadModels();
  auto views = std::make_shared<RecordingRecordViews>();
  // Registered before the page is built, so that the page finds these views in the locator.
  locator.registerSingleton<shell::PatientRecordViews>(views);
  const std::optional<Booked> booked = bookOnAPrescription();
  ASSERT_TRUE(booked);
  const Therapist* therapist = &booked->therapist;
  const Patient* patient = &booked->patient;
  const Prescription* prescription = &booked->prescription;
  const Appointment* stored = &booked->appointment;
  QWidget window;
  window.resize(1280, 860);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new AppointmentDetailPage(locator, AppointmentDetailViewModel::sourcesFrom(locator),
                                         openedOf(*stored, *therapist, *patient));
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(runUntil([&] { return page->tabLabels().contains(QStringLiteral("Anamnese")); }));
  // The tab is looked up by its label, not by a fixed index, so the test holds when tabs are added
  // or moved.
  page->showTab(int(page->tabLabels().indexOf(QStringLiteral("Anamnese"))));
  ASSERT_TRUE(runUntil([&] { return !views->anamnesisCards.isEmpty(); }));
  EXPECT_EQ(views->anamnesisCards.last().patientId, *patient->id);
  // The patient's id alone would not do: the card also has to be given the prescription, since the
  // completion time is kept there.
  EXPECT_EQ(views->anamnesisCards.last().prescriptionId, prescription->id);
  delete page;
}


// A request booked online is decided on the page as in the calendar: its
// hint row's "Bestätigen" and "Ablehnen" write the row only while it is
// still a request on the backend, and the decision's toast tells what
// became of the answer mail the backend then holds for release.
TEST_F(AppointmentDetailLive, TheHintsOfABookingRequestConfirmOrDeclineItAndPrepareTheAnswerMail) {
  const std::shared_ptr<testing::RecordingToasts> toasts = signInWithReadModels();
  const std::optional<Therapist> therapist = addTherapist();
  const std::optional<Patient> patient = addPatient(QStringLiteral("anna@example.org"));
  ASSERT_TRUE(therapist && patient);
  // What one decision has to leave behind: the status on the backend, and the kind and text of the
  // one toast. `button` is the label of the pill to tap.
  struct Case {
    const char* name;
    const char* button;
    bool decidedElsewhere;  // another device confirmed it a moment ago
    const char* storedStatus;
    const char* toastKind;
    const char* toast;
  };
  // The first and the third case end with the same stored status, "planned". What tells them apart
  // is the toast: in the third the other device's write stands and the page reports an error.
  const Case cases[] = {
      {"confirm", "Bestätigen", false, "planned", "info",
       "Termin bestätigt. Die Antwort an den Patienten liegt unter Nachrichten › Freigabe bereit."},
      {"decline", "Ablehnen", false, "canceledByOffice", "info",
       "Terminanfrage abgelehnt. Die Antwort an den Patienten liegt unter Nachrichten › Freigabe bereit."},
      {"decided on another device", "Bestätigen", true, "planned", "error",
       "Termin konnte nicht bestätigt werden. Die Anfrage wurde inzwischen bearbeitet oder der Zeitraum ist belegt."},
  };
  // Raised before use, so the three requests start at 9, 10 and 11 o'clock. The slots must not
  // overlap: the first request ends up confirmed for the same therapist, and an occupied slot is
  // one of the reasons a confirmation fails.
  int hour = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by all cases; without this the wait for a toast below would be met by
    // the one of the previous case.
    toasts->shown.clear();
    Appointment a;
    a.officeId = office();
    a.patientId = *patient->id;
    a.therapistId = *therapist->id;
    a.status = QStringLiteral("requested");
    a.statusReason = QStringLiteral("Online gebucht");
    const DateTime day = DateTime::now().addDays(3);
    a.start = DateTime::local(day.year(), day.month(), day.day(), ++hour, 0);
    a.end = a.start.addSeconds(1800);
    const std::optional<Appointment> request = await(entities().add(a));
    ASSERT_TRUE(request);
    QWidget window;
    window.resize(1280, 860);
    auto* layout = new QVBoxLayout(&window);
    auto* page = new AppointmentDetailPage(locator, AppointmentDetailViewModel::sourcesFrom(locator),
                                           openedOf(*request, *therapist, *patient));
    layout->addWidget(page);
    window.show();
    // Searches anew on each call and keeps no pointer, since the page may build its hint rows
    // again while data arrives. It returns null until a visible pill with the label exists.
    const auto button = [&]() -> ui::Pill* {
      for (ui::DetailRow* row : page->findChildren<ui::DetailRow*>())
        for (ui::Pill* pill : row->actionPills())
          if (pill->isVisible() && pill->params().label == QString::fromUtf8(c.button)) return pill;
      return nullptr;
    };
    ASSERT_TRUE(runUntil([&] { return button() != nullptr; })) << "the request's hint offers the decision";
    // Written after the button has appeared and right before the tap, with no wait in between. The
    // page then still offers the decision although the backend has moved on.
    if (c.decidedElsewhere)
      writeAsAnotherDevice(QStringLiteral("appointment"), *request->id, Json{{"status", "planned"}});
    ui::testing::tap(button());
    // The tap only starts the decision; the toast is its last visible sign, so the backend's row
    // is read after it.
    ASSERT_TRUE(runUntil([&] { return !toasts->shown.empty(); }));
    const Json row = plainBackendRow(QStringLiteral("appointment"), *request->id);
    EXPECT_EQ(row.value("status", Json()), Json(c.storedStatus));
    // The request was stored with the reason "Online gebucht", so an empty value here proves that
    // declining removed it. Null and an empty text both count as no reason.
    if (QString::fromUtf8(c.storedStatus) == QLatin1String("canceledByOffice"))
      EXPECT_TRUE(row.value("status_reason", Json()).is_null() || row.value("status_reason", Json()) == Json(""))
          << "a declined request keeps no reason";
    // Exactly one toast per decision: a success must not be followed by a second message, nor an
    // error come on top of a success.
    ASSERT_EQ(toasts->shown.size(), 1u) << toasts->shown.front();
    EXPECT_EQ(toasts->shown.front().kind, QString::fromUtf8(c.toastKind));
    EXPECT_EQ(toasts->shown.front().text, QString::fromUtf8(c.toast));
    delete page;
  }
}

}  // namespace
}  // namespace tolvane::appointmentdetail
