/*
 * Turns live streams of bookings, invoices, prescriptions and patients into one immutable state
 * record, from which the page's texts, colours and hints are computed on demand. Each stream
 * handler replaces its part of the record through setField; the booking, invoice and prescription
 * handlers then look for prescriptions that are needed but not in the stream, and a cache reads
 * those from the local database. The user's actions share one coroutine that blocks a second run,
 * survives the view model's end and reports the result. Prescription lookups go to the stream's
 * rows first and to the cached ones second, so the reading methods work at any stage of loading
 * and fall back to plain texts.
 */
#include "payments/screens/BankTransactionDetailViewModel.h"

#include "appointments/TextFolding.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "db/Dao.h"
#include "db/QueryStream.h"
#include "db/Schema.h"
#include "model/TextForm.h"
#include "db/TableDaos.h"
#include "model/InvoiceTexts.h"
#include "model/Money.h"
#include "appointments/AppointmentLength.h"
#include "payments/BankTransactionRules.h"
#include "ui/feedback/Toast.h"

#include <algorithm>

namespace tolvane::payments {

// ---- older prescriptions ----

std::optional<PrescriptionWithDetails> PrescriptionDetailsCache::get(qint64 id) const {
  // Gives nullopt for an id that was never asked for and also for one that was asked for but not
  // stored, so a miss does not mean a load is still due.
  const auto it = entries_.constFind(id);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}

// Ids are marked as requested before the load, which makes repeats within one call and in later
// calls fall out. With ids 5, 7, 5 and 7 already in the state, the loader gets just 5.
bool PrescriptionDetailsCache::loadMissing(const QList<qint64>& ids, const std::function<bool(qint64)>& inState) {
  QList<qint64> missing;
  for (qint64 id : ids) {
    if (inState(id) || requested_.contains(id)) continue;
    requested_.insert(id);  // also drops repeats
    missing << id;
  }
  // Without a loader the cache stays empty and the caller sees "nothing new", which is how a page
  // without the local database tables runs.
  if (missing.isEmpty() || !loader_) return false;
  QList<PrescriptionWithDetails> loaded;
  try {
    loaded = loader_(missing);
  } catch (...) {
    // A later run tries these again.
    for (qint64 id : missing) requested_.remove(id);
    throw;
  }
  // An id whose row is absent or deleted stays in requested_ and is not looked up again. The
  // result is true only when an entry was stored, so the caller can skip a state change that would
  // show nothing new.
  bool stored = false;
  for (const PrescriptionWithDetails& p : loaded) {
    if (!p.prescription->id || p.prescription->deleted) continue;
    entries_.insert(*p.prescription->id, p);
    stored = true;
  }
  return stored;
}

// Collects the rows table by table and joins them in memory at the end. Prescriptions and
// appointments are fetched by id in chunks; links and treatments are read whole, and the links are
// then narrowed to the prescriptions found.
QList<PrescriptionWithDetails> loadPrescriptionsWithDetails(const db::PrescriptionDao& prescriptionDao,
                                                            const db::AppointmentDao& appointmentDao,
                                                            const db::PrescriptionTreatmentDao& linkDao,
                                                            const db::TreatmentDao& treatmentDao,
                                                            const QList<qint64>& requested) {
  QList<qint64> ids;
  // The set finds repeats while the list keeps the order of first appearance, so no id is fetched
  // twice through two chunks.
  QSet<qint64> seen;
  for (qint64 id : requested)
    if (!seen.contains(id)) {
      seen.insert(id);
      ids << id;
    }
  if (ids.isEmpty()) return {};
  QList<Prescription> prescriptions;
  // mid() clips at the end of the list, so the last chunk may be shorter: 650 ids go out as 300,
  // 300 and 50.
  for (qsizetype from = 0; from < ids.size(); from += kPrescriptionChunk)
    prescriptions += prescriptionDao.findByIds(ids.mid(from, kPrescriptionChunk));
  if (prescriptions.isEmpty()) return {};
  // From here on the ids of the rows found count, not the requested ones, so no appointments are
  // searched for prescriptions that do not exist.
  QList<qint64> found;
  QSet<qint64> foundSet;
  for (const Prescription& p : prescriptions)
    if (p.id) {
      found << *p.id;
      foundSet.insert(*p.id);
    }
  QList<Appointment> appointments;
  for (qsizetype from = 0; from < found.size(); from += kPrescriptionChunk) {
    const QList<qint64> chunk = found.mid(from, kPrescriptionChunk);
    // One bound value per placeholder: the list and the placeholder text are both sized from this
    // chunk, and they must stay equal for the statement to run.
    QList<db::SqlValue> args;
    for (qint64 id : chunk) args << db::SqlValue(id);
    const QString sql = QStringLiteral("SELECT * FROM appointment WHERE prescriptionId IN (") +
                        db::numberedPlaceholders(int(chunk.size())) + QLatin1Char(')');
    // The statement does not filter deleted appointments; they are dropped here, before the join.
    for (const Appointment& a : db::mapRows(db::appointmentTable(), appointmentDao.core().connection(), sql, args))
      if (!a.deleted) appointments << a;
  }
  QList<PrescriptionTreatment> links;
  // Links are filtered against the whole found set, not per chunk, so one pass over the table is
  // enough.
  for (const PrescriptionTreatment& l : linkDao.findAll())
    if (foundSet.contains(l.prescriptionId)) links << l;
  const QList<Treatment> treatments = treatmentDao.findAll();
  QList<PrescriptionWithDetails> out;
  for (const auto& item : buildPrescriptionsWithDetails(appointments, links, prescriptions, treatments)) out << *item;
  return out;
}

// ---- hints ----

bool bankNamesAgree(const QString& sender, const QString& recipient) {
  // Cuts a name into comparable words: lower case, umlauts folded, every character outside a to z
  // turned into a space, short parts dropped. "Schmidt, Anna" and "Anna Schmidt-Berg" give
  // {schmidt, anna} and {anna, schmidt, berg}, which agree.
  const auto words = [](const QString& name) {
    // Folding has to come before the replacement below; an umlaut still present there would become
    // a space and split the word.
    QString folded = foldUmlauts(name.toLower());
    for (QChar& c : folded)
      if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char(' '))) c = QLatin1Char(' ');
    QSet<QString> set;
    for (const QString& part : folded.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      if (part.size() >= 3) set.insert(part);
    return set;
  };
  const QSet<QString> a = words(sender);
  const QSet<QString> b = words(recipient);
  // A name without a usable word counts as agreeing, so a missing sender raises no warning.
  return a.isEmpty() || b.isEmpty() || a.intersects(b);
}

