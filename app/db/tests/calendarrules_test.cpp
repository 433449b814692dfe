/*
 * Exercises the calendar's ordering and selection rules on appointments built in memory: which
 * ones take part in a day, how they are sorted, which therapist columns count as visible, which
 * item lies nearest to a time, and how a selected item is refreshed. No database is opened; lists
 * go in as arguments and the returned value is checked. Most expectations compare ids only, so a
 * failure shows directly which item moved.
 */
#include "db/CalendarRules.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tolvane;
using namespace tolvane::db;

namespace {

std::shared_ptr<const Therapist> rulesTherapist(std::optional<qint64> id) {
  auto t = std::make_shared<Therapist>();
  t->id = id;
  return t;
}

// Items last 30 minutes and get a prescription id, because an item without one is left out of the
// day order. Tests that need a blocker or a deleted item change a finished one.
AppointmentWithDetails rulesItem(qint64 id, std::optional<qint64> therapistId, int hour, int minute, int day = 10) {
  AppointmentWithDetails w;
  w.appointment.edit().id = id;
  w.appointment.edit().prescriptionId = 100 + id;
  w.appointment.edit().start = DateTime::local(2024, 6, day, hour, minute);
  w.appointment.edit().end = w.appointment->start.addSeconds(1800);
  w.therapist = rulesTherapist(therapistId);
  w.patient = std::make_shared<Patient>();
  return w;
}

// Dereferences the id unchecked, so each item passed in must have one.
QList<qint64> rulesIds(const QList<AppointmentWithDetails>& l) {
  QList<qint64> out;
  for (const auto& w : l) out << *w.appointment->id;
  return out;
}

TEST(CalendarRules, DayOrderIsByStartThenByVisibleColumn) {
  const VisibleTherapistIds visible{1, 2};  // columns A, B
  const QList<AppointmentWithDetails> items{
      rulesItem(1, 2, 9, 0),   // B at 09:00
      rulesItem(2, 1, 9, 0),   // A at 09:00
      rulesItem(3, 7, 9, 0),   // not visible at 09:00
      rulesItem(4, 2, 8, 30),  // earlier start wins over the column
  };
  // 08:30 comes first; at 09:00 therapist 1 (first column) precedes therapist 2, and therapist 7,
  // who has no column, goes last.
  EXPECT_EQ(rulesIds(orderDayAppointments(items, visible)), (QList<qint64>{4, 2, 1, 3}));
  EXPECT_LT(compareInDayOrder(items[1], items[0], visible), 0);
  EXPECT_EQ(compareInDayOrder(items[0], items[0], visible), 0);
}

TEST(CalendarRules, BlockersDeletedAndUnprescribedAppointmentsTakeNoPart) {
  auto blocker = rulesItem(1, 1, 9, 0);
  blocker.appointment.edit().blocker = true;
  auto deleted = rulesItem(2, 1, 9, 0);
  deleted.appointment.edit().deleted = true;
  auto unprescribed = rulesItem(3, 1, 9, 0);
  unprescribed.appointment.edit().prescriptionId.reset();
  const auto kept = rulesItem(4, 1, 9, 0);
  // Each dropped item differs from the kept one in a single property besides its id.
  EXPECT_EQ(rulesIds(orderDayAppointments({blocker, deleted, unprescribed, kept}, {1})), (QList<qint64>{4}));
}

TEST(CalendarRules, VisibleIdsAreTheSelectedOrElseAllTherapists) {
  Therapist a, b, noId;
  a.id = 1;
  b.id = 2;
  // A therapist without an id still takes a place in the list, as an empty entry.
  EXPECT_EQ(visibleTherapistIds({}, {a, b, noId}), (VisibleTherapistIds{1, 2, std::nullopt}));
  EXPECT_EQ(visibleTherapistIds({b}, {a, b}), (VisibleTherapistIds{2}));
}

TEST(CalendarRules, NearestByTimeOfDayPrefersTheFirstOnATie) {
  struct Case {
    QList<AppointmentWithDetails> items;
    int target;
    qint64 expected;
  };
  const Case cases[] = {
      {{rulesItem(1, 1, 9, 30), rulesItem(2, 1, 10, 30)}, 10 * 60, 1},  // both 30 minutes away
      {{rulesItem(1, 1, 9, 30), rulesItem(2, 1, 10, 20)}, 10 * 60, 2},
      {{rulesItem(1, 1, 8, 0), rulesItem(2, 1, 10, 0, 17)}, 10 * 60, 2},  // another date at the same time: distance 0
      {{rulesItem(1, 1, 23, 59)}, 0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(*nearestByTimeOfDay(c.items, c.target).appointment->id, c.expected);
  EXPECT_THROW(nearestByTimeOfDay({}, 600), std::invalid_argument);
}

TEST(CalendarRules, MinuteOfDayIsInTheDateTimesOwnZone) {
  EXPECT_EQ(minuteOfDay(DateTime::local(2024, 6, 10, 10, 15)), 615);
  EXPECT_EQ(minuteOfDay(DateTime::utc(2024, 6, 10, 10, 15)), 615);
  // 10:15 UTC is 12:15 local, so 12 * 60 + 15 = 735; this needs a local zone two hours ahead of
  // UTC.
  EXPECT_EQ(minuteOfDay(DateTime::utc(2024, 6, 10, 10, 15).toLocal()), 735);  // summer time in Berlin
}

TEST(CalendarRules, RefreshTakesTheFresherAppointmentOfTheSameId) {
  const auto selected = rulesItem(5, 1, 9, 0);
  Appointment fresher = selected.appointment;
  fresher.note = QStringLiteral("verschoben");
  Appointment other = rulesItem(6, 1, 9, 0).appointment;

  const auto refreshed = refreshSelectedAppointment(selected, {other, fresher});
  EXPECT_EQ(refreshed.appointment->note, QStringLiteral("verschoben"));
  EXPECT_EQ(refreshed.therapist, selected.therapist);  // the rest is kept

  // Not in the list (e.g. soft-deleted meanwhile): the old copy stays.
  EXPECT_FALSE(refreshSelectedAppointment(selected, {other}).appointment->note.has_value());

  // Without an id nothing can match, so the note stays unset.
  auto withoutId = selected;
  withoutId.appointment.edit().id.reset();
  EXPECT_FALSE(refreshSelectedAppointment(withoutId, {fresher}).appointment->note.has_value());
}

}  // namespace
