/*
 * Feeds the invoice detail page: database watches and server calls are merged into one
 * InvoiceDetailState, and the queries and actions work from that state. A callback copies the
 * current state, changes its own fields and emits the copy, so watches arriving in any order do
 * not overwrite one another. The invoice row leads: its office, patient, prescription and
 * cancelled-invoice ids decide which further watches run. The longer actions share one pattern:
 * check, set a busy flag, await, make sure the view model still exists, clear the flag, then tell
 * the user. Payment figures are not stored but computed from the state on request.
 */
#include "billing/detail/InvoiceDetailViewModel.h"

#include "billing/cancel/InvoiceCancellation.h"
#include "billing/detail/InvoiceDunningFees.h"
#include "billing/detail/LawyerDossier.h"
#include "billing/payment/PaymentEntry.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrorText.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/BankAccountService.h"
#include "data/services/InvoicePdfSource.h"
#include "db/TableDaos.h"
#include "documents/PdfPrinting.h"
#include "model/DomainRules.h"
#include "model/FieldCipher.h"
#include "model/InvoiceLinks.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/Toast.h"

#include <algorithm>
#include <stdexcept>

namespace tolvane {

namespace {

// Makes status and type words comparable whatever their case or outer blanks: " Storno " becomes
// "storno". The literals compared with the result must therefore be lower case.
QString folded(const QString& text) { return text.trimmed().toLower(); }

const QString kPdfFailed = QStringLiteral("PDF konnte nicht erstellt werden.");
const QString kNoStoredPdf = QStringLiteral(
    "Zu dieser Rechnung ist kein PDF hinterlegt. Übernommene Rechnungen stehen bei den Dokumenten des Patienten.");
const QString kPrintFailed = QStringLiteral("Rechnung konnte nicht gedruckt werden.");
const QString kPdfNotSaved = QStringLiteral("PDF konnte nicht gespeichert werden.");

// The base class takes a finished state in the constructor's initializer list, so the invoice
// handed over by the route is put in here. It may be null; the page then waits for the first
// watched row.
InvoiceDetailState initialDetailState(std::shared_ptr<const Invoice> invoice) {
  InvoiceDetailState s;
  s.invoice = std::move(invoice);
  return s;
}

// A held mail as the review shows it; none when it cannot be read.
QCoro::Task<std::optional<SentEmail>> sentEmailById(QPointer<BackendClient> client, qint64 id) {
  // The client may have gone before the coroutine starts, which counts as unreadable. An exception
  // from the query is not caught here but reaches the caller, and both callers have already noted
  // the mail's id by then.
  if (!client) co_return std::nullopt;
  QCoro::Task<Json> reading = client->from(QStringLiteral("sent_email")).select().eq(QStringLiteral("id"), id).execute();
  const Json rows = co_await std::move(reading);
  if (!rows.is_array() || rows.empty()) co_return std::nullopt;
  // The row is decrypted before it is parsed, since fromJson gets the plain row. The id picks one
  // mail, so only the first row is used.
  co_return SentEmail::fromJson(FieldCipher::instance().decryptRow(QStringLiteral("sent_email"), rows[0]));
}

}  // namespace

// ---- the view model

InvoiceDetailViewModel::InvoiceDetailViewModel(ServiceLocator& locator, shell::InvoiceDetailRouteArgs args)
    : BaseViewModel(initialDetailState(args.initialInvoice), locator.get<ui::ToastService>()),
      locator_(locator),
      invoiceId_(args.invoiceId),
      readOnly_(args.readOnly) {
  // Comes before the watches, because the office listener uses payments_ to load the bank sync
  // state and skips that load while payments_ is null.
  wirePayments(locator);
  watchMessagingFlag(locator);
  // Without a repository none of the watches below start. The page then keeps the invoice from the
  // route, along with the payment hooks and the messaging flag set up above.
  if (!locator.isRegistered<EntityRepository>()) return;
  const std::shared_ptr<EntityRepository> entities = locator.get<EntityRepository>();
  const qint64 id = invoiceId_;
  listen<std::optional<Invoice>>(
      entities->watchEntityById<Invoice>(id),
      [this](const std::optional<Invoice>& row) {
        InvoiceDetailState next = state();
        // A row that has vanished sets the invoice to null, which the actions and queries below
        // test for before they use it.
        next.invoice = row ? std::make_shared<const Invoice>(*row) : nullptr;
        emit(std::move(next));
        // The new state is emitted first because readDunningFee() looks for the invoice in the
        // state. These calls may be repeated for each row: the functions remember what they last
        // watched or read and return early when nothing has changed.
        if (row) {
          watchOffice(row->officeId);
          watchPeople(*row);
          watchCancelled(*row);
          readDunningFee();
        }
      },
      [this](std::exception_ptr) {
        if (page()) toast().showError(page(), QStringLiteral("Rechnung konnte nicht geladen werden."));
      });
  // The items by their invoice: the child table's own query.
  if (locator.isRegistered<db::InvoiceItemDao>())
    listen<QList<InvoiceItem>>(
      locator.get<db::InvoiceItemDao>()->watchByParentId(id),
      [this](const QList<InvoiceItem>& rows) {
        QList<InvoiceItem> own;
        for (const InvoiceItem& item : rows)
          if (!item.deleted) own << item;
        // The stable sort keeps the query's order for items created at the same moment, so their
        // order on the page does not depend on the sort.
        std::stable_sort(own.begin(), own.end(),
                         [](const InvoiceItem& a, const InvoiceItem& b) { return a.createdAt.isBefore(b.createdAt); });
        InvoiceDetailState next = state();
        next.items = own;
        emit(std::move(next));
      },
      [this](std::exception_ptr) {
        if (page()) toast().showError(page(), QStringLiteral("Rechnungsposten konnten nicht geladen werden."));
      });
  // The practice's row: its bank link and its payment periods.
  if (locator.isRegistered<db::OfficeDao>() && args.initialInvoice)
    watchOffice(args.initialInvoice->officeId);
  // With an invoice from the route the dependent watches start at once instead of after the first
  // database row. When that row arrives with the same ids, the guards in these functions keep the
  // running watches.
  if (args.initialInvoice) {
    watchPeople(*args.initialInvoice);
    watchCancelled(*args.initialInvoice);
  }
  // The bookings of this invoice: one query by its id, not a filter over all.
  if (locator.isRegistered<db::BankTransactionDao>())
    listen<QList<BankTransaction>>(
        locator.get<db::BankTransactionDao>()->watchOfInvoice(id),
        [this](const QList<BankTransaction>& rows) {
          // Deleted bookings are dropped here, so figures() and the page see only live ones. The
          // cancelled invoice's bookings are filtered in the same way in watchCancelled().
          QList<BankTransaction> live;
          for (const BankTransaction& t : rows)
            if (!t.deleted) live << t;
          InvoiceDetailState next = state();
          next.linked = live;
          emit(std::move(next));
        },
        [this](std::exception_ptr) {
          if (page()) toast().showError(page(), QStringLiteral("Kontoeingänge konnten nicht geladen werden."));
        });
  listen<QList<SentEmail>>(
      entities->watchAll<SentEmail>(),
      [this, id](const QList<SentEmail>& mails) {
        // The set can hold no id but this invoice's, because other invoices do not matter here.
        // The metadata must be tested as an object before value() is called, since value() throws
        // on other JSON types.
        QSet<qint64> held;
        for (const SentEmail& mail : mails)
          if (mail.isHeldForRelease() && mail.metadata.is_object() && mail.metadata.value("invoice_id", Json(nullptr)) == Json(id))
            held.insert(id);
        InvoiceDetailState next = state();
        next.messages = invoiceMessageFacts(mails, id, held);
        emit(std::move(next));
        // Must follow the emit: it compares the latest dunning time in the state with the one it
        // last read for, and would otherwise miss a new dunning notice.
        readDunningFee();
      },
      [](std::exception_ptr) {});
}

// Gives the payment actions access to the state and the toasts through callbacks, so they hold no
// second copy of the busy flag or the sync fields. If either service is not registered, payments_
// stays null and the payment methods return without doing anything.
void InvoiceDetailViewModel::wirePayments(ServiceLocator& locator) {
  if (locator.isRegistered<BankTransactionService>() && locator.isRegistered<BankAccountService>()) {
    InvoicePaymentActions::Hooks hooks;
    // This is the same isSaving flag that markPaid() tests and sets, so a manual payment does not
    // start while one of these actions is saving.
    hooks.isSaving = [this] { return state().isSaving; };
    hooks.setSaving = [this](bool saving) {
      InvoiceDetailState next = state();
      next.isSaving = saving;
      emit(std::move(next));
    };
    hooks.syncFields = [this] { return state().sync; };
    hooks.setSyncFields = [this](BankSyncFields fields) {
      InvoiceDetailState next = state();
      next.sync = fields;
      emit(std::move(next));
    };
    hooks.info = [this](QString text) {
      // The page can be gone when an action finishes; the message is then dropped while the state
      // is still updated.
      if (page()) toast().showInfo(page(), text);
    };
    hooks.error = [this](QString text, std::exception_ptr cause) {
      if (page()) toast().showError(page(), text, cause);
    };
    payments_ = std::make_unique<InvoicePaymentActions>(*locator.get<BankTransactionService>(),
                                                        *locator.get<BankAccountService>(), std::move(hooks));
  }
}

void InvoiceDetailViewModel::watchMessagingFlag(ServiceLocator& locator) {
  if (locator.isRegistered<OfficeService>()) {
    StateHolder<bool>& flag = locator.get<OfficeService>()->messagingEnabledFlag();
    // The flag's present value is taken over before listening, so the state is right even if the
    // flag never changes while the page is open.
    InvoiceDetailState first = state();
    first.messagingEnabled = flag.state();
    emit(std::move(first));
    listen<bool>(flag.changes(), [this](const bool& enabled) {
      InvoiceDetailState next = state();
      next.messagingEnabled = enabled;
      emit(std::move(next));
    });
  }
}

void InvoiceDetailViewModel::readDunningFee() {
  // A new dunning notice books a new stage: read again when the latest
  // dunning changed, once otherwise. Nothing is asked before the invoice
  // is known (building the page makes no request).
  if (!state().invoice) return;
  const std::optional<DateTime> dunningAt = state().messages.lastDunningAt;
  // Example: the first call finds no dunning and reads; a second call, still without one, returns
  // here. When a dunning time appears it differs from the remembered empty value, and the fee is
  // read once more.
  if (feeRead_ && dunningAt == feeReadForDunningAt_) return;
  // Both marks are set before the request starts, not when it ends. The invoice and mail watches
  // can call again while it is running and would otherwise start the same request twice.
  feeRead_ = true;
  feeReadForDunningAt_ = dunningAt;
  ui::launch(bookedDunningFeeCents(locator_, invoiceId_), this, [this](std::optional<qint64> fees) {
    if (!fees || isDisposed()) return;  // unreadable: the fee shown before stays
    InvoiceDetailState next = state();
    next.dunningFeeCents = *fees;
    emit(std::move(next));
  });
}

void InvoiceDetailViewModel::watchCancelled(const Invoice& invoice) {
  // A cancellation invoice owes the patient what the cancelled invoice
  // received: its bookings are watched beside the invoice's own.
  std::optional<qint64> cancelled;
  // For other invoice types the id stays empty. That equals the remembered value as long as no
  // cancelled invoice was watched, so ordinary invoices leave at the next line.
  if (folded(invoice.type) == QLatin1String("storno")) cancelled = InvoiceLinks::parse(invoice.notes).cancelsInvoiceId;
  if (cancelled == watchedCancelledId_) return;
  watchedCancelledId_ = cancelled;
  // The old watch is dropped and its rows are cleared before a new one starts. Otherwise figures()
  // would count the bookings of the formerly linked invoice towards the refund until new rows came
  // in.
  cancelledWatch_ = Subscription();
  InvoiceDetailState cleared = state();
  cleared.cancelledLinked.clear();
  emit(std::move(cleared));
  if (!cancelled || !locator_.isRegistered<db::BankTransactionDao>()) return;
  // Held in a member of its own rather than through listen(), so that it can be replaced when the
  // id changes and dropped in dispose().
  cancelledWatch_ = locator_.get<db::BankTransactionDao>()->watchOfInvoice(*cancelled).listen(
      [this](const QList<BankTransaction>& rows) {
        QList<BankTransaction> live;
        for (const BankTransaction& t : rows)
          if (!t.deleted) live << t;
        InvoiceDetailState next = state();
        next.cancelledLinked = live;
        emit(std::move(next));
      },
      [this](std::exception_ptr) {
        if (page()) toast().showError(page(), QStringLiteral("Kontoeingänge konnten nicht geladen werden."));
      });
}

void InvoiceDetailViewModel::watchOffice(qint64 officeId) {
  // An id of 0 means no office. The comparison with the watched id matters because this runs for
  // each invoice row and would otherwise add another listener every time.
  if (officeId == 0 || watchedOfficeId_ == officeId || !locator_.isRegistered<db::OfficeDao>()) return;
  watchedOfficeId_ = officeId;
  listen<std::optional<Office>>(
      locator_.get<db::OfficeDao>()->watchOfficeById(officeId),
      [this](const std::optional<Office>& office) {
        InvoiceDetailState next = state();
        next.office = office ? std::make_shared<const Office>(*office) : nullptr;
        emit(std::move(next));
        // The bank sync state is loaded again with each office row, so a change to the practice's
        // bank link also refreshes what syncFacts() reports.
        if (office && payments_) ui::launch(payments_->loadBankSyncState(office->id), this);
      },
      [](std::exception_ptr) {});
}

void InvoiceDetailViewModel::watchPeople(const Invoice& invoice) {
  // Each watch follows the invoice's current patient and prescription; a
  // changed id replaces it, an unchanged one keeps it.
  const shell::RecordSources sources = shell::recordSourcesFrom(locator_);
  // Patient ids of 0 or below are turned into "none", so they compare equal to one another and
  // start no watch.
  const std::optional<qint64> patientId = invoice.patientId > 0 ? std::optional<qint64>(invoice.patientId) : std::nullopt;
  if (patientId != watchedPatientId_) {
    watchedPatientId_ = patientId;
    patientWatch_ = Subscription();
    // The source is a callable that may be unset, so it is tested before the call. In that case
    // the id is still remembered and no watch runs.
    if (patientId && sources.patientWithDetails)
      patientWatch_ = sources.patientWithDetails(*patientId).listen(
          [this](const std::optional<PatientWithDetails>& patient) {
            InvoiceDetailState next = state();
            next.patient = patient ? std::make_shared<const PatientWithDetails>(*patient) : nullptr;
            emit(std::move(next));
          },
          [](std::exception_ptr) {});
  }
  if (invoice.prescriptionId != watchedPrescriptionId_) {
    watchedPrescriptionId_ = invoice.prescriptionId;
    prescriptionWatch_ = Subscription();
    // Cleared before the new watch delivers, because prescriptionEditable() and resendOffered()
    // would otherwise judge the invoice by its former prescription.
    InvoiceDetailState cleared = state();
    cleared.prescription = nullptr;
    emit(std::move(cleared));
    if (invoice.prescriptionId && sources.prescriptionWithDetails)
      prescriptionWatch_ = sources.prescriptionWithDetails(*invoice.prescriptionId)
                               .listen(
                                   [this](const std::optional<PrescriptionWithDetails>& rx) {
                                     InvoiceDetailState next = state();
                                     // A deleted prescription is treated like a missing one, so it
                                     // offers no editing and does not enter the resend check.
                                     next.prescription = rx && !rx->prescription->deleted
                                                             ? std::make_shared<const PrescriptionWithDetails>(*rx)
                                                             : nullptr;
                                     emit(std::move(next));
                                   },
                                   [this](std::exception_ptr) {
                                     if (page())
                                       toast().showError(page(), QStringLiteral("Rezeptdaten konnten nicht geladen werden."));
                                   });
  }
}

void InvoiceDetailViewModel::dispose() {
  // These three watches are kept in members, not handed to listen(), so they are released here.
  // This happens before the base class disposes, so that none of them emits into a disposed view
  // model.
  patientWatch_ = Subscription();
  prescriptionWatch_ = Subscription();
  cancelledWatch_ = Subscription();
  BaseViewModel::dispose();
}

bool InvoiceDetailViewModel::prescriptionEditable() const {
  // A loaded prescription is not enough: the placeholder that collects appointments without a
  // prescription is no real one and cannot be edited.
  return state().prescription && !isOrphanPrescription(state().prescription->prescription);
}

// Computed afresh from the state on each call, so it always fits the last emitted bookings,
// dunning fee and invoice. Callers that need several figures should keep the result, as
// paymentReminderOffered() does.
InvoicePaymentFigures InvoiceDetailViewModel::figures() const {
  std::optional<CancellationRefund> refund;
  if (invoice() && folded(invoice()->type) == QLatin1String("storno")) {
    // One booking may be linked to both invoices (by `invoice_id` to one,
    // matched to the other): each counts once.
    QList<BankTransaction> both = state().linked;
    // Example: the cancellation invoice has booking 7, the cancelled one has 7 and 9. Seen holds
    // 7, so only 9 is added and the sums run over 7 and 9. A booking without an id cannot be
    // compared and is therefore kept.
    QSet<qint64> seen;
    for (const BankTransaction& t : both)
      if (t.id) seen.insert(*t.id);
    for (const BankTransaction& t : state().cancelledLinked)
      if (!t.id || !seen.contains(*t.id)) both << t;
    refund = cancellationRefundFigures(receivedCentsByInvoice(both), *invoice(), refundsByInvoice(both));
  }
  // The cancelled invoice's bookings enter only through the refund, not through the linked list.
  // For other invoices the refund stays empty.
  return invoicePaymentFigures(invoice(), state().linked, state().dunningFeeCents, refund);
}

BankSyncFacts InvoiceDetailViewModel::syncFacts() const {
  return BankSyncFacts{state().sync.bankSyncLoaded, state().sync.lastBankFetchAt, state().sync.lastBankFetchFailed};
}

bool InvoiceDetailViewModel::bankDataUnreliable(const DateTime& now) const {
  const BankSyncFacts sync = syncFacts();
  // A failed fetch counts only once the sync fields are loaded; before that the failure flag says
  // nothing about the bank.
  return isBankDataStale(sync, now) || (sync.loaded && sync.lastFetchFailed);
}

bool InvoiceDetailViewModel::canUnassign() const {
  return !readOnly_ && invoice() && folded(invoice()->status) != QLatin1String("paid");
}

std::optional<QString> InvoiceDetailViewModel::messagingDisabledReason() const {
  // No reason means that sending is possible; a text is both the signal that it is switched off
  // and the explanation to show.
  if (state().messagingEnabled) return std::nullopt;
  return QStringLiteral("Der Nachrichtenversand ist deaktiviert — es würde nichts zugestellt. Wieder einschalten unter "
                        "Nachrichten → Einstellungen.");
}

QCoro::Task<void> InvoiceDetailViewModel::unassignTransaction(BankTransaction transaction) {
  if (!payments_) co_return;
  QCoro::Task<void> undoing = payments_->unassignTransaction(std::move(transaction));
  co_await std::move(undoing);
}

QCoro::Task<void> InvoiceDetailViewModel::confirmRefund() {
  const InvoicePaymentFigures f = figures();
  // For a cancellation invoice the overpaid amount is the refund still due, so this one check
  // covers both kinds of refund. Zero means there is nothing to pay back.
  if (!payments_ || !invoice() || f.overpaidCents <= 0) co_return;
  // Copied before the await: a watch may emit a new state meanwhile, and a reference into the old
  // invoice could then dangle. The other actions copy the invoice or its id for the same reason.
  const Invoice current = *invoice();
  const std::optional<qint64> officeId = state().office ? state().office->id : std::nullopt;
  // The figures are in cents while the call takes a decimal amount: 1250 cents are passed as 12.5.
  QCoro::Task<void> recording = payments_->confirmRefund(current, officeId, double(f.overpaidCents) / 100.0);
  co_await std::move(recording);
}

// Yields true only when the file was really written. A closed save dialog, a failed build and a
// failed write all yield false, but only the two failures show an error.
QCoro::Task<bool> InvoiceDetailViewModel::exportLawyerPdf() {
  // A QPointer turns null when the object is destroyed. The page can close during each await, so
  // no member may be touched afterwards until self has been tested.
  QPointer<InvoiceDetailViewModel> self(this);
  if (!invoice() || !invoice()->id || state().isExportingLawyerPdf) co_return false;
  const Invoice current = *invoice();
  InvoiceDetailState busy = state();
  busy.isExportingLawyerPdf = true;
  emit(std::move(busy));
  std::optional<QByteArray> dossier;
  std::exception_ptr failure;
  try {
    std::shared_ptr<LawyerDossierService> service = locator_.isRegistered<LawyerDossierService>()
                                                        ? locator_.get<LawyerDossierService>()
                                                        : std::make_shared<LawyerDossierService>(locator_);
    QCoro::Task<std::optional<QByteArray>> building = service->build(current);
    dossier = co_await std::move(building);
  } catch (...) {
    // The exception is kept and shown further down, so that a failed build also passes the place
    // where the busy flag is cleared.
    failure = std::current_exception();
    log(QStringLiteral("❌ exportLawyerPdf failed: ") + exceptionText(failure));
  }
  bool saved = false;
  if (self && page()) {
    if (failure) toast().showError(page(), QStringLiteral("Anwalts-Export fehlgeschlagen."), failure);
    else if (!dossier) toast().showError(page(), QStringLiteral("Anwalts-Export konnte nicht erstellt werden."));
    else {
      // A closed dialog says nothing; a failed write is never reported as saved.
      QCoro::Task<std::optional<bool>> saving = ui::writeBytesWithDialog(
          page(), *dossier, QStringLiteral("Anwalts-Akte speichern"), lawyerDossierFileName(current),
          {QStringLiteral("pdf")});
      // The result has three values: none when the dialog was closed, false when the write failed,
      // true when the file was saved.
      const std::optional<bool> written = co_await std::move(saving);
      saved = written == true;
      if (self && page() && written) {
        if (*written)
          toast().showInfo(page(), QStringLiteral("Anwalts-Akte gespeichert."));
        else
          toast().showError(page(), QStringLiteral("Die Datei konnte nicht gespeichert werden."));
      }
    }
  }
  if (!self) co_return saved;
  // Copied from the current state, not from the busy copy made earlier. Watches may have emitted
  // new rows during the awaits, and reusing the old copy would undo them.
  InvoiceDetailState idle = state();
  idle.isExportingLawyerPdf = false;
  emit(std::move(idle));
  co_return saved;
}

QCoro::Task<void> InvoiceDetailViewModel::fetchAccountData() {
  if (!payments_ || !state().office) co_return;
  QCoro::Task<void> fetching = payments_->fetchAccountData(state().office->id);
  co_await std::move(fetching);
}

bool InvoiceDetailViewModel::canAssign() const {
  const Invoice* i = invoice();
  // A cancelled invoice and a cancellation invoice are different things: isCancelled() finds the
  // first, the type word the second. Neither takes an assignment.
  if (readOnly_ || !i || folded(i->status) == QLatin1String("paid") || i->isCancelled() ||
      folded(i->type) == QLatin1String("storno"))
    return false;
  const bool connected = state().office && folded(state().office->bankConnectionStatus.value_or(QString())) == QLatin1String("connected");
  // The status word and the money are checked separately: an invoice whose bookings already reach
  // what is owed takes no further one, even if its status is not yet "paid".
  return connected && !figures().fullyPaid;
}

QString InvoiceDetailViewModel::title() const {
  if (!invoice()) return QStringLiteral("Rechnung");
  return QStringLiteral("Rechnung - ") + detailStatusWord(invoice(), figures());
}

qint64 InvoiceDetailViewModel::itemsSumCents() const {
  // Whole cents add up exactly, so presendCheck() can compare the sum with the invoice total
  // without rounding. Deleted items are already left out of the state.
  qint64 sum = 0;
  for (const InvoiceItem& item : state().items) sum += item.totalCents;
  return sum;
}

QCoro::Task<bool> InvoiceDetailViewModel::cancelInvoice() {
  QPointer<InvoiceDetailViewModel> self(this);
  if (!invoice() || state().isCancelling) co_return false;
  const Invoice current = *invoice();
  // The refusal and the missing service are dealt with before the busy flag is set, so these early
  // returns leave no flag to clear.
  if (const auto refusal = invoiceCancellationRefusal(current)) {
    if (page()) toast().showInfo(page(), *refusal);
    co_return false;
  }
  if (!locator_.isRegistered<InvoiceCancellationService>()) co_return false;
  const std::shared_ptr<InvoiceCancellationService> service = locator_.get<InvoiceCancellationService>();
  InvoiceDetailState running = state();
  running.isCancelling = true;
  emit(std::move(running));
  QCoro::Task<Result<Invoice>> cancelling = service->cancel(current);
  const Result<Invoice> result = co_await std::move(cancelling);
  if (!self) co_return false;
  InvoiceDetailState done = state();
  done.isCancelling = false;
  emit(std::move(done));
  if (!result) {
    // The service's own error text is preferred because it names the reason; the general text
    // stands in only when that one is empty.
    if (page())
      toast().showError(page(), result.error().text.isEmpty() ? cancellationtexts::kFailed : result.error().text);
    co_return false;
  }
  if (page()) toast().showInfo(page(), cancellationDoneText(*result));
  co_return true;
}

QCoro::Task<bool> InvoiceDetailViewModel::markPaid() {
  QPointer<InvoiceDetailViewModel> self(this);
  if (!invoice() || state().isSaving || !page()) co_return false;
  const Invoice current = *invoice();
  // The busy flag is set only after the dialog has returned an entry, so closing the dialog leaves
  // the state untouched.
  QCoro::Task<std::optional<PaymentEntry>> asking = showPaymentEntryDialog(page());
  const std::optional<PaymentEntry> entry = co_await std::move(asking);
  // No call when the page went while the dialog was open.
  if (!self || !entry || !page()) co_return false;
  InvoiceDetailState busy = state();
  busy.isSaving = true;
  emit(std::move(busy));
  QPointer<BackendClient> client;
  if (locator_.isRegistered<BackendClient>()) client = locator_.get<BackendClient>().get();
  QCoro::Task<bool> marking = markInvoicePaidManually(client, &toast(), page(), current, *entry);
  const bool marked = co_await std::move(marking);
  // The payment may have been recorded although the page is gone, so the real result is returned
  // even when the state can no longer be updated.
  if (!self) co_return marked;
  InvoiceDetailState idle = state();
  idle.isSaving = false;
  emit(std::move(idle));
  co_return marked;
}

QCoro::Task<bool> InvoiceDetailViewModel::downloadPdf() {
  QPointer<InvoiceDetailViewModel> self(this);
  if (!invoice() || !invoice()->id || state().isDownloadingPdf) co_return false;
  if (!locator_.isRegistered<InvoicePdfSource>()) {
    if (page()) toast().showError(page(), kPdfFailed);
    co_return false;
  }
  const std::shared_ptr<InvoicePdfSource> source = locator_.get<InvoicePdfSource>();
  InvoiceDetailState busy = state();
  busy.isDownloadingPdf = true;
  emit(std::move(busy));
  const qint64 id = *invoice()->id;
  std::optional<InvoicePdfDocument> document;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<InvoicePdfDocument>> fetching = source->invoicePdf(id, InvoicePdfOptions{});
    document = co_await std::move(fetching);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ downloadPdf failed: ") + QString::fromUtf8(e.what()));
    // Kept instead of reported here, because the busy flag has to be cleared first and the page
    // may have closed during the fetch.
    failure = std::current_exception();
  }
  if (!self) co_return false;
  std::optional<bool> written;  // none: no place chosen
  if (document && page()) {
    QCoro::Task<std::optional<bool>> saving = ui::writeBytesWithDialog(
        page(), document->bytes, QStringLiteral("Rechnung speichern"), document->fileName, {QStringLiteral("pdf")});
    written = co_await std::move(saving);
    if (!self) co_return false;
  }
  InvoiceDetailState idle = state();
  idle.isDownloadingPdf = false;
  emit(std::move(idle));
  // Comes after the flag is cleared: without a page there is nobody to tell, but the state must
  // not stay busy.
  if (!page()) co_return written == true;
  // The failure is tested before the missing document, since an exception also leaves the document
  // empty. In the other order an error would be shown as an invoice without a stored PDF.
  if (failure) {
    toast().showError(page(), kPdfNotSaved, failure);
  } else if (!document) {
    // Nothing stored and nothing that may be rendered: a carried-over invoice.
    toast().showWarning(page(), kNoStoredPdf);
  } else if (written) {
    // A failed write is never reported as saved.
    if (*written)
      toast().showInfo(page(), QStringLiteral("PDF wurde gespeichert."));
    else
      toast().showError(page(), kPdfNotSaved);
  }
  co_return written == true;
}

