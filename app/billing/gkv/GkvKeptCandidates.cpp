/*
 * Keeps the list of billable candidates current while rebuilding as few of them as possible.
 * recount first asks reached which prescriptions the journal's writes touch; rebuild then makes
 * those candidates anew and merges them into the kept list, while recountAll is the way out
 * whenever the writes cannot be followed. The journal positions, the row-to-prescription maps and
 * the candidates describe the same moment, and primed_ says whether they may be relied on. A full
 * read must therefore come first, and an exception clears primed_ so that the next call starts
 * over.
 */
#include "billing/gkv/GkvKeptCandidates.h"

#include "billing/gkv/GkvDeductions.h"

#include <algorithm>

namespace tolvane {

namespace {

// The order of the candidates of a recount over every table: by payer name
// (by character code), the prescriptions' own order (by id) within one.
bool comesBefore(const GkvBillingCandidate& a, const GkvBillingCandidate& b) {
  // rebuild merges two lists by this comparison, so it has to match the order in which
  // billableCandidates answers; if the two drift apart, a followed recount lists candidates
  // differently from a full one.
  const int byPayer = a.payerName.compare(b.payerName, Qt::CaseSensitive);
  if (byPayer != 0) return byPayer < 0;
  return a.prescription.id.value_or(0) < b.prescription.id.value_or(0);
}

template <class T>
void sortById(QList<T>& rows) {
  // Rows without an id count as 0 and come first. The check through const iterators avoids
  // detaching a shared QList when the rows are already in order.
  const auto byId = [](const T& a, const T& b) { return a.id.value_or(0) < b.id.value_or(0); };
  if (!std::is_sorted(rows.cbegin(), rows.cend(), byId)) std::stable_sort(rows.begin(), rows.end(), byId);
}

QList<qint64> sortedIds(const QSet<qint64>& ids) {
  QList<qint64> out(ids.cbegin(), ids.cend());
  std::sort(out.begin(), out.end());
  return out;
}

// Beyond this many written rows (or a quarter of the candidates) reading
// every table is not much slower than following them.
qsizetype mostRowsFollowed(qsizetype candidates) { return std::max<qsizetype>(500, candidates / 4); }

}  // namespace

// Takes the short way only when the last state is usable, the journal is up to date and the payer
// index is still the one the candidates were built with. reached may still decline, and control
// then falls through to the full read.
QList<GkvBillingCandidate> GkvKeptCandidates::recount(const GkvRowReads& reads, const ReadAll& readAll,
                                                      const ReadReports& readReports,
                                                      const QList<Prescription>& changed, const GkvPayerIndex& index,
                                                      DateTime now) {
  try {
    const bool holding = reads.holdsAnnouncements && reads.holdsAnnouncements();
    if (primed_ && !holding && index.isSharedWith(index_)) {
      if (std::optional<QSet<qint64>> ids = reached(reads, readReports)) {
        // These candidates depend on the current time, so they can change although no row was
        // written.
        ids->unite(timeReaders_);
        // Last time these were built from the sync's versions instead of the stored rows. If the
        // sync no longer names them, they have to return to what is stored.
        ids->unite(stoodIn_);
        for (const Prescription& p : changed)
          if (p.id) ids->insert(*p.id);
        return rebuild(reads, *ids, changed, now);
      }
    }
    return recountAll(reads, readAll, changed, index, now);
  } catch (...) {
    // A read that failed half-way leaves positions ahead of the candidates:
    // the next recount reads everything.
    primed_ = false;
    throw;
  }
}

// Starts from an empty map on each call, so it holds exactly the tables that reads names now.
// reached compares against these values.
void GkvKeptCandidates::notePositions(const GkvRowReads& reads) {
  positions_.clear();
  QStringList tables = reads.wholeTables;
  tables << reads.prescriptionTable << reads.appointmentTable << reads.patientTable << reads.appointmentTreatmentTable
         << reads.prescriptionTreatmentTable;
  if (!reads.patientImageTable.isEmpty()) tables << reads.patientImageTable;
  for (const QString& table : std::as_const(tables)) positions_.insert(table, reads.position(table));
}

QList<GkvBillingCandidate> GkvKeptCandidates::recountAll(const GkvRowReads& reads, const ReadAll& readAll,
                                                         const QList<Prescription>& changed,
                                                         const GkvPayerIndex& index, DateTime now) {
  // Without a position function there is no journal: primed_ stays false, no candidates are kept,
  // and each recount comes back here.
  const bool follows = static_cast<bool>(reads.position);
  // The positions before the read: a write after them is read again next time.
  if (follows) notePositions(reads);
  GkvCandidateInputs inputs = readAll();
  sortById(inputs.prescriptions);
  QList<qint64> readers;
  // Besides the candidates, this call fills readers with the prescriptions whose result depends on
  // now; they become timeReaders_.
  QList<GkvBillingCandidate> candidates =
      billableCandidates(prescriptionsInOpenRuns(inputs.runs), inputs, changed, index, now, &readers);
  lastReadEverything_ = true;
  lastBuilt_.clear();
  primed_ = follows;
  prescriptionOfAppointment_.clear();
  prescriptionOfAppointmentLink_.clear();
  prescriptionOfCount_.clear();
  if (!follows) {
    candidates_.clear();
    return candidates;
  }
  // rebuild reuses these copies without reading them again. That holds only while their tables are
  // listed in wholeTables, where one write leads back to this full read.
  billed_ = prescriptionsInOpenRuns(inputs.runs);
  treatments_ = inputs.treatments;
  tariffs_ = inputs.tariffs;
  insurers_ = inputs.insurers;
  index_ = index;
  reports_ = inputs.therapyReportDates;
  timeReaders_ = QSet<qint64>(readers.cbegin(), readers.cend());
  stoodIn_.clear();
  for (const Prescription& p : changed)
    if (p.id) stoodIn_.insert(*p.id);
  noteRowsOf(candidates, inputs.appointments, inputs.appointmentTreatments, inputs.prescriptionTreatments);
  candidates_ = candidates;
  return candidates;
}

// Answers the prescriptions to build anew, or none when only a full read will do. The ids may
// include prescriptions that are not billable; rebuild sorts that out.
std::optional<QSet<qint64>> GkvKeptCandidates::reached(const GkvRowReads& reads, const ReadReports& readReports) {
  for (const QString& table : reads.wholeTables)
    if (reads.position(table) != positions_.value(table)) return std::nullopt;
  const auto since = [&](const QString& table) { return reads.changedSince(table, positions_.value(table)); };
  const std::optional<QSet<qint64>> prescriptions = since(reads.prescriptionTable);
  const std::optional<QSet<qint64>> appointments = since(reads.appointmentTable);
  const std::optional<QSet<qint64>> patients = since(reads.patientTable);
  const std::optional<QSet<qint64>> appointmentLinks = since(reads.appointmentTreatmentTable);
  const std::optional<QSet<qint64>> counts = since(reads.prescriptionTreatmentTable);
  // Starts as an empty set, not as none: without a media table nothing was written there, whereas
  // none would mean unknown writes and force a full read.
  std::optional<QSet<qint64>> images = QSet<qint64>();
  if (!reads.patientImageTable.isEmpty()) images = since(reads.patientImageTable);
  if (!prescriptions || !appointments || !patients || !appointmentLinks || !counts || !images) return std::nullopt;
  const qsizetype written = prescriptions->size() + appointments->size() + patients->size() +
                            appointmentLinks->size() + counts->size() + images->size();
  // The limit is the larger of 500 and a quarter of the candidates: 1000 candidates allow 500
  // written rows, 4000 allow 1000, and row 1001 leads to the full read.
  if (written > mostRowsFollowed(candidates_.size())) return std::nullopt;
  // From here on the positions are ahead of candidates_. Each later exit must end in a rebuild, a
  // full read or an exception that clears primed_, or these writes would be lost.
  notePositions(reads);

  QSet<qint64> reach = *prescriptions;
  // A written row reaches the candidate it was part of, and the
  // prescription it names now.
  for (qint64 id : *appointments)
    if (const auto it = prescriptionOfAppointment_.constFind(id); it != prescriptionOfAppointment_.cend())
      reach.insert(it.value());
  // The map gives the old prescription and the row the present one. If appointment 7 moves from
  // prescription 40 to 41, both are rebuilt; if it is deleted, no live row comes back and the map
  // alone still leads to 40.
  for (const Appointment& a : reads.appointments(sortedIds(*appointments)))
    if (a.prescriptionId) reach.insert(*a.prescriptionId);
  // An appointment's treatments count only for a candidate's appointments.
  for (qint64 id : *appointmentLinks)
    if (const auto it = prescriptionOfAppointmentLink_.constFind(id); it != prescriptionOfAppointmentLink_.cend())
      reach.insert(it.value());
  for (const AppointmentTreatment& link : reads.appointmentTreatments(sortedIds(*appointmentLinks)))
    if (const auto it = prescriptionOfAppointment_.constFind(link.appointmentId);
        it != prescriptionOfAppointment_.cend())
      reach.insert(it.value());
  for (qint64 id : *counts)
    if (const auto it = prescriptionOfCount_.constFind(id); it != prescriptionOfCount_.cend()) reach.insert(it.value());
  // Unlike the appointment links, a count reaches its prescription even if that is not a candidate
  // at present.
  for (const PrescriptionTreatment& count : reads.prescriptionTreatments(sortedIds(*counts)))
    reach.insert(count.prescriptionId);
  // A patient's row and media count only for the patient's candidates.
  QSet<qint64> patientsReached = *patients;
  // The reports are read anew only after a media write, then compared by patient, so that media
  // which leave the report dates alone cause no rebuild.
  if (!images->isEmpty() && readReports) {
    std::optional<QHash<qint64, QList<DateTime>>> fresh = readReports();
    if (fresh.has_value() != reports_.has_value()) return std::nullopt;
    if (fresh) {
      // This pass finds patients whose dates are new or different, the next one those who have
      // dropped out of the fresh reports. Either alone would miss a case.
      for (auto it = fresh->cbegin(); it != fresh->cend(); ++it)
        if (reports_->value(it.key()) != it.value()) patientsReached.insert(it.key());
      for (auto it = reports_->cbegin(); it != reports_->cend(); ++it)
        if (!fresh->contains(it.key())) patientsReached.insert(it.key());
    }
    // Replaced after the comparison and before rebuild, which hands reports_ to
    // billableCandidates.
    reports_ = std::move(fresh);
  }
  if (!patientsReached.isEmpty())
    for (const GkvBillingCandidate& c : std::as_const(candidates_))
      if (c.prescription.patientId && patientsReached.contains(*c.prescription.patientId))
        reach.insert(*c.prescription.id);
  return reach;
}

QList<GkvBillingCandidate> GkvKeptCandidates::rebuild(const GkvRowReads& reads, const QSet<qint64>& prescriptions,
                                                      const QList<Prescription>& changed, DateTime now) {
  lastReadEverything_ = false;
  lastBuilt_ = sortedIds(prescriptions);
  if (lastBuilt_.isEmpty()) return candidates_;
  // The rows of the prescriptions reached, read by key as the whole read
  // would hold them: live rows in the tables' own order.
  GkvCandidateInputs inputs;
  inputs.prescriptions = reads.prescriptions(lastBuilt_);
  sortById(inputs.prescriptions);
  QList<qint64> appointmentIds = reads.appointmentIdsOf(lastBuilt_);
  std::sort(appointmentIds.begin(), appointmentIds.end());
  // The reads by key expect each id once. std::unique removes only neighbouring duplicates, hence
  // the sort before it.
  appointmentIds.erase(std::unique(appointmentIds.begin(), appointmentIds.end()), appointmentIds.end());
  inputs.appointments = reads.appointments(appointmentIds);
  sortById(inputs.appointments);
  inputs.appointmentTreatments = reads.treatmentsOfAppointments(appointmentIds);
  sortById(inputs.appointmentTreatments);
  inputs.prescriptionTreatments = reads.treatmentsOfPrescriptions(lastBuilt_);
  sortById(inputs.prescriptionTreatments);
  QSet<qint64> patientIds;
  for (const Prescription& p : std::as_const(inputs.prescriptions))
    if (p.patientId) patientIds.insert(*p.patientId);
  inputs.patients = reads.patients(sortedIds(patientIds));
  inputs.treatments = treatments_;
  inputs.tariffs = tariffs_;
  inputs.insurers = insurers_;
  inputs.therapyReportDates = reports_;
  QList<qint64> readers;
  // Uses the runs' prescriptions and the payer index of the last full read, so that fresh and kept
  // candidates rest on the same basis.
  const QList<GkvBillingCandidate> fresh = billableCandidates(billed_, inputs, changed, index_, now, &readers);

  // The kept candidates and the fresh ones, merged in their order.
  QList<GkvBillingCandidate> merged;
  merged.reserve(candidates_.size() + fresh.size());
  qsizetype f = 0;
  for (const GkvBillingCandidate& c : std::as_const(candidates_)) {
    // The old candidate of a reached prescription is dropped here and returns only if it is among
    // the fresh ones. With A/3, A/9, B/2 kept and 9 now under payer C, the result is A/3, B/2,
    // C/9, the last added by the loop after this one.
    if (prescriptions.contains(*c.prescription.id)) continue;
    while (f < fresh.size() && comesBefore(fresh[f], c)) merged.append(fresh[f++]);
    merged.append(c);
  }
  while (f < fresh.size()) merged.append(fresh[f++]);
  candidates_ = merged;
  // Removed first, then added from readers: a rebuilt candidate may no longer depend on the time.
  for (qint64 id : prescriptions) timeReaders_.remove(id);
  for (qint64 id : std::as_const(readers)) timeReaders_.insert(id);
  stoodIn_.clear();
  for (const Prescription& p : changed)
    if (p.id) stoodIn_.insert(*p.id);
  noteRowsOf(fresh, inputs.appointments, inputs.appointmentTreatments, inputs.prescriptionTreatments);
  return merged;
}

void GkvKeptCandidates::noteRowsOf(const QList<GkvBillingCandidate>& candidates,
                                   const QList<Appointment>& appointments,
                                   const QList<AppointmentTreatment>& appointmentLinks,
                                   const QList<PrescriptionTreatment>& counts) {
  QSet<qint64> ids;
  ids.reserve(candidates.size());
  // Relies on each candidate's prescription having an id; reached and rebuild dereference it in
  // the same way.
  for (const GkvBillingCandidate& c : candidates) ids.insert(*c.prescription.id);
  QHash<qint64, qint64> ofAppointment;
  for (const Appointment& a : appointments)
    if (a.id && a.prescriptionId && ids.contains(*a.prescriptionId)) ofAppointment.insert(*a.id, *a.prescriptionId);
  for (const AppointmentTreatment& link : appointmentLinks)
    if (const auto it = ofAppointment.constFind(link.appointmentId); link.id && it != ofAppointment.cend())
      prescriptionOfAppointmentLink_.insert(*link.id, it.value());
  for (const PrescriptionTreatment& count : counts)
    if (count.id && ids.contains(count.prescriptionId)) prescriptionOfCount_.insert(*count.id, count.prescriptionId);
  // Adds to the map and overwrites equal appointment ids, but clears nothing, because after a
  // rebuild the entries of the kept candidates must stay. recountAll empties the maps beforehand.
  prescriptionOfAppointment_.insert(ofAppointment);
}

}  // namespace tolvane
