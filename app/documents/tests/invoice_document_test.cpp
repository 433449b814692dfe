/*
 * Checks the invoice letters from single text helpers up to the finished PDF. The main path is a
 * chain: an InvoiceDocumentSource goes through invoiceLayoutInput, which prepares texts, rows and
 * amounts, and writeInvoicePdf turns the result into bytes. Letter tests start from the same small
 * source, change a few fields and compare either the prepared values or what external tools read
 * back from the PDF. Amounts are whole cents until they are printed. The fixture for the letters
 * skips its tests when the document fonts are missing; the helper tests before it do without
 * fonts.
 */
#include "documents/invoice/EpcQrCode.h"
#include "documents/invoice/InvoiceDocument.h"

#include "pdftools_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tolvane::documents {
namespace {

using testing::pdfTool;
using testing::registerDocumentFonts;
using testing::runPdfTool;

// ---- the payment code's text

TEST(EpcQrPayload, WritesElevenLinesWithTheBankDataCleanedAndTheFallbacks) {
  struct Case {
    const char* name;
    QString bic, iban, payee, remittance;
    qint64 cents;
    QStringList lines;
  };
  const QString iban = QStringLiteral("DE02120300000000202051");
  // The reader finds the fields by their line, so an unknown BIC or IBAN and the two unused fields
  // before the remittance stay as empty lines. The BIC loses its blanks and becomes upper case,
  // and the IBAN loses its groups. Cents are written with a dot and two digits: 123450 gives
  // EUR1234.50 and 1 gives EUR0.01. A blank payee becomes "Praxis" and an empty remittance
  // "Rechnung".
  const QList<Case> cases{
      {"lower-case BIC with a blank, IBAN in groups",
       QStringLiteral(" byla dem1001 "), QStringLiteral("DE02 1203 0000 0000 2020 51"), QStringLiteral("Praxis am Markt"),
       QStringLiteral("R2503-00123"), 123450,
       {"BCD", "002", "1", "SCT", "BYLADEM1001", "Praxis am Markt", iban, "EUR1234.50", "", "", "R2503-00123"}},
      {"empty name and number", QString(), iban, QStringLiteral("   "), QString(), 1250,
       {"BCD", "002", "1", "SCT", "", "Praxis", iban, "EUR12.50", "", "", "Rechnung"}},
      {"one cent, no IBAN", QStringLiteral("GENODEF1S04"), QString(), QStringLiteral("P"), QStringLiteral("R1"), 1,
       {"BCD", "002", "1", "SCT", "GENODEF1S04", "P", "", "EUR0.01", "", "", "R1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString payload = epcQrPayload(c.bic, c.iban, c.payee, c.remittance, c.cents);
    // A newline after the last field would appear in the split as a twelfth, empty line.
    EXPECT_FALSE(payload.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(payload.split(QLatin1Char('\n')), c.lines);
  }
}

TEST(EpcQrPayload, CutsThePayeeTo70AndTheRemittanceTo140Characters) {
  const QString payee = QString(71, QLatin1Char('N'));
  const QString remittance = QString(141, QLatin1Char('V'));
  const QStringList lines =
      epcQrPayload(QString(), QStringLiteral("DE02120300000000202051"), payee, remittance, 100).split(QLatin1Char('\n'));
  // Stops the test here on a shorter payload, because index 10 is read below.
  ASSERT_EQ(lines.size(), 11);
  EXPECT_EQ(lines[5], QString(70, QLatin1Char('N')));
  EXPECT_EQ(lines[10], QString(140, QLatin1Char('V')));
  // At the limit nothing is cut.
  const QStringList exact = epcQrPayload(QString(), QString(), QString(70, QLatin1Char('N')),
                                         QString(140, QLatin1Char('V')), 100)
                                .split(QLatin1Char('\n'));
  EXPECT_EQ(exact[5].size(), 70);
  EXPECT_EQ(exact[10].size(), 140);
}

TEST(PaymentQrImage, Is240PixelsSquareInPureBlackAndWhite) {
  const std::optional<QImage> image = renderPaymentQrImage(
      epcQrPayload(QStringLiteral("BYLADEM1001"), QStringLiteral("DE02120300000000202051"), QStringLiteral("Praxis"),
                   QStringLiteral("R2503-00123"), 123450));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->size(), QSize(240, 240));
  // Counts the black pixels while the loop rules out any grey, which smooth scaling would leave at
  // the modules' edges.
  int dark = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 240; ++x) {
      const QRgb px = image->pixel(x, y);
      ASSERT_TRUE(px == qRgb(0, 0, 0) || px == qRgb(255, 255, 255)) << x << "," << y;
      dark += px == qRgb(0, 0, 0);
    }
  // A finder pattern's dark corner module sits at the top left.
  EXPECT_EQ(image->pixel(0, 0), qRgb(0, 0, 0));
  // More than 14400 of the 57600 pixels must be black, so an almost blank picture does not pass.
  EXPECT_GT(dark, 240 * 240 / 4);
  // 4000 lower-case letters exceed what the largest QR code holds, and the result is then no image
  // rather than a code with shortened text.
  EXPECT_FALSE(renderPaymentQrImage(QString(4000, QLatin1Char('x'))).has_value());
}

// ---- the letter's texts

TEST(InvoiceTexts, SplitItemDescriptionTakesAShortLeadingLabel) {
  struct Case {
    QString description;
    std::optional<QString> label;
    QString rest;
  };
  // Separators are tried in the order en dash, em dash, hyphen, and the first one in an allowed
  // place wins; both sides are trimmed. In "KMT — Massage – 30 min" the en dash stands at position
  // 14, within the limit of 20, so it beats the earlier em dash. In "Krankengymnastik am Gerät -
  // Einzel" the hyphen is at 26, so nothing is split. In the last case the en dash is at 34 and is
  // passed over for the hyphen at 2.
  const QList<Case> cases{
      {QStringLiteral("KG - Krankengymnastik"), QStringLiteral("KG"), QStringLiteral("Krankengymnastik")},
      {QString::fromUtf8("  MT – Manuelle Therapie "), QStringLiteral("MT"), QStringLiteral("Manuelle Therapie")},
      {QString::fromUtf8("KMT — Massage - 30 min"), QStringLiteral("KMT"), QStringLiteral("Massage - 30 min")},
      // The en dash is tried first, wherever the others stand.
      {QString::fromUtf8("KMT — Massage – 30 min"), QString::fromUtf8("KMT — Massage"), QStringLiteral("30 min")},
      // The separator at position 0, beyond position 20, or with an empty side.
      {QStringLiteral("- Krankengymnastik"), std::nullopt, QStringLiteral("- Krankengymnastik")},
      {QStringLiteral("Krankengymnastik am Gerät - Einzel"), std::nullopt,
       QStringLiteral("Krankengymnastik am Gerät - Einzel")},
      {QStringLiteral("KG -"), std::nullopt, QStringLiteral("KG -")},
      {QStringLiteral("Hausbesuch"), std::nullopt, QStringLiteral("Hausbesuch")},
      // An en dash too far right; the hyphen near the start still splits.
      {QString::fromUtf8("A - Behandlung lange Beschreibung – x"), QStringLiteral("A"),
       QString::fromUtf8("Behandlung lange Beschreibung – x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description.toStdString());
    const ItemDescriptionParts parts = splitItemDescription(c.description);
    EXPECT_EQ(parts.label, c.label);
    EXPECT_EQ(parts.rest, c.rest);
  }
}

TEST(InvoiceTexts, TreatmentCountAndIntroSentence) {
  EXPECT_EQ(treatmentCountText(1), QStringLiteral("1 Behandlung"));
  EXPECT_EQ(treatmentCountText(3), QStringLiteral("3 Behandlungen"));
  // A positive count replaces the given lines by a single one; a count of 0 or none leaves them as
  // they are.
  EXPECT_EQ(treatmentCountLines({QStringLiteral("a")}, 3), QStringList{QStringLiteral("3 Behandlungen")});
  EXPECT_EQ(treatmentCountLines({QStringLiteral("a")}, 0), QStringList{QStringLiteral("a")});
  EXPECT_EQ(treatmentCountLines({QStringLiteral("a")}, std::nullopt), QStringList{QStringLiteral("a")});
  EXPECT_EQ(invoiceIntroSentence(std::nullopt), QStringLiteral("Ich erlaube mir, folgende Leistungen zu berechnen:"));
  // A name of blanks only is treated like no name; otherwise the padding would leave a gap in the
  // sentence.
  EXPECT_EQ(invoiceIntroSentence(QStringLiteral("  ")), QStringLiteral("Ich erlaube mir, folgende Leistungen zu berechnen:"));
  EXPECT_EQ(invoiceIntroSentence(QString::fromUtf8(" Max Müller ")),
            QString::fromUtf8("Ich erlaube mir, folgende Leistungen für Max Müller zu berechnen:"));
}

TEST(InvoiceTexts, RecipientBlockPrefersOverrideThenAccidentInsurer) {
  AccidentInsurer bg;
  bg.name = QStringLiteral(" BG Bau ");
  bg.street = QStringLiteral("Hildegardstr.");
  bg.houseNumber = QStringLiteral("29");
  bg.zip = QStringLiteral("10715");
  bg.city = QStringLiteral("Berlin");
  const RecipientOverride other{QStringLiteral("Frau"), QStringLiteral("Eva Kind"), QStringLiteral("Weg 2"),
                                QStringLiteral("1 Ort")};
  const QString place = QStringLiteral("12345 Musterstadt"), name = QStringLiteral("Max Muster"),
                salutation = QStringLiteral("Herr"), street = QStringLiteral("Lindenweg 4");
  // Three sources are tried by rank: the override, then the insurer, then the patient's own
  // address. The expected lists stand in extra parentheses because the preprocessor would
  // otherwise split the macro's arguments at the commas inside the braces.
  EXPECT_EQ(invoiceRecipientBlock(std::nullopt, place, name, salutation, street, std::nullopt),
            (QStringList{salutation, name, street, place}));
  // An insurer has no salutation, but its line stays as an empty first entry, so the block keeps
  // four lines with the name in second place.
  EXPECT_EQ(invoiceRecipientBlock(bg, place, name, salutation, street, std::nullopt),
            (QStringList{QString(), QStringLiteral("BG Bau"), QStringLiteral("Hildegardstr. 29"),
                         QStringLiteral("10715 Berlin")}));
  EXPECT_EQ(invoiceRecipientBlock(bg, place, name, salutation, street, other),
            (QStringList{QStringLiteral("Frau"), QStringLiteral("Eva Kind"), QStringLiteral("Weg 2"),
                         QStringLiteral("1 Ort")}));
}

TEST(InvoiceTexts, AccidentDetailLinesOnlyWithAnInsurer) {
  AccidentDetails d;
  d.nameLine = QStringLiteral("Max Muster");
  d.streetLine = QStringLiteral(" Lindenweg 4 ");
  d.placeLine = QStringLiteral("-");
  d.birthDate = QStringLiteral("01.02.1980");
  d.accidentDate = QStringLiteral("03.03.2025");
  // Line breaks of either kind become "; " and the blanks around each piece go, so this reads
  // "Distorsion; Knie; rechts" on one line.
  d.diagnosis = QStringLiteral(" Distorsion\n  Knie \r\nrechts ");
  EXPECT_TRUE(accidentInsuranceDetailLines(d).isEmpty());
  AccidentInsurer bg;
  bg.name = QStringLiteral("BG Bau");
  bg.ik = QStringLiteral("120390022");
  // Set only now, so that the check before it proves that filled-in details alone produce no
  // lines.
  d.insurer = bg;
  EXPECT_EQ(accidentInsuranceDetailLines(d),
            (QStringList{QStringLiteral("Versicherte(r): Max Muster, geb. 01.02.1980"),
                         QStringLiteral("Anschrift: Lindenweg 4, -"), QStringLiteral("Unfalltag: 03.03.2025"),
                         QStringLiteral("Befund: Distorsion; Knie; rechts"),
                         QString::fromUtf8("IK des Kostenträgers: 120390022")}));
}

TEST(InvoiceTexts, ReminderTextsAreFormalAndNameTheDunningPeriod) {
  Office office;
  // Set to the informal form on purpose: the reminder texts must still say "Sie".
  office.patientSalutation = QStringLiteral("informal");
  EXPECT_FALSE(reminderLetterText(InvoiceDocumentType::invoice, office).has_value());
  EXPECT_FALSE(reminderLetterText(InvoiceDocumentType::partialPayment, office).has_value());
  EXPECT_TRUE(reminderLetterText(InvoiceDocumentType::paymentReminder, office)->startsWith(
      QString::fromUtf8("Wir möchten Sie freundlich")));
  // No dunning period has been set at this point, so 30 days is the value used in its place; the
  // 10 set below replaces it.
  EXPECT_TRUE(reminderLetterText(InvoiceDocumentType::dunningNotice, office)->contains(
      QStringLiteral("innerhalb der nächsten 30 Tage")));
  office.invoiceDunningAfterDays = 10;
  EXPECT_TRUE(reminderLetterText(InvoiceDocumentType::dunningNotice, office)->contains(
      QStringLiteral("innerhalb der nächsten 10 Tage")));
}

// ---- the prepared values of each letter

Office practice() {
  Office o;
  o.id = 7;
  o.name = QStringLiteral("Praxis am Markt");
  o.street = QStringLiteral("Marktplatz");
  o.houseNumber = QStringLiteral("1");
  o.zip = QStringLiteral("12345");
  o.city = QStringLiteral("Musterstadt");
  o.invoiceBankName = QStringLiteral("Musterbank");
  // Kept in groups, with the BIC below in lower case, so that the letters show both treatments:
  // the payment code needs the cleaned form, while the printed table keeps the groups.
  o.invoiceIban = QStringLiteral("DE02 1203 0000 0000 2020 51");
  o.invoiceBic = QStringLiteral("byladem1001");
  o.brandColor = QStringLiteral("#088177");
  o.patientSalutation = QStringLiteral("formal");
  return o;
}

Patient patientMax() {
  Patient p;
  p.id = 42;
  p.firstName = QStringLiteral("Max");
  p.lastName = QStringLiteral("Muster");
  // The address block takes "Herr" from this. The patient has no form of address of their own, so
  // the practice's setting decides until a test sets one.
  p.gender = QStringLiteral("male");
  p.street = QStringLiteral("Lindenweg");
  p.houseNumber = QStringLiteral("4");
  p.zip = QStringLiteral("12345");
  p.city = QStringLiteral("Musterstadt");
  return p;
}

InvoiceItem item(const QString& description, qint64 quantity, qint64 unitCents) {
  InvoiceItem i;
  i.description = description;
  i.quantity = quantity;
  i.unitPriceCents = unitCents;
  // Derived from the other two, so the sums expected in the tests can be worked out from the unit
  // prices.
  i.totalCents = quantity * unitCents;
  return i;
}

// Items alternate between two labelled treatments; unlabelled ones are
// one line lower.
InvoiceDocumentSource source(int items = 2, bool labelled = true) {
  InvoiceDocumentSource s;
  s.office = practice();
  s.invoice.id = 123;
  s.invoice.patientId = 42;
  s.invoice.publicInvoiceNumber = QStringLiteral("R2503-00123");
  // Payment terms count from this day: 14 days later is 24.03.2025.
  s.invoice.createdAt = DateTime::local(2025, 3, 10, 9);
  s.invoice.serviceDates = QStringLiteral("[\"2025-03-03\",\"2025-03-05\"]");
  s.patient = patientMax();
  // Unit prices run 2500, 2600, 2700 and start again. Two items make 5100; 25 items make eight
  // rounds of 7800 and one more 2500, that is 64900. With labelled false only the first item keeps
  // its "KG" label. Changing the prices or the pattern changes the totals expected in many tests
  // below.
  for (int i = 0; i < items; ++i)
    s.items.append(item(!labelled && i > 0 ? QStringLiteral("Krankengymnastik")
                        : i % 2         ? QStringLiteral("MT - Manuelle Therapie")
                                        : QStringLiteral("KG - Krankengymnastik"),
                        1, 2500 + 100 * (i % 3)));
  return s;
}

QString rowValue(const InvoiceLayoutInput& in, const QString& label) {
  for (const PdfLabelValue& row : in.infoRows)
    if (row.label == label) return row.value;
  // A text of its own instead of an empty string, so a missing row is not mistaken for a row
  // without a value.
  return QStringLiteral("<none>");
}

// Keeps the order of the rows, so comparing the lists also checks the order on the card.
QStringList rowLabels(const InvoiceLayoutInput& in) {
  QStringList labels;
  for (const PdfLabelValue& row : in.infoRows) labels.append(row.label);
  return labels;
}

class InvoiceLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty result means that the fonts are there. Otherwise the skip here also keeps the test
    // body from running.
    const QString missing = registerDocumentFonts();
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
};

TEST_F(InvoiceLetters, AmountsAndCardRowsOfEachLetter) {
  // Two items of 25,00 and 26,00: the invoice total 51,00.
  struct Case {
    const char* name;
    InvoiceDocumentType type;
    qint64 paid;
    QList<qint64> feeRows;
    bool shows;
    qint64 fee, gross, open;
    QStringList labels;
  };
  const QStringList base{QStringLiteral("Rechnungsdatum"), QStringLiteral("Rechnungsnummer"),
                         QStringLiteral("Zahlungsziel")};
  // The gross amount is the items plus the fee, and the open amount is the gross less what was
  // paid, but never below 0. Fee rows replace the practice's 500: 300 + 450 = 750 gives 5100 + 750
  // = 5850. With one row of 300 and 2000 paid, 5400 − 2000 leaves 3400. The plain invoice
  // subtracts a paid 1000 without showing it, whereas the remainder letter shows the paid amount
  // even when it is 0.
  const QList<Case> cases{
      {"invoice", InvoiceDocumentType::invoice, 0, {}, false, 0, 5100, 5100, base},
      {"invoice, paid amount not shown", InvoiceDocumentType::invoice, 1000, {}, false, 0, 5100, 4100, base},
      {"reminder, nothing paid", InvoiceDocumentType::paymentReminder, 0, {}, false, 0, 5100, 5100, base},
      {"reminder after a partial payment", InvoiceDocumentType::paymentReminder, 1, {}, true, 0, 5100, 5099,
       base + QStringList{QStringLiteral("Rechnungsbetrag"), QStringLiteral("Bereits gezahlt")}},
      {"dunning with the practice's fee", InvoiceDocumentType::dunningNotice, 0, {}, false, 500, 5600, 5600,
       base + QStringList{QStringLiteral("Rechnungsbetrag"), QString::fromUtf8("Mahngebühr")}},
      {"dunning with fee rows", InvoiceDocumentType::dunningNotice, 0, {300, 450}, false, 750, 5850, 5850,
       base + QStringList{QStringLiteral("Rechnungsbetrag"), QString::fromUtf8("Mahngebühr")}},
      {"dunning after a partial payment", InvoiceDocumentType::dunningNotice, 2000, {300}, true, 300, 5400, 3400,
       base + QStringList{QStringLiteral("Rechnungsbetrag"), QString::fromUtf8("Mahngebühr"),
                          QStringLiteral("Bereits gezahlt")}},
      {"remainder with nothing paid", InvoiceDocumentType::partialPayment, 0, {}, true, 0, 5100, 5100,
       base + QStringList{QStringLiteral("Rechnungsbetrag"), QStringLiteral("Bereits gezahlt")}},
      {"overpaid", InvoiceDocumentType::partialPayment, 9000, {}, true, 0, 5100, 0,
       base + QStringList{QStringLiteral("Rechnungsbetrag"), QStringLiteral("Bereits gezahlt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that no fee or payment carries over into the next one.
    InvoiceDocumentSource s = source();
    // Set for every letter type, which shows that only the dunning letter charges it.
    s.office.dunningFeeCents = 500;
    s.documentType = c.type;
    s.paidCents = c.paid;
    s.dunningFeeRowCents = c.feeRows;
    const InvoiceLayoutInput in = invoiceLayoutInput(s);
    EXPECT_EQ(in.showsPaidAmount, c.shows);
    EXPECT_EQ(in.dunningFeeCents, c.fee);
    EXPECT_EQ(in.grossCents, c.gross);
    EXPECT_EQ(in.openCents, c.open);
    EXPECT_EQ(rowLabels(in), c.labels);
    // The card's invoice amount leaves the fee out; the fee has its own row.
    if (c.labels.contains(QStringLiteral("Rechnungsbetrag"))) EXPECT_EQ(rowValue(in, QStringLiteral("Rechnungsbetrag")), QStringLiteral("51,00 EUR"));
    // A code needs at least one cent to ask for, so the overpaid letter has none.
    EXPECT_EQ(in.paymentQrImage.has_value(), c.open >= 1);
  }
}

TEST_F(InvoiceLetters, AFeeAlreadyAmongTheItemsIsNotAddedAgain) {
  InvoiceDocumentSource s = source();
  s.office.dunningFeeCents = 500;
  // Written in capitals and with blanks around it to show that the fee item is recognised
  // regardless of both.
  s.items.append(item(QString::fromUtf8(" MAHNGEBÜHR "), 1, 500));
  s.documentType = InvoiceDocumentType::dunningNotice;
  s.dunningFeeRowCents = {500};
  const InvoiceLayoutInput in = invoiceLayoutInput(s);
  EXPECT_EQ(in.dunningFeeCents, 0);
  // 5100 for the two items and 500 for the fee item. Adding the fee row as well would bill 6100.
  EXPECT_EQ(in.grossCents, 5600);
}

TEST_F(InvoiceLetters, ChipsComeFromTheCountTheServiceDatesOrTheAppointments) {
  InvoiceDocumentSource s = source();
  EXPECT_EQ(invoiceLayoutInput(s).treatmentChips,
            (QList<InvoiceTreatmentChip>{{QStringLiteral("03.03.2025"), QStringLiteral("Mo")},
                                         {QStringLiteral("05.03.2025"), QStringLiteral("Mi")}}));
  // The service dates are still set here, so the count is shown to win over them.
  s.invoice.serviceCount = 3;
  EXPECT_EQ(invoiceLayoutInput(s).treatmentChips,
            (QList<InvoiceTreatmentChip>{{QStringLiteral("3 Behandlungen"), QString()}}));
  // A count of 0 is treated like none. With the dates removed below as well, the appointments are
  // the last source left.
  s.invoice.serviceCount = 0;
  s.invoice.serviceDates.reset();
  Appointment a, cancelled, noShow;
  a.start = DateTime::local(2025, 3, 8, 10);
  cancelled.start = DateTime::local(2025, 3, 9, 10);
  cancelled.status = QStringLiteral("canceledLate");
  noShow.start = DateTime::local(2025, 3, 10, 10);
  noShow.status = QStringLiteral("didNotShowUp");
  // Of the three only the first remains: a late cancellation and a missed appointment are no
  // treatments.
  s.appointments = {a, cancelled, noShow};
  EXPECT_EQ(invoiceLayoutInput(s).treatmentChips,
            (QList<InvoiceTreatmentChip>{{QStringLiteral("08.03.2025"), QStringLiteral("Sa")}}));
}

TEST_F(InvoiceLetters, ACancellationHasNoPaymentTermAndNoCode) {
  InvoiceDocumentSource s = source();
  // Recognised despite the capital and the blanks. The document type below asks for a reminder,
  // and the cancellation still decides the title.
  s.invoice.type = QStringLiteral(" Storno ");
  s.documentType = InvoiceDocumentType::paymentReminder;
  const InvoiceLayoutInput in = invoiceLayoutInput(s);
  EXPECT_TRUE(in.isCancellationInvoice);
  EXPECT_FALSE(rowLabels(in).contains(QStringLiteral("Zahlungsziel")));
  EXPECT_FALSE(in.paymentQrImage.has_value());
  EXPECT_EQ(invoiceTitle(in.documentType, in.isCancellationInvoice), QStringLiteral("Stornorechnung"));
}

TEST_F(InvoiceLetters, AnOverrideNamesThePatientInTheIntro) {
  InvoiceDocumentSource s = source();
  // Stored as JSON text. The blanks around the name are there to be trimmed.
  s.invoice.recipientOverride = QStringLiteral("{\"salutation\":\"Frau\",\"name\":\" Eva Kind \",\"street\":\"Weg 2\",\"city\":\"1 Ort\"}");
  const InvoiceLayoutInput in = invoiceLayoutInput(s);
  EXPECT_EQ(in.recipientLines, (QStringList{QStringLiteral("Frau"), QStringLiteral("Eva Kind"), QStringLiteral("Weg 2"),
                                            QStringLiteral("1 Ort")}));
  // With another recipient in the address, the intro has to say who was treated. The check after
  // it shows the same letter without an override, addressed to the patient.
  EXPECT_EQ(in.forPatientName, QStringLiteral("Max Muster"));
  EXPECT_EQ(invoiceLayoutInput(source()).recipientLines,
            (QStringList{QStringLiteral("Herr"), QStringLiteral("Max Muster"), QStringLiteral("Lindenweg 4"),
                         QStringLiteral("12345 Musterstadt")}));
}

// ---- the made PDF

// With TOLVANE_SCREEN_IMAGE_DIR set the PDF is kept there to be looked at.
void keepPdf(const QByteArray& pdf, const QString& name) {
  const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR");
  if (dir.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
  if (file.open(QIODevice::WriteOnly)) file.write(pdf);
}

// The -layout option keeps a label and its amount on the same text line, which the patterns with
// \s+ between them rely on. Pages are separated by form feeds.
QString layoutText(const QByteArray& pdf) {
  const QString tool = pdfTool(QStringLiteral("pdftotext"));
  return runPdfTool(tool, {QStringLiteral("-layout"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
}

int pageCount(const QByteArray& pdf) {
  const QString info = runPdfTool(pdfTool(QStringLiteral("pdfinfo")), {QStringLiteral("{pdf}")}, pdf);
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
  // -1 matches no real page count, so unreadable output fails the comparison.
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST_F(InvoiceLetters, ALongInvoiceRunsOverTwoPagesWithTheTableHeaderOnBoth) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  const QByteArray pdf = writeInvoicePdf(invoiceLayoutInput(source(25, false)));
  keepPdf(pdf, QStringLiteral("invoice-25-items.pdf"));
  // Drops the empty part after the last form feed, so that the indexes are real pages.
  const QStringList pages = layoutText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_GE(pages.size(), 2);
  EXPECT_EQ(pageCount(pdf), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(pages[i].contains(QRegularExpression(QStringLiteral("LEISTUNG\\s+ANZAHL\\s+EINZELPREIS\\s+BETRAG"))));
  }
  const QString all = pages.join(QLatin1Char('\n'));
  EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Rechnung\\s+Nr\\. R2503-00123"))));
  EXPECT_TRUE(all.contains(QStringLiteral("Die Umsatzsteuer ist befreit nach § 4 Nr. 14 Buchst. a UStG.")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Zu zahlen")));
  EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Gesamtbetrag\\s+649,00 EUR"))));
  // 0x20AC is the euro sign: amounts are written with "EUR" throughout.
  EXPECT_FALSE(all.contains(QChar(0x20AC)));
  // The chip of each item above its text, and the item amounts without currency.
  EXPECT_TRUE(pages[0].contains(QRegularExpression(QStringLiteral("Krankengymnastik\\s+1\\s+25,00\\s+25,00"))));
  EXPECT_GE(pages[0].count(QStringLiteral("KG")), 1);
  // The blocks in their order.
  qsizetype at = 0;
  for (const QString& mark : {QStringLiteral("Rechnungsdatum"), QStringLiteral("BEHANDLUNGSTERMINE"),
                              QStringLiteral("Ich erlaube mir"), QStringLiteral("LEISTUNG"),
                              QStringLiteral("Gesamtbetrag"), QStringLiteral("Umsatzsteuer"),
                              QStringLiteral("Bequem per QR-Code bezahlen"), QStringLiteral("Verwendung")}) {
    // Searches from the previous hit onwards, so a block that stands too early is not found and
    // gives -1. The position is then kept, and the remaining marks are still checked from there.
    const qsizetype next = all.indexOf(mark, at);
    EXPECT_GE(next, at) << mark.toStdString();
    at = std::max(at, next);
  }
}

// The boxes (in points from the top left) of the words on page 1 that read `word`.
QList<QRectF> wordBoxes(const QByteArray& pdf, const QString& word) {
  // The -bbox output lists the words with their corners; -f 1 and -l 1 limit it to the first page.
  const QString html = runPdfTool(pdfTool(QStringLiteral("pdftotext")),
                                  {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                   QStringLiteral("1"), QStringLiteral("{pdf}"), QStringLiteral("-")},
                                  pdf);
  static const QRegularExpression re(QStringLiteral(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  QList<QRectF> boxes;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Compares the whole word, so "Betrag" does not also find "Gesamtbetrag" or "Betrag:".
    if (m.captured(5) == word)
      boxes.append(QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
  }
  return boxes;
}

// Page 1 rendered at 150 dpi and read by zbarimg: exactly the payload.
QString decodedQr(const QByteArray& pdf) {
  const QString pdftoppm = pdfTool(QStringLiteral("pdftoppm")), zbarimg = pdfTool(QStringLiteral("zbarimg"));
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("letter.pdf")));
  // A failed or short write returns an empty text, which equals no payload, so the calling test
  // fails rather than scanning half a file.
  if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
  // The data must be on disk before another process reads the file.
  file.close();
  const QString prefix = dir.filePath(QStringLiteral("page"));
  QProcess render;
  // With -singlefile the picture is named exactly prefix plus .png, without a page number, and the
  // scan below depends on that name.
  render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), QStringLiteral("-f"),
                          QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                          file.fileName(), prefix});
  if (!render.waitForFinished(60000)) return {};
  QProcess scan;
  // --raw leaves out the code type that zbarimg would put before the text.
  scan.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), prefix + QStringLiteral(".png")});
  if (!scan.waitForFinished(60000)) return {};
  QString out = QString::fromUtf8(scan.readAllStandardOutput());
  // zbarimg adds one newline after the text. The payload's own last line has none, so exactly one
  // is removed.
  if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
  return out;
}

TEST_F(InvoiceLetters, TheCodeOnPageOneDecodesToThePayloadOfTheOpenAmount) {
  PDF_TOOL_OR_SKIP(pdftoppm, "pdftoppm");
  PDF_TOOL_OR_SKIP(zbarimg, "zbarimg");
  InvoiceDocumentSource s = source();
  s.documentType = InvoiceDocumentType::paymentReminder;
  s.paidCents = 1100;
  const QByteArray pdf = writeInvoicePdf(invoiceLayoutInput(s));
  keepPdf(pdf, QStringLiteral("invoice-reminder.pdf"));
  // 5100 less the 1100 paid is 4000. The expected payload is built from the bank data already
  // cleaned, although the practice holds them with blanks and in lower case.
  EXPECT_EQ(decodedQr(pdf), epcQrPayload(QStringLiteral("BYLADEM1001"), QStringLiteral("DE02120300000000202051"),
                                         QStringLiteral("Praxis am Markt"), QStringLiteral("R2503-00123"), 4000));
  const QString text = layoutText(pdf);
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Offener Betrag\\s+40,00 EUR"))));
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Bereits gezahlt\\s+- 11,00 EUR"))));
  EXPECT_TRUE(text.contains(QStringLiteral("Scannen Sie den Code")));
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("IBAN\\s+DE02 1203 0000 0000 2020 51"))));

  // The code is the one image of page 1, drawn from its 240 pixels square
  // and stored without loss (no JPEG blur at the modules' edges).
  const QString images = runPdfTool(pdfTool(QStringLiteral("pdfimages")), {QStringLiteral("-list"), QStringLiteral("{pdf}")}, pdf);
  // The columns are page, number, type, width, height, colour, components, bits and encoding. The
  // second "image" is the encoding, where a JPEG would be listed as "jpeg".
  EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("\\n\\s+1\\s+0\\s+image\\s+240\\s+240\\s+\\S+\\s+\\d+\\s+\\d+\\s+image\\s"))))
      << images.toStdString();
  // Positions: the content starts 25 mm from the left and ends 20 mm from
  // the right; the QR box (12 inside its frame, 72 wide, 15 apart) comes
  // before the column of the payment texts, and the total bar's amount ends
  // 12 inside the right edge.
  const double left = 25 * kPdfMm, right = pdfpage::a4.width() - 20 * kPdfMm;
  const QList<QRectF> bequem = wordBoxes(pdf, QStringLiteral("Bequem"));
  ASSERT_EQ(bequem.size(), 1);
  // 25 mm are 70.87 pt, so the heading is expected at about 169.9 pt.
  EXPECT_NEAR(bequem[0].left(), left + 12 + 72 + 15, 1.5);
  const QList<QRectF> open = wordBoxes(pdf, QStringLiteral("EUR"));
  ASSERT_FALSE(open.isEmpty());
  double rightmost = 0;
  for (const QRectF& box : open) rightmost = std::max(rightmost, box.right());
  // The table prints its amounts without currency, so the rightmost "EUR" belongs to the total
  // bar. Its expected end is 595.28 − 56.69 − 12, about 526.6 pt.
  EXPECT_NEAR(rightmost, right - 12, 1.5);
  // The payment block must begin more than 44 pt above the lower edge of the page.
  EXPECT_LT(bequem[0].top(), pdfpage::a4.height() - 44);
}

