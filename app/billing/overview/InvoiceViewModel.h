#pragma once
// The state holder of the invoices overview: the selected tab, the rows of
// the billable, waiting and completed lists with their sorts and filters,
// and beside the state the side tables the rows need (messages, money
// received, the bank link's last fetch, the seen marks). The page draws it;
// every decision lives here or in InvoiceOverviewRules.h. UI thread only.

#include "appointments/GkvCheck.h"
#include "billing/overview/InvoiceOverviewRules.h"
#include "core/Json.h"
#include "core/Result.h"
#include "data/readmodels/InvoiceReadModel.h"
#include "db/InvoiceSeenStateStore.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"
#include "shell/scaffold/InvoiceExports.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QTimer;

namespace tolvane {
class GkvBundleRecount;
class ServiceLocator;
}

namespace tolvane::billing {

struct InvoiceState {
  std::shared_ptr<const Office> office;
  int selectedTabIndex = 0;
  bool showExportedInvoices = false;
  bool showPaidSectionFilter = false;
  bool showWaitingPaymentSectionFilter = false;
  bool showAbrechenbarSectionFilter = false;
  // Unpaid invoices issued more than 12 months ago stay waiting; they are
  // listed only with this filter on.
  bool showOlderWaitingInvoices = false;
  QList<Shared<PrescriptionWithDetails>> completedPrescriptions;
  QList<Invoice> openInvoices;
  QList<Invoice> paidInvoices;
  std::optional<QString> completedSortCol, openSortCol, paidSortCol;
  bool completedSortAsc = false, openSortAsc = false, paidSortAsc = false;
  QSet<QString> selectedBillableReasons;
  QSet<QString> selectedInvoiceStatuses;
  // Bumped when a side table the rows read changed (messages, seen marks,
  // money received), so the page redraws.
  qint64 sideRevision = 0;
  // An export of the completed invoices is running.
  bool isExportingPdfs = false;
  bool isExportingDatev = false;
  // The PDF export has just hidden the invoices it marked as exported: the
  // completed tab's filter button tells where they are.
  bool showExportedFilterHint = false;

  auto fields() const {
    return std::tie(office, selectedTabIndex, showExportedInvoices, showPaidSectionFilter,
                    showWaitingPaymentSectionFilter, showAbrechenbarSectionFilter, showOlderWaitingInvoices,
                    completedPrescriptions, openInvoices, paidInvoices, completedSortCol, openSortCol, paidSortCol,
                    completedSortAsc, openSortAsc, paidSortAsc, selectedBillableReasons, selectedInvoiceStatuses,
                    sideRevision, isExportingPdfs, isExportingDatev, showExportedFilterHint);
  }
  TOLVANE_STATE_RECORD(InvoiceState)
};

// One booked dunning stage of an invoice (`invoice_dunning_step`).
struct DunningStep {
  qint64 invoiceId = 0;
  int level = 0;
  qint64 feeCents = 0;
  bool deleted = false;
};

// What the overview writes and reads beyond its streams. The program's is
// over the practice services (InvoiceOverviewBackend.cpp); tests give their
// own.
class InvoiceOverviewBackend {
 public:
  virtual ~InvoiceOverviewBackend() = default;
  // Writes the columns on the current practice row; false when there is no
  // practice row. Backend errors are raised.
  virtual QCoro::Task<bool> updateOfficeColumns(Json columns) = 0;
  virtual QCoro::Task<Result<void>> setNextInvoiceNumber(qint64 next) = 0;
  // The answer of `mark_invoices_paid`.
  virtual QCoro::Task<Json> markInvoicesPaid(Json body) = 0;
  // Writes the columns `after` changes against `before`, the row the list
  // showed, so that another device's change to another column stays.
  virtual QCoro::Task<bool> updatePrescription(Prescription before, Prescription after) = 0;
  // The practice's last bank fetch (an empty status without a row); none
  // when it could not be read.
  virtual QCoro::Task<std::optional<BankSyncStatus>> readBankSyncState(qint64 officeId) {
    (void)officeId;
    co_return std::nullopt;
  }
  // The practice's booked dunning stages; none when they could not be read.
  virtual QCoro::Task<std::optional<QList<DunningStep>>> readDunningSteps(qint64 officeId) {
    (void)officeId;
    co_return std::nullopt;
  }
};

// The six reminder and dunning columns, as the settings panel hands them.
struct ReminderSettings {
  bool autoSendPaymentReminders = true;
  qint64 paymentReminderAfterDays = 14;
  qint64 dunningAfterReminderDays = 14;
  qint64 invoiceDunningAfterDays = 30;
  bool autoSendDunning = true;
  qint64 dunningFeeCents = 0;
  bool operator==(const ReminderSettings&) const = default;
};
// In the order the practice row gets them.
Json reminderSettingsColumns(const ReminderSettings& s);

// The fees of the live steps of one invoice.
qint64 sumDunningFeeCents(const QList<DunningStep>& steps, qint64 invoiceId);

class InvoiceViewModel : public ui::BaseViewModel<InvoiceState> {
  Q_OBJECT
 public:
  struct Deps {
    db::InvoiceSeenStateStore* seen = nullptr;
    InvoiceOverviewBackend* backend = nullptr;
    std::function<DateTime()> now;  // unset: the clock
    // The finished statutory prescriptions; unset: the locator's
    // GkvBillingService, or none without it.
    std::function<QCoro::Task<QList<GkvBillingCandidate>>()> loadGkvCandidates;
  };
  InvoiceViewModel(ServiceLocator& locator, Deps deps);
  ~InvoiceViewModel() override;

