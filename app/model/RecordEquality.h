#pragma once
// Value equality and hash of the application's immutable records: the states
// that view models publish, the argument records of routes, and small value
// records. A state holder publishes a state only when it is unequal to the
// current one, so these rules decide what reaches a screen.
//
// Field rules, shared by every record:
// - integers, booleans, texts and enumerations by value;
// - reals equal when bit-for-bit identical or numerically equal, so a NaN
//   equals the same NaN;
// - DateTime equal when the instant and the UTC flag agree (its own ==);
// - entities and read models have no value equality and compare by
//   identity: a single one is held as std::shared_ptr<const T> and compared
//   by pointer; a QList of them (a table's row type, or a type without ==)
//   is equal only
//   when both lists are empty or share their data (QList::isSharedWith). A
//   list read afresh is therefore unequal and gets published, while a copied
//   state stays equal. Lists of shared items (QList<std::shared_ptr<const T>>)
//   compare element by element by pointer, which is the same rule;
// - an absent optional equals only another absent one.
//
// A record lists the fields that take part in declaration order:
//
//   struct RoomsState {
//     QList<Room> rooms;  // entities: identity
//     bool loading = true;
//     auto fields() const { return std::tie(rooms, loading); }
//     TOLVANE_STATE_RECORD(RoomsState)
//   };
//
// State records use deep collection equality (lists in order; sets and maps
// regardless of order; nested at any depth) and an order-sensitive hash of
// the record type and every field. Route-argument records compare
// collections one level deep and hash as the XOR of their field hashes,
// with an absent value 2011, true 1231 and false 1237; callbacks are simply
// left out of `fields()`. Hashes agree with equality within one run; they
// are not meant to be stored.

#include "core/CompactOptional.h"
#include "core/DateTime.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tolvane::records {

// ---------------------------------------------------------------------------
// Plain hashes (RecordEquality.cpp)

std::size_t combineHash(std::size_t seed, std::size_t value) noexcept;
std::size_t hashReal(double value) noexcept;  // -0.0 like 0.0, a NaN by its bits
std::size_t hashDateTime(const DateTime& value) noexcept;
std::size_t hashText(const QString& value) noexcept;
std::size_t hashPointer(const void* value) noexcept;
std::size_t hashInteger(qint64 value) noexcept;

bool sameReal(double a, double b) noexcept;

// The hash of an absent value, of true and of false in route arguments.
inline constexpr std::size_t kAbsentHash = 2011;
inline constexpr std::size_t kTrueHash = 1231;
inline constexpr std::size_t kFalseHash = 1237;

// ---------------------------------------------------------------------------
// Kinds of field

namespace detail {

template <class T>
struct IsSequence : std::false_type {};
template <class E>
struct IsSequence<QList<E>> : std::true_type {};
template <class E, class A>
struct IsSequence<std::vector<E, A>> : std::true_type {};

template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<QSet<E>> : std::true_type {};
template <class E, class C, class A>
struct IsSet<std::set<E, C, A>> : std::true_type {};
template <class E, class H, class P, class A>
struct IsSet<std::unordered_set<E, H, P, A>> : std::true_type {};

template <class T>
struct IsQtMap : std::false_type {};
template <class K, class V>
struct IsQtMap<QMap<K, V>> : std::true_type {};
template <class K, class V>
struct IsQtMap<QHash<K, V>> : std::true_type {};

template <class T>
struct IsStdMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsStdMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class P, class A>
struct IsStdMap<std::unordered_map<K, V, H, P, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class E>
struct IsOptional<std::optional<E>> : std::true_type {};
template <class E>
struct IsOptional<CompactOptional<E>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class E>
struct IsSharedPtr<std::shared_ptr<E>> : std::true_type {};

template <class T>
concept Collection = IsSequence<T>::value || IsSet<T>::value || IsQtMap<T>::value || IsStdMap<T>::value;

template <class T>
concept HasHashMember = requires(const T& v) {
  { v.hash() } -> std::convertible_to<std::size_t>;
};
template <class T>
concept HasQHash = requires(const T& v) {
  { qHash(v, std::size_t(0)) } -> std::convertible_to<std::size_t>;
};
template <class T>
concept HasStdHash = requires(const T& v) {
  { std::hash<T>()(v) } -> std::convertible_to<std::size_t>;
};

// An entity: a row type of a table (it names its table in kTable; some
// have an == for the data layer's change tests, which records must not
// use), or a type without == (the read models).
template <class T>
concept HasTable = requires { T::kTable; };
template <class T>
concept IdentityElement = !Collection<T> && !IsOptional<T>::value && (HasTable<T> || !std::equality_comparable<T>);

template <class T>
concept IdentityList = IsSequence<T>::value && IdentityElement<typename T::value_type>;

}  // namespace detail

