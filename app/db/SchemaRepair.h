#pragma once
// Brings existing tables up to their current CREATE statements without
// losing rows: missing tables are created, missing columns added, and a
// table whose live columns are stricter than the statement is rebuilt.

#include "db/Sqlite.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace tolvane::db {

struct LiveColumn {
  QString name;
  bool notNull = false;
  int pk = 0;
};

QList<LiveColumn> liveColumns(Connection& c, const QString& table);

// The column definitions between the first "(" and the last ")", split at ", ".
QStringList columnDefinitions(const QString& statement);
QString tableNameOf(const QString& statement);
QSet<QString> nullableColumnsOf(const QString& statement);
bool tableNeedsRebuild(const QString& statement, const QList<LiveColumn>& live);
// Rebuilds the table under its current statement in one transaction (a
// savepoint inside a running transaction); on failure the table stays as it was.
void rebuildTable(Connection& c, const QString& table, const QString& statement, const QList<LiveColumn>& live);
void repairTable(Connection& c, const QString& statement);

// The index statements run after every opening.
const QStringList& indexStatements();
void ensureIndexes(Connection& c);
// The same at a file's opening, except that an index no first screen reads
// by (deferredIndexStatementsOf) that is missing on a table with rows is
// left out: a process that ended before building it after a load leaves
// it, and building it there would hold up the start by a table walk. The
// tables whose indexes were left, in the statements' order.
QStringList ensureIndexesLeavingDeferred(Connection& c);
// The CREATE statements among them that index `table`, in their order, and
// the names of the indexes they create.
QStringList indexStatementsOf(const QString& table);
QStringList indexNamesOf(const QString& table);
// The same statements split for a bulk load (AppDatabase::beginBulkLoad):
// the indexes the reads of the first screens use, built before the table's
// rows are announced, and the rest, built after the load.
QStringList firstScreenIndexStatementsOf(const QString& table);
QStringList deferredIndexStatementsOf(const QString& table);

// Runs a function in a transaction, or in a savepoint when one is running.
void inTransactionOrSavepoint(Connection& c, const QString& name, const std::function<void()>& f);

}  // namespace tolvane::db
