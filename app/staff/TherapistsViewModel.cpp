/*
 * Feeds one TherapistsState from four streams and the user's filter input. Each handler copies the
 * current state, changes its own fields and emits the copy, so values from the other streams
 * survive. A new therapist list, search text or inactive switch goes through applyFilter, which
 * keeps filteredTherapists in step with its inputs; the remaining changes are emitted directly.
 */
#include "staff/TherapistsViewModel.h"

#include "access/PermissionService.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "staff/TherapistRules.h"

namespace tolvane::staff {

// A service that isn't registered leaves the default empty stream in its field, so the view model
// works without it and keeps the state's defaults, such as canCreate being false.
TherapistsViewModel::Sources TherapistsViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<TherapistRepository>()) s.therapists = locator.get<TherapistRepository>()->watchTherapists();
  if (locator.isRegistered<OfficeService>()) s.office = locator.get<OfficeService>()->watchOffice();
  if (locator.isRegistered<EntityRepository>())
    s.serviceBlocks = locator.get<EntityRepository>()->watchAll<HeilpraktikerServiceBlock>();
  if (locator.isRegistered<access::PermissionService>())
    s.permissions = locator.get<access::PermissionService>()->permissionsStream();
  return s;
}

TherapistsViewModel::TherapistsViewModel(Sources sources, ServiceLocator& locator)
    : BaseViewModel(TherapistsState{}, locator.get<ui::ToastService>()), sources_(std::move(sources)) {}

// Subscribes to the four sources. The handlers may run in any order, because none relies on a
// field that another has filled.
void TherapistsViewModel::onActivate() {
  Sources& sources = sources_;
  listen<TherapistItems>(
      sources.therapists,
      [this](const TherapistItems& items) {
        TherapistsState next = state();
        // Set with the first list, even an empty one, which tells "no therapists" apart from "not
        // there yet".
        next.loaded = true;
        next.allTherapists = QList<Shared<TherapistWithDetails>>(items.begin(), items.end());
        applyFilter(std::move(next));
      },
      [](std::exception_ptr) { log(QStringLiteral("Laden der Therapeuten fehlgeschlagen.")); });
  listen<std::optional<Office>>(
      sources.office,
      [this](const std::optional<Office>& office) {
        TherapistsState next = state();
        next.schedulingMode = schedulingModeOf(office);
        emit(std::move(next));
      },
      [](std::exception_ptr) { log(QStringLiteral("Office laden fehlgeschlagen.")); });
  listen<QList<HeilpraktikerServiceBlock>>(
      sources.serviceBlocks,
      [this](const QList<HeilpraktikerServiceBlock>& blocks) {
        TherapistsState next = state();
        // Rebuilt from nothing on each event, so that a block deleted since the last one loses its
        // name here. Blocks without an id can't be looked up and are left out.
        next.serviceBlockNamesById.clear();
        for (const auto& b : blocks)
          if (b.id && !b.deleted) next.serviceBlockNamesById.insert(*b.id, b.name);
        emit(std::move(next));
      },
      [](std::exception_ptr) { log(QStringLiteral("Laden der Leistungsblöcke fehlgeschlagen.")); });
  listen<RolePermissions>(sources.permissions, [this](const RolePermissions& p) {
    TherapistsState next = state();
    next.canCreate = p.can(OfficePermission::createTherapists);
    next.seesRequests = p.can(OfficePermission::manageAbsences);
    emit(std::move(next));
  });
}

void TherapistsViewModel::setQuery(const QString& text) {
  TherapistsState next = state();
  next.query = text;
  applyFilter(std::move(next));
}

void TherapistsViewModel::setShowInactive(bool on) {
  TherapistsState next = state();
  next.showInactive = on;
  applyFilter(std::move(next));
}

void TherapistsViewModel::toggleFilterRow() {
  TherapistsState next = state();
  next.showFilterRow = !next.showFilterRow;
  emit(std::move(next));
}

bool TherapistsViewModel::hasNoWorkingTimes(const TherapistWithDetails& t) const {
  return hasNoWorkingTime(t, state().schedulingMode);
}

// Without the right to manage absences the count is 0, the same as having no open requests.
int TherapistsViewModel::pendingAbsenceRequestCount(const TherapistWithDetails& t) const {
  return state().seesRequests ? pendingRequestCount(t) : 0;
}

// Filters from allTherapists and not from the previous result, so that shortening the search text
// brings entries back.
void TherapistsViewModel::applyFilter(TherapistsState next) {
  next.filteredTherapists = filterTherapists(next.allTherapists, next.query, next.showInactive);
  emit(std::move(next));
}

}  // namespace tolvane::staff
