/*
 * Checks the functions behind the day list, the bulk status action and the day's dialogs: grouping
 * by day, week headers, relative labels, counts, filters and German texts. What depends on the
 * present gets it as an argument, `now` or today's date, so results don't change with the day of
 * the run. The same therapist filter runs through several tests: std::nullopt means no filter,
 * while an empty set means nobody is selected and matches nothing. The texts are compared word for
 * word, so rewording one means changing it here too.
 */
#include "daylist/DayGroups.h"

#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

Shared<AppointmentWithDetails> sharedDetails(const Appointment& a) {
  return std::make_shared<const AppointmentWithDetails>(detailsOf(a));
}

// Defaults to a planned appointment of therapist 1, so a test names just what it varies.
Shared<AppointmentWithDetails> plannedGroupItem(qint64 id, const DateTime& start, int minutes, qint64 therapist = 1,
                                       const QString& status = QStringLiteral("planned")) {
  return sharedDetails(appointment(id, start, start.addSeconds(minutes * 60), status, therapist));
}

TEST(DayGroups, WeekHeadersAroundTheTurnOfTheWeek) {
  // Saturday 19, Sunday 20 (week 51) and Monday 21 December 2026 (week 52).
  const QList<Shared<AppointmentWithDetails>> list = {
      plannedGroupItem(1, at(2026, 12, 19, 9), 30), plannedGroupItem(2, at(2026, 12, 20, 9), 30), plannedGroupItem(3, at(2026, 12, 20, 11), 30),
      plannedGroupItem(4, at(2026, 12, 21, 8), 30)};
  const QList<AppointmentDayGroup> groups = groupAppointmentsByDay(list);
  // Four appointments make three groups, because the two on Sunday fall together.
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[1].date, QDate(2026, 12, 20));
  EXPECT_EQ(groups[1].appointments.size(), 2);
  EXPECT_EQ(groups[1].isoWeek, 51);
  EXPECT_EQ(groups[2].isoWeek, 52);
  // The first group opens a week in any case, having no group before it; the Monday does so
  // because its week number differs from the Sunday's.
  EXPECT_TRUE(opensListWeek(groups, 0));
  EXPECT_FALSE(opensListWeek(groups, 1));  // the Sunday shares the Saturday's header: a separator instead
  EXPECT_TRUE(opensListWeek(groups, 2));
  EXPECT_EQ(listWeekHeaderText(groups[2].isoWeek), QStringLiteral("KW 52"));
  // An unsorted list gives a day twice.
  EXPECT_EQ(groupAppointmentsByDay({list[1], list[3], list[2]}).size(), 3);
}

TEST(DayGroups, RelativeDayLabels) {
  EXPECT_EQ(relativeDayLabel(QDate(2026, 3, 4), QDate(2026, 3, 4)), QStringLiteral("Heute"));
  // Saturday 28 March 2026, the night before the clock change: Sunday is still tomorrow.
  EXPECT_EQ(relativeDayLabel(QDate(2026, 3, 29), QDate(2026, 3, 28)), QStringLiteral("Morgen"));
  // The clock goes back on 25 October 2026 in Central Europe. That day has 25 hours, and the next
  // one is still tomorrow.
  EXPECT_EQ(relativeDayLabel(QDate(2026, 10, 26), QDate(2026, 10, 25)), QStringLiteral("Morgen"));
  // These five days contain the 23 hour Sunday, so they last 119 hours. Whole blocks of 24 hours
  // would give 4; counting calendar days gives 5.
  EXPECT_EQ(relativeDayLabel(QDate(2026, 4, 2), QDate(2026, 3, 28)), QStringLiteral("in 5 Tagen"));
  EXPECT_EQ(appointmentCountText(1), QStringLiteral("1 Termin"));
  EXPECT_EQ(appointmentCountText(3), QStringLiteral("3 Termine"));
  // The relative label is passed in as shown in the list and appears in lower case within the
  // sentence.
  EXPECT_EQ(listDayHelpText(at(2026, 12, 14), QStringLiteral("Morgen"), 2),
            QStringLiteral("Montag, der 14. Dezember ist morgen: 2 Termine der gewählten Therapeuten. Rechts stehen "
                           "sie der Uhrzeit nach."));
}

TEST(DayGroups, EmptyListTexts) {
  EXPECT_EQ(emptyAppointmentListText(false), QStringLiteral("Keine anstehenden Termine."));
  EXPECT_EQ(emptyAppointmentListText(true), QStringLiteral("Keine passenden Termine gefunden."));
}

