// The invoice services against the local backend: the public number and
// the counter setting as the client sees them, the storage link identity,
// and the decisions of the invoice PDF store over the real bucket.

#include "../../data/tests/RepositoryFixture.h"
#include "IssuedInvoiceRows.h"

#include "billing/BillingRegistration.h"
#include "billing/InvoiceDocumentService.h"
#include "billing/InvoiceNumberService.h"
#include "InvoiceEditorTestSupport.h"
#include "documents/PdfLayoutContext.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/InvoicePdfSource.h"
#include "model/FileCipher.h"
#include "model/InvoiceTexts.h"
#include "ui/KitServices.h"

#include <QBuffer>
#include <QImage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testing::await;

// A link has an identity when the first "object" segment is followed by a mode, a bucket and an
// object path. Mode, query and fragment don't count towards it, so a signed link with its token
// matches the public link of the same file. Links without an identity are compared by their text.
// The table runs pairs through the comparison; the lines after it pin the two functions for path
// and cache key.
TEST(StorageLinkIdentity, ASignedLinkNamesTheObjectOfTheLinkItWasSignedFor) {
  const QString base = QStringLiteral("https://x.test/storage/v1/object/");
  struct Case {
    const char* what;
    QString candidate, requested;
    bool same;
  };
  // In the "object twice" row the first "object" leaves documents/object/x/y on both sides.
  // Counting from the second would leave just x/y, too short for an identity, and the texts differ
  // in sign and public, so the answer would turn to false.
  const Case cases[] = {
      {"signed and public links of one object", base + "sign/documents/4/invoices/a.pdf?token=abc",
       base + "public/documents/4/invoices/a.pdf", true},
      {"another bucket", base + "sign/images/4/invoices/a.pdf?token=abc", base + "public/documents/4/invoices/a.pdf",
       false},
      {"another object path", base + "sign/documents/4/invoices/b.pdf", base + "public/documents/4/invoices/a.pdf",
       false},
      {"two segments after object, different texts", base + "sign/documents", base + "public/documents", false},
      {"two segments after object, equal texts", base + "public/documents", base + "public/documents", true},
      {"outside the storage, equal", "https://x.test/logo.png", "https://x.test/logo.png", true},
      {"outside the storage, different", "https://x.test/logo.png?v=2", "https://x.test/logo.png", false},
      {"object twice: the first counts", base + "sign/documents/object/x/y", base + "public/documents/object/x/y", true},
      {"a percent escape equals the plain segment", base + "sign/documents/4/R%65chnung.pdf",
       base + "public/documents/4/Rechnung.pdf", true},
      {"a candidate without identity", "https://x.test/elsewhere", base + "public/documents/4/a.pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSameStorageObject(c.candidate, c.requested), c.same) << c.what;
  EXPECT_EQ(storageObjectPath(base + "sign/documents/4/invoices/a.pdf?token=t#f"),
            std::optional<QString>(QStringLiteral("documents/4/invoices/a.pdf")));
  // A mode and a bucket without an object path give no identity. That is why the two rows with
  // "two segments after object" above are decided by equal or different text.
  EXPECT_EQ(storageObjectPath(base + "public/documents"), std::nullopt);
  EXPECT_EQ(storageObjectPath(QStringLiteral("https://x.test/Object/a/b/c")), std::nullopt);  // case-sensitive
  // The key is the prefix plus the link exactly as given: blanks around it stay, and an empty link
  // yields the bare prefix.
  EXPECT_EQ(storageFileCacheKey(QStringLiteral(" https://x.test/a ")), QStringLiteral("v2| https://x.test/a "));
  EXPECT_EQ(storageFileCacheKey(QString()), QStringLiteral("v2|"));
}

// Base for the tests that need a signed-in practice with one patient. Rows are put straight into
// the local backend and results are read back from it, so a test sees what the server holds and
// not what the client believes.
class InvoiceServicesTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // The practice must be loaded before a test runs, as the counter test dereferences
    // currentOffice(). A fatal failure here keeps the test body from running.
    ASSERT_EQ(await(offices().loadOffice()), std::optional<qint64>(office()));
    patient = insertBackend("patient", Json{{"first_name", "Eva"}});
  }
  // Inserts a draft for the fixture's patient with the given fields and returns its id. The shared
  // helper takes a callable because insertBackend belongs to the fixture. With items at 0 the
  // invoice has no lines, which the number test and the test of the total's line depend on.
  qint64 invoice(const Json& fields, int items = 1) {
    const auto insert = [this](const QString& table, Json r) { return insertBackend(table, std::move(r)); };
    return testing::insertDraftInvoice(insert, patient, fields, items);
  }
  // Reads the next number to be handed out from the server's row, past the client's copy; a row
  // without the field counts as 0.
  qint64 storedCounter() {
    const Json row = backendRow("office", office());
    return row.value("invoice_number_next", Json(0)).get<qint64>();
  }
  qint64 patient = 0;
};

