/*
 * Turns the streams of prescriptions, invoices, bank bookings, messages, patients and the office
 * into the lists, badges and texts of the invoices page. A handler first stores its input in
 * members, then recomputes what reads them: the billable classification, the open and paid lists,
 * or just a revision counter for data kept outside the emitted state. Row queries such as
 * `waitingRows` filter the sorted lists on demand with the search text and chosen filters. Seen
 * marks are compared with the current ids to get the badges, and are written when a tab or the
 * page is left. The actions at the end are coroutines that write through the backend and check
 * that the view model still exists before touching it again.
 */
#include "billing/overview/InvoiceViewModel.h"

#include "appointments/AppointmentLength.h"
#include "appointments/BankReceiptRules.h"
#include "appointments/TimeFormats.h"
#include "billing/InvoiceNumberSettings.h"
#include "billing/gkv/GkvBillingService.h"
#include "billing/gkv/screens/GkvBundleRecount.h"
#include "billing/payment/PaymentEntry.h"
#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncSession.h"
#include "model/InvoiceMoney.h"
#include "model/Money.h"
#include "shell/ProcessState.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"

#include <QTimer>

#include <algorithm>

namespace tolvane::billing {

namespace {

const QString kNoMatch = QStringLiteral("Keine passenden Einträge gefunden.");

// Three-way order by QString's operator<, which compares code units and not by locale: "Ärmel"
// comes after "Zander".
int compareTexts(const QString& a, const QString& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Blank or missing parts are skipped, so the result has no stray space. It is empty when both are
// blank, which callers take as the sign to use another source for the name.
QString personName(const std::optional<QString>& first, const std::optional<QString>& last) {
  QStringList parts;
  if (first && !first->trimmed().isEmpty()) parts << first->trimmed();
  if (last && !last->trimmed().isEmpty()) parts << last->trimmed();
  return parts.join(u' ');
}

}  // namespace

// The keys are the column names handed to `updateOfficeColumns`. The whole set is written on each
// save, so the settings passed in must be complete: a field left at its default overwrites the
// stored value.
Json reminderSettingsColumns(const ReminderSettings& s) {
  Json m = Json::object();
  m["auto_send_payment_reminders"] = s.autoSendPaymentReminders;
  m["payment_reminder_after_days"] = s.paymentReminderAfterDays;
  m["dunning_after_reminder_days"] = s.dunningAfterReminderDays;
  m["invoice_dunning_after_days"] = s.invoiceDunningAfterDays;
  m["dunning_fee_cents"] = s.dunningFeeCents;
  m["auto_send_dunning"] = s.autoSendDunning;
  return m;
}

// Adds the fees of the invoice's steps that are not deleted: fees of 500 and 300 with the second
// step deleted give 500. An invoice without steps gives 0.
qint64 sumDunningFeeCents(const QList<DunningStep>& steps, qint64 invoiceId) {
  qint64 sum = 0;
  for (const DunningStep& s : steps)
    if (!s.deleted && s.invoiceId == invoiceId) sum += s.feeCents;
  return sum;
}

InvoiceViewModel::InvoiceViewModel(ServiceLocator& locator, Deps deps)
    : ui::BaseViewModel<InvoiceState>(InvoiceState{}, locator.get<ui::ToastService>()), deps_(std::move(deps)) {
  // Starts with every tab kind, in display order. Tab positions are resolved through this list, so
  // its order must match the order of the tabs on the page.
  shownTabs_ = {InvoiceTabKind::abrechenbar,   InvoiceTabKind::gkv,           InvoiceTabKind::buendelung,
                InvoiceTabKind::warten,        InvoiceTabKind::abgeschlossen, InvoiceTabKind::kontoeingaenge,
                InvoiceTabKind::einstellungen};
  // Remembered so that `markTabSeen` can tell when the sync session has changed and then leave the
  // store alone; otherwise ids gathered in this session would be written during the next one.
  session_ = SyncSession::generation();
  // Loaded before the sources are heard, so the first lists are already compared with the stored
  // marks. Without a store the marks stay empty and rows with an id count as new.
  if (deps_.seen) seen_ = deps_.seen->load();

  // The loader is chosen in order: one passed in through the dependencies, then the registered
  // service, then a stand-by that yields no candidates. The recount can thus call `load` without
  // testing it.
  GkvBundleRecount::Sources gkv;
  if (deps_.loadGkvCandidates) {
    gkv.load = deps_.loadGkvCandidates;
  } else if (locator.isRegistered<GkvBillingService>()) {
    // The captured shared pointer keeps the service alive for as long as the loader is held, also
    // while a load is suspended.
    std::shared_ptr<GkvBillingService> billing = locator.get<GkvBillingService>();
    gkv.load = [billing] { return billing->loadBillablePrescriptions(); };
  } else {
    gkv.load = []() -> QCoro::Task<QList<GkvBillingCandidate>> { co_return QList<GkvBillingCandidate>{}; };
  }
  // Held weakly, since the callback outlives this constructor. Once the service is gone, or when
  // none is registered, the office last emitted in the state answers instead.
  QPointer<OfficeService> offices;
  if (locator.isRegistered<OfficeService>()) offices = locator.get<OfficeService>().get();
  gkv.currentOffice = [this, offices]() -> std::optional<Office> {
    if (offices) return offices->currentOffice();
    if (state().office) return *state().office;
    return std::nullopt;
  };
  gkv.startTimer = [this](int ms, std::function<void()> then) { startGkvTimer(ms, std::move(then)); };
  QPointer<InvoiceViewModel> self(this);
  // Errors can arrive after a load has been suspended for a while, so the view model is reached
  // through a guarded pointer here and not through `this`.
  gkv.showError = [self](const QString& text, std::exception_ptr cause) {
    if (self) self->toast().showError(self->page(), text, cause);
  };
  gkvRecount_ = new GkvBundleRecount(std::move(gkv), this);
}

// Disposing here, while this class's members still exist, lets the open tab be marked as seen. The
// check keeps an earlier explicit `dispose` from being repeated.
InvoiceViewModel::~InvoiceViewModel() {
  if (!isDisposed()) InvoiceViewModel::dispose();
}

// An injected clock takes precedence, so rules that depend on the time can be run at a fixed
// moment.
DateTime InvoiceViewModel::now() const { return deps_.now ? deps_.now() : DateTime::now(); }

// Subscribes to the sources that are registered. A missing one is skipped, and what it feeds keeps
// its empty start value.
void InvoiceViewModel::listenToSources(ServiceLocator& l) {
  QPointer<InvoiceViewModel> self(this);
  // Builds an error handler around a fixed text. The handler may run late, hence the guarded
  // pointer; the exception itself is not passed on to the toast.
  auto errorToast = [self](const QString& text) {
    return [self, text](std::exception_ptr) {
      if (self) self->toast().showError(self->page(), text);
    };
  };
  if (l.isRegistered<PrescriptionRepository>())
    listen<PrescriptionItems>(l.get<PrescriptionRepository>()->watchPrescriptionsWithDetails(),
                              [this](const PrescriptionItems& items) { onPrescriptions(items); },
                              errorToast(QStringLiteral("Fehler beim Laden der Rezepte.")));
  // The invoices with the money behind the chips "Teilzahlung" and
  // "Überzahlt" and the dunning fees, from the one invoice read model.
  const bool readModel = l.isRegistered<InvoiceReadModel>();
  // Two ways to get invoices, and exactly one may be active: the read model brings money and
  // dunning steps with each row, the plain entity stream brings bare invoices. With both, the two
  // would overwrite each other's rows.
  if (readModel)
    listen<InvoiceRows>(l.get<InvoiceReadModel>()->watchInvoicesWithDetails(),
                        [this](const InvoiceRows& rows) { onInvoiceRows(rows); },
                        errorToast(QStringLiteral("Fehler beim Laden der Rechnungen.")));
  if (l.isRegistered<EntityRepository>()) {
    auto entities = l.get<EntityRepository>();
    if (!readModel)
      listen<QList<Invoice>>(entities->watchAll<Invoice>(), [this](const QList<Invoice>& rows) { onInvoices(rows); },
                             errorToast(QStringLiteral("Fehler beim Laden der Rechnungen.")));
    // The bookings give the incoming tab its count and, without the read
    // model, the money per invoice.
    listen<QList<BankTransaction>>(entities->watchAll<BankTransaction>(),
                                   [this, readModel](const QList<BankTransaction>& rows) {
                                     // The batch spans both updates. `onBankTransactions` has to
                                     // run first because it fills `bankReceivedCents_`, which the
                                     // next step copies.
                                     Batch batch(*this);
                                     onBankTransactions(rows);
                                     // With the read model the received amounts belong to the
                                     // invoice rows; copying the bookings' sums over them would
                                     // mix two sources in the payment stages.
                                     if (!readModel) setReceivedCents(bankReceivedCents_);
                                   },
                                   errorToast(QStringLiteral("Fehler beim Laden der Kontoeingänge.")));
    // Patients carry no error text. Without their rows `patientLabelOf` falls back to the
    // prescription's name or to a label such as "Patient 12".
    listen<QList<Patient>>(entities->watchAll<Patient>(), [this](const QList<Patient>& rows) { onPatients(rows); });
    listen<QList<SentEmail>>(entities->watchAll<SentEmail>(),
                             [this](const QList<SentEmail>& rows) { onMessages(rows); },
                             errorToast(QStringLiteral("Fehler beim Laden der Nachrichten.")));
  }
  if (l.isRegistered<OfficeService>())
    listen<std::optional<Office>>(l.get<OfficeService>()->watchOffice(),
                                  [this](const std::optional<Office>& o) { onOffice(o); },
                                  errorToast(QStringLiteral("Fehler beim Laden der Rechnungseinstellungen.")));
  if (deps_.seen)
    listen<db::InvoiceSeenState>(deps_.seen->changes(), [this](const db::InvoiceSeenState& s) { onSeenState(s); });
}

// Patients, messages, amounts, seen marks and the search text live in members, not in
// `InvoiceState`. Raising the revision gives the emitted state a difference that listeners can
// notice, so a change to such a member needs this call.
void InvoiceViewModel::bumpSide() {
  InvoiceState next = state();
  ++next.sideRevision;
  emit(std::move(next));
}

// ---- inputs ----

void InvoiceViewModel::onPrescriptions(const PrescriptionItems& items) {
  prescriptions_ = items;
  prescriptionsById_.clear();
  // The lookup by id leaves out deleted rows and rows without an id, while `prescriptions_` keeps
  // the full input for `classifyBillable`.
  for (const Shared<PrescriptionWithDetails>& p : items)
    if (p->prescription->id && !p->prescription->deleted) prescriptionsById_.insert(*p->prescription->id, p);
  Batch batch(*this);
  recomputeBillable();
  recomputeInvoiceLists();  // the lists read the prescriptions' appointments
  scheduleGkvRecount();
}

void InvoiceViewModel::onInvoices(const QList<Invoice>& invoices) {
  // Wraps the bare invoices as rows with empty details. Passing false for the money matters: these
  // rows carry no amounts, and taking them over would erase what the bookings supplied.
  applyInvoiceRows(bareRows_.build(invoices, {}, {}, {}), false);
}

void InvoiceViewModel::onInvoiceRows(const InvoiceRows& rows) { applyInvoiceRows(rows, true); }

// Keeps three structures in step: invoice to prescription, number of invoices per prescription,
// and the set of invoiced prescriptions. Returns true when the set was touched. With invoices 1
// and 2 on prescription 7, dropping 1 lowers the count from 2 to 1 and returns false; dropping 2
// reaches 0, removes 7 from the set and returns true.
bool InvoiceViewModel::noteInvoiced(qint64 invoiceId, const Invoice* invoice) {
  std::optional<qint64> billed;
  // A null or deleted invoice, one without a prescription, and one neither issued nor paid all
  // count as billing nothing, so the prescription it billed before is released.
  if (invoice && !invoice->deleted && invoice->prescriptionId && invoice->isIssuedOrPaid())
    billed = *invoice->prescriptionId;
  const auto it = invoicedPrescriptionOf_.constFind(invoiceId);
  // Copied into an optional because the removal below invalidates the iterator.
  const std::optional<qint64> was = it != invoicedPrescriptionOf_.constEnd() ? std::optional<qint64>(*it) : std::nullopt;
  if (was == billed) return false;
  bool changed = false;
  if (was) {
    invoicedPrescriptionOf_.remove(invoiceId);
    if (--invoicesPerPrescription_[*was] <= 0) {
      invoicesPerPrescription_.remove(*was);
      invoicedPrescriptionIds_.remove(*was);
      changed = true;
    }
  }
  // When an invoice moves from one prescription to another, the block above releases the old one
  // and this one claims the new one, in the same call.
  if (billed) {
    invoicedPrescriptionOf_.insert(invoiceId, *billed);
    // The index operator creates a missing count as 0, so the first invoice finds 0 and adds the
    // prescription to the set; a second finds 1 and leaves the set as it is.
    if (invoicesPerPrescription_[*billed]++ == 0) {
      invoicedPrescriptionIds_.insert(*billed);
      changed = true;
    }
  }
  return changed;
}

// Recounts from `invoiceRows_`, which must already hold the new rows. The results of
// `noteInvoiced` are ignored because the caller recomputes the billable list in any case.
void InvoiceViewModel::rebuildInvoicedPrescriptions() {
  invoicedPrescriptionOf_.clear();
  invoicesPerPrescription_.clear();
  invoicedPrescriptionIds_.clear();
  for (const Shared<InvoiceWithDetails>& r : invoiceRows_) noteInvoiced(*r->invoice.id, &r->invoice);
}

// Takes over a new set of rows, either as a whole or by the ids named in its changes. Every row's
// invoice must have an id, as it is dereferenced without a test. `withMoney` tells whether the
// rows' received amounts are to be trusted as the source for `receivedCents_`.
void InvoiceViewModel::applyInvoiceRows(const InvoiceRows& rows, bool withMoney) {
  const ItemChanges& changes = rows.changes();
  // The named changes can be applied only on top of an earlier list. For the first rows, or when
  // the changes are unknown, the maps are built anew.
  const bool incremental = changes.known && invoiceRowsSeen_;
  invoiceRows_ = rows;
  invoiceRowsSeen_ = true;
  Batch batch(*this);
  if (!incremental) {
    invoiceRowsById_.clear();
    invoiceRowsById_.reserve(rows.size());
    QHash<qint64, qint64> received;
    for (const Shared<InvoiceWithDetails>& r : rows) {
      invoiceRowsById_.insert(*r->invoice.id, r);
      // Zero amounts are left out, so a missing key means that nothing was received.
      if (r->receivedCents != 0) received.insert(*r->invoice.id, r->receivedCents);
    }
    // Must precede `recomputeBillable`, which reads the set of invoiced prescriptions. Likewise
    // the amounts below are set before the lists, since a sort by status reads them.
    rebuildInvoicedPrescriptions();
    if (withMoney) {
      receivedCents_ = std::move(received);
      bumpSide();
    }
    recomputeInvoiceLists();
    recomputeBillable();
    scheduleGkvRecount();
    return;
  }
  if (changes.isEmpty()) {
    scheduleGkvRecount();  // every emission of the list asks for one
    return;
  }
  QSet<qint64> touched;
  bool invoicedChanged = false;
  for (qint64 id : changes.removed) {
    touched.insert(id);
    invoiceRowsById_.remove(id);
    // The compound assignment evaluates its right side each time. A short-circuiting `||` would
    // skip the bookkeeping for later ids once one change was found.
    invoicedChanged |= noteInvoiced(id, nullptr);
    if (withMoney) receivedCents_.remove(id);
  }
  QSet<qint64> remade;
  for (qint64 id : changes.changed) remade.insert(id);
  for (qint64 id : changes.added) remade.insert(id);
  // One pass over the shared rows finds the new items of the named ids.
  for (const Shared<InvoiceWithDetails>& r : rows) {
    const qint64 id = *r->invoice.id;
    if (!remade.contains(id)) continue;
    // Marks the id for placement only once its new row is found, so the maps and the lists are
    // updated for the same ids.
    touched.insert(id);
    invoiceRowsById_.insert(id, r);
    invoicedChanged |= noteInvoiced(id, &r->invoice);
    if (withMoney) {
      // A changed invoice may have dropped back to zero; removing the key keeps the old amount
      // from lingering.
      if (r->receivedCents != 0)
        receivedCents_.insert(id, r->receivedCents);
      else
        receivedCents_.remove(id);
    }
  }
  // The cached texts hold the number, patient, dates and amount of the old version, so they are
  // dropped and rebuilt at the next search.
  for (qint64 id : touched) searchTexts_.remove(id);
  if (withMoney) bumpSide();
  // Needs the row map and the amounts to be up to date, because it looks up the invoices by id and
  // may sort them by status.
  placeChangedInvoices(touched);
  // Classifying the prescriptions again is needed only when one became invoiced or was released; a
  // change to an amount, for example, leaves the set alone.
  if (invoicedChanged) recomputeBillable();
  scheduleGkvRecount();
}

// Moves just the touched invoices and leaves the other rows where they are. This relies on both
// lists already being sorted by their current column with the same comparison, as `sortedInvoices`
// and this method leave them.
void InvoiceViewModel::placeChangedInvoices(const QSet<qint64>& touched) {
  InvoiceState next = state();
  auto named = [&touched](const Invoice& i) { return i.id && touched.contains(*i.id); };
  // Taken out of both lists first, because a payment or cancellation can move an invoice from open
  // to completed, and its old position may no longer fit.
  next.openInvoices.removeIf(named);
  next.paidInvoices.removeIf(named);
  const PaymentStageContext ctx = stageContext();
  const DateTime t = now();
  // A set has no fixed iteration order. Sorting the ids makes the outcome repeatable when several
  // touched invoices compare as equal.
  QList<qint64> ids(touched.begin(), touched.end());
  std::sort(ids.begin(), ids.end());
  for (qint64 id : ids) {
    const auto it = invoiceRowsById_.constFind(id);
    // An id without a row was removed; it has already left both lists and needs no new place.
    if (it == invoiceRowsById_.constEnd()) continue;
    const Invoice& invoice = (*it)->invoice;
    QList<Invoice>* list = nullptr;
    std::optional<QString> col;
    bool asc = false;
    const bool open = isWaitingForPayment(invoice);
    if (open) {
      list = &next.openInvoices;
      col = next.openSortCol;
      asc = next.openSortAsc;
    } else if (isCompletedInvoice(invoice)) {
      list = &next.paidInvoices;
      col = next.paidSortCol;
      asc = next.paidSortAsc;
    } else {
      // An invoice that is neither waiting nor completed belongs to no list, the same choice as in
      // `recomputeInvoiceLists`.
      continue;
    }
    const bool ascending = col ? asc : false;
    auto before = [&](const Invoice& a, const Invoice& b) {
      const int c = compareInvoices(a, b, col, open, ctx, t);
      return ascending ? c < 0 : c > 0;
    };
    // Binary search for the place behind the rows that compare as equal. With totals of 900, 500,
    // 500 and 100 in descending order, a new 500 goes to index 3, just before the 100.
    list->insert(std::upper_bound(list->cbegin(), list->cend(), invoice, before) - list->cbegin(), invoice);
  }
  emit(std::move(next));
}

void InvoiceViewModel::onMessages(const QList<SentEmail>& messages) {
  // The digest has to be replaced first: the billable rules read its reminder times, and the
  // invoice sorts read its reminder and dunning times and the status.
  digest_ = digestMessages(messages);
  Batch batch(*this);
  recomputeBillable();
  recomputeInvoiceLists();
  bumpSide();
}

void InvoiceViewModel::onOffice(const std::optional<Office>& office) {
  Batch batch(*this);
  InvoiceState next = state();
  next.office = office ? std::make_shared<const Office>(*office) : nullptr;
  // The office is emitted before the next step because `recomputeBillable` reads it back from the
  // state.
  emit(std::move(next));
  recomputeBillable();
  readBankSyncState(office ? office->id : std::nullopt, false);
}

// Reads the bank link's status and the dunning steps once per office. Repeated emissions of the
// same office start no further read unless `force` is set.
void InvoiceViewModel::readBankSyncState(std::optional<qint64> officeId, bool force) {
  if (!officeId || !deps_.backend || isDisposed()) return;
  if (syncOfficeId_ == officeId && !force) return;
  // Noted before the answer arrives, so an office emission during a running read does not start a
  // second one.
  syncOfficeId_ = officeId;
  readDunningSteps(*officeId);
  ui::launch(deps_.backend->readBankSyncState(*officeId), this, [this](std::optional<BankSyncStatus> status) {
    // The answer may come after disposal. An empty answer keeps the last known status and merely
    // raises the revision.
    if (isDisposed()) return;
    if (status)
      setBankSyncStatus(*status);
    else
      bumpSide();
  });
}

void InvoiceViewModel::onPatients(const QList<Patient>& patients) {
  patientsById_.clear();
  // The cached search texts contain patient names, so a new patient list makes them stale as a
  // whole.
  searchTexts_.clear();
  for (const Patient& p : patients)
    if (p.id) patientsById_.insert(*p.id, p);
  bumpSide();
}

void InvoiceViewModel::onSeenState(const db::InvoiceSeenState& seen) {
  // `markTabSeen` applies the store's state at once and the store's stream may deliver the same
  // state later; the comparison keeps that echo from causing another emission.
  if (seen == seen_) return;
  seen_ = seen;
  bumpSide();
}

void InvoiceViewModel::setReceivedCents(QHash<qint64, qint64> receivedByInvoice) {
  receivedCents_ = std::move(receivedByInvoice);
  bumpSide();
}

void InvoiceViewModel::onBankTransactions(const QList<BankTransaction>& rows) {
  bankTransactions_ = rows;
  // Kept apart from `receivedCents_`: the attention count uses the bookings' own sums even when
  // the read model supplies the invoices' amounts.
  bankReceivedCents_ = receivedCentsByInvoice(rows);
  bumpSide();
}

// Gathers the invoice totals, then lets `isUnassignedReceipt` judge each booking against them and
// the booked sums. The work grows with invoices plus bookings and is repeated on each call.
int InvoiceViewModel::bankTransactionsNeedingAttention() const {
  QHash<qint64, qint64> totals;
  totals.reserve(invoiceRowsById_.size());
  for (auto it = invoiceRowsById_.cbegin(); it != invoiceRowsById_.cend(); ++it)
    totals.insert(it.key(), (*it)->invoice.totalCents);
  int n = 0;
  for (const BankTransaction& t : bankTransactions_)
    if (isUnassignedReceipt(t, totals, bankReceivedCents_)) ++n;
  return n;
}

void InvoiceViewModel::setBankSyncStatus(BankSyncStatus status) {
  bank_ = std::move(status);
  bumpSide();
}

void InvoiceViewModel::setDunningSteps(QList<DunningStep> steps) { dunningSteps_ = std::move(steps); }

void InvoiceViewModel::readDunningSteps(qint64 officeId) {
  if (!deps_.backend || isDisposed()) return;
  ui::launch(deps_.backend->readDunningSteps(officeId), this, [this](std::optional<QList<DunningStep>> steps) {
    // An empty answer leaves the earlier steps in place.
    if (steps && !isDisposed()) setDunningSteps(std::move(*steps));
  });
}

// ---- computations ----

void InvoiceViewModel::recomputeBillable() {
  const std::optional<Office> office = state().office ? std::optional<Office>(*state().office) : std::nullopt;
  // The result must be stored before the sort below, since sorting by reason looks up the stale
  // and patient-confirmed ids in `billable_`. The inputs are members, so handlers update those
  // before calling this method.
  billable_ = classifyBillable(prescriptions_, invoicedPrescriptionIds_, digest_.lastOpenAppointmentsReminderAt,
                               office, now());
  InvoiceState next = state();
  next.completedPrescriptions = sortedBillable(billable_.listed);
  emit(std::move(next));
}

void InvoiceViewModel::recomputeInvoiceLists() {
  // The search texts also include the booked units and the latest appointment, which can change
  // with the prescriptions while the invoices stay the same.
  searchTexts_.clear();
  QList<Invoice> open, paid;
  for (const Shared<InvoiceWithDetails>& row : invoiceRows_) {
    const Invoice& i = row->invoice;
    if (isWaitingForPayment(i))
      open << i;
    else if (isCompletedInvoice(i))
      paid << i;
  }
  InvoiceState next = state();
  // Membership comes from the two tests above; column and direction come from the state, so a
  // refresh keeps the order the person has chosen.
  next.openInvoices = sortedInvoices(open, next.openSortCol, next.openSortAsc, true);
  next.paidInvoices = sortedInvoices(paid, next.paidSortCol, next.paidSortAsc, false);
  emit(std::move(next));
}

QList<Shared<PrescriptionWithDetails>> InvoiceViewModel::sortedBillable(QList<Shared<PrescriptionWithDetails>> list) const {
  const std::optional<QString>& col = state().completedSortCol;
  const bool asc = state().completedSortAsc;
  // Each row's sort value is worked out once: taken in the comparison it
  // was worked out again (the latest date over all appointments) on each of
  // the sort's n log n steps.
  enum class By { date, patient, appointments, reason, none };
  // No column counts as the date. An unknown column name becomes `none`, where all rows compare as
  // equal and the stable sort keeps the input order.
  const By by = !col || *col == QLatin1String("date") ? By::date
                : *col == QLatin1String("patient")     ? By::patient
                : *col == QLatin1String("appointments") ? By::appointments
                : *col == QLatin1String("reason")       ? By::reason
                                                        : By::none;
  struct Keyed {
    Shared<PrescriptionWithDetails> item;
    DateTime date;
    QString text;
    int units = 0;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(list.size()));
  for (Shared<PrescriptionWithDetails>& item : list) {
    // The shared pointer is moved out of `list` and later moved on to the result, so `list` holds
    // emptied entries from here on.
    Keyed k{std::move(item), {}, {}, 0};
    const PrescriptionWithDetails& p = *k.item;
    switch (by) {
      case By::date: k.date = billableLatestDate(p); break;
      case By::patient: k.text = personName(p.prescription->firstName, p.prescription->lastName); break;
      case By::appointments: k.units = bookedUnitsOf(p); break;
      case By::reason: k.text = billableReasonLabel(reasonOf(p)); break;
      case By::none: break;
    }
    keyed.push_back(std::move(k));
  }
  auto base = [by](const Keyed& a, const Keyed& b) -> int {
    switch (by) {
      case By::date: return compareDates(a.date, b.date);
      case By::patient:
      case By::reason: return compareTexts(a.text, b.text);
      case By::appointments: return a.units < b.units ? -1 : (b.units < a.units ? 1 : 0);
      case By::none: return 0;
    }
    return 0;
  };
  const bool ascending = col ? asc : false;  // no column: newest first
  // Descending order tests c > 0 instead of negating the ascending test. Two rows with 4 units
  // each give 0 and thus false both ways, which std::stable_sort requires and which keeps ties in
  // input order in either direction.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const int c = base(a, b);
    return ascending ? c < 0 : c > 0;
  });
  QList<Shared<PrescriptionWithDetails>> sorted;
  sorted.reserve(qsizetype(keyed.size()));
  for (Keyed& k : keyed) sorted.append(std::move(k.item));
  return sorted;
}

