/*
 * Reads typed values out of a JSON row by key, and writes dates and times back as JSON. The
 * jsonrule functions decide what one value means: they take a pointer, null for a missing key, and
 * either return nothing or throw std::invalid_argument when the value does not fit. RowReader
 * looks the key up with find, hands the result to a rule and turns that exception into an
 * EntityReadError naming table and key. Look-ups share a per-thread table of places where keys
 * were found before, which affects speed but not results.
 */
#include "core/JsonRead.h"

#include "core/DateTimeParsing.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tolvane {

// The message reads "table.key: problem"; table and key are also kept apart, so a handler need not
// take the text to pieces.
EntityReadError::EntityReadError(const QString& table, const QString& key, const QString& problem)
    : std::runtime_error((table + QStringLiteral(".") + key + QStringLiteral(": ") + problem).toStdString()),
      table_(table),
      key_(key) {}

namespace jsonrule {
namespace {

// A missing key and a JSON null count as the same for the rules that use this.
bool isNullish(const Json* v) { return v == nullptr || v->is_null(); }

QString kindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::string: return QStringLiteral("String");
    case Json::value_t::boolean: return QStringLiteral("bool");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("int");
    case Json::value_t::number_float: return QStringLiteral("double");
    case Json::value_t::array: return QStringLiteral("List");
    case Json::value_t::object: return QStringLiteral("Map");
    default: return QStringLiteral("unknown");
  }
}

// Throws the type that TOLVANE_GUARD catches, so a rule that can end here must be called through
// the guard to have its error name the table and key. A text read as an integer gives "type
// 'String' is not a subtype of type 'int'".
[[noreturn]] void typeError(const Json& v, const char* wanted) {
  throw std::invalid_argument(QStringLiteral("type '%1' is not a subtype of type '%2'")
                                  .arg(kindName(v), QLatin1String(wanted))
                                  .toStdString());
}

std::optional<qint64> truncate(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  // The bounds differ on purpose. The lowest qint64, -2^63, is exact as a double and allowed, but
  // the highest rounds up to 2^63, which no longer fits, hence >=. Converting a double out of
  // range would be undefined behaviour.
  if (t < double(std::numeric_limits<qint64>::min()) || t >= double(std::numeric_limits<qint64>::max())) {
    return std::nullopt;
  }
  return qint64(t);
}

// Gives nothing for anything but an integer, and for one too large for qint64; 3.0 is a float and
// is not taken.
std::optional<qint64> integerOf(const Json& v) {
  if (v.is_number_integer()) {
    // is_number_integer holds for signed and unsigned alike, and the parser stores non-negative
    // integers as unsigned. Those above 2^63 - 1 would turn negative in the conversion, so they
    // are refused first.
    if (v.is_number_unsigned()) {
      const auto u = v.get<quint64>();
      if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
      return qint64(u);
    }
    return v.get<qint64>();
  }
  return std::nullopt;
}

}  // namespace

// Takes whole decimal numbers only: " +7 " gives 7, while "7.0", "-" and "" give nothing.
std::optional<qint64> parseIntText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int i = 0;
  if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) i = 1;
  if (i >= t.size()) return std::nullopt;
  for (int k = i; k < t.size(); ++k) {
    // isDigit also accepts digits of other scripts, so the code point is limited to ASCII.
    if (!t[k].isDigit() || t[k].unicode() > 127) return std::nullopt;
  }
  bool ok = false;
  // The characters are already checked, so a failure here means the number does not fit qint64.
  const qint64 v = t.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

std::optional<double> parseDoubleText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // The three words are matched before the character check below, which would refuse their
  // letters.
  if (t == QLatin1String("NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity")) return std::numeric_limits<double>::infinity();
  if (t == QLatin1String("-Infinity")) return -std::numeric_limits<double>::infinity();
  // Digits, one optional fraction, optional exponent; no hex, no "inf".
  for (QChar c : t) {
    const char a = c.toLatin1();
    if (!((a >= '0' && a <= '9') || a == '.' || a == 'e' || a == 'E' || a == '+' || a == '-')) {
      return std::nullopt;
    }
  }
  bool ok = false;
  const double d = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

// The strictest integer rule: a missing value, a JSON null, a float such as 3.0 and a text all
// throw.
qint64 int1(const Json* v) {
  if (v == nullptr) throw std::invalid_argument("missing value");
  if (auto i = integerOf(*v)) return *i;
  typeError(*v, "int");
}

