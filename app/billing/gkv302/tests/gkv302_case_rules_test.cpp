// The small rules of a billing case (IK digits, insured status, doctor
// numbers, diagnosis group, ICD-10 codes) and the diagnosis list of special
// prescription need read from its data file and matched against codes.

#include "billing/gkv302/Gkv302CaseRules.h"

#include "ui/theme/Assets.h"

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

}  // namespace
}  // namespace tolvane