TEST_F(InvoiceLetters, WithoutAnIbanThePaymentTableHasThreePairsAndTheInformalInstruction) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  InvoiceDocumentSource s = source();
  // With the IBAN gone, payee, amount and purpose are left, and the remaining pairs move up
  // instead of leaving a gap.
  s.office.invoiceIban.reset();
  s.office.patientSalutation = QStringLiteral("informal");
  const QByteArray pdf = writeInvoicePdf(invoiceLayoutInput(s));
  keepPdf(pdf, QStringLiteral("invoice-no-iban.pdf"));
  const QString text = layoutText(pdf);
  EXPECT_TRUE(text.contains(QString::fromUtf8("Scanne den Code mit deiner Banking-App - Empfänger, IBAN und Betrag")));
  const QList<QRectF> payee = wordBoxes(pdf, QString::fromUtf8("Empfänger"));
  const QList<QRectF> purpose = wordBoxes(pdf, QStringLiteral("Verwendung"));
  const QList<QRectF> amount = wordBoxes(pdf, QStringLiteral("Betrag"));
  ASSERT_FALSE(payee.isEmpty());
  ASSERT_EQ(purpose.size(), 1);
  // "Verwendung" starts the second row, below "Empfänger"; "Betrag" shares the first.
  const QRectF first = payee.last();
  EXPECT_NEAR(purpose[0].left(), first.left(), 0.5);
  EXPECT_GT(purpose[0].top(), first.bottom() - 0.5);
  // "Betrag" may stand elsewhere on the page too, so it is enough that one of them lies at the
  // height of the payee label and to its right.
  EXPECT_TRUE(std::any_of(amount.begin(), amount.end(), [&](const QRectF& b) {
    return std::abs(b.top() - first.top()) < 0.5 && b.left() > first.right();
  }));
  // The patient's own formal address wins over the practice's informal one.
  s.patient->salutation = QStringLiteral("formal");
  EXPECT_EQ(invoiceLayoutInput(s).salutation, Salutation::formal);
}

