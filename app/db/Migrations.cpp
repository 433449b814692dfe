/*
 * Brings a database file to the current schema version. databaseMigrations builds one step per
 * version, each closing over the SQL it will run, and openSchema selects the steps from the file's
 * version onward and runs them in order inside one exclusive transaction. Steps mix tolerant
 * statements, strict ones and a repair of all tables against the current CREATE statements. Many
 * also delete or lower marks in sync_state, so that the affected tables are read again. Since the
 * version number is written in the same transaction, a failed upgrade leaves the file as it was.
 */
#include "db/Migrations.h"

#include "core/ErrorText.h"
#include "core/KillPoint.h"
#include "core/Log.h"
#include "db/SchemaRepair.h"

#include <algorithm>

namespace tolvane::db {

// Compared as text in SQL. The fixed-width form, largest unit first, makes text order equal time
// order, so marks in the same form compare correctly.
const char* const kSyncRewindTimestamp = "2026-10-28T00:00:00.000Z";

namespace {

// Recognises by message prefix the failures that mean a step has nothing to do: the column is
// already there, or the table or column is missing. A message such as "duplicate column name:
// gender" matches; a syntax error or a full disk does not.
bool isExpectedStepFailure(const SqliteError& e) {
  const QString msg = QString::fromUtf8(e.what());
  return msg.startsWith(QLatin1String("duplicate column name")) || msg.startsWith(QLatin1String("no such table")) ||
         msg.startsWith(QLatin1String("no such column"));
}

// The head includes the closing backtick and the bracket, so asking for `room` cannot return a
// table whose name merely begins with room. The comparison is case-sensitive and depends on the
// exact spacing of the current statements.
QString statementOf(const QStringList& statements, const char* table) {
  const QString head = QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (").arg(QLatin1String(table));
  for (const auto& s : statements) {
    if (s.startsWith(head)) return s;
  }
  // Thrown while the list of steps is being built, thus before any of them has touched the
  // database.
  throw std::logic_error(std::string("no current statement for ") + table);
}

using Step = std::function<void(Connection&)>;

// Tolerance applies to each statement separately: an expected failure skips that one and the
// following ones still run.
Step safe(QStringList sql) {
  return [sql](Connection& c) {
    for (const auto& s : sql) safeExecute(c, s);
  };
}

// For statements that must succeed. Any error leaves the step and makes openSchema roll back the
// whole upgrade.
Step plain(QStringList sql) {
  return [sql](Connection& c) {
    for (const auto& s : sql) c.exec(s);
  };
}

// Copied into a QList because the initializer_list's elements are gone by the time the returned
// step runs.
Step seq(std::initializer_list<Step> steps) {
  QList<Step> list(steps);
  return [list](Connection& c) {
    for (const auto& s : list) s(c);
  };
}

// Fills versions that need no work, so the chain still has a step for them.
const Step kNothing = [](Connection&) {};

// The definition carries its own quoted column name. SQLite refuses to add a NOT NULL column
// without a non-null default, so such definitions need a DEFAULT, which is also what existing rows
// then show.
QString addColumn(const char* table, const char* def) {
  return QStringLiteral("ALTER TABLE `%1` ADD COLUMN %2").arg(QLatin1String(table), QLatin1String(def));
}

}  // namespace

// Runs one statement and swallows the failures isExpectedStepFailure accepts. Those arise while
// SQLite prepares the statement, so nothing has been changed and the surrounding transaction stays
// usable. Other SQLite errors are logged and rethrown.
void safeExecute(Connection& c, const QString& sql) {
  try {
    c.exec(sql);
  } catch (const SqliteError& e) {
    if (isExpectedStepFailure(e)) return;
    log(QStringLiteral("❌ Migration: Anweisung fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    throw;
  }
}

// Lowers the marks of the given tables to the rewind timestamp. A mark already at or before it
// stays, since raising it would skip changes not yet read, and a table without a mark gets none.
// The names go into the SQL unescaped, so pass fixed table names, not outside input.
void rewindSyncState(Connection& c, const QStringList& tables) {
  QStringList quoted;
  for (const auto& t : tables) quoted << QLatin1Char('\'') + t + QLatin1Char('\'');
  const QString ts = QString::fromLatin1(kSyncRewindTimestamp);
  safeExecute(c, QStringLiteral("UPDATE `sync_state` SET `last_sync_at` = '%1' WHERE `table_name` IN (%2) AND "
                                "`last_sync_at` > '%1'")
                     .arg(ts, quoted.join(QStringLiteral(", "))));
}

// Works through the statements in their given order; an exception from one table ends the repair
// and, inside a migration, the upgrade.
void repairAllTables(Connection& c, const QStringList& currentStatements) {
  for (const auto& s : currentStatements) repairTable(c, s);
}

// Returns -1 when the count cannot be read, for example because the table is missing, which keeps
// that case apart from an empty table's 0.
qint64 countRows(Connection& c, const QString& table) {
  try {
    const auto rows = c.query(QStringLiteral("SELECT count(*) FROM `%1`").arg(table));
    if (rows.isEmpty() || isNull(rows.first().at(0))) return 0;
    return std::get<qint64>(rows.first().at(0));
  } catch (const std::exception&) {
    return -1;
  }
}

// Renames a table whose new name may differ in case alone. SQLite treats `Office` and `office` as
// the same table and refuses the direct rename, so it goes through a temporary name: Office,
// office_rename_tmp, office.
void renameLegacyTable(Connection& c, const QString& oldName, const QString& newName) {
  // This comparison of names is case-sensitive, unlike SQLite's table lookup. A table already
  // called `office` is therefore not found as `Office`, and repeating the rename does nothing.
  if (c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"), {oldName})
          .isEmpty()) {
    return;
  }
  const qint64 before = countRows(c, oldName);
  const QString tmp = newName + QStringLiteral("_rename_tmp");
  try {
    // Clears away a leftover table of the temporary name, which would make the first rename fail.
    c.exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(tmp));
    c.exec(QStringLiteral("ALTER TABLE `%1` RENAME TO `%2`").arg(oldName, tmp));
    c.exec(QStringLiteral("ALTER TABLE `%1` RENAME TO `%2`").arg(tmp, newName));
  } catch (const std::exception&) {
    // If the second rename failed, the table still has the temporary name and gets its old one
    // back. If the first failed, there is no temporary table, this attempt fails too, and the old
    // name was never lost.
    try {
      c.exec(QStringLiteral("ALTER TABLE `%1` RENAME TO `%2`").arg(tmp, oldName));
    } catch (const std::exception&) {
    }
    return;
  }
  const qint64 after = countRows(c, newName);
  // Differing counts, say 120 before and 118 after, mean the local rows can't be relied on, so the
  // marks of all tables are dropped, not just this one's. A count of -1 on one side also differs.
  if (before != after) safeExecute(c, QStringLiteral("DELETE FROM `sync_state`"));
}

// Builds the steps in ascending order without running any. The table names in them vary in case,
// which SQLite ignores; the sync_state names are compared as text and must match exactly.
QList<SchemaMigration> databaseMigrations(const QStringList& cur) {
  QList<SchemaMigration> list;
  // The number is the version a step starts from: add(39, ...) leads from 39 to 40.
  auto add = [&](int from, Step step) { list.append({from, from + 1, std::move(step)}); };
  // Looks the statement up while the list is built. A table created this way has today's columns
  // at once, so later steps adding one of them meet a duplicate column and pass over it.
  auto create = [&](const char* table) { return statementOf(cur, table); };
  // Holds its own copy of the statements, because the steps run after this function has returned.
  const Step repair = [cur](Connection& c) { repairAllTables(c, cur); };
  // Takes the rest of the condition, operator included: "= 'invoice'" or "IN ('a', 'b')".
  auto deleteSync = [](const char* where) {
    return QStringLiteral("DELETE FROM `sync_state` WHERE `table_name` %1").arg(QLatin1String(where));
  };
  // Repairs first, so that the tables have their current columns before their rows are read again.
  auto rewind = [repair](QStringList tables) {
    return [repair, tables](Connection& c) {
      repair(c);
      rewindSyncState(c, tables);
    };
  };

  add(39, safe({addColumn("Patient", "`image_url` TEXT")}));
  add(40, safe({addColumn("Prescription", "`no_more_appointments_confirmed_at` INTEGER"),
                addColumn("Prescription", "`confirm_no_appointments_token` TEXT")}));
  add(41, safe({addColumn("prescription_treatment", "`count` INTEGER NOT NULL DEFAULT 1")}));
  add(42, safe({addColumn("prescription", "`type` TEXT")}));
  add(43, safe({addColumn("Office", "`dunningFeeCents` INTEGER")}));
  add(44, plain({create("heilpraktiker_service_block"), create("heilpraktiker_service_block_item")}));
  add(45, seq({safe({addColumn("Therapist", "`roles` TEXT")}), plain({create("appointment_heilpraktiker_item")})}));
  add(46, safe({addColumn("Therapist", "`service_block_ids` TEXT")}));
  // Covers both cases: a missing table is created in its current form and the added column is then
  // a tolerated duplicate, while an existing older table is left alone by the CREATE and gets the
  // column from the second statement.
  add(47, seq({plain({create("pain_areas")}), safe({addColumn("pain_areas", "`operated` INTEGER NOT NULL DEFAULT 0")})}));
  add(48, safe({addColumn("Patient", "`previous_names` TEXT")}));
  add(49, seq({plain({create("therapist_shifts")}), safe({addColumn("Therapist", "`scheduling_mode` TEXT")})}));
  add(50, safe({addColumn("Therapist", "`gender` TEXT")}));
  // Written out instead of taken from the current statements, so the table starts in this fixed
  // form. The separate column serves files whose `invoice` table already existed without it.
  add(51, seq({plain({QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS `invoice` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `office_id` INTEGER "
                   "NOT NULL, `patient_id` INTEGER NOT NULL, `prescription_id` INTEGER, `created_at` INTEGER NOT NULL, "
                   "`public_invoice_number` TEXT, `payer_type` TEXT NOT NULL, `type` TEXT NOT NULL, `status` TEXT NOT "
                   "NULL, `currency` TEXT NOT NULL, `total_cents` INTEGER NOT NULL, `notes` TEXT, `datev_exported_at` "
                   "INTEGER, `deleted` INTEGER NOT NULL)")}),
               safe({addColumn("invoice", "`datev_exported_at` INTEGER")})}));
  add(52, safe({addColumn("Office", "`patientSalutation` TEXT")}));
  add(53, kNothing);
  add(54, kNothing);
  add(55, safe({addColumn("Office", "`autoSendDunning` INTEGER")}));
  add(56, safe({addColumn("Patient", "`created_at` INTEGER"), addColumn("Therapist", "`created_at` INTEGER"),
                addColumn("Office", "`created_at` INTEGER")}));
  add(57, safe({addColumn("Office", "`dunningAfterReminderDays` INTEGER")}));
  add(58, seq({plain({create("room")}), safe({addColumn("appointment", "`roomId` INTEGER"),
                                              addColumn("Office", "`roomManagementEnabled` INTEGER")})}));
  add(59, safe({addColumn("Office", "`onlineBookingEnabled` INTEGER"),
                addColumn("Office", "`onlineBookingAutoConfirm` INTEGER")}));
  // The defaults decide what existing patients get: greetings and reminders on, postal dispatch
  // off.
  add(60, safe({addColumn("Patient", "`preferred_therapist_gender` TEXT"),
                addColumn("Patient", "`birthday_greetings_enabled` INTEGER NOT NULL DEFAULT 1"),
                addColumn("Patient", "`appointment_reminders_enabled` INTEGER NOT NULL DEFAULT 1"),
                addColumn("Patient", "`postal_dispatch` INTEGER NOT NULL DEFAULT 0")}));
  add(61, safe({addColumn("Treatment", "`bgPriceCents` INTEGER")}));
  add(62, safe({addColumn("Appointment", "`nonBillable` INTEGER NOT NULL DEFAULT 0")}));
  add(63, safe({addColumn("Therapist", "`calendar_feed_token` TEXT")}));
  add(64, plain({QStringLiteral(
              "CREATE TABLE IF NOT EXISTS `therapist_meetings` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `created_at` "
              "INTEGER NOT NULL, `therapist_id` INTEGER NOT NULL, `office_id` INTEGER NOT NULL, `title` TEXT NOT NULL, "
              "`weekday` INTEGER NOT NULL, `start_time` TEXT NOT NULL, `end_time` TEXT NOT NULL, `deleted` INTEGER NOT "
              "NULL)")}));
  // Starts without `availability_text`, `duration_days` and `appointment_minutes`, which the steps
  // from 66, 67 and 73 add. Putting them here as well would be harmless, as those steps tolerate
  // duplicates.
  add(65, plain({QStringLiteral(
              "CREATE TABLE IF NOT EXISTS `waitlist_entries` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `created_at` "
              "INTEGER NOT NULL, `office_id` INTEGER NOT NULL, `patient_id` INTEGER NOT NULL, `preferred_therapist_id` "
              "INTEGER, `urgency` TEXT NOT NULL, `note` TEXT NOT NULL, `availability_slots` TEXT NOT NULL, `deleted` "
              "INTEGER NOT NULL)")}));
  add(66, safe({addColumn("waitlist_entries", "`availability_text` TEXT NOT NULL DEFAULT ''")}));
  add(67, safe({addColumn("waitlist_entries", "`duration_days` INTEGER NOT NULL DEFAULT 14")}));
  add(68, safe({addColumn("Office", "`bank_connection_status` TEXT")}));
  add(69, plain({QStringLiteral("CREATE TABLE IF NOT EXISTS `sport_therapy` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "`office_id` INTEGER NOT NULL, `name` TEXT NOT NULL, `short_name` TEXT, `duration` "
                                "INTEGER NOT NULL, `price_cents` INTEGER NOT NULL, `deleted` INTEGER NOT NULL)"),
                 QStringLiteral("CREATE TABLE IF NOT EXISTS `therapist_sport_therapy` (`id` INTEGER PRIMARY KEY "
                                "AUTOINCREMENT, `therapist_id` INTEGER NOT NULL, `sport_therapy_id` INTEGER NOT NULL, "
                                "`office_id` INTEGER NOT NULL)")}));
  add(70, safe({addColumn("Appointment", "`type` TEXT NOT NULL DEFAULT 'physiotherapie'")}));
  add(71, seq({plain({QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS `anamnesis_form` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `office_id` "
                   "INTEGER NOT NULL, `name` TEXT NOT NULL, `fields` TEXT NOT NULL, `show_complaints` INTEGER NOT NULL, "
                   "`default_for_type` TEXT, `created_at` INTEGER NOT NULL, `updated_at` INTEGER NOT NULL, `deleted` "
                   "INTEGER NOT NULL)")}),
               safe({addColumn("Patient", "`anamnesis_form_id` INTEGER")})}));
  // Runs all the current statements strictly. CREATE TABLE IF NOT EXISTS adds missing tables but
  // does not give existing ones new columns, so the column steps that follow are still needed.
  add(72, plain(cur));
  add(73, safe({addColumn("waitlist_entries", "`appointment_minutes` INTEGER")}));
  add(74, safe({addColumn("Office", "`schedulingMode` TEXT"), addColumn("Therapist", "`rotation_weeks` INTEGER"),
                addColumn("Therapist", "`rotation_anchor_date` INTEGER"),
                addColumn("therapist_working_hours", "`week_index` INTEGER NOT NULL DEFAULT 0")}));
  add(75, safe({addColumn("prescription", "`anamnesis_completed_at` INTEGER")}));
  add(76, safe({addColumn("Office", "`email_domain` TEXT"), addColumn("Office", "`email_domain_status` TEXT")}));
  add(77, plain({create("health_insurer"), create("gkv_tariff")}));
  add(78, safe({addColumn("Office", "`ik` TEXT"), addColumn("Office", "`gkvEnabled` INTEGER"),
                addColumn("Patient", "`insurer_id` INTEGER"), addColumn("Patient", "`insured_status` TEXT"),
                addColumn("Patient", "`co_payment_exempt` INTEGER NOT NULL DEFAULT 0"),
                addColumn("Treatment", "`positionNumber` TEXT"), addColumn("prescription", "`prescription_category` TEXT"),
                addColumn("prescription", "`issue_date` INTEGER"), addColumn("prescription", "`doctor_bsnr` TEXT"),
                addColumn("prescription", "`doctor_lanr` TEXT"), addColumn("prescription", "`indication_key` TEXT"),
                addColumn("prescription", "`icd10_code` TEXT"), addColumn("prescription", "`approval_mark` TEXT"),
                addColumn("prescription", "`co_payment_status` TEXT")}));
  add(79, plain({QStringLiteral(
              "CREATE TABLE IF NOT EXISTS `gkv_billing_run` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `office_id` "
              "INTEGER NOT NULL, `created_at` INTEGER NOT NULL, `insurer_name` TEXT NOT NULL, `insurer_ik` TEXT, "
              "`prescription_ids` TEXT NOT NULL, `total_cents` INTEGER NOT NULL, `co_payment_cents` INTEGER NOT NULL, "
              "`status` TEXT NOT NULL, `deleted` INTEGER NOT NULL)")}));
  // Offices that exist at this point are marked as having finished onboarding. strftime gives
  // seconds, so 1700000000 is stored as 1700000000000 milliseconds; a value already present is
  // kept.
  add(80, seq({safe({addColumn("Office", "`onboarding_completed_at` INTEGER")}),
               plain({QStringLiteral("UPDATE `Office` SET `onboarding_completed_at` = (strftime('%s','now') * 1000) "
                                     "WHERE `onboarding_completed_at` IS NULL")})}));
  add(81, kNothing);

