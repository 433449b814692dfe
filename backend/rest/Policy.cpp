/*
 * Decides which rows a caller sees and whether a write may go ahead. checkWrite takes a new or
 * changed row, finds its practice, checks the caller, the row's owner and the guarded columns,
 * then references, unique keys, rights and table rules, and returns the practice through
 * officeOut. A delete has no new row, so checkRowOwner, checkRights and checkTableRules accept a
 * null one. Refusals are thrown as ApiError with PostgreSQL's codes, and a normal return means no
 * objection. The service passes over the user checks, but references and unique keys bind it too.
 * Apart from the database the checks share present_, the row ids already known to exist.
 */
#include "rest/Policy.h"

#include "rest/AbsenceRules.h"
#include "rest/AppointmentRules.h"
#include "rest/BankMatching.h"
#include "rest/DeviceSessions.h"
#include "rest/FormRules.h"
#include "rest/InstitutionCodeRules.h"
#include "rest/InvoiceRules.h"
#include "rest/OfficeRules.h"
#include "rest/QueryCompiler.h"
#include "rest/WorkingTimeRules.h"

namespace tolvane::backend {

Policy::Policy(SqlDb& db) : db_(db) {}

ApiError rlsError(const QString& table) {
  return ApiError{403, QStringLiteral("42501"),
                  QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table)};
}

// Without a sign-in the status is 401, which tells the client to sign in; a signed-in caller gets
// 403, since signing in again would not help.
ApiError permissionError(const Caller& caller, const QString& table) {
  return ApiError{caller.role == Caller::Role::Anon ? 401 : 403, QStringLiteral("42501"),
                  QStringLiteral("permission denied for table %1").arg(table)};
}

namespace {

// A user's row for the maker's inbox (Ownership::Inbox): only new rows, a
// message within the limit, the practice only the caller's own, and a
// signed-out caller names neither a practice nor a picture.
void checkInboxRow(const Caller& caller, const TableDesc& t, const Json* old, const Json& row) {
  // A stored row means an update, which is refused to every user, signed in or not.
  if (old) throw permissionError(caller, t.name);
  // A message that is missing or not a text counts as empty and fails the check below. Blanks do
  // not make a message, but they do count towards its length.
  const bool hasMessage = row.contains("message") && row["message"].is_string();
  const QString message = hasMessage ? fromStd(row["message"].get<std::string>()) : QString();
  if (message.trimmed().isEmpty() || message.size() > kInboxMessageLimit)
    throw ApiError{400, QStringLiteral("23514"),
                   QStringLiteral("new row for relation \"%1\" violates check constraint \"%1_message_check\"").arg(t.name)};
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (it.key() == "message") continue;
    // Texts are measured in UTF-16 units, objects and arrays by the bytes of their JSON, so an "ä"
    // counts one in a text and two inside an object. Numbers, booleans and null have no limit.
    const bool tooLong = it->is_string() ? fromStd(it->get<std::string>()).size() > kInboxFieldLimit
                                         : it->is_structured() && it->dump().size() > size_t(kInboxFieldLimit);
    if (tooLong)
      throw ApiError{400, QStringLiteral("22001"),
                     QStringLiteral("value too long for column \"%1\" of \"%2\" (at most %3 characters)")
                         .arg(fromStd(it.key()), t.name)
                         .arg(kInboxFieldLimit)};
  }
  const bool signedIn = caller.role == Caller::Role::User;
  // A row may leave office_id out or null; once it is set, it must be the integer id of the
  // caller's own practice.
  if (row.contains("office_id") && !row["office_id"].is_null()) {
    if (!signedIn || !caller.officeId || !row["office_id"].is_number_integer() ||
        row["office_id"].get<qint64>() != *caller.officeId)
      throw rlsError(t.name);
  }
  if (row.contains("image_url") && !row["image_url"].is_null() && (!signedIn || !row["image_url"].is_string()))
    throw rlsError(t.name);
}

}  // namespace

// Means an administrator of the caller's own practice; for a particular practice isAdminOf is the
// one to ask. The stored profile is read on each call.
bool Policy::isAdmin(const Caller& caller) {
  if (caller.role == Caller::Role::Service) return true;
  if (caller.role != Caller::Role::User || !caller.officeId) return false;
  auto st = db_.prepare(QStringLiteral(
      "SELECT data ->> '$.role' FROM r_user_profile WHERE office = ? AND data ->> '$.uuid' = ?"));
  st.bindAll({*caller.officeId, caller.userId});
  return st.step() && st.text(0).trimmed().toLower() == QLatin1String("admin");
}

