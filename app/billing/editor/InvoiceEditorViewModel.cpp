/*
 * Runs the invoice editor: it loads one invoice's material by mode, holds it as an immutable
 * state, and edits, saves and issues it. All data comes through the functions in Sources, which
 * sourcesFrom fills from the registered services; a function left empty makes its step fall back
 * or refuse. load() runs once, publishes the state with a snapshot of positions and recipient, and
 * only then restores kept edits, so that these count as changes against the snapshot. Edits to
 * positions or recipient emit a new state first and then call keepUnsaved, which compares that
 * state with the snapshot. createAndSendInvoice first goes through saveInvoiceDraft and issues the
 * stored draft; isSaving keeps the writes apart. Code that resumes after an await checks a
 * QPointer before it touches members, because the view model may be gone by then.
 */
#include "billing/editor/InvoiceEditorViewModel.h"

#include "appointments/AppointmentDetailRules.h"
#include "appointments/PrescriptionValidity.h"
#include "appointments/TherapistPredicates.h"
#include "billing/editor/InvoiceBillingMarks.h"
#include "billing/editor/InvoiceEditorValues.h"
#include "billing/editor/InvoiceIssueRules.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/HeilpraktikerCatalogue.h"
#include "data/services/UsageEvents.h"
#include "db/AppDatabase.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "model/InvoiceLinks.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Assets.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace tolvane {

namespace {

// The rows of the just saved draft as the editor holds them, for drawing
// its PDF without reading them again; none without the practice.
std::optional<InvoicePdfInputs> heldPdfInputs(const InvoiceEditorState& s, const Invoice& saved) {
  if (!s.office) return std::nullopt;
  InvoicePdfInputs held;
  held.invoice = saved;
  held.office = *s.office;
  for (const InvoiceEditorLine& line : s.items) {
    InvoiceItem item;
    item.id = line.id;
    item.invoiceId = saved.id.value_or(0);
    item.officeId = saved.officeId;
    item.appointmentId = line.appointmentId;
    item.description = line.description;
    item.quantity = line.quantity;
    item.unitPriceCents = line.unitPriceCents;
    // Worked out from the line itself, in cents: 3 units at 2500 give 7500.
    item.totalCents = line.quantity * line.unitPriceCents;
    held.items << item;
  }
  if (s.patient) held.patient = *s.patient;
  if (s.prescription) held.prescription = s.prescription->prescription;
  // The treated appointments the stored dates refer to, by start.
  for (const auto& a : s.billableAppointments)
    if (a && countsAsTreated(a->appointment, false)) held.appointments << a->appointment;
  // Stable, so appointments with the same start keep the order in which the state lists them.
  std::stable_sort(held.appointments.begin(), held.appointments.end(),
                   [](const Appointment& x, const Appointment& y) { return x.start.isBefore(y.start); });
  if (s.accidentInsurer) held.accidentInsurer = *s.accidentInsurer;
  return held;
}

using namespace std::chrono_literals;

// Upper bound for waiting on a stream's first value. The wait yields an optional, and the loaders
// treat an empty one like a missing row.
constexpr auto kReadTimeout = 10s;

const QString kIssuedReadOnly = QString::fromUtf8(kIssuedInvoiceReadOnlyText);
const QString kCancelledInvoice = QStringLiteral(
    "Diese Rechnung wurde storniert und lässt sich nicht mehr ändern. Bitte den Editor schließen und neu öffnen — "
    "dann entsteht eine neue Rechnung mit neuer Nummer.");

// Turns a lookup by one id into an optional: an empty list, meaning no such row, becomes none
// instead of an access to a first element that does not exist.
template <class T>
std::optional<T> firstRow(const QList<T>& rows) {
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// Copies the value into a const object the states can share; none becomes a null pointer, which
// the state's readers test for.
template <class T>
Shared<T> shared(const std::optional<T>& value) {
  return value ? std::make_shared<const T>(*value) : nullptr;
}

// Gives an empty text, not none, when the patient or the insurance type is missing. The optional
// its caller assigns it to is therefore set in either case.
QString insuranceOfAppointment(const AppointmentWithDetails& a) {
  return a.patient && a.patient->insuranceType ? *a.patient->insuranceType : QString();
}

// The changes `set` names, nothing else.
template <class F>
InvoiceEditorState::Changes changes(F&& set) {
  // Runs `set` at once on a fresh set of changes, so a lambda passed here may capture locals by
  // reference.
  InvoiceEditorState::Changes c;
  set(c);
  return c;
}

// An invoice without a prescription keeps what it bills in its notes: the
// no-show it was opened for or the billable appointments, and the
// prescription whose co-payment it is.
std::optional<QString> linksNotes(const shell::InvoiceEditorRouteArgs& args, const InvoiceEditorState& s) {
  InvoiceLinks links;
  // A no-show invoice links just the one appointment it was opened for, even if the state held
  // others.
  if (args.noShowAppointmentId) {
    links.appointmentIds = {*args.noShowAppointmentId};
  } else {
    for (const auto& a : s.billableAppointments)
      if (a && a->appointment->id) links.appointmentIds << *a->appointment->id;
  }
  links.coPaymentPrescriptionId = args.coPaymentPrescriptionId;
  // An invoice reopened by another route has no co-payment id in its arguments; without taking the
  // id from the stored notes, the next save would leave that link out of `links`.
  if (!links.coPaymentPrescriptionId && s.invoice)
    links.coPaymentPrescriptionId = InvoiceLinks::parse(s.invoice->notes).coPaymentPrescriptionId;
  return links.encode(s.invoice ? s.invoice->notes : std::nullopt);
}

// The appointment reads: a prescription's appointments, and one appointment
// with the patient and treatments its fee is worked out from.
void addAppointmentSources(InvoiceEditorViewModel::Sources& s, ServiceLocator& locator) {
  // The functions built here keep this raw pointer and look services up when they are called, so
  // the locator has to outlive the Sources.
  ServiceLocator* l = &locator;
  if (!locator.isRegistered<AppointmentRepository>()) return;
  // Held weakly, so the functions do not keep the repository alive. Once it is gone they answer
  // with an empty stream or none.
  std::weak_ptr<AppointmentRepository> weak = locator.get<AppointmentRepository>();
  s.prescriptionAppointments = [weak](qint64 id) {
    if (auto r = weak.lock()) return r->watchAppointmentsOfPrescription(id);
    return Stream<AppointmentItems>::empty();
  };
  s.appointment = [weak, l](qint64 id) -> QCoro::Task<std::optional<AppointmentWithDetails>> {
    // The coroutine gets its values as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures live in the lambda object, which is gone when this return
    // is done and the coroutine may still be suspended.
    return [](std::weak_ptr<AppointmentRepository> w, ServiceLocator* loc,
              qint64 appointmentId) -> QCoro::Task<std::optional<AppointmentWithDetails>> {
      if (!loc->isRegistered<db::AppointmentDao>()) co_return std::nullopt;
      // This row serves only to find the patient's id. Deleted rows are found as well; loadNoShow
      // checks the deleted flag on the appointment it finally gets.
      const auto row = firstRow(loc->get<db::AppointmentDao>()->findByIdsIncludingDeleted({appointmentId}));
      auto repo = w.lock();
      if (!row || !repo) co_return std::nullopt;
      // The patient's appointments carry the patient and treatments the fee is worked out from.
      QCoro::Task<std::optional<AppointmentItems>> reading =
          shell::firstValue(repo->watchAppointmentsOfPatient(row->patientId), kReadTimeout);
      const std::optional<AppointmentItems> items = co_await std::move(reading);
      if (items)
        for (const auto& a : *items)
          if (a && a->appointment->id == appointmentId) co_return *a;
      // Reached when the wait ended without a list or the list lacks the appointment. loadNoShow
      // reports both as an appointment that could not be loaded.
      co_return std::nullopt;
    }(weak, l, id);
  };
}

// The reads of whole tables and the writes through the entity repository.
void addEntitySources(InvoiceEditorViewModel::Sources& s, ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  if (!locator.isRegistered<EntityRepository>()) return;
  std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
  // Builds a whole-table read for one row type. The type_identity argument carries the type, since
  // nothing else in the call would let the compiler deduce T. Each call reads afresh and gives an
  // empty list once the repository is gone.
  const auto all = [weak]<class T>(std::type_identity<T>) {
    return std::function<QList<T>()>([weak] {
      if (auto r = weak.lock()) return r->template getAll<T>();
      return QList<T>();
    });
  };
  s.invoices = all(std::type_identity<Invoice>{});
  s.treatments = all(std::type_identity<Treatment>{});
  s.serviceBlocks = all(std::type_identity<HeilpraktikerServiceBlock>{});
  s.accidentInsurers = all(std::type_identity<AccidentInsurer>{});
  s.markNonBillable = [weak](QList<qint64> ids) -> QCoro::Task<void> {
    if (auto r = weak.lock()) return markAppointmentsNonBillable(r, std::move(ids));
    // The caller awaits the result in any case, so a repository that is gone is answered with a
    // task that finishes without doing anything.
    return []() -> QCoro::Task<void> { co_return; }();
  };
  s.closePrescription = [weak](qint64 id) -> QCoro::Task<bool> {
    if (auto r = weak.lock()) return tolvane::closePrescriptionWithoutInvoice(r, id);
    // False makes closePrescriptionWithoutInvoice show its failure text and leave the editor open
    // for changes.
    return []() -> QCoro::Task<bool> { co_return false; }();
  };
  s.noteCoPaymentRequestSent = [weak, l](qint64 prescriptionId) -> QCoro::Task<void> {
    return [](std::weak_ptr<EntityRepository> w, ServiceLocator* loc, qint64 id) -> QCoro::Task<void> {
      // Locked once and held over the await, so the repository cannot be destroyed while the write
      // is running.
      auto r = w.lock();
      if (!r || !loc->isRegistered<db::PrescriptionDao>()) co_return;
      // Only the first request is noted; the one column is written, so a
      // concurrent change of the prescription is kept.
      const auto row = firstRow(loc->get<db::PrescriptionDao>()->findByIdsIncludingDeleted({id}));
      if (!row || row->coPaymentReminderSentAt) co_return;
      // A failed write is logged and goes no further: the request has already been issued at this
      // point, and createAndSendInvoice still reports success.
      try {
        QCoro::Task<bool> writing = r->updateFields<Prescription>(
            id, Json{{"co_payment_reminder_sent_at", DateTime::now().toUtc().toIso8601String().toStdString()}});
        co_await std::move(writing);
      } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ Zahlungsaufforderung nicht vermerkt: ") + QString::fromUtf8(e.what()));
      }
    }(weak, l, prescriptionId);
  };
  // A draft consists of the invoice row and its item rows, so saving needs both repositories.
  // Without the second one saveDraft stays empty, and saveInvoiceDraft refuses with the same text
  // as the case below.
  if (locator.isRegistered<ChildTableRepository>()) {
    std::weak_ptr<ChildTableRepository> children = locator.get<ChildTableRepository>();
    s.saveDraft = [weak, children](InvoiceDraftInput input) -> QCoro::Task<Result<Invoice>> {
      auto e = weak.lock();
      auto c = children.lock();
      // Both were there when the function was built but may be gone by the time it is called; the
      // caller then gets a refusal to show, not an exception.
      if (!e || !c)
        return []() -> QCoro::Task<Result<Invoice>> {
          co_return Error::refused(QString::fromUtf8(kInvoiceNotSaved));
        }();
      return tolvane::saveInvoiceDraft(e, c, std::move(input));
    };
  }
}

}  // namespace

