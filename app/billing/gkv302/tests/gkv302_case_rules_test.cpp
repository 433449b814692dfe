// The small rules of a billing case (IK digits, insured status, doctor
// numbers, diagnosis group, ICD-10 codes) and the diagnosis list of special
// prescription need read from its data file and matched against codes.

#include "billing/gkv302/Gkv302CaseRules.h"

#include "ui/theme/Assets.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Checks the free functions that turn raw prescription fields into billing codes and decide the
// kind of prescription from a list of diagnoses. Literals enter as UTF-8 QStrings, and ICD fields
// pass through splitIcdField before they are matched, so the matching tests depend on the
// splitting as well. Lists come either from inline JSON, where the test controls every row, or
// from the data file found through ui::assetPath, whose contents some expectations pin down. The
// later tests build on the earlier rules: reading a list, matching it, deciding a kind, then
// laying a practice's list over the built-in one.
QString caseText(const char* text) { return QString::fromUtf8(text); }
// A null pointer becomes nullopt, while "" becomes a present but empty string. The tables use
// both, because an absent field and an empty one must give the same result.
std::optional<QString> caseOptional(const char* text) { return text ? std::optional<QString>(caseText(text)) : std::nullopt; }

TEST(Gkv302CaseRules, NumbersAndCodesOfACase) {
  EXPECT_EQ(digitsOnly(caseOptional("IK 12-345 678/9")), caseText("123456789"));
  EXPECT_EQ(digitsOnly(std::nullopt), QString());

  // The same stored text runs through three rules. The status takes the digits, cuts them to five
  // or fills up with zeros on the right: "12a" gives 12000 and "1234567890" gives 12345. The
  // doctor number drops separators but refuses letters and ten digits, and falls back to nines
  // when the field is empty. The group drops separators and turns to upper case, so "ZN 2a" gives
  // ZN2A, but five characters as in "EX3a4" give nothing.
  const struct {
    const char* stored;
    std::optional<QString> status, doctor, group;
  } rows[] = {
      {nullptr, std::nullopt, caseText("999999999"), caseText("9999")},
      {"", std::nullopt, caseText("999999999"), caseText("9999")},
      {"1", caseText("10000"), caseText("1"), caseText("1")},
      {"12 34/56.7-89", caseText("12345"), caseText("123456789"), std::nullopt},
      {"1234567890", caseText("12345"), std::nullopt, std::nullopt},
      {"12a", caseText("12000"), std::nullopt, caseText("12A")},
      {"ws-1", caseText("10000"), std::nullopt, caseText("WS1")},
      {"ZN 2a", caseText("20000"), std::nullopt, caseText("ZN2A")},
      {"EX3a4", caseText("34000"), std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    // Stands in for the null row in failure messages; the functions still receive r.stored itself,
    // so that row really tests nullopt.
    const char* name = r.stored ? r.stored : "(none)";
    EXPECT_EQ(gkvInsuredStatusCode(caseOptional(r.stored)), r.status) << name;
    EXPECT_EQ(gkvDoctorNumber(caseOptional(r.stored)), r.doctor) << name;
    EXPECT_EQ(gkvDiagnosisGroupCode(caseOptional(r.stored)), r.group) << name;
  }
}

TEST(Gkv302CaseRules, IcdFieldsSplitAndNormalise) {
  // Commas, semicolons and spaces all separate, and the empty part between two commas yields no
  // entry. The thirteen-letter word at the end is dropped instead of being passed on as a code.
  EXPECT_EQ(splitIcdField(caseOptional("m54.5; g35.1,,  r26.8 ABCDEFGHIJKLM")), (QStringList{caseText("M54.5"), caseText("G35.1"), caseText("R26.8")}));
  // A dot is put in after the third character (M545 becomes M54.5), a trailing dot or the G of
  // C71.7G is removed, and X1 and 1M54 are dropped for not having the shape of a code. One entry
  // may hold several codes, so seven inputs give six results.
  EXPECT_EQ(normalizeIcdCodes({caseText("M545"), caseText("g35.10"), caseText("C71.7G"), caseText("M54."), caseText("X1"), caseText("1M54"), caseText("I63.9 R26")}),
            (QStringList{caseText("M54.5"), caseText("G35.10"), caseText("C71.7"), caseText("M54"), caseText("I63.9"), caseText("R26")}));
}

TEST(Gkv302CaseRules, DiagnosisGroupsOfARow) {
  // A row without a digit such as ZN takes the bare group, a digit, and a digit with a letter, but
  // neither ZN2D nor a letter without a digit (ZNA). A row that already names its digit, such as
  // SO1, takes one further letter but no second digit. An empty group fits no row.
  const struct {
    const char* group;
    const char* row;
    bool matches;
  } rows[] = {
      {"ZN", "ZN", true},     {"zn 2", "ZN", true},  {"ZN2A", "ZN", true}, {"ZN2D", "ZN", false},
      {"ZNA", "ZN", false},   {"SO1", "SO1", true},  {"SO1A", "SO1", true}, {"SO12", "SO1", false},
      {"SO1AB", "SO1", false}, {"", "ZN", false},    {"EX", "ZN", false},
  };
  for (const auto& r : rows) EXPECT_EQ(diagnosisGroupMatchesRow(caseText(r.group), caseText(r.row)), r.matches) << r.group << r.row;
}

TEST(Gkv302CaseRules, TheListFromItsDataFileMatchesCodesAndGroups) {
  const std::optional<QList<GkvSpecialNeedDiagnosis>> list =
      readGkvSpecialNeedFile(ui::assetPath(caseText("data/heilmittel_special_need.json")));
  ASSERT_TRUE(list);
  ASSERT_FALSE(list->isEmpty());
  EXPECT_EQ(list->first().code, caseText("B94.1"));
  EXPECT_EQ(list->first().groups, (QStringList{caseText("ZN"), caseText("SO3")}));
  EXPECT_EQ(list->first().note, caseText("längstens 1 Jahr nach Akutereignis"));

  // Returns the matched codes in the order the function gives them, so the comparisons below check
  // order as well as content.
  const auto codesOf = [&](const char* field, const char* group) {
    QStringList codes;
    for (const GkvSpecialNeedDiagnosis& row : matchSpecialNeedDiagnoses(*list, splitIcdField(caseOptional(field)), caseText(group)))
      codes << row.code;
    return codes;
  };
  EXPECT_EQ(codesOf("C71.7", "ZN2"), QStringList{caseText("C71.7")});
  // The result follows the order of the list, not of the field: B94.1 is the first row of the file
  // and comes out first although it was entered second. The undotted c717 still finds C71.7.
  EXPECT_EQ(codesOf("c717, B94.1", "ZN"), (QStringList{caseText("B94.1"), caseText("C71.7")}));
  EXPECT_EQ(codesOf("B94.1", "SO1"), QStringList());  // B94.1 is not listed for SO1
  EXPECT_EQ(codesOf("C71.7", "EX"), QStringList());
  EXPECT_EQ(codesOf("M54.5", "ZN"), QStringList());
  EXPECT_EQ(codesOf("", "ZN"), QStringList());
}

TEST(Gkv302CaseRules, PrefixesRangesAndSecondCodes) {
  // Five entries give three rows: the object without a code and the bare string are skipped
  // without spoiling the rest of the list.
  const std::optional<QList<GkvSpecialNeedDiagnosis>> list = parseGkvSpecialNeedList(R"([
    {"code": "G35", "prefix": true, "groups": ["ZN"]},
    {"code": "Q05", "range_end": "Q07", "groups": ["EX"]},
    {"code": "I63.9", "second_code": "R26.8", "groups": ["ZN"], "kind": "longTermNeed"},
    {"groups": ["ZN"]},
    "not a row"
  ])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3);
  EXPECT_EQ(list->at(2).kind, GkvSpecialNeedKind::longTermNeed);
  const auto count = [&](const char* field, const char* group) {
    return matchSpecialNeedDiagnoses(*list, splitIcdField(caseOptional(field)), caseText(group)).size();
  };
  EXPECT_EQ(count("G35.1", "ZN"), 1);
  EXPECT_EQ(count("G36.1", "ZN"), 0);
  // Q06.4 lies between the ends Q05 and Q07, and group EX1 fits the row's EX. Q08.0 below is past
  // the end of the range.
  EXPECT_EQ(count("Q06.4", "EX1"), 1);
  EXPECT_EQ(count("Q08.0", "EX"), 0);
  // A row with a second code needs both codes in the field; I63.9 alone does not match.
  EXPECT_EQ(count("I63.9", "ZN"), 0);
  EXPECT_EQ(count("I63.9 R26.8", "ZN"), 1);
  // Text that is no usable list gives nullopt, not an empty list, so a caller can tell a bad file
  // from one without rows.
  EXPECT_FALSE(parseGkvSpecialNeedList("{}"));
  EXPECT_FALSE(parseGkvSpecialNeedList("no json"));
}

