/*
 * Keeps the state of one therapist's page: streams of the office, rooms, treatments, service
 * blocks, rights, session and therapist record are folded into a single state value, and the
 * user's actions write back to storage. A change to the state copies state(), alters the copy and
 * emits it, so the streams can arrive in any order. Actions that wait are coroutines; they hold a
 * QPointer to the view model and test it after resuming, because the page may be closed meanwhile.
 * Roles and service blocks change on screen before their write, other single columns show once the
 * watched record returns them. A new therapist has no id until save() has stored the row, and
 * watching it starts there.
 */
#include "staff/TherapistDetailViewModel.h"

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "access/pin/UnlockPin.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "absences/AbsenceService.h"
#include "slotgrid/TherapistFilterChip.h"
#include "absences/HandoverDialogs.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/AiInputLogService.h"
#include "db/TableDaos.h"
#include "ui/Launch.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/NameCompletion.h"
#include "ui/images/BrandingImages.h"

#include <QTimer>

#include <algorithm>

namespace tolvane::staff {

namespace {

const QString kSaveFailed = QStringLiteral("Therapeut konnte nicht gespeichert werden.");

QString roleTitle(TherapistRole role) { return therapistRoleLabel(role, std::nullopt); }

}  // namespace

// Collects what the view model needs from the services that are registered; a service that is
// absent leaves its member empty, and the methods below test for that before using it. The
// repositories for entities, joins and child tables are kept as plain pointers, so the locator has
// to keep them alive for as long as the page uses them.
TherapistDetailViewModel::Sources TherapistDetailViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<OfficeService>()) {
    auto offices = locator.get<OfficeService>();
    s.office = offices->watchOffice();
    // Asks the service at each call instead of storing a number, so a row written later carries
    // the office that is current then.
    s.officeId = [offices] { return offices->currentOfficeId(); };
  }
  if (locator.isRegistered<EntityRepository>()) {
    auto entities = locator.get<EntityRepository>();
    s.entities = entities.get();
    s.rooms = entities->watchAll<Room>();
    s.treatments = entities->watchAll<Treatment>();
    s.serviceBlocks = entities->watchAll<HeilpraktikerServiceBlock>();
  }
  if (locator.isRegistered<JoinTableRepository>()) s.joins = locator.get<JoinTableRepository>().get();
  if (locator.isRegistered<ChildTableRepository>()) s.children = locator.get<ChildTableRepository>().get();
  if (locator.isRegistered<AbsenceService>()) s.absences = locator.get<AbsenceService>();
  if (locator.isRegistered<AiInputLogService>()) {
    auto log = locator.get<AiInputLogService>();
    // The entry is launched and not awaited, so the caller goes on at once. The captured pointer
    // keeps the log service alive for as long as this function exists.
    s.logInput = [log](QString source, QString input) { ui::launch(log->log(std::move(source), std::move(input)), nullptr); };
  }
  if (locator.isRegistered<ui::ToastService>()) {
    std::shared_ptr<ui::ToastService> toasts = locator.get<ui::ToastService>();
    s.handoverPrompts = [toasts](QWidget* page) { return std::make_shared<DialogHandoverPrompts>(page, toasts); };
  }
  if (locator.isRegistered<TherapistRepository>()) {
    auto repo = locator.get<TherapistRepository>();
    s.therapist = [repo](qint64 id) { return repo->watchTherapistWithDetails(id); };
  }
  if (locator.isRegistered<db::TherapistDao>()) {
    std::shared_ptr<db::TherapistDao> dao = locator.get<db::TherapistDao>();
    // Reads the local row directly, deleted ones included. One id gives at most one row; no row
    // becomes an empty optional, which fillFromTherapist() takes as having nothing to compare
    // with.
    s.storedRow = [dao](qint64 id) -> std::optional<Therapist> {
      const QList<Therapist> rows = dao->findByIdsIncludingDeleted({id});
      return rows.isEmpty() ? std::nullopt : std::optional<Therapist>(rows.front());
    };
  }
  if (locator.isRegistered<access::PermissionService>())
    s.permissions = locator.get<access::PermissionService>()->permissionsStream();
  if (locator.isRegistered<access::AccessSessionService>()) {
    s.accessSession = locator.get<access::AccessSessionService>();
    s.access = s.accessSession->changes();
  }
  if (locator.isRegistered<ui::FirstNameSource>()) s.firstNames = locator.get<ui::FirstNameSource>();
  if (locator.isRegistered<BackendClient>()) {
    auto client = locator.get<BackendClient>();
    s.projectUrl = client->settings().baseUrl.toString();
    // The upload function may be called after the client is gone. The guard does not extend the
    // client's life and turns null in that case, while the office service is held by a shared
    // pointer.
    QPointer<BackendClient> guard(client.get());
    auto offices = locator.isRegistered<OfficeService>() ? locator.get<OfficeService>() : nullptr;
    s.uploadImage = [guard, offices](QByteArray bytes, QString extension) {
      // Looked up when the upload starts, and left empty without a current office instead of
      // passing on an id that belongs to none.
      std::optional<qint64> office;
      if (offices && offices->currentOffice()) office = offices->currentOfficeId();
      return ui::uploadBrandingImage(ui::BrandingStore{guard, office}, std::move(bytes), std::move(extension));
    };
  }
  s.demoPin = [] { return access::demoUnlockPinsFromSettings().others; };
  s.today = [] { return QDate::currentDate(); };
  return s;
}

// The text controllers are children of this object, so Qt deletes them with it. The first state is
// emitted before the record is filled in, because fillFromTherapist() starts from state() and
// would otherwise lose its values to the later emit.
TherapistDetailViewModel::TherapistDetailViewModel(Sources sources, Shared<TherapistWithDetails> therapist,
                                           QList<Shared<TherapistWithDetails>> existingTherapists, int initialTab,
                                           ServiceLocator& locator)
    : BaseViewModel(TherapistDetailState{}, locator.get<ui::ToastService>()),
      sources_(std::move(sources)),
      firstName_(new ui::TextController(QString(), this)),
      lastName_(new ui::TextController(QString(), this)),
      email_(new ui::TextController(QString(), this)),
      phone_(new ui::TextController(QString(), this)),
      vacationDays_(new ui::TextController(QString(), this)) {
  TherapistDetailState initial;
  initial.therapist = therapist;
  // No therapist means the create form, which starts in edit mode; an existing therapist opens for
  // reading.
  initial.editMode = !therapist;
  initial.initialColorIndex = initialColorIndex(existingTherapists);
  initial.selectedTab = initialTab;
  emit(initial);
  if (therapist) fillFromTherapist(therapist->therapist, true);

  // Connected after the first fill, so the stored first name put in by the constructor does not
  // ask for a completion. Without a name source the suggestion stays as it is.
  connect(firstName_, &ui::TextController::changed, this, [this] {
    if (!sources_.firstNames) return;
    const ui::NameSuggestions names(*sources_.firstNames);
    TherapistDetailState next = state();
    next.firstNameSuggestion = names.completeWord(firstName_->text(), false, false);
    emit(std::move(next));
  });
}

