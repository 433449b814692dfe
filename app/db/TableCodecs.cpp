// Value marks that go through a converter. Each codec casts the stored value
// to the converter's stored kind first (a kind mismatch fails before the
// converter runs) and then hands it to the one shared converter.
#include "db/TableSchema.h"

#include "model/Converters.h"

namespace tolvane::db::codec {

SqlValue ms(const DateTime& t) { return SqlValue{DateTimeConverter::encode(t)}; }

DateTime msDecode(const SqlValue& v) { return DateTimeConverter::decode(cast::integer(v)); }

std::optional<DateTime> msOptDecode(const SqlValue& v) {
  return NullableDateTimeConverter::decode(cast::optInteger(v));
}

SqlValue hhmm(const TimeOfDay& t) { return SqlValue{TimeOfDayConverter::encode(t)}; }

TimeOfDay hhmmDecode(const SqlValue& v) { return TimeOfDayConverter::decode(cast::text(v)); }

std::optional<TimeOfDay> hhmmOptDecode(const SqlValue& v) {
  return NullableTimeOfDayConverter::decode(cast::optText(v));
}

SqlValue jsonList(const QStringList& l) { return SqlValue{StringListConverter::encode(l)}; }

QStringList jsonListDecode(const SqlValue& v) { return StringListConverter::decode(cast::text(v)); }

SqlValue jsonMap(const Json& m) { return SqlValue{JsonMapConverter::encode(m)}; }

Json jsonMapDecode(const SqlValue& v) { return JsonMapConverter::decode(cast::text(v)); }

std::optional<Json> jsonMapOptDecode(const SqlValue& v) {
  return parseJsonMap(cast::optText(v));
}

SqlValue textMap(const QList<QPair<QString, QString>>& m) { return SqlValue{StringMapConverter::encode(m)}; }

QList<QPair<QString, QString>> textMapDecode(const SqlValue& v) {
  return StringMapConverter::decode(cast::text(v));
}

QList<QPair<QString, QString>> pairsOf(const QMap<QString, QString>& m) {
  QList<QPair<QString, QString>> out;
  for (auto it = m.begin(); it != m.end(); ++it) out.append({it.key(), it.value()});
  return out;
}

QMap<QString, QString> mapOf(const QList<QPair<QString, QString>>& pairs) {
  QMap<QString, QString> out;
  for (const auto& [k, v] : pairs) out.insert(k, v);
  return out;
}

}  // namespace tolvane::db::codec