  // Subscribes the practice's streams found in `locator` (prescriptions,
  // invoices with their money through the invoice read model, patients,
  // messages, the office, the seen marks, the rights).
  void listenToSources(ServiceLocator& locator);

  // ---- inputs ----
  void onPrescriptions(const PrescriptionItems& items);
  // The read model's rows: the money received and the dunning fees come
  // with them. Where the list names its changes, only the changed rows are
  // placed again in the lists; the billable list is classified again only
  // when the set of invoiced prescriptions changed.
  void onInvoiceRows(const InvoiceRows& rows);
  // Bare invoices (the money from setReceivedCents and the fee reads).
  void onInvoices(const QList<Invoice>& invoices);
  void onMessages(const QList<SentEmail>& messages);
  void onOffice(const std::optional<Office>& office);
  void onPatients(const QList<Patient>& patients);
  void onSeenState(const db::InvoiceSeenState& seen);
  void setReceivedCents(QHash<qint64, qint64> receivedByInvoice);
  // The practice's bookings: what the incoming payments tab's badge counts.
  void onBankTransactions(const QList<BankTransaction>& rows);
  // Bookings the practice still has to deal with (money without an invoice,
  // open chargebacks, overpayments), as the side menu counts them.
  int bankTransactionsNeedingAttention() const;
  void setBankSyncStatus(BankSyncStatus status);
  // Reads the practice's bank status unless it was read for it already
  // (`force`: read again); a failed read keeps the status before.
  void readBankSyncState(std::optional<qint64> officeId, bool force);
  // Reads the practice's booked dunning stages (their fees); a failed read
  // keeps those before.
  void readDunningSteps(qint64 officeId);
  void setDunningSteps(QList<DunningStep> steps);

  // ---- tabs ----
  void setShownTabs(QList<InvoiceTabKind> tabs) { shownTabs_ = std::move(tabs); }
  const QList<InvoiceTabKind>& shownTabs() const { return shownTabs_; }
  InvoiceTabKind selectedTabKind() const { return tabKindAt(shownTabs_, state().selectedTabIndex); }
  void selectTab(int index);
  // Writes the seen marks of the tab at `index` (none for tabs without).
  void markTabSeen(int index);
  // The topmost route changed: leaving the overview marks every shown tab.
  void onTopRouteChanged(const QString& routeName);
  bool pageVisible() const { return pageVisible_; }
  void dispose() override;

  // ---- statutory prescriptions ----
  // The page's one count of the finished statutory prescriptions, read by
  // the bundling and the billing runs tabs. The prescription and invoice
  // lists schedule a recount whenever they emit.
  GkvBundleRecount* gkvRecount() const { return gkvRecount_; }
  void scheduleGkvRecount();

  // ---- sorts, filters, search ----
  void sortBillableBy(const QString& column, bool ascending);
  void sortOpen(const QString& column, bool ascending);
  void sortCompleted(const QString& column, bool ascending);
  void toggleBillableFilterPanel();
  void toggleWaitingFilterPanel();
  void togglePaidFilterPanel();
  void toggleBillableReason(const QString& reasonName, bool selected);
  void toggleInvoiceStatus(const QString& label, bool selected);
  void setShowExportedInvoices(bool value);
  void dismissExportedFilterHint();
  void setShowOlderWaitingInvoices(bool value);
  void setSearchText(const QString& text);
  const QString& searchText() const { return searchText_; }

  // Rows of each tab after filters and search.
  QList<Shared<PrescriptionWithDetails>> billableRows() const;
  QList<Invoice> waitingRows() const;
  QList<Invoice> completedRows() const;
  // Exported invoices that match the search but are hidden by the filter.
  int hiddenExportedMatches() const;
  QString billableEmptyText() const;
  QString waitingEmptyText() const;
  QString completedEmptyText() const;

  // ---- lookups of the rows ----
  BillableReason reasonOf(const PrescriptionWithDetails& p) const;
  bool isBillableRowNew(const PrescriptionWithDetails& p) const;
  bool isWaitingRowNew(const Invoice& invoice) const;
  bool isCompletedRowNew(const Invoice& invoice) const;
  std::optional<int> badgeOf(InvoiceTabKind kind, bool* error = nullptr) const;
  QString patientLabelOf(const Invoice& invoice) const;
  QString billablePatientName(const PrescriptionWithDetails& p) const;
  // The practice's patient of that id; null when none is loaded.
  const Patient* patientById(std::optional<qint64> id) const;
  // Null when the prescription is not among the practice's.
  const PrescriptionWithDetails* prescriptionOf(std::optional<qint64> id) const;
  std::optional<DateTime> latestDateOf(const Invoice& invoice) const;
  QString appointmentsTextOf(const Invoice& invoice) const;
  PaymentStageContext stageContext() const;
  const MessageDigest& messages() const { return digest_; }
  DateTime now() const;
  const QSet<qint64>& completeIds() const { return billable_.completeIds; }
  const QSet<qint64>& staleIds() const { return billable_.staleIds; }

