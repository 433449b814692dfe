#include "db/PrescriptionMarkColumns.h"

#include "db/Dao.h"
#include "db/Schema.h"
#include "db/Sqlite.h"
#include "db/TableSchema.h"

namespace tolvane::db {

const QString& prescriptionMarksIndexName() {
  static const QString name = QStringLiteral("idx_appointment_prescription_marks");
  return name;
}

bool hasPrescriptionMarksIndex(Connection& c) {
  return !c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1"),
                  {prescriptionMarksIndexName()})
              .isEmpty();
}

void forEachMarkColumnsRow(Connection& c, const QList<qint64>& prescriptionIds,
                           const std::function<void(Appointment&&)>& take) {
  if (prescriptionIds.isEmpty()) return;
  // Every column named here is in the index (the id is the row's key), so
  // the planner answers from it without the table.
  const QString prefix = QStringLiteral(
      "SELECT id, prescriptionId, patientId, start, `end`, status, blocker, deleted, units FROM appointment WHERE "
      "prescriptionId IN (");
  // Thousands of narrow rows: decoded as they are stepped.
  stepForIds(c, prefix, QStringLiteral(")"), {}, prescriptionIds, [&take](const Statement& st) {
    Appointment a;
    a.id = cast::optInteger(st.column(0));
    a.prescriptionId = cast::optInteger(st.column(1));
    a.patientId = cast::optInteger(st.column(2)).value_or(0);
    a.start = codec::msDecode(st.column(3));
    a.end = codec::msDecode(st.column(4));
    a.status = cast::text(st.column(5));
    a.blocker = cast::boolean(st.column(6));
    a.deleted = cast::boolean(st.column(7));
    a.units = cast::optInteger(st.column(8));
    a.readAsMalformed = isMalformedLocalForm(a);
    take(std::move(a));
  });
}

}  // namespace tolvane::db
