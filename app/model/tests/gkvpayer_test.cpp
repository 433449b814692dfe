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

}  // namespace
}  // namespace tolvane
