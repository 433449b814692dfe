/*
 * Works out the marks shown on an appointment: first and last of the patient, unit positions,
 * anamnesis, consent, co-payment and missing prescription fields. The marks that depend on order
 * start from activeInAppointmentOrder, which filters and sorts the rows once; the walks after it
 * take that order for granted and do not check it. Prescriptions come as whole rows or as digests,
 * and shared templates apply the same rules to both forms. The lookups hold plain pointers into
 * the lists they were made from, so those lists have to outlive them and stay unchanged.
 */
#include "data/readmodels/AppointmentFlags.h"

#include "data/readmodels/AppointmentOrder.h"

#include "model/DomainRules.h"
#include "model/StoredEnums.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace tolvane {

namespace {

// A row without an id sorts as id 0, so it comes before rows with positive ids that start at the
// same moment.
qint64 idOrZero(const std::optional<qint64>& id) { return id.value_or(0); }

// No value, an empty text and a text of nothing but white space all count as blank.
bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// The two row forms the prescription marks read: the row itself, and its
// digest, which holds these answers as worked out from the row.
bool orphanOf(const Prescription& p) { return isOrphanPrescription(p); }
// The digest's answer was fixed in prescriptionDigestOf by the overload above. A changed orphan
// rule therefore reaches digests only when they are made again.
bool orphanOf(const PrescriptionDigest& p) { return p.orphan; }
// Either the address or the path is enough for a scan to exist, and a blank text counts as none.
bool hasScanOf(const Prescription& p) { return !isBlank(p.scanImageUrl) || !isBlank(p.scanImagePath); }
bool hasScanOf(const PrescriptionDigest& p) { return p.hasScan; }

// Units missing from the row count as 1, and stored values are forced into 1 to 4: 0 becomes 1, 6
// becomes 4. An appointment thus takes at least one unit, so its last position is never before its
// first.
qint64 unitsTaken(const Appointment& appointment) {
  const qint64 units = appointment.units.value_or(1);
  return std::clamp<qint64>(units, 1, 4);
}

// A treatment id of a stored clause: a number or a numeric text whose value
// is finite and whole (and fits an id).
std::optional<qint64> clauseTreatmentId(const Json& v) {
  // Used for floats and numeric texts, which share the checks at the end. Integers return earlier
  // and never pass through a double, so ids above 2^53 keep their exact value.
  double value = 0;
  if (v.is_number_integer()) {
    // Unsigned numbers are integers to the JSON library too. One above the signed range has to be
    // refused before the conversion below, which would turn it into a different number.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(
                                                               std::numeric_limits<qint64>::max())) {
      return std::nullopt;
    }
    return v.get<qint64>();
  }
  if (v.is_number_float()) {
    value = v.get<double>();
  } else if (v.is_string()) {
    const QString text = fromStd(v.get<std::string>()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    value = text.toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The finite test is needed beside the whole-number test, because infinity equals its own
  // truncation. A value such as 12.5 is refused rather than rounded.
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  // 2^63 is the first double beyond the id range.
  if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return std::nullopt;
  // The value is whole and in range by now, so the cast is exact. Converting a double outside the
  // target's range would be undefined behaviour.
  return static_cast<qint64>(value);
}

// A missing key and a value that is not text both give a null string, so a clause without a title
// or content is still kept.
QString clauseText(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return QString();
  return fromStd(it->get<std::string>());
}

// Accepts the id as text or as a number and hands it on as trimmed text. With none, or a blank
// one, parseTreatmentConsentClauses drops the whole clause.
std::optional<QString> clauseId(const Json& map) {
  const auto it = map.find("id");
  if (it == map.end()) return std::nullopt;
  QString id;
  if (it->is_string()) {
    id = fromStd(it->get<std::string>());
  } else if (it->is_number()) {
    id = jsonValueText(*it);
  } else {
    return std::nullopt;
  }
  id = id.trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

}  // namespace

// ---------------------------------------------------------------- Appointments

bool isActiveAppointment(const Appointment& appointment) {
  // Rows that fail this take no unit position, are nobody's first or last appointment and do not
  // count as upcoming for the consent clauses.
  return !appointment.deleted && !appointment.blocker && !isCanceledStatus(appointment);
}

// Orders by start, then by id. Two rows equal in both precede each other in neither direction,
// which sorting algorithms require of a comparison.
bool appointmentPrecedes(const Appointment& a, const Appointment& b) {
  if (a.start.isBefore(b.start)) return true;
  if (b.start.isBefore(a.start)) return false;
  return idOrZero(a.id) < idOrZero(b.id);
}

// The values point into the storage of `prescriptions`, so the list must not be changed or
// destroyed while the lookup is in use. Rows without an id are left out, and of rows with the same
// id the last one wins.
PrescriptionLookup prescriptionsById(const QList<Prescription>& prescriptions) {
  PrescriptionLookup out;
  out.reserve(prescriptions.size());
  for (const Prescription& p : prescriptions) {
    if (p.id) out.insert(*p.id, &p);
  }
  return out;
}

namespace {

// Whole prescriptions and their digests are looked up alike: a row by its
// pointer, a digest by the place of its shared pointer in the list.
template <class Ref, class Row>
QHash<qint64, Ref> sharedById(const SharedList<Row>& rows) {
  QHash<qint64, Ref> out;
  out.reserve(rows.size());
  for (const Shared<Row>& row : rows) {
    // Appointments name a prescription by its id, so a row without one could never be looked up.
    if (!row->id) continue;
    if constexpr (std::is_pointer_v<Ref>) {
      out.insert(*row->id, row.get());
    } else {
      // Keeps the address of the shared pointer inside the list, not a share of the row. The
      // lookup therefore keeps nothing alive by itself.
      out.insert(*row->id, Ref(&row));
    }
  }
  return out;
}

// Null stands both for an appointment without a prescription and for an id the lookup does not
// hold. The anamnesis rule treats these two differently, which is why it takes the id beside the
// pointer.
template <class Row>
const Row* bookedOn(const Appointment& appointment, const QHash<qint64, const Row*>& prescriptions) {
  if (!appointment.prescriptionId) return nullptr;
  return prescriptions.value(*appointment.prescriptionId, nullptr);
}

}  // namespace

PrescriptionLookup prescriptionsById(const SharedList<Prescription>& prescriptions) {
  return sharedById<const Prescription*>(prescriptions);
}

const Prescription* prescriptionOf(const Appointment& appointment, const PrescriptionLookup& prescriptions) {
  return bookedOn(appointment, prescriptions);
}

PrescriptionDigestLookup prescriptionDigestsById(const SharedList<PrescriptionDigest>& prescriptions) {
  return sharedById<PrescriptionDigestRef>(prescriptions);
}

const PrescriptionDigest* prescriptionOf(const Appointment& appointment, const PrescriptionDigestLookup& prescriptions) {
  if (!appointment.prescriptionId) return nullptr;
  return prescriptions.value(*appointment.prescriptionId);
}

// The pointers lead into `rows` itself, so the list has to stay alive and unchanged for as long as
// they are used.
QList<const Appointment*> pointersTo(const QList<Appointment>& rows) {
  QList<const Appointment*> out;
  out.reserve(rows.size());
  for (const Appointment& a : rows) out.append(&a);
  return out;
}

// Gives the order the functions ending in "InOrder" expect. With 10:00 id 7, 9:00 id 9 and 10:00
// id 3 the result is 9, 3, 7.
QList<const Appointment*> activeInAppointmentOrder(const QList<const Appointment*>& rows) {
  // Sorted by keys held side by side rather than through the pointers: the
  // comparisons then read one array instead of 200,000 rows spread over the
  // heap. The position in `rows` breaks ties, as a stable sort would.
  struct Key {
    qint64 start;
    qint64 id;
    qsizetype at;
  };
  std::vector<Key> keys;
  keys.reserve(std::size_t(rows.size()));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const Appointment& a = *rows[i];
    // Inactive rows are dropped before the sort. The start is held as an instant, so equal moments
    // tie whatever zone they were written in.
    if (isActiveAppointment(a)) keys.push_back(Key{a.start.microsecondsSinceEpoch(), idOrZero(a.id), i});
  }
  // The position makes any two keys differ, so the result is fully determined although std::sort
  // is not stable.
  std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
    if (x.start != y.start) return x.start < y.start;
    if (x.id != y.id) return x.id < y.id;
    return x.at < y.at;
  });
  QList<const Appointment*> out;
  out.reserve(qsizetype(keys.size()));
  for (const Key& k : keys) out.append(rows[k.at]);
  return out;
}

