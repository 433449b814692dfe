/*
 * Runs the patient page: it ties data feeds and writes to a form of text fields and a published
 * state. sourcesFrom turns the service locator into optional callbacks, the constructor fills the
 * form, and start() opens the feeds. A feed handler copies the state, changes its part and
 * publishes the copy, while the text fields report back through their change signals. Coroutines
 * that touch the page after a wait first check that it still exists. Feeds bound to one patient
 * need a stored id, so a new patient gets them through adoptSavedPatient.
 */
#include "patients/detail/PatientDetailViewModel.h"

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "hooks/QuestionnaireStart.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/repositories/WeakEntityWatch.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/PatientDocuments.h"
#include "db/AppDatabase.h"
#include "db/TableDaos.h"
#include "model/InsurerNames.h"
#include "data/readmodels/PatientReadModels.h"
#include "patients/PatientLocality.h"
#include "patients/detail/FocusTarget.h"
#include "patients/PatientFieldVocabulary.h"
#include "shell/PatientRecordViews.h"
#include "patients/detail/PatientDetailRules.h"
#include "patients/detail/ScanPrefill.h"
#include "ui/address/AddressService.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/NameCompletion.h"
#include "ui/Launch.h"

#include <QDate>
#include <QPointer>
#include <QTimer>

namespace tolvane::patients {

namespace {

// In milliseconds, handed to runAfterFrame by start() for the first focus request.
constexpr int kFirstFocusDelayMs = 300;

// Turns a const member function such as PainAreaDao::watchByPatientId into a callback that takes
// only the patient id. R and T are both deduced from the arguments, so the method must belong to
// the owner's own type.
template <class T, class R>
std::function<Stream<T>(qint64)> byPatientOf(const std::shared_ptr<R>& owner, Stream<T> (R::*watch)(qint64) const) {
  // Only a weak reference is captured, so a stored callback does not keep the owner alive. The
  // lock happens on the call: if the owner is gone by then, the caller gets an empty stream
  // instead of a failure.
  std::weak_ptr<R> weak = owner;
  return [weak, watch](qint64 id) {
    if (auto r = weak.lock()) return ((*r).*watch)(id);
    return Stream<T>::empty();
  };
}



}  // namespace

namespace {

using Sources = PatientDetailViewModel::Sources;

// The drafts, the profile picture and the patient's prescriptions and appointments.
void addRecordSources(Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<db::AppDatabase>()) s.drafts = patientFormDrafts(locator.get<db::AppDatabase>());
  if (locator.isRegistered<shell::PatientRecordViews>()) {
    // The records keep the profile picture beside the patient's media.
    std::weak_ptr<shell::PatientRecordViews> views = locator.get<shell::PatientRecordViews>();
    // This lambda is not itself a coroutine. It passes on the task of the service, and for a
    // service that is gone it starts a small coroutine without captures that answers nullopt. That
    // matters because a coroutine lambda keeps its captures in the closure object, not in the
    // coroutine frame. The write callbacks below follow the same pattern.
    s.uploadAvatar = [views](qint64 officeId, qint64 patientId, QByteArray picture,
                             QString previousUrl) -> QCoro::Task<std::optional<QString>> {
      const auto v = views.lock();
      if (!v) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
      return v->uploadAvatar(officeId, patientId, std::move(picture), std::move(previousUrl));
    };
    // A service that is gone answers false, which deleteAvatar reports just like a refused
    // removal.
    s.removeAvatar = [views](qint64 officeId, qint64 patientId, QString currentUrl) -> QCoro::Task<bool> {
      const auto v = views.lock();
      if (!v) return []() -> QCoro::Task<bool> { co_return false; }();
      return v->removeAvatar(officeId, patientId, std::move(currentUrl));
    };
  }
  if (locator.isRegistered<PrescriptionRepository>()) {
    std::weak_ptr<PrescriptionRepository> weak = locator.get<PrescriptionRepository>();
    // Two stages of absence are kept apart: a repository that was not registered leaves the
    // callback empty, so no feed is opened, while one that has since been destroyed yields an
    // empty stream.
    s.prescriptions = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchByPatient(id);
      return Stream<PrescriptionItems>::empty();
    };
  }
  if (locator.isRegistered<AppointmentRepository>()) {
    std::weak_ptr<AppointmentRepository> weak = locator.get<AppointmentRepository>();
    s.appointments = [weak](qint64 id) {
      if (auto r = weak.lock()) return r->watchAppointmentsOfPatient(id);
      return Stream<AppointmentItems>::empty();
    };
  }
}

// The lists the page shows and the writes it makes through the entity repository.
void addEntitySources(Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    // These feeds deliver rows without regard to the patient. Invoices, mails and referrals are
    // narrowed to the page's patient in the watch methods; documents, forms and therapists are not
    // narrowed by patient at all.
    s.invoices = watchAllWhileAlive<Invoice>(weak);
    s.sentEmails = watchAllWhileAlive<SentEmail>(weak);
    s.referrals = watchAllWhileAlive<PatientReferral>(weak);
    s.officeDocuments = watchAllWhileAlive<OfficeDocument>(weak);
    s.anamnesisForms = watchAllWhileAlive<AnamnesisForm>(weak);
    s.therapists = watchAllWhileAlive<Therapist>(weak);
    s.patients = watchAllWhileAlive<Patient>(weak);
    // The plain field write, used for the settings sheet and for a proposed availability. Accepted
    // proposals go through the variant with headers below.
    s.updatePatientFields = [weak](qint64 id, Json fields) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateFields<Patient>(id, std::move(fields));
    };
    s.updatePatientFieldsWithHeaders = [weak](qint64 id, Json fields, HeaderList headers) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateFieldsWithHeaders<Patient>(id, std::move(fields), std::move(headers));
    };
    s.updateSignatureFields = [weak](qint64 id, Json fields) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateFields<PatientSignature>(id, std::move(fields));
    };
    s.updateReferralFields = [weak](qint64 id, Json fields) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->updateFields<PatientReferral>(id, std::move(fields));
    };
    s.addComplaints = ownedCoroutine([weak](QList<PainArea> rows) -> QCoro::Task<QList<PainArea>> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<QList<PainArea>> { co_return QList<PainArea>{}; }();
      return r->addAll<PainArea>(std::move(rows));
    });
    // nullopt covers the repository being gone; otherwise the result of the add is passed on as it
    // comes.
    s.addPatient = [weak](Patient row) -> QCoro::Task<std::optional<Patient>> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<std::optional<Patient>> { co_return std::nullopt; }();
      return r->add<Patient>(std::move(row));
    };
    s.softDeletePatient = [weak](qint64 id) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->softDelete<Patient>(id);
    };
    // The loader is looked up on the call, not when the sources are built. A repository that is
    // gone and a table without a loader both end in the same answer, false.
    s.reloadSignatures = [weak]() -> QCoro::Task<bool> {
      auto r = weak.lock();
      const auto load = r ? r->tableLoader(QString::fromLatin1(PatientSignature::kTable)) : nullptr;
      if (!load) return []() -> QCoro::Task<bool> { co_return false; }();
      return load();
    };
    if (locator.isRegistered<BackendClient>()) {
      std::weak_ptr<BackendClient> client = locator.get<BackendClient>();
      // Unlike the callbacks around it, this lambda is a coroutine and has captures, which live in
      // the closure and would be gone if the closure ended before the coroutine did. It is
      // therefore wrapped in ownedCoroutine.
      s.fileDocument = ownedCoroutine([weak, client](qint64 officeId, qint64 patientId, QByteArray pdf, QString title,
                                                     QString note) -> QCoro::Task<bool> {
        // Both locks are locals of the coroutine, so the repository and the client stay alive
        // across the wait below, where they are passed by reference.
        auto r = weak.lock();
        auto c = client.lock();
        if (!r || !c) co_return false;
        const std::optional<PatientImage> stored = co_await storePatientDocument(
            *c, *r, officeId, patientId, std::move(pdf), std::move(title), std::move(note));
        // The caller learns only whether a row was stored; the stored row itself is dropped.
        co_return stored.has_value();
      });
    }
    s.addSignatures = [weak](QList<PatientSignature> rows) -> QCoro::Task<QList<PatientSignature>> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<QList<PatientSignature>> { co_return QList<PatientSignature>{}; }();
      return r->addAll<PatientSignature>(std::move(rows));
    };
  }
}