// ---------------------------------------------------------------------------
// Identity of entity lists

// Both empty, or one shared copy.
template <class T>
bool sameList(const QList<T>& a, const QList<T>& b) noexcept {
  return (a.isEmpty() && b.isEmpty()) || a.isSharedWith(b);
}
template <class T>
std::size_t listIdentityHash(const QList<T>& list) noexcept {
  return list.isEmpty() ? 0 : combineHash(hashPointer(list.constData()), std::size_t(list.size()));
}

// ---------------------------------------------------------------------------
// Single fields

template <class T>
bool fieldEqual(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return sameReal(a, b);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a || fieldEqual(*a, *b);
  } else {
    static_assert(std::equality_comparable<T> && !detail::HasTable<T>,
                  "an entity field: hold it as std::shared_ptr<const T> (compared by pointer)");
    return a == b;
  }
}

template <class T>
std::size_t fieldHash(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? kTrueHash : kFalseHash;
  } else if constexpr (std::is_enum_v<T>) {
    return hashInteger(static_cast<qint64>(v));
  } else if constexpr (std::is_integral_v<T>) {
    return hashInteger(static_cast<qint64>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return hashReal(v);
  } else if constexpr (std::is_same_v<T, QString>) {
    return hashText(v);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return hashDateTime(v);
  } else if constexpr (detail::IsSharedPtr<T>::value) {
    return hashPointer(v.get());
  } else if constexpr (detail::IsOptional<T>::value) {
    return v ? fieldHash(*v) : kAbsentHash;
  } else if constexpr (detail::HasHashMember<T>) {
    return v.hash();
  } else if constexpr (detail::HasQHash<T>) {
    return qHash(v, std::size_t(0));
  } else {
    static_assert(detail::HasStdHash<T>, "no hash for this field type: give the record a hash() member");
    return std::hash<T>()(v);
  }
}

// ---------------------------------------------------------------------------
// Deep collection equality and hash (state records)

template <class T>
bool deepEqual(const T& a, const T& b);
template <class T>
std::size_t deepHash(const T& v);

template <class T>
bool deepEqual(const T& a, const T& b) {
  if constexpr (detail::IsSequence<T>::value) {
    using E = typename T::value_type;
    if constexpr (detail::IdentityElement<E>) {
      static_assert(detail::IsSequence<QList<E>>::value && std::is_same_v<T, QList<E>>,
                    "a list of entities is a QList");
      return sameList(a, b);
    } else {
      if (a.size() != b.size()) return false;
      for (qsizetype i = 0; i < qsizetype(a.size()); ++i)
        if (!deepEqual(a[i], b[i])) return false;
      return true;
    }
  } else if constexpr (detail::IsSet<T>::value) {
    if (a.size() != b.size()) return false;
    for (const auto& e : a)
      if (!b.contains(e)) return false;
    return true;
  } else if constexpr (detail::IsQtMap<T>::value) {
    if (a.size() != b.size()) return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
      const auto other = b.constFind(it.key());
      if (other == b.cend() || !deepEqual(it.value(), other.value())) return false;
    }
    return true;
  } else if constexpr (detail::IsStdMap<T>::value) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      const auto other = b.find(key);
      if (other == b.end() || !deepEqual(value, other->second)) return false;
    }
    return true;
  } else if constexpr (detail::IsOptional<T>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a || deepEqual(*a, *b);
  } else {
    return fieldEqual(a, b);
  }
}

template <class T>
std::size_t deepHash(const T& v) {
  if constexpr (detail::IsSequence<T>::value) {
    using E = typename T::value_type;
    if constexpr (detail::IdentityElement<E>) {
      return listIdentityHash(v);
    } else {
      std::size_t h = hashInteger(qint64(v.size()));
      for (const auto& e : v) h = combineHash(h, deepHash(e));
      return h;
    }
  } else if constexpr (detail::IsSet<T>::value) {
    // A sum does not depend on the order; equal sets have equal members.
    std::size_t sum = 0;
    for (const auto& e : v) sum += deepHash(e);
    return combineHash(hashInteger(qint64(v.size())), sum);
  } else if constexpr (detail::IsQtMap<T>::value) {
    std::size_t sum = 0;
    for (auto it = v.cbegin(); it != v.cend(); ++it) sum += combineHash(deepHash(it.key()), deepHash(it.value()));
    return combineHash(hashInteger(qint64(v.size())), sum);
  } else if constexpr (detail::IsStdMap<T>::value) {
    std::size_t sum = 0;
    for (const auto& [key, value] : v) sum += combineHash(deepHash(key), deepHash(value));
    return combineHash(hashInteger(qint64(v.size())), sum);
  } else if constexpr (detail::IsOptional<T>::value) {
    return v ? deepHash(*v) : kAbsentHash;
  } else {
    return fieldHash(v);
  }
}

