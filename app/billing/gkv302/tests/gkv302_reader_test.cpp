// A stored interchange read back: invoices of the SLLA messages with their
// cases, names, amounts and summed positions, whatever the line ends, with
// the run's values where the text names none.

#include "billing/gkv302/Gkv302Reader.h"
#include "billing/gkv302/Gkv302Syntax.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Writes an interchange segment by segment, stores it in a billing run and compares what the
// reader makes of it with expected invoices. Building the text by hand, rather than from cases,
// allows sparse messages and bad values that test the fallbacks. The practice data, the run and
// the name lookup are separate inputs with distinct values, so each expectation shows which source
// a field came from. The last test gives fragments straight to the reader, without the segment
// writer.
QString readerText(const char* text) { return QString::fromUtf8(text); }
Gkv302Element readerElement(const char* text) { return {readerText(text)}; }
// Wrapped as an amount instead of plain text, so that the writer can tell a decimal comma from a
// comma in a name, which has to be released.
Gkv302Element readerAmount(const char* text) { return {Gkv302Amount{readerText(text)}}; }

// One practice, two insurers' groups, three prescriptions.
QString readerInterchange(const char* secondPracticeIk = "123456789") {
  // Four messages, of which the two SLLA ones become invoices. The SLGA messages must not add any,
  // although the first carries a REC with the same invoice number.
  Gkv302MessageWriter w;
  w.writeSegment(readerText("UNB"), {{readerText("UNOC"), readerText("3")}, readerElement("123456789"), readerElement("109900001"), {readerText("20250131"), readerText("0930")},
                            readerElement("00057"), readerElement("B"), readerElement("SL345678S01"), readerElement("1")});
  w.writeSegment(readerText("UNH"), {readerElement("00001"), {readerText("SLGA"), readerText("22"), readerText("0"), readerText("0")}});
  // The empty braces write an empty element, which keeps the later ones in their places.
  w.writeSegment(readerText("FKT"), {readerElement("01"), {}, readerElement("123456789"), readerElement("101234567"), readerElement("101234567"), readerElement("123456789")});
  w.writeSegment(readerText("REC"), {{readerText("57-1"), readerText("0")}, readerElement("20250131"), readerElement("1")});
  w.writeSegment(readerText("UNT"), {readerElement("000004"), readerElement("00001")});
  w.writeSegment(readerText("UNH"), {readerElement("00002"), {readerText("SLLA"), readerText("22"), readerText("0"), readerText("0")}});
  w.writeSegment(readerText("FKT"), {readerElement("01"), {}, readerElement("123456789"), readerElement("101234567"), readerElement("101234567")});
  w.writeSegment(readerText("REC"), {{readerText("57-1"), readerText("0")}, readerElement("20250131"), readerElement("1")});
  w.writeSegment(readerText("INV"), {readerElement("A123456789"), readerElement("10000"), readerElement("1"), readerElement("11")});
  w.writeSegment(readerText("NAD"), {readerElement("O'Brien, Jr."), readerElement("Zoë"), readerElement("19800215"), readerElement("Weg 1"), readerElement("12345"), readerElement("Ort")});
  // The same position on two days, so the reader must add up 1,00 + 1,00 to 200 hundredths, while
  // X1501 stays apart with 100.
  w.writeSegment(readerText("EHE"), {{readerText("26"), readerText("12345")}, readerElement("X0501"), readerAmount("1,00"), readerAmount("25,00"), readerElement("20250110")});
  w.writeSegment(readerText("EHE"), {{readerText("26"), readerText("12345")}, readerElement("X0501"), readerAmount("1,00"), readerAmount("25,00"), readerElement("20250117")});
  w.writeSegment(readerText("EHE"), {{readerText("26"), readerText("12345")}, readerElement("X1501"), readerAmount("1,00"), readerAmount("8,00"), readerElement("20250117")});
  w.writeSegment(readerText("ZHE"), {readerElement("999999999"), readerElement("999999999"), readerElement("20250102"), readerElement("3")});
  // Gross 25 + 25 + 8 = 58,00, then the total co-payment 15,80 made up of 5,80 share and 10,00
  // fee. The reader is expected to take the total, 1580 cents, without adding the parts again.
  w.writeSegment(readerText("BES"), {readerAmount("58,00"), readerAmount("15,80"), readerAmount("5,80"), readerAmount("10,00")});
  w.writeSegment(readerText("INV"), {readerElement("B987654321"), readerElement("10000"), readerElement("1"), readerElement("12")});
  // The birth date cannot be read and the address is cut off; the case must survive with its names
  // and an empty date.
  w.writeSegment(readerText("NAD"), {readerElement("Meyer"), readerElement("Anna"), readerElement("bad")});
  // Gross alone, so the co-payment reads as 0.
  w.writeSegment(readerText("BES"), {readerAmount("12,50")});
  w.writeSegment(readerText("UNT"), {readerElement("000016"), readerElement("00002")});
  w.writeSegment(readerText("UNH"), {readerElement("00003"), {readerText("SLGA"), readerText("22"), readerText("0"), readerText("0")}});
  w.writeSegment(readerText("UNT"), {readerElement("000002"), readerElement("00003")});
  w.writeSegment(readerText("UNH"), {readerElement("00004"), {readerText("SLLA"), readerText("22"), readerText("0"), readerText("0")}});
  // Without a REC segment and with an empty cost carrier, this message leaves number, date and
  // carrier to the fallbacks. The practice IK is the parameter, which lets a test have the second
  // invoice come from another sender.
  w.writeSegment(readerText("FKT"), {readerElement("01"), {}, readerElement(secondPracticeIk), {}, readerElement("102345678")});
  w.writeSegment(readerText("INV"), {readerElement("C1"), readerElement("30000"), readerElement("1"), readerElement("13")});
  w.writeSegment(readerText("UNT"), {readerElement("000004"), readerElement("00004")});
  w.writeSegment(readerText("UNZ"), {readerElement("000004"), readerElement("00057")});
  return w.text();
}

