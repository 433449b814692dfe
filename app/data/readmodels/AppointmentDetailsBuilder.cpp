#include "data/readmodels/AppointmentDetailsBuilder.h"

#include "data/readmodels/AppointmentOrder.h"

#include "core/Allocator.h"

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <system_error>
#include <type_traits>
#include <vector>

namespace tolvane {

namespace {

bool sameCalendarDay(const DateTime& a, const DateTime& b) {
  const DateTime x = a.toLocal();
  const DateTime y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

const std::shared_ptr<const Patient>& placeholderPatient() {
  static const auto placeholder = std::make_shared<const Patient>(blockerPlaceholderPatient());
  return placeholder;
}

// The treatments of each appointment, for a build over every appointment:
// sorted by appointment id with each distinct list held once, 16 bytes an
// appointment where a hash node took about 36 (7 MB for 200,000, beside the
// finished items at the end of the build).
struct TreatmentListTable {
  std::vector<std::pair<qint64, qint32>> byAppointment;  // by id, into `lists`
  std::vector<QList<Treatment>> lists;

  const QList<Treatment>* find(qint64 appointmentId) const {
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
  QHash<qint64, Shared<Room>> rooms;  // one shared copy per room for all its items
  QHash<qint64, std::shared_ptr<const Therapist>> therapists;
  QHash<qint64, const Shared<Patient>*> patientRows;
  QHash<qint64, const Treatment*> treatments;
  PrescriptionDigestLookup prescriptions;
  QHash<qint64, QList<Shared<Complaint>>> complaints;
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

// `groupAppointments` must hold every appointment of each patient and
// prescription the filter lets through (all appointments for a full build).
// `beside`: the ordering of the group and the group-wide marks run on
// threads of their own while this one makes the look-ups (a long list).
Joins makeJoins(const QList<const Appointment*>& groupAppointments, const AppointmentRelatedData& related,
                QHash<qint64, QSet<qint64>> upcomingClauses, const JoinFilter& filter, bool beside = false) {
  Joins j;
  std::future<QList<const Appointment*>> ordering;
  if (beside)
    ordering = onThreadOfItsOwn([&groupAppointments] { return activeInAppointmentOrder(groupAppointments); });
  j.roomManagement = related.officeFlags.roomManagementEnabled.value_or(false);
  j.gkvEnabled = related.officeFlags.gkvEnabled;

  // Every join is one hash look-up. Therapists and patients are shared by
  // all items that name them.
  j.rooms.reserve(related.rooms.size());
  for (const Room& r : related.rooms)
    if (r.id) j.rooms.insert(*r.id, std::make_shared<const Room>(r));
  j.therapists.reserve(related.therapists.size());
  for (const Therapist& t : related.therapists)
    if (t.id) j.therapists.insert(*t.id, std::make_shared<const Therapist>(t));
  if (filter.patients && filter.patientIndex) {
    for (const qint64 id : *filter.patients)
      if (const auto p = filter.patientIndex->constFind(id); p != filter.patientIndex->cend())
        j.patientRows.insert(id, &p.value());
  } else {
    if (!filter.patients) j.patientRows.reserve(related.patients.size());
    for (const Shared<Patient>& p : related.patients)
      if (p->id && passes(filter.patients, *p->id)) j.patientRows.insert(*p->id, &p);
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
      if (p->id && filter.prescriptions->contains(*p->id)) j.prescriptions.insert(*p->id, p.get());
  }

  if (!filter.patients) {
    j.complaints = sharedComplaintsByPatientNewestFirst(related.complaints);
  } else {
    QList<PainArea> own;
    for (const PainArea& c : related.complaints)
      if (filter.patients->contains(c.patientId)) own.append(c);
    j.complaints = sharedComplaintsByPatientNewestFirst(own);
  }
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

  // The treatments of each appointment, in link order. Appointments booked
  // with the same treatments share one list of them: most appointments of a
  // practice name the same one or two, and a list of its own in each of
  // 200,000 items held about 300 bytes each.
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
      j.treatmentsOf.lists.push_back(std::move(list));
    }
    j.treatmentsOf.byAppointment.emplace_back(it.key(), *slot);
  }
  std::sort(j.treatmentsOf.byAppointment.begin(), j.treatmentsOf.byAppointment.end());
  if (beside) {
    j.positions = positions.get();
    j.firstAndLast = firstAndLast.get();
  }
  return j;
}

template <class L>
QHash<qint64, QSet<qint64>> upcomingOf(const L& appointments, const AppointmentRelatedData& related,
                                       const DateTime& now) {
  if (!related.consentRules) return {};
  return upcomingClauseTreatmentIds(*related.consentRules, related.appointmentTreatments, appointments, now);
}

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
  const Shared<Patient>* patient = j.patientRows.value(a.patientId, nullptr);
  if (!patient) return std::nullopt;
  item.patient = *patient;
  const PrescriptionDigest* prescription = prescriptionOf(a, j.prescriptions);
  if (a.id) {
    if (const QList<Treatment>* t = j.treatmentsOf.find(*a.id)) item.treatments = *t;
    item.unitPosition = j.positions.find(*a.id);
  }
  if (const auto c = j.complaints.constFind(a.patientId); c != j.complaints.cend())
    item.complaint = sharedComplaintForAppointment(*c, a.end);
  item.isFirstOfPatient = j.firstAndLast.isFirstOfPatient(a);
  item.isLastOfPatient = j.firstAndLast.isLastOfPatient(a);
  item.anamnesisDue = isAnamnesisDue(a.prescriptionId, prescription);
  item.consentMissing =
      isConsentMissing(a.patientId, related.patientsWithCompleteBaseConsent, related.consentRules, j.upcomingClauses);
  item.prescriptionIncomplete = isPrescriptionIncomplete(a.prescriptionId, prescription);
  item.heldEmailPending = isHeldEmailPending(a, *item.patient, related.heldEmailAppointmentIds);
  if (prescription) {
    item.prescriptionFormType = prescription->formType;
    item.prescriptionInsuredType = prescription->insuredType;
  }
  item.coPaymentDue = isCoPaymentDueOn(j.gkvEnabled, item.patient.get(), prescription, now);
  if (a.prescriptionId && a.id) {
    const auto first = j.firstPerPrescription.constFind(*a.prescriptionId);
    labelsDue = first != j.firstPerPrescription.cend() && *first == *a.id;
  }
  return item;
}

void fillMissingFields(AppointmentWithDetails& item, const Joins& j) {
  item.missingPrescriptionFields =
      missingPrescriptionFieldLabels(item.appointment, j.firstPerPrescription, j.prescriptions, j.gkvEnabled);
}

// One appointment with its details; none when it cannot be joined.
std::optional<AppointmentWithDetails> detailsOf(const Shared<Appointment>& a, Joins& j,
                                                const AppointmentRelatedData& related,
                                                const DateTime& now) {
  bool labelsDue = false;
  std::optional<AppointmentWithDetails> item = joinedDetailsOf(a, j, related, now, labelsDue);
  if (item && labelsDue) fillMissingFields(*item, j);
  return item;
}

using MadeItem = std::shared_ptr<AppointmentWithDetails>;

// Whether a full build of `rows` rows works on threads beside this one.
bool spreadsOver(const FullBuildSpread& spread, qsizetype rows) {
  return spread.ranges > 1 && rows >= std::max<qsizetype>(spread.minRows, 2);
}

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

// Every row's item in row order (empty where a row cannot be joined): a
// long list in ranges side by side, the missing fields filled in here
// afterwards in row order. `beside` (optional) runs on this thread meanwhile; it
// must not touch what the ranges read.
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

// ---- Differences between the previous and the new inputs. Each may name
// more than what really changed (that only costs a rebuild), never less.

// The rows at the start and at the end of two lists that line up by key;
// the rows in between form the middle of each list.
struct Alignment {
  qsizetype prefix = 0;
  qsizetype suffix = 0;
};

template <class L>
constexpr bool kIsSharedList = false;
template <class T>
constexpr bool kIsSharedList<SharedList<T>> = true;

// `sameKey(x, y)`: the two rows stand for the same item. `L`: a QList or
// a SharedList, whose shared chunks line up at once.
template <class L, class SameKey>
Alignment align(const L& before, const L& after, SameKey sameKey) {
  const qsizetype shorter = std::min(before.size(), after.size());
  Alignment a;
  if constexpr (kIsSharedList<L>) {
    a.prefix = sharedPrefix(before, after);
    a.suffix = sharedSuffix(before, after, shorter - a.prefix);
  }
  while (a.prefix < shorter && sameKey(before[a.prefix], after[a.prefix])) ++a.prefix;
  // The prefix may have grown into the shared end: the two never overlap.
  a.suffix = std::min(a.suffix, shorter - a.prefix);
  while (a.suffix < shorter - a.prefix && sameKey(before[before.size() - 1 - a.suffix], after[after.size() - 1 - a.suffix]))
    ++a.suffix;
  return a;
}

template <class T>
bool sameId(const T& a, const T& b) {
  return a.id == b.id;
}

// Calls `pair(i, j)` for every lined-up pair of row indexes.
template <class L, class Pair>
void forLinedUp(const L& before, const L& after, const Alignment& al, Pair pair) {
  for (qsizetype i = 0; i < al.prefix; ++i) pair(i, i);
  for (qsizetype k = 1; k <= al.suffix; ++k) pair(before.size() - k, after.size() - k);
}

// Ids whose row differs, in tables joined by id where a later row with the
// same id replaces an earlier one.
template <class T>
QSet<qint64> changedIds(const QList<T>& before, const QList<T>& after) {
  QSet<qint64> out;
  if (before.isSharedWith(after)) return out;
  const Alignment al = align(before, after, &sameId<T>);
  forLinedUp(before, after, al, [&](qsizetype i, qsizetype j) {
    if (before[i].id && !(before[i] == after[j])) out.insert(*before[i].id);
  });
  QHash<qint64, const T*> was;
  QHash<qint64, const T*> is;
  for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i)
    if (before[i].id) was.insert(*before[i].id, &before[i]);
  for (qsizetype i = al.prefix; i < after.size() - al.suffix; ++i)
    if (after[i].id) is.insert(*after[i].id, &after[i]);
  for (auto it = was.cbegin(); it != was.cend(); ++it) {
    const T* now = is.value(it.key(), nullptr);
    if (!now || !(*now == *it.value())) out.insert(it.key());
  }
  for (auto it = is.cbegin(); it != is.cend(); ++it)
    if (!was.contains(it.key())) out.insert(it.key());
  return out;
}

// The same over shared rows: a row that is the very same object is equal
// without a look at its content.
template <class T>
QSet<qint64> changedIds(const SharedList<T>& before, const SharedList<T>& after) {
  QSet<qint64> out;
  if (before.isSharedWith(after)) return out;
  // A write of rows in their places (the common case): only the items
  // outside the chunks both lists share are compared.
  if (before.size() == after.size()) {
    bool inPlace = true;
    forEachDifferentItem(before, after, [&](qsizetype i) {
      const Shared<T>& x = before[i];
      const Shared<T>& y = after[i];
      if (!inPlace) return;
      if (x->id != y->id) {
        inPlace = false;
      } else if (x->id && !(*x == *y)) {
        out.insert(*x->id);
      }
    });
    if (inPlace) return out;
    out.clear();
  }
  const Alignment al =
      align(before, after, [](const Shared<T>& x, const Shared<T>& y) { return x == y || x->id == y->id; });
  forLinedUp(before, after, al, [&](qsizetype i, qsizetype j) {
    const Shared<T>& x = before[i];
    const Shared<T>& y = after[j];
    if (x != y && x->id && !(*x == *y)) out.insert(*x->id);
  });
  QHash<qint64, const T*> was;
  QHash<qint64, const T*> is;
  for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i)
    if (before[i]->id) was.insert(*before[i]->id, before[i].get());
  for (qsizetype i = al.prefix; i < after.size() - al.suffix; ++i)
    if (after[i]->id) is.insert(*after[i]->id, after[i].get());
  for (auto it = was.cbegin(); it != was.cend(); ++it) {
    const T* now = is.value(it.key(), nullptr);
    if (!now || (now != it.value() && !(*now == *it.value()))) out.insert(it.key());
  }
  for (auto it = is.cbegin(); it != is.cend(); ++it)
    if (!was.contains(it.key())) out.insert(it.key());
  return out;
}

