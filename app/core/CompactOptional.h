#pragma once
// An optional value that takes no room beside its value: "absent" is a
// value the type never holds otherwise. A std::optional<qint64> is 16 bytes
// (8 of them padding for its flag), a std::optional<QString> 32; the rows
// the calendar holds 200,000 of carry several of each.
//
// Reads and writes like std::optional (has_value, value, *, ->, value_or,
// reset, emplace, ==, std::nullopt) and converts to and from it, so that a
// member can change from one to the other without its readers changing.
//
// The spare values:
//  - qint64: INT64_MIN (ids, counts and units never take it);
//  - DateTime: held in 8 bytes instead of the 16 of a DateTime (see the
//    specialisation below), INT64_MIN standing for none;
//  - QString: the null string. A present text is never null: a present
//    null text is held as the (non-null) empty text, which reads, compares
//    and writes as the same empty text, so that an empty text set stays
//    apart from no text at all.

#include "core/DateTime.h"

#include <QString>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvane {

// How a type marks "absent" in its own values; one specialisation per type.
template <class T>
struct CompactAbsent;

template <>
struct CompactAbsent<qint64> {
  static constexpr qint64 absent() noexcept { return std::numeric_limits<qint64>::min(); }
  static constexpr bool isAbsent(qint64 v) noexcept { return v == std::numeric_limits<qint64>::min(); }
  // A present value as held.
  static constexpr qint64 present(qint64 v) noexcept { return v; }
};

template <>
struct CompactAbsent<DateTime> {
  static DateTime absent() noexcept {
    return DateTime::fromMicrosecondsSinceEpoch(std::numeric_limits<qint64>::min(), false);
  }
  static bool isAbsent(const DateTime& v) noexcept {
    return v.microsecondsSinceEpoch() == std::numeric_limits<qint64>::min();
  }
  static DateTime present(DateTime v) noexcept { return v; }
};

template <>
struct CompactAbsent<QString> {
  static QString absent() noexcept { return QString(); }
  static bool isAbsent(const QString& v) noexcept { return v.isNull(); }
  static QString present(QString v) {
    if (!v.isNull()) return v;
    static const QChar none;
    return QString(&none, 0);  // empty, not null
  }
};

template <class T>
class CompactOptional {
 public:
  using value_type = T;
  using Optional = std::optional<T>;

  CompactOptional() noexcept(noexcept(CompactAbsent<T>::absent())) : value_(CompactAbsent<T>::absent()) {}
  CompactOptional(std::nullopt_t) noexcept(noexcept(CompactAbsent<T>::absent()))  // NOLINT: as std::optional
      : value_(CompactAbsent<T>::absent()) {}
  // Explicit, so that a choice between the two forms (`c ? row.id :
  // std::optional<qint64>()`) has one answer: the std::optional. Assigning
  // one stays as plain as with std::optional.
  explicit CompactOptional(const std::optional<T>& v)
      : value_(v ? CompactAbsent<T>::present(*v) : CompactAbsent<T>::absent()) {}
  explicit CompactOptional(std::optional<T>&& v)
      : value_(v ? CompactAbsent<T>::present(std::move(*v)) : CompactAbsent<T>::absent()) {}
  // A value, or anything a value is made of (an int for a qint64, a literal
  // for a text), as std::optional takes it.
  template <class U = T>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  explicit(!std::is_convertible_v<U&&, T>) CompactOptional(U&& v)  // NOLINT: as std::optional
      : value_(CompactAbsent<T>::present(T(std::forward<U>(v)))) {}

  CompactOptional& operator=(std::nullopt_t) noexcept(noexcept(CompactAbsent<T>::absent())) {
    value_ = CompactAbsent<T>::absent();
    return *this;
  }
  // Templates, so that `= {}` stays the empty value as with std::optional.
  template <class O>
    requires std::is_same_v<std::remove_cvref_t<O>, std::optional<T>>
  CompactOptional& operator=(O&& v) {
    return *this = CompactOptional(std::forward<O>(v));
  }
  template <class U = T>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  CompactOptional& operator=(U&& v) {
    value_ = CompactAbsent<T>::present(T(std::forward<U>(v)));
    return *this;
  }

  operator std::optional<T>() const {  // NOLINT: passes where a std::optional is read
    if (!has_value()) return std::nullopt;
    return value_;
  }

  bool has_value() const noexcept { return !CompactAbsent<T>::isAbsent(value_); }
  explicit operator bool() const noexcept { return has_value(); }