GkvSenderData readerPractice() {
  GkvSenderData s;
  s.ik = readerText("123456789");
  s.name = readerText("Praxis am See");
  s.streetLine = readerText("Seeweg 4");
  s.placeLine = readerText("12345 Ort");
  // The bank account is the field that shows whether the sender was taken over whole or reduced to
  // name and address.
  s.iban = readerText("DE02120300000000202051");
  return s;
}

GkvBillingRun runWith(const QString& text) {
  GkvBillingRun run;
  run.id = 57;
  // Insurer name, insurer IK and creation time are the fallback values. They differ from those in
  // the text, so a value taken from the wrong source is noticed.
  run.insurerName = readerText("AOK Musterland");
  run.insurerIk = readerText("109999999");
  run.createdAt = DateTime::local(2025, 1, 31, 9, 30);
  run.edifactText = text;
  return run;
}

std::optional<QString> readerNames(const QString& ik) {
  // The blanks around the name check that the reader trims it. Any other IK is unknown, which
  // leads to the run's insurer name.
  if (ik == QLatin1String("101234567")) return readerText(" AOK Nord ");
  return std::nullopt;
}

TEST(Gkv302Reader, ReadsTheInvoicesAndCasesOfTheSllaMessagesWhateverTheLineEnds) {
  const QString text = readerInterchange();
  // The variants are CRLF, LF, no breaks at all, and lines holding a blank between the segments.
  // Each one starts from a copy, because replace and remove change the string they are called on.
  for (const QString& variant : {text, QString(text).replace(readerText("\r\n"), readerText("\n")), QString(text).remove(readerText("\r\n")),
                                 QString(text).replace(readerText("\r\n"), readerText("\r\n \r\n"))}) {
    const QList<Gkv302StoredInvoice> invoices = readGkv302Invoices(readerPractice(), runWith(variant), readerNames);
    ASSERT_EQ(invoices.size(), 2);
    const Gkv302StoredInvoice& first = invoices[0];
    EXPECT_EQ(first.invoiceNumber, "57-1");
    EXPECT_EQ(first.groupIk, "101234567");
    EXPECT_EQ(first.groupName, "AOK Nord");
    EXPECT_EQ(first.costCarrierIk, "101234567");
    EXPECT_EQ(first.invoiceDate, DateTime::local(2025, 1, 31));
    EXPECT_EQ(first.sender, readerPractice());
    ASSERT_EQ(first.cases.size(), 2);
    // The expected case is built whole and compared with ==, so a wrong value in one field fails
    // the comparison.
    Gkv302StoredCase obrien;
    obrien.receiptNumber = readerText("11");
    obrien.lastName = readerText("O'Brien, Jr.");
    obrien.firstName = readerText("Zoë");
    obrien.birthDate = DateTime::local(1980, 2, 15);
    obrien.prescriptionDate = DateTime::local(2025, 1, 2);
    obrien.grossCents = 5800;
    obrien.coPaymentCents = 1580;
    obrien.positions = {{readerText("X0501"), 200}, {readerText("X1501"), 100}};
    EXPECT_EQ(first.cases[0], obrien);
    EXPECT_EQ(first.cases[1].receiptNumber, "12");
    EXPECT_EQ(first.cases[1].birthDate, std::nullopt);  // "bad"
    EXPECT_EQ(first.cases[1].grossCents, 1250);
    EXPECT_EQ(first.cases[1].coPaymentCents, 0);

    // Without REC, cost carrier or a known group: the run's values.
    const Gkv302StoredInvoice& second = invoices[1];
    // No number is invented: without REC it stays empty, since the run offers none in its place.
    EXPECT_EQ(second.invoiceNumber, "");
    EXPECT_EQ(second.groupName, "AOK Musterland");
    EXPECT_EQ(second.costCarrierIk, "109999999");
    // The time 9:30 shows that this date is the run's creation time; a date read from REC, as in
    // the first invoice, has no time of day.
    EXPECT_EQ(second.invoiceDate, DateTime::local(2025, 1, 31, 9, 30));
    ASSERT_EQ(second.cases.size(), 1);
    EXPECT_EQ(second.cases[0].receiptNumber, "13");
  }
}