// Like int1, but a missing or null value gives nothing instead of throwing.
std::optional<qint64> int2(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  if (auto i = integerOf(*v)) return i;
  typeError(*v, "int?");
}

// Also takes floats, cut toward zero: 3.9 gives 3 and -3.9 gives -3. A text still throws; a float
// that is not finite or does not fit gives nothing.
std::optional<qint64> int3(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  if (auto i = integerOf(*v)) return i;
  if (v->is_number_float()) return truncate(v->get<double>());
  typeError(*v, "num?");
}

// Does not throw on a wrong kind: what is neither integer nor float is read through its text. So
// the number 3.9 gives 3, but the text "3.9" gives nothing, because parseIntText takes no
// fraction.
std::optional<qint64> int4(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  if (auto i = integerOf(*v)) return i;
  if (v->is_number_float()) return truncate(v->get<double>());
  return parseIntText(jsonValueText(*v));
}

// Works on the text form alone, so the number 3.9 and the text "3.9" both give 3, and "1e3" gives
// 1000. The integer reading comes first because a double cannot hold every integer above 2^53
// exactly.
std::optional<qint64> int5(const Json* v) {
  const QString t = isNullish(v) ? QString() : jsonValueText(*v).trimmed();
  if (auto i = parseIntText(t)) return i;
  if (auto d = parseDoubleText(t)) return truncate(*d);
  return std::nullopt;
}

// Unlike int4 it does not cut floats: 3.0 has the text "3.0", which parseIntText refuses, so the
// result is nothing.
std::optional<qint64> int6(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  if (auto i = integerOf(*v)) return i;
  return parseIntText(jsonValueText(*v));
}

std::optional<QString> textStrict(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  if (v->is_string()) return QString::fromStdString(v->get_ref<const std::string&>());
  typeError(*v, "String?");
}

// Takes every kind in its jsonValueText form, so 12 gives "12" where textStrict throws.
std::optional<QString> textLenient(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  return jsonValueText(*v);
}

std::optional<bool> boolNullable(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  typeError(*v, "bool?");
}

bool boolExactlyTrue(const Json* v) { return v != nullptr && v->is_boolean() && v->get<bool>(); }

// 1 and 1.0 count as true; 2, a null and the texts "1" and "true" do not.
bool boolTrueOrOne(const Json* v) {
  if (v == nullptr) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() == 1.0;
  return false;
}

DateTime convert(const DateTime& t, TimeConv conv) {
  switch (conv) {
    case TimeConv::ToLocal: return t.toLocal();
    case TimeConv::ToUtc: return t.toUtc();
    case TimeConv::AsParsed: return t;
  }
  // Reached only by a value outside the three cases.
  return t;
}

namespace {
// A string is read from its own bytes; a value of another kind from the text
// it reads as.
std::optional<DateTime> parsedTime(const Json& v) {
  if (v.is_string()) return tryParseUtf8DateTime(v.get_ref<const std::string&>());
  return DateTime::tryParse(jsonValueText(v));
}
}  // namespace

// A text that cannot be parsed gives nothing, just as a missing value does, so a caller cannot
// tell them apart.
std::optional<DateTime> timestamp(const Json* v, TimeConv conv) {
  if (isNullish(v)) return std::nullopt;
  auto parsed = parsedTime(*v);
  if (!parsed) return std::nullopt;
  return convert(*parsed, conv);
}

// Takes no TimeConv, since a conversion can change the day: 23:30 UTC on the 15th is already the
// 16th at +02:00.
std::optional<DateTime> date(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  auto parsed = parsedTime(*v);
  if (!parsed) return std::nullopt;
  // The day as the text states it, before any zone conversion (its calendar
  // fields taken once, not once per field).
  return parsed->dateOnly();
}

std::optional<TimeOfDay> timeOfDay(const Json* v) {
  if (isNullish(v)) return std::nullopt;
  return parseTimeOfDay(jsonValueText(*v));
}

}  // namespace jsonrule

RowReader::RowReader(const Json& row, QString table) : row_(row), table_(std::move(table)) {}

