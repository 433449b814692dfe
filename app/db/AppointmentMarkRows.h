#pragma once
// The reads behind the calendar's first view: the appointments of a few days
// and the few other rows their marks depend on (first and last visit of a
// patient, unit positions and first visit of a prescription, upcoming
// treatments of a patient), through the appointment table's indexes instead
// of every row of every patient involved. Each read runs on the connection
// it is given, so that it can run on a thread of its own.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Patient.h"
#include "model/Prescription.h"

#include <QList>

#include <optional>

namespace tolvane::db {

class Connection;
class Row;

// The integer values of the rows' first column (other values skipped), in
// row order.
QList<qint64> idsInFirstColumn(const QList<Row>& rows);

// The appointments (soft-deleted ones included) that start in [from, to),
// every column.
QList<Appointment> appointmentsStartingInRange(Connection& c, const DateTime& from, const DateTime& to);

// The patients of the appointments that start in [from, to), ascending,
// from the index on start and patient alone.
QList<qint64> patientIdsStartingInRange(Connection& c, const DateTime& from, const DateTime& to);

// Every column of the appointments with these ids (soft-deleted ones
// included).
QList<Appointment> appointmentsWithIds(Connection& c, const QList<qint64>& ids);

// Every column of the patients and the prescriptions with these ids
// (soft-deleted ones included).
QList<Patient> patientsWithIds(Connection& c, const QList<qint64>& ids);
QList<Prescription> prescriptionsWithIds(Connection& c, const QList<qint64>& ids);

// The appointments booked on these prescriptions, with only id,
// prescription and start read (the other fields keep their defaults), from
// the index on prescription and start alone.
QList<Appointment> startsOfPrescriptions(Connection& c, const QList<qint64>& prescriptionIds);

// The patients' appointments (soft-deleted ones included) that start at or
// after `since` (every one without it), with only what tells whether an
// appointment counts and where it stands in a patient's order read: id,
// patient, start, status, blocker and deleted (the other fields keep their
// defaults). With `since` from the index on patient and start alone.
QList<Appointment> orderOfPatients(Connection& c, const QList<qint64>& patientIds,
                                   const std::optional<DateTime>& since);

// The condition under which an appointment counts as a visit before the
// time bound as ?1: it starts before it, is neither deleted nor a blocker,
// and was not cancelled.
const QString& countedVisitBeforeCondition();

// Those of the patients (ascending, distinct) with an appointment that
// counts as a visit before `before`: of AppDatabase::patientsWithPastAppointments
// the ones among these patients, from the index on patient and start alone.
QList<qint64> patientsWithVisitsBeforeAmong(Connection& c, const DateTime& before, const QList<qint64>& patientIds);

// The ids of every appointment of the patients.
QList<qint64> appointmentIdsOfPatients(Connection& c, const QList<qint64>& patientIds);

// The ids of the patients' appointments that do not end before `from` and
// have at least one treatment linked.
QList<qint64> linkedAppointmentIdsOfPatientsEndingFrom(Connection& c, const QList<qint64>& patientIds,
                                                       const DateTime& from);

// Every column of the treatment links of these appointments, through the
// index on the appointment; the links of one appointment in id order, as
// the whole table reads them.
QList<AppointmentTreatment> treatmentLinksOfAppointments(Connection& c, const QList<qint64>& appointmentIds);

// Those of `ids` that belong to the data window since `since` (ascending):
// they start at or after it, or are booked on a prescription that has an
// appointment since then or was created, dated or activated since then.
QList<qint64> appointmentIdsInDataWindowAmong(Connection& c, const DateTime& since, const QList<qint64>& ids);

}  // namespace tolvane::db
