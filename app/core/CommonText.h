#pragma once
// A text of the few values a column repeats over every row (an
// appointment's status and kind, a prescription's form type or insured
// type) in 8 bytes instead of the 24 of a QString: one pointer to a text
// held once for the whole program and counted by its holders. The calendar
// holds 200,000 appointment rows with two such texts each, the practice
// tens of thousands of prescriptions with half a dozen.
//
// A short text is looked up among the ones already held, so that every
// row with the same value points at the same one; the held set stops
// growing at a bound, past which a text gets a holder of its own, so that
// a column of distinct values costs a holder per row and never more than a
// bounded set for the whole program. The content is what was given:
// nothing a reader sees changes.
//
// Reads as the QString it holds (by reference, `->` for its members),
// compares as one and is assigned from one.

#include "core/CompactOptional.h"

#include <QHashFunctions>
#include <QString>

#include <atomic>
#include <compare>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvane {

namespace commontext {

// A text in the common set stays while the program runs, so its holders
// are not counted: a copy or release of one writes nothing shared, which
// the readers' threads would otherwise all write for every row. A text of
// its own is counted and freed with its last holder.
struct Held {
  std::atomic<qint32> holders;
  const bool common;
  const QString text;
};

// The held text for `text`, counted once more; none for the null text.
Held* hold(QString text);
inline Held* again(Held* held) noexcept {
  if (held && !held->common) held->holders.fetch_add(1, std::memory_order_relaxed);
  return held;
}
void releaseOwn(Held* held) noexcept;
inline void release(Held* held) noexcept {
  if (held && !held->common) releaseOwn(held);
}
const QString& nullText() noexcept;

// How many short texts the program holds in common, and the longest one
// looked up: a status, a kind, a key. Longer texts and values past the
// bound are held one per row.
inline constexpr qsizetype kLongestShared = 40;
inline constexpr qsizetype kMostShared = 512;

}  // namespace commontext

class CommonText {
 public:
  CommonText() noexcept = default;
  template <class U>
    requires std::is_constructible_v<QString, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, CommonText>)
  CommonText(U&& text) : held_(commontext::hold(QString(std::forward<U>(text)))) {}  // NOLINT: as a QString
  CommonText(const CommonText& other) noexcept : held_(commontext::again(other.held_)) {}
  CommonText(CommonText&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  ~CommonText() { commontext::release(held_); }

  CommonText& operator=(const CommonText& other) noexcept {
    if (held_ != other.held_) {
      commontext::release(held_);
      held_ = commontext::again(other.held_);
    }
    return *this;
  }
  CommonText& operator=(CommonText&& other) noexcept {
    if (this != &other) {
      commontext::release(held_);
      held_ = std::exchange(other.held_, nullptr);
    }
    return *this;
  }
  template <class U>
    requires std::is_constructible_v<QString, U&&> && (!std::is_same_v<std::remove_cvref_t<U>, CommonText>)
  CommonText& operator=(U&& text) {
    return *this = CommonText(std::forward<U>(text));
  }

  const QString& text() const noexcept { return held_ ? held_->text : commontext::nullText(); }
  operator const QString&() const noexcept { return text(); }  // NOLINT: reads as the QString
  const QString* operator->() const noexcept { return &text(); }
  bool isEmpty() const noexcept { return text().isEmpty(); }
  bool isNull() const noexcept { return held_ == nullptr; }

  friend bool operator==(const CommonText& a, const CommonText& b) noexcept {
    return a.held_ == b.held_ || a.text() == b.text();
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CommonText> && requires(const QString& t, const U& u) {
      { t == u } -> std::convertible_to<bool>;
    })
  friend bool operator==(const CommonText& a, const U& b) {
    return a.text() == b;
  }
  friend bool operator<(const CommonText& a, const CommonText& b) { return a.text() < b.text(); }
  friend size_t qHash(const CommonText& t, size_t seed = 0) noexcept { return qHash(t.text(), seed); }

 private:
  template <class T>
  friend class CompactOptional;
  commontext::Held* held_ = nullptr;
};

// An optional text of the few values a column repeats, in 8 bytes: none
// while unset, else the held text as CommonText holds it (a set null text
// is held as the empty text, as CompactOptional<QString> does). Reads and
// writes as CompactOptional<QString>, `*`, `value()` and `->` giving the
// held text by reference.
template <class T>
struct Common;

