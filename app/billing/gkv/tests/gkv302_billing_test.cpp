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

QString u(const char* text) { return QString::fromUtf8(text); }

GkvPayerIndex payers() {
  GkvPayer aok;
  aok.ik = u("101234567");
  aok.name = u("AOK Musterland");
  aok.payerType = u("AOK");
  GkvPayerDirectoryEntry data;
  data.kind = u("03");
  data.targetIk = u("109900001");
  aok.links = {data};
  GkvPayer member;
  member.ik = u("102345678");
  member.name = u("Betriebskasse");
  GkvPayerDirectoryEntry billing;
  billing.kind = u("01");
  billing.targetIk = u("101234567");
  member.links = {billing};
  return GkvPayerIndex::build({aok, member}, QDate(2025, 1, 31));
}

Gkv302PracticeInputs practice() {
  Office office;
  office.ik = u("12 345 6789");
  office.name = u("  ");
  office.invoiceOwnerName = u("Praxis am See");
  office.invoiceVatId = u("DE123456789");
  office.gkvBillingCode = u("22");
  office.gkvTariffCode = u("12345");
  return practiceInputsFromOffice(office);
}

GkvBillingCandidate candidate(qint64 id, const char* insurerIk, const char* first, const char* last) {
  GkvBillingCandidate c;
  c.payerIk = u("101234567");
  c.payerName = u("AOK Musterland");
  c.prescription.id = id;
  c.prescription.issueDate = DateTime::local(2025, 1, 2);
  c.prescription.icd10Code = u("M54.5");
  c.prescription.indicationKey = u("WS1");
  c.prescription.leadSymptoms = u("a");
  if (insurerIk) {
    Patient p;
    p.firstName = u(first);
    p.lastName = u(last);
    p.birthDate = DateTime::local(1980, 2, 15);
    p.insuranceNumber = u("A 123 456 789");
    p.insuredStatus = u("1");
    p.insurerIk = u(insurerIk);
    c.patient = p;
  } else {
    c.prescription.firstName = u(first);
    c.prescription.lastName = u(last);
    c.prescription.birthDate = DateTime::local(1990, 5, 5);
    c.prescription.patientStreet = u("Gasse");
    c.prescription.patientHouseNumber = u("3");
    c.prescription.patientZipCode = u("12345");
    c.prescription.patientCity = u("Ort");
  }
  c.coPaymentMark = 0;
  c.positions = {{u("20501"), u("KG"), {DateTime::local(2025, 1, 10, 9), DateTime::local(2025, 1, 17, 9)}, 2500, 250}};
  return c;
}

QList<GkvBillingCandidate> candidates() {
  GkvBillingCandidate collected = candidate(11, "101234567", "Anna", "Meyer");
  collected.positions = {{u("20501"), u("KG"),
                          {DateTime::local(2025, 1, 10, 9), DateTime::local(2025, 1, 10, 10), DateTime::local(2025, 1, 17, 9)},
                          2500, 250}};
  collected.coPaymentMark = 3;
  collected.collectedCoPaymentCents = 1750;
  return {collected, candidate(12, "102345678", "Ben", "Berg"), candidate(13, nullptr, "Łukasz", "Abel")};
}

Gkv302RunParameters finalPass() {
  Gkv302RunParameters run;
  run.runId = 57;
  run.created = DateTime::local(2025, 1, 31, 9, 30);
  run.transferNumber = 1000;
  run.testIndicator = Gkv302TestIndicator::live;
  return run;
}

QStringList messagesOf(const QList<GkvIssue>& issues) {
  QStringList out;
  for (const GkvIssue& i : issues) out << i.key + u(" ") + i.message;
  return out;
}