// Subscribes to the sources. Each handler changes its own fields on a fresh copy of state(), so a
// stream that delivers late cannot undo what another has set.
void TherapistDetailViewModel::onActivate() {
  listen<std::optional<Office>>(
      sources_.office,
      [this](const std::optional<Office>& office) {
        TherapistDetailState next = state();
        next.postalCode = office ? office->zip : std::nullopt;
        // No office and a null column both give false, so the weekend and room management switches
        // are off until an office row says otherwise.
        next.showWeekends = office && office->showWeekends.value_or(false);
        next.roomManagementEnabled = office && office->roomManagementEnabled.value_or(false);
        next.schedulingMode = schedulingModeOf(office);
        // Has to be set before refreshAccountFacts() runs, which reads it to work out the
        // account's rights.
        rightsDocument_ = office ? office->rolePermissions : std::nullopt;
        refreshAccountFacts(next);
        emit(std::move(next));
      },
      [this](std::exception_ptr e) { toast().showError(context(), QStringLiteral("Fehler beim Laden der Praxis-Einstellungen."), e); });
  // Deleted rooms are left out. The empty error handler means that a failing stream is not
  // reported here, and the rooms already in the state stay.
  listen<QList<Room>>(sources_.rooms, [this](const QList<Room>& rows) {
    QList<Room> live;
    for (const Room& r : rows)
      if (!r.deleted) live << r;
    // Compares names without regard to case and keeps the incoming order of names that are then
    // equal: "b", "A", "a" becomes "A", "a", "b".
    std::stable_sort(live.begin(), live.end(), [](const Room& a, const Room& b) { return a.name.toLower() < b.name.toLower(); });
    TherapistDetailState next = state();
    // The list is shared and constant because the state is copied on each change; copies then
    // share one list and not its rows.
    next.rooms = std::make_shared<const QList<Room>>(std::move(live));
    emit(std::move(next));
  }, [](std::exception_ptr) {});
  listen<QList<Treatment>>(
      sources_.treatments,
      [this](const QList<Treatment>& rows) {
        QList<Treatment> live;
        for (const Treatment& t : rows)
          if (!t.deleted) live << t;
        log(QStringLiteral("Updated treatment list: %1").arg(live.size()));
        TherapistDetailState next = state();
        next.treatments = std::make_shared<const QList<Treatment>>(std::move(live));
        emit(std::move(next));
      },
      [this](std::exception_ptr e) { toast().showError(context(), QStringLiteral("Fehler beim Laden der Behandlungen."), e); });
  listen<QList<HeilpraktikerServiceBlock>>(
      sources_.serviceBlocks,
      [this](const QList<HeilpraktikerServiceBlock>& rows) {
        // Deleted blocks have to be dropped here: writeServiceBlocks() uses this list to decide
        // which assigned ids still exist.
        QList<HeilpraktikerServiceBlock> live;
        for (const auto& b : rows)
          if (!b.deleted) live << b;
        TherapistDetailState next = state();
        next.serviceBlocks = std::make_shared<const QList<HeilpraktikerServiceBlock>>(std::move(live));
        emit(std::move(next));
      },
      [this](std::exception_ptr e) { toast().showError(context(), QStringLiteral("Fehler beim Laden der Leistungsblöcke."), e); });
  listen<RolePermissions>(sources_.permissions, [this](const RolePermissions& p) {
    TherapistDetailState next = state();
    next.facts.permissions = p;
    emit(std::move(next));
  });
  listen<access::ActiveAccess>(sources_.access, [this](const access::ActiveAccess& a) { onAccess(a); });
  // On the create form there is no id yet, so nothing is watched; save() subscribes once the new
  // row has one.
  if (const std::optional<qint64> id = shownId()) watchTherapist(*id);
}

TherapistDetailViewModel::~TherapistDetailViewModel() = default;

void TherapistDetailViewModel::watchTherapist(qint64 id) {
  // Asking again for the therapist already watched must not add a second subscription. While
  // inactive the method returns before watchedId_ is set, so a therapist stored in that time can
  // still be subscribed to by onActivate().
  if (!sources_.therapist || watchedId_ == id || !isActive()) return;
  watchedId_ = id;
  listen<std::optional<Shared<TherapistWithDetails>>>(
      sources_.therapist(id), [this](const std::optional<Shared<TherapistWithDetails>>& r) { onTherapist(r); },
      [this](std::exception_ptr e) { toast().showError(context(), QStringLiteral("Fehler beim Laden des Therapeuten."), e); });
}

// Takes in a new version of the shown record. The state gets the whole record, so absences and
// other details are fresh even in edit mode; what the form fields take from it is decided by
// fillFromTherapist().
void TherapistDetailViewModel::onTherapist(const std::optional<Shared<TherapistWithDetails>>& record) {
  // Both the optional and the pointer inside it can be empty. The page then keeps the last record
  // it had instead of turning into the create form, which is what a null therapist in the state
  // stands for.
  if (!record || !*record) return;
  const Shared<TherapistWithDetails>& t = *record;
  // Drops a record of another therapist. As watchedId_ was set before the subscription, passing
  // this test also means that the record has an id, which the log line at the end dereferences.
  if (t->therapist.id != watchedId_) return;
  Batch batch(*this);
  TherapistDetailState next = state();
  next.therapist = t;
  refreshAccountFacts(next);
  emit(std::move(next));
  // While the form is being edited, typed values stay: the stored row is
  // compared against them when the user leaves edit mode.
  fillFromTherapist(t->therapist, !state().editMode);
  log(QStringLiteral("Therapist updated (ID: %1)").arg(*t->therapist.id));
}