TEST(Gkv302Reader, AnotherPracticeIkInTheFileNamesTheSenderWithoutItsBankAndTaxData) {
  const QList<Gkv302StoredInvoice> invoices =
      readGkv302Invoices(readerPractice(), runWith(readerInterchange("987654321")), readerNames);
  ASSERT_EQ(invoices.size(), 2);
  // The first invoice names the practice's own IK and keeps the full sender data, so the reduction
  // is decided for each invoice and not for the file.
  EXPECT_EQ(invoices[0].sender, readerPractice());
  // The IK comes from the file, name and address from the practice. The IBAN stays unset, because
  // the account belongs to the practice's own IK and must not appear under another.
  GkvSenderData other;
  other.ik = readerText("987654321");
  other.name = readerText("Praxis am See");
  other.streetLine = readerText("Seeweg 4");
  other.placeLine = readerText("12345 Ort");
  EXPECT_EQ(invoices[1].sender, other);
}

TEST(Gkv302Reader, AnyTextGivesAResult) {
  EXPECT_TRUE(readGkv302Invoices(readerPractice(), runWith(QString()), readerNames).isEmpty());
  GkvBillingRun none = runWith(QString());
  // A run without any text, as opposed to the empty text above; both give an empty list.
  none.edifactText.reset();
  EXPECT_TRUE(readGkv302Invoices(readerPractice(), none, readerNames).isEmpty());
  // An invoice arises from an SLLA message, even if its segments are bare or its amounts
  // unreadable. An INV outside a message gives none, and neither do lone terminators or release
  // characters.
  const struct {
    const char* text;
    qsizetype invoices;
  } odd[] = {{"'''", 0}, {"UNH+1+SLLA'INV'NAD'EHE+:+X+abc'BES+x,y'", 1}, {"???", 0}, {"UNH+1+SLLA'INV+++++", 1},
             {"INV+1+2+3+4'UNT'", 0}};
  for (const auto& c : odd)
    EXPECT_EQ(readGkv302Invoices(readerPractice(), runWith(readerText(c.text)), readerNames).size(), c.invoices) << c.text;
  // The text stops after a position, with no BES, UNT or UNZ. The case still has to be kept with
  // what was read so far, here 2,00 units of X1 as 200.
  const QList<Gkv302StoredInvoice> truncated =
      readGkv302Invoices(readerPractice(), runWith(readerText("UNH+1+SLLA'INV++++7'EHE+:+X1+2,00'")), readerNames);
  ASSERT_EQ(truncated.size(), 1);  // the end of the text closes the invoice
  ASSERT_EQ(truncated[0].cases.size(), 1);
  EXPECT_EQ(truncated[0].cases[0].positions, (QList<Gkv302StoredPosition>{{readerText("X1"), 200}}));
}

}  // namespace
}  // namespace tolvane