// Three-way comparison shared by the full sort and the placement of single rows, so both yield the
// same order. An unknown column gives 0. The caller flips the direction and supplies one context
// and one time for the whole run.
int InvoiceViewModel::compareInvoices(const Invoice& a, const Invoice& b, const std::optional<QString>& col, bool open,
                                  const PaymentStageContext& ctx, const DateTime& t) const {
  if (!col) {
    // Open invoices default to their issue date, with the creation date where none is set;
    // completed ones go by creation.
    if (open) return compareDates(a.issuedAt.value_or(a.createdAt), b.issuedAt.value_or(b.createdAt));
    return compareDates(a.createdAt, b.createdAt);
  }
  const QString& k = *col;
  if (k == QLatin1String("number")) return compareTexts(invoiceDisplayNumber(a), invoiceDisplayNumber(b));
  if (k == QLatin1String("patient")) return compareTexts(patientLabelOf(a), patientLabelOf(b));
  // An invoice without a latest date compares as larger than one with a date: it comes last in
  // ascending order and first in descending order. The reminder and dunning columns behave the
  // same way.
  if (k == QLatin1String("latestDate")) return compareDates(latestDateOf(a), latestDateOf(b));
  if (k == QLatin1String("total")) return a.totalCents < b.totalCents ? -1 : (b.totalCents < a.totalCents ? 1 : 0);
  if (k == QLatin1String("createdAt")) return compareDates(a.createdAt, b.createdAt);
  // Orders by the label's text, so the statuses group alphabetically and not by urgency.
  if (k == QLatin1String("status")) return compareTexts(statusLabelOf(ctx, a, t), statusLabelOf(ctx, b, t));
  auto mapped = [](const QHash<qint64, DateTime>& m, const Invoice& i) -> std::optional<DateTime> {
    if (!i.id || !m.contains(*i.id)) return std::nullopt;
    return m.value(*i.id);
  };
  if (k == QLatin1String("paymentReminder"))
    return compareDates(mapped(digest_.lastPaymentReminderAt, a), mapped(digest_.lastPaymentReminderAt, b));
  if (k == QLatin1String("dunningSent"))
    return compareDates(mapped(digest_.lastDunningAt, a), mapped(digest_.lastDunningAt, b));
  // Uses the next action's date where there is one, else the plain due date, so both sides have a
  // value to compare.
  if (k == QLatin1String("dueDate"))
    return compareDates(nextAction(ctx, a).value_or(plainDueDate(ctx, a)),
                        nextAction(ctx, b).value_or(plainDueDate(ctx, b)));
  return 0;
}