// Copies a record into the form. With texts true the text fields and the gender are overwritten,
// which discards typed values; with texts false just the toggle columns, roles and service blocks,
// are considered.
void TherapistDetailViewModel::fillFromTherapist(const Therapist& t, bool texts) {
  const TherapistForm f = formOf(t);
  if (texts) {
    firstName_->setText(f.firstName);
    lastName_->setText(f.lastName);
    email_->setText(f.email);
    phone_->setText(f.phone);
    vacationDays_->setText(f.vacationDays);
  }
  // The shared list is rebuilt a moment after each write, from the rows it
  // read then: a list read before this page's last toggle can arrive after
  // that write has finished. Its toggle columns would put the old choice
  // back on screen, and the next click would store it again. The local row
  // is never older than the list, and a list that shows it follows every
  // write, so columns that differ from it wait for that list.
  const std::optional<Therapist> stored = t.id && sources_.storedRow ? sources_.storedRow(*t.id) : std::nullopt;
  // Example: the user adds role B to A, so the local row holds A and B. A late list still showing
  // A alone differs, and the screen keeps both roles; the next list with A and B matches and is
  // taken over. Without a local row the record is accepted as it is.
  const bool rolesCurrent = !stored || stored->roles == t.roles;
  const bool blocksCurrent = !stored || stored->serviceBlockIds == t.serviceBlockIds;
  // storedRoles_ is what writeRoles() puts back after a failed write. It is updated even while a
  // write is running, unlike the roles on screen.
  if (rolesCurrent) storedRoles_ = f.roles;
  if (blocksCurrent) storedBlockIds_ = f.serviceBlockIds;
  TherapistDetailState next = state();
  if (texts) next.gender = f.gender;
  // A toggle whose write is still on its way keeps what the user chose.
  if (!rolesWriting_ && rolesCurrent) next.roles = f.roles;
  if (!blocksWriting_ && blocksCurrent) next.assignedServiceBlockIds = f.serviceBlockIds;
  emit(std::move(next));
}

// Translates the active session into the facts by which the page decides what is shown and
// allowed. It runs again at each change of the session, so rights can change while the page is
// open.
void TherapistDetailViewModel::onAccess(const access::ActiveAccess& a) {
  TherapistDetailState next = state();
  const UserRole role = access::roleOfAccess(a);
  next.facts.isAdmin = role == UserRole::admin;
  next.facts.isTherapistRole = role == UserRole::therapist;
  next.facts.isDemoPractice = a.isDemoPractice;
  // Set for a therapist session alone; any other kind of session clears it, so the link of an
  // earlier session does not linger.
  next.facts.linkedTherapistId =
      a.type == access::ActiveAccessType::therapist ? a.therapistId : std::optional<qint64>();
  // Must come before refreshAccountFacts(), which judges the account by this profile.
  account_ = a.profile;
  refreshAccountFacts(next);
  emit(std::move(next));
}

// Works out whether the signed-in account, as opposed to the acting role, may manage therapists.
// It depends on the profile from the session and on the rights document from the office, so both
// handlers call it. It alters the caller's copy and does not emit, which leaves the caller with
// one emit for all its changes.
void TherapistDetailViewModel::refreshAccountFacts(TherapistDetailState& next) const {
  // Without a profile nothing is known of the account: the acting role's
  // rights decide, as the server will refuse what the account may not.
  next.facts.accountManagesTherapists =
      !account_ ||
      RolePermissions::forRole(account_->userRole(), rightsDocument_).can(OfficePermission::manageTherapists);
}

// ---- form and facts ----

TherapistForm TherapistDetailViewModel::form() const {
  // Gathers the typed texts from the controllers and the choices from the state. save() and
  // hasUnsavedChanges() both use this, so what counts as a change is judged on the same values
  // that are saved.
  TherapistForm f;
  f.firstName = firstName_->text();
  f.lastName = lastName_->text();
  f.email = email_->text();
  f.phone = phone_->text();
  f.vacationDays = vacationDays_->text();
  f.gender = state().gender;
  f.roles = state().roles;
  f.serviceBlockIds = state().assignedServiceBlockIds;
  return f;
}

// Empty on the create form. When it has a value, state().therapist is set too; the actions below
// rely on this when they test the id and then dereference the therapist.
std::optional<qint64> TherapistDetailViewModel::shownId() const {
  return state().therapist ? state().therapist->therapist.id : std::nullopt;
}
// The rules are free functions of the same names in the namespace. The staff:: prefix is needed,
// because inside the class the plain name finds the member function first.
bool TherapistDetailViewModel::isLinkedTherapistPage() const { return staff::isLinkedTherapistPage(state().facts, shownId()); }
bool TherapistDetailViewModel::canManageThisTherapist() const { return staff::canManageThisTherapist(state().facts, shownId()); }
bool TherapistDetailViewModel::managesOwnRowOnly() const { return staff::managesOwnRowOnly(state().facts, shownId()); }
bool TherapistDetailViewModel::seesPrivateSections() const { return staff::seesPrivateSections(state().facts, shownId()); }
bool TherapistDetailViewModel::mayEditPicture() const { return staff::mayEditPicture(state().facts, shownId()); }
bool TherapistDetailViewModel::canManageAbsences() const { return staff::canManageAbsences(state().facts); }
bool TherapistDetailViewModel::timeTrackingShown() const { return staff::timeTrackingShown(state().facts, shownId()); }
QList<TherapistTab> TherapistDetailViewModel::tabs() const {
  // Uses the roles chosen on screen, not the stored ones, so the tabs can change with a toggle
  // before its write is done.
  return therapistDetailTabs(state().facts, shownId(), state().roles);
}
std::optional<QString> TherapistDetailViewModel::calendarFeedUrl() const {
  if (!state().therapist) return std::nullopt;
  return staff::calendarFeedUrl(sources_.projectUrl, state().therapist->therapist.calendarFeedToken);
}
int TherapistDetailViewModel::pendingAbsenceRequestCount() const {
  // Open requests are counted just for those who can manage absences; everyone else gets 0, as
  // does the create form.
  return canManageAbsences() && state().therapist ? pendingRequestCount(*state().therapist) : 0;
}
bool TherapistDetailViewModel::therapistHasNoWorkingTimes() const {
  return state().therapist && hasNoWorkingTime(*state().therapist, state().schedulingMode);
}
bool TherapistDetailViewModel::hasUnsavedChanges() const {
  // On the create form there is no row to compare with, so the form is measured against an empty
  // optional.
  return staff::hasUnsavedChanges(form(), state().therapist ? std::optional<Therapist>(state().therapist->therapist)
                                                            : std::nullopt);
}
QString TherapistDetailViewModel::demoPin() const { return sources_.demoPin ? sources_.demoPin() : QString(); }

ShiftScheduleSources TherapistDetailViewModel::shiftScheduleSources() const {
  ShiftScheduleSources s;
  s.children = sources_.children;
  s.absences = sources_.absences;
  s.handoverPrompts = sources_.handoverPrompts;
  s.officeId = sources_.officeId;
  // Captures a copy of the clock function and not this object, so the returned sources can still
  // tell the date after the view model is gone.
  s.today = [today = sources_.today] { return today ? today() : QDate::currentDate(); };
  return s;
}

// ---- absences ----

AbsenceActor TherapistDetailViewModel::absenceActor() const { return {canManageAbsences(), canManageThisTherapist()}; }

