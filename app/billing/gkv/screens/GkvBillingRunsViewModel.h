#pragma once
// The state and flows of the runs panel (tab "GKV-Abrechnung"), without
// widgets: its load (office, candidates, runs, deductions, the acceptance
// offices), the status changes with their questions, and the creation of
// runs for one insurer or for every insurer of an acceptance office behind
// their confirmations. The tab is shown to those who hold the billing
// right; the server guards run and deduction writes with the same right.

#include "billing/gkv/GkvAcceptanceOfficeCache.h"
#include "billing/gkv/GkvRunCreation.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <exception>
#include <functional>
#include <optional>
#include <tuple>

namespace tolvane {

// The lists compare by identity: a list read afresh is drawn again.
struct GkvBillingRunsState {
  bool loading = true;
  bool busy = false;
  // The practice has no IK (or is not known yet): the tab asks for it.
  bool practiceLacksIk = true;
  QList<GkvBillingCandidate> candidates;
  QList<GkvBillingRun> runs;
  QHash<qint64, QList<GkvDeduction>> deductionsByRun;
  // Payers in the statutory payer directory valid today; none while unknown.
  std::optional<qsizetype> payerCount;

  QString toString() const;
  auto fields() const { return std::tie(loading, busy, practiceLacksIk, candidates, runs, deductionsByRun, payerCount); }
  TOLVANE_STATE_RECORD(GkvBillingRunsState)
};

class GkvBillingRunsViewModel : public ui::BaseViewModel<GkvBillingRunsState> {
  Q_OBJECT
 public:
  struct Sources {
    std::function<std::optional<Office>()> currentOffice;
    std::function<QCoro::Task<QList<GkvBillingCandidate>>()> loadCandidates;
    std::function<QList<GkvBillingRun>()> loadRuns;  // newest first
    std::function<QCoro::Task<QHash<qint64, QList<GkvDeduction>>>()> loadDeductionsByRun;
    GkvAcceptanceOfficeCache::Loader loadDestinations;
    // The payer directory's size: 0 means no directory was loaded (optional).
    std::function<QCoro::Task<qsizetype>()> loadPayerCount;
    std::function<QCoro::Task<bool>(GkvBillingRun run, QString status)> setRunStatus;
    std::function<QCoro::Task<std::optional<GkvRunCreationResult>>(QList<GkvBillingCandidate>)> createRun;
    // The message dialog: true when confirmed.
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm, bool destructive)> confirm;
    // "Abrechnung noch nicht abgabefähig" with the texts.
    std::function<QCoro::Task<void>(QStringList texts)> showBlocked;
    // Saves the new run's file (or its CSV) as the panel does.
    std::function<QCoro::Task<void>(GkvRunCreationResult result)> saveCreated;
    std::function<void(const QString& text)> showInfo;
    std::function<void(const QString& text, std::exception_ptr cause)> showError;
    std::function<void()> scheduleRecount;
  };

  explicit GkvBillingRunsViewModel(Sources sources, QObject* parent = nullptr);

  const GkvAcceptanceOfficeCache& officeCache() const { return cache_; }

  QCoro::Task<void> loadGkvBilling();
  QCoro::Task<void> changeRunStatus(GkvBillingRun run, QString status, QString question);
  QCoro::Task<void> billInsurer(QList<GkvBillingCandidate> candidates);
  QCoro::Task<void> billAcceptanceOffice(GkvPaperDestination destination, QList<QList<GkvBillingCandidate>> insurers);

  // The confirmation texts of the two flows.
  static QString billInsurerText(const QList<GkvBillingCandidate>& ready);
  static QString billOfficeText(const QList<QList<GkvBillingCandidate>>& lists, const QString& label);

 private:
  QCoro::Task<void> reloadAndRecount();
  void update(const std::function<void(GkvBillingRunsState&)>& change);

  Sources sources_;
  // Beside the state: the destinations' cache, filled before each load's state.
  GkvAcceptanceOfficeCache cache_;
};

}  // namespace tolvane
