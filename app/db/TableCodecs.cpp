// Value marks that go through a converter.
#include "db/TableSchema.h"

namespace tolvane::db::codec {

SqlValue ms(const DateTime& t) { return SqlValue{t.millisecondsSinceEpoch()}; }

DateTime msDecode(const SqlValue& v) {
  const qint64 m = cast::integer(v);
  constexpr qint64 kLimit = 8640000000000000LL;
  if (m < -kLimit || m > kLimit) throw std::out_of_range("RangeError: milliseconds out of range");
  return DateTime::fromMillisecondsSinceEpoch(m, false);
}

SqlValue hhmm(const TimeOfDay& t) { return SqlValue{formatHourMinute(t)}; }

TimeOfDay hhmmDecode(const SqlValue& v) {
  const QStringList parts = cast::text(v).split(QLatin1Char(':'));
  auto part = [&](int i) {
    bool ok = false;
    const int n = parts.at(i).trimmed().toInt(&ok);
    if (!ok) throw std::invalid_argument("FormatException: invalid time of day");
    return n;
  };
  const int h = part(0);
  if (parts.size() < 2) throw std::out_of_range("RangeError: time of day without minutes");
  return TimeOfDay{h, part(1)};
}

std::optional<TimeOfDay> hhmmOptDecode(const SqlValue& v) {
  if (isNull(v)) return std::nullopt;
  if (cast::text(v).isEmpty()) return std::nullopt;
  return hhmmDecode(v);
}

SqlValue jsonList(const QStringList& l) {
  Json a = Json::array();
  for (const auto& s : l) a.push_back(s.toStdString());
  return SqlValue{jsonText(a)};
}

QStringList jsonListDecode(const SqlValue& v) {
  const QString t = cast::text(v);
  QStringList out;
  if (t.isEmpty()) return out;
  auto parsed = parseJsonText(t);
  if (!parsed || !parsed->is_array()) return out;
  for (const auto& e : *parsed) out << (e.is_string() ? QString::fromStdString(e.get<std::string>()) : jsonValueText(e));
  return out;
}

SqlValue jsonMap(const Json& m) { return SqlValue{jsonText(m.is_object() ? m : Json::object())}; }

Json jsonMapDecode(const SqlValue& v) {
  auto parsed = parseJsonText(cast::text(v));
  if (!parsed) throw std::invalid_argument("FormatException: invalid JSON");
  return parsed->is_object() ? *parsed : Json::object();
}

std::optional<Json> jsonMapOptDecode(const SqlValue& v) {
  if (isNull(v)) return std::nullopt;
  auto parsed = parseJsonText(cast::text(v));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

SqlValue textMap(const QList<QPair<QString, QString>>& m) {
  Json o = Json::object();
  for (const auto& [k, val] : m) o[k.toStdString()] = val.toStdString();
  return SqlValue{jsonText(o)};
}

QList<QPair<QString, QString>> textMapDecode(const SqlValue& v) {
  const QString t = cast::text(v);
  QList<QPair<QString, QString>> out;
  if (t.isEmpty()) return out;
  auto parsed = parseJsonText(t);
  if (!parsed || !parsed->is_object()) return out;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    out.append({QString::fromStdString(it.key()), jsonValueText(it.value())});
  }
  return out;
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