// Two drafts with lines get 1 and 2, and asking again for the first returns the number it already
// has. The office starts with its counter at 1, so the checks depend on this order of calls.
TEST_F(InvoiceServicesTest, TheNumberServiceHandsOutTheServersNumberAndNoneOnARefusal) {
  const InvoiceNumberService numbers{QPointer<BackendClient>(&client)};
  const qint64 first = invoice({});
  const auto number = await(numbers.assignPublicNumber(first));
  ASSERT_TRUE(number.has_value());
  EXPECT_TRUE(number->endsWith(QStringLiteral("-1"))) << number->toStdString();
  EXPECT_EQ(await(numbers.assignPublicNumber(first)), number);
  // section('-', 1) keeps what follows the first hyphen, so R2503-2 gives 2 and the check doesn't
  // depend on the part in front. A missing number becomes an empty text and fails the comparison.
  EXPECT_EQ(await(numbers.assignPublicNumber(invoice({}))).value_or(QString()).section('-', 1), QStringLiteral("2"));
  // A draft without items gets none, and nothing is raised.
  EXPECT_EQ(await(numbers.assignPublicNumber(invoice({}, 0))), std::nullopt);
  // Two numbers were handed out, so 3 is next. A repeated request or a refused draft that used up
  // a number would show here as a higher value.
  EXPECT_EQ(storedCounter(), 3);
}

// The rows share one counter and must run in this order. After 40 and 41, setting 41 again is
// accepted because an equal value is not smaller, while 12 is refused. 0 and -3 are smaller than
// 41 too, yet they get the text about the minimum of 1, so that rule takes precedence.
TEST_F(InvoiceServicesTest, TheCounterSettingRefusesASmallerValueWithTheServersText) {
  struct Case {
    qint64 next;
    std::optional<QString> refusal;
    qint64 stored;
  };
  const Case cases[] = {
      {40, std::nullopt, 40},
      {41, std::nullopt, 41},
      {41, std::nullopt, 41},
      {12, QStringLiteral("Die Rechnungsnummer darf nicht kleiner werden."), 41},
      {0, QStringLiteral("Die Rechnungsnummer muss mindestens 1 sein."), 41},
      {-3, QStringLiteral("Die Rechnungsnummer muss mindestens 1 sein."), 41},
  };
  for (const Case& c : cases) {
    const Result<void> r = await(offices().setNextInvoiceNumber(c.next));
    if (c.refusal) {
      ASSERT_FALSE(r.hasValue()) << c.next;
      EXPECT_EQ(r.error(), Error::refused(*c.refusal)) << c.next;
    } else {
      EXPECT_TRUE(r.hasValue()) << c.next;
    }
    EXPECT_EQ(storedCounter(), c.stored) << c.next;
    // The loaded practice on the client follows an accepted value without a new load, and keeps
    // the former one after a refusal.
    EXPECT_EQ(offices().currentOffice()->invoiceNumberNext, std::optional<qint64>(c.stored)) << c.next;
  }
}

// A renderer that writes which layout it drew, and counts.
struct RecordingRenderer {
  // Shared, so that the function returned by renderer() and the test look at the same list, even
  // after the service has taken its own copy of that function.
  std::shared_ptr<QList<InvoiceLayoutChoice>> calls = std::make_shared<QList<InvoiceLayoutChoice>>();
  InvoiceLayoutRenderer renderer() const {
    auto log = calls;
    // This lambda is no coroutine itself: it logs the layout at the call and then returns a task.
    // The bytes go into the inner coroutine as a parameter, which its frame keeps; a capture would
    // be gone with the temporary lambda.
    return [log](InvoicePdfInputs inputs, InvoiceLayoutChoice layout) -> QCoro::Task<QByteArray> {
      log->append(layout);
      // The text names the inputs that reached the renderer, so tests can search the bytes for
      // them; the flags print as 0 or 1. It begins like a PDF, which gives the check of the file
      // on disk something to look for.
      const QByteArray bytes = QStringLiteral("%PDF-1.4 invoice %1 type %2 stationery %3 nosender %4 paid %5")
                                   .arg(inputs.invoice.id.value_or(0))
                                   .arg(int(inputs.type))
                                   .arg(layout.stationery)
                                   .arg(layout.hideSenderLine)
                                   .arg(inputs.paidCents)
                                   .toUtf8();
      return [](QByteArray b) -> QCoro::Task<QByteArray> { co_return b; }(bytes);
    };
  }
};