// Needs rows in appointment order; with any other order it would name whichever appointment came
// first in the list. A row without an id is passed over, and the next one with an id takes its
// place.
QHash<qint64, qint64> firstPerPrescriptionInOrder(const QList<const Appointment*>& active) {
  // In appointment order the first one seen is the earliest.
  QHash<qint64, qint64> out;
  for (const Appointment* a : active)
    if (a->id && a->prescriptionId && !out.contains(*a->prescriptionId)) out.insert(*a->prescriptionId, *a->id);
  return out;
}

QHash<qint64, qint64> firstAppointmentPerPrescription(const QList<Appointment>& appointments) {
  return firstPerPrescriptionInOrder(activeInAppointmentOrder(pointersTo(appointments)));
}

namespace {

// The running state of one prescription during a walk. Total and date are set when its first
// appointment is met; after that only `sum` grows, and `index` is filled in by UnitPositionTable
// alone.
struct UnitWalk {
  qint64 total = 0;  // 0: the prescription gives no positions
  std::optional<DateTime> date;
  qint64 sum = 0;
  qint32 index = -1;  // the prescription's place in a UnitPositionTable
};

// One pass in appointment order: each prescription's units are counted on
// as its appointments come; `take(id, first, last, walk)` for each
// appointment that has a position.
template <class Lookup, class Take>
void walkUnitPositions(const QList<const Appointment*>& active, const Lookup& prescriptions, Take&& take) {
  // An entry is made even for a prescription that gives no positions, so its conditions are
  // checked once and not again for every further appointment.
  QHash<qint64, UnitWalk> walks;
  for (const Appointment* a : active) {
    if (!a->id || !a->prescriptionId) continue;
    auto walk = walks.find(*a->prescriptionId);
    if (walk == walks.end()) {
      UnitWalk w;
      const auto p = prescriptions.value(*a->prescriptionId, nullptr);
      // A prescription that is unknown, deleted, an orphan or without a count of at least 1 keeps
      // total 0, and its appointments get no position.
      if (p && !p->deleted && !orphanOf(*p) && p->numberOfAppointments.value_or(0) >= 1) {
        w.total = *p->numberOfAppointments;
        // The issue date goes before the plain date; without either the positions carry no date.
        w.date = p->issueDate ? p->issueDate : p->date;
      }
      walk = walks.insert(*a->prescriptionId, w);
    }
    if (walk->total < 1) continue;
    const qint64 units = unitsTaken(*a);
    // Units of 1, 2 and none stored give the positions 1 to 1, 2 to 3 and 4 to 4. The sum is not
    // held at the total: with a total of 3, two appointments of 2 units get 1 to 2 and 3 to 4.
    take(*a->id, walk->sum + 1, walk->sum + units, *walk);
    // Counted on only after `take`, which needs the sum of the appointments before this one.
    walk->sum += units;
  }
}

template <class Lookup>
QHash<qint64, UnitPosition> unitPositionsOver(const QList<const Appointment*>& active, const Lookup& prescriptions) {
  QHash<qint64, UnitPosition> out;
  out.reserve(active.size());
  walkUnitPositions(active, prescriptions, [&out](qint64 id, qint64 first, qint64 last, const UnitWalk& walk) {
    // An appointment id met twice keeps its later position, as the insert replaces the earlier
    // one. UnitPositionTable::find keeps to the same rule.
    out.insert(id, UnitPosition{qint32(first), qint32(last), walk.total, CompactOptional<DateTime>(walk.date)});
  });
  return out;
}

}  // namespace

