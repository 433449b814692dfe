/*
 * Decides which treatments still lack a written report, finds the earliest held appointment and
 * builds the therapist's name for a report. The lists are made by row and judged against the fixed
 * time kNow, so results do not depend on the day the tests run.
 */
#include "appointments/ReportRules.h"
#include "model/Staff.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

const DateTime kNow = at(2025, 3, 10, 12);

// Builds a half-hour appointment on the given day of March 2025. Without a report text the field
// stays unset, which differs from the blank text that id 1 gets below.
AppointmentWithDetails row(qint64 id, int day, const char* status, const char* report = nullptr, int hour = 9) {
  AppointmentWithDetails d;
  d.appointment.edit().id = id;
  d.appointment.edit().start = at(2025, 3, day, hour);
  d.appointment.edit().end = at(2025, 3, day, hour, 30);
  d.appointment.edit().status = QString::fromLatin1(status);
  if (report) d.appointment.edit().report = QString::fromUtf8(report);
  return d;
}

// An appointment without an id shows up as 0, so it would not go unnoticed in a comparison.
QList<qint64> ids(const QList<AppointmentWithDetails>& list) {
  QList<qint64> out;
  for (const auto& a : list) out << a.appointment->id.value_or(0);
  return out;
}

TEST(ReportRules, WhichTreatmentsLackTheirReport) {
  AppointmentWithDetails deleted = row(7, 3, "completed");
  // Completed, past and without a report, this one would be listed as missing if it were not
  // deleted.
  deleted.appointment.edit().deleted = true;
  const QList<AppointmentWithDetails> list{
      row(1, 9, "completed", "  "),       // only blanks: missing
      row(2, 4, "planned"),               // past, still planned: missing
      row(3, 12, "planned"),              // future: not yet
      row(4, 5, "canceledByPatient"),     // cancelled: never
      row(5, 6, "didNotShowUp"),          // no-show: neither completed nor planned
      row(6, 7, "completed", "Bericht"),  // written
      deleted,
  };
  // The result runs by date and not by input order: id 2 is on 4 March, id 1 on 9 March.
  EXPECT_EQ(ids(appointmentsMissingReport(list, kNow)), (QList<qint64>{2, 1}));
  EXPECT_EQ(ids(appointmentsWithReport(list)), (QList<qint64>{6}));
  QList<Appointment> plain;
  for (const auto& a : list) plain << a.appointment;
  EXPECT_EQ(countAppointmentsMissingReport(plain, kNow), 2);
  // A planned appointment ending right now has not ended before now.
  AppointmentWithDetails endingNow = row(8, 10, "planned", nullptr, 11);
  endingNow.appointment.edit().end = kNow;
  EXPECT_FALSE(isReportMissing(endingNow.appointment, kNow));
}

// A no-show counts as held here, unlike a cancellation: 2 March was cancelled, so the no-show on 5
// March wins over the planned appointment on 8 March.
TEST(ReportRules, TheEarliestHeldAppointmentIgnoresCancelledAndFutureOnes) {
  EXPECT_EQ(earliestHeldAppointment({}, kNow), std::nullopt);
  EXPECT_EQ(earliestHeldAppointment({row(1, 12, "planned")}, kNow), std::nullopt);
  const auto first = earliestHeldAppointment(
      {row(1, 8, "planned"), row(2, 2, "canceledLate"), row(3, 5, "didNotShowUp"), row(4, 20, "planned")}, kNow);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->appointment->id, 3);
}

// No therapist gives an empty name. With an empty last name, neither the leading blank nor a
// separator may remain around "Anna".
TEST(ReportRules, TheTherapistsNameIsTrimmed) {
  AppointmentWithDetails a = row(1, 3, "completed");
  EXPECT_EQ(reportTherapistName(a), QString());
  auto t = std::make_shared<Therapist>();
  t->firstName = QStringLiteral(" Anna");
  t->lastName = QString();
  a.therapist = t;
  EXPECT_EQ(reportTherapistName(a), QStringLiteral("Anna"));
}

}  // namespace
}  // namespace tolvane