// Groups (such as a patient's complaints) whose rows differ in content or
// order; `group` gives a row's group id.
template <class T, class Group>
QSet<qint64> changedGroups(const QList<T>& before, const QList<T>& after, Group group) {
  QSet<qint64> out;
  if (before.isSharedWith(after)) return out;
  const Alignment al = align(before, after, &sameId<T>);
  forLinedUp(before, after, al, [&](qsizetype i, qsizetype j) {
    if (before[i] == after[j]) return;
    out.insert(group(before[i]));
    out.insert(group(after[j]));
  });
  // Lined-up rows are equal (or their groups already named), so a group's
  // middle rows in order decide the rest.
  QHash<qint64, QList<const T*>> was;
  QHash<qint64, QList<const T*>> is;
  for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i) was[group(before[i])].append(&before[i]);
  for (qsizetype i = al.prefix; i < after.size() - al.suffix; ++i) is[group(after[i])].append(&after[i]);
  auto sameRows = [](const QList<const T*>& a, const QList<const T*>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const T* x, const T* y) { return *x == *y; });
  };
  for (auto it = was.cbegin(); it != was.cend(); ++it)
    if (!sameRows(it.value(), is.value(it.key()))) out.insert(it.key());
  for (auto it = is.cbegin(); it != is.cend(); ++it)
    if (!was.contains(it.key())) out.insert(it.key());
  return out;
}

