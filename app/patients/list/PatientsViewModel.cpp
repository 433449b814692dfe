/*
 * Keeps the shown patient list in step with five data streams, the search box and shared process
 * state. Raw rows are cached per stream, and counts and running appointments are derived from
 * them. New patients, counts, start times and search text pass through refilter(), which filters
 * allPatients, orders the hits and emits one new state, while setSort() only reorders the hits
 * already there. Ordering also reads members and the current state, so those must be up to date
 * before it runs.
 */
#include "patients/list/PatientsViewModel.h"

#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/TextForm.h"
#include "patients/PatientOrdering.h"
#include "patients/PatientSearch.h"
#include "patients/list/PatientListRules.h"
#include "shell/ProcessState.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <QTimer>

namespace tolvane::patients {

namespace {

constexpr int kRefreshMs = 60 * 1000;
// Age at which the preselected appointment window is rebuilt. It must stay below the one day that
// the window looks ahead, or starting appointments would be missed.
constexpr qint64 kWindowSeconds = 12 * 60 * 60;
constexpr qint64 kGraceSeconds = 15 * 60;


}  // namespace

bool PatientsState::operator==(const PatientsState& other) const { return records::stateEqual(*this, other); }

QString PatientsState::toString() const {
  return records::TextForm("PatientsState")
      .raw("allPatients", patientItemsText(allPatients))
      .raw("filteredPatients", patientItemsText(filteredPatients))
      .add("therapists", therapists)
      .add("filterText", filterText)
      .add("showFilter", showFilter)
      .add("filteredBirthday", filteredBirthday)
      .add("filteredOverduePrescription", filteredOverduePrescription)
      .add("filteredHasNextAppointment", filteredHasNextAppointment)
      .add("selectedTherapistIds", selectedTherapistIds)
      .add("patientsWithPendingProposals", patientsWithPendingProposals)
      .add("newPatientDocumentCounts", newPatientDocumentCounts)
      .done();
}

PatientsViewModel::Sources PatientsViewModel::sourcesFrom(ServiceLocator& locator) {
  // A service that is not registered leaves its stream at the empty default from Sources, so the
  // other streams still work.
  Sources s;
  if (locator.isRegistered<PatientRepository>()) s.patients = locator.get<PatientRepository>()->watchPatientList();
  if (locator.isRegistered<EntityRepository>()) {
    auto entities = locator.get<EntityRepository>();
    s.therapists = entities->watchAll<Therapist>();
    s.images = entities->watchAll<PatientImage>();
    s.appointments = entities->watchAll<Appointment>();
  }
  if (locator.isRegistered<db::PatientSignatureDao>())
    s.signatures = locator.get<db::PatientSignatureDao>()->watchAll();
  return s;
}

PatientsViewModel::PatientsViewModel(Sources sources, ServiceLocator& locator)
    : PatientFilterViewModel(PatientsState{}, locator), sources_(std::move(sources)),
      search_(new ui::TextController(QString(), this)), timer_(ownTimer(new QTimer)) {
  // Only the interval is set here; nothing ticks until onActivate() calls start().
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, [this] { refreshAppointmentsInProgress(); });
  connect(search_, &ui::TextController::changed, this, [this] { applySearchText(search_->text()); });
}

PatientsViewModel::~PatientsViewModel() { processListeners_.clear(); }

void PatientsViewModel::dispose() {
  // The timer, the process-state listeners and the search field are cut off before the base class
  // is disposed, so none of them can start another refilter() afterwards.
  timer_->stop();
  processListeners_.clear();
  search_->disconnect(this);
  PatientFilterViewModel::dispose();
}

DateTime PatientsViewModel::now() const { return sources_.now ? sources_.now() : DateTime::now(); }

void PatientsViewModel::onActivate() {
  // Becomes null when the view model is destroyed, so the callbacks that test it do nothing from
  // then on.
  QPointer<PatientsViewModel> self(this);
  listen<PatientItems>(
      sources_.patients, [this](const PatientItems& patients) { onPatients(patients); },
      [self](std::exception_ptr) {
        if (self) self->toast().showError(self->page(), QStringLiteral("Laden der Patienten fehlgeschlagen."));
      });
  // Neither the filters nor the order read the therapist list, so a plain emit is enough here.
  listen<QList<Therapist>>(
      sources_.therapists,
      [this](const QList<Therapist>& therapists) {
        PatientsState next = state();
        next.therapists = therapists;
        emit(std::move(next));
      },
      [self](std::exception_ptr) {
        if (self) self->toast().showError(self->page(), QStringLiteral("Laden der Therapeuten fehlgeschlagen."));
      });
  // A failing signature or image stream shows no toast; the counts keep their last values.
  listen<QList<PatientSignature>>(
      sources_.signatures,
      [this](const QList<PatientSignature>& rows) {
        signatures_ = rows;
        recountPendingProposals();
      },
      [](std::exception_ptr) {});
  listen<QList<PatientImage>>(
      sources_.images,
      [this](const QList<PatientImage>& rows) {
        images_ = rows;
        recountNewDocuments();
      },
      [](std::exception_ptr) {});
  listen<QList<Appointment>>(
      sources_.appointments,
      [this](const QList<Appointment>& rows) {
        appointments_ = rows;
        // The cached window was cut from the previous rows, so it must be dropped or the refresh
        // would go on using it for up to 12 hours.
        windowComputedAt_.reset();
        refreshAppointmentsInProgress();
      },
      [self](std::exception_ptr) {
        if (self) self->toast().showError(self->page(), QStringLiteral("Laden der Termine fehlgeschlagen."));
      });
  timer_->start();
  // ordered() reads the name order and the expired prescription ids straight from process state,
  // not from PatientsState, so a change there needs a new pass over the unchanged state.
  const auto again = [self](const auto&) {
    if (self && !self->isDisposed()) self->refilter(self->state());
  };
  processListeners_.push_back(shell::expiredPrescriptionPatientIds().changes().listen(again));
  processListeners_.push_back(shell::lastNameFirst().changes().listen(again));
  processListeners_.push_back(shell::expiredPrescriptionCounts().changes().listen(again));
}