QCoro::Task<bool> InvoiceDetailViewModel::printPdf() {
  QPointer<InvoiceDetailViewModel> self(this);
  if (!invoice() || !invoice()->id || state().isPrinting) co_return false;
  if (!locator_.isRegistered<InvoicePdfSource>()) {
    if (page()) toast().showError(page(), kPdfFailed);
    co_return false;
  }
  const std::shared_ptr<InvoicePdfSource> source = locator_.get<InvoicePdfSource>();
  const qint64 id = *invoice()->id;
  InvoiceDetailState busy = state();
  busy.isPrinting = true;
  emit(std::move(busy));
  std::optional<InvoicePdfDocument> document;
  std::exception_ptr failure;
  try {
    InvoicePdfOptions options;
    // The one difference in the request from downloadPdf(), which asks with the default options.
    options.stationeryLayout = true;
    QCoro::Task<std::optional<InvoicePdfDocument>> fetching = source->invoicePdf(id, options);
    document = co_await std::move(fetching);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ printPdf failed: ") + QString::fromUtf8(e.what()));
    failure = std::current_exception();
  }
  // Starts as failed, so that a print that never began, for lack of a document or a page, is not
  // taken for a finished one.
  documents::PrintResult printed = documents::PrintResult::failed;
  // self has to be tested first: page() is a member and may not be called once the view model is
  // gone.
  if (self && document && page()) {
    QCoro::Task<documents::PrintResult> printing = documents::printPdf(page(), document->bytes, document->fileName);
    printed = co_await std::move(printing);
  }
  if (!self) co_return false;
  InvoiceDetailState idle = state();
  idle.isPrinting = false;
  emit(std::move(idle));
  if (failure) {
    if (page()) toast().showError(page(), kPrintFailed, failure);
    co_return false;
  }
  if (!document) {
    if (page()) toast().showWarning(page(), kNoStoredPdf);
    co_return false;
  }
  if (printed == documents::PrintResult::failed || printed == documents::PrintResult::unreadable) {
    if (page())
      toast().showError(page(), kPrintFailed,
                        std::make_exception_ptr(std::runtime_error("Kein druckbares PDF: Dokument fehlt oder ist kein PDF")));
    co_return false;
  }
  // The results left over at this point show no message; isHandedOver() decides which of them
  // count as printed.
  co_return documents::isHandedOver(printed);
}

