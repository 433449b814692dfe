/*
 * Converts dates, times of day, JSON maps and string collections to the integers and texts of
 * local rows and back. The nullable converters handle the absent value and then pass the rest to
 * their plain counterpart, except when decoding JSON maps, where the plain one throws and the
 * nullable one gives nothing. JSON is written through one compact encoder, and the tolerant
 * decoders share one parser that does not throw on bad text. No converter holds state.
 */
#include "model/Converters.h"

#include <limits>

namespace tolvane {

namespace {

// Compact JSON text as the standard encoder writes it; never throws (text
// that is not valid UTF-8 cannot come from a QString, and would be replaced).
QString compactJson(const Json& value) {
  // An indent of -1 keeps the text on one line, and the false leaves non-ASCII characters as they
  // are instead of escaping them.
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Parses JSON text; nothing when it is not valid JSON (the empty text included).
std::optional<Json> tryParse(const QString& text) {
  // With exceptions off, a failed parse yields a discarded value. The text "null" is valid and
  // yields a JSON null, so callers still have to check the type.
  Json parsed = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// A decimal integer, as Dart's int.parse without radix reads one: optional
// blanks around it, an optional sign, at least one digit.
int parseDecimalInt(const QString& part) {
  const QString t = part.trimmed();
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
    negative = t.at(i) == QLatin1Char('-');
    ++i;
  }
  // Reached for blank text and for a sign with nothing after it.
  if (i >= t.size()) throw FormatError("Invalid radix-10 number: \"" + part.toStdString() + "\"");
  qint64 value = 0;
  for (; i < t.size(); ++i) {
    const QChar c = t.at(i);
    // Only ASCII digits pass, so "1 2", "1.5" and digits of other scripts are refused.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
      throw FormatError("Invalid radix-10 number: \"" + part.toStdString() + "\"");
    }
    value = value * 10 + (c.unicode() - '0');
    // Checking at each digit keeps the 64-bit value from overflowing, however long the text is.
    // The extra 1 lets 2147483648 through, which "-2147483648" needs; without a minus sign the
    // check after the loop refuses it.
    if (value > qint64(std::numeric_limits<int>::max()) + 1) {
      throw FormatError("Number out of range: \"" + part.toStdString() + "\"");
    }
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
    throw FormatError("Number out of range: \"" + part.toStdString() + "\"");
  }
  return int(value);
}

// 7 becomes "07", while 123 stays "123".
QString pad2(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

}  // namespace

// DateTimeConverter

const DateTimeConverter& DateTimeConverter::instance() {
  // A function-local static is built on the first call, and the language makes that initialization
  // thread-safe.
  static const DateTimeConverter kInstance;
  return kInstance;
}

// Anything finer than a millisecond is lost on a round trip: 1500 µs is stored as 1 and -1500 µs
// as -2.
qint64 DateTimeConverter::encode(const DateTime& value) {
  // DateTime::millisecondsSinceEpoch takes the floor (-1 µs gives -1 ms).
  return value.millisecondsSinceEpoch();
}

DateTime DateTimeConverter::decode(qint64 milliseconds) {
  // Both limits are themselves accepted.
  if (milliseconds > kMaxMilliseconds || milliseconds < -kMaxMilliseconds) {
    throw RangeError("Invalid value: Not in inclusive range -8640000000000000..8640000000000000: " +
                     std::to_string(milliseconds));
  }
  return DateTime::fromMillisecondsSinceEpoch(milliseconds, /*utc=*/false);
}

// NullableDateTimeConverter

const NullableDateTimeConverter& NullableDateTimeConverter::instance() {
  static const NullableDateTimeConverter kInstance;
  return kInstance;
}

std::optional<qint64> NullableDateTimeConverter::encode(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  return DateTimeConverter::encode(*value);
}

std::optional<DateTime> NullableDateTimeConverter::decode(const std::optional<qint64>& milliseconds) {
  if (!milliseconds) return std::nullopt;
  return DateTimeConverter::decode(*milliseconds);
}

// TimeOfDayConverter

const TimeOfDayConverter& TimeOfDayConverter::instance() {
  static const TimeOfDayConverter kInstance;
  return kInstance;
}

QString TimeOfDayConverter::encode(const TimeOfDay& value) {
  return pad2(value.hour) + QLatin1Char(':') + pad2(value.minute);
}

TimeOfDay TimeOfDayConverter::decode(const QString& text) {
  // A split yields at least one part even for the empty text, so reading the first is always
  // valid. "8:5:30" gives hour 8 and minute 5, which encode writes back as "08:05".
  const QStringList parts = text.split(QLatin1Char(':'));
  // The hour is parsed before the parts are counted, so "x" fails with FormatError while "9" fails
  // with IndexError.
  const int hour = parseDecimalInt(parts.at(0));
  if (parts.size() < 2) {
    throw IndexError("RangeError (index): Index out of range: index should be less than 1: 1 (text \"" +
                     text.toStdString() + "\")");
  }
  const int minute = parseDecimalInt(parts.at(1));
  return TimeOfDay{hour, minute};
}

// NullableTimeOfDayConverter

const NullableTimeOfDayConverter& NullableTimeOfDayConverter::instance() {
  static const NullableTimeOfDayConverter kInstance;
  return kInstance;
}

std::optional<QString> NullableTimeOfDayConverter::encode(const std::optional<TimeOfDay>& value) {
  if (!value) return std::nullopt;
  return TimeOfDayConverter::encode(*value);
}

std::optional<TimeOfDay> NullableTimeOfDayConverter::decode(const std::optional<QString>& text) {
  // The empty text has to be caught here, since the plain decoder would throw FormatError for it.
  if (!text || text->isEmpty()) return std::nullopt;
  return TimeOfDayConverter::decode(*text);
}

// JsonMapConverter

const JsonMapConverter& JsonMapConverter::instance() {
  static const JsonMapConverter kInstance;
  return kInstance;
}

QString JsonMapConverter::encode(const Json& map) { return compactJson(map); }

Json JsonMapConverter::decode(const QString& text) {
  Json parsed;
  try {
    // This parse throws on bad text, and the library's exception is turned into FormatError so
    // that callers need not know the JSON library.
    parsed = Json::parse(text.toStdString());
  } catch (const Json::parse_error& e) {
    throw FormatError(std::string("JsonMapConverter: ") + e.what());
  }
  // Valid JSON of another kind, such as "[1]" or "null", becomes an empty map and cannot be told
  // apart from a stored "{}".
  if (!parsed.is_object()) return Json::object();
  return parsed;
}

// NullableJsonMapConverter

const NullableJsonMapConverter& NullableJsonMapConverter::instance() {
  static const NullableJsonMapConverter kInstance;
  return kInstance;
}

std::optional<QString> NullableJsonMapConverter::encode(const std::optional<Json>& map) {
  if (!map) return std::nullopt;
  return JsonMapConverter::encode(*map);
}

std::optional<Json> NullableJsonMapConverter::decode(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Parsed here rather than by the plain decoder, which would throw on bad text and turn "[1]"
  // into an empty map. Here both give nothing, so only a real "{}" yields an empty map.
  std::optional<Json> parsed = tryParse(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

std::optional<Json> parseJsonMap(const std::optional<QString>& text) {
  return NullableJsonMapConverter::decode(text);
}

// A null pointer stands for an absent value and gives nothing.
std::optional<Json> coerceJsonMap(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_object()) return *value;
  if (value->is_string()) {
    // The reference access requires a string value, which the check above ensures.
    const QString text = QString::fromStdString(value->get_ref<const std::string&>());
    // Trimming serves only this test; the text is parsed untrimmed, as JSON allows whitespace
    // around a value.
    if (text.trimmed().isEmpty()) return std::nullopt;
    std::optional<Json> parsed = tryParse(text);
    if (parsed && parsed->is_object()) return parsed;
  }
  return std::nullopt;
}

std::optional<Json> coerceJsonMap(const Json& value) { return coerceJsonMap(&value); }

// StringListConverter

const StringListConverter& StringListConverter::instance() {
  static const StringListConverter kInstance;
  return kInstance;
}

QString StringListConverter::encode(const QStringList& list) {
  // Starting from an explicit array makes an empty list "[]"; a default Json value would be
  // written as "null".
  Json array = Json::array();
  for (const QString& s : list) array.push_back(s.toStdString());
  return compactJson(array);
}

QStringList StringListConverter::decode(const QString& text) {
  QStringList out;
  if (text.isEmpty()) return out;
  const std::optional<Json> parsed = tryParse(text);
  if (!parsed || !parsed->is_array()) return out;
  out.reserve(qsizetype(parsed->size()));
  // Element types do not survive a round trip: [3, null] is read as "3" and "null" and written
  // back as ["3","null"].
  for (const Json& element : *parsed) out.append(jsonValueText(element));
  return out;
}

// StringMapConverter

const StringMapConverter& StringMapConverter::instance() {
  static const StringMapConverter kInstance;
  return kInstance;
}

QString StringMapConverter::encode(const StringMap& map) {
  Json object = Json::object();
  // A key that occurs twice in the list is written once with its last value: a=1 followed by a=2
  // gives {"a":"2"}.
  for (const auto& [key, value] : map) object[key.toStdString()] = value.toStdString();
  return compactJson(object);
}

StringMap StringMapConverter::decode(const QString& text) {
  StringMap out;
  if (text.isEmpty()) return out;
  const std::optional<Json> parsed = tryParse(text);
  if (!parsed || !parsed->is_object()) return out;
  // An explicit iterator is used because a plain range loop over a Json object gives the values
  // without their keys.
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    out.append({QString::fromStdString(it.key()), jsonValueText(it.value())});
  }
  return out;
}

}  // namespace tolvane