// Wires the view model's reads and writes to the services that are registered at this moment. A
// service that is missing leaves its function empty, and the view model tests each function before
// calling it. That also allows a caller to hand the constructor a hand-filled Sources.
InvoiceEditorViewModel::Sources InvoiceEditorViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  ServiceLocator* l = &locator;
  if (locator.isRegistered<PrescriptionRepository>()) {
    std::weak_ptr<PrescriptionRepository> weak = locator.get<PrescriptionRepository>();
    s.prescription = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchPrescriptionWithDetails(id);
      return Stream<std::optional<PrescriptionWithDetails>>::empty();
    };
  }
  addAppointmentSources(s, locator);
  if (locator.isRegistered<PatientRepository>()) {
    std::weak_ptr<PatientRepository> weak = locator.get<PatientRepository>();
    s.patientWithDetails = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchPatientWithDetails(id);
      return Stream<std::optional<PatientWithDetails>>::empty();
    };
  }
  // Builds a single-row read for a row type and its DAO. Registration is checked on each call, not
  // here, so the function is set in any case and gives none without the DAO. Deleted rows come
  // back too, which is why loadPatient and loadCoPayment test the patient's deleted flag
  // themselves.
  const auto rowOf = [l]<class T, class Dao>(std::type_identity<T>, std::type_identity<Dao>) {
    return std::function<std::optional<T>(qint64)>([l](qint64 id) -> std::optional<T> {
      if (!l->isRegistered<Dao>()) return std::nullopt;
      return firstRow(l->get<Dao>()->findByIdsIncludingDeleted({id}));
    });
  };
  s.patientRow = rowOf(std::type_identity<Patient>{}, std::type_identity<db::PatientDao>{});
  s.prescriptionRow = rowOf(std::type_identity<Prescription>{}, std::type_identity<db::PrescriptionDao>{});
  s.invoiceRow = rowOf(std::type_identity<Invoice>{}, std::type_identity<db::InvoiceDao>{});
  addEntitySources(s, locator);
  if (locator.isRegistered<ChildTableRepository>()) {
    s.invoiceItems = [l](qint64 id) { return fetchChildRows<InvoiceItem>(*l, id); };
    s.serviceBlockItems = [l](qint64 id) { return fetchChildRows<HeilpraktikerServiceBlockItem>(*l, id); };
    s.heilpraktikerItems = [l](qint64 id) { return fetchChildRows<AppointmentHeilpraktikerItem>(*l, id); };
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
    // Asks for the current practice on each call, so a load sees the practice as it is then, not
    // as it was when the Sources were built.
    s.office = [weak]() -> std::optional<Office> {
      if (auto o = weak.lock()) return o->currentOffice();
      return std::nullopt;
    };
  }
  if (locator.isRegistered<BackendClient>()) {
    s.feeCatalog = [l]() -> QCoro::Task<QList<HeilpraktikerCatalogEntry>> {
      return loadHeilpraktikerCatalog(*l->get<BackendClient>(),
                                      ui::assetPath(QStringLiteral("data/heilpraktiker_catalogue.json")));
    };
    // Issuing needs the backend, the numbering and the document service together. If one is
    // missing, `issue` stays empty and createAndSendInvoice stops after the draft is saved.
    if (locator.isRegistered<InvoiceNumberService>() && locator.isRegistered<InvoiceDocumentService>()) {
      // Owned by the function below through its capture, so it lives as long as a copy of the
      // Sources does. The client is handed over as a QPointer, which turns null when the client is
      // destroyed.
      auto issuing = std::make_shared<InvoiceIssuing>(
          QPointer<BackendClient>(l->get<BackendClient>().get()), l->get<InvoiceNumberService>(),
          l->get<InvoiceDocumentService>(),
          std::make_shared<TrackingService>(QPointer<BackendClient>(l->get<BackendClient>().get())));
      s.issue = [issuing](InvoiceIssueRequest request) { return issuing->issueAndSend(std::move(request)); };
    }
  }
  // Without the database there is no store, and keepUnsaved and restoreUnsaved return without
  // doing anything.
  if (locator.isRegistered<db::AppDatabase>())
    s.unsaved = std::make_shared<InvoiceEditorUnsavedStore>(locator.get<db::AppDatabase>());
  // The dunning run that books fees on an invoice's steps is not part of
  // this program yet: an invoice has no booked fees.
  s.now = [] { return DateTime::now(); };
  return s;
}

// The locator is used only to fetch the toast service for the base class; the view model does not
// store it. What it reads later comes from `sources`.
InvoiceEditorViewModel::InvoiceEditorViewModel(shell::InvoiceEditorRouteArgs args, Sources sources,
                                               ServiceLocator& locator)
    : BaseViewModel(InvoiceEditorState{}, locator.get<ui::ToastService>()), args_(std::move(args)), sources_(std::move(sources)) {}

InvoiceEditorViewModel::~InvoiceEditorViewModel() = default;