  const T& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return value_;
  }
  // Read only: a value is replaced as a whole (assign or emplace), so that
  // no write through a reference can make the spare value.
  const T& operator*() const noexcept { return value_; }
  const T* operator->() const noexcept { return &value_; }

  template <class U>
  T value_or(U&& fallback) const {
    return has_value() ? value_ : static_cast<T>(std::forward<U>(fallback));
  }

  void reset() noexcept(noexcept(CompactAbsent<T>::absent())) { value_ = CompactAbsent<T>::absent(); }
  template <class... Args>
  const T& emplace(Args&&... args) {
    value_ = CompactAbsent<T>::present(T(std::forward<Args>(args)...));
    return value_;
  }

  std::optional<T> toOptional() const { return *this; }

  friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || a.value_ == b.value_;
  }
  friend bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const CompactOptional& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || a.value_ == *b;
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
             requires(const T& t, const U& u) {
               { t == u } -> std::convertible_to<bool>;
             })
  friend bool operator==(const CompactOptional& a, const U& b) {
    return a.has_value() && a.value_ == b;
  }

  // Ordered as std::optional: no value comes before every value.
  friend bool operator<(const CompactOptional& a, const CompactOptional& b) { return a.toOptional() < b.toOptional(); }
  friend bool operator>(const CompactOptional& a, const CompactOptional& b) { return a.toOptional() > b.toOptional(); }
  friend bool operator<=(const CompactOptional& a, const CompactOptional& b) {
    return a.toOptional() <= b.toOptional();
  }
  friend bool operator>=(const CompactOptional& a, const CompactOptional& b) {
    return a.toOptional() >= b.toOptional();
  }
  // Against a std::optional as non-templates, which come before the
  // std::optional's own templates.
  friend bool operator<(const CompactOptional& a, const std::optional<T>& b) { return a.toOptional() < b; }
  friend bool operator>(const CompactOptional& a, const std::optional<T>& b) { return a.toOptional() > b; }
  friend bool operator<=(const CompactOptional& a, const std::optional<T>& b) { return a.toOptional() <= b; }
  friend bool operator>=(const CompactOptional& a, const std::optional<T>& b) { return a.toOptional() >= b; }
  friend bool operator<(const std::optional<T>& a, const CompactOptional& b) { return a < b.toOptional(); }
  friend bool operator>(const std::optional<T>& a, const CompactOptional& b) { return a > b.toOptional(); }
  friend bool operator<=(const std::optional<T>& a, const CompactOptional& b) { return a <= b.toOptional(); }
  friend bool operator>=(const std::optional<T>& a, const CompactOptional& b) { return a >= b.toOptional(); }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator<(const CompactOptional& a, const U& b) {
    return a.toOptional() < b;
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator>(const CompactOptional& a, const U& b) {
    return a.toOptional() > b;
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator<=(const CompactOptional& a, const U& b) {
    return a.toOptional() <= b;
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator>=(const CompactOptional& a, const U& b) {
    return a.toOptional() >= b;
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator<(const U& a, const CompactOptional& b) {
    return a < b.toOptional();
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator>(const U& a, const CompactOptional& b) {
    return a > b.toOptional();
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator<=(const U& a, const CompactOptional& b) {
    return a <= b.toOptional();
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
  friend bool operator>=(const U& a, const CompactOptional& b) {
    return a >= b.toOptional();
  }

 private:
  T value_;
};

// A date in 8 bytes instead of 16: the microseconds since the epoch shifted
// left by one, the UTC flag in the lowest bit, INT64_MIN for none. The rows
// the program holds carry up to 17 optional dates each (tens of thousands
// of prescriptions, 200,000 appointments), half of their room padding
// beside the flag. That leaves about 146,000 years on either side of the
// epoch; an instant beyond is held as the nearest one inside (no date of a
// practice comes near it). As the value is not held as a DateTime, `*`,
// `value()` and `->` give it by value.
template <>
class CompactOptional<DateTime> {
 public:
  using value_type = DateTime;
  using Optional = std::optional<DateTime>;

  CompactOptional() noexcept = default;
  CompactOptional(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  explicit CompactOptional(const std::optional<DateTime>& v) noexcept : bits_(v ? pack(*v) : kAbsent) {}
  // Templates, so that `= {}` and `{}` stay the empty value as with std::optional.
  template <class U>
    requires std::is_same_v<std::remove_cvref_t<U>, DateTime>
  CompactOptional(U&& v) noexcept : bits_(pack(v)) {}  // NOLINT: as std::optional

  CompactOptional& operator=(std::nullopt_t) noexcept {
    bits_ = kAbsent;
    return *this;
  }
  template <class O>
    requires std::is_same_v<std::remove_cvref_t<O>, std::optional<DateTime>>
  CompactOptional& operator=(O&& v) noexcept {
    bits_ = v ? pack(*v) : kAbsent;
    return *this;
  }
  template <class U>
    requires std::is_same_v<std::remove_cvref_t<U>, DateTime>
  CompactOptional& operator=(U&& v) noexcept {
    bits_ = pack(v);
    return *this;
  }

  operator std::optional<DateTime>() const noexcept {  // NOLINT: passes where a std::optional is read
    if (!has_value()) return std::nullopt;
    return unpack(bits_);
  }

  bool has_value() const noexcept { return bits_ != kAbsent; }
  explicit operator bool() const noexcept { return has_value(); }

  DateTime value() const {
    if (!has_value()) throw std::bad_optional_access();
    return unpack(bits_);
  }
  DateTime operator*() const noexcept { return unpack(bits_); }
  // `date->year()`: the value made for the one call.
  struct Arrow {
    DateTime value;
    const DateTime* operator->() const noexcept { return &value; }
  };
  Arrow operator->() const noexcept { return Arrow{unpack(bits_)}; }

  template <class U>
  DateTime value_or(U&& fallback) const {
    return has_value() ? unpack(bits_) : static_cast<DateTime>(std::forward<U>(fallback));
  }

  void reset() noexcept { bits_ = kAbsent; }
  template <class... Args>
  DateTime emplace(Args&&... args) {
    bits_ = pack(DateTime(std::forward<Args>(args)...));
    return unpack(bits_);
  }

  std::optional<DateTime> toOptional() const noexcept { return *this; }

  friend bool operator==(const CompactOptional& a, const CompactOptional& b) noexcept { return a.bits_ == b.bits_; }
  friend bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const CompactOptional& a, const std::optional<DateTime>& b) noexcept {
    return a == CompactOptional(b);
  }
  template <class U>
    requires std::is_same_v<U, DateTime>
  friend bool operator==(const CompactOptional& a, const U& b) noexcept {
    return a.has_value() && a.bits_ == pack(b);
  }

 private:
  static constexpr qint64 kAbsent = std::numeric_limits<qint64>::min();
  // The held range: INT64_MIN >> 1 with the flag unset would be kAbsent.
  static constexpr qint64 kEarliest = -(qint64(1) << 62) + 1;
  static constexpr qint64 kLatest = (qint64(1) << 62) - 1;

  static qint64 pack(const DateTime& v) noexcept {
    const qint64 us = std::clamp(v.microsecondsSinceEpoch(), kEarliest, kLatest);
    return qint64(quint64(us) << 1) | (v.isUtc() ? 1 : 0);
  }
  static DateTime unpack(qint64 bits) noexcept {
    return DateTime::fromMicrosecondsSinceEpoch(bits >> 1, (bits & 1) != 0);
  }

  qint64 bits_ = kAbsent;
};

// A text most rows leave unset, in 8 bytes instead of the 24 of a QString:
// one pointer to the text held apart, none when unset. A prescription row
// carries 45 optional texts, of which a practice fills a dozen or so (the
// doctor's stamp, the scan, the corrections and the notes of an abort
// mostly stay unset); held inline they are 1,080 bytes of every row. A set
// text costs its 24 bytes apart and the pointer, so the form is only for
// texts seldom set. The set empty text points at one shared empty text and
// takes no room apart. Reads and writes as CompactOptional<QString> does,
// `*`, `value()` and `->` giving the held text by reference.
// The order of std::optional<T> for a type that reads as one (its
// `toOptional`): no value comes before every value. Against a std::optional
// as non-templates, which come before the std::optional's own templates
// (those would take this form for a present value). A base of the text
// holders below, empty: it takes no room in them.
template <class D, class T>
struct OrderedAsOptional {
  friend bool operator<(const D& a, const D& b) { return a.toOptional() < b.toOptional(); }
  friend bool operator>(const D& a, const D& b) { return a.toOptional() > b.toOptional(); }
  friend bool operator<=(const D& a, const D& b) { return a.toOptional() <= b.toOptional(); }
  friend bool operator>=(const D& a, const D& b) { return a.toOptional() >= b.toOptional(); }
  friend bool operator<(const D& a, const std::optional<T>& b) { return a.toOptional() < b; }
  friend bool operator>(const D& a, const std::optional<T>& b) { return a.toOptional() > b; }
  friend bool operator<=(const D& a, const std::optional<T>& b) { return a.toOptional() <= b; }
  friend bool operator>=(const D& a, const std::optional<T>& b) { return a.toOptional() >= b; }
  friend bool operator<(const std::optional<T>& a, const D& b) { return a < b.toOptional(); }
  friend bool operator>(const std::optional<T>& a, const D& b) { return a > b.toOptional(); }
  friend bool operator<=(const std::optional<T>& a, const D& b) { return a <= b.toOptional(); }
  friend bool operator>=(const std::optional<T>& a, const D& b) { return a >= b.toOptional(); }
};

template <class T>
struct Rare;

template <>
class CompactOptional<Rare<QString>> : public OrderedAsOptional<CompactOptional<Rare<QString>>, QString> {
 public:
  using value_type = QString;
  using Optional = std::optional<QString>;

  CompactOptional() noexcept = default;
  CompactOptional(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  explicit CompactOptional(const std::optional<QString>& v) : text_(v ? hold(*v) : nullptr) {}
  explicit CompactOptional(std::optional<QString>&& v) : text_(v ? hold(std::move(*v)) : nullptr) {}
  template <class U = QString>
    requires(std::is_constructible_v<QString, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>>)
  explicit(!std::is_convertible_v<U&&, QString>) CompactOptional(U&& v)  // NOLINT: as std::optional
      : text_(hold(QString(std::forward<U>(v)))) {}
  CompactOptional(const CompactOptional& other) : text_(other.text_ ? hold(*other.text_) : nullptr) {}
  CompactOptional(CompactOptional&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  ~CompactOptional() { release(); }

  CompactOptional& operator=(const CompactOptional& other) {
    if (this != &other) replace(other.text_ ? hold(*other.text_) : nullptr);
    return *this;
  }
  CompactOptional& operator=(CompactOptional&& other) noexcept {
    if (this != &other) replace(std::exchange(other.text_, nullptr));
    return *this;
  }
  CompactOptional& operator=(std::nullopt_t) noexcept {
    replace(nullptr);
    return *this;
  }
  template <class O>
    requires std::is_same_v<std::remove_cvref_t<O>, std::optional<QString>>
  CompactOptional& operator=(O&& v) {
    replace(v ? hold(*std::forward<O>(v)) : nullptr);
    return *this;
  }
  template <class U = QString>
    requires(std::is_constructible_v<QString, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>>)
  CompactOptional& operator=(U&& v) {
    replace(hold(QString(std::forward<U>(v))));
    return *this;
  }

  operator std::optional<QString>() const {  // NOLINT: passes where a std::optional is read
    if (!has_value()) return std::nullopt;
    return *text_;
  }

  bool has_value() const noexcept { return text_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }

  const QString& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return *text_;
  }
  // Unset, `*` reads the null string, as CompactOptional<QString> does.
  const QString& operator*() const noexcept { return text_ ? *text_ : nullText(); }
  const QString* operator->() const noexcept { return &**this; }

  template <class U>
  QString value_or(U&& fallback) const {
    return has_value() ? *text_ : static_cast<QString>(std::forward<U>(fallback));
  }

  void reset() noexcept { replace(nullptr); }
  template <class... Args>
  const QString& emplace(Args&&... args) {
    replace(hold(QString(std::forward<Args>(args)...)));
    return *text_;
  }

  std::optional<QString> toOptional() const { return *this; }

  friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a.text_ == *b.text_;
  }
  friend bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const CompactOptional& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || *a.text_ == *b;
  }
  // Against a text held inline, as the optionals they read as (unset equals
  // unset): without it the comparison took the form for a present text.
  friend bool operator==(const CompactOptional& a, const CompactOptional<QString>& b) { return a == b.toOptional(); }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>> &&
             requires(const QString& t, const U& u) {
               { t == u } -> std::convertible_to<bool>;
             })
  friend bool operator==(const CompactOptional& a, const U& b) {
    return a.has_value() && *a.text_ == b;
  }

 private:
  static const QString& nullText() noexcept {
    static const QString none;
    return none;
  }
  // The one set empty text: every row's empty text points here.
  static QString* emptyText() noexcept {
    static const QChar none;
    static QString empty(&none, 0);  // empty, not null; never written
    return &empty;
  }
  static QString* hold(QString v) {
    if (v.isEmpty()) return emptyText();
    return new QString(std::move(v));
  }
  void replace(QString* text) noexcept {
    release();
    text_ = text;
  }
  void release() noexcept {
    if (text_ != emptyText()) delete text_;
    text_ = nullptr;
  }

  QString* text_ = nullptr;
};

using RareText = CompactOptional<Rare<QString>>;

}  // namespace tolvane
