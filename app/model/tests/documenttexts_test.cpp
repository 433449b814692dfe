/*
 * Fixes the German wording and number formats printed on invoices and letters, and the reduction
 * of HTML emails to plain text. Records are filled in memory and passed to free functions whose
 * results are compared with literal text. Two rules recur: blank text counts as missing, and a
 * missing value falls back step by step, for instance from patient to prescription to a
 * placeholder. The tests do not depend on each other.
 */
#include "model/DocumentTexts.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(DocumentTexts, AmountsWithADecimalCommaAndNoThousandsSeparator) {
  // The negative cases are the delicate ones. -5 / 100 is 0 in integer arithmetic, so the minus
  // sign of "-0,05" has to be produced separately. The smallest qint64 has no positive
  // counterpart, so simply negating the amount would overflow.
  const QList<std::pair<qint64, const char*>> cases{
      {0, "0,00"}, {5, "0,05"}, {1234, "12,34"}, {123456, "1234,56"}, {123450, "1234,50"}, {-1200, "-12,00"},
      {-5, "-0,05"}, {std::numeric_limits<qint64>::min(), "-92233720368547758,08"}};
  for (const auto& [cents, text] : cases) {
    SCOPED_TRACE(cents);
    EXPECT_EQ(invoiceAmountText(cents), QString::fromLatin1(text));
    EXPECT_EQ(formatCentsWithEur(cents), QString::fromLatin1(text) + QStringLiteral(" EUR"));
  }
  EXPECT_EQ(formatGermanDate(DateTime::local(2025, 3, 7)), QStringLiteral("07.03.2025"));
}

TEST(DocumentTexts, InvoiceNumberTotalAndPaymentTerm) {
  Invoice invoice;
  // Late evening is deliberate: the month in the number and the payment term both come from the
  // local calendar date.
  invoice.createdAt = DateTime::local(2025, 3, 10, 23, 30);
  // Without an id there is nothing to number, so a plain word stands in.
  EXPECT_EQ(invoiceDisplayNumber(invoice), QStringLiteral("rechnung"));
  invoice.id = 123;
  // Built from two-digit year and month of the creation date and the id padded to five digits:
  // March 2025 and 123 give R2503-00123.
  EXPECT_EQ(invoiceDisplayNumber(invoice), QStringLiteral("R2503-00123"));
  invoice.id = -54321;
  // The sign is dropped and only the last four digits are used, padded to five: 54321 becomes 4321
  // and then 04321.
  EXPECT_EQ(invoiceDisplayNumber(invoice), QStringLiteral("R2503-04321"));
  invoice.publicInvoiceNumber = QStringLiteral("  ");
  // A blank public number counts as missing, so the derived number is still used; a real one
  // replaces it completely.
  EXPECT_EQ(invoiceDisplayNumber(invoice), QStringLiteral("R2503-04321"));
  invoice.publicInvoiceNumber = QStringLiteral("2025-0042");
  EXPECT_EQ(invoiceDisplayNumber(invoice), QStringLiteral("2025-0042"));

  InvoiceItem a, b;
  a.totalCents = 2500;
  b.totalCents = 2600;
  // Items are added up only while the invoice has no total of its own: 2500 + 2600 = 5100. Once
  // set, the stored 4000 wins even though the items disagree.
  EXPECT_EQ(invoiceTotalCents(invoice, {a, b}), 5100);
  invoice.totalCents = 4000;
  EXPECT_EQ(invoiceTotalCents(invoice, {a, b}), 4000);

  // Without a term 14 days apply: 10 March becomes 24 March. The 30-day case has to count calendar
  // days, because 30 times 24 hours from 23:30 across Berlin's change to summer time would end on
  // 10 April instead of the 9th.
  EXPECT_EQ(paymentTermText(invoice.createdAt, std::nullopt), QStringLiteral("zahlbar bis 24.03.2025"));
  EXPECT_EQ(paymentTermText(invoice.createdAt, 30), QStringLiteral("zahlbar bis 09.04.2025"));
  EXPECT_EQ(paymentTermText(invoice.createdAt, 0), QStringLiteral("sofort"));
  EXPECT_EQ(paymentTermText(invoice.createdAt, -3), QStringLiteral("sofort"));
}