PatientItems PatientsViewModel::ordered(const PatientItems& filtered, const QSet<qint64>& pending,
                                    const QString& searchText) const {
  // The pending ids come in as a parameter because the caller's state is not emitted yet. The
  // document counts are read from state() instead, so a new count has to be emitted before
  // ordering.
  PatientOrderInputs in;
  in.sortKey = sortKey_;
  in.ascending = sortAscending_;
  in.lastNameFirst = shell::lastNameFirst().state();
  in.attentionIds =
      attentionPatientIds(pending, shell::expiredPrescriptionPatientIds().state(), state().newPatientDocumentCounts);
  in.searchText = searchText;
  in.currentAppointmentStarts = inProgressStarts_;
  return orderPatients(filtered, in);
}

void PatientsViewModel::refilter(PatientsState next) {
  PatientFilters filters;
  filters.searchText = next.filterText;
  filters.birthdayToday = next.filteredBirthday;
  filters.hasNextAppointment = next.filteredHasNextAppointment;
  filters.therapistIds = next.selectedTherapistIds;
  // Starts from allPatients, never from the previous hits, so loosening a filter brings patients
  // back.
  const PatientItems filtered = applyFilters(next.allPatients, filters, now());
  next.filteredPatients = ordered(filtered, next.patientsWithPendingProposals, next.filterText);
  next.filteredOverduePrescription = false;
  emit(std::move(next));
}

void PatientsViewModel::onPatients(const PatientItems& patients) {
  Batch batch(*this);
  // Set even for an empty list, which tells "no patients" apart from "not loaded yet".
  patientsLoaded_ = true;
  PatientsState next = state();
  next.allPatients = patients;
  // The new list has to be emitted before the two recounts, because both read state().allPatients
  // and would otherwise count against the old patients.
  refilter(std::move(next));
  recountPendingProposals();
  recountNewDocuments();
}

void PatientsViewModel::recountPendingProposals() {
  pendingProposalCounts_ = patients::pendingProposalCounts(signatures_, state().allPatients);
  PatientsState next = state();
  next.patientsWithPendingProposals = QSet<qint64>(pendingProposalCounts_.keyBegin(), pendingProposalCounts_.keyEnd());
  refilter(std::move(next));
}

void PatientsViewModel::recountNewDocuments() {
  QSet<qint64> ids;
  // Patients without an id are left out, since images can only be counted against an id.
  for (const auto& item : state().allPatients)
    if (item && item->patient.id) ids.insert(*item->patient.id);
  const QHash<qint64, int> counts = countNewPatientDocuments(images_, ids);
  // Unchanged counts end here, which saves a full filter and sort.
  if (counts == state().newPatientDocumentCounts) return;
  Batch batch(*this);
  PatientsState next = state();
  next.newPatientDocumentCounts = counts;
  // Emitted before refilter(), because ordered() takes the counts from state() and would otherwise
  // rank by the old ones.
  emit(next);
  refilter(state());
}

void PatientsViewModel::refreshAppointmentsInProgress() {
  const DateTime at = now();
  // Rebuilds the window when there is none or it is at least 12 hours old. Computed at 08:00, it
  // is reused at 19:59 and rebuilt at 20:00. Ticks in between scan only the window, not all
  // appointments.
  if (!windowComputedAt_ || !at.addSeconds(-kWindowSeconds).isBefore(*windowComputedAt_)) {
    appointmentWindow_.clear();
    // The window runs from appointments that ended up to 15 minutes ago to those starting within a
    // day. At 08:00 that means ends from 07:45 on and starts up to 08:00 tomorrow.
    const DateTime earliestEnd = at.addSeconds(-kGraceSeconds);
    const DateTime latestStart = at.addDays(1);
    for (const Appointment& a : appointments_)
      if (isActiveForPatientList(a) && !a.end.isBefore(earliestEnd) && !a.start.isAfter(latestStart))
        appointmentWindow_ << a;
    windowComputedAt_ = at;
  }
  QHash<qint64, DateTime> starts = currentAppointmentStarts(appointmentWindow_, at);
  // A tick on which nobody starts or finishes changes nothing, so the list is not filtered again.
  if (starts == inProgressStarts_) return;
  inProgressStarts_ = std::move(starts);
  refilter(state());
}

void PatientsViewModel::setSort(const QString& key, bool ascending) {
  sortKey_ = key;
  sortAscending_ = ascending;
  PatientsState next = state();
  // Sorting cannot change which patients match, so only the current hits are reordered and no
  // filter runs.
  next.filteredPatients = ordered(next.filteredPatients, next.patientsWithPendingProposals, next.filterText);
  emit(std::move(next));
}

void PatientsViewModel::applySearchText(const QString& text) {
  PatientsState next = state();
  next.filterText = text;
  refilter(std::move(next));
}

}  // namespace tolvane::patients
