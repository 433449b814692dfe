// The lines of a prescription's fee agreement: co-payments with the
// prescription fee, the exemptions, the self-pay extra, the agreed prices
// with the initial consultation first, and when no agreement is asked.
#include "officedocuments/FeeAgreementLines.h"

#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

// Feeds prescriptions, a catalogue and tariffs to the fee agreement rules and compares the
// resulting lines by name, count and cents. The helper treatment() gives each kind of price its
// own amount (the base, 500 more, 1000 more), so a line shows which price was taken. statutory()
// is the base case that the co-payment cases copy and vary; the later tests build their own input
// or borrow its prescription.
Treatment treatment(qint64 id, const char* name, qint64 price, bool initial = false) {
  Treatment t;
  t.id = id;
  t.name = QString::fromUtf8(name);
  t.priceCents = price;
  t.bgPriceCents = price + 500;
  t.selfPayPriceCents = price + 1000;
  t.positionNumber = QStringLiteral(" X%1 ").arg(id);
  t.initialConsultation = initial;
  return t;
}

// One treatment given six times at 25.00, issued on 4 May 2026. Treatment 5 is in the catalogue
// but not on the prescription, which makes it available as a self-pay extra.
FeeAgreementInputs statutory() {
  FeeAgreementInputs in;
  in.kind = FeeAgreementKind::coPayment;
  in.prescription.prescription.edit().id = 7;
  in.prescription.prescription.edit().formType = QStringLiteral("statutory");
  in.prescription.prescription.edit().issueDate = DateTime::local(2026, 5, 4);
  in.prescription.treatments = {treatment(1, "KG", 2500)};
  in.prescription.treatmentCounts = {{1, 6}};
  in.catalogue = {treatment(1, "KG", 2500), treatment(5, "Wärme", 1200)};
  in.now = DateTime::local(2026, 5, 10);
  return in;
}

// A co-payment is a tenth of the price per unit, 2500 giving 250, followed by the flat fee. Being
// under 18 or exempt removes both, but not a self-pay extra, which is charged at its own price:
// 1200 plus 1000 gives 2200.
TEST(FeeAgreementLines, CoPaymentCases) {
  const FeeAgreementLine kg{QStringLiteral("KG"), 6, 250};
  const FeeAgreementLine fee10{QStringLiteral("Verordnungsgebühr"), 1, 1000};
  const FeeAgreementLine extra{QStringLiteral("Wärme (Zusatzleistung, selbst zu zahlen)"), 1, 2200};
  FeeAgreementInputs young = statutory();
  young.patient = Patient{};
  // The patient turns 18 one day after the issue date and is already 18 at the input's now, so
  // only a check against the issue date gives no lines.
  young.patient->birthDate = DateTime::local(2008, 5, 5);  // 17 on the issue date
  FeeAgreementInputs youngExtra = young;
  youngExtra.prescription.prescription.edit().selfPayTreatmentId = 5;
  FeeAgreementInputs exemptExtra = statutory();
  exemptExtra.prescription.prescription.edit().coPaymentStatus = QStringLiteral("exempt");
  exemptExtra.prescription.prescription.edit().selfPayTreatmentId = 5;
  // A stored count of 0 still yields a line with count 1.
  exemptExtra.prescription.prescription.edit().selfPayCount = 0;
  FeeAgreementInputs later = statutory();
  // The input's now stays in May 2026, so the higher fee must come from the issue date.
  later.prescription.prescription.edit().issueDate = DateTime::local(2027, 1, 1);
  FeeAgreementInputs tariff = statutory();
  GkvTariff row;
  // The treatment carries this number with blanks around it, so the match has to ignore them. The
  // tariff's 3000 then replaces the treatment's 2500 and the co-payment becomes 300.
  row.positionNumber = QStringLiteral("X1");
  row.priceCents = 3000;
  tariff.tariffs = {row};
  FeeAgreementInputs notLiable = tariff;
  // The line stays in the agreement with 0 cents, and the prescription fee is still due.
  notLiable.tariffs[0].coPaymentApplicable = false;
  struct Case {
    const char* name;
    FeeAgreementInputs in;
    QList<FeeAgreementLine> lines;
  };
  const QList<Case> cases = {
      {"treatments and the fee", statutory(), {kg, fee10}},
      {"under 18: nothing", young, {}},
      {"under 18 with an extra: the extra alone", youngExtra, {extra}},
      {"exempt with an extra of count 0", exemptExtra, {extra}},
      {"the fee from 2027", later, {kg, {QStringLiteral("Verordnungsgebühr"), 1, 1500}}},
      {"the tariff's price", tariff, {{QStringLiteral("KG"), 6, 300}, fee10}},
      {"a position without co-payment", notLiable, {{QStringLiteral("KG"), 6, 0}, fee10}},
  };
  for (const Case& c : cases) EXPECT_EQ(feeAgreementLines(c.in), c.lines) << c.name;
}

