// Taking an issued invoice back: which invoices may be cancelled and with
// which text, the links between the pair, what the builders picture, and
// the service against the local backend (the cancellation invoice it
// answers, the refusals the backend gives, the PDF that never fails it).

#include "../../data/tests/RepositoryFixture.h"

#include "billing/InvoiceDocumentService.h"
#include "billing/cancel/InvoiceCancellation.h"
#include "documents/tests/pdftools_fixture.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"
#include "model/InvoiceLinks.h"
#include "model/InvoiceTexts.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// Sets only what the rules under test look at; the id is 7 unless a test replaces it.
Invoice invoiceWith(const QString& status, const QString& type = QStringLiteral("prescription"), bool deleted = false,
                    std::optional<QString> notes = std::nullopt) {
  Invoice i;
  i.id = 7;
  i.status = status;
  i.type = type;
  i.deleted = deleted;
  i.notes = notes;
  return i;
}

// Shared by the rule's test and the service's, so both must give the same wording.
const QString kDraftText =
    QStringLiteral("Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet.");

// The order of the rules shows where two apply: a deleted draft and a deleted cancellation invoice
// are both refused as deleted. " Paid " and " STORNO" show that status and type are compared
// without regard to outer spaces and case. A cancellation named in the notes refuses the invoice
// even while its status still says issued.
TEST(InvoiceCancellationRefusal, TheFirstRuleThatAppliesDecides) {
  struct Case {
    const char* what;
    Invoice invoice;
    std::optional<QString> refusal;
  };
  const Case cases[] = {
      {"an issued invoice", invoiceWith("issued"), std::nullopt},
      {"a paid invoice", invoiceWith(" Paid "), std::nullopt},
      {"a draft", invoiceWith("draft"), kDraftText},
      {"an open invoice", invoiceWith("open"), kDraftText},
      {"a deleted draft: deleted first", invoiceWith("draft", "prescription", true), QStringLiteral("Die Rechnung wurde gelöscht.")},
      {"a deleted cancellation invoice", invoiceWith("issued", "storno", true), QStringLiteral("Die Rechnung wurde gelöscht.")},
      {"a cancellation invoice", invoiceWith("issued", " STORNO"),
       QStringLiteral("Eine Stornorechnung lässt sich nicht noch einmal stornieren.")},
      {"a cancelled invoice", invoiceWith("cancelled"), QStringLiteral("Die Rechnung wurde bereits storniert.")},
      {"an issued invoice that already names its cancellation",
       invoiceWith("issued", "prescription", false, QStringLiteral("{\"appointment_ids\":[],\"cancelled_by_invoice_id\":9}")),
       QStringLiteral("Die Rechnung wurde bereits storniert.")},
  };
  for (const Case& c : cases) EXPECT_EQ(invoiceCancellationRefusal(c.invoice), c.refusal) << c.what;
}

