// Issuing a saved draft against the local backend: numbered and issued in
// one step, the PDF stored once, sent, held or queued as a letter, and the
// state each failure leaves behind.

#include "../../data/tests/RepositoryFixture.h"
#include "IssuedInvoiceRows.h"

#include "billing/InvoiceDocumentService.h"
#include "billing/InvoiceNumberService.h"
#include "billing/editor/InvoiceIssuing.h"
#include "data/services/UsageEvents.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"
#include "model/Invoice.h"
#include "model/InvoiceNotes.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// A real one-page PDF, drawn with Qt.
QByteArray drawnPdf(const QString& text) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  QPainter painter(&writer);
  painter.drawText(200, 200, text);
  // Ending the painter completes the PDF in the buffer. Left to the destructors, that would happen
  // only after the return value had been made.
  painter.end();
  return bytes;
}

// Fixture with a signed-in client, one patient and helpers that build the issuing service around a
// renderer the test picks. Expectations are checked against rows read back from the backend.
class InvoiceIssuingTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    FileCipher::install(testing::kTestKey);
    // This patient has both an e-mail and a postal address, so a test that needs a missing one
    // inserts its own patient.
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Roth"}, {"email", "eva@example.org"},
                                            {"street", "Lindenweg 3"}, {"zip", "10115"}, {"city", "Berlin"}});
  }
  // The fields go on top of the default draft, so a patient_id in them points the invoice at
  // another patient. With items at 0 the draft has no positions, which makes numbering fail.
  qint64 draft(const Json& fields = Json::object(), int items = 1) {
    const auto insert = [this](const QString& table, Json r) { return insertBackend(table, std::move(r)); };
    return testing::insertDraftInvoice(insert, patient, fields, items);
  }
  // Each call builds fresh services on the fixture's client, so the running state behind
  // isIssuing() is not carried from one case to the next. Loading and storing go to the backend;
  // just the drawing is replaced.
  InvoiceIssuing issuing(InvoiceLayoutRenderer renderer) {
    const QPointer<BackendClient> c(&client);
    return InvoiceIssuing(c, std::make_shared<InvoiceNumberService>(c),
                          std::make_shared<InvoiceDocumentService>(InvoiceDocumentService::backendLoader(c),
                                                                   InvoiceDocumentService::backendStore(c),
                                                                   std::move(renderer)),
                          std::make_shared<TrackingService>(c));
  }
  // Draws the public invoice number as the page's text; a missing number would give a page with
  // empty text, not an error.
  static InvoiceLayoutRenderer drawing() {
    return [](InvoicePdfInputs inputs, InvoiceLayoutChoice) -> QCoro::Task<QByteArray> {
      co_return drawnPdf(inputs.invoice.publicInvoiceNumber.value_or(QString()));
    };
  }
  static InvoiceLayoutRenderer failing() {
    return [](InvoicePdfInputs, InvoiceLayoutChoice) -> QCoro::Task<QByteArray> {
      throw std::runtime_error("layout broken");
      // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
      // the call itself instead of reaching whoever awaits the task.
      co_return QByteArray();
    };
  }
  Invoice stored(qint64 id) { return Invoice::fromJson(backendRow("invoice", id)); }
  // A row without the key is compared as null, so passing a null value would count rows that lack
  // the key as well as those that hold null.
  int rowsWhere(const char* table, const char* key, const Json& value) {
    int n = 0;
    for (const Json& r : backendRows(QString::fromLatin1(table)))
      if (r.value(key, Json()) == value) ++n;
    return n;
  }
  // Covers the plain case; tests add the accident insurer, the recipient names, held rows or the
  // number callback themselves.
  InvoiceIssueRequest request(qint64 id) {
    InvoiceIssueRequest r;
    r.invoiceId = id;
    r.patientName = QStringLiteral("Eva Roth");
    return r;
  }
  qint64 patient = 0;
};

