/*
 * Checks the deadline rules of statutory prescriptions and the cross-checks for home visits and
 * therapy reports. checkInterruptionRule takes a prescription and its treatment times and reports
 * the latest start, whether it was missed, and the day from which treatments no longer count, with
 * key and text. statutoryValidityEnd gives the last valid day, and checkHomeVisitPrescribed
 * compares the prescription with its appointments and reports. The rules work on calendar days,
 * which is why daysBetween and localDay are checked on their own around clock changes.
 */
#include "appointments/GkvDeadlines.h"

#include "TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using testrows::at;

QDate deadlineDate(int y, int m, int day) { return QDate(y, m, day); }

// The count is optional because a prescription without one has a running time as well. The default
// of 10 gives six months, long enough to keep the running time out of the interruption tests.
Prescription deadlineRx(const DateTime& issued, std::optional<qint64> count = 10) {
  Prescription p;
  p.id = 1;
  p.formType = QStringLiteral("statutory");
  p.insuredType = QStringLiteral("law");
  p.issueDate = issued;
  p.numberOfAppointments = count;
  return p;
}

TEST(CheckInterruptionRule, CutsOffAfterMoreThan14DaysWithoutTreatment) {
  const Prescription p = deadlineRx(at(2025, 2, 20));
  // Between 1 and 16 March lie 14 days, 2 to 15 March, which is still allowed. The start deadline
  // is 20 February plus 28 days, 20 March.
  const auto noGap = checkInterruptionRule(p, {at(2025, 3, 1, 9), at(2025, 3, 16, 9)});
  EXPECT_EQ(noGap, (GkvDeadlineFinding{deadlineDate(2025, 3, 20), false, {}, {}, {}}));

  // The times are out of order and two fall on the same day, so the rule has to sort them and
  // count days. One day more than above makes the gap 15 days.
  const auto gap = checkInterruptionRule(p, {at(2025, 3, 17, 9), at(2025, 3, 1, 9), at(2025, 3, 1, 15)});
  EXPECT_EQ(gap.cutoffDay, deadlineDate(2025, 3, 17));
  EXPECT_EQ(gap.key, QStringLiteral("interruption"));
  EXPECT_EQ(gap.text, QStringLiteral("Zwischen dem 01.03.2025 und dem 17.03.2025 liegen 15 Tage ohne Behandlung und auf "
                                     "der Verordnung steht kein Kennbuchstabe (T, K oder F) — ab dem 17.03.2025 ist sie "
                                     "nicht mehr gültig."));

  // Each row lifts the interruption rule in its own way. Mark and category are read trimmed and in
  // any case.
  const struct {
    const char* name;
    std::function<void(Prescription&)> edit;
  } exempt[] = {
      {"mark k with blanks", [](Prescription& x) { x.interruptionMark = QStringLiteral(" k "); }},
      {"blanko form", [](Prescription& x) { x.formType = QStringLiteral("statutory_blanko"); }},
      {"blanko category", [](Prescription& x) { x.prescriptionCategory = QStringLiteral(" Blanko "); }},
  };
  for (const auto& c : exempt) {
    SCOPED_TRACE(c.name);
    Prescription x = p;
    c.edit(x);
    // This is the same 15-day gap that cuts off the plain prescription above.
    EXPECT_FALSE(checkInterruptionRule(x, {at(2025, 3, 1, 9), at(2025, 3, 17, 9)}).cutoffDay);
  }
}

