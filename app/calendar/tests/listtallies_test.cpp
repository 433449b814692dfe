#include "calendar/AppointmentListTallies.h"
#include "calendarevents/CalendarEvents.h"
#include "calendar/CalendarScreenRules.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

DateTime talliesAt(int d, int h, int min = 0) { return DateTime::local(2025, 3, d, h, min); }

AppointmentPayload talliesItem(qint64 id, const DateTime& start, const QString& status, bool deleted = false,
                        bool blocker = false) {
  AppointmentWithDetails d;
  d.appointment.edit().id = id;
  d.appointment.edit().start = start;
  d.appointment.edit().end = start.addSeconds(1800);
  d.appointment.edit().status = status;
  d.appointment.edit().deleted = deleted;
  d.appointment.edit().blocker = blocker;
  d.appointment.edit().therapistId = 1 + id % 3;
  return std::make_shared<const AppointmentWithDetails>(std::move(d));
}

const QString kPlanned = QStringLiteral("planned");
const QString kRequested = QStringLiteral("requested");
const QString byPatient = QStringLiteral("canceledByPatient");
const QString kLate = QStringLiteral("canceledLate");

// The day's ids in the map's order, day by day.
QList<QPair<QString, QList<qint64>>> idsByDay(const shell::AppointmentsByDay& byDay) {
  QList<QPair<QString, QList<qint64>>> out;
  for (const auto& [day, list] : byDay) {
    QList<qint64> ids;
    for (const AppointmentPayload& a : list) ids.append(*a->appointment->id);
    out.append({day.toString(), ids});
  }
  return out;
}

// A practice's list of a few chunks, in id order: every day of March a
// run of planned and requested appointments, some cancelled ones among
// them, several at the same start so that the list's order decides.
QList<AppointmentPayload> talliesPractice() {
  QList<AppointmentPayload> items;
  for (qint64 id = 1; id <= 900; ++id) {
    const int day = 1 + int(id % 28);
    const int hour = 8 + int(id / 28 % 10);
    QString status = id % 9 == 0 ? kRequested : kPlanned;
    if (id % 7 == 0) status = id % 2 ? byPatient : kLate;
    items.append(talliesItem(id, talliesAt(day, hour), status));
  }
  return items;
}

// The next list made from the one before as the read models make it: the
// items it keeps come from it (whole chunks stay shared), the changes are
// read by item.
AppointmentItems nextItems(const AppointmentItems& before, const QList<AppointmentPayload>& items) {
  QHash<const AppointmentWithDetails*, qsizetype> placeBefore;
  for (qsizetype i = 0; i < before.size(); ++i) placeBefore.insert(before[i].get(), i);
  AppointmentItems::Builder b;
  for (const AppointmentPayload& a : items) {
    const auto was = placeBefore.constFind(a.get());
    if (was != placeBefore.cend())
      b.appendFrom(before, was.value());
    else
      b.append(a);
  }
  AppointmentItems out = b.take();
  const auto changes = changesByItem(before, out, [](const AppointmentWithDetails& a) { return *a.appointment->id; });
  EXPECT_TRUE(changes.has_value());
  out.setChanges(*changes);
  return out;
}

qsizetype placeOf(const QList<AppointmentPayload>& items, qint64 id) {
  for (qsizetype i = 0; i < items.size(); ++i)
    if (items[i]->appointment->id == id) return i;
  return -1;
}

void replace(QList<AppointmentPayload>& items, qint64 id, AppointmentPayload by) { items[placeOf(items, id)] = std::move(by); }

// Both tallies updated with `list` give what a full pass over it gives,
// having followed its changes or counted it whole as `followed` says.
void expectTalliesOf(const AppointmentItems& list, CancelledByDayTally& cancelled, RequestedCountTally& requests,
                     bool followed) {
  EXPECT_EQ(idsByDay(cancelled.update(list)), idsByDay(cancelledAppointmentsByDay(list)));
  EXPECT_EQ(cancelled.followedChanges(), followed);
  EXPECT_EQ(requests.update(list), requestedAppointmentCount(list));
  EXPECT_EQ(requests.followedChanges(), followed);
}