// The patient's and the signatures' rows in the local file.
void addLocalRowSources(Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<db::PatientDao>()) {
    std::weak_ptr<db::PatientDao> weak = locator.get<db::PatientDao>();
    // Without the table object the call does nothing and reports nothing, so the caller cannot
    // tell a skipped write from a done one.
    s.storePatientLocally = [weak](const Patient& row) {
      if (auto dao = weak.lock()) dao->insertOrReplace(row);
    };
    s.readPatientLocally = [weak](qint64 id) -> std::optional<Patient> {
      const auto dao = weak.lock();
      if (!dao) return std::nullopt;
      // Deleted rows are searched too, so a result here does not mean the patient is still active.
      const QList<Patient> rows = dao->findByIdsIncludingDeleted({id});
      if (rows.isEmpty()) return std::nullopt;
      return rows.first();
    };
  }
  if (locator.isRegistered<db::PatientSignatureDao>()) {
    std::weak_ptr<db::PatientSignatureDao> weak = locator.get<db::PatientSignatureDao>();
    s.storeSignatureLocally = [weak](const PatientSignature& row) {
      if (auto dao = weak.lock()) dao->insertOrReplace(row);
    };
    // Reads the whole table and filters by patient in memory. It gives the rows of the moment; the
    // feed that follows later changes is s.signatures.
    s.readSignatures = [weak](qint64 patientId) {
      QList<PatientSignature> rows;
      if (auto dao = weak.lock())
        for (const PatientSignature& r : dao->findAll())
          if (r.patientId == patientId) rows << r;
      return rows;
    };
  }
}

// The practice's logo and the appointment overview's outputs, the therapists and the
// locality look-up.
void addOutputSources(Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<BackendClient>()) {
    // A QPointer does not own the client and turns null when the client is destroyed. The callback
    // hands it on as a QPointer, so the receiver can still check it.
    QPointer<BackendClient> client(locator.get<BackendClient>().get());
    s.officeLogo = [client](QString url) { return downloadOfficeLogo(client, std::move(url)); };
  }
  {
    // The overview's paper, file and printer as every page that offers it has them.
    AppointmentOverviewOutputs outputs = AppointmentOverviewOutputs::standard();
    // These two overwrite entries of the standard outputs, so they have to come after standard().
    // The block runs without a registration check, which means the overview outputs are set even
    // where no backend client is registered.
    outputs.keepPaperFormat = paperFormatKeeper(locator);
    outputs.loadLogo = paperLogoLoader(locator);
    s.overviewOutputs = std::move(outputs);
    ServiceLocator* where = &locator;
    s.sendAppointmentsMail = [where](qint64 patientId) { return sendAppointmentOverviewMail(*where, patientId); };
  }
  if (locator.isRegistered<db::TherapistDao>()) {
    std::weak_ptr<db::TherapistDao> weak = locator.get<db::TherapistDao>();
    // A one-time read, in contrast to the s.therapists feed. With the table object gone the list
    // is empty, which looks the same as a practice without therapists.
    s.loadTherapists = [weak] {
      auto dao = weak.lock();
      return dao ? dao->findAll() : QList<Therapist>{};
    };
  }
  if (locator.isRegistered<PatientRepository>()) {
    std::weak_ptr<PatientRepository> weak = locator.get<PatientRepository>();
    s.lookupLocality = [weak](std::optional<Patient> stored, QString zip) -> QCoro::Task<std::optional<QString>> {
      return lookupLocalityForZip(weak.lock().get(), std::move(stored), std::move(zip));
    };
  }
}

// The patient's own rows of the local tables, as they change.
void addPatientTableWatches(Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<db::PainAreaDao>())
    s.painAreas = byPatientOf(locator.get<db::PainAreaDao>(), &db::PainAreaDao::watchByPatientId);
  if (locator.isRegistered<db::ExaminationDao>())
    s.examinations = byPatientOf(locator.get<db::ExaminationDao>(), &db::ExaminationDao::watchByPatientId);
  if (locator.isRegistered<db::PatientImageDao>())
    s.media = byPatientOf(locator.get<db::PatientImageDao>(), &db::PatientImageDao::watchByPatientId);
  if (locator.isRegistered<db::PatientSignatureDao>()) {
    // The three signature feeds share one table object and differ only in the watch method: the
    // patient's signatures, the pending questionnaires and the pending complaint proposals.
    auto dao = locator.get<db::PatientSignatureDao>();
    s.signatures = byPatientOf(dao, &db::PatientSignatureDao::watchByPatientId);
    s.pendingQuestionnaires = byPatientOf(dao, &db::PatientSignatureDao::watchPendingQuestionnaires);
    s.pendingComplaintProposals = byPatientOf(dao, &db::PatientSignatureDao::watchPendingComplaintProposals);
  }
}

// Who is signed in, what they may do, and the practice with its address look-up.
void addSessionSources(Sources& s, ServiceLocator& locator) {
  if (locator.isRegistered<access::PermissionService>()) {
    std::weak_ptr<access::PermissionService> weak = locator.get<access::PermissionService>();
    // A service that was never registered leaves the callback empty, and then the state keeps its
    // default, in which deleting records is allowed.
    s.permissions = [weak] {
      if (auto r = weak.lock()) return r->permissionsStream();
      return Stream<RolePermissions>::empty();
    };
  }
  if (locator.isRegistered<access::AccessSessionService>()) {
    // The lambda tests the QPointer on the call, so a destroyed service yields an empty stream. As
    // no event arrives then, isTherapistAccess stays as it was.
    QPointer<access::AccessSessionService> service(locator.get<access::AccessSessionService>().get());
    s.access = [service] { return service ? service->changes() : Stream<access::ActiveAccess>::empty(); };
  }
  if (locator.isRegistered<OfficeService>()) {
    QPointer<OfficeService> service(locator.get<OfficeService>().get());
    s.office = [service] { return service ? service->watchOffice() : Stream<std::optional<Office>>::empty(); };
    // nullopt means that the service is gone or that it has no current practice to name; callers
    // cannot tell the two apart.
    s.currentOfficeId = [service]() -> std::optional<qint64> {
      if (!service) return std::nullopt;
      return service->currentOfficeId();
    };
  }
  // Kept as handed over by the locator and used without a lock. When it is not registered, the
  // page runs without locality and street look-up, because the listeners and feeds for it are not
  // attached.
  if (locator.isRegistered<ui::AddressService>()) s.address = locator.get<ui::AddressService>();
  if (locator.isRegistered<ui::FirstNameSource>()) s.firstNames = locator.get<ui::FirstNameSource>();
  s.waitingMails = mails::defaultWaitingMailPorts(locator);
}

}  // namespace

// Collects what the locator has registered. A service that is missing leaves its callback empty,
// and the view model tests for that before use, so the page also works with a partial set, for
// example one with only a few callbacks filled in by hand. The helpers fill different members, so
// their order does not matter.
PatientDetailViewModel::Sources PatientDetailViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  addRecordSources(s, locator);
  addEntitySources(s, locator);
  addLocalRowSources(s, locator);
  addOutputSources(s, locator);
  addPatientTableWatches(s, locator);
  addSessionSources(s, locator);
  return s;
}