TEST(CheckInterruptionRule, CutsOffAtTheEndOfTheRunningTime) {
  // Ten appointments run six months from the first treatment.
  Prescription p = deadlineRx(at(2025, 8, 20), 10);
  QList<DateTime> days;  // every ten days or so from 31 August to 21 February
  // Steps of ten days leave 9 days between treatments, so no interruption can hide the end of the
  // running time. The last day the loop adds is 17 February.
  for (QDate day = deadlineDate(2025, 8, 31); day <= deadlineDate(2026, 2, 21); day = day.addDays(10)) {
    days.append(DateTime::local(day.year(), day.month(), day.day(), 9));
  }
  // Six months from 31 August end on 28 February, since February has no 31st. The last day itself
  // is still valid.
  days.append(at(2026, 2, 28, 9));
  EXPECT_FALSE(checkInterruptionRule(p, days).cutoffDay);
  days.append(at(2026, 3, 1, 9));
  const auto late = checkInterruptionRule(p, days);
  EXPECT_EQ(late.cutoffDay, deadlineDate(2026, 3, 1));
  EXPECT_EQ(late.key, QStringLiteral("runtime"));
  EXPECT_EQ(late.text, QStringLiteral("Die Verordnung war bis zum 28.02.2026 gültig."));

  // Both apply: the earlier cut-off wins with its own text.
  p.numberOfAppointments = 6;  // three months: until 30.11.2025
  // 1 December breaks both rules at once: the gap is too long and 30 November has passed. On the
  // same day the interruption takes precedence.
  const auto both = checkInterruptionRule(p, {at(2025, 8, 31, 9), at(2025, 12, 1, 9)});
  EXPECT_EQ(both.key, QStringLiteral("interruption"));
  // The gaps stay at 13 days or less up to 1 December, so the running time ends first. The
  // interruption before 30 December comes later and must not replace it.
  const auto runtimeFirst = checkInterruptionRule(p, {at(2025, 8, 31, 9), at(2025, 9, 10, 9), at(2025, 9, 24, 9),
                                                      at(2025, 10, 8, 9), at(2025, 10, 22, 9), at(2025, 11, 5, 9),
                                                      at(2025, 11, 19, 9), at(2025, 12, 1, 9), at(2025, 12, 30, 9)});
  EXPECT_EQ(runtimeFirst.key, QStringLiteral("runtime"));
  EXPECT_EQ(runtimeFirst.cutoffDay, deadlineDate(2025, 12, 1));
}

TEST(CheckInterruptionRule, ReportsAMissedStartAlone) {
  Prescription urgent = deadlineRx(at(2025, 6, 1));
  urgent.urgent = true;
  // The urgent deadline is 1 June plus 14 days, 15 June. The long gap before 20 July is not
  // reported, because a missed start already makes the later rules pointless.
  EXPECT_EQ(checkInterruptionRule(urgent, {at(2025, 6, 16, 9), at(2025, 7, 20, 9)}),
            (GkvDeadlineFinding{deadlineDate(2025, 6, 15), true, {}, {}, {}}));
  // A treatment in the evening of the last day is in time: the day counts, not the hour.
  EXPECT_FALSE(checkInterruptionRule(urgent, {at(2025, 6, 15, 18)}).startMissed);
  Prescription discharge = deadlineRx(at(2025, 6, 1));
  discharge.formType = QStringLiteral("discharge_management");
  // Discharge management allows 7 days. The deadline is given even without any treatment.
  EXPECT_EQ(checkInterruptionRule(discharge, {}).startDeadline, deadlineDate(2025, 6, 8));
}

