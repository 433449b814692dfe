/*
 * Keeps the session generation, the load errors and the rows-loaded callback as plain file-level
 * variables without locking; a load compares its captured generation through ensureSameSession,
 * which throws once the two differ.
 */
#include "data/sync/SyncSession.h"

namespace tolvane {

namespace {
qint64 g_generation = 0;
QHash<QString, QString> g_loadErrors;
SyncSession::RowsLoaded g_rowsLoaded;
}  // namespace

SessionChangedException::SessionChangedException(const QString& table)
    : std::runtime_error(
          QStringLiteral("SessionChangedException: Anmeldung gewechselt — Abgleich von %1 verworfen.")
              .arg(table)
              .toStdString()),
      table_(table) {}

qint64 SyncSession::generation() { return g_generation; }
void SyncSession::advanceGeneration() { ++g_generation; }
QHash<QString, QString>& SyncSession::loadErrorsByTable() { return g_loadErrors; }
const SyncSession::RowsLoaded& SyncSession::rowsLoadedCallback() { return g_rowsLoaded; }
void SyncSession::setRowsLoadedCallback(RowsLoaded callback) { g_rowsLoaded = std::move(callback); }
void SyncSession::notifyRowsLoaded(const QString& table, int rows) {
  // An empty callback means nobody is counting, and loads of zero rows are not passed on.
  if (g_rowsLoaded && rows > 0) g_rowsLoaded(table, rows);
}

void ensureSameSession(qint64 captured, const QString& table) {
  // A load that captured 3 throws here once advanceGeneration has made it 4.
  if (SyncSession::generation() != captured) throw SessionChangedException(table);
}

}  // namespace tolvane
