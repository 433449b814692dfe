// What the editor's sheet shows from its state: number texts, the practice's
// texts with their samples, the payment code, the recipient, suggestions.

#include "InvoiceEditorTestSupport.h"

#include "billing/editor/InvoiceEditorValues.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace editortest;

// Builds editor states by hand and compares what free functions make of them, so no view model or
// loading takes part. Invoice, office, patient and prescription hang on the state as shared
// pointers to const values: a test changes its own local copy and wraps it in a new pointer, and
// without that second step the state would keep the former values. Several tests carry one state
// through successive changes, so their steps build on each other and cannot be reordered freely.
TEST(InvoiceEditorValues, NumberText) {
  InvoiceEditorState s;
  EXPECT_EQ(editorNumberText(s), QStringLiteral("Wird beim Erstellen vergeben"));
  // An invoice without id or public number reads differently from having no invoice at all.
  Invoice draft;
  s.invoice = std::make_shared<const Invoice>(draft);
  EXPECT_EQ(editorNumberText(s), QStringLiteral("Entwurf"));
  // With an id the number is built: March 2024 gives 2403, and 123 is padded to five digits.
  draft.id = 123;
  draft.createdAt = DateTime::local(2024, 3, 5);
  s.invoice = std::make_shared<const Invoice>(draft);
  EXPECT_EQ(editorNumberText(s), QStringLiteral("R2403-00123"));
  // A stored public number wins over the built one and is trimmed; id 123 alone would still give
  // R2403-00123.
  draft.publicInvoiceNumber = QStringLiteral(" R2403-0042 ");
  s.invoice = std::make_shared<const Invoice>(draft);
  EXPECT_EQ(editorNumberText(s), QStringLiteral("R2403-0042"));
}

TEST(InvoiceEditorValues, PracticeTextsFallBackToSamples) {
  // A null office is allowed and gives the sample for each text compared here.
  const PracticeSheetTexts sample = practiceSheetTexts(nullptr);
  EXPECT_EQ(QStringList({sample.name, sample.streetLine, sample.cityLine, sample.ownerName, sample.taxNumber,
                         sample.bankName, sample.iban, sample.bic}),
            (QStringList{"Ihre Praxis", "Musterstraße 1", "70173 Stuttgart", "Max Mustermann", "00000/00000",
                         "Musterbank Stuttgart", "DE12 3456 7890 1234 5678 90", "GENODEF1XXX"}));
  EXPECT_TRUE(sample.sampleIban);
  Office office;
  office.name = QStringLiteral(" Praxis am See ");
  office.street = QStringLiteral("Uferweg");
  // Lines are built from what is set: a zip alone gives "12345", without a trailing blank and
  // without the sample's town.
  office.zip = QStringLiteral("12345");
  office.invoiceIban = QStringLiteral("  ");
  const PracticeSheetTexts mixed = practiceSheetTexts(&office);
  EXPECT_EQ(mixed.name, QStringLiteral("Praxis am See"));
  EXPECT_EQ(mixed.streetLine, QStringLiteral("Uferweg"));
  EXPECT_EQ(mixed.cityLine, QStringLiteral("12345"));
  EXPECT_TRUE(mixed.sampleIban);  // blank is no account
}

// The sample account never becomes a payable code; neither does a total of
// 0 or below.
TEST(InvoiceEditorValues, PaymentCodeNeedsARealAccountAndAnAmount) {
  InvoiceEditorState s;
  // Worth 25,00 €, so the first refusal comes from the account alone: without an office there is
  // only the sample IBAN.
  s.items = {line("Massage", 2, 1250)};
  EXPECT_FALSE(editorPaymentQrPayload(s));
  Office office;
  office.name = QStringLiteral("Praxis am See");
  // Grouped for reading; the payload has to carry it without the blanks.
  office.invoiceIban = QStringLiteral("DE02 1203 0000 0000 2020 51");
  office.invoiceBic = QStringLiteral("BYLADEM1001");
  s.office = std::make_shared<const Office>(office);
  const std::optional<QString> payload = editorPaymentQrPayload(s);
  ASSERT_TRUE(payload);
  EXPECT_TRUE(payload->contains(QStringLiteral("DE02120300000000202051")));
  EXPECT_TRUE(payload->contains(QStringLiteral("EUR25.00")));
  // The real account is still set, so here the negative total alone withholds the code.
  s.items = {line("Storno", 1, -500)};
  EXPECT_FALSE(editorPaymentQrPayload(s));
}

TEST(InvoiceEditorValues, RecipientAndMissingAddress) {
  InvoiceEditorState s;
  Patient p = patient(7);
  p.gender = QStringLiteral("female");
  s.patient = std::make_shared<const Patient>(p);
  EXPECT_EQ(editorRecipient(s), (RecipientOverride{"Frau", "Eva Roth", "Lindenweg 3", "10115 Berlin"}));
  EXPECT_FALSE(editorAddressMissing(s));
  // The city is still there; a missing zip is enough to make the address incomplete.
  p.zip.reset();
  s.patient = std::make_shared<const Patient>(p);
  EXPECT_TRUE(editorAddressMissing(s));
  // The prescription's address completes it.
  PrescriptionWithDetails rx;
  // Only zip and city are set, so the street still has to come from the patient: the two sources
  // complement each other.
  rx.prescription.edit().patientZipCode = QStringLiteral("10117");
  rx.prescription.edit().patientCity = QStringLiteral("Berlin");
  s.prescription = std::make_shared<const PrescriptionWithDetails>(rx);
  EXPECT_FALSE(editorAddressMissing(s));
  s.prescription = nullptr;
  // The zip is missing again, but nothing is reported while loading is under way.
  s.isLoading = true;
  EXPECT_FALSE(editorAddressMissing(s));
  s.isLoading = false;
  // A complete override settles the address, whatever the patient's own lacks.
  s.recipientOverride = RecipientOverride{"", "Firma", "Weg 1", "1 Ort"};
  EXPECT_FALSE(editorAddressMissing(s));
  EXPECT_EQ(editorRecipient(s).name, QStringLiteral("Firma"));
  // The intro keeps naming the patient even when the invoice is addressed to someone else.
  EXPECT_TRUE(editorIntroText(s).contains(QStringLiteral("für Eva Roth")));
}

