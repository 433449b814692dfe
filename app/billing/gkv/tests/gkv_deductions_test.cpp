// The insurers' deductions: the record's backend form, the check of a new
// entry with its German texts, the open claim, and the payer keys, run
// order and held-back prescriptions of the billing screen's loading.

#include "billing/gkv/GkvDeductions.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The tests cover the deduction rules and the helpers around them as plain functions on lists,
// without a store. One set checks a new entry against the open claim: the insurer's share less the
// deductions not deleted, for that prescription only. Another reads and writes the backend row,
// with its defaults and its refusal of wrong types. The rest takes the payer keys, the order of
// runs, the prescriptions held by runs and the money text. Amounts are whole cents throughout.
GkvDeduction deductionRow(qint64 prescriptionId, qint64 cents, bool deleted = false) {
  GkvDeduction d;
  d.prescriptionId = prescriptionId;
  d.amountCents = cents;
  d.deleted = deleted;
  return d;
}

TEST(GkvDeductionCheck, TheFirstBrokenRuleGivesItsText) {
  const GkvDeductionCandidate share{7, QStringLiteral("Eva Muster"), std::nullopt, 5000};
  // Leaves 3000 of prescription 7's share of 5000 open: 2000 is deducted, the 900 is deleted, and
  // the 4000 belongs to another prescription.
  const QList<GkvDeduction> earlier = {deductionRow(7, 2000), deductionRow(7, 900, true), deductionRow(8, 4000)};
  // The first row breaks several rules at once and gets the text about the prescription, so that
  // rule is checked first. The upper limit has two texts: the full share while nothing is
  // deducted, the open share after that. When 6000 is already deducted from 5000, the text says
  // 0,00 € and not a negative amount.
  const struct {
    const char* what;
    std::optional<qint64> amount;
    bool chosen;
    QList<GkvDeduction> existing;
    const char* reason;
    const char* message;  // none: valid
  } cases[] = {
      {"no prescription chosen", std::nullopt, false, {}, "", "Bitte ein Rezept auswählen."},
      {"no amount", std::nullopt, true, {}, "Grund", "Bitte einen gültigen Betrag eingeben."},
      {"zero", 0, true, {}, "Grund", "Der Betrag muss größer als 0 sein."},
      {"negative", -5, true, {}, "Grund", "Der Betrag muss größer als 0 sein."},
      {"above the share without earlier deductions", 5001, true, {}, "Grund",
       "Höchstens der Kassenanteil des Rezepts (50,00 €)."},
      {"other prescriptions' deductions do not count", 5001, true, {deductionRow(8, 4000)}, "Grund",
       "Höchstens der Kassenanteil des Rezepts (50,00 €)."},
      {"above the open share after a deduction", 3001, true, earlier, "Grund",
       "Höchstens der noch offene Kassenanteil des Rezepts (30,00 €)."},
      {"the open share itself", 3000, true, earlier, "Grund", nullptr},
      {"the whole share", 5000, true, {}, "Grund", nullptr},
      {"a reason of blanks", 100, true, {}, "  \t ", "Bitte den Grund der Kasse angeben."},
      {"fully deducted already", 1, true, {deductionRow(7, 6000)}, "Grund",
       "Höchstens der noch offene Kassenanteil des Rezepts (0,00 €)."},
  };
  for (const auto& c : cases) {
    // The prescription is passed only where the row says one was chosen; otherwise the check gets
    // nullopt.
    const auto message = validateDeduction(c.amount, c.chosen ? std::optional(share) : std::nullopt, c.existing,
                                           QString::fromUtf8(c.reason));
    if (c.message == nullptr) {
      EXPECT_EQ(message, std::nullopt) << c.what;
    } else {
      EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.what;
    }
  }
}

