/*
 * Checks how payer rows are read from JSON and how the index built from them answers lookups by
 * IK. Reading is lenient about blank or unparsable text but raises on the wrong JSON kind. The
 * index drops payers not valid on the given day, keeps one payer per trimmed IK, and groups the
 * linked ones by display name and billing IK. Two builder functions supply payers with just the
 * fields each index test depends on.
 */
#include "core/JsonRead.h"
#include "model/GkvPayer.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(GkvPayerTest, ReadsPayerAndLinks) {
  const Json row = Json::parse(R"({
    "ik": "101234567", "short_name": "AOK", "name": "AOK Bayern", "payer_type": "01",
    "links": [
      {"kind": "02", "target_ik": "661430035", "data_delivery": " 07 ", "state": "  ", "billing_code": 20, "x": 1},
      {"kind": "09", "target_ik": "109900019"}
    ],
    "valid_from": "2024-01-01", "valid_to": "unbefristet"
  })");
  const GkvPayer p = GkvPayer::fromJson(row);
  EXPECT_EQ(p.ik, "101234567");
  ASSERT_EQ(p.links.size(), 2);
  // Link text is trimmed, blank text becomes absent, and the number 20 is taken as the text "20".
  // The unknown key "x" is ignored.
  EXPECT_EQ(p.links[0].dataDelivery, QStringLiteral("07"));
  EXPECT_FALSE(p.links[0].state.has_value());
  EXPECT_EQ(p.links[0].billingCode, QStringLiteral("20"));
  EXPECT_EQ(p.links[1].kind, "09");
  EXPECT_FALSE(p.links[1].dataDelivery.has_value());
  ASSERT_TRUE(p.validFrom.has_value());
  EXPECT_EQ(p.validFrom->day(), 1);
  // Text that is no date reads as no end date, so the payer stays open-ended. A number in a date
  // field raises instead, as the next test shows.
  EXPECT_FALSE(p.validTo.has_value());

  // No key is required: an empty object gives a payer with empty text and no links.
  const GkvPayer bare = GkvPayer::fromJson(Json::object());
  EXPECT_TRUE(bare.links.isEmpty());
  EXPECT_EQ(bare.name, "");
}

TEST(GkvPayerTest, WrongKindsFail) {
  // Each row has one value of the wrong JSON kind, either at the top level or inside the links,
  // and that alone must make the whole read fail.
  const std::vector<const char*> rows = {
      R"({"ik": 101234567})",
      R"({"links": {"kind": "02"}})",
      R"({"links": ["02"]})",
      R"({"links": [{"kind": 2}]})",
      R"({"valid_from": 20240101})",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    EXPECT_THROW(GkvPayer::fromJson(Json::parse(text)), EntityReadError);
  }
}

// Leaving out a date means no bound on that side. The links are identical, as the index test using
// them cares only whether there are any and how many.
GkvPayer payer(const QString& ik, const QString& name, int links, std::optional<DateTime> from = {},
               std::optional<DateTime> to = {}) {
  GkvPayer p;
  p.ik = ik;
  p.name = name;
  for (int i = 0; i < links; ++i) {
    GkvPayerDirectoryEntry link;
    link.kind = QStringLiteral("01");
    link.targetIk = QStringLiteral("1");
    p.links.append(link);
  }
  p.validFrom = from;
  p.validTo = to;
  return p;
}

// For a repeated IK, a payer with links replaces one without, but more links do not win: "linked"
// with one stays ahead of "later" with two. When neither has links, the first stays. Both validity
// dates are inclusive, so "bounds", valid on 10 March alone, is kept, while an end on 9 March or a
// start on 11 March drops the payer.
TEST(GkvPayerIndexTest, KeepsThePayersValidTodayByTrimmedIk) {
  const QDate today(2026, 3, 10);
  const GkvPayerIndex index = GkvPayerIndex::build(
      {payer(QStringLiteral(" 101 "), QStringLiteral("first"), 0), payer(QStringLiteral("101"), QStringLiteral("linked"), 1),
       payer(QStringLiteral("101"), QStringLiteral("later"), 2), payer(QStringLiteral("102"), QStringLiteral("kept"), 0),
       payer(QStringLiteral("102"), QStringLiteral("no links either"), 0),
       payer(QStringLiteral("103"), QStringLiteral("ended"), 1, {}, DateTime::local(2026, 3, 9)),
       payer(QStringLiteral("104"), QStringLiteral("starts"), 1, DateTime::local(2026, 3, 11)),
       payer(QStringLiteral("105"), QStringLiteral("bounds"), 1, DateTime::local(2026, 3, 10), DateTime::local(2026, 3, 10))},
      today);
  // A null name means that no payer may be found. " 102" shows that the lookup trims its argument
  // as well.
  const struct {
    std::optional<QString> ik;
    const char* name;
  } cases[] = {{QStringLiteral("101"), "linked"}, {QStringLiteral(" 102"), "kept"}, {QStringLiteral("103"), nullptr},
               {QStringLiteral("104"), nullptr},  {QStringLiteral("105"), "bounds"}, {std::nullopt, nullptr}};
  for (const auto& c : cases) {
    const GkvPayer* found = index.entryForIk(c.ik);
    if (c.name == nullptr) {
      EXPECT_EQ(found, nullptr) << c.ik.value_or(QStringLiteral("none")).toStdString();
    } else {
      // Has to stop the test here, because the next line dereferences the pointer.
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->name, QString::fromUtf8(c.name));
    }
  }
  EXPECT_EQ(GkvPayerIndex::empty().entryForIk(QStringLiteral("101")), nullptr);
}

