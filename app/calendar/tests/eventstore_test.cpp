/*
 * Checks how appointments become calendar events and how the event store files them by day and
 * tells its listeners. CalendarEventRebuild takes an appointment list and a focus window, turns
 * the appointments that belong there into events and puts them into an AppointmentEventStore,
 * either from scratch or by applying the changes the list carries. The recurring yardstick is a
 * second store filled by a fresh rebuild: whatever path the first one took, its days must read the
 * same. Listening counts the notifications, so it has to be created after the initial fill, or
 * that fill would be counted too.
 */
#include "calendarevents/CalendarEvents.h"
#include "calendarevents/CalendarFormats.h"

#include <gtest/gtest.h>


#include <map>

namespace tolvane {
namespace {

DateTime storeAt(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

struct People {
  // Each person is filled in by a lambda that is called on the spot, because the object behind the
  // pointer is const and can't be changed afterwards.
  std::shared_ptr<const Therapist> therapist = std::make_shared<const Therapist>([] {
    Therapist t;
    t.id = 7;
    t.firstName = QStringLiteral("Lena");
    t.lastName = QStringLiteral("Kraus");
    return t;
  }());
  std::shared_ptr<const Patient> patient = std::make_shared<const Patient>([] {
    Patient p;
    p.id = 3;
    p.firstName = QStringLiteral("Jörg");
    p.lastName = QStringLiteral("Büchner");
    return p;
  }());
};

AppointmentPayload storeItem(qint64 id, const DateTime& start, int minutes, const QString& status = QStringLiteral("planned"),
                        bool blocker = false, bool deleted = false) {
  // Static, so the items made here point to the same therapist and, unless they are free slots,
  // the same patient. A free slot gets a placeholder patient instead, newly made on each call.
  static const People people;
  AppointmentWithDetails d;
  d.appointment.edit().id = id;
  d.appointment.edit().start = start;
  // The end follows from the start, so 0 minutes gives an appointment whose end equals its start,
  // which the zero-length case below relies on.
  d.appointment.edit().end = start.addSeconds(qint64(minutes) * 60);
  d.appointment.edit().status = status;
  d.appointment.edit().blocker = blocker;
  d.appointment.edit().deleted = deleted;
  d.appointment.edit().therapistId = 7;
  d.therapist = people.therapist;
  d.patient = blocker ? std::make_shared<const Patient>(blockerPlaceholderPatient()) : people.patient;
  return std::make_shared<const AppointmentWithDetails>(std::move(d));
}

AppointmentItems storeList(QList<AppointmentPayload> items, std::optional<ItemChanges> changes = std::nullopt) {
  // A list made without changes says nothing about how it differs from the one before, and the
  // rebuild then files everything anew. Tests that want the incremental path must pass an
  // ItemChanges.
  if (!changes) return AppointmentItems(std::move(items));
  return AppointmentItems(std::move(items), *changes);
}

// Counts the notifications of the days a grid listens to, and of the store.
struct Listening {
  explicit Listening(AppointmentEventStore& store, const QList<QDate>& days) {
    // The connections hang on the context member, so they end with this object and the lambdas
    // can't run on counters that are gone. The store may therefore outlive the listener.
    QObject::connect(&store, &CalendarEventStoreBase::changed, &context, [this] { ++storeCount; });
    for (const QDate& day : days) {
      const int key = ui::dayKey(day);
      // Each day gets its counter up front. Days that are not passed in are not listened to, so a
      // notification for them goes unnoticed here.
      counts[key] = 0;
      QObject::connect(&store.dayNotifier(day), &ui::DayChangeNotifier::changed, &context, [this, key] { ++counts[key]; });
    }
  }
  // The days told since the last call, ascending.
  QList<int> notifiedDays() {
    // Reading resets the day counters, so each call covers the steps since the one before;
    // storeCount is not reset and keeps adding up. A day told several times is listed once, and
    // the order comes from the map's sorted keys, such as 20250303 before 20250304.
    QList<int> keys;
    for (auto& [key, count] : counts) {
      if (count > 0) keys.append(key);
      count = 0;
    }
    return keys;
  }
  QObject context;
  int storeCount = 0;
  std::map<int, int> counts;
};

TEST(CalendarEventWindow, FocusWindowAndWhichAppointmentsBecomeEvents) {
  // The window runs from the first of the month before to the first of the fourth month after: 15
  // January 2025 gives 1 December 2024 to 1 May 2025. The day within the month doesn't matter, so
  // 20 January gives an equal window.
  const FocusWindow window = FocusWindow::around(storeAt(2025, 1, 15, 10));
  EXPECT_EQ(window.start, storeAt(2024, 12, 1));
  EXPECT_EQ(window.end, storeAt(2025, 5, 1));
  EXPECT_EQ(FocusWindow::around(storeAt(2025, 1, 20)), window);

  struct Case {
    const char* what;
    AppointmentPayload item;
    bool event;
  };
  // The window includes its start and excludes its end. Status matters as well: a no-show and a
  // late cancellation stay in the calendar, while the two other cancellations drop out.
  const Case cases[] = {
      {"starts at the window's start", storeItem(1, window.start, 30), true},
      {"starts at the window's end", storeItem(2, window.end, 30), false},
      {"ends before the window, started before", storeItem(3, window.start.addSeconds(-3600), 30), false},
      {"no-show", storeItem(4, storeAt(2025, 1, 10, 9), 30, QStringLiteral("didNotShowUp")), true},
      {"late cancellation", storeItem(5, storeAt(2025, 1, 10, 9), 30, QStringLiteral("canceledLate")), true},
      {"cancelled by the office", storeItem(6, storeAt(2025, 1, 10, 9), 30, QStringLiteral("canceledByOffice")), false},
      {"cancelled by the patient", storeItem(7, storeAt(2025, 1, 10, 9), 30, QStringLiteral("canceledByPatient")), false},
      {"soft-deleted", storeItem(8, storeAt(2025, 1, 10, 9), 30, QStringLiteral("planned"), false, true), false},
      {"zero length", storeItem(9, storeAt(2025, 1, 10, 9), 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(belongsInCalendar(c.item->appointment, window), c.event) << c.what;

  AppointmentEventStore store;
  CalendarEventRebuild rebuild(store);
  QList<AppointmentPayload> all;
  for (const Case& c : cases) all.append(c.item);
  // The return value is the number of events filed: the three cases marked true, which are ids 1,
  // 4 and 5.
  EXPECT_EQ(rebuild.rebuild(storeList(all), window), 3);
}

TEST(CalendarEventWindow, EventTextsOfATreatmentAndAFreeSlot) {
  const AppointmentEvent treatment = appointmentEventOf(storeItem(1, storeAt(2025, 3, 3, 9), 30));
  EXPECT_EQ(treatment.title, QStringLiteral("Jörg Büchner"));
  EXPECT_EQ(treatment.description, QStringLiteral("Behandlung mit Lena Kraus"));
  EXPECT_EQ(treatment.foldedTitle, foldUmlauts(QStringLiteral("Jörg Büchner")));
  EXPECT_EQ(treatment.date, storeAt(2025, 3, 3, 9));

  // For a free slot the patient's name is not used: the title is a fixed text and the description
  // names the therapist alone.
  const AppointmentEvent free = appointmentEventOf(storeItem(2, storeAt(2025, 3, 3, 9), 30, QStringLiteral("planned"), true));
  EXPECT_EQ(free.title, QStringLiteral("Freier Termin"));
  EXPECT_EQ(free.description, QStringLiteral("Freier Termin bei Lena Kraus"));
}

// A full build makes the texts of one patient's events once and of one
// therapist's (treatment or free slot) once: every event reads as the one
// made alone, and the events of one patient or one therapist share them.
TEST(CalendarEventWindow, TheEventsOfABuildShareTheirPatientsAndTherapistsTexts) {
  const auto therapist = [](qint64 id, const char* first, const char* last) {
    Therapist t;
    t.id = id;
    t.firstName = QString::fromUtf8(first);
    t.lastName = QString::fromUtf8(last);
    return std::make_shared<const Therapist>(t);
  };
  const auto patient = [](qint64 id, const char* first, const char* last) {
    Patient p;
    p.id = id;
    p.firstName = QString::fromUtf8(first);
    p.lastName = QString::fromUtf8(last);
    return std::make_shared<const Patient>(p);
  };
  const auto lena = therapist(7, "Lena", "Kraus"), tom = therapist(8, "Tom", "Öztürk");
  const auto joerg = patient(3, "Jörg", "Büchner"), anna = patient(4, "Anna", "Weiß");
  // The same name in another patient's row: its own title, the same text.
  const auto otherJoerg = patient(5, "Jörg", "Büchner");
  const auto free = std::make_shared<const Patient>(blockerPlaceholderPatient());
  struct Booked {
    std::shared_ptr<const Therapist> therapist;
    std::shared_ptr<const Patient> patient;
    bool blocker;
  };
  // The ids below are the position plus one, so the checks at the end read against this table: 1,
  // 3 and 6 share a patient object, 1, 2 and 6 a therapist's treatment text, and 7 has a patient
  // of the same name but another id.
  const QList<Booked> booked = {{lena, joerg, false}, {lena, anna, false}, {tom, joerg, false}, {lena, free, true},
                                {tom, free, true},    {lena, joerg, false}, {tom, otherJoerg, false}};
  QList<AppointmentPayload> items;
  for (qsizetype i = 0; i < booked.size(); ++i) {
    AppointmentWithDetails d;
    d.appointment.edit().id = i + 1;
    d.appointment.edit().start = storeAt(2025, 3, 3, 8 + int(i));
    d.appointment.edit().end = storeAt(2025, 3, 3, 8 + int(i), 30);
    d.appointment.edit().blocker = booked[i].blocker;
    d.appointment.edit().therapistId = *booked[i].therapist->id;
    d.therapist = booked[i].therapist;
    d.patient = booked[i].patient;
    items.append(std::make_shared<const AppointmentWithDetails>(std::move(d)));
  }
  AppointmentEventStore store;
  CalendarEventRebuild rebuild(store);
  ASSERT_EQ(rebuild.rebuild(storeList(items), FocusWindow::around(storeAt(2025, 3, 3))), booked.size());
  QHash<qint64, AppointmentEvent> byId;
  for (const AppointmentEvent& e : store.allEvents()) byId.insert(*(*e.payload)->appointment->id, e);
  ASSERT_EQ(byId.size(), booked.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    // An event made alone has no other event to share with, so it shows what the text must be,
    // whatever the build reused.
    const AppointmentEvent alone = appointmentEventOf(items[i]);
    const AppointmentEvent& built = byId.value(i + 1);
    EXPECT_EQ(built.title, alone.title);
    EXPECT_EQ(built.foldedTitle, alone.foldedTitle);
    EXPECT_EQ(built.description, alone.description);
  }
  // QString shares its buffer between copies, so equal data pointers mean one text that was made
  // once and copied. Equal content in two separately made strings has different pointers, which is
  // how events 1 and 7 can have equal titles and still not be the same.
  const auto same = [](const QString& a, const QString& b) { return a.constData() == b.constData(); };
  EXPECT_TRUE(same(byId[1].title, byId[3].title));
  EXPECT_TRUE(same(byId[1].foldedTitle, byId[6].foldedTitle));
  EXPECT_FALSE(same(byId[1].title, byId[2].title));
  EXPECT_FALSE(same(byId[1].title, byId[7].title));
  EXPECT_EQ(byId[1].title, byId[7].title);
  EXPECT_TRUE(same(byId[1].description, byId[2].description));
  // Both are treatments of the same patient, but by different therapists, so the description can't
  // be shared although the title is.
  EXPECT_FALSE(same(byId[1].description, byId[3].description));
  EXPECT_EQ(byId[4].description, QStringLiteral("Freier Termin bei Lena Kraus"));
  EXPECT_EQ(byId[5].description, QStringLiteral("Freier Termin bei Tom Öztürk"));
  EXPECT_EQ(byId[3].description, QStringLiteral("Behandlung mit Tom Öztürk"));
  EXPECT_EQ(byId[2].title, QStringLiteral("Anna Weiß"));
}

// ---- the store's own operations ----

AppointmentEvent eventAt(qint64 id, const DateTime& start) { return appointmentEventOf(storeItem(id, start, 30)); }

TEST(CalendarEventStore, ReplaceAllSortsEachDayAndKeepsTheGivenOrder) {
  AppointmentEventStore store;
  const QDate monday(2025, 3, 3);
  const QList<AppointmentEvent> events = {eventAt(1, storeAt(2025, 3, 3, 14)), eventAt(2, storeAt(2025, 3, 3, 9)),
                                          eventAt(3, storeAt(2025, 3, 4, 9))};
  store.replaceAll(events);
  const QList<AppointmentEvent> day = store.eventsOnDay(monday);
  ASSERT_EQ(day.size(), 2);
  EXPECT_EQ(day[0].start, storeAt(2025, 3, 3, 9));
  EXPECT_EQ(day[1].start, storeAt(2025, 3, 3, 14));
  // Sorting concerns the day lists alone: the day reads 09:00 before 14:00, while allEvents still
  // returns the events in the order they were handed over.
  EXPECT_EQ(store.allEvents(), events);
  EXPECT_EQ(store.dayKeys(), (QList<int>{20250303, 20250304}));
  EXPECT_EQ(store.appointmentsOnDay(QDate(2025, 3, 4)).size(), 1);
}

TEST(CalendarEventStore, ReplaceAllWithNothingTellsEveryDayThatHadEvents) {
  AppointmentEventStore store;
  store.replaceAll({eventAt(1, storeAt(2025, 3, 3, 9)), eventAt(2, storeAt(2025, 3, 4, 9)), eventAt(3, storeAt(2025, 3, 5, 9))});
  Listening listening(store, {QDate(2025, 3, 3), QDate(2025, 3, 4), QDate(2025, 3, 5), QDate(2025, 3, 6)});
  store.replaceAll({});
  // 6 March had no events before or after and hears nothing. The store's own signal comes once for
  // the whole call, not once per day.
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250303, 20250304, 20250305}));
  EXPECT_EQ(listening.storeCount, 1);
  EXPECT_TRUE(store.dayKeys().isEmpty());
}

TEST(CalendarEventStore, EventsAreFiledUnderTheirLocalDay) {
  AppointmentEventStore store;
  // 23:30 UTC on 2 March is already 3 March in Berlin.
  const DateTime lateUtc = DateTime::utc(2025, 3, 2, 23, 30);
  store.replaceAll({appointmentEventOf(storeItem(1, lateUtc, 30))});
  EXPECT_EQ(store.dayKeys(), QList<int>{20250303});
  EXPECT_EQ(store.eventsOnDay(QDate(2025, 3, 3)).size(), 1);
}

TEST(CalendarEventStore, RemoveEvent) {
  AppointmentEventStore store;
  const AppointmentEvent only = eventAt(1, storeAt(2025, 3, 3, 9));
  store.replaceAll({only, eventAt(2, storeAt(2025, 3, 4, 9))});
  Listening listening(store, {QDate(2025, 3, 3), QDate(2025, 3, 4)});

  // This event has the same day, time and texts as the one stored and differs in its appointment,
  // so removal must not go by time or title. When nothing matches, no signal is sent.
  store.removeEvent(eventAt(9, storeAt(2025, 3, 3, 9)));  // not in the store
  EXPECT_TRUE(listening.notifiedDays().isEmpty());
  EXPECT_EQ(listening.storeCount, 0);
  EXPECT_EQ(store.size(), 2);

  store.removeEvent(only);
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250303}));
  EXPECT_EQ(listening.storeCount, 1);
  // A day whose last event is removed disappears from the keys instead of staying behind with an
  // empty list.
  EXPECT_EQ(store.dayKeys(), (QList<int>{20250304}));
  EXPECT_EQ(store.allEvents().size(), 1);
}

