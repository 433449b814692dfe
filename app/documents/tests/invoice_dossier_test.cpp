/*
 * Checks which emails and signed documents belong to an invoice, how address, amount and time are
 * written as text, and what a built dossier PDF contains. The plain tests call the free functions
 * with small hand-made rows. The fixture tests take a fresh value from input(), change it, pass it
 * to InvoiceDossierService::build and read the bytes back with external PDF tools through text()
 * and pageCount(). The helper values must agree with each other: invoice() uses patient 42 and
 * prescription 9, and an email counts as its own only when it fits these.
 */
#include "documents/dossier/InvoiceDossier.h"

#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace tolvane::documents {
namespace {

using testing::pdfTool;
using testing::runPdfTool;

// Leaves sentAt, createdAt and deleted at their defaults, so a test that depends on time or
// deletion sets them itself.
SentEmail email(qint64 patientId, std::optional<qint64> prescriptionId, Json metadata, const QString& templateId = {}) {
  SentEmail e;
  e.patientId = patientId;
  e.prescriptionId = prescriptionId;
  e.metadata = std::move(metadata);
  e.templateIdentifier = templateId;
  return e;
}

// Passing std::nullopt removes the match by prescription, so an email can then belong only through
// the invoice_id in its metadata. No total is set here, which matters for the amount on the cover.
Invoice invoice(std::optional<qint64> prescriptionId = 9) {
  Invoice i;
  i.id = 123;
  i.patientId = 42;
  i.prescriptionId = prescriptionId;
  i.publicInvoiceNumber = QStringLiteral("R2503-00123");
  i.status = QStringLiteral("issued");
  i.createdAt = DateTime::local(2025, 3, 10, 9, 30);
  return i;
}

TEST(InvoiceDossierRows, EmailsOfTheInvoiceByIdOrByItsPrescription) {
  struct Case {
    const char* name;
    Invoice invoice;
    SentEmail email;
    bool belongs;
  };
  // Patient and invoice id both match, so the deleted flag alone must cause the rejection.
  SentEmail deleted = email(42, std::nullopt, {{"invoice_id", 123}});
  deleted.deleted = true;
  // An email belongs if either the numeric invoice_id or the prescription matches, but the patient
  // must match in both cases: the row with patient 43 has the right id and the right prescription
  // and is still refused. An id stored as text does not count. In the last row both prescriptions
  // are empty; two empty std::optional values compare equal, so a bare comparison would wrongly
  // accept it.
  const QList<Case> cases{
      {"the invoice's id as a number", invoice(), email(42, std::nullopt, {{"invoice_id", 123}}), true},
      {"another invoice's id", invoice(), email(42, std::nullopt, {{"invoice_id", 124}}), false},
      {"another invoice's id, but the invoice's prescription", invoice(), email(42, 9, {{"invoice_id", 124}}), true},
      {"the id as text", invoice(std::nullopt), email(42, std::nullopt, {{"invoice_id", "123"}}), false},
      {"the id as text, through the prescription", invoice(), email(42, 9, {{"invoice_id", "123"}}), true},
      {"another patient", invoice(), email(43, 9, {{"invoice_id", 123}}), false},
      {"deleted", invoice(), deleted, false},
      {"no prescription on either", invoice(std::nullopt), email(42, std::nullopt, Json::object()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isEmailOfInvoice(c.invoice, c.email), c.belongs);
  }
}

TEST(InvoiceDossierRows, EmailsOldestFirstAndTemplatesAndSignedDocuments) {
  // The spaces and capitals are deliberate: the lookup of "invoice_reminder" below must still find
  // this template.
  SentEmail late = email(42, 9, Json::object(), QStringLiteral(" INVOICE_REMINDER "));
  late.sentAt = DateTime::local(2025, 4, 1);
  // With no sentAt, this one is sorted by createdAt, 20 March, which puts it between the other
  // two.
  SentEmail unsent = email(42, 9, Json::object(), QStringLiteral("invoice"));
  unsent.createdAt = DateTime::local(2025, 3, 20);
  // Created last (1 May) but sent first (11 March), so it comes first only if sentAt takes
  // precedence over createdAt.
  SentEmail early = email(42, 9, Json::object(), QStringLiteral("invoice"));
  early.createdAt = DateTime::local(2025, 5, 1);
  early.sentAt = DateTime::local(2025, 3, 11);
  // The input is out of order and includes an email of patient 43, so filtering and sorting are
  // tested together.
  const QList<SentEmail> mine = emailsOfInvoice(invoice(), {late, email(43, 9, Json::object()), unsent, early});
  ASSERT_EQ(mine.size(), 3);
  EXPECT_EQ(mine[0].sentAt, early.sentAt);
  EXPECT_EQ(mine[1].createdAt, unsent.createdAt);
  EXPECT_EQ(mine[2].sentAt, late.sentAt);
  EXPECT_TRUE(hasSentEmailWithTemplate(mine, QStringLiteral("invoice_reminder")));
  EXPECT_FALSE(hasSentEmailWithTemplate(mine, QStringLiteral("invoice_dunning")));

  const auto signature = [](const QString& kind, const DateTime& at, const QString& path) {
    PatientSignature s;
    s.documentType = kind;
    s.signedAt = at;
    s.documentPdfPath = path;
    return s;
  };
  // The newest "datenschutz" entry with a usable path; only its deleted flag keeps it from being
  // chosen.
  PatientSignature gone = signature(QStringLiteral("datenschutz"), DateTime::local(2025, 3, 1), QStringLiteral("b"));
  gone.deleted = true;
  // For "datenschutz" the expected choice is new.pdf of 1 January 2025: the 1 February entry is
  // newer but its path is blank, the 1 March entry is deleted, and the June entry has another
  // type.
  const QList<PatientSignature> all{
      signature(QStringLiteral("datenschutz"), DateTime::local(2024, 1, 1), QStringLiteral("old.pdf")),
      signature(QStringLiteral("datenschutz"), DateTime::local(2025, 1, 1), QStringLiteral("new.pdf")),
      signature(QStringLiteral("datenschutz"), DateTime::local(2025, 2, 1), QStringLiteral("  ")), gone,
      signature(QStringLiteral("einwilligung"), DateTime::local(2025, 6, 1), QStringLiteral("e.pdf"))};
  EXPECT_EQ(latestSignedDocumentOfType(QStringLiteral("datenschutz"), all)->documentPdfPath, QStringLiteral("new.pdf"));
  EXPECT_FALSE(latestSignedDocumentOfType(QStringLiteral("honorarvereinbarung"), all).has_value());
}

TEST(InvoiceDossierTexts, AddressAmountAndEmailDate) {
  EXPECT_EQ(dossierAddressText(nullptr), QStringLiteral("-"));
  Patient p;
  EXPECT_EQ(dossierAddressText(&p), QStringLiteral("-"));
  // With only a zip, the result is the trimmed zip alone, with no leading comma or space left over
  // from the missing street.
  p.zip = QStringLiteral(" 12345 ");
  EXPECT_EQ(dossierAddressText(&p), QStringLiteral("12345"));
  p.street = QStringLiteral("Lindenweg");
  p.houseNumber = QStringLiteral("4");
  p.city = QStringLiteral("Musterstadt");
  EXPECT_EQ(dossierAddressText(&p), QStringLiteral("Lindenweg 4, 12345 Musterstadt"));
  // Amounts are whole cents: 12050 gives 120.50, and 5 must be padded to 0.05.
  EXPECT_EQ(dossierAmountText(12050, QStringLiteral("EUR")), QStringLiteral("120.50 EUR"));
  EXPECT_EQ(dossierAmountText(5, QStringLiteral("EUR")), QStringLiteral("0.05 EUR"));
  // Milliseconds take three digits, so 42 becomes .042. The next case adds 9 microseconds, which
  // extends the fraction to six digits, .042009.
  EXPECT_EQ(dossierEmailDateText(DateTime::local(2025, 3, 10, 9, 5, 7, 42)), QStringLiteral("2025-03-10 09:05:07.042"));
  EXPECT_EQ(dossierEmailDateText(DateTime::local(2025, 3, 10, 9, 5, 7, 42, 9)),
            QStringLiteral("2025-03-10 09:05:07.042009"));
  // A UTC time is shown in local time (Berlin, winter: one hour ahead).
  EXPECT_EQ(dossierEmailDateText(DateTime::utc(2025, 1, 10, 8)), QStringLiteral("2025-01-10 09:00:00.000"));
}

// ---- the made dossier

class InvoiceDossier : public ::testing::Test {
 protected:
  // The -layout option keeps a label and its value on one line, which the "label, spaces, value"
  // patterns rely on. The tool ends each page with a form feed, so callers split on it and may get
  // one empty piece after the last page.
  static QString text(const QByteArray& pdf) {
    return runPdfTool(pdfTool(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), QStringLiteral("{pdf}"),
                                                             QStringLiteral("-")},
                      pdf);
  }
  // Returns -1 when the tool's output has no page line, so an unreadable PDF can't pass for one
  // with a real page count.
  static int pageCount(const QByteArray& pdf) {
    const QString info = runPdfTool(pdfTool(QStringLiteral("pdfinfo")), {QStringLiteral("{pdf}")}, pdf);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // Writes the PDF for viewing by eye only when the environment variable is set. The directory
  // must already exist, and a failed open is ignored, so this never changes a test's result.
  static void keep(const QByteArray& pdf, const QString& name) {
    const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
    if (dir.isEmpty()) return;
    QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly)) file.write(pdf);
  }

