#pragma once
// The co-payment section of the prescription page: the rows of the
// co-payment's story and the buttons of its next steps, as
// coPaymentSectionView decides them from the page's facts. It follows the
// page (host) and hands every prescription an operation rewrote back to it.
// A payment request runs one at a time (the request button shows it busy).
// Nothing is asked before a button is pressed. UI thread only.

#include "payments/copay/CoPaymentRules.h"
#include "hooks/PrescriptionSections.h"
#include "shell/routing/RouteObject.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QVBoxLayout;

namespace tolvane::payments {

class CoPaymentTasks;

class CoPaymentSection : public QWidget {
  Q_OBJECT
 public:
  CoPaymentSection(PrescriptionSectionHost host, std::shared_ptr<CoPaymentTasks> tasks, QWidget* parent = nullptr);

  // What the section shows now (none: hidden).
  std::optional<CoPaymentSectionView> view() const { return view_; }
  // The shown button of a kind, null when not shown.
  QWidget* button(CoPaymentButton kind) const { return buttons_.value(int(kind)); }
  bool sendingPaymentRequest() const { return sending_; }
  // Replaces how routes are pushed (tests); unset: from this widget.
  std::function<void(const shell::RouteObject&)> pushRoute;
  // The request menu's entries and the buttons' actions.
  void press(CoPaymentButton kind);
  QCoro::Task<void> collect();
  QCoro::Task<void> sendPaymentRequest();
  QCoro::Task<void> printPaymentRequest();
  QCoro::Task<void> recordAttempt();
  QCoro::Task<void> printFailedCollectionForm();

 public Q_SLOTS:
  // Follows the page: the facts read afresh, rebuilt when the view changed.
  void refresh();

 private:
  void rebuild(const CoPaymentSectionView& view);
  void openRequestMenu();
  void takeOver(const std::optional<Prescription>& updated);
  void open(const shell::RouteObject& route);

  PrescriptionSectionHost host_;
  std::shared_ptr<CoPaymentTasks> tasks_;
  PrescriptionSectionFacts facts_;
  std::optional<qint64> expected_;
  std::optional<CoPaymentSectionView> view_;
  bool sending_ = false;
  QVBoxLayout* layout_ = nullptr;
  QWidget* card_ = nullptr;
  QHash<int, QWidget*> buttons_;
  QPointer<QMenu> menu_;
};

}  // namespace tolvane::payments
