// The co-payment operations over the real local backend and the real
// encrypted database: a cash collection writes its three columns, prints
// onto an answered print dialog and files its receipt; a payment request
// the backend refuses files nothing, one it holds is filed and dated; a
// cancelled print records no request date and files nothing; attempts
// stop at three; a paid co-payment invoice reaches its prescription
// without the dunning fee.
#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "documents/PdfPrinting.h"
#include "model/FileCipher.h"
#include "payments/copay/CoPaymentService.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

namespace tolvane::payments {
namespace {

using testing::RecordingToasts;
using testing::Shown;
using tolvane::testing::await;

// The service's clock is fixed to this moment through its ports. The date 29.12.2026 in the
// document titles below comes from it, so the two must change together.
const DateTime kNow = DateTime::local(2026, 12, 29, 10, 15);

// A missing, null or non-string column reads as an empty string. The contains check must come
// first, because indexing a const Json with an absent key is undefined.
std::string str(const Json& row, const char* key) {
  return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
}

// The text of a PDF as poppler reads it; empty when pdftotext is missing.
QString pdfText(const QByteArray& pdf) {
  // The directory and the copy in it are removed when the function returns.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("read.pdf"));
  QFile file(path);
  // A short write also gives an empty text, so half a PDF is never handed to the reader.
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  // Closing flushes the buffered bytes; the other process reads the file by its path and could
  // otherwise see it incomplete.
  file.close();
  QProcess text;
  // The dash sends the text to standard output instead of a file next to the PDF.
  text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  // False both when the program cannot be started and when it has not finished after 60 seconds.
  if (!text.waitForFinished(60000)) return {};
  return QString::fromUtf8(text.readAllStandardOutput());
}

// Builds the service from the fixture's locator, but with a fixed clock and a mail opener that
// only notes the id. Tests act through the service and then look at four places: the backend row,
// the filed documents, the printed file and the recorded toasts.
class CoPaymentFlowTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(openPractice());
    // Registered before the ports are taken from the locator, so that the service's toasts land in
    // this recorder.
    locator.registerSingleton<ui::ToastService>(toasts);
    // Patients' files are stored encrypted, as the program keys them at start.
    FileCipher::install(tolvane::testing::kTestKey);
    CoPaymentPorts ports = CoPaymentPorts::from(locator);
    ports.now = [] { return kNow; };
    // Stands in for opening the held mail: it keeps the id and reports success, so a test can look
    // up the row the service wanted to show.
    ports.openHeldMail = [this](QPointer<QWidget>, qint64 id) {
      openedMail = id;
      return true;
    };
    service = std::make_unique<CoPaymentService>(ports);
    // Nothing exists at this path until a print goes through, so the mere existence of the file
    // shows whether something was printed.
    printedTo = dir.filePath(QStringLiteral("printed.pdf"));
  }
  // The print dialog is set through a free function and outlives the fixture, while the installed
  // lambda holds this. Without the reset a later test could call into a destroyed object.
  void TearDown() override { documents::setPrintDialog({}); }

  // The user answers the print dialog (onto a PDF file) or cancels it.
  void answerPrintDialog(bool print) {
    // The printer is pointed at the file in both cases; only the returned value tells an accepted
    // dialog from a cancelled one.
    documents::setPrintDialog([this, print](QPointer<QWidget>, QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(printedTo);
      return print;
    });
  }
  // The given fields overwrite the defaults or add to them. The patient is read back from the
  // backend row, so it carries the id that the prescriptions need.
  Patient patientWith(const Json& fields) {
    Json row{{"first_name", "Eva"}, {"last_name", "Roth"}};
    row.update(fields);
    return Patient::fromJson(backendRow(QStringLiteral("patient"), insertBackend(QStringLiteral("patient"), row)));
  }
  // The patient must already be stored, since its id is dereferenced here.
  Prescription prescriptionOf(const Patient& p, const Json& fields = Json::object()) {
    Json row{{"patient_id", *p.id}};
    row.update(fields);
    return Prescription::fromJson(backendRow(QStringLiteral("prescription"), insertBackend(QStringLiteral("prescription"), row)));
  }
  // Reads the row anew from the backend, so a test sees what was really written and not just what
  // the service returned.
  Json stored(const Prescription& rx) { return backendRow(QStringLiteral("prescription"), *rx.id); }
  // The filed documents as the local mirror holds them (titles and notes
  // are stored encrypted).
  QList<PatientImage> filed() { return entities().getAll<PatientImage>(); }
  // Waits for the download of the file that the row's path names. The tests expect a readable PDF
  // from it, not the encrypted form.
  QByteArray filedBytes(const PatientImage& row) {
    return await(client.storage().download(QStringLiteral("images"), row.imagePath));
  }

  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  // Held by pointer so that a test can replace the service with one built from changed ports.
  std::unique_ptr<CoPaymentService> service;
  // Empty until the service asks to open a held mail, which tells "never asked" from any id.
  std::optional<qint64> openedMail;
  QTemporaryDir dir;
  QString printedTo;
};

