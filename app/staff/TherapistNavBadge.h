#pragma once
// The badge of "Therapeuten" in the main menu: the active therapists without
// working times plus, for a role that manages absences, the open absence
// requests; none until the first synchronisation has finished. Follows the
// shared therapist list, the practice row and the acting role's rights and
// writes its entry into the shell's mainNavBadges(). UI thread only.

#include "core/Stream.h"
#include "data/readmodels/PatientReadModels.h"
#include "model/Office.h"
#include "model/StoredEnums.h"

#include <functional>
#include <optional>
#include <vector>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::staff {

// The count the badge shows; none when it shows nothing.
std::optional<int> therapistsNavBadgeCount(const QList<Shared<TherapistWithDetails>>& therapists,
                                           const std::optional<Office>& office, bool managesAbsences, bool ready);

class TherapistNavBadge {
 public:
  struct Sources {
    Stream<TherapistItems> therapists = Stream<TherapistItems>::empty();
    Stream<std::optional<Office>> office = Stream<std::optional<Office>>::empty();
    Stream<RolePermissions> permissions = Stream<RolePermissions>::empty();
    Stream<bool> initialLoadFinished = Stream<bool>::empty();
    bool initiallyLoaded = false;
  };
  static Sources sourcesFrom(ServiceLocator& locator);
  // With `renew`, every finished first load (a new sign-in) follows the
  // lists anew from renew()'s streams: the repositories drop their shared
  // streams at a sign-out.
  explicit TherapistNavBadge(Sources sources, std::function<Sources()> renew = {});
  ~TherapistNavBadge();
  TherapistNavBadge(const TherapistNavBadge&) = delete;
  TherapistNavBadge& operator=(const TherapistNavBadge&) = delete;

 private:
  void follow(const Sources& sources);
  void publish();
  std::function<Sources()> renew_;
  QList<Shared<TherapistWithDetails>> therapists_;
  std::optional<Office> office_;
  bool managesAbsences_ = false;
  bool ready_ = false;
  // Last: cancelled before the values their callbacks write.
  std::vector<Subscription> lists_;
  std::vector<Subscription> lifetime_;
};

}  // namespace tolvane::staff