TEST(Gkv302Billing, ARunIsBuiltCheckedAndReadBack) {
  const Gkv302Billing billing = buildGkv302Billing(payers(), candidates(), finalPass(), practice(), {});
  ASSERT_FALSE(hasGkvErrors(billing)) << messagesOf(billing.issues).join(u("\n")).toStdString();
  ASSERT_TRUE(billing.text);
  EXPECT_EQ(validateGkv302File(*billing.text), QStringList());
  EXPECT_EQ(billing.recipientIk, u("109900001"));
  EXPECT_EQ(billing.payerType, u("AOK"));
  EXPECT_EQ(billing.logicalFileName, u("SL345678S01"));
  EXPECT_EQ(billing.physicalFileName, u("ESOL0001"));
  EXPECT_EQ(billing.invoiceNumbers, (QMap<QString, QString>{{u("101234567"), u("57-1")}, {u("102345678"), u("57-2")}}));
  EXPECT_EQ(messagesOf(billing.issues),
            QStringList{u("insurance_number Łukasz Abel: Versichertennummer fehlt — die Kasse ordnet über Anschrift "
                          "und Geburtsdatum zu.")});
  EXPECT_TRUE(billing.text->contains(u("UST+DE123456789+J'")));
  EXPECT_TRUE(billing.text->contains(u("INV+A123456789+10000+1+11'")));
  EXPECT_TRUE(billing.text->contains(u("BES+75,00+17,50+7,50+10,00'")));

  GkvBillingRun run;
  run.edifactText = *billing.text;
  GkvSenderData sender;
  sender.ik = u("123456789");
  const QList<Gkv302StoredInvoice> back = readGkv302Invoices(sender, run, {});
  ASSERT_EQ(back.size(), 2);
  EXPECT_EQ(back[0].invoiceNumber, u("57-1"));
  EXPECT_EQ(back[0].groupIk, u("101234567"));
  ASSERT_EQ(back[0].cases.size(), 2);
  // Sorted by last and first name: Abel before Meyer.
  EXPECT_EQ(back[0].cases[0].receiptNumber, u("13"));
  EXPECT_EQ(back[0].cases[0].firstName, u("Lukasz"));
  EXPECT_EQ(back[0].cases[1].receiptNumber, u("11"));
  EXPECT_EQ(back[0].cases[1].positions, (QList<Gkv302StoredPosition>{{u("20501"), 300}}));
  EXPECT_EQ(back[0].cases[1].grossCents, 7500);
  EXPECT_EQ(back[0].cases[1].coPaymentCents, 1750);
  EXPECT_EQ(back[1].invoiceNumber, u("57-2"));
  EXPECT_EQ(back[1].groupIk, u("102345678"));
  ASSERT_EQ(back[1].cases.size(), 1);
  EXPECT_EQ(back[1].cases[0].receiptNumber, u("12"));
}

TEST(Gkv302Billing, OneInvoiceTakesTheBareRunId) {
  QList<GkvBillingCandidate> one = {candidate(12, "102345678", "Ben", "Berg")};
  one[0].patient->insurerIk = u("109999999");  // unknown: billed on the cost carrier's own invoice
  const Gkv302Billing billing = buildGkv302Billing(payers(), one, finalPass(), practice(), {});
  EXPECT_EQ(billing.invoiceNumbers, (QMap<QString, QString>{{u("101234567"), u("57")}}));
  ASSERT_TRUE(billing.text);
  EXPECT_EQ(validateGkv302File(*billing.text), QStringList());
}

TEST(Gkv302Billing, AnErrorWithholdsTheFileButKeepsRecipientAndNumbers) {
  QList<GkvBillingCandidate> all = candidates();
  all[1].prescription.doctorBsnr = u("12a");
  const Gkv302Billing billing = buildGkv302Billing(payers(), all, finalPass(), practice(), {});
  EXPECT_FALSE(billing.text);
  EXPECT_TRUE(billing.logicalFileName.isEmpty());
  EXPECT_EQ(billing.recipientIk, u("109900001"));
  EXPECT_EQ(billing.invoiceNumbers.size(), 2);
  EXPECT_TRUE(messagesOf(billing.issues)
                  .contains(u("doctor_bsnr Ben Berg: Betriebsstättennummer enthält andere Zeichen als Ziffern oder ist "
                              "länger als 9 Stellen.")));
}