// Ids in exactly one of the sets.
QSet<qint64> changedMembers(const QSet<qint64>& before, const QSet<qint64>& after) {
  QSet<qint64> out;
  if (before == after) return out;  // shared sets compare at once
  for (const qint64 id : before)
    if (!after.contains(id)) out.insert(id);
  for (const qint64 id : after)
    if (!before.contains(id)) out.insert(id);
  return out;
}

template <class V>
QSet<qint64> changedKeys(const QHash<qint64, V>& before, const QHash<qint64, V>& after) {
  QSet<qint64> out;
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    const auto other = after.constFind(it.key());
    if (other == after.cend() || !(*other == it.value())) out.insert(it.key());
  }
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    if (!before.contains(it.key())) out.insert(it.key());
  return out;
}

// The keys of one appointment row that decide which changes reach its item,
// read from the row whenever they are asked for: a copy of them per row
// beside the rows the state holds anyway was 13 MB for the calendar's
// 200,000 rows.
struct RowKeys {
  qint64 id = 0;
  qint64 patientId = 0;
  qint64 therapistId = 0;
  std::optional<qint64> prescriptionId;
  std::optional<qint64> roomId;
  bool blocker = false;
};

RowKeys keysOf(const Appointment& a) {
  return RowKeys{a.id.value_or(0), a.patientId, a.therapistId, a.prescriptionId, a.roomId, a.blocker};
}

// Rows by appointment id, by patient and by prescription.
struct RowIndex {
  bool valid = false;
  QHash<qint64, qsizetype> byId;
  QHash<qint64, std::vector<qsizetype>> byPatient;
  QHash<qint64, std::vector<qsizetype>> byPrescription;

