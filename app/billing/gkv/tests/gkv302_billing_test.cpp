// The interchange of a run built from its candidates: one practice, two
// insurers' groups, three prescriptions. Built, written, checked by the
// validator without a finding and read back into the same invoices; an
// error anywhere withholds the whole file but keeps recipient and numbers.

#include "billing/gkv/Gkv302Billing.h"
#include "billing/gkv/GkvRunCreation.h"

#include "billing/gkv302/Gkv302Reader.h"
#include "billing/gkv302/Gkv302Validator.h"
#include "ui/theme/Assets.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Decoding as UTF-8 matters for the umlauts, the Ł and the non-Latin digits used below; a Latin-1
// reading would garble them and the message comparisons would fail.
QString billingText(const char* text) { return QString::fromUtf8(text); }

// Two payers joined by links: the second insurer's link of kind 01 points to the first payer,
// whose own link of kind 03 names 109900001. That last number is the recipient the tests expect,
// so changing a link here changes where the file goes. The index is built for the day on which
// finalPass() creates the run.
GkvPayerIndex billingPayers() {
  GkvPayer aok;
  aok.ik = billingText("101234567");
  aok.name = billingText("AOK Musterland");
  aok.payerType = billingText("AOK");
  GkvPayerDirectoryEntry data;
  data.kind = billingText("03");
  data.targetIk = billingText("109900001");
  aok.links = {data};
  GkvPayer member;
  member.ik = billingText("102345678");
  member.name = billingText("Betriebskasse");
  GkvPayerDirectoryEntry billing;
  billing.kind = billingText("01");
  billing.targetIk = billingText("101234567");
  member.links = {billing};
  return GkvPayerIndex::build({aok, member}, QDate(2025, 1, 31));
}

// The inputs are untidy on purpose of the checks: the IK has spaces, yet the invoices are read
// back with the sender 123456789, and the name is blank while the invoice owner is filled in.
// Neither keeps a run from being built.
Gkv302PracticeInputs billingPractice() {
  Office office;
  office.ik = billingText("12 345 6789");
  office.name = billingText("  ");
  office.invoiceOwnerName = billingText("Praxis am See");
  office.invoiceVatId = billingText("DE123456789");
  office.gkvBillingCode = billingText("22");
  office.gkvTariffCode = billingText("12345");
  return practiceInputsFromOffice(office);
}

// insurerIk chooses where the person's data lives. With a value, a patient record is attached;
// with nullptr, name, birth date and address stand on the prescription itself and there is no
// insurance number. The payer stays 101234567 in both cases, so a different insurerIk changes the
// invoice group but not the cost carrier.
GkvBillingCandidate billingCandidate(qint64 id, const char* insurerIk, const char* first, const char* last) {
  GkvBillingCandidate c;
  c.payerIk = billingText("101234567");
  c.payerName = billingText("AOK Musterland");
  // The id comes back as the receipt number in the file, which is how the tests tell the cases
  // apart after reading.
  c.prescription.id = id;
  c.prescription.issueDate = DateTime::local(2025, 1, 2);
  c.prescription.icd10Code = billingText("M54.5");
  c.prescription.indicationKey = billingText("WS1");
  c.prescription.leadSymptoms = billingText("a");
  if (insurerIk) {
    Patient p;
    p.firstName = billingText(first);
    p.lastName = billingText(last);
    p.birthDate = DateTime::local(1980, 2, 15);
    p.insuranceNumber = billingText("A 123 456 789");
    p.insuredStatus = billingText("1");
    p.insurerIk = billingText(insurerIk);
    c.patient = p;
  } else {
    c.prescription.firstName = billingText(first);
    c.prescription.lastName = billingText(last);
    c.prescription.birthDate = DateTime::local(1990, 5, 5);
    c.prescription.patientStreet = billingText("Gasse");
    c.prescription.patientHouseNumber = billingText("3");
    c.prescription.patientZipCode = billingText("12345");
    c.prescription.patientCity = billingText("Ort");
  }
  c.coPaymentMark = 0;
  // The list of dates gives the quantity; 2500 and 250 are cents for one treatment. Two dates
  // therefore make 5000 gross.
  c.positions = {{billingText("20501"), billingText("KG"), {DateTime::local(2025, 1, 10, 9), DateTime::local(2025, 1, 17, 9)}, 2500, 250}};
  return c;
}