QHash<qint64, UnitPosition> unitPositionsInOrder(const QList<const Appointment*>& active,
                                                 const PrescriptionLookup& prescriptions) {
  return unitPositionsOver(active, prescriptions);
}

QHash<qint64, UnitPosition> unitPositionsInOrder(const QList<const Appointment*>& active,
                                                 const PrescriptionDigestLookup& prescriptions) {
  return unitPositionsOver(active, prescriptions);
}

// Holds the same positions as the hash form in two flat arrays: one entry per position, and total
// and date once per prescription. The entries are filled in walk order and then sorted by id for
// the binary search in find.
UnitPositionTable UnitPositionTable::inOrder(const QList<const Appointment*>& active,
                                             const PrescriptionDigestLookup& prescriptions) {
  UnitPositionTable table;
  table.entries_.reserve(std::size_t(active.size()));
  walkUnitPositions(active, prescriptions, [&table](qint64 id, qint64 first, qint64 last, UnitWalk& walk) {
    // The walk is passed by reference and outlives this call, so the index given at the
    // prescription's first position is found again at its later ones.
    if (walk.index < 0) {
      walk.index = qint32(table.prescriptions_.size());
      table.prescriptions_.push_back(OfPrescription{walk.total, CompactOptional<DateTime>(walk.date)});
    }
    table.entries_.push_back(Entry{id, qint32(first), qint32(last), walk.index});
  });
  // The space was reserved for every active row, but rows without a usable prescription add no
  // entry.
  table.entries_.shrink_to_fit();
  // The sort has to be stable: entries of the same id stay in walk order, and find relies on the
  // last of them being the latest.
  std::stable_sort(table.entries_.begin(), table.entries_.end(),
                   [](const Entry& x, const Entry& y) { return x.appointmentId < y.appointmentId; });
  return table;
}