// The sign is written by hand and the amount formatted without one, so a minus cannot appear
// twice. 4500 cents received for an invoice of 5500 give -1000, shown as "-10,00 €".
QString bankDifferenceText(qint64 transactionCents, qint64 invoiceCents) {
  const qint64 difference = transactionCents - invoiceCents;
  if (difference == 0) return {};
  return (difference > 0 ? QStringLiteral("+") : QStringLiteral("-")) + formatEuroCents(std::abs(difference));
}

bool BankTransactionDetailState::operator==(const BankTransactionDetailState& other) const {
  return records::stateEqual(*this, other);
}

// Gives sizes, flags and the booking's id instead of the rows and the typed search text, so names
// from those do not end up in the text. Patients not yet delivered and an empty patient map both
// print 0.
QString BankTransactionDetailState::toString() const {
  return records::TextForm("BankTransactionDetailState")
      .raw("bankTransaction", bankTransaction && bankTransaction->id ? QString::number(*bankTransaction->id)
                                                                      : QStringLiteral("null"))
      .add("openInvoices", openInvoices.size())
      .add("prescriptions", prescriptions.size())
      .add("isSaving", isSaving)
      .add("allInvoices", allInvoices.size())
      .add("patients", patients ? patients->size() : 0)
      .add("receivedCents", receivedCents.size())
      .add("olderPrescriptions", olderPrescriptions ? olderPrescriptions->size() : 0)
      .raw("searchText", searchText.isEmpty() ? QStringLiteral("empty") : QStringLiteral("<set>"))
      .add("sortKey", sortKey)
      .add("sortAscending", sortAscending)
      .done();
}

