#pragma once
// The text the help assistant reads for an appointment tile: what the tile
// shows (patient, therapist, day and time, treatments, status, position in
// the prescription, home visit, note, open hints) and what the user can do
// with it. The tile's facts come in as arguments; nothing here looks at a
// widget.

#include "core/DateTime.h"
#include "model/Appointment.h"

#include <QString>
#include <QStringList>

namespace tolvane {

// What the tile offers.
struct TileFacts {
  bool canDrag = false;
  bool canOpen = false;
  bool canQuickView = false;
  QStringList menuLabels;  // in menu order
  bool resizableAtBottom = false;
};

// "9 Uhr" style clock time: hour without leading zero, two-digit minutes,
// " Uhr" ("9:05 Uhr").
QString formatClockTime(const DateTime& time);
// "9:00 bis 9:30 Uhr".
QString formatTimeRange(const DateTime& start, const DateTime& end);
// The status in words, as of `now`.
QString appointmentStatusSentence(const Appointment& appointment, const DateTime& now);

QString appointmentTileDescription(const AppointmentWithDetails& item, const TileFacts& facts, const DateTime& now);

}  // namespace tolvane
