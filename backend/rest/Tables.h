#pragma once
// The backend's tables, described once: who owns a row, its foreign keys
// and unique keys, and who may read or write it. Every request path (REST,
// remote procedures, the in-process helpers) goes through these rules.

#include <QString>
#include <QStringList>
#include <QList>

#include <optional>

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
// Every other text of an inbox row (a category, the program's version, a
// picture's path) is short.
inline constexpr int kInboxFieldLimit = 500;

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
  // Members may only add rows (of their own practice): they neither read
  // nor change them; the service reads. Such rows stay out of the change
  // history and the realtime events.
  bool userInsertOnly = false;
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
  AppointmentAdministrator,  // deleting a patient's appointment or detaching a live one
  AppointmentPrescriptionMove,  // another prescription needs moveAppointmentsToPrescription
  // The practice's people and rights (OfficeRules.h).
  UserProfileRole,          // a profile's role is one of the three role texts
  RolePermissionsDocument,  // the rights document is null or role objects of booleans
  InvitationByFunction,     // invitations are written by their function; admins delete them
  LastAdministrator,        // a practice keeps at least one administrator
  // Absences (AbsenceRules.h).
  AbsenceRequestsOnly,  // without manageAbsences only requests are written
  // Recorded working time (WorkingTimeRules.h).
  WorkingTimeEntryRules,       // one live entry per person and day; approved months by admins
  WorkingTimeMonthCloseRules,  // one live close per person and month; approval by admins
  // The practice's onboarding columns (OfficeRules.h): `start_mode` only
  // "demo" or "own", "demo" only from an admin of a practice not yet set
  // up; `onboarding_completed_at` cleared only by an admin.
  OfficeOnboardingColumns,
  // Rows written by a server function only; users read them.
  RowsByFunction,
  // A device's row written by a member: the server notes the writing
  // session as the device's (DeviceSessions.h noteDeviceSession).
  DeviceSessionNoted,
  // The same, except that a member may hide a row of the practice: an
  // update that sets `deleted` true and changes nothing else.
  RowsByFunctionHideOnly,
  // Rows only the practice's administrators read and write: other members
  // read an empty table and are refused writes (403).
  AdministratorsOnly,
  // Bank bookings (BankMatching.h): every write of an invoice link has its
  // `matching_status` worked out by the server, and the linked invoices'
  // status follows their credits; for the service's writes too.
  BankTransactionMatching,
  // Invoices (InvoiceRules.h): an issued invoice and its items stay as
  // issued; a public number names one invoice of its practice.
  IssuedInvoiceFrozen,
  InvoiceNumberUnique,
  // The institution codes billing sends on (InstitutionCodeRules.h).
  InstitutionCodeChecked,
  // Questionnaire forms (FormRules.h): one live form of a practice and kind
  // per default appointment type.
  AnamnesisFormDefaultUnique,
  // A signed form is evidence: once its image is stored, what was signed
  // (the patient, the form and its version, the image, the signed PDF, the
  // moment) stays; an empty one of them may still be filled in.
  SignedFormFrozen,
};
struct TableRule {
  QString table;
  TableRuleKind kind;
};

// The practice's role rights (`office.role_permissions`, Practice settings →
// users) as the server enforces them: one row per guarded operation. A
// user's request whose operation a row names needs that right under the
// caller's stored role and the practice's document (OfficeRules.h); the
// service's own work and administrators always pass.
//
// To guard a new table, procedure or server function, add its row here:
//   {"my_table", RightOperation::Delete, "delete_records"}
//   {"rpc/my_procedure", RightOperation::Call, "office_settings"}
//   {"functions/my_function", RightOperation::Call, "finance_statistics"}
// An Update row with `columns` guards only updates that change one of them;
// an Update row without columns guards the changes of every other column.
// An Insert row with `columns` guards only inserts that set one of them.
// What a procedure or server function guarded by a Call row writes is
// guarded for plain REST too, by the rows of the tables it writes.
// Reads refused by a Read row answer as an empty table (the rows are not
// the caller's to see), on REST and realtime alike; writes and calls
// answer 403 / 42501.
enum class RightOperation { Read, Insert, Update, Delete, Call };
struct RightRule {
  QString target;  // a table, "rpc/<procedure>", "functions/<function>" or "storage/<bucket>"
  RightOperation operation;
  QString right;  // the key in `role_permissions`
  QStringList columns = {};
  // Only when an update empties one of `columns` (setting one is free).
  bool onlyWhenCleared = false;
  // An Insert row with `columns` guards only inserts that give one of them
  // a value: not null, not blank, and none of these (a new draft's status).
  QStringList freeValues = {};
};
const QList<RightRule>& rightRules();

// What a therapist may change of their own rows without a right of the
// table above. The server knows who acts on a device only as far as it
// proved it: a therapist unlocked by PIN is the one whose PIN the device
// showed the server (`prove_therapist_unlock`, AccessFunctions.h), for that
// device's session. Updates of that therapist's row are free of `right`
// while every column the right would guard is one of `columns`; rows of a
// child table (its `therapistColumn` naming the therapist) are free when
// they name that therapist before and after the write. Checked in
// OfficeRules.h (`ownRowFreesRight`).
struct OwnRowRight {
  QString table;
  QString right;
  QString therapistColumn;  // empty: the table is `therapist` itself
  QStringList columns = {};  // the therapist row's columns free of the right
};
const QList<OwnRowRight>& ownRowRights();
// A column whose change needs none of the table's Update rights (a table
// rule may still guard it).
bool isRightFreeColumn(const QString& table, const QString& column);

const QList<TableDesc>& tableDescriptions();
const QList<TableRule>& tableRules();
bool hasTableRule(const QString& table, TableRuleKind kind);
const TableDesc* findTable(const QString& name);
const QList<ColumnRule>& columnRules();
const QList<RowRule>& rowRules();
// Tables that reference `table` through a foreign key: (table, column).
QList<QPair<const TableDesc*, QString>> referencingTables(const QString& table);

// A column or table name as the query grammar accepts it.
bool isIdentifier(const QString& name);

// Parent table / column pairs that `replace_child_rows` may replace.
bool isReplaceableChildSet(const QString& table, const QString& parentColumn);
// The columns a row of a replaced child set keeps (the others are dropped),
// for the sets that name theirs; such a row without a practice takes its
// parent's. None: the row is stored as sent.
std::optional<QStringList> replacedChildColumns(const QString& table);

}  // namespace tolvane::backend
