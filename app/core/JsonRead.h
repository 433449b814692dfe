#pragma once
// Readers of backend rows. Every entity names, per field, which of these
// rules applies; none re-implements one. A strict rule that fails raises
// EntityReadError naming the table and the key; tolerant rules never raise.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace tolvane {

class EntityReadError : public std::runtime_error {
 public:
  EntityReadError(const QString& table, const QString& key, const QString& problem);
  const QString& table() const { return table_; }
  const QString& key() const { return key_; }

 private:
  QString table_;
  QString key_;
};

// What a timestamp becomes after parsing.
enum class TimeConv { ToLocal, ToUtc, AsParsed };

// Value-level rules (no key context). Each returns nothing where the rule
// gives null; strict rules throw std::invalid_argument on a wrong kind.
namespace jsonrule {
// Integer rules 1–6.
qint64 int1(const Json* v);                        // strict: JSON integer
std::optional<qint64> int2(const Json* v);         // JSON integer or null
std::optional<qint64> int3(const Json* v);         // any number or null, truncated
std::optional<qint64> int4(const Json* v);         // tolerant
std::optional<qint64> int5(const Json* v);         // numeric text with decimals
std::optional<qint64> int6(const Json* v);         // integer or integer text
// Decimal integer text ("42", " -7 "); nothing otherwise.
std::optional<qint64> parseIntText(const QString& text);
std::optional<double> parseDoubleText(const QString& text);

std::optional<QString> textStrict(const Json* v);   // string or null, else throws
std::optional<QString> textLenient(const Json* v);  // text form of any non-null value

std::optional<bool> boolNullable(const Json* v);  // bool or null, else throws
bool boolExactlyTrue(const Json* v);
bool boolTrueOrOne(const Json* v);

std::optional<DateTime> timestamp(const Json* v, TimeConv conv);  // nothing when missing/unparsable
DateTime convert(const DateTime& t, TimeConv conv);
// Local midnight of the calendar day the text states.
std::optional<DateTime> date(const Json* v);
std::optional<TimeOfDay> timeOfDay(const Json* v);
}  // namespace jsonrule

// Reads the fields of one backend row, naming the table in errors.
class RowReader {
 public:
  RowReader(const Json& row, QString table);

  const Json& row() const { return row_; }
  const QString& table() const { return table_; }
  bool has(const char* key) const;
  // The value of a key, nullptr when the key is absent (a JSON null is returned).
  const Json* find(const char* key) const;
  bool isNull(const char* key) const;  // absent or null

  // Integers by rule number.
  qint64 int1(const char* key) const;
  std::optional<qint64> int2(const char* key) const;
  qint64 int2(const char* key, qint64 def) const;
  std::optional<qint64> int3(const char* key) const;
  qint64 int3(const char* key, qint64 def) const;
  std::optional<qint64> int4(const char* key) const;
  qint64 int4(const char* key, qint64 def) const;
  std::optional<qint64> int5(const char* key) const;
  qint64 int5(const char* key, qint64 def) const;
  std::optional<qint64> int6(const char* key) const;
  qint64 int6(const char* key, qint64 def) const;
  // A JSON number (integer or decimal) as double; nothing when missing or null.
  std::optional<double> number(const char* key) const;

  // Texts: strict (string or null, else raises) and lenient (text form).
  std::optional<QString> textOrNull(const char* key) const;
  QString text(const char* key, const QString& def = QString()) const;
  // Strict and required: a missing key or null raises.
  QString textRequired(const char* key) const;
  std::optional<QString> lenientTextOrNull(const char* key) const;
  QString lenientText(const char* key, const QString& def = QString()) const;

  // Booleans.
  std::optional<bool> boolOrNull(const char* key) const;
  bool boolOr(const char* key, bool def) const;
  bool boolRequired(const char* key) const;
  bool exactlyTrue(const char* key) const;
  bool trueOrOne(const char* key) const;

  // Timestamps: strict (text that parses, else raises), lenient (null),
  // or now, or epoch (missing or unparsable gives the epoch, local).
  DateTime timestampStrict(const char* key, TimeConv conv = TimeConv::ToLocal) const;
  std::optional<DateTime> timestampOrNull(const char* key, TimeConv conv = TimeConv::ToLocal) const;
  DateTime timestampOrNow(const char* key, TimeConv conv = TimeConv::ToLocal) const;
  DateTime timestampOrEpoch(const char* key, TimeConv conv = TimeConv::ToLocal) const;

  // Dates (local midnight of the stated day).
  DateTime dateStrict(const char* key) const;
  std::optional<DateTime> dateOrNull(const char* key) const;
  DateTime dateOrToday(const char* key) const;

  // Times of day.
  TimeOfDay timeOfDayStrict(const char* key) const;
  std::optional<TimeOfDay> timeOfDayOrNull(const char* key) const;

  // JSON-valued fields: the structure when it has the wanted shape (a JSON
  // text of that shape is accepted too), else the empty default.
  Json list(const char* key) const;  // array or []
  Json map(const char* key) const;   // object or {}
  std::optional<Json> mapOrNull(const char* key) const;
  std::optional<Json> listOrNull(const char* key) const;
  // JSON text of a structured value ("[]" when absent or null).
  QString jsonTextOf(const char* key, const QString& absent = QStringLiteral("[]")) const;
  // A list of texts (non-text elements take their text form).
  QStringList stringList(const char* key) const;

  [[noreturn]] void fail(const char* key, const QString& problem) const;

 private:
  const Json& row_;
  QString table_;
  // Where the next lookup starts: entities read their fields mostly in the
  // order the rows hold them, so most lookups match at the first probe.
  mutable size_t nextField_ = 0;
};

// Writers of the backend form.
Json writeTimestamp(const DateTime& t);                  // UTC ISO text
Json writeTimestamp(const std::optional<DateTime>& t);   // null when empty
Json writeTimestampAsHeld(const DateTime& t);            // no conversion to UTC
Json writeTimestampAsHeld(const std::optional<DateTime>& t);
Json writeDate(const DateTime& d);                       // "yyyy-MM-dd"
Json writeDate(const std::optional<DateTime>& d);
Json writeTimeOfDay(const TimeOfDay& t);                 // "HH:mm:00"
Json writeTimeOfDay(const std::optional<TimeOfDay>& t);
// Parses held JSON text back into structure (invalid text gives the fallback).
Json writeJsonText(const QString& text, const Json& fallback = Json::array());

}  // namespace tolvane
