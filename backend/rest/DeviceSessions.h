#pragma once
// Which sessions wrote a device's row: noted at every write of an
// `office_device` row by a signed-in member (Policy, the table rule
// DeviceSessionNoted), in a table of the server's own that no request
// reaches; read by `revoke_device_session` (AccessFunctions.h).

#include <QString>

namespace tolvane::backend {

class SqlDb;

void createDeviceSessionSchema(SqlDb& db);  // the embedded file (PostgreSQL: PgSchema.cpp)
void noteDeviceSession(SqlDb& db, qint64 officeId, const QString& deviceKey, const QString& sessionId);

}  // namespace tolvane::backend