// Builds the form in a fixed order: create the inputs, publish the first state, fill the fields,
// attach the listeners, then start keeping drafts. Filling before attaching means the first values
// do not set off suggestions, address look-ups or draft writes. No feed is opened here; that waits
// for start().
PatientDetailViewModel::PatientDetailViewModel(PatientDetailArgs args, Sources sources, ServiceLocator& locator)
    : BaseViewModel(PatientDetailState{}, locator.get<ui::ToastService>()), sources_(std::move(sources)), focusPhone_(args.focusPhone) {
  // controller() and focusTarget() dereference these slots without a check, so they have to be
  // filled before anything else in the constructor runs.
  for (auto& input : inputs_) input = std::make_unique<ui::TextController>();
  for (auto& target : focus_) target = std::make_unique<FocusTarget>();

  PatientDetailState initial;
  initial.selectedTab = args.initialTab;
  initial.patient = args.patient;
  // A new patient opens in edit mode because there is nothing to read yet. A stored one does so
  // only when the page was opened to complete the phone number.
  initial.patientEditMode = !args.patient || args.focusPhone;
  // The fill steps below copy the current state and publish it again, so tab, patient and edit
  // mode have to be in place first.
  emit(initial);

  if (!args.patient) {
    // Drops a locality still chosen in the address service, so that an address picked earlier does
    // not carry over into the new patient's form.
    if (sources_.address) sources_.address->selectLocality(std::nullopt);
    for (PatientTextField f : {PatientTextField::zip, PatientTextField::city, PatientTextField::street,
                               PatientTextField::houseNumber})
      controller(f).clear();
    bool handedPatient = false;
    if (args.prefilledScanData && args.prefilledScanData->is_object()) {
      // A copy, because entries are taken out of it step by step. What is left at the end is
      // treated as plain form values.
      Json values = *args.prefilledScanData;
      const auto scan = values.find("_prescription_scan");
      // The raw scan is set aside and removed, so prefillFromScan below does not see it among the
      // form values. An entry that is not an object is removed as well, but not kept.
      if (scan != values.end()) {
        if (scan->is_object()) prescriptionScanData_ = *scan;
        values.erase("_prescription_scan");
      }
      // What the wizard had taken, every field of it, and its slot.
      const WizardHandOver handOver = takeWizardHandOver(values);
      // The handed-over patient fills the whole form first and the remaining scan values are
      // applied after it, so where both name a field the scan value stands.
      if (handOver.patient) fillFromPatient(PatientWithDetails{*handOver.patient, nullptr, nullptr});
      handedPatient = handOver.patient.has_value();
      if (handOver.slotStart) handedSlot_ = std::pair{*handOver.slotStart, handOver.slotTherapistId};
      if (!values.empty()) prefillFromScan(values);
    }
    // The names as typed in their two fields come with a handed-over patient.
    if (args.initialSearchName && !handedPatient) {
      // When the search text gives no name, both fields stay empty. With a handed-over patient
      // this step is left out, since it would replace the names just filled in.
      if (const auto name = splitSearchName(*args.initialSearchName)) {
        controller(PatientTextField::firstName).setText(name->firstName);
        controller(PatientTextField::lastName).setText(name->lastName);
      }
    }
    // On an empty row: the form as a change of nothing (no practice asked for).
    newPatientBaseline_ = patientFromForm(std::nullopt, Patient{});
  } else {
    fillFromPatient(*args.patient);
  }
  // Comes after the form is filled. Attached earlier, the listeners would treat the stored values
  // as typing and would, for instance, ask for street suggestions at once.
  attachInputListeners();
  // What is typed from here on is kept until it is saved or discarded; a
  // page handed values to show never takes earlier kept edits back over them.
  draftBase_ = formValues();
  // A stored patient may take back kept edits in any case. A new one may do so only if the page
  // got neither scan data nor a search name.
  mayRestoreDraft_ = args.patient || (!args.prefilledScanData && !args.initialSearchName);
  // Both the text fields and the published state hold parts of the form, such as the title or the
  // birth date in the state, so a change in either one leads to keepDraft.
  for (auto& input : inputs_) connect(input.get(), &ui::TextController::changed, this, [this] { keepDraft(); });
  connect(this, &ui::ViewModelBase::changed, this, [this] { keepDraft(); });
}

PatientDetailViewModel::~PatientDetailViewModel() = default;

void PatientDetailViewModel::dispose() {
  ViewModelBase::dispose();
}

// The enumerator is the index into inputs_, so the array needs a slot for each value of
// PatientTextField. The reference stays valid as long as the view model does, because the inputs
// are created once in the constructor.
ui::TextController& PatientDetailViewModel::controller(PatientTextField field) const {
  return *inputs_[std::size_t(field)];
}

FocusTarget& PatientDetailViewModel::focusTarget(PatientFocus target) const {
  return *focus_[std::size_t(target)];
}

QString PatientDetailViewModel::text(PatientTextField field) const {
  return controller(field).text();
}

// Empty in two cases: there is no patient yet, or the patient has no id. The per-patient feeds use
// this as their gate.
std::optional<qint64> PatientDetailViewModel::patientId() const {
  return state().patient ? state().patient->patient.id : std::nullopt;
}

void PatientDetailViewModel::setSelectedTab(int tab) {
  update([tab](PatientDetailState& s) { s.selectedTab = tab; });
}

// Runs a task once the page has had time to draw. The task usually captures the bare view model,
// so it is wrapped in a guard that drops it when the view model has been destroyed or disposed in
// the meantime.
void PatientDetailViewModel::runAfterFrame(int delayMs, std::function<void()> task) {
  QPointer<PatientDetailViewModel> self(this);
  auto guarded = [self, task = std::move(task)] {
    if (self && !self->isDisposed()) task();
  };
  // A supplied scheduler takes over completely, including how the delay is honoured. The guard
  // around the task stays in place either way.
  if (sources_.afterFrame) {
    sources_.afterFrame(delayMs, std::move(guarded));
    return;
  }
  // The page is drawn on the next turn of the event loop; a zero-delay
  // single shot runs after it.
  QTimer::singleShot(delayMs, this, std::move(guarded));
}

void PatientDetailViewModel::publish(PatientDetailState next) {
  emit(std::move(next));
}


void PatientDetailViewModel::showError(const QString& text) {
  toast().showError(page(), text);
}

// Opens one feed. A failing stream is treated in one of three ways: with a text it shows a toast,
// with ignoreErrors it is swallowed, and with neither an empty handler is passed on to listen. If
// a text is given, ignoreErrors has no effect.
template <class T>
void PatientDetailViewModel::follow(const std::function<Stream<T>()>& source, std::function<void(const T&)> onData,
                                std::optional<QString> errorToast, bool ignoreErrors) {
  // An empty source is an ordinary case: the service was not registered, and the matching part of
  // the state keeps its default. Feeds are also not opened on a disposed page.
  if (!source || isDisposed()) return;
  std::function<void(std::exception_ptr)> onError;
  if (errorToast) {
    QPointer<PatientDetailViewModel> self(this);
    onError = [self, text = *errorToast](std::exception_ptr) {
      if (self) self->showError(text);
    };
  } else if (ignoreErrors) {
    // The page shows these rows as extras; a failed read leaves the last ones.
    onError = [](std::exception_ptr) {};
  }
  listen(source(), std::move(onData), std::move(onError));
}

// ---- start and the feeds

void PatientDetailViewModel::start() {
  // Makes a second call harmless; without it, each feed would be opened twice. adoptSavedPatient
  // reads the same flag to decide whether it has to open feeds itself.
  if (started_ || isDisposed()) return;
  started_ = true;
  // Comes before the focus choice and the feeds, so both already meet the form with the kept edits
  // in it.
  restoreDraft();
  if (!state().patient) {
    runAfterFrame(kFirstFocusDelayMs, [this] {
      // Read inside the delayed task, so names typed or restored by then count. With "Anna" and
      // "Berg" the focus goes to the email field; with "Anna" and only blanks as last name it goes
      // to the first name.
      const bool named = !text(PatientTextField::firstName).trimmed().isEmpty() &&
                         !text(PatientTextField::lastName).trimmed().isEmpty();
      focusTarget(named ? PatientFocus::email : PatientFocus::firstName).request();
    });
  } else if (focusPhone_) {
    runAfterFrame(kFirstFocusDelayMs, [this] { focusTarget(PatientFocus::phoneNumber).request(); });
  }

  // For a new patient these calls return at once because there is no id. The feeds from the
  // therapists on, apart from watchPatientRow, do not depend on the patient.
  watchPatientPrescriptions();
  watchPatientAppointments();
  watchPatientInvoices();
  watchPatientMessages();
  watchPatientComplaints();
  watchPatientReferrals();
  watchPatientRecords();
  follow<QList<Therapist>>(sources_.therapists, [this](const QList<Therapist>& t) { onTherapists(t); },
                           QStringLiteral("Fehler beim Laden der Therapeuten."));
  watchPatientRow();
  follow<RolePermissions>(
      sources_.permissions,
      [this](const RolePermissions& p) {
        // Until the first event the state allows deleting, so the page may offer it briefly to
        // someone whose role does not include it.
        const bool can = permissionSetContains(p, OfficePermission::deleteRecords);
        update([can](PatientDetailState& s) { s.canDeleteRecords = can; });
      },
      std::nullopt);
  follow<access::ActiveAccess>(
      sources_.access,
      [this](const access::ActiveAccess& a) {
        // Only the therapist role sets the flag; any other role, and the time before the first
        // event, leaves it false.
        const bool therapist = access::roleOfAccess(a) == UserRole::therapist;
        update([therapist](PatientDetailState& s) { s.isTherapistAccess = therapist; });
      },
      std::nullopt);
  if (sources_.address) {
    // No error handlers: the lookup never fails (it answers empty lists).
    listen(sources_.address->watchSuggestions(),
           std::function<void(const QList<ui::PostalLocality>&)>(
               [this](const QList<ui::PostalLocality>& l) { onLocalities(l); }));
    listen(sources_.address->streetSuggestionStream(),
           std::function<void(const QList<ui::StreetSuggestion>&)>(
               [this](const QList<ui::StreetSuggestion>& s) { onStreets(s); }));
  }
  follow<std::optional<Office>>(sources_.office, [this](const std::optional<Office>& o) { onOffice(o); },
                                std::nullopt);
}