TEST(CalendarEventStore, FilterAppliesToReadsAndTellsEveryDayWithEvents) {
  AppointmentEventStore store;
  store.replaceAll({eventAt(1, storeAt(2025, 3, 3, 9)), eventAt(2, storeAt(2025, 3, 3, 10)), eventAt(3, storeAt(2025, 3, 4, 9))});
  Listening listening(store, {QDate(2025, 3, 3), QDate(2025, 3, 4), QDate(2025, 3, 5)});
  store.setFilter([](const AppointmentEvent& e) { return (*e.payload)->appointment->id != 2; });
  // 4 March is told although the filter hides nothing there: setting a filter notifies the days
  // that have events without working out which of them look different. 5 March has none and stays
  // quiet.
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250303, 20250304}));
  EXPECT_EQ(store.eventsOnDay(QDate(2025, 3, 3)).size(), 1);
  // Passing false reads past the filter, and appointmentsOnDay ignores it as well, so hidden
  // events remain in the store.
  EXPECT_EQ(store.eventsOnDay(QDate(2025, 3, 3), false).size(), 2);
  EXPECT_EQ(store.appointmentsOnDay(QDate(2025, 3, 3)).size(), 2);
}

// The same list when the window moves on by a month: only the days of the
// events that leave or join are told, and the store holds what a full build
// of the moved window holds.
TEST(CalendarEventWindow, TheSameListInAMovedWindowFilesOnlyWhatLeavesOrJoins) {
  const QList<AppointmentPayload> rows = {
      storeItem(1, storeAt(2025, 2, 10, 9), 30),   // in March's window only
      storeItem(2, storeAt(2025, 4, 14, 9), 30),   // in both
      storeItem(3, storeAt(2025, 7, 7, 9), 30),    // in April's window only
      storeItem(4, storeAt(2025, 4, 15, 9), 30, QStringLiteral("canceledByPatient")),  // in neither
  };
  const AppointmentItems list = storeList(rows);
  // March's window is 1 February to 1 July and April's is 1 March to 1 August. They overlap from
  // March to June, and events in that stretch must stay untouched by the move.
  const FocusWindow march = FocusWindow::around(storeAt(2025, 3, 5));
  const FocusWindow april = FocusWindow::around(storeAt(2025, 4, 5));
  AppointmentEventStore store;
  CalendarEventRebuild rebuild(store);
  rebuild.rebuild(list, march);
  ASSERT_EQ(store.size(), 2);
  Listening listening(store, {QDate(2025, 2, 10), QDate(2025, 4, 14), QDate(2025, 4, 15), QDate(2025, 7, 7)});
  rebuild.rebuild(list, april);
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250210, 20250707}));
  AppointmentEventStore full;
  CalendarEventRebuild(full).rebuild(list, april);
  EXPECT_EQ(store.dayKeys(), full.dayKeys());
  for (const QDate& day : {QDate(2025, 4, 14), QDate(2025, 7, 7)}) EXPECT_EQ(store.eventsOnDay(day), full.eventsOnDay(day));
  // And back: the same as a full build of March again.
  rebuild.rebuild(list, march);
  // The earlier call reset the counters, so this list stems from the way back alone: the February
  // event joins again and the July one leaves.
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250210, 20250707}));
  EXPECT_EQ(store.size(), 2);
  EXPECT_EQ(store.eventsOnDay(QDate(2025, 2, 10)).size(), 1);
}

