/*
 * Takes over or rejects the changes a patient proposed, writing to the backend first and to the
 * local rows once it has confirmed. A single field goes from proposalFieldUpdate to the backend
 * and then through mergeProposalIntoPatient into the local patient. Complaints become PainArea
 * rows, and the indices of those created are kept in the proposal and in created_ so that a retry
 * can skip them. applyProposalField leaves the review status alone; that is written by a separate
 * call. The object must outlive its running tasks, which use sources_ after their awaits.
 */
#include "patients/detail/ProposalOperations.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "data/services/AuditActorService.h"
#include "model/MasterDataProposal.h"
#include "model/PreviousNames.h"

#include <algorithm>

namespace tolvane::patients {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Gives nullopt for a missing key as well as for a null, so a caller that has to tell an emptied
// field from an untouched one must look at the key itself. Other types come as their JSON text:
// the number 12 gives "12".
std::optional<QString> textAt(const Json& update, const char* key) {
  const auto it = update.find(key);
  if (it == update.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return qs(it->get<std::string>());
  return qs(it->dump());
}

// Anything but an array under "complaints" counts as no complaints, so the caller can loop over
// the result without testing it.
Json proposedComplaintItems(const PatientSignature& proposal) {
  if (!proposal.proposedData || !proposal.proposedData->is_object()) return Json::array();
  const auto it = proposal.proposedData->find("complaints");
  return it != proposal.proposedData->end() && it->is_array() ? *it : Json::array();
}

}  // namespace

// Works on a copy and touches just the fields whose keys are in the update. A null empties a field
// if isClearableProposalField accepts its key and is ignored otherwise.
Patient mergeProposalIntoPatient(const Patient& stored, const Json& update) {
  Patient p = stored;
  const auto text = [&update](const char* key, auto& field) {  // a text in any of the row's forms
    if (const auto v = textAt(update, key)) {
      field = *v;
    } else if (const auto it = update.find(key);
               it != update.end() && it->is_null() && isClearableProposalField(QLatin1String(key))) {
      field = std::nullopt;  // an emptied field taken over
    }
  };
  text("title", p.title);
  text("gender", p.gender);
  // Both names bypass the clearing branch, so a null leaves the stored name in place.
  if (const auto v = textAt(update, "first_name")) p.firstName = *v;
  if (const auto v = textAt(update, "last_name")) p.lastName = *v;
  text("street", p.street);
  text("house_number", p.houseNumber);
  text("zip", p.zip);
  text("location", p.location);
  text("city", p.city);
  text("phone_number", p.phoneNumber);
  text("email", p.email);
  text("doctor", p.doctor);
  text("availability", p.availability);
  text("insurance_type", p.insuranceType);
  text("insurance_company", p.insuranceCompany);
  text("insurance_number", p.insuranceNumber);
  text("insured_person", p.insuredPerson);
  // Taken over as a JSON boolean alone; the text "true" would change nothing.
  if (const auto b = update.find("beihilfe"); b != update.end() && b->is_boolean()) p.beihilfe = b->get<bool>();
  // A text that does not parse keeps the stored birth date. The conversion to local time matters
  // for the day: 23:00 UTC on 4 March is already 5 March in a zone one hour ahead.
  if (const auto d = textAt(update, "birth_date"))
    if (const auto parsed = DateTime::tryParse(*d)) p.birthDate = parsed->toLocal();
  return p;
}

// Returns an object with one entry at most; an empty one means there is nothing to write. For a
// text field, "Hauptweg" is passed on, a blank text becomes null if the field is clearable and is
// dropped if not, and a null in the proposal gives no entry.
Json proposalFieldUpdate(const PatientSignature& proposal, const QString& key) {
  Json update = Json::object();
  if (!proposal.proposedData || !proposal.proposedData->is_object()) return update;
  const std::string k = key.toStdString();
  const auto it = proposal.proposedData->find(k);
  if (it == proposal.proposedData->end() || it->is_null()) return update;
  if (key == QLatin1String("birth_date")) {
    update[k] = *it;
  } else if (key == QLatin1String("beihilfe")) {
    if (it->is_boolean()) update[k] = *it;
  } else {
    const QString value = it->is_string() ? qs(it->get<std::string>()) : qs(it->dump());
    // Trimming serves the test for emptiness alone; a text with content is passed on with its
    // outer spaces.
    if (!value.trimmed().isEmpty()) {
      update[k] = value.toStdString();
    } else if (it->is_string() && isClearableProposalField(key)) {
      update[k] = nullptr;  // the patient emptied it: the stored value goes
    }
  }
  return update;
}

PainArea complaintOfProposalItem(const Json& item, qint64 patientId, qint64 officeId) {
  PainArea row;
  row.patientId = patientId;
  row.officeId = officeId;
  const auto textOf = [&item](const char* key) {
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return QString();
    return it->is_string() ? qs(it->get<std::string>()) : qs(it->dump());
  };
  row.description = textOf("description");
  row.complaintDuration = textOf("duration");
  const auto level = item.find("pain_level");
  // Falls back to 5 unless the level is a JSON integer: 7 stays 7, while "7" and 7.5 both become
  // 5.
  row.painLevel = level != item.end() && level->is_number_integer() ? level->get<qint64>() : 5;
  if (const auto chars = item.find("pain_character"); chars != item.end() && chars->is_array())
    for (const Json& c : *chars) row.painCharacter << (c.is_string() ? qs(c.get<std::string>()) : qs(c.dump()));
  // The questionnaire wrote the whole drawing object: it is the complaint's data.
  const auto strokes = item.find("strokes");
  row.data = strokes != item.end() && strokes->is_object() ? *strokes : Json::object();
  const auto operated = item.find("operated");
  // A missing or non-boolean value counts as not operated.
  row.operated = operated != item.end() && operated->is_boolean() && operated->get<bool>();
  return row;
}

// The numbers are positions in the proposal's "complaints" array, so that array must keep its
// order for as long as items can still be accepted.
QSet<int> createdProposalItems(const PatientSignature& proposal) {
  QSet<int> done;
  if (!proposal.proposedData || !proposal.proposedData->is_object()) return done;
  const auto it = proposal.proposedData->find("created_items");
  if (it == proposal.proposedData->end() || !it->is_array()) return done;
  for (const Json& i : *it)
    if (i.is_number_integer()) done.insert(i.get<int>());
  return done;
}

void ProposalOperations::showError(const QString& text, std::exception_ptr cause) {
  if (sources_.error) sources_.error(text, cause);
}

// The arguments are taken by value because the coroutine goes on after the caller's own objects
// may be gone.
QCoro::Task<ProposalOperations::Applied> ProposalOperations::applyProposalField(std::optional<Patient> stored,
                                                                                PatientSignature proposal,
                                                                                QString key) {
  const QString failed = QStringLiteral("Änderung konnte nicht gespeichert werden.");
  if (!stored || !stored->id) co_return Applied{};
  // Backend and local row are written for one patient: the page's.
  if (proposal.patientId != *stored->id) {
    log(QStringLiteral("❌ Failed to apply proposal field %1: the proposal belongs to another patient").arg(key));
    showError(failed);
    co_return Applied{};
  }
  Json update = proposalFieldUpdate(proposal, key);
  // Nothing to write counts as success, but no patient is returned since none was changed.
  if (update.empty()) co_return Applied{true, std::nullopt};
  std::exception_ptr failure;
  try {
    if (update.contains("zip") && sources_.lookupLocality) {
      QCoro::Task<std::optional<QString>> looking =
          sources_.lookupLocality(stored, qs(update.at("zip").get<std::string>()));
      const std::optional<QString> locality = co_await std::move(looking);
      // Added to the update before it is sent and merged, so that backend and local row get the
      // same location. Without an answer the key stays out and the stored location remains.
      if (locality) update["location"] = locality->toStdString();
    }
    const DateTime now = sources_.now ? sources_.now() : DateTime::now();
    // Needs the row as it was before the change, because the merged one no longer holds the
    // earlier name.
    const Json sent = addPreviousNamesToUpdate(*stored, update, now);
    QCoro::Task<bool> writing =
        sources_.updatePatientFields(*stored->id, sent, AuditActorService::questionnaireSourceHeaders());
    const bool written = co_await std::move(writing);
    if (!written) {
      showError(failed);
      co_return Applied{};
    }
    Patient merged = mergeProposalIntoPatient(*stored, update);
    // The local row keeps the earlier name the backend got: a later save of
    // the whole row would drop it otherwise.
    if (const auto names = sent.find("previous_names"); names != sent.end() && !names->is_null())
      merged.previousNames = qs(names->is_string() ? names->get<std::string>() : names->dump());
    // Reached after the backend has confirmed the write, so a failed request leaves the local row
    // untouched.
    if (sources_.storePatientLocally) sources_.storePatientLocally(merged);
    co_return Applied{true, merged};
  } catch (...) {
    failure = std::current_exception();
  }
  log(QStringLiteral("❌ Failed to apply proposal field %1: %2").arg(key, errorText(failure)));
  showError(failed, failure);
  co_return Applied{};
}

// The proposal must have an id, which the callers test beforehand. A refused write and an
// exception both show the failure text; the log line needs an exception to report.
QCoro::Task<bool> ProposalOperations::writeStatus(PatientSignature proposal, QString status, Json extra,
                                                  QString failureText) {
  Json fields = std::move(extra);
  fields["review_status"] = status.toStdString();
  bool written = false;
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> writing = sources_.updateSignatureFields(*proposal.id, fields);
    written = co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!written) {
    if (failure) log(QStringLiteral("❌ Failed to update proposal %1: %2").arg(*proposal.id).arg(errorText(failure)));
    showError(failureText, failure);
    co_return false;
  }
  // The local copy takes the new status after the backend has accepted it and carries the proposed
  // data the caller passed in.
  PatientSignature copy = proposal;
  copy.reviewStatus = status;
  if (sources_.storeSignatureLocally) sources_.storeSignatureLocally(copy);
  co_return true;
}