  void build(const SharedList<Appointment>& rows) {
    byId.clear();
    byPatient.clear();
    byPrescription.clear();
    byId.reserve(rows.size());
    for (qsizetype j = 0; j < rows.size(); ++j) {
      const RowKeys k = keysOf(*rows[j]);
      byId.insert(k.id, qsizetype(j));
      byPatient[k.patientId].push_back(qsizetype(j));
      if (k.prescriptionId) byPrescription[*k.prescriptionId].push_back(qsizetype(j));
    }
    valid = true;
  }
  // Row `j` now has the keys `after` instead of `before` (same id).
  void rekey(qsizetype j, const RowKeys& before, const RowKeys& after) {
    auto move = [j](QHash<qint64, std::vector<qsizetype>>& index, const std::optional<qint64>& from,
                    const std::optional<qint64>& to) {
      if (from == to) return;
      if (from) {
        const auto it = index.find(*from);
        if (it != index.end()) {
          std::erase(it.value(), j);
          if (it.value().empty()) index.erase(it);
        }
      }
      if (to) index[*to].push_back(j);
    };
    move(byPatient, before.patientId, after.patientId);
    move(byPrescription, before.prescriptionId, after.prescriptionId);
  }
  // The rows of the ids in `keys`, appended to `out`.
  static void rowsOf(const QHash<qint64, std::vector<qsizetype>>& index, const QSet<qint64>& keys,
                     std::vector<qsizetype>& out) {
    for (const qint64 key : keys)
      if (const auto it = index.constFind(key); it != index.cend()) out.insert(out.end(), it->begin(), it->end());
  }
};

void sortUnique(std::vector<qsizetype>& rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

// A set of ids asked once per row: most asks are answered by its range.
class IdFilter {
 public:
  explicit IdFilter(const QSet<qint64>& ids) : ids_(&ids) {
    for (const qint64 id : ids) {
      min_ = std::min(min_, id);
      max_ = std::max(max_, id);
    }
  }
  bool contains(qint64 id) const { return id >= min_ && id <= max_ && ids_->contains(id); }
  bool contains(const std::optional<qint64>& id) const { return id && contains(*id); }

 private:
  const QSet<qint64>* ids_;
  qint64 min_ = std::numeric_limits<qint64>::max();
  qint64 max_ = std::numeric_limits<qint64>::min();
};

template <class T>
bool sameShared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  return a == b || (a && b && *a == *b);
}

bool sameComplaint(const SharedOptional<Complaint>& a, const SharedOptional<Complaint>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a.shared() == b.shared() || (a->id == b->id && a->patientId == b->patientId && a->officeId == b->officeId &&
                a->createdAt == b->createdAt && a->data == b->data);
}

QList<qint64> sortedIds(QList<qint64> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

ItemChanges changesOf(QList<qint64> changed, QList<qint64> added, QList<qint64> removed) {
  return ItemChanges{true, sortedIds(std::move(changed)), sortedIds(std::move(added)), sortedIds(std::move(removed))};
}

using ItemHandle = Shared<AppointmentWithDetails>;

// Compares a fully built list with the previous one by appointment id and
// puts the previous item in place of every equal new one; none when ids
// are missing or repeated on either side.
std::optional<ItemChanges> shareWithPrevious(const AppointmentItems& previous, QList<ItemHandle>& items) {
  QHash<qint64, qsizetype> was;
  was.reserve(previous.size());
  for (qsizetype i = 0; i < previous.size(); ++i) {
    const std::optional<qint64>& id = previous[i]->appointment->id;
    if (!id || was.contains(*id)) return std::nullopt;
    was.insert(*id, i);
  }
  QList<qint64> changed;
  QList<qint64> added;
  QSet<qint64> seen;
  seen.reserve(items.size());
  for (ItemHandle& item : items) {
    const std::optional<qint64>& id = item->appointment->id;
    if (!id || seen.contains(*id)) return std::nullopt;
    seen.insert(*id);
    const auto old = was.constFind(*id);
    if (old == was.cend()) {
      added.append(*id);
    } else if (sameAppointmentDetails(*previous[old.value()], *item)) {
      item = previous[old.value()];
    } else {
      changed.append(*id);
    }
  }
  QList<qint64> removed;
  for (auto it = was.cbegin(); it != was.cend(); ++it)
    if (!seen.contains(it.key())) removed.append(it.key());
  return changesOf(std::move(changed), std::move(added), std::move(removed));
}

}  // namespace

bool sameAppointmentDetails(const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
  return a.appointment == b.appointment && sameShared(a.therapist, b.therapist) && sameShared(a.patient, b.patient) &&
         a.treatments == b.treatments && sameComplaint(a.complaint, b.complaint) && a.room == b.room &&
         a.isFirstOfPatient == b.isFirstOfPatient && a.isLastOfPatient == b.isLastOfPatient &&
         a.anamnesisDue == b.anamnesisDue && a.consentMissing == b.consentMissing &&
         a.prescriptionIncomplete == b.prescriptionIncomplete && a.heldEmailPending == b.heldEmailPending &&
         a.prescriptionFormType == b.prescriptionFormType && a.prescriptionInsuredType == b.prescriptionInsuredType &&
         a.coPaymentDue == b.coPaymentDue && a.unitPosition == b.unitPosition &&
         a.missingPrescriptionFields == b.missingPrescriptionFields;
}

const Patient& blockerPlaceholderPatient() {
  static const Patient placeholder = [] {
    Patient p;
    p.firstName = QStringLiteral("Freier");
    p.lastName = QStringLiteral("Termin");
    p.officeId = 0;
    return p;
  }();
  return placeholder;
}