// Starts the load without waiting for it. Activating again is harmless because load() lets only
// its first call through.
void InvoiceEditorViewModel::onActivate() { ui::launch(load(), this); }

// The clock can be replaced through the Sources, which makes the choice of billable appointments
// repeatable; otherwise it is the system's time.
DateTime InvoiceEditorViewModel::now() const { return sources_.now ? sources_.now() : DateTime::now(); }

// The treatments that are not deleted, in order of name. The comparison is the plain `<` of the
// names, without language rules, and equal names keep their table order.
QList<Treatment> InvoiceEditorViewModel::liveTreatments() const {
  QList<Treatment> out;
  if (sources_.treatments)
    for (const Treatment& t : sources_.treatments())
      if (!t.deleted) out << t;
  std::stable_sort(out.begin(), out.end(), [](const Treatment& a, const Treatment& b) { return a.name < b.name; });
  return out;
}

// Ends a load that found nothing to show. isLoading has to be cleared here, since the loaders
// return right after this call and no later step would end the loading state.
void InvoiceEditorViewModel::showLoadFailure(const QString& text) {
  toast().showError(page(), text);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.isLoading = false; })));
}

// Picks the loader for the mode and catches what it throws. The loaders report missing rows
// themselves through showLoadFailure and return normally, so the general message at the end
// appears for exceptions only.
QCoro::Task<void> InvoiceEditorViewModel::load() {
  if (loadStarted_) co_return;
  // Set before the first await, so a second call that comes in while the first is suspended
  // returns at once.
  loadStarted_ = true;
  QPointer<InvoiceEditorViewModel> self(this);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.isLoading = true; })));
  // Read here, ahead of the switch, because the blocks are offered in each mode; the loaders below
  // do not set them.
  if (sources_.serviceBlocks) emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.serviceBlocks = sources_.serviceBlocks(); })));
  std::exception_ptr failure;
  try {
    switch (mode()) {
      // The ids in the cases below are dereferenced without a test, so mode() must name a mode
      // only when the matching argument is set.
      case InvoiceEditorMode::noShow: {
        QCoro::Task<void> t = loadNoShow(*args_.noShowAppointmentId);
        co_await std::move(t);
        break;
      }
      case InvoiceEditorMode::coPayment: {
        QCoro::Task<void> t = loadCoPayment(*args_.coPaymentPrescriptionId);
        co_await std::move(t);
        break;
      }
      case InvoiceEditorMode::patient:
        loadPatient(*args_.manualPatientId);
        break;
      case InvoiceEditorMode::none:
        showLoadFailure(QStringLiteral("Termine ohne Rezept konnten nicht geladen werden."));
        break;
      case InvoiceEditorMode::prescription: {
        QCoro::Task<void> t = loadPrescription(*args_.prescriptionId);
        co_await std::move(t);
        break;
      }
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ InvoiceEditorViewModel load failed: ") + QString::fromUtf8(e.what()));
    // Kept for later instead of shown here: the exception may come from a resumed await after the
    // view model was destroyed, and toast(), page() and emit() need it alive.
    failure = std::current_exception();
  }
  if (!self || !failure) co_return;
  toast().showError(page(), QStringLiteral("Rechnungserstellung konnte nicht geladen werden."), failure);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.isLoading = false; })));
}

// Works out the positions an invoice opens with. Stored items win as they are; otherwise the lines
// are built in the order treatments, Heilpraktiker fees, home visit, no-show fees. loadNoShow and
// loadCoPayment pass no appointments, so for them it mainly returns the stored items, and they put
// in their own single line when the result is empty.
QList<InvoiceEditorLine> InvoiceEditorViewModel::buildInitialLines(const EditorAppointments& appointments,
                                                                   const Invoice* stored,
                                                                   const PrescriptionWithDetails* prescription) const {
  if (stored && stored->id && sources_.invoiceItems) {
    QList<InvoiceEditorLine> lines;
    for (const InvoiceItem& item : sources_.invoiceItems(*stored->id))
      if (!item.deleted) lines << lineOfItem(item);
    // A stored invoice whose items are all deleted, or that has none, does not open blank: its
    // lines are built from the appointments like those of a new one.
    if (!lines.isEmpty()) return lines;
  }
  // Practice and patient are read from the state, so a caller has to emit both before calling
  // this; otherwise home-visit and no-show fees are worked out without the practice's settings.
  const std::optional<Office> office = state().office ? std::optional<Office>(*state().office) : std::nullopt;
  QList<AppointmentWithDetails> treated;
  QList<Appointment> treatedRows, allRows;
  // Points into the objects that `appointments` owns, so the map is valid only during this call.
  QHash<qint64, const AppointmentWithDetails*> byId;
  for (const auto& a : appointments) {
    if (!a) continue;
    allRows << a->appointment;
    if (a->appointment->id) byId.insert(*a->appointment->id, a.get());
    // With the practice's setting on, a no-show can count as treated and is then billed with the
    // treatments. The same flag goes to buildNoShowFeeLines below, so both sides decide by the
    // same rule.
    if (countsAsTreated(a->appointment, noShowsBilledAsAppointments_)) {
      treated << *a;
      treatedRows << a->appointment;
    }
  }
  QList<AppointmentHeilpraktikerItem> feeItems;
  if (sources_.heilpraktikerItems)
    for (const AppointmentWithDetails& a : treated)
      if (a.appointment->id) feeItems << sources_.heilpraktikerItems(*a.appointment->id);
  // Built before the treatment lines though it is added after them, because buildTreatmentLines is
  // told whether there are any Heilpraktiker lines.
  const QList<InvoiceEditorLine> heilpraktiker = buildHeilpraktikerLines(feeItems);

  // The insurance the prices follow: the prescription's, else the treated
  // patient's, else the editor's patient's.
  std::optional<QString> insurance = prescription ? prescription->prescription->insuredType : std::nullopt;
  if (!insurance && !treated.isEmpty() && treated.first().patient) insurance = treated.first().patient->insuranceType;
  if (!insurance && state().patient) insurance = state().patient->insuranceType;
  const bool association =
      prescription && isProfessionalAssociationCase(prescription->prescription->formType, insurance);
  const bool selfPayer = insurance && insuranceTypeFromText(*insurance) == InsuranceType::selfPayer;

  TreatmentLineInputs inputs;
  inputs.treated = treated;
  if (prescription) {
    inputs.prescribedCounts = prescription->treatmentCounts;
    inputs.prescribedTreatments = prescription->treatments;
  }
  inputs.professionalAssociationCase = association;
  inputs.heilpraktikerLinesEmpty = heilpraktiker.isEmpty();
  // Captures both flags by value. They are fixed for the whole invoice, so each treatment is
  // priced by the same rule.
  inputs.priceOf = [association, selfPayer](const Treatment& t) {
    return treatmentPriceCents(t, association, selfPayer);
  };
  QList<InvoiceEditorLine> lines = buildTreatmentLines(inputs);
  lines += heilpraktiker;
  if (const auto home = buildHomeVisitLine(treatedRows, office ? office->homeVisitFeeCents : std::nullopt)) lines << *home;

  // Worked out separately from the insurance above: it falls back to the first billable
  // appointment, treated or not, because an invoice may consist of no-shows alone.
  std::optional<QString> noShowInsurance = prescription ? prescription->prescription->insuredType : std::nullopt;
  if (!noShowInsurance && !appointments.isEmpty() && appointments.first())
    noShowInsurance = insuranceOfAppointment(*appointments.first());
  lines += buildNoShowFeeLines(
      allRows,
      [&](const Appointment& a) -> std::optional<qint64> {
        // The fee needs the appointment's details, not just its row, so the row is led back to
        // them by id. An appointment without an id finds nothing and gets no fee.
        const AppointmentWithDetails* full = a.id ? byId.value(*a.id) : nullptr;
        return full ? noShowFeeCents(*full, noShowInsurance, office) : std::nullopt;
      },
      noShowsBilledAsAppointments_);
  return lines;
}

