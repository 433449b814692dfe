/*
 * Runs the tab that shows incoming payments, and the picker that assigns bookings to one invoice.
 * The tab stores what the two watches deliver, `refilter()` derives `shown_` from it by status,
 * search and order, and `showRows()` hands the result to the list. The two are called in that
 * order, since `showRows()` only passes on what was last derived. The picker's coroutines share
 * one run object that holds its rows, its search text and the assignment in progress. After a
 * suspension the widgets may be gone, so guarded pointers are checked again.
 */
#include "payments/screens/IncomingPaymentsTab.h"

#include "appointments/TimeFormats.h"
#include "payments/screens/PartialPaymentNotice.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/BankAccountService.h"
#include "payments/BankTransactionRules.h"
#include "payments/import/BankImportButton.h"
#include "payments/screens/AssignPicker.h"
#include "payments/screens/IncomingPayments.h"
#include "shell/PaymentAssignDialogs.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/page/TableView.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tolvane::payments {

QList<BankTransaction> shownIncomingPayments(const QList<BankTransaction>& all, const QSet<QString>& statuses,
                                             const QHash<qint64, qint64>& totalsByInvoice,
                                             const QHash<qint64, qint64>& receivedByInvoice) {
  // The kept rows' places and booking times are ordered, not the rows: a
  // booking is large, and sorting the bookings themselves moves each of
  // them several times.
  struct Kept {
    // Booking time in microseconds since the epoch, next to the booking's position in `all`.
    qint64 booked;
    qsizetype at;
  };
  std::vector<Kept> kept;
  kept.reserve(size_t(all.size()));
  for (qsizetype i = 0; i < all.size(); ++i) {
    const BankTransaction& t = all[i];
    if (t.deleted) continue;
    const bool chargeback = isChargeback(t);
    // Money the practice paid out itself is no incoming payment and has no
    // invoice to lack; only a return of money (a chargeback) is listed.
    if (t.amount <= 0 && !chargeback) continue;
    // What still needs the practice is never filtered away.
    const bool chosen = chargeback ? statuses.contains(QStringLiteral("reversal"))
                                   : statuses.isEmpty() || statuses.contains(matchingStatusOf(t));
    // An empty choice lets every ordinary receipt through, but chargebacks count as chosen only
    // with "reversal". With just "reversal" chosen, a chargeback of -20 stays, while an ordinary
    // receipt of 50 stays only if `isUnassignedReceipt` holds for it.
    if (!chosen && !isUnassignedReceipt(t, totalsByInvoice, receivedByInvoice)) continue;
    kept.push_back({t.bookingDate.microsecondsSinceEpoch(), i});
  }
  // Newest first; bookings with the same time keep the order they have in `all`.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return b.booked < a.booked; });
  QList<BankTransaction> out;
  out.reserve(qsizetype(kept.size()));
  for (const Kept& k : kept) out.append(all[k.at]);
  return out;
}

// The texts a search runs over. The IBAN is in full here although the row shows it masked, so
// digits hidden on screen can still be found.
QStringList incomingPaymentSearchTexts(const BankTransaction& t, const Invoice* linked) {
  const QString money = formatEuroAmount(t.amount);
  const QString iban = t.counterpartyIban.value_or(QString()).trimmed();
  return {shownCounterparty(t),
          shownPurpose(t),
          iban.isEmpty() ? QStringLiteral("-") : iban,
          money,
          QString(money).remove(QLatin1Char('.')),
          formatDate(t.bookingDate.toLocal()),
          bankTransactionInvoiceNumber(t, linked),
          bankTransactionStatusLabel(t)};
}

// The query is one piece, compared without regard to case, and must lie within a single text. A
// name and an amount typed together do not match when they stand in separate texts. A blank query
// matches everything.
bool incomingPaymentMatches(const QStringList& texts, const QString& search) {
  const QString query = search.trimmed().toLower();
  if (query.isEmpty()) return true;
  return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.toLower().contains(query); });
}

