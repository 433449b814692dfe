/*
 * Writes what the patient entered through the functions of SubmissionStore, which may be empty and
 * are checked before use. AnamnesisSaver::save() goes through three stages in order: the answers,
 * the prescription's completion time, the complaint proposal. A finished stage is noted in done_,
 * and a later call skips it. MasterDataSaver compares with stored_ for the same purpose.
 * Exceptions from the store are caught and logged, and callers learn of them through the result.
 */
#include "questionnaires/anamnesis/SubmissionSaving.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/Prescription.h"

#include <exception>

namespace tolvane::questionnaires {

namespace {

QCoro::Task<QList<PatientSignature>> noRows() { co_return QList<PatientSignature>{}; }

}  // namespace

// Services are held weakly and locked at each call. One not registered at this point leaves its
// functions empty; one that goes away later makes them answer none, false or an empty list.
SubmissionStore SubmissionStore::from(ServiceLocator& locator) {
  SubmissionStore s;
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
    s.officeId = [weak]() -> std::optional<qint64> {
      const auto o = weak.lock();
      // An id of 0 or below counts as no practice, so the savers stop before writing.
      if (!o || o->currentOfficeId() <= 0) return std::nullopt;
      return o->currentOfficeId();
    };
  }
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.addSignatures = [weak](QList<PatientSignature> rows) -> QCoro::Task<QList<PatientSignature>> {
      const auto r = weak.lock();
      if (!r) return noRows();
      return r->addAll<PatientSignature>(std::move(rows));
    };
    s.updatePrescription = [weak](qint64 id, Json fields) -> QCoro::Task<bool> {
      const auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateFields<Prescription>(id, std::move(fields));
    };
    s.addReferral = [weak](PatientReferral row) -> QCoro::Task<std::optional<PatientReferral>> {
      const auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<std::optional<PatientReferral>> { co_return std::nullopt; }();
      return r->add<PatientReferral>(std::move(row));
    };
  }
  if (locator.isRegistered<db::PatientSignatureDao>()) {
    std::weak_ptr<db::PatientSignatureDao> weak = locator.get<db::PatientSignatureDao>();
    s.storeLocally = [weak](const PatientSignature& row) {
      if (const auto d = weak.lock()) d->insertOrReplace(row);
    };
  }
  s.now = [] { return DateTime::now(); };
  return s;
}