TEST(InvoiceEditorValues, SuggestionsForNewPositions) {
  InvoiceEditorState s;
  HeilpraktikerServiceBlock block;
  block.id = 4;
  block.name = QStringLiteral("Erstbesuch");
  // Has no id, so it must not turn up among the suggestions.
  HeilpraktikerServiceBlock unsaved;
  unsaved.name = QStringLiteral("Ohne Nummer");
  s.serviceBlocks = {block, unsaved};
  Treatment kg = treatment(1, "Krankengymnastik", 2800);
  kg.bgPriceCents = 3100;
  kg.bgPositionNumber = QStringLiteral("20501");
  // Three prices on one treatment: 2800 normally, 3100 for the association's case, 3500 for a
  // self-payer.
  kg.selfPayPriceCents = 3500;
  Treatment named = treatment(2, "KG 20501 Gerät", 2000);
  named.bgPositionNumber = QStringLiteral("20501");
  s.treatments = {kg, named, treatment(3, "Massage", 1800), treatment(4, "  ", 100)};
  // Matches treatment 3 despite case and blanks, so Massage is not offered again; treatment 4
  // drops out for its blank name.
  s.items = {line(" massage ", 1, 1800)};
  // Blocks lead, with price 0 and their id; treatments follow in list order without a block id.
  EXPECT_EQ(editorItemSuggestions(s),
            (QList<InvoiceItemSuggestion>{{"Erstbesuch", 0, 4}, {"Krankengymnastik", 2800, {}}, {"KG 20501 Gerät", 2000, {}}}));
  // A professional association's case: its number before the name (unless
  // the name holds it as a word) and its price.
  PrescriptionWithDetails rx;
  rx.prescription.edit().insuredType = QStringLiteral("professionalAssociation");
  s.prescription = std::make_shared<const PrescriptionWithDetails>(rx);
  const auto bg = editorItemSuggestions(s);
  EXPECT_EQ(bg[1], (InvoiceItemSuggestion{"20501 – Krankengymnastik", 3100, {}}));
  // No association price is set here, so the normal 2000 stays.
  EXPECT_EQ(bg[2], (InvoiceItemSuggestion{"KG 20501 Gerät", 2000, {}}));
  rx.prescription.edit().insuredType = QStringLiteral("selfPayer");
  s.prescription = std::make_shared<const PrescriptionWithDetails>(rx);
  EXPECT_EQ(editorItemSuggestions(s)[1].unitPriceCents, 3500);
}

TEST(InvoiceEditorValues, MatchingSuggestionsAtMostEight) {
  QList<InvoiceItemSuggestion> all{{"Massage", 1, {}}, {"   ", 1, {}}, {"Bindegewebsmassage", 2, {}}, {"Fango", 3, {}}};
  // Makes twelve labels containing "mass", enough to run into the limit.
  for (int i = 0; i < 10; ++i) all << InvoiceItemSuggestion{QStringLiteral("Massage %1").arg(i), 4, {}};
  const auto mass = matchingItemSuggestions(all, QStringLiteral(" MASS"));
  ASSERT_EQ(mass.size(), 8);
  EXPECT_EQ(mass[0].label, QStringLiteral("Massage"));
  // The match may sit inside a word, and list order holds: this one is not ranked behind "Massage
  // 0".
  EXPECT_EQ(mass[1].label, QStringLiteral("Bindegewebsmassage"));
  EXPECT_EQ(matchingItemSuggestions(all, QString()).size(), 8);
  EXPECT_EQ(matchingItemSuggestions(all, QStringLiteral("fan")).size(), 1);
  EXPECT_TRUE(matchingItemSuggestions(all, QStringLiteral("xyz")).isEmpty());
}

TEST(InvoiceEditorValues, MostFrequentQuantity) {
  struct Case {
    QList<qint64> quantities;
    qint64 expected;
  };
  // No lines give 1. In the second case 2 and 3 both occur twice, and 3 is taken.
  const Case cases[] = {{{}, 1}, {{1, 2, 2, 3, 3}, 3}, {{5}, 5}, {{2, 2, 7}, 2}};
  for (const Case& c : cases) {
    QList<InvoiceEditorLine> lines;
    for (const qint64 q : c.quantities) lines << line("x", q, 1);
    EXPECT_EQ(mostFrequentQuantity(lines), c.expected) << c.quantities.size();
  }
}

TEST(InvoiceEditorValues, DateChipsAndMoneyText) {
  InvoiceEditorState s;
  s.serviceDates = QList<DateTime>{DateTime::local(2025, 2, 3)};
  EXPECT_EQ(editorServiceDateChipTexts(s, false), QStringList{"MO  03.02.2025"});
  EXPECT_EQ(editorMoneyText(1250), QStringLiteral("12,50"));
  // Cents become euros with a comma and no currency sign; the minus stays in front.
  EXPECT_EQ(editorMoneyText(-500), QStringLiteral("-5,00"));
}

}  // namespace
}  // namespace tolvane
