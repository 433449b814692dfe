// The postal-code rules of the federal states and when the statutory
// billing screen must reload its data acceptance offices.
#include "model/AcceptanceOffices.h"
#include "model/StoredEnums.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(FederalStateRulesTest, PostalCodesPlaceTheirStateAndTheBillingState) {
  struct Case {
    const char* zip;
    std::optional<GermanFederalState> state;
    const char* code;
  };
  // The zips sit around the edges of the ranges: 14199 is still Berlin, 14300 belongs to no state
  // and 14400 is Brandenburg. A "D-" prefix is ignored, and four digits give no state. A null code
  // means that no code is expected.
  const Case cases[] = {
      {"10115", GermanFederalState::berlin, "BE"}, {"D-10115", GermanFederalState::berlin, "BE"},
      {"14199", GermanFederalState::berlin, "BE"}, {"14300", std::nullopt, nullptr},
      {"14400", GermanFederalState::brandenburg, "BB"}, {"04999", GermanFederalState::saxony, "SN"},
      {"05000", std::nullopt, nullptr}, {"00999", std::nullopt, nullptr}, {"1011", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(federalStateForZip(QString::fromLatin1(c.zip)), c.state) << c.zip;
    EXPECT_EQ(federalStateCodeForZip(QString::fromLatin1(c.zip)),
              c.code ? std::optional<QString>(QString::fromLatin1(c.code)) : std::nullopt)
        << c.zip;
  }
  EXPECT_EQ(gkvFederalStateForZip(QStringLiteral("80331")), GkvFederalState::bayern);
  // The text is read as a number with blanks around it allowed; a number without a state gives
  // nothing.
  EXPECT_EQ(gkvFederalStateFromText(QStringLiteral(" 9 ")), GkvFederalState::bayern);
  EXPECT_EQ(gkvFederalStateFromText(QStringLiteral("99")), std::nullopt);
  // The unusable stored text "99" gives way to the state found from the zip; a usable one would
  // not show that the second argument counts.
  EXPECT_EQ(resolveGkvFederalState(QStringLiteral("99"), federalStateForZip(QStringLiteral("10115"))),
            GkvFederalState::berlin);
}

TEST(AcceptanceOfficesTest, TheCacheKeyAndTheReloadRule) {
  Office office;
  office.id = 12;
  // The key joins the id, the billing code and the state with "|". A missing code leaves its place
  // empty, a missing state reads "null".
  EXPECT_EQ(acceptanceOfficeCacheKey(office), QStringLiteral("12||null"));
  office.gkvBillingCode = QStringLiteral(" 1234 ");
  office.zip = QStringLiteral("10115");
  const QString key = acceptanceOfficeCacheKey(office);
  // The code is trimmed, and the last part comes from the zip, as the office holds no state of its
  // own yet.
  EXPECT_EQ(key, QStringLiteral("12|1234|11"));
  EXPECT_EQ(costBearerKey({QStringLiteral("AOK Nord"), QStringLiteral("101")}), QStringLiteral("101"));
  // A blank number counts as none, so the lower-cased name serves as the key.
  EXPECT_EQ(costBearerKey({QStringLiteral("AOK Nord"), QStringLiteral(" ")}), QStringLiteral("aok nord"));

  const QList<CostBearerRef> groups{{QStringLiteral("AOK"), QStringLiteral("101")}, {QStringLiteral("BKK"), std::nullopt}};
  AcceptanceOfficeCache cache;
  // Without cost bearers there is nothing to load, even though the cache is empty and its office
  // key differs.
  EXPECT_FALSE(acceptanceOfficesNeedReload(cache, office, {}));
  EXPECT_TRUE(acceptanceOfficesNeedReload(cache, office, groups));  // another practice key
  cache.officeKey = key;
  cache.loadedKeys = {QStringLiteral("101"), QStringLiteral("bkk")};
  EXPECT_FALSE(acceptanceOfficesNeedReload(cache, office, groups));
  cache.loadedKeys = {QStringLiteral("101")};
  EXPECT_TRUE(acceptanceOfficesNeedReload(cache, office, groups));
  // Keys still being loaded count as covered, which prevents a second load. With only "101" under
  // way, "bkk" is still missing and the reload is due.
  cache.loadingKeys = QSet<QString>{QStringLiteral("bkk"), QStringLiteral("101")};
  EXPECT_FALSE(acceptanceOfficesNeedReload(cache, office, groups));
  cache.loadingKeys = QSet<QString>{QStringLiteral("101")};
  EXPECT_TRUE(acceptanceOfficesNeedReload(cache, office, groups));
  office.gkvState = QStringLiteral("09");  // a stored state changes the key
  // Both keys are loaded again, so only the changed office key can cause the reload expected next.
  cache.loadedKeys = {QStringLiteral("101"), QStringLiteral("bkk")};
  EXPECT_TRUE(acceptanceOfficesNeedReload(cache, office, groups));
}

}  // namespace
}  // namespace tolvane