// An appointment counts when it has ended before `now`, still has the status "planned", is neither
// a blocker nor deleted, and belongs to a selected therapist.
TEST(DayGroups, PastPlannedCounts) {
  const DateTime now = at(2026, 3, 4, 12, 0);
  Appointment blocker = appointment(5, at(2026, 3, 4, 8), at(2026, 3, 4, 9));
  blocker.blocker = true;
  Appointment deleted = appointment(6, at(2026, 3, 4, 8), at(2026, 3, 4, 9));
  deleted.deleted = true;
  const QList<Shared<AppointmentWithDetails>> day = {
      plannedGroupItem(1, at(2026, 3, 4, 8), 30, 1),                                    // past, therapist 1
      plannedGroupItem(2, at(2026, 3, 4, 9), 30, 2),                                    // past, therapist 2
      plannedGroupItem(3, at(2026, 3, 4, 11, 45), 30, 1),                               // started, not ended
      plannedGroupItem(4, at(2026, 3, 4, 9), 30, 1, QStringLiteral("completed")),       // has a status
      sharedDetails(blocker), sharedDetails(deleted)};
  // Without a filter the first two count. With therapist 1 alone the second drops out, and with
  // nobody selected none is left.
  EXPECT_EQ(pastPlannedCount(day, std::nullopt, now), 2);
  EXPECT_EQ(pastPlannedCount(day, QSet<qint64>{1}, now), 1);
  EXPECT_EQ(pastPlannedCount(day, QSet<qint64>{}, now), 0);
  // Only unselected therapists' appointments are overdue: the header offers the bulk action, the count is zero.
  EXPECT_TRUE(hasPastPlanned(day, now));
  EXPECT_EQ(pastPlannedCount({day[1]}, QSet<qint64>{1}, now), 0);
  EXPECT_TRUE(hasPastPlanned({day[1]}, now));
  // Started, completed, a blocker, deleted: none is past and planned.
  EXPECT_FALSE(hasPastPlanned({day[2], day[3], day[4], day[5]}, now));
}

// The cases differ from the one that passes in one respect: an invoiced prescription, a therapist
// who isn't selected, or another day.
TEST(DayGroups, BulkCompletable) {
  const DateTime now = at(2026, 3, 4, 12, 0);
  const DateTime day = at(2026, 3, 4);
  Appointment billed = appointment(1, at(2026, 3, 4, 8), at(2026, 3, 4, 8, 30));
  // 40 is among the invoiced prescriptions and 41 is not; otherwise `billed` and `open` are the
  // same appointment.
  billed.prescriptionId = 40;
  Appointment open = billed;
  open.prescriptionId = 41;
  const Appointment yesterday = appointment(2, at(2026, 3, 3, 8), at(2026, 3, 3, 8, 30));
  const QSet<qint64> selected{1};
  const QSet<qint64> invoiced{40};
  EXPECT_FALSE(isBulkCompletable(detailsOf(billed), day, selected, invoiced, now));
  EXPECT_TRUE(isBulkCompletable(detailsOf(open), day, selected, invoiced, now));
  EXPECT_FALSE(isBulkCompletable(detailsOf(open), day, {2}, invoiced, now));
  // It is over and its prescription isn't invoiced, but it took place the day before the one being
  // completed.
  EXPECT_FALSE(isBulkCompletable(detailsOf(yesterday), day, selected, invoiced, now));
  // Billed, it still counts as past without status.
  EXPECT_EQ(pastPlannedCount({sharedDetails(billed)}, selected, now), 1);
}

TEST(DayGroups, CancelledAppointmentsOfADay) {
  shell::AppointmentsByDay byDay;
  const auto late = plannedGroupItem(1, at(2026, 3, 4, 9), 30, 1, QStringLiteral("canceledLate"));
  const auto other = plannedGroupItem(2, at(2026, 3, 4, 10), 30, 2, QStringLiteral("canceledByPatient"));
  // The map's key is the day's midnight.
  byDay[at(2026, 3, 4)] = {late, other};
  // Asked at 15:00, the function still finds the entry, so it reduces the time to the day before
  // looking it up.
  EXPECT_EQ(cancelledAppointmentsOn(byDay, at(2026, 3, 4, 15), std::nullopt).size(), 2);
  EXPECT_EQ(cancelledAppointmentsOn(byDay, at(2026, 3, 4), QSet<qint64>{2}), (QList<shell::SharedAppointment>{other}));
  EXPECT_TRUE(cancelledAppointmentsOn(byDay, at(2026, 3, 4), QSet<qint64>{}).isEmpty());
  // A day without an entry in the map gives an empty list.
  EXPECT_TRUE(cancelledAppointmentsOn(byDay, at(2026, 3, 5), std::nullopt).isEmpty());
}

TEST(DayGroups, DialogTexts) {
  EXPECT_EQ(cancelledDialogTitle(at(2026, 3, 5)), QStringLiteral("Abgesagte Termine am 05.03.2026"));
  EXPECT_EQ(cancelledDialogMessage(1),
            QStringLiteral("1 Termin abgesagt. Klick auf eine Zeile öffnet den Termin."));
  EXPECT_EQ(cancelledDialogMessage(2),
            QStringLiteral("2 Termine abgesagt. Klick auf eine Zeile öffnet den Termin."));
  // Zero has a sentence of its own and not "0 Termine".
  EXPECT_EQ(cancelledDialogMessage(0), QStringLiteral("An diesem Tag wurde kein Termin abgesagt."));
  EXPECT_EQ(dayNoteDialogTitle(at(2026, 3, 5)), QStringLiteral("Tagesnotiz 05.03.2026"));

  AppointmentWithDetails item = detailsOf(appointment(1, at(2026, 3, 5, 9, 5), at(2026, 3, 5, 9, 35),
                                                      QStringLiteral("canceledByPatient")));
  const CancelledRowTexts plain = cancelledRowTexts(item);
  EXPECT_EQ(plain.time, QStringLiteral("09:05"));
  EXPECT_EQ(plain.patient, QStringLiteral("Lena Böhm"));
  EXPECT_TRUE(plain.details.startsWith(QStringLiteral("Anna Berg · ")));
  // The reason for the cancellation comes last, after the therapist and whatever else the details
  // hold.
  item.appointment.edit().statusReason = QStringLiteral("krank");
  EXPECT_TRUE(cancelledRowTexts(item).details.endsWith(QStringLiteral(" · krank")));
}

}  // namespace
}  // namespace tolvane
