#pragma once
// The two fixed-width time texts that booking rules, refusals and the
// calendar share. Both read the calendar fields of the value's own zone.

#include "core/DateTime.h"

#include <QString>

namespace tolvane {

// "HH:mm", 24-hour, two digits each.
QString formatTime(const DateTime& time);
// "dd.MM.yyyy".
QString formatDate(const DateTime& date);
// "dd.MM.yyyy HH:mm".
QString formatDateTime(const DateTime& dateTime);
// A count of minutes as "HH:mm": whole hours (truncated) of at least two
// digits, then the minutes of the hour (never negative); 0 gives "00:00",
// 1440 "24:00".
QString formatMinutesAsClock(int minutes);

}  // namespace tolvane
