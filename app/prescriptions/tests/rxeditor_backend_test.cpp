// The prescription editor against the local backend and the real encrypted
// database: its feeds at the first show, following the shown prescription,
// watching a prescription's data once, recording a paid co-payment, and a
// new prescription's choices outlasting the feeds that deliver after them.
#include "../../data/tests/RepositoryFixture.h"

#include "RxRecordingToasts.h"
#include "RxRequestsInFlight.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/client/StorageClient.h"
#include "model/FileCipher.h"
#include "payments/PaymentsRegistration.h"
#include "data/repositories/StreamCombiner.h"
#include "prescriptions/PrescriptionDetailViewModel.h"
#include "../../documents/tests/PdfReading.h"
#include "documents/PdfPrinting.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include "ui/feedback/TextController.h"

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;

// Builds the editor over the fixture's own services, so what a test sees has passed through the
// repositories, the local backend and the feeds. SetUp stores one patient, one treatment and one
// statutory prescription, and editor() opens a view model on them or on a new prescription. After
// start() the feeds fill the state asynchronously, so the tests change a row, wait with await for
// the call and with runUntil for the state, and only then compare. TearDown waits for requests
// still in flight.
class RxEditorBackend : public testing::RepositoryTest {
 protected:
  // The order matters: the database has to be open before a row is added, and the patient has to
  // be stored before the prescription takes over its id. A failed ASSERT here also keeps the test
  // body from running.
  void SetUp() override {
    ASSERT_TRUE(openWithPrescriptions(combiner));
    locator.registerSingleton<ui::ToastService>(toasts);
    patient.patient = storePatient(QStringLiteral("Eva"), QStringLiteral("Roth"));
    Treatment kg;
    kg.name = QStringLiteral("Krankengymnastik");
    kg.shortName = QStringLiteral("KG");
    kg.officeId = office();
    // The record handed back by add is kept, not kg itself: the tests dereference its id.
    treatment = await(entities().add(kg)).value();
    Prescription rx;
    rx.patientId = *patient.patient.id;
    rx.officeId = office();
    rx.date = DateTime::local(2026, 2, 20);
    rx.formType = QStringLiteral("statutory");
    rx.diagnosis = QStringLiteral("Lumbalgie");
    rx.therapyType = QStringLiteral("physiotherapie");
    stored.prescription = await(entities().add(rx)).value();
  }
  void TearDown() override { rxtesting::awaitRequestsInFlight(client); }

  // Without a shown prescription the editor opens on a new one. The sources come from the locator,
  // so a test that registers something more does so before calling this.
  std::unique_ptr<PrescriptionDetailViewModel> editor(std::optional<PrescriptionWithDetails> shown,
                                                  std::optional<Json> scan = std::nullopt) {
    PrescriptionDetailArgs args;
    args.patient = patient;
    args.prescriptionWithDetails = std::move(shown);
    args.prefilledScanData = std::move(scan);
    return std::make_unique<PrescriptionDetailViewModel>(locator, PrescriptionDetailSources::from(locator), args);
  }

  StreamCombiner combiner;
  // Held here as well as in the locator, so a test can read the messages that the editor showed.
  std::shared_ptr<rxtesting::RxRecordingToasts> toasts = std::make_shared<rxtesting::RxRecordingToasts>();
  PatientWithDetails patient;
  Treatment treatment;
  PrescriptionWithDetails stored;
};

TEST_F(RxEditorBackend, ANewPrescriptionFromAScanGetsItsTreatmentsOnceTheyLoad) {
  // The scan names the treatment by its short name with a count, "KG: 6". It can become a selected
  // treatment only when the treatment list has arrived, and is pending until then.
  auto rx = editor(std::nullopt, Json{{"treatments", "KG: 6"}, {"number_of_appointments", "6"}});
  rx->start();
  ASSERT_TRUE(runUntil([&] { return !rx->state().selectedTreatments.isEmpty(); }));
  EXPECT_EQ(rx->state().selectedTreatments[0].id, treatment.id);
  EXPECT_EQ(rx->state().selectedTreatmentCounts.value(*treatment.id), 6);
  EXPECT_EQ(rx->text(RxField::numberOfAppointments), "6");
  EXPECT_FALSE(rx->state().pendingScannedTreatments);
}