// Loads a prescription with its appointments and continues its draft, shows its issued invoice, or
// starts a new one. Everything is gathered in locals and emitted as one state, apart from patient
// and practice, which buildInitialLines needs earlier.
QCoro::Task<void> InvoiceEditorViewModel::loadPrescription(qint64 prescriptionId) {
  QPointer<InvoiceEditorViewModel> self(this);
  // Two levels of none: the outer one means no value arrived in time, the inner one that the
  // stream answered without a prescription. Both, and a deleted prescription, end in the same
  // message.
  std::optional<std::optional<PrescriptionWithDetails>> read;
  if (sources_.prescription) {
    QCoro::Task<std::optional<std::optional<PrescriptionWithDetails>>> reading =
        shell::firstValue(sources_.prescription(prescriptionId), kReadTimeout);
    read = co_await std::move(reading);
    if (!self) co_return;
  }
  // Appointments that cannot be read do not stop the load; they count as an empty list further
  // down.
  std::optional<AppointmentItems> appointments;
  if (sources_.prescriptionAppointments) {
    QCoro::Task<std::optional<AppointmentItems>> reading =
        shell::firstValue(sources_.prescriptionAppointments(prescriptionId), kReadTimeout);
    appointments = co_await std::move(reading);
    if (!self) co_return;
  }
  if (!read || !*read || (*read)->prescription->deleted) {
    showLoadFailure(QStringLiteral("Rezept konnte nicht geladen werden."));
    co_return;
  }
  const PrescriptionWithDetails prescription = **read;
  const QList<Invoice> invoices = sources_.invoices ? sources_.invoices() : QList<Invoice>();
  const std::optional<Office> office = sources_.office ? sources_.office() : std::nullopt;
  std::optional<Patient> patient;
  if (prescription.prescription->patientId && sources_.patientRow)
    patient = sources_.patientRow(*prescription.prescription->patientId);

  // Taken once, so that all appointments are judged against the same moment.
  const DateTime at = now();
  EditorAppointments billable;
  for (const auto& a : appointments.value_or(AppointmentItems()))
    if (a && isBillableAppointment(a->appointment, at)) billable << a;
  // Sorted by start so that the first element is the earliest one, which buildInitialLines and
  // saveInvoiceDraft rely on when they fall back to the first appointment.
  std::stable_sort(billable.begin(), billable.end(),
                   [](const auto& x, const auto& y) { return x->appointment->start.isBefore(y->appointment->start); });

  // Only a draft is continued; an issued or paid invoice is shown as it stands.
  const PrescriptionInvoiceChoice choice = findPrescriptionInvoice(invoices, prescriptionId);
  // The draft comes first. With a draft and an issued invoice for the same prescription, the draft
  // is opened and can be edited; with only the issued one, that is opened and readOnly is true;
  // with neither, both stay empty and the invoice is new.
  const std::optional<Invoice> stored = choice.draft ? choice.draft : choice.issued;
  const bool readOnly = !choice.draft && choice.issued.has_value();
  // The practice's setting applies only to an invoice that is not stored yet; a stored one keeps
  // the treatment of no-shows it was made with. It must be set before buildInitialLines, which
  // reads it.
  noShowsBilledAsAppointments_ = office && office->noShowsAsAppointments.value_or(false) && !stored;

  // Emitted ahead of the rest because buildInitialLines takes both from the state. isLoading is
  // still true, so isDirty does not report the half-filled state as changed.
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.patient = shared(patient); c.office = shared(office); })));
  QList<InvoiceEditorLine> items =
      buildInitialLines(billable, stored ? &*stored : nullptr, &prescription);
  // Booked fees are added only to an issued or paid invoice, and only for display: the saving and
  // checking code filters such lines out. If the stored items already hold a fee line, nothing is
  // added, so no fee shows twice. Booked fees of 500 and 1000 cents become two lines with quantity
  // 1.
  if (readOnly && stored && stored->id && sources_.bookedDunningFees) {
    QCoro::Task<QList<qint64>> reading = sources_.bookedDunningFees(*stored->id);
    const QList<qint64> fees = co_await std::move(reading);
    if (!self) co_return;
    const bool shown = std::any_of(items.begin(), items.end(), isDunningFeeLine);
    if (!shown)
      for (const qint64 cents : fees)
        items << InvoiceEditorLine{std::nullopt, QStringLiteral("Mahngebühr"), 1, cents, std::nullopt};
  }

  Shared<AccidentInsurer> insurer;
  if (prescription.prescription->accidentInsurerId && sources_.accidentInsurers) {
    try {
      for (const AccidentInsurer& i : sources_.accidentInsurers())
        if (i.id == prescription.prescription->accidentInsurerId) insurer = std::make_shared<const AccidentInsurer>(i);
    } catch (const std::exception&) {
      // No insurer: the invoice goes to the patient.
    }
  }

  InvoiceEditorState::Changes c;
  c.isLoading = false;
  c.prescription = std::make_shared<const PrescriptionWithDetails>(prescription);
  c.invoice = shared(stored);
  c.billableAppointments = billable;
  c.items = items;
  c.treatments = liveTreatments();
  // None here means nothing was chosen, and the sheet shows the dates derived from the
  // appointments; a list means the stored choice stands.
  c.serviceDates = stored ? parseServiceDates(stored->serviceDates) : std::nullopt;
  c.prescriptionDates = stored ? parseServiceDates(stored->prescriptionDates) : std::nullopt;
  c.serviceCount = stored ? stored->serviceCount : std::nullopt;
  c.recipientOverride = stored ? parseRecipientOverride(stored->recipientOverride) : std::nullopt;
  c.accidentInsurer = insurer;
  c.readOnly = readOnly;
  // The snapshot is taken from the state with the changes already in it, and before
  // restoreUnsaved. In the reverse order the restored edits would become the baseline and would no
  // longer count as unsaved.
  emit(withSnapshot(state().copyWith(c)));
  restoreUnsaved();
  watchPatient(prescription.prescription->patientId);
  // Comes last because it may have to wait for the backend; by now the editor is complete and can
  // be used.
  QCoro::Task<void> catalogue = ensureHeilpraktikerCatalog();
  co_await std::move(catalogue);
}

// Loads an invoice for one missed appointment: a stored one with its items, or a new one with a
// single fee line. The appointment's prescription, if it has one, is read only for its insurance.
QCoro::Task<void> InvoiceEditorViewModel::loadNoShow(qint64 appointmentId) {
  QPointer<InvoiceEditorViewModel> self(this);
  std::optional<AppointmentWithDetails> appointment;
  if (sources_.appointment) {
    QCoro::Task<std::optional<AppointmentWithDetails>> reading = sources_.appointment(appointmentId);
    appointment = co_await std::move(reading);
    if (!self) co_return;
  }
  if (!appointment || appointment->appointment->deleted) {
    showLoadFailure(QStringLiteral("Termin konnte nicht geladen werden."));
    co_return;
  }
  const QList<Invoice> invoices = sources_.invoices ? sources_.invoices() : QList<Invoice>();
  const std::optional<Office> office = sources_.office ? sources_.office() : std::nullopt;
  std::optional<QString> insurance = appointment->patient ? appointment->patient->insuranceType : std::nullopt;
  if (appointment->appointment->prescriptionId && sources_.prescription) {
    QCoro::Task<std::optional<std::optional<PrescriptionWithDetails>>> reading =
        shell::firstValue(sources_.prescription(*appointment->appointment->prescriptionId), kReadTimeout);
    const auto read = co_await std::move(reading);
    if (!self) co_return;
    // The prescription's insurance replaces the patient's only when it names one; otherwise the
    // patient's stays.
    if (read && *read && (*read)->prescription->insuredType) insurance = (*read)->prescription->insuredType;
  }
  const std::optional<Invoice> stored = findNoShowInvoice(invoices, appointmentId);
  const bool readOnly = stored && stored->isIssuedOrPaid();
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.office = shared(office); })));
  QList<InvoiceEditorLine> items = stored ? buildInitialLines({}, &*stored, nullptr) : QList<InvoiceEditorLine>();
  // One unit at the no-show fee, or at 0 when none can be worked out. The line is still shown so
  // that the price can be filled in, and createCheck warns about a price of 0.
  if (items.isEmpty())
    items << InvoiceEditorLine{std::nullopt, noShowLineText(appointment->appointment->start), 1,
                               noShowFeeCents(*appointment, insurance, office).value_or(0),
                               appointment->appointment->id};
  InvoiceEditorState::Changes c;
  c.isLoading = false;
  c.patient = appointment->patient;
  c.invoice = shared(stored);
  // Left empty on purpose of the mode: the missed appointment is not a treated one, so no service
  // dates derive from it. Its link comes from the route's argument in linksNotes.
  c.billableAppointments = EditorAppointments();
  c.items = items;
  c.treatments = liveTreatments();
  c.recipientOverride = stored ? parseRecipientOverride(stored->recipientOverride) : std::nullopt;
  c.readOnly = readOnly;
  emit(withSnapshot(state().copyWith(c)));
  restoreUnsaved();
  // Falls back to the id in the appointment's row when the details came without a patient, so that
  // the watch can still supply one.
  watchPatient(appointment->patient && appointment->patient->id ? appointment->patient->id
                                                                : std::optional<qint64>(appointment->appointment->patientId));
}

