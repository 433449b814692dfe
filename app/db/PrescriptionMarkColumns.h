#pragma once
// The few columns the calendar's marks read of the appointments booked on a
// prescription (its unit positions and first visit, the patients' first
// and last visits, their upcoming bookings), read from an index that holds
// them all. The first calendar view needs them for every appointment of the
// week's prescriptions; those lie on nearly every page of the appointment
// table, and a read of whole rows decrypts most of the table's pages where
// this one decrypts the index's few.

#include "model/Appointment.h"

#include <QList>
#include <QString>

#include <functional>

namespace tolvane::db {

class Connection;

// The index on (prescriptionId, start, deleted, blocker, status, units,
// patientId, end): the schema's index list creates it, the bulk writer after
// a table's load.
const QString& prescriptionMarksIndexName();

// Whether that index exists on the connection's file. A file opened before
// the index was built (a load ended before its last index, an older
// schema) lacks it until the bulk writer has built it.
bool hasPrescriptionMarksIndex(Connection& c);

// The appointments (soft-deleted ones included) booked on these
// prescriptions, with only id, prescription, patient, start, end, status,
// blocker, deleted and units read; the other fields keep their defaults. A
// row that a whole read takes as malformed is marked so here as well. From
// the index alone where it exists (through the prescription's other
// indexes and the table where it does not: the same rows, slower). Each row
// is handed to `take` as it is stepped, so that a reader that keeps only
// some of them builds no list of all.
void forEachMarkColumnsRow(Connection& c, const QList<qint64>& prescriptionIds,
                           const std::function<void(Appointment&&)>& take);

}  // namespace tolvane::db