// The first link has another kind, so code that simply took the first target as billing IK would
// fail. Passing {} for billingIk gives a null string and leaves the payer without any billing
// link.
GkvPayer linkedPayer(const QString& ik, const QString& name, const QString& shortName, const QString& billingIk) {
  GkvPayer p;
  p.ik = ik;
  p.name = name;
  p.shortName = shortName;
  GkvPayerDirectoryEntry other;
  other.kind = QStringLiteral("03");
  other.targetIk = QStringLiteral("109900001");
  p.links.append(other);
  if (!billingIk.isNull()) {
    GkvPayerDirectoryEntry empty;
    empty.kind = QStringLiteral("01");
    p.links.append(empty);  // a billing link without target does not count
    GkvPayerDirectoryEntry billing;
    billing.kind = QStringLiteral("01");
    billing.targetIk = billingIk;
    p.links.append(billing);
  }
  return p;
}

// Payer 200 has links but none for billing, so its own IK serves as billing IK and it joins 100
// and 300, which point to it. It also represents the group, although 100 is the smaller IK.
// Billing IK 900 belongs to no listed payer, so there the member itself represents. An empty name
// falls back to the short name, as with "aok".
TEST(GkvPayerIndexTest, GroupsPayersByDisplayNameAndBillingIk) {
  const GkvPayerIndex index = GkvPayerIndex::build(
      {linkedPayer(QStringLiteral("300"), QStringLiteral("Zeta BKK"), {}, QStringLiteral("200")),
       linkedPayer(QStringLiteral("200"), QStringLiteral(" Zeta BKK "), {}, {}),
       linkedPayer(QStringLiteral("100"), QStringLiteral("Zeta BKK"), {}, QStringLiteral("200")),
       linkedPayer(QStringLiteral("500"), QStringLiteral(""), QStringLiteral("aok"), QStringLiteral("900")),
       linkedPayer(QStringLiteral("400"), QStringLiteral("AOK"), {}, QStringLiteral("900")),
       payer(QStringLiteral("600"), QStringLiteral("Ohne Verweise"), 0)},
      QDate(2026, 3, 10));
  // "aok" and "AOK" are two names; both sort as "aok", then by representative IK.
  const QList<GkvPayerGroup> expected = {
      {QStringLiteral("AOK"), QStringLiteral("400"), QStringLiteral("900"), {QStringLiteral("400")}},
      {QStringLiteral("aok"), QStringLiteral("500"), QStringLiteral("900"), {QStringLiteral("500")}},
      {QStringLiteral("Zeta BKK"), QStringLiteral("200"), QStringLiteral("200"),
       {QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300")}},
  };
  // Compares order too: groups follow the sorted names, and members are sorted by IK although they
  // were added as 300, 200, 100.
  EXPECT_EQ(index.groups(), expected);
  ASSERT_NE(index.groupOfMember(QStringLiteral("300")), nullptr);
  EXPECT_EQ(index.groupOfMember(QStringLiteral("300"))->representativeIk, "200");
  // A payer without links belongs to no group, though it can still be looked up by name below.
  EXPECT_EQ(index.groupOfMember(QStringLiteral("600")), nullptr);

  EXPECT_EQ(index.labelAndBillingIk(QStringLiteral(" 300")),
            (std::pair<QString, QString>{QStringLiteral("Zeta BKK"), QStringLiteral("200")}));
  EXPECT_EQ(index.labelAndBillingIk(QStringLiteral("500")),
            (std::pair<QString, QString>{QStringLiteral("aok"), QStringLiteral("900")}));
  // Without links a payer is known by name but gives no billing label.
  EXPECT_FALSE(index.labelAndBillingIk(QStringLiteral("600")).has_value());
  EXPECT_EQ(index.payerNameOf(QStringLiteral("600")), QStringLiteral("Ohne Verweise"));
  EXPECT_FALSE(index.payerNameOf(QStringLiteral("999")).has_value());
  EXPECT_FALSE(index.labelAndBillingIk(std::nullopt).has_value());
}

}  // namespace
}  // namespace tolvane