std::optional<UnitPosition> UnitPositionTable::find(qint64 appointmentId) const {
  // An id met twice keeps its last position, as a hash insert would.
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), appointmentId,
                                      [](qint64 id, const Entry& e) { return id < e.appointmentId; });
  // Nothing lies at or below the id sought, which covers the empty table too. Stepping back from
  // here would leave the array.
  if (after == entries_.begin()) return std::nullopt;
  // The last entry whose id is not above the one sought. With ids 3, 5, 5, 9 a search for 5 stops
  // at 9 and steps back to the second 5; a search for 4 steps back to 3 and finds no match.
  const Entry& e = *(after - 1);
  if (e.appointmentId != appointmentId) return std::nullopt;
  const OfPrescription& p = prescriptions_[std::size_t(e.prescription)];
  return UnitPosition{e.firstUnit, e.lastUnit, p.total, p.date};
}

QHash<qint64, UnitPosition> unitPositionsOfAppointments(const QList<Appointment>& appointments,
                                                        const PrescriptionLookup& prescriptions) {
  return unitPositionsInOrder(activeInAppointmentOrder(pointersTo(appointments)), prescriptions);
}

// False as well for a patient with earlier appointments, since firstAndLastInOrder makes no entry
// for such a patient.
bool FirstAndLastAppointments::isFirstOfPatient(const Appointment& appointment) const {
  if (!appointment.id) return false;
  const auto it = firstByPatient.constFind(appointment.patientId);
  return it != firstByPatient.cend() && *it == *appointment.id;
}

// Unlike the first mark, this one does not depend on the patient's earlier appointments.
bool FirstAndLastAppointments::isLastOfPatient(const Appointment& appointment) const {
  if (!appointment.id) return false;
  const auto it = lastByPatient.constFind(appointment.patientId);
  return it != lastByPatient.cend() && *it == *appointment.id;
}

FirstAndLastAppointments firstAndLastInOrder(const QList<const Appointment*>& active,
                                             const QSet<qint64>& patientsWithEarlierAppointments) {
  // Sorted once, so each patient's first is the first seen and the last the last seen.
  QHash<qint64, const Appointment*> first;
  QHash<qint64, const Appointment*> last;
  for (const Appointment* a : active) {
    if (!first.contains(a->patientId)) first.insert(a->patientId, a);
    // Overwrites on each appointment, so the latest one remains once the walk ends.
    last.insert(a->patientId, a);
  }
  FirstAndLastAppointments out;
  for (auto it = first.cbegin(); it != first.cend(); ++it) {
    // An appointment from before this list means that the first one here is not the patient's
    // first. If the earliest row has no id, no row gets the mark; it does not move on to the next.
    if (it.value()->id && !patientsWithEarlierAppointments.contains(it.key())) {
      out.firstByPatient.insert(it.key(), *it.value()->id);
    }
  }
  for (auto it = last.cbegin(); it != last.cend(); ++it) {
    if (it.value()->id) out.lastByPatient.insert(it.key(), *it.value()->id);
  }
  return out;
}

FirstAndLastAppointments firstAndLastPerPatient(const QList<Appointment>& appointments,
                                                const QSet<qint64>& patientsWithEarlierAppointments) {
  return firstAndLastInOrder(activeInAppointmentOrder(pointersTo(appointments)), patientsWithEarlierAppointments);
}

// ---------------------------------------------------------------- Complaint

