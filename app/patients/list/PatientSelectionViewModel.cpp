/*
 * Merges the patient stream, the therapist stream, the search text and the filters into one state
 * for the selection page. Each change here copies the current state, alters the copy and emits it.
 * Changes that can alter which patients match go through `refilter`, while a new sort only
 * reorders the patients already matched. The sort key and direction live in members beside the
 * state, so each refilter applies them again.
 */
#include "patients/list/PatientSelectionViewModel.h"

#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/EntityRepository.h"
#include "model/TextForm.h"
#include "patients/PatientSearch.h"
#include "patients/list/PatientListRules.h"
#include "shell/ProcessState.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

namespace tolvane::patients {

namespace {


}  // namespace

bool PatientSelectionState::operator==(const PatientSelectionState& other) const {
  return records::stateEqual(*this, other);
}

QString PatientSelectionState::toString() const {
  return records::TextForm("PatientSelectionState")
      .add("filterText", filterText)
      .raw("allPatients", patientItemsText(allPatients))
      .raw("filteredPatients", patientItemsText(filteredPatients))
      .add("therapists", therapists)
      .add("showFilter", showFilter)
      .add("filteredBirthday", filteredBirthday)
      .add("filteredHasNextAppointment", filteredHasNextAppointment)
      .add("selectedTherapistIds", selectedTherapistIds)
      .done();
}

// A repository that is not registered leaves its default empty stream in place, so the selection
// then simply gets no data from that side. `now` stays unset, which makes `refilter` use the wall
// clock.
PatientSelectionViewModel::Sources PatientSelectionViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<PatientRepository>()) s.patients = locator.get<PatientRepository>()->watchPatientList();
  if (locator.isRegistered<EntityRepository>()) s.therapists = locator.get<EntityRepository>()->watchAll<Therapist>();
  return s;
}

PatientSelectionViewModel::PatientSelectionViewModel(PreselectedSlot slot, Sources sources, ServiceLocator& locator)
    : PatientFilterViewModel(PatientSelectionState{}, locator), slot_(std::move(slot)), sources_(std::move(sources)),
      search_(new ui::TextController(QString(), this)) {
  connect(search_, &ui::TextController::changed, this, [this] { applySearchText(search_->text()); });
}

void PatientSelectionViewModel::dispose() {
  // Cut first, so that a text change during or after the base teardown can no longer reach
  // `applySearchText`.
  search_->disconnect(this);
  PatientFilterViewModel::dispose();
}

void PatientSelectionViewModel::onActivate() {
  QPointer<PatientSelectionViewModel> self(this);
  listen<PatientItems>(
      sources_.patients,
      [this](const PatientItems& patients) {
        // Set before the emit, and for an empty list too: it tells "no patients" apart from "not
        // arrived yet". An error leaves it as it was.
        patientsLoaded_ = true;
        PatientSelectionState next = state();
        next.allPatients = patients;
        refilter(std::move(next));
      },
      [self](std::exception_ptr) {
        if (self) self->toast().showError(self->page(), QStringLiteral("Fehler beim Laden der Patienten."));
      });
  listen<QList<Therapist>>(
      sources_.therapists,
      [this](const QList<Therapist>& therapists) {
        // The filters carry only the selected ids, so a new therapist list changes no match and
        // needs no refilter.
        PatientSelectionState next = state();
        next.therapists = therapists;
        emit(std::move(next));
      },
      [](std::exception_ptr) {});
}

// Starts from `allPatients`, not from the previous result, so loosening a filter or deleting a
// letter brings patients back.
void PatientSelectionViewModel::refilter(PatientSelectionState next) {
  PatientFilters filters;
  filters.searchText = next.filterText;
  filters.birthdayToday = next.filteredBirthday;
  filters.hasNextAppointment = next.filteredHasNextAppointment;
  filters.therapistIds = next.selectedTherapistIds;
  // Read once, so that all patients are judged against the same moment.
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  next.filteredPatients = selectionOrder(applyFilters(next.allPatients, filters, now), sortKey_, sortAscending_,
                                         shell::lastNameFirst().state());
  emit(std::move(next));
}

void PatientSelectionViewModel::applySearchText(const QString& text) {
  PatientSelectionState next = state();
  next.filterText = text;
  refilter(std::move(next));
}

void PatientSelectionViewModel::setSort(const QString& key, bool ascending) {
  sortKey_ = key;
  sortAscending_ = ascending;
  PatientSelectionState next = state();
  next.filteredPatients = selectionOrder(next.filteredPatients, sortKey_, sortAscending_, shell::lastNameFirst().state());
  emit(std::move(next));
}

}  // namespace tolvane::patients