// The per-patient part of start(), for a patient who got an id while the page was open. The
// therapists, permissions, access, address and practice feeds are left out, since start() has
// already opened them and a second subscription would handle their events twice.
void PatientDetailViewModel::watchPatientFeeds() {
  watchPatientPrescriptions();
  watchPatientAppointments();
  watchPatientInvoices();
  watchPatientMessages();
  watchPatientComplaints();
  watchPatientReferrals();
  watchPatientRecords();
  watchPatientRow();
}

// Takes over the row as saved. A result without a patient or without an id changes nothing.
void PatientDetailViewModel::adoptSavedPatient(std::shared_ptr<const PatientWithDetails> saved) {
  if (!saved || !saved->patient.id) return;
  // Has to be read before the new state is published, because afterwards patientId() already
  // answers with the saved id and a first save could not be recognised.
  const bool first = !patientId();
  auto s = current();
  formBase_ = saved->patient;  // what the form shows now is this row
  s.patient = std::move(saved);
  publish(std::move(s));
  // Feeds are opened only on the first save; a later save finds them running. If start() has not
  // run yet, it will open them itself with the id now known.
  if (first && started_) watchPatientFeeds();
}

void PatientDetailViewModel::watchPatientPrescriptions() {
  const auto id = patientId();
  // The source is tested here and not left to follow: the lambda passed below is never empty, so
  // follow's own test would let it through, and calling an empty std::function throws. The other
  // feeds wrapped in a lambda are guarded for the same reason.
  if (!id || !sources_.prescriptions) return;
  follow<PrescriptionItems>(
      [this, id] { return sources_.prescriptions(*id); },
      [this, id](const PrescriptionItems& items) {
        auto s = current();
        // The appointments without prescription are derived from two feeds that arrive in either
        // order. Both handlers therefore rebuild the list, here from the new prescriptions and the
        // appointments known so far, which may still be empty.
        s.prescriptions = patientPrescriptions(items, *id);
        s.appointmentsWithoutPrescription = appointmentsWithoutPrescription(s.prescriptions, s.allAppointments);
        publish(std::move(s));
      },
      QStringLiteral("Fehler beim Laden der Rezepte."));
}

void PatientDetailViewModel::watchPatientAppointments() {
  const auto id = patientId();
  if (!id || !sources_.appointments) return;
  follow<AppointmentItems>(
      [this, id] { return sources_.appointments(*id); },
      [this](const AppointmentItems& items) {
        auto s = current();
        s.allAppointments = items;
        // The counterpart to the prescriptions handler: new appointments against the prescriptions
        // already in the state. Leaving it out would keep the old list until the next prescription
        // event.
        s.appointmentsWithoutPrescription = appointmentsWithoutPrescription(s.prescriptions, items);
        publish(std::move(s));
      },
      QStringLiteral("Fehler beim Laden der Termine."));
}

// Rebuilds the derived list from what the state already holds, without waiting for an event of
// either feed.
void PatientDetailViewModel::recomputeAppointmentsWithoutPrescription() {
  auto s = current();
  s.appointmentsWithoutPrescription = appointmentsWithoutPrescription(s.prescriptions, s.allAppointments);
  publish(std::move(s));
}

void PatientDetailViewModel::watchPatientInvoices() {
  const auto id = patientId();
  if (!id) return;
  follow<QList<Invoice>>(
      sources_.invoices,
      [this, id](const QList<Invoice>& all) {
        auto s = current();
        // The feed carries the invoices of all patients, so the id captured when the feed was
        // opened does the filtering. It needs no renewal, as a stored patient keeps the feed
        // opened for that id.
        s.invoices = patientInvoices(all, *id);
        publish(std::move(s));
      },
      QStringLiteral("Fehler beim Laden der Rechnungen."));
}

void PatientDetailViewModel::watchPatientMessages() {
  const auto id = patientId();
  if (!id) return;
  follow<QList<SentEmail>>(
      sources_.sentEmails,
      [this, id](const QList<SentEmail>& all) {
        auto s = current();
        // Filtered from the mails of all patients, like the invoices above.
        s.sentEmails = patientMessages(all, *id);
        publish(std::move(s));
      },
      QStringLiteral("Fehler beim Laden der Nachrichten."));
}

void PatientDetailViewModel::watchPatientComplaints() {
  const auto id = patientId();
  if (!id) return;
  if (sources_.painAreas) {
    // Shared by two subscriptions that turn the same rows into two forms: short summaries for the
    // list and the complete complaints. follow calls it once for each, so both have a stream of
    // their own.
    const auto rows = [this, id] { return sources_.painAreas(*id); };
    follow<QList<PainArea>>(
        rows,
        [this](const QList<PainArea>& r) {
          auto s = current();
          s.painAreas = painAreaSummaries(liveComplaints(r));
          publish(std::move(s));
        },
        QStringLiteral("Fehler beim Laden der Beschwerden."));
    // The second subscription ignores errors because the first one already reports them; a failed
    // read then shows one toast and not two.
    follow<QList<PainArea>>(
        rows,
        [this](const QList<PainArea>& r) {
          auto s = current();
          s.complaints = liveComplaints(r);
          publish(std::move(s));
        },
        std::nullopt, true);
  }
  if (sources_.examinations) {
    follow<QList<Examination>>(
        [this, id] { return sources_.examinations(*id); },
        [this](const QList<Examination>& r) {
          auto s = current();
          // As with the complaints, rows that do not count as live are left out before they reach
          // the state. Errors stay silent here.
          s.examinations = liveExaminations(r);
          publish(std::move(s));
        },
        std::nullopt, true);
  }
}

void PatientDetailViewModel::watchPatientReferrals() {
  const auto id = patientId();
  if (!id) return;
  follow<QList<PatientReferral>>(
      sources_.referrals,
      [this, id](const QList<PatientReferral>& all) {
        auto s = current();
        // No error text and no ignoreErrors, so the failure of this feed goes to listen with an
        // empty handler.
        s.referrals = patientReferrals(all, *id);
        publish(std::move(s));
      },
      std::nullopt);
}

void PatientDetailViewModel::watchPatientRecords() {
  const auto id = patientId();
  if (!id) return;
  if (sources_.media)
    follow<QList<PatientImage>>(
        [this, id] { return sources_.media(*id); },
        [this](const QList<PatientImage>& rows) {
          update([&rows](PatientDetailState& s) { s.patientMedia = rows; });
        },
        QStringLiteral("Fehler beim Laden der Bilder."));
  // Opens a feed that copies its rows unchanged into the given list of the state. The member
  // pointer lets the signatures and the complaint proposals share it; the questionnaires need an
  // extra step and are written out below.
  const auto signaturesInto = [this, id](const ByPatient<QList<PatientSignature>>& source,
                                         QList<PatientSignature> PatientDetailState::*field) {
    if (!source) return;
    // The source is captured by value, so the lambda does not refer back to this helper's
    // parameter.
    follow<QList<PatientSignature>>(
        [source, id] { return source(*id); },
        [this, field](const QList<PatientSignature>& rows) {
          auto s = current();
          s.*field = rows;
          publish(std::move(s));
        },
        std::nullopt);
  };
  signaturesInto(sources_.signatures, &PatientDetailState::signatures);
  if (sources_.pendingQuestionnaires)
    follow<QList<PatientSignature>>(
        [this, id] { return sources_.pendingQuestionnaires(*id); },
        [this](const QList<PatientSignature>& rows) {
          auto s = current();
          s.pendingProposals = rows;
          publish(std::move(s));
          // A new list may bring an availability the patient proposed. The coroutine takes the
          // list by value and so has its own copy after this handler has returned. It starts only
          // after the proposals are published.
          ui::launch(adoptProposedAvailability(rows), this);
        },
        std::nullopt);
  signaturesInto(sources_.pendingComplaintProposals, &PatientDetailState::pendingComplaintProposals);
  follow<QList<OfficeDocument>>(
      sources_.officeDocuments,
      [this](const QList<OfficeDocument>& docs) {
        auto s = current();
        s.officeDocuments = docs;
        publish(std::move(s));
      },
      std::nullopt);
  follow<QList<AnamnesisForm>>(
      sources_.anamnesisForms,
      [this](const QList<AnamnesisForm>& forms) {
        // One list of forms feeds two fields. Both are set on one copy, so no published state
        // holds new examination templates beside old anamnesis forms.
        Batch batch(*this);
        auto s = current();
        s.examinationFormTemplates = activeExaminationForms(forms);
        s.anamnesisForms = anamnesisFormTemplates(forms);
        publish(std::move(s));
      },
      std::nullopt);
}

