#pragma once
// Helpers shared by the local database tests.

#include "db/Sqlite.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace tolvane::db::fixture {

// The 43 CREATE statements of the current schema, in creation order, as
// typed from the schema's column tables (data/schema182.sql).
QStringList schema182Statements();
// The same statements in the order the repair walks them.
QStringList schema182RepairOrder();

// table → "column:TYPE:notnull" entries, sorted; for comparing two files.
QMap<QString, QStringList> describeSchema(Connection& c);
QStringList indexNames(Connection& c);

}  // namespace tolvane::db::fixture