// What the picker may offer: money received that is not yet linked to an invoice. Amounts of zero
// or less are out, chargebacks with a negative amount included.
QList<BankTransaction> assignableTransactions(const QList<BankTransaction>& all) {
  QList<BankTransaction> out;
  for (const BankTransaction& t : all)
    if (!t.deleted && t.amount > 0 && !linkedInvoiceId(t) && matchingStatusOf(t) != QStringLiteral("other_output"))
      out << t;
  return out;
}

IncomingPaymentsTab::IncomingPaymentsTab(ServiceLocator& locator, QWidget* parent) : QWidget(parent), locator_(locator) {
  setObjectName(QStringLiteral("incoming_payments_tab"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* top = new QWidget(this);
  auto* tl = new QHBoxLayout(top);
  tl->setContentsMargins(0, 0, 0, 0);
  // The status line, the filter bar and the list are all created before the watches below are set
  // up, because their callbacks use the list as soon as both sources are in.
  status_ = new BankFetchStatusLine({}, top);
  tl->addWidget(status_);
  tl->addStretch(1);
  QPointer<IncomingPaymentsTab> self(this);
  ui::ButtonParams filter;
  filter.label = QStringLiteral("Filtern");
  filter.compact = true;
  filter.onPressed = [self] { if (self) self->setFilterShown(!self->filterShown_); };
  tl->addWidget(ui::makeOutlineButton(filter, top));
  auto* import = new BankImportButton(locator, top);
  // Only the fetch line is reloaded here; changed bookings reach the rows through the watch.
  connect(import, &BankImportButton::imported, this, [this] { ui::launch(loadSyncState(), this); });
  tl->addWidget(import);
  layout->addWidget(top);
  auto* search = new QLineEdit(this);
  search->setObjectName(QStringLiteral("incoming_search"));
  search->setPlaceholderText(QStringLiteral("Suchen"));
  search->setClearButtonEnabled(true);
  search->setToolTip(QStringLiteral("Filtert die Kontoeingänge nach Auftraggeber, Verwendungszweck, IBAN, Betrag, "
                                    "Datum, Rechnungsnummer oder Status."));
  connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
    search_ = text;
    refilter();
    showRows();
  });
  layout->addWidget(search);
  filter_ = new BankTransactionStatusFilterBar(
      false, statuses_, [self](QSet<QString> s) { if (self) self->setStatuses(std::move(s)); },
      [self] { if (self) self->setFilterShown(false); }, this);
  layout->addWidget(filter_);
  list_ = new IncomingPaymentsList({{}, QStringLiteral("Keine Kontoeingänge gefunden."), {}, {}}, this);
  layout->addWidget(list_, 1);

  // A service that is not registered counts as already delivered. Otherwise the other watch would
  // wait for it forever and the list would stay empty.
  bookingsIn_ = !locator.isRegistered<BankTransactionService>();
  invoicesIn_ = !locator.isRegistered<EntityRepository>();
  if (!bookingsIn_)
    lifetime_.push_back(locator.get<BankTransactionService>()->watchAll().listen([self](const QList<BankTransaction>& all) {
      if (!self) return;
      self->transactions_ = all;
      // Summed over all bookings, not the shown ones, so that filtering or searching never changes
      // what an invoice counts as received.
      self->received_ = receivedCentsByInvoice(self->transactions_);
      self->bookingsIn_ = true;
      // The values are stored first, then the first source to arrive stops here and the second one
      // draws. That avoids rows with a status worked out from half the data.
      if (!self->invoicesIn_) return;
      self->refilter();
      self->showRows();
    }));
  // New invoices change the rows' statuses, and whether an overpayment
  // still needs the practice.
  if (!invoicesIn_)
    lifetime_.push_back(locator.get<EntityRepository>()->watchAll<Invoice>().listen([self](const QList<Invoice>& all) {
      if (!self) return;
      self->invoices_ = all;
      self->invoicesIn_ = true;
      if (!self->bookingsIn_) return;
      self->refilter();
      self->showRows();
    }));
  ui::launch(loadSyncState(), this);
}

IncomingPaymentsTab::~IncomingPaymentsTab() = default;