// Joins the real loader and the real bucket with a renderer that records, so the number of calls
// tells whether a document was drawn or came from the store. Tests that need a real PDF take
// drawingService(), which works on the same store.
class InvoiceDocumentsTest : public InvoiceServicesTest {
 protected:
  void SetUp() override {
    InvoiceServicesTest::SetUp();
    // The key has to be in place before a test stores a file: the store writes envelopes to the
    // bucket and hands the plain bytes back.
    FileCipher::install(testing::kTestKey);
    store = InvoiceDocumentService::backendStore(QPointer<BackendClient>(&client));
    service = std::make_shared<InvoiceDocumentService>(InvoiceDocumentService::backendLoader(QPointer<BackendClient>(&client)),
                                                       store, renderer.renderer());
  }
  // Changes the practice's row on the backend, not the client's copy. Call it before the document
  // is requested, since the flags decide which forms are drawn and stored.
  void ownStationery(bool hideSender) {
    fx.backend().updateRow("office", office(), Json{{"uses_own_letter_stationery", true}, {"hide_letter_sender_line", hideSender}});
  }
  // Looks into the store without going through the service, so nothing is drawn or stored by
  // asking. Invoice id and practice are enough to build the path; a file that isn't there comes
  // back as nullopt.
  std::optional<QByteArray> storedFile(qint64 id, bool stationery, bool noSender) {
    Invoice inv;
    inv.id = id;
    inv.officeId = office();
    return await(store.lookup(invoicePdfStoragePath(inv, stationery, noSender)));
  }
  std::optional<InvoicePdfDocument> pdf(qint64 id, InvoicePdfOptions options = {}) {
    return await(service->invoicePdf(id, options));
  }
  // The service over the application's own renderer.
  std::shared_ptr<InvoiceDocumentService> drawingService() {
    return std::make_shared<InvoiceDocumentService>(
        InvoiceDocumentService::backendLoader(QPointer<BackendClient>(&client)), store,
        [](InvoicePdfInputs inputs, InvoiceLayoutChoice layout) -> QCoro::Task<QByteArray> {
          co_return renderInvoiceDocument(inputs, layout);
        });
  }
  RecordingRenderer renderer;
  InvoicePdfStore store;
  std::shared_ptr<InvoiceDocumentService> service;
};

TEST_F(InvoiceDocumentsTest, AnIssuedInvoiceIsStoredPlainAndOnStationeryAndThenServedFromTheStore) {
  ownStationery(false);
  const qint64 id = invoice({{"status", "issued"}, {"public_invoice_number", "R2503-7"}});
  const auto first = pdf(id);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->fileName, QStringLiteral("R2503-7.pdf"));
  // The pairs read stationery, then hidden sender line. One request draws both forms, the plain
  // one first, because the practice has its own stationery; the caller gets the plain one.
  EXPECT_EQ(*renderer.calls, (QList<InvoiceLayoutChoice>{{false, false}, {true, false}}));
  EXPECT_EQ(storedFile(id, false, false), first->bytes);
  ASSERT_TRUE(storedFile(id, true, false).has_value());
  EXPECT_TRUE(storedFile(id, true, false)->contains("stationery 1"));

  // Printing takes the stored stationery variant, saving the stored plain one: nothing is drawn again.
  InvoicePdfOptions print;
  print.stationeryLayout = true;
  EXPECT_EQ(pdf(id, print)->bytes, *storedFile(id, true, false));
  EXPECT_EQ(pdf(id)->bytes, first->bytes);
  // Still the two calls of the first request: the print and the second plain request were both
  // answered from the store.
  EXPECT_EQ(renderer.calls->size(), 2);
  EXPECT_TRUE(await(service->hasStoredPdf(id)));
}

