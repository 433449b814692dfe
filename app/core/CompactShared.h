#pragma once
// Shared immutable values held through one pointer: 8 bytes where a
// std::shared_ptr takes 16 and a QList 24. The calendar holds 200,000
// items, each naming its therapist, patient, room, complaint and
// treatments, and a build shares each of these between every item that
// names it: a handle points at a small box that holds the shared value and
// counts its handles. A build makes one box per value and copies the
// handle into each item; a handle made from a shared pointer or a list
// makes a box of its own.
//
// Each reads like the member it stands for, so that a member can change to
// it without its readers changing:
//
//   CompactShared<T>          like std::shared_ptr<const T> (get, ->, *, bool,
//                             == by pointer, converts to the shared pointer)
//   CompactSharedOptional<T>  like SharedOptional<T> (== by value)
//   CompactSharedList<T>      like a const QList<T> (== by value); a change
//                             makes a list of its own
//
// A box is changed by no one once made, so handles may be copied and read
// on any thread.

#include "core/SharedRow.h"

#include <QList>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvane {

namespace compact_shared {

template <class V>
struct Box {
  template <class... A>
  explicit Box(A&&... args) : value(std::forward<A>(args)...) {}
  std::atomic<std::int32_t> refs{1};
  const V value;
};

// One counted reference to a box; none for an empty handle.
template <class V>
class BoxRef {
 public:
  BoxRef() = default;
  static BoxRef make(V value) {
    BoxRef ref;
    ref.box_ = new Box<V>(std::move(value));
    return ref;
  }
  BoxRef(const BoxRef& other) noexcept : box_(other.box_) {
    if (box_) box_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  BoxRef(BoxRef&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  BoxRef& operator=(const BoxRef& other) noexcept {
    BoxRef copy(other);
    std::swap(box_, copy.box_);
    return *this;
  }
  BoxRef& operator=(BoxRef&& other) noexcept {
    BoxRef taken(std::move(other));
    std::swap(box_, taken.box_);
    return *this;
  }
  ~BoxRef() {
    if (box_ && box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
  }

  const V* get() const noexcept { return box_ ? &box_->value : nullptr; }
  bool sameBox(const BoxRef& other) const noexcept { return box_ == other.box_; }

 private:
  Box<V>* box_ = nullptr;
};

template <class T>
const Shared<T>& noShared() {
  static const Shared<T> none;
  return none;
}

}  // namespace compact_shared

template <class T>
class CompactShared {
 public:
  CompactShared() = default;
  CompactShared(std::nullptr_t) {}  // NOLINT: as a shared pointer
  template <class U, class = std::enable_if_t<std::is_convertible_v<std::shared_ptr<U>, Shared<T>>>>
  CompactShared(std::shared_ptr<U> p) {  // NOLINT: as a shared pointer
    if (p) ref_ = Ref::make(Shared<T>(std::move(p)));
  }

  const T* get() const noexcept {
    const Shared<T>* held = ref_.get();
    return held ? held->get() : nullptr;
  }
  const T* operator->() const noexcept { return get(); }
  const T& operator*() const noexcept { return *get(); }
  explicit operator bool() const noexcept { return ref_.get() != nullptr; }
  const Shared<T>& shared() const noexcept {
    const Shared<T>* held = ref_.get();
    return held ? *held : compact_shared::noShared<T>();
  }
  operator const Shared<T>&() const noexcept { return shared(); }  // NOLINT: passes where the pointer is read
  void reset() noexcept { ref_ = Ref(); }

  friend bool operator==(const CompactShared& a, const CompactShared& b) noexcept { return a.get() == b.get(); }
  template <class U>
  friend bool operator==(const CompactShared& a, const std::shared_ptr<U>& b) noexcept {
    return a.get() == b.get();
  }
  friend bool operator==(const CompactShared& a, std::nullptr_t) noexcept { return !a; }

 private:
  using Ref = compact_shared::BoxRef<Shared<T>>;
  Ref ref_;
};

template <class T>
class CompactSharedOptional {
 public:
  CompactSharedOptional() = default;
  CompactSharedOptional(std::nullopt_t) {}  // NOLINT: as an optional
  CompactSharedOptional(const T& row) : CompactSharedOptional(Shared<T>(std::make_shared<const T>(row))) {}  // NOLINT
  CompactSharedOptional(T&& row)  // NOLINT
      : CompactSharedOptional(Shared<T>(std::make_shared<const T>(std::move(row)))) {}
  CompactSharedOptional(Shared<T> row) {  // NOLINT: as SharedOptional
    if (row) ref_ = Ref::make(std::move(row));
  }
  CompactSharedOptional(const SharedOptional<T>& row) : CompactSharedOptional(row.shared()) {}  // NOLINT
  CompactSharedOptional(const std::optional<T>& row) {                                           // NOLINT
    if (row) *this = CompactSharedOptional(*row);
  }

  bool has_value() const noexcept { return ref_.get() != nullptr; }  // NOLINT: named as std::optional's
  explicit operator bool() const noexcept { return has_value(); }
  const T* operator->() const noexcept { return shared().get(); }
  const T& operator*() const noexcept { return *shared(); }
  const T& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return *shared();
  }
  const Shared<T>& shared() const noexcept {
    const Shared<T>* held = ref_.get();
    return held ? *held : compact_shared::noShared<T>();
  }
  operator std::optional<T>() const {  // NOLINT: a copy where an optional row is read
    return has_value() ? std::optional<T>(**this) : std::nullopt;
  }
  operator SharedOptional<T>() const { return SharedOptional<T>(shared()); }  // NOLINT

  // By value, as two std::optional compare; the same row answers at once.
  friend bool operator==(const CompactSharedOptional& a, const CompactSharedOptional& b) {
    const T* x = a.shared().get();
    const T* y = b.shared().get();
    return x == y || (x && y && *x == *y);
  }

 private:
  using Ref = compact_shared::BoxRef<Shared<T>>;
  Ref ref_;
};

template <class T>
class CompactSharedList {
 public:
  using value_type = T;
  using size_type = qsizetype;
  using const_iterator = typename QList<T>::const_iterator;
  using iterator = const_iterator;
  using const_reference = const T&;
  using reference = const T&;