QList<Invoice> InvoiceViewModel::sortedInvoices(QList<Invoice> list, const std::optional<QString>& col, bool asc,
                                            bool open) const {
  // Context and time are taken once. Reading the clock in each comparison could change a status in
  // mid-sort and make the order contradict itself.
  const PaymentStageContext ctx = stageContext();
  const DateTime t = now();
  // Without a column the direction flag is ignored and the newest come first.
  const bool ascending = col ? asc : false;
  std::stable_sort(list.begin(), list.end(), [&](const Invoice& a, const Invoice& b) {
    const int c = compareInvoices(a, b, col, open, ctx, t);
    return ascending ? c < 0 : c > 0;
  });
  return list;
}

// ---- tabs and seen marks ----

void InvoiceViewModel::selectTab(int index) {
  if (index == state().selectedTabIndex) return;
  // Done while the state still names the tab being left: its rows stay marked as new while it is
  // open and count as seen once it is left.
  markTabSeen(state().selectedTabIndex);
  InvoiceState next = state();
  next.selectedTabIndex = index;
  emit(std::move(next));
}

// Stores the current ids of the tab as seen. They come from the unfiltered lists, so rows hidden
// by a search or filter are marked too. Without a store, or after a change of session, nothing is
// written.
void InvoiceViewModel::markTabSeen(int index) {
  if (!deps_.seen || SyncSession::generation() != session_) return;
  switch (tabKindAt(shownTabs_, index)) {
    case InvoiceTabKind::abrechenbar: deps_.seen->writeAbrechenbar(billable_.completeIds, billable_.staleIds); break;
    case InvoiceTabKind::warten: deps_.seen->writeWaitingForPaymentOpen(invoiceIdsOf(state().openInvoices)); break;
    case InvoiceTabKind::abgeschlossen: deps_.seen->writeCompletedPaid(invoiceIdsOf(state().paidInvoices)); break;
    // The remaining tabs have no seen marks, so there is nothing to write or to refresh.
    default: return;
  }
  // The store publishes through its stream later; the badges follow now.
  onSeenState(deps_.seen->state());
}

