// The tolerant text rules and the prescription text parser over small
// recognised pages (invented values): the pattern differences between the
// notation the patterns were written in and PCRE2, the readers' edge cases,
// and the score threshold.

#include "scanreading/PrescriptionTextParser.h"
#include "scanreading/ScanTextRules.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tolvane::scanreading {
namespace {

// A fixed clock keeps the date tests independent of the day they run: 20.05.2025 stays in the past
// and 01.07.2025 in the future.
const QDateTime kNow(QDate(2025, 6, 15), QTime(10, 0));

// Lines stacked from the top, one per row unless placed.
struct Page {
  OcrResult result;
  // Top of the next stacked line. Each row is 0.02 high and the step is 0.03, so stacked rows lie
  // close enough for a label to claim the row below it.
  double y = 0.05;
  Page& line(const QString& text, double left = 0.05, double width = 0.5) {
    result.lines << OcrLine{text, left, y, width, 0.02, std::nullopt};
    y += 0.03;
    return *this;
  }
  // Places a line freely and leaves y alone, which allows two columns on one page and gaps wider
  // than the stacking step.
  Page& at(const QString& text, double left, double top, double width = 0.3) {
    result.lines << OcrLine{text, left, top, width, 0.02, std::nullopt};
    return *this;
  }
};

PrescriptionOcrResult parse(const Page& page) { return parsePrescriptionOcr(page.result, kNow); }
QString value(const PrescriptionOcrResult& r, const char* key) {
  return r.values.contains(key) ? fromStd(r.values[key].is_string() ? r.values[key].get<std::string>() : r.values[key].dump())
                                : QStringLiteral("<none>");
}

TEST(ScanTextRules, FoldingDigitsAndTreatmentWords) {
  EXPECT_EQ(normalizeScanText(QStringLiteral("Müßig Çé Ñø")), QStringLiteral("muessig ce no"));
  // The final x resembles no digit and passes through unchanged, which is how a later check can
  // still reject the text as a number.
  EXPECT_EQ(fixOcrDigits(QStringLiteral("1O O3 Il|!i SsBZz x")), QStringLiteral("10031111155822x"));
  // Pins the size of the synonym table, so adding or removing a row in the JSON file means
  // changing this number as well.
  EXPECT_EQ(treatmentSynonyms().size(), 85);
  // The pairs guard the row order and the whole-key rule. "MLD30" and "MLD 30" fold to the same
  // key mld30, "kgx" must not pass for KG, and "Physiotherapie Plus" finds nothing although
  // "Physiotherapie" alone gives KG.
  struct Case {
    const char* text;
    std::optional<QString> shortName;
  } cases[] = {{"Krankengymnastik", QStringLiteral("KG")},        {"Manuelle Therapie", QStringLiteral("MT")},
               {"Lymphdrainage", QStringLiteral("MLD-45")},       {"Krankengymnastik am Gerät", QStringLiteral("KGG")},
               {"Sportphysiotherapie", QStringLiteral("SPT")},    {"Physiotherapie", QStringLiteral("KG")},
               {"Physiotherapie Plus", std::nullopt},            {"MLD30", QStringLiteral("MLD-30")},
               {"MLD 30", QStringLiteral("MLD-30")},              {"", std::nullopt},
               {"kgx", std::nullopt},                             {"Wärme", QStringLiteral("WP")}};
  for (const Case& c : cases) EXPECT_EQ(treatmentShortNameFor(QString::fromUtf8(c.text)), c.shortName) << c.text;
}

TEST(ScanTextRules, DatesInNoisyText) {
  EXPECT_EQ(expandTwoDigitYear(26, 2025), 2026);
  EXPECT_EQ(expandTwoDigitYear(27, 2025), 1927);
  // "1O.O3.24" has four real digits and passes, "O1.O1.OO" has two and does not. The 1899 and 2036
  // dates lie just outside the accepted years, and the letter before "x12.05.2024" stops the match
  // even from its second digit.
  struct Case {
    const char* text;
    QList<QDate> dates;
  } cases[] = {
      {"1O.O3.24", {QDate(2024, 3, 10)}},
      {"O1.O1.OO", {}},
      {"31.02.2024", {}},
      {"29.02.2024", {QDate(2024, 2, 29)}},
      {"Geb. 12.05.1961 Datum 2024-03-01", {QDate(1961, 5, 12), QDate(2024, 3, 1)}},
      {"12 . 05 . 61", {QDate(1961, 5, 12)}},
      {"01.01.1899 und 01.01.2036", {}},
      {"x12.05.2024", {}},
  };
  for (const Case& c : cases) {
    QList<QDate> found;
    // The reference year is passed in, or the reading of two-digit years would shift with the
    // calendar. For 2025 the limit is 26, so 61 becomes 1961 and 24 becomes 2024.
    for (const DateCandidate& d : findDatesInText(QString::fromUtf8(c.text), 2025)) found << d.date;
    EXPECT_EQ(found, c.dates) << c.text;
  }
}

TEST(ScanPatterns, BehaveAsTheyWereWritten) {
  // Blanks of the notation the patterns were written in.
  EXPECT_TRUE(QRegularExpression(ecmaPattern(QStringLiteral(R"(^a\sb$)"))).match(QStringLiteral("a\u00A0b")).hasMatch());
  // Here `\s` stands inside a character class, so its replacement has to be valid between brackets
  // as well as on its own.
  EXPECT_TRUE(QRegularExpression(ecmaPattern(QStringLiteral(R"([\s]+)"))).match(QStringLiteral("\uFEFF")).hasMatch());
  // The end of the input only, not before a final line break.
  EXPECT_FALSE(QRegularExpression(ecmaPattern(QStringLiteral("abc$"))).match(QStringLiteral("abc\n")).hasMatch());
  // The replaced `$` ties down the end only; text before the match is still allowed.
  EXPECT_TRUE(QRegularExpression(ecmaPattern(QStringLiteral("abc$"))).match(QStringLiteral("xabc")).hasMatch());
  // Umlauts fold without case; \w stays ASCII.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-ZÄÖÜ]+$"), QRegularExpression::CaseInsensitiveOption)
                  .match(QStringLiteral("äöü"))
                  .hasMatch());
  // Switching on Unicode properties for these patterns would let `\w` match ä and break this line,
  // while the case folding of umlauts above works without them.
  EXPECT_FALSE(QRegularExpression(ecmaPattern(QStringLiteral(R"(^\w+$)"))).match(QStringLiteral("ä")).hasMatch());
}

