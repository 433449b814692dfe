/*
 * Keeps the latest value of three streams and turns them into one number after each delivery. A
 * callback stores its value before it calls publish(), which recounts from the stored values, so
 * the order in which the streams deliver does not change the final result. When a first load
 * finishes and renew_ is set, the list streams are replaced as well.
 */
#include "staff/TherapistNavBadge.h"

#include "access/PermissionService.h"
#include "appointments/TherapistRoles.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/SyncManager.h"
#include "shell/scaffold/MainNavigation.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "staff/TherapistRules.h"

namespace tolvane::staff {

std::optional<int> therapistsNavBadgeCount(const QList<Shared<TherapistWithDetails>>& therapists,
                                           const std::optional<Office>& office, bool managesAbsences, bool ready) {
  // The onboarding wizard's saving flag is not there yet: it counts as idle.
  if (!openItemBadgesReady(ready, false)) return std::nullopt;
  QList<TherapistWithDetails> plain;
  int requests = 0;
  for (const auto& t : therapists) {
    if (!t) continue;
    plain << *t;
    // Two therapists without working times and three open requests give 5 with the right to manage
    // absences, and 2 without it.
    if (managesAbsences) requests += pendingRequestCount(*t);
  }
  const int count = countTherapistsWithoutWorkingTimes(plain, office) + requests;
  if (count <= 0) return std::nullopt;
  return count;
}

TherapistNavBadge::Sources TherapistNavBadge::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  // A service that is not registered leaves the empty default stream in place, so that source
  // simply delivers nothing.
  if (locator.isRegistered<TherapistRepository>()) s.therapists = locator.get<TherapistRepository>()->watchTherapists();
  if (locator.isRegistered<OfficeService>()) s.office = locator.get<OfficeService>()->watchOffice();
  if (locator.isRegistered<access::PermissionService>())
    s.permissions = locator.get<access::PermissionService>()->permissionsStream();
  if (locator.isRegistered<SyncManager>()) {
    auto sync = locator.get<SyncManager>();
    s.initiallyLoaded = sync->initialLoadFinished().state();
    s.initialLoadFinished = sync->initialLoadFinished().changes();
  }
  return s;
}

TherapistNavBadge::TherapistNavBadge(Sources s, std::function<Sources()> renew)
    : renew_(std::move(renew)), ready_(s.initiallyLoaded) {
  follow(s);
  lifetime_.push_back(s.initialLoadFinished.listen(
      [this](bool done) {
        // Worked out before ready_ is overwritten: only a change from not loaded to loaded renews,
        // while a repeated true just publishes again.
        const bool renewed = done && !ready_ && renew_;
        ready_ = done;
        if (renewed) {
          // Without this, publish() would go on counting the old streams' values until the new
          // ones deliver.
          therapists_.clear();
          office_.reset();
          follow(renew_());
        }
        publish();
      },
      [](std::exception_ptr) {}));
}

void TherapistNavBadge::follow(const Sources& s) {
  // Ends the old subscriptions, so replaced streams no longer write here. lifetime_ is kept apart
  // because follow() also runs inside its callback, which must not cancel its own subscription.
  lists_.clear();
  const auto ignore = [](std::exception_ptr) {};
  lists_.push_back(s.therapists.listen(
      [this](const TherapistItems& items) {
        therapists_ = QList<Shared<TherapistWithDetails>>(items.begin(), items.end());
        publish();
      },
      ignore));
  lists_.push_back(s.office.listen(
      [this](const std::optional<Office>& office) {
        office_ = office;
        publish();
      },
      ignore));
  lists_.push_back(s.permissions.listen(
      [this](const RolePermissions& p) {
        managesAbsences_ = p.can(OfficePermission::manageAbsences);
        publish();
      },
      ignore));
}

TherapistNavBadge::~TherapistNavBadge() = default;

void TherapistNavBadge::publish() {
  // The whole map is copied and a single entry changed, so the other menu items keep their badges.
  shell::MainNavBadges badges = shell::mainNavBadges().state();
  const std::optional<int> count = therapistsNavBadgeCount(therapists_, office_, managesAbsences_, ready_);
  if (count)
    badges.insert(shell::MainNavItemType::therapists, ui::NavBadge{ui::MainNavBadgeTone::error, *count, {}});
  else
    badges.remove(shell::MainNavItemType::therapists);
  shell::mainNavBadges().emit(badges);
}

}  // namespace tolvane::staff