void InvoiceViewModel::onTopRouteChanged(const QString& routeName) {
  const bool visible = routeName == QLatin1String("InvoiceRoute");
  // Acts on a change of visibility only; repeated reports of the same route do nothing.
  if (visible == pageVisible_) return;
  pageVisible_ = visible;
  // Leaving the page marks all shown tabs, not just the open one. Returning only sets the flag.
  if (!visible)
    for (int i = 0; i < shownTabs_.size(); ++i) markTabSeen(i);
}

// One single-shot timer of the view model's own, made when the first recount
// is asked for (a page that never gets its lists has none); it stops with
// the view model, and the recount keeps at most one pending run.
void InvoiceViewModel::startGkvTimer(int ms, std::function<void()> then) {
  if (!gkvTimer_) {
    gkvTimer_ = ownTimer(new QTimer);
    gkvTimer_->setSingleShot(true);
    connect(gkvTimer_, &QTimer::timeout, this, [this] {
      // The callback is emptied before it runs, so it can ask for another run without having that
      // request cleared afterwards.
      const std::function<void()> run = std::exchange(gkvPending_, {});
      if (run) run();
    });
  }
  // A newer request replaces the pending one, and starting a running QTimer restarts its interval:
  // requests in quick succession end in a single run of the last callback.
  gkvPending_ = std::move(then);
  gkvTimer_->start(ms);
}

