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
  EXPECT_EQ(p.links[0].dataDelivery, QStringLiteral("07"));
  EXPECT_FALSE(p.links[0].state.has_value());
  EXPECT_EQ(p.links[0].billingCode, QStringLiteral("20"));
  EXPECT_EQ(p.links[1].kind, "09");
  EXPECT_FALSE(p.links[1].dataDelivery.has_value());
  ASSERT_TRUE(p.validFrom.has_value());
  EXPECT_EQ(p.validFrom->day(), 1);
  EXPECT_FALSE(p.validTo.has_value());

  const GkvPayer bare = GkvPayer::fromJson(Json::object());
  EXPECT_TRUE(bare.links.isEmpty());
  EXPECT_EQ(bare.name, "");
}

TEST(GkvPayerTest, WrongKindsFail) {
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
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->name, QString::fromUtf8(c.name));
    }
  }
  EXPECT_EQ(GkvPayerIndex::empty().entryForIk(QStringLiteral("101")), nullptr);
}

}  // namespace
}  // namespace tolvane