// ---- visibility and checks ---------------------------------------------------

namespace {

// The update leaves the column empty (absent or null).
bool isClearedColumn(const Json& row, const QString& column) {
  const std::string key = column.toStdString();
  return !row.contains(key) || row[key].is_null();
}

}  // namespace

// The condition limiting rows to what the caller may see.
SqlPart visibility(const Caller& caller, const TableDesc& t) {
  // The order of the tests is part of the rule. Tables users may only insert into are hidden
  // before the public test could open them, and shared tables are opened before a practice is
  // asked for, so a signed-in user without one still reads them.
  if (caller.role == Caller::Role::Service) return {QLatin1String(kAll), {}};
  if (t.ownership == Ownership::Inbox || t.userInsertOnly) return {QLatin1String(kNone), {}};
  if (t.ownership == Ownership::Public) return {QLatin1String(kAll), {}};
  if (caller.role == Caller::Role::Anon) return {QLatin1String(kNone), {}};
  if (t.ownership == Ownership::Shared) return {QLatin1String(kAll), {}};
  if (!caller.officeId) return {QLatin1String(kNone), {}};
  // The practice goes in as a bound parameter, which the statement built around this condition has
  // to bind at its place.
  return {QStringLiteral("office = ?"), {*caller.officeId}};
}

// A practice's own row is its own owner by id, other rows name theirs in office_id, and a child
// row inherits its parent's. No value means that no practice could be found, which checkWrite
// refuses for a user outside the inbox.
std::optional<qint64> Policy::officeOfRow(const TableDesc& t, const Json& row) {
  auto intOf = [](const Json& v) { return integerOf(v); };
  switch (t.ownership) {
    case Ownership::Office:
      return row.contains("id") ? intOf(row["id"]) : std::nullopt;
    case Ownership::Practice:
    case Ownership::Audit:
    case Ownership::Inbox:
      return row.contains("office_id") ? intOf(row["office_id"]) : std::nullopt;
    case Ownership::Child: {
      const std::string pc = toStd(t.parentColumn);
      const auto parent = row.contains(pc) ? integerOf(row[pc]) : std::nullopt;
      if (!parent) return std::nullopt;
      auto st = db_.prepare(QStringLiteral("SELECT office FROM %1 WHERE id = ?").arg(rowTable(t.parentTable)));
      st.bind(1, *parent);
      // A parent that does not exist and a parent without a practice give the same answer, so a
      // user gets the row-level refusal from checkWrite before checkForeignKeys could report the
      // missing key.
      if (!st.step() || st.isNull(0)) return std::nullopt;
      return st.int64(0);
    }
    case Ownership::Shared:
    case Ownership::Public:
      return std::nullopt;
  }
  return std::nullopt;
}

// checkForeignKeys takes these ids as present without a query, so each must name a row that exists
// in that table and practice. Ids of shared and public tables have to be recorded under office 0,
// where the check looks for them.
void Policy::knowPresentRows(const QString& table, qint64 office, const QSet<qint64>& ids) {
  present_[{table, office}] += ids;
}

void Policy::checkForeignKeys(const TableDesc& t, const Json& row, std::optional<qint64> office) {
  for (const auto& fk : t.foreignKeys) {
    const std::string c = toStd(fk.column);
    // As in SQL, an empty reference refers to nothing and passes.
    if (!row.contains(c) || row[c].is_null()) continue;
    const TableDesc* ref = findTable(fk.table);
    bool found = false;
    // A value that is no integer leaves found false and ends in the same foreign key error as an
    // id that does not exist.
    if (const auto refId = integerOf(row[c])) {
      const bool ofPractice = ref && ref->ownership != Ownership::Shared && ref->ownership != Ownership::Public;
      const auto known = present_.constFind({fk.table, ofPractice ? office.value_or(0) : 0});
      if (known != present_.constEnd() && known->contains(*refId)) continue;
      // A reference reaches only rows of the same practice.
      QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(rowTable(fk.table));
      std::vector<SqlValue> params{*refId};
      if (ref && ref->ownership != Ownership::Shared && ref->ownership != Ownership::Public) {
        // Plain "=" is never true against NULL. With these operators a row that has no practice
        // can still refer to rows that have none, and only to those.
        sql += db_.isSqlite() ? QStringLiteral(" AND office IS ?") : QStringLiteral(" AND office IS NOT DISTINCT FROM ?");
        params.push_back(office ? SqlValue(*office) : SqlValue(nullptr));
      }
      auto st = db_.prepare(sql);
      st.bindAll(params);
      found = st.step();
    }
    if (!found)
      throw ApiError{409, QStringLiteral("23503"),
                     QStringLiteral("insert or update on table \"%1\" violates foreign key constraint \"%1_%2_fkey\"")
                         .arg(t.name, fk.column),
                     Json(toStd(QStringLiteral("Key (%1)=(%2) is not present in table \"%3\".")
                                    .arg(fk.column, sqlValueText(row[c]), fk.table)))};
  }
}