void InvoiceViewModel::scheduleGkvRecount() {
  if (!isDisposed()) gkvRecount_->scheduleGkvRecount();
}

void InvoiceViewModel::dispose() {
  if (isDisposed()) return;
  // Closed first, so that no recount acts on a view model being disposed. The marks come next
  // because they read the state and the lists, and the base class is disposed last.
  gkvRecount_->close();
  markTabSeen(state().selectedTabIndex);
  ui::BaseViewModel<InvoiceState>::dispose();
}

// ---- sorts, filters, search ----

void InvoiceViewModel::sortBillableBy(const QString& column, bool ascending) {
  InvoiceState next = state();
  next.completedSortCol = column;
  next.completedSortAsc = ascending;
  // The new column has to be emitted before sorting, because `sortedBillable` reads column and
  // direction from the state and not from arguments. The invoice sorts below take them as
  // arguments and need a single emission.
  emit(next);
  next = state();
  next.completedPrescriptions = sortedBillable(next.completedPrescriptions);
  emit(std::move(next));
}

void InvoiceViewModel::sortOpen(const QString& column, bool ascending) {
  InvoiceState next = state();
  next.openSortCol = column;
  next.openSortAsc = ascending;
  // Reorders the rows already listed; which invoices belong to the list is left to the
  // recomputation.
  next.openInvoices = sortedInvoices(next.openInvoices, next.openSortCol, ascending, true);
  emit(std::move(next));
}

void InvoiceViewModel::sortCompleted(const QString& column, bool ascending) {
  InvoiceState next = state();
  next.paidSortCol = column;
  next.paidSortAsc = ascending;
  next.paidInvoices = sortedInvoices(next.paidInvoices, next.paidSortCol, ascending, false);
  emit(std::move(next));
}

