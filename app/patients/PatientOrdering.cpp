/*
 * Orders a patient list either by a column key or by urgency, and finds out which patients need
 * attention or are in the practice now. Each path sorts a list of positions, and fromOrder builds
 * the result from it, so the input list is left alone. currentAppointmentStarts and
 * attentionPatientIds produce the values that orderPatients expects in its inputs. A sort key
 * switches the urgency rules off entirely.
 */
#include "patients/PatientOrdering.h"

#include "appointments/TherapistSchedule.h"
#include "model/DomainRules.h"
#include "patients/PatientNames.h"

#include <algorithm>
#include <vector>

namespace tolvane::patients {

namespace {

constexpr qint64 kCurrentAfterEndSeconds = 15 * 60;

// One patient with the keys of the chosen sort, computed once per sort.
struct Keyed {
  qsizetype index = 0;
  QString name;
  QString therapist;
  std::optional<DateTime> date;  // birth date or next appointment
  qint64 id = 0;
};

// Negative, 0 or positive; `present` values before missing ones whatever
// the direction.
int compareOptionalDates(const std::optional<DateTime>& a, const std::optional<DateTime>& b, bool ascending) {
  // Missing dates are settled before the direction is applied, which keeps them last in a
  // descending sort too.
  if (!a && !b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  const int order = a->isBefore(*b) ? -1 : (a->isAfter(*b) ? 1 : 0);
  return ascending ? order : -order;
}

int directed(int order, bool ascending) { return ascending ? order : -order; }

// Reduces a comparison result to -1, 0 or 1, so that directed can negate it without overflow.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool isCurrentCandidate(const Appointment& a, const DateTime& now) {
  if (a.deleted || a.blocker || !countsTowardsInvoiceLines(a)) return false;
  // Both limits are inclusive: an appointment that ended at 10:00 still counts at 10:15:00 and no
  // longer at 10:15:01.
  return !a.start.isAfter(now) && !a.end.isBefore(now.addSeconds(-kCurrentAfterEndSeconds));
}

// Shared by both overloads below; `row` gets the appointment out of a list entry and returns a
// reference, so none is copied.
template <class List, class Row>
QHash<qint64, DateTime> startsOf(const List& appointments, const DateTime& now, Row row) {
  QHash<qint64, DateTime> out;
  for (const auto& entry : appointments) {
    const Appointment& a = row(entry);
    if (!isCurrentCandidate(a, now)) continue;
    auto it = out.find(a.patientId);
    if (it == out.end()) {
      out.insert(a.patientId, a.start);
    } else if (a.start.isBefore(*it)) {
      *it = a.start;
    }
  }
  return out;
}

PatientItems fromOrder(const PatientItems& patients, const std::vector<qsizetype>& order) {
  PatientItems::Builder out;
  for (qsizetype i : order) out.appendFrom(patients, i);
  return out.take();
}

}  // namespace

PatientItems sortByKey(const PatientItems& patients, const QString& key, bool ascending, bool lastNameFirst) {
  const bool byBirthDate = key == QLatin1String(kSortByBirthDate);
  const bool byNext = key == QLatin1String(kSortByNextAppointment);
  const bool byTherapist = key == QLatin1String(kSortByTherapist);
  const bool byName = key == QLatin1String(kSortByName);
  std::vector<Keyed> keyed;
  keyed.reserve(std::size_t(patients.size()));
  for (qsizetype i = 0; i < patients.size(); ++i) {
    const PatientWithDetails& p = *patients[i];
    Keyed k;
    k.index = i;
    // Filled for every key, since the name also breaks ties in the other sorts.
    k.name = formatPersonName(p.patient.firstName, p.patient.lastName, lastNameFirst).toLower();
    // No therapist gives "", which sorts first when ascending and last when descending, unlike a
    // missing date.
    if (byTherapist) k.therapist = p.therapist ? fullName(*p.therapist) : QString();
    if (byBirthDate) k.date = p.patient.birthDate;
    if (byNext && p.nextAppointment) k.date = p.nextAppointment->start;
    k.id = p.patient.id.value_or(0);
    keyed.push_back(std::move(k));
  }
  auto compare = [&](const Keyed& a, const Keyed& b) {
    int primary = 0;
    if (byName) primary = directed(sign(QString::compare(a.name, b.name)), ascending);
    else if (byBirthDate || byNext) primary = compareOptionalDates(a.date, b.date, ascending);
    else if (byTherapist) primary = directed(sign(QString::compare(a.therapist, b.therapist)), ascending);
    if (primary != 0) return primary < 0;
    // The name tie-break follows the chosen direction, while the id below it always ascends. Two
    // patients with the same birth date therefore swap places between the directions, unless their
    // names are equal too.
    const int name = directed(sign(QString::compare(a.name, b.name)), ascending);
    if (name != 0) return name < 0;
    return a.id < b.id;
  };
  std::stable_sort(keyed.begin(), keyed.end(), compare);
  std::vector<qsizetype> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.index);
  return fromOrder(patients, order);
}