TEST(GkvDeductionCheck, TheOpenClaimIsTheShareLessTheLiveDeductionsNotBelowZero) {
  const QList<GkvDeduction> all = {deductionRow(7, 2000), deductionRow(7, 900, true), deductionRow(7, 500), deductionRow(8, 4000)};
  // Prescription 7 has 2000 + 500; its deleted 900 is left out.
  EXPECT_EQ(deductionSumsByPrescription(all), (QHash<qint64, qint64>{{7, 2500}, {8, 4000}}));
  EXPECT_EQ(openClaimCents({7, {}, {}, 5000}, all), 2500);
  // 3000 less 4000 would be -1000, but an open claim stops at 0.
  EXPECT_EQ(openClaimCents({8, {}, {}, 3000}, all), 0);
  EXPECT_EQ(openClaimCents({9, {}, {}, 3000}, all), 3000);
}

TEST(GkvDeductionRecord, ReadsTheBackendRowWithItsDefaults) {
  // Whole numbers may arrive as decimals such as 12.0, and blanks around the reason are removed on
  // reading.
  const GkvDeduction full = GkvDeduction::fromJson(Json::parse(R"({
    "id": 12.0, "office_id": 3, "run_id": 57, "prescription_id": 9.7, "amount_cents": 1250,
    "reason": "  Unterschrift fehlt ", "created_at": "2026-01-05T10:00:00Z", "deleted": false})"));
  EXPECT_EQ(full.id, 12);
  EXPECT_EQ(full.prescriptionId, 9);  // decimals are taken whole
  EXPECT_EQ(full.amountCents, 1250);
  EXPECT_EQ(full.reason, "Unterschrift fehlt");
  EXPECT_FALSE(full.createdAt.isUtc());  // held in local time
  // Converting to local time must not move the instant: taken back to UTC it is the time that was
  // sent.
  EXPECT_EQ(full.createdAt.toUtc().toIso8601String(), "2026-01-05T10:00:00.000Z");

  // Taken before the row is read, as a lower bound for the creation time that is filled in.
  const DateTime before = DateTime::now();
  const GkvDeduction bare = GkvDeduction::fromJson(Json::object());
  EXPECT_FALSE(bare.id.has_value());
  EXPECT_EQ(bare.runId, 0);
  EXPECT_EQ(bare.reason, "");
  EXPECT_FALSE(bare.deleted);
  EXPECT_FALSE(bare.createdAt.isBefore(before));  // now when absent

  // A missing field takes its default, but one of the wrong type throws. The text "1250" is not
  // converted to a number, so a malformed row does not turn into an amount of 0.
  for (const char* row : {R"({"amount_cents": "1250"})", R"({"run_id": true})", R"({"reason": 5})"})
    EXPECT_THROW(GkvDeduction::fromJson(Json::parse(row)), std::exception) << row;
}

TEST(GkvDeductionRecord, WritesEverythingButTheIdWithTheTimeInUtc) {
  GkvDeduction d = GkvDeduction::fromJson(Json::parse(R"({"id": 4, "office_id": 3, "run_id": 57,
    "prescription_id": 9, "amount_cents": 1250, "reason": "Frist", "created_at": "2026-07-01T08:30:00Z"})"));
  // The id 4 was read but is not written back. The time is written with milliseconds, and deleted
  // is written even though the row did not contain it.
  EXPECT_EQ(d.toJson(), Json::parse(R"({"office_id": 3, "run_id": 57, "prescription_id": 9, "amount_cents": 1250,
    "reason": "Frist", "created_at": "2026-07-01T08:30:00.000Z", "deleted": false})"));
}

GkvBillingCandidate deductionCandidate(const char* name, std::optional<QString> ik) {
  GkvBillingCandidate c;
  c.payerName = QString::fromUtf8(name);
  c.payerIk = std::move(ik);
  return c;
}

GkvBillingRun deductionRun(qint64 id, const char* createdAt, const char* status = "created", QStringList ids = {},
                  const char* name = "", std::optional<QString> ik = std::nullopt) {
  GkvBillingRun r;
  r.id = id;
  // Dereferenced without a check: the text must be a valid time.
  r.createdAt = *DateTime::tryParse(QString::fromLatin1(createdAt));
  r.status = QString::fromLatin1(status);
  r.prescriptionIds = std::move(ids);
  r.insurerName = QString::fromUtf8(name);
  r.insurerIk = std::move(ik);
  return r;
}