TEST(Gkv302CaseRules, TheShippedListNamesEveryCodeAndSaysWhichRowsAreComplete) {
  const std::optional<QList<GkvSpecialNeedDiagnosis>> list =
      readGkvSpecialNeedFile(ui::assetPath(caseText("data/heilmittel_special_need.json")));
  ASSERT_TRUE(list);
  // A set, so a code that occurs in several rows, or again as a range end or second code, counts
  // once. The expected 407 therefore differs from the number of rows and must be adjusted when the
  // data file gains or loses a code.
  QSet<QString> codes;
  qsizetype complete = 0;
  for (const GkvSpecialNeedDiagnosis& row : *list) {
    codes.insert(row.code);
    if (row.rangeEnd) codes.insert(*row.rangeEnd);
    if (row.secondCode) codes.insert(*row.secondCode);
    complete += row.complete() ? 1 : 0;
  }
  EXPECT_EQ(codes.size(), 407);
  for (const char* code : {"B94.1", "C00", "G35.0", "I63.9", "M05.9", "Z99.1"}) EXPECT_TRUE(codes.contains(caseText(code))) << code;
  // Given in full: C70.0 to C71.6; B94.1 lacks its kind, C71.7 its kind and note.
  EXPECT_EQ(complete, 10);
  const auto row = [&](const char* code) {
    return *std::find_if(list->begin(), list->end(), [&](const GkvSpecialNeedDiagnosis& r) { return r.code == caseText(code); });
  };
  EXPECT_EQ(row("B94.1").missing, QStringList{caseText("kind")});
  EXPECT_EQ(row("C71.7").missing, (QStringList{caseText("kind"), caseText("note")}));
  EXPECT_FALSE(row("C71.7").note);
  // Such a row carries a code and no groups, so it cannot match a group and can at most leave a
  // decision open.
  EXPECT_TRUE(row("G35.0").codeOnly());
  EXPECT_TRUE(row("G35.0").groups.isEmpty());
}

