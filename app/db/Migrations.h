#pragma once
// The steps that bring a local database of an earlier release (schema 39 on)
// up to the current schema, and the runner that applies them.

#include "db/Sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tolvane::db {

constexpr int kSchemaVersion = 183;

struct SchemaMigration {
  int fromVersion = 0;
  int toVersion = 0;
  std::function<void(Connection&)> step;
};

extern const char* const kSyncRewindTimestamp;

// The 142 steps 39→40 … 180→181. `currentStatements` are the CREATE
// statements of the current schema in repair order.
QList<SchemaMigration> databaseMigrations(const QStringList& currentStatements);

// Executes a statement whose expected failures (a column that already
// exists, a table that is gone) are part of the step's design; any other
// failure is logged and stops the upgrade.
void safeExecute(Connection& c, const QString& sql);
void rewindSyncState(Connection& c, const QStringList& tables);
void repairAllTables(Connection& c, const QStringList& currentStatements);
void renameLegacyTable(Connection& c, const QString& oldName, const QString& newName);
qint64 countRows(Connection& c, const QString& table);

// Opens the schema: creates it in a new file, upgrades an older one, leaves
// a newer one unchanged; the whole change runs in one exclusive
// transaction, so a failing step leaves the file at its old version.
void openSchema(Connection& c, const std::function<void(Connection&)>& createAll,
                const QList<SchemaMigration>& migrations);

}  // namespace tolvane::db