namespace {

// A key field as the check compares it and its index holds it: the field's
// JSON value (jsonb on PostgreSQL). The path is a literal, so that the
// planner matches the index's expression; key names come from the
// constant table descriptions.
QString keyField(SqlDialect d, const QString& column) {
  // For a column "email" SQLite gets (data -> '$.email') and PostgreSQL ((data ->
  // '$.email')::jsonb).
  const QString path = QStringLiteral("'$.") + column + QLatin1Char('\'');
  return d == SqlDialect::Sqlite ? QStringLiteral("(data -> %1)").arg(path)
                                 : QStringLiteral("((data -> %1)::jsonb)").arg(path);
}

// The names the key literal may carry: letters, digits and "_".
bool isPlainKeyName(const QString& column) {
  // The name is put into the SQL text itself, so nothing that could end the literal may pass.
  // isLower and isDigit also accept letters and digits outside ASCII, which the 0x7f test shuts
  // out: "invoice_id" passes, "invoiceId" and "größe" do not.
  if (column.isEmpty() || column.front().isDigit()) return false;
  for (const QChar c : column)
    if (!(c.isLower() || c.isDigit() || c == QLatin1Char('_')) || c.unicode() > 0x7f) return false;
  return true;
}

// This table's key index is created UNIQUE, so the database itself refuses a second row even when
// two writers pass checkUnique at the same moment. It also means that duplicates already stored
// would make creating the index fail.
bool isOccasionTable(const QString& table) { return table == QLatin1String("patient_mail_occasion"); }

}  // namespace

// An index is named after its key's position in uniqueKeys. Because of IF NOT EXISTS, a key moved
// to a position already in use keeps the old index with the old columns, so new keys belong at the
// end of the list.
QString uniqueKeyIndexes(SqlDialect d) {
  QString sql;
  for (const TableDesc& t : tableDescriptions()) {
    for (int n = 0; n < t.uniqueKeys.size(); ++n) {
      QStringList fields;
      for (const QString& c : t.uniqueKeys[n]) {
        if (!isPlainKeyName(c)) {
          // One name that cannot be written as a literal drops the whole key from the indexes;
          // uniqueKeyCheckSql still checks such a key, with the path as a parameter.
          fields.clear();
          break;
        }
        fields << keyField(d, c);
      }
      if (fields.isEmpty()) continue;
      sql += QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2_key_%3 ON %2 (%4);")
                 .arg(isOccasionTable(t.name) ? QStringLiteral("UNIQUE ") : QString(), rowTable(t.name))
                 .arg(n)
                 .arg(fields.join(QStringLiteral(", ")));
    }
  }
  return sql;
}

// The parameters are the row's id, then one value for each column, with the JSON path before the
// value where the name is not plain. checkUnique binds them in just this order, so the two must be
// changed together.
QString uniqueKeyCheckSql(SqlDialect d, const QString& table, const QStringList& key) {
  QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE id <> ?").arg(rowTable(table));
  for (const QString& c : key) {
    // The expression has to stay the one uniqueKeyIndexes uses, or the check no longer finds its
    // index and reads the whole table.
    if (isPlainKeyName(c))
      sql += QStringLiteral(" AND ") + keyField(d, c) +
             (d == SqlDialect::Sqlite ? QStringLiteral(" = ?") : QStringLiteral(" = ?::jsonb"));
    else
      sql += QStringLiteral(" AND ") + jsonEquals(d);
  }
  return sql;
}

