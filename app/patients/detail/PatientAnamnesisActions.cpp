// The patient page's actions on the anamnesis: saving the answers edited in
// the card, "Gesehen" for submitted anamneses and questionnaires, the way
// to the review ("Angaben prüfen") and to the answers ("Ansehen"), and the
// anamnesis sheet as PDF to print or to save.

#include "patients/detail/PatientDetailViewModel.h"

#include "core/Log.h"
#include "documents/anamnesis/AnamnesisPdfLayout.h"
#include "model/AnamnesisField.h"
#include "patients/PatientFieldVocabulary.h"
#include "patients/PatientPageSupport.h"
#include "patients/detail/PatientPageRules.h"
#include "patients/detail/ProposalOperations.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

#include <stdexcept>

namespace tolvane::patients {

std::optional<PatientSignature> PatientDetailViewModel::currentAnamnesis() const {
  return currentAnamnesisSignature(state().signatures);
}

bool PatientDetailViewModel::offersAnamnesisSheet() const {
  return currentAnamnesis().has_value() && !anamnesisEditHolder().editing();
}

// Stores the answers as a new signature row and returns true only when the store hands back at
// least one row. Without a patient id it returns false silently; a failing store is reported as a
// toast and not passed on as an exception.
QCoro::Task<bool> PatientDetailViewModel::saveAnamnesis(Json answers) {
  const std::optional<qint64> id = patientId();
  if (!id) co_return false;
  QPointer<PatientDetailViewModel> self(this);
  try {
    if (!sources_.addSignatures) throw std::runtime_error("no signature store");
    const qint64 officeId = sources_.currentOfficeId ? sources_.currentOfficeId().value_or(0) : 0;
    const DateTime now = sources_.now ? sources_.now() : DateTime::now();
    QList<PatientSignature> rows;
    rows << practiceAnamnesisRow(officeId, *id, std::move(answers), now);
    QCoro::Task<QList<PatientSignature>> adding = sources_.addSignatures(std::move(rows));
    const QList<PatientSignature> stored = co_await std::move(adding);
    // The view model may be destroyed while the coroutine is suspended, so self is tested after
    // the await and before any member is used. The other coroutines here follow the same rule.
    if (!self) co_return false;
    if (stored.isEmpty()) {
      showErrorToast(QStringLiteral("Fehler beim Speichern der Anamnese."));
      co_return false;
    }
    if (sources_.storeSignatureLocally) sources_.storeSignatureLocally(stored.first());
    showInfo(QStringLiteral("Anamnese gespeichert."));
    co_return true;
  } catch (...) {
    if (self) toast().showError(page(), QStringLiteral("Fehler beim Speichern der Anamnese."), std::current_exception());
    co_return false;
  }
}

// Collects the pending submissions that leave nothing to review, so that acknowledging them loses
// no open change: proposals that no longer change the stored patient, and complaint proposals
// without an open item.
QList<PatientSignature> PatientDetailViewModel::settledSubmissions() const {
  const Patient* patient = storedPatient();
  QList<PatientSignature> settled;
  for (const PatientSignature& p : state().pendingProposals) {
    // A proposal that still changes something waits for its review.
    if (patient && !proposedChangesOfSignature(p, *patient).isEmpty()) continue;
    settled << p;
  }
  for (const PatientSignature& p : state().pendingComplaintProposals) {
    // One object entry without a created item keeps the proposal open: with three entries and
    // created holding 0 and 2, entry 1 does so. Entries that are not objects are ignored, and a
    // proposal without a complaints list counts as settled.
    bool open = false;
    if (p.proposedData && p.proposedData->is_object()) {
      const auto it = p.proposedData->find("complaints");
      const QSet<int> created = createdProposalItems(p);
      if (it != p.proposedData->end() && it->is_array())
        for (int i = 0; i < int(it->size()); ++i)
          if ((*it)[std::size_t(i)].is_object() && !created.contains(i)) open = true;
    }
    if (!open) settled << p;
  }
  return settled;
}

bool PatientDetailViewModel::hasSubmissionsToAcknowledge() const {
  return !receivedAnamnesisSignatures(state().signatures).isEmpty() || !settledSubmissions().isEmpty();
}

// Marks the received anamneses as accepted first, then the settled questionnaires. Both lists are
// taken before the first await, so state changes made while writing do not alter what this call
// acknowledges.
QCoro::Task<void> PatientDetailViewModel::acknowledgeSubmissions() {
  QPointer<PatientDetailViewModel> self(this);
  const QList<PatientSignature> received = receivedAnamnesisSignatures(state().signatures);
  const QList<PatientSignature> settled = settledSubmissions();
  // One pass per group; a failure stops the whole action.
  const auto accept = [](QPointer<PatientDetailViewModel> page, QList<PatientSignature> rows) -> QCoro::Task<bool> {
    // Rows are written one after another. If the third of four fails, the first two stay accepted,
    // the fourth is not tried, and the caller shows the error for that group.
    for (const PatientSignature& row : rows) {
      // A row without an id cannot be addressed in the store; it is skipped and does not count as
      // a failure.
      if (!row.id) continue;
      if (!page || !page->sources_.updateSignatureFields) co_return false;
      Json fields = Json::object();
      fields["review_status"] = "accepted";
      QCoro::Task<bool> writing = page->sources_.updateSignatureFields(*row.id, std::move(fields));
      const bool ok = co_await std::move(writing);
      if (!page || !ok) co_return false;
      // The local copy changes only after the write has succeeded, so the local store does not run
      // ahead of the backend.
      PatientSignature copy = row;
      copy.reviewStatus = QStringLiteral("accepted");
      if (page->sources_.storeSignatureLocally) page->sources_.storeSignatureLocally(copy);
    }
    co_return true;
  };
  if (!received.isEmpty()) {
    const bool ok = co_await accept(self, received);
    if (!self) co_return;
    if (!ok) {
      showErrorToast(QStringLiteral("Anamnese konnte nicht als gesehen markiert werden."));
      co_return;
    }
  }
  // When both groups had rows, only the questionnaire message appears; the anamnesis message is
  // for a call that had no questionnaires.
  if (!settled.isEmpty()) {
    const bool ok = co_await accept(self, settled);
    if (!self) co_return;
    if (!ok) {
      showErrorToast(QStringLiteral("Fragebogen konnte nicht als gesehen markiert werden."));
      co_return;
    }
    showInfo(QStringLiteral("Fragebogen zur Kenntnis genommen."));
  } else if (!received.isEmpty()) {
    showInfo(QStringLiteral("Anamnese zur Kenntnis genommen."));
  }
}

// Returns true when the caller may leave the edited answers: either nothing is unsaved, or the
// user agreed and the edits have been discarded here. Without a page widget there is nowhere to
// ask, so the answer is false and the edits stay.
QCoro::Task<bool> PatientDetailViewModel::confirmDiscardAnamnesisEdits() {
  if (!anamnesisEditHolder().hasUnsavedChanges()) co_return true;
  QPointer<PatientDetailViewModel> self(this);
  QPointer<QWidget> context = page();
  if (!context) co_return false;
  bool discard = false;
  if (sources_.confirmDiscard) {
    QCoro::Task<bool> asking = sources_.confirmDiscard(context);
    discard = co_await std::move(asking);
  } else {
    // The flag is shared with the dialog's callback, so it remains valid even if the callback
    // outlives this coroutine. Either the flag or a true answer counts as consent; a dialog that
    // ends with neither keeps the edits.
    auto chosen = std::make_shared<bool>(false);
    auto asking = ui::showAppDialog(context, ui::discardChangesDialogParams([chosen] { *chosen = true; }));
    const std::optional<bool> answer = co_await std::move(asking);
    discard = *chosen || (answer && *answer);
  }
  if (!self || !discard) co_return false;
  self->anamnesisEditHolder().runDiscard();
  co_return true;
}

// Switches to the master-data tab if needed and scrolls to the change requests. Unsaved anamnesis
// edits are settled before the switch, and a refusal leaves the tab as it is.
QCoro::Task<void> PatientDetailViewModel::reviewProposals() {
  QPointer<PatientDetailViewModel> self(this);
  if (state().selectedTab != int(PatientDetailTab::stammdaten)) {
    const bool goOn = co_await confirmDiscardAnamnesisEdits();
    if (!self || !goOn) co_return;
    selectTab(int(PatientDetailTab::stammdaten));
  }
  revealAfterFrame(RevealTarget::changeRequests, 5);
}

void PatientDetailViewModel::showAnamnesis() {
  if (state().selectedTab != int(PatientDetailTab::anamnese)) selectTab(int(PatientDetailTab::anamnese));
  revealAfterFrame(RevealTarget::anamnesis, 5);
}

void PatientDetailViewModel::revealAfterFrame(RevealTarget target, int retriesLeft) {
  // A tab just switched to is built with the next frame: until then there
  // is nothing to scroll to.
  runAfterFrame(0, [this, target, retriesLeft] {
    // An unset revealer counts as a failed attempt, like one that returns false. Starting with 5
    // retries gives at most six attempts, after which the request is dropped silently.
    if (revealer_ && revealer_(target)) return;
    if (retriesLeft > 0) revealAfterFrame(target, retriesLeft - 1);
  });
}

void PatientDetailViewModel::clearAnamnesisPdfBusy() {
  update([](PatientDetailState& s) { s.anamnesisPdfBusy = false; });
}

// Sets the busy flag and leaves it set on success and failure alike, so that it also covers the
// printing or saving that follows. The caller must clear it once it is done. The result is empty
// without an anamnesis, a stored patient or office data.
QCoro::Task<std::optional<std::pair<QByteArray, QString>>> PatientDetailViewModel::buildAnamnesisPdf() {
  const std::optional<PatientSignature> row = currentAnamnesis();
  const Patient* stored = storedPatient();
  if (!row || !stored || state().anamnesisPdfBusy) co_return std::nullopt;
  // Copied so that nothing after the state update and the await below depends on the stored
  // pointer.
  const Patient patient = *stored;
  update([](PatientDetailState& s) { s.anamnesisPdfBusy = true; });
  QPointer<PatientDetailViewModel> self(this);
  try {
    const std::optional<Office> practice = office();
    if (!practice) throw std::runtime_error("Keine Praxisdaten");
    documents::AnamnesisPdfData data;
    data.signedAt = row->signedAt;
    data.office = *practice;
    // The logo is optional: without a loader or a URL the sheet is built without one. A loader
    // that throws, however, fails the whole sheet.
    if (sources_.officeLogo && practice->invoiceLogoUrl && !practice->invoiceLogoUrl->trimmed().isEmpty())
    {
      QCoro::Task<QByteArray> loading = sources_.officeLogo(*practice->invoiceLogoUrl);
      data.logo = co_await std::move(loading);
    }
    if (!self) co_return std::nullopt;
    data.patientName = (patient.firstName + QLatin1Char(' ') + patient.lastName).trimmed();
    data.streetLine = documents::joinedAddressLine({patient.street.value_or(QString()), patient.houseNumber.value_or(QString())});
    data.townLine = documents::joinedAddressLine({patient.zip.value_or(QString()), patient.city.value_or(QString())});
    data.answers = row->proposedData.value_or(Json::object());
    // Complaints entered one by one (a list of maps) print one a line.
    data.complaintLines = anamnesisComplaintLines(data.answers);
    const QByteArray pdf = documents::writeAnamnesisPdf(data);
    co_return std::make_pair(pdf, documents::anamnesisPdfFileName(row->signedAt));
  } catch (...) {
    if (self)
      toast().showError(page(), QStringLiteral("Anamnesebogen konnte nicht erstellt werden."), std::current_exception());
    co_return std::nullopt;
  }
}

QCoro::Task<void> PatientDetailViewModel::printAnamnesisPdf() {
  // Checked here although buildAnamnesisPdf checks it too: an empty result clears the flag below,
  // which would otherwise end the busy state of another run still in progress.
  if (state().anamnesisPdfBusy) co_return;
  QPointer<PatientDetailViewModel> self(this);
  const auto built = co_await buildAnamnesisPdf();
  if (!self) co_return;
  if (!built) {
    clearAnamnesisPdfBusy();
    co_return;
  }
  try {
    QCoro::Task<documents::PrintResult> printing = sources_.printPdf
                                                       ? sources_.printPdf(page(), built->first, built->second)
                                                       : documents::printPdf(page(), built->first, built->second);
    const documents::PrintResult result = co_await std::move(printing);
    if (!self) co_return;
    if (result == documents::PrintResult::unreadable)
      showErrorToast(QStringLiteral("Anamnesebogen lässt sich nicht drucken."));
    clearAnamnesisPdfBusy();
  } catch (...) {
    // The flag must not stay set after a failure, or later print and save calls would return at
    // once. The exception goes on to the caller, whereas saveAnamnesisPdf turns it into a toast.
    if (self) clearAnamnesisPdfBusy();
    throw;
  }
}

QCoro::Task<bool> PatientDetailViewModel::saveAnamnesisPdf() {
  if (state().anamnesisPdfBusy) co_return false;
  QPointer<PatientDetailViewModel> self(this);
  const auto built = co_await buildAnamnesisPdf();
  if (!self) co_return false;
  if (!built) {
    clearAnamnesisPdfBusy();
    co_return false;
  }
  bool saved = false;
  try {
    QCoro::Task<bool> saving = sources_.savePdf
                                   ? sources_.savePdf(page(), built->first, built->second)
                                   : ui::saveBytesAsFile(page(), built->first, QStringLiteral("pdf"), built->second,
                                                         QStringLiteral("Anamnesebogen speichern"));
    saved = co_await std::move(saving);
  } catch (...) {
    if (self)
      toast().showError(page(), QStringLiteral("Anamnesebogen ließ sich nicht speichern."), std::current_exception());
    saved = false;
  }
  // Reached after success and after a failure, so one call clears the flag for both.
  if (self) clearAnamnesisPdfBusy();
  co_return saved;
}

}  // namespace tolvane::patients
