#pragma once
// Local value converters (Parts 1.119 and 4.203): between the values that
// entity fields hold and the INTEGER/TEXT values of local rows. Each converter
// is stateless and has one shared instance (`instance()`), created on first
// use; `encode` and `decode` are static, so `DateTimeConverter::decode(ms)`
// and `DateTimeConverter::instance().decode(ms)` are the same call.
//
// Failures:
//   - DateTimeConverter / NullableDateTimeConverter decode: RangeError for an
//     integer outside +-8,640,000,000,000,000.
//   - TimeOfDayConverter / NullableTimeOfDayConverter decode: IndexError for a
//     text without ":" (no second part), FormatError for a part that is not a
//     decimal integer (the nullable one gives nothing for NULL and "").
//   - JsonMapConverter decode: FormatError for a text that is not valid JSON.
//   - NullableJsonMapConverter, StringListConverter, StringMapConverter and
//     coerceJsonMap never fail on content.
//   - No encode fails.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvane {

// A value outside the range a converter can represent.
class RangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A missing part (an index past the end).
class IndexError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A map from text to text, in the members' order (the "json text map" mark).
using StringMap = QList<QPair<QString, QString>>;

class DateTimeConverter {
 public:
  static constexpr qint64 kMaxMilliseconds = 8640000000000000LL;
  static const DateTimeConverter& instance();
  // Whole milliseconds since 1970-01-01T00:00:00Z, rounded down (floor); the
  // zone of the value does not matter.
  static qint64 encode(const DateTime& value);
  // The instant in local time (not UTC); RangeError outside +-kMaxMilliseconds.
  static DateTime decode(qint64 milliseconds);
};

class NullableDateTimeConverter {
 public:
  static const NullableDateTimeConverter& instance();
  static std::optional<qint64> encode(const std::optional<DateTime>& value);
  static std::optional<DateTime> decode(const std::optional<qint64>& milliseconds);
};

class TimeOfDayConverter {
 public:
  static const TimeOfDayConverter& instance();
  // "HH:mm": each number left-padded with "0" to two digits (longer numbers keep all).
  static QString encode(const TimeOfDay& value);
  // Split at every ":"; the first part is the hour, the second the minute,
  // further parts are ignored; no range check. IndexError without a second
  // part, FormatError when a part is not a decimal integer.
  static TimeOfDay decode(const QString& text);
};

class NullableTimeOfDayConverter {
 public:
  static const NullableTimeOfDayConverter& instance();
  static std::optional<QString> encode(const std::optional<TimeOfDay>& value);
  // Nothing for NULL and for the empty text; else as TimeOfDayConverter (a
  // text of blanks fails).
  static std::optional<TimeOfDay> decode(const std::optional<QString>& text);
};

class JsonMapConverter {
 public:
  static const JsonMapConverter& instance();
  // Compact JSON text of the map (an object; a non-object value is written as is).
  static QString encode(const Json& map);
  // A JSON object gives the map; any other JSON value the empty map.
  // FormatError for a text that is not valid JSON (the empty text included).
  static Json decode(const QString& text);
};

class NullableJsonMapConverter {
 public:
  static const NullableJsonMapConverter& instance();
  static std::optional<QString> encode(const std::optional<Json>& map);
  // NULL, invalid JSON (the empty text included) and non-object JSON give nothing.
  static std::optional<Json> decode(const std::optional<QString>& text);
};

// The decoding of NullableJsonMapConverter.
std::optional<Json> parseJsonMap(const std::optional<QString>& text);

// A JSON-object value of a backend row that may arrive as a decoded object or
// as JSON text: an object is copied; a text whose trimmed form is
// not empty and that parses to an object gives that object; everything else
// (absent, null, numbers, lists, blank text, invalid JSON, non-object JSON)
// gives nothing. Never fails.
std::optional<Json> coerceJsonMap(const Json* value);
std::optional<Json> coerceJsonMap(const Json& value);

class StringListConverter {
 public:
  static const StringListConverter& instance();
  // Compact JSON array of strings ("[]" for an empty list).
  static QString encode(const QStringList& list);
  // "" gives an empty list; invalid JSON and non-array JSON give an empty
  // list; an array gives its elements in order. Elements that are not texts
  // (left to the implementer) take their text form (3 -> "3", null -> "null").
  static QStringList decode(const QString& text);
};

class StringMapConverter {
 public:
  static const StringMapConverter& instance();
  // Compact JSON object with string members, in the members' order.
  static QString encode(const StringMap& map);
  // "" gives an empty map; invalid JSON and non-object JSON give an empty map;
  // an object gives its members in order, each value replaced by its text form
  // (the number 3 becomes "3", null becomes "null").
  static StringMap decode(const QString& text);
};

}  // namespace tolvane
