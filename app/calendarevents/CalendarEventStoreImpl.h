#pragma once
// The bodies of CalendarEventStore<P>. Include only from the .cpp file that
// instantiates a payload (`template class CalendarEventStore<MyPayload>;`).

#include "calendarevents/CalendarEventStore.h"

#include <algorithm>
#include <vector>

namespace tolvane {

template <class P>
CalendarEventStore<P>::CalendarEventStore(IdOf idOf, QObject* parent)
    : CalendarEventStoreBase(parent), idOf_(std::move(idOf)) {}

template <class P>
void CalendarEventStore<P>::initialize() {
  days_.clear();
  keysById_.clear();
  all_ = QList<Event>();
  count_ = 0;
  filter_ = {};
  ++filterCount_;
}

template <class P>
bool CalendarEventStore<P>::before(const Event& a, const Event& b) const {
  if (!a.start.isAtSameMomentAs(b.start)) return a.start.isBefore(b.start);
  if (!idOf_) return false;
  const std::optional<qint64> ia = idOf_(a);
  const std::optional<qint64> ib = idOf_(b);
  // Events without an id after those with one.
  if (ia.has_value() != ib.has_value()) return ia.has_value();
  return ia && *ia < *ib;
}

template <class P>
void CalendarEventStore<P>::file(const Event& event, QSet<int>& touched) {
  const int key = dayKeyOf(event.date);
  Day& day = days_[key];
  // After every event that does not come later: equal events keep the
  // order in which they arrived.
  const auto at = std::upper_bound(day.begin(), day.end(), event,
                                   [this](const Event& a, const Event& b) { return before(a, b); });
  day.insert(at, event);
  if (idOf_)
    if (const std::optional<qint64> id = idOf_(event)) keysById_[*id].append(key);
  ++count_;
  touched.insert(key);
}

template <class P>
void CalendarEventStore<P>::sortDay(Day& day) const {
  const auto inOrder = [this](const Event& a, const Event& b) { return before(a, b); };
  if (std::is_sorted(day.cbegin(), day.cend(), inOrder)) return;
  // The events' places are sorted, not the events: an event is large to move.
  std::vector<Event*> order;
  order.reserve(size_t(day.size()));
  for (Event& event : day) order.push_back(&event);
  std::stable_sort(order.begin(), order.end(), [&](const Event* a, const Event* b) { return inOrder(*a, *b); });
  Day sorted;
  sorted.reserve(day.size());
  for (Event* event : order) sorted.append(std::move(*event));
  day = std::move(sorted);
}

template <class P>
void CalendarEventStore<P>::replaceAll(const QList<Event>& events) {
  QSet<int> touched;
  for (auto it = days_.cbegin(); it != days_.cend(); ++it) touched.insert(it.key());
  days_.clear();
  keysById_.clear();
  if (idOf_) keysById_.reserve(events.size());
  count_ = 0;
  // Events of one day mostly follow each other.
  int lastKey = 0;
  Day* last = nullptr;
  for (const Event& event : events) {
    const int key = dayKeyOf(event.date);
    if (!last || key != lastKey) {
      last = &days_[key];
      lastKey = key;
    }
    last->append(event);
    if (idOf_)
      if (const std::optional<qint64> id = idOf_(event)) keysById_[*id].append(key);
    ++count_;
  }
  for (auto it = days_.begin(); it != days_.end(); ++it) {
    touched.insert(it.key());
    sortDay(it.value());
  }
  all_ = events;
  notifyDays(touched);
}

template <class P>
void CalendarEventStore<P>::removeEvent(const Event& event) {
  const int key = dayKeyOf(event.date);
  auto day = days_.find(key);
  if (day == days_.end()) return;
  const qsizetype at = day->indexOf(event);
  if (at < 0) return;
  day->removeAt(at);
  if (day->isEmpty()) days_.erase(day);
  --count_;
  if (idOf_)
    if (const std::optional<qint64> id = idOf_(event)) {
      auto keys = keysById_.find(*id);
      if (keys != keysById_.end()) {
        keys->removeOne(key);
        if (keys->isEmpty()) keysById_.erase(keys);
      }
    }
  if (all_) {
    const qsizetype inAll = all_->indexOf(event);
    if (inAll >= 0) all_->removeAt(inAll);
  }
  notifyDays({key});
}

template <class P>
void CalendarEventStore<P>::unfile(const QSet<qint64>& ids, QSet<int>& touched, QList<Event>* removed) {
  // A moved window takes out thousands of events: each of their days is
  // passed once, not once per event leaving it, and a day all of whose
  // events leave (the months a window leaves behind) goes as a whole.
  QHash<int, qsizetype> leaving;
  for (qint64 id : ids) {
    const auto found = keysById_.constFind(id);
    if (found == keysById_.cend()) continue;
    for (int key : found.value()) ++leaving[key];
    keysById_.erase(found);
  }
  for (auto it = leaving.cbegin(); it != leaving.cend(); ++it) {
    const int key = it.key();
    auto day = days_.find(key);
    if (day == days_.end()) continue;
    Day& events = day.value();
    // Each filed event of an id is one entry of its day in `keysById_`.
    if (it.value() >= events.size()) {
      count_ -= events.size();
      if (removed) {
        for (Event& event : events) removed->append(std::move(event));
      }
      days_.erase(day);
      touched.insert(key);
      continue;
    }
    // The events that stay close up in their order.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
      Event& event = events[i];
      const std::optional<qint64> id = idOf_(event);
      if (id && ids.contains(*id)) {
        if (removed) removed->append(std::move(event));
        continue;
      }
      if (kept != i) events[kept] = std::move(event);
      ++kept;
    }
    if (kept == events.size()) continue;
    count_ -= events.size() - kept;
    events.erase(events.begin() + kept, events.end());
    touched.insert(key);
    if (events.isEmpty()) days_.erase(day);
  }
}