TEST(Gkv302CaseRules, TheKindWaitsForAPersonWhereTheListGivesNoRow) {
  const QList<GkvSpecialNeedDiagnosis> list =
      readGkvSpecialNeedFile(ui::assetPath(caseText("data/heilmittel_special_need.json"))).value_or(QList<GkvSpecialNeedDiagnosis>());
  // Category, mark and form settle the kind before the list is consulted, which is why both code
  // lists stay empty in those rows. Otherwise a complete row that fits gives 04, and a code listed
  // without its row keeps 03 but is reported as undecided. One real match is enough: with "G35.1,
  // C71.2" the kind is 04 and G35.1 is no longer reported.
  const struct {
    const char* icd;
    const char* group;
    const char* category;
    const char* mark;
    const char* form;
    const char* kind;
    QStringList matched;
    QStringList undecided;
  } rows[] = {
      {"M54.5", "WS1", nullptr, nullptr, nullptr, "03", {}, {}},
      {"C71.1", "ZN1", nullptr, nullptr, nullptr, "04", {caseText("C71.1")}, {}},
      {"C71.1", "WS1", nullptr, nullptr, nullptr, "03", {}, {}},  // a complete row whose groups do not fit
      {"G35.1", "ZN1", nullptr, nullptr, nullptr, "03", {}, {caseText("G35.1")}},
      {"M54.5, I63.9", "ZN", nullptr, nullptr, nullptr, "03", {}, {caseText("I63.9")}},
      {"F10.2", "SO1", nullptr, nullptr, nullptr, "03", {}, {caseText("F10.2")}},  // below a listed category
      {"F100", "SO1", nullptr, nullptr, nullptr, "03", {}, {caseText("F10.0")}},
      {"G35.1", "ZN1", "outside_regular_case", nullptr, nullptr, "04", {}, {}},
      {"G35.1", "ZN1", nullptr, "GEN-1", nullptr, "04", {}, {}},
      {"G35.1", "ZN1", nullptr, nullptr, "statutoryBlanko", "05", {}, {}},
      {"G35.1, C71.2", "ZN", nullptr, nullptr, nullptr, "04", {caseText("C71.2")}, {}},
  };
  for (const auto& r : rows) {
    // The braces fill the input by position: ICD field, group, form, category, mark. The table has
    // the form after category and mark, so the order here differs from the columns on purpose of
    // the struct's layout.
    const GkvPrescriptionKindDecision d = decideGkvPrescriptionKind(list, {caseOptional(r.icd), caseOptional(r.group), caseOptional(r.form), caseOptional(r.category), caseOptional(r.mark)});
    EXPECT_EQ(d.kind, caseText(r.kind)) << r.icd << " " << r.group;
    QStringList matched;
    for (const GkvSpecialNeedDiagnosis& m : d.matched) matched << m.code;
    EXPECT_EQ(matched, r.matched) << r.icd;
    EXPECT_EQ(d.undecided, r.undecided) << r.icd;
  }
  EXPECT_TRUE(undecidedSpecialNeedMessage({caseText("G35.1")})
                  .startsWith(caseText("Diagnose steht auf der Liste des besonderen Verordnungsbedarfs — Diagnosegruppe prüfen („G35.1\")")));
}

