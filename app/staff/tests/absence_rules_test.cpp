// The absence rules of the therapist page: who may do what with a request
// or an effective absence, the rows of a year, working days, durations,
// the status chip and the delete questions.

#include "staff/AbsenceRules.h"
#include "staff/AbsencesSection.h"

#include <QDate>
#include <array>

#include <gtest/gtest.h>

namespace tolvane::staff {
namespace {

// Without the request flag the status stays unset, which is how an effective absence is told apart
// from a request.
TherapistAbsence ruleAbsence(DateTime start, DateTime end, bool request = false, qint64 id = 1) {
  TherapistAbsence a;
  a.id = id;
  a.startDate = start;
  a.endDate = end;
  a.reason = QStringLiteral("Urlaub");
  if (request) a.status = kAbsenceRequested;
  return a;
}
// Covers whole days: from midnight of the first to 23:59 of the last, so both ends count.
TherapistAbsence absentDays(QDate first, QDate last, bool request = false, qint64 id = 1) {
  return ruleAbsence(DateTime::local(first.year(), first.month(), first.day()),
                 DateTime::local(last.year(), last.month(), last.day(), 23, 59), request, id);
}

TEST(AbsenceRulesTest, WhoMayTakeWhichStep) {
  const TherapistAbsence request = absentDays({2025, 3, 10}, {2025, 3, 14}, true);
  const TherapistAbsence effective = absentDays({2025, 3, 10}, {2025, 3, 14});
  // One row per kind of person; the position in the array decides which step an expectation
  // belongs to.
  struct Case {
    const char* who;
    AbsenceActor actor;
    // edit request, edit effective, take over, reject, withdraw, delete effective
    std::array<bool, 6> may;
  };
  // The actor's two flags combine differently per step. Editing a request needs the second flag,
  // taking over needs the first, and rejecting, editing or deleting an effective absence needs
  // both. Withdrawing is offered with the second flag only while the first is missing.
  const Case cases[] = {
      {"manager of the therapist", {true, true}, {true, true, true, true, false, true}},
      {"own therapist without the absence right", {false, true}, {true, false, false, false, true, false}},
      {"manager of absences only", {true, false}, {false, false, true, false, false, false}},
      {"nobody", {false, false}, {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // Must be filled in the same order as the expectations in the table, since the arrays are
    // compared position by position.
    const std::array<bool, 6> got{mayTakeAbsenceStep(c.actor, AbsenceStep::edit, request),
                                  mayTakeAbsenceStep(c.actor, AbsenceStep::edit, effective),
                                  mayTakeAbsenceStep(c.actor, AbsenceStep::takeOver, request),
                                  mayTakeAbsenceStep(c.actor, AbsenceStep::reject, request),
                                  mayTakeAbsenceStep(c.actor, AbsenceStep::withdraw, request),
                                  mayTakeAbsenceStep(c.actor, AbsenceStep::remove, effective)};
    EXPECT_EQ(got, c.may) << c.who;
  }
  // Taking over, rejecting or withdrawing an effective absence is never offered.
  EXPECT_FALSE(mayTakeAbsenceStep({true, true}, AbsenceStep::takeOver, effective));
  EXPECT_FALSE(mayTakeAbsenceStep({true, true}, AbsenceStep::reject, effective));
  // Even with both flags a request cannot be removed; it ends by being rejected or withdrawn.
  EXPECT_FALSE(mayTakeAbsenceStep({true, true}, AbsenceStep::remove, request));
}

TEST(AbsenceRulesTest, AYearListsItsAbsencesAndEveryRequestRequestsFirstLatestFirst) {
  // Lies within 2026 and would be listed there if it were not marked deleted.
  TherapistAbsence gone = absentDays({2026, 2, 1}, {2026, 2, 2}, false, 9);
  gone.deleted = true;
  const QList<TherapistAbsence> all{
      absentDays({2024, 5, 1}, {2024, 5, 3}, true, 1),    // a request of 2024
      absentDays({2025, 12, 28}, {2026, 1, 3}, false, 2),  // over the turn of the year
      absentDays({2026, 4, 1}, {2026, 4, 2}, false, 3),
      absentDays({2026, 6, 1}, {2026, 6, 2}, true, 4),
      absentDays({2025, 3, 1}, {2025, 3, 2}, false, 5),
      gone,
  };
  const auto ids = [](const QList<TherapistAbsence>& list) {
    QList<qint64> out;
    for (const auto& a : list) out << *a.id;
    return out;
  };
  // Requests 4 and 1 come first, by start from latest to earliest, with 1 listed although it is
  // from 2024. Then follow 3 from April and 2, which starts in December 2025 but reaches into
  // January. Absence 5 belongs to 2025 alone.
  EXPECT_EQ(ids(visibleAbsencesOfYear(all, 2026)), (QList<qint64>{4, 1, 3, 2}));
  // The absence over the turn of the year appears here as well, ahead of the one from March. Both
  // requests are listed again.
  EXPECT_EQ(ids(visibleAbsencesOfYear(all, 2025)), (QList<qint64>{4, 1, 2, 5}));
}

TEST(AbsenceRulesTest, WorkingDaysDurationsAndSubtitle) {
  // Monday 2025-03-10 … Sunday 2025-03-16.
  EXPECT_EQ(absenceWorkingDayCount(absentDays({2025, 3, 10}, {2025, 3, 16}), {0, 1, 2, 3}), 4);
  // 11 March 2025 is a Tuesday and the only working day is 5, Saturday, so nothing is counted.
  EXPECT_EQ(absenceWorkingDayCount(absentDays({2025, 3, 11}, {2025, 3, 11}), {5}), 0);
  // Over the change to summer time (30 March 2025) every calendar day counts once.
  EXPECT_EQ(absenceWorkingDayCount(absentDays({2025, 3, 24}, {2025, 4, 6}), {0, 1, 2, 3, 4, 5, 6}), 14);
  struct Case {
    QDate first, last;
    const char* text;
  };
  // Both ends count: the 10th to the 14th makes 5 days. Only full multiples of seven turn into
  // weeks, so 7 days read "1 Woche", 14 read "2 Wochen" and 8 stay "8 Tage".
  const Case cases[] = {{{2025, 3, 10}, {2025, 3, 10}, "1 Tag"},   {{2025, 3, 10}, {2025, 3, 14}, "5 Tage"},
                        {{2025, 3, 10}, {2025, 3, 16}, "1 Woche"}, {{2025, 3, 10}, {2025, 3, 17}, "8 Tage"},
                        {{2025, 3, 10}, {2025, 3, 23}, "2 Wochen"}};
  for (const Case& c : cases) EXPECT_EQ(absenceDurationText(absentDays(c.first, c.last)), QString::fromUtf8(c.text)) << c.text;
  // Monday to Friday, all five of them working days. The year is written once, after the end date.
  EXPECT_EQ(absenceRowSubtitle(absentDays({2024, 6, 3}, {2024, 6, 7}), {0, 1, 2, 3, 4}),
            QString::fromUtf8("MO., 03.06. – FR., 07.06.2024 · 5 Arbeitstage"));
}

TEST(AbsenceRulesTest, TheStatusChipFollowsTheRequestAndToday) {
  // Midnight at the start of the day; the cases below depend on this time of day.
  const DateTime today = DateTime::local(2025, 3, 12);
  const auto chip = [&](const TherapistAbsence& a, bool takeOver = false) { return absenceStatusChip(a, today, takeOver); };
  // The dates are already over, yet a request keeps its own chip instead of being shown as past.
  // The last argument changes its colour.
  EXPECT_EQ(chip(absentDays({2025, 3, 1}, {2025, 3, 2}, true)).color, QColor(0x008EA8));
  EXPECT_EQ(chip(absentDays({2025, 3, 1}, {2025, 3, 2}, true), true).label, QStringLiteral("Beantragt"));
  EXPECT_EQ(chip(absentDays({2025, 3, 1}, {2025, 3, 2}, true), true).color, QColor(0xC34A36));
  // Ends at 23:59 on the 11th, just before today begins.
  EXPECT_EQ(chip(absentDays({2025, 3, 1}, {2025, 3, 11})).label, QStringLiteral("Vergangen"));
  // Starts at 08:00 today, which is later than the midnight passed in, so it still counts as
  // planned.
  EXPECT_EQ(chip(ruleAbsence(DateTime::local(2025, 3, 12, 8, 0), DateTime::local(2025, 3, 12, 12, 0))).label,
            QStringLiteral("Geplant"));
  // Starts exactly at that midnight, so it is already active.
  EXPECT_EQ(chip(absentDays({2025, 3, 12}, {2025, 3, 12})).label, QStringLiteral("Aktiv"));
}

TEST(AbsenceRulesTest, DeleteQuestionsToastsAndEditableRows) {
  const TherapistAbsence request = absentDays({2025, 3, 10}, {2025, 3, 14}, true);
  const TherapistAbsence effective = absentDays({2025, 3, 10}, {2025, 3, 14});
  // For a request the flag picks between rejecting (false) and withdrawing (true). An effective
  // absence gets the delete wording even with true.
  EXPECT_EQ(absenceDeleteQuestion(request, false).confirm, QStringLiteral("Ablehnen"));
  EXPECT_EQ(absenceDeleteQuestion(request, true).title, QStringLiteral("Antrag zurückziehen"));
  EXPECT_EQ(absenceDeleteQuestion(effective, true).title, QStringLiteral("Abwesenheit löschen"));
  // The flag has the opposite sense of the one in the question: here true means rejected and false
  // means withdrawn.
  EXPECT_EQ(absenceDeletedText(request, true), QStringLiteral("Antrag abgelehnt."));
  EXPECT_EQ(absenceDeletedText(request, false), QStringLiteral("Antrag zurückgezogen."));
  EXPECT_EQ(absenceDeletedText(effective, true), QStringLiteral("Abwesenheit gelöscht."));
  AbsencesSectionParams p;
  p.canEdit = true;
  // In request mode an editable list opens requests only; effective absences stay closed.
  p.requestMode = true;
  EXPECT_TRUE(absenceRowEditable(p, request));
  EXPECT_FALSE(absenceRowEditable(p, effective));
  // Without the edit right the request is closed too.
  p.canEdit = false;
  p.requestMode = false;
  EXPECT_FALSE(absenceRowEditable(p, request));
}

}  // namespace
}  // namespace tolvane::staff
