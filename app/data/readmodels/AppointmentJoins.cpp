#include "data/readmodels/AppointmentJoins.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <type_traits>

namespace tolvane::appointment_build {

namespace {

const CompactShared<Patient>& placeholderPatient() {
  static const CompactShared<Patient> placeholder(std::make_shared<const Patient>(blockerPlaceholderPatient()));
  return placeholder;
}

// The complaints of each patient, newest first, each in one handle for all
// the items that show it.
QHash<qint64, QList<CompactSharedOptional<Complaint>>> complaintHandles(const QList<PainArea>& complaints) {
  QHash<qint64, QList<CompactSharedOptional<Complaint>>> out;
  const QHash<qint64, QList<Shared<Complaint>>> shared = sharedComplaintsByPatientNewestFirst(complaints);
  out.reserve(shared.size());
  for (auto it = shared.cbegin(); it != shared.cend(); ++it) {
    QList<CompactSharedOptional<Complaint>>& own = out[it.key()];
    own.reserve(it->size());
    for (const Shared<Complaint>& c : *it) own.append(c);
  }
  return out;
}

bool passes(const QSet<qint64>* only, qint64 id) { return !only || only->contains(id); }

// `work` on a thread of its own; on this thread, when its value is taken,
// if no thread can be started.
template <class F>
std::future<std::invoke_result_t<F&>> onThreadOfItsOwn(F work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

// The related rows by id, as far as `filter` lets them through. Every join
// is one hash look-up.
void joinRelatedRows(Joins& j, const AppointmentRelatedData& related, const JoinFilter& filter) {
  // Therapists and patients are shared by all items that name them.
  j.rooms.reserve(related.rooms.size());
  for (const Room& r : related.rooms)
    if (r.id) j.rooms.insert(*r.id, CompactSharedOptional<Room>(r));
  j.therapists.reserve(related.therapists.size());
  for (const Therapist& t : related.therapists)
    if (t.id) j.therapists.insert(*t.id, CompactShared<Therapist>(std::make_shared<const Therapist>(t)));
  if (filter.patients && filter.patientIndex) {
    for (const qint64 id : *filter.patients)
      if (const auto p = filter.patientIndex->constFind(id); p != filter.patientIndex->cend())
        j.patientRows.insert(id, CompactShared<Patient>(p.value()));
  } else {
    if (!filter.patients) j.patientRows.reserve(related.patients.size());
    for (const Shared<Patient>& p : related.patients)
      if (p->id && passes(filter.patients, *p->id)) j.patientRows.insert(*p->id, CompactShared<Patient>(p));
  }
  j.treatments.reserve(related.treatments.size());
  for (const Treatment& t : related.treatments)
    if (t.id) j.treatments.insert(*t.id, &t);
  if (!filter.prescriptions) {
    j.prescriptions = prescriptionDigestsById(related.prescriptionDigests);
  } else if (filter.prescriptionIndex) {
    for (const qint64 id : *filter.prescriptions)
      if (const auto p = filter.prescriptionIndex->constFind(id); p != filter.prescriptionIndex->cend())
        j.prescriptions.insert(id, *p);
  } else {
    for (const Shared<PrescriptionDigest>& p : related.prescriptionDigests)
      if (p->id && filter.prescriptions->contains(*p->id)) j.prescriptions.insert(*p->id, PrescriptionDigestRef(&p));
  }

  if (!filter.patients) {
    j.complaints = complaintHandles(related.complaints);
  } else {
    QList<PainArea> own;
    for (const PainArea& c : related.complaints)
      if (filter.patients->contains(c.patientId)) own.append(c);
    j.complaints = complaintHandles(own);
  }
}

// The treatments of each appointment, in link order.
void joinTreatmentLists(Joins& j, const AppointmentRelatedData& related, const JoinFilter& filter) {
  // Appointments booked with the same treatments share one list of them:
  // most appointments of a practice name the same one or two, and a list of
  // its own in each of 200,000 items held about 300 bytes each.
  QHash<qint64, QList<qint64>> treatmentIdsOf;
  auto join = [&j, &treatmentIdsOf](const AppointmentTreatment& link) {
    if (j.treatments.contains(link.treatmentId)) treatmentIdsOf[link.appointmentId].append(link.treatmentId);
  };
  if (filter.appointments && filter.linkIndex) {
    for (const qint64 id : *filter.appointments)
      if (const auto links = filter.linkIndex->constFind(id); links != filter.linkIndex->cend())
        for (const AppointmentTreatment* link : *links) join(*link);
  } else {
    for (const AppointmentTreatment& link : related.appointmentTreatments)
      if (passes(filter.appointments, link.appointmentId)) join(link);
  }
  QHash<QList<qint64>, qint32> listOfIds;
  j.treatmentsOf.byAppointment.reserve(std::size_t(treatmentIdsOf.size()));
  for (auto it = treatmentIdsOf.cbegin(); it != treatmentIdsOf.cend(); ++it) {
    auto slot = listOfIds.constFind(it.value());
    if (slot == listOfIds.cend()) {
      QList<Treatment> list;
      for (const qint64 id : it.value()) list.append(*j.treatments.value(id));
      slot = listOfIds.insert(it.value(), qint32(j.treatmentsOf.lists.size()));
      j.treatmentsOf.lists.emplace_back(std::move(list));
    }
    j.treatmentsOf.byAppointment.emplace_back(it.key(), *slot);
  }
  std::sort(j.treatmentsOf.byAppointment.begin(), j.treatmentsOf.byAppointment.end());
}

}  // namespace

Joins makeJoins(const QList<const Appointment*>& groupAppointments, const AppointmentRelatedData& related,
                QHash<qint64, QSet<qint64>> upcomingClauses, const JoinFilter& filter, bool beside) {
  Joins j;
  std::future<QList<const Appointment*>> ordering;
  if (beside)
    ordering = onThreadOfItsOwn([&groupAppointments] { return activeInAppointmentOrder(groupAppointments); });
  j.roomManagement = related.officeFlags.roomManagementEnabled.value_or(false);
  j.gkvEnabled = related.officeFlags.gkvEnabled;

  joinRelatedRows(j, related, filter);
  j.upcomingClauses = std::move(upcomingClauses);

  // The group-wide marks from one ordering of the group. The threads beside
  // read the ordering and the prescriptions, which stay as they are until
  // their values are taken.
  const QList<const Appointment*> active =
      beside ? ordering.get() : activeInAppointmentOrder(groupAppointments);
  std::future<UnitPositionTable> positions;
  std::future<FirstAndLastAppointments> firstAndLast;
  if (beside) {
    positions = onThreadOfItsOwn([&active, &prescriptions = std::as_const(j.prescriptions)] {
      return UnitPositionTable::inOrder(active, prescriptions);
    });
    firstAndLast = onThreadOfItsOwn([&active, &related] {
      return firstAndLastInOrder(active, related.patientsWithEarlierAppointments);
    });
  } else {
    j.positions = UnitPositionTable::inOrder(active, j.prescriptions);
    j.firstAndLast = firstAndLastInOrder(active, related.patientsWithEarlierAppointments);
  }
  j.firstPerPrescription = firstPerPrescriptionInOrder(active);

  joinTreatmentLists(j, related, filter);
  if (beside) {
    j.positions = positions.get();
    j.firstAndLast = firstAndLast.get();
  }
  return j;
}

namespace {

// One appointment with its details but the missing prescription fields;
// none when it cannot be joined. It only reads the joins, so that ranges of
// rows can be mapped side by side. `labelsDue`: the item is the first of its
// prescription, the only one the missing fields can go on.
std::optional<AppointmentWithDetails> joinedDetailsOf(const Shared<Appointment>& row, const Joins& j,
                                                      const AppointmentRelatedData& related, const DateTime& now,
                                                      bool& labelsDue) {
  labelsDue = false;
  const Appointment& a = *row;
  const auto therapist = j.therapists.constFind(a.therapistId);
  if (therapist == j.therapists.cend()) return std::nullopt;
  AppointmentWithDetails item;
  item.appointment = row;  // the row itself, not a copy
  item.therapist = *therapist;
  if (j.roomManagement && a.roomId) {
    if (const auto r = j.rooms.constFind(*a.roomId); r != j.rooms.cend()) item.room = *r;
  }
  if (a.blocker) {
    item.patient = placeholderPatient();
    return item;
  }
  const auto patient = j.patientRows.constFind(a.patientId);
  if (patient == j.patientRows.cend()) return std::nullopt;
  item.patient = *patient;
  const PrescriptionDigestRef booked =
      a.prescriptionId ? j.prescriptions.value(*a.prescriptionId) : PrescriptionDigestRef();
  const PrescriptionDigest* prescription = booked.get();
  if (a.id) {
    if (const CompactSharedList<Treatment>* t = j.treatmentsOf.find(*a.id)) item.treatments = *t;
    item.unitPosition = j.positions.find(*a.id);
  }
  if (const auto c = j.complaints.constFind(a.patientId); c != j.complaints.cend())
    if (const CompactSharedOptional<Complaint>* shown = complaintForAppointment(*c, a.end)) item.complaint = *shown;
  item.isFirstOfPatient = j.firstAndLast.isFirstOfPatient(a);
  item.isLastOfPatient = j.firstAndLast.isLastOfPatient(a);
  item.anamnesisDue = isAnamnesisDue(a.prescriptionId, prescription);
  item.consentMissing =
      isConsentMissing(a.patientId, related.patientsWithCompleteBaseConsent, related.consentRules, j.upcomingClauses);
  item.prescriptionIncomplete = isPrescriptionIncomplete(a.prescriptionId, prescription);
  item.heldEmailPending = isHeldEmailPending(a, *item.patient, related.heldEmailAppointmentIds);
  // Shared with the prescription's other appointments; its labels shown
  // only once `fillMissingFields` finds the item the first of them.
  item.prescription = booked.shared();
  item.coPaymentDue = isCoPaymentDueOn(j.gkvEnabled, item.patient.get(), prescription, now);
  if (a.prescriptionId && a.id) {
    const auto first = j.firstPerPrescription.constFind(*a.prescriptionId);
    labelsDue = first != j.firstPerPrescription.cend() && *first == *a.id;
  }
  return item;
}

// The labels stand in the digest for either setting of the statutory
// switch (which counts as on when not given); the item names the list.
void fillMissingFields(AppointmentWithDetails& item, const Joins& j) {
  item.prescriptionLabels = AppointmentWithDetails::kNoLabels;
  if (!item.prescription || !carriesPrescriptionLabels(item.appointment, j.firstPerPrescription)) return;
  item.prescriptionLabels = j.gkvEnabled.value_or(true) ? AppointmentWithDetails::kLabelsWithGkv
                                                        : AppointmentWithDetails::kLabelsWithoutGkv;
}

}  // namespace

std::optional<AppointmentWithDetails> detailsOf(const Shared<Appointment>& a, Joins& j,
                                                const AppointmentRelatedData& related,
                                                const DateTime& now) {
  bool labelsDue = false;
  std::optional<AppointmentWithDetails> item = joinedDetailsOf(a, j, related, now, labelsDue);
  if (item && labelsDue) fillMissingFields(*item, j);
  return item;
}

bool spreadsOver(const FullBuildSpread& spread, qsizetype rows) {
  return spread.ranges > 1 && rows >= std::max<qsizetype>(spread.minRows, 2);
}

namespace {

// The items of rows [from, to), one per row (empty for a row that cannot be
// joined), and the rows whose items wait for their missing fields.
struct MappedRange {
  std::vector<MadeItem> items;
  std::vector<qsizetype> labelsDue;
};

MappedRange mapRange(const SharedList<Appointment>& rows, qsizetype from, qsizetype to, const Joins& j,
                     const AppointmentRelatedData& related, const DateTime& now) {
  MappedRange out;
  out.items.reserve(std::size_t(to - from));
  for (qsizetype r = from; r < to; ++r) {
    bool labelsDue = false;
    std::optional<AppointmentWithDetails> item = joinedDetailsOf(rows[r], j, related, now, labelsDue);
    if (!item) {
      out.items.emplace_back();
      continue;
    }
    out.items.push_back(std::make_shared<AppointmentWithDetails>(std::move(*item)));
    if (labelsDue) out.labelsDue.push_back(r);
  }
  return out;
}

}  // namespace

std::vector<MadeItem> mapAll(const SharedList<Appointment>& rows, Joins& j, const AppointmentRelatedData& related,
                             const DateTime& now,
                             const FullBuildSpread& spread, const std::function<void()>& beside) {
  const qsizetype n = rows.size();
  const qsizetype ranges = spreadsOver(spread, n) ? std::min<qsizetype>(spread.ranges, n) : 1;
  std::vector<MadeItem> items;
  if (ranges == 1) {
    if (beside) beside();
    items.reserve(std::size_t(n));
    for (const Shared<Appointment>& row : rows) {
      std::optional<AppointmentWithDetails> item = detailsOf(row, j, related, now);
      items.push_back(item ? std::make_shared<AppointmentWithDetails>(std::move(*item)) : MadeItem());
    }
    return items;
  }
  auto startOf = [n, ranges](qsizetype range) { return n * range / ranges; };
  const Joins& joins = j;
  // With work of its own this thread takes no range.
  const qsizetype firstBeside = beside ? 0 : 1;
  std::vector<std::future<MappedRange>> later;
  later.reserve(std::size_t(ranges - firstBeside));
  for (qsizetype range = firstBeside; range < ranges; ++range)
    later.push_back(onThreadOfItsOwn([&rows, &joins, &related, &now, from = startOf(range), to = startOf(range + 1)] {
      return mapRange(rows, from, to, joins, related, now);
    }));
  std::vector<MappedRange> mapped;
  mapped.reserve(std::size_t(ranges));
  if (beside) {
    beside();
  } else {
    mapped.push_back(mapRange(rows, 0, startOf(1), joins, related, now));
  }
  for (std::future<MappedRange>& range : later) mapped.push_back(range.get());
  items.reserve(std::size_t(n));
  for (MappedRange& range : mapped) {
    items.insert(items.end(), std::make_move_iterator(range.items.begin()), std::make_move_iterator(range.items.end()));
    range.items = {};
  }
  for (const MappedRange& range : mapped)
    for (const qsizetype r : range.labelsDue) fillMissingFields(*items[std::size_t(r)], j);
  return items;
}

}  // namespace tolvane::appointment_build
