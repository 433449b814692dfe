// The back side of a prescription: rows of the treatments given, and the
// billing runs that hold a prescription.
#include "prescriptions/PrescriptionBackSide.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Checks how completed appointments become rows on the back side, and which billing runs count as
// holding a prescription. The two helpers build treatments and appointments from the few values
// that matter; the rows are then compared whole, so order, text, minutes and both flags must all
// fit. The run cases set a numeric prescription id against the ids a run stores as text.
Treatment treatment(const char* name, const char* position) {
  Treatment t;
  t.id = 1;
  t.name = QString::fromUtf8(name);
  t.positionNumber = QString::fromUtf8(position);
  return t;
}

// The end is worked out from the minutes, so the duration in a row has to come from start and end
// again.
AppointmentWithDetails appointment(const DateTime& start, int minutes, const char* status, std::optional<qint64> units,
                                   QList<Treatment> treatments) {
  AppointmentWithDetails a;
  a.appointment.edit().start = start;
  a.appointment.edit().end = start.addSeconds(minutes * 60);
  a.appointment.edit().status = QString::fromUtf8(status);
  a.appointment.edit().units = units;
  a.treatments = std::move(treatments);
  return a;
}

TEST(PrescriptionBackSide, RowsOfTheCompletedAppointmentsEarliestFirst) {
  const Treatment kg = treatment("KG", "X0501");
  const Treatment warmth = treatment("Wärmepackung", "20522");  // counts once per appointment
  AppointmentWithDetails video = appointment(DateTime::local(2026, 3, 9, 8), 25, "completed", 1, {kg});
  video.appointment.edit().videoTherapy = true;
  AppointmentWithDetails home = appointment(DateTime::local(2026, 3, 2, 10), 50, "completed", 2, {kg, warmth});
  home.appointment.edit().homeVisit = true;
  // Deliberately out of order: the video appointment of 9 March stands first and must come out
  // last, while the planned and the cancelled one drop out. The 9 units in 100 minutes become 4×,
  // so the stored units are not printed unchecked; that fits the 25 minutes per unit of the other
  // appointments.
  const QList<AppointmentWithDetails> list = {
      video,
      appointment(DateTime::local(2026, 3, 1, 9), 25, "planned", 1, {kg}),
      home,
      appointment(DateTime::local(2026, 3, 5, 9), 25, "cancelled", 1, {kg}),
      appointment(DateTime::local(2026, 3, 4, 9), 100, "completed", 9, {kg}),
  };
  const QList<BackSideTreatmentRow> expected = {
      {DateTime::local(2026, 3, 2, 10), QStringLiteral("2× KG, Wärmepackung"), 50, true, false},
      {DateTime::local(2026, 3, 4, 9), QStringLiteral("4× KG"), 100, false, false},
      {DateTime::local(2026, 3, 9, 8), QStringLiteral("KG"), 25, false, true},
  };
  EXPECT_EQ(backSideTreatmentRows(list), expected);
  EXPECT_TRUE(backSideTreatmentRows({appointment(DateTime::local(2026, 3, 1, 9), 25, "planned", 1, {kg})}).isEmpty());
}

TEST(PrescriptionBackSide, ABillingRunHoldsOnlyTheIdItNames) {
  const auto run = [](QStringList ids, bool deleted) {
    GkvBillingRun r;
    r.prescriptionIds = std::move(ids);
    r.deleted = deleted;
    return r;
  };
  // The id must match as a whole: neither 170, which begins with 17, nor 1, with which 17 begins,
  // may count.
  const struct {
    const char* name;
    GkvBillingRun run;
    bool holds;
  } cases[] = {
      {"named", run({QStringLiteral("3"), QStringLiteral("17")}, false), true},
      {"a longer number", run({QStringLiteral("170")}, false), false},
      {"a shorter number", run({QStringLiteral("1")}, false), false},
      {"deleted", run({QStringLiteral("17")}, true), false},
      {"empty", run({}, false), false},
  };
  for (const auto& c : cases) EXPECT_EQ(billingRunHoldsPrescription(c.run, 17), c.holds) << c.name;
  const QList<GkvBillingRun> runs = {run({QStringLiteral("17")}, false), run({QStringLiteral("170")}, false),
                                     run({QStringLiteral("17")}, true)};
  EXPECT_EQ(billingRunsOfPrescription(runs, 17).size(), 1);
}

}  // namespace
}  // namespace tolvane