// ---- sources ----

BankTransactionDetailSources BankTransactionDetailSources::from(ServiceLocator& locator, qint64 transactionId) {
  BankTransactionDetailSources s;
  auto transactions = locator.get<BankTransactionService>();
  auto entities = locator.get<EntityRepository>();
  s.transaction = transactions->watchById(transactionId);
  s.transactions = transactions->watchAll();
  s.invoices = entities->watchAll<Invoice>();
  s.prescriptions = locator.get<PrescriptionRepository>()->watchPrescriptionsWithDetails();
  s.patients = entities->watchWindowed<Patient>();
  std::weak_ptr<BankTransactionService> service = transactions;
  // The service outlives every page; should it be gone, the action fails
  // with an error instead of reaching a freed object.
  const auto live = [service] {
    std::shared_ptr<BankTransactionService> s = service.lock();
    if (!s) throw std::runtime_error("bank transaction service closed");
    return s;
  };
  // live() runs when the action is called, not when it is built, so a closed service shows up as
  // an exception inside act(), which clears the saving flag before passing it on.
  s.markSettled = [live](BankTransaction t) { return live()->markSettled(std::move(t)); };
  s.markOtherIncome = [live](BankTransaction t) { return live()->markOtherIncome(std::move(t)); };
  s.assignInvoice = [live](BankTransaction t, Invoice i) { return live()->assignInvoice(std::move(t), std::move(i)); };
  // Without all four tables the loader stays unset; older prescriptions are then simply not read
  // and their invoices show the fallback texts.
  if (locator.isRegistered<db::PrescriptionDao>() && locator.isRegistered<db::AppointmentDao>() &&
      locator.isRegistered<db::PrescriptionTreatmentDao>() && locator.isRegistered<db::TreatmentDao>()) {
    std::weak_ptr<db::PrescriptionDao> p = locator.get<db::PrescriptionDao>();
    std::weak_ptr<db::AppointmentDao> a = locator.get<db::AppointmentDao>();
    std::weak_ptr<db::PrescriptionTreatmentDao> l = locator.get<db::PrescriptionTreatmentDao>();
    std::weak_ptr<db::TreatmentDao> t = locator.get<db::TreatmentDao>();
    // Holds weak pointers so that the page does not prolong the life of the database objects; the
    // four locks keep them alive for the length of one load.
    s.loadPrescriptions = [p, a, l, t](const QList<qint64>& ids) {
      const auto pp = p.lock();
      const auto ap = a.lock();
      const auto lp = l.lock();
      const auto tp = t.lock();
      if (!pp || !ap || !lp || !tp) throw std::runtime_error("local database closed");
      return loadPrescriptionsWithDetails(*pp, *ap, *lp, *tp, ids);
    };
  }
  return s;
}

// ---- the view model ----

namespace {

// The copy may be null. The reading methods then return empty values until the stored booking
// arrives.
BankTransactionDetailState initialBankDetailState(std::shared_ptr<const BankTransaction> initial) {
  BankTransactionDetailState state;
  state.bankTransaction = std::move(initial);
  return state;
}

}  // namespace