// Loads an invoice for a prescription's co-payment. The prescription is not put into the state, so
// saveInvoiceDraft treats the invoice as one without prescription and records the link in its
// notes.
QCoro::Task<void> InvoiceEditorViewModel::loadCoPayment(qint64 prescriptionId) {
  const std::optional<Prescription> prescription =
      sources_.prescriptionRow ? sources_.prescriptionRow(prescriptionId) : std::nullopt;
  std::optional<Patient> patient;
  if (prescription && prescription->patientId && sources_.patientRow) patient = sources_.patientRow(*prescription->patientId);
  if (!prescription || !patient || patient->deleted) {
    showLoadFailure(QStringLiteral("Rezept konnte nicht geladen werden."));
    co_return;
  }
  const QList<Invoice> invoices = sources_.invoices ? sources_.invoices() : QList<Invoice>();
  const std::optional<Office> office = sources_.office ? sources_.office() : std::nullopt;
  const std::optional<Invoice> stored = invoiceForPrescription(invoices, prescriptionId);
  const bool readOnly = stored && stored->isIssuedOrPaid();
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.patient = shared(patient); c.office = shared(office); })));
  QList<InvoiceEditorLine> items = stored ? buildInitialLines({}, &*stored, nullptr) : QList<InvoiceEditorLine>();
  // The amount comes from the route, since this mode loads no appointments to derive it from;
  // without one the line starts at 0.
  if (items.isEmpty())
    items << InvoiceEditorLine{std::nullopt, coPaymentLineText(prescription->date), 1,
                               args_.coPaymentAmountCents.value_or(0), std::nullopt};
  std::optional<QList<DateTime>> dates = stored ? parseServiceDates(stored->prescriptionDates) : std::nullopt;
  // The default has to be set by hand here: editorDefaultPrescriptionDates takes the day from the
  // state's prescription, which this mode leaves empty.
  if (!dates && prescription->date) dates = QList<DateTime>{prescription->date->dateOnly()};
  InvoiceEditorState::Changes c;
  c.isLoading = false;
  c.invoice = shared(stored);
  c.billableAppointments = EditorAppointments();
  c.items = items;
  c.treatments = liveTreatments();
  c.prescriptionDates = dates;
  c.recipientOverride = stored ? parseRecipientOverride(stored->recipientOverride) : std::nullopt;
  c.readOnly = readOnly;
  emit(withSnapshot(state().copyWith(c)));
  restoreUnsaved();
  watchPatient(patient->id);
}

// Starts a free invoice for a patient. It looks for no stored invoice and begins without
// positions, so the snapshot is that of an empty list. Nothing is awaited, hence a plain method
// and no check for a destroyed view model.
void InvoiceEditorViewModel::loadPatient(qint64 patientId) {
  const std::optional<Patient> patient = sources_.patientRow ? sources_.patientRow(patientId) : std::nullopt;
  if (!patient || patient->deleted) {
    showLoadFailure(QStringLiteral("Patient konnte nicht geladen werden."));
    return;
  }
  const std::optional<Office> office = sources_.office ? sources_.office() : std::nullopt;
  InvoiceEditorState::Changes c;
  c.isLoading = false;
  c.patient = shared(patient);
  c.office = shared(office);
  c.billableAppointments = EditorAppointments();
  c.items = QList<InvoiceEditorLine>();
  c.treatments = liveTreatments();
  emit(withSnapshot(state().copyWith(c)));
  restoreUnsaved();
  watchPatient(patient->id);
}

// Fetches the fee catalogue at most until it is filled, and only when a billable appointment is
// with a Heilpraktiker, since only then are its entries suggested.
QCoro::Task<void> InvoiceEditorViewModel::ensureHeilpraktikerCatalog() {
  if (!state().heilpraktikerCatalog.isEmpty() || !sources_.feeCatalog) co_return;
  const bool needed = std::any_of(state().billableAppointments.begin(), state().billableAppointments.end(),
                                  [](const auto& a) { return a && a->therapist && isHeilpraktiker(*a->therapist); });
  if (!needed) co_return;
  QPointer<InvoiceEditorViewModel> self(this);
  QCoro::Task<QList<HeilpraktikerCatalogEntry>> loading = sources_.feeCatalog();
  QList<HeilpraktikerCatalogEntry> catalogue = co_await std::move(loading);
  if (!self) co_return;
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.heilpraktikerCatalog = std::move(catalogue); })));
}

void InvoiceEditorViewModel::watchPatient(std::optional<qint64> patientId) {
  // A patient who is already being watched is not subscribed to again, which would handle each
  // change twice.
  if (!patientId || watchedPatientId_ == patientId || !sources_.patientWithDetails) return;
  watchedPatientId_ = patientId;
  listen<std::optional<PatientWithDetails>>(
      sources_.patientWithDetails(*patientId), [this](const std::optional<PatientWithDetails>& value) {
        // When the patient can no longer be found, the last one shown stays on the sheet.
        if (!value) return;
        InvoiceEditorState::Changes c;
        c.patient = std::make_shared<const Patient>(value->patient);
        c.patientWithDetails = std::make_shared<const PatientWithDetails>(*value);
        // Replaces the patient only. Positions, recipient and their snapshot are untouched, so a
        // change made elsewhere does not mark the invoice as edited.
        emit(state().copyWith(c));
      },
      [](std::exception_ptr) { log(QStringLiteral("⚠️ InvoiceEditor: Patient nicht lesbar.")); });
}

// ---- positions

bool InvoiceEditorViewModel::refuseReadOnly() {
  // The gate in front of the edits and the save: true means the message has been shown and the
  // caller has to return without a change.
  if (!state().readOnly) return false;
  toast().showPermissionDenied(page(), kIssuedReadOnly);
  return true;
}

void InvoiceEditorViewModel::setLine(const QString& description, qint64 quantity, qint64 unitPriceCents,
                                     std::optional<int> index) {
  if (refuseReadOnly()) return;
  // Qualified because this method's own name hides the free function of the same name. The free
  // function works on a list and returns a new one or a refusal, so a refused edit leaves the
  // state as it was.
  const Result<QList<InvoiceEditorLine>> next = tolvane::setLine(state().items, description, quantity, unitPriceCents, index);
  if (!next) {
    toast().showPermissionDenied(page(), next.error().text);
    return;
  }
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.items = *next; })));
  // Has to follow the emit: keepUnsaved compares the current state with the snapshot and would
  // otherwise judge the lines from before the edit.
  keepUnsaved();
}

void InvoiceEditorViewModel::removeLine(int index) {
  if (refuseReadOnly()) return;
  // The rule may refuse the removal; its text is then shown and the list stays whole.
  const Result<QList<InvoiceEditorLine>> next = tolvane::removeLine(state().items, index);
  if (!next) {
    log(QStringLiteral("🚫 ") + next.error().text);
    toast().showPermissionDenied(page(), next.error().text);
    return;
  }
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.items = *next; })));
  keepUnsaved();
}

