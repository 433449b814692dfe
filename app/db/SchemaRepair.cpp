#include "db/SchemaRepair.h"

#include "core/ErrorText.h"
#include "core/Log.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace tolvane::db {

QList<LiveColumn> liveColumns(Connection& c, const QString& table) {
  // Runs for every table after every migration step: only the three columns
  // needed, read by position, without building a named row per column.
  Statement st = c.prepare(QStringLiteral("SELECT name, \"notnull\", pk FROM pragma_table_info(?1)"));
  st.bind(1, table);
  QList<LiveColumn> out;
  while (st.step()) {
    LiveColumn col;
    col.name = std::get<QString>(st.column(0));
    col.notNull = std::get<qint64>(st.column(1)) == 1;
    col.pk = int(std::get<qint64>(st.column(2)));
    out.append(col);
  }
  return out;
}

QStringList columnDefinitions(const QString& statement) {
  const int open = statement.indexOf(QLatin1Char('('));
  const int close = statement.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close <= open) return {};
  return statement.mid(open + 1, close - open - 1).split(QStringLiteral(", "));
}

QString tableNameOf(const QString& statement) {
  static const QRegularExpression re(QStringLiteral("CREATE TABLE IF NOT EXISTS `(\\w+)`"));
  const auto m = re.match(statement);
  return m.hasMatch() ? m.captured(1) : QString();
}

namespace {
QString definitionName(const QString& def) {
  const int end = def.indexOf(QLatin1Char('`'), 1);
  return end > 0 ? def.mid(1, end - 1) : QString();
}
}  // namespace

QSet<QString> nullableColumnsOf(const QString& statement) {
  QSet<QString> out;
  for (const auto& def : columnDefinitions(statement)) {
    if (!def.startsWith(QLatin1Char('`'))) continue;
    if (!def.contains(QLatin1String("NOT NULL"))) out.insert(definitionName(def));
  }
  return out;
}

bool tableNeedsRebuild(const QString& statement, const QList<LiveColumn>& live) {
  const QSet<QString> nullable = nullableColumnsOf(statement);
  for (const auto& col : live) {
    if (col.notNull && col.pk <= 0 && nullable.contains(col.name)) return true;
  }
  return false;
}