TEST_F(InvoiceIssuingTest, ADraftIsIssuedNumberedStoredAndSentWithTheReplysToast) {
  struct Case {
    const char* what;
    bool messagesOff;
    bool accidentInsurer;
    const char* toast;
  };
  // The cases run one after another on the same backend and patient, so their rows add up and the
  // counts after the loop cover all three.
  const Case cases[] = {
      {"mailed", false, false, "Rechnung wurde an den Patienten Eva Roth verschickt."},
      {"held while messages are off", true, false,
       "Rechnung erstellt. Die E-Mail an Eva Roth liegt unter Nachrichten › Freigabe bereit."},
      {"an accident insurer's, by letter", false, true, "Rechnung erstellt — sie liegt im Briefversand für BG Bau."},
  };
  for (const Case& c : cases) {
    // Written on every pass because the office row outlives it: the second case turns messages
    // off, and the third needs them on again.
    fx.backend().updateRow("office", office(), Json{{"messaging_enabled", !c.messagesOff}});
    const qint64 id = draft();
    InvoiceIssueRequest r = request(id);
    r.accidentInsurer = c.accidentInsurer;
    r.letterRecipientName = QStringLiteral("BG Bau");
    InvoiceIssuing service = issuing(drawing());
    const Result<QString> outcome = await(service.issueAndSend(r));
    ASSERT_TRUE(outcome.hasValue()) << c.what << ": " << outcome.error().text.toStdString();
    EXPECT_EQ(*outcome, QString::fromUtf8(c.toast)) << c.what;
    EXPECT_FALSE(service.isIssuing());
    const Invoice after = stored(id);
    EXPECT_EQ(after.status, QStringLiteral("issued")) << c.what;
    EXPECT_TRUE(after.publicInvoiceNumber.has_value()) << c.what;
    EXPECT_TRUE(after.issuedAt.has_value()) << c.what;
  }
  // Three runs leave one mail and one letter, since the held message does not reach the outbox.
  // Every run counts as created, but just one as sent.
  EXPECT_EQ(fx.outbox().size(), 1);
  EXPECT_EQ(rowsWhere("letter_dispatch", "patient_id", Json(patient)), 1);
  EXPECT_EQ(rowsWhere("tracking_event", "event", Json("invoice_sent")), 1);
  EXPECT_EQ(rowsWhere("tracking_event", "event", Json("invoice_created")), 3);
}

TEST_F(InvoiceIssuingTest, EachFailureHasItsToastAndNeverLeavesANumberedDraft) {
  const qint64 withoutItems = draft(Json::object(), 0);
  const qint64 unrenderable = draft();
  // Having a first name and nothing else, this patient can be reached neither by mail nor by
  // letter.
  const qint64 nowhere = draft({{"patient_id", insertBackend("patient", Json{{"first_name", "Olaf"}})}});
  struct Case {
    const char* what;
    qint64 id;
    InvoiceLayoutRenderer renderer;
    const char* toast;
    const char* status;  // afterwards
    // Goes together with status: a draft has no number and an issued invoice has one. A failure
    // after numbering does not take the number back.
    bool numbered;
  };
  // The rows follow the steps of issuing: numbering fails first and leaves the draft as it was,
  // then drawing, then sending, both with the invoice already issued.
  const Case cases[] = {
      {"the backend gives no number", withoutItems, drawing(), "Rechnungsnummer konnte nicht vergeben werden.", "draft",
       false},
      {"the PDF cannot be drawn", unrenderable, failing(), "PDF konnte nicht erstellt werden.", "issued", true},
      {"the patient has neither e-mail nor address", nowhere, drawing(),
       "Rechnung konnte nicht versendet werden: Rechnung %1: keine E-Mail-Adresse und keine Postanschrift", "issued",
       true},
  };
  for (const Case& c : cases) {
    InvoiceIssuing service = issuing(c.renderer);
    InvoiceIssueRequest r = request(c.id);
    // Declared inside the loop so that it starts empty for each case; it stays empty when no
    // number is given. The callback holds a reference to it, which is valid because the call is
    // awaited within the same pass.
    std::optional<QString> told;
    r.onNumbered = [&told](const QString& number) { told = number; };
    const Result<QString> outcome = await(service.issueAndSend(r));
    ASSERT_FALSE(outcome.hasValue()) << c.what;
    const Invoice after = stored(c.id);
    // Named by the number the practice sees, not by the row's id.
    QString toast = QString::fromUtf8(c.toast);
    // The number is known only after the run, so it is filled in from the stored row. The check
    // comes first because QString::arg warns about a text without a place marker.
    if (toast.contains(QLatin1String("%1"))) toast = toast.arg(after.publicInvoiceNumber.value_or(QString()));
    EXPECT_EQ(outcome.error().text, toast) << c.what;
    EXPECT_FALSE(service.isIssuing()) << c.what;
    EXPECT_EQ(after.status, QString::fromLatin1(c.status)) << c.what;
    EXPECT_EQ(after.publicInvoiceNumber.has_value(), c.numbered) << c.what;
    // The caller learns the number whenever one was given, failure or not.
    EXPECT_EQ(told, after.publicInvoiceNumber) << c.what;
  }
  EXPECT_TRUE(fx.outbox().isEmpty());
  EXPECT_EQ(rowsWhere("tracking_event", "event", Json("invoice_sent")), 0);
}

