// The SLGA and SLLA messages as written from their content: the written
// interchange passes the validator without a finding and reads back into
// the same invoices, cases and positions; counts, totals, releases and the
// empty ZHE elements as the format wants them.

#include "billing/gkv302/Gkv302Messages.h"
#include "billing/gkv302/Gkv302Reader.h"
#include "billing/gkv302/Gkv302Validator.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Builds invoices in memory, writes them as an interchange and checks the text from three sides:
// the validator must report nothing, the reader must return the same content, and the first
// segments must equal literal lines. The fixtures feed one another, from service lines to cases to
// invoices, and the writer adds header and practice data to them. The literal amounts, counts and
// numbers follow from these fixtures, so a change to one moves the expectations of several tests.
QString messagesText(const char* text) { return QString::fromUtf8(text); }

// The name is longer than the 30 characters the NAM segment carries, so the expected text ends at
// "Physiotherap". Without a tax number the SLGA message has no UST segment.
Gkv302PracticeInputs messagesPractice(bool withTaxNumber = true) {
  Gkv302PracticeInputs p;
  p.ik = messagesText("123456789");
  p.name = messagesText("Praxis am See für Physiotherapie und Ergotherapie");
  if (withTaxNumber) p.taxNumber = messagesText("12/345/67890");
  p.billingCode = messagesText("22");
  p.tariffCode = messagesText("12345");
  return p;
}

// Prices and shares are cents per unit, and quantity counts whole units. A line without a share is
// written without the last EHE element, not with a zero.
Gkv302ServiceLine messagesLine(const char* position, int day, qint64 quantity, qint64 price,
                       std::optional<qint64> share = std::nullopt) {
  return {messagesText(position), DateTime::local(2025, 1, day), quantity, price, share};
}

Gkv302Case patientCase(const char* receipt, const char* last, const char* first, const char* status,
                       QList<Gkv302ServiceLine> lines) {
  Gkv302Case c;
  c.receiptNumber = messagesText(receipt);
  c.insuranceNumber = messagesText("A123456789");
  // An empty literal leaves the status unset instead of storing an empty string.
  if (*status) c.insuredStatus = messagesText(status);
  c.lastName = messagesText(last);
  c.firstName = messagesText(first);
  c.birthDate = DateTime::local(1980, 2, 15);
  c.streetLine = messagesText("Weg 1");
  c.zip = messagesText("12345");
  c.city = messagesText("Ort");
  c.prescriptionDate = DateTime::local(2025, 1, 2);
  c.leadSymptomFlags = messagesText("1000");
  c.diagnoses = {{messagesText("M54.5"), std::nullopt}};
  c.serviceLines = std::move(lines);
  // The sums run over c.serviceLines because the parameter has been moved from. For the first case
  // below that is 2500 + 2 * 2500 + 1234 = 8734 gross and 250 + 2 * 250 + 123 = 873 share.
  for (const Gkv302ServiceLine& l : c.serviceLines) {
    c.grossCents += l.quantity * l.unitPriceCents;
    c.coPaymentShareCents += l.quantity * l.coPaymentPerUnitCents.value_or(0);
  }
  return c;
}

// One practice, two insurers' groups, three prescriptions.
QList<Gkv302Invoice> messagesInvoices() {
  // The apostrophe and the comma in the name are syntax characters, so this case also tests their
  // release with "?" on writing and its removal on reading.
  Gkv302Case collected = patientCase("11", "O'Brien, Jr.", "Zoë", "10000",
                                     {messagesLine("20501", 10, 1, 2500, 250), messagesLine("20501", 17, 2, 2500, 250),
                                      messagesLine("20710", 17, 1, 1234, 123)});
  // With indicator 3 the share and the fee are counted as co-payment: 873 + 1000 = 1873 cents, the
  // 18,73 in GES and BES. The other cases leave it at its default and report none.
  collected.coPaymentIndicator = 3;
  collected.prescriptionFeeCents = 1000;
  collected.approval = Gkv302Approval{messagesText("G-2025/1"), DateTime::local(2025, 1, 3)};
  // The typographic apostrophe lies outside Latin-1 and is written as a plain one, which must then
  // be released. The "Ł" of the third case likewise becomes "L".
  Gkv302Case finding = patientCase("12", "D’Angelo", "Anna", "30000", {messagesLine("20501", 20, 1, 2500)});
  // A diagnosis of text without a code leaves the first DIA element empty, hence "DIA++" in the
  // expected segments.
  finding.diagnoses = {{std::nullopt, messagesText("Schmerzen, Rücken")}};
  finding.bvgSer = true;
  finding.urgent = true;
  finding.frequency = 2;
  Gkv302Case other = patientCase("13", "Nowak", "Łukasz", "", {messagesLine("20710", 15, 1, 1234)});
  return {{messagesText("101234567"), messagesText("57-1"), {collected, finding}}, {messagesText("102345678"), messagesText("57-2"), {other}}};
}