TEST(CalendarEventWindow, AMovedWindowWithManyEventsOnTheSameDaysFilesWhatAFullBuildFiles) {
  // Several events leave and join on each day, some at the same minute and
  // listed out of their order: the days read as a full build of the new
  // window reads them, and the days that stay are left alone.
  QList<AppointmentPayload> rows;
  // The ids count down while the list grows, so for the three rows at 09:00 the order by id is the
  // reverse of the list order. A tie settled differently from the full build would show in the
  // comparison.
  qint64 id = 100;
  for (const QDate& day : {QDate(2025, 2, 10), QDate(2025, 2, 11), QDate(2025, 7, 7), QDate(2025, 7, 8)})
    for (int hour : {11, 9, 9, 14, 9, 8})
      rows.append(storeItem(id--, storeAt(day.year(), day.month(), day.day(), hour), 30));
  rows.append(storeItem(1, storeAt(2025, 4, 14, 9), 30));  // in both windows
  const AppointmentItems list = storeList(rows);
  const FocusWindow march = FocusWindow::around(storeAt(2025, 3, 5));
  const FocusWindow april = FocusWindow::around(storeAt(2025, 4, 5));
  const QList<QDate> days = {QDate(2025, 2, 10), QDate(2025, 2, 11), QDate(2025, 4, 14), QDate(2025, 7, 7),
                             QDate(2025, 7, 8)};
  // Both directions run with a fresh store, so events join once at the later end and once at the
  // earlier end of the days already filed.
  for (const auto& [from, to] : {std::pair{march, april}, std::pair{april, march}}) {
    AppointmentEventStore store;
    CalendarEventRebuild rebuild(store);
    rebuild.rebuild(list, from);
    Listening listening(store, days);
    rebuild.rebuild(list, to);
    EXPECT_FALSE(listening.notifiedDays().contains(20250414));
    AppointmentEventStore full;
    CalendarEventRebuild(full).rebuild(list, to);
    EXPECT_EQ(store.size(), full.size());
    EXPECT_EQ(store.dayKeys(), full.dayKeys());
    for (const QDate& day : days) EXPECT_EQ(store.eventsOnDay(day), full.eventsOnDay(day)) << day.toString();
  }
}

