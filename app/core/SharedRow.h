#pragma once
// A row held by pointer to one shared immutable copy, read like the row
// itself. The read models build an item per table row, and a copy of each
// row in its item doubled the memory of a calendar's list (200,000 rows of
// about 300 bytes each); an item holds the table's own row instead.
//
//   item.appointment->start            // read a field
//   overlaps(item.appointment, other)  // passes as `const Appointment&`
//   item.appointment = changedRow;     // a new row, shared from here on
//
// SharedRow is never empty: a default one holds a default row (one per
// type). SharedOptional may be empty, like std::optional.
//
// `edit()` is for making a row before it is handed out (fixtures, a row
// being put together): it copies the row first unless this holder made it
// and holds it alone, so that a row another list holds never changes.

#include "core/SharedItems.h"

#include <QList>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace tolvane {

template <class T>
class SharedRow {
 public:
  SharedRow() : row_(defaultRow()) {}
  SharedRow(const T& row) : row_(std::make_shared<T>(row)), own_(true) {}         // NOLINT: a row reads as a row
  SharedRow(T&& row) : row_(std::make_shared<T>(std::move(row))), own_(true) {}  // NOLINT
  // A null pointer gives the default row.
  SharedRow(Shared<T> row) : row_(row ? std::move(row) : defaultRow()) {}  // NOLINT

  const T* operator->() const { return row_.get(); }
  const T& operator*() const { return *row_; }
  operator const T&() const { return *row_; }  // NOLINT: passes where a row is read
  const T& value() const { return *row_; }
  const T* get() const { return row_.get(); }
  const Shared<T>& shared() const { return row_; }

  T& edit() {
    if (!own_ || row_.use_count() != 1) {
      row_ = std::make_shared<T>(*row_);
      own_ = true;
    }
    // Made here as a T that is not const, and held by no one else.
    return const_cast<T&>(*row_);
  }

  // By value; the same pointer answers at once.
  friend bool operator==(const SharedRow& a, const SharedRow& b) { return a.row_ == b.row_ || *a.row_ == *b.row_; }
  friend bool operator==(const SharedRow& a, const T& b) { return *a.row_ == b; }

 private:
  static const Shared<T>& defaultRow() {
    static const Shared<T> empty = std::make_shared<const T>();
    return empty;
  }

  Shared<T> row_;
  bool own_ = false;  // `row_` was made here as a T that is not const
};

template <class T>
class SharedOptional {
 public:
  SharedOptional() = default;
  SharedOptional(std::nullopt_t) {}                                                   // NOLINT
  SharedOptional(const T& row) : row_(std::make_shared<const T>(row)) {}               // NOLINT
  SharedOptional(T&& row) : row_(std::make_shared<const T>(std::move(row))) {}        // NOLINT
  SharedOptional(Shared<T> row) : row_(std::move(row)) {}                             // NOLINT
  SharedOptional(const std::optional<T>& row) {                                        // NOLINT
    if (row) row_ = std::make_shared<const T>(*row);
  }

  bool has_value() const { return bool(row_); }  // NOLINT: named as std::optional's
  explicit operator bool() const { return bool(row_); }
  const T* operator->() const { return row_.get(); }
  const T& operator*() const { return *row_; }
  const T& value() const {
    if (!row_) throw std::bad_optional_access();
    return *row_;
  }
  const Shared<T>& shared() const { return row_; }
  operator std::optional<T>() const {  // NOLINT: a copy where an optional row is read
    return row_ ? std::optional<T>(*row_) : std::nullopt;
  }

  // By value, as two std::optional compare; the same pointer answers at once.
  friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
    return a.row_ == b.row_ || (a.row_ && b.row_ && *a.row_ == *b.row_);
  }

 private:
  Shared<T> row_;
};

// A list of shared immutable rows read as a list of values: its items are
// `const T&`, so a list of copies is replaced without its readers changing.
// Adding a value shares it as a new row.
template <class T>
class SharedRows {
  using Rows = QList<Shared<T>>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = qsizetype;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    explicit const_iterator(typename Rows::const_iterator it) : it_(it) {}
    reference operator*() const { return **it_; }
    pointer operator->() const { return it_->get(); }
    reference operator[](difference_type n) const { return *it_[n]; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(it_++); }
    const_iterator& operator--() {
      --it_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(it_--); }
    const_iterator& operator+=(difference_type n) {
      it_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      it_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }
    // The shared row behind the item.
    const Shared<T>& shared() const { return *it_; }

   private:
    typename Rows::const_iterator it_;
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = qsizetype;
  using difference_type = qsizetype;
  using const_reference = const T&;
  using reference = const T&;

  SharedRows() = default;
  SharedRows(Rows rows) : rows_(std::move(rows)) {}  // NOLINT: as held
  SharedRows(const QList<T>& values) {               // NOLINT: each value a new row
    rows_.reserve(values.size());
    for (const T& v : values) rows_.append(std::make_shared<const T>(v));
  }
  SharedRows(std::initializer_list<T> values) : SharedRows(QList<T>(values)) {}

  qsizetype size() const { return rows_.size(); }
  qsizetype count() const { return rows_.size(); }
  qsizetype length() const { return rows_.size(); }
  bool isEmpty() const { return rows_.isEmpty(); }
  bool empty() const { return rows_.isEmpty(); }

  const T& operator[](qsizetype i) const { return *rows_[i]; }
  const T& at(qsizetype i) const { return *rows_.at(i); }
  const T& front() const { return *rows_.front(); }
  const T& back() const { return *rows_.back(); }
  const T& first() const { return *rows_.first(); }
  const T& last() const { return *rows_.last(); }
  const T& constFirst() const { return *rows_.constFirst(); }
  const T& constLast() const { return *rows_.constLast(); }

  const_iterator begin() const { return const_iterator(rows_.cbegin()); }
  const_iterator end() const { return const_iterator(rows_.cend()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_iterator constBegin() const { return begin(); }
  const_iterator constEnd() const { return end(); }

  void reserve(qsizetype n) { rows_.reserve(n); }
  void squeeze() { rows_.squeeze(); }
  void clear() { rows_.clear(); }
  void append(Shared<T> row) { rows_.append(std::move(row)); }
  void append(const T& value) { rows_.append(std::make_shared<const T>(value)); }
  void append(const SharedRows& other) { rows_.append(other.rows_); }
  SharedRows& operator<<(const T& value) {
    append(value);
    return *this;
  }
  void removeAt(qsizetype i) { rows_.removeAt(i); }
  // Item `i` to change: a row of its own first, so that no other holder of
  // the row sees the change.
  T& edit(qsizetype i) {
    auto mine = std::make_shared<T>(*rows_[i]);
    T& row = *mine;
    rows_[i] = std::move(mine);
    return row;
  }
  template <class Pred>
  qsizetype removeIf(Pred pred) {
    return rows_.removeIf([&](const Shared<T>& row) { return pred(*row); });
  }

  const Rows& rows() const { return rows_; }
  // The values themselves (a deep copy).
  QList<T> values() const { return valuesOf(rows_); }

  friend bool operator==(const SharedRows& a, const SharedRows& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  Rows rows_;
};

}  // namespace tolvane
