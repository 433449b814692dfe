// The §302 interchange syntax: transliteration, release characters, the
// formats, one segment's text, the file names and the lenient reading back.

#include "billing/gkv302/Gkv302Syntax.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Pins the exact characters that go out in a billing interchange and what comes back when such
// text is read. Many checks run a table of inputs against expected strings; the segment tests fill
// a Gkv302MessageWriter and look at the text it has gathered. One reading test feeds that text to
// splitEdifactSegments, so writer and reader are held to the same release rules. Literals pass
// through this helper as UTF-8, because they hold characters outside ASCII.
QString syntaxText(const char* text) { return QString::fromUtf8(text); }

TEST(Gkv302Transliteration, OtherCharactersBecomeLatinOrAreDroppedAndListed) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Müller-Lüdenscheidt ß", "Müller-Lüdenscheidt ß"},  // Latin-1 stays
      {"Łódź", "Lódz"},
      {"Őrs Űrnő", "Örs Ürnö"},
      {"Œuvre œ", "OEuvre oe"},
      {"GROẞ", "GROSS"},
      {"5 €", "5 EUR"},
      {"‘a’ ‚b’ “c” „d”", "'a' 'b' \"c\" \"d\""},
      {"1–2—3", "1-2-3"},
      {"usw…", "usw..."},
      {"Şahin Ğ İı Ș Ț Ā Ē Ī Ū Ķ Ļ Ņ Ģ Đ", "Sahin G Ii S T A E I U K L N G D"},
      {"Čech Řehoř Ůžas Ďábel Ňeťa Ěva", "Cech Rehor Uzas Dábel Neta Eva"},
  };
  // Each row gets its own set, so a character dropped in one row cannot show up in another. A
  // replacement such as € to EUR must not count as a removal.
  for (const auto& c : cases) {
    QSet<QString> removed;
    EXPECT_EQ(transliterateToLatin1(syntaxText(c.in), &removed), syntaxText(c.out)) << c.in;
    EXPECT_TRUE(removed.isEmpty()) << c.in;
  }
  QSet<QString> removed;
  EXPECT_EQ(transliterateToLatin1(syntaxText("A😀B中C😀"), &removed), "ABC");
  EXPECT_EQ(removed, (QSet<QString>{syntaxText("😀"), syntaxText("中")}));  // a surrogate pair is one character
  // The set may be left out. After the replacement the text fits Latin-1, so x€y gives the five
  // bytes xEURy.
  EXPECT_EQ(transliterateToLatin1(syntaxText("x€y")).toLatin1(), QByteArray("xEURy"));
}

TEST(Gkv302Release, SeparatorsInsideTextsAreReleased) {
  // The release character ? goes before ', +, :, the comma and ? itself, so a+b:c?d grows from
  // seven characters to ten.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"O'Brien", "O?'Brien"},
      {"Meyer, Anna", "Meyer?, Anna"},
      {"a+b:c?d", "a?+b?:c??d"},
      {"frei", "frei"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeEdifactText(syntaxText(c.in)), syntaxText(c.out)) << c.in;
  EXPECT_EQ(escapeEdifactText(syntaxText("?")), "??");
}

TEST(Gkv302Formats, AmountsQuantitiesDatesAndCounters) {
  // Amounts are whole cents. The sign has to survive a euro part of zero: -5 / 100 is 0 in integer
  // division, yet the text must be -0,05.
  const struct {
    qint64 cents;
    const char* text;
  } amounts[] = {{1250, "12,50"}, {5, "0,05"}, {-5, "-0,05"}, {0, "0,00"}, {123456789, "1234567,89"}, {-100, "-1,00"}};
  for (const auto& a : amounts) EXPECT_EQ(formatGkvAmount(a.cents), QString::fromLatin1(a.text)) << a.cents;
  EXPECT_EQ(formatGkvQuantity(1), "1,00");
  EXPECT_EQ(formatGkvQuantity(3), "3,00");
  const DateTime t = DateTime::local(2025, 1, 31, 7, 5);
  EXPECT_EQ(formatYmd(t), "20250131");
  EXPECT_EQ(formatHm(t), "0705");
  EXPECT_EQ(zeroPad(16, 6), "000016");
  EXPECT_EQ(zeroPad(12345, 5), "12345");
  EXPECT_EQ(cutTo(syntaxText("Praxis am See"), 6), "Praxis");
  EXPECT_EQ(cutTo(syntaxText("kurz"), 30), "kurz");
}

TEST(Gkv302Segments, TrailingEmptiesAreDroppedInnerOnesKeptAndAmountsStayBare) {
  Gkv302MessageWriter w;
  // The empty second element keeps its place as ++, since a reader finds elements by position; the
  // null string at the end disappears together with its separator.
  w.writeSegment(syntaxText("FKT"), {{syntaxText("01")}, {}, {syntaxText("123456789")}, {syntaxText("101234567")}, {syntaxText("101234567")}, {QString()}});
  w.writeSegment(syntaxText("REC"), {{syntaxText("57-1"), syntaxText("0")}, {syntaxText("20250131")}, {syntaxText("1")}});
  w.writeSegment(syntaxText("GES"), {{syntaxText("00")}, {Gkv302Amount{syntaxText("12,50")}}, {Gkv302Amount{syntaxText("12,50")}}, {}});
  // Transliteration has to come before the release: ’ first turns into ', which then needs its ?.
  // The other way round a bare ' would end the segment inside the name. The comma is released
  // here, while an amount keeps its own bare.
  w.writeSegment(syntaxText("NAD"), {{syntaxText("O’Brien, Jr.")}, {syntaxText("Zoë")}, {syntaxText("")}, {syntaxText("Weg 1"), syntaxText(""), syntaxText("")}});
  w.writeSegment(syntaxText("UNT"), {});
  w.writeSegment(syntaxText("DIA"), {{QString()}, {syntaxText("Befund 😀")}});
  EXPECT_EQ(w.text(), syntaxText("FKT+01++123456789+101234567+101234567'\r\n"
                        "REC+57-1:0+20250131+1'\r\n"
                        "GES+00+12,50+12,50'\r\n"
                        "NAD+O?'Brien?, Jr.+Zoë++Weg 1'\r\n"
                        "UNT'\r\n"
                        "DIA++Befund '\r\n"));
  EXPECT_EQ(w.segmentCount(), 6);
  EXPECT_EQ(w.removedCharacters(), QSet<QString>{syntaxText("😀")});
}