void PatientDetailViewModel::watchPatientRow() {
  // follow gets the source directly and tests it itself, so only the id is checked here.
  if (!patientId()) return;
  follow<QList<Patient>>(sources_.patients, [this](const QList<Patient>& rows) { onPatientRows(rows); },
                         std::nullopt);
}

// Brings a change of the stored row into the open page, whoever made it. If the row is missing
// from the list, the page keeps showing the patient it has.
void PatientDetailViewModel::onPatientRows(const QList<Patient>& rows) {
  // Holds a share of the patient now shown, so it can still be read after the new one is
  // published. The name hides the method current() in this function, which is why the copy further
  // down is taken from state().
  const auto current = state().patient;
  if (!current || !current->patient.id) return;
  // Points into the list of the feed and is used only within this call. Should an id occur twice,
  // the last row counts.
  const Patient* row = nullptr;
  for (const Patient& p : rows)
    if (p.id == current->patient.id) row = &p;
  if (!row) return;
  // Compares contents, since the rows are new objects with each event. Stopping here for an equal
  // row matters because a freshly built patient always counts as a change of state.
  if (row->toJson(false) == current->patient.toJson(false)) return;
  std::shared_ptr<const Therapist> therapist = current->therapist;
  // The therapist object is kept while the id is the same. With a new id it is searched among the
  // therapists loaded so far; if it is not there, or the row names none, the patient is shown
  // without a therapist.
  if (row->therapistId != current->patient.therapistId) {
    therapist.reset();
    for (const Therapist& t : state().therapists)
      if (row->therapistId && t.id == row->therapistId) therapist = std::make_shared<const Therapist>(t);
  }
  // Only the row is new. The next appointment is not part of this feed and is carried over from
  // the patient shown before.
  auto next = std::make_shared<const PatientWithDetails>(PatientWithDetails{*row, therapist, current->nextAppointment});
  Batch batch(*this);
  auto s = state();
  s.patient = next;
  publish(std::move(s));
  // Edits in progress are never overwritten.
  if (!state().patientEditMode) fillFromPatient(*next);
}

// For a stored patient only the list is taken over. For a new one the choice is checked against
// the list as well, so that the form does not hold a therapist the practice no longer has.
void PatientDetailViewModel::onTherapists(const QList<Therapist>& therapists) {
  Batch batch(*this);
  auto s = current();
  s.therapists = therapists;
  if (!s.patient && s.selectedTherapist) {
    bool present = false;
    for (const Therapist& t : therapists)
      if (t.id == s.selectedTherapist->id) present = true;
    // Dropping the choice first lets the next step fill the gap at once. If the chosen therapist
    // has left and just one remains, that one is selected in the same pass.
    if (!present) s.selectedTherapist.reset();
  }
  if (!s.patient && !s.selectedTherapist)
    if (const auto only = onlyTherapistOrNull(therapists)) s.selectedTherapist = std::make_shared<const Therapist>(*only);
  publish(std::move(s));
}

void PatientDetailViewModel::onOffice(const std::optional<Office>& office) {
  // The two insurance flags are derived from the same value as the practice, so they change
  // together with it. Without a practice the state holds a null pointer, and the rules decide what
  // the flags are.
  update([&office](PatientDetailState& s) {
    s.office = office ? std::make_shared<const Office>(*office) : nullptr;
    s.gkvEnabled = practiceGkvEnabled(office);
    s.privateInsuranceOffered = practiceOffersPrivateInsurance(office);
  });
}

// ---- address and names

void PatientDetailViewModel::attachInputListeners() {
  // The signal comes for gaining and for losing focus; only the loss matters, as the title is
  // guessed once the name has been finished.
  connect(&focusTarget(PatientFocus::firstName), &FocusTarget::focusChanged, this, [this](bool focused) {
    if (!focused) onFirstNameFocusLost();
  });
  connect(&controller(PatientTextField::firstName), &ui::TextController::changed, this,
          [this] { onFirstNameChanged(); });
  // The handlers inside use the address service without a further test, so they are attached only
  // if there is one.
  if (sources_.address) {
    // Gives the city rule the values the form starts with, before any change is reported to it. It
    // uses them to tell a typed city from one it may fill in.
    cityFill_.start(text(PatientTextField::zip), text(PatientTextField::city));
    connect(&controller(PatientTextField::zip), &ui::TextController::changed, this, [this] {
      // The city rule hears of the new postal code before the look-up is asked, so it is up to
      // date when an answer arrives.
      cityFill_.postalCodeChanged(text(PatientTextField::zip));
      sources_.address->postalCodeInput().add(text(PatientTextField::zip));
    });
    connect(&controller(PatientTextField::city), &ui::TextController::changed, this,
            [this] { cityFill_.cityChanged(text(PatientTextField::city)); });
    connect(&controller(PatientTextField::street), &ui::TextController::changed, this,
            [this] { sources_.address->streetQueryInput().add(text(PatientTextField::street)); });
  }
  // Not tied to the address service; the insurer names are suggested without it.
  connect(&controller(PatientTextField::insuranceCompany), &ui::TextController::changed, this,
          [this] { refreshInsurerSuggestions(); });
}

// Takes the first locality found for a postal code into the form. An empty answer clears the
// suggestions, and a stored patient who is only being read is left alone, so a late answer does
// not alter what the page shows.
void PatientDetailViewModel::onLocalities(const QList<ui::PostalLocality>& localities) {
  if (localities.isEmpty()) {
    auto s = current();
    s.localitySuggestions.clear();
    publish(std::move(s));
    return;
  }
  const Patient* stored = storedPatient();
  if (stored && !state().patientEditMode) return;
  const ui::PostalLocality& first = localities.first();
  // A new patient and a stored one without a postal code both give an empty text here. The rule
  // then compares the locality with what is typed and with what was stored.
  const std::optional<QString> storedZip = stored ? stored->zip.value_or(QString()) : QString();
  if (!ui::shouldApplyLocality(first, text(PatientTextField::zip), storedZip)) return;
  Batch batch(*this);
  sources_.address->selectLocality(first);
  auto s = current();
  s.localitySuggestions.clear();
  // Published before the postal code is written, because that write sets off the change listener
  // of the field, which would otherwise run on a state without a chosen locality.
  s.isLocalitySelected = true;
  publish(std::move(s));
  controller(PatientTextField::zip).setText(first.postalCode);
  // A city typed since the postal code changed stays as typed, and so does
  // the place the user types in.
  if (!cityFill_.fill([&] { controller(PatientTextField::city).setText(first.name); })) return;
  // Reached only if the city was really filled in. Then nothing is left to type there, and the
  // focus moves on to the street once the page has been drawn.
  runAfterFrame(0, [this] { focusTarget(PatientFocus::street).request(); });
}

void PatientDetailViewModel::onStreets(const QList<ui::StreetSuggestion>& streets) {
  auto s = current();
  // Duplicates are taken out before the list is shown; an empty answer clears it.
  s.streetSuggestions = distinctStreets(streets);
  publish(std::move(s));
}

// Offers a completion while a first name is typed. There is none when the text equals the stored
// name apart from outer blanks, so opening a patient for editing does not suggest changing a name
// that is already right.
void PatientDetailViewModel::onFirstNameChanged() {
  const QString typed = text(PatientTextField::firstName);
  const Patient* stored = storedPatient();
  auto s = current();
  if (stored && stored->firstName.trimmed() == typed.trimmed()) {
    s.firstNameSuggestion.reset();
  } else if (sources_.firstNames) {
    // The title narrows the completion: the two flags stand for Herr and Frau. With no title, or a
    // different one, both are false.
    s.firstNameSuggestion = ui::NameSuggestions(*sources_.firstNames)
                                .completeWord(typed, s.title == TitleType::herr, s.title == TitleType::frau);
  } else {
    s.firstNameSuggestion.reset();
  }
  publish(std::move(s));
}