QCoro::Task<QList<AppointmentWithDetails>> TherapistDetailViewModel::appointmentsInPeriod(qint64 therapistId, DateTime start,
                                                                                    DateTime end) {
  if (!sources_.absences) co_return {};
  // The coroutine holds its own reference: sources_ goes away with the view model, but the query
  // may still be running then.
  std::shared_ptr<AbsenceService> absences = sources_.absences;
  co_return co_await absences->affectedAppointments(therapistId, start, end);
}

// Decides what becomes of appointments that an absence would strand. With none the caller may
// proceed; otherwise the hand-over dialogs decide. When the absence is passed in, the hand-over
// can store it too and reports absenceSaved, so the caller must not store it again.
QCoro::Task<HandoverOutcome> TherapistDetailViewModel::conflictStep(QList<AppointmentWithDetails> appointments,
                                                                std::optional<TherapistAbsence> absence) {
  if (appointments.isEmpty()) co_return HandoverOutcome::proceed;
  // Booked appointments are never left unseen: without a page to ask on
  // (or the service that hands them over) the caller stops.
  QPointer<QWidget> ui = context();
  if (!ui || !sources_.handoverPrompts || !sources_.absences || !state().therapist ||
      !state().therapist->therapist.id)
    co_return HandoverOutcome::stop;
  // Service and prompts are handed on by reference. The two locals live in the coroutine's frame
  // and keep both valid until the hand-over has ended, even if the page is closed during it.
  std::shared_ptr<AbsenceService> absences = sources_.absences;
  std::shared_ptr<HandoverPrompts> prompts = sources_.handoverPrompts(ui);
  co_return co_await handOverAppointmentsForAbsence(*absences, *prompts, std::move(appointments),
                                                    state().therapist->therapist, std::move(absence));
}

// For callers that store their change themselves: no absence is passed along, and every outcome
// but stop means go on.
QCoro::Task<bool> TherapistDetailViewModel::resolveAppointmentConflicts(QList<AppointmentWithDetails> appointments) {
  const HandoverOutcome outcome = co_await conflictStep(std::move(appointments), std::nullopt);
  co_return outcome != HandoverOutcome::stop;
}

// Creates an absence or, for someone who may manage this therapist but not absences in general, a
// request for one. A request is stored at once with the requested status; an effective absence
// first goes through the appointments it affects, and is not stored if that step is stopped.
QCoro::Task<void> TherapistDetailViewModel::createAbsence(DateTime start, DateTime end, QString reason) {
  const std::optional<qint64> id = shownId();
  if (!id || !canManageThisTherapist() || !sources_.children) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  const bool request = !canManageAbsences();
  TherapistAbsence absence;
  absence.therapistId = *id;
  absence.officeId = sources_.officeId ? sources_.officeId() : state().therapist->therapist.officeId;
  absence.createdAt = DateTime::now();
  absence.startDate = start;
  absence.endDate = end;
  // Trimming serves the test alone: a reason of blanks becomes "Sonstiges", while " Urlaub " is
  // stored with its blanks.
  absence.reason = reason.trimmed().isEmpty() ? QStringLiteral("Sonstiges") : reason;
  if (request) absence.status = kAbsenceRequested;
  if (!request) {
    // A request leaves the appointments until a manager takes it over.
    const QList<AppointmentWithDetails> affected = co_await appointmentsInPeriod(*id, start, end);
    if (!self) co_return;
    // The absence is passed along complete, so the hand-over can store it together with the
    // appointments.
    const HandoverOutcome outcome = co_await conflictStep(affected, absence);
    if (!self || outcome == HandoverOutcome::stop) co_return;
    // The hand-over has already stored the absence; going on to the add below would create a
    // second one.
    if (outcome == HandoverOutcome::absenceSaved) {
      toast().showInfo(context(), QStringLiteral("Abwesenheit erstellt."));
      co_return;
    }
  }
  // Stays empty both when the add throws and when it returns nothing, so both failures end in the
  // same message.
  std::optional<TherapistAbsence> stored;
  try {
    stored = co_await sources_.children->add(absence);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Abwesenheit nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (!stored)
    toast().showError(context(), QStringLiteral("Abwesenheit konnte nicht erstellt werden."));
  else
    toast().showInfo(context(), request ? QStringLiteral("Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag.")
                                        : QStringLiteral("Abwesenheit erstellt."));
}

// Stores an edited absence. The argument carries the new values, while the record in the state
// still has the old ones, which is how a moved period is recognised.
QCoro::Task<void> TherapistDetailViewModel::updateAbsence(TherapistAbsence absence) {
  if (!absence.id || !sources_.children || !mayTakeAbsenceStep(absenceActor(), AbsenceStep::edit, absence)) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  // Moving an effective absence strands the appointments of its new period
  // just as creating it would.
  if (!isAbsenceRequest(absence) && state().therapist) {
    std::optional<TherapistAbsence> before;
    for (const TherapistAbsence& a : state().therapist->absences)
      if (a.id == absence.id) before = a;
    // A changed reason alone asks nothing. If 3 to 7 May becomes 3 to 10 May, the whole new period
    // is looked up, not just the added days. An absence that is not in the record counts as moved,
    // so its appointments are looked up as well.
    if (!before || before->startDate != absence.startDate || before->endDate != absence.endDate) {
      const QList<AppointmentWithDetails> affected =
          co_await appointmentsInPeriod(absence.therapistId, absence.startDate, absence.endDate);
      if (!self) co_return;
      const bool goOn = co_await resolveAppointmentConflicts(affected);
      if (!self || !goOn) co_return;
    }
  }
  bool ok = false;
  try {
    ok = co_await sources_.children->update(absence);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Abwesenheit nicht aktualisiert: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), QStringLiteral("Abwesenheit aktualisiert."));
  else
    toast().showError(context(), QStringLiteral("Abwesenheit konnte nicht aktualisiert werden."));
}

QCoro::Task<void> TherapistDetailViewModel::deleteAbsence(TherapistAbsence absence) {
  // Taken before the wait, so the message at the end is worded for the role the user had when
  // deleting.
  const AbsenceActor actor = absenceActor();
  if (!absence.id || !sources_.children) co_return;
  // Rejecting a request, withdrawing it and removing an absence are the same deletion in storage.
  // One of the three rights is enough.
  const bool allowed = mayTakeAbsenceStep(actor, AbsenceStep::reject, absence) ||
                       mayTakeAbsenceStep(actor, AbsenceStep::withdraw, absence) ||
                       mayTakeAbsenceStep(actor, AbsenceStep::remove, absence);
  if (!allowed) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  bool ok = false;
  try {
    ok = co_await sources_.children->softDelete<TherapistAbsence>(*absence.id);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Abwesenheit nicht gelöscht: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), absenceDeletedText(absence, actor.manager));
  else
    toast().showError(context(), QStringLiteral("Abwesenheit konnte nicht gelöscht werden."));
}