  // From here on every step ends (or starts) with the full repair.
  auto then = [repair](Step before) {
    // For steps that add columns or rename tables themselves and let the repair bring the rest
    // into line.
    return [repair, before](Connection& c) {
      before(c);
      repair(c);
    };
  };
  // The reverse order, for data statements that may use columns the earlier steps did not add, or
  // that must follow the repair for another reason.
  auto after = [repair](Step later) {
    return [repair, later](Connection& c) {
      repair(c);
      later(c);
    };
  };
  // Each version in the range repeats the same repair, so a file starting at 90 runs it for 90 to
  // 95 and again in later steps.
  for (int v = 82; v <= 95; ++v) add(v, repair);
  add(96, then(safe({addColumn("Office", "`homeVisitFeeCents` INTEGER")})));
  add(97, then(safe({addColumn("Therapist", "`active` INTEGER NOT NULL DEFAULT 1")})));
  add(98, then(safe({addColumn("prescription", "`billing_closed_at` INTEGER")})));
  add(99, then(safe({addColumn("Patient", "`beihilfe` INTEGER NOT NULL DEFAULT 0"),
                     addColumn("Patient", "`insured_person` TEXT")})));
  add(100, then(safe({addColumn("office", "`data_reset_at` INTEGER")})));
  add(101, then(safe({addColumn("office", "`import_running_since` INTEGER")})));
  // The renames come before the repair, which works from the current table names. A table not
  // found under its old spelling is skipped.
  add(102, then([](Connection& c) {
        const QList<QPair<const char*, const char*>> renames = {{"Appointment", "appointment"}, {"Office", "office"},
                                                                {"Patient", "patient"},         {"Room", "room"},
                                                                {"Therapist", "therapist"},     {"Treatment", "treatment"}};
        for (const auto& [from, to] : renames) renameLegacyTable(c, QLatin1String(from), QLatin1String(to));
      }));
  add(103, then(safe({addColumn("prescription", "`urgent` INTEGER NOT NULL DEFAULT 0"),
                      addColumn("prescription", "`interruption_mark` TEXT"),
                      addColumn("prescription", "`frequency_per_week_min` INTEGER"),
                      addColumn("prescription", "`frequency_per_week_max` INTEGER"),
                      addColumn("prescription", "`co_payment_collected_cents` INTEGER"),
                      addColumn("prescription", "`co_payment_collected_at` INTEGER"),
                      addColumn("prescription", "`co_payment_receipt_number` TEXT"),
                      addColumn("prescription", "`co_payment_reminder_sent_at` INTEGER"),
                      addColumn("prescription", "`co_payment_attempts` TEXT"),
                      addColumn("prescription", "`treatment_aborted_at` INTEGER"),
                      addColumn("prescription", "`abort_reason` TEXT"),
                      addColumn("patient", "`co_payment_exempt_until` INTEGER")})));
  add(104, then(safe({addColumn("therapist_absence", "`status` TEXT")})));
  add(105, then(safe({addColumn("office", "`no_show_fee_mode` TEXT"), addColumn("office", "`no_show_fee_cents` INTEGER"),
                      addColumn("office", "`no_show_fee_percent` INTEGER")})));
  add(106, then(safe({addColumn("patient", "`review_requests_enabled` INTEGER NOT NULL DEFAULT 1"),
                      addColumn("patient", "`recall_emails_enabled` INTEGER NOT NULL DEFAULT 1")})));
  add(107, then(safe({addColumn("office", "`scan_engine` TEXT")})));
  add(108, then(safe({addColumn("office", "`bank_connection_started_at` INTEGER")})));
  add(109, then(safe({addColumn("office_document", "`content` TEXT"),
                      addColumn("patient_signature", "`document_pdf_path` TEXT")})));
  // The update follows the new column within the same list, and still runs if the column was
  // already there. A short name "Erst" becomes "ERST" and matches 'ERST%'; a full name containing
  // "erstbefund" in any ASCII case matches too. A null short name counts as empty.
  add(110, then(safe({addColumn("treatment", "`initial_consultation` INTEGER NOT NULL DEFAULT 0"),
                      QStringLiteral("UPDATE `treatment` SET `initial_consultation` = 1 WHERE "
                                     "UPPER(COALESCE(`shortName`, '')) LIKE 'ERST%' OR LOWER(`name`) LIKE "
                                     "'%erstbefund%'")})));
  // Prescriptions present at the upgrade get 1; rows inserted later without a value get the
  // default 0.
  add(111, then(safe({addColumn("prescription", "`imported` INTEGER NOT NULL DEFAULT 0"),
                      QStringLiteral("UPDATE `prescription` SET `imported` = 1")})));
  add(112, then(safe({deleteSync("IN ('office_document', 'patient_signature')")})));
  add(113, repair);
  add(114, repair);
  // Removes the two tables the step from 69 created, together with their sync marks, so no mark
  // outlives its table.
  add(115, after(safe({QStringLiteral("DROP TABLE IF EXISTS `therapist_sport_therapy`"),
                       QStringLiteral("DROP TABLE IF EXISTS `sport_therapy`"),
                       deleteSync("IN ('sport_therapy', 'therapist_sport_therapy')")})));
  add(116, repair);
  // No step in this list adds `therapy_type` by name, so the update comes after the repair.
  // Deleting the mark makes the treatments be read again.
  add(117, after(safe({QStringLiteral("UPDATE `treatment` SET `therapy_type` = 'physiotherapie' WHERE "
                                      "`therapy_type` IS NULL OR `therapy_type` = ''"),
                       deleteSync("= 'treatment'")})));
  add(118, after(safe({deleteSync("= 'invoice'")})));
  // The column is added before the repair and the mark deleted after it, so patients are read
  // again into a table that already has the new column.
  add(119, [repair, deleteSync](Connection& c) {
    safeExecute(c, addColumn("patient", "`newsletter_enabled` INTEGER NOT NULL DEFAULT 1"));
    repair(c);
    safeExecute(c, deleteSync("= 'patient'"));
  });
  add(120, [repair, deleteSync](Connection& c) {
    safeExecute(c, addColumn("user_profile", "`confirm_active_prescription` INTEGER"));
    repair(c);
    safeExecute(c, deleteSync("= 'user_profile'"));
  });
  add(121, after(safe({deleteSync("= 'therapist_meetings'")})));
  for (int v = 122; v <= 141; ++v) add(v, repair);
  // Fills `form_kind` where it is null or empty, then has the forms read again. As with
  // `therapy_type`, the column is not added by name in an earlier step.
  add(142, after(safe({QStringLiteral("UPDATE `anamnesis_form` SET `form_kind` = 'anamnesis' WHERE `form_kind` IS "
                                      "NULL OR `form_kind` = ''"),
                       deleteSync("= 'anamnesis_form'")})));
  for (int v = 143; v <= 148; ++v) add(v, repair);
  add(149, after(safe({deleteSync("IN ('office_document', 'anamnesis_form')")})));
  for (int v = 150; v <= 156; ++v) add(v, repair);
  // Indexes come after the repair, since an index on a missing column fails, and with plain that
  // would abort the upgrade.
  add(157, after(plain(indexStatements())));
  for (int v = 158; v <= 162; ++v) add(v, repair);
  // Strict, unlike most data steps here: a missing table or column stops the upgrade instead of
  // being passed over.
  add(163, after(plain({QStringLiteral("UPDATE `working_time_entry` SET `kind` = 'work' WHERE `kind` = ''"),
                        QStringLiteral("DELETE FROM sync_state WHERE table_name = 'working_time_entry'")})));
  add(164, after(plain({QStringLiteral(
               "DELETE FROM sync_state WHERE table_name IN ('office', 'working_time_month_close')")})));
  add(165, repair);
  add(166, repair);
  const QStringList prescription = {QStringLiteral("prescription")};
  const QStringList office = {QStringLiteral("office")};
  add(167, rewind(prescription));
  // Builds the rewind step and runs it on the spot, then adds a further sync_state row under a
  // prefixed name. That row carries the rewind timestamp and leaves a mark stored under plain
  // `prescription_treatment` alone.
  add(168, [rewind](Connection& c) {
    rewind({QStringLiteral("prescription"), QStringLiteral("appointment")})(c);
    safeExecute(c, QStringLiteral("INSERT INTO `sync_state` (`table_name`, `last_sync_at`) VALUES "
                                  "('__refetch__:prescription_treatment', '%1')")
                       .arg(QLatin1String(kSyncRewindTimestamp)));
  });
  add(169, rewind(prescription));
  add(170, rewind(office));
  add(171, rewind({QStringLiteral("office_document")}));
  add(172, rewind(office));
  add(173, rewind({QStringLiteral("patient_images")}));
  add(174, rewind({QStringLiteral("invoice")}));
  add(175, rewind(office));
  add(176, rewind(office));
  add(177, rewind(office));
  add(178, rewind(prescription));
  add(179, rewind(office));
  add(180, rewind({QStringLiteral("invoice")}));
  add(181, repair);  // brings the table of the invoices' dunning stages
  // The invoices' reminder stage as the server records it: every invoice is
  // read again, so that the stages taken before this version arrive too.
  add(182, after(safe({deleteSync("= 'invoice'")})));
  // The last step leads from 182 to 183, which has to equal kSchemaVersion, or openSchema refuses
  // to upgrade. Raising the version therefore needs a new step here.
  return list;
}

// Creates or upgrades the schema, all or nothing: on any exception the transaction is rolled back
// and the error passed on to the caller.
void openSchema(Connection& c, const std::function<void(Connection&)>& createAll,
                const QList<SchemaMigration>& migrations) {
  // The usual case, a file already current, ends here without taking a lock.
  if (c.userVersion() == kSchemaVersion) return;
  // Stands outside the try block: if the lock is not granted, no transaction has begun and there
  // is nothing to roll back.
  c.exec(QStringLiteral("BEGIN EXCLUSIVE"));
  try {
    // Read again under the lock, because another connection may have finished the upgrade since
    // the first check. Then neither branch runs and an empty transaction is committed.
    const int version = c.userVersion();
    // SQLite reports user version 0 until one is set, so 0 stands for a new file, which gets the
    // current schema directly without any steps.
    if (version == 0) {
      createAll(c);
    } else if (version < kSchemaVersion) {
      QList<SchemaMigration> selected;
      for (const auto& m : migrations) {
        // A file at version 180 gets the steps starting from 180, 181 and 182; earlier ones are
        // already in it.
        if (m.fromVersion >= version) selected.append(m);
      }
      // Steps build on the results of earlier ones, so the order must not depend on how the caller
      // arranged the list.
      std::sort(selected.begin(), selected.end(),
                [](const SchemaMigration& a, const SchemaMigration& b) { return a.fromVersion < b.fromVersion; });
      // Checked before the first step runs: the chain has to end exactly at the current version.
      if (selected.isEmpty() || selected.last().toVersion != kSchemaVersion) {
        throw std::runtime_error(
            "There is no migration supplied to update the database to the current version. Aborting the "
            "migration.");
      }
      for (const auto& m : selected) m.step(c);
      // Lies between the last step and the COMMIT, where none of the upgrade is permanent yet.
      killPoint("migration");
    }
    // The user version is part of the transaction, so the new number and the schema changes become
    // visible together. After a rollback the next opening starts again from the old version.
    if (version != kSchemaVersion) c.setUserVersion(kSchemaVersion);
    c.exec(QStringLiteral("COMMIT"));
  } catch (...) {
    try {
      c.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
      log(QStringLiteral("⚠️ Migration: ROLLBACK fehlgeschlagen: ") + errorText(std::current_exception()));
      // Nothing is lost: the migration's own error is rethrown below; a failing rollback adds nothing to it.
    }
    throw;
  }
}

}  // namespace tolvane::db