TEST(AppointmentListTallies, FollowingTheChangesGivesWhatAFullPassGives) {
  struct Step {
    const char* what;
    std::function<void(QList<AppointmentPayload>&)> edit;
  };
  // Id 14 is cancelled (late) on the 15th at 8:00; 7 (by the patient) on
  // the 8th at 8:00; 21 (by the patient) on the 22nd at 8:00.
  const Step steps[] = {
      {"planned to cancelled, at the start of another cancelled one",
       [](auto& items) { replace(items, 43, talliesItem(43, talliesAt(15, 8), byPatient)); }},
      {"cancelled to planned", [](auto& items) { replace(items, 14, talliesItem(14, talliesAt(15, 8), kPlanned)); }},
      {"cancelled again, at a start two others hold",
       [](auto& items) { replace(items, 14, talliesItem(14, talliesAt(15, 8), kLate)); }},
      {"cancelled one moved to another day", [](auto& items) { replace(items, 21, talliesItem(21, talliesAt(3, 17), kLate)); }},
      {"cancelled one moved within its day before the others",
       [](auto& items) { replace(items, 7, talliesItem(7, talliesAt(8, 7, 30), byPatient)); }},
      {"cancelled one added early in the list at a taken start",
       [](auto& items) { items.insert(5, talliesItem(1001, talliesAt(15, 8), byPatient)); }},
      {"cancelled one added at the end", [](auto& items) { items.append(talliesItem(1002, talliesAt(28, 12), kLate)); }},
      {"cancelled one removed", [](auto& items) { items.removeAt(placeOf(items, 14)); }},
      {"the last of a day removed", [](auto& items) { items.removeAt(placeOf(items, 21)); }},
      {"cancelled one marked deleted", [](auto& items) { replace(items, 28, talliesItem(28, talliesAt(1, 9), byPatient, true)); }},
      {"cancelled one a free slot", [](auto& items) { replace(items, 35, talliesItem(35, talliesAt(8, 9), kLate, false, true)); }},
      {"cancelled free slot added", [](auto& items) { items.append(talliesItem(1003, talliesAt(4, 9), kLate, false, true)); }},
      {"planned to requested", [](auto& items) { replace(items, 2, talliesItem(2, talliesAt(3, 8), kRequested)); }},
      {"requested to planned", [](auto& items) { replace(items, 9, talliesItem(9, talliesAt(10, 8), kPlanned)); }},
      {"requested one deleted", [](auto& items) { replace(items, 18, talliesItem(18, talliesAt(19, 8), kRequested, true)); }},
      {"requested one added and one removed",
       [](auto& items) {
         items.append(talliesItem(1004, talliesAt(5, 10), kRequested));
         items.removeAt(placeOf(items, 27));
       }},
      {"several at once",
       [](auto& items) {
         replace(items, 56, talliesItem(56, talliesAt(2, 9), kPlanned));
         replace(items, 50, talliesItem(50, talliesAt(15, 8), kLate));
         items.insert(300, talliesItem(1005, talliesAt(2, 9), byPatient));
         items.removeAt(placeOf(items, 63));
       }},
  };
  QList<AppointmentPayload> items = talliesPractice();
  AppointmentItems list(items);
  CancelledByDayTally cancelled;
  RequestedCountTally requests;
  EXPECT_EQ(idsByDay(cancelled.update(list)), idsByDay(cancelledAppointmentsByDay(list)));
  EXPECT_EQ(requests.update(list), requestedAppointmentCount(list));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.edit(items);
    list = nextItems(list, items);
    ASSERT_TRUE(list.changes().known);
    expectTalliesOf(list, cancelled, requests, true);
  }
}

TEST(AppointmentListTallies, AListWithoutKnownChangesOrOfAnotherStreamIsCountedWhole) {
  QList<AppointmentPayload> items = talliesPractice();
  const AppointmentItems first(items);
  CancelledByDayTally cancelled;
  RequestedCountTally requests;
  cancelled.update(first);
  requests.update(first);

  // Unknown changes.
  replace(items, 43, talliesItem(43, talliesAt(15, 8), byPatient));
  replace(items, 9, talliesItem(9, talliesAt(10, 8), kPlanned));
  const AppointmentItems unknown(items);
  EXPECT_EQ(idsByDay(cancelled.update(unknown)), idsByDay(cancelledAppointmentsByDay(unknown)));
  EXPECT_FALSE(cancelled.followedChanges());
  EXPECT_EQ(requests.update(unknown), requestedAppointmentCount(unknown));
  EXPECT_FALSE(requests.followedChanges());

  // Changes against a list these never saw: the named item is not in it,
  // or the sizes do not add up.
  QList<AppointmentPayload> other = talliesPractice();
  replace(other, 14, talliesItem(14, talliesAt(15, 8), kPlanned));
  const AppointmentItems named(other, ItemChanges{true, {2000}, {}, {}});
  EXPECT_EQ(idsByDay(cancelled.update(named)), idsByDay(cancelledAppointmentsByDay(named)));
  EXPECT_FALSE(cancelled.followedChanges());
  other.append(talliesItem(1001, talliesAt(20, 9), kRequested));
  const AppointmentItems grown(other, ItemChanges{true, {}, {}, {}});
  EXPECT_EQ(requests.update(grown), requestedAppointmentCount(grown));
  EXPECT_FALSE(requests.followedChanges());
}

TEST(AppointmentListTallies, AListThatIsMostlyNewIsCountedWholeAndTheNextChangeFollowedAgain) {
  // The first view's few items, then the whole list with its changes
  // known (the rest of it added), as after a first load.
  QList<AppointmentPayload> items = talliesPractice();
  const QList<AppointmentPayload> firstView = items.mid(0, 40);
  AppointmentItems list(firstView);
  CancelledByDayTally cancelled;
  RequestedCountTally requests;
  cancelled.update(list);
  requests.update(list);
  list = nextItems(list, items);
  ASSERT_TRUE(list.changes().known);
  expectTalliesOf(list, cancelled, requests, false);

  replace(items, 43, talliesItem(43, talliesAt(15, 8), byPatient));
  items.append(talliesItem(1001, talliesAt(20, 9), kRequested));
  list = nextItems(list, items);
  expectTalliesOf(list, cancelled, requests, true);
}

}  // namespace
}  // namespace tolvane