TEST(InvoiceCancellationLinks, EachOfThePairLeadsToTheOther) {
  using L = InvoiceCancellationLink;
  struct Case {
    const char* what;
    Invoice invoice;
    std::optional<L> link;
  };
  // The id is accepted as text ("4") and as a number (12). Type and status decide whether a link
  // is read at all: an issued invoice of type "prescription" gets none although its notes hold
  // cancels_invoice_id. Notes that cannot be parsed give no link and no error.
  const Case cases[] = {
      {"a cancellation invoice", invoiceWith("issued", "storno", false, QStringLiteral("{\"appointment_ids\":[],\"cancels_invoice_id\":\"4\"}")),
       L{4, QStringLiteral("Zur stornierten Rechnung")}},
      {"a cancelled invoice", invoiceWith("cancelled", "prescription", false, QStringLiteral("{\"cancelled_by_invoice_id\":12}")),
       L{12, QStringLiteral("Zur Stornorechnung")}},
      {"a cancelled invoice without its link", invoiceWith("cancelled"), std::nullopt},
      {"an issued invoice", invoiceWith("issued", "prescription", false, QStringLiteral("{\"cancels_invoice_id\":4}")), std::nullopt},
      {"unreadable notes", invoiceWith("cancelled", "prescription", false, QStringLiteral("kaputt")), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(invoiceCancellationLink(c.invoice), c.link) << c.what;
}

// The total follows from quantity and unit price: 3 at 4500 cents make 13500.
InvoiceItem itemOf(qint64 id, std::optional<qint64> appointment, qint64 quantity, qint64 unit, const char* text) {
  InvoiceItem i;
  i.id = id;
  i.officeId = 3;
  i.appointmentId = appointment;
  i.quantity = quantity;
  i.unitPriceCents = unit;
  i.totalCents = quantity * unit;
  i.description = QString::fromUtf8(text);
  return i;
}

// The sign goes into the price and not into the count: 3 × -4500 gives -13500, and the quantity
// stays 3. The new item has no id, as it is a row still to be stored, and takes its time from
// `now`.
TEST(InvoiceCancellationBuilders, TheNegatedItemKeepsItsAppointmentAndCount) {
  Invoice stored = invoiceWith("issued");
  // `stored` plays the cancellation invoice, so 8 is the invoice the negated item must belong to.
  stored.id = 8;
  const DateTime now = DateTime::utc(2026, 12, 14, 10);
  const InvoiceItem negated = buildCancellationItem(itemOf(1, 30, 3, 4500, "KG"), stored, now);
  EXPECT_EQ(negated.description, QStringLiteral("Storno: KG"));
  EXPECT_EQ(negated.quantity, 3);
  EXPECT_EQ(negated.unitPriceCents, -4500);
  EXPECT_EQ(negated.totalCents, -13500);
  EXPECT_EQ(negated.invoiceId, 8);
  EXPECT_EQ(negated.appointmentId, std::optional<qint64>(30));
  EXPECT_EQ(negated.createdAt, now);
  EXPECT_FALSE(negated.id);
}

TEST(InvoiceCancellationTexts, TheDoneToastNamesTheNumberWhenThereIsOne) {
  Invoice storno;
  storno.publicInvoiceNumber = QStringLiteral("R2612-58");
  EXPECT_EQ(cancellationDoneText(storno), QStringLiteral("Rechnung storniert — Stornorechnung R2612-58 angelegt."));
  // A number of blanks only counts as none; otherwise the toast would announce a cancellation
  // invoice with a gap where its number belongs.
  storno.publicInvoiceNumber = QStringLiteral("  ");
  EXPECT_EQ(cancellationDoneText(storno), QStringLiteral("Rechnung storniert."));
  storno.publicInvoiceNumber.reset();
  EXPECT_EQ(cancellationDoneText(storno), QStringLiteral("Rechnung storniert."));
}

class InvoiceCancellationServiceTest : public testing::RepositoryTest {
 protected:
  // The patient comes first because each invoice row the tests insert refers to its id.
  void SetUp() override {
    signIn();
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Roth"}});
  }
  // One item of 2 × 4500 cents makes up the total of 9000, so a full cancellation has to come to
  // -9000. Tests that store more than one invoice can pass a number of their own.
  qint64 issuedInvoice(const char* status = "issued", const char* number = "R0001-1") {
    const qint64 id = insertBackend("invoice", Json{{"patient_id", patient}, {"status", status}, {"type", "prescription"},
                                                    {"total_cents", 9000}, {"public_invoice_number", number},
                                                    {"deleted", false}});
    // The application writes descriptions encrypted.
    const Json item = FieldCipher::instance().encryptRow(
        QStringLiteral("invoice_item"), Json{{"invoice_id", id}, {"quantity", 2}, {"unit_price_cents", 4500},
                                             {"total_cents", 9000}, {"description", "KG 45 Min."}, {"deleted", false}});
    insertBackend("invoice_item", item);
    return id;
  }
  // Reads and decrypts the backend's row at the moment of the call. The result is a snapshot:
  // later changes on the backend show only after another loaded().
  Invoice loaded(qint64 id) {
    return Invoice::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("invoice"), backendRow("invoice", id)));
  }
  // Without a filer the service gets an empty one, for tests that have no interest in the PDF. The
  // client is held by QPointer, which turns null if the client is destroyed first.
  InvoiceCancellationService service(InvoiceCancellationService::PdfFiler filer = {}) {
    const QPointer<BackendClient> c(&client);
    return InvoiceCancellationService(c, InvoiceCancellationService::backendItems(c), std::move(filer));
  }
  qint64 patient = 0;
};