TEST_F(CoPaymentFlowTest, CashCollectionWritesItsColumnsPrintsAndFilesTheReceipt) {
  const Patient eva = patientWith(Json{{"street", "Weg 1"}, {"zip", "12345"}, {"city", "Ort"}});
  // The old number deliberately carries another prefix than this prescription's id. The next one
  // takes its prefix from the id and only counts on from the digits after the dash: Z0-3 becomes
  // Z17-4 for a prescription with id 17.
  const Prescription rx = prescriptionOf(eva, Json{{"co_payment_receipt_number", "Z0-3"}});
  const QString number = QStringLiteral("Z%1-4").arg(*rx.id);
  answerPrintDialog(true);

  // Amounts are whole cents, so 2500 is 25,00 €.
  const std::optional<Prescription> updated = await(service->collectInCash(nullptr, 2500, eva, rx));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->coPaymentReceiptNumber, number);
  const Json row = stored(rx);
  EXPECT_EQ(row["co_payment_collected_cents"], Json(2500));
  EXPECT_EQ(fromStd(row["co_payment_receipt_number"].get<std::string>()), number);
  // Compared as a moment, because the stored text may be written in another time zone than the
  // local kNow.
  EXPECT_TRUE(DateTime::parse(fromStd(row["co_payment_collected_at"].get<std::string>())).isAtSameMomentAs(kNow));
  EXPECT_TRUE(QFile::exists(printedTo));

  const QList<PatientImage> documents = filed();
  ASSERT_EQ(documents.size(), 1);
  EXPECT_EQ(documents[0].title, QStringLiteral("Zuzahlungs-Quittung ") + number);
  EXPECT_EQ(documents[0].note, QStringLiteral("Automatisch abgelegt beim Kassieren der Zuzahlung."));
  EXPECT_EQ(documents[0].mediaType, QStringLiteral("document"));
  // Checked on the bytes fetched back from storage, so this covers the upload as well as the row.
  const QByteArray pdf = filedBytes(documents[0]);
  ASSERT_TRUE(pdf.startsWith("%PDF-"));
  const QString text = pdfText(pdf);
  // An empty text ends the test here as skipped, not failed; the checks below run only when the
  // text could be read.
  if (text.isEmpty()) GTEST_SKIP() << "pdftotext missing: scripts/install-deps installs poppler-utils";
  EXPECT_TRUE(text.contains(number)) << text.toStdString();
  EXPECT_EQ(toasts->shown.back(),
            (Shown{"info", QStringLiteral("Zuzahlung kassiert — Quittung ") + number +
                               QStringLiteral(" liegt bei den Dokumenten des Patienten.")}));
}

TEST_F(CoPaymentFlowTest, AFailedWriteCollectsNothingAndPrintsNoReceipt) {
  const Patient eva = patientWith(Json::object());
  const Prescription rx = prescriptionOf(eva);
  // The dialog would be accepted, so a missing printout can only come from the failed write and
  // not from the user.
  answerPrintDialog(true);
  // Set after the rows are inserted and limited to PATCH on this table, so only the service's
  // update of the prescription fails.
  refuseRequests(QStringLiteral("prescription"), QStringLiteral("PATCH"));
  // The write comes before printing and filing. If it fails, the result is empty and no receipt
  // goes out for money that was not recorded.
  EXPECT_FALSE(await(service->collectInCash(nullptr, 2500, eva, rx)));
  EXPECT_TRUE(stored(rx)["co_payment_collected_cents"].is_null());
  EXPECT_FALSE(QFile::exists(printedTo));
  EXPECT_TRUE(filed().isEmpty());
  EXPECT_EQ(toasts->shown.back(), (Shown{"error", QStringLiteral("Zuzahlung konnte nicht gespeichert werden.")}));
}

