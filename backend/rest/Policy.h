#pragma once
// Who may see and write which rows: visibility per practice, the row,
// column and table rules and the role rights, all read from the one policy
// table of Tables.h (`tableRules`, `rowRules`, `columnRules`, `rightRules`).
// A new rule is a row there and, for a new kind, one case here.

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/QueryCompiler.h"
#include "rest/Request.h"
#include "rest/Tables.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace tolvane::backend {

ApiError rlsError(const QString& table);
ApiError permissionError(const Caller& caller, const QString& table);
// The condition limiting rows to what the caller may see.
SqlPart visibility(const Caller& caller, const TableDesc& t);

// The indexes the key checks read (checkWrite): one per unique key of a
// table, over the key's fields as the check compares them, so that a write
// looks up its key instead of reading the table. The daily run's occasions
// (`patient_mail_occasion`) are a unique index: a write that ever passed
// by the check would still not book one occasion twice. In the dialect's
// form (PostgreSQL's still through postgresStatementText for its paths).
QString uniqueKeyIndexes(SqlDialect d);
// The key check's query of one unique key: the row's id, then per field
// (in the key's order) its JSON text. PostgreSQL's still through
// postgresStatementText.
QString uniqueKeyCheckSql(SqlDialect d, const QString& table, const QStringList& key);

class Policy {
 public:
  explicit Policy(SqlDb& db);

  // The practice a row belongs to by its table's ownership (nothing for
  // shared and public tables and for a child without its parent).
  std::optional<qint64> officeOfRow(const TableDesc& t, const Json& row);
  // Checks a new row state (an insert without old row) against the policy
  // and the table's keys; gives the practice it belongs to.
  void checkWrite(const Request& ctx, const TableDesc& t, const Json* old, const Json& row, qint64* officeOut);
  // The row rules (Tables.h) for an insert (no old row), update or delete
  // (no new row) by a user.
  void checkRowOwner(const Request& ctx, const TableDesc& t, const Json* old, const Json* row);
  // The table rules (Tables.h) of a user's insert (no old row), update or
  // delete (no new row).
  void checkTableRules(const Request& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office);
  // The role rights (Tables.h `rightRules`) of a user's insert (no old row),
  // update or delete (no new row).
  void checkRights(const Request& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office);
  // The caller's stored profile is an administrator's (the service always is).
  bool isAdmin(const Caller& caller);
  bool isAdminOf(const Caller& caller, qint64 officeId);
  // The read rights of a table's rows of a practice, and the call right of
  // a procedure or server function ("rpc/<name>", "functions/<name>"),
  // which throws ApiError 403 / 42501.
  bool mayReadTable(const Caller& caller, const QString& table, qint64 officeId);
  void checkCallRight(const Caller& caller, const QString& target);
  // A user's DELETE names the rows it removes: `id=eq.` / `id=in.`, or
  // `eq.` on every column of one of the table's unique keys. A delete by
  // any other filter (a range, a practice, none) is the service's alone;
  // otherwise throws ApiError 403 / 42501.
  static void checkDeleteNamesRows(const Request& ctx, const TableDesc& t);

  // Rows of `table` of a practice (0: of none) that a batch of inserts has
  // found present, each with one query for the batch: the reference checks
  // of its rows take them as found instead of asking once per row. Until
  // forgetPresentRows().
  void knowPresentRows(const QString& table, qint64 office, const QSet<qint64>& ids);
  void forgetPresentRows() { present_.clear(); }

 private:
  bool mayWriteColumn(const Request& ctx, const ColumnRule& rule, const Json* old, const Json& row);
  void checkForeignKeys(const TableDesc& t, const Json& row, std::optional<qint64> office);
  void checkUnique(const TableDesc& t, const Json& row);

  SqlDb& db_;
  QHash<QPair<QString, qint64>, QSet<qint64>> present_;
};

}  // namespace tolvane::backend
