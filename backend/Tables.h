#pragma once
// The backend's tables, described once: who owns a row, its foreign keys
// and unique keys, and who may read or write it. Every request path (REST,
// remote procedures, the in-process helpers) goes through these rules.

#include <QString>
#include <QStringList>
#include <QList>

namespace tolvane::backend {

// How a table's rows belong to a practice.
enum class Ownership {
  Office,    // the `office` table: the row's own id is its practice
  Practice,  // `office_id` names the practice
  Child,     // the parent row (parentColumn → parentTable) names the practice
  Shared,    // catalogues for every signed-in user, written by the service only
  Public,    // like Shared, and readable with the public key alone
  Audit,     // the change history: read inside the practice, written by the server
  // The maker's inbox: anyone, also signed out, may add a row (a non-empty
  // `message` of at most kInboxMessageLimit characters); only the service
  // reads, changes or removes rows. The server sets `user_email` from the
  // caller's account; a given `office_id` must be the caller's practice, and
  // a signed-out caller gives neither it nor `image_url`.
  Inbox,
};
inline constexpr int kInboxMessageLimit = 4000;

struct ForeignKey {
  QString column;
  QString table;  // references table.id
};

struct TableDesc {
  QString name;
  Ownership ownership = Ownership::Practice;
  QString parentColumn;  // Child: the column naming the parent row
  QString parentTable;
  QList<ForeignKey> foreignKeys;  // includes the parent key of a child table
  QList<QStringList> uniqueKeys;  // besides `id`
  bool userInsert = true;         // users may insert rows (within the policy)
  bool userDelete = true;         // users may delete rows (within the policy)
  // `created_at` is the server's: a user's value is replaced on insert and
  // kept on update.
  bool serverCreatedAt = false;
};

// Who may write a column beyond what the table allows: the server only; a
// practice's admin; an admin or the account the row belongs to (the row
// rule's owner column); the server, while a user may only set it to null.
enum class ColumnWriter { Service, Admin, AdminOrRowOwner, ServiceOrClear };
struct ColumnRule {
  QString table;
  QString column;
  ColumnWriter writer;
};

// Rows that belong to one account of a practice, named by `ownerColumn`
// (the account's uuid).
enum class RowRuleKind {
  // A member changes its own row only; other members' rows, new rows and
  // deletions are for the practice's admins.
  OwnRowOnly,
  // Every member inserts and updates rows whose owner is its own account
  // (the new state names the writer); deletions are for the admins.
  WriterIsOwner,
};
struct RowRule {
  QString table;
  QString ownerColumn;
  RowRuleKind kind = RowRuleKind::OwnRowOnly;
};
// The owner column of a table's row rule (empty without one).
QString rowOwnerColumn(const QString& table);

// Rules on a table's row contents, run in this order on every write of a
// user (insert, update, delete) once the policy above has passed; the
// service's own writes are trusted. The rules are in AppointmentRules.h.
enum class TableRuleKind {
  AppointmentTimeRight,  // writes that move the calendar need changeAppointmentTimes
  AppointmentOverlap,    // no overlapping appointments of one therapist or patient
  // The practice's people and rights (OfficeRules.h).
  UserProfileRole,          // a profile's role is one of the three role texts
  RolePermissionsDocument,  // the rights document is null or role objects of booleans
  InvitationByFunction,     // invitations are written by their function; admins delete them
  // Absences (AbsenceRules.h).
  AbsenceRequestsOnly,  // without manageAbsences only requests are written
};
struct TableRule {
  QString table;
  TableRuleKind kind;
};

const QList<TableDesc>& tableDescriptions();
const QList<TableRule>& tableRules();
const TableDesc* findTable(const QString& name);
const QList<ColumnRule>& columnRules();
const QList<RowRule>& rowRules();
// Tables that reference `table` through a foreign key: (table, column).
QList<QPair<const TableDesc*, QString>> referencingTables(const QString& table);

// A column or table name as the query grammar accepts it.
bool isIdentifier(const QString& name);

// Parent table / column pairs that `replace_child_rows` may replace.
bool isReplaceableChildSet(const QString& table, const QString& parentColumn);

}  // namespace tolvane::backend
