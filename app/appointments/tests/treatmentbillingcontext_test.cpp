// Which treatments fit a prescription's billing context, and their order.
#include "appointments/TreatmentBillingContext.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// An empty argument leaves that number unset, so a treatment can be regular only, BG only or both.
Treatment billedTreatment(qint64 id, const char* position, const char* bg) {
  Treatment t;
  t.id = id;
  t.name = QStringLiteral("T%1").arg(id);
  if (*position) t.positionNumber = QString::fromLatin1(position);
  if (*bg) t.bgPositionNumber = QString::fromLatin1(bg);
  return t;
}

QList<qint64> treatmentIds(const QList<Treatment>& list) {
  QList<qint64> out;
  for (const Treatment& t : list) out << *t.id;
  return out;
}

TEST(TreatmentBillingContextTest, TheCaseDecidesWhichTreatmentsStayAndTheirOrder) {
  // Treatment 1 has only a regular number, 2 and 4 only a BG number, and 3 has both.
  const QList<Treatment> catalogue = {billedTreatment(1, "X0501", ""), billedTreatment(2, "", "8201b"),
                                      billedTreatment(3, "X0301", "8201a"), billedTreatment(4, "", "21")};
  struct Case {
    const char* name;
    QList<Treatment> treatments;
    bool association;
    QSet<qint64> kept;
    QList<qint64> expected;
  };
  // Ids in the kept set survive the filter but go to the end. The statutory order is that of the
  // catalogue: 1 stays before 3 although X0501 is the higher number. For an association, 21 comes
  // before 8201b, so 4 precedes 2, and 3 follows as it has both numbers. If no treatment has a BG
  // number, the filter would leave nothing, so the whole list is returned.
  const QList<Case> cases = {
      {"statutory: no BG-only", catalogue, false, {}, {1, 3}},
      {"statutory keeps a chosen BG-only one, last", catalogue, false, {4}, {1, 3, 4}},
      {"association: BG-only first by number, then with BG", catalogue, true, {}, {4, 2, 3}},
      {"association keeps a chosen regular one", catalogue, true, {1}, {4, 2, 3, 1}},
      {"association without any BG number: all", {billedTreatment(1, "X1", ""), billedTreatment(5, "X2", "")}, true, {}, {1, 5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(treatmentIds(treatmentsForBillingContext(c.treatments, c.association, c.kept)), c.expected) << c.name;
}

}  // namespace
}  // namespace tolvane