// The row must already carry its integer id, on an insert too. The id keeps an updated row from
// clashing with its own stored state. The query has no practice condition, so a key is unique
// across practices unless the practice is among its columns.
void Policy::checkUnique(const TableDesc& t, const Json& row) {
  const qint64 id = row["id"].get<qint64>();
  const SqlDialect d = db_.dialect();
  for (const QStringList& key : t.uniqueKeys) {
    const QString sql = uniqueKeyCheckSql(d, t.name, key);
    std::vector<SqlValue> params{id};
    QStringList values;
    bool anyNull = false;
    for (const QString& c : key) {
      const std::string k = toStd(c);
      // As with a unique constraint in SQL, a key with one empty column clashes with nothing: for
      // a key of a and b, two rows with the same a and no b may stand side by side.
      if (!row.contains(k) || row[k].is_null()) {
        anyNull = true;
        break;
      }
      if (!isPlainKeyName(c)) params.push_back(jsonPath(d, c));
      params.push_back(jsonText(row[k]));
      values << sqlValueText(row[k]);
    }
    if (anyNull) continue;
    auto st = db_.prepare(sql);
    st.bindAll(params);
    if (st.step())
      throw ApiError{409, QStringLiteral("23505"),
                     QStringLiteral("duplicate key value violates unique constraint \"%1_%2_key\"")
                         .arg(t.name, key.join(QLatin1Char('_'))),
                     Json(toStd(QStringLiteral("Key (%1)=(%2) already exists.")
                                    .arg(key.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))))};
  }
}

// Checks a new row state against the policy; gives the practice it belongs to.
void Policy::checkWrite(const Request& ctx, const TableDesc& t, const Json* old, const Json& row, qint64* officeOut) {
  const Caller& c = ctx.caller;
  // The practice is derived from the new row, not taken from the caller, so that the two can be
  // compared below.
  std::optional<qint64> office = officeOfRow(t, row);
  if (t.ownership == Ownership::Child) {
    // A child row carrying `office_id` must agree with its parent's practice.
    if (row.contains("office_id") && !row["office_id"].is_null() &&
        (!office || !row["office_id"].is_number_integer() || row["office_id"].get<qint64>() != *office)) {
      // A practice that contradicts the parent's is refused to the service as well. Where the
      // parent yields no practice, the service may still write the row with an office_id of its
      // own.
      if (!ctx.isService() || office) throw rlsError(t.name);
    }
  }
  // A user's inbox row ends here: the references, unique keys, rights and table rules further down
  // are not run for it.
  if (!ctx.isService() && t.ownership == Ownership::Inbox) {
    checkInboxRow(c, t, old, row);
    *officeOut = office.value_or(0);
    return;
  }
  if (!ctx.isService()) {
    if (c.role != Caller::Role::User) throw permissionError(c, t.name);
    if (old && t.userInsertOnly) throw permissionError(c, t.name);
    if (t.ownership == Ownership::Shared || t.ownership == Ownership::Public || t.ownership == Ownership::Audit)
      throw permissionError(c, t.name);
    // A user's child row whose parent is missing or unknown has no practice and is refused here
    // too.
    if (!c.officeId || !office || *office != *c.officeId) throw rlsError(t.name);
    checkRowOwner(ctx, t, old, &row);
    for (const auto& rule : columnRules()) {
      if (rule.table != t.name) continue;
      const std::string k = toStd(rule.column);
      // Absent and null count as equal, so a client may send a whole row back with its guarded
      // columns, as long as their values are the stored ones.
      const Json before = old && old->contains(k) ? (*old)[k] : Json(nullptr);
      const Json after = row.contains(k) ? row[k] : Json(nullptr);
      if (before == after) continue;
      if (!mayWriteColumn(ctx, rule, old, row))
        throw ApiError{403, QStringLiteral("42501"),
                       QStringLiteral("permission denied for column %1 of table %2").arg(rule.column, t.name)};
    }
  }
  if (t.ownership == Ownership::Child) {
    const std::string pc = toStd(t.parentColumn);
    // A user's row without a parent was already refused for want of a practice, so this more exact
    // answer reaches the service.
    if (!row.contains(pc) || row[pc].is_null())
      throw ApiError{400, QStringLiteral("23502"),
                     QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                         .arg(t.parentColumn, t.name)};
  }
  checkForeignKeys(t, row, office);
  checkUnique(t, row);
  if (!ctx.isService()) {
    // A user's practice is certain by now, so the fallback to 0 does not come into play for these
    // two calls.
    checkRights(ctx, t, old, &row, office.value_or(0));
    checkTableRules(ctx, t, old, &row, office.value_or(0));
  }
  *officeOut = office.value_or(0);
}