TEST(PrescriptionTextParser, AnEmptyPageIsTheEmptyResult) {
  Page page;
  // The page has a line, but a blank one. It is left out of the working text, so the result must
  // equal a default-constructed one, with no score for the mere presence of a line.
  page.line(QStringLiteral("   "));
  const PrescriptionOcrResult r = parse(page);
  EXPECT_TRUE(r.values.empty());
  EXPECT_EQ(r.score, 0);
  EXPECT_FALSE(r.plausible);
  EXPECT_TRUE(r.keywords.isEmpty());
}

TEST(PrescriptionTextParser, FormTypeInsurerAndFrequency) {
  struct Case {
    QStringList lines;
    const char* key;
    const char* value;
  };
  // Each row is a page of its own with one key to check. A reversed range is not swapped: "3-2x"
  // gives 2 for both ends. ICD codes come out in upper case, without the trailing G and without
  // the repeat. "1000000" is a status digit followed by six more and yields 1. Two crossed
  // co-payment boxes contradict each other, so no value is set, and the nine digits of a practice
  // number are gathered across blanks.
  const QList<Case> cases = {
      {{"Blanko-VO", "privat versichert"}, "prescription_form_type", "statutory_blanko"},
      {{"Blanko-VO", "privat versichert"}, "insurance_type", "Gesetzlich"},
      {{"Techniker Krankenkasse"}, "insurance_company", "Techniker Krankenkasse"},
      {{"AOK Bayern", "Debeka"}, "insurance_company", "Debeka"},
      {{"Krankenkasse: Beispiel Kasse"}, "insurance_company", "Beispiel Kasse"},
      {{"Krankenkasse: privat"}, "insurance_company", "<none>"},
      {{"Therapie 2-3x pro Woche"}, "frequency_per_week_min", "2"},
      {{"Therapie 2-3x pro Woche"}, "frequency_per_week_max", "3"},
      {{"Therapie 3-2x pro Woche"}, "frequency_per_week_min", "2"},
      {{"Therapie 3-2x pro Woche"}, "frequency_per_week_max", "2"},
      {{"Bundeswehr Truppenärztlich", "123456 A 12345"}, "personnel_number", "123456A12345"},
      {{"Versicherten-Nr. A12345678 9"}, "insurance_number", "A123456789"},
      {{"Versicherten-Nr.", "1234567890"}, "insurance_number", "1234567890"},
      {{"Status 1000000"}, "insured_status", "1"},
      {{"Status 3    Gebühr frei"}, "insured_status", "3"},
      {{"Status  3"}, "insured_status", "<none>"},  // one character is no value
      {{"x zuzahlungsfrei", "x zuzahlungspflichtig"}, "co_payment", "<none>"},
      {{"[x] zuzahlungspflichtig", "zuzahlungsfrei"}, "co_payment", "liable"},
      {{"ICD-10: m54.5 G, M54.5, S83.2"}, "icd10_code", "M54.5, S83.2"},
      {{"Diagnosegruppe: ex2"}, "indication_key", "EX2"},
      {{"Diagnose: Lumbalgie nach Sturz"}, "diagnosis", "Lumbalgie nach Sturz"},
      {{"Betriebsstätten-Nr. 12 345 67 89"}, "doctor_bsnr", "123456789"},
      {{"Tel.: 089 / 123 456"}, "office_phone", "089 / 123 456"},
      {{"x dringlicher Behandlungsbedarf"}, "urgent", "true"},
      {{"Aktenzeichen: BG-2025/17"}, "case_number", "BG-2025/17"},
  };
  for (const Case& c : cases) {
    Page page;
    for (const QString& l : c.lines) page.line(l);
    // Compares the text form from value(), so numbers, booleans and strings can share one table;
    // on failure the page's lines are printed to identify the row.
    EXPECT_EQ(value(parse(page), c.key), QString::fromUtf8(c.value)) << c.lines.join(QStringLiteral(" | ")).toStdString();
  }
}