// The names the backend cannot read go with the request, so that a mail it
// sends at once greets the patient by name; its row keeps none of them.
TEST_F(InvoiceIssuingTest, AMailSentAtOnceGreetsThePatientByTheNamesHandedForIt) {
  // The formal setting, the gender and the last name together produce "Sehr geehrte Frau Roth,";
  // the default names on the request would not be enough for this test.
  fx.backend().updateRow("office", office(), Json{{"patient_salutation", "formal"}});
  fx.backend().updateRow("patient", patient, Json{{"gender", "female"}});
  const qint64 id = draft();
  InvoiceIssueRequest r = request(id);
  r.recipientFirstName = QStringLiteral("Eva");
  r.recipientLastName = QStringLiteral("Roth");
  InvoiceIssuing service = issuing(drawing());
  ASSERT_TRUE(await(service.issueAndSend(r)).hasValue());
  const QList<backend::OutboxMail> mails = fx.outbox();
  ASSERT_EQ(mails.size(), 1);
  EXPECT_TRUE(mails[0].body.trimmed().startsWith(QStringLiteral("Sehr geehrte Frau Roth,"))) << mails[0].body.toStdString();
  for (const Json& row : openedBackendRows(QStringLiteral("sent_email")))
    EXPECT_TRUE(fromStd(row.value("body", std::string())).startsWith(QLatin1String("Guten Tag,"))) << row.dump();
}

// A patient without e-mail and address gets the invoice by letter to the
// address typed for it ("Rechnungsadresse ändern"), which the application
// stores encrypted.
TEST_F(InvoiceIssuingTest, AnInvoiceWithItsOwnBillingAddressGoesByLetterToAPatientWithoutOne) {
  // With names but no address of its own, this patient can get a letter only through the address
  // typed for the invoice.
  const qint64 addressless = insertBackend("patient", Json{{"first_name", "Olaf"}, {"last_name", "Berg"}});
  const RecipientOverride typed{QStringLiteral("Herr"), QStringLiteral("Olaf Berg"), QStringLiteral("Lindenweg 4"),
                                QStringLiteral("10115 Berlin")};
  // The row is inserted straight into the backend, past the application's own encryption, so the
  // test has to seal the column itself.
  const Json sealed = FieldCipher::instance().encryptRow(
      QStringLiteral("invoice"), Json{{"recipient_override", toStd(typed.toJsonText())}});
  const qint64 id = draft({{"patient_id", addressless}, {"recipient_override", sealed["recipient_override"]}});
  // Makes sure the address really lies encrypted in the row, so that the letter below shows
  // issuing can work from the sealed form.
  ASSERT_TRUE(fromStd(backendRow("invoice", id).value("recipient_override", std::string())).startsWith(QLatin1String("enc1:")));
  InvoiceIssuing service = issuing(drawing());
  InvoiceIssueRequest r = request(id);
  // The toast takes its name from the request, not from the patient row, so the helper's "Eva
  // Roth" has to be replaced.
  r.patientName = QStringLiteral("Olaf Berg");
  const Result<QString> outcome = await(service.issueAndSend(r));
  ASSERT_TRUE(outcome.hasValue()) << outcome.error().text.toStdString();
  EXPECT_EQ(*outcome, QStringLiteral("Olaf Berg bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."));
  EXPECT_EQ(stored(id).status, QStringLiteral("issued"));
  EXPECT_EQ(rowsWhere("letter_dispatch", "patient_id", Json(addressless)), 1);
  EXPECT_TRUE(fx.outbox().isEmpty());
}

TEST_F(InvoiceIssuingTest, ASecondIssueWhileOneRunsIsRefusedSilently) {
  const qint64 id = draft();
  InvoiceIssuing service = issuing(drawing());
  // A QCoro task starts running when it is called and goes on to its first suspension, so the
  // service is already busy before anything is awaited.
  QCoro::Task<Result<QString>> first = service.issueAndSend(request(id));
  EXPECT_TRUE(service.isIssuing());
  const Result<QString> second = await(service.issueAndSend(request(id)));
  ASSERT_FALSE(second.hasValue());
  // The empty text is what makes the refusal silent: it is an error, but there is nothing to show.
  EXPECT_EQ(second.error().text, QString());
  // The refused call must not disturb the running one, which still succeeds and sends a single
  // mail. A task cannot be copied, hence the move.
  EXPECT_TRUE(await(std::move(first)).hasValue());
  EXPECT_FALSE(service.isIssuing());
  EXPECT_EQ(fx.outbox().size(), 1);
}

