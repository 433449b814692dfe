#pragma once
// Helpers shared by the local database tests.

#include "db/Sqlite.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace tolvane::db::fixture {

// The 43 CREATE statements of the current schema, in creation order, as
// typed from the schema's column tables (data/schema183.sql).
QStringList schema183Statements();
// The same statements in the order the repair walks them.
QStringList schema183RepairOrder();

// table → "column:TYPE:notnull" entries, sorted; for comparing two files.
QMap<QString, QStringList> describeSchema(Connection& c);
QStringList indexNames(Connection& c);

}  // namespace tolvane::db::fixture
