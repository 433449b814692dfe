/*
 * Checks the rules behind the signing page as plain functions, with values in and an expected
 * value out, mostly as tables of cases. The rules build on each other: the text's field lines give
 * the ids f1, f2 and so on, the answers under those ids decide what is still missing, and the
 * facts about a document decide what blocks its signing. Further cases cover what is stored with a
 * signature and how marks, money, dates and addresses are printed. No test shares changing state
 * with another, so their order does not matter.
 */
#include "questionnaires/signing/SigningRules.h"

#include <gtest/gtest.h>

namespace tolvane::questionnaires {
namespace {

// Only lines with a bracket mark get an id, counted across all kinds: f1 and f4 are check boxes,
// f2 is the yes/no question, f3 the free text. The heading and the plain line get none. Inserting
// a field line shifts the ids that several tests below rely on.
const QString kFields = QStringLiteral(
    "# Einwilligung\n"
    "Text\n"
    "[ ] Ich stimme zu\n"
    "[?] Fotos erlaubt?\n"
    "[_] Bemerkung\n"
    "[ ] Auch das\n");

// The expected values are the index, the number shown to the reader, the count and whether it is
// the last. With 2 documents, index 5 becomes 1 and shows as 2 of 2, while -1 becomes 0. An empty
// list has no index, yet counts as last.
TEST(SigningRulesTest, PositionClampsTheIndexIntoThePendingList) {
  struct Case {
    int count;
    int index;
    SigningPosition expected;
  };
  const QList<Case> cases = {
      {0, 0, {std::nullopt, 0, 0, true}},
      {0, 3, {std::nullopt, 0, 0, true}},
      {3, 0, {0, 1, 3, false}},
      {3, 1, {1, 2, 3, false}},
      {3, 2, {2, 3, 3, true}},
      {2, 5, {1, 2, 2, true}},  // a document dropped out while shown
      {2, -1, {0, 1, 2, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(signingPosition(c.count, c.index), c.expected) << c.count << "/" << c.index;
}

// The number after the slash is the first argument plus two: 2 gives "2/4" and 0 gives "2/2".
// Without a document the title falls back to "Dokumente" and drops the count in brackets.
TEST(SigningRulesTest, TitleAlwaysCountsFromTheSecondPage) {
  const PendingDocument consent{"Einwilligungserklärung", "einwilligung", "v"};
  EXPECT_EQ(signingPageTitle(2, consent, 2, 3), "2/4  Einwilligungserklärung (2 von 3)");
  EXPECT_EQ(signingPageTitle(0, consent, 1, 1), "2/2  Einwilligungserklärung (1 von 1)");
  EXPECT_EQ(signingPageTitle(1, std::nullopt, 0, 0), "2/3  Dokumente");
}

// The free text f3 is never reported. The kinds treat false differently: a check box must be true,
// whereas a yes/no question only needs some bool. The string "true" and the number 1 do not count,
// although QVariant could convert both. Missing ids come back in document order.
TEST(SigningRulesTest, RequiredFieldsAreCheckBoxesAndYesNoQuestions) {
  struct Case {
    DocumentAnswers answers;
    QStringList missing;
  };
  const QList<Case> cases = {
      {{}, {"f1", "f2", "f4"}},
      {{{"f1", true}, {"f2", false}, {"f4", true}}, {}},  // "Nein" is an answer
      {{{"f1", false}, {"f2", true}, {"f4", true}}, {"f1"}},
      {{{"f1", "true"}, {"f2", 1}, {"f4", true}}, {"f1", "f2"}},  // only real bools count
      {{{"f1", true}, {"f2", true}, {"f3", ""}, {"f4", true}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(missingRequiredFields(kFields, c.answers), c.missing);
}

TEST(SigningRulesTest, BlockIsTheFirstThatApplies) {
  // Facts with which nothing blocks signing; the cases below spoil them one at a time or in pairs.
  const SigningFacts ready{true, true, "Kiel", true, SignatureVerdict::signature, false};
  struct Case {
    const char* name;
    SigningFacts facts;
    std::optional<DocumentSigningBlock> block;
  };
  // Changes a fresh copy on each call, so no case leaks into the next.
  auto with = [&ready](auto change) {
    SigningFacts f = ready;
    change(f);
    return f;
  };
  // The pairs pin the order of the checks. Missing answers win over a missing place, and an empty
  // drawing is reported as unsigned even while a check is running. A place of only blanks and tabs
  // counts as missing. An unknown verdict, or none with no check running, does not block, so a
  // failed check cannot hold the patient up.
  const QList<Case> cases = {
      {"ready", ready, std::nullopt},
      {"unread beats all", SigningFacts{}, DocumentSigningBlock::unread},
      {"answers", with([](SigningFacts& f) { f.answersComplete = false; f.place.clear(); }),
       DocumentSigningBlock::answersMissing},
      {"blank place", with([](SigningFacts& f) { f.place = " \t"; }), DocumentSigningBlock::placeMissing},
      {"no image", with([](SigningFacts& f) { f.hasSignature = false; }), DocumentSigningBlock::unsigned_},
      {"scribble", with([](SigningFacts& f) { f.verdict = SignatureVerdict::scribble; }),
       DocumentSigningBlock::unsigned_},
      {"empty", with([](SigningFacts& f) { f.verdict = SignatureVerdict::empty; f.checking = true; }),
       DocumentSigningBlock::unsigned_},
      {"checking", with([](SigningFacts& f) { f.verdict.reset(); f.checking = true; }),
       DocumentSigningBlock::verifying},
      {"failed check lets go", with([](SigningFacts& f) { f.verdict = SignatureVerdict::unknown; }), std::nullopt},
      {"no verdict yet", with([](SigningFacts& f) { f.verdict.reset(); }), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(signingBlockOf(c.facts), c.block) << c.name;
}

// The first argument tells whether the place was edited by hand. An empty result means the place
// is left as it is, which differs from setting it to an empty string. The city is trimmed, and an
// office without a city offers nothing.
TEST(SigningRulesTest, OfficeCityFillsOnlyAnUntouchedEmptyPlace) {
  Office kiel;
  kiel.city = QStringLiteral("  Kiel ");
  Office none;
  EXPECT_EQ(placeFromOffice(false, "", kiel), QStringLiteral("Kiel"));
  EXPECT_EQ(placeFromOffice(false, "Lübeck", kiel), std::nullopt);
  EXPECT_EQ(placeFromOffice(true, "", kiel), std::nullopt);  // the patient cleared it
  EXPECT_EQ(placeFromOffice(false, "", none), std::nullopt);
  EXPECT_EQ(placeFromOffice(false, "", std::nullopt), std::nullopt);
}

TEST(SigningRulesTest, ChangedTextDropsTheSignatureOfThatTypeOnly) {
  const QList<PendingDocument> before = {{"D", "datenschutz", "v1"}, {"E", "einwilligung", "v2"}};
  EXPECT_EQ(typesWithChangedText(before, before), QStringList{});
  // Documents are matched by type and compared by version, so only the consent with v3 instead of
  // v2 is named.
  EXPECT_EQ(typesWithChangedText(before, {{"D", "datenschutz", "v1"}, {"E", "einwilligung", "v3"}}),
            QStringList{"einwilligung"});
  // A type that is gone from the new list counts as changed; one that is only new, as in the next
  // case, does not.
  EXPECT_EQ(typesWithChangedText(before, {{"E", "einwilligung", "v2"}}), QStringList{"datenschutz"});
  EXPECT_EQ(typesWithChangedText({}, before), QStringList{});
}

TEST(SigningRulesTest, ProposedDataCarriesAnswersAndBlockHashes) {
  // Two of these must be dropped: f4 is a check box but holds a string, and f9 does not exist in
  // the text. f3 is kept without its outer blanks.
  const DocumentAnswers answers = {{"f1", true}, {"f2", false}, {"f3", "  gern  "}, {"f4", "x"}, {"f9", true}};
  const QMap<QString, QString> blocks = {{"b1", "cb-00ff00ff"}};
  const auto full = signatureProposedData("einwilligung", kFields, answers, blocks);
  ASSERT_TRUE(full);
  // Compared as a string, so key order and the absence of blanks count as well.
  EXPECT_EQ(full->dump(),
            R"({"document_answers":{"f1":true,"f2":false,"f3":"gern"},"document_blocks":{"b1":"cb-00ff00ff"}})");

  // With no usable answer left, the answers object is omitted altogether instead of being written
  // empty.
  const auto onlyBlocks = signatureProposedData("einwilligung", kFields, {{"f3", "   "}}, blocks);
  ASSERT_TRUE(onlyBlocks);
  EXPECT_EQ(onlyBlocks->dump(), R"({"document_blocks":{"b1":"cb-00ff00ff"}})");

  EXPECT_EQ(signatureProposedData("einwilligung", kFields, {}, {}), std::nullopt);
  // This type yields nothing even though answers and blocks are given.
  EXPECT_EQ(signatureProposedData("honorarvereinbarung", kFields, answers, blocks), std::nullopt);
}

TEST(SigningRulesTest, StoragePathAndFiledTitle) {
  EXPECT_EQ(signatureStoragePath(12, 345, 1793620000000, "einwilligung"),
            "12/345/signature_1793620000000_einwilligung.png");
  EXPECT_EQ(signedDocumentTitle("Einwilligungserklärung", QDate(2026, 11, 2)), "Einwilligungserklärung vom 02.11.2026");
}

// The input is whole cents. 5 needs its zeros filled in to give 0,05, 100000 stays without a
// thousands separator, and -250 keeps its sign.
TEST(SigningRulesTest, PdfMoneyHasTwoDecimalsAndNoGrouping) {
  const QList<QPair<qint64, QString>> cases = {
      {1234, "12,34 EUR"}, {3 * 1234, "37,02 EUR"}, {5, "0,05 EUR"}, {0, "0,00 EUR"},
      {100000, "1000,00 EUR"}, {1500, "15,00 EUR"}, {-250, "-2,50 EUR"},
  };
  for (const auto& [cents, text] : cases) EXPECT_EQ(pdfMoney(cents), text) << cents;
}

// An unticked check box and one without an answer print alike. A yes/no question keeps them apart:
// false prints "Nein", no answer prints "[ ]".
TEST(SigningRulesTest, PrintedMarksAndTexts) {
  const DocumentAnswers answers = {{"f1", true}, {"f2", false}, {"f3", " gern "}, {"f5", "   "}, {"f6", 7}};
  struct Case {
    DocumentBlockKind kind;
    const char* field;
    const char* mark;
  };
  const QList<Case> cases = {
      {DocumentBlockKind::checkbox, "f1", "[X]"}, {DocumentBlockKind::checkbox, "f2", "[ ]"},
      {DocumentBlockKind::checkbox, "f9", "[ ]"}, {DocumentBlockKind::yesNo, "f1", "Ja"},
      {DocumentBlockKind::yesNo, "f2", "Nein"},   {DocumentBlockKind::yesNo, "f9", "[ ]"},
  };
  for (const Case& c : cases) EXPECT_EQ(answerMark(c.kind, answers, c.field), c.mark) << c.field;
  EXPECT_EQ(freeTextAnswerText(answers, "f3"), "gern");
  EXPECT_EQ(freeTextAnswerText(answers, "f5"), "-");
  // f6 holds a number, not text, so it prints the same "-" as a blank or absent answer.
  EXPECT_EQ(freeTextAnswerText(answers, "f6"), "-");
  EXPECT_EQ(freeTextAnswerText(answers, "f9"), "-");

  EXPECT_EQ(signoffPlaceAndDate("  Kiel ", QDate(2026, 11, 2)), "Kiel, 02.11.2026");
  // Without a place the comma goes too.
  EXPECT_EQ(signoffPlaceAndDate("", QDate(2026, 11, 2)), "02.11.2026");
  EXPECT_EQ(pdfDashes(QString::fromUtf8("a – b — c")), "a - b - c");
}

// Each part is trimmed and joined only if present, so a missing first name leaves no leading
// blank. Lines without content stay as empty strings in their position.
TEST(SigningRulesTest, AddressLinesJoinOnlyWhatIsThere) {
  Patient p;
  p.firstName = " Anna ";
  p.lastName = "Berg";
  p.street = " Hafenstraße ";
  p.zip = "24103";
  p.city = " Kiel";
  EXPECT_EQ(patientAddressLines(p), (AddressLines{"Anna Berg", "Hafenstraße", "24103 Kiel"}));
  Patient bare;
  bare.lastName = "Berg";
  EXPECT_EQ(patientAddressLines(bare), (AddressLines{"Berg", "", ""}));
}

}  // namespace
}  // namespace tolvane::questionnaires