TEST_F(RxEditorBackend, TheShownPrescriptionFollowsTheTableUnlessTheFormIsBusy) {
  auto rx = editor(stored);
  rx->start();
  // Waits for the first delivery, so that the change below reaches the form as a later update and
  // not as part of the first load.
  ASSERT_TRUE(runUntil([&] { return !rx->state().patientPrescriptions.isEmpty(); }));
  const qint64 id = *stored.prescription->id;
  ASSERT_TRUE(await(entities().updateFields<Prescription>(id, Json{{"diagnosis", "Cervicalgie"}})));
  ASSERT_TRUE(runUntil([&] { return rx->text(RxField::diagnosis) == "Cervicalgie"; }));

  rx->startEditing();
  rx->field(RxField::diagnosis).setText("Getippt");
  ASSERT_TRUE(await(entities().updateFields<Prescription>(id, Json{{"diagnosis", "Gonarthrose"}})));
  // Without this wait the next check would prove nothing: the typed text would also stand there if
  // the update had not arrived yet.
  ASSERT_TRUE(runUntil([&] { return rx->state().pendingPrescription != nullptr; }));
  EXPECT_EQ(rx->text(RxField::diagnosis), "Getippt");
  // Discarding shows the held row, "Gonarthrose", and not "Cervicalgie", which the form showed
  // when editing began.
  rx->discardChanges();
  EXPECT_EQ(rx->text(RxField::diagnosis), "Gonarthrose");
}

TEST_F(RxEditorBackend, APrescriptionsDataIsWatchedOncePerId) {
  auto rx = editor(stored);
  rx->start();
  // Counted after start(), which opens the watch for the stored id. Asking for the same id again
  // must leave the number as it is.
  const std::size_t opened = rx->subscriptionCount();
  rx->watchPrescriptionData(stored.prescription->id);
  EXPECT_EQ(rx->subscriptionCount(), opened);
  rx->watchPrescriptionData(*stored.prescription->id + 1000);  // a first save hands over its new id
  EXPECT_GT(rx->subscriptionCount(), opened);
}

TEST_F(RxEditorBackend, APaidCoPaymentInvoiceIsRecordedOnThePrescription) {
  // The co-payment area records it, as it does in the program.
  payments::registerCoPaymentTasks(locator);
  auto rx = editor(stored);
  rx->start();
  const qint64 id = *stored.prescription->id;
  Invoice invoice;
  invoice.officeId = office();
  invoice.patientId = *patient.patient.id;
  invoice.type = QStringLiteral("co_payment");
  invoice.status = QStringLiteral("paid");
  invoice.totalCents = 1230;
  // The invoice names its prescription only through this JSON in the notes; its prescriptionId
  // stays unset. For id 5 the text is {"co_payment_prescription_id": 5}.
  invoice.notes = QStringLiteral("{\"co_payment_prescription_id\": %1}").arg(id);
  ASSERT_TRUE(await(entities().add(invoice)));
  // The collection time is empty at first, so its appearance marks the moment when the recorded
  // payment has come back to the editor.
  ASSERT_TRUE(runUntil([&] { return rx->state().prescription->prescription->coPaymentCollectedAt.has_value(); }));
  EXPECT_EQ(rx->state().prescription->prescription->coPaymentCollectedCents, 1230);
  EXPECT_FALSE(rx->state().coPaymentSyncRunning);
  // Reads the backend's row as well, since the editor's state alone would not show that the
  // payment was stored there.
  const Json row = backendRow("prescription", id);
  EXPECT_EQ(row.at("co_payment_collected_cents"), Json(1230));
  EXPECT_FALSE(row.at("co_payment_collected_at").is_null());
}

TEST_F(RxEditorBackend, TheStoredScanLoadsByPathOrStorageUrlAndNothingElse) {
  // The key has to be in place before the upload, which stores the bytes encrypted.
  FileCipher::install(testing::kTestKey);
  auto rx = editor(stored);
  const QString path = QStringLiteral("patients/%1/%2/prescriptions/scan.jpg").arg(office()).arg(*patient.patient.id);
  const QByteArray bytes("\xFF\xD8\xFF\xE0 scan bytes");
  await(client.storage().upload(QStringLiteral("images"), path, bytes));
  const Result<QByteArray> byPath = await(rx->loadScanImage(std::nullopt, path));
  ASSERT_TRUE(byPath) << byPath.error().text.toStdString();
  EXPECT_EQ(byPath.value(), bytes);
  // downloadRaw hands out the bytes as they are stored. They are enveloped, while loadScanImage
  // returned the plain ones, so it has opened them on the way.
  EXPECT_TRUE(FileCipher::isEnveloped(await(client.storage().downloadRaw(QStringLiteral("images"), path))));
  const QString url = fx.baseUrl() + QStringLiteral("/storage/v1/object/public/images/") + path;
  // A path of blanks counts as none, so the image is found through the URL.
  const Result<QByteArray> byUrl = await(rx->loadScanImage(url, QStringLiteral("  ")));
  ASSERT_TRUE(byUrl) << byUrl.error().text.toStdString();
  EXPECT_EQ(byUrl.value(), bytes);
  // An address outside the storage is turned down with an error that names it.
  const Result<QByteArray> elsewhere = await(rx->loadScanImage(QStringLiteral("https://example.org/scan.jpg"), std::nullopt));
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().text, "Keine Storage-URL: https://example.org/scan.jpg");
}