TEST_F(CoPaymentFlowTest, ARefusedRequestFilesNothingAHeldOneIsFiledAndDated) {
  // This patient has neither an email nor a postal address, so there is no way to deliver the
  // request.
  const Patient nowhere = patientWith(Json::object());
  const Prescription lost = prescriptionOf(nowhere);
  // Unlike the cash collection this returns a plain prescription: after a refusal it is the
  // unchanged one, and the toast tells the reason.
  const Prescription unchanged = await(service->deliverRequest(nullptr, 2500, nowhere, lost));
  EXPECT_FALSE(unchanged.coPaymentReminderSentAt);
  EXPECT_TRUE(stored(lost)["co_payment_reminder_sent_at"].is_null());
  EXPECT_TRUE(filed().isEmpty());
  EXPECT_EQ(toasts->shown.back().kind, QStringLiteral("denied"));

  // An email address alone is enough for the backend to hold the request as a mail.
  const Patient eva = patientWith(Json{{"email", "eva@example.org"}});
  const Prescription rx = prescriptionOf(eva);
  const Prescription sent = await(service->deliverRequest(nullptr, 2500, eva, rx));
  ASSERT_TRUE(sent.coPaymentReminderSentAt);
  EXPECT_TRUE(sent.coPaymentReminderSentAt->isAtSameMomentAs(kNow));
  EXPECT_FALSE(stored(rx)["co_payment_reminder_sent_at"].is_null());
  ASSERT_TRUE(openedMail);
  // The id handed to the mail opener is that of a sent_email row, which is still pending: the mail
  // is held, not sent.
  EXPECT_EQ(str(openedBackendRow(QStringLiteral("sent_email"), *openedMail), "status"), "pending");
  const QList<PatientImage> documents = filed();
  // Counts all filed documents, so it also shows that the refused request above left none behind.
  ASSERT_EQ(documents.size(), 1);
  EXPECT_EQ(documents[0].title, QStringLiteral("Zahlungsaufforderung Zuzahlung vom 29.12.2026"));
  EXPECT_EQ(documents[0].note, QStringLiteral("Automatisch abgelegt beim Versand der Zahlungsaufforderung."));
  EXPECT_TRUE(filedBytes(documents[0]).startsWith("%PDF-"));

  // A second request keeps the first date: the deadline does not move.
  const Prescription again = await(service->deliverRequest(nullptr, 2500, eva, sent));
  EXPECT_EQ(again.coPaymentReminderSentAt, sent.coPaymentReminderSentAt);
}

TEST_F(CoPaymentFlowTest, ACancelledPrintRecordsNoRequestAndFilesNothing) {
  const Patient eva = patientWith(Json{{"street", "Weg 1"}, {"zip", "12345"}, {"city", "Ort"}});
  const Prescription rx = prescriptionOf(eva);
  answerPrintDialog(false);
  // A cancelled print gives an empty result and leaves the request date null, so no payment
  // deadline starts for a letter nobody printed.
  EXPECT_FALSE(await(service->printRequestFor(nullptr, 2500, eva, rx)));
  EXPECT_TRUE(stored(rx)["co_payment_reminder_sent_at"].is_null());
  EXPECT_FALSE(await(service->printFailedCollectionForm(nullptr, 2500, eva, rx)));
  EXPECT_TRUE(filed().isEmpty());

  // The same prescription is used again, so this also shows that the cancelled attempt does not
  // block a later print.
  answerPrintDialog(true);
  const std::optional<Prescription> printed = await(service->printRequestFor(nullptr, 2500, eva, rx));
  ASSERT_TRUE(printed);
  EXPECT_FALSE(stored(rx)["co_payment_reminder_sent_at"].is_null());
  // Takes the prescription returned by the print, which carries the new request date.
  EXPECT_TRUE(await(service->printFailedCollectionForm(nullptr, 2500, eva, *printed)));
  QStringList notes;
  for (const PatientImage& row : filed()) notes << row.title.value_or(QString()) + QStringLiteral(" | ") + row.note.value_or(QString());
  // Sorted so that the check does not depend on the order in which the mirror returns the rows.
  notes.sort();
  EXPECT_EQ(notes, (QStringList{
                       QStringLiteral("Erfolgloser Einzug der Zuzahlung (29.12.2026) | Automatisch abgelegt beim Drucken "
                                      "des Vordrucks (§ 43c SGB V)."),
                       QStringLiteral("Zahlungsaufforderung Zuzahlung vom 29.12.2026 | Automatisch abgelegt beim "
                                      "Erstellen der Zahlungsaufforderung."),
                   }));
}