void InvoiceViewModel::toggleBillableFilterPanel() {
  InvoiceState next = state();
  next.showAbrechenbarSectionFilter = !next.showAbrechenbarSectionFilter;
  emit(std::move(next));
}
void InvoiceViewModel::toggleWaitingFilterPanel() {
  InvoiceState next = state();
  next.showWaitingPaymentSectionFilter = !next.showWaitingPaymentSectionFilter;
  emit(std::move(next));
}
void InvoiceViewModel::togglePaidFilterPanel() {
  InvoiceState next = state();
  next.showPaidSectionFilter = !next.showPaidSectionFilter;
  emit(std::move(next));
}
// The set holds reason names, not labels, and `billableRows` compares it with
// `billableReasonName`. An empty set means no filter.
void InvoiceViewModel::toggleBillableReason(const QString& reasonName, bool selected) {
  InvoiceState next = state();
  if (selected)
    next.selectedBillableReasons.insert(reasonName);
  else
    next.selectedBillableReasons.remove(reasonName);
  emit(std::move(next));
}
// Works on the displayed label, since `waitingRows` compares the set with `statusLabelOf`. A
// reworded label therefore has to change in the filter choices too.
void InvoiceViewModel::toggleInvoiceStatus(const QString& label, bool selected) {
  InvoiceState next = state();
  if (selected)
    next.selectedInvoiceStatuses.insert(label);
  else
    next.selectedInvoiceStatuses.remove(label);
  emit(std::move(next));
}
void InvoiceViewModel::setShowExportedInvoices(bool value) {
  InvoiceState next = state();
  next.showExportedInvoices = value;
  // Once exported invoices are shown, the hint that they are hidden has no purpose. Switching them
  // off again does not bring it back.
  if (value) next.showExportedFilterHint = false;
  emit(std::move(next));
}
void InvoiceViewModel::dismissExportedFilterHint() {
  if (!state().showExportedFilterHint) return;
  InvoiceState next = state();
  next.showExportedFilterHint = false;
  emit(std::move(next));
}
void InvoiceViewModel::setShowOlderWaitingInvoices(bool value) {
  InvoiceState next = state();
  next.showOlderWaitingInvoices = value;
  emit(std::move(next));
}
void InvoiceViewModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  // The search text is a member outside the state, so the revision has to announce the change.
  bumpSide();
}

// The name on the prescription comes first and the patient row is the fallback, the reverse of
// `patientLabelOf`. The result may be empty.
QString InvoiceViewModel::billablePatientName(const PrescriptionWithDetails& p) const {
  QString name = personName(p.prescription->firstName, p.prescription->lastName);
  if (name.isEmpty() && p.prescription->patientId) {
    auto it = patientsById_.constFind(*p.prescription->patientId);
    if (it != patientsById_.constEnd()) name = personName(it->firstName, it->lastName);
  }
  return name;
}

// Returns a pointer into the patient hash. It is valid until the next patient list arrives, so it
// must not be kept across emissions or a co_await.
const Patient* InvoiceViewModel::patientById(std::optional<qint64> id) const {
  if (!id) return nullptr;
  auto it = patientsById_.constFind(*id);
  return it == patientsById_.constEnd() ? nullptr : &*it;
}

// Applies the reason filter, then the search, and keeps the order of the sorted list.
QList<Shared<PrescriptionWithDetails>> InvoiceViewModel::billableRows() const {
  const QString q = normalizedQuery(searchText_);
  QList<Shared<PrescriptionWithDetails>> rows;
  for (const Shared<PrescriptionWithDetails>& p : state().completedPrescriptions) {
    if (!state().selectedBillableReasons.isEmpty() &&
        !state().selectedBillableReasons.contains(billableReasonName(reasonOf(*p))))
      continue;
    QStringList fields{billablePatientName(*p), QString::number(bookedUnitsOf(*p))};
    const qint64 prescribed = p->prescription->numberOfAppointments.value_or(0);
    // With 6 units booked of 10 prescribed, both "6" and "6 von 10" can be found; without a
    // prescribed number just the "6".
    if (prescribed > 0) fields << QString::number(bookedUnitsOf(*p)) + QStringLiteral(" von ") + QString::number(prescribed);
    if (p->prescription->date) fields << formatDate(*p->prescription->date);
    fields << formatDate(billableLatestDate(*p));
    if (matchesSearch(fields, q)) rows << p;
  }
  return rows;
}

// Expects `q` as returned by `normalizedQuery`, because the cached text is in lower case. The
// cache is filled on first use and dropped when rows, patients or prescriptions change.
bool InvoiceViewModel::invoiceMatches(const Invoice& invoice, const QString& q) const {
  if (q.isEmpty()) return true;
  // One keystroke compares every row: the texts are put together once.
  auto build = [&] {
    QStringList fields{invoiceDisplayNumber(invoice), patientLabelOf(invoice), appointmentsTextOf(invoice),
                       formatDate(invoice.createdAt)};
    if (const auto latest = latestDateOf(invoice)) fields << formatDate(*latest);
    fields << amountSearchTexts(invoice.totalCents);
    // The line break keeps fields apart: a query "10 12" cannot match the end of one field
    // together with the start of the next.
    return fields.join(u'\n').toLower();
  };
  // Without an id there is no cache key, so the text is built for this one comparison.
  if (!invoice.id) return matchesSearch({build()}, q);
  auto it = searchTexts_.constFind(*invoice.id);
  if (it == searchTexts_.constEnd()) it = searchTexts_.insert(*invoice.id, build());
  return it->contains(q);
}

QList<Invoice> InvoiceViewModel::waitingRows() const {
  const QString q = normalizedQuery(searchText_);
  const PaymentStageContext ctx = stageContext();
  const DateTime t = now();
  QList<Invoice> rows;
  for (const Invoice& i : state().openInvoices) {
    // Old unpaid invoices stay in the state's list and are merely left out here until their filter
    // is switched on.
    if (isOldWaitingInvoice(i, t) && !state().showOlderWaitingInvoices) continue;
    if (!state().selectedInvoiceStatuses.isEmpty() &&
        !state().selectedInvoiceStatuses.contains(statusLabelOf(ctx, i, t)))
      continue;
    if (invoiceMatches(i, q)) rows << i;
  }
  return rows;
}

QList<Invoice> InvoiceViewModel::completedRows() const {
  const QString q = normalizedQuery(searchText_);
  QList<Invoice> rows;
  for (const Invoice& i : state().paidInvoices) {
    if (!invoiceMatches(i, q)) continue;
    // Either kind of export counts: a date for DATEV or for PDF is enough to hide the row.
    // `hiddenExportedMatches` uses the same test, and the two must stay in step for its number to
    // be right.
    if (!state().showExportedInvoices && (i.datevExportedAt || i.pdfExportedAt)) continue;
    rows << i;
  }
  return rows;
}

// Counts the search hits hidden just because they were exported, so that an empty result can point
// to the filter. When exported rows are shown, nothing is hidden and the count is 0.
int InvoiceViewModel::hiddenExportedMatches() const {
  if (state().showExportedInvoices) return 0;
  const QString q = normalizedQuery(searchText_);
  int n = 0;
  for (const Invoice& i : state().paidInvoices)
    if ((i.datevExportedAt || i.pdfExportedAt) && invoiceMatches(i, q)) ++n;
  return n;
}

QString InvoiceViewModel::billableEmptyText() const {
  return normalizedQuery(searchText_).isEmpty() ? QStringLiteral("Keine abrechenbaren Rezepte gefunden.") : kNoMatch;
}
QString InvoiceViewModel::waitingEmptyText() const {
  return normalizedQuery(searchText_).isEmpty() ? QStringLiteral("Keine offenen Rechnungen gefunden.") : kNoMatch;
}
QString InvoiceViewModel::completedEmptyText() const {
  if (normalizedQuery(searchText_).isEmpty()) return QStringLiteral("Keine abgeschlossenen Rechnungen gefunden.");
  // With three hidden hits the text names the number 3; a single hit has its own sentence because
  // the German verb and noun change.
  const int n = hiddenExportedMatches();
  if (n == 0) return kNoMatch;
  if (n == 1)
    return kNoMatch + QStringLiteral(" Eine bereits exportierte Rechnung passt zur Suche — über den Filter einblenden.");
  return kNoMatch + u' ' + QString::number(n) +
         QStringLiteral(" bereits exportierte Rechnungen passen zur Suche — über den Filter einblenden.");
}