TEST_F(InvoiceDocumentsTest, AStoredInvoiceIsEnvelopedOnDiskAndNoOtherPracticeReadsIt) {
  ownStationery(false);
  const qint64 id = invoice({{"status", "issued"}, {"public_invoice_number", "R2503-9"}});
  const auto stored = await(service->storeInvoicePdf(id));
  ASSERT_TRUE(stored.has_value());
  Invoice inv;
  inv.id = id;
  inv.officeId = office();
  const QString path = invoicePdfStoragePath(inv, false, false);
  // The practice's id is the first folder: invoice 12 of practice 4 lies at
  // 4/invoices/invoice_12.pdf. Files already stored are found by this path, so a change to it
  // would leave them behind.
  EXPECT_EQ(path, QStringLiteral("%1/invoices/invoice_%2.pdf").arg(office()).arg(id));
  // On the server's disk only the envelope, never the PDF.
  QFile onDisk(fx.dataDir() + QStringLiteral("/storage/documents/") + path);
  ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly)) << onDisk.fileName().toStdString();
  const QByteArray raw = onDisk.readAll();
  EXPECT_TRUE(FileCipher::isEnveloped(raw));
  EXPECT_FALSE(raw.contains("%PDF"));
  // Read through the store, the same file is the PDF again, byte for byte, so the envelope is
  // opened on the way back.
  EXPECT_EQ(storedFile(id, false, false), stored->bytes);
  // Another practice's administrator is refused the path.
  const backend::PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString token = fx.signIn(other);
  const backend::HttpResult theirs = fx.request("GET", QStringLiteral("/storage/v1/object/documents/") + path, {}, token);
  // The other administrator is properly signed in, so the refusal comes from the practice and not
  // from a missing login. Either status will do; the body must not carry the PDF.
  EXPECT_TRUE(theirs.status == 403 || theirs.status == 404) << theirs.status;
  EXPECT_FALSE(theirs.body.contains("%PDF"));
}

TEST_F(InvoiceDocumentsTest, AStoredPdfIsLookedUpOnlyForIssuedPaidOrCancelledInvoices) {
  QStringList asked;
  InvoicePdfStore counting = store;
  // Only this copy of the store notes its paths; the fixture's service keeps the plain one. The
  // list is captured by reference and therefore declared before the service that uses it.
  counting.lookup = [this, &asked](QString path) {
    asked << path;
    return store.lookup(std::move(path));
  };
  auto looking = std::make_shared<InvoiceDocumentService>(
      InvoiceDocumentService::backendLoader(QPointer<BackendClient>(&client)), counting, renderer.renderer());
  const qint64 id = invoice({{"status", "issued"}, {"public_invoice_number", "R2503-11"}});
  // The file is stored first, so a document does exist while the drafts are asked for. The row
  // stays issued throughout; the status under test is the one in the invoice passed in.
  ASSERT_TRUE(await(service->storeInvoicePdf(id)).has_value());
  Invoice inv;
  inv.id = id;
  inv.officeId = office();
  inv.publicInvoiceNumber = QStringLiteral("R2503-11");
  for (const char* status : {"draft", "open"}) {
    inv.status = QString::fromLatin1(status);
    EXPECT_EQ(await(looking->loadStoredInvoicePdf(inv)), std::nullopt) << status;
  }
  EXPECT_TRUE(asked.isEmpty()) << "the store is not asked for a draft";
  // The status is matched without regard to case or surrounding blanks, hence " Paid ", and both
  // spellings of cancelled count.
  for (const char* status : {"issued", " Paid ", "cancelled", "canceled"}) {
    inv.status = QString::fromLatin1(status);
    const auto found = await(looking->loadStoredInvoicePdf(inv));
    ASSERT_TRUE(found.has_value()) << status;
    EXPECT_EQ(found->fileName, QStringLiteral("R2503-11.pdf"));
  }
  EXPECT_EQ(asked.first(), QStringLiteral("%1/invoices/invoice_%2.pdf").arg(office()).arg(id));
}

