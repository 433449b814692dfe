/*
 * Turns a prescription's form type, issue date, appointment count and frequencies into validity
 * rules, then checks booked and new dates against them, with rows built in memory. The rules come
 * from PrescriptionValidityRules::fromValues, or from of when a whole Prescription is at hand.
 * findValidityViolation takes the existing appointments, the new dates and the prescription, and
 * yields the first broken rule with its German text, or nothing. The remaining tests cover
 * helpers: month and week arithmetic, count texts, cancelled statuses, professional association
 * cases and the notice for the small business limit.
 */
#include "appointments/PrescriptionValidity.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

QDate validityDate(int y, int m, int day) { return QDate(y, m, day); }

// Sets just the fields shown, so a test must add a count, a valid-until or a frequency itself.
// Without a count, a statutory prescription gets the three-month rule.
Prescription validityRx(const QString& formType, const DateTime& issued) {
  Prescription p;
  p.id = 1;
  p.formType = formType;
  p.issueDate = issued;
  return p;
}

// Each booking lasts 1800 seconds, that is 30 minutes. The default status "planned" makes it count
// towards the first treatment and the weekly total.
Appointment validityBooked(qint64 id, const DateTime& start, const QString& status = QStringLiteral("planned")) {
  return testrows::appointment(id, start, start.addSeconds(1800), status);
}