TEST(Gkv302CaseRules, ThePracticesListTakesThePlaceOfTheRowsItGives) {
  // The object form holds full rows and bare codes side by side. Each bare code becomes a row of
  // its own behind the full ones, so 2 + 4 gives the six rows expected below, and index 2 is
  // G35.0.
  const std::optional<QList<GkvSpecialNeedDiagnosis>> builtIn = parseGkvSpecialNeedList(R"({
    "rows": [{"code": "C71.1", "groups": ["ZN"], "note": "alt"}, {"code": "B94.1", "groups": ["ZN"]}],
    "codes_without_row": ["G35.0", "Q05.0", "Q07.0", "R26.8"]
  })");
  const std::optional<QList<GkvSpecialNeedDiagnosis>> practice = parseGkvSpecialNeedList(R"([
    {"code": "G35.0", "groups": ["ZN"], "kind": "longTermNeed"},
    {"code": "Q05", "range_end": "Q07", "groups": ["EX"]},
    {"code": "C71.1", "groups": ["ZN", "SO1"], "note": "neu"}
  ])");
  ASSERT_TRUE(builtIn);
  ASSERT_TRUE(practice);
  EXPECT_EQ(builtIn->size(), 6);
  EXPECT_EQ(builtIn->at(2).missing, QStringList{caseText("row")});
  // The practice's rows come first in their own order, followed by the built-in rows they do not
  // cover. Its C71.1 replaces the built-in one whole, which the note "neu" shows.
  const QList<GkvSpecialNeedDiagnosis> list = overlayGkvSpecialNeedList(*builtIn, *practice);
  QStringList codes;
  for (const GkvSpecialNeedDiagnosis& r : list) codes << r.code + (r.codeOnly() ? caseText("?") : QString());
  // Q05.0 and Q07.0 lie in the practice's range and are decided by it; R26.8
  // is named by no practice row and still waits.
  EXPECT_EQ(codes, (QStringList{caseText("G35.0"), caseText("Q05"), caseText("C71.1"), caseText("B94.1"), caseText("R26.8?")}));
  EXPECT_EQ(list.at(2).note, caseText("neu"));
  // The bare code G35.0 alone would leave the kind at 03 and undecided; the practice's row for ZN
  // now decides it.
  EXPECT_EQ(decideGkvPrescriptionKind(list, {caseOptional("G35.0"), caseOptional("ZN"), {}, {}, {}}).kind, caseText("04"));
}

}  // namespace
}  // namespace tolvane
