/*
 * Keeps consent results per patient and refreshes them from signature rows. A rebuild first
 * computes the document facts, then stores every row, then judges each patient, because judging
 * reads both. An update replaces single rows and judges only the patients they touch, against the
 * facts of the last rebuild. The stored rows and their per-patient id lists change together; the
 * current list and the signed block maps are derived from them.
 */
#include "model/ConsentCurrency.h"

#include <algorithm>

namespace tolvane::officedocs {

QList<ConsentBlockEntry> consentBlockEntries(const QList<OfficeDocument>& documents, const std::optional<Office>& office) {
  QList<ConsentBlockEntry> out;
  for (const ConsentBlock& b : consentBlocksOf(QString::fromLatin1(kConsentType), documents)) {
    if (trimText(b.content).isEmpty() || b.treatmentIds.isEmpty()) continue;
    out << ConsentBlockEntry{b.id, consentBlockHash(b, office), QSet<qint64>(b.treatmentIds.begin(), b.treatmentIds.end())};
  }
  return out;
}

void ConsentCurrencyIndex::rebuild(const QList<OfficeDocument>& documents, const std::optional<Office>& office,
                                   const QList<PatientSignature>& signatures) {
  privacy_ = documentVersionFacts(QString::fromLatin1(kPrivacyType), documents, office);
  consent_ = documentVersionFacts(QString::fromLatin1(kConsentType), documents, office);
  blocks_ = consentBlockEntries(documents, office);
  entries_.clear();
  byPatient_.clear();
  current_.clear();
  signedBlocks_.clear();
  entries_.reserve(signatures.size());
  for (const PatientSignature& s : signatures) put(s);
  // Ascending order makes every insert into the current list land at its end.
  QList<qint64> patients = byPatient_.keys();
  std::sort(patients.begin(), patients.end());
  for (qint64 p : patients) judge(p);
}

void ConsentCurrencyIndex::update(const QList<PatientSignature>& written, const QList<qint64>& removed) {
  QSet<qint64> touched;
  for (qint64 id : removed) {
    // The patient has to be read before the drop, which erases the entry that names it.
    if (const auto it = entries_.constFind(id); it != entries_.constEnd()) touched.insert(it->patientId);
    drop(id);
  }
  for (const PatientSignature& s : written) {
    if (!s.id) continue;
    // A row may have moved to another patient: if row 7 goes from patient 3 to patient 5, both are
    // judged again.
    if (const auto it = entries_.constFind(*s.id); it != entries_.constEnd()) touched.insert(it->patientId);
    // Storing appends the id to the patient's list without looking for a duplicate, so the old row
    // must go first.
    drop(*s.id);
    put(s);
    // A row of another document type is not stored; its former patient, if any, is already marked
    // above.
    if (entries_.contains(*s.id)) touched.insert(s.patientId);
  }
  for (qint64 p : touched) judge(p);
}

QList<ConsentBlockStatus> ConsentCurrencyIndex::blockStatus() const {
  if (blocks_.isEmpty()) return {};
  return {ConsentBlockStatus{blocks_, signedBlocks_}};
}

void ConsentCurrencyIndex::put(const PatientSignature& s) {
  const bool privacy = s.documentType == QLatin1String(kPrivacyType);
  if (!s.id || (!privacy && s.documentType != QLatin1String(kConsentType))) return;
  Entry e;
  e.id = *s.id;
  e.patientId = s.patientId;
  e.privacy = privacy;
  e.deleted = s.deleted;
  e.version = s.documentVersion;
  e.signedAt = s.signedAt;
  if (!privacy) e.blocks = recordedDocumentBlocks(s);
  entries_.insert(e.id, std::move(e));
  byPatient_[s.patientId] << *s.id;
}

void ConsentCurrencyIndex::drop(qint64 signatureId) {
  const auto it = entries_.find(signatureId);
  if (it == entries_.end()) return;
  QList<qint64>& ids = byPatient_[it->patientId];
  ids.removeOne(signatureId);
  // Empty lists are removed, so the keys are just the patients that still have rows.
  if (ids.isEmpty()) byPatient_.remove(it->patientId);
  entries_.erase(it);
}

void ConsentCurrencyIndex::judge(qint64 patientId) {
  const Entry* newestPrivacy = nullptr;
  const Entry* newestConsent = nullptr;
  // Of equal instants the row seen first (the lower id) stays.
  QList<qint64> ids = byPatient_.value(patientId);
  std::sort(ids.begin(), ids.end());
  for (qint64 id : ids) {
    // Every listed id has an entry, so this lookup inserts nothing. The pointers kept below depend
    // on that, since an insert could move the entries.
    const Entry& e = entries_[id];
    if (e.deleted) continue;
    const Entry*& newest = e.privacy ? newestPrivacy : newestConsent;
    if (!newest || newest->signedAt.isBefore(e.signedAt)) newest = &e;
  }
  const auto passes = [](const Entry* e, const DocumentVersionFacts& facts) {
    PatientSignature s;
    s.documentVersion = e->version;
    s.signedAt = e->signedAt;
    return passesVersionRule(s, facts);
  };
  // Both signatures must exist before the rule runs, because it dereferences them.
  const bool isCurrent = newestPrivacy && newestConsent && passes(newestPrivacy, privacy_) && passes(newestConsent, consent_);
  // Binary search keeps the list sorted and free of duplicates: with 2, 5, 9 and patient 7, the
  // position is that of 9, giving 2, 5, 7, 9.
  const auto at = std::lower_bound(current_.begin(), current_.end(), patientId);
  const bool listed = at != current_.end() && *at == patientId;
  if (isCurrent && !listed) current_.insert(at, patientId);
  if (!isCurrent && listed) current_.erase(at);
  // The block map is kept even when the consent fails the version rule; only a patient without a
  // live consent row loses it.
  if (newestConsent)
    signedBlocks_.insert(patientId, newestConsent->blocks);
  else
    signedBlocks_.remove(patientId);
}

}  // namespace tolvane::officedocs