namespace {

// Where a key was found last on this thread, noted by the address of the
// text asked with (the readers' own texts): a table's rows come with their
// keys at the same places, so the place a reader found a key at in the row
// before mostly holds it in the next row too. Only a hint: the member
// there is compared with the key as any other. The readers ask for keys in
// an order of their own (and a row's second reader, such as the
// malformed-row check, from its first member): searched from the member
// after the last found, most look-ups went round many members.
struct KeyPlace {
  // Compared as an address, not as text; null marks an unused slot.
  const char* key = nullptr;
  size_t at = 0;
};
constexpr size_t kKeyPlaces = 256;
// Keys whose addresses give the same remainder share a slot: 0x1000 and 0x1400 both land in slot
// 0. The later one overwrites the earlier, which costs a fresh search and nothing more. Being
// thread_local, the table needs no lock.
KeyPlace& keyPlaceOf(const char* key) {
  thread_local std::array<KeyPlace, kKeyPlaces> places;
  return places[(reinterpret_cast<std::uintptr_t>(key) >> 2) % kKeyPlaces];
}

}  // namespace

// The pointer returned points into row_ and holds only while that value stays unchanged. Null
// means the key is absent or the row is no object; a JSON null comes back as a real pointer.
const Json* RowReader::find(const char* key) const {
  if (!row_.is_object()) return nullptr;
  // An ordered object is a list of fields: searched from the field after
  // the last one found, round to where the search began. An object holds
  // each key once (the parser and the page reader keep a repeated key's
  // last value at its first place), so the field found is the same
  // wherever the search starts.
  const Json::object_t& fields = row_.get_ref<const Json::object_t&>();
  const size_t count = fields.size();
  if (count == 0) return nullptr;
  const auto* const field = fields.data();
  KeyPlace& place = keyPlaceOf(key);
  const auto found = [&](size_t at) {
    // Moves the start of the next search although find is const; after the last field it wraps to
    // 0.
    nextField_ = at + 1 == count ? 0 : at + 1;
    return &field[at].second;
  };
  const std::string_view wanted(key);
  // All three checks are needed: the slot may belong to another key, this row may be shorter than
  // the one the place was noted in, and its fields may stand in another order.
  if (place.key == key && place.at < count && field[place.at].first == wanted) return found(place.at);
  const auto foundAnew = [&](size_t at) {
    place = {key, at};
    return found(at);
  };
  const size_t start = nextField_ < count ? nextField_ : 0;
  if (field[start].first == wanted) return foundAnew(start);
  // The key found last comes second: a reader asks for a key again right
  // after it (whether it is null, then its value), which from the field
  // after it went round every other field.
  const size_t last = start == 0 ? count - 1 : start - 1;
  if (last != start && field[last].first == wanted) return foundAnew(last);
  for (size_t i = start + 1;; ++i) {
    // The wrap must come before the test against last and the read of field[i], as i may equal
    // count here. With a single field, i wraps to 0, which is also last, and the search ends.
    if (i == count) i = 0;
    if (i == last) return nullptr;
    if (field[i].first == wanted) return foundAnew(i);
  }
}

// True for a key that holds a JSON null, for which isNull is true as well.
bool RowReader::has(const char* key) const { return find(key) != nullptr; }

bool RowReader::isNull(const char* key) const {
  const Json* v = find(key);
  return v == nullptr || v->is_null();
}

// Callers use the pointer or optional they have just checked right after this call, so it must not
// return.
void RowReader::fail(const char* key, const QString& problem) const {
  throw EntityReadError(table_, QString::fromLatin1(key), problem);
}

// Holds the whole body of a reader, the return included. Only std::invalid_argument is translated;
// other exceptions pass through unchanged.
#define TOLVANE_GUARD(expr)                                   \
  try {                                                       \
    return expr;                                              \
  } catch (const std::invalid_argument& e) {                  \
    fail(key, QString::fromStdString(e.what()));              \
  }