  CompactSharedList() = default;
  CompactSharedList(QList<T> list) {  // NOLINT: as the list
    if (!list.isEmpty()) ref_ = Ref::make(std::move(list));
  }
  CompactSharedList(std::initializer_list<T> values) : CompactSharedList(QList<T>(values)) {}

  const QList<T>& list() const noexcept {
    const QList<T>* held = ref_.get();
    return held ? *held : noList();
  }
  operator const QList<T>&() const noexcept { return list(); }  // NOLINT: passes where the list is read

  qsizetype size() const noexcept { return list().size(); }
  qsizetype count() const noexcept { return list().size(); }
  qsizetype length() const noexcept { return list().size(); }
  bool isEmpty() const noexcept { return ref_.get() == nullptr; }
  bool empty() const noexcept { return isEmpty(); }
  const T& at(qsizetype i) const { return list().at(i); }
  const T& operator[](qsizetype i) const { return list()[i]; }
  const T& first() const { return list().first(); }
  const T& last() const { return list().last(); }
  const T& front() const { return list().front(); }
  const T& back() const { return list().back(); }
  const T& constFirst() const { return list().constFirst(); }
  const T& constLast() const { return list().constLast(); }
  T value(qsizetype i) const { return list().value(i); }
  bool contains(const T& v) const { return list().contains(v); }
  qsizetype indexOf(const T& v) const { return list().indexOf(v); }
  bool isSharedWith(const QList<T>& other) const { return list().isSharedWith(other); }

  const_iterator begin() const noexcept { return list().cbegin(); }
  const_iterator end() const noexcept { return list().cend(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  const_iterator constBegin() const noexcept { return begin(); }
  const_iterator constEnd() const noexcept { return end(); }

  // A change makes a list of its own: no other holder sees it.
  void append(const T& v) {
    QList<T> changed = list();
    changed.append(v);
    *this = CompactSharedList(std::move(changed));
  }
  CompactSharedList& operator<<(const T& v) {
    append(v);
    return *this;
  }
  void clear() noexcept { ref_ = Ref(); }

  friend bool operator==(const CompactSharedList& a, const CompactSharedList& b) {
    return a.ref_.sameBox(b.ref_) || a.list() == b.list();
  }
  friend bool operator==(const CompactSharedList& a, const QList<T>& b) { return a.list() == b; }

 private:
  using Ref = compact_shared::BoxRef<QList<T>>;
  static const QList<T>& noList() noexcept {
    static const QList<T> none;
    return none;
  }
  Ref ref_;
};

}  // namespace tolvane
