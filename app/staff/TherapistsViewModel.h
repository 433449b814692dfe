#pragma once
// The therapists page's view model: it follows the practice's therapists,
// the practice row (its scheduling mode), the Heilpraktiker service blocks
// and the acting role's rights, and keeps the search text, the filter row
// and the inactive filter. Everything the page draws is in
// TherapistsState. UI thread only.

#include "data/readmodels/PatientReadModels.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "ui/BaseViewModel.h"

#include <QHash>

#include <optional>

namespace tolvane::staff {

struct TherapistsState {
  bool loaded = false;
  bool showFilterRow = false;
  bool showInactive = false;
  QList<Shared<TherapistWithDetails>> filteredTherapists;
  QList<Shared<TherapistWithDetails>> allTherapists;
  QString query;
  QHash<qint64, QString> serviceBlockNamesById;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  bool canCreate = false;         // createTherapists
  bool seesRequests = false;      // manageAbsences
  bool operator==(const TherapistsState&) const = default;
};

class TherapistsViewModel : public ui::BaseViewModel<TherapistsState> {
  Q_OBJECT
 public:
  struct Sources {
    Stream<TherapistItems> therapists = Stream<TherapistItems>::empty();
    Stream<std::optional<Office>> office = Stream<std::optional<Office>>::empty();
    Stream<QList<HeilpraktikerServiceBlock>> serviceBlocks = Stream<QList<HeilpraktikerServiceBlock>>::empty();
    Stream<RolePermissions> permissions = Stream<RolePermissions>::empty();
  };
  // The registered repositories' streams and the permission service's.
  static Sources sourcesFrom(ServiceLocator& locator);

  TherapistsViewModel(Sources sources, ServiceLocator& locator);

  void setQuery(const QString& text);
  void setShowInactive(bool on);
  void toggleFilterRow();
  bool hasNoWorkingTimes(const TherapistWithDetails& therapist) const;
  int pendingAbsenceRequestCount(const TherapistWithDetails& therapist) const;

 protected:
  // The subscriptions start at the page's first show.
  void onActivate() override;

 private:
  void applyFilter(TherapistsState next);
  Sources sources_;
};

}  // namespace tolvane::staff