namespace {

// The related data with the prescriptions as digests only: those given,
// or `digests` made of the rows given whole (and the rows left out, as
// nothing reads them any more).
AppointmentRelatedData withPrescriptionDigests(const AppointmentRelatedData& given,
                                               const SharedList<PrescriptionDigest>& digests) {
  if (given.prescriptions.isEmpty()) return given;
  AppointmentRelatedData out = given;
  out.prescriptions = {};
  out.prescriptionDigests = digests;
  return out;
}

AppointmentRelatedData withPrescriptionDigests(const AppointmentRelatedData& given,
                                               const PrescriptionFieldCheckFn& fieldCheck) {
  if (given.prescriptions.isEmpty()) return given;
  return withPrescriptionDigests(given, prescriptionDigestsOf(given.prescriptions, fieldCheck));
}

}  // namespace

AppointmentItems buildAllAppointmentDetails(const QList<Appointment>& appointments,
                                            const AppointmentRelatedData& given,
                                            const PrescriptionFieldCheckFn& fieldCheck, const DateTime& now,
                                            FullBuildSpread spread) {
  const AppointmentRelatedData related = withPrescriptionDigests(given, fieldCheck);
  const SharedList<Appointment> shared = shareEach(appointments);
  QList<const Appointment*> rows;
  rows.reserve(shared.size());
  for (const Shared<Appointment>& a : shared) rows.append(a.get());
  Joins joins = makeJoins(rows, related, upcomingOf(appointments, related, now), {}, spreadsOver(spread, rows.size()));
  AppointmentItems::Builder out;
  for (MadeItem& item : mapAll(shared, joins, related, now, spread, {}))
    if (item) out.append(std::move(item));
  return out.take();
}

// ---------------------------------------------------------------------------

// The inputs of the last build. The lists share their data with the
// pipeline's own copies, so keeping them costs little.
struct AppointmentDetailsBuilder::State {
  SharedList<Appointment> appointments;
  AppointmentRelatedData related;
  DateTime now;
  // Per appointment row: the index of its item in `last_`, -1 when it was
  // left out.
  QList<qsizetype> itemOfRow;
  // The ids of `appointments`, each present and once only.
  QSet<qint64> ids;
  QHash<qint64, QSet<qint64>> upcomingClauses;
  // The rows of `appointments` by the keys a change reaches them through,
  // so that a change of a few rows finds the rows it dirties without a walk
  // over every row. Built when an in-place build first needs it, kept up to
  // date while rows stay in their places, dropped when rows move.
  RowIndex rows;
  // The related patients and prescriptions by id, for the lists they were
  // made of (kept, so that the pointers stay valid).
  SharedList<Patient> indexedPatients;
  QHash<qint64, Shared<Patient>> patientIndex;
  SharedList<PrescriptionDigest> indexedPrescriptions;
  PrescriptionDigestLookup prescriptionIndex;
  // The treatment links by appointment, in list order.
  QList<AppointmentTreatment> indexedLinks;
  QHash<qint64, QList<const AppointmentTreatment*>> linkIndex;
  void index(const AppointmentRelatedData& r) {
    if (!indexedLinks.isSharedWith(r.appointmentTreatments)) {
      indexedLinks = r.appointmentTreatments;
      linkIndex.clear();
      for (const AppointmentTreatment& link : std::as_const(indexedLinks)) linkIndex[link.appointmentId].append(&link);
    }
    if (!indexedPatients.isSharedWith(r.patients)) {
      // A list of the same ids in the same places (a patient row written
      // again) updates the rows that differ; anything else indexes anew.
      bool patched = indexedPatients.size() == r.patients.size() && !patientIndex.isEmpty();
      if (patched) {
        forEachDifferentItem(indexedPatients, r.patients, [&](qsizetype i) {
          const Shared<Patient>& was = indexedPatients[i];
          const Shared<Patient>& is = r.patients[i];
          if (!patched || was->id != is->id) {
            patched = false;
            return;
          }
          if (is->id) patientIndex.insert(*is->id, is);
        });
      }
      indexedPatients = r.patients;
      if (!patched) {
        patientIndex.clear();
        patientIndex.reserve(r.patients.size());
        for (const Shared<Patient>& p : indexedPatients)
          if (p->id) patientIndex.insert(*p->id, p);
      }
    }
    if (!indexedPrescriptions.isSharedWith(r.prescriptionDigests)) {
      indexedPrescriptions = r.prescriptionDigests;
      prescriptionIndex = prescriptionDigestsById(indexedPrescriptions);
    }
  }
};

AppointmentDetailsBuilder::AppointmentDetailsBuilder(PrescriptionFieldCheckFn fieldCheck, FullBuildSpread spread)
    : fieldCheck_(std::move(fieldCheck)), spread_(spread) {}

AppointmentDetailsBuilder::~AppointmentDetailsBuilder() = default;

bool AppointmentDetailsBuilder::buildsLongListInFull(qsizetype rows) const {
  return !state_ && spreadsOver(spread_, rows);
}

AppointmentItems AppointmentDetailsBuilder::build(const SharedList<Appointment>& appointments,
                                                  const AppointmentRelatedData& given, const DateTime& now) {
  // Rows given whole are made into digests once per list of rows.
  if (!given.prescriptions.isEmpty() && !digestedRows_.isSharedWith(given.prescriptions)) {
    digestedRows_ = given.prescriptions;
    digests_ = prescriptionDigestsOf(given.prescriptions, fieldCheck_);
  }
  const AppointmentRelatedData related = withPrescriptionDigests(given, digests_);
  std::optional<AppointmentItems> items;
  if (state_) items = buildIncrementally(appointments, related, now);
  if (!items) items = buildFull(appointments, related, now);
  last_ = *items;
  delivered_ = true;
  return std::move(*items);
}