TEST_F(InvoiceDocumentsTest, ADraftIsRenderedOnlyWhenAskedAndNeverStored) {
  ownStationery(true);
  const qint64 id = invoice({});
  // A plain request for a draft gives nothing and doesn't reach the renderer; regenerate is what
  // allows the drawing.
  EXPECT_EQ(pdf(id), std::nullopt);
  EXPECT_TRUE(renderer.calls->isEmpty());
  InvoicePdfOptions regenerate;
  regenerate.regenerate = true;
  const auto drawn = pdf(id, regenerate);
  ASSERT_TRUE(drawn.has_value());
  // Without a public number the file is named after the invoice's id, filled up to four digits
  // behind a fixed 0: id 7 gives R2503-00007.pdf.
  EXPECT_EQ(drawn->fileName, QStringLiteral("R2503-0%1.pdf").arg(id, 4, 10, QLatin1Char('0')));
  // One drawing only: as a draft is not stored, the stationery form isn't made along with it. The
  // hidden sender line applies to the plain layout as well.
  EXPECT_EQ(*renderer.calls, (QList<InvoiceLayoutChoice>{{false, true}}));
  EXPECT_EQ(storedFile(id, false, false), std::nullopt);
  EXPECT_FALSE(await(service->hasStoredPdf(id)));
  // A preview draws the stationery form and stores nothing either.
  InvoicePdfOptions preview;
  preview.previewOnly = true;
  preview.regenerate = true;
  EXPECT_TRUE(pdf(id, preview)->bytes.contains("stationery 1 nosender 1"));
  EXPECT_EQ(storedFile(id, true, true), std::nullopt);
  // Stored on request after issuing, whatever the status then reads.
  ASSERT_TRUE(await(service->storeInvoicePdf(id)).has_value());
  // The plain file lies under the path without flags although the practice hides its sender line;
  // the stationery file has both flags in its path. A lookup has to use the same pair as the store
  // did.
  EXPECT_TRUE(storedFile(id, false, false).has_value());
  EXPECT_TRUE(storedFile(id, true, true).has_value());
}

TEST_F(InvoiceDocumentsTest, ACancellationInvoiceIsRenderedWithoutBeingAskedAndStored) {
  const qint64 id = invoice({{"status", "issued"}, {"type", "storno"}, {"total_cents", -5000}});
  const auto first = pdf(id);
  ASSERT_TRUE(first.has_value());
  // One drawing, not two, because this practice has not been given its own stationery. The count
  // stays at 1 after the second request, which the store answers.
  EXPECT_EQ(renderer.calls->size(), 1);
  EXPECT_EQ(storedFile(id, false, false), first->bytes);
  EXPECT_EQ(pdf(id)->bytes, first->bytes);
  EXPECT_EQ(renderer.calls->size(), 1);
  // Without the practice's own stationery there is no second variant.
  EXPECT_EQ(storedFile(id, true, false), std::nullopt);
}

TEST_F(InvoiceDocumentsTest, TheLettersAreDrawnWithTheLetterheadAndNeverStored) {
  ownStationery(false);
  // The slash and the two dots in the number would act as path parts in a file name; the loop
  // checks that neither gets into the letters' names.
  const qint64 id = invoice({{"status", "issued"}, {"public_invoice_number", "R25/03..7"}});
  struct Case {
    std::function<QCoro::Task<std::optional<InvoicePdfDocument>>()> make;
    const char* fileName;
    const char* content;
  };
  // The functions are called inside the loop, so a letter is made when its row is checked. The
  // practice has its own stationery here, and still the letters must come with stationery 0. The
  // last row also follows the 1250 cents paid through to the renderer.
  const Case cases[] = {
      {[&] { return service->paymentReminderPdf(id); }, "_zahlungserinnerung.pdf", "type 1 stationery 0"},
      {[&] { return service->dunningPdf(id); }, "_mahnung.pdf", "type 2 stationery 0"},
      {[&] { return service->partialPaymentPdf(id, 1250); }, "_restzahlung.pdf", "type 3 stationery 0 nosender 0 paid 1250"},
  };
  for (const Case& c : cases) {
    const auto letter = await(c.make());
    ASSERT_TRUE(letter.has_value()) << c.fileName;
    EXPECT_TRUE(letter->fileName.endsWith(QLatin1String(c.fileName))) << letter->fileName.toStdString();
    EXPECT_FALSE(letter->fileName.contains(QLatin1Char('/')) || letter->fileName.contains(QStringLiteral("..")))
        << letter->fileName.toStdString();
    EXPECT_TRUE(letter->bytes.contains(c.content)) << letter->bytes.toStdString();
  }
  EXPECT_EQ(storedFile(id, false, false), std::nullopt);
  // An unknown invoice yields no document and no exception, for a letter as for the invoice
  // itself.
  EXPECT_EQ(await(service->dunningPdf(999999)), std::nullopt);
  EXPECT_EQ(pdf(999999), std::nullopt);
}