QHash<qint64, QList<PainArea>> complaintsByPatientNewestFirst(const QList<PainArea>& complaints) {
  QHash<qint64, QList<PainArea>> out;
  for (const PainArea& c : complaints) out[c.patientId].append(c);
  // Each patient's list is sorted by itself, newest first. The sort is stable, so complaints
  // created at the same moment keep the order of the input.
  for (auto it = out.begin(); it != out.end(); ++it) {
    std::stable_sort(it->begin(), it->end(),
                     [](const PainArea& a, const PainArea& b) { return a.createdAt.isAfter(b.createdAt); });
  }
  return out;
}

QHash<qint64, QList<Shared<Complaint>>> sharedComplaintsByPatientNewestFirst(const QList<PainArea>& complaints) {
  const QHash<qint64, QList<PainArea>> byPatient = complaintsByPatientNewestFirst(complaints);
  QHash<qint64, QList<Shared<Complaint>>> out;
  out.reserve(byPatient.size());
  for (auto it = byPatient.cbegin(); it != byPatient.cend(); ++it) {
    QList<Shared<Complaint>>& own = out[it.key()];
    own.reserve(it->size());
    // Each complaint is made once here, so that many appointments of a patient can hold the same
    // object instead of copies.
    for (const PainArea& c : *it) own.append(std::make_shared<const Complaint>(Complaint::fromPainArea(c)));
  }
  return out;
}

// ---------------------------------------------------------------- Prescription marks

namespace {

// Due without any prescription, due for an orphan, and otherwise due while the anamnesis is not
// completed, except on a follow-up prescription.
template <class P>
bool anamnesisDueOf(std::optional<qint64> prescriptionId, const P* prescription) {
  if (!prescriptionId) return true;
  // The appointment names a prescription that was not found. That is not the same as having none,
  // so nothing is reported as due.
  if (!prescription) return false;
  if (orphanOf(*prescription)) return true;
  if (!prescription->anamnesisCompletedAt) return !prescription->isFollowUp;
  return false;
}

template <class P>
bool incompleteOf(std::optional<qint64> prescriptionId, const P* prescription) {
  if (!prescriptionId || !prescription) return false;
  // Deleted and orphan prescriptions are not reported, however little they hold.
  if (prescription->deleted || orphanOf(*prescription)) return false;
  if (!hasScanOf(*prescription)) return true;
  // With a scan present, one of the two dates is enough.
  return !prescription->issueDate && !prescription->date;
}

}  // namespace

bool isAnamnesisDue(std::optional<qint64> prescriptionId, const Prescription* prescription) {
  return anamnesisDueOf(prescriptionId, prescription);
}

bool isAnamnesisDue(std::optional<qint64> prescriptionId, const PrescriptionDigest* prescription) {
  return anamnesisDueOf(prescriptionId, prescription);
}

bool isPrescriptionIncomplete(std::optional<qint64> prescriptionId, const Prescription* prescription) {
  return incompleteOf(prescriptionId, prescription);
}

bool isPrescriptionIncomplete(std::optional<qint64> prescriptionId, const PrescriptionDigest* prescription) {
  return incompleteOf(prescriptionId, prescription);
}

// ---------------------------------------------------------------- Held e-mail

bool isHeldEmailPending(const Appointment& appointment, const Patient& patient,
                        const QSet<qint64>& heldEmailAppointmentIds) {
  // A held e-mail counts only while the patient has an address to send it to, and an appointment
  // without an id cannot be in the set.
  return appointment.id && !isBlank(patient.email) && heldEmailAppointmentIds.contains(*appointment.id);
}

// ---------------------------------------------------------------- Consent

QList<TreatmentConsentClause> parseTreatmentConsentClauses(const QString& text) {
  // Blank text and text that is not valid JSON both mean no clauses; the caller gets no sign of
  // which it was.
  if (text.trimmed().isEmpty()) return {};
  const std::optional<Json> value = parseJsonText(text);
  if (!value) return {};
  return parseTreatmentConsentClauses(*value);
}

