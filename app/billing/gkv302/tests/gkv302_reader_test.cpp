// A stored interchange read back: invoices of the SLLA messages with their
// cases, names, amounts and summed positions, whatever the line ends, with
// the run's values where the text names none.

#include "billing/gkv302/Gkv302Reader.h"
#include "billing/gkv302/Gkv302Syntax.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }
Gkv302Element v(const char* text) { return {u(text)}; }
Gkv302Element amount(const char* text) { return {Gkv302Amount{u(text)}}; }

// One practice, two insurers' groups, three prescriptions.
QString interchange(const char* secondPracticeIk = "123456789") {
  Gkv302MessageWriter w;
  w.writeSegment(u("UNB"), {{u("UNOC"), u("3")}, v("123456789"), v("109900001"), {u("20250131"), u("0930")},
                            v("00057"), v("B"), v("SL345678S01"), v("1")});
  w.writeSegment(u("UNH"), {v("00001"), {u("SLGA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("FKT"), {v("01"), {}, v("123456789"), v("101234567"), v("101234567"), v("123456789")});
  w.writeSegment(u("REC"), {{u("57-1"), u("0")}, v("20250131"), v("1")});
  w.writeSegment(u("UNT"), {v("000004"), v("00001")});
  w.writeSegment(u("UNH"), {v("00002"), {u("SLLA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("FKT"), {v("01"), {}, v("123456789"), v("101234567"), v("101234567")});
  w.writeSegment(u("REC"), {{u("57-1"), u("0")}, v("20250131"), v("1")});
  w.writeSegment(u("INV"), {v("A123456789"), v("10000"), v("1"), v("11")});
  w.writeSegment(u("NAD"), {v("O'Brien, Jr."), v("Zoë"), v("19800215"), v("Weg 1"), v("12345"), v("Ort")});
  w.writeSegment(u("EHE"), {{u("26"), u("12345")}, v("X0501"), amount("1,00"), amount("25,00"), v("20250110")});
  w.writeSegment(u("EHE"), {{u("26"), u("12345")}, v("X0501"), amount("1,00"), amount("25,00"), v("20250117")});
  w.writeSegment(u("EHE"), {{u("26"), u("12345")}, v("X1501"), amount("1,00"), amount("8,00"), v("20250117")});
  w.writeSegment(u("ZHE"), {v("999999999"), v("999999999"), v("20250102"), v("3")});
  w.writeSegment(u("BES"), {amount("58,00"), amount("15,80"), amount("5,80"), amount("10,00")});
  w.writeSegment(u("INV"), {v("B987654321"), v("10000"), v("1"), v("12")});
  w.writeSegment(u("NAD"), {v("Meyer"), v("Anna"), v("bad")});
  w.writeSegment(u("BES"), {amount("12,50")});
  w.writeSegment(u("UNT"), {v("000016"), v("00002")});
  w.writeSegment(u("UNH"), {v("00003"), {u("SLGA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("UNT"), {v("000002"), v("00003")});
  w.writeSegment(u("UNH"), {v("00004"), {u("SLLA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("FKT"), {v("01"), {}, v(secondPracticeIk), {}, v("102345678")});
  w.writeSegment(u("INV"), {v("C1"), v("30000"), v("1"), v("13")});
  w.writeSegment(u("UNT"), {v("000004"), v("00004")});
  w.writeSegment(u("UNZ"), {v("000004"), v("00057")});
  return w.text();
}

GkvSenderData practice() {
  GkvSenderData s;
  s.ik = u("123456789");
  s.name = u("Praxis am See");
  s.streetLine = u("Seeweg 4");
  s.placeLine = u("12345 Ort");
  s.iban = u("DE02120300000000202051");
  return s;
}

GkvBillingRun runWith(const QString& text) {
  GkvBillingRun run;
  run.id = 57;
  run.insurerName = u("AOK Musterland");
  run.insurerIk = u("109999999");
  run.createdAt = DateTime::local(2025, 1, 31, 9, 30);
  run.edifactText = text;
  return run;
}

std::optional<QString> names(const QString& ik) {
  if (ik == QLatin1String("101234567")) return u(" AOK Nord ");
  return std::nullopt;
}

TEST(Gkv302Reader, ReadsTheInvoicesAndCasesOfTheSllaMessagesWhateverTheLineEnds) {
  const QString text = interchange();
  for (const QString& variant : {text, QString(text).replace(u("\r\n"), u("\n")), QString(text).remove(u("\r\n")),
                                 QString(text).replace(u("\r\n"), u("\r\n \r\n"))}) {
    const QList<Gkv302StoredInvoice> invoices = readGkv302Invoices(practice(), runWith(variant), names);
    ASSERT_EQ(invoices.size(), 2);
    const Gkv302StoredInvoice& first = invoices[0];
    EXPECT_EQ(first.invoiceNumber, "57-1");
    EXPECT_EQ(first.groupIk, "101234567");
    EXPECT_EQ(first.groupName, "AOK Nord");
    EXPECT_EQ(first.costCarrierIk, "101234567");
    EXPECT_EQ(first.invoiceDate, DateTime::local(2025, 1, 31));
    EXPECT_EQ(first.sender, practice());
    ASSERT_EQ(first.cases.size(), 2);
    Gkv302StoredCase obrien;
    obrien.receiptNumber = u("11");
    obrien.lastName = u("O'Brien, Jr.");
    obrien.firstName = u("Zoë");
    obrien.birthDate = DateTime::local(1980, 2, 15);
    obrien.prescriptionDate = DateTime::local(2025, 1, 2);
    obrien.grossCents = 5800;
    obrien.coPaymentCents = 1580;
    obrien.positions = {{u("X0501"), 200}, {u("X1501"), 100}};
    EXPECT_EQ(first.cases[0], obrien);
    EXPECT_EQ(first.cases[1].receiptNumber, "12");
    EXPECT_EQ(first.cases[1].birthDate, std::nullopt);  // "bad"
    EXPECT_EQ(first.cases[1].grossCents, 1250);
    EXPECT_EQ(first.cases[1].coPaymentCents, 0);

    // Without REC, cost carrier or a known group: the run's values.
    const Gkv302StoredInvoice& second = invoices[1];
    EXPECT_EQ(second.invoiceNumber, "");
    EXPECT_EQ(second.groupName, "AOK Musterland");
    EXPECT_EQ(second.costCarrierIk, "109999999");
    EXPECT_EQ(second.invoiceDate, DateTime::local(2025, 1, 31, 9, 30));
    ASSERT_EQ(second.cases.size(), 1);
    EXPECT_EQ(second.cases[0].receiptNumber, "13");
  }
}

TEST(Gkv302Reader, AnotherPracticeIkInTheFileNamesTheSenderWithoutItsBankAndTaxData) {
  const QList<Gkv302StoredInvoice> invoices =
      readGkv302Invoices(practice(), runWith(interchange("987654321")), names);
  ASSERT_EQ(invoices.size(), 2);
  EXPECT_EQ(invoices[0].sender, practice());
  GkvSenderData other;
  other.ik = u("987654321");
  other.name = u("Praxis am See");
  other.streetLine = u("Seeweg 4");
  other.placeLine = u("12345 Ort");
  EXPECT_EQ(invoices[1].sender, other);
}

TEST(Gkv302Reader, AnyTextGivesAResult) {
  EXPECT_TRUE(readGkv302Invoices(practice(), runWith(QString()), names).isEmpty());
  GkvBillingRun none = runWith(QString());
  none.edifactText.reset();
  EXPECT_TRUE(readGkv302Invoices(practice(), none, names).isEmpty());
  const struct {
    const char* text;
    qsizetype invoices;
  } odd[] = {{"'''", 0}, {"UNH+1+SLLA'INV'NAD'EHE+:+X+abc'BES+x,y'", 1}, {"???", 0}, {"UNH+1+SLLA'INV+++++", 1},
             {"INV+1+2+3+4'UNT'", 0}};
  for (const auto& c : odd)
    EXPECT_EQ(readGkv302Invoices(practice(), runWith(u(c.text)), names).size(), c.invoices) << c.text;
  const QList<Gkv302StoredInvoice> truncated =
      readGkv302Invoices(practice(), runWith(u("UNH+1+SLLA'INV++++7'EHE+:+X1+2,00'")), names);
  ASSERT_EQ(truncated.size(), 1);  // the end of the text closes the invoice
  ASSERT_EQ(truncated[0].cases.size(), 1);
  EXPECT_EQ(truncated[0].cases[0].positions, (QList<Gkv302StoredPosition>{{u("X1"), 200}}));
}

}  // namespace
}  // namespace tolvane