// The first prescription has three treatments, two of them on the same day at different hours, and
// both must count. Prescriptions 11 and 13 end up in the group 101234567, 13 because it names no
// insurer; 12 forms the group 102345678. Later tests change entries by index, so the order
// matters.
QList<GkvBillingCandidate> billingCandidates() {
  GkvBillingCandidate collected = billingCandidate(11, "101234567", "Anna", "Meyer");
  collected.positions = {{billingText("20501"), billingText("KG"),
                          {DateTime::local(2025, 1, 10, 9), DateTime::local(2025, 1, 10, 10), DateTime::local(2025, 1, 17, 9)},
                          2500, 250}};
  collected.coPaymentMark = 3;
  collected.collectedCoPaymentCents = 1750;
  return {collected, billingCandidate(12, "102345678", "Ben", "Berg"), billingCandidate(13, nullptr, "Łukasz", "Abel")};
}

Gkv302RunParameters finalPass() {
  Gkv302RunParameters run;
  run.runId = 57;
  run.created = DateTime::local(2025, 1, 31, 9, 30);
  run.transferNumber = 1000;
  run.testIndicator = Gkv302TestIndicator::live;
  return run;
}

// Key and message are joined by one space, so a comparison checks both at once.
QStringList messagesOf(const QList<GkvIssue>& issues) {
  QStringList out;
  for (const GkvIssue& i : issues) out << i.key + billingText(" ") + i.message;
  return out;
}

TEST(Gkv302Billing, ARunIsBuiltCheckedAndReadBack) {
  const Gkv302Billing billing = buildGkv302Billing(billingPayers(), billingCandidates(), finalPass(), billingPractice(), {});
  // On failure the collected messages are printed, since the missing text alone would not tell
  // which check refused the run.
  ASSERT_FALSE(hasGkvErrors(billing)) << messagesOf(billing.issues).join(billingText("\n")).toStdString();
  ASSERT_TRUE(billing.text);
  EXPECT_EQ(validateGkv302File(*billing.text), QStringList());
  EXPECT_EQ(billing.recipientIk, billingText("109900001"));
  EXPECT_EQ(billing.payerType, billingText("AOK"));
  EXPECT_EQ(billing.logicalFileName, billingText("SL345678S01"));
  EXPECT_EQ(billing.physicalFileName, billingText("ESOL0001"));
  // With two insurer groups the run id 57 gets a counter for each: 57-1 and 57-2.
  EXPECT_EQ(billing.invoiceNumbers, (QMap<QString, QString>{{billingText("101234567"), billingText("57-1")}, {billingText("102345678"), billingText("57-2")}}));
  // The whole list is compared, so this hint must be the only issue. It does not count as an
  // error: the file exists although prescription 13 has no insurance number.
  EXPECT_EQ(messagesOf(billing.issues),
            QStringList{billingText("insurance_number Łukasz Abel: Versichertennummer fehlt — die Kasse ordnet über Anschrift "
                          "und Geburtsdatum zu.")});
  EXPECT_TRUE(billing.text->contains(billingText("UST+DE123456789+J'")));
  // The number was entered as "A 123 456 789"; the file carries it without spaces, followed at the
  // end by prescription id 11.
  EXPECT_TRUE(billing.text->contains(billingText("INV+A123456789+10000+1+11'")));
  // Three treatments at 2500 cents give 75,00. The 17,50 collected splits into 7,50, which is
  // three times 250 cents, and the remaining 10,00.
  EXPECT_TRUE(billing.text->contains(billingText("BES+75,00+17,50+7,50+10,00'")));

  // The reader gets just the written text and the sender, so everything compared below has to come
  // out of the file itself.
  GkvBillingRun run;
  run.edifactText = *billing.text;
  GkvSenderData sender;
  sender.ik = billingText("123456789");
  const QList<Gkv302StoredInvoice> back = readGkv302Invoices(sender, run, {});
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[0].invoiceNumber, billingText("57-1"));
  EXPECT_EQ(back[0].groupIk, billingText("101234567"));
  ASSERT_EQ(back[0].cases.size(), 2);
  // Sorted by last and first name: Abel before Meyer.
  EXPECT_EQ(back[0].cases[0].receiptNumber, billingText("13"));
  // The file holds the name with a plain L, while the hint above keeps the Ł: the replacement
  // affects the written text, not the messages.
  EXPECT_EQ(back[0].cases[0].firstName, billingText("Lukasz"));
  EXPECT_EQ(back[0].cases[1].receiptNumber, billingText("11"));
  // Quantities are read back in hundredths: 300 stands for the three treatments.
  EXPECT_EQ(back[0].cases[1].positions, (QList<Gkv302StoredPosition>{{billingText("20501"), 300}}));
  EXPECT_EQ(back[0].cases[1].grossCents, 7500);
  EXPECT_EQ(back[0].cases[1].coPaymentCents, 1750);
  EXPECT_EQ(back[1].invoiceNumber, billingText("57-2"));
  EXPECT_EQ(back[1].groupIk, billingText("102345678"));
  ASSERT_EQ(back[1].cases.size(), 1);
  EXPECT_EQ(back[1].cases[0].receiptNumber, billingText("12"));
}

