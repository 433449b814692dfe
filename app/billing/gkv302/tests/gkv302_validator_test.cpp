// The check of a finished interchange on its text alone: a sound file of
// one practice, two insurers' groups and three prescriptions passes, and
// each fault planted in it is reported with its German finding, in order.

#include "billing/gkv302/Gkv302Syntax.h"
#include "billing/gkv302/Gkv302Validator.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

// Runs validateGkv302File on complete interchange texts and compares the whole list of findings,
// so a missing, extra or misplaced finding fails a test. soundFile builds one consistent text with
// the writer and small element helpers; its totals, segment counts and references depend on one
// another. Each entry of the corpus damages that text and names the findings that must follow,
// including those that arise because a total elsewhere no longer fits. A change to soundFile
// therefore has to keep both its own sums and the search strings of the corpus intact.
QString validatorText(const char* text) { return QString::fromUtf8(text); }
Gkv302Element validatorElement(const char* text) { return {validatorText(text)}; }
// Wrapped as an amount the comma stays bare; as plain text 12,34 would be written 12?,34 and the
// search strings of the corpus would not match.
Gkv302Element validatorAmount(const char* text) { return {Gkv302Amount{validatorText(text)}}; }

// Writes the prescription segment of the three cases, which differ only in the indicator: 3 for
// the case with co-payments, 0 for the others. The date 20250102 is the lower limit for the
// services of a case, so the corpus plants 20250101 to get a service before its prescription. The
// empty elements must stay, or the later values would move to other positions.
void zhe(Gkv302MessageWriter& w, const char* indicator) {
  w.writeSegment(validatorText("ZHE"), {validatorElement("999999999"), validatorElement("999999999"), validatorElement("20250102"), validatorElement(indicator), validatorElement("WS1"), validatorElement("03"), {}, {},
                            {}, {}, {}, {}, validatorElement("1000"), {}, validatorElement("0"), validatorElement("1"), validatorElement("2")});
}