// What poppler reads in a PDF: its page count and its text; -1 pages when it
// reads no PDF.
struct PopplerView {
  int pages = -1;
  QString text;
};
// Writes the bytes to a temporary folder, which is removed on return, and runs pdfinfo and then
// pdftotext on the file. If writing fails, or pdfinfo can't start, takes over a minute or reports
// an error, pages stays at -1 and the text empty.
PopplerView readWithPoppler(const QByteArray& bytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("invoice.pdf"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  // Closing flushes what is still buffered; the tools run as separate processes and could
  // otherwise find a shortened file.
  file.close();
  PopplerView view;
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {path});
  if (!info.waitForFinished(60000) || info.exitCode() != 0) return view;
  for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("Pages:"))) view.pages = line.mid(6).trimmed().toInt();
  QProcess text;
  // The "-" sends the text to standard output, where it is read below, instead of into a file.
  text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  if (text.waitForFinished(60000)) view.text = QString::fromUtf8(text.readAllStandardOutput());
  return view;
}

TEST_F(InvoiceDocumentsTest, TheApplicationsRendererDrawsTheInvoiceDocumentThatIsStored) {
  ownStationery(false);
  auto real = drawingService();
  const qint64 id = invoice({{"status", "issued"}, {"public_invoice_number", "R2503-8"}});
  const auto first = await(real->invoicePdf(id, {}));
  ASSERT_TRUE(first.has_value());
  const PopplerView plain = readWithPoppler(first->bytes);
  EXPECT_GE(plain.pages, 1);
  EXPECT_TRUE(plain.text.contains(QStringLiteral("R2503-8"))) << plain.text.toStdString();
  // KG is the description of the line that the draft helper adds, so finding it shows that the
  // items were drawn and not just the head of the invoice.
  EXPECT_TRUE(plain.text.contains(QStringLiteral("KG"))) << plain.text.toStdString();
  EXPECT_EQ(storedFile(id, false, false), first->bytes);
  // The stationery form is drawn too, and differs from the plain one.
  const std::optional<QByteArray> stationery = storedFile(id, true, false);
  ASSERT_TRUE(stationery.has_value());
  EXPECT_GE(readWithPoppler(*stationery).pages, 1);
  EXPECT_NE(*stationery, first->bytes);
}