// The cache takes its loader from sources_, so sources_ must stay declared before cache_ in the
// class. Streams are attached last, when the members their handlers use exist. Errors of the
// booking, invoice and prescription streams are shown; those of the list of all bookings and of
// the patients are dropped, as the texts have fallbacks for both.
BankTransactionDetailViewModel::BankTransactionDetailViewModel(ServiceLocator& locator, BankTransactionDetailSources sources,
                                                       qint64 transactionId,
                                                       std::shared_ptr<const BankTransaction> initial)
    : ui::BaseViewModel<BankTransactionDetailState>(initialBankDetailState(std::move(initial)), locator.get<ui::ToastService>()),
      sources_(std::move(sources)),
      transactionId_(transactionId),
      search_(new ui::TextController(QString(), this)),
      cache_(std::make_shared<PrescriptionDetailsCache>(sources_.loadPrescriptions)) {
  searchConnection_ = connect(search_, &ui::TextController::changed, this, [this] {
    const QString text = search_->text();
    setField([&](BankTransactionDetailState& s) { s.searchText = text; });
  });
  listen<std::optional<BankTransaction>>(
      sources_.transaction,
      [this](const std::optional<BankTransaction>& t) {
        // An empty delivery clears the booking, and with it the status text, the hints and the
        // actions.
        setField([&](BankTransactionDetailState& s) {
          s.bankTransaction = t ? std::make_shared<const BankTransaction>(*t) : nullptr;
        });
        loadOlderPrescriptions();
      },
      [this](std::exception_ptr e) { toast().showError(page(), QStringLiteral("Kontoeingang konnte nicht geladen werden."), e); });
  listen<QList<BankTransaction>>(
      sources_.transactions,
      [this](const QList<BankTransaction>& all) {
        // Needs the list of all bookings, not just this one, because several payments can belong
        // to one invoice.
        const QHash<qint64, qint64> received = receivedCentsByInvoice(all);
        setField([&](BankTransactionDetailState& s) { s.receivedCents = received; });
      },
      [](std::exception_ptr) {});
  listen<QList<Invoice>>(
      sources_.invoices,
      [this](const QList<Invoice>& invoices) {
        // Two lists from one pass: live keeps each invoice that is not deleted, whatever its
        // status, so a linked invoice is found even when it is no longer open; open holds what the
        // picker offers.
        QList<Invoice> live;
        QList<Invoice> open;
        for (const Invoice& i : invoices) {
          if (i.deleted) continue;
          live << i;
          // Status and type are compared in lower case, so "Issued" counts as open and " Storno "
          // is kept out of the picker.
          const QString status = i.status.toLower();
          if (i.type.trimmed().toLower() != QStringLiteral("storno") &&
              (status == QStringLiteral("draft") || status == QStringLiteral("issued")))
            open << i;
        }
        // Newest first, by asking whether b was created before a. The stable sort leaves invoices
        // with the same time in delivery order.
        std::stable_sort(open.begin(), open.end(),
                         [](const Invoice& a, const Invoice& b) { return b.createdAt.isBefore(a.createdAt); });
        setField([&](BankTransactionDetailState& s) {
          s.allInvoices = live;
          s.openInvoices = open;
        });
        // Must follow the state change, since it reads the invoices from the state.
        loadOlderPrescriptions();
      },
      [this](std::exception_ptr e) {
        toast().showError(page(), QStringLiteral("Offene Rechnungen konnten nicht geladen werden."), e);
      });
  listen<PrescriptionItems>(
      sources_.prescriptions,
      [this](const PrescriptionItems& items) {
        // Set on the first delivery even if the list is empty. Until then nothing is read from the
        // database, as the stream may still bring the same prescriptions.
        prescriptionsArrived_ = true;
        QList<Shared<PrescriptionWithDetails>> live;
        for (const auto& p : items)
          if (p && !p->prescription->deleted) live << p;
        setField([&](BankTransactionDetailState& s) { s.prescriptions = PrescriptionItems(live); });
        loadOlderPrescriptions();
      },
      [this](std::exception_ptr e) {
        toast().showError(page(), QStringLiteral("Rezeptdaten konnten nicht geladen werden."), e);
      });
  listen<QList<Patient>>(
      sources_.patients,
      [this](const QList<Patient>& patients) {
        // Built as a fresh map and swapped in whole, so a state handed out earlier keeps its own
        // patients. Rows without an id cannot be looked up and are skipped.
        auto byId = std::make_shared<QHash<qint64, Patient>>();
        for (const Patient& p : patients)
          if (p.id) byId->insert(*p.id, p);
        setField([&](BankTransactionDetailState& s) { s.patients = std::move(byId); });
      },
      [](std::exception_ptr) {});
}