// The set decides the status: one containing "street" gives "accepted", an empty one "rejected",
// which is how rejectAllProposals uses it.
QCoro::Task<bool> ProposalOperations::setProposalReviewStatus(PatientSignature proposal, QSet<QString> takenOver) {
  if (!proposal.id) co_return false;
  QCoro::Task<bool> writing =
      writeStatus(proposal, takenOver.isEmpty() ? QStringLiteral("rejected") : QStringLiteral("accepted"),
                  Json::object(), QStringLiteral("Änderung konnte nicht gespeichert werden."));
  co_return co_await std::move(writing);
}

// Without a set all items are meant; an empty set means none and ends as "rejected". With three
// items, the choice {0, 2} and item 0 already created, only item 2 is sent, the recorded indices
// become [0, 2] and the status "accepted".
QCoro::Task<bool> ProposalOperations::acceptComplaintItems(std::optional<Patient> stored, PatientSignature proposal,
                                                           std::optional<QSet<int>> accepted) {
  if (!proposal.id || !stored || !stored->id) co_return false;
  const QString failed = QStringLiteral("Beschwerden konnten nicht übernommen werden.");
  const qint64 proposalId = *proposal.id;
  const Json items = proposedComplaintItems(proposal);
  // Joins two records: the one stored in the proposal and the one this object holds in memory,
  // which still helps when the caller passes a copy without the recorded indices.
  QSet<int> done = createdProposalItems(proposal) | created_.value(proposalId);
  QList<int> chosen;
  for (int i = 0; i < int(items.size()); ++i)
    if ((!accepted || accepted->contains(i)) && items[std::size_t(i)].is_object() && !done.contains(i)) chosen << i;
  if (!chosen.isEmpty()) {
    std::exception_ptr failure;
    try {
      const std::optional<qint64> office = sources_.currentOfficeId ? sources_.currentOfficeId() : std::nullopt;
      // Thrown inside the try so that a missing practice takes the same path of log line and
      // message as a failed request.
      if (!office) throw std::runtime_error("no current practice");
      QList<PainArea> rows;
      for (int i : chosen) rows << complaintOfProposalItem(items[std::size_t(i)], *stored->id, *office);
      QCoro::Task<QList<PainArea>> adding = sources_.addComplaints(rows);
      const QList<PainArea> made = co_await std::move(adding);
      if (made.size() != rows.size()) throw std::runtime_error("the backend stored fewer complaints than sent");
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // The whole proposal and a choice of its items are told apart in the log.
      log((accepted ? QStringLiteral("❌ Failed to accept complaint items: ")
                    : QStringLiteral("❌ Failed to accept complaint proposal: ")) +
          errorText(failure));
      showError(failed, failure);
      co_return false;  // the proposal stays pending
    }
    for (int i : chosen) done.insert(i);
    created_[proposalId] = done;
    // Recorded in the proposal before its status, so that a retry after a
    // failed status write does not create the same complaints again.
    Json data = proposal.proposedData && proposal.proposedData->is_object() ? *proposal.proposedData : Json::object();
    // A QSet has no defined order, so the indices are sorted to be recorded the same way each
    // time.
    QList<int> sorted(done.begin(), done.end());
    std::sort(sorted.begin(), sorted.end());
    // Written anew in full; earlier entries are kept because done began with them. The other keys
    // of the proposed data are carried along, since the whole object is sent.
    data["created_items"] = Json::array();
    for (int i : sorted) data["created_items"].push_back(i);
    proposal.proposedData = data;
    // A failure here is logged and does not stop the acceptance: the complaints exist by now, and
    // created_ still keeps this object from creating them twice.
    try {
      QCoro::Task<bool> recording = sources_.updateSignatureFields(proposalId, Json{{"proposed_data", data}});
      const bool recorded = co_await std::move(recording);
      if (!recorded) log(QStringLiteral("⚠️ The created complaint items were not recorded."));
    } catch (...) {
      log(QStringLiteral("⚠️ The created complaint items were not recorded: ") + errorText(std::current_exception()));
    }
  }
  // Judged by the choice and not by what was created in this call, so a retry whose items all
  // exist already still ends as "accepted".
  const bool anyTaken = !accepted || !accepted->isEmpty();
  QCoro::Task<bool> writing = writeStatus(proposal, anyTaken ? QStringLiteral("accepted") : QStringLiteral("rejected"),
                                          Json::object(), QStringLiteral("Vorschlag konnte nicht aktualisiert werden."));
  co_return co_await std::move(writing);
}

