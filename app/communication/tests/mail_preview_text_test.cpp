// The mail body's conversions, the palette of a brand colour and the
// preview's plain-text form.

#include "communication/preview/BrandedEmail.h"
#include "communication/preview/EmailPalette.h"
#include "communication/preview/MailHtml.h"
#include "communication/preview/PreviewComposition.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

// Tables of input and expected text drive free functions that turn mail bodies into plain text or
// HTML, split off a signature, derive colours and write a preview as text. A Conversion holds a
// case name, an input and an expected output as UTF-8 literals, which become QStrings only at the
// comparison. The tests share no state and need neither a backend nor a widget, so they can run in
// any order. Expected strings are compared in full, so a changed blank or line break in a
// conversion fails its row.
struct Conversion {
  const char* name;
  const char* in;
  const char* out;
};

// Paragraphs and breaks become line breaks and table cells are parted by a blank, while a run of
// breaks shrinks to one empty line: four give "\n\n". Hidden spans, styles and comments vanish
// with their content. The order of decoding shows in "&amp;lt;", which first becomes "&lt;" and
// then "<"; with lt decoded before the ampersand it would stop at "&lt;".
TEST(MailHtml, ToPlainText) {
  const std::vector<Conversion> cases = {
      {"two paragraphs", "<p>Hallo</p><p>Welt</p>", "Hallo\nWelt"},
      {"a table row", "<table><tr><td>a</td><td>b</td></tr></table>", "a b"},
      {"four breaks", "eins<br><br><br><br>zwei", "eins\n\nzwei"},
      {"hidden preheader and comment",
       "<head><style>p{}</style></head><span style=\"display:none;font-size:1px\">Vorschau</span><!-- x -->"
       "<span>sichtbar</span>",
       "sichtbar"},
      {"an escaped ampersand before lt; ends as <", "a &amp;lt; b", "a < b"},
      {"entities", "&nbsp;x&quot;y&#039;z&gt;", "x\"y'z>"},
      {"blanks and tabs in a line", "  a \t  b  \n c ", "a b\nc"},
      {"no tags", "nur Text", "nur Text"},
  };
  for (const Conversion& c : cases)
    EXPECT_EQ(htmlToPlainText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.name;
}

// Flattening renames table, tr and td to div and keeps their attributes, whereas th stays as it
// is. Doctype, html, body and tbody tags are dropped but their content is kept. Names match in
// either case and only as a whole, so <TD> is changed and <tdx> is not.
TEST(MailHtml, FlattenAndBodyToHtml) {
  const std::vector<Conversion> flat = {
      {"a cell keeps its attributes", "<table><tr><td class=\"x\">a</td><th>h</th></tr></table>",
       "<div><div><div class=\"x\">a</div><th>h</th></div></div>"},
      {"wrappers and doctype go", "<!DOCTYPE html><html><body><tbody><TD>a</TD></tbody></body></html>",
       "<div>a</div>"},
      {"tags beginning alike stay", "<trace><tdx>", "<trace><tdx>"},
  };
  for (const Conversion& c : flat)
    EXPECT_EQ(flattenEmailHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.name;
  // Plain text is escaped and wrapped in a div, while a body recognised as HTML passes through
  // except inside its pre-wrap divs. Line ends differ between the two: in plain text "\r\n"
  // becomes "\r<br>", in a pre-wrap div just "<br>", and a line break outside such a div stays a
  // line break.
  const std::vector<Conversion> body = {
      {"plain text", "a < b\nc", "<div style=\"font-family: Arial, sans-serif;\">a &lt; b<br>c</div>"},
      {"Windows line ends keep their carriage return", "a\r\nb",
       "<div style=\"font-family: Arial, sans-serif;\">a\r<br>b</div>"},
      {"quotes stay", "\"x\" & y", "<div style=\"font-family: Arial, sans-serif;\">\"x\" &amp; y</div>"},
      {"an HTML paragraph is kept", "<p>Hallo</p>\n", "<p>Hallo</p>\n"},
      {"an address in angle brackets is text",
       "Antwort an Praxis <info@praxis.de>\nGruß",
       "<div style=\"font-family: Arial, sans-serif;\">Antwort an Praxis &lt;info@praxis.de&gt;<br>Gruß</div>"},
      {"pre-wrap divs get breaks", "<p>x</p><div style=\"white-space: pre-wrap;\">a\r\nb</div>\nc",
       "<p>x</p><div style=\"white-space: pre-wrap;\">a<br>b</div>\nc"},
  };
  for (const Conversion& c : body) EXPECT_EQ(bodyToHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.name;
  // Unlike the wrapper bodyToHtml writes, this one carries white-space: pre-wrap. Angle brackets
  // are escaped here as well and quotes are left alone.
  EXPECT_EQ(plainTextToHtml(QStringLiteral("a\n<b \"c\"")),
            QStringLiteral("<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">a<br>&lt;b \"c\"</div>"));
  // Text of nothing but white space gives an empty string and no empty div.
  EXPECT_EQ(plainTextToHtml(QStringLiteral(" \n ")), QString());
}

TEST(MailHtml, AnAddressInAngleBracketsIsNoTag) {
  struct Case {
    const char* text;
    EmailBodyFormat format;
  };
  const std::vector<Case> cases = {
      {"Praxis <info@praxis.de>", EmailBodyFormat::plainText},
      {"a <b@c.de> und <d@e.de>", EmailBodyFormat::plainText},
      {"<p>Schreib an <info@praxis.de></p>", EmailBodyFormat::html},
      {"<b>fett</b>", EmailBodyFormat::html},
      {"a < b", EmailBodyFormat::plainText},
  };
  for (const Case& c : cases) EXPECT_EQ(mailBodyFormat(QString::fromUtf8(c.text)), c.format) << c.text;
  // The editor's switch to HTML escapes such a text instead of keeping it as
  // it stands.
  const QString text = QStringLiteral("Praxis <info@praxis.de>");
  EXPECT_EQ(convertBodyFormat(text, mailBodyFormat(text), EmailBodyFormat::html),
            QStringLiteral("<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">"
                           "Praxis &lt;info@praxis.de&gt;</div>"));
}

TEST(MailHtml, TrailingBlockAndInitials) {
  struct Case {
    const char* name;
    const char* body;
    const char* main;
    // Without a value nothing was split off, and main must then be the body unchanged.
    std::optional<QString> trailing;
  };
  // A block is split off only if it is the last element, has the 16px top margin and contains
  // text. It comes back as its inner text without the div, and the white space after it is
  // dropped. The margin is found with or without a blank after the colon.
  const std::vector<Case> cases = {
      {"a signature", "<p>Text</p><div style=\"margin-top: 16px; color:#777\">Gruß</div>\n", "<p>Text</p>",
       QStringLiteral("Gruß")},
      {"an empty signature", "<p>Text</p><div style=\"margin-top:16px\"> </div>",
       "<p>Text</p><div style=\"margin-top:16px\"> </div>", std::nullopt},
      {"text after it", "<p>Text</p><div style=\"margin-top:16px\">Gruß</div><p>PS</p>",
       "<p>Text</p><div style=\"margin-top:16px\">Gruß</div><p>PS</p>", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitTrailingBlock(QString::fromUtf8(c.body)), (MailBodyParts{QString::fromUtf8(c.main), c.trailing}))
        << c.name;
  // The initials come from the first two words, so "berg" plays no part. A single word gives its
  // first two letters, a single letter is doubled, and a blank name falls back to EM.
  EXPECT_EQ(recipientInitials(QStringLiteral("anna maria berg")), QStringLiteral("AM"));
  EXPECT_EQ(recipientInitials(QStringLiteral(" eva ")), QStringLiteral("EV"));
  EXPECT_EQ(recipientInitials(QStringLiteral("x")), QStringLiteral("XX"));
  EXPECT_EQ(recipientInitials(QStringLiteral("  ")), QStringLiteral("EM"));
}

TEST(EmailPalette, ContrastDarkensThePrimaryAndBadColoursFallBack) {
  struct Case {
    const char* brand;
    const char* primary;
  };
  // A colour too light on white is mixed with the dark colour 14, 22, 28 until it is readable.
  // White ends at a share of 0.6, #ff9900 at 0.4: red 255 - 241 * 0.4 = 158.6, rounded to 159 or
  // 9f. #235b53 has enough contrast already and stays, and a missing # is added.
  const std::vector<Case> cases = {
      {"#ffffff", "#6e7377"}, {"#ff9900", "#9f650b"}, {"#235b53", "#235b53"}, {"235B53", "#235b53"},
  };
  for (const Case& c : cases) {
    const EmailPalette p = deriveEmailPalette(QString::fromLatin1(c.brand));
    EXPECT_EQ(p.primary, QString::fromLatin1(c.primary)) << c.brand;
    // 4.5 is the contrast ratio WCAG asks of normal-sized text at level AA.
    EXPECT_GE(contrastOnWhite(p.primary), 4.5) << c.brand;
  }
  const EmailPalette fallback = deriveEmailPalette(QString::fromLatin1(kDefaultEmailBrandColor));
  // Only six hex digits count as a colour; short forms, colour names and seven digits do not. The
  // two functions fall back differently: the palette to the default brand colour's, colorFromHex
  // to the colour its caller passes.
  for (const char* bad : {"#fff", "red", "#12345g", "", "#1234567"}) {
    EXPECT_EQ(deriveEmailPalette(QString::fromLatin1(bad)), fallback) << bad;
    EXPECT_EQ(colorFromHex(QString::fromLatin1(bad), Qt::magenta), QColor(Qt::magenta)) << bad;
  }
  EXPECT_EQ(colorFromHex(QStringLiteral("#ff9900"), Qt::magenta), QColor(0xff, 0x99, 0x00));
  // The last argument is the share of the second colour, and channels are rounded: blue is 255 -
  // 227 * 0.6 = 118.8, which gives 119 or 77.
  EXPECT_EQ(rgbToHex(mixRgb({255, 255, 255}, {14, 22, 28}, 0.6)), QStringLiteral("#6e7377"));
  // Black on white is the upper end of the scale: (1 + 0.05) / (0 + 0.05) = 21.
  EXPECT_NEAR(contrastOnWhite(QStringLiteral("#000000")), 21.0, 1e-9);
}

TEST(BrandedEmailText, BlocksFooterAndCredit) {
  BrandedEmailPreview only;
  only.practiceName = QStringLiteral(" Praxis Sonne ");
  // An empty block must leave no blank lines behind, so the text starts right at the dash line.
  // The practice name is trimmed.
  only.blocks = {PreviewTextBlock{QString()}};
  EXPECT_EQ(only.toPlainText(), QStringLiteral("—\nPraxis Sonne"));

  BrandedEmailPreview full;
  full.practiceName = QStringLiteral("Praxis Sonne");
  full.phone = QStringLiteral("0731 1");
  full.website = QStringLiteral("HTTPS://praxis.example/");
  // The text block loses its outer line breaks, and its inner run of four shrinks to two. The HTML
  // block contributes its plain form, "frei", and not its markup.
  full.blocks = {PreviewTextBlock{QStringLiteral("\nHallo,\n\n\n\nbis bald\n")},
                 PreviewAppointmentTable{{}, QStringLiteral("Di, 24.03.2026, 14:30 Uhr")},
                 PreviewCalloutBlock{{QStringLiteral("Bitte"), QStringLiteral("Bogen ausfüllen"),
                                      QStringLiteral("Zum Bogen"), QStringLiteral("https://x.example/b")}},
                 PreviewHtmlBlock{QStringLiteral("<div>frei</div>"), QStringLiteral("frei")}};
  full.footerNote = PreviewFooterNote{QStringLiteral("Abmelden hier"), QStringLiteral("hier"),
                                      QStringLiteral("https://x.example/ab")};
  full.showCredit = true;
  // Blocks are parted by one empty line and the footer starts with a dash line. Links are written
  // as "label: address" so that they survive without markup, and the website loses its scheme, in
  // capitals too, and its closing slash.
  EXPECT_EQ(full.toPlainText(),
            QStringLiteral("Hallo,\n\nbis bald\n\nDi, 24.03.2026, 14:30 Uhr\n\nBitte\nBogen ausfüllen\nZum Bogen: "
                           "https://x.example/b\n\nfrei\n\n—\nPraxis Sonne\nTelefon 0731 1\npraxis.example\n\n"
                           "Abmelden hier\nhier: https://x.example/ab\n\nTermine verwaltet mit Tolvane – "
                           "tolvane.example"));
  // A footer note without a link leaves no "label: address" line behind, and with the credit off
  // it ends the text.
  full.footerNote = PreviewFooterNote{QStringLiteral("Automatisch versandt."), std::nullopt, std::nullopt};
  full.showCredit = false;
  EXPECT_TRUE(full.toPlainText().endsWith(QStringLiteral("praxis.example\n\nAutomatisch versandt.")));
  // Just one closing slash is removed, so the second of the two remains.
  EXPECT_EQ(websiteDisplayText(QStringLiteral("http://a.example//")), QStringLiteral("a.example/"));
}

}  // namespace
}  // namespace tolvane::communication