  // ---- actions ----
  // Writes the six columns; "Einstellungen gespeichert." only when a
  // practice row took them, the error toast otherwise. True on success.
  QCoro::Task<bool> saveAutoReminderSettings(ReminderSettings settings);
  // Stores the practice's next invoice number and tells the outcome as a
  // toast (counterSaveNotice); a save that breaks off is logged and shown
  // as the error, and answers as a failure.
  QCoro::Task<Result<void>> saveNextInvoiceNumber(qint64 next);
  // The counter card's notice of a save (counterSaveNotice), as a toast.
  void showCounterOutcome(const Result<void>& outcome);
  QCoro::Task<bool> markPaidManually(Invoice invoice, QString reason, DateTime receivedOn);
  QCoro::Task<bool> closeWithoutInvoice(PrescriptionWithDetails row);
  // The ZIP of the PDFs or the DATEV batch of the completed list, through
  // the run the payments area registered; one of each kind at a time, its
  // busy flag set while it runs.
  QCoro::Task<void> exportCompleted(shell::InvoiceExportKind kind);
  qint64 dunningFeeCentsOf(const Invoice& invoice) const;
  // The held message a waiting row's chip opens for release: only while the
  // chip reads "Wartet auf Freigabe" and the message is known.
  std::optional<qint64> heldMailOfChip(const Invoice& invoice) const;
  // Opens that message's review for release over the page; without the
  // messages area, the hint where it waits.
  void openHeldMail(qint64 sentEmailId);

 private:
  void recomputeBillable();
  void recomputeInvoiceLists();
  void applyInvoiceRows(const InvoiceRows& rows, bool withMoney);
  // Places the touched rows again in the sorted waiting and completed lists.
  void placeChangedInvoices(const QSet<qint64>& touched);
  bool noteInvoiced(qint64 invoiceId, const Invoice* invoice);
  void rebuildInvoicedPrescriptions();
  // Three-way order of two invoices in a list sorted by `col` (none: by
  // date); the same rule for a whole sort and for placing one row.
  int compareInvoices(const Invoice& a, const Invoice& b, const std::optional<QString>& col, bool open,
                      const PaymentStageContext& ctx, const DateTime& t) const;
  void startGkvTimer(int ms, std::function<void()> then);
  void bumpSide();
  QList<Invoice> sortedInvoices(QList<Invoice> list, const std::optional<QString>& col, bool asc, bool open) const;
  QList<Shared<PrescriptionWithDetails>> sortedBillable(QList<Shared<PrescriptionWithDetails>> list) const;
  bool invoiceMatches(const Invoice& invoice, const QString& query) const;

  Deps deps_;
  QList<InvoiceTabKind> shownTabs_;
  PrescriptionItems prescriptions_;
  QHash<qint64, Shared<PrescriptionWithDetails>> prescriptionsById_;
  // The invoices as the last list gave them, and by id.
  InvoiceRows invoiceRows_;
  QHash<qint64, Shared<InvoiceWithDetails>> invoiceRowsById_;
  bool invoiceRowsSeen_ = false;
  // Bare invoice lists become rows through a builder of their own.
  InvoiceRowsBuilder bareRows_;
  // The prescription of each issued or paid invoice that names one, and
  // how many such invoices name each prescription.
  QHash<qint64, qint64> invoicedPrescriptionOf_;
  QHash<qint64, int> invoicesPerPrescription_;
  QSet<qint64> invoicedPrescriptionIds_;
  QHash<qint64, Patient> patientsById_;
  MessageDigest digest_;
  QHash<qint64, qint64> receivedCents_;
  QList<BankTransaction> bankTransactions_;
  QHash<qint64, qint64> bankReceivedCents_;  // from bankTransactions_
  BankSyncStatus bank_;
  std::optional<qint64> syncOfficeId_;  // the practice whose bank status was read last
  QList<DunningStep> dunningSteps_;
  BillableResult billable_;
  db::InvoiceSeenState seen_;
  QString searchText_;
  // What the search compares per invoice, lower case; rebuilt after a change
  // of the lists or of what the rows read.
  mutable QHash<qint64, QString> searchTexts_;
  bool pageVisible_ = true;
  // The signed-in session the page was built in: after the sign-out has
  // cleared the device, the page going away leaves no marks behind.
  qint64 session_ = 0;
  GkvBundleRecount* gkvRecount_ = nullptr;
  QTimer* gkvTimer_ = nullptr;
  std::function<void()> gkvPending_;
};

}  // namespace tolvane::billing