qint64 RowReader::int1(const char* key) const {
  const Json* v = find(key);
  // Checked ahead of the rule so that an absent key gets its own message; a JSON null goes on and
  // fails as a type error.
  if (v == nullptr) fail(key, QStringLiteral("missing required key"));
  TOLVANE_GUARD(jsonrule::int1(v))
}
std::optional<qint64> RowReader::int2(const char* key) const { TOLVANE_GUARD(jsonrule::int2(find(key))) }
// The default stands in for a missing or null value only; a wrong kind still throws.
qint64 RowReader::int2(const char* key, qint64 def) const { return int2(key).value_or(def); }
std::optional<qint64> RowReader::int3(const char* key) const { TOLVANE_GUARD(jsonrule::int3(find(key))) }
qint64 RowReader::int3(const char* key, qint64 def) const { return int3(key).value_or(def); }
// The rules of int4, int5 and int6 return nothing instead of throwing, so no guard is needed, and
// their defaults also cover values that cannot be read.
std::optional<qint64> RowReader::int4(const char* key) const { return jsonrule::int4(find(key)); }
qint64 RowReader::int4(const char* key, qint64 def) const { return int4(key).value_or(def); }
std::optional<qint64> RowReader::int5(const char* key) const { return jsonrule::int5(find(key)); }
qint64 RowReader::int5(const char* key, qint64 def) const { return int5(key).value_or(def); }
std::optional<qint64> RowReader::int6(const char* key) const { return jsonrule::int6(find(key)); }
qint64 RowReader::int6(const char* key, qint64 def) const { return int6(key).value_or(def); }

std::optional<double> RowReader::number(const char* key) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_number()) fail(key, QStringLiteral("type '%1' is not a subtype of type 'num?'").arg(jsonValueText(*v)));
  // Integers are taken too; beyond 2^53 they may be rounded to the nearest double.
  return v->get<double>();
}

std::optional<QString> RowReader::textOrNull(const char* key) const { TOLVANE_GUARD(jsonrule::textStrict(find(key))) }

QString RowReader::text(const char* key, const QString& def) const { return textOrNull(key).value_or(def); }

QString RowReader::textRequired(const char* key) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) fail(key, QStringLiteral("missing required key"));
  // The null case is gone by now and a wrong kind throws inside textOrNull, so the optional holds
  // a value. An empty text passes as present.
  return *textOrNull(key);
}

std::optional<QString> RowReader::lenientTextOrNull(const char* key) const { return jsonrule::textLenient(find(key)); }

QString RowReader::lenientText(const char* key, const QString& def) const {
  return lenientTextOrNull(key).value_or(def);
}

std::optional<bool> RowReader::boolOrNull(const char* key) const { TOLVANE_GUARD(jsonrule::boolNullable(find(key))) }

bool RowReader::boolOr(const char* key, bool def) const { return boolOrNull(key).value_or(def); }

bool RowReader::boolRequired(const char* key) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) fail(key, QStringLiteral("missing required key"));
  // Holds a value for the same reason as in textRequired.
  return *boolOrNull(key);
}

bool RowReader::exactlyTrue(const char* key) const { return jsonrule::boolExactlyTrue(find(key)); }

bool RowReader::trueOrOne(const char* key) const { return jsonrule::boolTrueOrOne(find(key)); }

// Tells three failures apart: absent or null, not a text, and not a date. The other timestamp
// readers go through jsonrule::timestamp, which gives nothing for each of them.
DateTime RowReader::timestampStrict(const char* key, TimeConv conv) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) fail(key, QStringLiteral("missing required key"));
  if (!v->is_string()) fail(key, QStringLiteral("type '%1' is not a subtype of type 'String'").arg(jsonValueText(*v)));
  auto parsed = tryParseUtf8DateTime(v->get_ref<const std::string&>());
  if (!parsed) fail(key, QStringLiteral("Invalid date format"));
  return jsonrule::convert(*parsed, conv);
}

std::optional<DateTime> RowReader::timestampOrNull(const char* key, TimeConv conv) const {
  return jsonrule::timestamp(find(key), conv);
}

// Unreadable text also becomes the current time, so reading the same row twice can give different
// results.
DateTime RowReader::timestampOrNow(const char* key, TimeConv conv) const {
  if (auto t = timestampOrNull(key, conv)) return *t;
  return jsonrule::convert(DateTime::now(), conv);
}

// Falls back in the same cases as timestampOrNow, but to a fixed moment, so repeated reads agree.
DateTime RowReader::timestampOrEpoch(const char* key, TimeConv conv) const {
  if (auto t = timestampOrNull(key, conv)) return *t;
  return jsonrule::convert(DateTime::fromMicrosecondsSinceEpoch(0, false), conv);
}

// Does not insist on a text as timestampStrict does: another kind is tried through its text form,
// and fails as an invalid date if that does not parse.
DateTime RowReader::dateStrict(const char* key) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) fail(key, QStringLiteral("missing required key"));
  auto d = jsonrule::date(v);
  if (!d) fail(key, QStringLiteral("Invalid date format"));
  return *d;
}