// The catalogue's initial consultation is put in front once when the prescription does not list
// it. Treatment 2 has no entry in the counts and so counts once.
TEST(FeeAgreementLines, AgreedPricesWithTheInitialConsultationFirst) {
  FeeAgreementInputs in;
  in.kind = FeeAgreementKind::fee;
  in.prescription.prescription.edit().insuredType = QStringLiteral("private");
  in.prescription.treatments = {treatment(3, "MT", 3000), treatment(2, "KG", 2500)};
  in.prescription.treatmentCounts = {{3, 10}};
  in.catalogue = {treatment(9, "Befund", 4000, true), treatment(4, "Befund alt", 4500, true)};
  // A deleted consultation must not be offered, although it is marked as initial too.
  in.catalogue[1].deleted = true;
  EXPECT_EQ(feeAgreementLines(in), (QList<FeeAgreementLine>{{QStringLiteral("Befund"), 1, 4000},
                                                            {QStringLiteral("MT"), 10, 3000},
                                                            {QStringLiteral("KG"), 1, 2500}}));
  // Listed on the prescription, it is not repeated.
  in.prescription.treatments.prepend(treatment(9, "Befund", 4000, true));
  EXPECT_EQ(feeAgreementLines(in).size(), 3);
  // A professional-association case takes those prices.
  in.prescription.prescription.edit().formType = QStringLiteral("professional_association");
  // The first line is still the consultation, so index 1 is MT at 3000 plus 500.
  EXPECT_EQ(feeAgreementLines(in)[1], (FeeAgreementLine{QStringLiteral("MT"), 10, 3500}));
  // Reordering keeps the id; one cent more changes it.
  const std::optional<QString> id = feeAgreementId(7, feeAgreementLines(in));
  // The consultation now sits at index 0, so this swaps MT and KG.
  std::swap(in.prescription.treatments[1], in.prescription.treatments[2]);
  EXPECT_EQ(feeAgreementId(7, feeAgreementLines(in)), id);
  // The price for professional associations is the one raised, because the form type set above
  // makes the lines read it; a change to the ordinary price would not show in them.
  in.prescription.treatments[1].bgPriceCents = *in.prescription.treatments[1].bgPriceCents + 1;
  EXPECT_NE(feeAgreementId(7, feeAgreementLines(in)), id);
}

// A professional-association prescription needs no agreement unless the office charges a fixed
// no-show fee, and a missing office counts like one without that fee. For the Bundeswehr the fee
// makes no difference.
TEST(FeeAgreementLines, WhenAnAgreementIsAskedFor) {
  Prescription bg;
  bg.formType = QStringLiteral("professionalAssociation");
  Office none;
  Office fixed;
  fixed.noShowFeeMode = QStringLiteral("fixed");
  fixed.noShowFeeCents = 2000;
  EXPECT_TRUE(feeAgreementWaived(bg, none));
  EXPECT_TRUE(feeAgreementWaived(bg, std::nullopt));
  EXPECT_FALSE(feeAgreementWaived(bg, fixed));
  Prescription army;
  army.formType = QStringLiteral("Bundeswehr");
  EXPECT_TRUE(feeAgreementWaived(army, fixed));
  // With no treatments there is nothing to agree on. A self-pay extra alone is enough for the
  // co-payment kind, but not for the fee kind.
  PrescriptionWithDetails empty;
  EXPECT_FALSE(feeAgreementApplies(empty, FeeAgreementKind::coPayment));
  empty.prescription.edit().selfPayTreatmentId = 5;
  EXPECT_TRUE(feeAgreementApplies(empty, FeeAgreementKind::coPayment));
  EXPECT_FALSE(feeAgreementApplies(empty, FeeAgreementKind::fee));
  // The count is looked up by treatment id and is 1 when there is no entry. An initial
  // consultation counts once, even where the entry says 8.
  EXPECT_EQ(feeAgreementLineCount(treatment(1, "KG", 1), {{1, 8}}), 8);
  EXPECT_EQ(feeAgreementLineCount(treatment(1, "KG", 1, true), {{1, 8}}), 1);
  EXPECT_EQ(feeAgreementLineCount(treatment(2, "KG", 1), {{1, 8}}), 1);
}

// A null prescription gives an empty set. The self-pay extra belongs to the ids although it is not
// among the listed treatments.
TEST(FeeAgreementLines, ThePrescriptionsTreatmentIds) {
  EXPECT_TRUE(prescriptionTreatmentIds(nullptr).isEmpty());
  PrescriptionWithDetails p = statutory().prescription;
  p.treatments << treatment(3, "MT", 1);
  p.prescription.edit().selfPayTreatmentId = 5;
  EXPECT_EQ(prescriptionTreatmentIds(&p), (QSet<qint64>{1, 3, 5}));
}

}  // namespace
}  // namespace tolvane::officedocs
