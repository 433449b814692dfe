#pragma once
// What the calendar keeps over the whole appointment list: the cancelled
// appointments by day and the count of requested ones. A list after a
// change differs from the one before in a few items and says which
// (SharedList::changes()); the tallies then follow those items only
// instead of looking at every one of a practice's appointments again.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "shell/ProcessState.h"

#include <QHash>
#include <QSet>

namespace tolvane {

// The cancelled appointments (neither deleted nor free slots) by calendar
// day, each day's by start and, at the same start, in the list's order.
shell::AppointmentsByDay cancelledAppointmentsByDay(const AppointmentItems& items);

// What both tallies share: after the first list, a new one is followed by
// its changes when they apply to the list seen last, are few beside the
// list (at most an eighth of it, or 64) and every counted item had an id of
// its own; else every item is counted again.
class AppointmentListTally {
 public:
  virtual ~AppointmentListTally() = default;
  // Whether the last update followed the list's changes.
  bool followedChanges() const { return followed_; }

 protected:
  void take(const AppointmentItems& items);
  // Counts every item; answers whether each counted item has an id of its
  // own (else changes cannot be followed by id).
  virtual bool countAll(const AppointmentItems& items) = 0;
  // Follows the changes against `previous`; false: count all instead.
  virtual bool follow(const AppointmentItems& previous, const AppointmentItems& items) = 0;

 private:
  AppointmentItems previous_;
  bool seen_ = false;
  bool byId_ = false;
  bool followed_ = false;
};

// The cancelled appointments by day of the lists given one after the other;
// equal to cancelledAppointmentsByDay of the last one.
class CancelledByDayTally : public AppointmentListTally {
 public:
  const shell::AppointmentsByDay& update(const AppointmentItems& items);
  const shell::AppointmentsByDay& byDay() const { return byDay_; }

 private:
  bool countAll(const AppointmentItems& items) override;
  bool follow(const AppointmentItems& previous, const AppointmentItems& items) override;

  shell::AppointmentsByDay byDay_;
  QHash<qint64, DateTime> dayOf_;  // the cancelled items' days
};

// The requested appointments (not deleted) of the lists given one after the
// other; equal to requestedAppointmentCount of the last one.
class RequestedCountTally : public AppointmentListTally {
 public:
  int update(const AppointmentItems& items);

 private:
  bool countAll(const AppointmentItems& items) override;
  bool follow(const AppointmentItems& previous, const AppointmentItems& items) override;

  int count_ = 0;
  QSet<qint64> requested_;
};

}  // namespace tolvane