TEST_F(CoPaymentFlowTest, AttemptsAreWrittenUpToThree) {
  const Patient eva = patientWith(Json::object());
  // Unreadable stored text counts as no attempts, so the first call starts a new list and three
  // attempts still fit.
  Prescription rx = prescriptionOf(eva, Json{{"co_payment_attempts", "kein json"}});
  for (int i = 0; i < 3; ++i) {
    const std::optional<Prescription> next = await(service->addCollectionAttempt(nullptr, rx, QStringLiteral("angerufen")));
    ASSERT_TRUE(next);
    // The returned prescription is handed on, so the next call starts from the attempts written so
    // far.
    rx = *next;
  }
  EXPECT_EQ(toasts->shown.back(), (Shown{"info", QStringLiteral("Einzugsversuch dokumentiert (3 von 3).")}));
  EXPECT_FALSE(await(service->addCollectionAttempt(nullptr, rx, QString())));
  EXPECT_EQ(toasts->shown.back().kind, QStringLiteral("denied"));
  // The refused fourth attempt must leave the stored list at three entries.
  EXPECT_EQ(parseCollectionAttempts(fromStd(str(stored(rx), "co_payment_attempts"))).size(), 3);
}

TEST_F(CoPaymentFlowTest, APaidCoPaymentInvoiceIsRecordedWithoutItsDunningFee) {
  const Patient eva = patientWith(Json::object());
  const Prescription rx = prescriptionOf(eva);
  // Already collected with 1000 cents, so its paid invoice must neither overwrite the amount nor
  // return it as updated.
  const Prescription done = prescriptionOf(eva, Json{{"co_payment_collected_at", "2026-12-01T10:00:00.000Z"},
                                                   {"co_payment_collected_cents", 1000}});
  // The invoice is tied to its prescription only by this JSON text in its notes.
  const QString links = QStringLiteral("{\"co_payment_prescription_id\":%1}");
  // Each invoice totals 2500 cents: 2000 of co-payment and 500 of dunning fee. Only the 2000 may
  // reach the prescription.
  const auto invoice = [&](const Prescription& p, const char* status) {
    const qint64 id = insertBackend(QStringLiteral("invoice"),
                                    Json{{"patient_id", *eva.id}, {"type", "co_payment"}, {"status", status},
                                         {"total_cents", 2500}, {"notes", toStd(links.arg(*p.id))}});
    insertBackend(QStringLiteral("invoice_item"), Json{{"invoice_id", id}, {"description", "Zuzahlung"}, {"quantity", 1},
                                                       {"unit_price_cents", 2000}, {"total_cents", 2000}});
    // Lower case and surrounding spaces are deliberate: the fee has to be recognised by its
    // description regardless of both.
    insertBackend(QStringLiteral("invoice_item"), Json{{"invoice_id", id}, {"description", " mahngebühr "}, {"quantity", 1},
                                                       {"unit_price_cents", 500}, {"total_cents", 500}});
  };
  invoice(rx, "paid");
  invoice(done, "paid");
  CoPaymentPorts ports = service->ports();
  // Reads the items straight from the backend rows. The other ports, among them the fixed clock,
  // are kept from the existing service.
  ports.invoiceItems = [this](qint64 invoiceId) {
    QList<InvoiceItem> out;
    for (const Json& row : backendRows(QStringLiteral("invoice_item")))
      if (row["invoice_id"] == Json(invoiceId)) out << InvoiceItem::fromJson(row);
    return out;
  };
  service = std::make_unique<CoPaymentService>(ports);
  QList<Invoice> invoices;
  for (const Json& row : backendRows(QStringLiteral("invoice"))) invoices << Invoice::fromJson(row);
  // Read again from the backend, so the sync sees the columns as stored.
  const QList<Prescription> prescriptions{Prescription::fromJson(stored(rx)), Prescription::fromJson(stored(done))};
  const QList<Prescription> updated = await(service->syncPrescriptionCoPayments(invoices, prescriptions));
  ASSERT_EQ(updated.size(), 1);
  EXPECT_EQ(updated[0].id, rx.id);
  EXPECT_EQ(stored(rx)["co_payment_collected_cents"], Json(2000));
  EXPECT_EQ(stored(done)["co_payment_collected_cents"], Json(1000));
}

}  // namespace
}  // namespace tolvane::payments