void inTransactionOrSavepoint(Connection& c, const QString& name, const std::function<void()>& f) {
  const bool outer = sqlite3_get_autocommit(c.handle()) != 0;
  c.exec(outer ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT `%1`").arg(name));
  try {
    f();
    c.exec(outer ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE `%1`").arg(name));
  } catch (...) {
    try {
      if (outer) {
        c.exec(QStringLiteral("ROLLBACK"));
      } else {
        c.exec(QStringLiteral("ROLLBACK TO `%1`").arg(name));
        c.exec(QStringLiteral("RELEASE `%1`").arg(name));
      }
    } catch (...) {
      log(QStringLiteral("⚠️ Reparatur: ROLLBACK fehlgeschlagen: ") + errorText(std::current_exception()));
      // Nothing is lost: the repair's own error is rethrown below; a failing rollback adds nothing to it.
    }
    throw;
  }
}

void rebuildTable(Connection& c, const QString& table, const QString& statement, const QList<LiveColumn>& live) {
  const QString tmp = table + QStringLiteral("_rebuild_tmp");
  const QString head = QStringLiteral("CREATE TABLE IF NOT EXISTS `%1`").arg(table);
  QString tmpStatement = statement;
  tmpStatement.replace(0, head.size(), QStringLiteral("CREATE TABLE IF NOT EXISTS `%1`").arg(tmp));
  QSet<QString> declared;
  for (const auto& def : columnDefinitions(statement)) {
    if (def.startsWith(QLatin1Char('`'))) declared.insert(definitionName(def));
  }
  QStringList copy;
  for (const auto& col : live) {
    if (declared.contains(col.name)) copy << QStringLiteral("`%1`").arg(col.name);
  }
  const QString copyList = copy.join(QStringLiteral(", "));
  inTransactionOrSavepoint(c, QStringLiteral("rebuild"), [&] {
    c.exec(QStringLiteral("DROP TABLE IF EXISTS `%1`").arg(tmp));
    c.exec(tmpStatement);
    if (!copyList.isEmpty()) {
      c.exec(QStringLiteral("INSERT INTO `%1` (%2) SELECT %2 FROM `%3`").arg(tmp, copyList, table));
    }
    c.exec(QStringLiteral("DROP TABLE `%1`").arg(table));
    c.exec(QStringLiteral("ALTER TABLE `%1` RENAME TO `%2`").arg(tmp, table));
  });
}

void repairTable(Connection& c, const QString& statement) {
  c.exec(statement);
  const QString table = tableNameOf(statement);
  QSet<QString> liveNames;
  for (const auto& col : liveColumns(c, table)) liveNames.insert(col.name);
  for (QString def : columnDefinitions(statement)) {
    if (!def.startsWith(QLatin1Char('`'))) continue;
    const QString name = definitionName(def);
    if (liveNames.contains(name) || def.contains(QLatin1String("PRIMARY KEY"))) continue;
    if (def.contains(QLatin1String("NOT NULL")) && !def.contains(QLatin1String("DEFAULT"))) {
      def += def.contains(QLatin1String(" TEXT")) ? QStringLiteral(" DEFAULT ''") : QStringLiteral(" DEFAULT 0");
    }
    c.exec(QStringLiteral("ALTER TABLE `%1` ADD COLUMN %2").arg(table, def));
  }
  const auto live = liveColumns(c, table);
  if (tableNeedsRebuild(statement, live)) {
    try {
      rebuildTable(c, table, statement, live);
    } catch (const std::exception& e) {
      // The rebuild ran in its own (sub)transaction, so the table is as it was.
      log(QStringLiteral("⚠️ Tabelle ") + table + QStringLiteral(" nicht neu aufgebaut: ") +
          QString::fromUtf8(e.what()));
    }
  }
}

const QStringList& indexStatements() {
  static const QStringList statements = {
      // A patient's appointments by start, with what tells whether one counts
      // (deleted, blocker, status) and its end: the first calendar view's reads
      // of the shown patients (their first and last visits since a date, their
      // visits before it, their bookings that have not ended) are answered
      // per patient from the index alone instead of row by row from the table.
      // It replaces the index on the patient alone, which it begins with.
      QStringLiteral("DROP INDEX IF EXISTS `idx_appointment_patient`"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_appointment_patient_start` ON `appointment` (`patientId`, "
                     "`start`, `deleted`, `blocker`, `status`, `end`)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_appointment_prescription` ON `appointment` (`prescriptionId`)"),
      QStringLiteral("DROP INDEX IF EXISTS `idx_appointment_start`"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_appointment_start_patient` ON `appointment` (`start`, "
                     "`patientId`, `deleted`, `blocker`, `status`)"),
      // The data-window reads ask for the prescriptions that have an
      // appointment since a date; with the start beside the prescription
      // that is answered from the index alone, not row by row from the table.
      QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_appointment_prescription_start` ON `appointment` "
                     "(`prescriptionId`, `start`)"),
      // A therapist's appointments in a period (calendar column, overlap
      // checks) without walking every therapist's appointments of the period.
      QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_appointment_therapist_start` ON `appointment` "
                     "(`therapistId`, `start`)"),
      // What the calendar's marks read of a prescription's appointments, all
      // of it: the first view's read of the week's prescriptions' earlier
      // appointments (PrescriptionMarkColumns.h) touches this index's pages
      // instead of the table's, on nearly every one of which such a row lies.
      QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_appointment_prescription_marks` ON `appointment` "
                     "(`prescriptionId`, `start`, `deleted`, `blocker`, `status`, `units`, `patientId`, `end`)"),
      // The treatments of given appointments (the first calendar view's
      // upcoming bookings, the links of one appointment written again)
      // without a walk over every link of the practice.
      QStringLiteral("CREATE INDEX IF NOT EXISTS `idx_appointment_treatment_appointment` ON `appointment_treatment` "
                     "(`appointment_id`)"),
  };
  return statements;
}

void ensureIndexes(Connection& c) {
  for (const auto& s : indexStatements()) c.exec(s);
}

namespace {
const QRegularExpression& createIndexPattern() {
  static const QRegularExpression re(QStringLiteral("^CREATE INDEX IF NOT EXISTS `(\\w+)` ON `(\\w+)`"));
  return re;
}
}  // namespace

QStringList indexStatementsOf(const QString& table) {
  QStringList out;
  for (const QString& s : indexStatements())
    if (const auto m = createIndexPattern().match(s); m.hasMatch() && m.captured(2) == table) out << s;
  return out;
}

QStringList indexNamesOf(const QString& table) {
  QStringList out;
  for (const QString& s : indexStatementsOf(table)) out << createIndexPattern().match(s).captured(1);
  return out;
}

namespace {

// The indexes that no read of the first screens after a load uses (the
// planner's choices, checked by the bulk load's tests): the prescription
// reads are answered from (prescriptionId, start) while it exists. The
// marks' index serves the first view of the starts after the load; once
// built it also answers one read of a prescription's patients alone, which
// before goes through (prescriptionId, start) and the table for a few rows.
const QSet<QString>& deferredIndexNames() {
  static const QSet<QString> names = {QStringLiteral("idx_appointment_prescription"),
                                      QStringLiteral("idx_appointment_prescription_marks")};
  return names;
}

QStringList indexStatementsInGroup(const QString& table, bool deferred) {
  QStringList out;
  for (const QString& s : indexStatementsOf(table))
    if (deferredIndexNames().contains(createIndexPattern().match(s).captured(1)) == deferred) out << s;
  return out;
}

}  // namespace

QStringList ensureIndexesLeavingDeferred(Connection& c) {
  QStringList left;
  for (const QString& statement : indexStatements()) {
    const QRegularExpressionMatch m = createIndexPattern().match(statement);
    if (m.hasMatch() && deferredIndexNames().contains(m.captured(1))) {
      const QString table = m.captured(2);
      const bool exists = !c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1"),
                                   {m.captured(1)})
                               .isEmpty();
      // The name is one of the schema's tables, never outside input.
      if (!exists && !c.query(QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(table) + QStringLiteral(" LIMIT 1"))
                          .isEmpty()) {
        if (!left.contains(table)) left << table;
        continue;
      }
    }
    c.exec(statement);
  }
  return left;
}

QStringList firstScreenIndexStatementsOf(const QString& table) { return indexStatementsInGroup(table, false); }

QStringList deferredIndexStatementsOf(const QString& table) { return indexStatementsInGroup(table, true); }

}  // namespace tolvane::db
