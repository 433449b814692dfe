// "Zugestimmt markieren" of the consent card: the patient signed the open
// declarations on paper.

#include "patients/detail/PatientDetailViewModel.h"

#include "core/Log.h"
#include "patients/detail/PaperConsent.h"

#include <QPointer>

namespace tolvane::patients {

// Judged from the current signatures and office documents, so the answer can change once new
// signatures have been stored.
QStringList PatientDetailViewModel::openDeclarations() const {
  return declarationsToSign(state().signatures, state().officeDocuments);
}

// Returns true when no declaration remains open: nothing was left to sign, the backend answered
// one row for each kind sent, or the rows read back leave nothing open. Exceptions from the
// backend calls are logged and end as false, so the caller need not catch them.
QCoro::Task<bool> PatientDetailViewModel::storePaperConsentRows() {
  const std::optional<qint64> id = patientId();
  if (!id) co_return false;
  const QStringList kinds = openDeclarations();
  if (kinds.isEmpty()) co_return true;
  // Copied before the await, so that the read-back at the end judges against the same documents
  // the rows were made from, even if the state has changed meanwhile.
  const QList<OfficeDocument> documents = state().officeDocuments;
  QPointer<PatientDetailViewModel> self(this);
  try {
    if (!sources_.addSignatures) co_return false;
    const qint64 officeId = sources_.currentOfficeId ? sources_.currentOfficeId().value_or(0) : 0;
    const DateTime now = sources_.now ? sources_.now() : DateTime::now();
    QCoro::Task<QList<PatientSignature>> adding =
        sources_.addSignatures(paperConsentRows(officeId, *id, kinds, documents, now));
    const QList<PatientSignature> stored = co_await std::move(adding);
    // The view model can be deleted while the request runs, and sources_ goes with it; self has to
    // be tested after each await before a member is used.
    if (!self) co_return false;
    for (const PatientSignature& row : stored)
      if (sources_.storeSignatureLocally) sources_.storeSignatureLocally(row);
    // With three kinds sent, three answered rows end here, while two go on to the read-back.
    if (stored.size() == kinds.size()) co_return true;
    // Some rows may be stored without being answered: what the backend
    // holds decides, so that a second try does not record them twice.
    log(QStringLiteral("⚠️ Paper consent: %1 of %2 rows answered, reading the stored rows back")
            .arg(stored.size())
            .arg(kinds.size()));
    if (!sources_.reloadSignatures || !sources_.readSignatures) co_return false;
    QCoro::Task<bool> reloading = sources_.reloadSignatures();
    const bool reloaded = co_await std::move(reloading);
    if (!self || !reloaded) co_return false;
    co_return declarationsToSign(sources_.readSignatures(*id), documents).isEmpty();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Manuelle Zustimmung konnte nicht vermerkt werden: ") + QString::fromUtf8(e.what()));
    co_return false;
  } catch (...) {
    log(QStringLiteral("❌ Manuelle Zustimmung konnte nicht vermerkt werden."));
    co_return false;
  }
}

// Adds the messages and the tab change to storePaperConsentRows. A missing patient ends without a
// message, and having nothing open counts as success.
QCoro::Task<bool> PatientDetailViewModel::recordPaperConsent() {
  if (!patientId()) co_return false;
  QPointer<PatientDetailViewModel> self(this);
  const bool ok = co_await storePaperConsentRows();
  if (!self) co_return ok;
  if (!ok) {
    showErrorToast(QStringLiteral("Zustimmung konnte nicht vermerkt werden."));
    co_return false;
  }
  showInfo(QStringLiteral("Zustimmung vermerkt."));
  // The signed paper goes among the patient's documents next.
  selectTab(int(PatientDetailTab::bilder));
  co_return true;
}

}  // namespace tolvane::patients