// The payment block says the term the card says: a due date, or "sofort".
TEST_F(InvoiceLetters, ThePaymentSentenceNamesTheTermOfTheCard) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  struct Case {
    std::optional<qint64> days;
    const char* term;
    const char* sentence;
  };
  // 14 days after the invoice date of 10.03.2025 is 24.03.2025. A term of 0 days is written as
  // "sofort" instead of repeating the invoice date.
  for (const Case& c : {Case{14, "zahlbar bis 24.03.2025", "Zahlbar ohne Abzug bis 24.03.2025 auf das unten genannte Konto."},
                        Case{0, "sofort", "Zahlbar sofort ohne Abzug auf das unten genannte Konto."}}) {
    InvoiceDocumentSource s = source();
    s.office.paymentReminderAfterDays = c.days;
    const InvoiceLayoutInput in = invoiceLayoutInput(s);
    EXPECT_EQ(rowValue(in, QStringLiteral("Zahlungsziel")), QString::fromUtf8(c.term));
    // simplified() turns line breaks and runs of blanks into single blanks, so a sentence that
    // wraps on the page is still found whole.
    const QString text = layoutText(writeInvoicePdf(in)).simplified();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.sentence))) << c.term << ": " << text.toStdString();
    // Checked in both directions, so the letter with a due date must not also ask for immediate
    // payment.
    EXPECT_EQ(text.contains(QStringLiteral("Zahlbar sofort")), c.days == 0) << c.term;
  }
}