// Invoice 57-1 (two cases, one with a collected co-payment) and 57-2.
QString soundFile() {
  // Each invoice is an SLGA message followed by its SLLA message, and the validator compares the
  // pair. The totals are literals, so a changed amount has to be carried through EHE, BES and GES
  // by hand.
  Gkv302MessageWriter w;
  w.writeSegment(validatorText("UNB"), {{validatorText("UNOC"), validatorText("3")}, validatorElement("123456789"), validatorElement("109900001"), {validatorText("20250131"), validatorText("0930")},
                            validatorElement("00057"), validatorElement("B"), validatorElement("SL345678S01"), validatorElement("1")});
  w.writeSegment(validatorText("UNH"), {validatorElement("00001"), {validatorText("SLGA"), validatorText("22"), validatorText("0"), validatorText("0")}});
  w.writeSegment(validatorText("FKT"), {validatorElement("01"), {}, validatorElement("123456789"), validatorElement("101234567"), validatorElement("101234567"), validatorElement("123456789")});
  w.writeSegment(validatorText("REC"), {{validatorText("57-1"), validatorText("0")}, validatorElement("20250131"), validatorElement("1")});
  w.writeSegment(validatorText("UST"), {validatorElement("12/345/67890"), validatorElement("J")});
  // The amounts are net, gross and co-payment: 100,00 - 15,00 = 85,00. The two status rows below
  // must add up to this row: 35,00 + 50,00 = 85,00 and 50,00 + 50,00 = 100,00.
  w.writeSegment(validatorText("GES"), {validatorElement("00"), validatorAmount("85,00"), validatorAmount("100,00"), validatorAmount("15,00")});
  w.writeSegment(validatorText("GES"), {validatorElement("11"), validatorAmount("35,00"), validatorAmount("50,00"), validatorAmount("15,00")});
  w.writeSegment(validatorText("GES"), {validatorElement("31"), validatorAmount("50,00"), validatorAmount("50,00")});
  w.writeSegment(validatorText("NAM"), {validatorElement("Praxis am See")});
  // UNT counts itself and its UNH, so UNH, FKT, REC, UST, three GES, NAM and UNT make 9. Its
  // second element repeats the message number of the UNH.
  w.writeSegment(validatorText("UNT"), {validatorElement("000009"), validatorElement("00001")});
  w.writeSegment(validatorText("UNH"), {validatorElement("00002"), {validatorText("SLLA"), validatorText("22"), validatorText("0"), validatorText("0")}});
  w.writeSegment(validatorText("FKT"), {validatorElement("01"), {}, validatorElement("123456789"), validatorElement("101234567"), validatorElement("101234567")});
  w.writeSegment(validatorText("REC"), {{validatorText("57-1"), validatorText("0")}, validatorElement("20250131"), validatorElement("1")});
  w.writeSegment(validatorText("INV"), {validatorElement("A123456789"), validatorElement("10000"), validatorElement("1"), validatorElement("11")});
  w.writeSegment(validatorText("NAD"), {validatorElement("O'Brien, Jr."), validatorElement("Zoë"), validatorElement("19800215"), validatorElement("Weg 1"), validatorElement("12345"), validatorElement("Ort")});
  // Two treatments at 25,00 with 2,50 co-payment each lead to the gross of 50,00 and the share of
  // 5,00 in the BES below.
  w.writeSegment(validatorText("EHE"), {{validatorText("22"), validatorText("12345")}, validatorElement("20501"), validatorAmount("1,00"), validatorAmount("25,00"), validatorElement("20250110"),
                            validatorAmount("2,50")});
  w.writeSegment(validatorText("EHE"), {{validatorText("22"), validatorText("12345")}, validatorElement("20501"), validatorAmount("1,00"), validatorAmount("25,00"), validatorElement("20250117"),
                            validatorAmount("2,50")});
  zhe(w, "3");
  w.writeSegment(validatorText("DIA"), {validatorElement("M54.5")});
  // Gross 50,00 and co-payment 15,00, then its two parts: the share of 5,00 from the positions and
  // the flat fee of 10,00, which sits exactly at the statutory limit.
  w.writeSegment(validatorText("BES"), {validatorAmount("50,00"), validatorAmount("15,00"), validatorAmount("5,00"), validatorAmount("10,00")});
  w.writeSegment(validatorText("INV"), {validatorElement("B987654321"), validatorElement("30000"), validatorElement("1"), validatorElement("12")});
  w.writeSegment(validatorText("NAD"), {validatorElement("Meyer"), validatorElement("Anna"), validatorElement("19700101"), validatorElement("Hof 2"), validatorElement("12345"), validatorElement("Ort")});
  // Quantity times price, 2,00 × 25,00, gives the 50,00 of the BES. There is no co-payment, so the
  // last element is left out here and the BES has the gross alone.
  w.writeSegment(validatorText("EHE"), {{validatorText("22"), validatorText("12345")}, validatorElement("20501"), validatorAmount("2,00"), validatorAmount("25,00"), validatorElement("20250120")});
  zhe(w, "0");
  w.writeSegment(validatorText("DIA"), {{}, validatorElement("Schmerzen im Rücken")});
  w.writeSegment(validatorText("BES"), {validatorAmount("50,00")});
  // Ten segments up to the first BES, six for the second case and the UNT itself make 17.
  w.writeSegment(validatorText("UNT"), {validatorElement("000017"), validatorElement("00002")});
  w.writeSegment(validatorText("UNH"), {validatorElement("00003"), {validatorText("SLGA"), validatorText("22"), validatorText("0"), validatorText("0")}});
  w.writeSegment(validatorText("FKT"), {validatorElement("01"), {}, validatorElement("123456789"), validatorElement("101234567"), validatorElement("102345678"), validatorElement("123456789")});
  w.writeSegment(validatorText("REC"), {{validatorText("57-2"), validatorText("0")}, validatorElement("20250131"), validatorElement("1")});
  w.writeSegment(validatorText("GES"), {validatorElement("00"), validatorAmount("12,34"), validatorAmount("12,34")});
  w.writeSegment(validatorText("GES"), {validatorElement("99"), validatorAmount("12,34"), validatorAmount("12,34")});
  w.writeSegment(validatorText("NAM"), {validatorElement("Praxis am See")});
  w.writeSegment(validatorText("UNT"), {validatorElement("000007"), validatorElement("00003")});
  w.writeSegment(validatorText("UNH"), {validatorElement("00004"), {validatorText("SLLA"), validatorText("22"), validatorText("0"), validatorText("0")}});
  w.writeSegment(validatorText("FKT"), {validatorElement("01"), {}, validatorElement("123456789"), validatorElement("101234567"), validatorElement("102345678")});
  w.writeSegment(validatorText("REC"), {{validatorText("57-2"), validatorText("0")}, validatorElement("20250131"), validatorElement("1")});
  w.writeSegment(validatorText("INV"), {validatorElement("C1"), {}, validatorElement("1"), validatorElement("13")});
  // The writer turns Ł into L, so the finished text stays within Latin-1 and the validator reports
  // nothing.
  w.writeSegment(validatorText("NAD"), {validatorElement("Łukasz"), validatorElement("Nowak"), validatorElement("19900505"), validatorElement("Gasse 3"), validatorElement("12345"), validatorElement("Ort")});
  w.writeSegment(validatorText("EHE"), {{validatorText("22"), validatorText("12345")}, validatorElement("20710"), validatorAmount("1,00"), validatorAmount("12,34"), validatorElement("20250115")});
  zhe(w, "0");
  w.writeSegment(validatorText("DIA"), {validatorElement("R26.8")});
  w.writeSegment(validatorText("BES"), {validatorAmount("12,34")});
  w.writeSegment(validatorText("UNT"), {validatorElement("000010"), validatorElement("00004")});
  // UNZ counts messages, not segments, and repeats the reference 00057 of the UNB.
  w.writeSegment(validatorText("UNZ"), {validatorElement("000004"), validatorElement("00057")});
  return w.text();
}

