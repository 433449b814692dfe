#pragma once
// An instant in 8 bytes instead of the 16 of a DateTime (8 of them padding
// beside its zone flag): the microseconds since the epoch shifted left by
// one, the UTC flag in the lowest bit, as CompactOptional<DateTime> holds a
// date. For the times every row carries (an appointment's start and end in
// each of the 200,000 rows the calendar holds). That leaves about 146,000
// years on either side of the epoch; an instant beyond is held as the
// nearest one inside.
//
// Reads as the DateTime it holds: converts to one, and has the DateTime's
// own reading functions, so that `a.start.addDays(1)` or
// `a.start.isBefore(t)` read as before. As the value is not held as a
// DateTime, it is given by value.

#include "core/DateTime.h"

#include <algorithm>
#include <compare>
#include <limits>

namespace tolvane {

class PackedDateTime {
 public:
  PackedDateTime() noexcept : bits_(pack(DateTime())) {}
  PackedDateTime(const DateTime& v) noexcept : bits_(pack(v)) {}  // NOLINT: as a DateTime
  PackedDateTime& operator=(const DateTime& v) noexcept {
    bits_ = pack(v);
    return *this;
  }

  DateTime value() const noexcept { return DateTime::fromMicrosecondsSinceEpoch(bits_ >> 1, (bits_ & 1) != 0); }
  operator DateTime() const noexcept { return value(); }  // NOLINT: reads as a DateTime

  qint64 microsecondsSinceEpoch() const noexcept { return bits_ >> 1; }
  qint64 millisecondsSinceEpoch() const { return value().millisecondsSinceEpoch(); }
  bool isUtc() const noexcept { return (bits_ & 1) != 0; }
  DateTime toUtc() const { return value().toUtc(); }
  DateTime toLocal() const { return value().toLocal(); }
  int year() const { return value().year(); }
  int month() const { return value().month(); }
  int day() const { return value().day(); }
  int hour() const { return value().hour(); }
  int minute() const { return value().minute(); }
  int second() const { return value().second(); }
  int millisecond() const { return value().millisecond(); }
  int microsecond() const { return value().microsecond(); }
  int weekday() const { return value().weekday(); }
  int utcOffsetSeconds() const { return value().utcOffsetSeconds(); }
  DateTime dateOnly() const { return value().dateOnly(); }
  DateTime addMicroseconds(qint64 us) const { return value().addMicroseconds(us); }
  DateTime addMilliseconds(qint64 ms) const { return value().addMilliseconds(ms); }
  DateTime addSeconds(qint64 s) const { return value().addSeconds(s); }
  DateTime addDays(int days) const { return value().addDays(days); }
  bool isBefore(const DateTime& o) const { return value().isBefore(o); }
  bool isAfter(const DateTime& o) const { return value().isAfter(o); }
  bool isAtSameMomentAs(const DateTime& o) const { return value().isAtSameMomentAs(o); }
  std::strong_ordering compareInstant(const DateTime& o) const { return value().compareInstant(o); }
  QString toIso8601String() const { return value().toIso8601String(); }
  QString toString() const { return value().toString(); }

  // Same instant and same flag, as DateTime compares.
  friend bool operator==(const PackedDateTime& a, const PackedDateTime& b) noexcept { return a.bits_ == b.bits_; }
  friend bool operator==(const PackedDateTime& a, const DateTime& b) { return a.value() == b; }

 private:
  static constexpr qint64 kEarliest = std::numeric_limits<qint64>::min() / 2;
  static constexpr qint64 kLatest = std::numeric_limits<qint64>::max() / 2;

  static qint64 pack(const DateTime& v) noexcept {
    const qint64 us = std::clamp(v.microsecondsSinceEpoch(), kEarliest, kLatest);
    return qint64(quint64(us) << 1) | (v.isUtc() ? 1 : 0);
  }

  qint64 bits_;
};

}  // namespace tolvane
