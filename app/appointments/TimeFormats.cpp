/*
 * Zero-padded numbers are joined into fixed-width texts, and the combined date and time text is
 * put together from the two single ones.
 */
#include "appointments/TimeFormats.h"

namespace tolvane {

namespace {
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
}  // namespace

QString formatTime(const DateTime& time) {
  return twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute());
}

QString formatDate(const DateTime& date) {
  return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.') +
         QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString formatDateTime(const DateTime& dateTime) {
  return formatDate(dateTime) + QLatin1Char(' ') + formatTime(dateTime);
}

QString formatMinutesAsClock(int minutes) {
  const int hours = minutes / 60;
  // The C++ remainder takes the sign of the dividend, hence the second step: 135 gives 15, and -15
  // gives 45.
  const int rest = ((minutes % 60) + 60) % 60;
  return twoDigits(hours) + QLatin1Char(':') + twoDigits(rest);
}

}  // namespace tolvane