  // A PDF of `pages` A4 pages, each with its number.
  static QByteArray pagesPdf(int pages) {
    PdfDocumentPlan plan;
    PdfTextStyle style;
    style.font = loadNotoSansRegular();
    style.size = 30;
    for (int i = 1; i <= pages; ++i) {
      // One run per page, so the page count equals the number of runs as long as the short text
      // fits on its page.
      PdfPageRun run;
      run.theme.margins = QMarginsF(60, 60, 60, 60);
      run.body = {pdfText(QStringLiteral("Rechnungsseite %1").arg(i), style)};
      plan.runs.append(run);
    }
    return writePdfDocument(plan);
  }

  // Describes a dossier with one email and no PDFs, signed documents or scan; tests add those. It
  // returns by value, so changes in one test don't reach another.
  static InvoiceDossierInput input() {
    InvoiceDossierInput in;
    Office office;
    office.name = QStringLiteral("Praxis am Markt");
    in.office = office;
    in.invoice = invoice();
    // 7000 + 5050 = 12050 cents, the 120.50 EUR expected on the cover.
    InvoiceItem a, b;
    a.totalCents = 7000;
    b.totalCents = 5050;
    in.items = {a, b};
    // Zip, city and phone stay unset: the cover must then end the address after "Lindenweg 4" and
    // show "-" for the phone.
    Patient p;
    p.firstName = QStringLiteral("Max");
    p.lastName = QStringLiteral("Muster");
    p.birthDate = DateTime::local(1980, 2, 1);
    p.street = QStringLiteral("Lindenweg");
    p.houseNumber = QStringLiteral("4");
    p.email = QStringLiteral("max@example.org");
    in.patient = p;
    Prescription rx;
    rx.date = DateTime::local(2025, 2, 20);
    rx.doctor = QStringLiteral("Dr. Berg");
    rx.diagnosis = QStringLiteral("Lumbalgie");
    rx.numberOfAppointments = 6;
    in.prescription = rx;
    SentEmail e = email(42, 9, {{"invoice_id", 123}}, QStringLiteral("invoice"));
    e.templateTitle = QStringLiteral("Rechnung versenden");
    e.recipientEmail = QStringLiteral("max@example.org");
    e.subject = QStringLiteral("Ihre Rechnung R2503-00123");
    e.sentAt = DateTime::local(2025, 3, 10, 10, 15, 30, 250);
    // Covers three conversions at once: style content is dropped, paragraphs become separate
    // lines, and the &amp; entity becomes a plain ampersand.
    e.body = QStringLiteral("<style>p{color:red}</style><p>Guten Tag,</p><p>anbei die Rechnung &amp; mehr.</p>");
    in.emails = {e};
    return in;
  }
};

