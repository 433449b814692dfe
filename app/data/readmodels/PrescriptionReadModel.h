#pragma once
// The read side of prescriptions: each prescription with its prescribed
// treatments (with count and remedy role per treatment) and the
// appointments booked on it. Three streams: all prescriptions of the
// practice (built once, shared and kept running by the repository's own
// listener), one prescription, and the prescriptions of one patient (a new
// pipeline per call). UI thread only.

#include "core/SharedItems.h"
#include "core/SharedRow.h"
#include "core/Stream.h"
#include "data/repositories/StreamCombiner.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Prescription.h"

#include <QHash>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace tolvane {

class EntityRepository;
class JoinTableRepository;

namespace db {
class AppointmentDao;
class PrescriptionDao;
}  // namespace db

struct PrescriptionWithDetails {
  // The shared rows of the repository, not copies: the practice's items
  // would otherwise hold every prescription and every booked appointment a
  // second time. A change of an item (`prescription.edit()`) copies its row.
  SharedRow<Prescription> prescription;
  // The combined appointments booked on it, in their list's order
  // (cancelled ones included).
  SharedRows<Appointment> appointments;
  // One per treatment link, in link order; links to a treatment not in the
  // treatment list are skipped.
  QList<Treatment> treatments;
  // Per treatment id: the link's count, and its remedy role where one is
  // set. Two links to one treatment keep the later link's values.
  QHash<qint64, qint64> treatmentCounts;
  QHash<qint64, QString> remedyRoles;
};

using PrescriptionItems = SharedList<PrescriptionWithDetails>;

// "PrescriptionWithDetails(prescription: Prescription(id: 5))": the text
// form the state records that hold one print.
QString recordText(const PrescriptionWithDetails& value);

// One PrescriptionWithDetails per prescription, in the prescriptions' order.
// The lists are built whole; their changes are not tracked.
PrescriptionItems buildPrescriptionsWithDetails(const SharedList<Appointment>& appointments,
                                                const QList<PrescriptionTreatment>& links,
                                                const QList<Prescription>& prescriptions,
                                                const QList<Treatment>& treatments);
PrescriptionItems buildPrescriptionsWithDetails(const SharedList<Appointment>& appointments,
                                                const QList<PrescriptionTreatment>& links,
                                                const SharedList<Prescription>& prescriptions,
                                                const QList<Treatment>& treatments);
inline PrescriptionItems buildPrescriptionsWithDetails(const QList<Appointment>& appointments,
                                                       const QList<PrescriptionTreatment>& links,
                                                       const QList<Prescription>& prescriptions,
                                                       const QList<Treatment>& treatments) {
  return buildPrescriptionsWithDetails(shareEach(appointments), links, prescriptions, treatments);
}

// The prescription still has active appointments (not deleted, not
// cancelled) and they were not to be deleted with it; nothing was changed.
class PrescriptionHasAppointmentsException : public std::runtime_error {
 public:
  explicit PrescriptionHasAppointmentsException(int count);
  int count() const { return count_; }

 private:
  int count_;
};

class PrescriptionRepository {
 public:
  PrescriptionRepository(EntityRepository& entities, JoinTableRepository& joins, const StreamCombiner& combiner,
                         db::PrescriptionDao& prescriptions, db::AppointmentDao& appointments);
  PrescriptionRepository(const PrescriptionRepository&) = delete;
  PrescriptionRepository& operator=(const PrescriptionRepository&) = delete;

  // All live prescriptions (of the data window, when there is one), shared;
  // the same stream until the entity repository hands out a new
  // prescription stream or `resetStreams` runs.
  Stream<PrescriptionItems> watchPrescriptionsWithDetails();
  // One prescription; none when it does not exist (or no longer).
  Stream<std::optional<PrescriptionWithDetails>> watchPrescriptionWithDetails(qint64 prescriptionId);
  // The patient's live prescriptions, with every appointment of the patient
  // or booked on one of the patient's prescriptions.
  Stream<PrescriptionItems> watchByPatient(qint64 patientId);

  Stream<PrescriptionItems> combinePrescriptions(Stream<SharedList<Appointment>> appointments,
                                                 Stream<QList<Prescription>> prescriptions);
  Stream<PrescriptionItems> combinePrescriptions(Stream<SharedList<Appointment>> appointments,
                                                 Stream<SharedList<Prescription>> prescriptions);

  // Deletes the prescription on the backend in one step (`delete_prescription`):
  // with `withAppointments` its active appointments are deleted and its
  // cancelled ones lose the link. True when deleted; raises
  // PrescriptionHasAppointmentsException when active appointments remain,
  // backend errors (refusals) unchanged. The local rows follow at once.
  QCoro::Task<bool> deletePrescription(qint64 prescriptionId, bool withAppointments);

  // Drops the shared stream and its listener (after a change of the data
  // window); the next watch builds a new one.
  void resetStreams();

 private:
  EntityRepository* entities_;
  JoinTableRepository* joins_;
  const StreamCombiner* combiner_;
  db::PrescriptionDao* prescriptionDao_;
  db::AppointmentDao* appointmentDao_;

  std::optional<Stream<PrescriptionItems>> memoised_;
  std::optional<Stream<SharedList<Prescription>>> memoisedSource_;
  Subscription keepAlive_;
};

}  // namespace tolvane