TEST_F(InvoiceCancellationServiceTest, TheBackendsCancellationInvoiceComesBackNumberedWithReadableItems) {
  const qint64 id = issuedInvoice("paid");
  int filed = 0;
  // The inner lambda has no co_ keyword and so is no coroutine: the exception leaves the filer at
  // the call, before there is a task to await. The count goes up first, so `filed` proves that the
  // filer was reached even though it failed.
  auto svc = service([&filed](qint64) -> QCoro::Task<void> {
    ++filed;
    return []() -> QCoro::Task<void> { throw std::runtime_error("kein Renderer"); }();
  });
  const Result<Invoice> r = await(svc.cancel(loaded(id)));
  // Stops the test here on a refusal, since the lines below read the invoice through r.
  ASSERT_TRUE(r) << r.error().text.toStdString();
  EXPECT_EQ(r->type, QStringLiteral("storno"));
  EXPECT_EQ(r->totalCents, -9000);
  EXPECT_TRUE(r->publicInvoiceNumber.has_value());
  EXPECT_EQ(InvoiceLinks::parse(r->notes).cancelsInvoiceId, std::optional<qint64>(id));
  // The PDF failed and the cancellation still stands.
  EXPECT_EQ(filed, 1);
  // Read again from the backend, as `r` is the new cancellation invoice and not the one taken
  // back.
  EXPECT_EQ(loaded(id).status, QStringLiteral("cancelled"));
  // Its item text is the application's "Storno: " text, readable after decryption.
  bool found = false;
  // The table holds the original's item as well, so rows of other invoices are passed over.
  // `found` keeps the test from succeeding when no item belongs to the cancellation invoice.
  for (const Json& row : backendRows(QStringLiteral("invoice_item"))) {
    if (row.value("invoice_id", Json(nullptr)) != Json(*r->id)) continue;
    found = true;
    const InvoiceItem item = InvoiceItem::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("invoice_item"), row));
    EXPECT_EQ(item.description, QStringLiteral("Storno: KG 45 Min."));
    // The decrypted text alone would not show how it was stored, so the raw row is checked too:
    // the description must be encrypted on the backend.
    EXPECT_TRUE(FieldCipher::isEncrypted(row["description"])) << row.dump();
  }
  EXPECT_TRUE(found);
}

TEST_F(InvoiceCancellationServiceTest, RefusalsArriveAsTheirTexts) {
  // Refused here before a request: a draft.
  const qint64 draft = insertBackend("invoice", Json{{"patient_id", patient}, {"status", "draft"}, {"total_cents", 1}});
  Result<Invoice> r = await(service().cancel(loaded(draft)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, kDraftText);
  // Refused by the backend: the local copy was still issued when another
  // device cancelled the invoice.
  const qint64 id = issuedInvoice();
  // Taken before the first cancel, so it still says "issued" when it is used a second time. The
  // local rule lets it through and the refusal has to come from the backend, with the same text
  // the local rule uses for a cancelled invoice.
  const Invoice stale = loaded(id);
  ASSERT_TRUE(await(service().cancel(stale)));
  r = await(service().cancel(stale));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, QStringLiteral("Die Rechnung wurde bereits storniert."));
  // An invoice without id.
  Invoice unsaved = stale;
  // The copy still reads as issued, so its status gives no reason to refuse; the missing id does.
  unsaved.id.reset();
  r = await(service().cancel(unsaved));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, QStringLiteral("Die Rechnung konnte nicht zugeordnet werden."));
}