TEST(Gkv302Billing, OneInvoiceTakesTheBareRunId) {
  QList<GkvBillingCandidate> one = {billingCandidate(12, "102345678", "Ben", "Berg")};
  // The candidate was built with an insurer, so it has a patient record to write into; one built
  // with nullptr would have none.
  one[0].patient->insurerIk = billingText("109999999");  // unknown: billed on the cost carrier's own invoice
  const Gkv302Billing billing = buildGkv302Billing(billingPayers(), one, finalPass(), billingPractice(), {});
  // With a single group the number is 57 without a counter, and it is filed under the cost carrier
  // instead of the unknown insurer.
  EXPECT_EQ(billing.invoiceNumbers, (QMap<QString, QString>{{billingText("101234567"), billingText("57")}}));
  ASSERT_TRUE(billing.text);
  EXPECT_EQ(validateGkv302File(*billing.text), QStringList());
}

TEST(Gkv302Billing, AnErrorWithholdsTheFileButKeepsRecipientAndNumbers) {
  QList<GkvBillingCandidate> all = billingCandidates();
  // One letter in one prescription of the second group is enough: the first group's invoice is
  // withheld too, because both share one file.
  all[1].prescription.doctorBsnr = billingText("12a");
  const Gkv302Billing billing = buildGkv302Billing(billingPayers(), all, finalPass(), billingPractice(), {});
  EXPECT_FALSE(billing.text);
  EXPECT_TRUE(billing.logicalFileName.isEmpty());
  EXPECT_EQ(billing.recipientIk, billingText("109900001"));
  EXPECT_EQ(billing.invoiceNumbers.size(), 2);
  // Only the presence of the message is checked, which leaves room for hints on other
  // prescriptions.
  EXPECT_TRUE(messagesOf(billing.issues)
                  .contains(billingText("doctor_bsnr Ben Berg: Betriebsstättennummer enthält andere Zeichen als Ziffern oder ist "
                              "länger als 9 Stellen.")));
}

// The practice's billing code is exactly two of the digits 0 to 9: a final
// line break or digits of another script are refused before a file is made.
TEST(Gkv302Billing, ThePracticesBillingCodeIsExactlyTwoDigits) {
  // The rows cover the ways a loose check could pass: QChar::isDigit accepts digits of other
  // scripts, and a regular expression ending in $ also matches before a final line break.
  const struct {
    const char* code;
    bool error;
  } rows[] = {{"22", false}, {"2", true}, {"222", true}, {"22\n", true}, {"2 ", true}, {"\u0662\u0662", true}, {"", true}};
  for (const auto& r : rows) {
    Gkv302PracticeInputs practice = billingPractice();
    // The code is set after the conversion from the office, so the builder gets each value exactly
    // as written in the row.
    practice.billingCode = billingText(r.code);
    const Gkv302Billing billing = buildGkv302Billing(billingPayers(), billingCandidates(), finalPass(), practice, {});
    EXPECT_EQ(messagesOf(billing.issues)
                  .contains(billingText("gkv_billing_code Der Abrechnungscode der Praxis fehlt (2 Ziffern, z. B. 22).")),
              r.error)
        << r.code;
    // Together with the check above this ties both results: the file is there exactly when the
    // error is not.
    EXPECT_EQ(billing.text.has_value(), !r.error) << r.code;
  }
}

// Both ends of the range, 0 and 99999, are allowed; -1 and 100000 are the nearest values outside
// and withhold the file.
TEST(Gkv302Billing, TheTransferNumberRange) {
  const struct {
    qint64 number;
    bool error;
  } rows[] = {{0, false}, {1, false}, {99999, false}, {100000, true}, {-1, true}};
  for (const auto& r : rows) {
    Gkv302RunParameters run = finalPass();
    run.transferNumber = r.number;
    const Gkv302Billing billing = buildGkv302Billing(billingPayers(), billingCandidates(), run, billingPractice(), {});
    EXPECT_EQ(messagesOf(billing.issues).contains(billingText("transfer_number Die Datenaustauschreferenz liegt außerhalb von 0 bis 99999.")),
              r.error)
        << r.number;
    EXPECT_EQ(billing.text.has_value(), !r.error) << r.number;
  }
}

