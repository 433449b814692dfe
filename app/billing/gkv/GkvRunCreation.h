#pragma once
// The creation of a statutory billing run: a trial pass over the ready
// candidates decides the recipient and checks the file; the run is stored
// with the next transfer number; the final pass with the stored id writes
// the file, which is checked again before its columns are filled in. A run
// whose final file fails the check, or whose file columns cannot be written,
// is soft-deleted so its prescriptions return to the candidates: a run is
// never left "created" without its file.

#include "appointments/GkvCheck.h"
#include "billing/gkv/Gkv302Billing.h"
#include "data/repositories/EntityRepository.h"
#include "model/Invoice.h"
#include "model/Office.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

namespace tolvane {

struct GkvRunCreationResult {
  std::optional<GkvBillingRun> run;
  std::optional<QString> csvText;
  std::optional<Gkv302Billing> billing;
  QList<GkvIssue> issues;
};

// No issue of severity error.
bool hasNoErrorIssue(const GkvBillingCandidate& candidate);
// Unit price × number of treatment dates over the positions.
qint64 gkvCandidateTotalCents(const GkvBillingCandidate& candidate);
// "1 Rezept", "n Rezepte".
QString prescriptionCountLabel(qsizetype n);
// "1 Kasse", "n Kassen".
QString insurerCountLabel(qsizetype n);

// Highest transfer number of the office's runs to the recipient (every
// status; none counts as 0) + 1; after 99999 comes 1.
qint64 nextTransferNumber(const QList<GkvBillingRun>& runs, qint64 officeId, const std::optional<QString>& recipientIk);

class GkvRunCreation {
 public:
  using Builder = std::function<Gkv302Billing(const GkvPayerIndex&, const QList<GkvBillingCandidate>&,
                                              const Gkv302RunParameters&, const Gkv302PracticeInputs&,
                                              const QList<GkvSpecialNeedDiagnosis>&)>;
  struct Sources {
    std::function<std::optional<Office>()> currentOffice;
    std::function<QCoro::Task<GkvPayerIndex>()> payerIndex;
    // The special-need diagnosis list (empty when its file is missing).
    std::function<QList<GkvSpecialNeedDiagnosis>()> specialNeed;
    std::function<DateTime()> now;
    Builder build;  // buildGkv302Billing unless a test puts another
  };
  // A second device may take the same number between the read and the
  // insert; the server refuses the duplicate, and the creation tries the
  // next number, this often at most.
  static constexpr int kTransferNumberAttempts = 3;

  GkvRunCreation(EntityRepository& entities, Sources sources);

  // Nothing when no candidate is ready or no run could be stored.
  QCoro::Task<std::optional<GkvRunCreationResult>> createGkvBillingRun(QList<GkvBillingCandidate> candidates);

 private:
  QPointer<EntityRepository> entities_;
  Sources sources_;
};

// The candidates with the finding of each prescription whose listed
// diagnosis has no known row and that nothing else decides (an error: it
// waits for a person, see decideGkvPrescriptionKind).
QList<GkvBillingCandidate> withUndecidedSpecialNeed(QList<GkvBillingCandidate> candidates,
                                                    const QList<GkvSpecialNeedDiagnosis>& list);

// Each candidate without an error, with the errors the billing file's
// first pass finds for it (the practice's own values, the route to the
// data acceptance office, the case's values such as a five-digit position
// number): a candidate shown ready is one "abrechnen" bills.
QList<GkvBillingCandidate> withBillingFileErrors(QList<GkvBillingCandidate> candidates, const GkvPayerIndex& index,
                                                 const std::optional<Office>& office,
                                                 const QList<GkvSpecialNeedDiagnosis>& specialNeed);

// The special-need list: assets/data/heilmittel_special_need.json, with the
// practice's published list (configuredGkvSpecialNeedFile) over it. Read
// once; the counts of complete rows and of codes without a row are logged.
QList<GkvSpecialNeedDiagnosis> bundledSpecialNeedList();
// The practice's list file: TOLVANE_GKV_SPECIAL_NEED_LIST, else
// `gkv_special_need_list` of the settings file; empty when none is set.
QString configuredGkvSpecialNeedFile(const QString& settingsFile = QString());
// The built-in list with the practice's file over it; a practice file that
// cannot be read is logged and leaves the built-in list.
QList<GkvSpecialNeedDiagnosis> loadGkvSpecialNeedList(const QString& builtInFile, const QString& practiceFile);

}  // namespace tolvane