TEST(Gkv302Billing, TheTransferNumberRange) {
  const struct {
    qint64 number;
    bool error;
  } rows[] = {{0, false}, {1, false}, {99999, false}, {100000, true}, {-1, true}};
  for (const auto& r : rows) {
    Gkv302RunParameters run = finalPass();
    run.transferNumber = r.number;
    const Gkv302Billing billing = buildGkv302Billing(payers(), candidates(), run, practice(), {});
    EXPECT_EQ(messagesOf(billing.issues).contains(u("transfer_number Die Datenaustauschreferenz liegt außerhalb von 0 bis 99999.")),
              r.error)
        << r.number;
    EXPECT_EQ(billing.text.has_value(), !r.error) << r.number;
  }
}

TEST(Gkv302Billing, TheRunStopsAtOnceWithoutCandidatesOrWithTwoCostCarriers) {
  EXPECT_EQ(messagesOf(buildGkv302Billing(payers(), {}, finalPass(), practice(), {}).issues),
            QStringList{u("items Keine abrechnungsbereiten Rezepte.")});
  QList<GkvBillingCandidate> mixed = candidates();
  mixed[2].payerIk = u("102345678");
  EXPECT_EQ(messagesOf(buildGkv302Billing(payers(), mixed, finalPass(), practice(), {}).issues),
            QStringList{u("insurer_ik Ein Lauf darf nur Rezepte eines Kostenträgers enthalten.")});
}

TEST(Gkv302Billing, AListedDiagnosisWithoutItsRowWaitsForAPersonInTheFileAndInTheTab) {
  const QList<GkvSpecialNeedDiagnosis> list =
      loadGkvSpecialNeedList(ui::assetPath(u("data/heilmittel_special_need.json")), QString());
  QList<GkvBillingCandidate> all = candidates();
  all[1].prescription.icd10Code = u("G35.1");
  all[1].prescription.indicationKey = u("ZN1");
  const QString waits = undecidedSpecialNeedMessage({u("G35.1")});
  Gkv302Billing billing = buildGkv302Billing(payers(), all, finalPass(), practice(), list);
  EXPECT_FALSE(billing.text);
  EXPECT_TRUE(messagesOf(billing.issues).contains(u("prescription_kind Ben Berg: ") + waits));
  // The tab shows the same finding on that prescription only, before any run.
  const QList<GkvBillingCandidate> shown = withUndecidedSpecialNeed(all, list);
  EXPECT_FALSE(hasNoErrorIssue(shown[1]));
  EXPECT_TRUE(messagesOf(shown[1].issues).contains(u("prescription_kind ") + waits));
  EXPECT_TRUE(hasNoErrorIssue(shown[0]));
  EXPECT_TRUE(hasNoErrorIssue(shown[2]));

  // A person's choice decides: outside the regular case, the file is made.
  all[1].prescription.prescriptionCategory = u("outside_regular_case");
  billing = buildGkv302Billing(payers(), all, finalPass(), practice(), list);
  EXPECT_TRUE(billing.text) << messagesOf(billing.issues).join(u("\n")).toStdString();
  EXPECT_TRUE(hasNoErrorIssue(withUndecidedSpecialNeed(all, list)[1]));

  // A complete row decides by itself; a row without its note says so.
  all[1].prescription.prescriptionCategory.reset();
  all[1].prescription.icd10Code = u("C71.7");
  billing = buildGkv302Billing(payers(), all, finalPass(), practice(), list);
  EXPECT_TRUE(billing.text);
  EXPECT_TRUE(messagesOf(billing.issues)
                  .contains(u("prescription_kind Ben Berg: besonderer Verordnungsbedarf laut Diagnoseliste — Einschränkung "
                              "prüfen: die Frist der Zeile „C71.7\" ist nicht hinterlegt.")));
}

}  // namespace
}  // namespace tolvane
