#pragma once
// The text form of the application's records: what log lines, error
// reports and error toasts show when a state, value or route-argument
// record is written out. Nothing parses these texts back.
//
// General form: "Name(field: value, …)" with the fields in declaration
// order; route arguments use braces, "Name{field: value, …}".
//
//   QString RoomsState::toString() const {
//     return records::TextForm("RoomsState").add("rooms", rooms).done();
//   }
//
// Value rules:
// - texts as they are, without quotes; integers in decimal; reals in their
//   shortest form with a decimal point; true / false; an absent optional or
//   a null pointer: null;
// - date-times in their ISO-8601 text;
// - enumerations with an `EnumInfo` as "EnumName.value";
// - lists "[a, b]", sets "{a, b}", maps "{key: value}"; empty ones "[]" and
//   "{}";
// - a type with `toString()` by its own form (the records);
// - a type with a `recordText(const T&)` beside it (found through its
//   namespace) by that text: compact value records and the short
//   descriptions of read models, "PatientWithDetails(patient: Patient(id: 5))";
// - an entity (a row type naming its table) as "Patient(id: 5)": type and
//   id only, so no personal data reaches a log.

#include "core/DateTime.h"
#include "model/EnumInfo.h"
#include "model/RecordEquality.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace tolvane {

struct AppointmentWithDetails;
struct PatientWithDetails;
struct UnitPosition;

// "AppointmentWithDetails(appointment: Appointment(id: 5))" and
// "PatientWithDetails(patient: Patient(id: 5))".
QString recordText(const AppointmentWithDetails& value);
QString recordText(const PatientWithDetails& value);
// An appointment's place among its prescription's appointments:
// "PrescriptionAppointmentPosition(3/10)", over several units
// "PrescriptionAppointmentPosition(3–4/10)"; the date is not printed.
QString recordText(const UnitPosition& value);

}  // namespace tolvane

namespace tolvane::records {

// Pieces of the value rules (TextForm.cpp).
QString boolText(bool value);
QString realText(double value);
QString bytesText(const QByteArray& value);
// The unqualified name of a type ("Patient" for tolvane::Patient).
QString typeNameText(const std::type_info& type);
// "Patient(id: 5)", "Patient(id: null)"; the id as valueText gives it.
QString entityText(const std::type_info& type, const QString& idText);
// "[a, b]" / "{a, b}".
QString joinedText(const QStringList& parts, QLatin1Char open, QLatin1Char close);

namespace textdetail {

using records::detail::IsOptional;
using records::detail::IsQtMap;
using records::detail::IsSequence;
using records::detail::IsSet;
using records::detail::IsSharedPtr;
using records::detail::IsStdMap;

template <class T>
concept HasToString = requires(const T& v) {
  { v.toString() } -> std::convertible_to<QString>;
};
template <class T>
concept HasRecordText = requires(const T& v) {
  { recordText(v) } -> std::convertible_to<QString>;
};
template <class T>
concept HasEnumInfo = std::is_enum_v<T> && requires { EnumInfo<T>::typeName; };
template <class T>
concept Entity = requires(const T& v) {
  T::kTable;
  v.id;
};

}  // namespace textdetail

template <class T>
QString valueText(const T& v);

template <class T>
QString valueText(const T& v) {
  using namespace textdetail;
  if constexpr (std::is_same_v<T, QString>) {
    return v;
  } else if constexpr (std::is_same_v<T, QByteArray>) {
    return bytesText(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return boolText(v);
  } else if constexpr (HasEnumInfo<T>) {
    return enumText(v);
  } else if constexpr (std::is_integral_v<T>) {
    return QString::number(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return realText(double(v));
  } else if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value) {
    return v ? valueText(*v) : QStringLiteral("null");
  } else if constexpr (HasToString<T>) {
    return v.toString();
  } else if constexpr (HasRecordText<T>) {
    return recordText(v);
  } else if constexpr (Entity<T>) {
    return entityText(typeid(T), valueText(v.id));
  } else if constexpr (IsSequence<T>::value || IsSet<T>::value) {
    QStringList parts;
    for (const auto& e : v) parts << valueText(e);
    return IsSet<T>::value ? joinedText(parts, QLatin1Char('{'), QLatin1Char('}'))
                           : joinedText(parts, QLatin1Char('['), QLatin1Char(']'));
  } else if constexpr (IsQtMap<T>::value) {
    QStringList parts;
    for (auto it = v.cbegin(); it != v.cend(); ++it)
      parts << valueText(it.key()) + QStringLiteral(": ") + valueText(it.value());
    return joinedText(parts, QLatin1Char('{'), QLatin1Char('}'));
  } else if constexpr (IsStdMap<T>::value) {
    QStringList parts;
    for (const auto& [key, value] : v) parts << valueText(key) + QStringLiteral(": ") + valueText(value);
    return joinedText(parts, QLatin1Char('{'), QLatin1Char('}'));
  } else {
    static_assert(std::is_same_v<T, void>, "no text form for this field type: give it toString() or a recordText()");
    return {};
  }
}

// A personal value is named, never written out: "<set>" or "null" (for a
// text "<set>" or "empty").
template <class T>
QString presenceText(const std::optional<T>& value) {
  return value ? QStringLiteral("<set>") : QStringLiteral("null");
}
inline QString presenceText(const QString& value) {
  return value.isEmpty() ? QStringLiteral("empty") : QStringLiteral("<set>");
}

class TextForm {
 public:
  enum class Brackets { parentheses, braces };
  explicit TextForm(const char* name, Brackets brackets = Brackets::parentheses);

  template <class T>
  TextForm& add(const char* field, const T& value) {
    return raw(field, valueText(value));
  }
  // A field whose text the record builds itself (a callback's presence, a
  // value of a type of its own).
  TextForm& raw(const char* field, const QString& text);
  // A personal value by its presence only (presenceText).
  template <class T>
  TextForm& personal(const char* field, const T& value) {
    return raw(field, presenceText(value));
  }
  QString done() const;

 private:
  QString text_;
  QLatin1Char close_;
  bool first_ = true;
};

}  // namespace tolvane::records