AppointmentItems AppointmentDetailsBuilder::buildFull(const SharedList<Appointment>& appointments,
                                                      const AppointmentRelatedData& related, const DateTime& now) {
  // A full build of a long list follows a load or a move of the data
  // window, whose reads freed their rows' temporaries in their own threads'
  // arenas: handed back first, so that the items do not come on top.
  if (spreadsOver(spread_, appointments.size())) releaseFreedHeap();
  auto state = std::make_unique<State>();
  // The rules read the shared rows in place.
  QList<const Appointment*> rows;
  rows.reserve(appointments.size());
  for (const Shared<Appointment>& a : appointments) rows.append(a.get());
  QHash<qint64, QSet<qint64>> upcoming = upcomingOf(appointments, related, now);
  state->upcomingClauses = upcoming;
  Joins joins = makeJoins(rows, related, std::move(upcoming), {}, spreadsOver(spread_, rows.size()));
  bool idsUsable = true;
  // The rows' keys and index, kept for the next build, are worked out here
  // while the rows are mapped beside.
  State& kept = *state;
  auto keysAndIndex = [&kept, &rows, &appointments, &idsUsable] {
    kept.ids.reserve(rows.size());
    for (const Appointment* row : rows) {
      const Appointment& a = *row;
      // Items are matched to their rows by id: without an id, or with one
      // seen twice, the next build starts from scratch again.
      if (!a.id || kept.ids.contains(*a.id)) idsUsable = false;
      if (idsUsable) kept.ids.insert(*a.id);
    }
    // Built here, so that the first change after a full build does not pay for it.
    if (idsUsable) kept.rows.build(appointments);
  };
  std::vector<MadeItem> made = mapAll(appointments, joins, related, now, spread_, keysAndIndex);
  QList<ItemHandle> out;
  out.reserve(appointments.size());
  state->itemOfRow.reserve(appointments.size());
  for (MadeItem& item : made) {
    if (item) {
      state->itemOfRow.append(out.size());
      out.append(std::move(item));
    } else {
      state->itemOfRow.append(-1);
    }
  }
  made = {};
  outcome_ = Outcome{true, appointments.size()};
  std::optional<ItemChanges> changes;
  if (delivered_) changes = shareWithPrevious(last_, out);
  if (!idsUsable) {
    state_.reset();
  } else {
    state->appointments = appointments;
    state->related = related;
    state->now = now;
    state_ = std::move(state);
  }
  return changes ? AppointmentItems(out, std::move(*changes)) : AppointmentItems(out);
}