// The lists are compared as a whole. The hint about the missing insurance number, which these
// candidates otherwise cause, must not appear, so the run ends before single prescriptions are
// checked.
TEST(Gkv302Billing, TheRunStopsAtOnceWithoutCandidatesOrWithTwoCostCarriers) {
  EXPECT_EQ(messagesOf(buildGkv302Billing(billingPayers(), {}, finalPass(), billingPractice(), {}).issues),
            QStringList{billingText("items Keine abrechnungsbereiten Rezepte.")});
  QList<GkvBillingCandidate> mixed = billingCandidates();
  // The payer is changed here, not the insurer: several insurers under one cost carrier are
  // allowed, two cost carriers are not. The new value is a payer the index knows, so the refusal
  // comes from the mixture.
  mixed[2].payerIk = billingText("102345678");
  EXPECT_EQ(messagesOf(buildGkv302Billing(billingPayers(), mixed, finalPass(), billingPractice(), {}).issues),
            QStringList{billingText("insurer_ik Ein Lauf darf nur Rezepte eines Kostenträgers enthalten.")});
}

// The test reads the diagnosis list from the application's assets, so its outcome depends on the
// rows for G35.1 and C71.7 there. It takes one prescription through three states: undecided,
// decided by a person, and decided by the list.
TEST(Gkv302Billing, AListedDiagnosisWithoutItsRowWaitsForAPersonInTheFileAndInTheTab) {
  const QList<GkvSpecialNeedDiagnosis> list =
      loadGkvSpecialNeedList(ui::assetPath(billingText("data/heilmittel_special_need.json")), QString());
  QList<GkvBillingCandidate> all = billingCandidates();
  all[1].prescription.icd10Code = billingText("G35.1");
  all[1].prescription.indicationKey = billingText("ZN1");
  // The expected wording comes from the function itself, so the test checks where the message
  // appears and leaves its text open.
  const QString waits = undecidedSpecialNeedMessage({billingText("G35.1")});
  Gkv302Billing billing = buildGkv302Billing(billingPayers(), all, finalPass(), billingPractice(), list);
  EXPECT_FALSE(billing.text);
  EXPECT_TRUE(messagesOf(billing.issues).contains(billingText("prescription_kind Ben Berg: ") + waits));
  // The tab shows the same finding on that prescription only, before any run.
  const QList<GkvBillingCandidate> shown = withUndecidedSpecialNeed(all, list);
  // The returned list keeps the order of the candidates, so index 1 is still the changed
  // prescription. Here the message has no name in front, unlike in the run's issues, because it is
  // attached to the prescription it concerns.
  EXPECT_FALSE(hasNoErrorIssue(shown[1]));
  EXPECT_TRUE(messagesOf(shown[1].issues).contains(billingText("prescription_kind ") + waits));
  EXPECT_TRUE(hasNoErrorIssue(shown[0]));
  EXPECT_TRUE(hasNoErrorIssue(shown[2]));

  // A person's choice decides: outside the regular case, the file is made.
  all[1].prescription.prescriptionCategory = billingText("outside_regular_case");
  billing = buildGkv302Billing(billingPayers(), all, finalPass(), billingPractice(), list);
  EXPECT_TRUE(billing.text) << messagesOf(billing.issues).join(billingText("\n")).toStdString();
  // The finding is worked out again from the candidate, so it goes away in the tab as soon as the
  // category is set.
  EXPECT_TRUE(hasNoErrorIssue(withUndecidedSpecialNeed(all, list)[1]));

  // A complete row decides by itself; a row without its note says so.
  all[1].prescription.prescriptionCategory.reset();
  all[1].prescription.icd10Code = billingText("C71.7");
  billing = buildGkv302Billing(billingPayers(), all, finalPass(), billingPractice(), list);
  EXPECT_TRUE(billing.text);
  // The missing time limit is reported but does not stop the run: the text is there along with the
  // message.
  EXPECT_TRUE(messagesOf(billing.issues)
                  .contains(billingText("prescription_kind Ben Berg: besonderer Verordnungsbedarf laut Diagnoseliste — Einschränkung "
                              "prüfen: die Frist der Zeile „C71.7\" ist nicht hinterlegt.")));
}

}  // namespace
}  // namespace tolvane