bool InvoiceDetailViewModel::resendOffered() const {
  const Invoice* i = invoice();
  // The prescription is needed to recognise an accident insurer's invoice, which is never mailed;
  // null is passed while none is loaded.
  return i && !readOnly_ && !i->isCancelled() && folded(i->type) != QLatin1String("storno") &&
         !isEmailResendBlocked(*i, state().prescription ? state().prescription->prescription.get() : nullptr);
}

QCoro::Task<bool> InvoiceDetailViewModel::resendInvoice() {
  QPointer<InvoiceDetailViewModel> self(this);
  if (!invoice() || !invoice()->id || state().isSending) co_return false;
  const Invoice current = *invoice();
  const QString failed = QStringLiteral("Rechnung konnte nicht versendet werden.");
  // Runs before the busy flag and before any request, so an invoice whose total, item count and
  // item sum do not pass never reaches the server.
  if (const auto refusal = presendCheck(current.totalCents, int(state().items.size()), itemsSumCents())) {
    if (page()) toast().showPermissionDenied(page(), *refusal + QStringLiteral(" Die Rechnung wurde nicht versendet."));
    co_return false;
  }
  QPointer<BackendClient> client;
  if (locator_.isRegistered<BackendClient>()) client = locator_.get<BackendClient>().get();
  std::shared_ptr<InvoicePdfSource> source;
  if (locator_.isRegistered<InvoicePdfSource>()) source = locator_.get<InvoicePdfSource>();
  InvoiceDetailState busy = state();
  busy.isSending = true;
  emit(std::move(busy));
  // The default outcome is failed. A missing source, document or client and an exception before
  // the answer is classified therefore all end in the error message at the bottom, without a
  // branch of their own.
  ResendAnswer answer;
  std::optional<SentEmail> held;
  std::exception_ptr cause;
  try {
    std::optional<InvoicePdfDocument> document;
    if (source) {
      QCoro::Task<std::optional<InvoicePdfDocument>> fetching = source->invoicePdf(*current.id, InvoicePdfOptions{});
      document = co_await std::move(fetching);
    }
    if (document && client) {
      const Json body{{"invoice_ids", Json::array({*current.id})},
                      {"pdf_base64", document->bytes.toBase64().toStdString()},
                      {"pdf_filename", toStd(document->fileName)},
                      {"force_send", true},
                      {"hold", true}};
      QCoro::Task<FunctionResponse> sending = invokeEdgeFunction(client, QStringLiteral("send_invoice_email"), body);
      const FunctionResponse response = co_await std::move(sending);
      answer = classifyResendAnswer(response.data.json);
      if (answer.heldMailId) {
        // If reading the mail throws, the answer is already classified. The outcome stays a held
        // mail, and the review is opened by its id instead of by the row.
        QCoro::Task<std::optional<SentEmail>> reading = sentEmailById(client, *answer.heldMailId);
        held = co_await std::move(reading);
      }
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ resendInvoice failed: ") + QString::fromUtf8(e.what()));
    cause = std::current_exception();
  }
  if (!self) co_return false;
  InvoiceDetailState idle = state();
  idle.isSending = false;
  emit(std::move(idle));
  // The mail may be on its way although the page is closed, so the return value still tells
  // success from failure.
  if (!page()) co_return answer.outcome != ResendOutcome::failed;
  switch (answer.outcome) {
    case ResendOutcome::reviewHeldMail:
      if (held) shell::openHeldMailForReview(page(), *held, QString());
      else if (answer.heldMailId && shell::heldMailOpener())  // the row was not read here: by its id
        shell::heldMailOpener()(page(), *answer.heldMailId, PendingMailMode::review);
      co_return true;
    case ResendOutcome::sent:
      toast().showInfo(page(), QStringLiteral("Rechnung erneut versendet."));
      co_return true;
    case ResendOutcome::letter:
      toast().showInfo(page(), QStringLiteral("Der Patient bekommt Post statt E-Mail — die Rechnung liegt jetzt im Briefversand."));
      co_return true;
    case ResendOutcome::failed:
      break;
  }
  // Reached only for the failed outcome. The cause is null when the server answered but reported
  // no success, and set when an exception ended the attempt.
  toast().showError(page(), failed, cause);
  co_return false;
}

bool InvoiceDetailViewModel::paymentReminderOffered(const DateTime& now) const {
  const Invoice* i = invoice();
  // The server's stage counts too: a reminder it holds for the practice's
  // release has no sent message yet, and the server refuses a second one.
  if (!i || readOnly_ || folded(i->status) != QLatin1String("issued") || folded(i->type) == QLatin1String("storno") ||
      i->dunningLevel >= 1 || state().messages.lastReminderAt || state().messages.lastDunningAt)
    return false;
  const InvoicePaymentFigures f = figures();
  if (f.linkedCents > 0) return false;  // paid in part: a person looks at the amount first
  const std::optional<DueDateLine> due = dueDateLine(*i, state().office.get(), state().messages, f);
  // The due moment itself already counts: with a due time of 10:00 the reminder is offered at
  // 10:00 but not at 9:59. An invoice without a due line gets no offer.
  return due && !now.isBefore(due->date);
}

// Tells three endings apart: an answer, even if the held mail cannot be read afterwards, is a
// success; a refusal by the server shows its reason; any other exception shows the general error.
QCoro::Task<bool> InvoiceDetailViewModel::sendPaymentReminder() {
  QPointer<InvoiceDetailViewModel> self(this);
  if (!invoice() || !invoice()->id || state().isSendingReminder) co_return false;
  const qint64 id = *invoice()->id;
  QPointer<BackendClient> client;
  if (locator_.isRegistered<BackendClient>()) client = locator_.get<BackendClient>().get();
  InvoiceDetailState busy = state();
  busy.isSendingReminder = true;
  emit(std::move(busy));
  std::optional<Json> answer;
  QString refusal;
  std::exception_ptr cause;
  std::optional<SentEmail> held;
  std::optional<qint64> heldId;
  bool answered = false;  // the server took the reminder or refused it
  try {
    // Thrown so that a missing client takes the same path as a failed request: logged, flag
    // cleared, general error shown.
    if (!client) throw std::runtime_error("no backend");
    // Held for the review, as the invoice's own mail: its release sends it
    // as the practice's mail with the reminder's document.
    QCoro::Task<FunctionResponse> sending =
        invokeEdgeFunction(client, QStringLiteral("send_payment_reminder"), Json{{"invoice_id", id}, {"hold", true}});
    // Stored before the held mail is looked up. An exception in that later step then leaves the
    // answer set, and the reminder is still treated as accepted.
    answer = (co_await std::move(sending)).data.json;
    const Json mailId = answer->is_object() ? answer->value("sent_email_id", Json(nullptr)) : Json(nullptr);
    if (answer->is_object() && answer->value("held", false) == Json(true) && mailId.is_number_integer()) {
      // Set before the row is read, so that the review can be opened by id if the read fails or
      // finds nothing.
      heldId = mailId.get<qint64>();
      QCoro::Task<std::optional<SentEmail>> reading = sentEmailById(client, *heldId);
      held = co_await std::move(reading);
    }
  } catch (const FunctionException& e) {
    // Handlers are tried in order, so the refusal has to be caught ahead of the general exception
    // to keep its reason.
    answered = true;
    // The refusal's code says why (already sent, not due, no address, no right).
    cause = std::current_exception();
    refusal = backendErrorText(cause);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ sendPaymentReminder failed: ") + QString::fromUtf8(e.what()));
    cause = std::current_exception();
  }
  if (!self) co_return false;
  // A refusal also leads to a new read, since it can mean that the server's stage is ahead of the
  // local row. The read stands after the handlers because co_await is not allowed inside one.
  if ((answer || answered) && locator_.isRegistered<EntityRepository>()) {
    // The invoice as the server now records it: its stage and the time of
    // its last reminder.
    try {
      QCoro::Task<std::optional<Invoice>> reading =
          locator_.get<EntityRepository>()->removeLocalRowsMissingRemotely<Invoice>(id);
      co_await std::move(reading);
    } catch (const std::exception& e) {
      // Only logged: the reminder has been decided by now, and a failed read must not turn its
      // result into an error.
      log(QStringLiteral("⚠️ sendPaymentReminder: the invoice could not be read again: ") + QString::fromUtf8(e.what()));
    }
    // The read above was another await, so the earlier test of self no longer holds.
    if (!self) co_return false;
  }
  InvoiceDetailState idle = state();
  idle.isSendingReminder = false;
  emit(std::move(idle));
  if (!answer) {
    if (page())
      toast().showError(page(),
                        refusal.isEmpty() ? QStringLiteral("Zahlungserinnerung konnte nicht gesendet werden.")
                                          : QStringLiteral("Zahlungserinnerung nicht gesendet: ") + refusal,
                        cause);
    co_return false;
  }
  if (page()) {
    // The success message appears only when no mail is held; for a held one the review opens
    // instead, because nothing has gone to the patient yet.
    if (held) shell::openHeldMailForReview(page(), *held, QString());
    else if (heldId && shell::heldMailOpener())  // the row was not read here: by its id
      shell::heldMailOpener()(page(), *heldId, PendingMailMode::review);
    else if (!heldId) toast().showInfo(page(), QStringLiteral("Zahlungserinnerung gesendet."));
  }
  co_return true;
}
}  // namespace tolvane