TEST(PrescriptionTextParser, TreatmentsKeepTheLargerCountAndTheAppointmentsTheLargest) {
  Page page;
  page.line(QStringLiteral("6x Krankengymnastik")).line(QStringLiteral("6 x Manuelle Therapie")).line(QStringLiteral("KG: 10"));
  const PrescriptionOcrResult r = parse(page);
  ASSERT_TRUE(r.values.contains("treatments"));
  // KG is named twice, with 6 and with 10: one entry remains, with the larger count and in its
  // first place, ahead of MT. The array comparison is sensitive to that order.
  EXPECT_EQ(r.values["treatments"], Json::parse(R"([{"short_name":"KG","count":10},{"short_name":"MT","count":6}])"));
  // The largest single count, not the sum of 10 and 6.
  EXPECT_EQ(r.values["number_of_appointments"], 10);

  Page count;
  count.line(QStringLiteral("Behandlungseinheiten: 1O2")).line(QStringLiteral("Anzahl der Behandlungen: 1O"));
  // "1O2" reads as 102, beyond 100: the next label's "1O" keeps its letter
  // (one digit is too few to be read as a number) and gives 1.
  EXPECT_EQ(parse(count).values["number_of_appointments"], 1);
}

TEST(PrescriptionTextParser, DatesByTheirLabelsAndWithout) {
  Page unlabelled;
  // Neither date has a label and the older one stands first, so the roles must come from the dates
  // themselves and not from their position.
  unlabelled.line(QStringLiteral("12.05.1961")).line(QStringLiteral("20.05.2025"));
  const PrescriptionOcrResult r = parse(unlabelled);
  EXPECT_EQ(value(r, "date"), QStringLiteral("20.05.2025"));
  EXPECT_EQ(value(r, "birth_date"), QStringLiteral("12.05.1961"));

  // Rows far enough apart that no row is the label of the next.
  Page labelled;
  // Only the middle row can give the prescription date: the first is labelled as a birth, and the
  // last lies after the fixed clock of 15.06.2025.
  labelled.at(QStringLiteral("geb. 01.02.2025"), 0.05, 0.1)
      .at(QStringLiteral("Datum 14.06.2025"), 0.05, 0.3)
      .at(QStringLiteral("01.07.2025"), 0.05, 0.5);
  const PrescriptionOcrResult l = parse(labelled);
  EXPECT_EQ(value(l, "birth_date"), QStringLiteral("<none>"));  // a birth this year is dropped
  EXPECT_EQ(value(l, "date"), QStringLiteral("14.06.2025"));
  Page future;
  // Even as the only date on the page, one after the clock is not taken as the prescription date.
  future.line(QStringLiteral("01.07.2025"));
  EXPECT_EQ(value(parse(future), "date"), QStringLiteral("<none>"));
}