// Turns a request into an effective absence. The appointments were left alone when the request was
// made, so they are dealt with here, before the status changes; stopping at that step leaves the
// request as it was.
QCoro::Task<void> TherapistDetailViewModel::takeOverAbsenceRequest(TherapistAbsence absence) {
  if (!absence.id || !sources_.children || !mayTakeAbsenceStep(absenceActor(), AbsenceStep::takeOver, absence)) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  const QList<AppointmentWithDetails> affected =
      co_await appointmentsInPeriod(absence.therapistId, absence.startDate, absence.endDate);
  if (!self) co_return;
  const bool goOn = co_await resolveAppointmentConflicts(affected);
  if (!self || !goOn) co_return;
  // An absence without a status is an effective one: createAbsence() sets a status on requests
  // alone. The argument is the coroutine's own copy, so the record in the state is not touched.
  absence.status.reset();
  bool ok = false;
  try {
    ok = co_await sources_.children->update(absence);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Antrag nicht übernommen: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), QStringLiteral("Abwesenheit übernommen."));
  else
    toast().showError(context(), QStringLiteral("Antrag konnte nicht übernommen werden."));
}

void TherapistDetailViewModel::logInput(const QString& source, const QString& input) const {
  if (sources_.logInput) sources_.logInput(source, input);
}

void TherapistDetailViewModel::showWarning(const QString& text) const { toast().showWarning(context(), text); }

QDate TherapistDetailViewModel::today() const { return sources_.today ? sources_.today() : QDate::currentDate(); }

QList<AbsenceYearSummary> TherapistDetailViewModel::absenceYearSummaries(
    const std::function<bool(const QDate&)>& isHoliday) const {
  if (!state().therapist) return {};
  // Taken once and passed on, so the whole summary is reckoned from the same day.
  const QDate today = sources_.today ? sources_.today() : QDate::currentDate();
  return staff::absenceYearSummaries(*state().therapist, workingWeekdaysOf(*state().therapist), isHoliday, today);
}

// ---- synchronous actions ----

void TherapistDetailViewModel::selectTab(int index) {
  TherapistDetailState next = state();
  next.selectedTab = index;
  // Assignment editing belongs to the tab it was started on and must not carry over to the next
  // one.
  next.assignmentEditMode = false;
  emit(std::move(next));
}

void TherapistDetailViewModel::setGender(std::optional<GenderType> gender) {
  TherapistDetailState next = state();
  next.gender = gender;
  emit(std::move(next));
}

void TherapistDetailViewModel::toggleAssignmentEditMode() {
  TherapistDetailState next = state();
  next.assignmentEditMode = !next.assignmentEditMode;
  emit(std::move(next));
}

void TherapistDetailViewModel::startEditing() {
  // The create form has no record whose rights could be checked, so the test applies to existing
  // therapists.
  if (state().therapist && !canManageThisTherapist()) return;
  TherapistDetailState next = state();
  next.editMode = true;
  emit(std::move(next));
  if (hooks_.focusFirstName) hooks_.focusFirstName();
}

void TherapistDetailViewModel::leaveEditMode() {
  Batch batch(*this);
  // Puts the state's record back into the fields. Records that arrived during editing had updated
  // the state but not the typed texts, so this also brings those newer values into the form.
  if (state().therapist) fillFromTherapist(state().therapist->therapist, true);
  TherapistDetailState next = state();
  next.editMode = false;
  emit(std::move(next));
}

// Returns whether the key was used. The create form asks for the page to be closed; an existing
// therapist in edit mode starts cancelEditing(), which may ask first; outside edit mode the key is
// left to others by returning false.
bool TherapistDetailViewModel::handleEscape() {
  if (!state().therapist) {
    if (hooks_.closePage) hooks_.closePage();
    return true;
  }
  if (!state().editMode) return false;
  ui::launch(cancelEditing(), this);
  return true;
}

// ---- save, cancel, delete ----

QCoro::Task<void> TherapistDetailViewModel::save() {
  // The flag is set before the first wait, so on the UI thread a second click finds it set and
  // ends here instead of storing the therapist twice.
  if (state().saving) co_return;
  Therapist base;
  if (state().therapist) base = state().therapist->therapist;
  const SaveOutcome outcome = therapistFromForm(form(), base);
  // A refused form ends before the state is touched: edit mode and the typed values stay, and the
  // message tells the user why.
  if (!outcome.row) {
    if (outcome.refusalIsWarning)
      toast().showPermissionDenied(context(), outcome.refusal);
    else
      toast().showInfo(context(), outcome.refusal);
    co_return;
  }
  if (!sources_.entities) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  {
    TherapistDetailState next = state();
    next.saving = true;
    emit(std::move(next));
  }
  try {
    Therapist row = *outcome.row;
    const QString name = row.firstName + QLatin1Char(' ') + row.lastName;
    // A row without an id is a new therapist and takes the add path; an existing one is updated
    // further down.
    if (!row.id) {
      row.officeId = sources_.officeId ? sources_.officeId() : 0;
      // The initial colour was derived from the existing therapists when the page opened and is
      // used for new rows alone.
      row.color = state().initialColorIndex;
      row.active = true;
      row.deleted = false;
      auto adding = sources_.entities->add(row);
      const std::optional<Therapist> stored = co_await std::move(adding);
      if (!self) co_return;
      // A result without an id counts as a failure too, since watching the record and all later
      // writes need the id.
      if (!stored || !stored->id) {
        toast().showError(context(), kSaveFailed);
        clearSaving();
        co_return;
      }
      // The new record holds the bare row; absences and other details stay empty until the watched
      // record arrives.
      auto record = std::make_shared<TherapistWithDetails>();
      record->therapist = *stored;
      {
        Batch batch(*this);
        TherapistDetailState next = state();
        next.therapist = record;
        next.editMode = false;
        next.saving = false;
        emit(std::move(next));
        fillFromTherapist(*stored, true);
      }
      toast().showInfo(context(), QStringLiteral("Therapeut gespeichert: ") + name);
      // Follows the state change, so the page already shows the new therapist when the first
      // watched record comes in.
      watchTherapist(*stored->id);
      co_return;
    }
    // The own row only: what it may change and what changed, one write;
    // the rest (its e-mail address among it) stays as stored.
    const bool ownRowOnly = managesOwnRowOnly();
    // The row is narrowed before the write because the same row goes into the state afterwards;
    // otherwise the page would show values that were not stored.
    if (ownRowOnly) row = withOwnRowChanges(base, row);
    const Json ownFields = ownRowOnly ? ownRowChangedFields(base, row) : Json::object();
    // Stays true when an own row has no changed field: nothing is written, and the form closes as
    // after a successful save.
    bool ok = true;
    if (!ownRowOnly) {
      auto updating = sources_.entities->update(row);
      ok = co_await std::move(updating);
    } else if (!ownFields.empty()) {
      auto writing = writeFields(ownFields);
      ok = co_await std::move(writing);
    }
    if (!self) co_return;
    if (!ok) {
      toast().showError(context(), kSaveFailed);
      clearSaving();
      co_return;
    }
    {
      Batch batch(*this);
      // Starts from the record as it is after the wait and replaces just the therapist's row, so
      // absences or other details that arrived during the write are kept. The shared record itself
      // is not altered, hence the copy.
      auto record = std::make_shared<TherapistWithDetails>(*state().therapist);
      record->therapist = row;
      TherapistDetailState next = state();
      next.therapist = record;
      next.editMode = false;
      next.saving = false;
      emit(std::move(next));
    }
    toast().showInfo(context(), QStringLiteral("Therapeut aktualisiert: ") + name);
  } catch (...) {
    if (!self) co_return;
    toast().showError(context(), QStringLiteral("Speichern fehlgeschlagen. Bitte erneut versuchen."),
                      std::current_exception());
    clearSaving();
  }
}

