#pragma once
// "Absetzung erfassen": the deductions an insurer made from one billing run,
// recorded one prescription at a time. The headless state (GkvDeductionDialogViewModel)
// holds the fields, the chosen prescription, the error text and the busy
// flag; the widget is a thin body inside the kit's panel dialog. A deduction
// is a row of its own: the run row keeps its status and amounts.

#include "billing/gkv/GkvDeductions.h"
#include "model/Invoice.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

#include <functional>
#include <optional>

namespace tolvane {

struct GkvBillingCandidate;

// One deduction candidate per run candidate with a prescription id, in
// order; the claim is the candidate's total less its co-payment.
QList<GkvDeductionCandidate> gkvDeductionCandidatesOf(const QList<GkvBillingCandidate>& candidates);

struct GkvDeductionDialogState {
  QString amountText;
  QString reasonText;
  std::optional<qint64> selected;  // prescription id
  std::optional<QString> error;
  bool busy = false;
  bool changed = false;
  QList<GkvDeduction> deductions;
  bool operator==(const GkvDeductionDialogState& o) const;
  QString toString() const;
};

class GkvDeductionDialogViewModel : public ui::BaseViewModel<GkvDeductionDialogState> {
  Q_OBJECT
 public:
  using AddAction = std::function<QCoro::Task<GkvDeduction>(GkvDeductionCandidate candidate, qint64 amountCents,
                                                             QString reason, QList<GkvDeduction> current)>;
  using RemoveAction = std::function<QCoro::Task<void>(GkvDeduction deduction)>;

  GkvDeductionDialogViewModel(GkvBillingRun run, QList<GkvDeductionCandidate> candidates, QList<GkvDeduction> deductions,
                              AddAction add, RemoveAction remove, QObject* parent = nullptr);

  const GkvBillingRun& run() const { return run_; }
  const QList<GkvDeductionCandidate>& candidates() const { return candidates_; }
  std::optional<GkvDeductionCandidate> selectedCandidate() const;
  qint64 openClaimOf(const GkvDeductionCandidate& candidate) const;
  // The first line of a recorded deduction: the patient (or "Rezept <id>") and the amount.
  QString deductionTitle(const GkvDeduction& deduction) const;
  // "Abrechnungslauf GKV-7 („AOK Nord"). Die Kasse zahlt den Rest."
  QString introText() const;

  void setAmountText(const QString& text);
  void setReasonText(const QString& text);
  void selectDeductionCandidate(const GkvDeductionCandidate& candidate);
  QCoro::Task<void> addDeductionFromDialog();
  QCoro::Task<void> removeDeductionFromDialog(GkvDeduction deduction);

 Q_SIGNALS:
  // A deduction was stored: the dialog closes with true.
  void added();

 private:
  void update(const GkvDeductionDialogState& next);
  void showFailure(const QString& message);

  GkvBillingRun run_;
  QList<GkvDeductionCandidate> candidates_;
  AddAction add_;
  RemoveAction remove_;
};

// The dialog's body over its model (fields, candidates, recorded rows).
class GkvDeductionDialogBody : public QWidget {
  Q_OBJECT
 public:
  explicit GkvDeductionDialogBody(GkvDeductionDialogViewModel* model, QWidget* parent = nullptr);
  GkvDeductionDialogViewModel* model() const { return model_; }
  void rebuild();

 private:
  GkvDeductionDialogViewModel* model_;
  QVBoxLayout* column_ = nullptr;
};

// Shows the dialog; true when a deduction was added or one was taken back.
QCoro::Task<bool> openDeductionsDialog(QPointer<QWidget> context, QList<GkvDeductionCandidate> candidates,
                                       QList<GkvDeduction> deductions, GkvDeductionDialogViewModel::AddAction add,
                                       GkvDeductionDialogViewModel::RemoveAction remove, GkvBillingRun run);

}  // namespace tolvane