TEST(CheckInterruptionRule, OnlyStatutoryFormsWithADate) {
  const struct {
    const char* name;
    std::optional<QString> formType;
    bool dated;
    bool expectDeadline;
  } cases[] = {
      {"private", QStringLiteral("private"), true, false},
      {"professional association", QStringLiteral("professional_association"), true, false},
      {"unknown form counts as statutory", QStringLiteral("irgendwas"), true, true},
      {"no date", QStringLiteral("statutory"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prescription p = deadlineRx(at(2025, 3, 1));
    p.formType = c.formType;
    if (!c.dated) p.issueDate.reset();
    // The gap from 2 March to 20 April is 48 days, so the cut-off appears wherever the rule
    // applies. That lets one expectation serve for both the deadline and the cut-off.
    const auto finding = checkInterruptionRule(p, {at(2025, 3, 2, 9), at(2025, 4, 20, 9)});
    EXPECT_EQ(finding.startDeadline.has_value(), c.expectDeadline);
    EXPECT_EQ(finding.cutoffDay.has_value(), c.expectDeadline);
  }
}

TEST(StatutoryValidityEnd, ValidUntilThenFixedEndThenMonths) {
  using F = PrescriptionFormType;
  // An explicit end date wins over everything else. The blanko form ends 112 days and discharge
  // management 12 days after the issue date, even if that is before the first treatment. The
  // others run from the first treatment: 3 months for 6 units or no count, 6 months for 7 or more.
  // Without a first treatment there is no end.
  const struct {
    std::optional<QDate> first;
    std::optional<F> formType;
    std::optional<qint64> count;
    std::optional<QDate> validUntil;
    std::optional<QDate> expected;
  } cases[] = {
      {deadlineDate(2025, 3, 5), F::statutory, 6, deadlineDate(2025, 4, 1), deadlineDate(2025, 4, 1)},
      {deadlineDate(2025, 3, 5), F::statutoryBlanko, 6, {}, deadlineDate(2025, 5, 24)},
      {deadlineDate(2025, 3, 5), F::dischargeManagement, 6, {}, deadlineDate(2025, 2, 13)},
      {deadlineDate(2025, 3, 5), F::statutory, {}, {}, deadlineDate(2025, 6, 5)},
      {deadlineDate(2025, 8, 31), F::statutory, 7, {}, deadlineDate(2026, 2, 28)},
      {deadlineDate(2023, 8, 31), F::dentist, 10, {}, deadlineDate(2024, 2, 29)},
      {{}, F::statutory, 10, {}, {}},
  };
  for (const auto& c : cases) {
    // The issue date is the same for all rows; the expected ends of the blanko and discharge rows
    // are counted from it.
    EXPECT_EQ(statutoryValidityEnd(c.first, c.formType, deadlineDate(2025, 2, 1), c.count, c.validUntil), c.expected);
  }
  EXPECT_EQ(daysBetween(deadlineDate(2025, 3, 1), deadlineDate(2025, 3, 31)), 30);  // across the change to summer time
  // The result is negative when the second day is the earlier one. This span crosses the change
  // back from summer time.
  EXPECT_EQ(daysBetween(deadlineDate(2025, 10, 31), deadlineDate(2025, 10, 1)), -30);
}

Appointment deadlineVisit(qint64 id, const DateTime& start, bool homeVisit = false,
                  const QString& status = QStringLiteral("completed")) {
  Appointment a = testrows::appointment(id, start, start.addSeconds(1800), status);
  a.homeVisit = homeVisit;
  return a;
}

TEST(CheckHomeVisitPrescribed, CrossChecksHomeVisitsAndTheReport) {
  Prescription p = deadlineRx(at(2025, 3, 1));
  const QList<Appointment> oneHomeVisit{deadlineVisit(1, at(2025, 3, 3, 9), true), deadlineVisit(2, at(2025, 3, 5, 9)),
                                        deadlineVisit(3, at(2025, 3, 6, 9), true, QStringLiteral("canceledLate"))};
  // The home visit cancelled late does not count, so one is left and the text uses the singular.
  const auto one = checkHomeVisitPrescribed(p, oneHomeVisit, std::nullopt);
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0].key, QStringLiteral("home_visit"));
  EXPECT_EQ(one[0].title, QStringLiteral("Hausbesuch nicht verordnet"));
  EXPECT_TRUE(one[0].explanation.startsWith(QStringLiteral("Ein Termin ist als Hausbesuch eingetragen, auf der "
                                                           "Verordnung ist „Hausbesuch: ja\" aber nicht angekreuzt.")));
  const auto three = checkHomeVisitPrescribed(
      p, {deadlineVisit(1, at(2025, 3, 3), true), deadlineVisit(2, at(2025, 3, 4), true), deadlineVisit(3, at(2025, 3, 5), true)}, std::nullopt);
  ASSERT_EQ(three.size(), 1);
  EXPECT_TRUE(three[0].explanation.startsWith(QStringLiteral("3 Termine sind als Hausbesuch")));

  p.homeVisit = true;
  const auto unused = checkHomeVisitPrescribed(p, {deadlineVisit(2, at(2025, 3, 5, 9))}, std::nullopt);
  ASSERT_EQ(unused.size(), 1);
  EXPECT_EQ(unused[0].severity, GkvCrossCheckSeverity::info);
  EXPECT_EQ(unused[0].key, QStringLiteral("home_visit_unused"));
  // The last flag switches off the hint about an unused home visit and leaves the check for
  // unprescribed ones on.
  EXPECT_TRUE(checkHomeVisitPrescribed(p, {deadlineVisit(2, at(2025, 3, 5, 9))}, std::nullopt, true, false).isEmpty());

  p.homeVisit = false;
  p.therapyReportRequested = true;
  const QList<Appointment> visits{deadlineVisit(2, at(2025, 3, 5, 9)), deadlineVisit(4, at(2025, 3, 12, 9))};
  const auto keysFor = [&](const std::optional<QList<DateTime>>& reports) {
    QStringList keys;
    for (const auto& f : checkHomeVisitPrescribed(p, visits, reports)) keys.append(f.key);
    return keys;
  };
  // No list means that the reports are unknown, so nothing is claimed. An empty list means that
  // there are none, which is reported.
  EXPECT_EQ(keysFor(std::nullopt), QStringList());
  EXPECT_EQ(keysFor(QList<DateTime>{}), QStringList{QStringLiteral("therapy_report")});
  // A report from the day before the first visit does not fulfil the request. One from midnight of
  // the first day does, although the visit starts at 9: days are compared, and a report need not
  // follow the last visit.
  EXPECT_EQ(keysFor(QList<DateTime>{at(2025, 3, 4, 18)}), QStringList{QStringLiteral("therapy_report")});
  EXPECT_EQ(keysFor(QList<DateTime>{at(2025, 3, 5, 0, 0)}), QStringList());
}

