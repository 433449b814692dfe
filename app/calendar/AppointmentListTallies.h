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

bool isCancelledStatus(const QString& status);

// The cancelled appointments (neither deleted nor free slots) by calendar
// day, each day's by start and, at the same start, in the list's order.
shell::AppointmentsByDay cancelledAppointmentsByDay(const AppointmentItems& items);

// The cancelled appointments by day of the lists given one after the other;
// equal to cancelledAppointmentsByDay of the last one.
class CancelledByDayTally {
 public:
  const shell::AppointmentsByDay& update(const AppointmentItems& items);
  const shell::AppointmentsByDay& byDay() const { return byDay_; }
  // Whether the last update followed the list's changes.
  bool followedChanges() const { return followed_; }

 private:
  void countAll(const AppointmentItems& items);
  bool follow(const AppointmentItems& items);

  AppointmentItems previous_;
  bool seen_ = false;
  // Every cancelled item listed has an id of its own, so that changes by
  // id can be followed.
  bool byId_ = false;
  bool followed_ = false;
  shell::AppointmentsByDay byDay_;
  QHash<qint64, DateTime> dayOf_;  // the cancelled items' days
};

// The requested appointments (not deleted) of the lists given one after the
// other; equal to requestedAppointmentCount of the last one.
class RequestedCountTally {
 public:
  int update(const AppointmentItems& items);
  bool followedChanges() const { return followed_; }

 private:
  void countAll(const AppointmentItems& items);
  bool follow(const AppointmentItems& items);

  AppointmentItems previous_;
  bool seen_ = false;
  bool byId_ = false;
  bool followed_ = false;
  int count_ = 0;
  QSet<qint64> requested_;
};

}  // namespace tolvane
