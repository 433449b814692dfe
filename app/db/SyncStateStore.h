#pragma once
// The synchronisation's stamps: per backend table, up to which change time
// the local table is complete, and a few markers of its own runs, all in the
// local-only table sync_state. Every operation catches its own errors, logs
// them and answers a neutral value: a lost stamp only costs a full reload.

#include "core/DateTime.h"

#include <QString>

#include <optional>

namespace tolvane::db {

class SyncStateDao;

// Names of the markers that share the table with the per-table stamps.
inline const QString kGlobalSyncMarker = QStringLiteral("__global__");
inline const QString kFullSyncMarker = QStringLiteral("__full_sync__");
inline const QString kDataResetMarker = QStringLiteral("__data_reset__");

// "__refetch__:" + table: the table must be loaded again completely.
QString refetchMarkerKey(const QString& table);

class SyncStateRepository {
 public:
  explicit SyncStateRepository(SyncStateDao& dao) : dao_(&dao) {}

  // The stamp of the name's newest row as UTC time; none without a row, for
  // a text that is no date-time, and on a failed read.
  std::optional<DateTime> read(const QString& name) const;
  // Replaces the name's rows by one with the time as UTC ISO-8601 text.
  void save(const QString& name, const DateTime& time);
  void clear(const QString& name);
  // Removes every stamp and every marker.
  void clearAll();

 private:
  SyncStateDao* dao_;
};

}  // namespace tolvane::db