namespace {

// A caller without a sign-in lacks every right: to it the refusal is the
// missing sign-in (401), as for a table it may not touch.
ApiError rightError(const Caller& caller, const QString& right, const QString& what) {
  return ApiError{caller.role == Caller::Role::Anon ? 401 : 403, QStringLiteral("42501"),
                  QStringLiteral("Keine Berechtigung: der Rolle fehlt das Recht %1 (%2).").arg(right, what),
                  nullptr, Json(toStd(QStringLiteral("Ein Administrator vergibt es in den Rollenrechten der Praxis.")))};
}

// Stands before the table's name in the text of rightError, as in "Ändern von office". The words
// are UTF-8 and must be read as such.
const char* operationWord(RightOperation op) {
  switch (op) {
    case RightOperation::Read: return "Lesen von";
    case RightOperation::Insert: return "Einfügen in";
    case RightOperation::Update: return "Ändern von";
    case RightOperation::Delete: return "Löschen aus";
    case RightOperation::Call: return "Aufruf von";
  }
  return "";
}

// An insert gives one of the rule's columns a value it guards.
bool setsGuardedValue(const Json& row, const RightRule& rule) {
  // With "draft" among the free values, " Draft " sets nothing guarded, since the text is trimmed
  // and put in lower case first; the entries of freeValues must therefore be in lower case. A
  // value that is not a text, even false or 0, counts as guarded.
  for (const QString& c : rule.columns) {
    const auto it = row.find(toStd(c));
    if (it == row.end() || it->is_null()) continue;
    if (!it->is_string()) return true;
    const QString text = fromStd(it->get<std::string>()).trimmed();
    if (!text.isEmpty() && !rule.freeValues.contains(text.toLower())) return true;
  }
  return false;
}

}  // namespace

void Policy::checkRights(const Request& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office) {
  if (ctx.isService()) return;
  // The operation follows from which row is missing, so at least one of the two must be given.
  const RightOperation op = !old ? RightOperation::Insert : !row ? RightOperation::Delete : RightOperation::Update;
  QStringList changed;  // the columns an update changes (the server's stamp aside)
  QStringList named;    // columns named by the table's Update rows
  if (op == RightOperation::Update) {
    // Runs over both rows, because a column may stand in just one of them; the contains test keeps
    // a column found twice from being listed twice.
    auto collect = [&](const Json& from) {
      for (auto it = from.begin(); it != from.end(); ++it) {
        const QString key = fromStd(it.key());
        if (key == QLatin1String("updated_at") || changed.contains(key) || isRightFreeColumn(t.name, key)) continue;
        const Json a = old->contains(it.key()) ? (*old)[it.key()] : Json(nullptr);
        const Json b = row->contains(it.key()) ? (*row)[it.key()] : Json(nullptr);
        if (a != b) changed << key;
      }
    };
    collect(*old);
    collect(*row);
    // Rules with an empty right are gathered as well. The loop below skips them, but their columns
    // count as named, which takes those columns out of the rule that covers the rest.
    for (const RightRule& rule : rightRules())
      if (rule.target == t.name && rule.operation == op) named += rule.columns;
  }
  for (const RightRule& rule : rightRules()) {
    if (rule.target != t.name || rule.operation != op || rule.right.isEmpty()) continue;
    if (op == RightOperation::Update) {
      bool applies = false;
      // Suppose one rule names "status" and another has no columns. An update of "status" and
      // "note" meets both, the first through "status" and the second through "note"; an update of
      // "status" alone meets just the first. A rule with onlyWhenCleared also needs the new value
      // to be empty.
      for (const QString& c : changed)
        if (rule.columns.isEmpty() ? !named.contains(c) : rule.columns.contains(c))
          applies = applies || !rule.onlyWhenCleared || isClearedColumn(*row, c);
      if (!applies) continue;
    }
    // An insert rule without columns applies to every insert into its table.
    if (op == RightOperation::Insert && !rule.columns.isEmpty() && !setsGuardedValue(*row, rule)) continue;
    if (!holdsRoleRight(db_, ctx.caller, office, rule.right) &&
        !ownRowFreesRight(db_, ctx.caller, t.name, office, old, row, changed, rule))
      throw rightError(ctx.caller, rule.right, QStringLiteral("%1 %2").arg(QString::fromUtf8(operationWord(op)), t.name));
  }
}

