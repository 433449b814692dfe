#pragma once
// The three questions of an absence's hand-over ("Termine betroffen",
// "Termine übergeben an…", "Termine passen nicht") and the prompts of the
// hand-over flow that show them over a page. UI thread only.

#include "absences/AbsenceService.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace tolvane {

namespace ui {
class ToastService;
}

QCoro::Task<std::optional<AppointmentConflictAction>> showHandoverChoiceDialog(QWidget* context, HandoverPlan plan,
                                                                               Therapist absent);

// The colleague list of "Termine übergeben an…": one row per candidate
// with the colour dot, the selected one (the first at the start) marked.
class TransferTherapistList : public QWidget {
  Q_OBJECT
 public:
  TransferTherapistList(const Therapist& absent, int count, QList<Therapist> candidates, QWidget* parent = nullptr);
  QLabel* text() const { return text_; }
  const std::optional<Therapist>& selected() const { return selected_; }
  QList<QWidget*> rows() const { return rows_; }
  void select(int index);

 Q_SIGNALS:
  void selectionChanged();

 private:
  void restyle();
  QLabel* text_ = nullptr;
  QList<Therapist> candidates_;
  QList<QWidget*> rows_;
  std::optional<Therapist> selected_;
};

// The colleague, none when cancelled or dismissed.
QCoro::Task<std::optional<Therapist>> showTransferTherapistDialog(QWidget* context, Therapist absent, int count,
                                                                   QList<Therapist> candidates);

// True after "Trotzdem übergeben".
QCoro::Task<bool> showHandoverMisfitDialog(QWidget* context, Therapist chosen, int misfits, int handedOver);

// The dialogs over `context`, errors as toasts there.
class DialogHandoverPrompts : public HandoverPrompts {
 public:
  DialogHandoverPrompts(QWidget* context, std::shared_ptr<ui::ToastService> toasts);
  QCoro::Task<std::optional<AppointmentConflictAction>> chooseAction(Therapist absent, HandoverPlan plan) override;
  QCoro::Task<std::optional<Therapist>> chooseColleague(Therapist absent, int count,
                                                        QList<Therapist> candidates) override;
  QCoro::Task<bool> confirmMisfits(Therapist chosen, int misfits, int handedOver) override;
  void showError(const QString& text) override;
  bool mounted() const override { return !context_.isNull(); }

 private:
  QPointer<QWidget> context_;
  std::shared_ptr<ui::ToastService> toasts_;
};

}  // namespace tolvane