TEST_F(InvoiceLetters, ACancellationShowsItsTitleAndSentenceAndNoCode) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  InvoiceDocumentSource s = source();
  s.invoice.type = QStringLiteral("storno");
  s.invoice.publicInvoiceNumber = QStringLiteral("R2503-00124");
  // Runs once with the number of the cancelled invoice and once without, where the sentence falls
  // back to "die ursprüngliche Rechnung". Both pairs spell out the optional type because the
  // elements of the braced list must have one common type.
  for (const auto& [number, sentence] :
       {std::pair{std::optional<QString>(QStringLiteral("R2503-00123")),
                  QStringLiteral("Diese Stornorechnung hebt die Rechnung Nr. R2503-00123 auf.")},
        std::pair{std::optional<QString>(), QString::fromUtf8("Diese Stornorechnung hebt die ursprüngliche Rechnung auf.")}}) {
    s.cancelledInvoiceNumber = number;
    const QString text = layoutText(writeInvoicePdf(invoiceLayoutInput(s)));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Stornorechnung\\s+Nr\\. R2503-00124"))));
    EXPECT_TRUE(text.contains(sentence)) << sentence.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Zahlungsziel")));
    EXPECT_FALSE(text.contains(QStringLiteral("QR-Code")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Betrag\\s+51,00 EUR"))));
    // It bills nothing and asks for nothing.
    EXPECT_FALSE(text.contains(QStringLiteral("Ich erlaube mir"))) << text.toStdString();
    // Ignoring case covers both the card's "zahlbar bis" and the "Zahlbar" that opens the payment
    // sentence.
    EXPECT_FALSE(text.contains(QStringLiteral("zahlbar"), Qt::CaseInsensitive));
  }
  // Without dates of the cancelled invoice there is no treatment block;
  // with them their chips stand as on the invoice.
  s.invoice.serviceDates.reset();
  // Dates can come from the invoice or from the appointments, so both have to be empty for the
  // block to disappear.
  s.appointments.clear();
  QString text = layoutText(writeInvoicePdf(invoiceLayoutInput(s)));
  EXPECT_FALSE(text.contains(QStringLiteral("Keine abrechenbaren Termine"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("BEHANDLUNGSTERMINE"), Qt::CaseInsensitive));
  s.invoice.serviceDates = QStringLiteral("[\"2025-03-08\"]");
  text = layoutText(writeInvoicePdf(invoiceLayoutInput(s)));
  EXPECT_TRUE(text.contains(QStringLiteral("08.03.2025"))) << text.toStdString();
}

TEST_F(InvoiceLetters, ADunningLetterBillsTheFeeOfTheFeeRows) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  InvoiceDocumentSource s = source();
  s.office.dunningFeeCents = 999;  // the fee rows decide, not the current setting
  s.documentType = InvoiceDocumentType::dunningNotice;
  s.dunningFeeRowCents = {500};
  const QByteArray pdf = writeInvoicePdf(invoiceLayoutInput(s));
  keepPdf(pdf, QStringLiteral("invoice-dunning.pdf"));
  const QString text = layoutText(pdf);
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Mahnung\\s+Nr\\. R2503-00123"))));
  EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8("Mahngebühr\\s+5,00 EUR"))));
  // The fee of 500 cents appears twice: on the card with its currency, and here as a table line
  // with quantity 1 and no currency. The total is 5100 + 500.
  EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8("Mahngebühr\\s+1\\s+5,00\\s+5,00"))));
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Gesamtbetrag\\s+56,00 EUR"))));
  EXPECT_TRUE(text.contains(QStringLiteral("Trotz unserer Zahlungserinnerung")));
  EXPECT_FALSE(text.contains(QStringLiteral("9,99")));
}