TEST(PrescriptionValidityRules, FollowTheFormTypeAndTheEntries) {
  struct Case {
    const char* name;
    const char* formType;
    DateTime start;
    std::optional<qint64> count;
    bool urgent;
    std::optional<DateTime> validUntil;
    std::optional<qint64> maxPerWeek, minPerWeek;
    // The values stand in this order: first valid day, last valid day, latest start, months from
    // the first treatment, appointments per week. Empty braces mean that the rule does not apply,
    // and the comparison checks that too.
    PrescriptionValidityRules expected;
  };
  // The statutory latest start is 28 days after the issue: 10 March gives 7 April, and urgent cuts
  // it to 14 days, 24 March. Six appointments give 3 months, ten give 6. The blanko form ends 16
  // weeks after the issue, 1 February to 24 May, unless valid-until falls earlier; a valid-until
  // before the issue is ignored. Discharge management ends after 12 days, 5 May to 17 May, and
  // urgent changes nothing there. A private form has a weekly limit only, and an unknown form type
  // keeps just the first and last day.
  const Case cases[] = {
      {"statutory", "statutory", at(2025, 3, 10), 6, false, {}, {}, {},
       {validityDate(2025, 3, 10), {}, validityDate(2025, 4, 7), 3, {}}},
      {"urgent", "statutory", at(2025, 3, 10), 6, true, {}, {}, {}, {validityDate(2025, 3, 10), {}, validityDate(2025, 3, 24), 3, {}}},
      {"ten appointments", "statutory", at(2025, 3, 10), 10, false, {}, {}, {},
       {validityDate(2025, 3, 10), {}, validityDate(2025, 4, 7), 6, {}}},
      {"no count counts as none", "statutory", at(2025, 3, 10), {}, false, {}, {}, {},
       {validityDate(2025, 3, 10), {}, validityDate(2025, 4, 7), 3, {}}},
      {"valid-until drops the month rule", "statutory", at(2025, 3, 10), 6, false, at(2025, 6, 30), {}, {},
       {validityDate(2025, 3, 10), validityDate(2025, 6, 30), validityDate(2025, 4, 7), {}, {}}},
      {"dentist", "dentist", at(2025, 3, 10), 10, false, {}, {}, {}, {validityDate(2025, 3, 10), {}, validityDate(2025, 4, 7), 6, {}}},
      {"blanko", "statutory_blanko", at(2025, 2, 1), 6, false, {}, {}, {}, {validityDate(2025, 2, 1), validityDate(2025, 5, 24), {}, {}, {}}},
      {"blanko with valid-until before the issue", "statutory_blanko", at(2025, 2, 1), 6, false, at(2025, 1, 20), {},
       {}, {validityDate(2025, 2, 1), validityDate(2025, 5, 24), {}, {}, {}}},
      {"blanko with valid-until", "statutory_blanko", at(2025, 2, 1), 6, false, at(2025, 3, 1), {}, {},
       {validityDate(2025, 2, 1), validityDate(2025, 3, 1), {}, {}, {}}},
      {"discharge management", "discharge_management", at(2025, 5, 5), 6, true, {}, {}, {},
       {validityDate(2025, 5, 5), validityDate(2025, 5, 17), {}, {}, {}}},
      {"private: maximum per week", "private", at(2025, 3, 10), 10, true, {}, 2, 1,
       {validityDate(2025, 3, 10), {}, {}, {}, 2}},
      {"private: the minimum without a maximum", "private", at(2025, 3, 10), 10, false, {}, {}, 3,
       {validityDate(2025, 3, 10), {}, {}, {}, 3}},
      {"frequencies below 1 are dropped", "private", at(2025, 3, 10), 10, false, {}, 0, {}, {validityDate(2025, 3, 10), {}, {}, {}, {}}},
      {"unknown form type", "kassenzettel", at(2025, 3, 10), 10, false, at(2025, 4, 1), {}, {},
       {validityDate(2025, 3, 10), validityDate(2025, 4, 1), {}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two frequencies come before the start date here, unlike in Case. Both are optional
    // numbers, so swapping them would still compile; the row with maximum 2 and minimum 1, which
    // expects 2, would catch it.
    EXPECT_EQ(PrescriptionValidityRules::fromValues(QString::fromUtf8(c.formType), c.maxPerWeek, c.minPerWeek, c.start,
                                                    c.count, c.urgent, c.validUntil),
              c.expected);
  }
  // Switching off the latest start leaves that field empty even for a statutory form with an issue
  // date, which otherwise gives 7 April.
  EXPECT_FALSE(PrescriptionValidityRules::fromValues(QStringLiteral("statutory"), {}, {}, at(2025, 3, 10), 6, false, {},
                                                     /*withLatestStart=*/false)
                   .latestStart);
  // With neither a date nor a frequency, a private form yields no rule, not even a first valid
  // day.
  EXPECT_FALSE(PrescriptionValidityRules::fromValues(QStringLiteral("private"), {}, {}, {}, {}, false, {}).hasAnyRule());
}

// The prescription's own date steps in for a missing issue date, and its time of day is dropped:
// 12 March 9:30 gives 12 March as the first day and, 28 days on, 9 April as the latest start.
TEST(PrescriptionValidityRules, TakeTheDateWhenThereIsNoIssueDate) {
  Prescription p = validityRx(QStringLiteral("statutory"), at(2025, 3, 10));
  p.issueDate.reset();
  p.date = at(2025, 3, 12, 9, 30);
  p.numberOfAppointments = 6;
  EXPECT_EQ(PrescriptionValidityRules::of(p).validFrom, validityDate(2025, 3, 12));
  EXPECT_EQ(PrescriptionValidityRules::of(p).latestStart, validityDate(2025, 4, 9));
}

TEST(FindValidityViolation, ReportsTheFirstBrokenRuleWithItsText) {
  Prescription statutory = validityRx(QStringLiteral("statutory"), at(2025, 3, 10));
  statutory.numberOfAppointments = 6;
  // Valid-until replaces the month rule, so 31 May is the last day. The booking on 20 March in
  // these rows meets the latest start of 7 April, which leaves valid-until as the one rule that 1
  // June can break.
  Prescription withUntil = statutory;
  withUntil.validUntil = at(2025, 5, 31);
  // Issued on 10 November 2024, this one must start by 8 December. The booking on 30 November is
  // in time, so the rows using it reach the month rule: three months on would be 30 February,
  // which is clamped to 28 February 2025.
  Prescription late = validityRx(QStringLiteral("statutory"), at(2024, 11, 10));
  late.numberOfAppointments = 6;
  struct Case {
    const char* name;
    Prescription prescription;
    QList<Appointment> existing;
    QList<DateTime> newDates;
    std::optional<QString> expected;
  };
  // The boundary days themselves pass at any hour tried here, such as 18:00 on the last valid day,
  // because days and not times are compared. In the row with a date already booked, 20 April lies
  // after the latest start, yet it passes since an existing appointment has the same start.
  const Case cases[] = {
      {"before the issue date", statutory, {}, {at(2025, 3, 9, 16)}, QStringLiteral("Das Rezept gilt erst ab dem 10.03.2025.")},
      {"on the issue date", statutory, {}, {at(2025, 3, 10, 8)}, {}},
      {"after valid-until", withUntil, {validityBooked(1, at(2025, 3, 20))}, {at(2025, 6, 1, 8)},
       QStringLiteral("Das Rezept gilt nur bis zum 31.05.2025.")},
      {"on valid-until", withUntil, {validityBooked(1, at(2025, 3, 20))}, {at(2025, 5, 31, 18)}, {}},
      {"start too late", statutory, {}, {at(2025, 4, 8, 8)},
       QStringLiteral("Die Behandlung muss bis zum 07.04.2025 beginnen – der erste Termin muss bis dahin liegen.")},
      {"start on the last day", statutory, {}, {at(2025, 4, 7, 19)}, {}},
      {"a later date keeps an early first treatment", statutory, {validityBooked(1, at(2025, 3, 20))}, {at(2025, 5, 5)}, {}},
      {"three months from the first treatment", late, {validityBooked(1, at(2024, 11, 30, 9))}, {at(2025, 3, 1, 9)},
       QStringLiteral("Ab dem ersten Termin (30.11.2024) gilt das Rezept 3 Monate – bis zum 28.02.2025.")},
      {"the month rule's last day", late, {validityBooked(1, at(2024, 11, 30, 9))}, {at(2025, 2, 28, 17)}, {}},
      {"a date already booked is not tested", statutory, {validityBooked(1, at(2025, 4, 20, 9))}, {at(2025, 4, 20, 9)}, {}},
      {"deleted appointments do not count", statutory,
       {[] {
         Appointment a = validityBooked(1, at(2025, 3, 20));
         // If this appointment still counted, 20 March would be the first treatment and 20 April
         // would pass. Once deleted it is ignored, so 20 April becomes the first treatment and
         // misses 7 April.
         a.deleted = true;
         return a;
       }()},
       {at(2025, 4, 20)},
       QStringLiteral("Die Behandlung muss bis zum 07.04.2025 beginnen – der erste Termin muss bis dahin liegen.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = findValidityViolation(c.existing, c.newDates, c.prescription);
    // Maps a violation to its text and no violation to nullopt, so one comparison covers both
    // kinds of row.
    EXPECT_EQ(found ? std::optional<QString>(found->message) : std::nullopt, c.expected);
  }
}

TEST(FindValidityViolation, CountsAppointmentsPerMondayWeek) {
  Prescription p = validityRx(QStringLiteral("private"), at(2025, 1, 1));
  p.frequencyPerWeekMax = 2;
  // Monday 10 March to Sunday 16 March 2025 is week 11.
  const QList<DateTime> three{at(2025, 3, 12, 9), at(2025, 3, 10, 9), at(2025, 3, 16, 9)};
  // Nothing is booked yet, so the new dates must be counted against each other: three in one week
  // exceed the maximum of 2.
  const auto violation = findValidityViolation({}, three, p);
  ASSERT_TRUE(violation);
  EXPECT_EQ(violation->message, QStringLiteral("Laut Rezept höchstens 2 Termine pro Woche (KW 11)."));
  // The earliest date fails, whatever the order they came in.
  EXPECT_EQ(checkDateAgainstValidity({three[0], three[2]}, three[1], PrescriptionValidityRules::of(p)),
            violation->message);

  // A maximum of 1 also checks the singular "Termin" in the text.
  p.frequencyPerWeekMax = 1;
  EXPECT_EQ(findValidityViolation({}, {at(2025, 3, 10, 9), at(2025, 3, 11, 9)}, p)->message,
            QStringLiteral("Laut Rezept höchstens 1 Termin pro Woche (KW 11)."));
  // A Sunday and the next Monday lie in two weeks.
  EXPECT_FALSE(findValidityViolation({}, {at(2025, 3, 16, 9), at(2025, 3, 17, 9)}, p));
}

TEST(FindValidityViolation, LeavesOutTheMovedAppointmentAndCancelledOnes) {
  Prescription p = validityRx(QStringLiteral("private"), at(2025, 1, 1));
  p.frequencyPerWeekMax = 2;
  // Two bookings already fill the week of 10 March, so a date on 13 March would be the third.
  const QList<Appointment> existing{validityBooked(1, at(2025, 3, 10, 9)), validityBooked(2, at(2025, 3, 11, 9))};
  const QList<DateTime> moved{at(2025, 3, 13, 9)};
  EXPECT_TRUE(findValidityViolation(existing, moved, p));
  // The last argument is the id of the appointment being moved. Leaving out id 1 brings the week
  // back to two; without this, moving an appointment within a full week would be refused because
  // of its own old slot.
  EXPECT_FALSE(findValidityViolation(existing, moved, p, 1));

  // An appointment with one of these statuses frees its place in the week, so 13 March is again
  // the second and not the third.
  for (const char* status : {"canceledByOffice", "canceledByPatient", "canceledLate", "didNotShowUp"}) {
    SCOPED_TRACE(status);
    const QList<Appointment> withGone{validityBooked(1, at(2025, 3, 10, 9)), validityBooked(2, at(2025, 3, 11, 9), QString::fromUtf8(status))};
    EXPECT_FALSE(findValidityViolation(withGone, moved, p));
  }
}

// The type is compared trimmed and without regard to case, so " Orphan " is exempt although 1
// January 2024 lies before the issue date. In the second check the booked appointment lies too
// early as well, but existing appointments are not reported on their own: without new dates there
// is nothing to test.
TEST(FindValidityViolation, NeverReportsAnOrphanOrNoNewDates) {
  Prescription orphan = validityRx(QStringLiteral("statutory"), at(2025, 3, 10));
  orphan.type = QStringLiteral(" Orphan ");
  EXPECT_FALSE(findValidityViolation({}, {at(2024, 1, 1)}, orphan));
  Prescription p = validityRx(QStringLiteral("statutory"), at(2025, 3, 10));
  EXPECT_FALSE(findValidityViolation({validityBooked(1, at(2024, 1, 1))}, {}, p));
}

TEST(FindValidityViolation, CountsCalendarDaysAcrossTheClockChanges) {
  // 2 March + 28 days is 30 March 2025, the day summer time begins; 28
  // September + 28 days is 26 October 2025, the day it ends.
  const struct {
    DateTime issued;
    DateTime date;
    bool violates;
  } cases[] = {
      {at(2025, 3, 2), at(2025, 3, 30, 23, 30), false},
      {at(2025, 3, 2), at(2025, 3, 31, 0, 30), true},
      {at(2025, 9, 28), at(2025, 10, 26, 23, 59), false},
      {at(2025, 9, 28), at(2025, 10, 27, 0, 0), true},
  };
  // Counting blocks of 24 hours from midnight would fail here. The day in March has 23 hours, so
  // 31 March 0:30 falls short of 29 full blocks and would still pass; the day in October has 25,
  // so 26 October 23:59 is already past 29 blocks and would be refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.toIso8601String().toStdString());
    Prescription p = validityRx(QStringLiteral("statutory"), c.issued);
    EXPECT_EQ(findValidityViolation({}, {c.date}, p).has_value(), c.violates);
  }
}

// A day missing in the target month becomes that month's last day: 31 January plus one month is 28
// February in 2025 and 29 February in 2024. The week number can belong to a neighbouring year: 1
// January 2021 lies in week 53 of 2020, and 30 December 2024 in week 1 of 2025.
TEST(CalendarDays, AddMonthsClampsAndWeeksFollowIso) {
  EXPECT_EQ(addMonthsClamped(validityDate(2025, 1, 31), 1), validityDate(2025, 2, 28));
  EXPECT_EQ(addMonthsClamped(validityDate(2024, 1, 31), 1), validityDate(2024, 2, 29));
  EXPECT_EQ(addMonthsClamped(validityDate(2024, 8, 31), 6), validityDate(2025, 2, 28));
  EXPECT_EQ(addMonthsClamped(validityDate(2024, 11, 15), 3), validityDate(2025, 2, 15));
  EXPECT_EQ(calendarWeekNumber(validityDate(2021, 1, 1)), 53);
  EXPECT_EQ(calendarWeekNumber(validityDate(2021, 1, 4)), 1);
  EXPECT_EQ(calendarWeekNumber(validityDate(2024, 12, 30)), 1);
  // That the calendar's week header counts the same weeks is shown where
  // both meet (scheduling/tests/weeknumbers_test.cpp).
}

TEST(PrescriptionValidityHelpers, CountTextsAndStatusTests) {
  EXPECT_EQ(appointmentCountText(1), QStringLiteral("1 Termin"));
  EXPECT_EQ(appointmentCountText(3), QStringLiteral("3 Termine"));
  for (const char* status : {"canceledByOffice", "canceledByPatient", "canceledLate", "didNotShowUp"})
    EXPECT_TRUE(isCancelledOrNoShow(QString::fromUtf8(status))) << status;
  // Statuses are matched by their exact keys. The plain word "cancelled" is not one of them, so an
  // appointment with that status still counts.
  for (const char* status : {"planned", "completed", "requested", "cancelled", ""})
    EXPECT_FALSE(isCancelledOrNoShow(QString::fromUtf8(status))) << status;
}

// The two fields spell the key differently, with an underscore in the form type and in camel case
// in the insurance type. The insurance type decides even when the form type says statutory; null
// and empty texts tell nothing.
TEST(ProfessionalAssociationCase, EitherTextMayTellIt) {
  const struct {
    std::optional<QString> formType, insuranceType;
    bool expected;
  } cases[] = {
      {QStringLiteral("professional_association"), {}, true},
      {{}, QStringLiteral("professionalAssociation"), true},
      {QStringLiteral("statutory"), QStringLiteral("professionalAssociation"), true},
      {QStringLiteral("private"), QStringLiteral("private"), false},
      {QString(), QString(), false},
      {{}, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isProfessionalAssociationCase(c.formType, c.insuranceType), c.expected);
}

TEST(SmallBusinessLimit, WarnsWithin500EuroAndPastTheLimit) {
  const QString start = QStringLiteral("Kleinunternehmergrenze: Mit diesen Terminen ohne Rezept sind ");
  const struct {
    // Both are in cents and are added up. 2400000 plus 50000 is 24.500,00 €, which leaves exactly
    // 500,00 € and gives the notice; one cent less gives none. Reaching 25.000,00 € exactly still
    // counts as within the limit, and one cent more changes the text to exceeded.
    qint64 amount, revenue;
    std::optional<QString> expected;
  } cases[] = {
      {49999, 2400000, {}},
      {50000, 2400000,
       start + QStringLiteral("24.500,00 € von 25.000,00 € erreicht — nur noch 500,00 € bis zur Grenze (§ 19 UStG).")},
      {0, 2500000, start + QStringLiteral("25.000,00 € von 25.000,00 € erreicht — nur noch 0,00 € bis zur Grenze (§ 19 UStG).")},
      {1, 2500000,
       start + QStringLiteral("25.000,01 € erreicht — die 25.000,00 €-Grenze (§ 19 UStG) ist überschritten.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount + c.revenue);
    EXPECT_EQ(smallBusinessLimitNotice(c.amount, {c.revenue, 2025}), c.expected);
    // For these rows the warning must give the same result as the notice, including nothing at all
    // in the first one.
    EXPECT_EQ(smallBusinessLimitWarning(c.amount, {c.revenue, 2025}), c.expected);
  }
}

}  // namespace
}  // namespace tolvane