TEST(CheckHomeVisitPrescribed, NothingForPrivateOrDisabledChecks) {
  Prescription p = deadlineRx(at(2025, 3, 1));
  p.formType = QStringLiteral("private");
  EXPECT_TRUE(checkHomeVisitPrescribed(p, {deadlineVisit(1, at(2025, 3, 3), true)}, std::nullopt).isEmpty());
  p.formType = QStringLiteral("professional_association");
  EXPECT_TRUE(checkHomeVisitPrescribed(p, {deadlineVisit(1, at(2025, 3, 3), true)}, std::nullopt).isEmpty());
  p.formType.reset();
  // Without a form type the prescription is treated as statutory, so the check applies.
  EXPECT_EQ(checkHomeVisitPrescribed(p, {deadlineVisit(1, at(2025, 3, 3), true)}, std::nullopt).size(), 1);
  EXPECT_TRUE(checkHomeVisitPrescribed(p, {deadlineVisit(1, at(2025, 3, 3), true)}, std::nullopt, false).isEmpty());
  EXPECT_TRUE(hasInterruptionMark(QStringLiteral(" f")));
  EXPECT_FALSE(hasInterruptionMark(QStringLiteral("X")));
  EXPECT_FALSE(hasInterruptionMark(std::nullopt));
}

// The local calendar day of an instant, also around midnight, the clock
// changes and before 1970 (where the division must round down), as the
// value's own fields give it.
TEST(LocalDay, IsTheCalendarDayOfTheLocalFields) {
  const struct {
    const char* name;
    DateTime from;
  } ranges[] = {
      {"spring change", DateTime::local(2025, 3, 29, 20)},
      {"autumn change", DateTime::local(2025, 10, 25, 20)},
      {"new year", DateTime::local(2025, 12, 31, 20)},
      {"before 1970", DateTime::utc(1969, 12, 31, 20)},
  };
  for (const auto& range : ranges) {
    // Steps of 1799 seconds, just under half an hour, cover more than three days and so pass
    // several midnights. The odd step and the microseconds keep the times off round values. In the
    // last range, steps 0 to 8 lie before the epoch: 8 × 1799 = 14392 seconds, less than the 4
    // hours up to 1970.
    for (int step = 0; step < 160; ++step) {
      const DateTime t = range.from.addSeconds(qint64(step) * 1799).addMicroseconds(step % 3 == 0 ? -1 : 250);
      const DateTime local = t.toLocal();
      EXPECT_EQ(localDay(t), QDate(local.year(), local.month(), local.day())) << range.name << " " << step;
    }
  }
}

}  // namespace
}  // namespace tolvane
