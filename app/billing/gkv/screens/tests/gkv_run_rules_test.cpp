// A billing run's row: the status changes it offers and their questions,
// its money after deductions, the names its two files are offered under,
// and the billing file's strict ISO-8859-1 bytes.

#include "billing/gkv/screens/GkvRunRules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Feeds small hand-built runs and deductions to the rule functions and compares the returned
// labels, amounts and names; no screen, database or file is involved. All tests start from
// rulesRun, whose id and amounts the expected texts repeat, so changing one of its values means
// changing those texts as well.
QString runRulesText(const char* text) { return QString::fromUtf8(text); }

GkvBillingRun rulesRun(const char* status) {
  GkvBillingRun r;
  r.id = 7;
  r.status = runRulesText(status);
  r.insurerName = runRulesText("AOK");
  // Total less co-payment is 12345 - 2345 = 10000 cents, the share of 100,00 € that the money test
  // starts from. The status question names the full 123,45 € instead.
  r.totalCents = 12345;
  r.coPaymentCents = 2345;
  return r;
}

TEST(GkvRunRows, EachStatusOffersItsChangesWithTheirQuestions) {
  const struct {
    const char* status;
    const char* label;
    // The order counts: the checks after the loop address the actions by index, with "paid" first
    // and "rejected" second. The last row shows that an unknown status is treated like "created".
    QStringList targets;
    bool deductions;
  } cases[] = {
      {"created", "Erstellt", {runRulesText("submitted")}, false},
      {"submitted", "Eingereicht", {runRulesText("paid"), runRulesText("rejected")}, true},
      {"paid", "Bezahlt", {}, true},
      {"rejected", "Abgesetzt", {}, false},
      {"irgendwas", "Erstellt", {runRulesText("submitted")}, false},
  };
  for (const auto& c : cases) {
    const GkvBillingRun r = rulesRun(c.status);
    EXPECT_EQ(gkvRunStatusLabel(r.status), runRulesText(c.label)) << c.status;
    QStringList targets;
    for (const GkvRunStatusAction& a : gkvRunStatusActions(r)) targets << a.to;
    EXPECT_EQ(targets, c.targets) << c.status;
    EXPECT_EQ(gkvRunTakesDeductions(r), c.deductions) << c.status;
  }
  const QList<GkvRunStatusAction> submitted = gkvRunStatusActions(rulesRun("submitted"));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(submitted[0], (GkvRunStatusAction{runRulesText("Als bezahlt markieren"), runRulesText("Zahlung eingegangen?"), runRulesText("paid"), false}));
  EXPECT_EQ(submitted[1].question, runRulesText("Abrechnung wurde abgesetzt/zurückgewiesen?"));
  EXPECT_TRUE(submitted[1].destructive);
  EXPECT_EQ(gkvRunStatusActions(rulesRun("created"))[0].question, runRulesText("An die Datenannahmestelle der Kasse eingereicht?"));
  EXPECT_EQ(gkvRunStatusQuestionText(rulesRun("created")), runRulesText("Abrechnungslauf GKV-7 (\"AOK\", 123,45 €)."));
  EXPECT_EQ(gkvRunTestIndicatorLabel(std::nullopt), runRulesText("Exportdatei (CSV)"));
  EXPECT_EQ(gkvRunTestIndicatorLabel(runRulesText("trial")), runRulesText("Erprobung"));
}

GkvDeduction rulesDeduction(qint64 runId, qint64 cents, const char* reason, bool deleted = false) {
  GkvDeduction d;
  d.runId = runId;
  d.amountCents = cents;
  d.reason = runRulesText(reason);
  d.deleted = deleted;
  return d;
}

TEST(GkvRunRows, TheExpectedPaymentIsTheShareLessTheRunsDeductions) {
  const GkvBillingRun r = rulesRun("paid");
  // The summary lists share, deductions and expected payment in this order. With nothing deducted
  // the badge is absent rather than "0,00 €".
  EXPECT_EQ(gkvRunMoneySummary(r, {}), (GkvRunMoneySummary{10000, 0, 10000}));
  EXPECT_EQ(gkvRunDeductionBadge(gkvRunMoneySummary(r, {})), std::nullopt);
  // Only the first entry counts for run 7: the second is marked deleted and the third belongs to
  // run 8. That gives 10000 - 1250 = 8750 cents.
  const QList<GkvDeduction> some = {rulesDeduction(7, 1250, "Unterschrift fehlt"), rulesDeduction(7, 500, "zurückgenommen", true),
                                    rulesDeduction(8, 9999, "anderer Lauf")};
  const GkvRunMoneySummary money = gkvRunMoneySummary(r, some);
  EXPECT_EQ(money, (GkvRunMoneySummary{10000, 1250, 8750}));
  EXPECT_EQ(gkvRunDeductionBadge(money), runRulesText("12,50 € abgesetzt"));
  EXPECT_EQ(gkvRunDeductionTooltip(money, {some[0]}), runRulesText("12,50 €: Unterschrift fehlt\nErwartete Zahlung: 87,50 € von 100,00 €"));
  // More deducted than the share: nothing expected, never less.
  EXPECT_EQ(gkvRunMoneySummary(r, {rulesDeduction(7, 20000, "alles")}).expectedCents, 0);
}

TEST(GkvRunRows, TheEncryptedFileHasANameOfItsOwnAndTheFileStaysLatin1) {
  GkvBillingRun r = rulesRun("created");
  // Without a physical file name of its own the run falls back to "ESOL0000".
  EXPECT_EQ(gkvRunFileName(r), runRulesText("ESOL0000"));
  r.physicalFileName = runRulesText("TSOL0057");
  EXPECT_EQ(gkvRunFileName(r), runRulesText("TSOL0057"));
  EXPECT_EQ(gkvRunEncryptedFileName(r), runRulesText("TSOL0057.p7m"));
  EXPECT_EQ(gkvFileBytesLatin1(runRulesText("NAD+Müller'")), QByteArray("NAD+M\xFCller'"));
  // Ł has no ISO-8859-1 byte. The conversion throws instead of putting a substitute character into
  // a file that is meant for billing.
  EXPECT_THROW(gkvFileBytesLatin1(runRulesText("NAD+Łukasz'")), std::invalid_argument);
}

}  // namespace
}  // namespace tolvane
