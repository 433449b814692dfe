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

}  // namespace tolvane
