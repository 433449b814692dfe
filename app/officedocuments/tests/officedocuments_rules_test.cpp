// The area's pure rules: sender lines and their reverse, what the agreement
// card shows per confirmation, the PDF's text form, the appendices and the
// title above a document.
#include "officedocuments/AvvAgreement.h"
#include "officedocuments/DocumentAppendix.h"
#include "officedocuments/DocumentBlockView.h"
#include "officedocuments/SenderLines.h"

#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

// Checks functions that need neither a backend nor a built widget: splitting a sender line and
// composing its lines, the agreement card's view, the agreement text, the appendices and the texts
// around a document. Literals go in and the results are compared with fixed values, often from a
// table whose case name is printed on failure. text() turns a null pointer into an empty optional,
// so a table can tell a missing value from an empty string.
std::optional<QString> text(const char* t) { return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt; }

TEST(SenderLines, AnOfficeFromASenderLine) {
  struct Case {
    const char* name;
    const char* given;
    const char* line;
    std::optional<QString> office, street, zip, city;
  };
  // Both "|" and "·" separate parts: name, street, place. The place splits at whitespace, so
  // "12345  Ort" gives zip "12345" and city "Ort", while a single word such as "Musterstadt" is a
  // city without a zip. A given name is trimmed and replaces only the line's first part: "Praxis
  // Nord" wins over "Alt", and the street is still "Weg 1". Missing parts are empty optionals, not
  // empty strings.
  const QList<Case> cases = {
      {"all parts", nullptr, "Praxis Muster | Hauptstr. 5 · 12345 Musterstadt", text("Praxis Muster"),
       text("Hauptstr. 5"), text("12345"), text("Musterstadt")},
      {"two parts", nullptr, "Praxis Muster | Hauptstr. 5", text("Praxis Muster"), text("Hauptstr. 5"), std::nullopt,
       std::nullopt},
      {"the given name first", "  Praxis Nord ", "Alt | Weg 1 | 12345  Ort", text("Praxis Nord"), text("Weg 1"),
       text("12345"), text("Ort")},
      {"a place without space", nullptr, "P|W|Musterstadt", text("P"), text("W"), std::nullopt, text("Musterstadt")},
      {"empty line", nullptr, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"no line", nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const Office o = officeFromSenderLine(text(c.given), text(c.line));
    EXPECT_EQ(o.name, c.office) << c.name;
    EXPECT_EQ(o.street, c.street) << c.name;
    EXPECT_EQ(o.zip, c.zip) << c.name;
    EXPECT_EQ(o.city, c.city) << c.name;
  }
}

TEST(SenderLines, SampleValuesOnlyWhereThePracticeHasNone) {
  Office none;
  EXPECT_EQ(senderNameLine(none), QStringLiteral("Ihre Praxis"));
  EXPECT_EQ(senderStreetLine(none), QStringLiteral("Musterstraße 1"));
  EXPECT_EQ(senderCityLine(none), QStringLiteral("70173 Stuttgart"));
  // One known value is enough to keep the sample out of its line: a house number alone gives "7",
  // not "Musterstraße 1", and a city alone gives "Ulm" without the sample zip.
  Office numberOnly;
  numberOnly.houseNumber = QStringLiteral(" 7 ");
  numberOnly.city = QStringLiteral("Ulm");
  EXPECT_EQ(senderStreetLine(numberOnly), QStringLiteral("7"));
  EXPECT_EQ(senderCityLine(numberOnly), QStringLiteral("Ulm"));
}

// An acceptance without a version is an answer that says "never confirmed". It differs from having
// no acceptance at all, which the card shows as loading.
AvvAcceptance accepted(std::optional<QString> version, std::optional<DateTime> at = std::nullopt) {
  return AvvAcceptance{std::move(version), at};
}

TEST(AvvCard, WhatEachConfirmationShows) {
  struct Case {
    const char* name;
    std::optional<AvvAcceptance> acceptance;
    AvvCardView view;
  };
  // The current version here is "2026-11-05", shown as "November 2026". A confirmation of
  // "2026-09-01" therefore counts as open again, and that older version appears in its stored
  // form. Both flags are true only in the open cases; while loading they are false, so an unknown
  // state is not treated as an unconfirmed one.
  const QList<Case> cases = {
      {"loading", std::nullopt, {std::nullopt, QStringLiteral("Stand wird geladen …"), false, false}},
      {"confirmed", accepted(QStringLiteral("2026-11-05"), DateTime::local(2026, 11, 20, 9)),
       {QStringLiteral("Bestätigt"), QStringLiteral("Fassung November 2026 bestätigt am 20.11.2026."), false, false}},
      {"confirmed without a date", accepted(QStringLiteral("2026-11-05")),
       {QStringLiteral("Bestätigt"), QStringLiteral("Fassung November 2026 bestätigt."), false, false}},
      {"never confirmed", accepted(std::nullopt),
       {QStringLiteral("Offen"),
        QStringLiteral("Noch nicht bestätigt. Der Vertrag gehört zur Datenschutz-Dokumentation der Praxis (Art. 28 "
                       "DSGVO)."),
        true, true}},
      {"an earlier version", accepted(QStringLiteral("2026-09-01")),
       {QStringLiteral("Offen"),
        QStringLiteral("Neue Fassung (November 2026) — bitte lesen und bestätigen. Bestätigt ist die Fassung vom "
                       "2026-09-01."),
        true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(avvCardView(c.acceptance), c.view) << c.name;
}

TEST(AvvText, ProviderFromTheSettingsAndEverySection) {
  const AvvText t = avvText();
  // The count includes the annexes, as the last section is one of them.
  EXPECT_EQ(t.sections.size(), 14);
  EXPECT_EQ(t.sections.first().title, QStringLiteral("1. Gegenstand und Dauer der Verarbeitung"));
  EXPECT_EQ(t.sections.last().title, QStringLiteral("Anlage 2: Genehmigte Unterauftragsverarbeiter"));
  // {developer} becomes name and address joined by a comma; the full stop belongs to the template.
  // Without both values a general wording takes its place, so no gap is left in the sentence.
  const QByteArray json = R"({"parties":"mit {developer}.","sections":[{"title":"1.","paragraphs":["a"]}]})";
  EXPECT_EQ(avvTextFrom(json, QStringLiteral("Firma GmbH"), QStringLiteral("Weg 1, 12345 Ort")).parties,
            QStringLiteral("mit Firma GmbH, Weg 1, 12345 Ort."));
  EXPECT_EQ(avvTextFrom(json, {}, {}).parties, QStringLiteral("mit dem Anbieter der Software."));
  // A section without "paragraphs" makes the whole read throw instead of giving a section with no
  // text.
  EXPECT_THROW(avvTextFrom(R"({"parties":"x","sections":[{"title":"1."}]})", {}, {}), std::runtime_error);
  // Typographic quotes become straight ones and the long dash a hyphen.
  EXPECT_EQ(avvPdfText(QStringLiteral("„a“ — b")), QStringLiteral("\"a\" - b"));
}

TEST(DocumentAppendices, PerType) {
  const QList<DocumentBlock> privacy = documentAppendixBlocks(QStringLiteral("datenschutz"));
  // Asserted because first() and the index below need a filled list.
  ASSERT_FALSE(privacy.isEmpty());
  EXPECT_EQ(privacy.first().text, QStringLiteral("Datenschutz für Patienten der Tolvane-App · Stand: November 2026"));
  QStringList headings;
  for (const DocumentBlock& b : privacy)
    if (b.kind == DocumentBlockKind::heading) headings << b.text;
  EXPECT_EQ(headings.size(), 9);
  EXPECT_EQ(headings.last(), QStringLiteral("9. Sicherheit"));
  EXPECT_FALSE(privacy[2].text.contains(QStringLiteral("{developer}")));
  EXPECT_TRUE(documentAppendixBlocks(QStringLiteral("honorarvereinbarung")).isEmpty());
  // A general document gets the same terms as the consent, whereas the fee agreement has no
  // appendix.
  for (const char* type : {"einwilligung", "general_1"}) {
    const QList<DocumentBlock> terms = documentAppendixBlocks(QString::fromLatin1(type));
    ASSERT_FALSE(terms.isEmpty()) << type;
    EXPECT_EQ(terms.first().text, QStringLiteral("Nutzungsbedingungen")) << type;
  }
  EXPECT_EQ(appendixTitle(QStringLiteral("datenschutz")), QStringLiteral("Anhang: Datenschutz für Patienten der Tolvane-App"));
  EXPECT_EQ(appendixTitle(QStringLiteral("einwilligung")), QStringLiteral("Anhang: Nutzungsbedingungen der Tolvane-App"));
}

TEST(DocumentView, TitleAnswersAndSignatureTexts) {
  // A text that opens with a "# " heading brings its own title, so none is shown above it. A "## "
  // heading does not count as one, and an unknown type such as "x" falls back to the consent's
  // title.
  EXPECT_FALSE(DocumentView::shownTitle(QStringLiteral("datenschutz"), QStringLiteral("# Datenschutz\nText")));
  EXPECT_EQ(DocumentView::shownTitle(QStringLiteral("datenschutz"), QStringLiteral("## Datenschutz")),
            QStringLiteral("Datenschutzerklärung"));
  EXPECT_EQ(DocumentView::shownTitle(QStringLiteral("x"), QStringLiteral("Text")),
            QStringLiteral("Einwilligungserklärung"));
  EXPECT_EQ(DocumentView::shownTitle(QStringLiteral("honorarvereinbarung"), QString()),
            QStringLiteral("Honorarvereinbarung"));
  // Only a real bool is an answer: the strings "true" and "ja" are not converted. For yes/no
  // questions a stored false is an answer of its own, distinct from no answer, which is why f4 is
  // compared with false.
  const DocumentAnswers answers{{QStringLiteral("f1"), QVariant(QStringLiteral("true"))},
                                {QStringLiteral("f2"), QVariant(true)},
                                {QStringLiteral("f3"), QVariant(QStringLiteral("ja"))},
                                {QStringLiteral("f4"), QVariant(false)}};
  EXPECT_FALSE(checkboxAnswer(answers, QStringLiteral("f1")));
  EXPECT_TRUE(checkboxAnswer(answers, QStringLiteral("f2")));
  EXPECT_FALSE(yesNoAnswer(answers, QStringLiteral("f3")));
  EXPECT_EQ(yesNoAnswer(answers, QStringLiteral("f4")), false);
  // Without a place the date is not shown either, so blanks give an empty text; " Ulm " is trimmed
  // and joined with the date.
  EXPECT_EQ(signaturePlaceText({QStringLiteral("  "), DateTime::local(2026, 5, 4), std::nullopt}), QString());
  EXPECT_EQ(signaturePlaceText({QStringLiteral(" Ulm "), DateTime::local(2026, 5, 4), std::nullopt}),
            QStringLiteral("Ulm, 04.05.2026"));
  EXPECT_EQ(signaturePlaceHint(Salutation::informal), QStringLiteral("Trage unten deinen Ort ein"));
  EXPECT_EQ(signatureHint(Salutation::formal), QStringLiteral("Hier landet Ihre Unterschrift"));
}

}  // namespace
}  // namespace tolvane::officedocs