// ---- lookups ----

BillableReason InvoiceViewModel::reasonOf(const PrescriptionWithDetails& p) const {
  // Uses the id sets of the last classification, so the answer changes with `recomputeBillable`
  // and not with the row alone.
  return billableReasonOf(p, billable_.staleIds, billable_.patientConfirmedIds);
}

bool InvoiceViewModel::isBillableRowNew(const PrescriptionWithDetails& p) const {
  if (!p.prescription->id) return false;
  const BillableReason r = reasonOf(p);
  const bool staleKind =
      r == BillableReason::stale || r == BillableReason::patientRequest || r == BillableReason::staleOrphan;
  // Complete and stale rows have separate marks. One seen as complete that later becomes stale
  // counts as new again, unless its id is already among the stale marks.
  return !(staleKind ? seen_.abrechenbarStale : seen_.abrechenbarCompleted).contains(*p.prescription->id);
}

bool InvoiceViewModel::isWaitingRowNew(const Invoice& invoice) const {
  // An invoice without an id cannot be looked up among the marks and counts as not new.
  return invoice.id && !seen_.waitingForPaymentOpenInvoices.contains(*invoice.id);
}

bool InvoiceViewModel::isCompletedRowNew(const Invoice& invoice) const {
  return invoice.id && !seen_.completedPaidInvoices.contains(*invoice.id);
}

// Returns the number on a tab, or none when there is nothing to show. `error` may be null;
// otherwise it is reset first and set to true when the count stands for something needing
// attention.
std::optional<int> InvoiceViewModel::badgeOf(InvoiceTabKind kind, bool* error) const {
  if (error) *error = false;
  auto unseen = [](const QSet<qint64>& ids, const QSet<qint64>& seen) { return int((ids - seen).size()); };
  switch (kind) {
    case InvoiceTabKind::abrechenbar: {
      // Unseen stale prescriptions take precedence and the two counts are not added: 2 stale and 5
      // complete show 2, and the 5 appear once the stale ones are seen.
      int n = unseen(billable_.staleIds, seen_.abrechenbarStale);
      if (n == 0) n = unseen(billable_.completeIds, seen_.abrechenbarCompleted);
      return n > 0 ? std::optional<int>(n) : std::nullopt;
    }
    case InvoiceTabKind::warten: {
      const PaymentStageContext ctx = stageContext();
      const DateTime t = now();
      int red = 0;
      for (const Invoice& i : state().openInvoices) {
        const auto chip = statusChipOf(ctx, i, t);
        if (chip && chip->tone == InvoiceChipTone::attention) ++red;
      }
      // Invoices with an attention chip outrank unseen ones, and marking the tab as seen does not
      // clear them: 3 of these beside 4 unseen invoices show 3 with the error flag.
      if (red > 0) {
        if (error) *error = true;
        return red;
      }
      const int n = unseen(invoiceIdsOf(state().openInvoices), seen_.waitingForPaymentOpenInvoices);
      return n > 0 ? std::optional<int>(n) : std::nullopt;
    }
    case InvoiceTabKind::abgeschlossen: {
      const int n = unseen(invoiceIdsOf(state().paidInvoices), seen_.completedPaidInvoices);
      return n > 0 ? std::optional<int>(n) : std::nullopt;
    }
    case InvoiceTabKind::kontoeingaenge: {
      const int n = bankTransactionsNeedingAttention();
      if (n == 0) return std::nullopt;
      if (error) *error = true;
      return n;
    }
    default: return std::nullopt;
  }
}

// Returns null for a missing, deleted or unknown prescription. The object is owned by the shared
// rows, so the pointer must not be kept beyond the next prescription list.
const PrescriptionWithDetails* InvoiceViewModel::prescriptionOf(std::optional<qint64> id) const {
  if (!id) return nullptr;
  auto it = prescriptionsById_.constFind(*id);
  if (it == prescriptionsById_.constEnd()) return nullptr;
  return it->get();
}

QString InvoiceViewModel::patientLabelOf(const Invoice& invoice) const {
  QString name;
  auto it = patientsById_.constFind(invoice.patientId);
  if (it != patientsById_.constEnd()) {
    name = personName(it->firstName, it->lastName);
  } else if (const auto p = prescriptionOf(invoice.prescriptionId)) {
    name = personName(p->prescription->firstName, p->prescription->lastName);
  }
  return name.isEmpty() ? QStringLiteral("Patient ") + QString::number(invoice.patientId) : name;
}

// None without a prescription or without counted appointments. Unlike `billableLatestDate` it does
// not fall back to the prescription's own dates.
std::optional<DateTime> InvoiceViewModel::latestDateOf(const Invoice& invoice) const {
  const auto p = prescriptionOf(invoice.prescriptionId);
  if (!p) return std::nullopt;
  std::optional<DateTime> latest;
  for (const Appointment& a : countedAppointmentsOf(*p))
    if (!latest || latest->isBefore(a.start)) latest = a.start;
  return latest;
}

// Gives "6 von 10" with a prescribed number, "6" without one, and "-" when the prescription is not
// found.
QString InvoiceViewModel::appointmentsTextOf(const Invoice& invoice) const {
  const auto p = prescriptionOf(invoice.prescriptionId);
  if (!p) return QStringLiteral("-");
  const int booked = bookedUnitsOf(*p);
  const qint64 prescribed = p->prescription->numberOfAppointments.value_or(0);
  if (prescribed > 0) return QString::number(booked) + QStringLiteral(" von ") + QString::number(prescribed);
  return QString::number(booked);
}

// Bundles the inputs of the payment stage rules. Callers that go through many invoices build it
// once before the loop; the Qt hashes are implicitly shared, so copying them does not duplicate
// their contents.
PaymentStageContext InvoiceViewModel::stageContext() const {
  PaymentStageContext c;
  if (state().office) c.office = *state().office;
  c.receivedCentsByInvoice = receivedCents_;
  c.messages = digest_;
  c.bank = bank_;
  return c;
}

qint64 InvoiceViewModel::dunningFeeCentsOf(const Invoice& invoice) const {
  if (!invoice.id) return 0;
  // The mirrored stages first; the backend's answer only for an invoice
  // whose stages have not come down yet.
  const auto it = invoiceRowsById_.constFind(*invoice.id);
  // The presence of mirrored steps decides, not the amount, so a genuine fee of 0 is kept and not
  // replaced by the fallback.
  if (it != invoiceRowsById_.constEnd() && !(*it)->dunningSteps.isEmpty()) return (*it)->dunningFeeCents;
  return sumDunningFeeCents(dunningSteps_, *invoice.id);
}

std::optional<qint64> InvoiceViewModel::heldMailOfChip(const Invoice& invoice) const {
  if (!invoice.id) return std::nullopt;
  const auto it = digest_.heldMessageByInvoice.constFind(*invoice.id);
  if (it == digest_.heldMessageByInvoice.constEnd()) return std::nullopt;
  // A held message alone is not enough: another status may outrank it on the chip, and then a
  // click on that chip must not open the mail. The text has to equal the label given by
  // `statusLabelOf`.
  if (statusLabelOf(stageContext(), invoice, now()) != QLatin1String("Wartet auf Freigabe")) return std::nullopt;
  return *it;
}

