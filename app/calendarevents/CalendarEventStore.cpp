#include "calendarevents/CalendarEventStore.h"

#include "calendarevents/CalendarEventStoreImpl.h"
#include "calendarevents/CalendarEvents.h"
#include "calendarevents/CalendarFormats.h"
#include "core/Log.h"
#include "model/StoredEnums.h"

#include <limits>

namespace tolvane {

QDate calendarDayOf(const DateTime& value) {
  const DateTime local = value.toLocal();
  return QDate(local.year(), local.month(), local.day());
}

int dayKeyOf(const DateTime& value) {
  // ui::dayKey of the local day, without a QDate between.
  const DateTime local = value.toLocal();
  return local.year() * 10000 + local.month() * 100 + local.day();
}

CalendarEventStoreBase::CalendarEventStoreBase(QObject* parent) : QObject(parent) {}

CalendarEventStoreBase::~CalendarEventStoreBase() = default;

ui::DayChangeNotifier& CalendarEventStoreBase::dayNotifier(const QDate& day) {
  std::unique_ptr<ui::DayChangeNotifier>& slot = notifiers_[ui::dayKey(day)];
  if (!slot) slot = std::make_unique<ui::DayChangeNotifier>();
  return *slot;
}

void CalendarEventStoreBase::notifyDays(const QSet<int>& keys) {
  // In key order, so listeners hear the days as they stand in the calendar.
  QList<int> ordered(keys.cbegin(), keys.cend());
  std::sort(ordered.begin(), ordered.end());
  for (int key : ordered) {
    const auto found = notifiers_.find(key);
    if (found != notifiers_.end()) found->second->notify();
  }
  Q_EMIT changed();
}

template class CalendarEventStore<AppointmentPayload>;

// ---------------------------------------------------------------------------

namespace {

std::optional<qint64> appointmentIdOf(const AppointmentEvent& event) {
  if (!event.payload || !*event.payload) return std::nullopt;
  return (*event.payload)->appointment->id;
}

bool cancelledByOfficeOrPatient(const QString& status) {
  static const QString byOffice = enumName(AppointmentStatus::canceledByOffice);
  static const QString byPatient = enumName(AppointmentStatus::canceledByPatient);
  return status == byOffice || status == byPatient;
}

QString nameOf(const QString& first, const QString& last) { return first + QLatin1Char(' ') + last; }

}  // namespace

AppointmentEventStore::AppointmentEventStore(QObject* parent)
    : CalendarEventStore<AppointmentPayload>(&appointmentIdOf, parent) {}

QList<AppointmentPayload> AppointmentEventStore::appointmentsOnDay(const QDate& day) const {
  const QList<AppointmentEvent> events = eventsOnDay(day, false);
  QList<AppointmentPayload> out;
  out.reserve(events.size());
  for (const AppointmentEvent& event : events)
    if (event.payload && *event.payload) out.append(*event.payload);
  return out;
}

bool belongsInCalendar(const Appointment& a, const FocusWindow& window) {
  // The window first: it leaves out most of the list.
  if (a.start.isBefore(window.start) || !a.start.isBefore(window.end)) return false;
  if (a.deleted) return false;
  if (cancelledByOfficeOrPatient(a.status)) return false;
  return !a.end.isAtSameMomentAs(a.start);
}

namespace {

// The data layer joins every listed item with its patient (a placeholder
// for a free slot) and its therapist; an item without them gets empty names.
AppointmentEventTexts::Titles titlesFor(const Patient* patient) {
  AppointmentEventTexts::Titles t;
  if (patient) t.title = nameOf(patient->firstName, patient->lastName);
  t.foldedTitle = foldUmlauts(t.title);
  return t;
}

QString descriptionFor(const Therapist* therapist, bool blocker) {
  const QString name = therapist ? nameOf(therapist->firstName, therapist->lastName) : QString();
  return (blocker ? QStringLiteral("Freier Termin bei ") : QStringLiteral("Behandlung mit ")) + name;
}

}  // namespace

const AppointmentEventTexts::Titles& AppointmentEventTexts::titlesOf(const Patient* patient) {
  auto it = titles_.find(patient);
  if (it == titles_.end()) it = titles_.insert(patient, titlesFor(patient));
  return it.value();
}

const QString& AppointmentEventTexts::descriptionOf(const Therapist* therapist, bool blocker) {
  const std::pair<const Therapist*, bool> key(therapist, blocker);
  auto it = descriptions_.find(key);
  if (it == descriptions_.end()) it = descriptions_.insert(key, descriptionFor(therapist, blocker));
  return it.value();
}

AppointmentEvent appointmentEventOf(const AppointmentPayload& item, AppointmentEventTexts* shared) {
  const Appointment& a = item->appointment;
  AppointmentEvent event;
  event.date = a.start;
  event.start = a.start;
  event.end = a.end;
  const Patient* patient = item->patient.get();
  const Therapist* therapist = item->therapist.get();
  if (shared) {
    const AppointmentEventTexts::Titles& titles = shared->titlesOf(patient);
    event.title = titles.title;
    event.foldedTitle = titles.foldedTitle;
    event.description = shared->descriptionOf(therapist, a.blocker);
  } else {
    AppointmentEventTexts::Titles titles = titlesFor(patient);
    event.title = std::move(titles.title);
    event.foldedTitle = std::move(titles.foldedTitle);
    event.description = descriptionFor(therapist, a.blocker);
  }
  event.payload = item;
  return event;
}

qsizetype CalendarEventRebuild::rebuild(const AppointmentItems& items, const FocusWindow& window) {
  const ItemChanges& changes = items.changes();
  lastIncremental_ = window_ && *window_ == window && changes.known;
  if (lastIncremental_) {
    rebuildChanged(items);
    // Noted for the list before.
    starts_.clear();
  } else if (!(window_ && items.isSharedWith(previous_) && rebuildMoved(items, window))) {
    rebuildFully(items, window);
  }
  previous_ = items;
  log(QStringLiteral("🗓️ Calendar events rebuilt: ") + QString::number(store_->size()) + QStringLiteral(" events."));
  return store_->size();
}

namespace {

// Where no item starts: a null item is never looked at again.
constexpr qint64 kNoStart = std::numeric_limits<qint64>::min();

}  // namespace

void CalendarEventRebuild::rebuildFully(const AppointmentItems& items, const FocusWindow& window) {
  window_ = window;
  // An item is immutable: the event made of it before (in the store now, at
  // the full rebuild before or taken out by the last moved window) is the
  // event it makes, so a window seen again (the week before and back) builds
  // only the events it did not hold.
  const QList<AppointmentEvent> current = store_->allEvents();
  QHash<const AppointmentWithDetails*, const AppointmentEvent*> made;
  made.reserve(current.size() + earlier_.size() + leftBehind_.size());
  for (const QList<AppointmentEvent>* events : {&std::as_const(earlier_), &current})
    for (const AppointmentEvent& event : *events)
      if (event.payload && *event.payload) made.insert(event.payload->get(), &event);
  for (auto it = leftBehind_.cbegin(); it != leftBehind_.cend(); ++it) made.insert(it.key(), &it.value());
  QList<AppointmentEvent> events;
  events.reserve(std::min<qsizetype>(items.size(), current.size() + current.size() / 2 + 64));
  starts_.clear();
  starts_.reserve(size_t(items.size()));
  AppointmentEventTexts texts;
  for (const AppointmentPayload& item : items) {
    starts_.push_back(item ? item->appointment->start.microsecondsSinceEpoch() : kNoStart);
    if (!item || !belongsInCalendar(item->appointment, window)) continue;
    const AppointmentEvent* before = made.value(item.get());
    events.append(before ? *before : appointmentEventOf(item, &texts));
  }
  made.clear();
  leftBehind_.clear();
  earlier_ = current;
  store_->replaceAll(events);
}

bool CalendarEventRebuild::rebuildMoved(const AppointmentItems& items, const FocusWindow& window) {
  // The same list in a moved window (the next month): only the events that
  // leave or join are filed again, and only their days are told. The
  // windows overlap by most of their months. Whether an item belongs
  // depends on the window only through its start, so an item that starts
  // in both windows or in neither stays as it is.
  const FocusWindow before = *window_;
  const qint64 beforeStart = before.start.microsecondsSinceEpoch();
  const qint64 beforeEnd = before.end.microsecondsSinceEpoch();
  const qint64 windowStart = window.start.microsecondsSinceEpoch();
  const qint64 windowEnd = window.end.microsecondsSinceEpoch();
  const auto inOneWindowOnly = [&](qint64 start) {
    return (start >= beforeStart && start < beforeEnd) != (start >= windowStart && start < windowEnd);
  };
  const bool noted = qsizetype(starts_.size()) == items.size();
  if (!noted) {
    starts_.clear();
    starts_.reserve(size_t(items.size()));
  }
  QSet<qint64> ids;
  QList<AppointmentEvent> joining;
  AppointmentEventTexts texts;
  // Most items are only their noted start: the items are reached into only
  // where it says they may leave or join.
  size_t index = 0;
  for (qsizetype c = 0; c < items.chunkCount(); ++c) {
    for (const AppointmentPayload& item : *items.chunk(c)) {
      const size_t at = index++;
      if (!noted) starts_.push_back(item ? item->appointment->start.microsecondsSinceEpoch() : kNoStart);
      if (!item || !inOneWindowOnly(starts_[at])) continue;
      const bool was = belongsInCalendar(item->appointment, before);
      const bool is = belongsInCalendar(item->appointment, window);
      if (was == is) continue;
      // An event without an id cannot be taken out by it.
      if (!item->appointment->id) {
        starts_.clear();
        return false;
      }
      ids.insert(*item->appointment->id);
      if (!is) continue;
      const auto kept = leftBehind_.find(item.get());
      if (kept != leftBehind_.end()) {
        joining.append(std::move(kept.value()));
        leftBehind_.erase(kept);
      } else {
        joining.append(appointmentEventOf(item, &texts));
      }
    }
  }
  window_ = window;
  QList<AppointmentEvent> left;
  store_->patch(ids, std::move(joining), &left);
  leftBehind_.clear();
  leftBehind_.reserve(left.size());
  for (AppointmentEvent& event : left)
    if (event.payload && *event.payload) {
      const AppointmentWithDetails* item = event.payload->get();
      leftBehind_.insert(item, std::move(event));
    }
  return true;
}

ChangedAppointmentItems changedAppointmentItems(const AppointmentItems& previous, const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  QSet<qint64> wanted;
  for (const QList<qint64>* ids : {&changes.changed, &changes.added})
    for (qint64 id : *ids) wanted.insert(id);
  ChangedAppointmentItems found;
  if (wanted.isEmpty()) return found;
  found.items.reserve(wanted.size());
  auto take = [&](const AppointmentPayload& item) {
    if (item && item->appointment->id && wanted.remove(*item->appointment->id)) found.items.append(item);
  };
  QSet<const void*> known;
  known.reserve(previous.chunkCount());
  for (qsizetype c = 0; c < previous.chunkCount(); ++c) known.insert(previous.chunk(c).get());
  for (qsizetype c = 0; c < items.chunkCount() && !wanted.isEmpty(); ++c) {
    if (known.contains(items.chunk(c).get())) continue;
    for (const AppointmentPayload& item : *items.chunk(c)) take(item);
  }
  for (auto it = items.begin(); it != items.end() && !wanted.isEmpty(); ++it) take(*it);
  found.complete = wanted.isEmpty();
  return found;
}

void CalendarEventRebuild::rebuildChanged(const AppointmentItems& items) {
  const ItemChanges& changes = items.changes();
  QSet<qint64> ids;
  for (const QList<qint64>* list : {&changes.changed, &changes.added, &changes.removed})
    for (qint64 id : *list) ids.insert(id);
  if (ids.isEmpty()) return;
  QList<AppointmentEvent> fresh;
  for (const AppointmentPayload& item : changedAppointmentItems(previous_, items).items)
    if (belongsInCalendar(item->appointment, *window_)) fresh.append(appointmentEventOf(item));
  store_->patch(ids, std::move(fresh));
}

}  // namespace tolvane