TEST(GkvBillingPayerKeys, OneKeyPerPayerCandidatesFirst) {
  // Each entry holds the ik as it was given, the key and the name. The key is the trimmed ik or,
  // if nothing is left of it, the name in lower case: " 102345678 " gives "102345678", and a blank
  // ik gives "alte kasse". An absent and an empty ik lead to the same key but remain two entries,
  // because the ik itself differs.
  const QList<BillingPayerKey> keys = billingPayerKeys(
      {deductionCandidate("AOK Musterland", QStringLiteral("101234567")), deductionCandidate("Ohne Kostenträger", std::nullopt),
       deductionCandidate("Ohne Kostenträger", QString())},
      {deductionRun(1, "2026-01-01T10:00:00Z", "paid", {}, "BKK Beispiel", QStringLiteral(" 102345678 ")),
       deductionRun(2, "2026-01-02T10:00:00Z", "paid", {}, "Alte KASSE", QStringLiteral("  "))});
  const QList<BillingPayerKey> expected = {
      {QStringLiteral("101234567"), QStringLiteral("101234567"), QStringLiteral("AOK Musterland")},
      {std::nullopt, QString::fromUtf8("ohne kostenträger"), QString::fromUtf8("Ohne Kostenträger")},
      {QString(), QString::fromUtf8("ohne kostenträger"), QString::fromUtf8("Ohne Kostenträger")},
      {QStringLiteral(" 102345678 "), QStringLiteral("102345678"), QStringLiteral("BKK Beispiel")},
      {QStringLiteral("  "), QStringLiteral("alte kasse"), QStringLiteral("Alte KASSE")},
  };
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(gkvPayerKey(deductionCandidate("Ohne IK", std::nullopt)), "ohne ik");
  // The key for a single candidate follows the same rule as the list, so the two can be matched.
  EXPECT_EQ(gkvPayerKey(deductionCandidate("AOK", QStringLiteral(" 101234567 "))), "101234567");
}

TEST(GkvBillingRuns, NewestFirstAndOnlyRejectedRunsGiveTheirPrescriptionsBack) {
  // Of the first run only 11 counts: "abc" is no number and "-1" gives no entry. The blank in "
  // 14" does no harm. The rejected run's 12 is absent from the result.
  QList<GkvBillingRun> runs = {deductionRun(1, "2026-01-01T10:00:00Z", "paid", {"11", "abc", "-1"}),
                               deductionRun(2, "2026-03-01T10:00:00Z", "rejected", {"12"}),
                               deductionRun(3, "2026-02-01T10:00:00Z", "submitted", {"13", " 14"}),
                               deductionRun(4, "2026-02-15T10:00:00Z", "created", {})};
  // The runs are given out of order, and the order follows the creation time and not the id: 2 in
  // March, 4 and 3 in February, 1 in January.
  std::stable_sort(runs.begin(), runs.end(), billingRunsNewestFirst);
  QList<qint64> order;
  for (const GkvBillingRun& r : runs) order << *r.id;
  EXPECT_EQ(order, (QList<qint64>{2, 4, 3, 1}));
  EXPECT_EQ(prescriptionsInOpenRuns(runs), (QSet<qint64>{11, 13, 14}));
}

// The case of -5 cents matters because -5 / 100 is 0 in whole numbers: the sign would be lost if
// it were taken from the euro part. The largest amount shows that thousands are not separated.
TEST(GkvMoneyText, PlainEurosWithoutGrouping) {
  const struct {
    qint64 cents;
    const char* text;
  } cases[] = {{123456, "1234,56 EUR"}, {5, "0,05 EUR"}, {-5, "-0,05 EUR"}, {0, "0,00 EUR"}, {100000000, "1000000,00 EUR"}};
  for (const auto& c : cases) EXPECT_EQ(formatEurPlain(c.cents), QString::fromLatin1(c.text));
}

}  // namespace
}  // namespace tolvane