void IncomingPaymentsTab::setStatuses(QSet<QString> statuses) {
  statuses_ = std::move(statuses);
  // The bar is told as well, so it matches when the statuses are set by a caller other than the
  // bar itself.
  filter_->setState(filterShown_, statuses_);
  refilter();
  showRows();
}

// Hiding the bar leaves the chosen statuses in force, so the rows need no refresh.
void IncomingPaymentsTab::setFilterShown(bool shown) {
  filterShown_ = shown;
  filter_->setState(filterShown_, statuses_);
}

// Starts from all bookings each time rather than from `shown_`, so rows dropped by an earlier
// search come back when it is shortened or cleared.
void IncomingPaymentsTab::refilter() {
  QHash<qint64, qint64> totals;
  for (const Invoice& i : invoices_)
    if (i.id && !i.deleted) totals.insert(*i.id, i.totalCents);
  shown_ = shownIncomingPayments(transactions_, statuses_, totals, received_);
  const bool searched = !search_.trimmed().isEmpty();
  // Without a search or a chosen column the newest-first order stands as it is.
  if (!searched && !sortKey_) return;
  // Only a search or an order reads the invoices behind the bookings.
  const IncomingPaymentLookup lookup(invoices_, received_);
  if (searched) {
    QList<BankTransaction> found;
    for (const BankTransaction& t : shown_)
      if (incomingPaymentMatches(incomingPaymentSearchTexts(t, lookup.linked(t)), search_)) found << t;
    shown_ = std::move(found);
  }
  // Sorting comes after the search, so fewer rows are compared. As the sort is stable, rows that
  // tie stay newest first.
  if (sortKey_) sortIncomingPayments(shown_, *sortKey_, sortAscending_, lookup);
}

void IncomingPaymentsTab::sortBy(const QString& key) {
  // A second click on the same column flips the direction, another column starts ascending. This
  // must run before `sortKey_` is overwritten, or each click would look like a repeat.
  sortAscending_ = sortKey_ == key ? !sortAscending_ : true;
  sortKey_ = key;
  refilter();
  showRows();
}

// Rebuilds the list's widgets with the current `shown_`. The empty text depends on whether a
// search is active, so "no bookings" reads differently from "no match".
void IncomingPaymentsTab::showRows() {
  const QString empty = search_.trimmed().isEmpty() ? QStringLiteral("Keine Kontoeingänge gefunden.")
                                                    : QStringLiteral("Keine passenden Einträge gefunden.");
  QPointer<IncomingPaymentsTab> self(this);
  list_->setInput({shown_, empty, invoices_, received_, [self](QString key) {
                     if (self) self->sortBy(key);
                   }});
}

// Fills the fetch line. Each early return leaves the line as it was, so a missing service or a
// failed read never clears a status shown before.
QCoro::Task<void> IncomingPaymentsTab::loadSyncState() {
  QPointer<IncomingPaymentsTab> self(this);
  if (!locator_.isRegistered<BankAccountService>() || !locator_.isRegistered<OfficeService>()) co_return;
  // Held in the coroutine's frame, which keeps the service alive while the read is suspended.
  std::shared_ptr<BankAccountService> bank = locator_.get<BankAccountService>();
  std::optional<qint64> office;
  try {
    office = locator_.get<OfficeService>()->currentOfficeId();
  } catch (...) {
    co_return;  // no practice yet: the line keeps "Noch kein Abruf"
  }
  std::optional<BankSyncState> state;
  try {
    QCoro::Task<std::optional<BankSyncState>> reading = bank->readSyncState(*office);
    state = co_await std::move(reading);
  } catch (...) {
    co_return;  // an unreadable state shows as no fetch; the call log tells administrators why
  }
  // The tab can be destroyed during the read, so from here on members are reached only through
  // `self`.
  if (!self || !state) co_return;
  // An empty error text becomes nullopt, so the line can tell "no error" from an error with a
  // message.
  self->status_->setStatus({state->lastFetchedAt, state->lastAttemptAt,
                            state->lastError.isEmpty() ? std::nullopt : std::optional<QString>(state->lastError)});
}

// ---- from the invoice's side ----