TEST(Gkv302FileNames, LogicalAndPhysicalNames) {
  // Digits three to eight of the number and the month go into the name: 123456789 in July gives
  // 345678 and 07.
  EXPECT_EQ(gkvLogicalFileName(syntaxText("123456789"), DateTime::local(2025, 7, 1)), "SL345678S07");
  EXPECT_EQ(gkvLogicalFileName(syntaxText("123456789"), DateTime::local(2025, 12, 31)), "SL345678S12");
  // Transfer numbers run in a circle from 1 to 999, also below zero: 1998 gives (1998 - 1) mod 999
  // + 1 = 999, and -1 gives 998. None of the rows yields 0000, the number in the fallback name.
  const struct {
    Gkv302TestIndicator indicator;
    qint64 transfer;
    const char* name;
  } cases[] = {
      {Gkv302TestIndicator::live, 1, "ESOL0001"},    {Gkv302TestIndicator::live, 999, "ESOL0999"},
      {Gkv302TestIndicator::live, 1000, "ESOL0001"}, {Gkv302TestIndicator::live, 0, "ESOL0999"},
      {Gkv302TestIndicator::live, 1998, "ESOL0999"}, {Gkv302TestIndicator::live, -1, "ESOL0998"},
      {Gkv302TestIndicator::test, 57, "TSOL0057"},   {Gkv302TestIndicator::trial, 99999, "TSOL0099"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gkvPhysicalFileName(c.indicator, c.transfer), QString::fromLatin1(c.name)) << c.transfer;
  EXPECT_EQ(gkvFallbackPhysicalFileName(), "ESOL0000");
}

TEST(Gkv302Reading, SegmentsSplitWhateverTheLineEndsAndReleasesAreUndone) {
  Gkv302MessageWriter w;
  w.writeSegment(syntaxText("NAD"), {{syntaxText("O'Brien, Jr.")}, {syntaxText("a+b:c?")}, {syntaxText("19800101")}});
  w.writeSegment(syntaxText("EHE"), {{syntaxText("26"), syntaxText("12345")}, {syntaxText("X1501")}, {Gkv302Amount{syntaxText("1,00")}}});
  const QList<EdifactSegment> expected = {
      {syntaxText("NAD"), {{syntaxText("O'Brien, Jr.")}, {syntaxText("a+b:c?")}, {syntaxText("19800101")}}},
      {syntaxText("EHE"), {{syntaxText("26"), syntaxText("12345")}, {syntaxText("X1501")}, {syntaxText("1,00")}}},
  };
  for (const QString& text : {w.text(), QString(w.text()).replace(syntaxText("\r\n"), syntaxText("\n")),
                              QString(w.text()).replace(syntaxText("\r\n"), syntaxText("\r\n  ")), QString(w.text()).remove(syntaxText("\r\n"))})
    EXPECT_EQ(splitEdifactSegments(text), expected) << text.toStdString();
  const QList<EdifactSegment> segments = splitEdifactSegments(syntaxText("UNZ+000002+00057"));  // no terminator
  ASSERT_EQ(segments.size(), 1);
  // Elements count from 1 after the tag, and asking past the last element or component gives an
  // empty string instead of failing.
  EXPECT_EQ(segments[0].component(2), "00057");
  EXPECT_EQ(segments[0].component(3), "");
  EXPECT_EQ(segments[0].component(1, 2), "");
  EXPECT_TRUE(splitEdifactSegments(syntaxText("  \r\n")).isEmpty());
}

TEST(Gkv302Reading, AmountsAndDatesAreReadLeniently) {
  // Unreadable text counts as 0 and a bad decimal part as no cents. Further decimals are cut, not
  // rounded: 12,505 gives 1250. A single decimal means tenths, so 1,5 is 150.
  const struct {
    const char* text;
    qint64 cents;
  } amounts[] = {{"12,50", 1250}, {"0,05", 5}, {"-0,05", -5}, {" 5 ", 500}, {"1,5", 150}, {"", 0},
                 {"abc", 0},      {"3,x", 300}, {"12,505", 1250}};
  for (const auto& a : amounts) EXPECT_EQ(parseGkvAmountLenient(QString::fromLatin1(a.text)), a.cents) << a.text;
  EXPECT_EQ(parseYmd(syntaxText("20250131")), DateTime::local(2025, 1, 31));
  // 2025-1-3 has the right length of eight but not eight digits; 20251340 has the digits but no
  // such month or day.
  for (const char* bad : {"2025013", "202501311", "2025-1-3", "20251340", ""})
    EXPECT_EQ(parseYmd(QString::fromLatin1(bad)), std::nullopt) << bad;
}

}  // namespace
}  // namespace tolvane