TEST_F(InvoiceDossier, CoverEmailAndATwoPageInvoiceGiveFourPagesWithPageImagesAt144Dpi) {
  PDF_TOOL_OR_SKIP(pdfimages, "pdfimages");
  InvoiceDossierInput in = input();
  in.invoicePdf = pagesPdf(2);
  const QByteArray pdf = InvoiceDossierService().build(in);
  keep(pdf, QStringLiteral("dossier.pdf"));
  // One cover, one email page and two invoice pages. It is an ASSERT because the code below
  // indexes into the pages.
  ASSERT_EQ(pageCount(pdf), 4);
  const QStringList pages = text(pdf).split(QLatin1Char('\f'));
  ASSERT_GE(pages.size(), 4);
  const QString cover = pages[0];
  for (const QString& pattern :
       {QStringLiteral("Anwalts-Akte zur Rechnung"), QStringLiteral("Praxis\\s+Praxis am Markt"),
        QStringLiteral("Patient\\s+Max Muster"), QStringLiteral("Geburtsdatum\\s+1980-02-01"),
        QStringLiteral("Adresse\\s+Lindenweg 4\\n"), QStringLiteral("Telefon\\s+-"),
        QStringLiteral("Rechnungsnummer\\s+R2503-00123"), QStringLiteral("Status\\s+issued"),
        QStringLiteral("Erstellt\\s+2025-03-10"),
        // No stored total: the items' sum, as on the invoice.
        QStringLiteral("Betrag\\s+120.50 EUR"), QStringLiteral("Arzt\\s+Dr. Berg"),
        QStringLiteral("Anzahl Termine\\s+6"), QStringLiteral("Diese Akte enthält die Korrespondenz")}) {
    EXPECT_TRUE(cover.contains(QRegularExpression(pattern))) << pattern.toStdString();
  }
  const QString mail = pages[1];
  for (const QString& pattern :
       {QStringLiteral("E-Mail"), QStringLiteral("Datum\\s+2025-03-10 10:15:30.250"),
        QStringLiteral("Empfänger\\s+max@example.org"), QStringLiteral("Absender\\s+-"),
        QStringLiteral("Vorlage\\s+Rechnung versenden"), // (the writer keeps the "ff" ligature, which text extraction reads as one sign)
        QStringLiteral("Betre\\S+\\s+Ihre Rechnung R2503-00123"),
        QStringLiteral("Guten Tag,\\s*\\n\\s*anbei die Rechnung & mehr.")}) {
    EXPECT_TRUE(mail.contains(QRegularExpression(pattern))) << pattern.toStdString();
  }
  EXPECT_FALSE(mail.contains(QStringLiteral("color")));
  EXPECT_TRUE(pages[2].contains(QStringLiteral("Rechnung")));

  // The invoice's two pages as images of 1191 × 1684 pixels, one per page.
  const QString list = runPdfTool(pdfimages, {QStringLiteral("-list"), QStringLiteral("{pdf}")}, pdf);
  int found = 0;
  for (const QString& line : list.split(QLatin1Char('\n'))) {
    // Columns are page, number, type, width and height. Collapsing the padding makes the split
    // reliable, and the check on type skips the header, the ruler line and masks.
    const QStringList f = line.simplified().split(QLatin1Char(' '));
    if (f.size() < 5 || f[2] != QLatin1String("image")) continue;
    // A4 is about 595.28 × 841.89 points; at 144 dpi, two pixels per point, that is 1190.6 ×
    // 1683.8, hence the tolerance of one pixel.
    EXPECT_NEAR(f[3].toInt(), 1191, 1) << line.toStdString();
    EXPECT_NEAR(f[4].toInt(), 1684, 1) << line.toStdString();
    // The invoice starts on page 3, so the first image must be on page 3 and the second on page 4.
    EXPECT_EQ(f[0].toInt(), 3 + found) << line.toStdString();
    ++found;
  }
  // Without this count, a list with no images would pass the loop unchecked.
  EXPECT_EQ(found, 2);
}

