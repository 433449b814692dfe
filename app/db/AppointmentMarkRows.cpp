/*
 * Each function builds its SQL, runs it on the given connection and decodes the rows into ids or
 * models, keeping no rows between calls. Reads over an id list go through stepForIds or
 * forEachIdChunk, which fill the IN list and may spread it over several statements. DISTINCT and
 * ORDER BY then hold within one statement only, so functions that promise an ascending result sort
 * the collected ids afterwards.
 */
#include "db/AppointmentMarkRows.h"

#include "db/Dao.h"
#include "db/QueryStream.h"
#include "db/Schema.h"
#include "db/Sqlite.h"

#include <algorithm>

namespace tolvane::db {

namespace {

// The integer values of the first column (other values skipped), in row
// order.
QList<qint64> idsForIds(Connection& c, const QString& prefix, const QString& suffix, const QList<SqlValue>& leading,
                        const QList<qint64>& ids) {
  QList<qint64> out;
  stepForIds(c, prefix, suffix, leading, ids, [&](const Statement& st) {
    const SqlValue v = st.column(0);
    // get_if gives null for a NULL or text value, so such a row adds nothing.
    if (const auto* id = std::get_if<qint64>(&v)) out.append(*id);
  });
  return out;
}

// Every column of the rows of `table` with these ids. At most one row an
// id: the list is made that large at once rather than grown row by row (a
// thousand rows of many columns moved at each growth).
template <class E>
QList<E> rowsWithIds(Connection& c, const TableDef<E>& table, const QList<qint64>& ids) {
  QList<E> out;
  out.reserve(ids.size());
  const QString prefix = QStringLiteral("SELECT * FROM ") + table.name() + QStringLiteral(" WHERE id IN (");
  // Rows come chunk by chunk, and an id without a row adds nothing: the result can be shorter than
  // `ids` and need not line up with it.
  forEachIdChunk(c, ids, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
    detail::forEachMappedRow(table, c, prefix + placeholders + QLatin1Char(')'), args,
                             [&out](E&& row) { out.append(std::move(row)); });
  });
  return out;
}

}  // namespace

QList<qint64> idsInFirstColumn(const QList<Row>& rows) {
  QList<qint64> ids;
  ids.reserve(rows.size());
  for (const Row& row : rows)
    if (const auto* id = std::get_if<qint64>(&row.at(0))) ids.append(*id);
  return ids;
}

QList<Appointment> appointmentsStartingInRange(Connection& c, const DateTime& from, const DateTime& to) {
  // With the half-open range, an appointment starting exactly at `to` falls into the next
  // adjoining range only. Without ORDER BY the row order is unspecified.
  return mapRows(appointmentTable(), c, QStringLiteral("SELECT * FROM appointment WHERE start >= ?1 AND start < ?2"),
                 {codec::ms(from), codec::ms(to)});
}

QList<qint64> patientIdsStartingInRange(Connection& c, const DateTime& from, const DateTime& to) {
  // A patientId of 0 is left out like NULL. One statement covers the whole range, so its DISTINCT
  // and ORDER BY need no further pass.
  return idsInFirstColumn(c.query(QStringLiteral("SELECT DISTINCT patientId FROM appointment WHERE start >= ?1 AND "
                                                 "start < ?2 AND patientId IS NOT NULL AND patientId <> 0 ORDER BY "
                                                 "patientId"),
                                  {codec::ms(from), codec::ms(to)}));
}

QList<Appointment> appointmentsWithIds(Connection& c, const QList<qint64>& ids) {
  return rowsWithIds(c, appointmentTable(), ids);
}

QList<Patient> patientsWithIds(Connection& c, const QList<qint64>& ids) { return rowsWithIds(c, patientTable(), ids); }

QList<Prescription> prescriptionsWithIds(Connection& c, const QList<qint64>& ids) {
  return rowsWithIds(c, prescriptionTable(), ids);
}

QList<Appointment> startsOfPrescriptions(Connection& c, const QList<qint64>& prescriptionIds) {
  QList<Appointment> out;
  stepForIds(c, QStringLiteral("SELECT id, prescriptionId, start FROM appointment WHERE prescriptionId IN ("),
             QStringLiteral(")"), {}, prescriptionIds, [&out](const Statement& st) {
               Appointment a;
               a.id = cast::optInteger(st.column(0));
               a.prescriptionId = cast::optInteger(st.column(1));
               a.start = codec::msDecode(st.column(2));
               out.append(std::move(a));
             });
  return out;
}

