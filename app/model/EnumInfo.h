#pragma once
// Shared machinery of the application's enumerations (Parts 1.116, 1.117).
//
// Every enumeration is a C++ `enum class` whose enumerators are numbered
// 0..N-1 in declaration order, plus one specialisation of EnumInfo naming the
// enumeration and its values as stored and shown. A value whose name is a
// C++ keyword gets a trailing "_" as its C++ identifier (`private_`,
// `double_`, `short_`); its name, text form and stored text are unaffected.
// Enumerations whose name begins with "_" lose the "_" in C++
// (reserved identifiers); their text form keeps it.

#include <QLatin1String>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace tolvane {

// The UTF-8 text at `index` of a table of texts indexed by an enumeration.
// Out of line on purpose: GCC 12 folds the identical per-enumeration
// instances of an inlined lookup into one and then warns about the bounds
// of the other tables.
QString textFromTable(const char* const* texts, std::size_t index);

// Specialised per enumeration:
//   static constexpr const char* typeName;              // "AppointmentStatus"
//   static constexpr std::array<const char*, N> names;  // value names in order
template <typename E>
struct EnumInfo;

// Zero-based position of a value in declaration order.
template <typename E>
constexpr int enumIndex(E value) {
  return static_cast<int>(value);
}

// All values in declaration order (option lists show them in this order).
template <typename E>
constexpr std::array<E, EnumInfo<E>::names.size()> enumValues() {
  std::array<E, EnumInfo<E>::names.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
  return out;
}

// The value's name ("canceledLate").
template <typename E>
QString enumName(E value) {
  return QLatin1String(EnumInfo<E>::names[static_cast<std::size_t>(value)]);
}

// The enumeration's name ("AppointmentStatus").
template <typename E>
QString enumTypeName() {
  return QLatin1String(EnumInfo<E>::typeName);
}

// Text form: the enumeration's name, a full stop and the value's name
// ("AppointmentStatus.canceledLate"). Serves logs and keys only.
template <typename E>
QString enumText(E value) {
  return enumTypeName<E>() + QLatin1Char('.') + enumName(value);
}

// The first value whose name equals the text exactly; nothing otherwise.
template <typename E>
std::optional<E> enumFromName(const QString& text) {
  const auto& names = EnumInfo<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (text == QLatin1String(names[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace tolvane
