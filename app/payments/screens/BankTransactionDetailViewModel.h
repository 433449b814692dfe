#pragma once
// The detail page of one incoming payment: the booking as stored (the
// route's copy until the stored row arrives), the open invoices the picker
// offers with their patients and appointment counts, the linked invoice
// with the difference and name hints, and the three actions (settle a
// chargeback, other income, assign an invoice). Prescriptions of invoices
// outside the watched list are read from the local database once per page.

#include "core/SharedItems.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace tolvane::db {
class AppointmentDao;
class PrescriptionDao;
class PrescriptionTreatmentDao;
class TreatmentDao;
}  // namespace tolvane::db

namespace tolvane::payments {

// Older prescriptions by id: each id is requested once per page (again only
// after a failed load).
class PrescriptionDetailsCache {
 public:
  using Loader = std::function<QList<PrescriptionWithDetails>(const QList<qint64>& ids)>;
  explicit PrescriptionDetailsCache(Loader loader) : loader_(std::move(loader)) {}
  std::optional<PrescriptionWithDetails> get(qint64 id) const;
  // Loads the ids neither in the state nor requested before; true when
  // something new was stored. A failed load forgets the ids and passes on.
  bool loadMissing(const QList<qint64>& ids, const std::function<bool(qint64)>& inState);
  const QSet<qint64>& requested() const { return requested_; }
  const QHash<qint64, PrescriptionWithDetails>& entries() const { return entries_; }

 private:
  Loader loader_;
  QHash<qint64, PrescriptionWithDetails> entries_;
  QSet<qint64> requested_;
};

// The prescriptions with their appointments, links and treatments, read in
// chunks of 300 ids with bound placeholders.
QList<PrescriptionWithDetails> loadPrescriptionsWithDetails(const db::PrescriptionDao& prescriptions,
                                                            const db::AppointmentDao& appointments,
                                                            const db::PrescriptionTreatmentDao& links,
                                                            const db::TreatmentDao& treatments,
                                                            const QList<qint64>& ids);
inline constexpr int kPrescriptionChunk = 300;

// Both names share a word of three letters or more (umlauts folded), or one
// of them has none.
bool bankNamesAgree(const QString& sender, const QString& recipient);
// "+10,00 €" / "-10,00 €"; empty when the cents agree.
QString bankDifferenceText(qint64 transactionCents, qint64 invoiceCents);

// Everything the detail page draws: the transaction, the open and all
// invoices, the prescriptions of the stream and the older ones read for
// them, the patients by id, the received cents per invoice, the picker's
// search text and sort, and whether an action runs. Rows by identity: the
// same stored row, the same delivered list.
struct BankTransactionDetailState {
  std::shared_ptr<const BankTransaction> bankTransaction;
  QList<Invoice> openInvoices;
  PrescriptionItems prescriptions;
  bool isSaving = false;
  QList<Invoice> allInvoices;
  Shared<QHash<qint64, Patient>> patients;
  QHash<qint64, qint64> receivedCents;
  Shared<QHash<qint64, PrescriptionWithDetails>> olderPrescriptions;
  QString searchText;
  std::optional<QString> sortKey;
  bool sortAscending = false;
  auto fields() const {
    return std::tie(bankTransaction, openInvoices, prescriptions, isSaving, allInvoices, patients, receivedCents,
                    olderPrescriptions, searchText, sortKey, sortAscending);
  }
  // Field by field by the record rules; the state takes part in no hash
  // (the shared prescription list has none).
  bool operator==(const BankTransactionDetailState& other) const;
  QString toString() const;
};

struct BankTransactionDetailSources {
  Stream<std::optional<BankTransaction>> transaction = Stream<std::optional<BankTransaction>>::empty();
  Stream<QList<BankTransaction>> transactions = Stream<QList<BankTransaction>>::empty();
  Stream<QList<Invoice>> invoices = Stream<QList<Invoice>>::empty();
  Stream<PrescriptionItems> prescriptions = Stream<PrescriptionItems>::empty();
  Stream<QList<Patient>> patients = Stream<QList<Patient>>::empty();
  std::function<QCoro::Task<bool>(BankTransaction)> markSettled;
  std::function<QCoro::Task<bool>(BankTransaction)> markOtherIncome;
  std::function<QCoro::Task<bool>(BankTransaction, Invoice)> assignInvoice;
  PrescriptionDetailsCache::Loader loadPrescriptions;
  static BankTransactionDetailSources from(ServiceLocator& locator, qint64 transactionId);
};

// A hint line of the page.
struct BankDetailHint {
  QString text;
  QColor colour;
  bool operator==(const BankDetailHint&) const = default;
};

class BankTransactionDetailViewModel : public ui::BaseViewModel<BankTransactionDetailState> {
 public:
  BankTransactionDetailViewModel(ServiceLocator& locator, BankTransactionDetailSources sources, qint64 transactionId,
                             std::shared_ptr<const BankTransaction> initial);
  ~BankTransactionDetailViewModel() override;
  void dispose() override;

  qint64 transactionId() const { return transactionId_; }
  ui::TextController& search() { return *search_; }
  std::optional<QString> sortKey() const { return state().sortKey; }
  bool sortAscending() const { return state().sortAscending; }
  void setSort(QString key, bool ascending);

  std::optional<qint64> linkedInvoiceId() const;
  const Invoice* linkedInvoice() const;
  std::optional<PrescriptionWithDetails> prescriptionFor(std::optional<qint64> prescriptionId) const;
  QString invoicePatientName(const Invoice& invoice) const;
  // "3 von 10", "3", "-" when the prescription is not loaded.
  QString invoiceUnitsText(const Invoice& invoice) const;
  std::optional<qint64> receivedCentsOf(qint64 invoiceId) const;

  // The page's texts.
  QString statusLabel() const;
  QColor statusColour() const;
  // The amount line and the name line, with a linked invoice found.
  QList<BankDetailHint> invoiceHints() const;
  // "Als sonstige Einnahme" is offered while no invoice id is linked.
  bool offersOtherIncome() const { return !linkedInvoiceId(); }
  bool offersSettle() const;

  QCoro::Task<bool> markChargebackSettled();
  QCoro::Task<bool> markOtherIncome();
  QCoro::Task<bool> assignInvoice(Invoice invoice);

 private:
  void loadOlderPrescriptions();
  QCoro::Task<bool> act(std::function<QCoro::Task<bool>(BankTransaction)> call, QString success, QString failure,
                        bool needsOpenChargeback);
  void setField(const std::function<void(BankTransactionDetailState&)>& change);

  // Beside the state record, and why. The search field's controller is the
  // text field's own object (text, cursor, selection), bound by the page;
  // its text is copied into the record at every change. The cache keeps
  // which older prescriptions were asked for; what it read reaches the
  // record. Whether the prescription stream delivered yet is bookkeeping no
  // page reads.
  BankTransactionDetailSources sources_;
  qint64 transactionId_;
  ui::TextController* search_;
  QMetaObject::Connection searchConnection_;
  bool prescriptionsArrived_ = false;
  std::shared_ptr<PrescriptionDetailsCache> cache_;
};

}  // namespace tolvane::payments