TEST(PrescriptionTextParser, NameAddressAndDoctors) {
  Page page;
  // Two blocks share the page: the patient at left 0.05 near the top and the doctor at left 0.55
  // from 0.60 down. Both hold a street, a postcode and a town, so the layout has to tell them
  // apart.
  page.at(QStringLiteral("für Erika Muster, geb. 12.05.1961"), 0.05, 0.10, 0.5)
      .at(QStringLiteral("Hauptstraße 1"), 0.05, 0.13, 0.3)
      .at(QStringLiteral("12345 Musterstadt"), 0.05, 0.16, 0.3)
      .at(QStringLiteral("Dr. med. Hans Beispiel"), 0.55, 0.60, 0.35)
      .at(QStringLiteral("Facharzt für Orthopädie"), 0.55, 0.63, 0.35)
      .at(QStringLiteral("Praxis am Markt"), 0.55, 0.66, 0.35)
      .at(QStringLiteral("Marktplatz 3"), 0.55, 0.69, 0.35)
      .at(QStringLiteral("54321 Beispielstadt"), 0.55, 0.72, 0.35)
      .at(QStringLiteral("Tel. 0123 456789"), 0.55, 0.75, 0.35);
  const PrescriptionOcrResult r = parse(page);
  // The specialist line further down also contains "für" followed by a word, yet the name must
  // still come from the patient's line.
  EXPECT_EQ(value(r, "first_name"), QStringLiteral("Erika"));
  EXPECT_EQ(value(r, "last_name"), QStringLiteral("Muster"));
  EXPECT_EQ(value(r, "patient_street"), QStringLiteral("Hauptstraße"));
  EXPECT_EQ(value(r, "patient_house_number"), QStringLiteral("1"));
  EXPECT_EQ(value(r, "patient_zip_code"), QStringLiteral("12345"));
  // Fails if the two address blocks are mixed up: 12345 belongs to the patient and 54321 to the
  // office.
  EXPECT_EQ(value(r, "office_zip_code"), QStringLiteral("54321"));
  EXPECT_EQ(value(r, "office_street"), QStringLiteral("Marktplatz"));
  EXPECT_EQ(value(r, "office_name"), QStringLiteral("Praxis am Markt"));
  EXPECT_EQ(value(r, "doctor"), QStringLiteral("Dr. med. Hans Beispiel"));
  EXPECT_EQ(value(r, "additional_doctor"), QStringLiteral("<none>"));
  EXPECT_EQ(value(r, "birth_date"), QStringLiteral("12.05.1961"));
  EXPECT_EQ(value(r, "doctor_signature_present"), QStringLiteral("unknown"));

  Page labelled;
  // With the label above, the names follow in the label's order, last name first and without a
  // comma, the reverse of "Erika Muster" on the page before.
  labelled.at(QStringLiteral("Name, Vorname des Versicherten"), 0.05, 0.10, 0.4)
      .at(QStringLiteral("Muster"), 0.05, 0.13, 0.2)
      .at(QStringLiteral("Erika"), 0.05, 0.16, 0.2);
  const PrescriptionOcrResult l = parse(labelled);
  EXPECT_EQ(value(l, "last_name"), QStringLiteral("Muster"));
  EXPECT_EQ(value(l, "first_name"), QStringLiteral("Erika"));
}