// Moving away and back hands the events that left to the way back; an
// appointment changed while away (a new item under the same id) is filed as
// it is now, not as the event kept from before.
TEST(CalendarEventWindow, BackToAWindowAfterAChangeWhileAwayFilesWhatAFullBuildFiles) {
  QList<AppointmentPayload> rows = {
      storeItem(1, storeAt(2025, 2, 10, 9), 30), storeItem(2, storeAt(2025, 2, 11, 9), 30),
      storeItem(3, storeAt(2025, 4, 14, 9), 30), storeItem(4, storeAt(2025, 7, 7, 9), 30)};
  const FocusWindow march = FocusWindow::around(storeAt(2025, 3, 5));
  const FocusWindow april = FocusWindow::around(storeAt(2025, 4, 5));
  AppointmentEventStore store;
  CalendarEventRebuild rebuild(store);
  const AppointmentItems first = storeList(rows);
  rebuild.rebuild(first, march);
  rebuild.rebuild(first, april);
  rebuild.rebuild(first, march);  // back: the kept events
  rebuild.rebuild(first, april);
  rows[1] = storeItem(2, storeAt(2025, 2, 11, 15), 45);
  // The braces of ItemChanges hold whether the changes are known, then the ids changed, added and
  // removed. Here appointment 2 has changed.
  const AppointmentItems changed = storeList(rows, ItemChanges{true, {2}, {}, {}});
  rebuild.rebuild(changed, april);
  // The window is still April's, so the change is applied incrementally, although appointment 2 in
  // February lies outside it and no day changes. The event set aside for it is now out of date.
  ASSERT_TRUE(rebuild.lastWasIncremental());
  rebuild.rebuild(changed, march);
  EXPECT_FALSE(rebuild.lastWasIncremental());
  AppointmentEventStore full;
  CalendarEventRebuild(full).rebuild(changed, march);
  EXPECT_EQ(store.size(), full.size());
  EXPECT_EQ(store.dayKeys(), full.dayKeys());
  for (const QDate& day : {QDate(2025, 2, 10), QDate(2025, 2, 11), QDate(2025, 4, 14)})
    EXPECT_EQ(store.eventsOnDay(day), full.eventsOnDay(day)) << day.toString();
  const QList<AppointmentEvent> tuesday = store.eventsOnDay(QDate(2025, 2, 11));
  ASSERT_EQ(tuesday.size(), 1);
  // The event kept from before the change would start at 09:00; 15:00 proves that it was made from
  // the new item.
  EXPECT_EQ(tuesday[0].start, storeAt(2025, 2, 11, 15));
}

