/*
 * Checks how a brand colour, practice data, logo bytes, text and an invoice status become what the
 * printed papers show. Tables of cases run through one loop each, and the failing case's name or
 * input is streamed into the message. office() supplies a filled-in practice that a test copies
 * and then thins out, so a case states just its deviation. hex() compares colours exactly,
 * expectNear() with a tolerance. The logo test also depends on state outside itself: the installed
 * notice and the memory of which logos were already reported, so its cases must run in order.
 */
#include "documents/PdfLayoutContext.h"

#include "core/Log.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace tolvane::documents {
namespace {

// Leaves the alpha out, so two colours of different opacity compare equal here; where opacity
// matters, alpha() is checked separately.
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// Within one step of 8 bits per channel (the derived colours are reals).
void expectNear(const QColor& actual, const QColor& expected, const std::string& what) {
  EXPECT_NEAR(actual.red(), expected.red(), 1) << what << ": " << hex(actual).toStdString();
  EXPECT_NEAR(actual.green(), expected.green(), 1) << what << ": " << hex(actual).toStdString();
  EXPECT_NEAR(actual.blue(), expected.blue(), 1) << what << ": " << hex(actual).toStdString();
}

TEST(PdfPalette, ReadsTheBrandColourOrFallsBackToTheDefault) {
  struct Case {
    // An absent colour and an empty string are separate inputs, and both must give the default.
    std::optional<QString> brandColor;
    QColor brand;
    int alpha;
  };
  const QColor teal(0x08, 0x81, 0x77);
  // Eight digits are read with the alpha first: 80088177 is alpha 0x80, or 128, and the colour
  // 088177. Blanks and leading hash signs, even two, are dropped before the digits are counted, so
  // "#0881770" counts as seven and falls back to the opaque default.
  const Case cases[] = {
      {QStringLiteral("#088177"), teal, 255},
      {QStringLiteral("088177"), teal, 255},
      {QStringLiteral("  #088177 \t"), teal, 255},
      {QStringLiteral("FF088177"), teal, 255},
      {QStringLiteral("#ff088177"), teal, 255},
      {QStringLiteral("80088177"), teal, 128},
      {QStringLiteral("#1E88E5"), QColor(0x1E, 0x88, 0xE5), 255},
      {QStringLiteral("##1E88E5"), QColor(0x1E, 0x88, 0xE5), 255},
      {std::nullopt, teal, 255},
      {QString(), teal, 255},
      {QStringLiteral("08817"), teal, 255},           // five digits
      {QStringLiteral("GG8177"), teal, 255},          // not hexadecimal
      {QStringLiteral("#0881770"), teal, 255},        // seven
      {QStringLiteral("0xFF088177"), teal, 255},      // ten characters
  };
  for (const Case& c : cases) {
    const std::string what = c.brandColor ? c.brandColor->toStdString() : "(absent)";
    const PdfPalette p = PdfPalette::fromBrandColor(c.brandColor);
    EXPECT_EQ(hex(p.brand), hex(c.brand)) << what;
    EXPECT_EQ(p.brand.alpha(), c.alpha) << what;
    // The free parser must agree with the palette. For 80088177 this compares the colour digits,
    // since hex() omits the alpha.
    EXPECT_EQ(hex(parsePdfBrandColor(c.brandColor)), hex(c.brand)) << what;
  }
}

TEST(PdfPalette, DerivesTextAndTintsFromTheBrand) {
  struct Case {
    QString brandColor;
    QColor brandText;
    QColor onBrand;
    QColor line;
  };
  // The line colour matches 15 % of the brand over white: the red of #088177 gives 255 - 247 ×
  // 0.15 = 217.95, which is 0xDA. The text colour is the brand times 0.9 per darkening: its green
  // 129 × 0.9³ is about 94, or 0x5E.
  const Case cases[] = {
      // #088177 has a contrast of about 4.75 : 1; three darkenings reach 7 : 1.
      {QStringLiteral("#088177"), QColor(0x06, 0x5E, 0x57), Qt::white, QColor(0xDA, 0xEC, 0xEB)},
      // White needs ten darkenings (0.9^10 ≈ 0.35 per channel).
      {QStringLiteral("#FFFFFF"), QColor(89, 89, 89), Qt::black, Qt::white},
      // Black already reaches 7 : 1; its tints are greys.
      {QStringLiteral("#000000"), Qt::black, Qt::white, QColor(0xD9, 0xD9, 0xD9)},
      // Luminance just below and just above 0.45: white only up to 0.45.
      {QStringLiteral("#B2B2B2"), QColor(0x55, 0x55, 0x55), Qt::white, QColor(0xF3, 0xF3, 0xF3)},
      {QStringLiteral("#B3B3B3"), QColor(0x56, 0x56, 0x56), Qt::black, QColor(0xF4, 0xF4, 0xF4)},
  };
  for (const Case& c : cases) {
    const std::string what = c.brandColor.toStdString();
    const PdfPalette p = PdfPalette::fromBrandColor(c.brandColor);
    expectNear(p.brandText, c.brandText, what + " brandText");
    // Contrast against white, whose luminance is 1: (1 + 0.05) / (L + 0.05). Grey 89 has a
    // luminance of about 0.100, so the ratio is about 7.0; the slack lets 6.95 pass.
    EXPECT_GE(1.05 / (relativeLuminance(p.brandText) + 0.05), 7.0 - 0.05) << what;
    EXPECT_EQ(hex(p.onBrand), hex(c.onBrand)) << what;
    expectNear(p.line, c.line, what + " line");
  }
  // Proves that the two greys of the table lie on either side of the threshold, at about 0.445 and
  // 0.451. Otherwise their onBrand cases would not test the switch from white to black.
  EXPECT_LT(relativeLuminance(QColor(0xB2, 0xB2, 0xB2)), 0.45);
  EXPECT_GT(relativeLuminance(QColor(0xB3, 0xB3, 0xB3)), 0.45);

  const PdfPalette teal = PdfPalette::fromBrandColor(QStringLiteral("#088177"));
  // This luminance is behind the contrast named in the table: 1.05 / 0.221 is about 4.75.
  EXPECT_NEAR(relativeLuminance(teal.brand), 0.171, 0.001);
  expectNear(teal.fill, pdfTint(teal.brand, 0.05), "fill");
  // The border is a stronger tint than the line, matching 30 % of the brand: red 255 - 247 × 0.3 =
  // 180.9, which is 0xB5.
  expectNear(teal.border, QColor(0xB5, 0xD9, 0xD6), "border");
  // A half-transparent brand keeps its alpha; what is derived is opaque.
  const PdfPalette half = PdfPalette::fromBrandColor(QStringLiteral("80088177"));
  EXPECT_EQ(half.brand.alpha(), 128);
  EXPECT_EQ(half.brandText.alpha(), 255);
  EXPECT_EQ(half.line.alpha(), 255);
}

// Returned by value, so a test may change its copy freely. The blanks around the name are
// deliberate input: the expected texts carry the name trimmed.
Office office() {
  Office o;
  o.name = QStringLiteral(" Praxis am Markt ");
  o.street = QStringLiteral("Marktplatz");
  o.houseNumber = QStringLiteral("1");
  o.zip = QStringLiteral("12345");
  o.city = QStringLiteral("Musterstadt");
  o.phoneNumber = QStringLiteral("0123 45678");
  o.fax = QStringLiteral("0123 45679");
  o.email = QStringLiteral("info@praxis.example");
  o.website = QStringLiteral("praxis.example");
  o.invoiceOwnerName = QStringLiteral("Eva Beispiel");
  o.invoiceTaxNumber = QStringLiteral("12/345/67890");
  o.invoiceVatId = QStringLiteral("DE123456789");
  o.invoiceBankName = QStringLiteral("Sparkasse Musterstadt");
  o.invoiceIban = QStringLiteral("DE02 1203 0000 0000 2020 51");
  o.invoiceBic = QStringLiteral("BYLADEM1001");
  return o;
}

TEST(PracticeFooterLines, ShowOwnerTaxAndBankOnlyWithInvoiceDetails) {
  struct Case {
    const char* name;
    // Applied to a fresh office() before the lines are built.
    std::function<void(Office&)> change;
    bool invoiceDetails;
    QStringList practice, contact, bank;
  };
  const QString phoneFax = QStringLiteral("Tel. 0123 45678 · Fax 0123 45679");
  // With invoice details the owner takes a line of its own, so street and city share one, and the
  // tax text replaces the website. Without owner and tax texts the invoice falls back to the
  // letter's lines. A tax number of blanks counts as missing and lets the VAT id through. A
  // practice without any data still gets a placeholder name.
  const Case cases[] = {
      {"letter", [](Office&) {}, false,
       {"Praxis am Markt", "Marktplatz 1", "12345 Musterstadt"},
       {phoneFax, "info@praxis.example", "praxis.example"},
       {}},
      {"invoice: tax number before VAT id", [](Office&) {}, true,
       {"Praxis am Markt", "Inh. Eva Beispiel", "Marktplatz 1, 12345 Musterstadt"},
       {phoneFax, "info@praxis.example", "Steuer-Nr. 12/345/67890"},
       {"Sparkasse Musterstadt", "IBAN DE02 1203 0000 0000 2020 51", "BIC BYLADEM1001"}},
      {"invoice: VAT id alone", [](Office& o) { o.invoiceTaxNumber = QStringLiteral("  "); }, true,
       {"Praxis am Markt", "Inh. Eva Beispiel", "Marktplatz 1, 12345 Musterstadt"},
       {phoneFax, "info@praxis.example", "USt-IdNr. DE123456789"},
       {"Sparkasse Musterstadt", "IBAN DE02 1203 0000 0000 2020 51", "BIC BYLADEM1001"}},
      {"invoice without owner, tax texts and bank",
       [](Office& o) {
         o.invoiceOwnerName.reset();
         o.invoiceTaxNumber.reset();
         o.invoiceVatId.reset();
         o.invoiceBankName.reset();
         // Empty here, while its neighbours are reset: both forms of a missing value must leave
         // out the line.
         o.invoiceIban = QString();
         o.invoiceBic.reset();
       },
       true,
       {"Praxis am Markt", "Marktplatz 1", "12345 Musterstadt"},
       {phoneFax, "info@praxis.example", "praxis.example"},
       {}},
      {"empty practice",
       [](Office& o) { o = Office(); },
       false,
       {"Ihre Praxis"},
       {},
       {}},
      {"fax only, no city",
       [](Office& o) {
         // With the phone gone, the fax must stand without the separator. An absent zip and a
         // blank city together must drop the city line instead of leaving an empty one.
         o.phoneNumber.reset();
         o.zip.reset();
         o.city = QStringLiteral(" ");
         o.email.reset();
       },
       false,
       {"Praxis am Markt", "Marktplatz 1"},
       {"Fax 0123 45679", "praxis.example"},
       {}},
  };
  for (const Case& c : cases) {
    Office o = office();
    c.change(o);
    const PracticeFooterLines lines = PracticeFooterLines::fromOffice(o, c.invoiceDetails);
    EXPECT_EQ(lines.practice, c.practice) << c.name;
    EXPECT_EQ(lines.contact, c.contact) << c.name;
    EXPECT_EQ(lines.bank, c.bank) << c.name;
  }
}

TEST(PdfLayoutContext, AddressTextsAndTheSenderLineRule) {
  Office o = office();
  // Without a house number the street must end without a trailing blank, in streetLine() as well
  // as inside senderLine().
  o.houseNumber.reset();
  const PdfLayoutContext plain = PdfLayoutContext::create(o);
  EXPECT_EQ(plain.streetLine(), QStringLiteral("Marktplatz"));
  EXPECT_EQ(plain.cityLine(), QStringLiteral("12345 Musterstadt"));
  EXPECT_EQ(plain.senderLine(), QStringLiteral("Praxis am Markt · Marktplatz · 12345 Musterstadt"));

  struct Case {
    bool ownStationery;
    // Three states: unset, false and true. The line is hidden when the practice has its own
    // stationery and the choice is explicitly true; either one alone leaves it visible.
    std::optional<bool> hide;
    bool hidden;
  };
  for (const Case& c : {Case{false, std::nullopt, false}, Case{false, true, false}, Case{true, std::nullopt, false},
                        Case{true, false, false}, Case{true, true, true}}) {
    // Both fields are set on each pass, so nothing carries over from the case before although the
    // same office is reused.
    o.usesOwnLetterStationery = c.ownStationery;
    o.hideLetterSenderLine = c.hide;
    EXPECT_EQ(PdfLayoutContext::create(o).hidesSenderLine(), c.hidden)
        << c.ownStationery << " " << (c.hide ? int(*c.hide) : -1);
  }
}

TEST(PdfLayoutContext, UnreadableLogoBytesGiveALetterheadWithoutLogo) {
  EXPECT_TRUE(PdfLayoutContext::create(office(), QByteArray("not an image")).logo().isNull());
  EXPECT_TRUE(PdfLayoutContext::create(office()).logo().isNull());
}

// The paper still comes out without the logo, but not silently: the log
// names it and the installed notice is told, once per logo.
TEST(PdfLayoutContext, AnUnreadableLogoIsToldOncePerLogoAndAReadableOrMissingOneNever) {
  QImage pixel(4, 4, QImage::Format_RGB32);
  pixel.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  // The buffer has to be open for writing before save() can put the PNG into it.
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(pixel.save(&buffer, "PNG"));

  int told = 0;
  // The notice refers to the local counter, so it has to be replaced before this test ends.
  setUnreadableLogoNotice([&told] { ++told; });
  LogCapture log;
  struct Case {
    const char* what;
    QByteArray bytes;
    bool hasLogo;
    // The running total after this case, not the calls made by it; reordering the cases would
    // change the numbers.
    int toldAfter;
  };
  // The first 16 bytes of a PNG hold its signature and the start of the header chunk, but not the
  // picture's size. The data is therefore recognisable as PNG yet cannot be decoded, and as a new
  // logo it is told again.
  const QList<Case> cases{
      {"no logo", {}, false, 0},
      {"a readable logo", png, true, 0},
      {"an unreadable logo", QByteArray("<html>not found</html>"), false, 1},
      {"the same unreadable logo again", QByteArray("<html>not found</html>"), false, 1},
      {"a picture cut off in its header", png.left(16), false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!PdfLayoutContext::create(office(), c.bytes).logo().isNull(), c.hasLogo) << c.what;
    EXPECT_EQ(told, c.toldAfter) << c.what;
  }
  // The log gets a line for each failed reading, the repeated logo included, so three lines stand
  // against two notices.
  EXPECT_EQ(log.lines().filter(QStringLiteral("Praxislogo nicht lesbar")).size(), 3);
  // Takes out the notice that refers to the local counter. The next call also shows that an
  // unreadable logo is tolerated with no notice installed, and that the total stays at 2.
  setUnreadableLogoNotice({});
  EXPECT_TRUE(PdfLayoutContext::create(office(), QByteArray("another")).logo().isNull());
  EXPECT_EQ(told, 2);
}

TEST(PdfSafeText, ReplacesDashesAndTheEuroSignOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // No blank is added around the replacement, as "€€" shows, and both dash lengths become a plain
  // hyphen. Umlauts, ß and typographic quotes must pass unchanged.
  for (const Case& c : {Case{"12,50 €", "12,50 EUR"}, Case{"€€", "EUREUR"}, Case{"09:00–09:30", "09:00-09:30"},
                        Case{"Befund — unauffällig", "Befund - unauffällig"},
                        Case{"„Müller“ ‚x‘ «y» - ß", "„Müller“ ‚x‘ «y» - ß"}, Case{"", ""}})
    EXPECT_EQ(pdfSafeText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(IsFinalInvoiceStatus, KnowsTheStatusesWithAStoredPdf) {
  struct Case {
    const char* status;
    bool final;
  };
  // Blanks and letter case are ignored and both spellings of cancelled count, but the whole word
  // must match: "paid out" is not final.
  for (const Case& c : {Case{"issued", true}, Case{" Paid ", true}, Case{"CANCELLED", true}, Case{"canceled", true},
                        Case{"open", false}, Case{"draft", false}, Case{"", false}, Case{"paid out", false}})
    EXPECT_EQ(isFinalInvoiceStatus(QString::fromUtf8(c.status)), c.final) << c.status;
}

}  // namespace
}  // namespace tolvane::documents