QCoro::Task<void> InvoiceEditorViewModel::insertServiceBlock(qint64 blockId) {
  if (refuseReadOnly()) co_return;
  try {
    QList<HeilpraktikerServiceBlockItem> rows;
    if (sources_.serviceBlockItems)
      for (const HeilpraktikerServiceBlockItem& item : sources_.serviceBlockItems(blockId))
        if (!item.deleted) rows << item;
    // Put into the block's own order before inserting, since the lines are appended one by one in
    // this order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    if (rows.isEmpty()) {
      toast().showInfo(page(), QStringLiteral("Der Block enthält keine Positionen."));
      co_return;
    }
    for (const HeilpraktikerServiceBlockItem& row : rows) {
      // The block's row is copied into an appointment item so that its label comes from the same
      // function as other Heilpraktiker lines and reads the same.
      AppointmentHeilpraktikerItem item;
      item.type = row.type;
      item.code = row.code;
      item.name = row.name;
      item.isAnalog = row.isAnalog;
      // Goes through setLine with quantity 1 and no index, so the usual rules apply to each row. A
      // block of three rows emits up to three states, and a row that is refused does not stop the
      // next one.
      setLine(heilpraktikerLineLabel(item), 1, row.priceCents, std::nullopt);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ insertServiceBlock failed: ") + QString::fromUtf8(e.what()));
    toast().showError(page(), QStringLiteral("Leistungsblock konnte nicht eingefügt werden."), std::current_exception());
  }
}

// ---- header values

void InvoiceEditorViewModel::addServiceDate(const DateTime& day) {
  if (refuseReadOnly()) return;
  // The first added day is combined with the derived dates, so these are not lost when the list
  // turns from derived to chosen. The time of day is cut off.
  const QList<DateTime> defaults = editorDefaultServiceDates(state(), noShowsBilledAsAppointments_);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.serviceDates = withDateAdded(state().serviceDates, defaults, day.dateOnly()); })));
}

void InvoiceEditorViewModel::replaceServiceDate(int index, const DateTime& day) {
  if (refuseReadOnly()) return;
  // The index refers to the list as the sheet shows it, chosen or derived. Replacing one day of a
  // derived list therefore stores the whole list as chosen.
  const QList<DateTime> current = editorServiceDates(state(), noShowsBilledAsAppointments_);
  if (index < 0 || index >= current.size()) return;
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.serviceDates = withDateReplaced(current, current, index, day.dateOnly()); })));
}

void InvoiceEditorViewModel::removeServiceDate(int index) {
  if (refuseReadOnly()) return;
  QList<DateTime> current = editorServiceDates(state(), noShowsBilledAsAppointments_);
  if (index < 0 || index >= current.size()) return;
  // Taking out the last day stores an empty list, which is not the same value as none.
  current.removeAt(index);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.serviceDates = current; })));
}

void InvoiceEditorViewModel::addPrescriptionDate(const DateTime& day) {
  if (refuseReadOnly()) return;
  // Works like addServiceDate, starting from the prescription's own day when nothing has been
  // chosen yet.
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.prescriptionDates = withDateAdded(state().prescriptionDates,
                                                             editorDefaultPrescriptionDates(state()), day.dateOnly()); })));
}

void InvoiceEditorViewModel::replacePrescriptionDate(int index, const DateTime& day) {
  if (refuseReadOnly()) return;
  // As with the service dates, the index counts in the list that is shown, which may be the
  // default with its single day.
  const QList<DateTime> current = editorPrescriptionDates(state());
  if (index < 0 || index >= current.size()) return;
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.prescriptionDates = withDateReplaced(current, current, index, day.dateOnly()); })));
}

void InvoiceEditorViewModel::removePrescriptionDate(int index) {
  if (refuseReadOnly()) return;
  QList<DateTime> current = editorPrescriptionDates(state());
  if (index < 0 || index >= current.size()) return;
  // Removing from the default list makes the remaining days the chosen ones, here usually an empty
  // list.
  current.removeAt(index);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.prescriptionDates = current; })));
}

void InvoiceEditorViewModel::setServiceCount(qint64 count) {
  if (refuseReadOnly()) return;
  // A count below 1 takes a set count back; when none is set there is nothing to take back.
  if (count < 1 && !state().serviceCount) return;
  // The rule needs the previous count, and the derived one for when none was set, to know what the
  // positions were based on. With no count set and 6 derived units, entering 8 passes 6 as the
  // derived count and 8 as the new one.
  const ServiceCountChange change =
      withServiceCount(state().items, state().serviceCount,
                       editorDerivedTreatmentCount(state(), noShowsBilledAsAppointments_), count);
  // Lines and count go into one state, so nobody sees the new count beside the old quantities.
  InvoiceEditorState::Changes c;
  c.items = change.lines;
  c.serviceCount = change.serviceCount;
  emit(state().copyWith(c));
  keepUnsaved();
}

// Sets or clears the address the invoice goes to and tells the caller whether it was accepted.
// False comes for a read-only invoice, a status that no longer allows it, or an address the rule
// refuses.
bool InvoiceEditorViewModel::setRecipientOverride(std::optional<RecipientOverride> address) {
  if (refuseReadOnly() || !editorRecipientEditable(state())) return false;
  const Result<std::optional<RecipientOverride>> next = recipientOverrideOf(address, editorDefaultRecipient(state()));
  if (!next) {
    toast().showPermissionDenied(page(), next.error().text);
    return false;
  }
  // The accepted value may itself be none; the default recipient then applies again.
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.recipientOverride = *next; })));
  keepUnsaved();
  return true;
}

// ---- unsaved changes

InvoiceEditorState InvoiceEditorViewModel::withSnapshot(InvoiceEditorState next) {
  // Takes the state by value and records its own positions and recipient as the saved ones.
  // Changes must therefore be applied before the state is passed in.
  next.savedLines = linesSnapshotText(next.items);
  next.savedRecipient = next.recipientOverride;
  return next;
}

// Makes what is shown now the new baseline, so isDirty is false right after it.
void InvoiceEditorViewModel::takeSnapshot() { emit(withSnapshot(state())); }

// Compares positions and recipient with the snapshot. A state that is loading, read-only or
// confirmed for leaving is not dirty whatever it holds, which is also how keepUnsaved is brought
// to drop kept edits.
bool InvoiceEditorViewModel::isDirty() const {
  const InvoiceEditorState& s = state();
  if (s.leaveConfirmed || s.isLoading || s.readOnly) return false;
  return linesSnapshotText(s.items) != s.savedLines || s.recipientOverride != s.savedRecipient;
}

void InvoiceEditorViewModel::confirmLeave() {
  emit(state().copyWith(changes([](InvoiceEditorState::Changes& c) { c.leaveConfirmed = true; })));
  // With leaveConfirmed set isDirty is false, so this call drops the kept edits; they would
  // otherwise come back when the invoice is next opened.
  keepUnsaved();
}

// Brings the store in line with the state: dirty edits are kept, anything else drops the entry.
// Changing a quantity from 1 to 2 keeps the edits, and changing it back to 1 removes them.
// Arguments that give no key are not kept at all.
void InvoiceEditorViewModel::keepUnsaved() {
  const std::optional<QString> key = invoiceEditorUnsavedKey(args_);
  if (!sources_.unsaved || !key) return;
  if (isDirty())
    sources_.unsaved->keep(*key, InvoiceEditorUnsavedEdits{state().items, state().recipientOverride});
  else
    sources_.unsaved->drop(*key);
}

// Puts back the edits of an earlier visit. It has to run after the loader's snapshot and compares
// with the freshly loaded state, so edits that match what is stored by now are dropped without a
// message.
void InvoiceEditorViewModel::restoreUnsaved() {
  const std::optional<QString> key = invoiceEditorUnsavedKey(args_);
  if (!sources_.unsaved || !key) return;
  const std::optional<InvoiceEditorUnsavedEdits> kept = sources_.unsaved->load(*key);
  if (!kept) return;
  // An invoice issued in the meantime is not changed any more.
  if (state().readOnly || kept->lines.isEmpty() ||
      (kept->lines == state().items && kept->recipient == state().recipientOverride)) {
    sources_.unsaved->drop(*key);
    return;
  }
  // Leaves the snapshot alone, so the restored edits are dirty and stay in the store until they
  // are saved or given up.
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) {
    c.items = kept->lines;
    c.recipientOverride = kept->recipient;
  })));
  toast().showInfo(page(), QStringLiteral("Ungespeicherte Änderungen wurden wiederhergestellt."));
}

// ---- writes