// ---- the calendar's incremental rebuild ----

class IncrementalRebuild : public ::testing::Test {
 protected:
  // Covers 1 February to 1 July, so the fixture's appointments are all inside it. The store is
  // declared before the rebuild, which takes it by reference and must not be constructed first.
  const FocusWindow window = FocusWindow::around(storeAt(2025, 3, 5));
  AppointmentEventStore store;
  CalendarEventRebuild rebuild{store};
  QList<AppointmentPayload> items = {storeItem(1, storeAt(2025, 3, 3, 9), 30), storeItem(2, storeAt(2025, 3, 3, 11), 30),
                                     storeItem(3, storeAt(2025, 3, 4, 9), 30), storeItem(4, storeAt(2025, 3, 5, 9), 30),
                                     storeItem(5, storeAt(2025, 3, 6, 9), 30)};
  const QList<QDate> week = {QDate(2025, 3, 3), QDate(2025, 3, 4), QDate(2025, 3, 5), QDate(2025, 3, 6),
                             QDate(2025, 3, 7)};

  // An incremental step needs an earlier build to start from, and this is it. Listeners are
  // created in the tests afterwards and so don't count it.
  void SetUp() override { rebuild.rebuild(storeList(items), window); }

  // The day lists a full build of the same list gives.
  void expectSameAsFullBuild() {
    // The comparison is built from items, so a test has to keep that list in step with whatever it
    // handed to the rebuild.
    AppointmentEventStore full;
    CalendarEventRebuild(full).rebuild(storeList(items), window);
    EXPECT_EQ(store.dayKeys(), full.dayKeys());
    for (const QDate& day : week) EXPECT_EQ(store.eventsOnDay(day), full.eventsOnDay(day)) << day.toString();
  }
};