// Guesses title and gender from the finished first name. It runs once per name and never replaces
// a title that is set. If the name list counts "Anna" as female, an empty title becomes Frau, and
// the gender becomes female only when none was chosen.
void PatientDetailViewModel::onFirstNameFocusLost() {
  if (focusTarget(PatientFocus::firstName).hasFocus()) return;
  const QString name = text(PatientTextField::firstName).trimmed();
  if (name == titleGuessBasis_.trimmed()) return;
  // Stored before the checks below, so a name counts as handled even when nothing could be
  // guessed. A user who clears the title and leaves the unchanged name again does not get the
  // guess back.
  titleGuessBasis_ = name;
  if (!sources_.firstNames || state().title) return;
  auto s = current();
  if (sources_.firstNames->isMaleFirstName(name)) {
    s.title = TitleType::herr;
    s.gender = s.gender.value_or(GenderType::male);
  } else if (sources_.firstNames->isFemaleFirstName(name)) {
    s.title = TitleType::frau;
    s.gender = s.gender.value_or(GenderType::female);
  } else {
    return;
  }
  publish(std::move(s));
}

void PatientDetailViewModel::acceptFirstNameSuggestion() {
  const auto suggestion = state().firstNameSuggestion;
  if (!suggestion) return;
  // Only the text is set. The change listener of the field then works out the suggestion afresh
  // for the longer name.
  controller(PatientTextField::firstName).setText(*suggestion);
}

// ---- the form

void PatientDetailViewModel::fillFromPatient(const PatientWithDetails& pwd) {
  // Replaces the whole form with the given patient, including the choices kept in the state, and
  // drops pending settings. Callers make sure that no edit in progress is lost, as onPatientRows
  // does by looking at the edit mode.
  Batch batch(*this);
  // Marks the time in which the fields change by program. The old value is kept and put back at
  // the end, so an inner call does not end the marking for an outer one.
  const bool filling = std::exchange(fillingForm_, true);
  const Patient& p = pwd.patient;
  formBase_ = p;
  update([](PatientDetailState& s) { s.pendingSettings = Json::object(); });
  // Without this, leaving the untouched first name would count as a new name and could set a title
  // on a patient who has none on purpose.
  titleGuessBasis_ = p.firstName;
  controller(PatientTextField::firstName).setText(p.firstName);
  controller(PatientTextField::lastName).setText(p.lastName);
  // A missing value becomes an empty text, so what the field showed for an earlier patient does
  // not stay behind.
  const auto set = [this](PatientTextField f, const std::optional<QString>& v) { controller(f).setText(v.value_or(QString())); };
  set(PatientTextField::phoneNumber, p.phoneNumber);
  set(PatientTextField::email, p.email);
  set(PatientTextField::city, p.city);
  set(PatientTextField::street, p.street);
  set(PatientTextField::doctor, p.doctor);
  set(PatientTextField::availability, p.availability);
  set(PatientTextField::insuranceCompany, p.insuranceCompany);
  set(PatientTextField::insuranceNumber, p.insuranceNumber);
  set(PatientTextField::insuredPerson, p.insuredPerson);
  set(PatientTextField::notes, p.notes);
  set(PatientTextField::zip, p.zip);
  set(PatientTextField::houseNumber, p.houseNumber);
  // Taken after the texts are set. Their listeners publish too, and a copy made earlier would
  // write their changes back.
  auto s = current();
  s.gender = genderTypeFromStored(p.gender);
  s.title = titleTypeFromStored(p.title);
  s.insuranceType = insuranceTypeFromStored(p.insuranceType);
  s.birthDate = p.birthDate;
  s.selectedTherapist = pwd.therapist;
  s.beihilfe = p.beihilfe;
  s.coPaymentExempt = p.coPaymentExempt;
  s.coPaymentExemptUntil = p.coPaymentExemptUntil;
  publish(std::move(s));
  // The filled form becomes the point from which edits are measured, and that only works once
  // texts and state are both complete.
  draftBase_ = formValues();
  fillingForm_ = filling;
}

// Applies scanned values to the form. The plan is worked out first from the values, the title and
// gender already set and the current day; only what the plan contains is written, so other fields
// keep their content.
void PatientDetailViewModel::prefillFromScan(const Json& values) {
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  // The calendar day in local time, not in UTC: shortly after midnight the two can differ by a
  // day.
  const QDate today(now.toLocal().year(), now.toLocal().month(), now.toLocal().day());
  auto s = current();
  const ScanPrefill plan = scanPrefillOf(values, s.title, s.gender, sources_.firstNames.get(), today);
  for (const QString& line : plan.log) log(line);
  static const QMap<QString, PatientTextField> fields = {
      {QStringLiteral("first_name"), PatientTextField::firstName},
      {QStringLiteral("last_name"), PatientTextField::lastName},
      {QStringLiteral("street"), PatientTextField::street},
      {QStringLiteral("house_number"), PatientTextField::houseNumber},
      {QStringLiteral("zip_code"), PatientTextField::zip},
      {QStringLiteral("city"), PatientTextField::city},
      {QStringLiteral("phone_number"), PatientTextField::phoneNumber},
      {QStringLiteral("insurance_company"), PatientTextField::insuranceCompany},
      {QStringLiteral("insurance_number"), PatientTextField::insuranceNumber}};
  for (const auto& [key, text] : plan.texts) controller(fields.value(key)).setText(text);
  // Copied again after the texts are written, as a listener on a field may have published in
  // between, for instance a new first-name suggestion.
  s = current();
  if (plan.title) s.title = plan.title;
  if (plan.gender) s.gender = plan.gender;
  // A health card's sex code, as the card path takes it.
  if (values.is_object() && values.contains("sex") && values["sex"].is_string())
    if (const auto gender = genderFromSexCode(QString::fromStdString(values["sex"].get<std::string>()))) s.gender = gender;
  if (plan.birthDate) s.birthDate = plan.birthDate;
  if (plan.insuranceType) s.insuranceType = plan.insuranceType;
  publish(std::move(s));
}

void PatientDetailViewModel::setTitle(std::optional<TitleType> title) {
  auto s = current();
  s.title = title;
  publish(std::move(s));
}

void PatientDetailViewModel::setGender(std::optional<GenderType> gender) {
  auto s = current();
  s.gender = gender;
  publish(std::move(s));
}

void PatientDetailViewModel::setBirthDate(std::optional<DateTime> date) {
  auto s = current();
  s.birthDate = date;
  publish(std::move(s));
}

void PatientDetailViewModel::setInsuranceType(std::optional<InsuranceType> type) {
  // The suggestions depend on the type, so they are renewed after it is published; the other way
  // round they would still be chosen for the old type.
  Batch batch(*this);
  auto s = current();
  s.insuranceType = type;
  publish(std::move(s));
  refreshInsurerSuggestions();
}

void PatientDetailViewModel::setBeihilfe(bool value) {
  auto s = current();
  s.beihilfe = value;
  publish(std::move(s));
}

void PatientDetailViewModel::setCoPaymentExempt(bool value) {
  auto s = current();
  s.coPaymentExempt = value;
  // An end date without an exemption would have no meaning, so switching the exemption off removes
  // it. Switching it on leaves the date as it is.
  if (!value) s.coPaymentExemptUntil.reset();
  publish(std::move(s));
}

void PatientDetailViewModel::setCoPaymentExemptUntil(std::optional<DateTime> date) {
  auto s = current();
  s.coPaymentExemptUntil = date;
  publish(std::move(s));
}

void PatientDetailViewModel::setSelectedTherapist(std::shared_ptr<const Therapist> therapist) {
  auto s = current();
  s.selectedTherapist = std::move(therapist);
  publish(std::move(s));
}

void PatientDetailViewModel::startEditWithTherapistPicker() {
  auto s = current();
  s.patientEditMode = true;
  // Asks the page to open the therapist choice along with the edit mode; the focus is not moved,
  // unlike in startEditing.
  s.therapistPickerRequested = true;
  publish(std::move(s));
}

void PatientDetailViewModel::startEditing(bool highlightMissingFields) {
  auto s = current();
  s.patientEditMode = true;
  // Set in both directions, so a plain start of editing also ends a highlight left from an earlier
  // one.
  s.highlightMissingFields = highlightMissingFields;
  publish(std::move(s));
  focusTarget(PatientFocus::firstName).request();
}

void PatientDetailViewModel::refreshInsurerSuggestions() {
  auto s = current();
  s.insuranceSuggestions = insurerNameSuggestions(text(PatientTextField::insuranceCompany).trimmed(), s.insuranceType);
  publish(std::move(s));
}