std::optional<DateTime> RowReader::dateOrNull(const char* key) const { return jsonrule::date(find(key)); }

// Falls back to today for an unreadable date as well as for a missing one.
DateTime RowReader::dateOrToday(const char* key) const {
  if (auto d = dateOrNull(key)) return *d;
  return DateTime::today();
}

TimeOfDay RowReader::timeOfDayStrict(const char* key) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) fail(key, QStringLiteral("missing required key"));
  if (!v->is_string()) fail(key, QStringLiteral("type '%1' is not a subtype of type 'String'").arg(jsonValueText(*v)));
  auto t = parseTimeOfDay(QString::fromStdString(v->get_ref<const std::string&>()));
  if (!t) fail(key, QStringLiteral("Invalid time of day"));
  return *t;
}

std::optional<TimeOfDay> RowReader::timeOfDayOrNull(const char* key) const { return jsonrule::timeOfDay(find(key)); }

namespace {
// Takes a list or map either directly or written as JSON inside a text, so [1, 2] and "[1, 2]"
// give the same list. The text is unpacked once, and a value of the wrong shape gives nothing. The
// result is a copy, independent of the row.
std::optional<Json> shaped(const Json* v, bool wantArray) {
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (wantArray ? v->is_array() : v->is_object()) return *v;
  if (v->is_string()) {
    auto parsed = parseJsonText(QString::fromStdString(v->get_ref<const std::string&>()));
    if (parsed && (wantArray ? parsed->is_array() : parsed->is_object())) return parsed;
  }
  return std::nullopt;
}
}  // namespace

// An empty list also stands for a missing, null or misshapen value; listOrNull keeps those apart
// from a list that is really empty.
Json RowReader::list(const char* key) const { return shaped(find(key), true).value_or(Json::array()); }
Json RowReader::map(const char* key) const { return shaped(find(key), false).value_or(Json::object()); }
std::optional<Json> RowReader::mapOrNull(const char* key) const { return shaped(find(key), false); }
std::optional<Json> RowReader::listOrNull(const char* key) const { return shaped(find(key), true); }

QString RowReader::jsonTextOf(const char* key, const QString& absent) const {
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) return absent;
  // A text is handed on as it stands, neither quoted nor checked to be JSON; any other kind is
  // written as compact JSON.
  if (v->is_string()) return QString::fromStdString(v->get_ref<const std::string&>());
  return jsonText(*v);
}

QStringList RowReader::stringList(const char* key) const {
  QStringList out;
  for (const auto& e : list(key)) {
    // Nulls are dropped, so positions can shift: [1, null, "a"] gives "1" and "a".
    if (e.is_null()) continue;
    out << jsonValueText(e);
  }
  return out;
}

#undef TOLVANE_GUARD

// Converts to UTC first, while writeTimestampAsHeld writes the time without converting it. An
// empty optional becomes a JSON null in all of these writers.
Json writeTimestamp(const DateTime& t) { return Json(t.toUtc().toIso8601String().toStdString()); }
Json writeTimestamp(const std::optional<DateTime>& t) { return t ? writeTimestamp(*t) : Json(nullptr); }
Json writeTimestampAsHeld(const DateTime& t) { return Json(t.toIso8601String().toStdString()); }
Json writeTimestampAsHeld(const std::optional<DateTime>& t) { return t ? writeTimestampAsHeld(*t) : Json(nullptr); }
// No UTC conversion here, as it could move the date to a neighbouring day.
Json writeDate(const DateTime& d) { return Json(formatIsoDate(d).toStdString()); }
Json writeDate(const std::optional<DateTime>& d) { return d ? writeDate(*d) : Json(nullptr); }
Json writeTimeOfDay(const TimeOfDay& t) { return Json(formatTimeOfDay(t).toStdString()); }
Json writeTimeOfDay(const std::optional<TimeOfDay>& t) { return t ? writeTimeOfDay(*t) : Json(nullptr); }

Json writeJsonText(const QString& text, const Json& fallback) {
  auto parsed = parseJsonText(text);
  // The fallback serves text that parseJsonText refuses, the empty text included. The text "null"
  // is valid JSON and gives a JSON null, not the fallback.
  return parsed ? *parsed : fallback;
}

}  // namespace tolvane