QList<TreatmentConsentClause> parseTreatmentConsentClauses(const Json& value) {
  // The value may be JSON text stored inside a JSON string. Each round through the text overload
  // takes off one layer of quoting, so the two functions calling each other come to an end.
  if (value.is_string()) return parseTreatmentConsentClauses(fromStd(value.get<std::string>()));
  if (!value.is_array()) return {};
  QList<TreatmentConsentClause> out;
  for (const Json& element : value) {
    // A malformed element is skipped alone, and the clauses around it are still read.
    if (!element.is_object()) continue;
    const std::optional<QString> id = clauseId(element);
    if (!id) continue;
    TreatmentConsentClause clause;
    clause.id = *id;
    clause.title = clauseText(element, "title");
    clause.content = clauseText(element, "content");
    const auto ids = element.find("treatment_ids");
    if (ids != element.end() && ids->is_array()) {
      for (const Json& v : *ids) {
        // Treatment ids that cannot be read are left out one by one; the clause stays, if need be
        // with an empty list.
        if (const auto treatmentId = clauseTreatmentId(v)) clause.treatmentIds.append(*treatmentId);
      }
    }
    out.append(clause);
  }
  return out;
}

// The union over all clauses. It lets the upcoming treatments be narrowed to those some clause
// asks about.
QSet<qint64> consentTreatmentIds(const ConsentRules& rules) {
  QSet<qint64> out;
  for (const ClauseRequirement& clause : rules.clauses) out.unite(clause.treatmentIds);
  return out;
}

namespace {

QHash<qint64, QSet<qint64>> upcomingOfLookup(const QSet<qint64>& covered, const QList<AppointmentTreatment>& links,
                                             const QHash<qint64, const Appointment*>& byId, const DateTime& now) {
  QHash<qint64, QSet<qint64>> out;
  for (const AppointmentTreatment& link : links) {
    // Done first because it needs no appointment lookup and drops the treatments no clause covers.
    if (!covered.contains(link.treatmentId)) continue;
    const Appointment* a = byId.value(link.appointmentId, nullptr);
    if (!a || !isActiveAppointment(*a)) continue;
    if (appointmentStatusFromName(*a) == AppointmentStatus::didNotShowUp) continue;
    // Measured by the end, so an appointment under way, or one ending exactly at `now`, still
    // counts as upcoming.
    if (a->end.isBefore(now)) continue;
    // A set, so a treatment booked several times counts once. Patients with nothing upcoming get
    // no entry, which readers take as an empty set.
    out[a->patientId].insert(link.treatmentId);
  }
  return out;
}

}  // namespace

QHash<qint64, QSet<qint64>> upcomingClauseTreatmentIds(const ConsentRules& rules,
                                                       const QList<AppointmentTreatment>& links,
                                                       const QList<Appointment>& appointments, const DateTime& now) {
  const QSet<qint64> covered = consentTreatmentIds(rules);
  // Without covered treatments no link can match, so the index over all appointments is not built.
  if (covered.isEmpty()) return {};
  QHash<qint64, const Appointment*> byId;
  byId.reserve(appointments.size());
  for (const Appointment& a : appointments)
    if (a.id) byId.insert(*a.id, &a);
  return upcomingOfLookup(covered, links, byId, now);
}

QHash<qint64, QSet<qint64>> upcomingClauseTreatmentIds(const ConsentRules& rules,
                                                       const QList<AppointmentTreatment>& links,
                                                       const SharedList<Appointment>& appointments,
                                                       const DateTime& now) {
  const QSet<qint64> covered = consentTreatmentIds(rules);
  if (covered.isEmpty()) return {};
  // Points into the shared rows and is used only within this call; the result holds ids and no
  // pointers.
  QHash<qint64, const Appointment*> byId;
  byId.reserve(appointments.size());
  for (const auto& a : appointments)
    if (a->id) byId.insert(*a->id, a.get());
  return upcomingOfLookup(covered, links, byId, now);
}

bool isTreatmentConsentMissing(const ConsentRules& rules, qint64 patientId,
                               const QSet<qint64>& upcomingTreatmentIds) {
  // Clauses are asked for only when a treatment is booked, so a patient without upcoming ones
  // lacks nothing here.
  if (upcomingTreatmentIds.isEmpty()) return false;
  const auto signedTexts = rules.signedClauseTexts.constFind(patientId);
  for (const ClauseRequirement& clause : rules.clauses) {
    // One shared treatment is enough for the clause to apply.
    if (!clause.treatmentIds.intersects(upcomingTreatmentIds)) continue;
    if (signedTexts == rules.signedClauseTexts.cend()) return true;
    const auto text = signedTexts->constFind(clause.clauseId);
    // The signed text is compared with the clause's present text, not merely looked for. Once the
    // wording changes, an earlier signature no longer counts and the consent is missing again.
    if (text == signedTexts->cend() || *text != clause.text) return true;
  }
  return false;
}

