/*
 * Works out which appointment items have to be mapped again after the rows or their related data
 * changed, and puts the new item list together around them. matchRows and relatedChanges both
 * write into one DirtyKeys, so both have to run before rowsToRebuild turns those keys into row
 * numbers. groupRowsOf comes after that, because its index path relies on rowsToRebuild having
 * built an index that was out of date. Once the rows are mapped again, itemsStayInPlace tells
 * whether carryInPlace applies; carryMoved handles the other lists.
 */
#include "data/readmodels/AppointmentRebuild.h"

#include "data/readmodels/AppointmentInputChanges.h"
#include "data/readmodels/AppointmentFlags.h"

#include <utility>

namespace tolvane::appointment_build {

// For an edited row the callers pass both its old and its new version. A row that moves from
// patient 7 to patient 9 thus marks both groups, and one that stops being active still marks the
// group it leaves through its old version.
void DirtyKeys::touchGroups(const Appointment& a) {
  if (!isActiveAppointment(a)) return;
  patientGroups.insert(a.patientId);
  if (a.prescriptionId) prescriptionGroups.insert(*a.prescriptionId);
}

namespace {

// Equal rows: the same shared row, or (rows read as values) the same
// content; only rows that differ are compared field by field.
bool sameRow(const Shared<Appointment>& x, const Shared<Appointment>& y) { return x == y || *x == *y; }

// Rows in place: the rows that differ are dirty, and the index follows
// their keys.
void markInPlace(const SharedList<Appointment>& before, const SharedList<Appointment>& after, RowIndex& index,
                 DirtyKeys& dirty) {
  forEachDifferentItem(before, after, [&](qsizetype i) {
    // A row loaded again is another object, often with the same content; without this test it
    // would be mapped again for nothing.
    if (sameRow(before[i], after[i])) return;
    dirty.appointments.insert(*before[i]->id);
    dirty.touchGroups(*before[i]);
    dirty.touchGroups(*after[i]);
    // An index that is already invalid is left alone: rowsToRebuild builds it afresh from the new
    // list when it needs it.
    if (index.valid) index.rekey(i, keysOf(*before[i]), keysOf(*after[i]));
  });
}

// Rows that moved: the lined-up rows at both ends continue their rows, the
// rows in between are matched by id.
std::optional<RowMatch> matchMoved(const SharedList<Appointment>& before, const SharedList<Appointment>& after,
                                   const Alignment& al, RowsById& ids, DirtyKeys& dirty) {
  // Example: before has the ids 1, 2, 3, 4 and after has 1, 3, 5, 4, with one row lined up at each
  // end. previousRow becomes 0, 2, -1, 3; id 2 ends up in left and id 5 in joined. When the result
  // is none, dirty may already hold some marks, but ids is unchanged, since it is updated last.
  const qsizetype n = after.size();
  RowMatch match;
  match.previousRow.assign(std::size_t(n), -1);
  for (qsizetype i = 0; i < al.prefix; ++i) match.previousRow[std::size_t(i)] = i;
  // The suffix is counted from the two ends, as the lists may differ in length: with 4 rows before
  // and 5 after, new row 4 continues row 3.
  for (qsizetype k = 1; k <= al.suffix; ++k) match.previousRow[std::size_t(n - k)] = before.size() - k;
  // Only the lined-up rows that are not the same shared row are looked at.
  auto differs = [&](qsizetype i, qsizetype j) {
    if (sameRow(before[i], after[j])) return;
    dirty.appointments.insert(*before[i]->id);
    dirty.touchGroups(*before[i]);
    dirty.touchGroups(*after[j]);
  };
  forEachDifferentItemShifted(before, after, 0, al.prefix, 0, differs);
  // The last argument is the distance from an old row number to the new one within the suffix,
  // negative when the list got shorter.
  forEachDifferentItemShifted(before, after, before.size() - al.suffix, before.size(), n - before.size(), differs);
  // Old rows in between, by id. Matched rows are taken out below, so what is left at the end are
  // the rows that were removed.
  QHash<qint64, qsizetype> was;
  for (qsizetype i = al.prefix; i < before.size() - al.suffix; ++i) was.insert(*before[i]->id, i);
  QSet<qint64> seen;  // the ids of the rows in between so far
  seen.reserve(n - al.prefix - al.suffix);
  std::vector<qint64> joined;
  for (qsizetype j = al.prefix; j < n - al.suffix; ++j) {
    const Appointment& a = *after[j];
    if (!a.id || seen.contains(*a.id)) return std::nullopt;
    seen.insert(*a.id);
    const auto previous = was.find(*a.id);
    if (previous == was.end()) {
      // Not a row in between before: a new id, or the id of a lined-up row
      // seen again.
      if (ids.contains(*a.id)) return std::nullopt;
      joined.push_back(*a.id);
      // A new row needs no entry in dirty.appointments: its previousRow of -1 makes rowsToRebuild
      // pick it. Its groups are marked because the other rows of the same patient or prescription
      // may get different marks.
      dirty.touchGroups(a);
      continue;
    }
    const qsizetype i = previous.value();
    was.erase(previous);
    match.previousRow[std::size_t(j)] = i;
    if (sameRow(before[i], after[j])) continue;
    dirty.appointments.insert(*a.id);
    dirty.touchGroups(*before[i]);
    dirty.touchGroups(a);
  }
  std::vector<qint64> left;
  left.reserve(std::size_t(was.size()));
  for (auto it = was.cbegin(); it != was.cend(); ++it) {
    left.push_back(it.key());
    // A removed row has no place in the new list, but the rows that shared its groups do, and they
    // have to be worked out without it.
    dirty.touchGroups(*before[it.value()]);  // removed
  }
  ids.moved(std::move(left), std::move(joined));
  return match;
}

}  // namespace

std::optional<RowMatch> matchRows(const SharedList<Appointment>& before, const SharedList<Appointment>& after,
                                  RowIndex& index, DirtyKeys& dirty) {
  const qsizetype n = after.size();
  // Both lists are the same shared data, so no row can differ; dirty and index stay as they are.
  if (after.isSharedWith(before)) return RowMatch{true, {}};
  // Rows are lined up by id and not by content, so an edited row still continues its old one; the
  // edit itself is found later by sameRow.
  const Alignment al = align(before, after, [](const Shared<Appointment>& x, const Shared<Appointment>& y) {
    return x == y || x->id == y->id;
  });
  // Both sizes have to agree: going from ids 1, 2, 3 to 1, 3 lines up all of the new rows, yet a
  // row was removed and the numbers after it change.
  if (al.prefix + al.suffix == n && before.size() == n) {
    markInPlace(before, after, index, dirty);
    return RowMatch{true, {}};
  }
  index.valid = false;  // rows move: their numbers change
  return matchMoved(before, after, al, index.byId, dirty);
}

RelatedChanges relatedChanges(const AppointmentRelatedData& old, const AppointmentRelatedData& related,
                              const SharedList<Appointment>& appointments, const DateTime& now,
                              const QHash<qint64, QSet<qint64>>& upcomingBefore, DirtyKeys& dirty) {
  RelatedChanges out;
  out.roomManagement = related.officeFlags.roomManagementEnabled.value_or(false);
  // Therapists and rooms are handed back apart from dirty, since rowsToRebuild leaves the index
  // and walks the whole list when either set has ids.
  out.therapists = changedIds(old.therapists, related.therapists);
  // While room management is off the set stays empty, so a changed room neither marks rows nor
  // costs the indexed lookup.
  out.rooms = out.roomManagement ? changedIds(old.rooms, related.rooms) : QSet<qint64>{};
  dirty.patients.unite(changedIds(old.patients, related.patients));
  dirty.patients.unite(changedGroups(old.complaints, related.complaints, [](const PainArea& c) { return c.patientId; }));
  dirty.patients.unite(changedMembers(old.patientsWithCompleteBaseConsent, related.patientsWithCompleteBaseConsent));
  dirty.patientGroups.unite(
      changedMembers(old.patientsWithEarlierAppointments, related.patientsWithEarlierAppointments));
  dirty.prescriptionGroups.unite(changedIds(old.prescriptionDigests, related.prescriptionDigests));
  dirty.appointments.unite(changedMembers(old.heldEmailAppointmentIds, related.heldEmailAppointmentIds));
  dirty.appointments.unite(changedGroups(old.appointmentTreatments, related.appointmentTreatments,
                                         [](const AppointmentTreatment& l) { return l.appointmentId; }));
  // A treatment does not name its appointments, so the links lead there. Old and new links are
  // both followed, which reaches appointments linked before the change as well as those linked
  // now.
  if (const QSet<qint64> treatments = changedIds(old.treatments, related.treatments); !treatments.isEmpty()) {
    for (const QList<AppointmentTreatment>* links : {&old.appointmentTreatments, &related.appointmentTreatments})
      for (const AppointmentTreatment& link : *links)
        if (treatments.contains(link.treatmentId)) dirty.appointments.insert(link.appointmentId);
  }
  if (related.consentRules) {
    out.upcoming = upcomingClauseTreatmentIds(*related.consentRules, related.appointmentTreatments, appointments, now);
    dirty.patients.unite(changedKeys(upcomingBefore, out.upcoming));
  }
  return out;
}

Rebuild rowsToRebuild(const SharedList<Appointment>& appointments, const RowMatch& match,
                      const RelatedChanges& changes, const DirtyKeys& dirty, RowIndex& index) {
  Rebuild out;
  // Notes one row to map again. Its patient and prescription are noted too, because its marks
  // depend on the other rows of those groups: if row 5 of patient 7 is dirty, groupRowsOf also has
  // to return the patient's row 2. Blockers are mapped again but add no groups.
  auto noteDirty = [&](qsizetype j) {
    const RowKeys k = keysOf(*appointments[j]);
    out.rows.push_back(j);
    out.ids.insert(k.id);
    if (k.blocker) return;
    out.groupPatients.insert(k.patientId);
    if (k.prescriptionId) out.groupPrescriptions.insert(*k.prescriptionId);
  };
  // Rows in place with neither a therapist nor a room changed are found
  // through the index; otherwise every row is asked.
  out.indexed = match.inPlace && changes.therapists.isEmpty() && changes.rooms.isEmpty();
  if (out.indexed) {
    // Rows that moved left the index invalid. It is built here, at the first lookup that needs it,
    // and not at the move.
    if (!index.valid) index.build(appointments);
    std::vector<qsizetype> rows;
    RowIndex::rowsOf(index.byId, dirty.appointments, rows);
    RowIndex::rowsOf(index.byPatient, dirty.patients, rows);
    RowIndex::rowsOf(index.byPatient, dirty.patientGroups, rows);
    RowIndex::rowsOf(index.byPrescription, dirty.prescriptionGroups, rows);
    // One row can be found through several keys, and the lookups do not return rows in list order.
    // The carry steps need ascending rows without repeats.
    sortUnique(rows);
    for (const qsizetype j : rows) noteDirty(j);
    return out;
  }
  // The filters are set up once, before the loop that asks them about each row.
  const IdFilter byAppointment(dirty.appointments);
  const IdFilter byTherapist(changes.therapists);
  const IdFilter byPatient(dirty.patients);
  const IdFilter byPatientGroup(dirty.patientGroups);
  const IdFilter byPrescriptionGroup(dirty.prescriptionGroups);
  const IdFilter byRoom(changes.rooms);
  for (qsizetype j = 0; j < appointments.size(); ++j) {
    const RowKeys k = keysOf(*appointments[j]);
    // A negative previous row means a new row, which has no item to carry over and has to be
    // mapped whatever the keys say.
    const bool isDirty = match.previousRowOf(j) < 0 || byAppointment.contains(k.id) ||
                         byTherapist.contains(k.therapistId) || byPatient.contains(k.patientId) ||
                         byPatientGroup.contains(k.patientId) || byPrescriptionGroup.contains(k.prescriptionId) ||
                         (changes.roomManagement && byRoom.contains(k.roomId));
    if (isDirty) noteDirty(j);
  }
  return out;
}

// Returns plain pointers into the rows of the list, in list order on both paths. They own nothing,
// so the rows have to outlive the result.
QList<const Appointment*> groupRowsOf(const SharedList<Appointment>& appointments, const Rebuild& rebuild,
                                      const RowIndex& index) {
  QList<const Appointment*> groups;
  if (rebuild.groupPatients.isEmpty() && rebuild.groupPrescriptions.isEmpty()) return groups;
  if (rebuild.indexed) {
    std::vector<qsizetype> rows;
    RowIndex::rowsOf(index.byPatient, rebuild.groupPatients, rows);
    RowIndex::rowsOf(index.byPrescription, rebuild.groupPrescriptions, rows);
    sortUnique(rows);
    groups.reserve(qsizetype(rows.size()));
    for (const qsizetype j : rows) groups.append(appointments[j].get());
    return groups;
  }
  const IdFilter inPatients(rebuild.groupPatients);
  const IdFilter inPrescriptions(rebuild.groupPrescriptions);
  for (qsizetype j = 0; j < appointments.size(); ++j) {
    const RowKeys k = keysOf(*appointments[j]);
    if (inPatients.contains(k.patientId) || inPrescriptions.contains(k.prescriptionId))
      groups.append(appointments[j].get());
  }
  return groups;
}

// made[r] belongs to rebuild.rows[r]. A row that had an item and got none, or the reverse, shifts
// the items behind it, so the first such row settles the answer. Rows outside the rebuild keep
// what they had and need no check.
bool itemsStayInPlace(const RowMatch& match, const Rebuild& rebuild, const RemadeItems& made,
                      const QList<qint32>& itemOfRow) {
  bool inPlace = match.inPlace;
  for (std::size_t r = 0; r < rebuild.rows.size() && inPlace; ++r)
    inPlace = made[r].has_value() == (itemOfRow[rebuild.rows[r]] >= 0);
  return inPlace;
}

// Requires itemsStayInPlace to have returned true: made[r] is then filled wherever the row had an
// item. Example: with five items of which 1 and 3 changed, the list is put together from item 0,
// the new 1, item 2, the new 3 and item 4.
CarriedItems carryInPlace(const AppointmentItems& last, const QList<qint32>& itemOfRow,
                          const SharedList<Appointment>& appointments, const Rebuild& rebuild, RemadeItems& made) {
  CarriedItems c;
  qsizetype next = 0;  // the first item of the previous list not yet carried
  for (std::size_t r = 0; r < rebuild.rows.size(); ++r) {
    const qsizetype at = itemOfRow[rebuild.rows[r]];
    // The test for a missing item comes first, because such a row has neither a previous item nor
    // a value in made[r] to compare. An item that came out the same is skipped without moving
    // next, so it joins the following run.
    if (at < 0 || sameAppointmentDetails(*last[at], *made[r])) continue;
    c.out.appendRange(last, next, at);
    c.changed.append(keysOf(*appointments[rebuild.rows[r]]).id);
    c.out.append(std::make_shared<const AppointmentWithDetails>(std::move(*made[r])));
    next = at + 1;
  }
  c.out.appendRange(last, next, last.size());
  return c;
}

// Walks the new rows once, with r as a cursor into rebuild.rows, which works because those are
// ascending. Example: items A, B, C belonged to rows 0, 1, 2, and the new rows continue row 2, a
// new row, then row 0. If the new row gets no item, the list is C, A, itemOfRow becomes 0, -1, 1,
// and B is reported as removed.
CarriedItems carryMoved(const AppointmentItems& last, QList<qint32>& itemOfRow,
                        const SharedList<Appointment>& appointments, const RowMatch& match, const Rebuild& rebuild,
                        RemadeItems& made) {
  CarriedItems c;
  const qsizetype n = appointments.size();
  auto idOf = [&appointments](qsizetype j) { return keysOf(*appointments[j]).id; };
  QList<qint32> newItemOfRow;
  newItemOfRow.reserve(n);
  std::vector<char> carried(std::size_t(last.size()), 0);
  std::size_t r = 0;
  for (qsizetype j = 0; j < n; ++j) {
    const qsizetype row = match.previousRowOf(j);
    // as_const picks the reading operator; the other one could detach the list and copy it.
    const qsizetype previous = row < 0 ? -1 : std::as_const(itemOfRow)[row];
    // Marked even if the item is dropped below. That case is reported there, and the mark keeps
    // the last loop from reporting it a second time.
    if (previous >= 0) carried[std::size_t(previous)] = 1;
    if (r == rebuild.rows.size() || rebuild.rows[r] != j) {
      // The size of the output before appending is the index the item is about to get, so this has
      // to come before the append.
      newItemOfRow.append(previous < 0 ? -1 : qint32(c.out.size()));
      if (previous >= 0) c.out.appendFrom(last, previous);
      continue;
    }
    std::optional<AppointmentWithDetails>& item = made[r++];
    if (!item) {
      // The row stays, its item leaves the list.
      if (previous >= 0) c.removed.append(idOf(j));
      newItemOfRow.append(-1);
      continue;
    }
    newItemOfRow.append(qint32(c.out.size()));
    if (previous < 0) {
      c.added.append(idOf(j));
      c.out.append(std::make_shared<const AppointmentWithDetails>(std::move(*item)));
    } else if (sameAppointmentDetails(*last[previous], *item)) {
      c.out.appendFrom(last, previous);
    } else {
      c.changed.append(idOf(j));
      c.out.append(std::make_shared<const AppointmentWithDetails>(std::move(*item)));
    }
  }
  // The items of rows that left the list.
  for (std::size_t i = 0; i < carried.size(); ++i)
    if (!carried[i]) c.removed.append(last[qsizetype(i)]->appointment->id.value_or(0));
  // Replaced at the very end, because the loop above reads the old numbering through previous
  // rows.
  itemOfRow = std::move(newItemOfRow);
  return c;
}

}  // namespace tolvane::appointment_build
