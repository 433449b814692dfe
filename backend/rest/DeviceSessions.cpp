/*
 * Keeps office, device and session triples as a set, in a table that must exist before the first
 * note.
 */
#include "rest/DeviceSessions.h"

#include "engines/Sql.h"

namespace tolvane::backend {

void createDeviceSessionSchema(SqlDb& db) {
  if (db.isSqlite())
    db.exec("CREATE TABLE IF NOT EXISTS office_device_session (office_id INTEGER NOT NULL, device_key TEXT NOT NULL,"
            " session_id TEXT NOT NULL, PRIMARY KEY (office_id, device_key, session_id));");
}

void noteDeviceSession(SqlDb& db, qint64 officeId, const QString& deviceKey, const QString& sessionId) {
  // NOT NULL still accepts an empty text, so a missing key or session is dropped here, silently.
  if (deviceKey.isEmpty() || sessionId.isEmpty()) return;
  // Noting (7, k, s) twice leaves one row; (7, k, s2) adds a second.
  auto st = db.prepare(QStringLiteral("INSERT INTO office_device_session (office_id, device_key, session_id)"
                                      " VALUES (?, ?, ?) ON CONFLICT (office_id, device_key, session_id) DO NOTHING"));
  st.bindAll({officeId, deviceKey, sessionId});
  st.run();
}

}  // namespace tolvane::backend