TEST_F(IncrementalRebuild, OneChangedAppointmentTellsItsDayOnly) {
  Listening listening(store, week);
  // From 11:00 to 08:00 the appointment overtakes the one at 09:00, so the incremental path has to
  // reorder the day and not merely swap the event in place.
  items[1] = storeItem(2, storeAt(2025, 3, 3, 8), 45);  // earlier on the same day
  rebuild.rebuild(storeList(items, ItemChanges{true, {2}, {}, {}}), window);
  EXPECT_TRUE(rebuild.lastWasIncremental());
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250303}));
  EXPECT_EQ(listening.storeCount, 1);
  expectSameAsFullBuild();
}

TEST_F(IncrementalRebuild, AMoveAcrossDaysTellsItsTwoDays) {
  Listening listening(store, week);
  items[2] = storeItem(3, storeAt(2025, 3, 6, 8), 30);  // Tuesday to Thursday
  rebuild.rebuild(storeList(items, ItemChanges{true, {3}, {}, {}}), window);
  // Tuesday loses its sole event, so its key must go too, and on Thursday the new 08:00 event has
  // to land before the one at 09:00.
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250304, 20250306}));
  expectSameAsFullBuild();
}

TEST_F(IncrementalRebuild, AddedRemovedAndCancelledAppointments) {
  Listening listening(store, week);
  items.removeAt(3);                                                          // id 4, Wednesday
  items.append(storeItem(6, storeAt(2025, 3, 7, 9), 30));                               // Friday
  items[0] = storeItem(1, storeAt(2025, 3, 3, 9), 30, QStringLiteral("canceledByPatient"));  // leaves Monday
  // The cancelled appointment is still in the list and counts as changed, not removed; its event
  // has to go all the same because of its status. Monday keeps appointment 2.
  rebuild.rebuild(storeList(items, ItemChanges{true, {1}, {6}, {4}}), window);
  EXPECT_EQ(listening.notifiedDays(), (QList<int>{20250303, 20250305, 20250307}));
  expectSameAsFullBuild();
}