bool isConsentMissing(qint64 patientId, const QSet<qint64>& patientsWithCompleteBaseConsent,
                      const std::optional<ConsentRules>& rules,
                      const QHash<qint64, QSet<qint64>>& upcomingClauseTreatments) {
  // The base consent is checked first and does not depend on the rules or on any booking.
  if (!patientsWithCompleteBaseConsent.contains(patientId)) return true;
  if (!rules) return false;
  return isTreatmentConsentMissing(*rules, patientId, upcomingClauseTreatments.value(patientId));
}

// ---------------------------------------------------------------- Co-payment

DateTime coPaymentCutoffDate() { return DateTime::local(2026, 10, 12); }

// Counts by local calendar dates; an unknown birth date does not count as under 18. Someone born
// on 20 May 2008 gives 18 - 1 = 17 on 19 May 2026 and 18 the day after. Born on 29 February, a
// person turns 18 on 1 March when that year has no leap day.
bool isUnder18On(const std::optional<DateTime>& birthDate, const DateTime& date) {
  if (!birthDate) return false;
  const DateTime birth = birthDate->toLocal();
  const DateTime on = date.toLocal();
  int age = on.year() - birth.year();
  if (birth.month() > on.month() || (birth.month() == on.month() && birth.day() > on.day())) --age;
  return age < 18;
}

namespace {

// A chain of exclusions: the payment is due when none of them applies and nothing has been
// collected yet. `patient` may be null; the exemption is then skipped and the prescription's own
// birth date is used.
template <class P>
bool coPaymentDueOf(std::optional<bool> gkvEnabled, const Patient* patient, const P* prescription,
                    const std::optional<DateTime>& date) {
  if (!prescription) return false;
  // An unset switch counts as on, as it does for the missing field labels.
  if (!gkvEnabled.value_or(true)) return false;
  if (prescription->deleted || orphanOf(*prescription) || prescription->imported) return false;
  // A prescription created exactly at the cut-off is already covered by the rule.
  if (prescription->createdAt.isBefore(coPaymentCutoffDate())) return false;
  if (!isStatutoryFormType(prescriptionFormTypeFromText(prescription->formType))) return false;
  if (prescription->coPaymentStatus == QStringLiteral("exempt")) return false;
  if (patient && patient->coPaymentExempt) return false;

  // The day the age is measured on: issue date, then prescription date, then the date passed in.
  // The clock is read only when all three are missing, so a caller that passes a date gets the
  // same answer on every call.
  const DateTime reference = prescription->issueDate ? *prescription->issueDate
                             : prescription->date    ? *prescription->date
                             : date                  ? *date
                                                     : DateTime::now();
  // The patient's birth date goes before the one on the prescription.
  const std::optional<DateTime> birthDate =
      patient && patient->birthDate ? patient->birthDate : prescription->birthDate;
  if (isUnder18On(birthDate, reference)) return false;
  return !prescription->coPaymentCollectedAt;
}

}  // namespace

bool isCoPaymentDueOn(std::optional<bool> gkvEnabled, const Patient* patient, const Prescription* prescription,
                      const std::optional<DateTime>& date) {
  return coPaymentDueOf(gkvEnabled, patient, prescription, date);
}

bool isCoPaymentDueOn(std::optional<bool> gkvEnabled, const Patient* patient, const PrescriptionDigest* prescription,
                      const std::optional<DateTime>& date) {
  return coPaymentDueOf(gkvEnabled, patient, prescription, date);
}