QHash<qint64, DateTime> currentAppointmentStarts(const QList<Appointment>& appointments, const DateTime& now) {
  return startsOf(appointments, now, [](const Appointment& a) -> const Appointment& { return a; });
}

QHash<qint64, DateTime> currentAppointmentStarts(const SharedList<Appointment>& appointments, const DateTime& now) {
  return startsOf(appointments, now, [](const Shared<Appointment>& a) -> const Appointment& { return *a; });
}

QSet<qint64> attentionPatientIds(const QSet<qint64>& pendingProposals, const QSet<qint64>& expiredPrescriptions,
                                 const QHash<qint64, int>& newDocumentCounts) {
  QSet<qint64> out = pendingProposals;
  out.unite(expiredPrescriptions);
  // Only the keys matter; the count behind a key is not looked at.
  for (auto it = newDocumentCounts.cbegin(); it != newDocumentCounts.cend(); ++it) out.insert(it.key());
  return out;
}

PatientItems orderPatients(const PatientItems& patients, const PatientOrderInputs& inputs) {
  if (inputs.sortKey) return sortByKey(patients, *inputs.sortKey, inputs.ascending, inputs.lastNameFirst);
  std::vector<qsizetype> order;
  order.reserve(std::size_t(patients.size()));
  // Starts from the incoming order, which the stable steps below keep within each group.
  for (qsizetype i = 0; i < patients.size(); ++i) order.push_back(i);
  auto idOf = [&](qsizetype i) { return patients[i]->patient.id.value_or(0); };
  bool moved = false;
  if (!inputs.attentionIds.isEmpty()) {
    std::stable_partition(order.begin(), order.end(),
                          [&](qsizetype i) { return inputs.attentionIds.contains(idOf(i)); });
    moved = true;
  }
  if (inputs.searchText.trimmed().isEmpty() && !inputs.currentAppointmentStarts.isEmpty()) {
    // Runs after the attention step, so current patients end up above the attention group. With A,
    // B, C, D, attention for C and current starts B 9:30 and D 9:00, the first step gives C, A, B,
    // D, this one B, D, C, A, and the sort D, B, C, A.
    auto current = std::stable_partition(order.begin(), order.end(), [&](qsizetype i) {
      return inputs.currentAppointmentStarts.contains(idOf(i));
    });
    // Sorts only up to `current`, the end of the group with an appointment; the rest keeps its
    // place.
    std::stable_sort(order.begin(), current, [&](qsizetype a, qsizetype b) {
      return inputs.currentAppointmentStarts.value(idOf(a)).isBefore(inputs.currentAppointmentStarts.value(idOf(b)));
    });
    moved = true;
  }
  // With no rule applied, the given list is returned without being rebuilt.
  if (!moved) return patients;
  return fromOrder(patients, order);
}

}  // namespace tolvane::patients
