/*
 * Builds the cancelled-by-day lists and the requested count, either by a pass over the whole list
 * or by patching the last result. take() picks the way: it checks the new list against the one
 * kept from the last call, tries follow(), and otherwise uses countAll(), which rebuilds from
 * nothing. Both tallies patch alike: first they take out what removed and changed ids had
 * contributed, then they add what changed and added items contribute now. This works by id, so
 * countAll() also reports whether the counted items have unique ids.
 */
#include "calendar/AppointmentListTallies.h"

#include "calendarevents/CalendarEvents.h"
#include "calendar/CalendarNavigation.h"
#include "model/DomainRules.h"
#include "model/EnumInfo.h"

#include <algorithm>
#include <set>

namespace tolvane {

namespace {

bool countsAsCancelled(const AppointmentWithDetails& item) {
  const Appointment& a = item.appointment;
  return !a.deleted && !a.blocker && isCanceledStatus(a);
}

bool countsAsRequested(const AppointmentWithDetails& item) {
  return !item.appointment->deleted && appointmentStatusFromName(item.appointment) == AppointmentStatus::requested;
}

bool startsBefore(const AppointmentPayload& x, const AppointmentPayload& y) {
  return x->appointment->start.isBefore(y->appointment->start);
}

// The changes of `items` read against `previous`, the list seen last: the
// ids they name must add up to the new list's size.
bool changesApply(const AppointmentItems& previous, const AppointmentItems& items) {
  // Changed ids leave the size alone: 100 items with 2 removed and 3 added must give 101.
  const ItemChanges& changes = items.changes();
  return changes.known && previous.size() - changes.removed.size() + changes.added.size() == items.size();
}

// Few enough changes that following them costs less than a pass over
// every item: following looks each changed id up in sets and maps of its
// own, so a list that is mostly new (the whole list after the first view,
// a first load's) is counted whole.
bool fewChanges(const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  const qsizetype changed = changes.removed.size() + changes.changed.size() + changes.added.size();
  // 400 items allow 64 changes, since an eighth is only 50; 1000 items allow 125.
  return changed <= std::max<qsizetype>(64, items.size() / 8);
}

// The changed and added items by id; none when an id is not listed.
std::optional<QHash<qint64, AppointmentPayload>> changedItems(const AppointmentItems& previous,
                                                              const AppointmentItems& items) {
  const ChangedAppointmentItems found = changedAppointmentItems(previous, items);
  if (!found.complete) return std::nullopt;
  QHash<qint64, AppointmentPayload> byId;
  byId.reserve(found.items.size());
  for (const AppointmentPayload& item : found.items) byId.insert(*item->appointment->id, item);
  return byId;
}

}  // namespace

shell::AppointmentsByDay cancelledAppointmentsByDay(const AppointmentItems& items) {
  shell::AppointmentsByDay byDay;
  for (const AppointmentPayload& item : items)
    if (item && countsAsCancelled(*item)) byDay[calendarDay(item->appointment->start)].append(item);
  for (auto& [day, list] : byDay) std::stable_sort(list.begin(), list.end(), startsBefore);
  return byDay;
}

void AppointmentListTally::take(const AppointmentItems& items) {
  // follow() comes last because it edits the tally in place, and it needs previous_ to be the
  // older list still. If it gives up halfway, countAll() clears the leftovers.
  followed_ = seen_ && byId_ && changesApply(previous_, items) && fewChanges(items) && follow(previous_, items);
  if (!followed_) byId_ = countAll(items);
  previous_ = items;
  seen_ = true;
}

const shell::AppointmentsByDay& CancelledByDayTally::update(const AppointmentItems& items) {
  take(items);
  return byDay_;
}

bool CancelledByDayTally::countAll(const AppointmentItems& items) {
  byDay_ = cancelledAppointmentsByDay(items);
  dayOf_.clear();
  bool byId = true;
  for (const auto& [day, list] : byDay_) {
    for (const AppointmentPayload& item : list) {
      const std::optional<qint64>& id = item->appointment->id;
      // Two cancelled items with id 7, or one without an id, still land in the day lists, but the
      // next update must count everything: dayOf_ holds one day per id.
      if (!id || dayOf_.contains(*id)) byId = false;
      if (id) dayOf_.insert(*id, day);
    }
  }
  return byId;
}

bool CancelledByDayTally::follow(const AppointmentItems& previous, const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  const auto found = changedItems(previous, items);
  if (!found) return false;
  // The days whose order at one start must be read from the list.
  std::set<DateTime, shell::DayBefore> tiedDays;
  // Changed items leave their old day first, since their start or status may differ now. An id
  // without an entry was not counted as cancelled before.
  for (const QList<qint64>* ids : {&changes.removed, &changes.changed}) {
    for (qint64 id : *ids) {
      const auto was = dayOf_.constFind(id);
      if (was == dayOf_.cend()) continue;
      const auto day = byDay_.find(was.value());
      if (day != byDay_.end()) {
        day->second.removeIf([id](const AppointmentPayload& item) { return item->appointment->id == id; });
        // A full count makes no empty days, so a day that loses its last item goes too.
        if (day->second.isEmpty()) byDay_.erase(day);
      }
      dayOf_.erase(was);
    }
  }
  for (const QList<qint64>* ids : {&changes.changed, &changes.added}) {
    for (qint64 id : *ids) {
      const AppointmentPayload& item = found->value(id);
      if (!countsAsCancelled(*item)) continue;
      const DateTime day = calendarDay(item->appointment->start);
      QList<AppointmentPayload>& list = byDay_[day];
      // upper_bound lands behind equal starts, so checking the item before `at` is enough to find
      // a tie: with 9:00 and 10:00 kept, a new 10:00 goes last and marks the day. The check
      // precedes insert(), which invalidates `at`.
      const auto at = std::upper_bound(list.begin(), list.end(), item, startsBefore);
      // Another one at the same start: the list's order decides.
      if (at != list.begin() && !startsBefore(*(at - 1), item)) tiedDays.insert(day);
      list.insert(at, item);
      dayOf_.insert(id, day);
    }
  }
  if (tiedDays.empty()) return true;
  // Position in the new list by payload address, -1 until found. The pass below stops once all are
  // placed; a kept payload whose address is not in the list makes follow() give up.
  QHash<const AppointmentWithDetails*, qsizetype> place;
  for (const DateTime& day : tiedDays)
    for (const AppointmentPayload& item : byDay_[day]) place.insert(item.get(), -1);
  qsizetype missing = place.size();
  qsizetype i = 0;
  for (auto it = items.begin(); it != items.end() && missing > 0; ++it, ++i) {
    const auto p = place.find(it->get());
    if (p != place.end() && p.value() < 0) {
      p.value() = i;
      --missing;
    }
  }
  if (missing > 0) return false;
  for (const DateTime& day : tiedDays) {
    QList<AppointmentPayload>& list = byDay_[day];
    std::sort(list.begin(), list.end(), [&](const AppointmentPayload& x, const AppointmentPayload& y) {
      if (startsBefore(x, y)) return true;
      if (startsBefore(y, x)) return false;
      return place.value(x.get()) < place.value(y.get());
    });
  }
  return true;
}

int RequestedCountTally::update(const AppointmentItems& items) {
  take(items);
  return count_;
}

bool RequestedCountTally::countAll(const AppointmentItems& items) {
  count_ = 0;
  requested_.clear();
  bool byId = true;
  for (const AppointmentPayload& item : items) {
    if (!item || !countsAsRequested(*item)) continue;
    ++count_;
    // Items without an id are counted all the same; only following the next list's changes is
    // ruled out.
    const std::optional<qint64>& id = item->appointment->id;
    if (!id || requested_.contains(*id)) byId = false;
    if (id) requested_.insert(*id);
  }
  return byId;
}

bool RequestedCountTally::follow(const AppointmentItems& previous, const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  const auto found = changedItems(previous, items);
  if (!found) return false;
  // remove() tells whether the id was counted, and the count drops only then: a changed item that
  // stays requested takes 5 to 4 here and back to 5 below.
  for (const QList<qint64>* ids : {&changes.removed, &changes.changed})
    for (qint64 id : *ids)
      if (requested_.remove(id)) --count_;
  for (const QList<qint64>* ids : {&changes.changed, &changes.added}) {
    for (qint64 id : *ids) {
      if (!countsAsRequested(*found->value(id))) continue;
      requested_.insert(id);
      ++count_;
    }
  }
  return true;
}

}  // namespace tolvane