// The rows the store answers with are the proof of storing: an empty list is a failure like an
// exception. The local copy is made from the answered row, not from the one sent.
QCoro::Task<bool> AnamnesisSaver::addRow(PatientSignature row, QString failureLog) {
  std::exception_ptr failure;
  try {
    if (!store_.addSignatures) throw std::runtime_error("no data layer");
    QCoro::Task<QList<PatientSignature>> adding = store_.addSignatures(QList<PatientSignature>{row});
    const QList<PatientSignature> written = co_await std::move(adding);
    if (written.isEmpty()) throw std::runtime_error("the row was not stored");
    if (store_.storeLocally) store_.storeLocally(written.first());
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  log(failureLog + errorText(failure));
  co_return false;
}

QCoro::Task<AnamnesisSaver::Outcome> AnamnesisSaver::save(qint64 patientId, AnamnesisInput input,
                                                          std::optional<qint64> prescriptionId) {
  // Tested and set with no wait in between, which is enough on one thread. Each exit below has to
  // reset running_, or later saves would all answer busy.
  if (running_) co_return Outcome::busy;
  running_ = true;
  // Taken once, so the answers and the completion time carry the same moment.
  const DateTime now = store_.now ? store_.now() : DateTime::now();
  const std::optional<qint64> officeId = store_.officeId ? store_.officeId() : std::nullopt;
  if (patientId <= 0 || !officeId) {
    log(QStringLiteral("❌ Failed to save anamnese data: no stored patient or practice"));
    running_ = false;
    co_return Outcome::failed;
  }
  const Json answers = anamnesisAnswers(input);
  // When customAnswersEmpty() holds, nothing at all is written, neither a completion time nor a
  // complaint proposal, and the outcome is still saved.
  if (customAnswersEmpty(input, answers)) {
    running_ = false;
    co_return Outcome::saved;
  }
  bool ok = true;
  bool marked = true;
  const QString anamnesisKind = QLatin1String(kAnamnesisDocumentType);
  // Example with a prescription: the answers and the completion time are stored, the proposal
  // fails, the outcome is failed. The next call finds the first two in done_, skips them and sends
  // the proposal alone.
  if (!done_.contains(anamnesisKind)) {
    PatientSignature row = deviceSubmissionRow(*officeId, patientId, anamnesisKind, QStringLiteral("new"), answers, now);
    QCoro::Task<bool> adding = addRow(std::move(row), QStringLiteral("❌ Failed to save anamnese data: "));
    if (co_await std::move(adding)) {
      done_.insert(anamnesisKind);
    } else {
      ok = false;
    }
  }
  // The completion time only after the answers are stored.
  if (ok && prescriptionId && !done_.contains(QStringLiteral("prescription"))) {
    std::exception_ptr failure;
    bool updated = false;
    try {
      if (!store_.updatePrescription) throw std::runtime_error("no data layer");
      Json fields = Json::object();
      fields["anamnesis_completed_at"] = now.toUtc().toIso8601String().toStdString();
      QCoro::Task<bool> updating = store_.updatePrescription(*prescriptionId, std::move(fields));
      updated = co_await std::move(updating);
    } catch (...) {
      failure = std::current_exception();
    }
    // An exception leaves the stage open for the next call; a plain false closes it and only
    // lowers the outcome.
    if (failure) {
      log(QStringLiteral("❌ Failed to mark anamnesis completed: ") + errorText(failure));
      ok = false;
    } else {
      // No such prescription: the answers are stored all the same, and a
      // retry would find no row either.
      done_.insert(QStringLiteral("prescription"));
      if (!updated) {
        log(QStringLiteral("⚠️ Anamnesis completed, but prescription %1 took no completion time").arg(*prescriptionId));
        marked = false;
      }
    }
  }
  const QString complaintKind = QLatin1String(kComplaintProposalType);
  // Does not depend on ok: the proposal is sent even when the answers failed, and done_ then keeps
  // the next call from sending it again.
  if (input.showComplaints && !done_.contains(complaintKind)) {
    const Json entries = complaintProposalEntries(input.complaints);
    if (entries.empty()) {
      done_.insert(complaintKind);
    } else {
      Json data = Json::object();
      data["complaints"] = entries;
      PatientSignature row =
          deviceSubmissionRow(*officeId, patientId, complaintKind, QStringLiteral("pending"), std::move(data),
                              store_.now ? store_.now() : DateTime::now());
      QCoro::Task<bool> adding = addRow(std::move(row), QStringLiteral("❌ Failed to save complaint proposal: "));
      if (co_await std::move(adding)) {
        done_.insert(complaintKind);
      } else {
        ok = false;
      }
    }
  }
  running_ = false;
  // A failed stage outranks a missing completion time.
  if (!ok) co_return Outcome::failed;
  co_return marked ? Outcome::saved : Outcome::savedWithoutPrescriptionMark;
}

// A proposal equal to initial or to the last one stored answers true without a row. After a stored
// proposal A, a changed proposal B differs from stored_ and is added as a row of its own.
QCoro::Task<std::optional<bool>> MasterDataSaver::saveProposal(qint64 patientId, Json initial, Json proposal) {
  if (running_) co_return std::nullopt;
  if (proposal == initial) co_return true;
  if (stored_ && *stored_ == proposal) co_return true;
  running_ = true;
  std::exception_ptr failure;
  try {
    const std::optional<qint64> officeId = store_.officeId ? store_.officeId() : std::nullopt;
    if (patientId <= 0 || !officeId) throw std::runtime_error("no stored patient or practice");
    if (!store_.addSignatures) throw std::runtime_error("no data layer");
    PatientSignature row = deviceSubmissionRow(*officeId, patientId, QLatin1String(kQuestionnaireType),
                                               QStringLiteral("pending"), proposal,
                                               store_.now ? store_.now() : DateTime::now());
    QCoro::Task<QList<PatientSignature>> adding = store_.addSignatures(QList<PatientSignature>{row});
    const QList<PatientSignature> written = co_await std::move(adding);
    if (written.isEmpty()) throw std::runtime_error("the row was not stored");
    // Set before the local copy is written: should that raise, the call reports a failure, but a
    // retry with the same proposal adds no second row.
    stored_ = proposal;
    if (store_.storeLocally) store_.storeLocally(written.first());
  } catch (...) {
    failure = std::current_exception();
  }
  running_ = false;
  if (failure) {
    log(QStringLiteral("❌ Failed to save questionnaire proposal: ") + errorText(failure));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> MasterDataSaver::saveReferral(qint64 patientId, QString name, QString phone, QString email) {
  const std::optional<qint64> officeId = store_.officeId ? store_.officeId() : std::nullopt;
  // referralRow() decides first whether there is anything to store, so a call with nothing to
  // store succeeds even without a practice. The 0 used here never reaches the store, as a missing
  // practice raises before addReferral is called.
  const std::optional<PatientReferral> row = referralRow(officeId.value_or(0), patientId, name, phone, email);
  if (!row) co_return true;
  std::exception_ptr failure;
  try {
    if (patientId <= 0 || !officeId) throw std::runtime_error("no stored patient or practice");
    if (!store_.addReferral) throw std::runtime_error("no data layer");
    QCoro::Task<std::optional<PatientReferral>> adding = store_.addReferral(*row);
    const std::optional<PatientReferral> written = co_await std::move(adding);
    if (!written) throw std::runtime_error("the recommendation was not stored");
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  log(QStringLiteral("❌ Failed to save referral: ") + errorText(failure));
  co_return false;
}

}  // namespace tolvane::questionnaires
