// The small rules of a billing case (IK digits, insured status, doctor
// numbers, diagnosis group, ICD-10 codes) and the diagnosis list of special
// prescription need read from its data file and matched against codes.

#include "billing/gkv302/Gkv302CaseRules.h"

#include "ui/theme/Assets.h"

#include <QSet>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }
std::optional<QString> o(const char* text) { return text ? std::optional<QString>(u(text)) : std::nullopt; }

TEST(Gkv302CaseRules, NumbersAndCodesOfACase) {
  EXPECT_EQ(digitsOnly(o("IK 12-345 678/9")), u("123456789"));
  EXPECT_EQ(digitsOnly(std::nullopt), QString());

  const struct {
    const char* stored;
    std::optional<QString> status, doctor, group;
  } rows[] = {
      {nullptr, std::nullopt, u("999999999"), u("9999")},
      {"", std::nullopt, u("999999999"), u("9999")},
      {"1", u("10000"), u("1"), u("1")},
      {"12 34/56.7-89", u("12345"), u("123456789"), std::nullopt},
      {"1234567890", u("12345"), std::nullopt, std::nullopt},
      {"12a", u("12000"), std::nullopt, u("12A")},
      {"ws-1", u("10000"), std::nullopt, u("WS1")},
      {"ZN 2a", u("20000"), std::nullopt, u("ZN2A")},
      {"EX3a4", u("34000"), std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    const char* name = r.stored ? r.stored : "(none)";
    EXPECT_EQ(gkvInsuredStatusCode(o(r.stored)), r.status) << name;
    EXPECT_EQ(gkvDoctorNumber(o(r.stored)), r.doctor) << name;
    EXPECT_EQ(gkvDiagnosisGroupCode(o(r.stored)), r.group) << name;
  }
}

TEST(Gkv302CaseRules, IcdFieldsSplitAndNormalise) {
  EXPECT_EQ(splitIcdField(o("m54.5; g35.1,,  r26.8 ABCDEFGHIJKLM")), (QStringList{u("M54.5"), u("G35.1"), u("R26.8")}));
  EXPECT_EQ(normalizeIcdCodes({u("M545"), u("g35.10"), u("C71.7G"), u("M54."), u("X1"), u("1M54"), u("I63.9 R26")}),
            (QStringList{u("M54.5"), u("G35.10"), u("C71.7"), u("M54"), u("I63.9"), u("R26")}));
}

TEST(Gkv302CaseRules, DiagnosisGroupsOfARow) {
  const struct {
    const char* group;
    const char* row;
    bool matches;
  } rows[] = {
      {"ZN", "ZN", true},     {"zn 2", "ZN", true},  {"ZN2A", "ZN", true}, {"ZN2D", "ZN", false},
      {"ZNA", "ZN", false},   {"SO1", "SO1", true},  {"SO1A", "SO1", true}, {"SO12", "SO1", false},
      {"SO1AB", "SO1", false}, {"", "ZN", false},    {"EX", "ZN", false},
  };
  for (const auto& r : rows) EXPECT_EQ(diagnosisGroupMatchesRow(u(r.group), u(r.row)), r.matches) << r.group << r.row;
}

TEST(Gkv302CaseRules, TheListFromItsDataFileMatchesCodesAndGroups) {
  const std::optional<QList<GkvSpecialNeedDiagnosis>> list =
      readGkvSpecialNeedFile(ui::assetPath(u("data/heilmittel_special_need.json")));
  ASSERT_TRUE(list);
  ASSERT_FALSE(list->isEmpty());
  EXPECT_EQ(list->first().code, u("B94.1"));
  EXPECT_EQ(list->first().groups, (QStringList{u("ZN"), u("SO3")}));
  EXPECT_EQ(list->first().note, u("längstens 1 Jahr nach Akutereignis"));

  const auto codesOf = [&](const char* field, const char* group) {
    QStringList codes;
    for (const GkvSpecialNeedDiagnosis& row : matchSpecialNeedDiagnoses(*list, splitIcdField(o(field)), u(group)))
      codes << row.code;
    return codes;
  };
  EXPECT_EQ(codesOf("C71.7", "ZN2"), QStringList{u("C71.7")});
  EXPECT_EQ(codesOf("c717, B94.1", "ZN"), (QStringList{u("B94.1"), u("C71.7")}));
  EXPECT_EQ(codesOf("B94.1", "SO1"), QStringList());  // B94.1 is not listed for SO1
  EXPECT_EQ(codesOf("C71.7", "EX"), QStringList());
  EXPECT_EQ(codesOf("M54.5", "ZN"), QStringList());
  EXPECT_EQ(codesOf("", "ZN"), QStringList());
}

TEST(Gkv302CaseRules, PrefixesRangesAndSecondCodes) {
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
    return matchSpecialNeedDiagnoses(*list, splitIcdField(o(field)), u(group)).size();
  };
  EXPECT_EQ(count("G35.1", "ZN"), 1);
  EXPECT_EQ(count("G36.1", "ZN"), 0);
  EXPECT_EQ(count("Q06.4", "EX1"), 1);
  EXPECT_EQ(count("Q08.0", "EX"), 0);
  EXPECT_EQ(count("I63.9", "ZN"), 0);
  EXPECT_EQ(count("I63.9 R26.8", "ZN"), 1);
  EXPECT_FALSE(parseGkvSpecialNeedList("{}"));
  EXPECT_FALSE(parseGkvSpecialNeedList("no json"));
}