// Needed on each failure path of save(): as long as the flag is set, save() returns at once and
// the user could not try again. Edit mode is left on, so the typed values are still there for the
// next attempt.
void TherapistDetailViewModel::clearSaving() {
  TherapistDetailState next = state();
  next.saving = false;
  emit(std::move(next));
}

QCoro::Task<void> TherapistDetailViewModel::cancelEditing() {
  if (!hasUnsavedChanges()) {
    leaveEditMode();
    co_return;
  }
  // Without a way to ask, nothing is discarded and edit mode stays.
  if (!hooks_.confirmDiscard) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  auto asking = hooks_.confirmDiscard(page());
  const bool discard = co_await std::move(asking);
  if (!self || !discard) co_return;
  leaveEditMode();
  toast().showInfo(context(), QStringLiteral("Änderungen verworfen"));
}

QCoro::Task<void> TherapistDetailViewModel::deleteTherapist() {
  const std::optional<qint64> id = shownId();
  if (!id || !hooks_.confirmDelete || !sources_.entities) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  // Read before the question is shown, since the record in the state can be replaced while the
  // answer is awaited.
  const QString name = fullName(state().therapist->therapist);
  auto asking = hooks_.confirmDelete(page(), name);
  const bool confirmed = co_await std::move(asking);
  // Leaving the page before the answer neither deletes nor closes anything.
  if (!self || !confirmed || !page()) co_return;
  auto deleting = sources_.entities->softDelete<Therapist>(*id);
  const bool ok = co_await std::move(deleting);
  if (!self) co_return;
  if (!ok) {
    toast().showError(context(), QStringLiteral("Therapeut konnte nicht gelöscht werden."));
    co_return;
  }
  toast().showInfo(context(), QStringLiteral("Therapeut gelöscht."));
  // The page is tested once more because the user may have left it while the deletion ran; there
  // is then nothing left to close.
  if (page() && hooks_.closePage) hooks_.closePage();
}

// ---- single columns ----

QCoro::Task<bool> TherapistDetailViewModel::writeFields(Json fields) {
  // Common path for writes of single columns. The fields map column names to new values, with null
  // to clear a column. A missing id, a missing repository and an exception all become false, so
  // callers have a single result to test and need no handler of their own.
  const std::optional<qint64> id = shownId();
  if (!id || !sources_.entities) co_return false;
  try {
    auto writing = sources_.entities->updateFields<Therapist>(*id, std::move(fields));
    co_return co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Therapeut nicht geschrieben: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    log(QStringLiteral("❌ Therapeut nicht geschrieben"));
  }
  co_return false;
}

// Stores a new working time plan in a fixed order: check, find the appointments outside the new
// plan, hand them over, then write. The result tells the caller whether the plan was stored; a
// stop during the hand-over returns false without a message.
QCoro::Task<bool> TherapistDetailViewModel::saveWorkingHours(WorkingHoursPlan hours, int rotationWeeks) {
  const std::optional<qint64> id = shownId();
  if (!id) {
    toast().showError(context(), QStringLiteral("Kein Therapeut ausgewählt."));
    co_return false;
  }
  const QString failure = QStringLiteral("Arbeitszeiten konnten nicht aktualisiert werden.");
  if (!canManageThisTherapist() || !sources_.children || !sources_.absences || rotationWeeks < 1 ||
      rotationWeeks > kMaxRotationWeeks) {
    toast().showError(context(), failure);
    co_return false;
  }
  QPointer<TherapistDetailViewModel> self(this);
  // A copy, because the state's record may be replaced during the waits; anchor, hand-over and
  // office then come from the same version.
  const Therapist therapist = state().therapist->therapist;
  // Weeks beyond the rotation are blanked, so entries left from a longer rotation are not carried
  // along: with rotationWeeks 1, all weeks but hours[0] become empty.
  for (int w = rotationWeeks; w < kMaxRotationWeeks; ++w) hours[size_t(w)] = PlanWeek{};
  const QDate day = today();
  const std::optional<DateTime> anchor =
      rotationAnchorForSave(rotationWeeks, therapist.rotationAnchorDate, DateTime::local(day.year(), day.month(), day.day()));

  // Appointments the new plan strands are dealt with first. Without a page
  // to ask on, the save stops rather than leave them unseen.
  std::shared_ptr<AbsenceService> absences = sources_.absences;
  auto loading = absences->loadWindow();
  const AppointmentItems window = co_await std::move(loading);
  if (!self) co_return false;
  // Measured against the plan as it will be, with the same anchor and number of weeks that are
  // written below; with other values a different week of the rotation could apply to a date.
  const QList<AppointmentWithDetails> outside =
      appointmentsOutsidePlan(window, *id, hours, anchor, rotationWeeks, absences->now());
  if (!outside.isEmpty()) {
    QPointer<QWidget> ui = context();
    if (!ui || !sources_.handoverPrompts) co_return false;
    std::shared_ptr<HandoverPrompts> prompts = sources_.handoverPrompts(ui);
    auto handing = handOverAppointmentsForAbsence(*absences, *prompts, outside, therapist);
    const HandoverOutcome outcome = co_await std::move(handing);
    if (!self || outcome == HandoverOutcome::stop) co_return false;
  }

  const qint64 office = sources_.officeId ? sources_.officeId() : therapist.officeId;
  const QList<TherapistWorkingHours> rows = rowsOfPlan(hours, rotationWeeks, *id, office, DateTime::now());
  // Rows, number of weeks and anchor go in one call because they are read together: the anchor
  // fixes which week of the rotation a date falls in. No anchor is passed on as an empty optional.
  auto saving = sources_.children->saveWorkingHours(*id, rotationWeeks,
                                                    anchor ? std::optional<QString>(formatIsoDate(*anchor)) : std::nullopt,
                                                    rows);
  const bool ok = co_await std::move(saving);
  // The page is gone, so there is no message, but the caller still learns the true result of the
  // write.
  if (!self) co_return ok;
  if (ok) {
    toast().showInfo(context(), QStringLiteral("Arbeitszeiten aktualisiert."));
  } else if (!outside.isEmpty()) {
    // The hand-over is stored on its own: say so rather than suggest nothing changed.
    toast().showError(context(), failure + QStringLiteral(" Die übergebenen oder abgesagten Termine bleiben so."));
  } else {
    toast().showError(context(), failure);
  }
  co_return ok;
}

