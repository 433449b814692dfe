/*
 * Turns the number of empty service categories into the error badge on the practice entry of the
 * main navigation. The feed keeps the latest list from each stream and recomputes the count at
 * every delivery, in whatever order they arrive. The result is merged into the badge map shared
 * with the rest of the navigation. The install function adds the feed to the service registration,
 * which creates it later.
 */
#include "practice/catalogue/ServiceBadges.h"

#include "appointments/TherapistRoles.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncManager.h"
#include "model/StoredEnums.h"
#include "shell/ServiceRegistration.h"
#include "shell/scaffold/ScaffoldServices.h"

namespace tolvane::practice {

std::optional<ui::NavBadge> emptyCategoriesBadge(int count) {
  if (count < 1) return std::nullopt;
  const QString phrase = QString::number(count) + (count == 1 ? QStringLiteral(" Leistungs-Kategorie ohne Einträge")
                                                              : QStringLiteral(" Leistungs-Kategorien ohne Einträge"));
  return ui::NavBadge{ui::MainNavBadgeTone::error, count, phrase};
}

// Works on its own copy of the map and touches the one entry, so the other areas' badges pass
// through unchanged.
shell::MainNavBadges withOfficeBadge(shell::MainNavBadges badges, const std::optional<ui::NavBadge>& badge) {
  if (badge)
    badges.insert(shell::MainNavItemType::office, *badge);
  else
    badges.remove(shell::MainNavItemType::office);
  return badges;
}

// Treatments and blocks start as none, which tells "not arrived" from "arrived and empty"; that
// difference decides whether the count may be shown.
ServiceCategoryBadgeFeed::ServiceCategoryBadgeFeed(ServiceLocator& locator, QObject* parent)
    : QObject(parent), locator_(locator) {
  if (locator.isRegistered<EntityRepository>()) {
    EntityRepository& entities = *locator.get<EntityRepository>();
    subscriptions_.push_back(entities.watchAll<Treatment>().listen(
        [this](const QList<Treatment>& rows) {
          treatments_ = rows;
          publish();
        },
        [](std::exception_ptr) {}));
    subscriptions_.push_back(entities.watchAll<HeilpraktikerServiceBlock>().listen(
        [this](const QList<HeilpraktikerServiceBlock>& rows) {
          blocks_ = rows;
          publish();
        },
        [](std::exception_ptr) {}));
    subscriptions_.push_back(entities.watchAll<Therapist>().listen(
        [this](const QList<Therapist>& rows) {
          therapists_ = rows;
          publish();
        },
        [](std::exception_ptr) {}));
  }
  // The flag may turn after the last list has come, so it needs a trigger of its own; publish()
  // reads its value afresh.
  if (locator.isRegistered<SyncManager>())
    subscriptions_.push_back(locator.get<SyncManager>()->initialLoadFinished().changes().listen(
        [this](const bool&) { publish(); }, [](std::exception_ptr) {}));
}

ServiceCategoryBadgeFeed::~ServiceCategoryBadgeFeed() = default;

void ServiceCategoryBadgeFeed::publish() {
  const bool loaded = locator_.isRegistered<SyncManager>() && locator_.get<SyncManager>()->initialLoadFinished().state();
  const bool office = locator_.isRegistered<OfficeService>() && locator_.get<OfficeService>()->currentOffice().has_value();
  // No onboarding wizard saves its steps on this device.
  count_ = openItemBadgesReady(loaded, false) && office && treatments_ && blocks_
               ? emptyServiceCategoryCount(therapists_, *treatments_, *blocks_)
               : 0;
  // The map is read and emitted again in one go, so badges set by others in the meantime are kept.
  StateHolder<shell::MainNavBadges>& badges = shell::mainNavBadges();
  badges.emit(withOfficeBadge(badges.state(), emptyCategoriesBadge(count_)));
}

void installServiceCategoryBadge() {
  // One flag for the whole process: a second call adds no second registration step.
  static bool installed = false;
  if (installed) return;
  installed = true;
  shell::addAreaRegistrationSteps({shell::registrationStepFor<ServiceCategoryBadgeFeed>(
      87, shell::RegistrationKind::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
        l.registerSingleton<ServiceCategoryBadgeFeed>(std::make_shared<ServiceCategoryBadgeFeed>(l));
      })});
}

}  // namespace tolvane::practice