TEST(PrescriptionTextParser, TheScoreThreshold) {
  // A text of letters only: 10 for the letter share, 2 per keyword, 3 per
  // finding.
  ScanText text;
  // Only the full text is filled in; the findings and the keyword count are passed as arguments,
  // so each part of the sum can be set separately.
  text.full = QStringLiteral("abcd efgh");
  // 2 × 2 for the keywords, 10 for the letters and 3 × 3 for the findings make 23, one short of
  // the threshold. The next line reaches 24 from 14 and 10, without any finding.
  EXPECT_EQ(scorePrescriptionOcr(text, true, true, true, 2), 23);
  EXPECT_EQ(scorePrescriptionOcr(text, false, false, false, 7), 24);
  EXPECT_LT(23, kPlausibleScore);
  EXPECT_EQ(kPlausibleScore, 24);
  text.full = QStringLiteral("a b c d 1");  // one-character tokens only
  // The letter share adds at most 10, while a text made only of one-character tokens costs 20. The
  // sum is negative and is raised to 0.
  EXPECT_EQ(scorePrescriptionOcr(text, false, false, false, 0), 0);

  // A complete small form has to clear the threshold through the whole parser. Letters and
  // findings bring at most 10 + 9 = 19, so at least three keywords must be recognised to reach 24.
  Page page;
  page.line(QStringLiteral("Heilmittelverordnung Muster 13"))
      .line(QStringLiteral("Krankenkasse bzw. Kostenträger AOK"))
      .line(QStringLiteral("Name, Vorname des Versicherten"))
      .line(QStringLiteral("Muster, Erika"))
      .line(QStringLiteral("geb. am 12.05.1961"))
      .line(QStringLiteral("Versicherten-Nr. A123456789 Status 1"))
      .line(QStringLiteral("Heilmittel: Krankengymnastik 6"))
      .line(QStringLiteral("Diagnose: Lumbalgie"))
      .line(QStringLiteral("Datum 10.06.2025"));
  const PrescriptionOcrResult r = parse(page);
  EXPECT_TRUE(r.plausible) << r.score;
  EXPECT_EQ(value(r, "prescription_form_type"), QStringLiteral("statutory"));
  // The label here is the longer "Krankenkasse bzw. Kostenträger" with the value on the same line;
  // none of its words may remain in the result.
  EXPECT_EQ(value(r, "insurance_company"), QStringLiteral("AOK"));
  EXPECT_EQ(value(r, "date"), QStringLiteral("10.06.2025"));
}

TEST(OcrLines, ReadLeniently) {
  // Tries the tolerated defects together: a number given as text, absent positions, a null
  // confidence, a blank text and an unreadable number.
  const OcrResult r = ocrResultFromAnswer(QVariantMap{
      {"lines", QVariantList{QVariantMap{{"text", "AOK"}, {"left", "0.25"}, {"width", 0.5}, {"confidence", QVariant()}},
                             QVariantMap{{"text", "  "}}, QVariantMap{{"text", "x"}, {"top", "kaputt"}, {"confidence", 0.9}}}}});
  // Only the line with blank text is dropped. The one with the unreadable top is kept, and its top
  // falls back to 0.
  ASSERT_EQ(r.lines.size(), 2);
  // 0.25 and 0.5 are exact in binary, so comparing the whole line with == is reliable here.
  EXPECT_EQ(r.lines[0], (OcrLine{QStringLiteral("AOK"), 0.25, 0, 0.5, 0, std::nullopt}));
  EXPECT_EQ(r.lines[1].top, 0);
  EXPECT_EQ(r.lines[1].confidence, std::optional<double>(0.9));
  // A "lines" entry of the wrong type counts as no lines at all and raises no error.
  EXPECT_TRUE(ocrResultFromAnswer(QVariantMap{{"lines", "none"}}).isEmpty());
}

}  // namespace
}  // namespace tolvane::scanreading
