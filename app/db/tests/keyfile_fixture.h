#pragma once
// Database files under known keys for the tests of the file, key and
// opening steps.

#include "db/AppDatabase.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvane::db::fixture {

// Three distinct keys of 64 hex digits (test values only).
extern const QString kAppKey;
extern const QString kOldKey;
extern const QString kOtherKey;

// A small database at `path` (table `probe_rows` with `rows` rows, user
// version 7), plain when no key is given, else encrypted under the key.
void writeKeyedDatabase(const QString& path, const std::optional<QString>& key, int rows = 3);
// The rows of `probe_rows` read under the key (none: plain); -1 when the
// file does not open under it.
qint64 probeRowsUnder(const QString& path, const std::optional<QString>& key);
int userVersionUnder(const QString& path, const std::optional<QString>& key);

// The current schema taken from data/schema183.sql.
SchemaSource schema183Source();
// Inserts one row into the table with a value for every NOT NULL and key
// column (1, 1.0, 'x' or x'00' by declared type; `id` values from `id`).
void insertMinimalRow(Connection& c, const QString& table, qint64 id = 1);
qint64 rowCount(Connection& c, const QString& table);

QByteArray fileHead(const QString& path, int bytes = 16);
void writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace tolvane::db::fixture