TEST_F(InvoiceLetters, AScanGoesOntoAnAttachmentPageOfItsOwn) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  InvoiceDocumentSource s = source();
  Prescription rx;
  rx.doctor = QStringLiteral("Dr. Berg");
  rx.date = DateTime::local(2025, 2, 20);
  s.prescription = rx;
  QImage scan(400, 560, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before it is used as the scan.
  scan.fill(QColor(200, 210, 220));
  s.prescriptionScanImage = scan;
  const QByteArray pdf = writeInvoicePdf(invoiceLayoutInput(s));
  keepPdf(pdf, QStringLiteral("invoice-scan.pdf"));
  const QStringList pages = layoutText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  // Two items fit on one page, so the second page can only come from the scan.
  ASSERT_EQ(pageCount(pdf), 2);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Anlage: Verordnung von Dr. Berg vom 20.02.2025")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Grundlage: Behandlungen aufgrund des Rezepts von Dr. Berg vom 20.02.2025.")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("ANLAGE: VERORDNUNG")));
  EXPECT_FALSE(pages[1].contains(QStringLiteral("LEISTUNG")));
}

// Printed to a PDF file, the paper is the one laid out: its text stays
// text and its pages keep their size.
TEST_F(InvoiceLetters, PrintedItKeepsItsTextAndItsPaper) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  // 25 items fill two pages, so the comparison goes beyond the first sheet.
  const QByteArray pdf = writeInvoicePdf(invoiceLayoutInput(source(25, false)));
  const QString difference = testing::paperDifference(pdf, testing::printedToPdfFile(pdf));
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
}

}  // namespace
}  // namespace tolvane::documents