template <>
class CompactOptional<Common<QString>> : public OrderedAsOptional<CompactOptional<Common<QString>>, QString> {
 public:
  using value_type = QString;
  using Optional = std::optional<QString>;

  CompactOptional() noexcept = default;
  CompactOptional(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  explicit CompactOptional(const std::optional<QString>& v) : held_(v ? present(*v) : nullptr) {}
  explicit CompactOptional(std::optional<QString>&& v) : held_(v ? present(std::move(*v)) : nullptr) {}
  template <class U = QString>
    requires(std::is_constructible_v<QString, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>>)
  explicit(!std::is_convertible_v<U&&, QString>) CompactOptional(U&& v)  // NOLINT: as std::optional
      : held_(present(QString(std::forward<U>(v)))) {}
  CompactOptional(const CompactOptional& other) noexcept : held_(commontext::again(other.held_)) {}
  CompactOptional(CompactOptional&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  ~CompactOptional() { commontext::release(held_); }

  CompactOptional& operator=(const CompactOptional& other) noexcept {
    if (held_ != other.held_) replace(commontext::again(other.held_));
    return *this;
  }
  CompactOptional& operator=(CompactOptional&& other) noexcept {
    if (this != &other) replace(std::exchange(other.held_, nullptr));
    return *this;
  }
  CompactOptional& operator=(std::nullopt_t) noexcept {
    replace(nullptr);
    return *this;
  }
  template <class O>
    requires std::is_same_v<std::remove_cvref_t<O>, std::optional<QString>>
  CompactOptional& operator=(O&& v) {
    replace(v ? present(*std::forward<O>(v)) : nullptr);
    return *this;
  }
  template <class U = QString>
    requires(std::is_constructible_v<QString, U &&> && !std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>>)
  CompactOptional& operator=(U&& v) {
    replace(present(QString(std::forward<U>(v))));
    return *this;
  }

  operator std::optional<QString>() const {  // NOLINT: passes where a std::optional is read
    if (!has_value()) return std::nullopt;
    return held_->text;
  }

  bool has_value() const noexcept { return held_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }

  const QString& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return held_->text;
  }
  // Unset, `*` reads the null string, as CompactOptional<QString> does.
  const QString& operator*() const noexcept { return held_ ? held_->text : commontext::nullText(); }
  const QString* operator->() const noexcept { return &**this; }

  template <class U>
  QString value_or(U&& fallback) const {
    return has_value() ? held_->text : static_cast<QString>(std::forward<U>(fallback));
  }

  void reset() noexcept { replace(nullptr); }
  template <class... Args>
  const QString& emplace(Args&&... args) {
    replace(present(QString(std::forward<Args>(args)...)));
    return held_->text;
  }

  std::optional<QString> toOptional() const { return *this; }

  friend bool operator==(const CompactOptional& a, const CompactOptional& b) {
    if (a.held_ == b.held_) return true;
    if (a.has_value() != b.has_value()) return false;
    return a.held_->text == b.held_->text;
  }
  friend bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const CompactOptional& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || a.held_->text == *b;
  }
  // Against a text in the other optional forms, as the optionals they read
  // as (unset equals unset).
  friend bool operator==(const CompactOptional& a, const CompactOptional<QString>& b) {
    return a == b.toOptional();
  }
  friend bool operator==(const CompactOptional& a, const CompactOptional<Rare<QString>>& b) {
    return a == b.toOptional();
  }
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, CompactOptional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::optional<QString>> &&
             requires(const QString& t, const U& u) {
               { t == u } -> std::convertible_to<bool>;
             })
  friend bool operator==(const CompactOptional& a, const U& b) {
    return a.has_value() && a.held_->text == b;
  }

 private:
  // A set text is never the null text: a set null text reads as the empty one.
  static commontext::Held* present(QString v) { return commontext::hold(CompactAbsent<QString>::present(std::move(v))); }
  void replace(commontext::Held* held) noexcept {
    commontext::release(held_);
    held_ = held;
  }

  commontext::Held* held_ = nullptr;
};

using CommonOptionalText = CompactOptional<Common<QString>>;

}  // namespace tolvane