TEST_F(RxEditorBackend, APrintedConfirmationIsFiledAmongThePatientsDocumentsWithItsNote) {
  FileCipher::install(testing::kTestKey);
  auto rx = editor(stored);
  // Makes a completed half-hour appointment in March 2026 in memory only; the day tells the
  // appointments apart in the printed text.
  const auto completed = [this](qint64 id, int day) {
    AppointmentWithDetails a;
    a.appointment.edit().id = id;
    a.appointment.edit().officeId = office();
    a.appointment.edit().patientId = *patient.patient.id;
    a.appointment.edit().start = DateTime::local(2026, 3, day, 9, 0);
    a.appointment.edit().end = DateTime::local(2026, 3, day, 9, 30);
    a.appointment.edit().status = QStringLiteral("completed");
    a.treatments = {treatment};
    return a;
  };
  const std::optional<Office> practice = offices().currentOffice();
  ASSERT_TRUE(practice);
  // This test never calls start(), so the practice is put into the state by hand.
  rx->update([&](PrescriptionEditorState& next) { next.office = std::make_shared<const Office>(*practice); });
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString printedTo = dir.filePath(QStringLiteral("printed.pdf"));
  // Stands in for the print dialog: it directs the printer to a PDF file and returns true, as if
  // the user had confirmed. The lambda refers to a local path, so it is taken out again right
  // after the output.
  documents::setPrintDialog([&](QPointer<QWidget>, QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printedTo);
    return true;
  });
  await(rx->outputTreatmentConfirmation(TreatmentConfirmationOutput::print, {completed(2, 5), completed(1, 3)}));
  documents::setPrintDialog({});
  EXPECT_TRUE(QFile::exists(printedTo));
  const QList<PatientImage> rows = entities().getAll<PatientImage>();
  // Has to be an ASSERT, since rows[0] is read below.
  ASSERT_EQ(rows.size(), 1);
  const DateTime today = DateTime::now().toLocal();
  // The title carries the day of printing, not an appointment's day: printed on 9 March 2026 it
  // ends in "09.03.2026".
  EXPECT_EQ(rows[0].title, QStringLiteral("Behandlungsbestätigung vom %1")
                               .arg(QDate(today.year(), today.month(), today.day()).toString(QStringLiteral("dd.MM.yyyy"))));
  EXPECT_EQ(rows[0].note, QStringLiteral("Automatisch abgelegt beim Drucken."));
  EXPECT_EQ(rows[0].patientId, *patient.patient.id);
  // Stored encrypted; opened, it is the confirmation of both appointments.
  EXPECT_TRUE(FileCipher::isEnveloped(await(client.storage().downloadRaw(QStringLiteral("images"), rows[0].imagePath))));
  // Unlike downloadRaw, download returns the opened bytes, which can be read as a PDF.
  const QByteArray filed = await(client.storage().download(QStringLiteral("images"), rows[0].imagePath));
  const QString text = documents::testing::readPdf(filed).text;
  EXPECT_TRUE(text.contains(QStringLiteral("03.03.2026")) && text.contains(QStringLiteral("05.03.2026")))
      << text.toStdString();
  EXPECT_EQ(toasts->shown.back().text,
            QStringLiteral("Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten."));
}

// What the user chose on a new prescription stays while the feeds deliver:
// the first lists arriving after the choice and a later change of the
// patient's and the practice's rows.
TEST_F(RxEditorBackend, ChoicesOnANewPrescriptionOutlastLateDeliveries) {
  auto rx = editor(std::nullopt);
  const std::optional<DateTime> day = DateTime::local(2026, 3, 2);
  // Started before the choices are made, so the first lists arrive on a form that is already
  // filled in.
  rx->start();
  rx->setFormType(PrescriptionFormType::statutory);
  rx->setDate(day);
  rx->field(RxField::numberOfAppointments).setText("10");
  // Run after the first delivery and again after the later one, so both are held to the same three
  // values.
  const auto expectKept = [&] {
    EXPECT_EQ(rx->state().formType, PrescriptionFormType::statutory);
    EXPECT_EQ(rx->state().date, day);
    EXPECT_EQ(rx->text(RxField::numberOfAppointments), "10");
  };
  ASSERT_TRUE(runUntil([&] { return !rx->state().allTreatments.isEmpty(); }));
  expectKept();
  ASSERT_TRUE(await(entities().updateFields<Patient>(*patient.patient.id, Json{{"city", "Kiel"}})));
  ASSERT_TRUE(await(offices().loadOffice()));
  // A second treatment gives the wait below something to see: the list grows from one entry to
  // two.
  Treatment mt;
  mt.name = QStringLiteral("Manuelle Therapie");
  mt.officeId = office();
  ASSERT_TRUE(await(entities().add(mt)));
  ASSERT_TRUE(runUntil([&] { return rx->state().allTreatments.size() == 2; }));
  expectKept();
}

}  // namespace
}  // namespace tolvane