// A list of many chunks made from the one before, as the read model makes
// it; then the same list handed over once more (its changes name the list
// before it): the days hold what a full build files either way.
TEST_F(IncrementalRebuild, AChangeInALargeSharedListAndTheSameListAgain) {
  QList<AppointmentPayload> many;
  for (int i = 0; i < 1200; ++i) many.append(storeItem(100 + i, storeAt(2025, 3, 3 + i % 5, 8 + i % 9), 30));
  const AppointmentItems first = storeList(many);
  rebuild.rebuild(first, window);
  // Index 700 is id 800, filed on Monday 3 March at 15:00 (700 % 5 is 0, 700 % 9 is 7). The new
  // item moves it to Friday at 18:00.
  const qsizetype moved = 700;
  AppointmentItems::Builder next;
  next.appendRange(first, 0, moved);
  next.append(storeItem(100 + moved, storeAt(2025, 3, 7, 18), 15));
  // The ranges exclude their end, so 0 to 699, the new item and 701 to 1199 add up to 1200 again.
  next.appendRange(first, moved + 1, first.size());
  const AppointmentItems second = next.take(ItemChanges{true, {100 + moved}, {}, {}});
  many[moved] = second[moved];
  items = many;
  // In the second round the changes name id 800 although the store already has its new event.
  // Applying them again must replace that event and not add another, hence the size of 1200 both
  // times.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    rebuild.rebuild(second, window);
    EXPECT_TRUE(rebuild.lastWasIncremental());
    EXPECT_EQ(store.size(), 1200);
    expectSameAsFullBuild();
  }
}