TEST_F(InvoiceDossier, ABrokenPdfGivesTheFailurePageAndMissingPartsAreLeftOut) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  InvoiceDossierInput in = input();
  in.emails.clear();
  in.prescription.reset();
  in.patient.reset();
  // It starts like a PDF but has no usable content, so embedding must fail without failing the
  // whole build.
  in.invoicePdf = QByteArray("%PDF-1.4 this is no PDF");
  // Without the e-mails of their templates, the letters stay out.
  in.reminderPdf = pagesPdf(1);
  in.dunningPdf = pagesPdf(1);
  const QByteArray pdf = InvoiceDossierService().build(in);
  keep(pdf, QStringLiteral("dossier-broken.pdf"));
  // The cover and the failure page. If either letter were let in, there would be more.
  ASSERT_EQ(pageCount(pdf), 2);
  const QStringList pages = text(pdf).split(QLatin1Char('\f'));
  // A missing patient keeps its rows, filled with "-", whereas a missing prescription removes its
  // whole section.
  EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Patient\\s+-\\n"))));
  EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Adresse\\s+-\\n"))));
  EXPECT_FALSE(pages[0].contains(QStringLiteral("Rezept")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Diese Akte enthält")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Rechnung-PDF konnte nicht eingebettet werden.")));
}

