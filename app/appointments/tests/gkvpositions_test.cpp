/*
 * Checks how appointments turn into billing positions. Each appointment has a number of units; the
 * classification decides which treatments are billed as a single unit, and PrescriptionUnitCounter
 * limits the rest by the prescribed counts. buildGkvPositions goes through the appointments by
 * start, asks for the units of each linked treatment and collects one date per unit in its
 * position. The counter remembers what it has given out, so the order of its calls affects the
 * result.
 */
#include "appointments/GkvPositions.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

Treatment positionTreatment(qint64 id, const QString& name, std::optional<QString> position = {},
                    std::optional<QString> shortName = {}, qint64 price = 2000) {
  Treatment t;
  t.id = id;
  t.name = name;
  t.positionNumber = position;
  t.shortName = shortName;
  t.priceCents = price;
  return t;
}

// The length is always one hour, so the units must come from the field and not from the duration.
Appointment positionVisit(qint64 id, const DateTime& start, std::optional<qint64> units) {
  Appointment a = testrows::appointment(id, start, start.addSeconds(3600), QStringLiteral("completed"));
  a.units = units;
  return a;
}

// A missing, zero or negative number still counts as one unit, and anything above four is cut: 6
// and 9 both give 4.
TEST(AppointmentUnits, ClampToOneToFour) {
  const struct {
    std::optional<qint64> units;
    int expected;
  } cases[] = {{{}, 1}, {0, 1}, {-3, 1}, {1, 1}, {2, 2}, {4, 4}, {6, 4}, {9, 4}};
  for (const auto& c : cases) EXPECT_EQ(appointmentUnits(positionVisit(1, at(2025, 3, 3, 9), c.units)), c.expected);
}

TEST(TreatmentClassification, TellsSingleUnitPositions) {
  // The rows come in near pairs that show the limits. A home visit in the name outweighs an
  // ordinary number. The 29 and 213 groups need exactly five digits, so 299330 and 2130 fail.
  // "Eis" counts as a word of its own, as before a hyphen, but not inside "Kreiseisen".
  const struct {
    const char* name;
    Treatment treatment;
    bool homeVisit, supplementary, flat, singleUnit;
  } cases[] = {
      {"home visit by number", positionTreatment(1, QStringLiteral("Besuch"), QStringLiteral("29933")), true, false, false, true},
      {"home visit by short name", positionTreatment(1, QStringLiteral("Besuch"), {}, QStringLiteral("hb-2")), true, false, false, true},
      {"home visit by name", positionTreatment(1, QStringLiteral("KG im Hausbesuch"), QStringLiteral("20501")), true, false, false, true},
      {"six-digit 29 number", positionTreatment(1, QStringLiteral("X"), QStringLiteral("299330")), false, false, false, false},
      {"FNG", positionTreatment(1, QStringLiteral("Packung"), {}, QStringLiteral(" fng ")), false, true, false, true},
      {"warmth by name", positionTreatment(1, QStringLiteral("Wärmetherapie"), {}, {}), false, true, false, true},
      {"ice inside a word", positionTreatment(1, QStringLiteral("Kreiseisen"), {}, {}), false, false, false, false},
      {"ice as a word", positionTreatment(1, QStringLiteral("Eis-Anwendung"), {}, {}), false, true, false, true},
      {"heat roll", positionTreatment(1, QStringLiteral("Heiße Rolle"), {}, {}), false, true, false, true},
      {"five-digit 213", positionTreatment(1, QStringLiteral("Wärme"), QStringLiteral("21301")), false, true, false, true},
      {"four-digit 213 never", positionTreatment(1, QStringLiteral("Wärme"), QStringLiteral("2130")), false, false, false, false},
      {"listed number", positionTreatment(1, QStringLiteral("X"), QStringLiteral("20547")), false, true, false, true},
      {"flat", positionTreatment(1, QStringLiteral("Bericht"), QStringLiteral("21906")), false, false, true, true},
      {"plain KG", positionTreatment(1, QStringLiteral("Krankengymnastik"), QStringLiteral("20501"), QStringLiteral("KG")), false,
       false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isHomeVisitPosition(c.treatment), c.homeVisit);
    EXPECT_EQ(isSupplementaryPosition(c.treatment), c.supplementary);
    EXPECT_EQ(isFlatPositionNumber(c.treatment), c.flat);
    EXPECT_EQ(isSingleUnitPosition(c.treatment), c.singleUnit);
  }
  Treatment initial = positionTreatment(1, QStringLiteral("Erstbefund"));
  // Name and number do not make this a single unit; the flag on the treatment does.
  initial.initialConsultation = true;
  EXPECT_TRUE(isSingleUnitPosition(initial));
}

