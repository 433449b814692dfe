#pragma once
// The count of empty service categories: the therapy kinds the team's
// professions show (all three without therapists) that have nothing to
// book yet. The practice page's tab "Leistungen" shows it, and the feed
// below puts it on the practice entry of the main navigation once the
// first synchronisation has finished. UI thread only.

#include "appointments/TherapistRoles.h"
#include "core/Stream.h"
#include "model/Catalogue.h"
#include "model/Staff.h"
#include "shell/scaffold/MainNavigation.h"

#include <QObject>

#include <optional>
#include <vector>

namespace tolvane {
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::practice {

// emptyServiceCategoryCount: appointments/TherapistRoles.h.

// The practice entry's badge for `count` empty categories: none below 1;
// else tone error with "1 Leistungs-Kategorie ohne Einträge" /
// "n Leistungs-Kategorien ohne Einträge".
std::optional<ui::NavBadge> emptyCategoriesBadge(int count);

// `badges` with the practice entry's badge replaced (removed for none).
shell::MainNavBadges withOfficeBadge(shell::MainNavBadges badges, const std::optional<ui::NavBadge>& badge);

// Keeps the practice entry's badge of mainNavBadges() current.
class ServiceCategoryBadgeFeed : public QObject {
  Q_OBJECT
 public:
  explicit ServiceCategoryBadgeFeed(ServiceLocator& locator, QObject* parent = nullptr);
  ~ServiceCategoryBadgeFeed() override;
  int count() const { return count_; }

 private:
  void publish();
  ServiceLocator& locator_;
  std::vector<Subscription> subscriptions_;
  std::optional<QList<Treatment>> treatments_;
  std::optional<QList<HeilpraktikerServiceBlock>> blocks_;
  QList<Therapist> therapists_;
  int count_ = 0;
};

// The feed's entry of the service registration (after the synchronisation).
void installServiceCategoryBadge();

}  // namespace tolvane::practice
