#pragma once
// Result<T>: the outcome of a write or a step that can be refused — a value,
// or an Error with its kind and a text a person can read. In the manner of
// std::expected (C++23), which clang 14 and GCC 12 do not have yet:
//
//   Result<Appointment> r = co_await repo.create(draft);
//   if (!r) { toast().showError(r.error().text); co_return; }
//   use(*r);
//
//   Result<void> saved = co_await repo.saveNote(day, text);   // no value
//   return Result<void>::ok();  /  return Error::refused(u"…"_s);
//
// An Error converts to every Result, so a function returns one directly.
// Reading the value of a failed result (or the error of a successful one)
// is a programming error: it throws std::logic_error, so nothing reads a
// value that is not there.
// Header only and small: the class is one std::variant.

#include <QString>
#include <exception>

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolvane {

// What kind of failure: decides how a page shows it, never its wording.
enum class ErrorKind {
  refused,    // a rule said no (a conflict, a missing right, a bad input)
  notFound,   // the record is gone
  offline,    // the backend could not be reached; nothing was written there
  storage,    // the local database failed
  cancelled,  // the person or the page's end stopped it
  internal,   // anything else (a bug)
};

struct Error {
  ErrorKind kind = ErrorKind::internal;
  QString text;  // shown to the person as it stands (German)
  // What the backend or the database raised, when a caller must tell one
  // refusal from another by its code (an overlap, a taken number).
  std::exception_ptr cause;

  Error() = default;
  Error(ErrorKind k, QString t, std::exception_ptr c = {}) : kind(k), text(std::move(t)), cause(std::move(c)) {}
  static Error refused(QString text) { return {ErrorKind::refused, std::move(text)}; }
  static Error notFound(QString text) { return {ErrorKind::notFound, std::move(text)}; }
  static Error offline(QString text) { return {ErrorKind::offline, std::move(text)}; }
  static Error storage(QString text) { return {ErrorKind::storage, std::move(text)}; }
  static Error cancelled(QString text = {}) { return {ErrorKind::cancelled, std::move(text)}; }
  static Error internal(QString text) { return {ErrorKind::internal, std::move(text)}; }

  bool operator==(const Error&) const = default;
};

namespace detail {
[[noreturn]] inline void badResultAccess(const char* what) { throw std::logic_error(what); }
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::decay_t<T>, Error>, "Result<Error> is ambiguous");

 public:
  using value_type = T;

  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit like std::expected
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool hasValue() const { return data_.index() == 0; }
  explicit operator bool() const { return hasValue(); }

  const T& value() const& {
    if (!hasValue()) detail::badResultAccess("Result::value() of a failed result");
    return std::get<0>(data_);
  }
  T& value() & {
    if (!hasValue()) detail::badResultAccess("Result::value() of a failed result");
    return std::get<0>(data_);
  }
  T&& value() && {
    if (!hasValue()) detail::badResultAccess("Result::value() of a failed result");
    return std::get<0>(std::move(data_));
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  template <class U>
  T valueOr(U&& fallback) const& {
    return hasValue() ? std::get<0>(data_) : static_cast<T>(std::forward<U>(fallback));
  }

  const Error& error() const {
    if (hasValue()) detail::badResultAccess("Result::error() of a successful result");
    return std::get<1>(data_);
  }

  bool operator==(const Result&) const = default;

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;  // success
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit like std::expected
  static Result ok() { return {}; }

  bool hasValue() const { return !failed_; }
  explicit operator bool() const { return hasValue(); }
  // Throws on a failure, like std::expected<void, E>::value().
  void value() const {
    if (failed_) detail::badResultAccess("Result<void>::value() of a failed result");
  }

  const Error& error() const {
    if (!failed_) detail::badResultAccess("Result::error() of a successful result");
    return error_;
  }

  bool operator==(const Result&) const = default;

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace tolvane
