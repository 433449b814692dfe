/*
 * Runs one range query through the DAO and maps its full rows.
 */
#include "db/AppointmentDayRows.h"

#include "db/QueryStream.h"
#include "db/TableDaos.h"

namespace tolvane::db {

QList<Appointment> appointmentsStartingBetween(const AppointmentDao& dao, const DateTime& after, const DateTime& before) {
  // The id breaks ties, so appointments with the same start keep a fixed order between calls.
  return mapRows(dao.table(), dao.core().select(QStringLiteral("SELECT * FROM appointment WHERE start > ?1 AND start < ?2 "
                                                               "AND deleted = 0 ORDER BY start ASC, id ASC"),
                                                {codec::ms(after), codec::ms(before)}));
}

}  // namespace tolvane::db