// What the layout was handed, as text: the rows the PDF is drawn from.
QString drawnFrom(const InvoicePdfInputs& in) {
  // The creation time is turned into UTC so that two readings of the same moment give the same
  // text. A missing patient shows as "-".
  QStringList parts{in.invoice.publicInvoiceNumber.value_or(QString()), in.invoice.status,
                    in.invoice.createdAt.toUtc().toIso8601String(), in.office.name.value_or(QString()),
                    in.patient ? in.patient->lastName : QStringLiteral("-")};
  // Items are added in list order, so a changed order shows up as a difference too. A quantity of
  // 2 at 2500 cents ends in "2x2500=5000".
  for (const InvoiceItem& item : in.items)
    parts << QStringLiteral("%1 %2x%3=%4").arg(item.description).arg(item.quantity).arg(item.unitPriceCents).arg(item.totalCents);
  return parts.join(QLatin1Char('|'));
}

// Issuing from the editor's rows: none of them is read again, and the
// layout gets what reading them anew would give it.
TEST_F(InvoiceIssuingTest, TheEditorsRowsAreDrawnWithoutReadingThemAgain) {
  fx.backend().updateRow("office", office(), Json{{"name", "Praxis Kranich"}});
  // The first pass hands the rows over; the second leaves them out and shows that the loader is
  // then used once.
  for (const bool held : {true, false}) {
    const qint64 id = draft(Json::object(), 2);
    const QPointer<BackendClient> c(&client);
    // Kept apart from the counting wrapper below, so the test's own readings do not raise the
    // count.
    const InvoicePdfLoader reading = InvoiceDocumentService::backendLoader(c);
    // Counter and drawn texts are shared pointers because the lambdas that fill them are kept
    // inside the document service while the test reads the results.
    auto loads = std::make_shared<int>(0);
    auto drawn = std::make_shared<QStringList>();
    auto documents = std::make_shared<InvoiceDocumentService>(
        [reading, loads](qint64 invoiceId) {
          ++*loads;
          return reading(invoiceId);
        },
        InvoiceDocumentService::backendStore(c),
        [drawn](InvoicePdfInputs inputs, InvoiceLayoutChoice) -> QCoro::Task<QByteArray> {
          drawn->append(drawnFrom(inputs));
          co_return drawnPdf(inputs.invoice.publicInvoiceNumber.value_or(QString()));
        });
    documents->setPictureLoader(InvoiceDocumentService::backendPictures(c));
    InvoiceIssuing service(c, std::make_shared<InvoiceNumberService>(c), documents, std::make_shared<TrackingService>(c));
    InvoiceIssueRequest r = request(id);
    if (held) {
      // The editor's rows: those it has just saved.
      const std::optional<InvoicePdfInputs> saved = await(reading(id));
      ASSERT_TRUE(saved.has_value());
      // These rows were read before issuing and still describe an unnumbered draft. The service
      // has to bring number and status up to date in them before drawing.
      r.held = *saved;
    }
    const Result<QString> outcome = await(service.issueAndSend(r));
    ASSERT_TRUE(outcome.hasValue()) << held << ": " << outcome.error().text.toStdString();
    EXPECT_EQ(*loads, held ? 0 : 1) << held;
    ASSERT_EQ(drawn->size(), 1) << held;
    // Read after issuing, so it holds the final number and status that the drawn text must match.
    const std::optional<InvoicePdfInputs> anew = await(reading(id));
    ASSERT_TRUE(anew.has_value());
    EXPECT_EQ(drawn->first(), drawnFrom(*anew)) << held;
    // Status is the second field of the text. This rules out that both sides agree merely because
    // both still say draft.
    EXPECT_TRUE(drawn->first().contains(QLatin1String("issued|"))) << drawn->first().toStdString();
    // Stored where the invoice's PDF is looked up.
    EXPECT_TRUE(await(documents->hasStoredPdf(id))) << held;
  }
  EXPECT_EQ(fx.outbox().size(), 2);
}

}  // namespace
}  // namespace tolvane
