#pragma once
// The look-ups of one appointment build (the related rows by id, the
// treatment lists, the group-wide marks) and the mapping of appointment rows
// to their items over them, in ranges side by side for a long list. Used by
// AppointmentDetailsBuilder only; they read their inputs and keep nothing.

#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/AppointmentOrder.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane::appointment_build {

// The treatments of each appointment, for a build over every appointment:
// sorted by appointment id with each distinct list held once, 16 bytes an
// appointment where a hash node took about 36 (7 MB for 200,000, beside the
// finished items at the end of the build).
struct TreatmentListTable {
  std::vector<std::pair<qint64, qint32>> byAppointment;  // by id, into `lists`
  std::vector<CompactSharedList<Treatment>> lists;  // each handed to every item that names it

  const CompactSharedList<Treatment>* find(qint64 appointmentId) const {
    const auto it = std::lower_bound(byAppointment.begin(), byAppointment.end(), appointmentId,
                                     [](const std::pair<qint64, qint32>& e, qint64 id) { return e.first < id; });
    if (it == byAppointment.end() || it->first != appointmentId) return nullptr;
    return &lists[std::size_t(it->second)];
  }
};

// The lookups of one combination. A full build fills them from every row;
// an incremental one only with what its dirty appointments need, with the
// patient-wide and prescription-wide values worked out over the complete
// appointment groups of those appointments' patients and prescriptions.
struct Joins {
  bool roomManagement = false;
  std::optional<bool> gkvEnabled;
  // One handle per room, therapist, patient and complaint, copied into
  // every item that names it.
  QHash<qint64, CompactSharedOptional<Room>> rooms;
  QHash<qint64, CompactShared<Therapist>> therapists;
  QHash<qint64, CompactShared<Patient>> patientRows;
  QHash<qint64, const Treatment*> treatments;
  PrescriptionDigestLookup prescriptions;
  QHash<qint64, QList<CompactSharedOptional<Complaint>>> complaints;  // newest first
  QHash<qint64, QSet<qint64>> upcomingClauses;
  UnitPositionTable positions;
  QHash<qint64, qint64> firstPerPrescription;
  FirstAndLastAppointments firstAndLast;
  TreatmentListTable treatmentsOf;
};

// Which rows an incremental build needs; none of the filters means every
// row (the full build).
struct JoinFilter {
  const QSet<qint64>* patients = nullptr;
  const QSet<qint64>* prescriptions = nullptr;
  const QSet<qint64>* appointments = nullptr;
  // The related rows by id, when the caller keeps them: the few rows a
  // filter lets through are looked up instead of walking every row.
  const QHash<qint64, Shared<Patient>>* patientIndex = nullptr;
  const PrescriptionDigestLookup* prescriptionIndex = nullptr;
  const QHash<qint64, QList<const AppointmentTreatment*>>* linkIndex = nullptr;
};

// `groupAppointments` must hold every appointment of each patient and
// prescription the filter lets through (all appointments for a full build).
// `beside`: the ordering of the group and the group-wide marks run on
// threads of their own while this one makes the look-ups (a long list).
Joins makeJoins(const QList<const Appointment*>& groupAppointments, const AppointmentRelatedData& related,
                QHash<qint64, QSet<qint64>> upcomingClauses, const JoinFilter& filter, bool beside = false);

template <class L>
QHash<qint64, QSet<qint64>> upcomingOf(const L& appointments, const AppointmentRelatedData& related,
                                       const DateTime& now) {
  if (!related.consentRules) return {};
  return upcomingClauseTreatmentIds(*related.consentRules, related.appointmentTreatments, appointments, now);
}

// One appointment with its details; none when it cannot be joined.
std::optional<AppointmentWithDetails> detailsOf(const Shared<Appointment>& a, Joins& j,
                                                const AppointmentRelatedData& related,
                                                const DateTime& now);

using MadeItem = std::shared_ptr<AppointmentWithDetails>;

// Whether a full build of `rows` rows works on threads beside this one.
bool spreadsOver(const FullBuildSpread& spread, qsizetype rows);

// Every row's item in row order (empty where a row cannot be joined): a
// long list in ranges side by side, the missing fields filled in here
// afterwards in row order. `beside` (optional) runs on this thread meanwhile; it
// must not touch what the ranges read.
std::vector<MadeItem> mapAll(const SharedList<Appointment>& rows, Joins& j, const AppointmentRelatedData& related,
                             const DateTime& now,
                             const FullBuildSpread& spread, const std::function<void()>& beside);

}  // namespace tolvane::appointment_build