namespace {

class TapCell : public QWidget {
 public:
  TapCell(QString text, std::function<void()> onTap) : onTap_(std::move(onTap)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new ui::AppText(std::move(text), {}, this));
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// State of one open picker, shared by the outer coroutine, the content builder, the row taps and
// the running assignment. `running` holds a coroutine whose frame holds this object again, a cycle
// that lasts until `running` is reset.
struct PickerRun {
  ui::TextController search;
  std::optional<QString> sortKey;
  bool ascending = false;
  QList<BankTransaction> all;  // the rows as this run knows them
  bool assigning = false;      // one assignment at a time
  bool assignedAny = false;
  std::optional<QCoro::Task<void>> running;
};

// One picked booking, with the picker still open: the date check, the
// question about a short payment, the assignment and its toast, and the
// notice to the patient. A full payment closes the picker; after a
// partial one it stays, without that booking, for further bookings.
QCoro::Task<void> assignPicked(ServiceLocator* locator, std::shared_ptr<BankTransactionService> service,
                               std::shared_ptr<shell::PaymentAssignDialogs> dialogs, QPointer<QWidget> context,
                               Invoice invoice, std::shared_ptr<PickerRun> run, BankTransaction chosen,
                               shell::SearchablePickerHandle handle) {
  // The task starts running as soon as it is called, so the flag is up before the tap handler
  // returns and a quick second tap finds it set.
  run->assigning = true;
  // Clears the flag on every way out, cancelled questions and exceptions included, so that another
  // booking can be picked.
  const auto idle = qScopeGuard([run] { run->assigning = false; });
  QCoro::Task<bool> checking = dialogs->confirmPaymentBeforeInvoiceDate(context, chosen.bookingDate, invoice);
  if (!co_await std::move(checking) || !context) co_return;
  // Counted from the run's own rows, which already carry the assignments made in this picker.
  // After a first booking of 60.00 the next one starts from 6000 cents paid.
  const qint64 paid = receivedCentsOf(*invoice.id, transactionsOfInvoice(run->all, *invoice.id));
  bool notify = false;
  const double missing = missingAfterAssignment(&invoice, paid, chosen);
  // Decided before the assignment and used again after it, when the rows have changed and the same
  // question would count this booking twice.
  const bool partial = isPartialAssignment(&invoice, paid, chosen);
  if (partial) {
    QCoro::Task<std::optional<shell::PartialAssignChoice>> asking =
        dialogs->askPartialAssignChoice(context, chosen.amount, missing);
    const std::optional<shell::PartialAssignChoice> choice = co_await std::move(asking);
    // Closing the question without an answer is treated like cancel: nothing is assigned and the
    // picker stays open.
    if (!choice || *choice == shell::PartialAssignChoice::cancel || !context) co_return;
    notify = *choice == shell::PartialAssignChoice::assignAndNotify;
  }
  QCoro::Task<bool> assigning = service->assignInvoice(chosen, invoice);
  const bool done = co_await std::move(assigning);
  // Only the toast depends on the page still being there; the outcome is recorded below either
  // way.
  if (locator->isRegistered<ui::ToastService>() && context) {
    if (done)
      locator->get<ui::ToastService>()->showInfo(context, QStringLiteral("Kontoeingang wurde der Rechnung zugewiesen."));
    else
      locator->get<ui::ToastService>()->showError(context, QStringLiteral("Kontoeingang konnte nicht zugewiesen werden."));
  }
  // After a failure the rows stay untouched, so the same booking can be tried again.
  if (!done) co_return;
  run->assignedAny = true;
  // The rows were read once and are not watched, so the assignment is entered by hand. The rebuild
  // then leaves the booking out, and the next pick counts it as paid.
  for (BankTransaction& t : run->all)
    if (t.id == chosen.id) {
      t.matchedInvoiceId = invoice.id;
      t.matchedPublicInvoiceNumber = invoice.publicInvoiceNumber;
    }
  if (!partial) {
    if (handle.close) handle.close();
    co_return;
  }
  // Runs the content builder again over the changed rows. The flag is still up, so taps on the new
  // rows do nothing until the notice below has finished.
  if (handle.rebuild) handle.rebuild();
  // The patient hears of the rest only once the payment is assigned.
  if (notify && context)
    co_await notifyPartialPayment(PartialNoticePorts::from(*locator), context, *invoice.id, missingCentsOf(missing));
}

}  // namespace

// The answer is true once at least one booking was assigned, even if a later pick failed or was
// cancelled.
QCoro::Task<bool> assignIncomingPaymentToInvoice(ServiceLocator* locator, QPointer<QWidget> context, Invoice invoice) {
  if (!locator || !context || !invoice.id || !locator->isRegistered<BankTransactionService>()) co_return false;
  std::shared_ptr<BankTransactionService> service = locator->get<BankTransactionService>();
  std::shared_ptr<shell::PaymentAssignDialogs> dialogs = locator->isRegistered<shell::PaymentAssignDialogs>()
                                                             ? locator->get<shell::PaymentAssignDialogs>()
                                                             : std::make_shared<PaymentAssignDialogsImpl>();
  auto run = std::make_shared<PickerRun>();
  // The current rows once, as the watched list delivers them.
  QCoro::Task<std::optional<QList<BankTransaction>>> reading =
      shell::firstValue(service->watchAll(), std::chrono::milliseconds(5000));
  // If no rows arrive within five seconds the picker still opens, with its empty text.
  if (std::optional<QList<BankTransaction>> rows = co_await std::move(reading)) run->all = std::move(*rows);
  if (!context) co_return false;
  shell::SearchablePickerParams p;
  p.title = QStringLiteral("Transaktion zuweisen");
  p.helpText = QStringLiteral(
      "Filtert die Kontoeingänge nach Auftraggeber, Verwendungszweck, IBAN, Betrag oder Buchungsdatum.");
  // Points into the run, which this frame and the content builder keep alive while the picker is
  // open.
  p.search = &run->search;
  p.content = [locator, service, dialogs, context, invoice, run](QWidget* parent,
                                                                shell::SearchablePickerHandle handle) -> QWidget* {
    // Worked out anew on each call, so a changed search text or a new assignment shows up after a
    // rebuild.
    const QList<BankTransaction> rows =
        shownTransactionPickerRows(assignableTransactions(run->all), run->search.text(), run->sortKey, run->ascending);
    if (rows.isEmpty())
      return new ui::AppText(transactionPickerEmptyText(run->search.text()),
                             ui::textOptions(std::nullopt, Qt::AlignHCenter), parent);
    ui::TableViewParams tp;
    const auto column = [](const char* header, double flex) {
      ui::TableColumn c;
      c.header = QString::fromUtf8(header);
      c.flex = flex;
      return c;
    };
    tp.columns = {column("Name", 1), column("Verwendungszweck", 2), column("Betrag", 1), column("Datum", 1)};
    for (int i = 0; i < rows.size(); ++i) {
      const BankTransaction t = rows[i];
      auto* first = new TapCell(shownCounterparty(t), [=] {
        if (run->assigning) return;
        // Kept in the run rather than in the tap handler, because a rebuild destroys the tapped
        // row while the assignment goes on. The check above makes sure that no unfinished task is
        // replaced here.
        run->running.emplace(assignPicked(locator, service, dialogs, context, invoice, run, t, handle));
      });
      first->setObjectName(QStringLiteral("transaction_picker_row_%1").arg(i));
      tp.rows << QList<QWidget*>{first, new ui::AppText(shownPurpose(t)), new ui::AppText(formatEuroAmount(t.amount)),
                                 new ui::AppText(formatDate(t.bookingDate.toLocal()))};
    }
    return new ui::TableView(std::move(tp), parent);
  };
  QCoro::Task<void> picking = dialogs->showSearchablePicker(context, std::move(p));
  co_await std::move(picking);
  // An assignment started in the picker ends before the answer.
  if (run->running) {
    // A full payment closes the picker from inside the assignment, so the picker can return first.
    // Waiting here makes sure `assignedAny` is final before it is read.
    co_await std::move(*run->running);
    run->running.reset();  // its frame holds the run
  }
  co_return run->assignedAny;
}

}  // namespace tolvane::payments
