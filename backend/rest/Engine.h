#pragma once
// The REST side of the backend: the dispatcher of the tables (PostgREST's
// query grammar, QueryCompiler.h) and of the remote procedures
// (Procedures.h), each request in its transaction, with the practice policy
// (Policy.h) applied to every read and write and every row written with its
// history (RowWriter.h).

#include "auth/Auth.h"
#include "core/Json.h"
#include "engines/Sql.h"
#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/Request.h"
#include "rest/RowWriter.h"
#include "rest/Tables.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvane::backend {

class Engine {
 public:
  explicit Engine(SqlDb& db);
  void createSchema();

  // `path` is what follows "/rest/v1/"; `rawQuery` the undecoded query text.
  HttpReply handle(const Caller& caller, const Actor& actor, const QByteArray& method,
                   const QString& path, const QString& rawQuery, const HeaderList& headers,
                   const QByteArray& body);

  // Service-side helpers (no HTTP).
  Json serviceInsert(const QString& table, const Json& row, const Actor& actor);
  // The rows of an array, each as serviceInsert, in one transaction; their
  // changes are announced after the commit. Answers the stored rows.
  Json serviceInsertAll(const QString& table, const Json& rows, const Actor& actor);
  Json serviceUpdate(const QString& table, qint64 id, const Json& fields, const Actor& actor);
  Json serviceRows(const QString& table);
  // The rows a practice owns, its own or by their parent (ordered by id).
  Json serviceRowsOfOffice(const QString& table, qint64 officeId);
  // Those of them that also meet `condition` over the row table's own
  // columns (`id`, `office`), its parameters bound after the practice's: a
  // condition of the code's own, never a caller's text. What a server
  // function reads instead of every row of a large table.
  Json serviceRowsOfOfficeWhere(const QString& table, qint64 officeId, const QString& condition,
                                const std::vector<SqlValue>& params);
  // One row by id (null when there is none); deleting one (false when there was none).
  Json serviceRow(const QString& table, qint64 id);
  bool serviceDelete(const QString& table, qint64 id, const Actor& actor);
  // The caller is an administrator of that practice (the service always is).
  bool isAdminOf(const Caller& caller, qint64 officeId);
  // The role rights of Tables.h `rightRules`: whether the caller may read a
  // table's rows of a practice (realtime asks this per event), and the
  // check of a call of a procedure or server function ("rpc/<name>",
  // "functions/<name>"), which throws ApiError 403 / 42501.
  bool mayReadTable(const Caller& caller, const QString& table, qint64 officeId);
  void checkCallRight(const Caller& caller, const QString& target);
  // The practice a stored row belongs to (nothing for an unknown row).
  std::optional<qint64> officeOfRowId(const QString& table, qint64 id);

  // The committed changes of one flush (a request, a service's write), in
  // their order, handed over together: a statement's 500 bookings are one
  // call, not 500 copies of their rows.
  std::function<void(std::vector<ChangeEvent>)> onChanges;
  // Answers the procedure `geocode_zip` (none: every code is unknown).
  void setPostalLocalityLookup(std::function<std::optional<QString>(const QString& zip)> lookup) {
    postalLocality_ = std::move(lookup);
  }
  // Rows one request of a member writes (ServerLimits::rowsPerRequest), and
  // the check of a request's count against it: ApiError 413 / 54000.
  void setRowsPerRequest(int rows) { rowsPerRequest_ = rows; }
  void checkRowCount(const Request& ctx, size_t rows) const;
  // The key the practice keys are stored under (Secrets::practiceKeyWrap,
  // PracticeKeys.h) and, for the tests' servers only, the key every new
  // practice gets instead of a random one (empty: random).
  // With a wrapping key, the history keeps what the server writes in clear
  // into encrypted columns under the practice's key (RowWriter).
  void setPracticeKeyWrap(QByteArray wrapKey, QString keyForNewPractices = QString());
  const QByteArray& practiceKeyWrap() const { return practiceKeyWrap_; }
  const QString& keyForNewPractices() const { return keyForNewPractices_; }
  // The catalogue `seed_accident_insurers` completes a practice's list from.
  void setAccidentInsurerCatalogue(Json rows) { accidentInsurers_ = std::move(rows); }

  // What the procedures work with: the database, the policy, the row
  // writer, the announcement of their committed changes (also made once the
  // request ends), the postal localities and the accident insurers.
  SqlDb& db() { return db_; }
  Policy& policy() { return policy_; }
  RowWriter& rows() { return rows_; }
  void flushEvents();
  std::optional<QString> postalLocality(const QString& zip) const;
  const Json& accidentInsurers() const { return accidentInsurers_; }
  // Test hook: the rows read from the row tables so far.
  quint64 rowsRead() const { return rows_.rowsRead(); }

 // A table request being answered (Engine.cpp).
  struct TableCall;

 private:
  HttpReply handleTable(Request& ctx, const TableDesc& t);
  HttpReply readTable(TableCall& call);
  HttpReply insertIntoTable(TableCall& call);
  HttpReply changeTable(TableCall& call);
  // The stored row an upsert's item collides with on `conflictCols`
  // (refused when the caller may not see it).
  std::optional<Json> collidingRow(const TableCall& call, const QStringList& conflictCols, const Json& item);
  HttpReply handleRpc(Request& ctx, const QString& name);

  SqlDb& db_;
  Policy policy_;
  RowWriter rows_;
  ProcedureRegistry procedures_;
  std::function<std::optional<QString>(const QString& zip)> postalLocality_;
  Json accidentInsurers_ = Json::array();
  QByteArray practiceKeyWrap_;
  QString keyForNewPractices_;
  int rowsPerRequest_ = ServerLimits{}.rowsPerRequest;
};

}  // namespace tolvane::backend