TEST(Gkv302CaseRules, TheShippedListNamesEveryCodeAndSaysWhichRowsAreComplete) {
  const std::optional<QList<GkvSpecialNeedDiagnosis>> list =
      readGkvSpecialNeedFile(ui::assetPath(u("data/heilmittel_special_need.json")));
  ASSERT_TRUE(list);
  QSet<QString> codes;
  qsizetype complete = 0;
  for (const GkvSpecialNeedDiagnosis& row : *list) {
    codes.insert(row.code);
    if (row.rangeEnd) codes.insert(*row.rangeEnd);
    if (row.secondCode) codes.insert(*row.secondCode);
    complete += row.complete() ? 1 : 0;
  }
  EXPECT_EQ(codes.size(), 407);
  for (const char* code : {"B94.1", "C00", "G35.0", "I63.9", "M05.9", "Z99.1"}) EXPECT_TRUE(codes.contains(u(code))) << code;
  // Given in full: C70.0 to C71.6; B94.1 lacks its kind, C71.7 its kind and note.
  EXPECT_EQ(complete, 10);
  const auto row = [&](const char* code) {
    return *std::find_if(list->begin(), list->end(), [&](const GkvSpecialNeedDiagnosis& r) { return r.code == u(code); });
  };
  EXPECT_EQ(row("B94.1").missing, QStringList{u("kind")});
  EXPECT_EQ(row("C71.7").missing, (QStringList{u("kind"), u("note")}));
  EXPECT_FALSE(row("C71.7").note);
  EXPECT_TRUE(row("G35.0").codeOnly());
  EXPECT_TRUE(row("G35.0").groups.isEmpty());
}

TEST(Gkv302CaseRules, TheKindWaitsForAPersonWhereTheListGivesNoRow) {
  const QList<GkvSpecialNeedDiagnosis> list =
      readGkvSpecialNeedFile(ui::assetPath(u("data/heilmittel_special_need.json"))).value_or(QList<GkvSpecialNeedDiagnosis>());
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
      {"C71.1", "ZN1", nullptr, nullptr, nullptr, "04", {u("C71.1")}, {}},
      {"C71.1", "WS1", nullptr, nullptr, nullptr, "03", {}, {}},  // a complete row whose groups do not fit
      {"G35.1", "ZN1", nullptr, nullptr, nullptr, "03", {}, {u("G35.1")}},
      {"M54.5, I63.9", "ZN", nullptr, nullptr, nullptr, "03", {}, {u("I63.9")}},
      {"F10.2", "SO1", nullptr, nullptr, nullptr, "03", {}, {u("F10.2")}},  // below a listed category
      {"F100", "SO1", nullptr, nullptr, nullptr, "03", {}, {u("F10.0")}},
      {"G35.1", "ZN1", "outside_regular_case", nullptr, nullptr, "04", {}, {}},
      {"G35.1", "ZN1", nullptr, "GEN-1", nullptr, "04", {}, {}},
      {"G35.1", "ZN1", nullptr, nullptr, "statutoryBlanko", "05", {}, {}},
      {"G35.1, C71.2", "ZN", nullptr, nullptr, nullptr, "04", {u("C71.2")}, {}},
  };
  for (const auto& r : rows) {
    const GkvPrescriptionKindDecision d = decideGkvPrescriptionKind(list, {o(r.icd), o(r.group), o(r.form), o(r.category), o(r.mark)});
    EXPECT_EQ(d.kind, u(r.kind)) << r.icd << " " << r.group;
    QStringList matched;
    for (const GkvSpecialNeedDiagnosis& m : d.matched) matched << m.code;
    EXPECT_EQ(matched, r.matched) << r.icd;
    EXPECT_EQ(d.undecided, r.undecided) << r.icd;
  }
  EXPECT_TRUE(undecidedSpecialNeedMessage({u("G35.1")})
                  .startsWith(u("Diagnose steht auf der Liste des besonderen Verordnungsbedarfs — Diagnosegruppe prüfen („G35.1\")")));
}

TEST(Gkv302CaseRules, ThePracticesListTakesThePlaceOfTheRowsItGives) {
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
  EXPECT_EQ(builtIn->at(2).missing, QStringList{u("row")});
  const QList<GkvSpecialNeedDiagnosis> list = overlayGkvSpecialNeedList(*builtIn, *practice);
  QStringList codes;
  for (const GkvSpecialNeedDiagnosis& r : list) codes << r.code + (r.codeOnly() ? u("?") : QString());
  // Q05.0 and Q07.0 lie in the practice's range and are decided by it; R26.8
  // is named by no practice row and still waits.
  EXPECT_EQ(codes, (QStringList{u("G35.0"), u("Q05"), u("C71.1"), u("B94.1"), u("R26.8?")}));
  EXPECT_EQ(list.at(2).note, u("neu"));
  EXPECT_EQ(decideGkvPrescriptionKind(list, {o("G35.0"), o("ZN"), {}, {}, {}}).kind, u("04"));
}

}  // namespace
}  // namespace tolvane