Gkv302InterchangeHeader messagesHeader() {
  Gkv302InterchangeHeader h;
  h.practiceIk = messagesText("123456789");
  h.recipientIk = messagesText("109900001");
  h.costCarrierIk = messagesText("101234567");
  h.created = DateTime::local(2025, 1, 31, 9, 30);
  h.transferNumber = 57;
  // Derived from the practice IK and the creation time, so both must be set before this line. The
  // digits 345678 in SL345678S01 come from the middle of the IK.
  h.logicalFileName = gkvLogicalFileName(h.practiceIk, h.created);
  h.testIndicator = Gkv302TestIndicator::live;
  return h;
}

QString messagesWritten(const QList<Gkv302Invoice>& content, const Gkv302PracticeInputs& inputs = messagesPractice()) {
  Gkv302MessageWriter writer;
  writeGkv302Interchange(writer, messagesHeader(), inputs, content);
  return writer.text();
}

// The text ends with a line break, so skipping empty parts is what makes the last entry the UNZ
// segment. The terminators stay on the segments.
QStringList segmentsOf(const QString& text) { return text.split(messagesText("\r\n"), Qt::SkipEmptyParts); }

TEST(Gkv302Messages, AWrittenInterchangePassesTheValidatorAndReadsBackTheSameInvoices) {
  for (const bool withTaxNumber : {true, false}) {
    const QString text = messagesWritten(messagesInvoices(), messagesPractice(withTaxNumber));
    EXPECT_EQ(validateGkv302File(text), QStringList()) << text.toStdString();

    // Only the text is set, so whatever the reader returns below has to come from the interchange
    // and the name lookup, not from the run's fallback values.
    GkvBillingRun run;
    run.edifactText = text;
    GkvSenderData sender;
    sender.ik = messagesText("123456789");
    const QList<Gkv302StoredInvoice> back =
        readGkv302Invoices(sender, run, [](const QString& ik) -> std::optional<QString> { return messagesText("Kasse ") + ik; });
    const QList<Gkv302Invoice> sent = messagesInvoices();
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i; the
    // same holds for the cases further down.
    ASSERT_EQ(back.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(back[i].invoiceNumber, sent[i].invoiceNumber);
      EXPECT_EQ(back[i].groupIk, sent[i].groupKey);
      EXPECT_EQ(back[i].groupName, messagesText("Kasse ") + sent[i].groupKey);
      // The cost carrier is that of the header for both invoices, even for the group 102345678.
      EXPECT_EQ(back[i].costCarrierIk, messagesText("101234567"));
      EXPECT_EQ(back[i].invoiceDate, DateTime::local(2025, 1, 31));
      ASSERT_EQ(back[i].cases.size(), sent[i].cases.size());
      for (qsizetype k = 0; k < sent[i].cases.size(); ++k) {
        const Gkv302Case& c = sent[i].cases[k];
        const Gkv302StoredCase& b = back[i].cases[k];
        EXPECT_EQ(b.receiptNumber, c.receiptNumber);
        // The text holds the transliterated name, so the original has to be converted before the
        // two can be equal.
        EXPECT_EQ(b.lastName, transliterateToLatin1(c.lastName));
        EXPECT_EQ(b.firstName, transliterateToLatin1(c.firstName));
        EXPECT_EQ(b.birthDate, c.birthDate);
        EXPECT_EQ(b.prescriptionDate, c.prescriptionDate);
        EXPECT_EQ(b.grossCents, c.grossCents);
        EXPECT_EQ(b.coPaymentCents, c.coPaymentIndicator == 3 ? c.coPaymentShareCents + c.prescriptionFeeCents : 0);
      }
    }
    // Positions are summed by code with quantities in hundredths: the two lines of 20501 with 1
    // and 2 units give 300.
    EXPECT_EQ(back[0].cases[0].positions,
              (QList<Gkv302StoredPosition>{{messagesText("20501"), 300}, {messagesText("20710"), 100}}));
    EXPECT_EQ(back[0].cases[1].lastName, messagesText("D'Angelo"));
    EXPECT_EQ(back[1].cases[0].firstName, messagesText("Lukasz"));
  }
}

