/*
 * Checks how a calendar store files events under their days, and how a day's past but still
 * planned appointments are counted. The ordering test loads differently shuffled lists into a
 * store and compares each day with a reference sort written here, then removes one id and compares
 * again. The counting test feeds the same appointments in as bare items and wrapped in events, and
 * expects equal answers from both forms. Fixtures lie in March 2025 in local time, with the clock
 * passed in as a fixed value, so results don't depend on when the tests run.
 */
#include "calendarevents/CalendarEvents.h"
#include "daylist/DayGroups.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane {
namespace {

DateTime orderAt(int day, int hour, int minute = 0) { return DateTime::local(2025, 3, day, hour, minute); }

// The end is set 30 minutes after the start, so a test places an appointment before or after a
// given moment through its start alone.
AppointmentPayload orderItem(std::optional<qint64> id, const DateTime& start, qint64 therapist = 1,
                        const QString& status = QStringLiteral("planned")) {
  AppointmentWithDetails d;
  d.appointment.edit().id = id;
  d.appointment.edit().start = start;
  d.appointment.edit().end = start.addSeconds(30 * 60);
  d.appointment.edit().status = status;
  d.appointment.edit().therapistId = therapist;
  return std::make_shared<const AppointmentWithDetails>(std::move(d));
}

// The payload gets the default therapist and status; a test that needs others must replace it.
AppointmentEvent orderEvent(std::optional<qint64> id, const DateTime& start, const QString& title = {}) {
  AppointmentEvent e;
  e.date = start;
  e.start = start;
  e.end = start.addSeconds(30 * 60);
  e.title = title;
  e.payload = orderItem(id, start);
  return e;
}

// The order a day must show: by start, then events with an id by id before
// those without, equal events as they arrived.
QList<AppointmentEvent> expectedDay(const QList<AppointmentEvent>& arrived, const QDate& day) {
  // Days are picked by date, while the sort below uses start; orderEvent sets both to the same
  // moment.
  QList<AppointmentEvent> out;
  for (const AppointmentEvent& e : arrived)
    if (calendarDayOf(e.date) == day) out.append(e);
  // The sort must be stable: events that tie on start and id keep their arrival order only because
  // of it.
  std::stable_sort(out.begin(), out.end(), [](const AppointmentEvent& a, const AppointmentEvent& b) {
    if (!a.start.isAtSameMomentAs(b.start)) return a.start.isBefore(b.start);
    const std::optional<qint64> ia = (*a.payload)->appointment->id;
    const std::optional<qint64> ib = (*b.payload)->appointment->id;
    if (ia.has_value() != ib.has_value()) return ia.has_value();
    // Two events without an id compare as equal here, so x, 3, y, 1 at one start becomes 1, 3, x,
    // y.
    return ia && *ia < *ib;
  });
  return out;
}

TEST(CalendarEventDays, EachDayHoldsItsEventsInOrderWhateverOrderTheyArriveIn) {
  struct Case {
    const char* name;
    QList<AppointmentEvent> events;
  };
  const Case cases[] = {
      {"in order", {orderEvent(1, orderAt(3, 8)), orderEvent(2, orderAt(3, 9)), orderEvent(3, orderAt(4, 8)), orderEvent(4, orderAt(4, 10))}},
      {"reversed", {orderEvent(4, orderAt(4, 10)), orderEvent(3, orderAt(4, 8)), orderEvent(2, orderAt(3, 9)), orderEvent(1, orderAt(3, 8))}},
      {"days interleaved", {orderEvent(1, orderAt(3, 9)), orderEvent(2, orderAt(4, 8)), orderEvent(3, orderAt(3, 8)), orderEvent(4, orderAt(4, 7))}},
      {"one start, ids out of order", {orderEvent(9, orderAt(3, 9)), orderEvent(2, orderAt(3, 9)), orderEvent(5, orderAt(3, 9)), orderEvent(1, orderAt(3, 8))}},
      {"one start, one id: as they arrived",
       {orderEvent(7, orderAt(3, 9), QStringLiteral("b")), orderEvent(7, orderAt(3, 9), QStringLiteral("a")), orderEvent(6, orderAt(3, 10)),
        orderEvent(7, orderAt(3, 9), QStringLiteral("c"))}},
      {"without an id after those with one",
       {orderEvent(std::nullopt, orderAt(3, 9), QStringLiteral("x")), orderEvent(3, orderAt(3, 9)),
        orderEvent(std::nullopt, orderAt(3, 9), QStringLiteral("y")), orderEvent(1, orderAt(3, 9))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppointmentEventStore store;
    store.replaceAll({orderEvent(50, orderAt(5, 9))});  // a day the new list no longer has
    store.replaceAll(c.events);
    // The full list keeps the order of arrival; only the per-day lists are sorted.
    EXPECT_EQ(store.allEvents(), c.events);
    EXPECT_TRUE(store.eventsOnDay(QDate(2025, 3, 5), false).isEmpty());
    for (const QDate& day : {QDate(2025, 3, 3), QDate(2025, 3, 4)})
      EXPECT_EQ(store.eventsOnDay(day, false), expectedDay(c.events, day)) << qPrintable(day.toString(Qt::ISODate));
    // The events are still found by id afterwards.
    const qint64 id = *(*c.events.last().payload)->appointment->id;
    QList<AppointmentEvent> rest = c.events;
    // Every event with the id goes, not just the last one: in the case with a repeated id 7, b, a
    // and c all leave and only 6 remains. Events without an id never match. The last event of each
    // case must have an id, as it is read unchecked.
    rest.removeIf([&](const AppointmentEvent& e) { return (*e.payload)->appointment->id == id; });
    // An id with no replacement event takes its events out of the store.
    store.patch({id}, {});
    for (const QDate& day : {QDate(2025, 3, 3), QDate(2025, 3, 4)})
      EXPECT_EQ(store.eventsOnDay(day, false), expectedDay(rest, day)) << qPrintable(day.toString(Qt::ISODate));
  }
}

// A day header asks whether any past appointment is still planned and how
// many of the shown therapists': of the day's items or of its events alike.
TEST(DayGroups, PastPlannedOfADayFromOnePass) {
  // At noon the 11:45 appointment is still running, as it ends at 12:15, so having started is not
  // enough to be past.
  const DateTime now = orderAt(3, 12);
  const QList<AppointmentPayload> day = {
      orderItem(1, orderAt(3, 8), 1),                               // past, therapist 1
      orderItem(2, orderAt(3, 9), 2),                               // past, therapist 2
      orderItem(3, orderAt(3, 11, 45), 1),                          // not ended
      orderItem(4, orderAt(3, 9), 1, QStringLiteral("completed")),  // has a status
  };
  QList<AppointmentEvent> events;
  for (const AppointmentPayload& i : day) {
    AppointmentEvent e = orderEvent(i->appointment->id, i->appointment->start);
    // Without this the event would keep orderEvent's own payload, planned and for therapist 1, and
    // the second and fourth appointments would be counted wrongly.
    e.payload = i;
    events.append(e);
  }
  struct Case {
    const char* name;
    QList<int> items;
    // No value means no filter, while an empty set means that no therapist is shown and the count
    // is 0. The filter narrows the count only: with items 1, 2, 3 and therapist 1, the past
    // planned visit of therapist 2 still makes any true.
    std::optional<QSet<qint64>> ids;
    bool any;
    int count;
  };
  const Case cases[] = {
      {"every therapist", {0, 1, 2, 3}, std::nullopt, true, 2},
      {"one of two", {0, 1, 2, 3}, QSet<qint64>{1}, true, 1},
      {"only another therapist's", {1, 2, 3}, QSet<qint64>{1}, true, 0},
      {"no therapist shown", {0, 1}, QSet<qint64>{}, true, 0},
      {"none past and planned", {2, 3}, std::nullopt, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<AppointmentPayload> someItems;
    QList<AppointmentEvent> someEvents;
    for (int i : c.items) {
      someItems.append(day[i]);
      someEvents.append(events[i]);
    }
    for (const PastPlanned& past : {pastPlannedOf(someItems, c.ids, now), pastPlannedOf(someEvents, c.ids, now)}) {
      EXPECT_EQ(past.any, c.any);
      EXPECT_EQ(past.count, c.count);
    }
    // The separate functions must agree with the combined result.
    EXPECT_EQ(hasPastPlanned(someItems, now), c.any);
    EXPECT_EQ(pastPlannedCount(someItems, c.ids, now), c.count);
  }
}

}  // namespace
}  // namespace tolvane
