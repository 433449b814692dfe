#pragma once
// What both database engines share below the storage seam (Sql.h): their
// error and the values bound to statements.

#include <QString>

#include <stdexcept>
#include <string>
#include <variant>

namespace tolvane::backend {

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A value bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, qint64, double, QString>;

}  // namespace tolvane::backend
