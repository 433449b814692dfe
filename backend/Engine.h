#pragma once
// The REST side of the backend: PostgREST's query grammar over the tables of
// Tables.h, with the practice policy applied to every read and write, the
// remote procedures, and the change history.

#include "Auth.h"
#include "Request.h"
#include "Sql.h"
#include "Tables.h"
#include "core/Json.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvane::backend {

// The JSON text of a value exactly as jsonText writes it (compact, keys in
// their order), written without building the text through the JSON
// library's writer for the common kinds: rows and messages are written on
// every change.
QString storedText(const Json& value);

// The instant of a timestamp text in microseconds since the epoch (a text
// without a zone is UTC); nothing for a text that is no timestamp.
std::optional<qint64> instantOf(const QString& text);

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

  std::function<void(const ChangeEvent&)> onChange;
  // Answers the procedure `geocode_zip` (none: every code is unknown).
  void setPostalLocalityLookup(std::function<std::optional<QString>(const QString& zip)> lookup) {
    postalLocality_ = std::move(lookup);
  }
  // The catalogue `seed_accident_insurers` completes a practice's list from.
  void setAccidentInsurerCatalogue(Json rows) { accidentInsurers_ = std::move(rows); }

 private:
  struct Ctx {
    Caller caller;
    Actor actor;
    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> query;
    HeaderList headers;
    QByteArray body;
    std::optional<bool> admin;
    bool isService() const { return caller.role == Caller::Role::Service; }
  };
  HttpReply handleTable(Ctx& ctx, const TableDesc& t);
  HttpReply handleRpc(Ctx& ctx, const QString& name);
  // `hand_over_appointments`: an absence's moves, cancellations and the
  // absence row in one transaction, every row through the table rules.
  HttpReply handOverAppointments(Ctx& ctx, const Json& params);
  // `delete_prescription`: a prescription of the caller's practice with
  // its appointments in one transaction (rights, billing and drafts checked
  // here, every appointment of it counted, not only a client's window).
  HttpReply deletePrescription(Ctx& ctx, const Json& params);
  // `merge_patients`: moves every row of the duplicate patient to the kept
  // one, fills the kept one's empty columns from it and soft-deletes it, in
  // one transaction; both live patients of the caller's practice, a caller
  // who does not act as therapist.
  HttpReply mergePatients(Ctx& ctx, const Json& params);
  // `save_working_hours`: a therapist's rotation columns and all its
  // working-hours rows in one transaction; answers the new rows and the
  // therapist row.
  HttpReply saveWorkingHours(Ctx& ctx, const Json& params);
  // `replace_practice_catalogue`: a practice's whole cost-bearer or price
  // catalogue (`health_insurer` or `gkv_tariff`) replaced in one
  // transaction: the live rows retired, the new ones inserted for the
  // caller's practice; answers {retired, inserted}.
  HttpReply replacePracticeCatalogue(Ctx& ctx, const Json& params);
  // `seed_accident_insurers`: adds the catalogue's insurers the caller's
  // practice lacks; `p_office_id` must be that practice. Answers the count.
  HttpReply seedAccidentInsurers(Ctx& ctx, const Json& params);
  Json readRows(Ctx& ctx, const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                const QString& order, qint64 limit, qint64 offset);
  // The same rows as one JSON array text, each row's stored text as it is
  // (the stored text is what parsing and writing it again would give).
  QByteArray readRowsText(const TableDesc& t, const QString& where, const std::vector<SqlValue>& params,
                          const QString& order, qint64 limit, qint64 offset, qint64& count);
  Json insertRow(Ctx& ctx, const TableDesc& t, Json row);
  Json updateRow(Ctx& ctx, const TableDesc& t, const Json& old, const Json& fields);
  void deleteRow(Ctx& ctx, const TableDesc& t, const Json& old);
  std::optional<qint64> officeOfRow(const TableDesc& t, const Json& row);
  void checkWrite(Ctx& ctx, const TableDesc& t, const Json* old, const Json& row, qint64* officeOut);
  // The row rules (Tables.h) for an insert (no old row), update or delete
  // (no new row) by a user.
  void checkRowOwner(Ctx& ctx, const TableDesc& t, const Json* old, const Json* row);
  // The table rules (Tables.h) of a user's insert (no old row), update or
  // delete (no new row).
  void checkTableRules(Ctx& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office);
  // The role rights (Tables.h `rightRules`) of a user's insert (no old row),
  // update or delete (no new row).
  void checkRights(Ctx& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office);
  bool mayWriteColumn(Ctx& ctx, const ColumnRule& rule, const Json* old, const Json& row);
  void checkForeignKeys(const TableDesc& t, const Json& row, std::optional<qint64> office);
  void checkUnique(const TableDesc& t, const Json& row);
  void audit(Ctx& ctx, const TableDesc& t, const QString& op, qint64 office, const Json* old, const Json* now);
  QString nextStamp();
  qint64 nextId(const QString& table, std::optional<qint64> explicitId);
  void flushEvents();
  bool isAdmin(const Caller& caller);

  SqlDb& db_;
  std::function<std::optional<QString>(const QString& zip)> postalLocality_;
  Json accidentInsurers_ = Json::array();
  qint64 lastStamp_ = 0;
  std::vector<ChangeEvent> pending_;
};

}  // namespace tolvane::backend