// Answers instead of throwing, so the caller chooses what to do about a table that may not be
// read. Every read rule of the table must be met, not just one.
bool Policy::mayReadTable(const Caller& caller, const QString& table, qint64 officeId) {
  if (caller.role == Caller::Role::Service) return true;
  if (hasTableRule(table, TableRuleKind::AdministratorsOnly) && !isAdminOf(caller, officeId)) return false;
  for (const RightRule& rule : rightRules())
    if (rule.target == table && rule.operation == RightOperation::Read && !rule.right.isEmpty() &&
        !holdsRoleRight(db_, caller, officeId, rule.right))
      return false;
  return true;
}

// A target without a rule of its own is open to all callers as far as rights go. The message names
// the part behind the first "/" of the target.
void Policy::checkCallRight(const Caller& caller, const QString& target) {
  if (caller.role == Caller::Role::Service) return;
  for (const RightRule& rule : rightRules())
    if (rule.target == target && rule.operation == RightOperation::Call && !rule.right.isEmpty() &&
        !holdsRoleRight(db_, caller, caller.officeId.value_or(0), rule.right))
      throw rightError(caller, rule.right, QStringLiteral("Aufruf von %1").arg(target.section(QLatin1Char('/'), 1)));
}

void Policy::checkDeleteNamesRows(const Request& ctx, const TableDesc& t) {
  if (ctx.isService()) return;
  // The operator must begin the value, so "not.eq.5" does not count as naming a row.
  auto filtered = [&](const QString& column, QStringList operators) {
    for (const auto& [key, value] : ctx.query)
      if (key == column)
        for (const QString& op : operators)
          if (value.startsWith(op)) return true;
    return false;
  };
  if (filtered(QStringLiteral("id"), {QStringLiteral("eq."), QStringLiteral("in.")})) return;
  // Instead of the id, a complete unique key will do: with a key of a and b, both need an "eq."
  // filter, and a filter on a alone is refused. An empty key names nothing.
  for (const QStringList& key : t.uniqueKeys) {
    bool named = !key.isEmpty();
    for (const QString& column : key) named = named && filtered(column, {QStringLiteral("eq.")});
    if (named) return;
  }
  throw ApiError{403, QStringLiteral("42501"),
                 QStringLiteral("permission denied: a delete from %1 names its rows by id").arg(t.name), nullptr,
                 Json("Filter by id=eq.<id> or id=in.(<ids>).")};
}

// Hiding is the one write a member may make: `deleted` set to true, every
// other column as stored (the server's own time stamps aside).
static void checkHideOnly(const TableDesc& t, const Json* old, const Json* row) {
  const auto refuse = [&t] {
    throw ApiError{403, QStringLiteral("42501"),
                   QStringLiteral("rows of %1 are written by a server function; members may only hide them").arg(t.name)};
  };
  // Inserts and deletes are refused here, and so is setting `deleted` back to false, so a member
  // cannot bring a hidden row back.
  if (!old || !row || !row->contains("deleted") || !(*row)["deleted"].is_boolean() || !(*row)["deleted"].get<bool>())
    refuse();
  for (auto it = row->begin(); it != row->end(); ++it) {
    if (it.key() == "deleted" || it.key() == "updated_at") continue;
    if (!old->contains(it.key()) || (*old)[it.key()] != it.value()) refuse();
  }
}