TEST(UnitCounter, CapsUnitsAtThePrescribedCount) {
  const Treatment kg = positionTreatment(1, QStringLiteral("KG"), QStringLiteral("20501"));
  Treatment initial = positionTreatment(2, QStringLiteral("Erstbefund"), QStringLiteral("20523"));
  initial.initialConsultation = true;
  const Treatment once = positionTreatment(3, QStringLiteral("MT"), QStringLiteral("20507"));
  const Treatment unlisted = positionTreatment(4, QStringLiteral("KGG"), QStringLiteral("20508"));
  const Treatment home = positionTreatment(5, QStringLiteral("Hausbesuch"), QStringLiteral("29933"));
  // Maps treatment ids to prescribed counts. Treatments 4 and 5 are left out on purpose.
  PrescriptionUnitCounter counter({{1, 6}, {2, 3}, {3, 1}});
  const Appointment doubled = positionVisit(1, at(2025, 3, 3, 9), 2);
  QList<int> kgUnits, initialUnits, onceUnits, unlistedUnits;
  // The treatments take turns on one counter, so each needs its own tally. A shared one would use
  // up the 6 units of treatment 1 too early.
  for (int i = 0; i < 4; ++i) {
    kgUnits.append(counter.unitsForTreatment(doubled, kg));
    initialUnits.append(counter.unitsForTreatment(doubled, initial));
    onceUnits.append(counter.unitsForTreatment(doubled, once));
    unlistedUnits.append(counter.unitsForTreatment(doubled, unlisted));
  }
  // After three visits of 2 units the 6 are used up, and the fourth gets nothing.
  EXPECT_EQ(kgUnits, (QList<int>{2, 2, 2, 0}));
  // The initial consultation is given once, with one unit, although its count is 3 and the visit
  // has 2 units.
  EXPECT_EQ(initialUnits, (QList<int>{1, 0, 0, 0}));
  // A prescribed count of 1 does not act as a cap, and neither does a missing count in the next
  // line.
  EXPECT_EQ(onceUnits, (QList<int>{2, 2, 2, 2}));
  EXPECT_EQ(unlistedUnits, (QList<int>{2, 2, 2, 2}));
  // The visit has 3 units, but a home visit is billed as one.
  EXPECT_EQ(counter.unitsForTreatment(positionVisit(2, at(2025, 3, 4, 9), 3), home), 1);
}

TEST(BuildGkvPositions, GroupsDatesPerPositionAndTreatment) {
  QHash<qint64, Treatment> treatments;
  treatments.insert(1, positionTreatment(1, QStringLiteral("KG"), QStringLiteral(" 20501 "), {}, 2000));
  treatments.insert(2, positionTreatment(2, QStringLiteral("KG Gerät"), QStringLiteral("20501"), {}, 2500));
  treatments.insert(3, positionTreatment(3, QStringLiteral("Fango"), {}, {}, 900));
  Treatment gone = positionTreatment(4, QStringLiteral("Alt"), QStringLiteral("20100"));
  gone.deleted = true;
  treatments.insert(4, gone);
  GkvTariff kgTariff;
  kgTariff.positionNumber = QStringLiteral("20501");
  kgTariff.priceCents = 2345;
  // The later appointment comes first in the list, so the expected dates need sorting by start.
  const QList<Appointment> appointments{positionVisit(11, at(2025, 3, 10, 9), 2), positionVisit(10, at(2025, 3, 3, 9), 1)};
  // Treatment 4 is deleted and 99 does not exist; both are skipped without producing a position.
  // Appointment 11 names treatment 2 before 1, yet 1 stays ahead because it already appeared on 3
  // March.
  const QHash<qint64, QList<qint64>> links{{10, {1, 3, 4, 99}}, {11, {2, 1, 3}}};
  const auto positions = buildGkvPositions(appointments, QStringLiteral("104212505"), {{1, 6}}, {kgTariff},
                                           treatments, links);
  ASSERT_EQ(positions.size(), 3);
  // Sorted by position number: the one without number first; the two
  // 20501 treatments in the order they first appeared.
  EXPECT_EQ(positions[0].treatmentName, QStringLiteral("Fango"));
  // The visit of 10 March has 2 units but adds one date here, because this treatment is recognised
  // by name as a single unit.
  EXPECT_EQ(positions[0].dates, (QList<DateTime>{at(2025, 3, 3, 9), at(2025, 3, 10, 9)}));
  // There is no position number to find a tariff with, so the treatment's own price applies.
  EXPECT_EQ(positions[0].unitPriceCents, 900);
  EXPECT_EQ(positions[0].coPaymentPerUnitCents, 90);
  EXPECT_EQ(positions[1].treatmentName, QStringLiteral("KG"));
  EXPECT_EQ(positions[1].positionNumber, QStringLiteral("20501"));
  // One unit on 3 March and two on 10 March give three dates, within the prescribed 6.
  EXPECT_EQ(positions[1].dates, (QList<DateTime>{at(2025, 3, 3, 9), at(2025, 3, 10, 9), at(2025, 3, 10, 9)}));
  // The number is trimmed before the lookup, so the tariff price replaces the treatment's 2000
  // cents.
  EXPECT_EQ(positions[1].unitPriceCents, 2345);
  // Ten percent of 2345 is 234,5 cents, rounded up to 235.
  EXPECT_EQ(positions[1].coPaymentPerUnitCents, 235);
  EXPECT_EQ(positions[2].treatmentName, QStringLiteral("KG Gerät"));
  // Both units of 10 March count, since no prescribed count limits this treatment.
  EXPECT_EQ(positions[2].dates.size(), 2);
}

TEST(SortedByAppointmentStart, KeepsEqualStartsInOrder) {
  struct Item {
    int tag;
    Appointment appointment;
  };
  const QList<Item> items{{1, positionVisit(1, at(2025, 3, 5), 1)}, {2, positionVisit(2, at(2025, 3, 3), 1)}, {3, positionVisit(3, at(2025, 3, 5), 1)}};
  // The explicit return type makes the lambda return a reference; without it, it would return a
  // copy of the appointment.
  const auto sorted = sortedByAppointmentStart(items, [](const Item& i) -> const Appointment& { return i.appointment; });
  QList<int> tags;
  for (const Item& i : sorted) tags.append(i.tag);
  // Items 1 and 3 start at the same time and keep their order, so the sort has to be stable.
  EXPECT_EQ(tags, (QList<int>{2, 1, 3}));
}

}  // namespace
}  // namespace tolvane