// The qualified name says which dispose() runs, since virtual calls in a destructor do not reach
// further derived classes. After an earlier dispose() this does nothing.
BankTransactionDetailViewModel::~BankTransactionDetailViewModel() { BankTransactionDetailViewModel::dispose(); }

void BankTransactionDetailViewModel::dispose() {
  if (isDisposed()) return;
  // The search's listener first, then the controller, then the streams.
  disconnect(searchConnection_);
  // deleteLater leaves the controller alive until the event loop runs again, so a signal being
  // delivered can finish. search() dereferences this pointer and must not be used after dispose().
  if (search_) {
    search_->deleteLater();
    search_ = nullptr;
  }
  ui::BaseViewModel<BankTransactionDetailState>::dispose();
}

// Changes a copy and publishes it as a whole. The change runs before the method returns, which is
// why callers may capture locals by reference.
void BankTransactionDetailViewModel::setField(const std::function<void(BankTransactionDetailState&)>& change) {
  BankTransactionDetailState next = state();
  change(next);
  emit(std::move(next));
}

void BankTransactionDetailViewModel::setSort(QString key, bool ascending) {
  setField([&](BankTransactionDetailState& s) {
    s.sortKey = std::move(key);
    s.sortAscending = ascending;
  });
}

std::optional<qint64> BankTransactionDetailViewModel::linkedInvoiceId() const {
  if (!state().bankTransaction) return std::nullopt;
  // The namespace is needed: the bare name would find this member, which takes no argument,
  // instead of the free function.
  return payments::linkedInvoiceId(*state().bankTransaction);
}

// The pointer leads into the state's invoice list. Use it before the next state change and do not
// keep it across a co_await. Null means that no invoice is linked or that the linked one is not in
// the list.
const Invoice* BankTransactionDetailViewModel::linkedInvoice() const {
  const std::optional<qint64> id = linkedInvoiceId();
  if (!id) return nullptr;
  for (const Invoice& i : state().allInvoices)
    if (i.id == id) return &i;
  return nullptr;
}

// The stream's row wins over the cached one, because the stream keeps delivering changes while a
// cached prescription is read once. A result of nullopt covers both "no prescription" and "not
// loaded".
std::optional<PrescriptionWithDetails> BankTransactionDetailViewModel::prescriptionFor(std::optional<qint64> id) const {
  if (!id) return std::nullopt;
  for (const auto& p : state().prescriptions)
    if (p->prescription->id == id) return *p;
  const auto& older = state().olderPrescriptions;
  if (older && older->contains(*id)) return older->value(*id);
  return std::nullopt;
}