TEST_F(IncrementalRebuild, NoChangesTellNobodyAndUnknownChangesOrAMovedWindowBuildEverything) {
  Listening listening(store, week);
  rebuild.rebuild(storeList(items, ItemChanges{true, {}, {}, {}}), window);
  EXPECT_TRUE(listening.notifiedDays().isEmpty());
  EXPECT_EQ(listening.storeCount, 0);

  rebuild.rebuild(storeList(items), window);
  EXPECT_FALSE(rebuild.lastWasIncremental());
  // Monday to Thursday have events and are told, although the list is the same as before: without
  // known changes the rebuild doesn't find out that nothing differs. Friday is empty.
  EXPECT_EQ(listening.notifiedDays().size(), 4);

  // A window four months on holds none of them.
  rebuild.rebuild(storeList(items, ItemChanges{true, {}, {}, {}}), FocusWindow::around(storeAt(2025, 9, 5)));
  EXPECT_FALSE(rebuild.lastWasIncremental());
  EXPECT_EQ(store.size(), 0);
}

// Away to a window months on and back: the days hold what a full build
// files, also for an appointment that changed meanwhile (a new item under
// the same id) and one that joined.
TEST_F(IncrementalRebuild, AWindowSeenAgainFilesWhatAFullBuildFiles) {
  items.append(storeItem(7, storeAt(2025, 9, 3, 9), 30));  // in the window months on
  rebuild.rebuild(storeList(items), window);
  rebuild.rebuild(storeList(items), FocusWindow::around(storeAt(2025, 9, 5)));
  // September's window begins on 1 August, so just appointment 7 is left.
  EXPECT_EQ(store.size(), 1);
  items[2] = storeItem(3, storeAt(2025, 3, 4, 14), 45);  // later the same Tuesday
  items.append(storeItem(8, storeAt(2025, 3, 7, 10), 30));
  // The list comes without changes, so nothing tells the rebuild that appointment 3 is a new item
  // or that 8 joined. It has to notice that itself and not file the event it had made for the old
  // item.
  rebuild.rebuild(storeList(items), window);
  EXPECT_FALSE(rebuild.lastWasIncremental());
  expectSameAsFullBuild();
  const QList<AppointmentEvent> tuesday = store.eventsOnDay(QDate(2025, 3, 4));
  ASSERT_EQ(tuesday.size(), 1);
  EXPECT_EQ(tuesday[0].start, storeAt(2025, 3, 4, 14));
}

}  // namespace
}  // namespace tolvane