// Makes spellings of one code comparable by dropping case, white space, hyphens and underscores: "
// Ab_C-1 d" becomes "abc1d".
QString normalizeCode(const QString& text) {
  QString out;
  const QString folded = text.trimmed().toLower();
  out.reserve(folded.size());
  for (const QChar c : folded) {
    if (c == QLatin1Char('_') || c == QLatin1Char('-') || c.isSpace()) continue;
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- Missing prescription fields

QStringList missingRequiredFieldLabels(const Prescription& prescription, const PrescriptionFieldCheck& check) {
  // Nothing is reported for deleted or orphan prescriptions, nor when the check says the
  // prescription is not statutory.
  if (prescription.deleted || isOrphanPrescription(prescription) || !check.statutory) return {};
  QList<PrescriptionRequiredField> missing;
  for (const PrescriptionFieldState& state : check.fields) {
    if (!state.filled) missing.append(state.field);
  }
  // Keeps only the fields marked required, with their labels.
  return missingFieldLabels(missing);
}

// The labels belong to a single appointment id per prescription, the one
// firstPerPrescriptionInOrder chose, so the same gaps are not repeated on every visit.
bool carriesPrescriptionLabels(const Appointment& appointment, const QHash<qint64, qint64>& firstPerPrescription) {
  if (!appointment.prescriptionId || !appointment.id) return false;
  const auto first = firstPerPrescription.constFind(*appointment.prescriptionId);
  return first != firstPerPrescription.cend() && *first == *appointment.id;
}

QStringList missingPrescriptionFieldLabels(const Appointment& appointment,
                                           const QHash<qint64, qint64>& firstPerPrescription,
                                           const PrescriptionLookup& prescriptions, std::optional<bool> gkvEnabled,
                                           const PrescriptionFieldCheckFn& check,
                                           QHash<qint64, QStringList>& cache) {
  if (!carriesPrescriptionLabels(appointment, firstPerPrescription)) return {};
  const qint64 prescriptionId = *appointment.prescriptionId;
  // The key is the prescription id alone, so one cache may serve only one field check and one
  // setting of `gkvEnabled`.
  if (const auto cached = cache.constFind(prescriptionId); cached != cache.cend()) return *cached;
  QStringList labels;
  // For an unknown prescription or an empty check function the labels stay empty, and that result
  // is cached as well.
  if (const Prescription* p = prescriptions.value(prescriptionId, nullptr); p && check) {
    labels = missingRequiredFieldLabels(*p, check(*p, gkvEnabled.value_or(true)));
  }
  cache.insert(prescriptionId, labels);
  return labels;
}

QStringList missingPrescriptionFieldLabels(const Appointment& appointment,
                                           const QHash<qint64, qint64>& firstPerPrescription,
                                           const PrescriptionDigestLookup& prescriptions,
                                           std::optional<bool> gkvEnabled) {
  if (!carriesPrescriptionLabels(appointment, firstPerPrescription)) return {};
  const PrescriptionDigest* p = prescriptions.value(*appointment.prescriptionId, nullptr);
  if (!p) return {};
  // Both answers were worked out when the digest was made, so a change of the switch needs neither
  // the whole row nor the field check.
  return gkvEnabled.value_or(true) ? p->missingFields.withGkv() : p->missingFields.withoutGkv();
}

// Copies what the marks read from a prescription and stores the derived answers. The rule
// templates run on both forms, so a rule that reads another field needs it in the digest and
// filled in here, or the two forms would give different marks.
PrescriptionDigest prescriptionDigestOf(const Prescription& prescription, const PrescriptionFieldCheckFn& check) {
  PrescriptionDigest d;
  d.id = prescription.id;
  d.createdAt = prescription.createdAt;
  d.date = prescription.date;
  d.issueDate = prescription.issueDate;
  d.birthDate = prescription.birthDate;
  d.anamnesisCompletedAt = prescription.anamnesisCompletedAt;
  d.coPaymentCollectedAt = prescription.coPaymentCollectedAt;
  d.numberOfAppointments = prescription.numberOfAppointments;
  d.formType = prescription.formType;
  d.insuredType = prescription.insuredType;
  d.coPaymentStatus = prescription.coPaymentStatus;
  d.deleted = prescription.deleted;
  d.isFollowUp = prescription.isFollowUp;
  d.imported = prescription.imported;
  d.orphan = orphanOf(prescription);
  d.hasScan = hasScanOf(prescription);
  // The check runs once for each setting of the switch. Without a check function the labels keep
  // their default.
  if (check) {
    d.missingFields = MissingFieldLabels(missingRequiredFieldLabels(prescription, check(prescription, true)),
                                         missingRequiredFieldLabels(prescription, check(prescription, false)));
  }
  return d;
}

SharedList<PrescriptionDigest> prescriptionDigestsOf(const SharedList<Prescription>& prescriptions,
                                                     const PrescriptionFieldCheckFn& check) {
  SharedList<PrescriptionDigest>::Builder out;
  // Gives one digest per row in the same order, deleted rows and rows without an id included; the
  // lookup and the rules sort those out later.
  for (const Shared<Prescription>& p : prescriptions)
    out.append(std::make_shared<const PrescriptionDigest>(prescriptionDigestOf(*p, check)));
  return out.take();
}

}  // namespace tolvane