void InvoiceViewModel::openHeldMail(qint64 sentEmailId) {
  // The opener is optional. Without one the person is told where the mail can be found.
  if (const shell::HeldMailOpener& open = shell::heldMailOpener()) {
    open(page(), sentEmailId, PendingMailMode::approval);
    return;
  }
  toast().showInfo(page(), QStringLiteral("Die E-Mail liegt unter Nachrichten › Freigabe bereit."));
}

// ---- actions ----

QCoro::Task<bool> InvoiceViewModel::saveAutoReminderSettings(ReminderSettings settings) {
  QPointer<InvoiceViewModel> self(this);
  // Backend and columns are taken into locals before the co_await, because the view model may be
  // gone when the coroutine resumes; after that it is reached through `self` alone.
  InvoiceOverviewBackend* backend = deps_.backend;
  const Json columns = reminderSettingsColumns(settings);
  bool stored = false;
  std::exception_ptr failure;
  try {
    if (backend) stored = co_await backend->updateOfficeColumns(columns);
  } catch (...) {
    // A co_await is not allowed inside a catch block, and the outcome is reported in one place
    // further down, so the exception is kept.
    failure = std::current_exception();
    log(QStringLiteral("❌ Failed to save auto-reminder settings: ") + exceptionText(failure));
  }
  // With the page gone there is nobody to tell, but the caller still gets the true outcome.
  if (!self) co_return stored;
  if (stored) {
    self->toast().showInfo(self->page(), QStringLiteral("Einstellungen gespeichert."));
    co_return true;
  }
  // Without a practice row nothing was stored: saying "saved" would hide it.
  if (!failure) log(QStringLiteral("No office found to update auto-reminder settings."));
  self->toast().showError(self->page(), QStringLiteral("Einstellungen konnten nicht gespeichert werden."), failure);
  co_return false;
}

// Returns the outcome without showing it; `showCounterOutcome` turns it into a toast. No member is
// used after the co_await, so no guarded pointer is needed.
QCoro::Task<Result<void>> InvoiceViewModel::saveNextInvoiceNumber(qint64 next) {
  InvoiceOverviewBackend* backend = deps_.backend;
  if (!backend) co_return Result<void>(Error::offline(QStringLiteral("keine Verbindung")));
  // A write that fails on the way (the server errs, the connection drops)
  // is a notice like any other outcome: the card's saving must end.
  try {
    // Awaited inside the try block: returning the task itself would let its exception escape the
    // handler below.
    co_return co_await backend->setNextInvoiceNumber(next);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    log(QStringLiteral("❌ Failed to save the invoice counter: ") + errorText(failure));
    co_return Result<void>(
        Error(ErrorKind::internal, QStringLiteral("Rechnungsnummer konnte nicht gespeichert werden."), failure));
  }
}

void InvoiceViewModel::showCounterOutcome(const Result<void>& outcome) {
  const CounterNotice notice = counterSaveNotice(outcome);
  if (notice.kind == CounterNoticeKind::info)
    toast().showInfo(page(), notice.text);
  else if (notice.kind == CounterNoticeKind::denied)
    toast().showPermissionDenied(page(), notice.text);
  else
    toast().showError(page(), notice.text, outcome ? std::exception_ptr() : outcome.error().cause);
}

// The parameters are taken by value, so they live in the coroutine's frame and outlast the
// caller's variables.
QCoro::Task<bool> InvoiceViewModel::markPaidManually(Invoice invoice, QString reason, DateTime receivedOn) {
  if (!invoice.id || !deps_.backend) co_return false;
  QPointer<InvoiceViewModel> self(this);
  InvoiceOverviewBackend* backend = deps_.backend;
  // The same write, answer and toasts as the invoice detail's marking.
  const DateTime day = receivedOn.toLocal();
  const PaymentEntry entry{reason.trimmed(), QDate(day.year(), day.month(), day.day())};
  const Json body = markPaidRequestBody(*invoice.id, entry);
  bool ok = false;
  std::exception_ptr failure;
  try {
    const Json answer = co_await backend->markInvoicesPaid(body);
    // An answer without an exception is not yet a success; its content decides.
    ok = markPaidAnswerCounts(answer);
  } catch (...) {
    failure = std::current_exception();
    log(QStringLiteral("❌ markInvoicePaidManually: ") + exceptionText(failure));
  }
  if (!self) co_return ok;
  if (ok)
    self->toast().showInfo(self->page(), kMarkedPaidText);
  else
    self->toast().showError(self->page(), markPaidFailureText(failure), failure);
  co_return ok;
}

QCoro::Task<void> InvoiceViewModel::exportCompleted(shell::InvoiceExportKind kind) {
  const bool pdf = kind == shell::InvoiceExportKind::pdfZip;
  // There is one busy flag per kind: a second PDF export is refused while one runs, whereas a
  // DATEV export may run beside it.
  if (isDisposed() || (pdf ? state().isExportingPdfs : state().isExportingDatev)) co_return;
  // Takes the view model as a parameter and does not capture `this`, as it is also called after
  // the co_await, where only the checked `self` may be used.
  auto setBusy = [pdf](InvoiceViewModel& viewModel, bool busy) {
    InvoiceState next = viewModel.state();
    (pdf ? next.isExportingPdfs : next.isExportingDatev) = busy;
    viewModel.emit(std::move(next));
  };
  // Set before the first suspension, so a second click already finds the flag.
  setBusy(*this, true);
  QPointer<InvoiceViewModel> self(this);
  std::exception_ptr failure;
  try {
    // Invoices marked as exported leave the list while it hides them.
    std::function<void()> exported = [self] {
      // The hint makes sense only while exported invoices are hidden, as only then do the rows
      // disappear from the list.
      if (!self || self->isDisposed() || self->state().showExportedInvoices) return;
      InvoiceState next = self->state();
      next.showExportedFilterHint = true;
      self->emit(std::move(next));
    };
    // Hands over the whole completed list and not `completedRows()`, so neither the search nor the
    // export filter narrows what the run receives.
    QCoro::Task<void> running = shell::runInvoiceExport(kind, page(), state().paidInvoices, std::move(exported));
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();  // the runs report their own; this is what escaped them
  }
  if (!self || self->isDisposed()) co_return;
  // Cleared after success and failure alike; a flag left set would block this kind of export for
  // the rest of the view model's life.
  setBusy(*self, false);
  if (failure)
    self->toast().showError(self->page(),
                            pdf ? QStringLiteral("PDF-Export fehlgeschlagen.") : QStringLiteral("DATEV-Export fehlgeschlagen."),
                            failure);
}

QCoro::Task<bool> InvoiceViewModel::closeWithoutInvoice(PrescriptionWithDetails row) {
  if (!row.prescription->id || !deps_.backend) co_return false;
  QPointer<InvoiceViewModel> self(this);
  // The backend gets the old and the new version. They differ only in the closing time, so the old
  // one must stay unchanged.
  Prescription closed = row.prescription;
  closed.billingClosedAt = now();
  const bool ok = co_await deps_.backend->updatePrescription(row.prescription, closed);
  if (!self) co_return ok;
  if (ok)
    self->toast().showInfo(self->page(), QStringLiteral("Rezept ohne Rechnung abgeschlossen."));
  else
    self->toast().showError(self->page(), QStringLiteral("Rezept konnte nicht abgeschlossen werden."));
  co_return ok;
}

}  // namespace tolvane::billing