// ---------------------------------------------------------------------------
// Element-wise equality and hash, one level deep (route arguments)

template <class T>
bool shallowEqual(const T& a, const T& b) {
  if constexpr (detail::IsOptional<T>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a || shallowEqual(*a, *b);
  } else if constexpr (detail::IdentityList<T>) {
    return sameList(a, b);
  } else if constexpr (detail::Collection<T>) {
    return a == b;  // elements, keys and values by their own ==
  } else {
    return fieldEqual(a, b);
  }
}

template <class T>
std::size_t shallowHash(const T& v) {
  if constexpr (detail::IsOptional<T>::value) {
    return v ? shallowHash(*v) : kAbsentHash;
  } else if constexpr (detail::IdentityList<T>) {
    return listIdentityHash(v);
  } else if constexpr (detail::IsSequence<T>::value) {
    std::size_t h = 0;
    for (const auto& e : v) h = combineHash(h, fieldHash(e));
    return h;
  } else if constexpr (detail::IsQtMap<T>::value) {
    std::size_t sum = 0;
    for (auto it = v.cbegin(); it != v.cend(); ++it) sum += combineHash(fieldHash(it.key()), fieldHash(it.value()));
    return sum;
  } else if constexpr (detail::IsStdMap<T>::value) {
    std::size_t sum = 0;
    for (const auto& [key, value] : v) sum += combineHash(fieldHash(key), fieldHash(value));
    return sum;
  } else if constexpr (detail::IsSet<T>::value) {
    std::size_t sum = 0;
    for (const auto& e : v) sum += fieldHash(e);
    return sum;
  } else {
    return fieldHash(v);
  }
}

// ---------------------------------------------------------------------------
// Whole records. R::fields() returns a std::tie of the fields that take part.

template <class R>
std::size_t typeHash() noexcept {
  return typeid(R).hash_code();
}

template <class R>
bool stateEqual(const R& a, const R& b) {
  if (&a == &b) return true;
  return std::apply(
      [&b](const auto&... left) {
        return std::apply([&left...](const auto&... right) { return (deepEqual(left, right) && ...); }, b.fields());
      },
      a.fields());
}

template <class R>
std::size_t stateHash(const R& r) {
  std::size_t h = typeHash<R>();
  std::apply([&h](const auto&... field) { ((h = combineHash(h, deepHash(field))), ...); }, r.fields());
  return h;
}

template <class R>
bool routeArgsEqual(const R& a, const R& b) {
  if (&a == &b) return true;
  return std::apply(
      [&b](const auto&... left) {
        return std::apply([&left...](const auto&... right) { return (shallowEqual(left, right) && ...); },
                          b.fields());
      },
      a.fields());
}

// Independent of the order of the fields: swapped values hash alike, and
// two equal values cancel each other out.
template <class R>
std::size_t routeArgsHash(const R& r) {
  std::size_t h = 0;
  std::apply([&h](const auto&... field) { ((h ^= shallowHash(field)), ...); }, r.fields());
  return h;
}

}  // namespace tolvane::records

// Equality and hash of a state record from its `fields()`; also usable as a
// QSet member or QHash key.
#define TOLVANE_STATE_RECORD(Type)                                                                        \
  bool operator==(const Type& other) const { return ::tolvane::records::stateEqual(*this, other); }     \
  std::size_t hash() const { return ::tolvane::records::stateHash(*this); }                             \
  friend std::size_t qHash(const Type& record, std::size_t seed = 0) { return record.hash() ^ seed; }

// The same for a route-argument record.
#define TOLVANE_ROUTE_ARGS(Type)                                                                          \
  bool operator==(const Type& other) const { return ::tolvane::records::routeArgsEqual(*this, other); } \
  std::size_t hash() const { return ::tolvane::records::routeArgsHash(*this); }                         \
  friend std::size_t qHash(const Type& record, std::size_t seed = 0) { return record.hash() ^ seed; }