QCoro::Task<bool> ProposalOperations::rejectComplaintProposal(PatientSignature proposal) {
  if (!proposal.id) co_return false;
  QCoro::Task<bool> writing = writeStatus(proposal, QStringLiteral("rejected"), Json::object(),
                                          QStringLiteral("Vorschlag konnte nicht aktualisiert werden."));
  co_return co_await std::move(writing);
}

// Writes one proposal after another and goes on after a failure, so a single refused write does
// not keep the rest from being rejected. Entries without an id are passed over.
QCoro::Task<void> ProposalOperations::rejectAllProposals(QList<PatientSignature> questionnaires,
                                                         QList<PatientSignature> complaints) {
  bool all = true;
  for (const PatientSignature& p : questionnaires) {
    if (!p.id) continue;
    QCoro::Task<bool> writing = setProposalReviewStatus(p, {});
    const bool written = co_await std::move(writing);
    // Combined after the await, so an earlier failure cannot short-circuit the next write.
    all = all && written;
  }
  for (const PatientSignature& p : complaints) {
    if (!p.id) continue;
    QCoro::Task<bool> writing = rejectComplaintProposal(p);
    const bool written = co_await std::move(writing);
    all = all && written;
  }
  // One summary follows at the end; a failed write has already shown its own message through
  // writeStatus.
  if (all) {
    if (sources_.info) sources_.info(QStringLiteral("Alle Änderungswünsche abgelehnt."));
  } else {
    showError(QStringLiteral("Nicht alle Änderungswünsche konnten abgelehnt werden."));
  }
}

}  // namespace tolvane::patients
