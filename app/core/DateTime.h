#pragma once
// An instant with microsecond precision and a flag telling whether it is
// held in UTC or in the system's local zone (Europe/Berlin in tests).
// Equality is "same instant and same flag", as the stored forms rely on it.

#include <QString>
#include <compare>
#include <optional>
#include <stdexcept>

namespace tolvane {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DateTime {
 public:
  // The epoch, in UTC.
  DateTime() = default;

  static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool utc = false) { return DateTime(us, utc); }
  static DateTime fromMillisecondsSinceEpoch(qint64 ms, bool utc = false);
  static DateTime now();  // local
  // Calendar fields in the local zone (out-of-range fields are normalised).
  static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                      int second = 0, int millisecond = 0, int microsecond = 0);
  // Local midnight of today.
  static DateTime today();

  // ISO-8601: a date alone, or date and time separated by "T" or a blank,
  // optional fraction, optional "Z" or numeric offset. Without a zone the
  // text is local time; with one, the result is a UTC instant.
  static std::optional<DateTime> tryParse(const QString& text);
  static DateTime parse(const QString& text);  // throws FormatError

  qint64 microsecondsSinceEpoch() const { return us_; }
  qint64 millisecondsSinceEpoch() const;
  bool isUtc() const { return utc_; }
  DateTime toUtc() const { return fromMicrosecondsSinceEpoch(us_, true); }
  DateTime toLocal() const { return fromMicrosecondsSinceEpoch(us_, false); }

  // Calendar fields in this value's zone.
  int year() const { return fields().year; }
  int month() const { return fields().month; }
  int day() const { return fields().day; }
  int hour() const { return fields().hour; }
  int minute() const { return fields().minute; }
  int second() const { return fields().second; }
  int millisecond() const;
  int microsecond() const;
  int weekday() const { return fields().weekday; }  // 1 = Monday … 7 = Sunday
  // Offset of this value's zone from UTC at this instant, in seconds.
  int utcOffsetSeconds() const { return fields().offsetSeconds; }

  // Local midnight of this value's calendar day (taken in this value's zone).
  DateTime dateOnly() const;
  DateTime addMicroseconds(qint64 us) const { return fromMicrosecondsSinceEpoch(us_ + us, utc_); }
  DateTime addMilliseconds(qint64 ms) const { return addMicroseconds(ms * 1000); }
  DateTime addSeconds(qint64 s) const { return addMicroseconds(s * 1000000); }
  // Same wall-clock time n calendar days later (keeps 00:00 across clock changes).
  DateTime addDays(int days) const;

  bool isBefore(const DateTime& o) const { return us_ < o.us_; }
  bool isAfter(const DateTime& o) const { return us_ > o.us_; }
  bool isAtSameMomentAs(const DateTime& o) const { return us_ == o.us_; }
  bool operator==(const DateTime& o) const = default;
  // Orders by instant only.
  std::strong_ordering compareInstant(const DateTime& o) const { return us_ <=> o.us_; }

  // "yyyy-MM-ddTHH:mm:ss.mmm[uuu][Z]": microseconds only when not zero, the
  // trailing Z only for UTC values, years beyond four digits as sign + six.
  QString toIso8601String() const;
  QString toString() const { return toIso8601String(); }

 private:
  struct Fields {
    int year, month, day, hour, minute, second, weekday, offsetSeconds;
  };
  Fields fields() const;
  DateTime(qint64 us, bool utc) : us_(us), utc_(utc) {}

  qint64 us_ = 0;
  bool utc_ = true;
};

// A time of day without a date.
struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  bool operator==(const TimeOfDay&) const = default;
  auto operator<=>(const TimeOfDay&) const = default;
  int minutesOfDay() const { return hour * 60 + minute; }
  QString toString() const;  // "TimeOfDay(hour: 7, minute: 5)"
};

// "yyyy-MM-dd" from the calendar fields of the held value.
QString formatIsoDate(const DateTime& value);
// "HH:mm:00".
QString formatTimeOfDay(const TimeOfDay& value);
std::optional<QString> formatTimeOfDay(const std::optional<TimeOfDay>& value);
// "HH:mm" as the local rows keep it.
QString formatHourMinute(const TimeOfDay& value);
// Splits at ":" and reads the first two parts; nothing when that fails.
std::optional<TimeOfDay> parseTimeOfDay(const QString& text);

}  // namespace tolvane
