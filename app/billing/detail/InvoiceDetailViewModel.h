#pragma once
// The state and view model of the invoice detail (InvoiceDetailPage): the
// invoice with its items, bookings, practice, patient and messages as they
// change, and the actions on it. UI thread only.

#include "core/ServiceLocator.h"
#include "billing/detail/InvoiceDetailRules.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/InvoicePaymentActions.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"
#include "shell/routing/RouteArgs.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tolvane {

class EntityRepository;
class InvoiceCancellationService;

struct InvoiceDetailState {
  std::shared_ptr<const Invoice> invoice;  // the route's initial invoice until the row arrives
  QList<InvoiceItem> items;                // live ones, oldest first
  QList<BankTransaction> linked;           // the bookings linked to it, newest first
  std::shared_ptr<const Office> office;    // the invoice's practice
  std::shared_ptr<const PatientWithDetails> patient;
  std::shared_ptr<const PrescriptionWithDetails> prescription;  // none, or deleted
  InvoiceMessageFacts messages;
  bool isSaving = false;
  bool isCancelling = false;
  bool isDownloadingPdf = false;
  bool isPrinting = false;
  bool isSending = false;
  // A cancellation invoice: the bookings of the invoice it cancels (its
  // refund figures need both).
  QList<BankTransaction> cancelledLinked;
  qint64 dunningFeeCents = 0;  // booked with the dunning notices
  BankSyncFields sync;         // the practice's last bank fetch
  bool messagingEnabled = true;
  bool isExportingLawyerPdf = false;
  bool isSendingReminder = false;
  auto fields() const {
    return std::tie(invoice, items, linked, office, patient, prescription, messages, isSaving, isCancelling, isDownloadingPdf, isPrinting,
                    isSending, cancelledLinked, dunningFeeCents, sync, messagingEnabled, isExportingLawyerPdf,
                    isSendingReminder);
  }
  TOLVANE_STATE_RECORD(InvoiceDetailState)
};

class InvoiceDetailViewModel : public ui::BaseViewModel<InvoiceDetailState> {
  Q_OBJECT
 public:
  InvoiceDetailViewModel(ServiceLocator& locator, shell::InvoiceDetailRouteArgs args);

  // The patient and prescription watches are held apart (they are
  // replaced when the invoice moves): they end first.
  void dispose() override;

  qint64 invoiceId() const { return invoiceId_; }
  bool readOnly() const { return readOnly_; }
  const Invoice* invoice() const { return state().invoice.get(); }
  InvoicePaymentFigures figures() const;
  QString title() const;
  qint64 itemsSumCents() const;
  // An incoming payment may be assigned: not read-only, open, not fully
  // paid, and the practice's bank link connected.
  bool canAssign() const;
  BankSyncFacts syncFacts() const;
  // The bank data may miss payments: stale (unknown counts as stale) or
  // the last fetch failed.
  bool bankDataUnreliable(const DateTime& now) const;
  // A booking's assignment may be undone here: not read-only, not paid.
  bool canUnassign() const;
  // Why "Erneut senden" is disabled: messaging is off.
  std::optional<QString> messagingDisabledReason() const;

  // The actions: each true when it did what it says.
  QCoro::Task<bool> cancelInvoice();
  QCoro::Task<bool> markPaid();
  QCoro::Task<bool> downloadPdf();
  QCoro::Task<bool> printPdf();
  // "Erneut senden": offered unless read-only, closed for payment or to an
  // accident insurer.
  bool resendOffered() const;
  QCoro::Task<bool> resendInvoice();
  // The payment operations (data/repositories/InvoicePaymentActions.h); each
  // does nothing while another write of the detail runs.
  QCoro::Task<void> unassignTransaction(BankTransaction transaction);
  QCoro::Task<void> confirmRefund();
  QCoro::Task<void> fetchAccountData();
  // "Zahlungserinnerung senden": offered unless read-only for an issued
  // invoice past its due date that nothing was paid on and that had no
  // reminder or dunning notice yet; the practice sends it by hand (the
  // daily run sends reminders only with a connected bank account). The
  // server books it as the run's first stage, its mail held for the review
  // that opens here, as the invoice's own mail is; the release sends it.
  bool paymentReminderOffered(const DateTime& now) const;
  QCoro::Task<bool> sendPaymentReminder();
  // "Anwalts-Akte": builds the dossier and offers it for saving.
  QCoro::Task<bool> exportLawyerPdf();

 private:
  // The payment operations, when the bank services are registered.
  void wirePayments(ServiceLocator& locator);
  void watchMessagingFlag(ServiceLocator& locator);
  void watchOffice(qint64 officeId);
  void watchPeople(const Invoice& invoice);
  void watchCancelled(const Invoice& invoice);
  void readDunningFee();
  // The invoice's prescription is loaded and no placeholder of
  // appointments without one: cancelling makes it editable again.
  bool prescriptionEditable() const;
  friend class InvoiceDetailPage;
  ServiceLocator& locator_;
  qint64 watchedOfficeId_ = 0;
  std::optional<qint64> watchedPatientId_;
  std::optional<qint64> watchedPrescriptionId_;
  Subscription patientWatch_;
  Subscription prescriptionWatch_;
  std::optional<qint64> watchedCancelledId_;
  Subscription cancelledWatch_;
  std::optional<DateTime> feeReadForDunningAt_;
  bool feeRead_ = false;
  std::unique_ptr<InvoicePaymentActions> payments_;
  qint64 invoiceId_ = 0;
  bool readOnly_ = false;
};

}  // namespace tolvane
