// The check of a finished interchange on its text alone: a sound file of
// one practice, two insurers' groups and three prescriptions passes, and
// each fault planted in it is reported with its German finding, in order.

#include "billing/gkv302/Gkv302Syntax.h"
#include "billing/gkv302/Gkv302Validator.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }
Gkv302Element v(const char* text) { return {u(text)}; }
Gkv302Element amount(const char* text) { return {Gkv302Amount{u(text)}}; }

void zhe(Gkv302MessageWriter& w, const char* indicator) {
  w.writeSegment(u("ZHE"), {v("999999999"), v("999999999"), v("20250102"), v(indicator), v("WS1"), v("03"), {}, {},
                            {}, {}, {}, {}, v("1000"), {}, v("0"), v("1"), v("2")});
}

// Invoice 57-1 (two cases, one with a collected co-payment) and 57-2.
QString soundFile() {
  Gkv302MessageWriter w;
  w.writeSegment(u("UNB"), {{u("UNOC"), u("3")}, v("123456789"), v("109900001"), {u("20250131"), u("0930")},
                            v("00057"), v("B"), v("SL345678S01"), v("1")});
  w.writeSegment(u("UNH"), {v("00001"), {u("SLGA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("FKT"), {v("01"), {}, v("123456789"), v("101234567"), v("101234567"), v("123456789")});
  w.writeSegment(u("REC"), {{u("57-1"), u("0")}, v("20250131"), v("1")});
  w.writeSegment(u("UST"), {v("12/345/67890"), v("J")});
  w.writeSegment(u("GES"), {v("00"), amount("85,00"), amount("100,00"), amount("15,00")});
  w.writeSegment(u("GES"), {v("11"), amount("35,00"), amount("50,00"), amount("15,00")});
  w.writeSegment(u("GES"), {v("31"), amount("50,00"), amount("50,00")});
  w.writeSegment(u("NAM"), {v("Praxis am See")});
  w.writeSegment(u("UNT"), {v("000009"), v("00001")});
  w.writeSegment(u("UNH"), {v("00002"), {u("SLLA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("FKT"), {v("01"), {}, v("123456789"), v("101234567"), v("101234567")});
  w.writeSegment(u("REC"), {{u("57-1"), u("0")}, v("20250131"), v("1")});
  w.writeSegment(u("INV"), {v("A123456789"), v("10000"), v("1"), v("11")});
  w.writeSegment(u("NAD"), {v("O'Brien, Jr."), v("Zoë"), v("19800215"), v("Weg 1"), v("12345"), v("Ort")});
  w.writeSegment(u("EHE"), {{u("22"), u("12345")}, v("20501"), amount("1,00"), amount("25,00"), v("20250110"),
                            amount("2,50")});
  w.writeSegment(u("EHE"), {{u("22"), u("12345")}, v("20501"), amount("1,00"), amount("25,00"), v("20250117"),
                            amount("2,50")});
  zhe(w, "3");
  w.writeSegment(u("DIA"), {v("M54.5")});
  w.writeSegment(u("BES"), {amount("50,00"), amount("15,00"), amount("5,00"), amount("10,00")});
  w.writeSegment(u("INV"), {v("B987654321"), v("30000"), v("1"), v("12")});
  w.writeSegment(u("NAD"), {v("Meyer"), v("Anna"), v("19700101"), v("Hof 2"), v("12345"), v("Ort")});
  w.writeSegment(u("EHE"), {{u("22"), u("12345")}, v("20501"), amount("2,00"), amount("25,00"), v("20250120")});
  zhe(w, "0");
  w.writeSegment(u("DIA"), {{}, v("Schmerzen im Rücken")});
  w.writeSegment(u("BES"), {amount("50,00")});
  w.writeSegment(u("UNT"), {v("000017"), v("00002")});
  w.writeSegment(u("UNH"), {v("00003"), {u("SLGA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("FKT"), {v("01"), {}, v("123456789"), v("101234567"), v("102345678"), v("123456789")});
  w.writeSegment(u("REC"), {{u("57-2"), u("0")}, v("20250131"), v("1")});
  w.writeSegment(u("GES"), {v("00"), amount("12,34"), amount("12,34")});
  w.writeSegment(u("GES"), {v("99"), amount("12,34"), amount("12,34")});
  w.writeSegment(u("NAM"), {v("Praxis am See")});
  w.writeSegment(u("UNT"), {v("000007"), v("00003")});
  w.writeSegment(u("UNH"), {v("00004"), {u("SLLA"), u("22"), u("0"), u("0")}});
  w.writeSegment(u("FKT"), {v("01"), {}, v("123456789"), v("101234567"), v("102345678")});
  w.writeSegment(u("REC"), {{u("57-2"), u("0")}, v("20250131"), v("1")});
  w.writeSegment(u("INV"), {v("C1"), {}, v("1"), v("13")});
  w.writeSegment(u("NAD"), {v("Łukasz"), v("Nowak"), v("19900505"), v("Gasse 3"), v("12345"), v("Ort")});
  w.writeSegment(u("EHE"), {{u("22"), u("12345")}, v("20710"), amount("1,00"), amount("12,34"), v("20250115")});
  zhe(w, "0");
  w.writeSegment(u("DIA"), {v("R26.8")});
  w.writeSegment(u("BES"), {amount("12,34")});
  w.writeSegment(u("UNT"), {v("000010"), v("00004")});
  w.writeSegment(u("UNZ"), {v("000004"), v("00057")});
  return w.text();
}

QString replaced(QString text, const char* from, const char* to) {
  EXPECT_TRUE(text.contains(u(from))) << from;
  return text.replace(u(from), u(to));
}

TEST(Gkv302Validator, ASoundFilePassesWhateverTheLineEnds) {
  const QString text = soundFile();
  EXPECT_EQ(validateGkv302File(text), QStringList());
  EXPECT_EQ(validateGkv302File(QString(text).remove(QLatin1Char('\r'))), QStringList());
  EXPECT_EQ(validateGkv302File(QString(text).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'))), QStringList());
}

struct FaultyFile {
  const char* fault;
  std::function<QString(const QString&)> plant;
  QStringList findings;
};

TEST(Gkv302Validator, EachFaultyFileFailsWithItsFindingsInOrder) {
  const QList<FaultyFile> corpus = {
      {"empty text", [](const QString&) { return QString(); }, {u("Die Datei ist leer.")}},
      {"a character above 255",
       [](const QString& t) { return replaced(t, "Meyer", "Meyer\xc4\x80"); },
       {u("Zeichen „Ā\" liegt außerhalb ISO-8859-1.")}},
      {"a character outside the basic plane",
       [](const QString& t) { return replaced(t, "Meyer", "Meyer\xf0\x9f\x98\x80"); },
       {u("Zeichen „\xf0\x9f\x98\x80\" liegt außerhalb ISO-8859-1.")}},
      {"a carriage return inside a segment",
       [](const QString& t) { return replaced(t, "NAD+Meyer", "NAD+Mey\rer"); },
       {u("Zeilenumbruch innerhalb eines Segments.")}},
      {"no final terminator",
       [](const QString& t) { return t.left(t.size() - 3); },
       {u("Die Datei endet nicht mit einem Segmentende (')."), u("Die Datei endet nicht mit UNZ."),
        u("Nachricht 00004: UNT fehlt.")}},
      {"a wrong UNT count",
       [](const QString& t) { return replaced(t, "UNT+000017+00002", "UNT+000016+00002"); },
       {u("Nachricht 00002: UNT zählt 000016 Segmente, es sind 17.")}},
      {"a wrong UNZ count",
       [](const QString& t) { return replaced(t, "UNZ+000004", "UNZ+000005"); },
       {u("UNZ zählt 000005 Nachrichten, es sind 4.")}},
      {"two SLGA in a row",
       [](const QString& t) { return replaced(t, "UNH+00002+SLLA", "UNH+00002+SLGA"); },
       {u("Nachricht 00002: SLLA erwartet, SLGA gefunden.")}},
      {"mixed processing codes",
       [](const QString& t) {
         return replaced(t, "FKT+01++123456789+101234567+102345678", "FKT+02++123456789+101234567+102345678");
       },
       {u("Die Datei mischt die Verarbeitungskennzeichen 01, 02 — je Kennzeichen eine eigene Datei (TA1 7.3)."),
        u("SLLA 00004, Beleg 13: URI fehlt — Pflicht bei Verarbeitungskennzeichen 02.")}},
      {"a BES gross that is not the sum of the positions",
       [](const QString& t) { return replaced(t, "BES+12,34", "BES+12,33"); },
       {u("SLLA 00004, Beleg 13: BES-Brutto 12,33 ≠ Summe der Positionen 12,34."),
        u("SLGA 00003 / SLLA: GES-Brutto 12,34 ≠ Summe BES 12,33.")}},
      {"a fee above the statutory prescription fee",
       [](const QString& t) { return replaced(t, "BES+50,00+15,00+5,00+10,00", "BES+50,00+21,00+5,00+16,00"); },
       {u("SLLA 00002, Beleg 11: Pauschale 16,00 € über der gesetzlichen Verordnungsgebühr 10,00 €."),
        u("SLGA 00001 / SLLA: GES-Zuzahlung 15,00 ≠ Summe BES 21,00.")}},
      {"a fee within the statutory fee but above gross minus share",
       [](const QString& t) {
         QString text = replaced(t, "20501+1,00+25,00+20250110+2,50", "20501+1,00+6,00+20250110+1,50");
         text = replaced(text, "20501+1,00+25,00+20250117+2,50", "20501+1,00+6,00+20250117+1,50");
         return replaced(text, "BES+50,00+15,00+5,00+10,00", "BES+12,00+13,00+3,00+10,00");
       },
       {u("SLLA 00002, Beleg 11: Pauschale über Brutto minus Anteil."),
        u("SLGA 00001 / SLLA: GES-Brutto 100,00 ≠ Summe BES 62,00."),
        u("SLGA 00001 / SLLA: GES-Zuzahlung 15,00 ≠ Summe BES 13,00.")}},
      {"a share that is not the sum of the per-unit co-payments",
       [](const QString& t) { return replaced(t, "BES+50,00+15,00+5,00+10,00", "BES+50,00+14,00+4,00+10,00"); },
       {u("SLLA 00002, Beleg 11: BES-Anteil 4,00 ≠ Summe der EHE-Zuzahlungen 5,00."),
        u("SLGA 00001 / SLLA: GES-Zuzahlung 15,00 ≠ Summe BES 14,00.")}},
      {"status totals that do not add up to GES 00",
       [](const QString& t) { return replaced(t, "GES+31+50,00+50,00", "GES+31+40,00+40,00"); },
       {u("SLGA 00001: Summe der Status-GES weicht von GES 00 ab.")}},
      {"a case before its prescription and a position of four digits",
       [](const QString& t) { return replaced(t, "20710+1,00+12,34+20250115", "2071+1,00+12,34+20250101"); },
       {u("SLLA 00004, Beleg 13: Positionsnummer „2071\" nicht 5-stellig."),
        u("SLLA 00004, Beleg 13: Leistung am 20250101 vor dem Verordnungsdatum.")}},
      {"a receipt number twice",
       [](const QString& t) { return replaced(t, "INV+B987654321+30000+1+12", "INV+B987654321+30000+1+11"); },
       {u("SLLA 00002: Belegnummer 11 doppelt.")}},
      {"REC of SLGA and SLLA differ",
       [](const QString& t) {
         QString text = t;
         return text.replace(text.lastIndexOf(u("REC+57-2")), 8, u("REC+57-3"));
       },
       {u("SLGA 00003 / SLLA: REC (Rechnungsnummer/-datum) weicht ab.")}},
      {"an SLLA without its DIA",
       [](const QString& t) { return replaced(t, "DIA+R26.8'\r\n", ""); },
       {u("Nachricht 00004: UNT zählt 000010 Segmente, es sind 9."),
        u("SLLA 00004: Segmentfolge der Abrechnungsfälle entspricht nicht INV NAD EHE… ZHE DIA… [SKZ] BES.")}},
      {"a bad UNB",
       [](const QString& t) {
         return replaced(t, "UNB+UNOC:3+123456789+109900001+20250131:0930+00057+B+SL345678S01+1",
                         "UNB+UNOC:2+12345678+109900001+2025013:0930+0057+B+SL34567S01+3");
       },
       {u("UNB: Syntax muss UNOC:3 sein."), u("UNB: IK Absender „12345678\" hat nicht 9 Ziffern."),
        u("UNB: Datum/Uhrzeit ungültig."), u("UNB: Datenaustauschreferenz muss 5 Ziffern haben."),
        u("UNB: logischer Dateiname „SL34567S01\" ungültig."), u("UNB: Testindikator muss 0, 1 oder 2 sein."),
        u("UNZ: Referenz passt nicht zu UNB.")}},
  };
  const QString sound = soundFile();
  for (const FaultyFile& f : corpus) EXPECT_EQ(validateGkv302File(f.plant(sound)), f.findings) << f.fault;
}

}  // namespace
}  // namespace tolvane
