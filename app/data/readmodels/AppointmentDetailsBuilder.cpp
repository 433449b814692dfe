#include "data/readmodels/AppointmentDetailsBuilder.h"

#include "data/readmodels/AppointmentInputChanges.h"
#include "data/readmodels/AppointmentJoins.h"
#include "data/readmodels/AppointmentRowIndex.h"

#include "core/Allocator.h"

#include <algorithm>
#include <vector>

namespace tolvane {

using namespace appointment_build;

namespace {

bool sameCalendarDay(const DateTime& a, const DateTime& b) {
  const DateTime x = a.toLocal();
  const DateTime y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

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