// The colour is not put into the state here; it shows once the watched record brings it, so a
// failed write has nothing to undo on screen.
QCoro::Task<void> TherapistDetailViewModel::setColor(int index) {
  const std::optional<qint64> id = shownId();
  if (!id || !state().facts.isAdmin) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  log(QStringLiteral("🎨 Updating therapist %1 color to index %2...").arg(*id).arg(index));
  auto writing = writeFields(Json{{"color", index}});
  const bool ok = co_await std::move(writing);
  log(QStringLiteral("🎨 Updated color for therapist %1: %2").arg(*id).arg(ok ? QStringLiteral("true") : QStringLiteral("false")));
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), QStringLiteral("Farbe geändert."));
  else
    toast().showError(context(), QStringLiteral("Farbe konnte nicht geändert werden."));
}

QCoro::Task<void> TherapistDetailViewModel::setActive(bool active) {
  if (!shownId() || !state().facts.isAdmin) co_return;
  auto writing = writeFields(Json{{"active", active}});
  co_await std::move(writing);
}

QCoro::Task<void> TherapistDetailViewModel::setRole(TherapistRole role, bool selected) {
  // Roles of an existing therapist are for admins. On the create form there is no record yet, and
  // the choice just stays in the state.
  if (state().therapist && !state().facts.isAdmin) co_return;
  {
    TherapistDetailState next = state();
    next.roles = withRole(next.roles, role, selected);
    emit(std::move(next));
  }
  if (!shownId()) co_return;  // a new therapist's roles go with its save
  // Kept for the message at the end of writeRoles(), which may be reached by an earlier click's
  // call than the one that made the last change.
  lastRoleToggle_ = std::make_pair(role, selected);
  co_await writeRoles();
}

QCoro::Task<void> TherapistDetailViewModel::writeRoles() {
  // One write of the column at a time; a toggle during it is written next,
  // so the last click decides what is stored.
  if (rolesWriting_) {
    // Example: a click on B starts writing A and B. A click on C during that write changes the
    // state to A, B, C, sets this flag and returns. The first call then loops, writes all three
    // and shows one message, for C.
    rolesPending_ = true;
    co_return;
  }
  QPointer<TherapistDetailViewModel> self(this);
  rolesWriting_ = true;
  bool ok = true;
  do {
    // Cleared before the roles are read: a toggle during the write sets it again and gets another
    // round. Clearing it after the wait would lose that toggle.
    rolesPending_ = false;
    // A copy, since the state may change during the write; storedRoles_ must become what was
    // written, not what is on screen by then.
    const QList<TherapistRole> roles = state().roles;
    const std::optional<QString> text = therapistRolesText(roles);
    auto writing = writeFields(Json{{"roles", text ? Json(toStd(*text)) : Json(nullptr)}});
    ok = co_await std::move(writing);
    if (!self) co_return;
    if (!ok) break;
    storedRoles_ = roles;
  } while (rolesPending_);
  // Reset on success and failure alike, otherwise later toggles would wait for a write that no
  // longer runs. A failure also drops a toggle that was pending, because the roles go back to the
  // last stored ones.
  rolesWriting_ = false;
  rolesPending_ = false;
  if (!ok) {
    TherapistDetailState next = state();
    next.roles = storedRoles_;
    emit(std::move(next));
    toast().showError(context(), QStringLiteral("Rolle konnte nicht gespeichert werden."));
    co_return;
  }
  if (lastRoleToggle_) {
    const auto [role, on] = *lastRoleToggle_;
    toast().showInfo(context(), (on ? QStringLiteral("Rolle zugewiesen: ") : QStringLiteral("Rollen-Zuweisung aufgehoben: ")) +
                                    roleTitle(role));
  }
}

QCoro::Task<void> TherapistDetailViewModel::setServiceBlock(qint64 id, bool selected) {
  // Unlike roles, service blocks need just the right to manage this therapist, not the admin role.
  if (state().therapist && !canManageThisTherapist()) co_return;
  {
    TherapistDetailState next = state();
    if (selected)
      next.assignedServiceBlockIds.insert(id);
    else
      next.assignedServiceBlockIds.remove(id);
    emit(std::move(next));
  }
  // On the create form the chosen blocks stay in the state, from where form() passes them to
  // save().
  if (!shownId()) co_return;
  co_await writeServiceBlocks();
}

QCoro::Task<void> TherapistDetailViewModel::writeServiceBlocks() {
  // Works like writeRoles(): one write at a time, repeated while toggles came in, and the last
  // stored choice put back on failure.
  if (blocksWriting_) {
    blocksPending_ = true;
    co_return;
  }
  QPointer<TherapistDetailViewModel> self(this);
  blocksWriting_ = true;
  bool ok = true;
  do {
    blocksPending_ = false;
    // Blocks deleted from the catalogue are dropped from the column.
    const QSet<qint64> ids = existingBlockIds(state().assignedServiceBlockIds, *state().serviceBlocks);
    const std::optional<QString> text = serviceBlockIdsText(ids);
    auto writing = writeFields(Json{{"service_block_ids", text ? Json(toStd(*text)) : Json(nullptr)}});
    ok = co_await std::move(writing);
    if (!self) co_return;
    if (!ok) break;
    // Remembers the filtered ids. With 3 and 5 assigned and 5 deleted from the catalogue, 3 is
    // stored, and 3 is what a later failure restores.
    storedBlockIds_ = ids;
  } while (blocksPending_);
  blocksWriting_ = false;
  blocksPending_ = false;
  if (!ok) {
    TherapistDetailState next = state();
    next.assignedServiceBlockIds = storedBlockIds_;
    emit(std::move(next));
    toast().showError(context(), QStringLiteral("Leistung konnte nicht gespeichert werden."));
  }
}