TEST(Gkv302Messages, SegmentsAsTheFormatWantsThem) {
  const QStringList s = segmentsOf(messagesWritten(messagesInvoices()));
  // UNT counts its own segment and UNH: the SLGA message has 9 and the first SLLA message 19. GES
  // holds net, gross and co-payment, 112,34 - 18,73 = 93,61, first over everything and then by the
  // insured status, 87,34 for 10000 and 25,00 for 30000. The comma of an amount stays bare, while
  // a comma in a name or diagnosis is released.
  const QStringList expectedStart = {
      messagesText("UNB+UNOC:3+123456789+109900001+20250131:0930+00057+B+SL345678S01+2'"),
      messagesText("UNH+00001+SLGA:22:0:0'"),
      messagesText("FKT+01++123456789+101234567+101234567+123456789'"),
      messagesText("REC+57-1:0+20250131+1'"),
      messagesText("UST+12/345/67890+J'"),
      // 25 + 50 + 12,34 and 25,00 gross; 2,50 + 5,00 + 1,23 share + 10,00 fee.
      messagesText("GES+00+93,61+112,34+18,73'"),
      messagesText("GES+11+68,61+87,34+18,73'"),
      messagesText("GES+31+25,00+25,00'"),
      messagesText("NAM+Praxis am See für Physiotherap'"),
      messagesText("UNT+000009+00001'"),
      messagesText("UNH+00002+SLLA:22:0:0'"),
      messagesText("FKT+01++123456789+101234567+101234567'"),
      messagesText("REC+57-1:0+20250131+1'"),
      messagesText("INV+A123456789+10000+1+11'"),
      messagesText("NAD+O?'Brien?, Jr.+Zoë+19800215+Weg 1+12345+Ort'"),
      messagesText("EHE+22:12345+20501+1,00+25,00+20250110+2,50'"),
      messagesText("EHE+22:12345+20501+2,00+25,00+20250117+2,50'"),
      messagesText("EHE+22:12345+20710+1,00+12,34+20250117+1,23'"),
      messagesText("ZHE+999999999+999999999+20250102+3+9999+03+++++++1000++0+1+0'"),
      messagesText("DIA+M54.5'"),
      messagesText("SKZ+G-2025/1+20250103+B2'"),
      messagesText("BES+87,34+18,73+8,73+10,00'"),
      messagesText("INV+A123456789+30000+1+12'"),
      messagesText("NAD+D?'Angelo+Anna+19800215+Weg 1+12345+Ort'"),
      messagesText("EHE+22:12345+20501+1,00+25,00+20250120'"),
      messagesText("ZHE+999999999+999999999+20250102+0+9999+03+++6++++1000++1+1+2'"),
      messagesText("DIA++Schmerzen?, Rücken'"),
      messagesText("BES+25,00'"),
      messagesText("UNT+000019+00002'"),
  };
  ASSERT_GE(s.size(), expectedStart.size());
  EXPECT_EQ(s.mid(0, expectedStart.size()), expectedStart);
  // UNZ counts messages, not segments: two invoices with one SLGA and one SLLA each make four. The
  // second element repeats the transfer number from UNB.
  EXPECT_EQ(s.last(), messagesText("UNZ+000004+00057'"));
  EXPECT_EQ(s[s.size() - 2], messagesText("UNT+000010+00004'"));
}

TEST(Gkv302Messages, AnInvoiceOfTwoPlainCasesCountsSixteenSegments) {
  const Gkv302Invoice invoice{messagesText("101234567"), messagesText("57"),
                              {patientCase("1", "Meyer", "Anna", "10000", {messagesLine("20501", 10, 1, 2500)}),
                               patientCase("2", "Meyer", "Ben", "10000", {messagesLine("20501", 11, 1, 2500)})}};
  Gkv302MessageWriter writer;
  writeSllaMessage(writer, 2, invoice, messagesPractice(), messagesText("123456789"), messagesText("101234567"), DateTime::local(2025, 1, 31));
  // UNH, FKT and REC, then INV, NAD, EHE, ZHE, DIA and BES for each of the two cases, then UNT: 3
  // + 2 * 6 + 1 = 16.
  EXPECT_EQ(writer.segmentCount(), 16);
  EXPECT_TRUE(writer.text().endsWith(messagesText("UNT+000016+00002'\r\n")));

  // A fresh writer, because text and segment count accumulate in the one used above.
  Gkv302MessageWriter slga;
  writeSlgaMessage(slga, 1, invoice, messagesPractice(false), messagesText("123456789"), messagesText("101234567"), DateTime::local(2025, 1, 31));
  // Two cases of 2500 cents give 50,00. Without a co-payment net equals gross and the third amount
  // is left out.
  EXPECT_TRUE(slga.text().contains(messagesText("GES+00+50,00+50,00'\r\n"))) << slga.text().toStdString();
  EXPECT_FALSE(slga.text().contains(messagesText("UST")));
}

}  // namespace
}  // namespace tolvane