QList<Appointment> orderOfPatients(Connection& c, const QList<qint64>& patientIds,
                                   const std::optional<DateTime>& since) {
  if (patientIds.isEmpty()) return {};
  const QString columns = QStringLiteral("SELECT id, patientId, start, status, blocker, deleted FROM appointment ");
  // With a date, each patient's rows since it are one range of the (patientId,
  // start, deleted, blocker, status, end) index, which holds every column
  // asked for: neither the table nor the other patients' rows since the date
  // are read. Thousands of rows: decoded as they are stepped.
  QList<Appointment> out;
  // Shared by both queries below, so its column numbers must match the list in `columns`.
  auto take = [&out](const Statement& st) {
    Appointment a;
    a.id = cast::optInteger(st.column(0));
    a.patientId = cast::optInteger(st.column(1)).value_or(0);
    a.start = codec::msDecode(st.column(2));
    a.status = cast::text(st.column(3));
    a.blocker = cast::boolean(st.column(4));
    a.deleted = cast::boolean(st.column(5));
    out.append(std::move(a));
  };
  // The date is passed as the leading value, which is why it is ?1 although the id list stands
  // before it in the text.
  if (since)
    stepForIds(c, columns + QStringLiteral("WHERE patientId IN ("), QStringLiteral(") AND start >= ?1"),
               {codec::ms(*since)}, patientIds, take);
  else
    stepForIds(c, columns + QStringLiteral("WHERE patientId IN ("), QStringLiteral(")"), {}, patientIds, take);
  return out;
}

const QString& countedVisitBeforeCondition() {
  // A NULL status makes the NOT IN test NULL rather than true, so such an appointment does not
  // count. The text refers to ?1, so a query that embeds it must bind the time bound first.
  static const QString condition = QStringLiteral(
      "start < ?1 AND deleted = 0 AND blocker = 0 AND status NOT IN ('canceledByOffice', 'canceledByPatient', "
      "'canceledLate')");
  return condition;
}

QList<qint64> patientsWithVisitsBeforeAmong(Connection& c, const DateTime& before, const QList<qint64>& patientIds) {
  if (patientIds.isEmpty()) return {};
  QList<qint64> out =
      idsForIds(c, QStringLiteral("SELECT DISTINCT patientId FROM appointment WHERE patientId IN ("),
                QStringLiteral(") AND ") + countedVisitBeforeCondition(), {codec::ms(before)}, patientIds);
  // A patient id repeated in the input can be found by two statements. std::unique removes only
  // neighbours, so the sort must come first: 7, 3, 7 becomes 3, 7, 7 and then 3, 7.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

QList<qint64> appointmentIdsOfPatients(Connection& c, const QList<qint64>& patientIds) {
  if (patientIds.isEmpty()) return {};
  // Neither status nor `deleted` is tested, so cancelled and soft-deleted appointments are
  // included.
  return idsForIds(c, QStringLiteral("SELECT id FROM appointment WHERE patientId IN ("), QStringLiteral(")"), {},
                   patientIds);
}

QList<qint64> linkedAppointmentIdsOfPatientsEndingFrom(Connection& c, const QList<qint64>& patientIds,
                                                       const DateTime& from) {
  if (patientIds.isEmpty()) return {};
  // The suffix closes both the id list and the sub-query around it. `end` is quoted because END is
  // an SQL keyword. An appointment ending exactly at `from` is kept, and DISTINCT reports one with
  // several links once.
  return idsForIds(
      c,
      QStringLiteral("SELECT DISTINCT appointment_id FROM appointment_treatment WHERE appointment_id IN (SELECT "
                     "id FROM appointment WHERE `end` >= ?1 AND patientId IN ("),
      QStringLiteral("))"), {codec::ms(from)}, patientIds);
}

QList<AppointmentTreatment> treatmentLinksOfAppointments(Connection& c, const QList<qint64>& appointmentIds) {
  QList<AppointmentTreatment> out;
  forEachIdChunk(c, appointmentIds, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
    // Ordering by id mixes the links of different appointments: links 5 and 7 of one and 6 of
    // another come as 5, 6, 7.
    out += mapRows(appointmentTreatmentTable(), c,
                   QStringLiteral("SELECT * FROM appointment_treatment WHERE appointment_id IN (") + placeholders +
                       QStringLiteral(") ORDER BY id"),
                   args);
  });
  return out;
}

// An appointment without a prescription is judged by its own start alone, since NULL equals
// nothing in SQL. One that starts before `since` on prescription 12 still belongs when another
// appointment on 12 starts at or after it.
QList<qint64> appointmentIdsInDataWindowAmong(Connection& c, const DateTime& since, const QList<qint64>& ids) {
  // The window's condition with its two IN sub-queries as EXISTS look-ups:
  // the same rows, without building both id lists for a handful of rows.
  QList<qint64> out = idsForIds(
      c, QStringLiteral("SELECT id FROM appointment a WHERE id IN ("),
      QStringLiteral(") AND (start >= ?1 OR EXISTS (SELECT 1 FROM appointment b WHERE b.prescriptionId = "
                     "a.prescriptionId AND b.start >= ?1) OR EXISTS (SELECT 1 FROM prescription p WHERE p.id = "
                     "a.prescriptionId AND (p.created_at >= ?1 OR p.date >= ?1 OR p.activated_at >= ?1)))"),
      {codec::ms(since)}, ids);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tolvane::db
