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

#include <optional>
#include <vector>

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

// The unit positions of unitPositionsInOrder, held for a build over every
// appointment: a hash node per appointment took about 63 bytes (12.7 MB for
// 200,000, all of it beside the finished items at the end of the build), an
// entry here takes 24, with each prescription's total and date held once.
class UnitPositionTable {
 public:
  static UnitPositionTable inOrder(const QList<const Appointment*>& active,
                                   const PrescriptionDigestLookup& prescriptions);

  // What unitPositionsInOrder gives for the appointment; none where it has
  // no position.
  std::optional<UnitPosition> find(qint64 appointmentId) const;
  qsizetype size() const { return qsizetype(entries_.size()); }

 private:
  struct Entry {
    qint64 appointmentId = 0;
    // Counted in units of at most 4 per appointment, so far below 2^31.
    qint32 firstUnit = 0;
    qint32 lastUnit = 0;
    qint32 prescription = 0;  // index into prescriptions_
  };
  struct OfPrescription {
    qint64 total = 0;
    CompactOptional<DateTime> date;
  };
  std::vector<Entry> entries_;  // by appointment id; equal ids in appointment order
  std::vector<OfPrescription> prescriptions_;
};

// Pointers to every row of the list, in its order.
QList<const Appointment*> pointersTo(const QList<Appointment>& rows);

}  // namespace tolvane