template <class P>
void CalendarEventStore<P>::fileAll(QList<Event> events, QSet<int>& touched) {
  if (events.size() == 1) {
    file(events.first(), touched);
    return;
  }
  // Appended, then each day sorted once: the stable sort puts an event
  // after every event that does not come later, the ones there before and
  // the ones that arrived earlier, as filing them one by one does.
  QSet<int> filed;
  for (Event& event : events) {
    const int key = dayKeyOf(event.date);
    if (idOf_)
      if (const std::optional<qint64> id = idOf_(event)) keysById_[*id].append(key);
    days_[key].append(std::move(event));
    ++count_;
    filed.insert(key);
  }
  for (int key : filed) {
    sortDay(days_[key]);
    touched.insert(key);
  }
}

template <class P>
void CalendarEventStore<P>::patch(const QSet<qint64>& ids, QList<Event> fresh, QList<Event>* removed) {
  QSet<int> touched;
  if (idOf_) unfile(ids, touched, removed);
  fileAll(std::move(fresh), touched);
  if (touched.isEmpty()) return;
  all_.reset();
  notifyDays(touched);
}

template <class P>
QList<int> CalendarEventStore<P>::dayKeys() const {
  QList<int> keys = days_.keys();
  std::sort(keys.begin(), keys.end());
  return keys;
}

template <class P>
QList<typename CalendarEventStore<P>::Event> CalendarEventStore<P>::eventsOnDay(const QDate& day,
                                                                              bool applyFilter) const {
  const auto found = days_.constFind(ui::dayKey(day));
  if (found == days_.cend()) return {};
  if (!applyFilter || !filter_) return found.value();
  QList<Event> passing;
  passing.reserve(found.value().size());
  for (const Event& event : found.value())
    if (filter_(event)) passing.append(event);
  return passing;
}

template <class P>
const QList<typename CalendarEventStore<P>::Event>& CalendarEventStore<P>::allEvents() const {
  if (!all_) {
    QList<Event> all;
    all.reserve(count_);
    for (int key : dayKeys()) all.append(days_.value(key));
    all_ = std::move(all);
  }
  return *all_;
}

template <class P>
void CalendarEventStore<P>::setFilter(Filter filter) {
  filter_ = std::move(filter);
  ++filterCount_;
  QSet<int> keys;
  for (auto it = days_.cbegin(); it != days_.cend(); ++it) keys.insert(it.key());
  notifyDays(keys);
}

}  // namespace tolvane