TEST_F(InvoiceDossier, AnEmailLongerThanAPageGoesOnOnTheNextPage) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  InvoiceDossierInput in = input();
  QStringList lines;
  for (int i = 1; i <= 120; ++i) lines.append(QStringLiteral("Zeile %1 der Nachricht").arg(i));
  in.emails.first().body = lines.join(QStringLiteral("<br>"));
  const QByteArray pdf = InvoiceDossierService().build(in);
  keep(pdf, QStringLiteral("dossier-long-email.pdf"));
  const int count = pageCount(pdf);
  ASSERT_GE(count, 3);
  const QStringList pages = text(pdf).split(QLatin1Char('\f'));
  ASSERT_GE(pages.size(), count);
  // Drops the cover and anything after the last form feed, leaving just the email's pages.
  const QString mail = pages.mid(1, count - 1).join(QString());
  for (int i = 1; i <= 120; ++i) EXPECT_TRUE(mail.contains(QStringLiteral("Zeile %1 der").arg(i))) << i;
  // Stops before the "ff", which the extracted text doesn't give as two letters.
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Betre")));
  EXPECT_TRUE(pages[count - 1].contains(QStringLiteral("Zeile 120 der Nachricht")));
}

TEST_F(InvoiceDossier, LettersSignedDocumentsAndTheScanFollowInTheirOrder) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  InvoiceDossierInput in = input();
  SentEmail dunning = in.emails.first();
  dunning.templateIdentifier = QStringLiteral("invoice_dunning");
  in.emails.append(dunning);
  in.invoicePdf = pagesPdf(1);
  in.reminderPdf = pagesPdf(1);  // no reminder e-mail: left out
  in.dunningPdf = pagesPdf(1);
  const auto signedDoc = [&](const QString& kind, const DateTime& at) {
    DossierSignedDocument d;
    d.signature.documentType = kind;
    d.signature.signedAt = at;
    d.signature.documentPdfPath = QStringLiteral("patients/7/42/%1.pdf").arg(kind);
    d.pdf = pagesPdf(1);
    return d;
  };
  // Given out of order on purpose: the privacy document must come before the fee agreement, and of
  // its two versions only the one of 7 February 2025 may appear.
  in.signedDocuments = {signedDoc(QStringLiteral("honorarvereinbarung"), DateTime::local(2025, 1, 5)),
                        signedDoc(QStringLiteral("datenschutz"), DateTime::local(2024, 1, 5)),
                        signedDoc(QStringLiteral("datenschutz"), DateTime::local(2025, 2, 7))};
  QImage scan(300, 420, QImage::Format_RGB32);
  // A QImage built from a size has uninitialised pixels, so it is filled before use.
  scan.fill(Qt::gray);
  in.prescriptionScan = scan;
  const QByteArray pdf = InvoiceDossierService().build(in);
  // Cover, two emails, invoice, dunning letter, two signed documents and the scan make 8.
  ASSERT_EQ(pageCount(pdf), 8);
  const QStringList pages = text(pdf).split(QLatin1Char('\f'));
  const QStringList headings{QStringLiteral("Anwalts-Akte zur Rechnung"),
                             QStringLiteral("E-Mail"),
                             QStringLiteral("E-Mail"),
                             QStringLiteral("Rechnung"),
                             QStringLiteral("Mahnung"),
                             QString::fromUtf8("Datenschutzerklärung (unterschrieben am 07.02.2025)"),
                             QStringLiteral("Honorarvereinbarung (unterschrieben am 05.01.2025)"),
                             QStringLiteral("Rezept-Scan")};
  // Compares the first non-blank line of each page, trimmed because -layout may indent it, so both
  // the order and the exact headings are fixed.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pages[i].trimmed().section(QLatin1Char('\n'), 0, 0).trimmed(), headings[i]) << i;
}

}  // namespace
}  // namespace tolvane::documents
