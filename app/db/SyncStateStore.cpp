/*
 * Keeps one time per name in the sync state table, going through the access object for each read
 * and write. A time is turned to UTC before it is written and again after it is parsed, so callers
 * compare stamps in one zone whatever zone they passed in. Failures end in the log here, so a
 * caller cannot tell a failed save or clear from a successful one.
 */
#include "db/SyncStateStore.h"

#include "core/Log.h"
#include "db/TableDaos.h"

namespace tolvane::db {

QString refetchMarkerKey(const QString& table) { return QStringLiteral("__refetch__:") + table; }

std::optional<DateTime> SyncStateRepository::read(const QString& name) const {
  try {
    const std::optional<SyncState> row = dao_->findLatestByTable(name);
    if (!row) return std::nullopt;
    const std::optional<DateTime> time = DateTime::tryParse(row->lastSyncAt);
    if (!time) return std::nullopt;
    return time->toUtc();
  } catch (...) {
    log(QStringLiteral("❌ Failed to read sync state for ") + name + QStringLiteral(": ") +
        exceptionText(std::current_exception()));
    return std::nullopt;
  }
}

void SyncStateRepository::save(const QString& name, const DateTime& time) {
  try {
    SyncState row;
    row.tableName = name;
    // Converted first, because the text should not depend on the zone the caller's time carries.
    row.lastSyncAt = time.toUtc().toIso8601String();
    dao_->replaceForTable(name, row);
  } catch (...) {
    log(QStringLiteral("❌ Failed to persist sync state for ") + name + QStringLiteral(": ") +
        exceptionText(std::current_exception()));
  }
}

void SyncStateRepository::clear(const QString& name) {
  try {
    dao_->deleteByTable(name);
  } catch (...) {
    log(QStringLiteral("❌ Failed to clear sync state for ") + name + QStringLiteral(": ") +
        exceptionText(std::current_exception()));
  }
}

void SyncStateRepository::clearAll() {
  try {
    dao_->deleteAll();
  } catch (...) {
    log(QStringLiteral("❌ Failed to clear sync state: ") + exceptionText(std::current_exception()));
  }
}

}  // namespace tolvane::db
