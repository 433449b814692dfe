/*
 * Checks how a patient's co-payment is worked out in whole cents, one step per group of tests. A
 * tariff row, found by insurer and position number, supplies the unit price and says whether the
 * unit is liable. From these, or from an explicit amount, comes the share per unit. The
 * prescription fee for the date is then added to the summed share, and the total costs cap the
 * result. The tests pass plain values and tables, so they share no state and can run in any order.
 */
#include "appointments/CoPayment.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

// Without an ik the row is the general one, valid for insurers that have no row of their own.
GkvTariff tariff(qint64 id, const QString& position, std::optional<QString> ik, qint64 price, bool liable = true,
                 bool deleted = false) {
  GkvTariff row;
  row.id = id;
  row.positionNumber = position;
  row.insurerIk = ik;
  row.priceCents = price;
  row.coPaymentApplicable = liable;
  row.deleted = deleted;
  return row;
}

TEST(PrescriptionFee, SwitchesAtNewYear2027LocalTime) {
  EXPECT_EQ(prescriptionFeeSwitchDate(), at(2027, 1, 1));
  // The last minute of the old fee; the next line is the first of the new one.
  EXPECT_EQ(prescriptionFeeCentsOn(at(2026, 12, 31, 23, 59)), 1000);
  EXPECT_EQ(prescriptionFeeCentsOn(at(2027, 1, 1, 0, 0)), 1500);
  // 23:30 UTC on New Year's Eve is already 1 January in Berlin.
  EXPECT_EQ(prescriptionFeeCentsOn(DateTime::utc(2026, 12, 31, 23, 30)), 1500);
  EXPECT_EQ(prescriptionFeeCentsOn(at(2025, 6, 1)), 1000);
}

// A price of 2345 gives 234.5 and so 235, while 2344 gives 234. A negative price gives 0.
TEST(CoPaymentOfOneUnit, TakesTenPercentHalfAwayFromZeroOrTheExplicitAmount) {
  const struct {
    bool liable;
    // Empty and 0 differ: empty means ten percent of the price, 0 means nothing is due. A set
    // amount also wins over liable being false, and a negative one counts as 0.
    std::optional<qint64> explicitCents;
    qint64 price, expected;
  } cases[] = {
      {true, {}, 2345, 235}, {true, {}, 2344, 234}, {true, {}, 12345, 1235}, {true, {}, 5, 1},
      {true, {}, 0, 0},      {true, {}, -500, 0},   {false, {}, 2345, 0},    {true, -50, 2345, 0},
      {true, 0, 2345, 0},    {false, 120, 2345, 120},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coPaymentCents(c.liable, c.explicitCents, c.price), c.expected)
        << c.liable << " " << c.explicitCents.value_or(-1) << " " << c.price;
  }
}

TEST(GkvTariffLookup, PrefersTheInsurersRowOverTheGeneralOne) {
  const QString ik = QStringLiteral("104212505");
  const QList<GkvTariff> rows{tariff(1, QStringLiteral("20501"), {}, 2000),
                              tariff(2, QStringLiteral("20501"), ik, 2100),
                              tariff(3, QStringLiteral("20501"), QStringLiteral("999999999"), 2200),
                              tariff(4, QStringLiteral("20502"), QStringLiteral("999999999"), 2300),
                              tariff(5, QStringLiteral("20503"), QString(), 2400),
                              tariff(6, QStringLiteral("20503"), {}, 2500, true, /*deleted=*/true)};
  const struct {
    std::optional<QString> ik;
    QString position;
    std::optional<qint64> expectedId;
  } cases[] = {
      {ik, QStringLiteral("20501"), 2},
      {{}, QStringLiteral("20501"), 1},
      {QStringLiteral("888888888"), QStringLiteral("20501"), 1},
      {ik, QStringLiteral("20502"), {}},
      {ik, QStringLiteral("20503"), 5},
      {ik, QString(), {}},
      {ik, QStringLiteral("2050"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position.toStdString());
    const auto found = findGkvTariff(c.ik, c.position, rows);
    EXPECT_EQ(found ? found->id : std::nullopt, c.expectedId);
  }
  // The insurer's row replaces the passed price of 1800. Position 20509 has no row, so the passed
  // price stays.
  EXPECT_EQ(gkvUnitPriceCents(1800, ik, QStringLiteral("20501"), rows), 2100);
  EXPECT_EQ(gkvUnitPriceCents(1800, ik, QStringLiteral("20509"), rows), 1800);
}

TEST(GkvTariffLookup, TheRowDecidesWhetherAUnitIsLiable) {
  Treatment kg;
  // The spaces must be ignored in the lookup. Otherwise the row would be missed and the result
  // would be 200, as without any rows.
  kg.positionNumber = QStringLiteral(" 20501 ");
  const QList<GkvTariff> rows{tariff(1, QStringLiteral("20501"), {}, 2000, /*liable=*/false)};
  EXPECT_EQ(coPaymentPerUnitCents({}, rows, kg, 2000), 0);
  EXPECT_EQ(coPaymentPerUnitCents({}, {}, kg, 2000), 200);
  // The treatment's own amount beats the row that says not liable.
  kg.gkvCoPaymentCents = 150;
  EXPECT_EQ(coPaymentPerUnitCents({}, rows, kg, 2000), 150);
}

// The fee of 1000 and a share of 60 make 1060, capped at costs of 600. Negative costs give 0, and
// a negative share is left out instead of lowering the fee.
TEST(CoPaymentDue, IsTheFeeAndShareButNeverMoreThanTheCosts) {
  const struct {
    const char* name;
    bool exempt, under18;
    std::optional<DateTime> date;
    qint64 share, total;
    std::optional<qint64> fee;
    qint64 expected;
  } cases[] = {
      {"fee and share", false, false, at(2026, 5, 1), 1200, 12000, {}, 2200},
      {"capped at the costs", false, false, at(2026, 5, 1), 60, 600, {}, 600},
      {"negative total", false, false, at(2026, 5, 1), 60, -100, {}, 0},
      {"negative share: the fee alone", false, false, at(2026, 5, 1), -60, 12000, {}, 1000},
      {"the new fee", false, false, at(2027, 1, 1), 1200, 12000, {}, 2700},
      {"an explicit fee ignores the date", false, false, at(2027, 1, 1), 1200, 12000, 1000, 2200},
      {"exempt", true, false, at(2026, 5, 1), 1200, 12000, {}, 0},
      {"under 18", false, true, at(2026, 5, 1), 1200, 12000, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The date stands between the two flags here, unlike in the struct.
    EXPECT_EQ(coPaymentDueCents(c.exempt, c.date, c.under18, c.share, c.total, c.fee), c.expected);
  }
}

}  // namespace
}  // namespace tolvane