bool InvoiceEditorViewModel::refuseIfCancelled(const Invoice& invoice) {
  // An invoice without an id has not been stored, so it cannot have been cancelled.
  if (!invoice.id) return false;
  const std::optional<Invoice> row = sources_.invoiceRow ? sources_.invoiceRow(*invoice.id) : std::nullopt;
  const QList<Invoice> all = sources_.invoices ? sources_.invoices() : QList<Invoice>();
  // Three signs are checked, and one is enough: the copy the editor holds, the row as it is now,
  // and a cancellation invoice that refers to this one. The editor's copy may date from before the
  // cancellation, so it does not suffice alone.
  if (!invoice.isCancelled() && !(row && row->isCancelled()) && !stornoCancelledInvoiceIds(all).contains(*invoice.id))
    return false;
  log(QStringLiteral("⚠️ InvoiceEditor: Schreiben auf stornierte Rechnung %1 verweigert.").arg(*invoice.id));
  toast().showError(page(), kCancelledInvoice);
  return true;
}

std::optional<QString> InvoiceEditorViewModel::addressRefusal() const {
  // Returns the text instead of showing it, because createCheck only collects it while
  // createAndSendInvoice shows it.
  if (editorAddressMissing(state())) return QStringLiteral("Bitte zuerst die Rechnungsadresse eintragen.");
  return std::nullopt;
}

// Checks the positions, writes the draft, marks the no-shows and then takes the new snapshot. True
// means the draft is stored and state().invoice holds the stored row, which createAndSendInvoice
// builds on.
QCoro::Task<bool> InvoiceEditorViewModel::saveInvoiceDraft() {
  if (state().isSaving) co_return false;
  if (refuseReadOnly()) co_return false;
  QList<InvoiceEditorLine> lines;
  // Dunning fees are shown but are not positions of their own, so an invoice with nothing else
  // counts as empty here.
  for (const InvoiceEditorLine& line : state().items)
    if (!isDunningFeeLine(line)) lines << line;
  if (lines.isEmpty()) {
    toast().showPermissionDenied(page(), QString::fromUtf8(kNoLines));
    co_return false;
  }
  if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.description.trimmed().isEmpty(); })) {
    toast().showError(page(), QString::fromUtf8(kLineWithoutDescription));
    co_return false;
  }
  QPointer<InvoiceEditorViewModel> self(this);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.isSaving = true; })));
  // Every refusal after isSaving was set has to call this, or the editor would block further
  // saves.
  const auto stop = [this] { emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.isSaving = false; }))); };
  if (state().invoice && refuseIfCancelled(*state().invoice)) {
    stop();
    co_return false;
  }
  // A copy, not a reference: the emits and awaits below may replace the state, while the raw
  // prescription pointer stays valid through the shared pointer this copy holds.
  const InvoiceEditorState s = state();
  const Prescription* prescription = s.prescription ? s.prescription->prescription.get() : nullptr;
  // The prescription decides on the practice, then the loaded practice, then the first
  // appointment. The patient below follows the prescription first as well, but without one there
  // is nothing to save.
  std::optional<qint64> officeId = prescription ? prescription->officeId : std::nullopt;
  if (!officeId && s.office) officeId = s.office->id;
  if (!officeId && !s.billableAppointments.isEmpty()) officeId = s.billableAppointments.first()->appointment->officeId;
  std::optional<qint64> patientId = prescription ? prescription->patientId : std::nullopt;
  if (!patientId && s.patient) patientId = s.patient->id;
  if (!patientId) {
    toast().showError(page(), QStringLiteral("Patient konnte nicht ermittelt werden."));
    stop();
    co_return false;
  }

  InvoiceDraftInput input;
  input.stored = s.invoice ? std::optional<Invoice>(*s.invoice) : std::nullopt;
  input.fresh.officeId = officeId.value_or(0);
  input.fresh.patientId = *patientId;
  input.fresh.prescriptionId = prescription ? prescription->id : std::nullopt;
  input.fresh.type = newInvoiceTypeOf(args_, prescription != nullptr);
  input.fresh.payerType = newInvoicePayerTypeOf(input.fresh.type, prescription ? prescription->insuredType.value_or(QString()) : QString());
  input.lines = s.items;
  // With a prescription the invoice is linked through prescriptionId; only without one do the
  // notes have to carry the links.
  if (!prescription) input.notes = linksNotes(args_, s);
  QList<DateTime> reference;
  // Counts without the no-show setting, the same selection heldPdfInputs makes, so the stored
  // dates and the drawn document refer to the same appointments. The default dates may include
  // no-shows when the setting is on.
  for (const auto& a : s.billableAppointments)
    if (a && countsAsTreated(a->appointment, false)) reference << a->appointment->start;
  input.serviceDates = serviceDatesColumn(s.serviceCount, s.serviceDates,
                                          editorDefaultServiceDates(s, noShowsBilledAsAppointments_), reference);
  input.prescriptionDates =
      prescriptionDatesColumn(s.prescriptionDates, prescription ? prescription->date : std::nullopt);
  input.serviceCount = s.serviceCount;
  input.recipientOverride = recipientOverrideColumn(s.recipientOverride);

  if (!sources_.saveDraft) {
    toast().showError(page(), QString::fromUtf8(kInvoiceNotSaved));
    stop();
    co_return false;
  }
  QCoro::Task<Result<Invoice>> saving = sources_.saveDraft(std::move(input));
  const Result<Invoice> saved = co_await std::move(saving);
  if (!self) co_return false;
  if (!saved) {
    toast().showError(page(), saved.error().text);
    stop();
    co_return false;
  }

  QList<Appointment> billable;
  for (const auto& a : s.billableAppointments)
    if (a) billable << a->appointment;
  // Done after the save, so a draft that could not be stored leaves the appointments untouched.
  // isSaving is still set, which holds back a second save during this write.
  const QList<qint64> marks =
      noShowAppointmentsToMark(args_.noShowAppointmentId, billable, lines, noShowsBilledAsAppointments_);
  if (!marks.isEmpty() && sources_.markNonBillable) {
    QCoro::Task<void> marking = sources_.markNonBillable(marks);
    co_await std::move(marking);
    if (!self) co_return false;
  }
  const qint64 total = editorTotalCents(lines);
  // A draft may be saved although it could not be sent yet, so the check only changes the message.
  // The total is passed twice because both sides come from the same lines here;
  // createAndSendInvoice passes the stored total instead.
  if (const auto check = presendCheck(total, lines.size(), total))
    toast().showPermissionDenied(page(), QStringLiteral("Rechnungsentwurf gespeichert. ") + *check);
  else
    toast().showInfo(page(), QStringLiteral("Rechnungsentwurf gespeichert."));
  InvoiceEditorState::Changes c;
  c.isSaving = false;
  c.invoice = std::make_shared<const Invoice>(*saved);
  // The saved state becomes the baseline first; the keepUnsaved that follows then finds nothing
  // dirty and drops the kept edits.
  emit(withSnapshot(state().copyWith(c)));
  keepUnsaved();
  co_return true;
}

// The positions' own refusal ("Die Rechnung hat keine Positionen.", every
// position at 0,00 €): the issue would stop at it after the question, so it
// is said before anything is asked or written.
std::optional<QString> InvoiceEditorViewModel::positionsRefusal() const {
  QList<InvoiceEditorLine> lines;
  for (const InvoiceEditorLine& line : state().items)
    if (!isDunningFeeLine(line)) lines << line;
  const qint64 total = editorTotalCents(lines);
  // The count and total leave out dunning fees, so an invoice cannot pass on the strength of a fee
  // alone.
  if (const auto check = presendCheck(total, lines.size(), total))
    return *check + QStringLiteral(" Die Rechnung wurde nicht versendet.");
  return std::nullopt;
}

