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

QList<Appointment> markColumnsOfPrescriptions(Connection& c, const QList<qint64>& prescriptionIds) {
  QList<Appointment> out;
  if (prescriptionIds.isEmpty()) return out;
  // Every column named here is in the index (the id is the row's key), so
  // the planner answers from it without the table.
  const QString prefix = QStringLiteral(
      "SELECT id, prescriptionId, patientId, start, `end`, status, blocker, deleted, units FROM appointment WHERE "
      "prescriptionId IN (");
  forEachIdChunk(c, prescriptionIds, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
    const QList<Row> rows = c.query(prefix + placeholders + QLatin1Char(')'), args);
    out.reserve(out.size() + rows.size());
    for (const Row& row : rows) {
      Appointment a;
      a.id = cast::optInteger(row.at(0));
      a.prescriptionId = cast::optInteger(row.at(1));
      a.patientId = cast::optInteger(row.at(2)).value_or(0);
      a.start = codec::msDecode(row.at(3));
      a.end = codec::msDecode(row.at(4));
      a.status = cast::text(row.at(5));
      a.blocker = cast::boolean(row.at(6));
      a.deleted = cast::boolean(row.at(7));
      a.units = cast::optInteger(row.at(8));
      a.readAsMalformed = isMalformedLocalForm(a);
      out.append(std::move(a));
    }
  });
  return out;
}

}  // namespace tolvane::db
