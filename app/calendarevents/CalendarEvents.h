#pragma once
// The main calendar's events: one per appointment of the focus window that
// the calendar shows, filed in an AppointmentEventStore, and the rebuild
// that the appointment repository runs after every new list and every move
// of the window.
//
// A new list names the appointment ids that changed, joined or left (see
// core/SharedItems.h); the rebuild then files again only those ids' events
// and tells only the days whose lists changed. That is fewer notifications
// than a full `replaceAll` would send (which tells every day that had or has
// events), for the same day lists. A moved window, a list that does not know
// its changes, or the first list build everything; the same list in a moved
// window files again only the events that leave or join it.

#include "calendarevents/CalendarEventStore.h"
#include "data/readmodels/AppointmentReadModel.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <optional>
#include <vector>

namespace tolvane {

using AppointmentPayload = Shared<AppointmentWithDetails>;
using AppointmentEvent = CalendarEvent<AppointmentPayload>;

class AppointmentEventStore : public CalendarEventStore<AppointmentPayload> {
 public:
  explicit AppointmentEventStore(QObject* parent = nullptr);
  // The payloads of the day's events, unfiltered.
  QList<AppointmentPayload> appointmentsOnDay(const QDate& day) const;
};

// Whether the appointment becomes an event of the window: not soft-deleted,
// not cancelled by the office or the patient, starting in [start, end), and
// longer than nothing.
bool belongsInCalendar(const Appointment& appointment, const FocusWindow& window);
// The texts the events of one build share: an event's title follows its
// patient and its description its therapist (and whether it is a free
// slot), so that the events of one patient or one therapist hold one copy
// of them instead of one each (tens of thousands of events, a few hundred
// patients and therapists in a month's window). Keyed by the rows the
// items hold, which stay while the build runs: one set per build.
class AppointmentEventTexts {
 public:
  struct Titles {
    QString title;
    QString foldedTitle;
  };
  const Titles& titlesOf(const Patient* patient);
  const QString& descriptionOf(const Therapist* therapist, bool blocker);

 private:
  QHash<const Patient*, Titles> titles_;
  QHash<std::pair<const Therapist*, bool>, QString> descriptions_;
};

// The event of one item: title the patient's name ("Freier Termin" for a
// free slot), description "Behandlung mit " / "Freier Termin bei " and the
// therapist's name. With `shared`, the texts come from the build's set.
AppointmentEvent appointmentEventOf(const AppointmentPayload& item, AppointmentEventTexts* shared = nullptr);

// The items of a new list's changed and added ids, in the order found. A
// changed or added item is a new object, so it sits in a chunk that
// `previous` (the list seen before) did not have: those chunks are looked
// at first, then every item for what is still missing (changes that name
// another list than `previous`). `complete`: every id was found.
struct ChangedAppointmentItems {
  QList<AppointmentPayload> items;
  bool complete = true;
};
ChangedAppointmentItems changedAppointmentItems(const AppointmentItems& previous, const AppointmentItems& items);

// Keeps what the store was last built from and builds it again.
class CalendarEventRebuild {
 public:
  explicit CalendarEventRebuild(AppointmentEventStore& store) : store_(&store) {}

  // The number of events after the rebuild. Logs "🗓️ Calendar events rebuilt: N events.".
  qsizetype rebuild(const AppointmentItems& items, const FocusWindow& window);
  // The last rebuild re-filed only the changed ids (false: everything).
  bool lastWasIncremental() const { return lastIncremental_; }

 private:
  void rebuildFully(const AppointmentItems& items, const FocusWindow& window);
  void rebuildChanged(const AppointmentItems& items);
  // False (nothing done) when an event that leaves or joins has no id.
  bool rebuildMoved(const AppointmentItems& items, const FocusWindow& window);

  AppointmentEventStore* store_;
  std::optional<FocusWindow> window_;
  // The list of the last rebuild: its chunks hold no changed item.
  AppointmentItems previous_;
  // The events the store held before the last full rebuild.
  QList<AppointmentEvent> earlier_;
  // The start of each item of `previous_`, in its order, noted while a pass
  // went over the list anyway (empty when not known): a moved window then
  // looks only at the items that start where one window is and the other is
  // not, without reaching into the other 190,000.
  std::vector<qint64> starts_;
  // The events the last moved window took out, by item: moving back (the
  // month before and back again) files them again instead of making them
  // anew.
  QHash<const AppointmentWithDetails*, AppointmentEvent> leftBehind_;
  bool lastIncremental_ = false;
};

}  // namespace tolvane