// Treatments are rows of a join table and not a column, so this goes through the association calls
// instead of writeFields(). The state is left alone; the treatment is taken by value because its
// name is needed after the wait.
QCoro::Task<void> TherapistDetailViewModel::setTreatment(Treatment treatment, bool selected) {
  const std::optional<qint64> id = shownId();
  if (!id || !treatment.id || !canManageThisTherapist() || !sources_.joins) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  // Failure arrives here as an exception, not as a result to test. The handler has to check self
  // as well, since the page may have closed before the call failed.
  try {
    if (selected) {
      auto adding = sources_.joins->addAssociation<TherapistTreatment, Therapist, Treatment>(*id, *treatment.id);
      co_await std::move(adding);
    } else {
      auto removing = sources_.joins->removeAssociation<TherapistTreatment, Therapist, Treatment>(*id, *treatment.id);
      co_await std::move(removing);
    }
  } catch (...) {
    if (self)
      toast().showError(context(), QStringLiteral("Behandlung konnte nicht gespeichert werden."), std::current_exception());
    co_return;
  }
  if (!self) co_return;
  toast().showInfo(context(), (selected ? QStringLiteral("Behandlung zugewiesen: ")
                                        : QStringLiteral("Behandlungs-Zuweisung aufgehoben: ")) +
                                  treatment.name);
}

QCoro::Task<void> TherapistDetailViewModel::setDefaultRoom(std::optional<Room> room) {
  if (!shownId() || !state().facts.isAdmin) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  // No room is written as null, which clears the column.
  const Json value = room && room->id ? Json(*room->id) : Json(nullptr);
  auto writing = writeFields(Json{{"default_room_id", value}});
  const bool ok = co_await std::move(writing);
  if (!self) co_return;
  if (!ok) {
    toast().showError(context(), QStringLiteral("Standardraum konnte nicht gespeichert werden."));
    co_return;
  }
  toast().showInfo(context(), room ? QStringLiteral("Standardraum: ") + room->name + QLatin1Char('.')
                                   : QStringLiteral("Kein Standardraum mehr."));
}

// ---- calendar feed ----

QCoro::Task<void> TherapistDetailViewModel::createCalendarFeedToken() {
  if (!shownId() || !canManageThisTherapist()) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  // The token sits in one column, so a new one replaces the old, and calendarFeedUrl() builds the
  // link from the new one once the record has come back.
  auto writing = writeFields(Json{{"calendar_feed_token", toStd(newCalendarFeedToken())}});
  const bool ok = co_await std::move(writing);
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), QStringLiteral("Kalender-Feed-Link erstellt."));
  else
    toast().showError(context(), QStringLiteral("Feed-Link konnte nicht erstellt werden."));
}

QCoro::Task<void> TherapistDetailViewModel::disableCalendarFeed() {
  if (!shownId() || !canManageThisTherapist()) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  auto writing = writeFields(Json{{"calendar_feed_token", nullptr}});
  const bool ok = co_await std::move(writing);
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), QStringLiteral("Kalender-Feed deaktiviert."));
  else
    toast().showError(context(), QStringLiteral("Kalender-Feed konnte nicht deaktiviert werden."));
}

void TherapistDetailViewModel::copyCalendarFeedLink() {
  const std::optional<QString> url = calendarFeedUrl();
  if (!url || !hooks_.copyText) return;
  hooks_.copyText(*url);
  toast().showInfo(context(), QStringLiteral("Link kopiert."));
}

// ---- PIN ----

QCoro::Task<void> TherapistDetailViewModel::setPin() {
  const std::optional<qint64> id = shownId();
  if (!id || !page() || !hooks_.choosePin) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  const QString name = fullName(state().therapist->therapist);
  auto asking = hooks_.choosePin(page(), QStringLiteral("PIN für ") + name,
                                 QStringLiteral("Wähle einen 4-stelligen PIN — keine drei gleichen Ziffern, keine Folge, "
                                                "keine Jahreszahl."));
  const std::optional<QString> pin = co_await std::move(asking);
  // An empty answer means that no PIN was chosen and ends without a message. The page is tested
  // besides self, as the view model can outlast the page it reports to.
  if (!self || !pin || !page()) co_return;
  // Starts as an error, so a missing access session ends in this message instead of reporting a
  // PIN that was not stored.
  Result<void> stored = Error::internal(QStringLiteral("PIN konnte nicht gespeichert werden."));
  if (sources_.accessSession) {
    auto storing = sources_.accessSession->setTherapistUnlockPin(*id, *pin);
    stored = co_await std::move(storing);
  }
  if (!self || !page()) co_return;
  if (stored)
    toast().showInfo(context(), QStringLiteral("PIN für ") + name + QStringLiteral(" gespeichert."));
  else
    toast().showError(context(), stored.error().text);
}

// ---- picture ----

QCoro::Task<void> TherapistDetailViewModel::deleteImage() {
  if (!shownId()) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  auto writing = writeFields(Json{{"image_url", nullptr}});
  const bool ok = co_await std::move(writing);
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), QStringLiteral("Bild gelöscht."));
  else
    toast().showError(context(), QStringLiteral("Bild konnte nicht gelöscht werden."));
}

QCoro::Task<void> TherapistDetailViewModel::pickAndUploadImage() {
  if (!shownId() || !hooks_.pickImage) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  auto picking = hooks_.pickImage(page());
  const auto file = co_await std::move(picking);
  if (!self) co_return;
  // No file and a file without bytes are treated alike; neither reaches the upload.
  if (!file || file->first.isEmpty()) {
    toast().showError(context(), QStringLiteral("Bild konnte nicht hochgeladen werden."));
    co_return;
  }
  co_await uploadImageBytes(file->first, file->second);
}

// Works in two steps: the upload yields an address, then the address is written to the therapist's
// row. Success is reported when both have worked; an upload without an address leaves the row
// unchanged.
QCoro::Task<void> TherapistDetailViewModel::uploadImageBytes(QByteArray bytes, QString extension) {
  if (!shownId()) co_return;
  QPointer<TherapistDetailViewModel> self(this);
  bool ok = false;
  if (sources_.uploadImage) {
    try {
      auto uploading = sources_.uploadImage(std::move(bytes), std::move(extension));
      const std::optional<QString> url = co_await std::move(uploading);
      // Checked between the steps, because writeFields() uses this object's members. If the page
      // closed during the upload, the row is not written.
      if (!self) co_return;
      if (url) {
        auto writing = writeFields(Json{{"image_url", toStd(*url)}});
        ok = co_await std::move(writing);
      }
    } catch (...) {
      ok = false;
    }
  }
  if (!self) co_return;
  if (ok)
    toast().showInfo(context(), QStringLiteral("Bild hochgeladen."));
  else
    toast().showError(context(), QStringLiteral("Bild konnte nicht hochgeladen werden."));
}

}  // namespace tolvane::staff