QString validatorReplaced(QString text, const char* from, const char* to) {
  // Makes a search string that has stopped matching visible; without it the text would come back
  // unharmed with no fault planted. It is EXPECT because ASSERT cannot be used in a function that
  // returns a value. The replacement below hits every occurrence, which matters where two messages
  // share a segment.
  EXPECT_TRUE(text.contains(validatorText(from))) << from;
  return text.replace(validatorText(from), validatorText(to));
}

TEST(Gkv302Validator, ASoundFilePassesWhateverTheLineEnds) {
  const QString text = soundFile();
  EXPECT_EQ(validateGkv302File(text), QStringList());
  // First plain \n line ends, then none at all: the terminator ' separates the segments, not the
  // line end.
  EXPECT_EQ(validateGkv302File(QString(text).remove(QLatin1Char('\r'))), QStringList());
  EXPECT_EQ(validateGkv302File(QString(text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))), QStringList());
}

// One damaged text: fault is the label printed when the comparison fails, plant turns the sound
// text into the damaged one, and findings is the full expected result in order.
struct FaultyFile {
  const char* fault;
  std::function<QString(const QString&)> plant;
  QStringList findings;
};

TEST(Gkv302Validator, EachFaultyFileFailsWithItsFindingsInOrder) {
  // Faults are planted in the finished text, because the writer would replace or drop characters
  // such as Ā or an emoji before the validator saw them. One fault can have several findings: a
  // BES of 12,33 clashes both with its position of 12,34 and with the GES of the invoice, and a
  // removed DIA also makes the UNT count wrong.
  const QList<FaultyFile> corpus = {
      {"empty text", [](const QString&) { return QString(); }, {validatorText("Die Datei ist leer.")}},
      {"a character above 255",
       [](const QString& t) { return validatorReplaced(t, "Meyer", "Meyer\xc4\x80"); },
       {validatorText("Zeichen „Ā\" liegt außerhalb ISO-8859-1.")}},
      {"a character outside the basic plane",
       [](const QString& t) { return validatorReplaced(t, "Meyer", "Meyer\xf0\x9f\x98\x80"); },
       {validatorText("Zeichen „\xf0\x9f\x98\x80\" liegt außerhalb ISO-8859-1.")}},
      {"a carriage return inside a segment",
       [](const QString& t) { return validatorReplaced(t, "NAD+Meyer", "NAD+Mey\rer"); },
       {validatorText("Zeilenumbruch innerhalb eines Segments.")}},
      {"no final terminator",
       [](const QString& t) { return t.left(t.size() - 3); },
       {validatorText("Die Datei endet nicht mit einem Segmentende (')."), validatorText("Die Datei endet nicht mit UNZ."),
        validatorText("Nachricht 00004: UNT fehlt.")}},
      {"a wrong UNT count",
       [](const QString& t) { return validatorReplaced(t, "UNT+000017+00002", "UNT+000016+00002"); },
       {validatorText("Nachricht 00002: UNT zählt 000016 Segmente, es sind 17.")}},
      {"a wrong UNZ count",
       [](const QString& t) { return validatorReplaced(t, "UNZ+000004", "UNZ+000005"); },
       {validatorText("UNZ zählt 000005 Nachrichten, es sind 4.")}},
      {"two SLGA in a row",
       [](const QString& t) { return validatorReplaced(t, "UNH+00002+SLLA", "UNH+00002+SLGA"); },
       {validatorText("Nachricht 00002: SLLA erwartet, SLGA gefunden.")}},
      {"mixed processing codes",
       [](const QString& t) {
         // The search string also matches the start of the FKT in the SLGA of the same invoice, so
         // both messages turn to 02 and stay consistent. The first invoice keeps 01, which makes
         // the mixture, and receipt 13 now needs a URI that it lacks.
         return validatorReplaced(t, "FKT+01++123456789+101234567+102345678", "FKT+02++123456789+101234567+102345678");
       },
       {validatorText("Die Datei mischt die Verarbeitungskennzeichen 01, 02 — je Kennzeichen eine eigene Datei (TA1 7.3)."),
        validatorText("SLLA 00004, Beleg 13: URI fehlt — Pflicht bei Verarbeitungskennzeichen 02.")}},
      {"a BES gross that is not the sum of the positions",
       [](const QString& t) { return validatorReplaced(t, "BES+12,34", "BES+12,33"); },
       {validatorText("SLLA 00004, Beleg 13: BES-Brutto 12,33 ≠ Summe der Positionen 12,34."),
        validatorText("SLGA 00003 / SLLA: GES-Brutto 12,34 ≠ Summe BES 12,33.")}},
      {"a fee above the statutory prescription fee",
       [](const QString& t) { return validatorReplaced(t, "BES+50,00+15,00+5,00+10,00", "BES+50,00+21,00+5,00+16,00"); },
       {validatorText("SLLA 00002, Beleg 11: Pauschale 16,00 € über der gesetzlichen Verordnungsgebühr 10,00 €."),
        validatorText("SLGA 00001 / SLLA: GES-Zuzahlung 15,00 ≠ Summe BES 21,00.")}},
      {"a fee within the statutory fee but above gross minus share",
       [](const QString& t) {
         // The fee must break one limit and not the other. Prices drop to 6,00 and co-payments to
         // 1,50, so gross is 12,00 and share 3,00; the fee of 10,00 keeps to the statutory limit
         // but exceeds 12,00 - 3,00 = 9,00. The date in each search string picks out one of two
         // otherwise equal positions.
         QString text = validatorReplaced(t, "20501+1,00+25,00+20250110+2,50", "20501+1,00+6,00+20250110+1,50");
         text = validatorReplaced(text, "20501+1,00+25,00+20250117+2,50", "20501+1,00+6,00+20250117+1,50");
         // The co-payment is kept at share plus fee, 13,00. The GES rows are left alone and
         // therefore differ: 12,00 + 50,00 = 62,00 against 100,00, and 13,00 against 15,00.
         return validatorReplaced(text, "BES+50,00+15,00+5,00+10,00", "BES+12,00+13,00+3,00+10,00");
       },
       {validatorText("SLLA 00002, Beleg 11: Pauschale über Brutto minus Anteil."),
        validatorText("SLGA 00001 / SLLA: GES-Brutto 100,00 ≠ Summe BES 62,00."),
        validatorText("SLGA 00001 / SLLA: GES-Zuzahlung 15,00 ≠ Summe BES 13,00.")}},
      {"a share that is not the sum of the per-unit co-payments",
       [](const QString& t) { return validatorReplaced(t, "BES+50,00+15,00+5,00+10,00", "BES+50,00+14,00+4,00+10,00"); },
       {validatorText("SLLA 00002, Beleg 11: BES-Anteil 4,00 ≠ Summe der EHE-Zuzahlungen 5,00."),
        validatorText("SLGA 00001 / SLLA: GES-Zuzahlung 15,00 ≠ Summe BES 14,00.")}},
      {"status totals that do not add up to GES 00",
       [](const QString& t) { return validatorReplaced(t, "GES+31+50,00+50,00", "GES+31+40,00+40,00"); },
       {validatorText("SLGA 00001: Summe der Status-GES weicht von GES 00 ab.")}},
      {"a case before its prescription and a position of four digits",
       [](const QString& t) { return validatorReplaced(t, "20710+1,00+12,34+20250115", "2071+1,00+12,34+20250101"); },
       {validatorText("SLLA 00004, Beleg 13: Positionsnummer „2071\" nicht 5-stellig."),
        validatorText("SLLA 00004, Beleg 13: Leistung am 20250101 vor dem Verordnungsdatum.")}},
      {"a receipt number twice",
       [](const QString& t) { return validatorReplaced(t, "INV+B987654321+30000+1+12", "INV+B987654321+30000+1+11"); },
       {validatorText("SLLA 00002: Belegnummer 11 doppelt.")}},
      {"REC of SLGA and SLLA differ",
       [](const QString& t) {
         QString text = t;
         // Both messages of the invoice hold this REC, so a plain replacement would change them
         // alike and nothing would differ. The last occurrence is the one in the SLLA; 8 is the
         // length of REC+57-2.
         return text.replace(text.lastIndexOf(validatorText("REC+57-2")), 8, validatorText("REC+57-3"));
       },
       {validatorText("SLGA 00003 / SLLA: REC (Rechnungsnummer/-datum) weicht ab.")}},
      {"an SLLA without its DIA",
       [](const QString& t) { return validatorReplaced(t, "DIA+R26.8'\r\n", ""); },
       {validatorText("Nachricht 00004: UNT zählt 000010 Segmente, es sind 9."),
        validatorText("SLLA 00004: Segmentfolge der Abrechnungsfälle entspricht nicht INV NAD EHE… ZHE DIA… [SKZ] BES.")}},
      {"a bad UNB",
       [](const QString& t) {
         // Six elements are broken at once to show that checking goes on after the first finding
         // and follows the order of the UNB. The seventh finding comes from the UNZ, which still
         // carries 00057 while the UNB now says 0057.
         return validatorReplaced(t, "UNB+UNOC:3+123456789+109900001+20250131:0930+00057+B+SL345678S01+1",
                         "UNB+UNOC:2+12345678+109900001+2025013:0930+0057+B+SL34567S01+3");
       },
       {validatorText("UNB: Syntax muss UNOC:3 sein."), validatorText("UNB: IK Absender „12345678\" hat nicht 9 Ziffern."),
        validatorText("UNB: Datum/Uhrzeit ungültig."), validatorText("UNB: Datenaustauschreferenz muss 5 Ziffern haben."),
        validatorText("UNB: logischer Dateiname „SL34567S01\" ungültig."), validatorText("UNB: Testindikator muss 0, 1 oder 2 sein."),
        validatorText("UNZ: Referenz passt nicht zu UNB.")}},
  };
  // Built once and passed by const reference, so no entry sees the damage of another.
  const QString sound = soundFile();
  for (const FaultyFile& f : corpus) EXPECT_EQ(validateGkv302File(f.plant(sound)), f.findings) << f.fault;
}

}  // namespace
}  // namespace tolvane
