#include "calendar/AppointmentListTallies.h"

#include "calendar/CalendarEvents.h"
#include "calendar/CalendarNavigation.h"
#include "model/DomainRules.h"
#include "model/EnumInfo.h"

#include <algorithm>
#include <set>

namespace tolvane {

namespace {

bool countsAsCancelled(const AppointmentWithDetails& item) {
  const Appointment& a = item.appointment;
  return !a.deleted && !a.blocker && isCancelledStatus(a.status);
}

bool countsAsRequested(const AppointmentWithDetails& item) {
  return !item.appointment.deleted && appointmentStatusFromName(item.appointment) == AppointmentStatus::requested;
}

bool startsBefore(const AppointmentPayload& x, const AppointmentPayload& y) {
  return x->appointment.start.isBefore(y->appointment.start);
}

// The changes of `items` read against `previous`, the list seen last: the
// ids they name must add up to the new list's size.
bool changesApply(const AppointmentItems& previous, const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  return changes.known && previous.size() - changes.removed.size() + changes.added.size() == items.size();
}

// The items of the changed and added ids. A changed or added item is a new
// object, so it sits in a chunk the list before did not have: those chunks
// are looked at first, the rest only for what is still missing. None when
// an id is not listed.
std::optional<QHash<qint64, AppointmentPayload>> changedItems(const AppointmentItems& previous,
                                                              const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  QSet<qint64> wanted;
  for (const QList<qint64>* ids : {&changes.changed, &changes.added})
    for (qint64 id : *ids) wanted.insert(id);
  QHash<qint64, AppointmentPayload> found;
  if (wanted.isEmpty()) return found;
  found.reserve(wanted.size());
  auto take = [&](const AppointmentPayload& item) {
    if (item && item->appointment.id && wanted.remove(*item->appointment.id)) found.insert(*item->appointment.id, item);
  };
  QSet<const void*> known;
  known.reserve(previous.chunkCount());
  for (qsizetype c = 0; c < previous.chunkCount(); ++c) known.insert(previous.chunk(c).get());
  for (qsizetype c = 0; c < items.chunkCount() && !wanted.isEmpty(); ++c) {
    if (known.contains(items.chunk(c).get())) continue;
    for (const AppointmentPayload& item : *items.chunk(c)) take(item);
  }
  for (auto it = items.begin(); it != items.end() && !wanted.isEmpty(); ++it) take(*it);
  if (!wanted.isEmpty()) return std::nullopt;
  return found;
}

}  // namespace

bool isCancelledStatus(const QString& status) {
  return status == enumName(AppointmentStatus::canceledByOffice) ||
         status == enumName(AppointmentStatus::canceledByPatient) ||
         status == enumName(AppointmentStatus::canceledLate);
}

shell::AppointmentsByDay cancelledAppointmentsByDay(const AppointmentItems& items) {
  shell::AppointmentsByDay byDay;
  for (const AppointmentPayload& item : items)
    if (item && countsAsCancelled(*item)) byDay[calendarDay(item->appointment.start)].append(item);
  for (auto& [day, list] : byDay) std::stable_sort(list.begin(), list.end(), startsBefore);
  return byDay;
}

const shell::AppointmentsByDay& CancelledByDayTally::update(const AppointmentItems& items) {
  followed_ = seen_ && byId_ && changesApply(previous_, items) && follow(items);
  if (!followed_) countAll(items);
  previous_ = items;
  seen_ = true;
  return byDay_;
}

void CancelledByDayTally::countAll(const AppointmentItems& items) {
  byDay_ = cancelledAppointmentsByDay(items);
  dayOf_.clear();
  byId_ = true;
  for (const auto& [day, list] : byDay_) {
    for (const AppointmentPayload& item : list) {
      const std::optional<qint64>& id = item->appointment.id;
      if (!id || dayOf_.contains(*id)) byId_ = false;
      if (id) dayOf_.insert(*id, day);
    }
  }
}

bool CancelledByDayTally::follow(const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  const auto found = changedItems(previous_, items);
  if (!found) return false;
  // The days whose order at one start must be read from the list.
  std::set<DateTime, shell::DayBefore> tiedDays;
  for (const QList<qint64>* ids : {&changes.removed, &changes.changed}) {
    for (qint64 id : *ids) {
      const auto was = dayOf_.constFind(id);
      if (was == dayOf_.cend()) continue;
      const auto day = byDay_.find(was.value());
      if (day != byDay_.end()) {
        day->second.removeIf([id](const AppointmentPayload& item) { return item->appointment.id == id; });
        if (day->second.isEmpty()) byDay_.erase(day);
      }
      dayOf_.erase(was);
    }
  }
  for (const QList<qint64>* ids : {&changes.changed, &changes.added}) {
    for (qint64 id : *ids) {
      const AppointmentPayload& item = found->value(id);
      if (!countsAsCancelled(*item)) continue;
      const DateTime day = calendarDay(item->appointment.start);
      QList<AppointmentPayload>& list = byDay_[day];
      const auto at = std::upper_bound(list.begin(), list.end(), item, startsBefore);
      // Another one at the same start: the list's order decides.
      if (at != list.begin() && !startsBefore(*(at - 1), item)) tiedDays.insert(day);
      list.insert(at, item);
      dayOf_.insert(id, day);
    }
  }
  if (tiedDays.empty()) return true;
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
  followed_ = seen_ && byId_ && changesApply(previous_, items) && follow(items);
  if (!followed_) countAll(items);
  previous_ = items;
  seen_ = true;
  return count_;
}

void RequestedCountTally::countAll(const AppointmentItems& items) {
  count_ = 0;
  requested_.clear();
  byId_ = true;
  for (const AppointmentPayload& item : items) {
    if (!item || !countsAsRequested(*item)) continue;
    ++count_;
    const std::optional<qint64>& id = item->appointment.id;
    if (!id || requested_.contains(*id)) byId_ = false;
    if (id) requested_.insert(*id);
  }
}

bool RequestedCountTally::follow(const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  const auto found = changedItems(previous_, items);
  if (!found) return false;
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