// Tries the patient record, then the name on the prescription, then the number. Trimming lets a
// single first or last name stand alone and turns two empty parts into an empty text, which moves
// on to the next source; for patient 17 the last step gives "Patient 17".
QString BankTransactionDetailViewModel::invoicePatientName(const Invoice& invoice) const {
  const auto& patients = state().patients;
  if (patients && patients->contains(invoice.patientId)) {
    const Patient& p = *patients->constFind(invoice.patientId);
    const QString name = (p.firstName + QLatin1Char(' ') + p.lastName).trimmed();
    if (!name.isEmpty()) return name;
  }
  if (const auto rx = prescriptionFor(invoice.prescriptionId)) {
    const QString name = (rx->prescription->firstName.value_or(QString()) + QLatin1Char(' ') +
                          rx->prescription->lastName.value_or(QString()))
                             .trimmed();
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("Patient %1").arg(invoice.patientId);
}

QString BankTransactionDetailViewModel::invoiceUnitsText(const Invoice& invoice) const {
  const auto rx = prescriptionFor(invoice.prescriptionId);
  if (!rx) return QStringLiteral("-");
  const int units = bookedUnitsOf(*rx);
  // Without a planned number on the prescription the booked count stands alone.
  if (!rx->prescription->numberOfAppointments) return QString::number(units);
  return QString::number(units) + QStringLiteral(" von ") + QString::number(*rx->prescription->numberOfAppointments);
}

std::optional<qint64> BankTransactionDetailViewModel::receivedCentsOf(qint64 invoiceId) const {
  const auto& received = state().receivedCents;
  // Keeps "no payment known" apart from a sum of zero, which value() alone would return for both.
  if (!received.contains(invoiceId)) return std::nullopt;
  return received.value(invoiceId);
}

// Looks up the invoice and its received sum exactly as statusColour() does; keep the two alike so
// that text and colour describe the same case.
QString BankTransactionDetailViewModel::statusLabel() const {
  if (!state().bankTransaction) return QString();
  const Invoice* invoice = linkedInvoice();
  const std::optional<qint64> received = invoice && invoice->id ? receivedCentsOf(*invoice->id) : std::nullopt;
  return bankTransactionPaymentLabel(*state().bankTransaction, invoice, received).text;
}

QColor BankTransactionDetailViewModel::statusColour() const {
  if (!state().bankTransaction) return paymentTeal();
  const Invoice* invoice = linkedInvoice();
  const std::optional<qint64> received = invoice && invoice->id ? receivedCentsOf(*invoice->id) : std::nullopt;
  const PaymentLabel label = bankTransactionPaymentLabel(*state().bankTransaction, invoice, received);
  // The colour needs the overpaid flag, which comes from working out the label, so the label is
  // computed here as well.
  return bankTransactionStatusColour(*state().bankTransaction, label.overpaid);
}

// Empty until the linked invoice itself is loaded; a linked id alone is not enough. A booking of
// 45 euros against 5500 cents is compared as 4500 to 5500, which adds the difference of "-10,00 €"
// and switches the line to the second colour.
QList<BankDetailHint> BankTransactionDetailViewModel::invoiceHints() const {
  const Invoice* invoice = linkedInvoice();
  if (!state().bankTransaction || !invoice) return {};
  const BankTransaction& t = *state().bankTransaction;
  const qint64 cents = euroToCents(t.amount);
  const QString difference = bankDifferenceText(cents, invoice->totalCents);
  QString amountLine = QStringLiteral("Betrag: ") + formatEuroAmount(t.amount) + QStringLiteral(" · Rechnungsbetrag: ") +
                       formatEuroCents(invoice->totalCents);
  if (!difference.isEmpty()) amountLine += QStringLiteral(" · Differenz: ") + difference;
  const QString sender = shownCounterparty(t);
  const QString recipient = invoicePatientName(*invoice);
  // Compares the stored sender name, not the text shown for it. A booking without a name passes an
  // empty text, which counts as agreeing.
  const bool namesAgree = bankNamesAgree(t.counterpartyName.value_or(QString()), recipient);
  QString nameLine = QStringLiteral("Versender: ") + sender + QStringLiteral(" · Rechnungsempfänger: ") + recipient;
  if (!namesAgree) nameLine += QStringLiteral(" — weicht ab, bitte Zuordnung prüfen");
  const QColor good(0x318843), check(0x008EA8);
  return {{amountLine, difference.isEmpty() ? good : check}, {nameLine, namesAgree ? good : check}};
}

bool BankTransactionDetailViewModel::offersSettle() const {
  // The same test guards the action in act(), so the offer and the action follow one rule.
  return state().bankTransaction && isOpenChargeback(*state().bankTransaction);
}

// Gathers the prescription ids of the open invoices and the linked one and lets the cache read
// what is not there yet. It runs after each delivery that can bring new ids; repeated runs are
// cheap because the cache asks for an id once.
void BankTransactionDetailViewModel::loadOlderPrescriptions() {
  if (!prescriptionsArrived_ || isDisposed()) return;
  QList<qint64> ids;
  for (const Invoice& i : state().openInvoices)
    if (i.prescriptionId) ids << *i.prescriptionId;
  // The linked invoice is added separately as it may be settled and so not among the open ones. If
  // it is in both, the cache drops the repeat.
  if (const Invoice* linked = linkedInvoice(); linked && linked->prescriptionId) ids << *linked->prescriptionId;
  if (ids.isEmpty()) return;
  QSet<qint64> inState;
  for (const auto& p : state().prescriptions)
    if (p->prescription->id) inState.insert(*p->prescription->id);
  try {
    if (cache_->loadMissing(ids, [&](qint64 id) { return inState.contains(id); })) {
      // A snapshot of the cache, so later loads do not change a state that was already handed out.
      auto older = std::make_shared<const QHash<qint64, PrescriptionWithDetails>>(cache_->entries());
      setField([&](BankTransactionDetailState& s) { s.olderPrescriptions = std::move(older); });
    }
  } catch (...) {
    // A failure is logged and not shown. The ids are free again, so the next delivery tries once
    // more.
    log(QStringLiteral("⚠️ Rezepte älterer Rechnungen nicht ladbar: ") + exceptionText(std::current_exception()));
  }
}

// Runs one action at a time and returns whether it succeeded. A refused start gives false without
// a message; a result of false shows the failure text; an exception goes on to the caller without
// a message from here.
QCoro::Task<bool> BankTransactionDetailViewModel::act(std::function<QCoro::Task<bool>(BankTransaction)> call,
                                                  QString success, QString failure, bool needsOpenChargeback) {
  if (!state().bankTransaction || state().isSaving || !call) co_return false;
  if (needsOpenChargeback && !isOpenChargeback(*state().bankTransaction)) co_return false;
  // The view model can be destroyed while the call is awaited. This pointer then turns null, and
  // nothing of the object may be touched without checking it.
  QPointer<BankTransactionDetailViewModel> self(this);
  // A copy, because a delivery during the call may replace the booking in the state.
  const BankTransaction shown = *state().bankTransaction;
  setField([](BankTransactionDetailState& s) { s.isSaving = true; });
  std::exception_ptr error;
  bool done = false;
  try {
    QCoro::Task<bool> calling = call(shown);
    done = co_await std::move(calling);
  } catch (...) {
    // Kept rather than thrown on at once, so that the saving flag is cleared first; otherwise each
    // later action would be refused.
    error = std::current_exception();
  }
  // The view model is gone, so neither state nor messages can be used; the caller still gets the
  // result or the exception.
  if (!self) {
    if (error) std::rethrow_exception(error);
    co_return done;
  }
  setField([](BankTransactionDetailState& s) { s.isSaving = false; });
  if (error) std::rethrow_exception(error);
  if (done)
    toast().showInfo(page(), success);
  else
    toast().showError(page(), failure);
  co_return done;
}

QCoro::Task<bool> BankTransactionDetailViewModel::markChargebackSettled() {
  // The last argument makes act() check the booking again at the moment of the call, in case the
  // chargeback was settled after the page drew its button.
  return act(sources_.markSettled, QStringLiteral("Rückbuchung als erledigt markiert."),
             QStringLiteral("Rückbuchung konnte nicht als erledigt markiert werden."), true);
}

QCoro::Task<bool> BankTransactionDetailViewModel::markOtherIncome() {
  return act(sources_.markOtherIncome, QStringLiteral("Kontoeingang wurde als sonstige Einnahme markiert."),
             QStringLiteral("Kontoeingang konnte nicht als sonstige Einnahme markiert werden."), false);
}

QCoro::Task<bool> BankTransactionDetailViewModel::assignInvoice(Invoice invoice) {
  auto assign = sources_.assignInvoice;
  // Captures the function and the invoice by value and not the view model, so the call has what it
  // needs even if the page closes meanwhile.
  return act([assign, invoice](BankTransaction t) { return assign(std::move(t), invoice); },
             QStringLiteral("Rechnung wurde zugewiesen."), QStringLiteral("Rechnung konnte nicht zugewiesen werden."),
             false);
}

}  // namespace tolvane::payments