// An update of a signed form (its image stored) leaves what was signed as
// it was; a column still empty may be filled in, and hiding it
// (`deleted`) is the delete right's.
static void checkSignedFormFrozen(const TableDesc& t, const Json* old, const Json* row) {
  if (!old || !row) return;
  // Absent and null read as empty and texts are trimmed, so a change of outer blanks alone is no
  // change; other values are compared as their JSON text.
  const auto textIn = [](const Json& r, const char* key) {
    const Json v = r.value(key, Json(nullptr));
    return v.is_null() ? QString() : v.is_string() ? fromStd(v.get<std::string>()).trimmed() : fromStd(v.dump());
  };
  // Without a stored image the form is not signed yet, and all its columns stay open.
  if (textIn(*old, "storage_path").isEmpty()) return;
  for (const char* column :
       {"patient_id", "document_type", "document_version", "storage_path", "document_pdf_path", "signed_at"}) {
    const QString before = textIn(*old, column);
    // Emptying a filled column counts as a change too. With signed_at stored, null is refused;
    // with signed_at still empty, any value may be set.
    if (!before.isEmpty() && textIn(*row, column) != before)
      throw ApiError{403, QStringLiteral("42501"),
                     QStringLiteral("a signed %1 keeps what was signed: %2 cannot change").arg(t.name,
                                                                                              QLatin1String(column))};
  }
}

void Policy::checkTableRules(const Request& ctx, const TableDesc& t, const Json* old, const Json* row, qint64 office) {
  if (ctx.isService()) return;
  // A table may have several rules. They run in the order of the list, and the first that throws
  // decides which error the client sees.
  for (const TableRule& rule : tableRules()) {
    if (rule.table != t.name) continue;
    switch (rule.kind) {
      case TableRuleKind::AppointmentTimeRight:
        checkAppointmentTimeRight(db_, ctx.caller, office, old, row);
        break;
      case TableRuleKind::AppointmentOverlap:
        // A delete frees time and cannot cause an overlap, so it is not checked.
        if (row) checkAppointmentOverlaps(db_, office, old, *row);
        break;
      case TableRuleKind::AppointmentAdministrator:
        // Handed over as a function, so the administrator query runs only if the check asks for
        // it.
        checkAppointmentAdministratorChanges(old, row, [&] { return isAdminOf(ctx.caller, office); });
        break;
      case TableRuleKind::AppointmentPrescriptionMove:
        checkPrescriptionMoveRight(db_, ctx.caller, office, old, row);
        break;
      case TableRuleKind::UserProfileRole:
        checkUserProfileRole(old, row);
        break;
      case TableRuleKind::RolePermissionsDocument:
        checkRolePermissionsDocument(old, row);
        break;
      case TableRuleKind::InvitationByFunction:
        checkInvitationWrite(old, row, isAdmin(ctx.caller));
        break;
      case TableRuleKind::OfficeOnboardingColumns:
        checkOnboardingColumns(old, row, isAdmin(ctx.caller));
        break;
      case TableRuleKind::RowsByFunction:
        // Refuses inserts, updates and deletes alike; the service does not get here, having
        // returned at the top.
        throw ApiError{403, QStringLiteral("42501"),
                       QStringLiteral("rows of %1 are written by a server function only").arg(t.name)};
      case TableRuleKind::RowsByFunctionHideOnly:
        checkHideOnly(t, old, row);
        break;
      case TableRuleKind::DeviceSessionNoted:
        // This rule refuses nothing itself but notes the session that writes a device's row. A
        // delete notes nothing, and a device_key that is not a text is passed on as an empty one.
        if (row && ctx.caller.role == Caller::Role::User)
          noteDeviceSession(db_, office,
                            row->contains("device_key") && (*row)["device_key"].is_string()
                                ? fromStd((*row)["device_key"].get<std::string>())
                                : QString(),
                            ctx.caller.sessionId);
        break;
      case TableRuleKind::AdministratorsOnly:
        // Applies to every write including a delete; mayReadTable holds reads to the same rule.
        if (!isAdminOf(ctx.caller, office))
          throw ApiError{403, QStringLiteral("42501"),
                         QStringLiteral("rows of %1 are for the practice's administrators only").arg(t.name)};
        break;
      case TableRuleKind::BankTransactionMatching:
        // The matching is a derivation of the row writer; what it adds up
        // is money.
        if (row && (!old || old->value("amount", Json()) != row->value("amount", Json()))) checkBookingAmount(*row);
        break;
      case TableRuleKind::LastAdministrator:
        checkLastAdministrator(db_, office, old, row);
        break;
      case TableRuleKind::AbsenceRequestsOnly:
        checkAbsenceRight(db_, ctx.caller, office, old, row);
        break;
      case TableRuleKind::WorkingTimeEntryRules:
        checkWorkingTimeEntry(db_, office, old, row, isAdmin(ctx.caller));
        break;
      case TableRuleKind::WorkingTimeMonthCloseRules:
        checkWorkingTimeMonthClose(db_, office, old, row, isAdmin(ctx.caller));
        break;
      case TableRuleKind::IssuedInvoiceFrozen:
        checkIssuedInvoiceFrozen(db_, t, old, row);
        break;
      case TableRuleKind::InvoiceNumberUnique:
        checkInvoiceNumberUnique(db_, office, old, row);
        break;
      case TableRuleKind::InstitutionCodeChecked:
        checkInstitutionCode(t, old, row);
        break;
      case TableRuleKind::AnamnesisFormDefaultUnique:
        checkAnamnesisFormDefaultUnique(db_, office, old, row);
        break;
      case TableRuleKind::SignedFormFrozen:
        checkSignedFormFrozen(t, old, row);
        break;
    }
  }
}

