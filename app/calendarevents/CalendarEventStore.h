#pragma once
// The calendar's events filed by day. One store holds the events a day or
// week grid shows, grouped by the day key of their date, so that a day
// column finds its events at once and only the days whose lists changed are
// told (their DayChangeNotifier fires; the store's own `changed()` fires
// once per change after them).
//
// The store is generic over its payload: the main calendar files
// appointments (AppointmentEventStore below), the planner files its own
// entries. The typed store's bodies live in CalendarEventStoreImpl.h, which
// only the .cpp files that instantiate a payload include.
//
// Day lists are ordered by start; events with an equal start by the id the
// store was given (`idOf`), else in the order they were handed over. With an
// `idOf` the store also knows where each id is filed, which lets `patch`
// replace the events of a few ids without touching the other days.
//
// UI thread only; listeners run synchronously inside the call.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "ui/timegrid/DayNotifiers.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvane {

// The local calendar day of a date and time.
QDate calendarDayOf(const DateTime& value);
// The day key (year · 10000 + month · 100 + day) of a date and time's local day.
int dayKeyOf(const DateTime& value);

template <class P>
struct CalendarEvent {
  DateTime date;  // the day it is filed under
  DateTime start;
  DateTime end;
  QString title;
  QString description;
  std::optional<P> payload;
  // `title` folded for the search filter (lower case, umlauts spelled out).
  QString foldedTitle;
  bool operator==(const CalendarEvent&) const = default;
};

// The untyped part: the per-day notifiers, the store's own signal and the
// day notification.
class CalendarEventStoreBase : public QObject, public ui::DayNotifierSource {
  Q_OBJECT
 public:
  explicit CalendarEventStoreBase(QObject* parent = nullptr);
  ~CalendarEventStoreBase() override;

  // The notifier of the date's day, created empty on the first request and
  // kept as long as the store.
  ui::DayChangeNotifier& dayNotifier(const QDate& day) override;
  // Fires the notifier of every key that has one, then `changed()` once.
  void notifyDays(const QSet<int>& keys);

 Q_SIGNALS:
  void changed();

 private:
  std::map<int, std::unique_ptr<ui::DayChangeNotifier>> notifiers_;
};

template <class P>
class CalendarEventStore : public CalendarEventStoreBase {
 public:
  using Event = CalendarEvent<P>;
  using Filter = std::function<bool(const Event&)>;
  using IdOf = std::function<std::optional<qint64>(const Event&)>;

  explicit CalendarEventStore(IdOf idOf = {}, QObject* parent = nullptr);

  // Back to empty: no events, no filter. The day notifiers and their
  // listeners stay (a grid that holds one keeps listening).
  void initialize();

  // Files the events anew: every day that had or has events is notified.
  void replaceAll(const QList<Event>& events);
  // Removes the first event equal to `event` from its day; nothing (and
  // nobody told) when the store holds no such event.
  void removeEvent(const Event& event);
  // Removes the events of `ids` (needs `idOf`) and files `fresh`; tells only
  // the days whose lists changed. The days then hold what `replaceAll` of
  // the whole new list would have filed there. With `removed`, the events
  // taken out are handed over there instead of being dropped.
  void patch(const QSet<qint64>& ids, QList<Event> fresh, QList<Event>* removed = nullptr);

  // The day keys that hold events, ascending.
  QList<int> dayKeys() const;
  // The date's events; with `applyFilter` and a filter set, only those that
  // pass it, in the same order.
  QList<Event> eventsOnDay(const QDate& day, bool applyFilter = true) const;
  QList<Event> eventsOnDay(const DateTime& day, bool applyFilter = true) const {
    return eventsOnDay(calendarDayOf(day), applyFilter);
  }
  // Every event: in the order given to `replaceAll`; after a `patch` or a
  // removal, by day.
  const QList<Event>& allEvents() const;
  qsizetype size() const { return count_; }

  // Stores the filter, then notifies every day that has events.
  void setFilter(Filter filter);
  bool hasFilter() const { return bool(filter_); }
  // Counts the filters set and the resets: a caller that set the filter of
  // a count knows it is still the one in place.
  quint64 filterCount() const { return filterCount_; }

 private:
  using Day = QList<Event>;
  bool before(const Event& a, const Event& b) const;
  // In the order of `before`, equal events as they arrived.
  void sortDay(Day& day) const;
  void file(const Event& event, QSet<int>& touched);
  // Files many events as `file` files one.
  void fileAll(QList<Event> events, QSet<int>& touched);
  // Takes the events of `ids` out of their days (into `removed` if given).
  void unfile(const QSet<qint64>& ids, QSet<int>& touched, QList<Event>* removed);

  IdOf idOf_;
  QHash<int, Day> days_;
  // An event is filed under one day, mostly: kept without an allocation.
  QHash<qint64, QVarLengthArray<int, 2>> keysById_;
  mutable std::optional<QList<Event>> all_;
  qsizetype count_ = 0;
  Filter filter_;
  quint64 filterCount_ = 0;
};

}  // namespace tolvane
