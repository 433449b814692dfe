#pragma once
// What both database engines share below the storage seam (Sql.h): their
// error and the values bound to statements.

#include <QString>

#include <optional>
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

// The busy kind (SQLite's SQLITE_BUSY, 5) in two variants of PostgreSQL's:
// a timeout struck (a statement, a lock wait, a transaction left idle), and
// the server cannot be reached (stopped, restarting, the network gone).
inline constexpr int kSqlBusy = 5;
inline constexpr int kSqlTimedOut = kSqlBusy | (0x70 << 8);
inline constexpr int kSqlUnreachable = kSqlBusy | (0x71 << 8);

// What a client is told of a database that cannot serve the request now
// (answered 503); nothing for every other failure.
inline std::optional<QString> unavailableDatabaseText(const std::exception& e) {
  const auto* sql = dynamic_cast<const SqlError*>(&e);
  if (!sql || ((sql->code() & 0xff) != kSqlBusy && (sql->code() & 0xff) != 6 /* locked */)) return std::nullopt;
  if (sql->code() == kSqlTimedOut)
    return QStringLiteral("the database did not answer in time (a lock held elsewhere or a long statement); try again");
  if (sql->code() == kSqlUnreachable)
    return QStringLiteral("the database cannot be reached at the moment; try again shortly");
  return QStringLiteral("the database is busy, try again");
}

// A value bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, qint64, double, QString>;

}  // namespace tolvane::backend