TEST(DocumentTexts, BasisSentenceForOneOrSeveralPrescriptions) {
  const std::optional<QString> doctor = QStringLiteral(" Dr. Berg ");
  struct Case {
    QStringList dates;
    std::optional<QString> doctor;
    const char* text;
  };
  // The number of dates decides between singular and plural, and a doctor without dates takes the
  // singular. The last two dates are joined by "und", earlier ones by commas. With neither date
  // nor doctor the sentence is left out altogether.
  const QList<Case> cases{
      {{}, std::nullopt, ""},
      {{}, QStringLiteral("  "), ""},
      {{}, doctor, "Behandlungen aufgrund des Rezepts von Dr. Berg."},
      {{QStringLiteral("01.03.2025")}, std::nullopt, "Behandlungen aufgrund des Rezepts vom 01.03.2025."},
      {{QStringLiteral("01.03.2025"), QStringLiteral("05.04.2025")}, doctor,
       "Behandlungen aufgrund der Rezepte von Dr. Berg vom 01.03.2025 und 05.04.2025."},
      {{QStringLiteral("01.03.2025"), QStringLiteral("05.04.2025"), QStringLiteral("06.05.2025")}, std::nullopt,
       "Behandlungen aufgrund der Rezepte vom 01.03.2025, 05.04.2025 und 06.05.2025."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(invoiceBasisText(c.dates, c.doctor), QString::fromLatin1(c.text));
  }
}

TEST(DocumentTexts, RecipientOverrideReadOrGiveNone) {
  // A name is required: an address without one is no override. Broken JSON is also treated as none
  // instead of raising an error.
  EXPECT_FALSE(parseRecipientOverride(QStringLiteral("{\"name\":\"  \",\"street\":\"Weg\"}")));
  EXPECT_FALSE(parseRecipientOverride(QStringLiteral("[")));
  // Values are trimmed, and both the blank salutation and the absent street end up as empty text.
  EXPECT_EQ(parseRecipientOverride(QStringLiteral("{\"name\":\" Eva Kind \",\"city\":\" 1 Ort\",\"salutation\":\" \"}")),
            (RecipientOverride{QString(), QStringLiteral("Eva Kind"), QString(), QStringLiteral("1 Ort")}));
}

TEST(DocumentTexts, RecipientLinesFallBackToThePrescriptionForm) {
  Invoice invoice;
  invoice.patientId = 42;
  Prescription rx;
  rx.firstName = QStringLiteral(" Eva ");
  rx.patientStreet = QStringLiteral("Am Hang");
  rx.patientHouseNumber = QStringLiteral("3a");
  rx.patientCity = QStringLiteral("Ort");
  // A patient record exists but holds only a space as name, so it must be passed over just like a
  // missing record.
  Patient blank;
  blank.firstName = QStringLiteral(" ");
  EXPECT_EQ(invoiceRecipientName(&blank, &rx, invoice), QStringLiteral("Eva"));
  // With neither patient nor prescription the id from the invoice still names the recipient, while
  // the place line below ends at "-".
  EXPECT_EQ(invoiceRecipientName(nullptr, nullptr, invoice), QStringLiteral("Patient 42"));
  EXPECT_EQ(invoiceRecipientStreetLine(&blank, &rx), QStringLiteral("Am Hang 3a"));
  EXPECT_EQ(invoiceRecipientPlaceLine(&blank, &rx), QStringLiteral("Ort"));
  EXPECT_EQ(invoiceRecipientPlaceLine(&blank, nullptr), QStringLiteral("-"));
  Patient max;
  max.firstName = QStringLiteral("Max");
  max.lastName = QStringLiteral("Muster");
  max.zip = QStringLiteral("12345");
  max.city = QStringLiteral(" Stadt ");
  // Once the patient has a name, the prescription's is ignored; the two are not mixed.
  EXPECT_EQ(invoiceRecipientName(&max, &rx, invoice), QStringLiteral("Max Muster"));
  EXPECT_EQ(invoiceRecipientPlaceLine(&max, &rx), QStringLiteral("12345 Stadt"));
}

TEST(DocumentTexts, SalutationLineFromTitleOrGender) {
  struct Case {
    std::optional<QString> title, gender;
    const char* line;
  };
  // A title decides before the gender. "Keine Angaben" is an explicit choice and gives an empty
  // line, without falling back to "Herr" for the male patient. Known codes are translated, while
  // an unknown title such as " Mag. " is printed trimmed. Gender is matched regardless of case and
  // surrounding spaces, in English or German.
  const QList<Case> cases{
      {QStringLiteral("drMed"), QStringLiteral("male"), "Dr. med."},
      {QStringLiteral("profDr"), std::nullopt, "Prof. Dr."},
      {QStringLiteral("Frau"), std::nullopt, "Frau"},
      {QStringLiteral("Keine Angaben"), QStringLiteral("male"), ""},
      {QStringLiteral(" Mag. "), std::nullopt, "Mag."},
      {std::nullopt, QStringLiteral("männlich"), "Herr"},
      {std::nullopt, QStringLiteral(" Weiblich "), "Frau"},
      {std::nullopt, QStringLiteral("divers"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Patient p;
    p.title = c.title;
    p.gender = c.gender;
    EXPECT_EQ(invoiceRecipientSalutation(&p), QString::fromUtf8(c.line));
  }
  EXPECT_EQ(invoiceRecipientSalutation(nullptr), QString());
}

TEST(DocumentTexts, ThePatientsOwnSalutationBeforeThePractices) {
  // The second argument is the patient's and overrides the practice's. "ask" settles nothing, so
  // with no usable value on either side the result is informal.
  EXPECT_EQ(resolveSalutation(QStringLiteral("formal"), QStringLiteral("informal")), Salutation::informal);
  EXPECT_EQ(resolveSalutation(QStringLiteral("informal"), QStringLiteral("formal")), Salutation::formal);
  EXPECT_EQ(resolveSalutation(QStringLiteral("formal"), std::nullopt), Salutation::formal);
  EXPECT_EQ(resolveSalutation(QStringLiteral("ask"), QStringLiteral("ask")), Salutation::informal);
  EXPECT_EQ(resolveSalutation(std::nullopt, std::nullopt), Salutation::informal);
}

TEST(DocumentTexts, LongDashesAndTheLettersOffice) {
  // Both the en dash and the em dash become a hyphen; the hyphen already present stays.
  EXPECT_EQ(replaceLongDashes(QString::fromUtf8("a – b — c - d")), QStringLiteral("a - b - c - d"));
  Office office;
  office.name = QStringLiteral("Praxis");
  EXPECT_FALSE(officeForLetter(office, false).usesOwnLetterStationery);
  const Office own = officeForLetter(office, true);
  EXPECT_TRUE(own.usesOwnLetterStationery);
  EXPECT_EQ(own.name, office.name);
}

TEST(DocumentTexts, EmailBodiesAsPlainText) {
  struct Case {
    const char* name;
    QString body;
    QString text;
  };
  // Tags are matched in either case, and styles and scripts go together with their content, even
  // across lines. Entity order matters: "&amp;lt;" ends as "<" because the ampersand is decoded
  // first. Paragraph ends at the end of the body leave no trailing blank lines, since the result
  // is trimmed.
  const QList<Case> cases{
      {"upper-case paragraph and break", QString::fromUtf8("<P>Hallo</P><BR>Gruß"), QString::fromUtf8("Hallo\n\nGruß")},
      {"style and script removed across lines",
       QStringLiteral("<STYLE>\np { x }\n</style>Text<script type=\"a\">alert(1)\n</SCRIPT>"), QStringLiteral("Text")},
      {"breaks in their forms", QStringLiteral("a<br>b<br/>c<br />d"), QStringLiteral("a\nb\nc\nd")},
      {"div ends and remaining tags", QStringLiteral("<div><b>fett</b></DIV>weiter"), QStringLiteral("fett\nweiter")},
      {"entities in their order", QStringLiteral("&amp;lt; &lt;&gt; &quot;x&quot; &#039;y&#039;&nbsp;z"),
       QStringLiteral("< <> \"x\" 'y' z")},
      {"four or more line ends become two", QStringLiteral("a\n\n\n\nb</p></p></p>"), QStringLiteral("a\n\nb")},
      {"plain text stays", QStringLiteral("  Guten Tag  "), QStringLiteral("Guten Tag")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emailBodyToText(c.body), c.text);
  }
}

TEST(DocumentTexts, ARenderedPracticeEmailLosesHeadHiddenTextAndLayout) {
  const QString html = QStringLiteral(
      "<!doctype html><html><head><title>T</title><style>.wrap{}</style></head><body>"
      "<span style=\"display:none\">Vorschau</span><!-- Kommentar -->"
      "<div class=\"wrap\"><h1>Ihre   Rechnung</h1><table><tr><td>Betrag</td><td>51,00&nbsp;EUR</td></tr></table>"
      "<p>Viele\tGrüße<br>Ihre Praxis</p>\n\n\n\n</div></body></html>");
  // Asserted first, because the text comparison below is only meaningful if this mail is
  // recognized as a rendered one.
  ASSERT_TRUE(isRenderedPracticeEmail(html));
  // The wrapper div alone is not enough for recognition, so an ordinary mail that happens to use
  // the same class name is not mistaken for one.
  EXPECT_FALSE(isRenderedPracticeEmail(QStringLiteral("<div class=\"wrap\">x</div>")));
  // Table cells are joined by a space and rows and blocks by a single line end. Runs of spaces,
  // the tab and the non-breaking space all become one ordinary space.
  EXPECT_EQ(emailBodyToText(html), QString::fromUtf8("Ihre Rechnung\nBetrag 51,00 EUR\nViele Grüße\nIhre Praxis"));
}

}  // namespace
}  // namespace tolvane