// The cancellation invoice's PDF as the cancellation files it: made from
// the rows on the backend, read back from the store.
TEST_F(InvoiceCancellationServiceTest, TheFiledCancellationNamesTheCancelledInvoiceAndBillsNothing) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  // Answers what is missing, so an empty text means success. It runs before anything is rendered.
  const QString missingFonts = documents::testing::registerDocumentFonts();
  ASSERT_TRUE(missingFonts.isEmpty()) << missingFonts.toStdString();
  FileCipher::install(testing::kTestKey);  // stored documents are encrypted
  const QPointer<BackendClient> c(&client);
  // Renders for real, unlike the failing filer above. Inputs and layout are taken by value and so
  // live in the coroutine's frame while it runs.
  auto documents = InvoiceDocumentService::overBackend(c, [](InvoicePdfInputs in, InvoiceLayoutChoice layout) -> QCoro::Task<QByteArray> {
    co_return renderInvoiceDocument(in, layout);
  });
  struct Case {
    const char* what;
    const char* number;
    Json serviceDates;
    QStringList shown;
    QStringList absent;
  };
  // Without treatment dates the cancellation must print neither the notice about missing
  // appointments nor the heading for them. With dates, "2026-12-28" must appear in German form as
  // 28.12.2026. Each case has its own invoice number, as both rows end up in the same backend.
  const Case cases[] = {
      {"an invoice without treatment dates", "R0001-7", Json(nullptr), {},
       {QStringLiteral("Keine abrechenbaren Termine"), QStringLiteral("BEHANDLUNGSTERMINE")}},
      {"an invoice with its treatment dates", "R0001-8", Json("[\"2026-12-28\",\"2026-12-30\"]"),
       {QStringLiteral("28.12.2026"), QStringLiteral("30.12.2026")}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const qint64 id = issuedInvoice("issued", k.number);
    // The first case leaves the column unset. The dates are encrypted as a row of "invoice",
    // because loaded() decrypts the row by the same table name.
    if (!k.serviceDates.is_null())
      fx.backend().updateRow(QStringLiteral("invoice"), id,
                             FieldCipher::instance().encryptRow(QStringLiteral("invoice"), Json{{"service_dates", k.serviceDates}}));
    // Loaded after the dates were written, so the invoice handed to cancel() includes them.
    const Invoice original = loaded(id);
    // The service is passed on as a parameter, so the inner coroutine's frame shares ownership of
    // it and keeps it alive across the co_await, whatever happens to the outer lambda.
    auto svc = service([documents](qint64 stornoId) -> QCoro::Task<void> {
      return [](std::shared_ptr<InvoiceDocumentService> d, qint64 i) -> QCoro::Task<void> {
        // The filed document is not looked at here; if none was stored, the check on `pdf` below
        // fails.
        QCoro::Task<std::optional<InvoicePdfDocument>> filing = d->storeInvoicePdf(i);
        co_await std::move(filing);
      }(documents, stornoId);
    });
    const Result<Invoice> storno = await(svc.cancel(original));
    ASSERT_TRUE(storno) << storno.error().text.toStdString();
    // The cancellation invoice is loaded again by its id, so the PDF is looked up with the row as
    // it stands after the filing and not with the answer of cancel().
    const std::optional<InvoicePdfDocument> pdf = await(documents->loadStoredInvoicePdf(loaded(*storno->id)));
    ASSERT_TRUE(pdf.has_value());
    // "-layout" keeps the text in its place on the page, and the final "-" sends it to standard
    // output instead of a file.
    const QString text = documents::testing::runPdfTool(
        pdftotext, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf->bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("Stornorechnung"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Diese Stornorechnung hebt die Rechnung Nr. ") +
                              invoiceDisplayNumber(original) + QStringLiteral(" auf.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Storno: KG 45 Min.")));
    // Wording that asks for payment has no place on a cancellation. It is searched without regard
    // to case, so a capital at the start of a sentence does not hide it; k.absent adds the words
    // of the single case.
    for (const QString& word : QStringList{QStringLiteral("Ich erlaube mir"), QStringLiteral("zu berechnen"),
                                           QStringLiteral("Zahlungsziel"), QStringLiteral("zahlbar"),
                                           QStringLiteral("QR-Code")} + k.absent)
      EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << word.toStdString() << "\n" << text.toStdString();
    for (const QString& word : k.shown) EXPECT_TRUE(text.contains(word)) << word.toStdString() << "\n" << text.toStdString();
  }
}

}  // namespace
}  // namespace tolvane