TEST_F(InvoiceDocumentsTest, TheLogoIsReadWithTheRowsAndAnUnreadableOneLeavesItOut) {
  QImage picture(24, 12, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const QString path = QStringLiteral("%1/logo.png").arg(office());
  // The logo takes the way of a real one: uploaded to the bucket, then named in the practice's row
  // by its public link, from which the loader fetches it.
  await(StorageClient(QPointer<BackendClient>(&client)).upload(QStringLiteral("branding"), path, png, StorageUploadOptions{}));
  const QString url = fx.baseUrl() + QStringLiteral("/storage/v1/object/public/branding/") + path;
  fx.backend().updateRow("office", office(), Json{{"invoice_logo_url", url.toStdString()}});
  const qint64 id = invoice({{"status", "issued"}});
  const InvoicePdfLoader load = InvoiceDocumentService::backendLoader(QPointer<BackendClient>(&client));
  const auto inputs = await(load(id));
  ASSERT_TRUE(inputs.has_value());
  EXPECT_EQ(inputs->logoBytes, png);
  // The changed link names no stored object. The load must still succeed with empty logo bytes, as
  // a logo that can't be fetched is no reason to go without the invoice.
  fx.backend().updateRow("office", office(), Json{{"invoice_logo_url", (url + QStringLiteral("-gone")).toStdString()}});
  const auto without = await(load(id));
  ASSERT_TRUE(without.has_value());
  EXPECT_TRUE(without->logoBytes.isEmpty());
}

// A logo that no decoder reads (a page of the storage in its place, say) is
// left out of the invoice, which still comes out in both forms; the practice
// is told once through a warning, not left to wonder where its logo went.
TEST_F(InvoiceDocumentsTest, AnInvoiceComesOutWithoutAnUnreadableLogoAndThePracticeIsToldOnce) {
  ownStationery(false);
  const QString path = QStringLiteral("%1/logo.png").arg(office());
  await(StorageClient(QPointer<BackendClient>(&client))
            .upload(QStringLiteral("branding"), path, QByteArray("<html>Seite nicht gefunden</html>"), StorageUploadOptions{}));
  fx.backend().updateRow("office", office(), Json{{"invoice_logo_url", (fx.baseUrl() + "/storage/v1/object/public/branding/" + path).toStdString()}});
  auto toasts = std::make_shared<editortest::RecordedToasts>();
  ui::KitServices services;
  services.toasts = toasts;
  // The recording toasts stand in for the application's until the end of this scope.
  const ui::KitServicesScope kit(services);
  QWidget window;
  window.show();
  installUnreadableLogoWarning();
  auto real = drawingService();
  const qint64 id = invoice({{"status", "issued"}, {"public_invoice_number", "R2503-9"}});
  const auto drawn = await(real->invoicePdf(id, {}));
  // The notice is shared by the whole process. It is cleared before the assertions, because a
  // failed ASSERT leaves the test at once and would pass the notice on to the tests that follow.
  documents::setUnreadableLogoNotice({});
  ASSERT_TRUE(drawn.has_value());
  EXPECT_TRUE(readWithPoppler(drawn->bytes).text.contains(QStringLiteral("R2503-9")));
  EXPECT_TRUE(storedFile(id, true, false).has_value());
  ASSERT_TRUE(testing::runUntil([&] { return !toasts->shown.isEmpty(); }));
  // The warning arrives through the event loop. Both forms are drawn with the bad logo, so a
  // second warning could still be queued; this pass lets it show up before the list is compared
  // with exactly one entry.
  QCoreApplication::processEvents();
  EXPECT_EQ(toasts->shown, QStringList{unreadableLogoWarningText()});
}

// The letter of a professional association's case goes to the accident
// insurer and names the insured patient; both are read with the invoice.
TEST_F(InvoiceDocumentsTest, TheLetterGoesToTheAccidentInsurerAndNamesThePatient) {
  // The fixture's patient has just a first name; the last name is needed for "Eva Roth" in the
  // drawn text.
  fx.backend().updateRow("patient", patient,
                         Json{{"last_name", "Roth"}, {"street", "Lindenweg"}, {"house_number", "3"}, {"zip", "10115"},
                              {"city", "Berlin"}});
  const qint64 insurer = insertBackend("accident_insurer", Json{{"name", "BG Holz und Metall"}, {"street", "Am Knie"},
                                                                {"house_number", "8"}, {"zip", "81241"}, {"city", "München"}});
  // The prescription is the link between the two: the invoice names the prescription, and the
  // prescription names the insurer and the insured type.
  const qint64 rx = insertBackend("prescription", Json{{"patient_id", patient}, {"accident_insurer_id", insurer},
                                                       {"insured_type", "professionalAssociation"}});
  const qint64 id = invoice({{"status", "issued"}, {"public_invoice_number", "R2503-9"}, {"prescription_id", rx}});
  const std::optional<InvoicePdfInputs> inputs = await(InvoiceDocumentService::backendLoader(QPointer<BackendClient>(&client))(id));
  ASSERT_TRUE(inputs);
  ASSERT_TRUE(inputs->patient);
  EXPECT_EQ(inputs->patient->lastName, QStringLiteral("Roth"));
  ASSERT_TRUE(inputs->prescription);
  ASSERT_TRUE(inputs->accidentInsurer);
  const PopplerView view = readWithPoppler(renderInvoiceDocument(*inputs, {}));
  EXPECT_TRUE(view.text.contains(QStringLiteral("BG Holz und Metall"))) << view.text.toStdString();
  EXPECT_TRUE(view.text.contains(QStringLiteral("Eva Roth"))) << view.text.toStdString();
}

// An invoice without lines of its own is drawn with the one line made of its
// total and the appointments of its prescription that took place (or were
// planned); cancelled ones and missed ones are not counted.
TEST_F(InvoiceDocumentsTest, AnInvoiceWithoutLinesIsDrawnWithTheLineOfItsTotal) {
  struct Case {
    const char* name;
    bool prescription;
    QStringList statuses;
    qint64 total;
    QString description;
    qint64 quantity;
    qint64 unitPrice;
  };
  // Completed and planned appointments count. In the first row these are 2 of 4, and 9000 / 2
  // gives 4500 each. In the second, 10000 / 3 is no whole number of cents, so the line keeps
  // quantity 1 at the full price and puts the 3 into its text. With nothing to count, the text
  // depends on whether there is a prescription.
  const Case cases[] = {
      {"even share", true, {"completed", "planned", "canceledLate", "didNotShowUp"}, 9000,
       QStringLiteral("Physiotherapeutische Behandlung"), 2, 4500},
      {"uneven share", true, {"completed", "completed", "planned"}, 10000,
       QStringLiteral("Physiotherapeutische Behandlung (3 Termine)"), 1, 10000},
      {"prescription without appointments", true, {"canceledByOffice"}, 7000,
       QStringLiteral("Behandlung laut Rezept"), 1, 7000},
      {"no prescription", false, {}, 3500, QStringLiteral("Rechnungsposten"), 1, 3500},
  };
  const qint64 therapist = insertBackend("therapist", Json{{"first_name", "Anna"}, {"last_name", "Alt"}});
  for (const Case& c : cases) {
    Json fields{{"status", "issued"}, {"total_cents", c.total}};
    if (c.prescription) {
      const qint64 rx = insertBackend("prescription", Json{{"patient_id", patient}});
      int hour = 8;
      for (const QString& status : c.statuses) {
        // Each appointment starts an hour after the one before, from 08:00, so those of one
        // prescription don't share a time.
        const QString day = QStringLiteral("2025-03-04T%1:00:00.000Z").arg(hour++, 2, 10, QLatin1Char('0'));
        insertBackend("appointment", Json{{"patient_id", patient}, {"therapist_id", therapist}, {"prescription_id", rx},
                                          {"start", day.toStdString()},
                                          {"end", day.toStdString()}, {"status", status.toStdString()}});
      }
      fields["prescription_id"] = rx;
    }
    const qint64 id = invoice(fields, 0);
    const std::optional<InvoicePdfInputs> inputs =
        await(InvoiceDocumentService::backendLoader(QPointer<BackendClient>(&client))(id));
    ASSERT_TRUE(inputs) << c.name;
    ASSERT_EQ(inputs->items.size(), 1) << c.name;
    const InvoiceItem& line = inputs->items.front();
    EXPECT_EQ(line.description, c.description) << c.name;
    EXPECT_EQ(line.quantity, c.quantity) << c.name;
    EXPECT_EQ(line.unitPriceCents, c.unitPrice) << c.name;
    EXPECT_EQ(line.totalCents, c.total) << c.name;
    EXPECT_EQ(line.invoiceId, id) << c.name;
    // The line is made up for the drawing and has no row behind it, so it carries the invoice's id
    // but none of its own.
    EXPECT_FALSE(line.id) << c.name;
    const PopplerView view = readWithPoppler(renderInvoiceDocument(*inputs, {}));
    // simplified() turns line breaks and runs of blanks into single blanks, so a description
    // wrapped in the PDF's column is still found.
    EXPECT_TRUE(view.text.simplified().contains(c.description)) << c.name << view.text.toStdString();
  }
  // Lines of its own are drawn as they are, and no made-up line beside them.
  const std::optional<InvoicePdfInputs> withLine =
      await(InvoiceDocumentService::backendLoader(QPointer<BackendClient>(&client))(invoice({{"status", "issued"}})));
  ASSERT_TRUE(withLine);
  ASSERT_EQ(withLine->items.size(), 1);
  EXPECT_EQ(withLine->items.front().description, QStringLiteral("KG"));
}

TEST_F(InvoiceDocumentsTest, TheLocatorHandsTheSameServiceOutAsThePdfSourceOfTheLowerAreas) {
  ServiceLocator own;
  // The client belongs to the fixture. The empty deleter keeps the locator from destroying it when
  // it goes.
  own.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
  registerBillingServices(own);
  // Compared as pointers to the common base, since the address of a base part may differ from that
  // of the whole object. Two separate instances would fail here.
  EXPECT_EQ(std::static_pointer_cast<InvoicePdfSource>(own.get<InvoiceDocumentService>()).get(),
            own.get<InvoicePdfSource>().get());
  // Until the layouts install their renderer, a rendering is refused loudly.
  const qint64 id = invoice({{"status", "issued"}});
  EXPECT_THROW(await(own.get<InvoicePdfSource>()->invoicePdf(id, {})), std::runtime_error);
  EXPECT_EQ(storedFile(id, false, false), std::nullopt);
}

}  // namespace
}  // namespace tolvane