// checkWrite asks this just for columns whose value changes, and not for the service. That is why
// a column reserved for the service can simply answer false.
bool Policy::mayWriteColumn(const Request& ctx, const ColumnRule& rule, const Json* old, const Json& row) {
  switch (rule.writer) {
    case ColumnWriter::Service:
      return false;
    case ColumnWriter::Admin:
      return isAdmin(ctx.caller);
    case ColumnWriter::ServiceOrClear: {
      const std::string k = toStd(rule.column);
      // A user may empty such a column but not give it a value.
      return !row.contains(k) || row[k].is_null();
    }
    case ColumnWriter::AdminOrRowOwner: {
      if (isAdmin(ctx.caller)) return true;
      // The owner is read from the stored row, never from the new one.
      const std::string k = toStd(rowOwnerColumn(rule.table));
      // An insert has no stored row and so no owner, which leaves it to administrators. Reading
      // the new row instead would let a caller become the owner by writing their own id into it.
      return !k.empty() && old && old->contains(k) && (*old)[k].is_string() &&
             fromStd((*old)[k].get<std::string>()) == ctx.caller.userId;
    }
  }
  return false;
}

bool Policy::isAdminOf(const Caller& caller, qint64 officeId) {
  if (caller.role == Caller::Role::Service) return true;
  // The practices are compared first, so a caller from another practice is turned down without a
  // query.
  return caller.officeId && *caller.officeId == officeId && isAdmin(caller);
}

// A null new row stands for a delete. When a table has several rules, each has to be met: the loop
// goes on after one that passes.
void Policy::checkRowOwner(const Request& ctx, const TableDesc& t, const Json* old, const Json* row) {
  if (ctx.isService()) return;
  for (const auto& rule : rowRules()) {
    if (rule.table != t.name) continue;
    const std::string k = toStd(rule.ownerColumn);
    // Here an administrator has no exception when writing: the new row must name their own account
    // as well. For a delete it is the other way round, and being the owner does not help.
    if (rule.kind == RowRuleKind::WriterIsOwner) {
      if (row) {
        // Whatever the row was, its new state names the writer's own account.
        if (row->contains(k) && (*row)[k].is_string() && fromStd((*row)[k].get<std::string>()) == ctx.caller.userId)
          continue;
        throw ApiError{403, QStringLiteral("42501"),
                       QStringLiteral("a %1 row must name the writing account in %2").arg(t.name, rule.ownerColumn)};
      }
      if (isAdmin(ctx.caller)) continue;
      throw ApiError{403, QStringLiteral("42501"), QStringLiteral("only an administrator may remove a %1").arg(t.name)};
    }
    // Only an update of the caller's own row is open to every member; the
    // owner is read from the stored row, never from the new one.
    const bool own = old && row && old->contains(k) && (*old)[k].is_string() &&
                     fromStd((*old)[k].get<std::string>()) == ctx.caller.userId;
    // A member may update the own row but neither insert nor delete it, since `own` needs both
    // states.
    if (own || isAdmin(ctx.caller)) continue;
    throw ApiError{403, QStringLiteral("42501"),
                   old && row ? QStringLiteral("only an administrator may change another member's %1").arg(t.name)
                              : QStringLiteral("only an administrator may add or remove a %1").arg(t.name)};
  }
}

}  // namespace tolvane::backend