// Gathers what to tell the user before the invoice is created, without showing or writing
// anything. There is one refusal at most, the address before the positions, while the warnings are
// collected in full. Lines of 1 × 50,00 € and 1 × 0,00 € give the warning about the price but not
// the one about the total, which is 50,00 €.
InvoiceEditorViewModel::CreateCheck InvoiceEditorViewModel::createCheck() const {
  CreateCheck check;
  check.refusal = addressRefusal();
  if (!check.refusal) check.refusal = positionsRefusal();
  const InvoiceEditorState& s = state();
  if (editorTotalCents(s.items) == 0) check.warnings << QStringLiteral("der Gesamtbetrag ist 0 €");
  if (std::any_of(s.items.begin(), s.items.end(), [](const auto& l) { return l.unitPriceCents == 0; }))
    check.warnings << QStringLiteral("mindestens eine Position hat 0 € Preis");
  if (std::any_of(s.items.begin(), s.items.end(), [](const auto& l) { return l.quantity == 0; }))
    check.warnings << QStringLiteral("mindestens eine Position hat Anzahl 0");
  // Asked only of an invoice opened for a patient, since there is no prescription to take the date
  // from.
  if (args_.manualPatientId && editorPrescriptionDates(s).isEmpty())
    check.warnings << QStringLiteral("es ist kein Rezeptdatum angegeben");
  // The sheet then shows no payable code: the patient cannot pay by scanning it.
  if (practiceSheetTexts(s.office.get()).sampleIban) check.warnings << QStringLiteral("die Bankverbindung der Praxis fehlt");
  return check;
}

// Saves the draft, has it numbered and sent, and shows the result. The checks run before the save,
// so a refusal writes nothing. False after the number was given does not mean the invoice is still
// a draft; the state's readOnly tells that.
QCoro::Task<bool> InvoiceEditorViewModel::createAndSendInvoice() {
  if (state().isSaving) co_return false;
  if (const auto refusal = addressRefusal()) {
    toast().showPermissionDenied(page(), *refusal);
    co_return false;
  }
  if (const auto refusal = positionsRefusal()) {
    toast().showPermissionDenied(page(), *refusal);
    co_return false;
  }
  QPointer<InvoiceEditorViewModel> self(this);
  QCoro::Task<bool> saving = saveInvoiceDraft();
  // The await comes first in the condition, so `self` is tested after the save and not before it.
  // saveInvoiceDraft has already shown its own refusal.
  if (!co_await std::move(saving) || !self) co_return false;
  const Shared<Invoice> invoice = state().invoice;
  if (!invoice || !invoice->id) {
    toast().showError(page(), QStringLiteral("Rechnung konnte nicht finalisiert werden."));
    co_return false;
  }
  QList<InvoiceEditorLine> lines;
  for (const InvoiceEditorLine& line : state().items)
    if (!isDunningFeeLine(line)) lines << line;
  // Checked again because the first check knew only the editor's lines; this one sets the total
  // that was actually stored against them.
  if (const auto check = presendCheck(invoice->totalCents, lines.size(), editorTotalCents(lines))) {
    toast().showPermissionDenied(page(), *check + QStringLiteral(" Die Rechnung wurde nicht versendet."));
    co_return false;
  }
  if (!sources_.issue) {
    toast().showError(page(), QStringLiteral("Rechnungsnummer konnte nicht vergeben werden."));
    co_return false;
  }
  // saveInvoiceDraft has cleared the flag at its end, so it is set anew for the time of the issue.
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.isSaving = true; })));
  const InvoiceEditorState& s = state();
  InvoiceIssueRequest request;
  request.invoiceId = *invoice->id;
  request.prescriptionId = args_.prescriptionId;
  request.accidentInsurer = s.accidentInsurer || (s.prescription && s.prescription->prescription->accidentInsurerId);
  // The override's name comes first, then the accident insurer's. Empty means neither is set and
  // the letter goes to the patient.
  request.letterRecipientName = s.recipientOverride ? s.recipientOverride->name.trimmed()
                                : s.accidentInsurer ? s.accidentInsurer->name.trimmed()
                                                    : QString();
  request.patientName = s.patient ? patientFullName(*s.patient) : QString();
  // Takes the plain patient and falls back to the one inside the details; with neither, the names
  // stay as the request's defaults.
  if (const Patient* p = s.patient ? s.patient.get() : s.patientWithDetails ? &s.patientWithDetails->patient : nullptr) {
    request.recipientFirstName = p->firstName;
    request.recipientLastName = p->lastName;
  }
  request.held = heldPdfInputs(s, *invoice);
  // Shared with the callback, which may run while this coroutine is suspended. It captures nothing
  // of the view model, so it can still be called when that is gone.
  const auto numbered = std::make_shared<std::optional<QString>>();
  request.onNumbered = [numbered](const QString& number) { *numbered = number; };
  QCoro::Task<Result<QString>> issuing = sources_.issue(std::move(request));
  const Result<QString> issued = co_await std::move(issuing);
  if (!self) co_return false;

  // Whatever happened after the number, the invoice is issued now (or was
  // left a draft when it got none): show it as it is stored.
  InvoiceEditorState::Changes c;
  c.isSaving = false;
  // The row is read back because the issue changed it behind the editor. Without a row, `c`
  // carries no invoice and the state keeps the one it has, unless a number arrived.
  if (const std::optional<Invoice> row = sources_.invoiceRow ? sources_.invoiceRow(*invoice->id) : std::nullopt) {
    c.invoice = std::make_shared<const Invoice>(*row);
    c.readOnly = row->isIssuedOrPaid();
  }
  if (*numbered) {
    // Numbered means issued, though the local row may not know it yet: the
    // editor shows the number the list and the paper show, and no longer
    // offers to issue it again.
    Invoice shown = c.invoice ? **c.invoice : *invoice;
    // A number already in the row wins; the reported one only fills a blank. A row still a draft
    // with a blank number is thus shown as issued with the number from the callback.
    if (shown.publicInvoiceNumber.value_or(QString()).trimmed().isEmpty()) shown.publicInvoiceNumber = **numbered;
    if (!shown.isIssuedOrPaid()) shown.status = QStringLiteral("issued");
    c.invoice = std::make_shared<const Invoice>(shown);
    c.readOnly = true;
  }
  if (!issued) {
    // An error without text is not shown, but the state is emitted in either case: it clears
    // isSaving and, if a number was given, locks the invoice.
    if (!issued.error().text.isEmpty()) toast().showError(page(), issued.error().text);
    emit(state().copyWith(c));
    co_return false;
  }
  toast().showInfo(page(), *issued);
  // Set even if the row could not be read back. leaveConfirmed lets the user close the editor
  // without being asked, and makes the keepUnsaved below drop the kept edits.
  c.readOnly = true;
  c.leaveConfirmed = true;
  emit(state().copyWith(c));
  keepUnsaved();
  std::optional<qint64> coPayment = args_.coPaymentPrescriptionId;
  // The route names the co-payment's prescription when the editor was opened for it; an invoice
  // opened another way has it in its notes.
  if (!coPayment && invoice->isCoPayment()) coPayment = InvoiceLinks::parse(invoice->notes).coPaymentPrescriptionId;
  if (coPayment && sources_.noteCoPaymentRequestSent) {
    QCoro::Task<void> noting = sources_.noteCoPaymentRequestSent(*coPayment);
    // Last step, after the state is final. No member is used once it returns, so no further check
    // of `self` is needed.
    co_await std::move(noting);
  }
  co_return true;
}

QCoro::Task<bool> InvoiceEditorViewModel::closePrescriptionWithoutInvoice() {
  // Works only where the state holds a prescription. The co-payment mode leaves it empty, so the
  // call returns false there without a message.
  if (!state().prescription || !state().prescription->prescription->id || state().isSaving) co_return false;
  QPointer<InvoiceEditorViewModel> self(this);
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) { c.isSaving = true; })));
  bool closed = false;
  if (sources_.closePrescription) {
    QCoro::Task<bool> closing = sources_.closePrescription(*state().prescription->prescription->id);
    closed = co_await std::move(closing);
  }
  // Returns the real outcome even if the editor has been closed meanwhile, as the write has taken
  // place regardless.
  if (!self) co_return closed;
  if (closed)
    toast().showInfo(page(), QString::fromUtf8(kPrescriptionClosed));
  else
    toast().showError(page(), QString::fromUtf8(kPrescriptionNotClosed));
  emit(state().copyWith(changes([&](InvoiceEditorState::Changes& c) {
    c.isSaving = false;
    // Only a prescription that was really closed lets the editor be left without a question; after
    // a failure the edits stay as they are.
    if (closed) c.leaveConfirmed = true;
  })));
  // Drops the kept edits, since leaveConfirmed is set by now and there will be no invoice to
  // continue them in.
  if (closed) keepUnsaved();
  co_return closed;
}

}  // namespace tolvane