void PatientDetailViewModel::selectStreet(const ui::StreetSuggestion& street) {
  // The street is part of an address: the log names the event only.
  log(QStringLiteral("Selected street"));
  Batch batch(*this);
  auto s = current();
  // The list is emptied before the text is set, so it closes with the choice. Setting the text
  // still runs the street listener, which passes the name to the look-up again.
  s.streetSuggestions.clear();
  publish(std::move(s));
  controller(PatientTextField::street).setText(street.name);
  runAfterFrame(0, [this] { focusTarget(PatientFocus::houseNumber).request(); });
}

void PatientDetailViewModel::focusInsuranceNumber() {
  focusTarget(PatientFocus::insuranceNumber).request();
}

void PatientDetailViewModel::focusLastNameAfterFirstName() {
  runAfterFrame(0, [this] { focusTarget(PatientFocus::lastName).request(); });
}

bool PatientDetailViewModel::admitsTherapist(const Therapist& therapist) const {
  // The namespace is needed: the member of the same name hides the free function, and the call
  // without it would not find the version with two arguments.
  return patients::admitsTherapist(storedPatient(), therapist);
}

// Takes the data of a health card into the form. Blank entries on the card leave the field as it
// is, so typed data is lost only where the card has something to put in its place.
void PatientDetailViewModel::applyInsuredPersonData(const InsuredPersonData& card) {
  Batch batch(*this);
  const auto take = [this](const std::optional<QString>& value, PatientTextField field) {
    if (value && !value->trimmed().isEmpty()) controller(field).setText(value->trimmed());
  };
  take(card.firstName, PatientTextField::firstName);
  take(card.lastName, PatientTextField::lastName);
  take(card.street, PatientTextField::street);
  take(card.houseNumber, PatientTextField::houseNumber);
  take(card.postalCode, PatientTextField::zip);
  take(card.city, PatientTextField::city);
  take(card.insurerName, PatientTextField::insuranceCompany);
  take(card.insuranceNumber, PatientTextField::insuranceNumber);
  auto s = current();
  // A sex code that cannot be read as a gender keeps the present choice. The insurance type below
  // is set in any case, whatever was chosen before.
  if (const auto gender = genderFromSexCode(card.sex)) s.gender = gender;
  if (card.birthDate) s.birthDate = DateTime::local(card.birthDate->year(), card.birthDate->month(), card.birthDate->day());
  s.insuranceType = InsuranceType::law;
  publish(std::move(s));
}

// ---- settings sheet

void PatientDetailViewModel::setSettingValue(const QString& key, Json value) {
  // Collects answers without saving them. Answering the same key again replaces the earlier
  // answer, so only the last one is written later.
  update([&key, &value](PatientDetailState& s) { s.pendingSettings[key.toStdString()] = std::move(value); });
}

// The patient as the sheet shows it: the stored one with the unsaved answers laid over it. The
// stored patient in the state is not touched. Without pending answers the same object is returned,
// which is null for a new patient.
std::shared_ptr<const PatientWithDetails> PatientDetailViewModel::sheetPatient() const {
  const auto& stored = state().patient;
  if (!stored || state().pendingSettings.empty()) return stored;
  return std::make_shared<const PatientWithDetails>(PatientWithDetails{
      patientWithPendingSettings(stored->patient, state().pendingSettings), stored->therapist, stored->nextAppointment});
}

bool PatientDetailViewModel::hasSingleTherapist() const {
  return onlyTherapistOrNull(state().therapists).has_value();
}

void PatientDetailViewModel::clearPendingSettings() {
  if (state().pendingSettings.empty()) return;
  update([](PatientDetailState& s) { s.pendingSettings = Json::object(); });
}

// Writes the collected answers. Without a stored patient the answer is false; with nothing to save
// it is true and no write is made. A write callback that is not there counts as a failed save, and
// the answers stay pending then, so the user can try again.
QCoro::Task<bool> PatientDetailViewModel::savePatientSettings() {
  QPointer<PatientDetailViewModel> self(this);
  const auto stored = state().patient;
  if (!stored || !stored->patient.id) co_return false;
  if (state().pendingSettings.empty()) co_return true;
  // A copy, because the state may be replaced during the wait and the merge below needs exactly
  // the fields that were sent.
  const Json fields = state().pendingSettings;
  const qint64 id = *stored->patient.id;
  bool ok = false;
  if (sources_.updatePatientFields) {
    try {
      ok = co_await sources_.updatePatientFields(id, fields);
    } catch (...) {
      // The refusal is reported below as a failed save; nothing was stored.
      ok = false;
    }
  }
  // The write may outlast the page. The caller still learns how it ended, but no toast is shown
  // and no state is touched.
  if (!self || self->isDisposed()) co_return ok;
  if (!ok) {
    showError(QString::fromUtf8("Einstellungen konnten nicht gespeichert werden."));
    co_return false;
  }
  // The repository mirrored the written row into the local table; the page
  // shows the merged patient at once.
  const auto latest = state().patient ? state().patient : stored;
  Batch batch(*this);
  auto s = current();
  s.pendingSettings = Json::object();
  s.patient = std::make_shared<const PatientWithDetails>(PatientWithDetails{
      patientWithPendingSettings(latest->patient, fields), latest->therapist, latest->nextAppointment});
  publish(std::move(s));
  toast().showInfo(page(), QString::fromUtf8("Einstellungen gespeichert."));
  co_return true;
}

QCoro::Task<void> PatientDetailViewModel::setAvatar(QByteArray picture) {
  // A plain pointer to the stored row, used only up to the start of the upload. After the wait it
  // may no longer be valid, and it is not read again.
  const Patient* patient = storedPatient();
  if (!patient || !patient->id || !sources_.uploadAvatar || picture.isEmpty()) co_return;
  QPointer<PatientDetailViewModel> self(this);
  QCoro::Task<std::optional<QString>> uploading =
      sources_.uploadAvatar(patient->officeId, *patient->id, picture, patient->imageUrl.value_or(QString()));
  const std::optional<QString> url = co_await std::move(uploading);
  if (!self || isDisposed()) co_return;
  if (!url) {
    showErrorToast(QStringLiteral("Profilbild konnte nicht hochgeladen werden."));
    co_return;
  }
  // Set only after the upload has succeeded, so a failed one leaves the picture shown so far. The
  // bytes let the page show the new picture without loading it back.
  avatarBytes_ = picture;
  setPatientImageUrl(*url);
  showInfo(QStringLiteral("Profilbild aktualisiert."));
}

QCoro::Task<void> PatientDetailViewModel::deleteAvatar() {
  const Patient* patient = storedPatient();
  if (!patient || !patient->id || !sources_.removeAvatar) co_return;
  QPointer<PatientDetailViewModel> self(this);
  QCoro::Task<bool> removing = sources_.removeAvatar(patient->officeId, *patient->id, patient->imageUrl.value_or(QString()));
  const bool removed = co_await std::move(removing);
  if (!self || isDisposed()) co_return;
  if (!removed) {
    showErrorToast(QStringLiteral("Profilbild konnte nicht gelöscht werden."));
    co_return;
  }
  // Clears both the bytes and the address. If one of them stayed, the deleted picture could still
  // be shown.
  avatarBytes_.clear();
  setPatientImageUrl(QString());
  showInfo(QStringLiteral("Profilbild gelöscht."));
}

// Hands the proposal operations the callbacks they need, and nothing else of the view model.
// Messages go through a QPointer, so an operation that ends after the page is gone reports to
// nobody.
ProposalSources PatientDetailViewModel::proposalSources() {
  QPointer<PatientDetailViewModel> self(this);
  ProposalSources p;
  p.updatePatientFields = sources_.updatePatientFieldsWithHeaders;
  p.storePatientLocally = sources_.storePatientLocally;
  p.updateSignatureFields = sources_.updateSignatureFields;
  p.storeSignatureLocally = sources_.storeSignatureLocally;
  p.addComplaints = sources_.addComplaints;
  p.lookupLocality = sources_.lookupLocality;
  p.currentOfficeId = sources_.currentOfficeId;
  p.now = sources_.now;
  p.info = [self](QString text) {
    if (self) self->showInfo(text);
  };
  p.error = [self](QString text, std::exception_ptr cause) {
    if (self && !self->isDisposed()) self->toast().showError(self->page(), text, cause);
  };
  return p;
}

ProposalOperations& PatientDetailViewModel::proposals() {
  // Created on first use and then kept. The callbacks are copied at that moment, so a later change
  // of sources_ would not reach it.
  if (!proposals_) proposals_ = std::make_unique<ProposalOperations>(proposalSources());
  return *proposals_;
}

// A copy for the coroutines, which may still run when the row that storedPatient() points to has
// been replaced.
std::optional<Patient> PatientDetailViewModel::storedPatientValue() const {
  const Patient* p = storedPatient();
  return p ? std::optional<Patient>(*p) : std::nullopt;
}

