/*
 * Joins prescriptions with their treatment links, treatments and appointments into shared
 * immutable items, and deletes a prescription on the backend and then in the local tables. The
 * streams deliver the joined items in three scopes: the whole practice, one prescription and one
 * patient. All three end in the same join, buildWithDetails, so an item is put together alike
 * whichever stream delivers it. The practice-wide stream is kept in the repository and reused
 * until its source stream changes or the streams are reset; the other two are put together anew
 * for each call.
 */
#include "data/readmodels/PrescriptionReadModel.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/repositories/ChildRepositories.h"
#include "model/DomainRules.h"
#include "data/repositories/EntityRepository.h"
#include "data/readmodels/ReadModelStreams.h"
#include "db/TableDaos.h"
#include "db/TableWatch.h"
#include "model/TextForm.h"

namespace tolvane {

namespace {

// Keeps the order of the remaining rows. The table queries below pass through it because the join
// itself doesn't look at the deleted flag.
template <class T>
QList<T> withoutDeleted(const QList<T>& rows) {
  QList<T> live;
  live.reserve(rows.size());
  for (const T& row : rows)
    if (!row.deleted) live.append(row);
  return live;
}

}  // namespace

// Only the prescription goes into the text: two items that differ just in appointments or
// treatments give the same one. The prescription pointer must be set, as it is in every item built
// here.
QString recordText(const PrescriptionWithDetails& value) {
  return records::TextForm("PrescriptionWithDetails").add("prescription", *value.prescription).done();
}

namespace {

// A plain row is copied into a new shared one; the overload for shared rows hands back the
// existing pointer, so that list's items share the prescription instead of copying it.
SharedRow<Prescription> rowOf(const Prescription& p) { return SharedRow<Prescription>(p); }
const Shared<Prescription>& rowOf(const Shared<Prescription>& p) { return p; }

// Over a list of prescriptions or of shared ones.
template <class Prescriptions>
PrescriptionItems buildWithDetails(const SharedList<Appointment>& appointments,
                                   const QList<PrescriptionTreatment>& links, const Prescriptions& prescriptions,
                                   const QList<Treatment>& treatments) {
  // Points into `treatments`, which must stay unchanged while the map is in use. Treatments
  // without an id can't be linked and are left out.
  QHash<qint64, const Treatment*> treatmentsById;
  treatmentsById.reserve(treatments.size());
  for (const Treatment& t : treatments)
    if (t.id) treatmentsById.insert(*t.id, &t);

  // What the links of one prescription add up to; both maps are keyed by treatment id.
  struct Links {
    QList<Treatment> treatments;
    QHash<qint64, qint64> counts;
    QHash<qint64, QString> roles;
  };
  QHash<qint64, Links> linksOf;
  // A link whose treatment isn't in the list is dropped whole, so counts and roles never name a
  // treatment missing from the item.
  for (const PrescriptionTreatment& link : links) {
    const Treatment* t = treatmentsById.value(link.treatmentId, nullptr);
    if (!t) continue;
    Links& entry = linksOf[link.prescriptionId];
    entry.treatments.append(*t);
    // With two links to the same treatment the later count wins while the treatment is listed
    // twice: links (7, 3, count 6) and (7, 3, count 4) give prescription 7 two entries of
    // treatment 3 and the count 4.
    entry.counts.insert(link.treatmentId, link.count);
    // An empty role is not stored, so a key in `roles` always has text; an earlier role of the
    // same treatment stays.
    if (link.remedyRole && !link.remedyRole->isEmpty()) entry.roles.insert(link.treatmentId, *link.remedyRole);
  }

  // Each prescription's list at its own size: grown by appending, the
  // lists of the whole practice (about 200,000 shared appointments) kept a
  // quarter more room than they hold.
  QHash<qint64, qsizetype> bookedOn;
  for (const Shared<Appointment>& a : appointments)
    if (a->prescriptionId) ++bookedOn[*a->prescriptionId];
  QHash<qint64, SharedRows<Appointment>> appointmentsOf;
  appointmentsOf.reserve(bookedOn.size());
  // Creates each list with its final capacity. With three appointments on prescription 7 it
  // reserves three places, and the second pass fills exactly those, in the order of the input.
  for (auto it = bookedOn.cbegin(); it != bookedOn.cend(); ++it) appointmentsOf[it.key()].reserve(it.value());
  for (const Shared<Appointment>& a : appointments)
    if (a->prescriptionId) appointmentsOf[*a->prescriptionId].append(a);

  QList<Shared<PrescriptionWithDetails>> out;
  out.reserve(prescriptions.size());
  for (const auto& row : prescriptions) {
    PrescriptionWithDetails item;
    item.prescription = rowOf(row);
    const Prescription& p = *item.prescription;
    // A prescription without an id still gets its item, with empty lists, so the result has one
    // item per input row in the same order.
    if (p.id) {
      item.appointments = appointmentsOf.value(*p.id);
      if (const auto l = linksOf.constFind(*p.id); l != linksOf.cend()) {
        item.treatments = l->treatments;
        item.treatmentCounts = l->counts;
        item.remedyRoles = l->roles;
      }
    }
    out.append(std::make_shared<const PrescriptionWithDetails>(std::move(item)));
  }
  return PrescriptionItems(std::move(out));
}

}  // namespace

PrescriptionItems buildPrescriptionsWithDetails(const SharedList<Appointment>& appointments,
                                                const QList<PrescriptionTreatment>& links,
                                                const QList<Prescription>& prescriptions,
                                                const QList<Treatment>& treatments) {
  return buildWithDetails(appointments, links, prescriptions, treatments);
}

PrescriptionItems buildPrescriptionsWithDetails(const SharedList<Appointment>& appointments,
                                                const QList<PrescriptionTreatment>& links,
                                                const SharedList<Prescription>& prescriptions,
                                                const QList<Treatment>& treatments) {
  return buildWithDetails(appointments, links, prescriptions, treatments);
}

PrescriptionHasAppointmentsException::PrescriptionHasAppointmentsException(int count)
    : std::runtime_error("PrescriptionHasAppointmentsException: " + std::to_string(count) + " Termine"),
      count_(count) {}

// Backend first: a failing call or remaining appointments throw before a local row is touched, and
// false means the backend reported no deletion. The repository must outlive the task, since its
// DAOs are used after the wait.
QCoro::Task<bool> PrescriptionRepository::deletePrescription(qint64 prescriptionId, bool withAppointments) {
  BackendClient& client = entities_->client();
  const Json params{{"p_prescription_id", prescriptionId}, {"p_with_appointments", withAppointments}};
  const Json answer = co_await client.rpc(QStringLiteral("delete_prescription"), params);
  // An answer that isn't an object, or lacks the field, counts as nothing remaining; the check of
  // `deleted` below then decides.
  const Json remaining = answer.is_object() ? answer.value("remaining_appointments", Json(0)) : Json(0);
  if (remaining.is_number_integer() && remaining.get<qint64>() > 0)
    throw PrescriptionHasAppointmentsException(int(remaining.get<qint64>()));
  // Only the boolean true counts, not 1 or a text.
  const bool deleted = answer.is_object() && answer.value("deleted", Json(false)) == Json(true);
  if (!deleted) co_return false;
  // The local copy follows now; the synchronisation brings the same.
  try {
    for (Prescription p : prescriptionDao_->findByIds({prescriptionId})) {
      p.deleted = true;
      prescriptionDao_->insertOrReplace(p);
    }
    for (Appointment a : appointmentDao_->findAll()) {
      // An appointment without a prescription differs from every id, so it is skipped here too.
      if (a.prescriptionId != prescriptionId || a.deleted) continue;
      // A cancelled appointment survives and only loses its link; any other goes with the
      // prescription.
      if (isCanceledStatus(a))
        a.prescriptionId.reset();
      else
        a.deleted = true;
      appointmentDao_->insertOrReplace(a);
    }
  } catch (const std::exception& e) {
    // Logged, not rethrown: the backend has already deleted the prescription, so the result stays
    // true.
    log(QStringLiteral("⚠️ deletePrescription: local rows not updated: ") + QString::fromUtf8(e.what()));
  }
  co_return true;
}

PrescriptionRepository::PrescriptionRepository(EntityRepository& entities, JoinTableRepository& joins,
                                               const StreamCombiner& combiner, db::PrescriptionDao& prescriptions,
                                               db::AppointmentDao& appointments)
    : entities_(&entities),
      joins_(&joins),
      combiner_(&combiner),
      prescriptionDao_(&prescriptions),
      appointmentDao_(&appointments) {}

Stream<PrescriptionItems> PrescriptionRepository::watchPrescriptionsWithDetails() {
  // The shared rows themselves: a list of copies of every prescription
  // beside them would only be held for this combination.
  Stream<SharedList<Prescription>> source = entities_->watchAllShared<Prescription>();
  // The source is compared as well because the entity repository may hand out a new stream; the
  // kept combination would then go on following the old one.
  if (memoised_ && memoisedSource_ && memoisedSource_->isSameStream(source)) return *memoised_;
  keepAlive_.cancel();
  // Copied before `source` is moved away below, for the comparison at the next call.
  memoisedSource_ = source;
  memoised_ = StreamCombiner::shareLatest(combinePrescriptions(entities_->watchAllShared<Appointment>(), std::move(source)));
  // Keeps the combination running for the whole run: later screens get the
  // current list at once.
  keepAlive_ = memoised_->listen([](const PrescriptionItems&) {}, [](std::exception_ptr) {});
  return *memoised_;
}

void PrescriptionRepository::resetStreams() {
  // Without this the listener would keep the dropped combination running.
  keepAlive_.cancel();
  memoised_.reset();
  memoisedSource_.reset();
}

Stream<PrescriptionItems> PrescriptionRepository::combinePrescriptions(
    Stream<SharedList<Appointment>> appointments, Stream<QList<Prescription>> prescriptions) {
  return combinePrescriptions(std::move(appointments),
                              prescriptions.map([](const QList<Prescription>& rows) { return shareEach(rows); }));
}

Stream<PrescriptionItems> PrescriptionRepository::combinePrescriptions(
    Stream<SharedList<Appointment>> appointments, Stream<SharedList<Prescription>> prescriptions) {
  // The lambda takes the primary rows first, then the others in the order of the tuple; both
  // orders must change together.
  return combiner_->combineInto<PrescriptionItems>(
      QStringLiteral("prescriptions"), std::move(prescriptions),
      std::tuple{joins_->watchAll<PrescriptionTreatment>(), std::move(appointments), entities_->watchAll<Treatment>()},
      [](SharedList<Prescription> primary, QList<PrescriptionTreatment> links, SharedList<Appointment> booked,
         QList<Treatment> treatments) -> QCoro::Task<PrescriptionItems> {
        co_return buildPrescriptionsWithDetails(booked, links, primary, treatments);
      });
}

Stream<std::optional<PrescriptionWithDetails>> PrescriptionRepository::watchPrescriptionWithDetails(
    qint64 prescriptionId) {
  // Local copies of the pointers keep `this` out of the closure, so the stream relies on the
  // objects pointed to, not on this repository.
  EntityRepository* entities = entities_;
  JoinTableRepository* joins = joins_;
  const StreamCombiner* combiner = combiner_;
  db::AppointmentDao* appointments = appointmentDao_;
  return perListener<std::optional<PrescriptionWithDetails>>([=] {
    return combiner->combineSingle<PrescriptionWithDetails>(
        QStringLiteral("prescription"), entities->watchEntityById<Prescription>(prescriptionId),
        std::tuple{joins->watchAll<PrescriptionTreatment>(),
                   appointments->watchByPrescriptionId(prescriptionId).map(&withoutDeleted<Appointment>),
                   entities->watchAll<Treatment>()},
        [](std::optional<Prescription> prescription, QList<PrescriptionTreatment> links, QList<Appointment> booked,
           QList<Treatment> treatments) -> QCoro::Task<std::optional<PrescriptionWithDetails>> {
          if (!prescription) co_return std::nullopt;
          // One prescription in gives exactly one item out, so front() exists; the shared item is
          // copied into the optional.
          co_return *buildPrescriptionsWithDetails(booked, links, {*prescription}, treatments).front();
        });
  });
}

Stream<PrescriptionItems> PrescriptionRepository::watchByPatient(qint64 patientId) {
  db::PrescriptionDao* prescriptions = prescriptionDao_;
  db::AppointmentDao* appointments = appointmentDao_;
  // Unlike the single-prescription stream this closure holds `this`, for combinePrescriptions, so
  // the repository must outlive it.
  return perListener<PrescriptionItems>([this, prescriptions, appointments, patientId] {
    auto own = prescriptions->watchByPatientId(patientId).map(&withoutDeleted<Prescription>);
    // A change of the prescription table re-runs the query but delivers
    // only when the set of appointment ids changed.
    auto booked = db::watchTables<Appointment>(
                      appointments->appDatabase(),
                      [appointments, patientId] { return appointments->ofPatientOrPrescriptions(patientId); },
                      {QStringLiteral("appointment")}, {QStringLiteral("prescription")},
                      std::function<std::optional<qint64>(const Appointment&)>(
                          [](const Appointment& a) { return a.id; }))
                      .map([](const QList<Appointment>& rows) { return shareEach(withoutDeleted(rows)); });
    return combinePrescriptions(std::move(booked), std::move(own));
  });
}

}  // namespace tolvane
