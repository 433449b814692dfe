#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/AppointmentItemsWithin.h"

#include "data/readmodels/AppointmentJoins.h"
#include "data/readmodels/AppointmentRebuild.h"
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

// Whether a build in place can follow the last one: inputs every item
// reads change nothing (the co-payment rules read only the calendar date
// of `now`), and the rows beyond the previous list's length, each a new one
// mapped again, do not alone pass the share a full build takes over at (the
// list after a first load, say).
bool boundedChange(const AppointmentRelatedData& before, const AppointmentRelatedData& after,
                   const DateTime& nowBefore, const DateTime& now, qsizetype rowsBefore, qsizetype rows) {
  if (!(after.officeFlags == before.officeFlags)) return false;
  if (!(after.consentRules == before.consentRules)) return false;
  if (!sameCalendarDay(now, nowBefore)) return false;
  return (rows - rowsBefore) * 4 <= rows;
}

template <class T>
bool sameShared(const CompactShared<T>& a, const CompactShared<T>& b) {
  return a == b || (a && b && *a == *b);
}

bool sameComplaint(const CompactSharedOptional<Complaint>& a, const CompactSharedOptional<Complaint>& b) {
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
         a.prescriptionFormType() == b.prescriptionFormType() &&
         a.prescriptionInsuredType() == b.prescriptionInsuredType() &&
         a.coPaymentDue == b.coPaymentDue && a.unitPosition == b.unitPosition &&
         a.missingPrescriptionFields() == b.missingPrescriptionFields();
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

AppointmentItems buildAppointmentDetailsStartingWithin(const SharedList<Appointment>& appointments,
                                                       const AppointmentRelatedData& related, const DateTime& now,
                                                       const DateTime& from, const DateTime& to) {
  // The joins, the marks among them, cover every row; only the items of
  // the rows asked for are made.
  QList<const Appointment*> rows;
  rows.reserve(appointments.size());
  for (const Shared<Appointment>& a : appointments) rows.append(a.get());
  Joins joins = makeJoins(rows, related, upcomingOf(appointments, related, now), {});
  AppointmentItems::Builder out;
  for (const Shared<Appointment>& a : appointments) {
    if (a->start.isBefore(from) || !a->start.isBefore(to)) continue;
    if (std::optional<AppointmentWithDetails> item = detailsOf(a, joins, related, now))
      out.append(std::make_shared<AppointmentWithDetails>(std::move(*item)));
  }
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
  // left out (in 32 bits: 0.8 MB less for the calendar's 200,000 rows).
  QList<qint32> itemOfRow;
  QHash<qint64, QSet<qint64>> upcomingClauses;
  // The rows of `appointments` by the keys a change reaches them through,
  // so that a change of a few rows finds the rows it dirties without a walk
  // over every row. Built with the full build, kept up to date while rows
  // stay in their places, built again when an in-place build first needs it
  // after rows moved. Its ids, those of `appointments`, each present and
  // once only, stay current all along.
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
  auto keysAndIndex = [&kept, &appointments, &idsUsable] {
    // Items are matched to their rows by id: without an id, or with one
    // seen twice, the next build starts from scratch again. Built here, so
    // that the first change after a full build does not pay for it.
    idsUsable = kept.rows.build(appointments);
  };
  std::vector<MadeItem> made = mapAll(appointments, joins, related, now, spread_, keysAndIndex);
  QList<ItemHandle> out;
  out.reserve(appointments.size());
  state->itemOfRow.reserve(appointments.size());
  for (MadeItem& item : made) {
    if (item) {
      state->itemOfRow.append(qint32(out.size()));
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
  if (!boundedChange(s.related, related, s.now, now, s.appointments.size(), appointments.size())) return std::nullopt;
  DirtyKeys dirty;
  const std::optional<RowMatch> match = matchRows(s.appointments, appointments, s.rows, dirty);
  if (!match) return std::nullopt;
  RelatedChanges changes = relatedChanges(s.related, related, appointments, now, s.upcomingClauses, dirty);
  const Rebuild rebuild = rowsToRebuild(appointments, *match, changes, dirty, s.rows);
  const qsizetype rebuilt = qsizetype(rebuild.rows.size());
  // Beyond this share a full build is cheaper than the bookkeeping.
  if (rebuilt * 4 > appointments.size()) return std::nullopt;

  const QList<const Appointment*> groups = groupRowsOf(appointments, rebuild, s.rows);
  s.index(related);
  Joins joins = makeJoins(groups, related, changes.upcoming,
                          JoinFilter{&rebuild.groupPatients, &rebuild.groupPrescriptions, &rebuild.ids,
                                     &s.patientIndex, &s.prescriptionIndex, &s.linkIndex});
  RemadeItems made;
  made.reserve(rebuild.rows.size());
  for (const qsizetype j : rebuild.rows) made.push_back(detailsOf(appointments[j], joins, related, now));

  CarriedItems carried = itemsStayInPlace(*match, rebuild, made, s.itemOfRow)
                             ? carryInPlace(last_, s.itemOfRow, appointments, rebuild, made)
                             : carryMoved(last_, s.itemOfRow, appointments, *match, rebuild, made);
  s.appointments = appointments;
  s.related = related;
  s.now = now;
  s.upcomingClauses = std::move(changes.upcoming);
  outcome_ = Outcome{false, rebuilt};
  return carried.out.take(
      changesOf(std::move(carried.changed), std::move(carried.added), std::move(carried.removed)));
}

}  // namespace tolvane