std::optional<AppointmentItems> AppointmentDetailsBuilder::buildIncrementally(
    const SharedList<Appointment>& appointments, const AppointmentRelatedData& related, const DateTime& now) {
  State& s = *state_;
  // Inputs every item reads: nothing to bound. The co-payment rules read
  // only the calendar date of `now`.
  if (!(related.officeFlags == s.related.officeFlags)) return std::nullopt;
  if (!(related.consentRules == s.related.consentRules)) return std::nullopt;
  if (!sameCalendarDay(now, s.now)) return std::nullopt;
  // Every row beyond the previous list's length is a new one and mapped
  // again; when those alone pass the share below, the walk over the rows
  // would only end in the full build (the list after a first load, say).
  if ((appointments.size() - s.appointments.size()) * 4 > appointments.size()) return std::nullopt;

  QSet<qint64> dirtyAppointments;
  QSet<qint64> dirtyPatients;          // the items of the patient
  QSet<qint64> dirtyPatientGroups;     // and the patient's first/last marks
  QSet<qint64> dirtyPrescriptionGroups;  // positions and missing fields
  // Only active appointments enter the patient-wide and prescription-wide
  // values.
  auto touchGroups = [&](const Appointment& a) {
    if (!isActiveAppointment(a)) return;
    dirtyPatientGroups.insert(a.patientId);
    if (a.prescriptionId) dirtyPrescriptionGroups.insert(*a.prescriptionId);
  };

  // Per new row: the previous row it continues, -1 for a new one.
  const qsizetype n = appointments.size();
  // Every row continues the previous row at its own place (the same ids in
  // the same order): no per-row map is needed, and chunks both lists share
  // are skipped whole.
  bool inPlace = false;
  std::vector<qsizetype> previousRow;
  // The new rows' keys.
  auto keys = [&appointments](qsizetype j) { return keysOf(*appointments[j]); };
  const SharedList<Appointment>& before = s.appointments;
  // Equal rows: the same shared row, or (rows read as values) the same
  // content; only rows that differ are compared field by field.
  auto sameRow = [](const Shared<Appointment>& x, const Shared<Appointment>& y) { return x == y || *x == *y; };
  if (appointments.isSharedWith(before)) {
    inPlace = true;
  } else {
    const Alignment al =
        align(before, appointments, [](const Shared<Appointment>& x, const Shared<Appointment>& y) {
          return x == y || x->id == y->id;
        });
    inPlace = al.prefix + al.suffix == n && before.size() == n;
    if (inPlace) {
      forEachDifferentItem(before, appointments, [&](qsizetype i) {
        if (sameRow(before[i], appointments[i])) return;
        dirtyAppointments.insert(*before[i]->id);
        touchGroups(*before[i]);
        touchGroups(*appointments[i]);
        if (s.rows.valid) s.rows.rekey(i, keysOf(*before[i]), keys(i));
      });
    } else {
      s.rows.valid = false;  // rows move: their numbers change
      previousRow.assign(std::size_t(n), -1);
      forLinedUp(before, appointments, al, [&](qsizetype i, qsizetype j) {
        previousRow[std::size_t(j)] = i;
        if (sameRow(before[i], appointments[j])) return;
        dirtyAppointments.insert(*before[i]->id);
        touchGroups(*before[i]);
        touchGroups(*appointments[j]);
      });
      QHash<qint64, qsizetype> was;
      for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i) {
        was.insert(*before[i]->id, i);
        s.ids.remove(*before[i]->id);
      }
      for (qsizetype j = al.prefix; j < n - al.suffix; ++j) {
        const Appointment& a = *appointments[j];
        // The lined-up ids are still in `ids`, so a repeat of any id shows.
        if (!a.id || s.ids.contains(*a.id)) return std::nullopt;
        s.ids.insert(*a.id);
        const auto previous = was.find(*a.id);
        if (previous == was.end()) {
          touchGroups(a);
          continue;
        }
        const qsizetype i = previous.value();
        was.erase(previous);
        previousRow[std::size_t(j)] = i;
        if (sameRow(before[i], appointments[j])) continue;
        dirtyAppointments.insert(*a.id);
        touchGroups(*before[i]);
        touchGroups(a);
      }
      for (auto it = was.cbegin(); it != was.cend(); ++it) touchGroups(*before[it.value()]);  // removed
    }
  }
  auto previousRowOf = [&](qsizetype j) { return inPlace ? j : previousRow[std::size_t(j)]; };

  const AppointmentRelatedData& old = s.related;
  const bool roomManagement = related.officeFlags.roomManagementEnabled.value_or(false);
  const QSet<qint64> therapists = changedIds(old.therapists, related.therapists);
  const QSet<qint64> rooms = roomManagement ? changedIds(old.rooms, related.rooms) : QSet<qint64>{};
  dirtyPatients.unite(changedIds(old.patients, related.patients));
  dirtyPatients.unite(changedGroups(old.complaints, related.complaints, [](const PainArea& c) { return c.patientId; }));
  dirtyPatients.unite(changedMembers(old.patientsWithCompleteBaseConsent, related.patientsWithCompleteBaseConsent));
  dirtyPatientGroups.unite(changedMembers(old.patientsWithEarlierAppointments, related.patientsWithEarlierAppointments));
  dirtyPrescriptionGroups.unite(changedIds(old.prescriptionDigests, related.prescriptionDigests));
  dirtyAppointments.unite(changedMembers(old.heldEmailAppointmentIds, related.heldEmailAppointmentIds));
  dirtyAppointments.unite(changedGroups(old.appointmentTreatments, related.appointmentTreatments,
                                        [](const AppointmentTreatment& l) { return l.appointmentId; }));
  if (const QSet<qint64> treatments = changedIds(old.treatments, related.treatments); !treatments.isEmpty()) {
    for (const QList<AppointmentTreatment>* links : {&old.appointmentTreatments, &related.appointmentTreatments})
      for (const AppointmentTreatment& link : *links)
        if (treatments.contains(link.treatmentId)) dirtyAppointments.insert(link.appointmentId);
  }
  // The clauses booked from `now` on change with the time of day as well
  // as with the rows, so they are worked out again and compared.
  QHash<qint64, QSet<qint64>> upcoming;
  if (related.consentRules) {
    upcoming = upcomingClauseTreatmentIds(*related.consentRules, related.appointmentTreatments, appointments, now);
    dirtyPatients.unite(changedKeys(s.upcomingClauses, upcoming));
  }

  // The rows to map again, and the groups their marks are worked out over.
  const IdFilter byAppointment(dirtyAppointments);
  const IdFilter byTherapist(therapists);
  const IdFilter byPatient(dirtyPatients);
  const IdFilter byPatientGroup(dirtyPatientGroups);
  const IdFilter byPrescriptionGroup(dirtyPrescriptionGroups);
  const IdFilter byRoom(rooms);
  std::vector<qsizetype> rebuildRows;  // ascending
  qsizetype rebuilt = 0;
  QSet<qint64> rebuiltIds;
  QSet<qint64> groupPatients;
  QSet<qint64> groupPrescriptions;
  auto noteDirty = [&](qsizetype j) {
    const RowKeys k = keys(j);
    rebuildRows.push_back(j);
    ++rebuilt;
    rebuiltIds.insert(k.id);
    if (k.blocker) return;
    groupPatients.insert(k.patientId);
    if (k.prescriptionId) groupPrescriptions.insert(*k.prescriptionId);
  };
  // Rows in place with neither a therapist nor a room changed are found
  // through the index; otherwise every row is asked.
  const bool indexed = inPlace && therapists.isEmpty() && rooms.isEmpty();
  if (indexed) {
    if (!s.rows.valid) s.rows.build(appointments);
    std::vector<qsizetype> dirty;
    for (const qint64 id : dirtyAppointments)
      if (const auto it = s.rows.byId.constFind(id); it != s.rows.byId.cend()) dirty.push_back(it.value());
    RowIndex::rowsOf(s.rows.byPatient, dirtyPatients, dirty);
    RowIndex::rowsOf(s.rows.byPatient, dirtyPatientGroups, dirty);
    RowIndex::rowsOf(s.rows.byPrescription, dirtyPrescriptionGroups, dirty);
    sortUnique(dirty);
    for (const qsizetype j : dirty) noteDirty(j);
  } else {
    for (qsizetype j = 0; j < n; ++j) {
      const RowKeys k = keys(j);
      const bool dirty = previousRowOf(j) < 0 || byAppointment.contains(k.id) ||
                         byTherapist.contains(k.therapistId) || byPatient.contains(k.patientId) ||
                         byPatientGroup.contains(k.patientId) || byPrescriptionGroup.contains(k.prescriptionId) ||
                         (roomManagement && byRoom.contains(k.roomId));
      if (dirty) noteDirty(j);
    }
  }
  // Beyond this share a full build is cheaper than the bookkeeping.
  if (rebuilt * 4 > n) return std::nullopt;

  QList<const Appointment*> groups;
  if (!groupPatients.isEmpty() || !groupPrescriptions.isEmpty()) {
    if (indexed) {
      std::vector<qsizetype> rows;
      RowIndex::rowsOf(s.rows.byPatient, groupPatients, rows);
      RowIndex::rowsOf(s.rows.byPrescription, groupPrescriptions, rows);
      sortUnique(rows);
      groups.reserve(qsizetype(rows.size()));
      for (const qsizetype j : rows) groups.append(appointments[j].get());
    } else {
      const IdFilter inPatients(groupPatients);
      const IdFilter inPrescriptions(groupPrescriptions);
      for (qsizetype j = 0; j < n; ++j) {
        const RowKeys k = keys(j);
        if (inPatients.contains(k.patientId) || inPrescriptions.contains(k.prescriptionId))
          groups.append(appointments[j].get());
      }
    }
  }
  s.index(related);
  Joins joins = makeJoins(groups, related, upcoming,
                          JoinFilter{&groupPatients, &groupPrescriptions, &rebuiltIds, &s.patientIndex,
                                     &s.prescriptionIndex, &s.linkIndex});

  // The rows mapped again, in row order; none when a row cannot be joined.
  std::vector<std::optional<AppointmentWithDetails>> made;
  made.reserve(rebuildRows.size());
  for (const qsizetype j : rebuildRows) made.push_back(detailsOf(appointments[j], joins, related, now));

  // The previous items are carried over as they are (whole chunks of the
  // previous list where nothing in them changed); an item mapped again that
  // came out the same is replaced by the previous one, so that it stays the
  // same shared object.
  AppointmentItems::Builder out;
  QList<qint64> changed;
  QList<qint64> added;
  QList<qint64> removed;
  // Rows in place whose items neither joined nor left the list: each item
  // keeps its index, so the previous list is carried over in runs between
  // the changed items.
  bool itemsInPlace = inPlace;
  for (std::size_t r = 0; r < rebuildRows.size() && itemsInPlace; ++r)
    itemsInPlace = made[r].has_value() == (std::as_const(s.itemOfRow)[rebuildRows[r]] >= 0);
  if (itemsInPlace) {
    qsizetype next = 0;  // the first item of the previous list not yet carried
    for (std::size_t r = 0; r < rebuildRows.size(); ++r) {
      const qsizetype at = std::as_const(s.itemOfRow)[rebuildRows[r]];
      if (at < 0 || sameAppointmentDetails(*last_[at], *made[r])) continue;
      out.appendRange(last_, next, at);
      changed.append(keys(rebuildRows[r]).id);
      out.append(std::make_shared<const AppointmentWithDetails>(std::move(*made[r])));
      next = at + 1;
    }
    out.appendRange(last_, next, last_.size());
  } else {
    QList<qsizetype> itemOfRow;
    itemOfRow.reserve(n);
    std::vector<char> carried(std::size_t(last_.size()), 0);
    std::size_t r = 0;
    for (qsizetype j = 0; j < n; ++j) {
      const qsizetype row = previousRowOf(j);
      const qsizetype previous = row < 0 ? -1 : std::as_const(s.itemOfRow)[row];
      if (previous >= 0) carried[std::size_t(previous)] = 1;
      if (r == rebuildRows.size() || rebuildRows[r] != j) {
        itemOfRow.append(previous < 0 ? -1 : out.size());
        if (previous >= 0) out.appendFrom(last_, previous);
        continue;
      }
      std::optional<AppointmentWithDetails>& item = made[r++];
      if (!item) {
        // The row stays, its item leaves the list.
        if (previous >= 0) removed.append(keys(j).id);
        itemOfRow.append(-1);
        continue;
      }
      itemOfRow.append(out.size());
      if (previous < 0) {
        added.append(keys(j).id);
        out.append(std::make_shared<const AppointmentWithDetails>(std::move(*item)));
      } else if (sameAppointmentDetails(*last_[previous], *item)) {
        out.appendFrom(last_, previous);
      } else {
        changed.append(keys(j).id);
        out.append(std::make_shared<const AppointmentWithDetails>(std::move(*item)));
      }
    }
    // The items of rows that left the list.
    for (std::size_t i = 0; i < carried.size(); ++i)
      if (!carried[i]) removed.append(last_[qsizetype(i)]->appointment->id.value_or(0));
    s.itemOfRow = std::move(itemOfRow);
  }

  s.appointments = appointments;
  s.related = related;
  s.now = now;
  s.upcomingClauses = std::move(upcoming);
  outcome_ = Outcome{false, rebuilt};
  return out.take(changesOf(std::move(changed), std::move(added), std::move(removed)));
}

}  // namespace tolvane