// Leaves out the proposals that would change nothing for the stored patient, for example because
// the same values have been entered since. For a new patient the list is empty.
QList<PatientSignature> PatientDetailViewModel::effectiveQuestionnaireProposals() const {
  QList<PatientSignature> out;
  const Patient* patient = storedPatient();
  if (!patient) return out;
  for (const PatientSignature& s : state().pendingProposals)
    if (!proposedChangesOfSignature(s, *patient).isEmpty()) out << s;
  return out;
}

QList<PatientSignature> PatientDetailViewModel::complaintProposalsWithItems() const {
  QList<PatientSignature> out;
  for (const PatientSignature& s : state().pendingComplaintProposals) {
    if (!s.proposedData || !s.proposedData->is_object()) continue;
    const auto items = s.proposedData->find("complaints");
    if (items == s.proposedData->end() || !items->is_array()) continue;
    // One usable entry is enough: a list of a text and an object counts, while an empty list or
    // one with texts only does not.
    if (std::any_of(items->begin(), items->end(), [](const Json& item) { return item.is_object(); })) out << s;
  }
  return out;
}

// Takes over a proposed availability without asking the user. Only one write runs at a time; a
// list that arrives during it is passed over.
QCoro::Task<void> PatientDetailViewModel::adoptProposedAvailability(QList<PatientSignature> proposals) {
  const Patient* stored = storedPatient();
  if (!stored || !stored->id || !sources_.updatePatientFields || adoptingAvailability_) co_return;
  QString proposed;
  qint64 proposalId = 0;
  for (const PatientSignature& p : proposals) {
    if (!p.proposedData || !p.proposedData->is_object()) continue;
    const auto it = p.proposedData->find("availability");
    if (it == p.proposedData->end() || it->is_null()) continue;
    // Forms may store the answer as something other than text: true becomes "true", a text is
    // taken as it is, and a number such as 5 goes through dump and becomes "5".
    const QString text = (it->is_boolean()  ? QString::fromLatin1(it->get<bool>() ? "true" : "false")
                          : it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString::fromStdString(it->dump()))
                             .trimmed();
    if (text.isEmpty()) continue;
    // Overwritten on each match, so with several proposals the last one in the list with a
    // non-blank text wins.
    proposed = text;
    proposalId = p.id.value_or(0);
  }
  if (proposed.isEmpty() || proposed == stored->availability.value_or(QString()).trimmed()) co_return;
  // Proposal id and text together, such as "12:Mo". The pair is remembered after a successful
  // write, so the same proposal does not overwrite an availability that staff change later, while
  // a new text in the same proposal is taken.
  const QString once = QString::number(proposalId) + QLatin1Char(':') + proposed;
  if (adoptedAvailabilities_.contains(once)) co_return;
  const qint64 id = *stored->id;
  QPointer<PatientDetailViewModel> self(this);
  adoptingAvailability_ = true;
  Json fields = Json::object();
  fields["availability"] = proposed.toStdString();
  QCoro::Task<bool> writing = sources_.updatePatientFields(id, std::move(fields));
  const bool ok = co_await std::move(writing);
  if (!self) co_return;
  adoptingAvailability_ = false;
  // A failed write says nothing; the next list tries again.
  if (!ok) co_return;
  adoptedAvailabilities_.insert(once);
  // Read again after the wait. The page may show a different patient by now, and the update starts
  // from the current row so that other changes made meanwhile are kept.
  const auto shown = state().patient;
  if (!shown || shown->patient.id != id) co_return;
  Patient updated = shown->patient;
  updated.availability = proposed;
  if (sources_.storePatientLocally) sources_.storePatientLocally(updated);
  Batch batch(*this);
  auto s = current();
  s.patient = std::make_shared<const PatientWithDetails>(PatientWithDetails{updated, shown->therapist, shown->nextAppointment});
  publish(std::move(s));
  // The read view shows the form's inputs; edits in progress stay as typed.
  if (!state().patientEditMode) controller(PatientTextField::availability).setText(proposed);
}

// Takes over one field of a proposal. The answer tells whether it worked; the shown patient is
// replaced only if the operation returned a merged row and the page still has a patient.
QCoro::Task<bool> PatientDetailViewModel::applyProposalField(PatientSignature proposal, QString key) {
  QPointer<PatientDetailViewModel> self(this);
  QCoro::Task<ProposalOperations::Applied> applying =
      proposals().applyProposalField(storedPatientValue(), std::move(proposal), std::move(key));
  const ProposalOperations::Applied applied = co_await std::move(applying);
  if (!self) co_return applied.ok;
  if (applied.merged && state().patient) {
    const auto shown = std::make_shared<const PatientWithDetails>(state().patient->copyWith(*applied.merged));
    update([&shown](PatientDetailState& s) { s.patient = shown; });
  }
  co_return applied.ok;
}

// The result of the write is not passed on; messages to the user come from the operations through
// the callbacks in proposalSources().
QCoro::Task<void> PatientDetailViewModel::setProposalReviewStatus(PatientSignature proposal, QSet<QString> takenOver) {
  QCoro::Task<bool> writing = proposals().setProposalReviewStatus(std::move(proposal), std::move(takenOver));
  co_await std::move(writing);
}

QCoro::Task<void> PatientDetailViewModel::acceptComplaintItems(PatientSignature proposal, QSet<int> accepted) {
  QCoro::Task<bool> taking = proposals().acceptComplaintItems(storedPatientValue(), std::move(proposal), std::move(accepted));
  co_await std::move(taking);
}

QCoro::Task<void> PatientDetailViewModel::acceptComplaintProposal(PatientSignature proposal) {
  // Passes no selection at all, where acceptComplaintItems passes a set. The two are different: an
  // empty set is still a selection, one with nothing in it.
  QCoro::Task<bool> taking = proposals().acceptComplaintItems(storedPatientValue(), std::move(proposal), std::nullopt);
  co_await std::move(taking);
}

// Writes the opposite of the value in the referral it was given: a contacted one is sent as false.
// No state is changed here; the page shows the new value when the referral feed delivers the row.
QCoro::Task<bool> PatientDetailViewModel::toggleReferralContacted(PatientReferral referral) {
  if (!referral.id || !sources_.updateReferralFields) co_return false;
  QPointer<PatientDetailViewModel> self(this);
  bool written = false;
  try {
    QCoro::Task<bool> writing = sources_.updateReferralFields(*referral.id, Json{{"contacted", !referral.contacted}});
    written = co_await std::move(writing);
  } catch (const std::exception& e) {
    // After an exception the flag is still false, so a thrown error and a plain refusal lead to
    // the same toast. Only the exception leaves a line in the log.
    log(QStringLiteral("❌ Empfehlung speichern: ") + QString::fromUtf8(e.what()));
  }
  if (!written && self && !self->isDisposed())
    self->toast().showError(self->page(), QStringLiteral("Empfehlung konnte nicht gespeichert werden."));
  co_return written;
}

// Starts a questionnaire for the stored patient; without an id nothing happens.
void PatientDetailViewModel::createQuestionnaireLink(QPointer<QWidget> context) {
  const std::shared_ptr<const PatientWithDetails>& patient = state().patient;
  if (!patient || !patient->patient.id) return;
  QuestionnaireStartRequest request;
  request.patient = patient;
  // The therapist's roles decide the kind of treatment, and without a therapist physiotherapy is
  // assumed.
  const AppointmentType type = patient->therapist ? appointmentTypeForRoles(therapistRolesOf(*patient->therapist))
                                                  : AppointmentType::physiotherapie;
  request.appointmentType = enumName(type);
  const DateTime now = DateTime::now();
  // Takes the first open prescription of the same kind that has an id. If none fits, the
  // questionnaire still starts, just without a prescription.
  for (const auto& item : openPrescriptions(state().invoices, state().prescriptions.toList(), now))
    if (item->prescription->therapyType == request.appointmentType && item->prescription->id) {
      request.prescriptionId = item->prescription->id;
      break;
    }
  startQuestionnaire(context, std::move(request));
}

// Rejects what the two filters let through, so proposals without an effect and complaint proposals
// without usable entries are not passed on.
QCoro::Task<void> PatientDetailViewModel::rejectAllProposals() {
  QCoro::Task<void> rejecting =
      proposals().rejectAllProposals(effectiveQuestionnaireProposals(), complaintProposalsWithItems());
  co_await std::move(rejecting);
}

}  // namespace tolvane::patients
