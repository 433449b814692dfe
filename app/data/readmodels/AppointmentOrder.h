#pragma once
// The group-wide appointment rules of AppointmentFlags.h over rows held
// elsewhere (pointers into a list of shared rows or of values), worked out
// from one ordering of the active appointments, so that a combination of
// 200,000 appointments sorts them once and copies none. The rules of
// AppointmentFlags.h forward to these. Used by the flags and the details
// builder only.

#include "data/readmodels/AppointmentFlags.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace tolvane {

// The active appointments among `rows` in appointment order (start, then
// id); equal keys keep their order in `rows`.
QList<const Appointment*> activeInAppointmentOrder(const QList<const Appointment*>& rows);

// firstAppointmentPerPrescription, unitPositionsOfAppointments and
// firstAndLastPerPatient over `active`, the result of
// activeInAppointmentOrder for the group.
QHash<qint64, qint64> firstPerPrescriptionInOrder(const QList<const Appointment*>& active);
QHash<qint64, UnitPosition> unitPositionsInOrder(const QList<const Appointment*>& active,
                                                 const PrescriptionLookup& prescriptions);
QHash<qint64, UnitPosition> unitPositionsInOrder(const QList<const Appointment*>& active,
                                                 const PrescriptionDigestLookup& prescriptions);
FirstAndLastAppointments firstAndLastInOrder(const QList<const Appointment*>& active,
                                             const QSet<qint64>& patientsWithEarlierAppointments);

// Pointers to every row of the list, in its order.
QList<const Appointment*> pointersTo(const QList<Appointment>& rows);

}  // namespace tolvane
